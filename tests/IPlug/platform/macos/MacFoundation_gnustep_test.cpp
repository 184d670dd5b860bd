// The Foundation-only files of the macOS layer (WebViewFoundation.mm, MacFolders.mm) compiled and run on
// GNUstep's Foundation:
// - page messages: a JSON container posted by the page reaches OnPageMessage as pretty-printed JSON with the
//   same content; a plain text, number or null, a NaN or infinity, a date, a number key, nil or nesting
//   beyond the limit is dropped without an exception
// - the custom scheme: a regular file inside the content root is answered 200 with its bytes,
//   Content-Length and Content-Type; a path out of the root ("..", percent-encoded too), a folder, a missing
//   file, another scheme or no content root is answered 404 without header fields or data
// - the scheme change of a URL keeps everything else
// - the default download path: a fresh folder in the temporary folder (created), the base name only
// - the folders: PluginDataFolder is Application Support + "/VirizuZividiz2"; FindBundleResource finds
//   web/index.HTML as html in a loaded bundle, and nothing with another type, a missing file or an unknown
//   bundle; LocateResource falls back to the path itself; the process is no AUv3 host, no XPC process and
//   not sandboxed
#include "FoundationProbe.h"
#include "MacFolders.h"
#include "Utf8Fs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace iplug;

namespace
{
class ScratchDir
{
public:
  ScratchDir()
  {
    const std::string made = vztest::MakeTempFolder("vz_gnustep_");
    if (made.empty())
      throw std::runtime_error("mkdtemp failed");
    char* real = ::realpath(made.c_str(), nullptr);
    mPath = real;
    std::free(real);
  }
  ~ScratchDir() { std::system(("rm -rf '" + mPath + "'").c_str()); }
  const std::string& Path() const { return mPath; }
  std::string Dir(const std::string& rel) const
  {
    const std::string p = mPath + "/" + rel;
    std::system(("mkdir -p '" + p + "'").c_str());
    return p;
  }
  std::string File(const std::string& rel, const std::string& text) const
  {
    const std::string p = mPath + "/" + rel;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

private:
  std::string mPath;
};

bool IsFolder(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

TEST(MacFoundation, PageMessagesThatAreJsonContainers)
{
  const char* bodies[] = {
      R"({"msg":"JSREADY"})",
      R"({"msg":"SPVFUI","paramIdx":3,"value":0.5})",
      R"({"msg":"SAMFUI","msgTag":103,"ctrlTag":-1,"data":"MTI="})",
      R"([1,"two",null,{"three":[true,false]}])",
      R"({})",
      R"({"text":"Beyerdynamic DT 770 – 80 Ω"})",
  };
  for (const char* body : bodies)
  {
    std::string text;
    ASSERT_TRUE(probe::PageMessageFromJson(body, text)) << body;
    EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed: " << text;
    EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(body)) << text;
  }
}

TEST(MacFoundation, OtherBodiesAreDroppedWithoutAnException)
{
  for (const char* body : {R"("kp32")", "42", "null", "true"})
  {
    std::string text = "stale";
    EXPECT_FALSE(probe::PageMessageFromJson(body, text)) << body;
    EXPECT_TRUE(text.empty());
  }
  struct Case
  {
    probe::OddBody body;
    bool passes;
  } cases[] = {
      {probe::OddBody::kNaNInside, false},  {probe::OddBody::kInfinityInside, false},
      {probe::OddBody::kDateInside, false}, {probe::OddBody::kNumberKey, false},
      {probe::OddBody::kNil, false},        {probe::OddBody::kTooDeep, false},
      {probe::OddBody::kDeepButFine, true},
  };
  for (const Case& c : cases)
  {
    std::string text;
    EXPECT_EQ(probe::PageMessageOdd(c.body, text), c.passes) << int(c.body);
  }
}

TEST(MacFoundation, SchemeServesOnlyRegularFilesInsideTheRoot)
{
  ScratchDir d;
  const std::string root = d.Dir("Resources/web");
  d.Dir("Resources/web/img");
  d.File("Resources/web/index.html", "<html>hi</html>");
  d.File("Resources/web/img/a.jpg", std::string("\xff\xd8\xff\x00jpeg", 8));
  d.File("Resources/web/data.bin", "01234");
  d.File("Resources/secret.txt", "secret");
  ASSERT_EQ(::symlink((d.Path() + "/Resources/secret.txt").c_str(), (root + "/out.html").c_str()), 0);

  // GNUstep reads no path from "vz2:/path" (Apple's Foundation does), so
  // the URLs here spell the empty host out: "vz2:///path".
  const std::string base = "vz2://" + root;
  struct Case
  {
    std::string url;
    std::string root;
    long status;
    std::string type;
    std::string data;
  } cases[] = {
      {base + "/index.html", root, 200, "text/html", "<html>hi</html>"},
      {"VZ2://" + root + "/index.html", root, 200, "text/html", "<html>hi</html>"},
      {base + "/img/a.jpg", root, 200, "image/jpeg", std::string("\xff\xd8\xff\x00jpeg", 8)},
      {base + "/data.bin", root, 200, "text/plain", "01234"},
      {base + "/index.html?x=1#top", root, 200, "text/html", "<html>hi</html>"},
      {base + "/img/../index.html", root, 200, "text/html", "<html>hi</html>"},
      {base + "/../secret.txt", root, 404, "", ""},
      {base + "/%2E%2E/secret.txt", root, 404, "", ""},
      {base + "/out.html", root, 404, "", ""},
      {base + "/img", root, 404, "", ""},
      {base + "/missing.html", root, 404, "", ""},
      {"vz2:///etc/passwd", root, 404, "", ""},
      {"file://" + root + "/index.html", root, 404, "", ""},
      {base + "/index.html", "", 404, "", ""},
  };
  for (const Case& c : cases)
  {
    const probe::SchemeReply r = probe::AnswerScheme(c.url, "vz2", c.root);
    EXPECT_EQ(r.status, c.status) << c.url;
    if (c.status == 200)
    {
      EXPECT_EQ(r.headerCount, 2) << c.url;
      EXPECT_EQ(r.contentLength, std::to_string(c.data.size())) << c.url;
      EXPECT_EQ(r.contentType, c.type) << c.url;
      EXPECT_TRUE(r.hasData);
      EXPECT_EQ(r.data, c.data) << c.url;
    }
    else
    {
      EXPECT_EQ(r.headerCount, 0) << c.url;
      EXPECT_FALSE(r.hasData) << c.url;
    }
  }
}

TEST(MacFoundation, ChangeUrlScheme)
{
  EXPECT_EQ(probe::ChangeScheme("vz2:///a/b.html", "file"), "file:///a/b.html");
  EXPECT_EQ(probe::ChangeScheme("vz2://host/a/b.html?x=1#f", "file"), "file://host/a/b.html?x=1#f");
}

TEST(MacFoundation, DefaultDownloadPath)
{
  const std::string temp = probe::TemporaryFolder();
  ASSERT_FALSE(temp.empty());
  const std::string a = probe::DownloadPath("../../Library/LaunchAgents/evil.plist");
  const std::string b = probe::DownloadPath("report.pdf");
  const std::string tempSlash = temp.back() == '/' ? temp : temp + "/";
  ASSERT_EQ(a.rfind(tempSlash, 0), 0u) << a;
  const std::string folderA = a.substr(0, a.rfind('/'));
  const std::string folderB = b.substr(0, b.rfind('/'));
  EXPECT_EQ(a.substr(a.rfind('/') + 1), "evil.plist");
  EXPECT_EQ(b.substr(b.rfind('/') + 1), "report.pdf");
  EXPECT_EQ(folderA.rfind('/'), tempSlash.size() - 1) << "one UUID folder inside the temporary folder: " << a;
  EXPECT_NE(folderA, folderB); // a fresh UUID each time
  EXPECT_EQ(folderA.size() - tempSlash.size(), 36u) << folderA;
  EXPECT_TRUE(IsFolder(folderA));
  EXPECT_TRUE(IsFolder(folderB));
  ::rmdir(folderA.c_str());
  ::rmdir(folderB.c_str());
}

TEST(MacFoundation, Folders)
{
  GrowString appSupport, data, home;
  AppSupportFolder(appSupport, false);
  PluginDataFolder(data, "VirizuZividiz2");
  UserHomeFolder(home);
  ASSERT_GT(appSupport.GetLength(), 0);
  EXPECT_EQ(std::string(data.Get()), std::string(appSupport.Get()) + "/VirizuZividiz2");
  EXPECT_EQ(std::string(appSupport.Get()).rfind(home.Get(), 0), 0u) << appSupport.Get();
  EXPECT_FALSE(IsAuv3Host());
  EXPECT_FALSE(IsXpcProcess());
  EXPECT_FALSE(IsSandboxed());
  GrowString preset;
  Vst3PresetFolder(preset, "M", "P", false);
  const std::string p = preset.Get();
  EXPECT_EQ(p.substr(p.size() - std::string("/Audio/Presets/M/P/").size()), "/Audio/Presets/M/P/");
}

TEST(MacFoundation, BundleResources)
{
  ScratchDir d;
  // GNUstep's own bundle layout: the resources folder holds the property list.
  const std::string bundle = d.Dir("VirizuZividiz2.bundle");
  d.Dir("VirizuZividiz2.bundle/Resources/web");
  d.File("VirizuZividiz2.bundle/Resources/Info-gnustep.plist",
         "{ CFBundleIdentifier = \"com.Virizu.test.VirizuZividiz2\"; }");
  d.File("VirizuZividiz2.bundle/Resources/web/index.html", "<html></html>");
  std::string id, resources;
  ASSERT_TRUE(probe::LoadBundle(bundle, id, resources));
  ASSERT_EQ(id, "com.Virizu.test.VirizuZividiz2");

  struct Case
  {
    const char* name;
    const char* type;
    const char* bundleId;
    bool found;
    std::string out;
  } cases[] = {
      {"web/index.HTML", "html", "com.Virizu.test.VirizuZividiz2", true, resources + "/web/index.html"},
      {"web/index.html", "html", "com.Virizu.test.VirizuZividiz2", true, resources + "/web/index.html"},
      {"web/index.htm", "html", "com.Virizu.test.VirizuZividiz2", false, ""}, // web/index.html exists
      {"web/missing.html", "html", "com.Virizu.test.VirizuZividiz2", false, ""},
      {"web/index.html", "html", "com.Virizu.other", false, ""},
      {"web/index.html", "html", nullptr, false, ""},
  };
  for (const Case& c : cases)
  {
    GrowString out("stale");
    EXPECT_EQ(FindBundleResource(c.name, c.type, out, c.bundleId), c.found) << c.name << " " << c.type;
    EXPECT_EQ(out.Get(), c.out) << c.name;
  }

  GrowString folder("stale"), res("stale"), exe("unchanged");
  BundleFolder(folder, "com.Virizu.test.VirizuZividiz2");
  EXPECT_EQ(std::string(folder.Get()), d.Path() + "/");
  BundleResourcesFolder(res, "com.Virizu.test.VirizuZividiz2");
  EXPECT_EQ(res.Get(), resources);
  BundleResourcesFolder(res, "com.Virizu.none");
  EXPECT_STREQ(res.Get(), "");
  BundleFolder(folder, "com.Virizu.none");
  EXPECT_EQ(std::string(folder.Get()), d.Path() + "/"); // unchanged
  BundleExecutablePath(exe, "com.Virizu.none");
  EXPECT_STREQ(exe.Get(), "unchanged");

  // LocateResource: the bundle first, then (nothing in the Music folder) the
  // name as a path.
  GrowString out;
  EXPECT_TRUE(LocateResource("web/index.html", "html", out, "com.Virizu.test.VirizuZividiz2", nullptr, "VZ"));
  EXPECT_EQ(out.Get(), resources + "/web/index.html");
  const std::string loose = d.File("loose.html", "x");
  EXPECT_TRUE(LocateResource(loose.c_str(), "html", out, "com.Virizu.none", nullptr, "VZ"));
  EXPECT_EQ(out.Get(), loose);
  EXPECT_FALSE(LocateResource((d.Path() + "/nothing.html").c_str(), "html", out, nullptr, nullptr, "VZ"));
  EXPECT_FALSE(FindMusicFolderResource("nothing-here.html", "html", out, "VZ-no-such-folder"));
  EXPECT_STREQ(out.Get(), "");
}
