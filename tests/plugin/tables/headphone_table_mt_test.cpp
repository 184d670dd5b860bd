// The shared headphone table under concurrent use (run under ThreadSanitizer):
// - one thread appends and overwrites rows while readers copy rows, walk the table and search it
// - every copy a reader gets is whole: name, preamp and points always belong to one write
// - appended rows appear in order with their indices, and no index past the end is ever served
#include "ModelTables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kAppends = 400;
constexpr int kReaders = 3;

// A row whose every field carries the same stamp, so a torn copy shows.
HeadphoneModel Stamped(int stamp)
{
  HeadphoneModel m;
  m.brand = "Thread";
  m.model = "Row " + std::to_string(stamp);
  m.image = std::string(static_cast<size_t>(64 + stamp % 97), 'x');
  m.preamp = static_cast<float>(stamp);
  for (size_t k = 0; k < m.filters.size(); ++k)
    m.filters[k] = EqPoint{true, kEqPointPeak, stamp, static_cast<float>(stamp), 1.0f};
  return m;
}

bool Whole(const HeadphoneModel& m)
{
  const int stamp = static_cast<int>(m.preamp);
  if (m.model != "Row " + std::to_string(stamp) || m.image.size() != static_cast<size_t>(64 + stamp % 97))
    return false;
  for (const EqPoint& p : m.filters)
    if (p.freq != stamp || p.gain != m.preamp)
      return false;
  return true;
}
} // namespace

TEST(HeadphoneTableThreads, ConcurrentAppendOverwriteAndRead)
{
  const int base = gHeadphoneModels.Size();
  ASSERT_EQ(base, kBuiltInHeadphoneCount);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, outOfOrder{0}, reads{0};

  std::thread writer(
      [&]
      {
        for (int i = 0; i < kAppends; ++i)
        {
          const int index = gHeadphoneModels.Append(Stamped(i));
          if (index != base + i)
            outOfOrder.fetch_add(1);
          // Overwrite an earlier custom row in place with a new stamp of the same row.
          if (i >= 2)
            gHeadphoneModels.Assign(base + i / 2, Stamped(i / 2 + kAppends));
          if (i % 50 == 0)
            gHeadphoneModels.AddOrReplace(Stamped(i));
        }
        done.store(true);
      });

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r)
  {
    readers.emplace_back(
        [&, r]
        {
          HeadphoneModel row;
          int lastSize = base;
          // At least one pass each, however quickly the writer finishes.
          do
          {
            const int size = gHeadphoneModels.Size();
            if (size < lastSize)
              outOfOrder.fetch_add(1);
            lastSize = size;
            // The newest row and one past it: the first is served whole, the second refused.
            if (gHeadphoneModels.Get(size - 1, row) && size > base && !Whole(row))
              torn.fetch_add(1);
            if (r == 0)
            {
              HeadphoneModel pastEnd;
              // The table never grows past base + kAppends, so that index is always past the end
              // (asking for Size() + 1 would race with the writer's next append).
              if (gHeadphoneModels.Get(base + kAppends, pastEnd))
                outOfOrder.fetch_add(1);
              gHeadphoneModels.ForEach(
                  [&](int index, const HeadphoneModel& m)
                  {
                    if (index >= base && !Whole(m))
                      torn.fetch_add(1);
                  });
            }
            else if (r == 1)
            {
              gHeadphoneModels.FindByFullName("Thread Row 1");
              float preamp = 0.0f;
              HeadphoneFilters filters{};
              if (gHeadphoneModels.GetCorrection(size - 1, preamp, filters) && size > base &&
                  filters[0].gain != preamp)
                torn.fetch_add(1);
            }
            else
            {
              const std::vector<HeadphoneModel> all = gHeadphoneModels.Snapshot();
              for (size_t i = static_cast<size_t>(base); i < all.size(); ++i)
                if (!Whole(all[i]))
                  torn.fetch_add(1);
            }
            reads.fetch_add(1);
          } while (!done.load());
        });
  }
  writer.join();
  for (std::thread& t : readers)
    t.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(outOfOrder.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(gHeadphoneModels.Size(), base + kAppends);
  // Built-in rows kept their indices.
  EXPECT_EQ(gHeadphoneModels.FindByFullName("Yamaha HPH-MT7"), 332);
}
