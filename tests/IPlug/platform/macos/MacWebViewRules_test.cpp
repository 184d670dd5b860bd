// The macOS web view's decisions, as the Objective-C++ files take them:
// - key equivalents: Command alone with , a c h q s v w x z goes to the host; every other one is taken
// - context menu: the 19 WebKit items go, others stay; adjacent ones (Copy then Paste) both go
// - navigation: actions and responses follow AllowNavigation; downloads only where WebKit offers them and
//   ShouldDownloadMimeType agrees; a callback that throws cancels
// - posted bodies: only a dictionary or array of dictionaries, arrays, texts, finite numbers and nulls
//   (text keys, bounded depth) becomes JSON text
// - the web view's frame is the rectangle times the scale
// - LoadLocalFile's resource name, extension, content root and URLs (file: or the custom scheme)
// - the scheme handler: URL prefix, content types by extension, and only regular files inside the content
//   root are served (no "..", no symbolic link out, no folder, nothing missing)
// - the default download path keeps only the suggested name's base name
// - the injected scripts: exact texts, run in node against a stand-in page (IPlugSendMsg posts to
//   webkit.messageHandlers.callback; JSREADY 100 ms after load; the viewport meta tag)
#include "IWebViewImpl.h"
#include "MacWebViewRules.h"
#include "Utf8Fs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace iplug;
using namespace iplug::mac;

namespace
{
// A scratch folder removed at the end of the test.
class ScratchDir
{
public:
  ScratchDir()
  {
    mPath = vztest::MakeTempFolder("vz_macrules_");
    if (mPath.empty())
      throw std::runtime_error("mkdtemp failed");
  }
  ~ScratchDir() { std::system(("rm -rf '" + mPath + "'").c_str()); }
  const std::string& Path() const { return mPath; }
  std::string File(const std::string& rel, const std::string& text = "x") const
  {
    const std::string p = mPath + "/" + rel;
    std::ofstream(p) << text;
    return p;
  }
  std::string Dir(const std::string& rel) const
  {
    const std::string p = mPath + "/" + rel;
    ::mkdir(p.c_str(), 0700);
    return p;
  }

private:
  std::string mPath;
};

// A web view owner whose navigation answers the test chooses.
class PolicyOwner : public IWebView
{
public:
  bool allow = true;
  bool download = false;
  bool throwInAllow = false;
  bool throwInDownload = false;
  std::vector<std::string> asked;

  bool AllowNavigation(const char* url) override
  {
    asked.push_back(std::string("allow ") + url);
    if (throwInAllow)
      throw std::runtime_error("allow");
    return allow;
  }
  bool ShouldDownloadMimeType(const char* mimeType) override
  {
    asked.push_back(std::string("download ") + mimeType);
    if (throwInDownload)
      throw std::runtime_error("download");
    return download;
  }
};

// A posted body for the JSON validity rule: a tree of test nodes.
struct Node
{
  BodyKind kind;
  std::vector<Node> items;        // array elements, or dictionary values
  std::vector<BodyKind> keyKinds; // dictionary keys
};
struct NodeAccess
{
  static BodyKind Kind(const Node& n) { return n.kind; }
  static size_t Count(const Node& n) { return n.items.size(); }
  static Node Element(const Node& n, size_t i) { return n.items[i]; }
  static BodyKind KeyKind(const Node& n, size_t i) { return n.keyKinds[i]; }
  static Node Value(const Node& n, size_t i) { return n.items[i]; }
};
Node Leaf(BodyKind k)
{
  return Node{k, {}, {}};
}
Node Array(std::vector<Node> items)
{
  return Node{BodyKind::kArray, std::move(items), {}};
}
Node Dict(std::vector<Node> values, BodyKind keyKind = BodyKind::kString)
{
  Node n{BodyKind::kDictionary, std::move(values), {}};
  n.keyKinds.assign(n.items.size(), keyKind);
  return n;
}
Node Nested(int depth)
{
  Node n = Leaf(BodyKind::kNumber);
  for (int i = 0; i < depth; ++i)
    n = Array({n});
  return n;
}
} // namespace

TEST(MacWebViewRules, KeyEquivalents)
{
  struct Case
  {
    uint64_t flags;
    const char* chars;
    bool taken;
  } cases[] = {
      {kModifierCommand, "q", false},
      {kModifierCommand, "c", false},
      {kModifierCommand, "v", false},
      {kModifierCommand, "x", false},
      {kModifierCommand, "z", false},
      {kModifierCommand, "a", false},
      {kModifierCommand, "h", false},
      {kModifierCommand, "s", false},
      {kModifierCommand, "w", false},
      {kModifierCommand, ",", false},
      {kModifierCommand | (1ull << 16), "q", false}, // Caps Lock is not one of the four
      {kModifierCommand, "r", true},
      {kModifierCommand, "Q", true}, // compared as typed
      {kModifierCommand, "qq", true},
      {kModifierCommand, "", true},
      {kModifierCommand, nullptr, true},
      {kModifierCommand, "\xc3\xa9", true},
      {kModifierCommand | kModifierShift, "z", true},
      {kModifierCommand | kModifierOption, "c", true},
      {kModifierCommand | kModifierControl, "q", true},
      {0, "q", true},
      {kModifierControl, "c", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WebViewTakesKeyEquivalent(c.flags, c.chars), c.taken)
        << std::hex << c.flags << " '" << (c.chars ? c.chars : "(null)") << "'";
}

TEST(MacWebViewRules, ContextMenuFilter)
{
  for (const char* id : kFilteredMenuItems)
    EXPECT_TRUE(IsFilteredMenuItem(id)) << id;
  for (const char* id : {"WKMenuItemIdentifierReload", "WKMenuItemIdentifierInspectElement", "", "Copy",
                         "WKMenuItemIdentifierCopy ", "wkmenuitemidentifiercopy"})
    EXPECT_FALSE(IsFilteredMenuItem(id)) << id;
  EXPECT_FALSE(IsFilteredMenuItem(nullptr));

  struct Case
  {
    std::vector<std::string> menu;
    std::vector<int> removed;
  } cases[] = {
      {{"WKMenuItemIdentifierCopy", "WKMenuItemIdentifierPaste"}, {1, 0}},
      {{"WKMenuItemIdentifierReload", "WKMenuItemIdentifierCopy", "WKMenuItemIdentifierPaste",
        "WKMenuItemIdentifierInspectElement", "WKMenuItemIdentifierShareMenu"},
       {4, 2, 1}},
      {{"WKMenuItemIdentifierReload"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases)
  {
    const std::vector<int> got = FilteredMenuItemPositions(c.menu);
    EXPECT_EQ(got, c.removed);
    // Removing in that order leaves exactly the unfiltered items.
    std::vector<std::string> menu = c.menu;
    for (int pos : got)
      menu.erase(menu.begin() + pos);
    for (const std::string& id : menu)
      EXPECT_FALSE(IsFilteredMenuItem(id.c_str())) << id;
  }
}

TEST(MacWebViewRules, NavigationPolicies)
{
  struct Case
  {
    bool allow, download, downloadsAvailable, throwAllow, throwDownload;
    NavigationPolicy action, response;
    int asked; // callbacks the response asked
  } cases[] = {
      {true, false, true, false, false, kPolicyAllow, kPolicyAllow, 2},
      {true, true, true, false, false, kPolicyAllow, kPolicyDownload, 2},
      {true, true, false, false, false, kPolicyAllow, kPolicyAllow, 1}, // before macOS 11.3: no download
      {false, true, true, false, false, kPolicyCancel, kPolicyCancel, 1},
      {true, true, true, true, false, kPolicyCancel, kPolicyCancel, 1},
      {true, true, true, false, true, kPolicyAllow, kPolicyCancel, 2},
  };
  for (const Case& c : cases)
  {
    PolicyOwner owner;
    owner.allow = c.allow;
    owner.download = c.download;
    owner.throwInAllow = c.throwAllow;
    owner.throwInDownload = c.throwDownload;
    EXPECT_EQ(DecideNavigationAction(owner, "https://example.com/a"), c.action);
    ASSERT_EQ(owner.asked.size(), 1u);
    EXPECT_EQ(owner.asked[0], "allow https://example.com/a");
    owner.asked.clear();
    EXPECT_EQ(DecideNavigationResponse(owner, "about:blank", "application/zip", c.downloadsAvailable),
              c.response);
    ASSERT_EQ(int(owner.asked.size()), c.asked);
    EXPECT_EQ(owner.asked[0], "allow about:blank");
    if (c.asked > 1)
    {
      EXPECT_EQ(owner.asked[1], "download application/zip");
    }
  }
  // The framework's defaults: everything allowed, nothing downloaded.
  IWebView plain;
  EXPECT_EQ(DecideNavigationResponse(plain, "x:", "text/html", true), kPolicyAllow);
  EXPECT_EQ(DecideNavigationAction(plain, nullptr), kPolicyAllow);
}

TEST(MacWebViewRules, PostedBodies)
{
  using K = BodyKind;
  struct Case
  {
    const char* what;
    Node body;
    bool passes;
  } cases[] = {
      {"{msg: JSREADY}", Dict({Leaf(K::kString)}), true},
      {"empty dictionary", Dict({}), true},
      {"empty array", Array({}), true},
      {"mixed array", Array({Leaf(K::kString), Leaf(K::kNumber), Leaf(K::kNull), Dict({Array({})})}), true},
      {"plain text (kp32)", Leaf(K::kString), false},
      {"plain number", Leaf(K::kNumber), false},
      {"null", Leaf(K::kNull), false},
      {"nil or a date", Leaf(K::kOther), false},
      {"NaN inside", Dict({Leaf(K::kNumber), Leaf(K::kOther)}), false},
      {"date deep inside", Array({Dict({Array({Leaf(K::kOther)})})}), false},
      {"number key", Dict({Leaf(K::kString)}, K::kNumber), false},
      {"nested to the limit", Nested(kMaxBodyDepth), true},
      {"nested beyond it", Nested(kMaxBodyDepth + 1), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsJsonContainerBody<NodeAccess>(c.body), c.passes) << c.what;
}

TEST(MacWebViewRules, ScaledFrames)
{
  struct Case
  {
    float x, y, w, h, scale;
    ViewFrame frame;
  } cases[] = {
      {0, 0, 800, 600, 2.0f, {0, 0, 1600, 1200}},
      {0, 0, 800, 600, 1.0f, {0, 0, 800, 600}},
      {10, 20, 1000, 700, 1.5f, {15, 30, 1500, 1050}},
      {0, 0, 266, 200, 0.5f, {0, 0, 133, 100}},
  };
  for (const Case& c : cases)
  {
    const ViewFrame f = ScaledWebViewFrame(c.x, c.y, c.w, c.h, c.scale);
    EXPECT_EQ(f.x, c.frame.x);
    EXPECT_EQ(f.y, c.frame.y);
    EXPECT_EQ(f.w, c.frame.w);
    EXPECT_EQ(f.h, c.frame.h);
  }
}

TEST(MacWebViewRules, LocalFilePaths)
{
  EXPECT_EQ(LocalFileResourceName("index.html"), "web/index.html");
  EXPECT_EQ(LocalFileResourceName(nullptr), "web/");

  struct Ext
  {
    const char* path;
    const char* ext;
  } exts[] = {{"web/index.html", "html"},
              {"web/a.b.css", "css"},
              {"web.d/index", ""},
              {"web\\a.d\\x", ""},
              {"index.", ""},
              {".hidden", "hidden"},
              {"noext", ""},
              {"", ""}};
  for (const Ext& e : exts)
    EXPECT_EQ(PathExtension(e.path), e.ext) << e.path;

  struct Root
  {
    const char* path;
    const char* root;
  } roots[] = {{"/Res/web/index.html", "/Res/web"},
               {"C:\\web\\index.html", "C:\\web"},
               {"/index.html", ""},
               {"index.html", ""},
               {"web/index.html", "web"},
               {"", ""}};
  for (const Root& r : roots)
    EXPECT_EQ(ContentRootOf(r.path), r.root) << r.path;
}

TEST(MacWebViewRules, LocalFileUrls)
{
  struct Case
  {
    const char* fullPath;
    const char* fileName;
    const char* scheme;
    const char* page;
    const char* readAccess;
  } cases[] = {
      {"/B.vst3/Contents/Resources/web/index.html", "index.html", "",
       "file:/B.vst3/Contents/Resources/web/index.html", "file:/B.vst3/Contents/Resources/web/"},
      {"/B.vst3/Contents/Resources/web/index.html", "index.html", "vz2",
       "vz2:/B.vst3/Contents/Resources/web/index.html", "vz2:/B.vst3/Contents/Resources/web/"},
      // A folder named like the file stays whole; only the trailing name goes.
      {"/x/index.html.d/web/index.html", "index.html", "", "file:/x/index.html.d/web/index.html",
       "file:/x/index.html.d/web/"},
      {"/Users/ana/page/index.html", "/Users/ana/page/index.html", "", "file:/Users/ana/page/index.html",
       "file:"},
      {"", "index.html", "", "file:index.html", "file:"}, // a resource that was not found
  };
  for (const Case& c : cases)
  {
    const LocalFileUrls u = BuildLocalFileUrls(c.fullPath, c.fileName, c.scheme);
    EXPECT_EQ(u.page, c.page) << c.fullPath;
    EXPECT_EQ(u.readAccess, c.readAccess) << c.fullPath;
    EXPECT_EQ(u.viaScheme, c.scheme[0] != '\0');
  }
}

TEST(MacWebViewRules, SchemeUrlsAndContentTypes)
{
  struct Url
  {
    const char* url;
    const char* scheme;
    bool matches;
  } urls[] = {{"vz2:/a/b.html", "vz2", true}, {"VZ2://host/b.html", "vz2", true},
              {"vz2x:/a", "vz2", false},      {"file:/a/vz2:/b", "vz2", false},
              {"vz", "vz2", false},           {"vz2:", "", false},
              {nullptr, "vz2", false}};
  for (const Url& u : urls)
    EXPECT_EQ(IsSchemeUrl(u.url, u.scheme), u.matches) << (u.url ? u.url : "(null)");

  struct Type
  {
    const char* ext;
    const char* type;
  } types[] = {{"html", "text/html"}, {"css", "text/css"},    {"js", "text/javascript"},
               {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"svg", "image/svg+xml"},
               {"json", "text/json"}, {"HTML", "text/plain"}, {"png", "text/plain"},
               {"", "text/plain"},    {nullptr, "text/plain"}};
  for (const Type& t : types)
    EXPECT_STREQ(ContentTypeForExtension(t.ext), t.type) << (t.ext ? t.ext : "(null)");
}

TEST(MacWebViewRules, ServesOnlyRegularFilesInsideTheContentRoot)
{
  ScratchDir d;
  const std::string root = d.Dir("web");
  d.Dir("web/img");
  const std::string page = d.File("web/index.html");
  const std::string pic = d.File("web/img/a.jpg");
  const std::string secret = d.File("secret.txt");
  d.Dir("webby");
  const std::string sibling = d.File("webby/x.html");
  ASSERT_EQ(::symlink(secret.c_str(), (root + "/out.txt").c_str()), 0);
  ASSERT_EQ(::symlink(pic.c_str(), (root + "/in.jpg").c_str()), 0);
  ASSERT_EQ(::symlink(d.Path().c_str(), (root + "/up").c_str()), 0);
  ::mkfifo((root + "/pipe").c_str(), 0600);
  std::string realRoot;
  {
    char* r = ::realpath(root.c_str(), nullptr);
    realRoot = r;
    std::free(r);
  }

  struct Case
  {
    std::string path;
    std::string root;
    bool served;
    std::string resolved;
  } cases[] = {
      {page, root, true, realRoot + "/index.html"},
      {root + "/img/a.jpg", root, true, realRoot + "/img/a.jpg"},
      {root + "/img/../index.html", root, true, realRoot + "/index.html"},
      {root + "/in.jpg", root, true, realRoot + "/img/a.jpg"}, // a link that stays inside
      {root + "/", root + "/", false, ""},                     // the root itself is a folder
      {root + "/img", root, false, ""},                        // a folder
      {root + "/pipe", root, false, ""},                       // not a regular file
      {root + "/missing.html", root, false, ""},
      {root + "/../secret.txt", root, false, ""},
      {root + "/img/../../secret.txt", root, false, ""},
      {root + "/out.txt", root, false, ""},       // a link out of the root
      {root + "/up/secret.txt", root, false, ""}, // through a linked folder
      {secret, root, false, ""},
      {sibling, root, false, ""}, // a folder whose name starts like the root's
      {"/etc/passwd", root, false, ""},
      {page, "", false, ""}, // no content root: nothing is served
      {"", root, false, ""},
  };
  for (const Case& c : cases)
  {
    std::string resolved = "stale";
    EXPECT_EQ(ResolveServedFile(c.path.c_str(), c.root.c_str(), resolved), c.served) << c.path;
    EXPECT_EQ(resolved, c.resolved) << c.path;
  }
  std::string r;
  EXPECT_FALSE(ResolveServedFile(nullptr, root.c_str(), r));
  EXPECT_FALSE(ResolveServedFile(page.c_str(), nullptr, r));
}

TEST(MacWebViewRules, DownloadPaths)
{
  struct Case
  {
    const char* temp;
    const char* name;
    const char* path;
  } cases[] = {
      {"/T/", "report.pdf", "/T/U/report.pdf"},
      {"/T", "report.pdf", "/T/U/report.pdf"},
      {"/T/", "../../Library/LaunchAgents/x.plist", "/T/U/x.plist"},
      {"/T/", "/etc/passwd", "/T/U/passwd"},
      {"/T/", "a\\..\\b.txt", "/T/U/b.txt"},
      {"/T/", "..", "/T/U/download"},
      {"/T/", ".", "/T/U/download"},
      {"/T/", "", "/T/U/download"},
      {"/T/", nullptr, "/T/U/download"},
      {"/T/", "dir/", "/T/U/download"},
      {"/T/", "..hidden", "/T/U/..hidden"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DownloadPath(c.temp, "U", c.name), c.path) << (c.name ? c.name : "(null)");
  EXPECT_EQ(DownloadFolder("/T/", "U"), "/T/U");
}

TEST(MacWebViewRules, InjectedScriptTexts)
{
  EXPECT_STREQ(kMessageHandlerName, "callback");
  EXPECT_STREQ(kUserScripts[0].source,
               "function IPlugSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }");
  EXPECT_TRUE(kUserScripts[0].atDocumentStart);
  EXPECT_FALSE(kUserScripts[1].atDocumentStart);
  EXPECT_TRUE(kUserScripts[2].atDocumentStart);
  // The runs of blanks between statements, as the scripts have always had them.
  auto gaps = [](const std::string& s)
  {
    std::vector<size_t> runs;
    for (size_t i = 0; i < s.size();)
    {
      size_t j = i;
      while (j < s.size() && s[j] == ' ')
        ++j;
      if (j - i > 1)
        runs.push_back(j - i);
      i = j > i ? j : i + 1;
    }
    return runs;
  };
  EXPECT_EQ(gaps(kUserScripts[1].source), (std::vector<size_t>{32, 32, 32}));
  EXPECT_EQ(gaps(kUserScripts[2].source), (std::vector<size_t>{33, 33, 31}));
  const std::string viewport = kUserScripts[1].source;
  EXPECT_NE(viewport.find("'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=no, "
                          "shrink-to-fit=YES'"),
            std::string::npos);
  const std::string ready = kUserScripts[2].source;
  EXPECT_EQ(ready.rfind("window.addEventListener('load', function() { setTimeout(function() {", 0), 0u);
  EXPECT_NE(ready.find("console.log(\"sending JSREADY\");"), std::string::npos);
  EXPECT_NE(ready.find("IPlugSendMsg({'msg': 'JSREADY'})"), std::string::npos);
}

TEST(MacWebViewRules, InjectedScriptsRunInAPage)
{
  // node plays a page that has webkit.messageHandlers.callback: the three
  // scripts are run in injection order at their times, the load event comes,
  // and the harness prints what was posted when, and the head's meta tags.
  if (std::system("command -v node >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "node is not installed";
  const std::string base = vztest::MakeTempFolder("vz_scripts_");
  ASSERT_FALSE(base.empty());
  for (int i = 0; i < 3; ++i)
    std::ofstream(base + "/script" + std::to_string(i) + ".js") << kUserScripts[i].source;
  std::ofstream(base + "/when.txt") << (kUserScripts[0].atDocumentStart ? "start" : "end") << "\n"
                                    << (kUserScripts[1].atDocumentStart ? "start" : "end") << "\n"
                                    << (kUserScripts[2].atDocumentStart ? "start" : "end") << "\n";
  const std::string cmd = "node " VZ_SOURCE_DIR "/tests/IPlug/platform/macos/user_scripts_page.js " + base;
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p))
    out += buf;
  const int status = ::pclose(p);
  std::system(("rm -rf '" + base + "'").c_str());
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "console sending JSREADY\n"
                 "posted at 100 ms after load: {\"msg\":\"JSREADY\"}\n"
                 "posted by the page: {\"msg\":\"SPVFUI\",\"paramIdx\":3,\"value\":0.5}\n"
                 "head meta viewport: width=device-width, initial-scale=1.0, maximum-scale=1.0, "
                 "user-scalable=no, shrink-to-fit=YES\n");
}
