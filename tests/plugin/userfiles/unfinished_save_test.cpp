// A save that cannot finish leaves the settings folder byte for byte as it was:
// - a file written in place (one with a second name, one of another owner, one in a folder its user may not
//   change, written as the user nobody) on a full disk (a small disk of the test's own, filled) or past the
//   file size limit (its signal ignored): the custom headphone, preferences.json and a room preset each keep
//   their old bytes, the save fails with ENOSPC or EFBIG, and the file stays the same file; so do a room
//   preset and a custom headphone of the names an earlier version gave them, saved under their current names,
//   each back under its own name;
// - the folders a save made for its file (the settings folder with its missing parents, RoomPresets) are
//   removed again when the save fails, innermost first; a folder that was there before stays;
// - a settings folder whose missing parent cannot be made (a read-only disk) fails with the parent's reason
//   (EROFS), not the missing parent the folder's own mkdir would find.
// vz-platform: posix
#include "CustomHeadphoneFiles.h"
#include "FileKinds.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "SandboxFolder.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cmath>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace
{
// How a child process is started for one save.
struct Start
{
  bool asNobody = false;
  rlim_t fileSizeLimit = RLIM_INFINITY;
};

// Runs `save` in a child process started as `start` says, the file size
// limit's signal ignored (so the write that passes it fails with EFBIG);
// returns the errno a failed save left, 255 for a save that succeeded, 254
// when the child could not be set up, -1 when it did not exit.
int SaveInChild(const Start& start, const std::function<bool()>& save)
{
  const pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0)
  {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {start.fileSizeLimit, start.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      _exit(254);
    if (start.asNobody &&
        (setgroups(0, nullptr) != 0 || setgid(vztest::kNobodyGroup) != 0 || setuid(vztest::kNobodyUser) != 0))
      _exit(254);
    errno = 0;
    _exit(save() ? 255 : errno);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
  {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A custom headphone document of the brand "Custom", the model "Big", with
// an extra key of `extraBytes` bytes (kept in the file as it was sent).
nlohmann::json BigProfile(double preamp, size_t extraBytes)
{
  nlohmann::json doc = {{"brand", "Custom"}, {"model", "Big"}, {"preamp", preamp}};
  doc["filters"] =
      nlohmann::json::array({{{"enabled", true}, {"freq", 100}, {"gain", 3}, {"q", 1}, {"type", 1}}});
  if (extraBytes > 0)
    doc["notes"] = std::string(extraBytes, 'n');
  return doc;
}

// A room preset's values: ambience, listener position, room size,
// simulation type, speaker distance, speaker.
const RoomPresetSettings kRoom{40.0, 60.0, 2.0, 1.0, 10.0, "None Flat"};

bool SaveProfile(const std::string& settings, const nlohmann::json& doc)
{
  return WriteCustomHeadphoneFile(settings, doc) == HeadphoneFileWrite::kWritten;
}

// The room preset "Studio" saved; errno says why when it is not.
bool SavePreset(const std::string& settings, const RoomPresetSettings& room)
{
  const RoomPresetSaveResult result = SaveRoomPresetFile(settings, "Studio", room);
  errno = result.error;
  return result.written;
}
} // namespace

TEST(UnfinishedSave, AFileWrittenInPlaceKeepsItsOldBytes)
{
  const bool root = geteuid() == 0;
  enum class Holder
  {
    kSecondName,   // the file has a second name beside the settings folder
    kOtherOwner,   // the file is the user nobody's (the save runs as the superuser)
    kLockedFolder, // the save runs as the user nobody, who owns the file but may not change its folder
  };
  struct Case
  {
    const char* what;
    bool fullDisk; // else the file size limit, `limit` bytes
    rlim_t limit;
    Holder holder;
    std::string file; // below the settings folder
    std::string old;  // its bytes
    std::function<bool(const std::string& settings)> save;
    int error;
  };
  const std::string oldProfile = BigProfile(-1.0, 0).dump(4);
  const Case cases[] = {
      {"a custom headphone with a second name on a full disk", true, 0, Holder::kSecondName,
       "Custom Big.headphone", oldProfile,
       [](const std::string& settings) { return SaveProfile(settings, BigProfile(-2.0, 6000)); }, ENOSPC},
      {"a custom headphone of another owner on a full disk", true, 0, Holder::kOtherOwner,
       "Custom Big.headphone", oldProfile,
       [](const std::string& settings) { return SaveProfile(settings, BigProfile(-2.0, 6000)); }, ENOSPC},
      {"a custom headphone in a folder its user may not change, on a full disk", true, 0,
       Holder::kLockedFolder, "Custom Big.headphone", oldProfile,
       [](const std::string& settings) { return SaveProfile(settings, BigProfile(-2.0, 6000)); }, ENOSPC},
      {"preferences.json with a second name past the file size limit", false, 40, Holder::kSecondName,
       "preferences.json", R"({"dark":2,"defaultHeadphone":"","defaultRoomPreset":""})",
       [](const std::string& settings)
       {
         Preferences prefs;
         prefs.dark = 1;
         SetPreferencesText(prefs.defaultHeadphone, "None Flat");
         return WritePreferencesFile(settings, prefs);
       },
       EFBIG},
      {"a room preset with a second name past the file size limit", false, 100, Holder::kSecondName,
       "RoomPresets/Studio.json", R"({"roomSize": 1})",
       [](const std::string& settings) { return SavePreset(settings, kRoom); }, EFBIG},
      // Saved under its current name, which it takes first: back under its
      // own name.
      {"a room preset of an earlier version's name with a second name past the file size limit", false, 100,
       Holder::kSecondName, "RoomPresets/50% wet.json", R"({"roomSize": 1})",
       [](const std::string& settings)
       {
         const RoomPresetSaveResult result = SaveRoomPresetFile(settings, "50% wet", kRoom);
         errno = result.error;
         return result.written;
       },
       EFBIG},
      {"a custom headphone of an earlier version's name with a second name past the file size limit", false,
       100, Holder::kSecondName, "Big.headphone", R"({"model":"Big","preamp":-1})",
       [](const std::string& settings) { return SaveProfile(settings, BigProfile(-2.0, 0)); }, EFBIG},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const bool needsRoot = c.fullDisk || c.holder != Holder::kSecondName;
    if (needsRoot && !root)
      continue; // only the superuser mounts a disk, gives a file away or starts as nobody
    vztest::SandboxFolder box;
    std::unique_ptr<vztest::SmallDisk> disk;
    if (c.fullDisk)
    {
      disk = std::make_unique<vztest::SmallDisk>(64 * 1024);
      ASSERT_TRUE(disk->Mounted());
    }
    const std::string base = disk ? disk->Path() : box.path();
    const std::string settings = base + "/settings";
    const std::string path = settings + "/" + c.file;
    ASSERT_EQ(mkdir(settings.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((settings + "/RoomPresets").c_str(), 0755), 0);
    ASSERT_TRUE(vztest::WriteText(path, c.old));
    switch (c.holder)
    {
    case Holder::kSecondName:
      ASSERT_EQ(link(path.c_str(), (base + "/second name").c_str()), 0);
      break;
    case Holder::kOtherOwner:
    case Holder::kLockedFolder:
      ASSERT_EQ(chown(path.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
      break;
    }
    if (disk)
    {
      ASSERT_TRUE(disk->Fill());
    }
    const auto before = vztest::SnapshotTree(base);
    const vztest::PathIdentity identity = vztest::IdentityOf(path);

    Start start;
    start.asNobody = c.holder == Holder::kLockedFolder;
    if (!c.fullDisk)
      start.fileSizeLimit = c.limit;
    EXPECT_EQ(SaveInChild(start, [&] { return c.save(settings); }), c.error)
        << "the errno of a failed save (255: saved, 254: no child)";
    EXPECT_EQ(vztest::ReadText(path), c.old);
    EXPECT_EQ(vztest::IdentityOf(path), identity) << "the same file, its owner and mode";
    EXPECT_EQ(vztest::SnapshotTree(base), before) << "no other file changed, none left behind";
  }
}

TEST(UnfinishedSave, AFolderMadeForASaveThatFailedIsRemoved)
{
  const bool root = geteuid() == 0;
  struct Case
  {
    const char* what;
    bool fullDisk;
    std::vector<std::string> there; // folders below the base made before the save
    std::string settings;           // below the base
    std::function<bool(const std::string& settings)> save;
    int error;
  };
  const Case cases[] = {
      {"preferences on a full disk, the settings folder and its parent missing",
       true,
       {},
       "data/settings",
       [](const std::string& settings) { return WritePreferencesFile(settings, Preferences{}); },
       ENOSPC},
      {"a room preset on a full disk, RoomPresets missing",
       true,
       {"settings"},
       "settings",
       [](const std::string& settings) { return SavePreset(settings, kRoom); },
       ENOSPC},
      {"a custom headphone on a full disk, the settings folder missing",
       true,
       {"data"},
       "data/settings",
       [](const std::string& settings) { return SaveProfile(settings, BigProfile(-2.0, 0)); },
       ENOSPC},
      {"a room preset whose values cannot be written, the settings folder missing",
       false,
       {},
       "settings",
       [](const std::string& settings)
       {
         RoomPresetSettings room = kRoom;
         room.roomSize = std::nan("");
         return SavePreset(settings, room);
       },
       EINVAL},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    if (c.fullDisk && !root)
      continue; // only the superuser mounts a disk
    vztest::SandboxFolder box;
    std::unique_ptr<vztest::SmallDisk> disk;
    if (c.fullDisk)
    {
      disk = std::make_unique<vztest::SmallDisk>(64 * 1024);
      ASSERT_TRUE(disk->Mounted());
      ASSERT_TRUE(disk->Fill());
    }
    const std::string base = disk ? disk->Path() : box.path();
    for (const std::string& folder : c.there)
      ASSERT_EQ(mkdir((base + "/" + folder).c_str(), 0700), 0);
    const auto before = vztest::SnapshotTree(base);
    EXPECT_EQ(SaveInChild(Start{}, [&] { return c.save(base + "/" + c.settings); }), c.error)
        << "the errno of a failed save (255: saved, 254: no child)";
    EXPECT_EQ(vztest::SnapshotTree(base), before) << "the folders the save made are gone, the others stay";
  }
}

TEST(UnfinishedSave, AParentThatCannotBeMadeSaysWhy)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "only the superuser mounts a disk";
  vztest::SmallDisk disk(64 * 1024);
  ASSERT_TRUE(disk.Mounted());
  ASSERT_TRUE(disk.MakeReadOnly());
  errno = 0;
  EXPECT_FALSE(WritePreferencesFile(disk / "data/settings", Preferences{}));
  EXPECT_EQ(errno, EROFS) << std::strerror(errno);
}
