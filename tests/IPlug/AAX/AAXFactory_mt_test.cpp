// The instance factory that every binding shares:
//  - constructions from several threads run one after the other (a probe
//    counts constructors running at once);
//  - the AAX creation procedure builds complete product instances from two
//    threads at once;
//  - a constructor that throws frees its memory and releases the lock (the
//    next construction goes ahead); the creation procedure gives null.
#include "AAXProductHost.h"
#include "PluginInstanceFactory.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace aaxtest;

namespace
{
std::atomic<int> gInside{0};
std::atomic<int> gMostInside{0};
std::atomic<int> gSpin{0};

struct Probe
{
  explicit Probe(const iplug::InstanceInfo&)
  {
    const int now = ++gInside;
    int most = gMostInside.load();
    while (now > most && !gMostInside.compare_exchange_weak(most, now))
    {
    }
    // Stay inside long enough (tens of microseconds) for another thread to
    // try to come in.
    for (int i = 0; i < 20000; ++i)
      gSpin.fetch_add(1, std::memory_order_relaxed);
    --gInside;
  }
};

struct Throws
{
  explicit Throws(const iplug::InstanceInfo&) { throw std::runtime_error("construction failed"); }
};
} // namespace

TEST(InstanceFactory, ConstructionsRunOneAtATime)
{
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  std::atomic<int> ready{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [&made, &ready]
        {
          ++ready;
          while (ready.load() < kThreads)
          {
          }
          for (int i = 0; i < kEach; ++i)
          {
            std::unique_ptr<Probe> p(iplug::ConstructPluginInstance<Probe>(iplug::InstanceInfo{}));
            made += p != nullptr;
          }
        });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(made.load(), kThreads * kEach);
  EXPECT_EQ(gMostInside.load(), 1);
}

TEST(InstanceFactory, AThrowingConstructorReleasesTheLock)
{
  EXPECT_THROW(iplug::ConstructPluginInstance<Throws>(iplug::InstanceInfo{}), std::runtime_error);
  EXPECT_TRUE(iplug::InstanceConstructionLock().try_lock());
  iplug::InstanceConstructionLock().unlock();
  std::unique_ptr<Probe> p(iplug::ConstructPluginInstance<Probe>(iplug::InstanceInfo{}));
  EXPECT_NE(p, nullptr);
}

TEST(InstanceFactory, AAXCreationProcedureFromTwoThreads)
{
  std::unique_ptr<AAX_IEffectParameters> made[2];
  std::thread a([&made] { made[0].reset(iplug::IPlugAAX::NewEffectParameters()); });
  std::thread b([&made] { made[1].reset(iplug::IPlugAAX::NewEffectParameters()); });
  a.join();
  b.join();
  ASSERT_NE(made[0], nullptr);
  ASSERT_NE(made[1], nullptr);
  EXPECT_NE(made[0].get(), made[1].get());
  for (auto& effect : made)
  {
    auto* product = dynamic_cast<VirizuZividiz2*>(effect.get());
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->NParams(), kParamCount);
  }
}
