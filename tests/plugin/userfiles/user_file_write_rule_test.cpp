// The write rule every user file and every file of the renderer follows (POSIX), and a save of a user file by
// it:
// - a new file, and a regular file of the writer's own, are written aside and renamed; a replaced file keeps
//   its mode, whatever the umask;
// - written in place, keeping what the path is: a file with a second name (both names keep the one file), a
//   file of another owner; the rule writes a FIFO and a character device node (one made here, as the
//   superuser) in place too, but a save refuses them (ENODEV) before anything is opened: the FIFO's reader,
//   there all along, gets nothing;
// - a symbolic link is written through, a dangling one too (its file is made); the link stays; one to a FIFO
//   is refused by a save as the FIFO is;
// - refused with the errno that says why, nothing touched: a folder, a loop of links, a missing folder, a
//   socket (by a save as not a regular file), and a file the writer may not write (checked as the user
//   nobody when the tests run as root);
// - an overwrite never changes who may open the file (written as the user nobody when the tests run as root):
//   a file with an ACL and a user attribute is written aside, keeping both (the ACL as getfacl prints it; its
//   mask never becomes the group's permission) and its mode, and the user the ACL names may still read and
//   write it; a file of a group its user is also in besides its own is written aside, keeping that group,
//   whose members may still write it; a file of a group its user is not in, and one with an attribute its
//   user may not set (security.*), are written in place, keeping the group (whose members may still write it)
//   or the attribute; a file with none of them is written aside as before, also in a folder whose default ACL
//   would give a new file there another user (the file written aside takes none); a symbolic link to a file
//   in another folder is written through, and a file with a second name there in place;
// - so does a room preset or a custom headphone saved under its current name in place of its earlier
//   version's file (which takes that name first), and a copy kept of a file (preferences.json.unreadable,
//   .unreadable.2, a profile moved to its own name) opens for whoever could open that file; a copy that
//   cannot be given its group or attribute is not made, and its save fails; an earlier version's file a save
//   of its name would refuse (a FIFO, a file its user may not write) is refused and stays where it is;
// - a save never writes a file the program keeps off limits, reached by its name, a symbolic link (to the
//   file, or to where it will be), a second name or a linked folder: refused with EPERM, the refusal saying
//   how the save's path reaches which file, the file as it was (or still absent); other files are saved as
//   before, and an empty list keeps none.
// vz-platform: posix
#include "SandboxFolder.h"
#include "FileAccess.h"
#include "FileKinds.h"
#include "CustomHeadphoneFiles.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "UserFileIO.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{
using Way = FileWritePlan::Way;

const char* WayName(Way way)
{
  return way == Way::kAside ? "aside" : way == Way::kInPlace ? "in place" : "refused";
}
} // namespace

TEST(UserFileWriteRule, EachKindOfPathIsWrittenAsCpWouldOrRefused)
{
  vztest::SandboxFolder box;
  const bool root = geteuid() == 0;
  const mode_t mask = umask(0);
  umask(mask);
  struct Case
  {
    const char* what;
    std::function<bool(const std::string& path)> make; // false: not possible here, skipped
    Way way;
    int error;     // refused by the rule
    int saveError; // refused by a save (0: saved)
    // After writing "new": what the path and the file it names hold.
    std::function<void(const std::string& path, const vztest::PathIdentity& before)> check;
  };
  const auto regularWithNew = [](const std::string& path, const vztest::PathIdentity&)
  {
    EXPECT_EQ(vztest::ReadText(path), "new");
    EXPECT_TRUE(S_ISREG(vztest::IdentityOf(path).mode));
  };
  const auto unchanged = [](const std::string& path, const vztest::PathIdentity& before)
  { EXPECT_EQ(vztest::IdentityOf(path), before); };
  const Case cases[] = {
      {"a new file", [](const std::string&) { return true; }, Way::kAside, 0, 0,
       [mask](const std::string& path, const vztest::PathIdentity&)
       {
         EXPECT_EQ(vztest::ReadText(path), "new");
         EXPECT_EQ(vztest::ModeOf(path), 0666u & ~mask) << "the user's default mode";
       }},
      {"a file of one's own, mode 0640",
       [](const std::string& path)
       { return vztest::WriteText(path, "old") && chmod(path.c_str(), 0640) == 0; },
       Way::kAside, 0, 0,
       [](const std::string& path, const vztest::PathIdentity& before)
       {
         EXPECT_EQ(vztest::ReadText(path), "new");
         EXPECT_EQ(vztest::IdentityOf(path).mode, before.mode) << "the mode is kept";
         EXPECT_NE(vztest::IdentityOf(path).inode, before.inode) << "a new file took its place";
       }},
      {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }, Way::kInPlace, 0,
       ENODEV, unchanged},
      {"a null device node", vztest::MakeNullDeviceNode, Way::kInPlace, 0, ENODEV, unchanged},
      {"a file with a second name",
       [&box](const std::string& path)
       { return vztest::WriteText(path, "old") && link(path.c_str(), (box / "second").c_str()) == 0; },
       Way::kInPlace, 0, 0,
       [&box](const std::string& path, const vztest::PathIdentity& before)
       {
         EXPECT_EQ(vztest::IdentityOf(path), before);
         EXPECT_EQ(vztest::ReadText(path), "new");
         EXPECT_EQ(vztest::ReadText(box / "second"), "new") << "one file under both names";
       }},
      {"a file of another owner",
       [root](const std::string& path) {
         return root && vztest::WriteText(path, "old") && chown(path.c_str(), vztest::kNobodyUser, -1) == 0;
       },
       Way::kInPlace, 0, 0,
       [](const std::string& path, const vztest::PathIdentity& before)
       {
         EXPECT_EQ(vztest::IdentityOf(path), before) << "still the other's file";
         EXPECT_EQ(vztest::ReadText(path), "new");
       }},
      {"a link to a file",
       [&box](const std::string& path)
       { return vztest::WriteText(box / "linked", "old") && symlink("linked", path.c_str()) == 0; },
       Way::kAside, 0, 0,
       [&box, regularWithNew](const std::string& path, const vztest::PathIdentity& before)
       {
         EXPECT_EQ(vztest::IdentityOf(path), before) << "the link stays";
         regularWithNew(box / "linked", before);
       }},
      {"a link to a link to nothing yet",
       [&box](const std::string& path)
       { return symlink("hop", path.c_str()) == 0 && symlink("made", (box / "hop").c_str()) == 0; },
       Way::kAside, 0, 0,
       [&box, regularWithNew](const std::string& path, const vztest::PathIdentity& before)
       {
         EXPECT_EQ(vztest::IdentityOf(path), before);
         regularWithNew(box / "made", before);
       }},
      {"a link to a FIFO",
       [&box](const std::string& path)
       { return mkfifo((box / "pipe").c_str(), 0600) == 0 && symlink("pipe", path.c_str()) == 0; },
       Way::kInPlace, 0, ENODEV, unchanged},
      {"a folder", [](const std::string& path) { return vztest::MakeFolder(path); }, Way::kRefused, EISDIR,
       EISDIR, unchanged},
      {"a loop of links", [](const std::string& path) { return symlink("x", path.c_str()) == 0; },
       Way::kRefused, ELOOP, ELOOP, unchanged},
      {"a socket", vztest::MakeSocket, Way::kRefused, ENXIO, ENODEV, unchanged},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = box / "x";
    if (!c.make(path))
    {
      EXPECT_FALSE(root) << "only a non-superuser skips a case";
      continue;
    }
    const vztest::PathIdentity before = vztest::IdentityOf(path);
    const FileWritePlan plan = PlanFileWrite(path);
    EXPECT_EQ(WayName(plan.way), std::string(WayName(c.way)));
    EXPECT_EQ(plan.error, c.error);
    // A FIFO there, behind a link or not, gets a reader first, so that a
    // save that wrongly writes it does not wait for one.
    std::unique_ptr<vztest::FifoReader> reader;
    for (const std::string& fifo : {path, box / "pipe"})
      if (S_ISFIFO(vztest::IdentityOf(fifo).mode))
        reader = std::make_unique<vztest::FifoReader>(fifo);
    errno = 0;
    EXPECT_EQ(WriteFileAtomically(path, "new"), c.saveError == 0);
    if (c.saveError != 0)
    {
      EXPECT_EQ(errno, c.saveError);
      EXPECT_EQ(LastSaveRefusal().error, c.saveError == ENODEV ? ENODEV : 0);
    }
    if (reader)
    {
      EXPECT_EQ(reader->Finish(), "") << "a save never writes a FIFO";
    }
    c.check(path, before);
    reader.reset();
    // Clear the box for the next case (a FIFO is never opened here).
    for (const char* name : {"x", "second", "linked", "hop", "made", "pipe"})
    {
      if (vztest::IdentityOf(box / name).exists && S_ISDIR(vztest::IdentityOf(box / name).mode))
        rmdir((box / name).c_str());
      else
        unlink((box / name).c_str());
    }
    EXPECT_TRUE(vztest::SnapshotTree(box.path()).empty()) << "no temporary file left";
  }

  // A missing folder, and a name through a file.
  vztest::WriteText(box / "file", "kept");
  for (const auto& [path, error] : {std::pair<std::string, int>{box / "missing/x", ENOENT},
                                    std::pair<std::string, int>{box / "file/x", ENOTDIR}})
  {
    const FileWritePlan plan = PlanFileWrite(path);
    EXPECT_EQ(plan.way, Way::kRefused) << path;
    EXPECT_EQ(plan.error, error) << path;
    EXPECT_TRUE(plan.folderProblem) << path;
    EXPECT_FALSE(WriteFileAtomically(path, "new"));
  }
  EXPECT_EQ(vztest::ReadText(box / "file"), "kept");
}

// A file its user may not write is refused (as cp refuses it): one of the
// user's own, mode 0444, in a folder the user may change; one of the
// superuser's, in a folder anyone may change. The writer here is this
// process, or, when the tests run as the superuser (who may write every
// file), a child running as the user nobody.
TEST(UserFileWriteRule, AFileItsUserMayNotWriteIsRefused)
{
  vztest::SandboxFolder box;
  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(box.path().c_str(), 0777), 0);
  struct Case
  {
    const char* what;
    bool rootOwned;
  } cases[] = {{"the writer's own file, mode 0444", false}, {"the superuser's file, mode 0644", true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    if (c.rootOwned && !root)
      continue; // only the superuser makes one
    const std::string path = box / "kept.json";
    ASSERT_TRUE(vztest::WriteText(path, "old"));
    ASSERT_EQ(chmod(path.c_str(), c.rootOwned ? 0644 : 0444), 0);
    if (root && !c.rootOwned)
    {
      ASSERT_EQ(chown(path.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
    }
    const vztest::PathIdentity before = vztest::IdentityOf(path);

    const auto attempt = [&path]() -> int
    {
      const FileWritePlan plan = PlanFileWrite(path);
      if (plan.way != Way::kRefused || plan.error != EACCES)
        return 1;
      return WriteFileAtomically(path, "new") || errno != EACCES ? 2 : 0;
    };
    EXPECT_EQ(vztest::AsUnprivilegedUser(attempt), 0)
        << "1: not refused, 2: written, 3: could not become nobody";
    EXPECT_EQ(vztest::IdentityOf(path), before);
    EXPECT_EQ(vztest::ReadText(path), "old");
    EXPECT_EQ(vztest::SnapshotTree(box.path()).size(), 1u) << "no temporary file left";
    chmod(path.c_str(), 0644);
    unlink(path.c_str());
  }
}

// Who may open a file stays as it was when a save replaces it under its own
// name, saves it under its current name in place of an earlier version's
// (a room preset's, a custom headphone's), or keeps a copy of it beside it
// (of a preferences.json that holds no preferences, also as the second
// copy; of a profile of an earlier version's name moved to its own name):
// its owner, group, mode, ACL and extended attributes, whichever way it is
// written; a link is written through, a file with a second name in place.
// A copy that cannot be given them is not made, and its save fails. The
// writer owns the files and their folders (as the superuser: all given to
// nobody, who writes), under umask 022.
TEST(UserFileWriteRule, AnOverwriteKeepsWhoMayOpenTheFile)
{
  vztest::SandboxFolder box;
  const std::string missing = vztest::AclsAndAttributesMissing(box.path());
  if (!missing.empty())
    GTEST_SKIP() << missing;
  const bool root = geteuid() == 0;
  const uid_t writer = root ? vztest::kNobodyUser : geteuid();
  const gid_t writersGroup = root ? vztest::kNobodyGroup : getegid();
  ASSERT_EQ(chown(box.path().c_str(), writer, writersGroup), 0);
  ASSERT_EQ(chmod(box.path().c_str(), 0755), 0);
  const mode_t mask = umask(022);
  struct Save
  {
    const char* what;
    const char* file; // given the case, below the folder, holding `old`
    const char* old;
    const char* result; // the file the save leaves: the same, its current name, or a copy
    bool copy;
    const char* before; // another file there before, of another text (an earlier copy)
    std::function<bool(const std::string& folder)> save;
  };
  const auto savePreferences = [](const std::string& folder) { return WritePreferencesFile(folder, {}); };
  const Save saves[] = {
      {"an overwrite of its own name", "kept.json", "old", "kept.json", false, nullptr,
       [](const std::string& folder) { return WriteFileAtomically(folder + "/kept.json", "new"); }},
      {"a room preset saved in place of its earlier version's file", "RoomPresets/50% wet.json",
       R"({"roomSize":1})", "RoomPresets/50%25 wet.json", false, nullptr,
       [](const std::string& folder) { return SaveRoomPresetFile(folder, "50% wet", {}).written; }},
      {"a custom headphone saved in place of its earlier version's file", "Mine.headphone",
       R"({"model":"Mine","preamp":-1})", "Custom Mine.headphone", false, nullptr,
       [](const std::string& folder)
       {
         return WriteCustomHeadphoneFile(
                    folder, {{"model", "Mine"}, {"preamp", -2}, {"filters", nlohmann::json::array()}}) ==
                HeadphoneFileWrite::kWritten;
       }},
      {"the copy kept of a preferences.json that holds no preferences", "preferences.json", "{\"dark\":0,",
       "preferences.json.unreadable", true, nullptr, savePreferences},
      {"the second copy kept of a preferences.json that holds no preferences", "preferences.json",
       "{\"dark\":1,", "preferences.json.unreadable.2", true, "preferences.json.unreadable", savePreferences},
      {"a profile of an earlier version's name copied to its own name", "Acme Phones.headphone",
       R"({"model":"Acme Phones","preamp":-1})", "Custom Acme Phones.headphone", true, nullptr,
       [](const std::string& folder)
       {
         return WriteCustomHeadphoneFile(folder, {{"brand", "Acme"}, {"model", "Phones"}, {"preamp", -2}}) ==
                HeadphoneFileWrite::kWritten;
       }},
  };
  int made = 0;
  for (const Save& s : saves)
    for (const vztest::WhoMayOpen& c : vztest::WhoMayOpenCases())
    {
      SCOPED_TRACE(std::string(s.what) + ", " + c.what);
      if (c.asSuperuser && !root)
        continue; // only the superuser gives it
      // A folder of the writer's own for each (a folder's default ACL
      // stays with it).
      const std::string folder = box / std::to_string(++made);
      for (const std::string& f : {folder, folder + "/RoomPresets"})
      {
        ASSERT_TRUE(vztest::MakeFolder(f));
        ASSERT_EQ(chown(f.c_str(), writer, writersGroup), 0);
        ASSERT_EQ(chmod(f.c_str(), 0755), 0);
      }
      const std::string path = folder + "/" + s.file;
      const std::string result = folder + "/" + s.result;
      for (const char* name : {s.file, s.before})
        if (name)
        {
          const std::string file = folder + "/" + name;
          ASSERT_TRUE(vztest::WriteText(file, name == s.file ? s.old : "another text"));
          ASSERT_EQ(chown(file.c_str(), writer, writersGroup), 0);
        }
      ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
      ASSERT_TRUE(c.give(path));
      const vztest::AccessSnapshot before = vztest::AccessOf(path);
      ASSERT_FALSE(before.acl.empty());

      const bool refused = s.copy && c.copyRefused;
      const bool overwrite = path == result;
      const auto attempt = [&]() -> int
      {
        const bool planned =
            !overwrite || PlanFileWrite(path).way == (c.plannedInPlace ? Way::kInPlace : Way::kAside);
        return s.save(folder) == refused ? 2 : planned ? 0 : 1;
      };
      EXPECT_EQ(vztest::AsUnprivilegedUser(attempt, {c.writerAlsoIn}), 0)
          << "1: planned otherwise, 2: " << (refused ? "saved" : "not saved");
      if (refused)
      {
        EXPECT_FALSE(vztest::Exists(result)) << "no copy";
        EXPECT_EQ(vztest::ReadText(path), s.old) << "nor the file that could not be kept";
      }
      else
      {
        vztest::ExpectWhoMayOpenKept(c, before, result, s.copy);
        const std::string now = vztest::ReadText(result);
        if (s.copy)
        {
          EXPECT_EQ(now, s.old);
        }
        else
        {
          EXPECT_TRUE(now != s.old && !now.empty()) << now;
        }
        if (!s.copy && !overwrite)
        {
          EXPECT_FALSE(vztest::Exists(path)) << "the earlier version's file took the place of the new one";
        }
      }
      for (const auto& [name, what] : vztest::SnapshotTree(folder))
      {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a temporary file left: " << name;
      }
    }
  umask(mask);
}

// A file of an earlier version's name that a save of that name would refuse
// is refused by the save under its current name too, before it moves:
// nothing is written, the refusal names it, and it stays under its own name
// (a FIFO, never written nor waited on; a file its user may not write,
// saved as the user nobody when the tests run as the superuser).
TEST(UserFileWriteRule, AnEarlierVersionsFileASaveWouldRefuseStaysWhereItIs)
{
  vztest::SandboxFolder box;
  const bool root = geteuid() == 0;
  ASSERT_TRUE(vztest::MakeFolder(box / "RoomPresets"));
  for (const std::string& folder : {box.path(), box / "RoomPresets"})
  {
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  }
  const std::string earlier = box / "RoomPresets/50% wet.json";
  const struct
  {
    const char* what;
    std::function<bool()> make;
    int error;
  } cases[] = {
      {"a FIFO",
       [&earlier] { return mkfifo(earlier.c_str(), 0666) == 0 && chmod(earlier.c_str(), 0666) == 0; },
       ENODEV},
      {"a file its user may not write",
       [&earlier, root]
       {
         return vztest::WriteText(earlier, R"({"roomSize":1})") && chmod(earlier.c_str(), 0444) == 0 &&
                (!root || chown(earlier.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup) == 0);
       },
       EACCES},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.make());
    const vztest::PathIdentity before = vztest::IdentityOf(earlier);
    const auto attempt = [&earlier, &c]() -> int
    {
      const RoomPresetSaveResult result =
          SaveRoomPresetFile(earlier.substr(0, earlier.rfind("/RoomPresets")), "50% wet", {});
      if (result.written || result.error != c.error)
        return 1;
      return c.error != ENODEV || LastSaveRefusal().path == earlier ? 0 : 2;
    };
    EXPECT_EQ(vztest::AsUnprivilegedUser(attempt), 0)
        << "1: not refused as the file is, 2: another file named";
    EXPECT_EQ(vztest::IdentityOf(earlier), before) << "where it was, as it was";
    EXPECT_EQ(vztest::ListFolder(box / "RoomPresets"), std::vector<std::string>{"50% wet.json"});
    unlink(earlier.c_str());
  }
}

// A save never writes a file the program keeps off limits, however its path
// reaches it; it says how, and which file. Here "kept" is there, "later"
// not yet, and "alias" is a link to the box itself.
TEST(UserFileWriteRule, AFileOffLimitsIsNeverSaved)
{
  vztest::SandboxFolder box;
  ASSERT_TRUE(vztest::WriteText(box / "kept", "kept bytes"));
  ASSERT_EQ(symlink(".", (box / "alias").c_str()), 0);
  // The file standard input is, by another name: "kept" on standard input.
  const int savedInput = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  const int keptInput = open((box / "kept").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(keptInput, 0);
  ASSERT_EQ(dup2(keptInput, STDIN_FILENO), STDIN_FILENO);
  close(keptInput);
  struct Restore
  {
    int input;
    ~Restore()
    {
      SetFilesSavesNeverWrite({});
      if (input >= 0)
      {
        dup2(input, STDIN_FILENO);
        close(input);
      }
    }
  } restore{savedInput};

  using Reach = SaveRefusal::Reach;
  struct Case
  {
    const char* what;
    std::vector<FileOffLimits> offLimits;
    std::string path;                                  // saved to; made by `make` first
    std::function<bool(const std::string& path)> make; // null: nothing
    bool refused;
    Reach reach;      // refused: how `path` reaches the file
    const char* file; // refused: which one ("what" of FileOffLimits)
  };
  const std::vector<FileOffLimits> runFiles = {{"the input", box / "kept", false},
                                               {"the output", box / "later", false}};
  const auto linkTo = [](const std::string& to)
  { return [to](const std::string& path) { return symlink(to.c_str(), path.c_str()) == 0; }; };
  const Case cases[] = {
      {"the file by its own name", runFiles, box / "kept", nullptr, true, Reach::kSameName, "the input"},
      {"a symbolic link to it", runFiles, box / "x", linkTo("kept"), true, Reach::kLink, "the input"},
      {"a second name of it", runFiles, box / "x",
       [&box](const std::string& path) { return link((box / "kept").c_str(), path.c_str()) == 0; }, true,
       Reach::kOtherName, "the input"},
      {"its own name through a linked folder", runFiles, box / "alias/kept", nullptr, true, Reach::kSameName,
       "the input"},
      {"a symbolic link to one not there yet", runFiles, box / "x", linkTo("later"), true, Reach::kLink,
       "the output"},
      {"a second name of the file standard input is",
       {{"the input", "", true}},
       box / "x",
       [&box](const std::string& path) { return link((box / "kept").c_str(), path.c_str()) == 0; },
       true,
       Reach::kOtherName,
       "the input"},
      {"a symbolic link to another file", runFiles, box / "x", linkTo("other"), false, Reach::kSameName, ""},
      {"the file by its own name, with no file off limits",
       {},
       box / "kept",
       nullptr,
       false,
       Reach::kSameName,
       ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    SetFilesSavesNeverWrite(c.offLimits);
    if (c.make)
    {
      ASSERT_TRUE(c.make(c.path));
    }
    errno = 0;
    EXPECT_EQ(MaySaveTo(c.path), !c.refused);
    EXPECT_EQ(WriteFileAtomically(c.path, "new"), !c.refused);
    const SaveRefusal refusal = LastSaveRefusal();
    if (c.refused)
    {
      EXPECT_EQ(errno, EPERM);
      EXPECT_EQ(refusal.error, EPERM);
      EXPECT_EQ(refusal.path, c.path);
      EXPECT_EQ(refusal.reach, c.reach);
      EXPECT_EQ(refusal.file.what, c.file);
      EXPECT_EQ(vztest::ReadText(box / "kept"), "kept bytes");
      EXPECT_FALSE(vztest::IdentityOf(box / "later").exists);
    }
    else
    {
      EXPECT_EQ(refusal.error, 0);
      EXPECT_EQ(vztest::ReadText(c.path), "new");
    }
    for (const char* name : {"x", "other"})
      unlink((box / name).c_str());
    ASSERT_TRUE(vztest::WriteText(box / "kept", "kept bytes"));
  }
}
