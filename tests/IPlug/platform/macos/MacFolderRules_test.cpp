// The macOS folder and bundle rules, as MacFolders.mm takes them:
// - PluginDataFolder: Application Support + "/" + name, no trailing separator, at most 1024 bytes added;
//   empty without an Application Support folder
// - Vst3PresetFolder: "<Library>/Audio/Presets/<maker>/<plug-in>/", ending with the separator
// - BundleFolder: the bundle's folder and "/"
// - resource names: the extension after the last "." must equal the type ignoring case (web/index.HTML
//   is html); the candidate path in the bundle's resources
// - bundle identifiers: ".AUv3" looks up the framework bundle; AUv3 without the "." is not one
// - host tests: AUv3 host, XPC process, sandboxed home
// - LocateResource searches the bundle, then the Music folder, then the name as a path
#include "MacFolderRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace iplug;
using namespace iplug::mac;

TEST(MacFolderRules, PluginDataFolder)
{
  const std::string longName(2000, 'n');
  struct Case
  {
    const char* appSupport;
    const char* name;
    std::string folder;
  } cases[] = {
      {"/Users/ana/Library/Application Support", "VirizuZividiz2",
       "/Users/ana/Library/Application Support/VirizuZividiz2"},
      {"", "VirizuZividiz2", ""}, // no folder from the system: not the root's
      {nullptr, "VirizuZividiz2", ""},
      {"/A", nullptr, "/A/"},
      {"/A", "", "/A/"},
      {"/A", longName.c_str(), "/A/" + std::string(1023, 'n')}, // cut at 1024 bytes added
  };
  for (const Case& c : cases)
  {
    GrowString out("stale");
    PluginDataFolderText(out, c.appSupport, c.name);
    EXPECT_EQ(out.Get(), c.folder);
  }
}

TEST(MacFolderRules, Vst3PresetAndBundleFolders)
{
  GrowString out("stale");
  Vst3PresetFolderText(out, "/Users/ana/Library", "M", "P");
  EXPECT_STREQ(out.Get(), "/Users/ana/Library/Audio/Presets/M/P/");
  Vst3PresetFolderText(out, "/Library", nullptr, "VirizuZividiz2");
  EXPECT_STREQ(out.Get(), "/Library/Audio/Presets//VirizuZividiz2/");
  Vst3PresetFolderText(out, std::string(1100, 'L').c_str(), "M", "P");
  EXPECT_EQ(out.GetLength(), kMaxFolderTextAdd);

  struct Case
  {
    const char* bundle;
    const char* folder;
  } cases[] = {
      {"/Library/Audio/Plug-Ins/VST3/VirizuZividiz2.vst3", "/Library/Audio/Plug-Ins/VST3/"},
      {"/Library/Audio/Plug-Ins/VST3/VirizuZividiz2.vst3/", "/Library/Audio/Plug-Ins/VST3/"},
      {"/X.vst3", "/"},
      {"X.vst3", "/"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BundleFolderText(c.bundle), c.folder) << c.bundle;
}

TEST(MacFolderRules, ResourceNamesAndTypes)
{
  struct Case
  {
    const char* name;
    const char* type;
    bool matches;
  } cases[] = {
      {"web/index.html", "html", true},
      {"web/index.HTML", "html", true},
      {"index.html", "HTML", true},
      {"index.htm", "html", false},
      {"index.html", "htm", false},
      {"index.html", "", false},
      {"html", "html", true}, // no ".": the whole name is the extension
      {"index.", "", true},
      {"a.tar.gz", "gz", true},
      {"a.tar.gz", "tar.gz", false},
      {"web.d/index", "d/index", true},
      {nullptr, "html", false},
      {"x.html", nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtensionMatchesType(c.name, c.type), c.matches)
        << (c.name ? c.name : "(null)") << " / " << (c.type ? c.type : "(null)");

  EXPECT_EQ(BundleResourceCandidate("/B.vst3/Contents/Resources", "web/index", "html"),
            "/B.vst3/Contents/Resources/web/index.html");
}

TEST(MacFolderRules, BundleAndHostIdentifiers)
{
  struct Id
  {
    const char* id;
    bool auv3;
    std::string lookup;
  } ids[] = {
      {"com.Virizu.VirizuZividiz2.vst3", false, "com.Virizu.VirizuZividiz2.vst3"},
      {"com.Virizu.app.VirizuZividiz2.AUv3", true, "com.Virizu.app.VirizuZividiz2.AUv3Framework"},
      {"com.Virizu.AUv3", true, "com.Virizu.AUv3Framework"},
      {"com.VirizuAUv3", false, "com.VirizuAUv3"}, // AUv3 without the leading "."
      {"", false, ""},
      {nullptr, false, ""},
  };
  for (const Id& c : ids)
  {
    EXPECT_EQ(IsAuv3BundleId(c.id), c.auv3) << (c.id ? c.id : "(null)");
    EXPECT_EQ(BundleLookupId(c.id), c.lookup);
  }

  EXPECT_TRUE(IsAuv3HostBundleId("com.apple.AUv3Host"));
  EXPECT_TRUE(IsAuv3HostBundleId("com.example.AUv3"));
  EXPECT_FALSE(IsAuv3HostBundleId("com.ableton.live"));
  EXPECT_FALSE(IsAuv3HostBundleId(nullptr));
  EXPECT_TRUE(IsXpcProcessName("AUHostingServiceXPC_arrow"));
  EXPECT_FALSE(IsXpcProcessName("Logic Pro X"));
  EXPECT_FALSE(IsXpcProcessName("xpc"));
  EXPECT_TRUE(IsSandboxedHome("/Users/ana/Library/Containers/com.apple.garageband10/Data"));
  EXPECT_FALSE(IsSandboxedHome("/Users/ana"));
  EXPECT_FALSE(IsSandboxedHome("/Users/ana/Library/Containers"));
  EXPECT_FALSE(IsSandboxedHome(nullptr));
}

TEST(MacFolderRules, LocateResourceOrder)
{
  struct Case
  {
    const char* name;
    bool bundle, music, file;
    std::vector<std::string> asked;
    bool found;
    std::string out;
  } cases[] = {
      {"web/index.html", true, true, true, {"bundle"}, true, "from bundle"},
      {"web/index.html", false, true, true, {"bundle", "music"}, true, "from music"},
      {"/tmp/x.html", false, false, true, {"bundle", "music", "file /tmp/x.html"}, true, "/tmp/x.html"},
      {"/tmp/x.html", false, false, false, {"bundle", "music", "file /tmp/x.html"}, false, ""},
      {"", true, true, true, {}, false, ""},
      {nullptr, true, true, true, {}, false, ""},
  };
  for (const Case& c : cases)
  {
    std::vector<std::string> asked;
    ResourceSearch search;
    search.inBundle = [&](GrowString& out)
    {
      asked.push_back("bundle");
      out.Set(c.bundle ? "from bundle" : "");
      return c.bundle;
    };
    search.inMusicFolder = [&](GrowString& out)
    {
      asked.push_back("music");
      out.Set(c.music ? "from music" : "");
      return c.music;
    };
    search.fileExists = [&](const char* path)
    {
      asked.push_back(std::string("file ") + path);
      return c.file;
    };
    GrowString out;
    EXPECT_EQ(LocateResourceIn(c.name, out, search), c.found);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(out.Get(), c.out);
  }
}
