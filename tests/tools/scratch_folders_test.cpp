// Where the tests make their scratch folders, this program run with TMPDIR naming a folder of its own:
// - the render fixtures (RenderCliFixture, RenderRunFixture) and every helper that makes one (MakeTempFolder,
//   the user files' SandboxFolder, a SmallDisk's mount point and its ext2 image) make it in the folder TMPDIR
//   names, so a run with TMPDIR set stays inside it, mounts included, and leaves nothing there;
// - TMPDIR set but empty is taken as unset (/tmp), as mktemp takes it;
// - no test source makes a scratch folder of its own: mkdtemp is called in Utf8Fs.h alone, so every
//   fixture goes through it.
// vz-platform: posix
#include "RenderCliFixture.h"
#include "RenderRunFixture.h"
#include "SmallDisk.h"
#include "Utf8Fs.h"
#include "../plugin/userfiles/SandboxFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// TMPDIR set to `value`, put back as it was when the object goes.
class TmpdirSetting
{
public:
  explicit TmpdirSetting(const std::string& value)
  {
    if (const char* was = std::getenv("TMPDIR"))
      mWas = was;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TmpdirSetting()
  {
    if (mWas)
      setenv("TMPDIR", mWas->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  TmpdirSetting(const TmpdirSetting&) = delete;
  TmpdirSetting& operator=(const TmpdirSetting&) = delete;

private:
  std::optional<std::string> mWas;
};

// TMPDIR names a folder of this program's own from before the first test
// to after the last, so each fixture is made while it is set.
class OwnTmpdir : public testing::Environment
{
public:
  void SetUp() override
  {
    mFolder = vztest::MakeTempFolder("vz_scratch_tmpdir_");
    ASSERT_FALSE(mFolder.empty());
    mSetting.emplace(mFolder);
  }
  void TearDown() override
  {
    mSetting.reset();
    std::error_code ec;
    fs::remove_all(mFolder, ec);
  }
  const std::string& Folder() const { return mFolder; }

private:
  std::string mFolder;
  std::optional<TmpdirSetting> mSetting;
};
OwnTmpdir* const gTmpdir = static_cast<OwnTmpdir*>(testing::AddGlobalTestEnvironment(new OwnTmpdir));

// Whether `path` lies directly in TMPDIR's folder.
bool InTmpdir(const std::string& path)
{
  return fs::path(path).parent_path() == fs::path(gTmpdir->Folder());
}

std::vector<std::string> Entries(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  return names;
}

class CliFixtureFolder : public vztest::RenderCliFixture
{
};
class RunFixtureFolder : public vztest::RenderRunFixture
{
};
} // namespace

TEST_F(CliFixtureFolder, IsInTheFolderTmpdirNames)
{
  EXPECT_TRUE(InTmpdir(mDir)) << mDir;
}

TEST_F(RunFixtureFolder, IsInTheFolderTmpdirNames)
{
  EXPECT_TRUE(InTmpdir(mTop)) << mTop;
}

TEST(ScratchFolders, EachHelperMakesItsFolderInTheFolderTmpdirNames)
{
  const std::string top = gTmpdir->Folder();
  const std::vector<std::string> before = Entries(top);
  const std::string made = vztest::MakeTempFolder("vz_scratch_");
  EXPECT_TRUE(InTmpdir(made)) << made;
  rmdir(made.c_str());
  {
    const vztest::SandboxFolder box;
    EXPECT_TRUE(InTmpdir(box.path())) << box.path();
  }
  {
    const vztest::SmallDisk disk(64 * 1024);
    EXPECT_TRUE(InTmpdir(disk.Path())) << disk.Path();
    EXPECT_TRUE(disk.Mounted() || geteuid() != 0) << "only a non-superuser mounts no disk";
  }
  {
    // An ext2 disk on a folder of the test's: its image is made in TMPDIR's
    // folder too.
    const std::string point = vztest::MakeTempFolder("vz_scratch_point_");
    ASSERT_FALSE(point.empty());
    {
      const vztest::SmallDisk disk(128 * 1024, point, vztest::SmallDisk::Kind::kExt2);
      EXPECT_TRUE(disk.Mounted() || geteuid() != 0) << "only a non-superuser mounts no disk";
      int images = 0;
      for (const std::string& name : Entries(top))
        images += name.rfind("vz_small_ext2_", 0) == 0 ? 1 : 0;
      EXPECT_EQ(images, disk.Mounted() ? 1 : 0) << "the ext2 image is not in TMPDIR's folder";
    }
    rmdir(point.c_str());
  }
  EXPECT_EQ(Entries(top), before) << "left behind in TMPDIR's folder";
}

TEST(ScratchFolders, AnEmptyTmpdirIsTakenAsUnset)
{
  const TmpdirSetting empty("");
  const std::string made = vztest::MakeTempFolder("vz_scratch_empty_");
  EXPECT_EQ(fs::path(made).parent_path(), fs::path("/tmp")) << made;
  rmdir(made.c_str());
}

TEST(ScratchFolders, NoTestMakesOneOfItsOwn)
{
  const fs::path tests = fs::path(VZ_SOURCE_DIR) / "tests";
  std::vector<std::string> own;
  for (auto it = fs::recursive_directory_iterator(tests); it != fs::recursive_directory_iterator(); ++it)
  {
    if (it->is_directory() && it->path().filename() == "node_modules")
    {
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".mm") ||
        it->path().filename() == "Utf8Fs.h" || it->path().filename() == "scratch_folders_test.cpp")
      continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().find("mkdtemp(") != std::string::npos)
      own.push_back(it->path().lexically_relative(tests).string());
  }
  EXPECT_TRUE(own.empty()) << "makes its scratch folder with mkdtemp, not MakeTempFolder: " << own.front();
}
