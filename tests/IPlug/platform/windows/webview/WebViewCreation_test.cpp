// The Windows web view's life against the fake WebView2 runtime:
// - the creation chain's calls, in order, up to OnWebViewCreated, with the
//   environment options and the four page scripts word for word; the page
//   loads only after that (opaque or transparent, developer tools or not);
// - bounds: one pixel wider and taller than the scaled size, ceilings at
//   scale 1.0 and 1.5, zoom factor 1.0, extreme values held;
// - loading and scripts before the controller exists do nothing and never
//   call the completion;
// - closing or destroying while the environment or the controller is still
//   on its way: the late controller is closed at once and nobody is called;
// - failures (no environment, no controller, no core web view, the loader
//   refusing) leave the editor empty;
// - hiding before and after the controller exists, reopening, teardown
//   twice, local files, calls from other threads.
#include "WebViewTestSupport.h"

#include "WebViewText.h"

#include <cmath>
#include <thread>

using namespace webview_test;

namespace
{

// The four scripts every document gets, as the page must receive them.
const char* const kExpectedScripts[4] = {
    R"(function IPlugSendMsg(m) {window.chrome.webview.postMessage(m)};)",
    R"(document.addEventListener('keydown', function(e) { var a = document.activeElement; if (a && (a.isContentEditable || a.tagName == 'TEXTAREA' || a.tagName == 'SELECT' || (a.tagName == 'INPUT' && !/^(button|checkbox|color|file|hidden|image|radio|range|reset|submit)$/i.test(a.type)))) return; if (e.keyCode != 32) { IPlugSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, 'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, 'A': e.altKey, 'isUp': false}); }});)",
    R"(document.addEventListener('keydown', function(e) { var a = document.activeElement; if (a && (a.isContentEditable || a.tagName == 'TEXTAREA' || a.tagName == 'SELECT' || (a.tagName == 'INPUT' && !/^(button|checkbox|color|file|hidden|image|radio|range|reset|submit)$/i.test(a.type)))) return; if (e.keyCode == 32) { IPlugSendMsg('kp32'); }});)",
    R"(document.addEventListener('keyup', function(e) { var a = document.activeElement; if (a && (a.isContentEditable || a.tagName == 'TEXTAREA' || a.tagName == 'SELECT' || (a.tagName == 'INPUT' && !/^(button|checkbox|color|file|hidden|image|radio|range|reset|submit)$/i.test(a.type)))) return; IPlugSendMsg({'msg': 'SKPFUI', 'keyCode': e.keyCode, 'utf8': e.key, 'S': e.shiftKey, 'C': e.ctrlKey, 'A': e.altKey, 'isUp': true}); });)",
};

// Copies the cache folder out of a local GrowString into a std::string, so the expected
// environment call can quote it.
std::string CacheFolder()
{
  iplug::GrowString folder;
  iplug::WebViewCacheFolder(folder);
  return folder.Get();
}

} // namespace

TEST_F(WebViewTest, CreationChainCallsInOrderUpToOnWebViewCreated)
{
  // One run of the creation chain: page opacity, developer tools, and whether the fake controller
  // answers the ICoreWebView2Controller2 query.
  struct Case
  {
    bool opaque;
    bool devTools;
    bool controller2;
  };
  // The background-colour step only shows up on transparent pages, so both Controller2 outcomes
  // are tried with opaque false.
  const Case cases[] = {{true, false, true}, {false, false, true}, {false, true, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "opaque " << c.opaque << ", dev tools " << c.devTools
                                    << ", Controller2 " << c.controller2);
    // The fake is reset before Make on each pass, so each pass starts with an empty log and fresh
    // tokens.
    FakeWebView2Config config = FakeWebView2DefaultConfig();
    config.hasController2 = c.controller2;
    FakeWebView2_Reset(&config);
    RecordingWebView& v = Make(c.opaque, c.devTools);

    // The open returns the parent at once; nothing is created until the fake's queued deliveries
    // are pumped.
    EXPECT_EQ(v.OpenWebView(parent, 0, 0, 800, 600, 1.0f), static_cast<void*>(parent));
    EXPECT_TRUE(v.calls.empty()) << "the web view comes later, through the message loop";
    // Pump with 0 is used throughout to run every pending delivery, so here the whole chain runs
    // up to OnWebViewCreated.
    FakeWebView2_Pump(0);

    // A single flag drives both context menus and developer tools: "1" when dev tools are on, "0"
    // otherwise.
    const std::string flag = c.devTools ? "1" : "0";
    std::vector<std::string> expected = {
        "CreateCoreWebView2EnvironmentWithOptions(null, " + Quoted(CacheFolder()) + ", options)",
        "options: AdditionalBrowserArguments=null Language=null "
        "TargetCompatibleBrowserVersion=\"110.0.1587.40\" "
        "AllowSingleSignOnUsingOSPrimaryAccount=0 ExclusiveUserDataFolderAccess=0 "
        "IsCustomCrashReportingEnabled=0",
        "deliver environment (0x00000000, environment)",
        "Environment.CreateCoreWebView2Controller(" + ParentText() + ")",
        "deliver controller (0x00000000, controller)",
        "Controller.get_CoreWebView2",
        "Controller.put_IsVisible(1)",
        "CoreWebView2.get_Settings",
        "Settings.put_IsScriptEnabled(1)",
        "Settings.put_AreDefaultScriptDialogsEnabled(1)",
        "Settings.put_IsWebMessageEnabled(1)",
        "Settings.put_AreDefaultContextMenusEnabled(" + flag + ")",
        "Settings.put_AreDevToolsEnabled(" + flag + ")",
    };
    // Every script is added separately and in array order, and each is quoted word for word.
    for (const char* script : kExpectedScripts)
      expected.push_back("CoreWebView2.AddScriptToExecuteOnDocumentCreated(" + Quoted(script) + ")");
    // Tokens count up from 1 in registration order, and DownloadStarting is only reached through
    // ICoreWebView2_4.
    const std::vector<std::string> registrations = {
        "CoreWebView2.add_WebMessageReceived -> token 1",  "CoreWebView2.add_NavigationStarting -> token 2",
        "CoreWebView2.add_NavigationCompleted -> token 3", "CoreWebView2.add_NewWindowRequested -> token 4",
        "CoreWebView2.QueryInterface(ICoreWebView2_4)",    "CoreWebView2_4.add_DownloadStarting -> token 5",
    };
    expected.insert(expected.end(), registrations.begin(), registrations.end());
    // Only transparent pages ask for Controller2; with it the background becomes all zero, and
    // without it the failed query is the last step.
    if (!c.opaque)
    {
      if (c.controller2)
      {
        expected.push_back("Controller.QueryInterface(ICoreWebView2Controller2)");
        expected.push_back("Controller2.put_DefaultBackgroundColor(A=0 R=0 G=0 B=0)");
      }
      else
        expected.push_back("Controller.QueryInterface(ICoreWebView2Controller2) -> E_NOINTERFACE");
    }
    // With 800 by 600 at scale 1.0, the bounds come out one pixel larger: 801 by 601.
    expected.push_back("Controller.put_Bounds(0, 0, 801, 601)");
    // logAtCreated is the log as OnWebViewCreated saw it, so this compares only the calls made
    // before that callback.
    EXPECT_EQ(Lines(v.logAtCreated), expected);

    // The page loads from OnWebViewCreated, after all of the above.
    const std::vector<std::string> all = LogLines();
    // The first line after that snapshot must be the page load, which shows the load comes from
    // OnWebViewCreated.
    ASSERT_GT(all.size(), expected.size());
    EXPECT_EQ(all[expected.size()], "CoreWebView2.NavigateToString(\"<p>page</p>\")");
    EXPECT_EQ(v.calls, std::vector<std::string>{"OnWebViewCreated"});
    // Destroying the view, then pumping, clears any late delivery before the next case resets the
    // fake.
    view.reset();
    FakeWebView2_Pump(0);
  }
}

TEST_F(WebViewTest, BoundsAreOnePixelLargerThanTheScaledSize)
{
  struct Case
  {
    float x, y, w, h, scale;
    RECT expected;
  };
  // Each edge is ceil(edge times scale), and the far edges get one more pixel. For example, y 3.5
  // and height 50 give top 4 and bottom ceil(53.5) + 1 = 55; 533.4 times 1.25 is 666.75, which
  // gives 667 + 1 = 668.
  const Case cases[] = {
      {0, 0, 800, 600, 1.0f, {0, 0, 801, 601}},
      {0, 0, 800, 600, 1.5f, {0, 0, 1201, 901}},
      {10.2f, 3.5f, 100, 50, 1.0f, {11, 4, 112, 55}}, // ceilings, not rounding
      {0, 0, 533.4f, 400.2f, 1.25f, {0, 0, 668, 502}},
      {0, 0, 0, 0, 1.0f, {0, 0, 1, 1}},
      {0, 0, 3e9f, 3e9f, 1.0f, {0, 0, LONG_MAX, LONG_MAX}}, // held, not wrapped
      {-3e9f, 0, 1, 1, 1.0f, {LONG_MIN, 0, LONG_MIN, 2}},
  };
  for (const Case& c : cases)
  {
    const RECT r = iplug::IWebViewImpl::BoundsOf(c.x, c.y, c.w, c.h, c.scale);
    EXPECT_EQ(r.left, c.expected.left) << c.x << " " << c.scale;
    EXPECT_EQ(r.top, c.expected.top) << c.y << " " << c.scale;
    EXPECT_EQ(r.right, c.expected.right) << c.w << " " << c.scale;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.h << " " << c.scale;
  }
  // A NaN position gives edge 0 instead of an undefined conversion.
  const RECT nan = iplug::IWebViewImpl::BoundsOf(std::nanf(""), 0, 10, 10, 1.0f);
  EXPECT_EQ(nan.left, 0);

  // Through the web view: the open's bounds reach the controller; a resize
  // while open moves it with zoom factor 1.0.
  RecordingWebView& v = Make();
  // The scaled bounds are stored at open, before any controller exists, and reach put_Bounds only
  // once the chain is pumped.
  v.OpenWebView(parent, 0, 0, 800, 600, 1.5f);
  EXPECT_EQ(Impl().GetBounds().right, 1201);
  EXPECT_EQ(Impl().GetBounds().bottom, 901);
  FakeWebView2_Pump(0);
  EXPECT_TRUE(LogHas("Controller.put_Bounds(0, 0, 1201, 901)"));
  FakeWebView2_ClearLog();
  // A resize while open goes through SetBoundsAndZoomFactor with zoom 1, not put_Bounds.
  v.SetWebViewRect(0, 0, 1000, 700, 1.0f);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Controller.SetBoundsAndZoomFactor(0, 0, 1001, 701, 1)"});
}

TEST_F(WebViewTest, BeforeTheControllerPagesAndScriptsAreDropped)
{
  RecordingWebView& v = Make();
  // With no page HTML, no NavigateToString comes from creation, so the log check below covers only
  // the early calls.
  v.pageHtml = nullptr;
  int completions = 0;
  auto count = [&](const char*) { ++completions; };

  // Calls are made at three points: before the open, after the open but before the environment,
  // and after the environment but before the controller.
  v.LoadHtmlString("<p>too early</p>");
  v.EvaluateJavaScript("SPVFD(0, 0.5)", count);
  v.OpenWebView(parent, 0, 0, 800, 600, 1.0f);
  v.LoadHtmlString("<p>too early</p>");
  v.EvaluateJavaScript("SPVFD(1, 0.5)", count);
  // Pump with a count delivers at most that many items and returns how many it delivered.
  ASSERT_EQ(FakeWebView2_Pump(1), 1); // the environment; the controller is still to come
  EXPECT_TRUE(LogHas("Environment.CreateCoreWebView2Controller(" + ParentText() + ")"));
  v.LoadHtmlString("<p>too early</p>");
  v.EvaluateJavaScript("SPVFD(2, 0.5)", count);
  v.NavigateToUrl("https://example.com/");
  v.ReloadPage();
  FakeWebView2_Pump(0);
  // The fake's log reports zero pending scripts, so none of the early EvaluateJavaScript calls was
  // queued. Their completions were never called either.
  FakeWebView2_CompleteScripts(S_OK, L"1");
  FakeWebView2_Pump(0);

  for (const std::string& line : LogLines())
  {
    EXPECT_EQ(line.find("NavigateToString"), std::string::npos) << line;
    EXPECT_EQ(line.find("ExecuteScript"), std::string::npos) << line;
    EXPECT_EQ(line.find("Navigate("), std::string::npos) << line;
    EXPECT_EQ(line.find("Reload"), std::string::npos) << line;
  }
  EXPECT_TRUE(LogHas("complete 0 script(s)"));
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(v.calls, std::vector<std::string>{"OnWebViewCreated"});

  // Once open, the same calls reach the runtime.
  FakeWebView2_ClearLog();
  // With the controller in place, the same two calls now reach the runtime in the order they were
  // made.
  v.LoadHtmlString("<p>now</p>");
  v.EvaluateJavaScript("SPVFD(3, 0.5)", count);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"CoreWebView2.NavigateToString(\"<p>now</p>\")",
                                                  "CoreWebView2.ExecuteScript(\"SPVFD(3, 0.5)\")"}));
}

TEST_F(WebViewTest, ClosingWhileCreationIsUnderWay)
{
  // Where the chain stands when the editor closes (deliveries run before),
  // and whether it closes or the whole web view is destroyed.
  struct Case
  {
    // This is how many deliveries run before the close: 0 leaves the environment pending, and 1
    // leaves the controller pending.
    int deliveredBefore; // 0: environment pending; 1: controller pending
    bool destroy;
  };
  const Case cases[] = {{0, false}, {1, false}, {0, true}, {1, true}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "delivered " << c.deliveredBefore << ", destroy " << c.destroy);
    FakeWebView2_Reset(nullptr);
    RecordingWebView& v = Make();
    v.OpenWebView(parent, 0, 0, 800, 600, 1.0f);
    if (c.deliveredBefore > 0)
    {
      // Exactly this many deliveries run here; the rest arrive after the close.
      ASSERT_EQ(FakeWebView2_Pump(c.deliveredBefore), c.deliveredBefore);
    }
    // Destroying the view and tearing it down must each stop the rest of the chain.
    if (c.destroy)
      view.reset();
    else
      v.TearDownWebView();
    // Late deliveries arrive now, after the close.
    FakeWebView2_Pump(0);

    const std::vector<std::string> log = LogLines();
    if (c.deliveredBefore == 0)
    {
      // The environment arrives to nobody: no controller is asked for.
      EXPECT_EQ(log.back(), "deliver environment (0x00000000, environment)");
    }
    else
    {
      // The controller arrives and is closed at once, nothing else.
      ASSERT_GE(log.size(), 2u);
      // The late controller is closed straight after it arrives, with no other call on it.
      EXPECT_EQ(log[log.size() - 2], "deliver controller (0x00000000, controller)");
      EXPECT_EQ(log.back(), "Controller.Close()");
    }
    if (!c.destroy)
    {
      // The view is only inspected when it still exists: nothing is called back and no controller
      // is kept.
      EXPECT_TRUE(view->calls.empty());
      EXPECT_FALSE(Impl().HasController());
    }
    // Nothing from the fake is left alive or holding a handler after a late delivery.
    EXPECT_EQ(FakeWebView2_LiveObjects(), 0);
    EXPECT_EQ(FakeWebView2_HeldHandlers(), 0);
    view.reset();
  }
}

TEST_F(WebViewTest, TeardownCloseAndReopen)
{
  RecordingWebView& v = Make();
  FakeWebView2_ClearLog();
  // Teardown with nothing open, even twice, makes no runtime call.
  v.TearDownWebView(); // nothing exists yet
  v.TearDownWebView();
  EXPECT_EQ(FakeWebView2_Log(), std::string());

  OpenFully();
  // A second teardown after the first finds no controller, so only one Close appears.
  v.TearDownWebView();
  v.TearDownWebView();
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Controller.Close()"});
  EXPECT_FALSE(Impl().HasCoreWebView());
  // Parent and bounds survive teardown, so a later open can reuse them.
  EXPECT_EQ(Impl().GetParentWindow(), parent); // kept, as the bounds are
  EXPECT_EQ(Impl().GetBounds().right, 801);

  // Closed: events find no web view, scripts are dropped.
  FakeWebView2_PostWebMessage(L"{\"msg\":\"JSREADY\"}");
  v.EvaluateJavaScript("SPVFD(0, 1)");
  FakeWebView2_Pump(0);
  EXPECT_TRUE(LogHas("event WebMessageReceived dropped: no open web view"));
  EXPECT_TRUE(v.calls.empty());

  // Opening again builds everything afresh.
  FakeWebView2_ClearLog();
  // Reopening registers handlers again; the fake's tokens carry on from 6, which shows new
  // registrations.
  v.OpenWebView(parent, 0, 0, 400, 300, 1.0f);
  FakeWebView2_Pump(0);
  EXPECT_EQ(v.calls, std::vector<std::string>{"OnWebViewCreated"});
  EXPECT_TRUE(LogHas("CoreWebView2.add_WebMessageReceived -> token 6"));
  EXPECT_TRUE(LogHas("Controller.put_Bounds(0, 0, 401, 301)"));
}

TEST_F(WebViewTest, FailuresLeaveTheEditorEmpty)
{
  struct Case
  {
    const char* name;
    FakeWebView2Config config;
    const char* lastLine;
  };
  // There are four failure points: the environment result, the creation call itself, the
  // controller result, and a controller whose core web view is null.
  FakeWebView2Config noRuntime = FakeWebView2DefaultConfig();
  noRuntime.environmentResult = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  FakeWebView2Config refused = FakeWebView2DefaultConfig();
  // A refused creation call means nothing is delivered, so the last log line is the options line.
  refused.createCallResult = E_FAIL;
  FakeWebView2Config noController = FakeWebView2DefaultConfig();
  noController.controllerResult = E_ABORT;
  FakeWebView2Config noCore = FakeWebView2DefaultConfig();
  noCore.coreWebViewVersion = 0;
  const Case cases[] = {
      {"no runtime installed", noRuntime, "deliver environment (0x80070002, null)"},
      {"loader refuses", refused, nullptr},
      {"no controller", noController, "deliver controller (0x80004004, null)"},
      {"controller without core web view", noCore, "Controller.get_CoreWebView2 -> null"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    FakeWebView2_Reset(&c.config);
    RecordingWebView& v = Make();
    int completions = 0;
    EXPECT_EQ(v.OpenWebView(parent, 0, 0, 800, 600, 1.0f), static_cast<void*>(parent));
    FakeWebView2_Pump(0);
    if (c.lastLine)
    {
      EXPECT_EQ(LogLines().back(), c.lastLine);
    }
    else
    {
      // rfind with position 0 checks that the last line starts with "options:".
      EXPECT_EQ(LogLines().back().rfind("options:", 0), 0u);
    }
    EXPECT_TRUE(v.calls.empty()) << "OnWebViewCreated must not run";

    // After a failure, load, script, hide and teardown reach the runtime only when a controller
    // exists.
    FakeWebView2_ClearLog();
    v.LoadHtmlString("<p>page</p>");
    v.EvaluateJavaScript("SPVFD(0, 1)", [&](const char*) { ++completions; });
    v.SetWebViewHidden(true);
    v.TearDownWebView();
    FakeWebView2_Pump(0);
    // Only a controller without a core web view is there to hide and close.
    const std::vector<std::string> expected =
        c.config.coreWebViewVersion == 0
            ? std::vector<std::string>{"Controller.put_IsVisible(0)", "Controller.Close()"}
            : std::vector<std::string>{};
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(completions, 0);
    view.reset();
    FakeWebView2_Pump(0);
  }
}

TEST_F(WebViewTest, HiddenBeforeAndAfterTheControllerExists)
{
  RecordingWebView& v = Make();
  // Hiding before the open is stored, and the controller is created invisible.
  v.SetWebViewHidden(true);
  v.OpenWebView(parent, 0, 0, 800, 600, 1.0f);
  FakeWebView2_Pump(0);
  EXPECT_TRUE(LogHas("Controller.put_IsVisible(0)"));
  EXPECT_FALSE(Impl().GetVisible());

  // Showing while open goes to the controller only; the stored flag stays false until a change is
  // made while closed.
  v.SetWebViewHidden(false); // the controller takes it; the stored flag stays
  EXPECT_EQ(LogLines().back(), "Controller.put_IsVisible(1)");
  EXPECT_FALSE(Impl().GetVisible());
  v.TearDownWebView();
  // Clearing the flag while closed updates the stored flag, so the next open shows the view.
  v.SetWebViewHidden(false);
  OpenFully();
  EXPECT_TRUE(Impl().GetVisible());

  FakeWebView2_ClearLog();
  // Hiding while open again reaches only the controller, so the stored true flag makes the reopen
  // below visible.
  v.SetWebViewHidden(true);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Controller.put_IsVisible(0)"});
  EXPECT_TRUE(Impl().GetVisible()) << "a later opening shows the web view again";
  v.TearDownWebView();
  FakeWebView2_ClearLog();
  v.OpenWebView(parent, 0, 0, 800, 600, 1.0f);
  FakeWebView2_Pump(0);
  EXPECT_TRUE(LogHas("Controller.put_IsVisible(1)"));
}

TEST_F(WebViewTest, LocalFilesMapTheirFolder)
{
  struct Case
  {
    int coreVersion;
    const char* file;
    std::vector<std::string> log;
    const char* root;
  };
  // A core web view of version 4 maps the file's folder to plugin.local before navigating. A bare
  // file name maps an empty folder. Version 2 has no ICoreWebView2_3, so it navigates without a
  // mapping but still keeps the folder as content root.
  const Case cases[] = {
      {4,
       "C:\\pages\\index.html",
       {"CoreWebView2.QueryInterface(ICoreWebView2_3)",
        "CoreWebView2_3.SetVirtualHostNameToFolderMapping(\"plugin.local\", \"C:\\\\pages\", 2)",
        "CoreWebView2.Navigate(\"https://plugin.local/index.html\")"},
       "C:\\pages"},
      {4,
       "index.html",
       {"CoreWebView2.QueryInterface(ICoreWebView2_3)",
        "CoreWebView2_3.SetVirtualHostNameToFolderMapping(\"plugin.local\", \"\", 2)",
        "CoreWebView2.Navigate(\"https://plugin.local/index.html\")"},
       ""},
      {2,
       "D:/ui/main.html",
       {"CoreWebView2.QueryInterface(ICoreWebView2_3) -> E_NOINTERFACE",
        "CoreWebView2.Navigate(\"https://plugin.local/main.html\")"},
       "D:/ui"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    FakeWebView2Config config = FakeWebView2DefaultConfig();
    config.coreWebViewVersion = c.coreVersion;
    FakeWebView2_Reset(&config);
    view.reset();
    RecordingWebView& v = OpenFully();
    v.LoadLocalFile(c.file, "");
    EXPECT_EQ(LogLines(), c.log);
    iplug::GrowString root;
    v.GetContentRoot(root);
    EXPECT_STREQ(root.Get(), c.root);
    view.reset();
    FakeWebView2_Pump(0);
  }
}

TEST_F(WebViewTest, CallsFromOtherThreadsAreIgnored)
{
  RecordingWebView& v = OpenFully();
  bool onUiThread = true;
  std::thread other(
      [&]
      {
        // IsOnUiThread answers false on the worker thread and true on the creating thread.
        onUiThread = v.IsOnUiThread();
        v.EvaluateJavaScript("SPVFD(0, 1)");
        v.LoadHtmlString("<p>x</p>");
        v.TearDownWebView();
      });
  other.join();
  EXPECT_FALSE(onUiThread);
  EXPECT_TRUE(v.IsOnUiThread());
  // No call from the other thread reaches the runtime, and its teardown leaves the controller in
  // place.
  EXPECT_EQ(FakeWebView2_Log(), std::string());
  EXPECT_TRUE(Impl().HasController());
}
