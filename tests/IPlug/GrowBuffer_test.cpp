// GrowBuffer capacities follow the growth policy (page steps, small steps, shrink bounds).
// SetSize near INT_MAX computes its capacity without signed overflow.
// A failed allocation leaves the buffer (and a GrowString's text) as it was.
// GrowString: SetRange set/append/insert, own-text append across a block move, empty text never null.
// PrintF/AppendPrintF cut at maxLen, and number formatting ignores the process locale (de_DE.UTF-8).
// GrowPtrList: out-of-range gets, clearing with a deleter visits items last to first.
#include "CommaLocale.h"
#include "GrowBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>
#include <vector>

using namespace iplug;

TEST(GrowBuffer, CapacityPolicyTable)
{
  struct Case
  {
    int step, size, capacity;
  };
  const Case cases[] = {
      {4096, 100, 4000},
      {4096, 8208, 12192},
      {4096, 4000, 8096},
      {128, 10, 138},
      {128, 1000, 1500},
      {4096, 1, 4000},
      {1, 1, 2},
      // large page buffers grow by at most 4 MiB at a time
      {4096, 20000000, 24190880},
  };
  for (const Case& c : cases)
  {
    GrowBuffer b(c.step);
    EXPECT_NE(b.SetSize(c.size), nullptr);
    EXPECT_EQ(b.GetSize(), c.size) << "step " << c.step << " size " << c.size;
    EXPECT_EQ(b.GetCapacity(), c.capacity) << "step " << c.step << " size " << c.size;
  }
}

TEST(GrowBuffer, ShrinkRules)
{
  GrowBuffer b(4096);
  b.SetSize(100);
  ASSERT_EQ(b.GetCapacity(), 4000);

  // Same size with shrinking allowed changes nothing, even far below half the capacity.
  EXPECT_NE(b.SetSize(100, true), nullptr);
  EXPECT_EQ(b.GetCapacity(), 4000);

  // Without shrink, size 0 keeps the block.
  void* block = b.Get();
  EXPECT_EQ(b.SetSize(0, false), nullptr);
  EXPECT_EQ(b.GetSize(), 0);
  EXPECT_EQ(b.Get(), block);
  EXPECT_EQ(b.GetCapacity(), 4000);

  // With shrink, size 0 frees the block (the lower bound is at least 1).
  b.SetSize(50);
  EXPECT_EQ(b.SetSize(0, true), nullptr);
  EXPECT_EQ(b.Get(), nullptr);
  EXPECT_EQ(b.GetCapacity(), 0);

  // A shrink within the lower bound keeps the block.
  GrowBuffer s(128);
  s.SetSize(1000); // capacity 1500, low bound max(1, min(1500-512, 750)) = 750
  s.SetSize(800, true);
  EXPECT_EQ(s.GetCapacity(), 1500);
  s.SetSize(100, true); // below the bound: reallocated to 100 + 128
  EXPECT_EQ(s.GetCapacity(), 228);
}

TEST(GrowBuffer, KeepsContentWhenGrowing)
{
  GrowBuffer b(16);
  ASSERT_TRUE(b.Append("abcdef", 6));
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(b.Append("xyz", 3));
  ASSERT_EQ(b.GetSize(), 6 + 150);
  EXPECT_EQ(std::string(static_cast<const char*>(b.Get()), 6), "abcdef");
  EXPECT_EQ(std::string(static_cast<const char*>(b.Get()) + 153, 3), "xyz");
}

TEST(GrowBuffer, HugeSizesDoNotOverflow)
{
  // Only the arithmetic is exercised: every allocation is made to fail, so no
  // 2 GiB block is ever requested from the system.
  for (int step : {1, 128, 4096, 1 << 30})
  {
    GrowBuffer b(step);
    b.SetSize(10);
    std::memcpy(b.Get(), "0123456789", 10);
    GrowBufferFailNextAllocations(2);
    void* r = b.SetSize(INT_MAX - 1);
    GrowBufferFailNextAllocations(0);
    EXPECT_EQ(b.GetSize(), 10) << step;
    EXPECT_EQ(r, b.Get());
    EXPECT_EQ(std::string(static_cast<const char*>(b.Get()), 10), "0123456789");
    // Appending past INT_MAX is refused outright.
    EXPECT_FALSE(b.Append("x", INT_MAX));
    EXPECT_EQ(b.GetSize(), 10);
  }
}

TEST(GrowBuffer, FailedAllocationLeavesBufferUnchanged)
{
  GrowBuffer b(128);
  b.SetSize(10);
  const int cap = b.GetCapacity();
  void* block = b.Get();
  GrowBufferFailNextAllocations(2); // realloc and the fresh-block fallback
  EXPECT_EQ(b.SetSize(5000), block);
  EXPECT_EQ(b.GetSize(), 10);
  EXPECT_EQ(b.GetCapacity(), cap);

  // The fallback path: realloc fails, the fresh block works and keeps the content.
  std::memcpy(b.Get(), "hello", 6);
  GrowBufferFailNextAllocations(1);
  EXPECT_NE(b.SetSize(5000), nullptr);
  EXPECT_EQ(b.GetSize(), 5000);
  EXPECT_STREQ(static_cast<const char*>(b.Get()), "hello");

  // An empty buffer that cannot grow answers null.
  GrowBuffer e(128);
  GrowBufferFailNextAllocations(2);
  EXPECT_EQ(e.SetSize(10), nullptr);
  EXPECT_EQ(e.GetSize(), 0);

  GrowString s;
  s.Set("keep me");
  GrowBufferFailNextAllocations(2);
  s.Append(std::string(4000, 'x').c_str());
  EXPECT_STREQ(s.Get(), "keep me");
  GrowBufferFailNextAllocations(2);
  s.PrintF(4000, "%s", std::string(3000, 'y').c_str());
  EXPECT_STREQ(s.Get(), "keep me");
  GrowBufferFailNextAllocations(0);
}

TEST(GrowString, EmptyTextIsNeverNull)
{
  GrowString s;
  ASSERT_NE(s.Get(), nullptr);
  EXPECT_STREQ(s.Get(), "");
  EXPECT_EQ(s.GetLength(), 0);
  s.SetSize(10);
  EXPECT_EQ(s.GetCapacity(), 138);
}

TEST(GrowString, SetRangePrimitives)
{
  GrowString s;
  s.Set("hello");
  s.Append(" world");
  EXPECT_STREQ(s.Get(), "hello world");
  EXPECT_EQ(s.GetSize(), 12);
  s.Insert(5, ",");
  EXPECT_STREQ(s.Get(), "hello, world");
  s.Insert(0, ">");
  EXPECT_STREQ(s.Get(), ">hello, world");
  s.Insert(s.GetLength(), "<");
  EXPECT_STREQ(s.Get(), ">hello, world<");

  // len 0 with a trail does nothing; all zero empties.
  s.SetRange(2, "zz", 0, 3);
  EXPECT_STREQ(s.Get(), ">hello, world<");
  s.SetRange(0, nullptr, 0, 0);
  EXPECT_STREQ(s.Get(), "");
  EXPECT_EQ(s.GetSize(), 1);

  // A shorter text keeps the block.
  s.Set(std::string(500, 'a').c_str());
  const int cap = s.GetCapacity();
  s.Set("b");
  EXPECT_STREQ(s.Get(), "b");
  EXPECT_EQ(s.GetCapacity(), cap);
}

TEST(GrowString, AppendsAndInsertsItsOwnText)
{
  GrowString s;
  s.Set("abc");
  for (int i = 0; i < 10; ++i) // 3 * 2^10 bytes: the block moves many times
    s.Append(s.Get());
  EXPECT_EQ(s.GetLength(), 3 * 1024);
  for (int i = 0; i < s.GetLength(); i += 3)
    ASSERT_EQ(std::string(s.Get() + i, 3), "abc");

  GrowString t("abcd");
  t.Insert(2, t.Get());
  EXPECT_STREQ(t.Get(), "ababcdcd");
}

TEST(GrowString, PrintFCutsAtMaximum)
{
  GrowString s;
  s.PrintF(32, "%s", "0123456789012345678901234567890123456789"); // 40 characters
  EXPECT_STREQ(s.Get(), "01234567890123456789012345678901");
  EXPECT_EQ(s.GetSize(), 33);

  s.PrintF(100, "%d-%s", 7, "x");
  EXPECT_STREQ(s.Get(), "7-x");
  EXPECT_EQ(s.GetSize(), 4);

  s.AppendPrintF(4, "%s", "abcdef");
  EXPECT_STREQ(s.Get(), "7-xabcd");
  s.AppendPrintF(0, "%s", "ignored");
  EXPECT_STREQ(s.Get(), "7-xabcd");

  s.PrintF(0, "%s", "anything");
  EXPECT_STREQ(s.Get(), "");

  // A formatted embedded NUL ends the text.
  s.PrintF(10, "ab%cde", 0);
  EXPECT_STREQ(s.Get(), "ab");
  EXPECT_EQ(s.GetSize(), 3);
}

TEST(GrowString, NumberFormattingIgnoresCommaLocale)
{
  vztest::ScopedCommaLocale commaLocale;
  VZ_REQUIRE_COMMA_LOCALE(commaLocale);

  // Prove the locale really is comma-decimal here.
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5");

  GrowString s;
  s.PrintF(64, "SPVFD(%i, %f)", 3, 0.5);
  EXPECT_STREQ(s.Get(), "SPVFD(3, 0.500000)");
  s.AppendPrintF(64, " %.2f %g", -1.25, 1e-3);
  EXPECT_STREQ(s.Get(), "SPVFD(3, 0.500000) -1.25 0.001");
}

namespace
{
std::vector<int> gDeleted;
void RecordDelete(int* p)
{
  gDeleted.push_back(*p);
  delete p;
}
} // namespace

TEST(GrowPtrList, AddGetClear)
{
  GrowPtrList<int> list;
  EXPECT_EQ(list.GetSize(), 0);
  EXPECT_EQ(list.Get(0), nullptr);
  for (int i = 0; i < 1000; ++i)
    ASSERT_NE(list.Add(new int(i)), nullptr);
  EXPECT_EQ(list.GetSize(), 1000);
  EXPECT_EQ(*list.Get(999), 999);
  EXPECT_EQ(list.Get(1000), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
  list.Add(nullptr); // null items are skipped by the deleter

  gDeleted.clear();
  list.Clear(true, RecordDelete);
  EXPECT_EQ(list.GetSize(), 0);
  ASSERT_EQ(gDeleted.size(), 1000u);
  EXPECT_EQ(gDeleted.front(), 999);
  EXPECT_EQ(gDeleted.back(), 0);

  GrowPtrList<int> plain;
  int kept = 5;
  plain.Add(&kept);
  plain.Clear(); // without deletion the items stay with their owner
  EXPECT_EQ(plain.GetSize(), 0);
  EXPECT_EQ(kept, 5);

  GrowPtrList<int> failing;
  GrowBufferFailNextAllocations(2);
  EXPECT_EQ(failing.Add(&kept), nullptr);
  EXPECT_EQ(failing.GetSize(), 0);
}
