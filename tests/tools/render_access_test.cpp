// What a user may not touch, the renderer's executable refuses or says, run as that user (the user nobody
// when the tests run as the superuser, who may write every file; the test's own user otherwise):
// - an OUTPUT, --state-out or --page-log its user may not write (its own file of mode 0444, or the
//   superuser's in a folder anyone may change; a new file in its own folder of mode 0555 or in the
//   superuser's folder) is refused with "Permission denied" before the render: exit 1, one line (naming
//   the folder of a new file), the file or folder as it was, and no other file written;
// - a --state-in file its user may not read says why;
// - a page message that saves into a read-only settings folder says that it could not, and why;
// - the settings folder's warning says what the run cannot do there and no more: in a folder of mode 0555
//   no new file can be made, and the user's files there are rewritten in place (their new bytes), while a
//   folder whose files cannot be reached takes no save at all;
// - an overwrite never changes who may open the file, for OUTPUT, --state-out, --page-log and the
//   preferences and room preset a page message saves alike: one with an ACL that lets another user read and
//   write and a user attribute keeps both (getfacl prints the same ACL) and its mode, and that user may still
//   open it; one of a group its user is also in besides its own keeps that group, whose members may still
//   write it; one of a group its user is not in keeps its group, whose members may still write it, and one
//   with an attribute its user may not set (security.*) keeps it, both written in place; one with none of
//   them is written aside as before, and takes no ACL from its folder's default ACL; a symbolic link to a
//   file in another folder is written through, and a file with a second name there in place;
// - so does a room preset and a custom headphone of the names an earlier version gave them, saved under their
//   current names, and the copy kept of a preferences.json with a typo opens for whoever could open that
//   file; a copy that cannot be given its group or attribute is not made, and the preference is not saved.
// vz-platform: posix
#include "AudioFile.h"
#include "FileAccess.h"
#include "FileKinds.h"
#include "Utf8Fs.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
class RenderAccess : public testing::Test
{
protected:
  void SetUp() override
  {
    mDir = vztest::MakeTempFolder("vz2-render-access-");
    ASSERT_FALSE(mDir.empty());
    // A folder anyone may change, as a shared one.
    ASSERT_EQ(chmod(mDir.c_str(), 0777), 0);
    vzrender::AudioData clip;
    clip.sampleRateHz = 48000;
    clip.channels = 2;
    clip.frames = 480;
    clip.format = vzrender::SampleFormat::kPcm16;
    clip.samples.assign(960, 0.25);
    std::string error;
    ASSERT_TRUE(vzrender::WriteAudioFile(Path("in.wav"), clip, error)) << error;
    ASSERT_EQ(chmod(Path("in.wav").c_str(), 0644), 0);
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }
  std::string Path(const std::string& name) const { return mDir + "/" + name; }

  // A file the renderer's user owns (as the superuser: given to nobody).
  void OwnFile(const std::string& path, const std::string& text, mode_t mode)
  {
    std::ofstream(path, std::ios::binary) << text;
    if (mRoot)
    {
      ASSERT_EQ(chown(path.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  static std::string ReadFile(const std::string& path)
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // As the superuser: as nobody, a member of the group `alsoIn` besides its own.
  int Render(std::vector<std::string> args, gid_t alsoIn = vztest::kNobodyGroup)
  {
    args.insert(args.begin(), {VZ_RENDER_EXE, "--settings-dir", Path("settings"), "--quiet", "--tail", "0"});
    return vztest::RunProgram(args, mErr, mRoot, {alsoIn});
  }

  const bool mRoot = geteuid() == 0;
  std::string mDir;
  std::string mErr;
};
} // namespace

TEST_F(RenderAccess, FilesItsUserMayNotWriteAreRefusedBeforeTheRender)
{
  enum class Kind
  {
    kOwnFile,              // its own file, mode 0444
    kSuperusersFile,       // the superuser's file (mode 0644) in a shared folder
    kNewInOwnFolder,       // a new file in its own folder of mode 0555
    kNewInSuperusersFolder // a new file in the superuser's folder of mode 0755
  };
  struct Case
  {
    const char* what;
    const char* role;
    Kind kind;
  } cases[] = {
      {"its own file, mode 0444", "the output", Kind::kOwnFile},
      {"its own file, mode 0444", "--state-out", Kind::kOwnFile},
      {"its own file, mode 0444", "--page-log", Kind::kOwnFile},
      {"the superuser's file in a shared folder", "the output", Kind::kSuperusersFile},
      {"the superuser's file in a shared folder", "--state-out", Kind::kSuperusersFile},
      {"a new file in its own folder of mode 0555", "the output", Kind::kNewInOwnFolder},
      {"a new file in its own folder of mode 0555", "--state-out", Kind::kNewInOwnFolder},
      {"a new file in its own folder of mode 0555", "--page-log", Kind::kNewInOwnFolder},
      {"a new file in the superuser's folder", "the output", Kind::kNewInSuperusersFolder},
      {"a new file in the superuser's folder", "--page-log", Kind::kNewInSuperusersFolder},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.what) + " as " + c.role);
    const bool superusers = c.kind == Kind::kSuperusersFile || c.kind == Kind::kNewInSuperusersFolder;
    if (superusers && !mRoot)
      continue; // only the superuser makes one
    const bool isNew = c.kind == Kind::kNewInOwnFolder || c.kind == Kind::kNewInSuperusersFolder;
    const std::string role = c.role;
    const std::string folder = isNew ? Path("locked") : mDir;
    const std::string path = folder + (role == "the output" ? "/kept.wav" : "/kept");
    if (isNew)
    {
      ASSERT_TRUE(fs::create_directory(folder));
      if (mRoot && !superusers)
      {
        ASSERT_EQ(chown(folder.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
      }
      ASSERT_EQ(chmod(folder.c_str(), superusers ? 0755 : 0555), 0);
    }
    else if (superusers)
    {
      std::ofstream(path, std::ios::binary) << "the superuser's";
      ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    else
    {
      OwnFile(path, "the user's", 0444);
    }
    const vztest::PathIdentity before = vztest::IdentityOf(path);
    const std::string bytes = ReadFile(path);
    std::vector<std::string> args;
    if (role == "the output")
      args = {"--state-out", Path("state"), Path("in.wav"), path};
    else
      args = {role, path, Path("in.wav"), Path("out.wav")};
    EXPECT_EQ(Render(args), 1);
    EXPECT_EQ(mErr, "vz2-render: error: " + role + " cannot be written to '" + path + "': Permission denied" +
                        (isNew ? " (its folder '" + folder + "')" : std::string()) + "\n");
    EXPECT_EQ(vztest::IdentityOf(path), before);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_FALSE(fs::exists(Path("out.wav"))) << "refused before the render";
    EXPECT_FALSE(fs::exists(Path("state")));
    if (isNew)
    {
      EXPECT_TRUE(fs::is_empty(folder));
      ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
      fs::remove_all(folder);
    }
    else
      fs::remove(path);
  }
}

TEST_F(RenderAccess, WhatCannotBeReadOrSavedIsSaid)
{
  // A state file its user may not read.
  std::ofstream(Path("secret.state"), std::ios::binary) << "x";
  ASSERT_EQ(chmod(Path("secret.state").c_str(), mRoot ? 0600 : 0000), 0);
  EXPECT_EQ(Render({"--state-in", Path("secret.state"), Path("in.wav"), Path("out.wav")}), 1);
  EXPECT_EQ(mErr, "vz2-render: error: cannot read the state file '" + Path("secret.state") +
                      "': Permission denied\n");
  EXPECT_FALSE(fs::exists(Path("out.wav")));

  // A read-only settings folder: the render goes on, and each save says it
  // failed.
  ASSERT_TRUE(fs::create_directory(Path("settings")));
  if (mRoot)
  {
    ASSERT_EQ(chown(Path("settings").c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
  }
  ASSERT_EQ(chmod(Path("settings").c_str(), 0555), 0);
  EXPECT_EQ(Render({"--page-message", "10:Studio", "--page-message", "999:{\"dark\":\"2\"}", Path("in.wav"),
                    Path("out.wav")}),
            0);
  const std::string settings = "'" + Path("settings") + "'";
  EXPECT_EQ(mErr,
            "vz2-render: warning: no new file can be made in the settings folder " + settings +
                " (it is read-only); files already there are rewritten in place\n"
                "vz2-render: warning: --page-message 10:Studio had no effect: the room preset could not "
                "be saved in '" +
                Path("settings") +
                "/RoomPresets': Permission denied\n"
                "vz2-render: warning: --page-message 999:{\"dark\":\"2\"} had no effect: the preferences "
                "could not be saved in " +
                settings + ": Permission denied\n");
  EXPECT_TRUE(fs::exists(Path("out.wav")));
  EXPECT_TRUE(fs::is_empty(Path("settings")));
  chmod(Path("settings").c_str(), 0755);
}

// The warning on a settings folder the user may not change says what cannot
// be done there, and the saves agree with it: a file already there (the
// user's own) takes its new bytes in place, a new file (a room preset's
// folder) cannot be made; a folder whose files cannot be reached takes
// nothing, and says so.
TEST_F(RenderAccess, TheSettingsFolderWarningSaysWhatTheSavesDo)
{
  const std::string settings = Path("settings");
  const std::string quoted = "'" + settings + "'";
  const std::string profile =
      R"({"model":"Mine","preamp":-4,"filters":[{"enabled":true,"type":1,"freq":3000,)"
      R"("gain":-3,"q":2}]})";
  const std::string oldProfile = "{\n    \"brand\": \"Custom\",\n    \"filters\": [],\n    \"image\": \"\",\n"
                                 "    \"model\": \"Mine\",\n    \"preamp\": -1.0\n}";
  const std::string newProfile =
      "{\n    \"filters\": [\n        {\n            \"enabled\": true,\n"
      "            \"freq\": 3000,\n            \"gain\": -3,\n            \"q\": 2,\n"
      "            \"type\": 1\n        }\n    ],\n    \"model\": \"Mine\",\n"
      "    \"preamp\": -4\n}";
  const std::string oldPrefs = R"({"dark":0,"defaultHeadphone":"","defaultRoomPreset":""})";
  const std::string newPrefs = R"({"dark":2,"defaultHeadphone":"","defaultRoomPreset":""})";
  using Files = std::map<std::string, std::string>;
  const struct
  {
    const char* what;
    mode_t mode;
    Files before, after;
    std::string err;
  } cases[] = {
      {"mode 0555, the user's files in it",
       0555,
       {{"preferences.json", oldPrefs}, {"Custom Mine.headphone", oldProfile}},
       {{"preferences.json", newPrefs}, {"Custom Mine.headphone", newProfile}},
       "vz2-render: warning: no new file can be made in the settings folder " + quoted +
           " (it is read-only); files already there are rewritten in place\n"
           "vz2-render: warning: --page-message 10:Studio had no effect: the room preset could not be saved "
           "in '" +
           settings + "/RoomPresets': Permission denied\n"},
      {"mode 0600, its files out of reach",
       0600,
       {},
       {},
       "vz2-render: warning: cannot read the preferences file '" + settings +
           "/preferences.json': Permission denied; the plug-in starts with the default preferences\n"
           "vz2-render: warning: nothing can be saved in the settings folder " +
           quoted +
           " (its files cannot be reached)\n"
           "vz2-render: warning: --page-message 999:{\"dark\":\"2\"} had no effect: the preferences could "
           "not be "
           "saved in " +
           quoted +
           ": Permission denied\n"
           "vz2-render: warning: --page-message 9:" +
           profile + " had no effect: the profile could not be saved in " + quoted +
           ": Permission denied\n"
           "vz2-render: warning: --page-message 10:Studio had no effect: the room preset could not be saved "
           "in '" +
           settings + "/RoomPresets': Permission denied\n"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(fs::create_directory(settings));
    if (mRoot)
    {
      ASSERT_EQ(chown(settings.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
    }
    for (const auto& [name, bytes] : c.before)
      OwnFile(settings + "/" + name, bytes, 0644);
    ASSERT_EQ(chmod(settings.c_str(), c.mode), 0);
    EXPECT_EQ(Render({"--page-message", "999:{\"dark\":\"2\"}", "--page-message", "9:" + profile,
                      "--page-message", "10:Studio", Path("in.wav"), Path("out.wav")}),
              0);
    EXPECT_EQ(mErr, c.err);
    ASSERT_EQ(chmod(settings.c_str(), 0755), 0);
    Files after;
    for (const auto& e : fs::directory_iterator(settings))
      after[e.path().filename().string()] = e.is_regular_file() ? ReadFile(e.path().string()) : "a folder";
    EXPECT_EQ(after, c.after);
    fs::remove_all(settings);
    fs::remove(Path("out.wav"));
  }
}

// Who may open each file the run writes stays as it was: the renderer's
// own three and the two a page message saves under their own names; and
// the three files of an earlier version that page messages replace or
// copy: a room preset and a custom headphone of the names an earlier
// version gave them, saved under their current names, and a
// preferences.json with a typo, whose text is kept beside it. Each file is
// the user's own, in the user's own settings folder (as the superuser:
// given to nobody, who renders, under umask 022), and has what the case
// gives it; a copy of a file that a new file cannot take (its group, an
// attribute) is not kept, and the preference is not saved.
TEST_F(RenderAccess, AnOverwriteKeepsWhoMayOpenTheFile)
{
  const std::string missing = vztest::AclsAndAttributesMissing(mDir);
  if (!missing.empty())
    GTEST_SKIP() << missing;
  const std::string settings = Path("settings");
  const std::string oldPrefs = R"({"dark":0,"defaultHeadphone":"","defaultRoomPreset":""})";
  struct File
  {
    std::string path;
    std::string old;
    std::string startsWith; // what it holds afterwards begins with (a state begins with binary bytes)
    std::string result;     // where the save leaves it, when not at `path`: its current name
    std::string copy;       // the copy of its text kept beside it, if any
  };
  struct Run
  {
    const char* what;
    std::vector<File> files;
    std::vector<std::string> args;
    bool typo; // its preferences.json holds a typo
  };
  const std::string profile = R"(9:{"model":"Mine","preamp":-2,"filters":[]})";
  const Run runs[] = {
      {"the files' own names",
       {
           {Path("out.wav"), "old", "RIFF", "", ""},
           {Path("run.state"), "old", "", "", ""},
           {Path("run.jsonl"), "old", "{", "", ""},
           {settings + "/preferences.json", oldPrefs,
            R"({"dark":2,"defaultHeadphone":"","defaultRoomPreset":""})", "", ""},
           {settings + "/RoomPresets/Studio.json", R"({"roomSize":0})", "{\n    \"ambience\": ", "", ""},
       },
       {"--state-out", Path("run.state"), "--page-log", Path("run.jsonl"), "--page-message", "10:Studio",
        "--page-message", "999:{\"dark\":\"2\"}", Path("in.wav"), Path("out.wav")},
       false},
      {"an earlier version's files",
       {
           {settings + "/preferences.json", "{\"dark\":0,",
            R"({"dark":0,"defaultHeadphone":"Sennheiser HD 600",)", "",
            settings + "/preferences.json.unreadable"},
           {settings + "/RoomPresets/50% wet.json", R"({"roomSize":1})",
            "{\n    \"ambience\": ", settings + "/RoomPresets/50%25 wet.json", ""},
           {settings + "/Mine.headphone", R"({"model":"Mine","preamp":-1})", "{\n    \"filters\": [],",
            settings + "/Custom Mine.headphone", ""},
       },
       {"--page-message", "10:50% wet", "--page-message", profile, "--page-message", "15:Sennheiser HD 600",
        Path("in.wav"), Path("out.wav")},
       true},
  };
  for (const Run& run : runs)
    for (const vztest::WhoMayOpen& c : vztest::WhoMayOpenCases())
    {
      SCOPED_TRACE(std::string(run.what) + ", " + c.what);
      if (c.asSuperuser && !mRoot)
        continue; // only the superuser gives it
      for (const std::string& folder : {settings, settings + "/RoomPresets"})
      {
        ASSERT_TRUE(fs::create_directory(folder));
        if (mRoot)
        {
          ASSERT_EQ(chown(folder.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
        }
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
      }
      // Every file made before any is given what the case gives (a folder's
      // default ACL would pass to a file made after it).
      for (const File& file : run.files)
        OwnFile(file.path, file.old, c.mode);
      std::vector<vztest::AccessSnapshot> before;
      for (const File& file : run.files)
      {
        ASSERT_TRUE(c.give(file.path)) << file.path;
        before.push_back(vztest::AccessOf(file.path));
        ASSERT_FALSE(before.back().acl.empty());
      }
      const mode_t mask = umask(022);
      EXPECT_EQ(Render(run.args, c.writerAlsoIn), 0);
      umask(mask);
      // What is said: the typo, and a text that could not be kept.
      std::string said;
      if (run.typo)
        said = "vz2-render: warning: cannot read the preferences file '" + settings +
               "/preferences.json': not JSON: syntax error at line 1, column 11; the plug-in starts with the "
               "default preferences\n";
      if (run.typo && c.copyRefused)
        said +=
            "vz2-render: warning: --page-message 15:Sennheiser HD 600 had no effect: the preferences could "
            "not be saved in '" +
            settings + "': Operation not permitted\n";
      EXPECT_EQ(mErr, said);
      // No other file left, in the settings folders either.
      std::set<std::string> expected = {"in.wav", "out.wav", "settings", "settings/RoomPresets"};
      for (size_t i = 0; i < run.files.size(); ++i)
      {
        const File& file = run.files[i];
        SCOPED_TRACE(file.path);
        const bool kept = !file.copy.empty() && !c.copyRefused;
        const std::string result = file.result.empty() ? file.path : file.result;
        // What it leaves, with the folders that hold it: the file (under its
        // current name), its copy, and where its link leads or its second
        // name is.
        for (const std::string& left :
             {result, kept ? file.copy : std::string(),
              c.link != vztest::LinkKind::kNone ? vztest::LinkedFileOf(file.path) : std::string()})
          for (fs::path p = fs::path(left).lexically_relative(mDir); !left.empty() && !p.empty();
               p = p.parent_path())
            expected.insert(p.string());
        if (!file.copy.empty() && c.copyRefused)
        {
          EXPECT_EQ(ReadFile(file.path), file.old) << "not saved over a text that could not be kept";
          continue;
        }
        const std::string now = ReadFile(result);
        EXPECT_NE(now, file.old);
        EXPECT_EQ(now.substr(0, file.startsWith.size()), file.startsWith);
        vztest::ExpectWhoMayOpenKept(c, before[i], result, false);
        if (kept)
        {
          EXPECT_EQ(ReadFile(file.copy), file.old);
          vztest::ExpectWhoMayOpenKept(c, before[i], file.copy, true);
        }
      }
      std::set<std::string> left;
      for (const auto& e : fs::recursive_directory_iterator(mDir))
        left.insert(e.path().lexically_relative(mDir).string());
      EXPECT_EQ(left, expected);
      std::vector<std::string> paths;
      for (const File& file : run.files)
        paths.push_back(file.path);
      ASSERT_TRUE(vztest::TakeBackWhatCasesGave(paths));
      for (const std::string& path : paths)
        fs::remove(path);
      fs::remove_all(settings);
      fs::remove(Path("out.wav"));
    }
}
