// Each thread keeps its own last refusal of a save: another thread sees none of it, and neither that
// thread's own refusal nor its save that is not refused replaces or forgets it.
// vz-platform: posix
#include "SandboxFolder.h"
#include "UserFileIO.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

TEST(SaveRefusal, EachThreadKeepsItsOwn)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(vztest::WriteText(box / "kept", "kept bytes"));
  ASSERT_EQ(mkfifo((box / "fifo").c_str(), 0600), 0);
  SetFilesSavesNeverWrite({{"the input", box / "kept", false}});
  ASSERT_FALSE(MaySaveTo(box / "kept"));

  SaveRefusal seen, own, afterSave;
  std::thread other(
      [&]
      {
        seen = LastSaveRefusal();
        EXPECT_FALSE(MaySaveTo(box / "fifo"));
        own = LastSaveRefusal();
        EXPECT_TRUE(MaySaveTo(box / "new"));
        afterSave = LastSaveRefusal();
      });
  other.join();
  SetFilesSavesNeverWrite({});
  EXPECT_EQ(seen.error, 0) << "another thread's refusal";
  EXPECT_EQ(own.error, ENODEV);
  EXPECT_EQ(afterSave.error, 0);
  const SaveRefusal kept = LastSaveRefusal();
  EXPECT_EQ(kept.error, EPERM);
  EXPECT_EQ(kept.path, box / "kept");
  ForgetSaveRefusal();
  EXPECT_EQ(LastSaveRefusal().error, 0);
}
