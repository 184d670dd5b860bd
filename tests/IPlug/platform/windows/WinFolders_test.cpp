// The shell folders in the lane's Wine prefix (user "Übung"): the per-user data folder is the local
// application data folder and "\VirizuZividiz2", the web view's cache is under the roaming folder, the
// common folder serves all users; every path is UTF-8 with no trailing separator, and asking creates
// nothing. A folder the shell cannot give (an unknown id, a user shell folder that points nowhere) is the
// empty text, never a bare "\VirizuZividiz2".
// ModuleFolder: the program's folder with its backslash. Resources: a 7-byte item gives nothing, an
// 8-byte item its bytes; a quoted resource name is found by its inner name in any case; an existing file.
// UTF-16 <-> UTF-8: letters outside ASCII, surrogate pairs, invalid input.
// The user files through the Windows folder: a plug-in with no override saves a room preset and the
// preferences under the profile and reads them back in a second instance; with no folder from the shell
// nothing is written anywhere, the current folder included.
#include "IPlug/platform/windows/WinFolders.h"
#include "IPlug/platform/windows/WinText.h"
#include "MessageTags.h"
#include "PluginPageHelpers.h"
#include "PluginTestHelpers.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "SettingsFolder.h"
#include "UserFileNames.h"
#include "Utf8Fs.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <string>

using iplug::GrowString;

namespace
{
const std::string kProfile = "C:\\users\\\xC3\x9C"
                             "bung"; // C:\users\Übung

// Whether this is the lane's own prefix (scripts/wine-prefix), whose user
// and folders the literal paths below describe. Elsewhere (a real Windows,
// another prefix) those checks are skipped, and so is every test that
// writes into the real profile.
bool LanePrefix()
{
  wchar_t name[64];
  DWORD n = 64;
  return GetUserNameW(name, &n) && std::wstring(name) == L"\u00DCbung";
}

std::wstring Wide(const std::string& utf8)
{
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? static_cast<size_t>(n) : 1u, L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, out.data(), n);
  out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0u);
  return out;
}

DWORD Attributes(const std::string& utf8)
{
  return GetFileAttributesW(Wide(utf8).c_str());
}

bool IsFolder(const std::string& utf8)
{
  const DWORD a = Attributes(utf8);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Points one of the user's shell folders (HKCU "User Shell Folders") at a
// folder of a profile that does not exist (a new name every time), and puts
// the old value back at the end; anything made there by mistake is removed
// too, so a failed run leaves the prefix as it was.
class BrokenShellFolder
{
public:
  explicit BrokenShellFolder(const wchar_t* value)
      : mValue(value), mProfile("C:\\users\\nobody-" + std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(GetTickCount64()))
  {
    const std::wstring nowhere = Wide(mProfile) + L"\\AppData\\Local";
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                      0, KEY_QUERY_VALUE | KEY_SET_VALUE, &mKey) != ERROR_SUCCESS)
      return;
    mOldSize = sizeof mOld;
    mHadOld = RegQueryValueExW(mKey, mValue, nullptr, &mOldType, reinterpret_cast<BYTE*>(mOld), &mOldSize) ==
              ERROR_SUCCESS;
    mSet = RegSetValueExW(mKey, mValue, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(nowhere.c_str()),
                          static_cast<DWORD>((nowhere.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~BrokenShellFolder()
  {
    vztest::RemoveTree(mProfile);
    if (!mKey)
      return;
    if (mHadOld)
      RegSetValueExW(mKey, mValue, 0, mOldType, reinterpret_cast<const BYTE*>(mOld), mOldSize);
    else
      RegDeleteValueW(mKey, mValue);
    RegCloseKey(mKey);
  }
  bool Active() const { return mSet; }
  // The profile folder the shell folder now points into (which must stay
  // absent).
  const std::string& Profile() const { return mProfile; }

private:
  const wchar_t* mValue;
  std::string mProfile;
  HKEY mKey = nullptr;
  wchar_t mOld[1024] = {};
  DWORD mOldSize = 0;
  DWORD mOldType = REG_EXPAND_SZ;
  bool mHadOld = false;
  bool mSet = false;
};

std::string Text(void (*fn)(GrowString&))
{
  GrowString s("stale");
  fn(s);
  return s.Get();
}
} // namespace

TEST(WinFolders, FoldersOfTheLaneProfile)
{
  if (!LanePrefix())
    GTEST_SKIP() << "not the lane's Wine prefix (user Übung)";
  GrowString s;
  struct Case
  {
    const char* what;
    std::string got;
    std::string want;
  };
  std::vector<Case> cases;
  iplug::PluginDataFolder(s, "VirizuZividiz2");
  cases.push_back({"PluginDataFolder", s.Get(), kProfile + "\\AppData\\Local\\VirizuZividiz2"});
  iplug::PluginDataFolder(s, "");
  cases.push_back({"PluginDataFolder without a name", s.Get(), kProfile + "\\AppData\\Local"});
  iplug::AppSupportFolder(s, false);
  cases.push_back({"AppSupportFolder(user)", s.Get(), kProfile + "\\AppData\\Local"});
  iplug::AppSupportFolder(s, true);
  cases.push_back({"AppSupportFolder(all users)", s.Get(), "C:\\ProgramData"});
  cases.push_back({"DesktopFolder", Text(iplug::DesktopFolder), kProfile + "\\Desktop"});
  cases.push_back({"WebViewCacheFolder", Text(iplug::WebViewCacheFolder),
                   kProfile + "\\AppData\\Roaming\\PlugCore\\WebViewCache"});
  cases.push_back({"UserHomeFolder", Text(iplug::UserHomeFolder), kProfile});
  iplug::Vst3PresetFolder(s, "Razoda", "VirizuZividiz2", false);
  cases.push_back({"Vst3PresetFolder(user)", s.Get(), kProfile + "\\Documents\\VST3 Presets\\Razoda\\VirizuZividiz2"});
  iplug::Vst3PresetFolder(s, "Razoda", "VirizuZividiz2", true);
  cases.push_back({"Vst3PresetFolder(all users)", s.Get(), "C:\\ProgramData\\VST3 Presets\\Razoda\\VirizuZividiz2"});
  iplug::GetKnownFolder(s, CSIDL_APPDATA, SHGFP_TYPE_CURRENT);
  cases.push_back({"GetKnownFolder(roaming)", s.Get(), kProfile + "\\AppData\\Roaming"});
  iplug::SetPluginDataFolderOverride("");
  cases.push_back({"ProductSettingsFolder", ProductSettingsFolder(), kProfile + "\\AppData\\Local\\VirizuZividiz2"});
  iplug::SetPluginDataFolderOverride(vztest::DefaultSettingsFolder());
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(WinFolders, NoTrailingSeparatorAndNothingCreated)
{
  const std::string name = "VzNeverCreated" + std::to_string(GetCurrentProcessId());
  GrowString s;
  iplug::PluginDataFolder(s, name.c_str());
  const std::string folder = s.Get();
  ASSERT_GT(folder.size(), name.size() + 3);
  EXPECT_EQ(folder.substr(folder.size() - name.size() - 1), "\\" + name);
  EXPECT_EQ(Attributes(folder), INVALID_FILE_ATTRIBUTES) << "asking for a folder creates nothing";
  EXPECT_TRUE(IsFolder(folder.substr(0, folder.size() - name.size() - 1))) << "the shell's folder exists";
  for (auto fn : {iplug::DesktopFolder, iplug::WebViewCacheFolder, iplug::UserHomeFolder})
  {
    const std::string f = Text(fn);
    ASSERT_FALSE(f.empty());
    EXPECT_NE(f.back(), '\\') << f;
  }
}

TEST(WinFolders, FolderTheShellCannotGiveIsEmpty)
{
  GrowString s("stale");
  iplug::GetKnownFolder(s, 0x7F, 0); // no such folder id
  EXPECT_STREQ(s.Get(), "");

  BrokenShellFolder broken(L"Local AppData");
  ASSERT_TRUE(broken.Active());
  s.Set("stale");
  iplug::PluginDataFolder(s, "VirizuZividiz2");
  EXPECT_STREQ(s.Get(), "") << "not \"\\VirizuZividiz2\" (relative to the current drive), nor the dead path";
  iplug::AppSupportFolder(s, false);
  EXPECT_STREQ(s.Get(), "");
  iplug::SetPluginDataFolderOverride("");
  EXPECT_EQ(ProductSettingsFolder(), "");
  iplug::SetPluginDataFolderOverride(vztest::DefaultSettingsFolder());
  EXPECT_NE(Text(iplug::WebViewCacheFolder), "") << "the roaming folder is still there";
}

TEST(WinText, ModuleFolderIsTheProgramsFolder)
{
  // CTest starts each program in the folder that holds it.
  wchar_t cwd[1024];
  ASSERT_GT(GetCurrentDirectoryW(1024, cwd), 0u);
  GrowString cwdUtf8;
  iplug::Utf16ToUtf8(cwdUtf8, cwd);
  GrowString s("stale");
  iplug::ModuleFolder(s, nullptr);
  EXPECT_EQ(std::string(s.Get()), std::string(cwdUtf8.Get()) + "\\");
  iplug::ModuleFolder(s, GetModuleHandleW(L"kernel32.dll"));
  EXPECT_EQ(std::string(s.Get()), "C:\\windows\\system32\\") << "a system module";
}

TEST(WinText, ResourcesOfTheProgram)
{
  int size = -1;
  EXPECT_EQ(iplug::LoadResourceData("SEVEN", "vzdata", size, nullptr), nullptr);
  EXPECT_EQ(size, -1) << "a 7-byte resource gives nothing and leaves the size";
  const void* eight = iplug::LoadResourceData("eight", "VzData", size, nullptr);
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(std::string(static_cast<const char*>(eight), 8), "ABCDEFGH");
  EXPECT_EQ(iplug::LoadResourceData("NINE", "VZDATA", size, nullptr), nullptr);

  GrowString out("stale");
  EXPECT_EQ(iplug::LocateResource("Page.html", "vzdata", out, nullptr), 2);
  EXPECT_STREQ(out.Get(), "\"PAGE.HTML\"") << "the name as the module holds it";
  out.Set("stale");
  EXPECT_EQ(iplug::LocateResource("eight", "vzdata", out, nullptr), 0)
      << "an unquoted name has no quotes to drop: it is compared without its first and last letter";
  EXPECT_STREQ(out.Get(), "stale");

  vztest::SandboxFolder box;
  const std::string file = box / "page \xC3\xA9.html";
  ASSERT_TRUE(vztest::WriteText(file, "x"));
  EXPECT_EQ(iplug::LocateResource(file.c_str(), "vzdata", out, nullptr), 1);
  EXPECT_EQ(std::string(out.Get()), file);
  EXPECT_EQ(iplug::LocateResource("", "vzdata", out, nullptr), 0);
  EXPECT_EQ(iplug::LocateResource(nullptr, "vzdata", out, nullptr), 0);
}

TEST(WinText, Utf16AndUtf8)
{
  struct Case
  {
    const wchar_t* wide;
    const char* utf8;
  };
  const Case cases[] = {
      {L"", ""},
      {L"C:\\users\\\u00DCbung", "C:\\users\\\xC3\x9C"
                                 "bung"},
      {L"\xD83D\xDE00!", "\xF0\x9F\x98\x80!"}, // U+1F600 as a surrogate pair
      {L"\u20AC", "\xE2\x82\xAC"},
  };
  for (const Case& c : cases)
  {
    GrowString s("stale");
    iplug::Utf16ToUtf8(s, c.wide);
    EXPECT_STREQ(s.Get(), c.utf8);
    iplug::GrowBuffer w = iplug::Utf8ToUtf16(c.utf8);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(w.Get())), std::wstring(c.wide));
    EXPECT_EQ(w.GetStep(), 4096);
  }
  GrowString s("stale");
  iplug::Utf16ToUtf8(s, nullptr);
  EXPECT_STREQ(s.Get(), "");
  for (const char* bad : {"\xC0\xAF", "caf\xE9", static_cast<const char*>(nullptr)})
  {
    iplug::GrowBuffer w = iplug::Utf8ToUtf16(bad);
    ASSERT_GE(w.GetSize(), 2);
    EXPECT_EQ(static_cast<const wchar_t*>(w.Get())[0], L'\0');
  }
}

// The user files through the real folder: only in the lane's own prefix,
// whose profile the test may change (and cleans up after itself).
class WinUserFiles : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!LanePrefix())
      GTEST_SKIP() << "not the lane's Wine prefix: the real profile is left alone";
    iplug::SetPluginDataFolderOverride("");
    mFolder = ProductSettingsFolder();
    vztest::RemoveTree(mFolder);
  }
  void TearDown() override
  {
    if (!mFolder.empty())
      vztest::RemoveTree(mFolder);
    iplug::SetPluginDataFolderOverride(vztest::DefaultSettingsFolder());
  }
  std::string mFolder;
};

TEST_F(WinUserFiles, WrittenUnderTheProfileAndReadBack)
{
  ASSERT_EQ(mFolder, kProfile + "\\AppData\\Local\\VirizuZividiz2");
  const std::string name = "Mix \xC3\x9C: Big"; // outside ASCII and a ':' the file name escapes
  {
    auto plug = vztest::MakePlugin();
    vztest::OpenPage(*plug);
    vztest::PostTagged(*plug, kSaveRoomPreset, name);
    vztest::PostTagged(*plug, kSetDefaultRoomPreset, name);
  }
  std::string stem;
  ASSERT_TRUE(EncodeFileStem(name, stem));
  EXPECT_TRUE(IsFolder(mFolder + "\\RoomPresets"));
  EXPECT_NE(Attributes(mFolder + "\\RoomPresets\\" + stem + ".json"), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(Attributes(mFolder + "\\preferences.json"), INVALID_FILE_ATTRIBUTES);

  // A second instance finds both where the first left them.
  auto again = vztest::MakePlugin();
  EXPECT_EQ(std::string(ReadPreferencesFile(mFolder).defaultRoomPreset), name);
  RoomPresetValues values;
  EXPECT_EQ(LoadRoomPresetFile(mFolder, name, values), RoomPresetLoadStatus::kLoaded);
}

TEST_F(WinUserFiles, NoFolderFromTheShellMeansNoFiles)
{
  vztest::SandboxFolder cwd;
  wchar_t oldCwd[1024];
  ASSERT_GT(GetCurrentDirectoryW(1024, oldCwd), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(cwd.path()).c_str()));
  {
    BrokenShellFolder broken(L"Local AppData");
    ASSERT_TRUE(broken.Active());
    {
      auto plug = vztest::MakePlugin();
      vztest::OpenPage(*plug);
      vztest::PostTagged(*plug, kSaveRoomPreset, "Studio");
      vztest::PostTagged(*plug, kSetDefaultRoomPreset, "Studio");
      vztest::PostTagged(*plug, kSetDefaultHeadphone, "None Flat");
    }
    EXPECT_EQ(Attributes(broken.Profile()), INVALID_FILE_ATTRIBUTES) << "no made-up profile";
  }
  SetCurrentDirectoryW(oldCwd);
  EXPECT_TRUE(vztest::ListFolder(cwd.path()).empty()) << "nothing beside the host's current folder";
  EXPECT_EQ(Attributes("C:\\VirizuZividiz2"), INVALID_FILE_ATTRIBUTES) << "nothing at the drive's root";
  EXPECT_EQ(Attributes(mFolder), INVALID_FILE_ATTRIBUTES);
}
