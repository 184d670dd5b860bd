// The factory and the instance factory from several host threads at once:
// one factory object for all, and instances created side by side (each
// under the process-wide instance lock) all working.
#include "Vst3TestPlugin.h"

#include <thread>

namespace
{
using namespace vztest;

TEST(Vst3FactoryThreads, FactoryAndInstancesFromManyThreads)
{
  constexpr int kThreads = 4;
  IPluginFactory* got[kThreads] = {};
  IComponent* made[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &got, &made] {
      got[t] = GetPluginFactory();
      void* obj = nullptr;
      if (got[t]->createInstance(ClassId(), IComponent::iid, &obj) == kResultOk)
        made[t] = static_cast<IComponent*>(obj);
    });
  for (std::thread& th : threads)
    th.join();
  for (int t = 0; t < kThreads; ++t)
  {
    EXPECT_EQ(got[t], got[0]);
    ASSERT_NE(made[t], nullptr);
    EXPECT_EQ(made[t]->initialize(nullptr), kResultOk);
    EXPECT_EQ(made[t]->getBusCount(kAudio, kInput), 1);
    made[t]->terminate();
    EXPECT_EQ(made[t]->release(), 0u);
  }
  for (int t = kThreads - 1; t >= 0; --t)
    EXPECT_EQ(got[t]->release(), static_cast<uint32>(t));
}

} // namespace
