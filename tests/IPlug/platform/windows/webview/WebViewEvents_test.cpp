// The Windows web view's events against the fake WebView2 runtime:
// - the page's key message "kp32" posts one space key-down (VK_SPACE, 0) to
//   the host's window and reaches nobody else; kp33, an object whose msg is
//   kp32 and other messages reach OnPageMessage as their JSON text;
// - navigation completed true calls OnWebContentLoaded, false does not;
//   navigations other than the embedded page's are cancelled;
// - new-window requests: only http and https open in the browser (online,
//   with the second-version arguments), every request is marked handled;
// - downloads: refused and accepted, the path on the Desktop with the
//   proposed file's base name, progress order, each download ending its own
//   pair of handlers, interrupted vs completed;
// - script completions: called once with the result, never without one;
// - events and script results that arrive after the editor closed call
//   nobody, and what the handlers answer keeps the page in place;
// - nothing an owner callback throws reaches the runtime.
#include "WebViewTestSupport.h"

#include "WebViewText.h"

using namespace webview_test;

namespace
{

std::string Desktop()
{
  iplug::GrowString folder;
  iplug::DesktopFolder(folder);
  return folder.Get();
}

} // namespace

TEST_F(WebViewTest, PageKeyMessageVersusOtherMessages)
{
  struct Case
  {
    const wchar_t* posted;
    const char* toOwner; // null: the owner hears nothing
    int spaceKeys;
  };
  const Case cases[] = {
      {L"\"kp32\"", nullptr, 1},
      {L"\"kp33\"", "OnPageMessage \"kp33\"", 0},
      {L"{\"msg\":\"kp32\"}", "OnPageMessage {\"msg\":\"kp32\"}", 0},
      {L"\"KP32\"", "OnPageMessage \"KP32\"", 0},
      {L"\"kp32 \"", "OnPageMessage \"kp32 \"", 0},
      {L"{\"msg\":\"SKPFUI\",\"keyCode\":65,\"utf8\":\"a\",\"S\":false,\"C\":false,\"A\":false,\"isUp\":"
       L"false}",
       "OnPageMessage {\"msg\":\"SKPFUI\",\"keyCode\":65,\"utf8\":\"a\",\"S\":false,\"C\":false,\"A\":false,"
       "\"isUp\":false}",
       0},
      {L"\"\u00fcbung\"",
       "OnPageMessage \"\xc3\xbc"
       "bung\"",
       0},
  };
  RecordingWebView& v = OpenFully();
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.toOwner ? c.toOwner : "kp32");
    v.calls.clear();
    ParentKeyDowns().clear();
    FakeWebView2_PostWebMessage(c.posted);
    FakeWebView2_Pump(0);
    EXPECT_EQ(v.calls, c.toOwner ? std::vector<std::string>{c.toOwner} : std::vector<std::string>{});
    ASSERT_EQ(static_cast<int>(ParentKeyDowns().size()), c.spaceKeys);
    for (const KeyDown& key : ParentKeyDowns())
    {
      EXPECT_EQ(key.key, static_cast<WPARAM>(VK_SPACE));
      EXPECT_EQ(key.flags, 0);
    }
  }
}

TEST_F(WebViewTest, NavigationCompletedAndStarting)
{
  RecordingWebView& v = OpenFully();
  FakeWebView2_CompleteNavigation(TRUE);
  FakeWebView2_CompleteNavigation(FALSE);
  FakeWebView2_PostWebMessage(L"{\"msg\":\"JSREADY\"}");
  FakeWebView2_Pump(0);
  EXPECT_EQ(v.calls, (std::vector<std::string>{"OnWebContentLoaded", "OnPageMessage {\"msg\":\"JSREADY\"}"}));

  struct Case
  {
    const wchar_t* uri;
    bool ownerAllows;
    bool askOwner;
    bool cancelled;
  };
  const Case cases[] = {
      {L"about:blank", true, true, false},
      {L"data:text/html;charset=utf-8;base64,PHA+", true, true, false},
      {L"DATA:text/html,x", true, true, false},
      {L"data:text/html,x", false, true, true}, // the owner has the last word
      {L"https://example.com/", true, false, true},
      {L"file:///C:/Windows/win.ini", true, false, true},
      {L"javascript:alert(1)", true, false, true},
      {L"", true, false, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    v.calls.clear();
    v.allowNavigation = c.ownerAllows;
    FakeWebView2_ClearLog();
    FakeWebView2_StartNavigation(c.uri);
    FakeWebView2_Pump(0);
    EXPECT_EQ(LogLines().back(), c.cancelled ? "navigation cancelled" : "navigation goes on");
    EXPECT_EQ(v.calls.size(), c.askOwner ? 1u : 0u);
  }

  // An address the plug-in loads itself may load.
  v.allowNavigation = true;
  v.NavigateToUrl("https://example.com/help");
  FakeWebView2_ClearLog();
  FakeWebView2_StartNavigation(L"https://example.com/help");
  FakeWebView2_Pump(0);
  EXPECT_EQ(LogLines().back(), "navigation goes on");
}

TEST_F(WebViewTest, NewWindowsOpenOnlyWebAddressesAndAreAlwaysHandled)
{
  struct Case
  {
    const wchar_t* uri;
    bool online;
    bool args2;
    bool shellOpens;
    bool opened;
  };
  const Case cases[] = {
      {L"https://autoeq.app/", true, true, true, true},
      {L"HTTP://example.com/x", true, true, true, true},
      {L"https://example.com/", true, true, false, true},  // the shell fails: still handled
      {L"https://example.com/", false, true, true, false}, // offline
      {L"https://example.com/", true, false, true, false}, // older runtime
      {L"file:///C:/Windows/System32/calc.exe", true, true, true, false},
      {L"C:\\Windows\\System32\\calc.exe", true, true, true, false},
      {L"javascript:alert(1)", true, true, true, false},
      {L"ms-settings:privacy", true, true, true, false},
      {L"httpx://example.com/", true, true, true, false},
      {L"", true, true, true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    FakeWebView2Config config = FakeWebView2DefaultConfig();
    config.hasNewWindowArgs2 = c.args2;
    FakeWebView2_Reset(&config);
    Shell() = ShellRecord();
    Shell().online = c.online;
    Shell().opens = c.shellOpens;
    view.reset();
    OpenFully();
    FakeWebView2_RequestNewWindow(c.uri);
    FakeWebView2_Pump(0);
    EXPECT_EQ(LogLines().back(), "new window handled");
    ASSERT_EQ(Shell().opened.size(), c.opened ? 1u : 0u);
    if (c.opened)
    {
      EXPECT_EQ(Shell().opened[0], c.uri);
      EXPECT_EQ(Shell().owners[0], parent);
    }
    view.reset();
    FakeWebView2_Pump(0);
  }
}

TEST_F(WebViewTest, RefusedAndAcceptedDownloads)
{
  const std::string desktop = Desktop();
  ASSERT_FALSE(desktop.empty());
  for (bool accept : {false, true})
  {
    SCOPED_TRACE(accept ? "accepted" : "refused");
    FakeWebView2_Reset(nullptr);
    view.reset();
    RecordingWebView& v = OpenFully();
    v.acceptDownloads = accept;
    const int download =
        FakeWebView2_StartDownload(L"application/zip", L"C:\\Users\\me\\Downloads\\room.zip");
    FakeWebView2_Pump(0);

    const std::string path = desktop + "\\room.zip";
    std::vector<std::string> expected = {
        "event DownloadStarting #" + std::to_string(download),
        "DownloadStartingEventArgs.put_Handled(1)",
        "DownloadStartingEventArgs.get_DownloadOperation",
        "DownloadOperation.get_MimeType",
    };
    if (!accept)
      expected.push_back("DownloadStartingEventArgs.put_Cancel(1)");
    const std::vector<std::string> rest = {
        "DownloadStartingEventArgs.get_ResultFilePath",
        "DownloadStartingEventArgs.put_ResultFilePath(" + Quoted(path) + ")",
        "DownloadOperation.add_BytesReceivedChanged -> token 6",
        "DownloadOperation.add_StateChanged -> token 7",
        "download #" + std::to_string(download) + ": cancel=" + (accept ? "0" : "1") +
            " handled=1 path=" + Quoted(path),
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(v.calls, (std::vector<std::string>{"ShouldDownloadMimeType application/zip",
                                                 "MakeDownloadPath C:\\Users\\me\\Downloads\\room.zip"}));

    // Progress: received first, total second; then the end removes both
    // handlers with their own tokens and reports once.
    v.calls.clear();
    FakeWebView2_ClearLog();
    FakeWebView2_DownloadProgress(download, 100, 400);
    FakeWebView2_DownloadState(download, 0); // still in progress: ignored
    FakeWebView2_DownloadState(download, 2);
    FakeWebView2_DownloadState(download, 2);
    FakeWebView2_Pump(0);
    EXPECT_EQ(v.calls,
              (std::vector<std::string>{"OnDownloadProgress 100 400", "OnDownloadFinished " + path}));
    EXPECT_TRUE(LogHas("DownloadOperation.remove_BytesReceivedChanged(token 6)"));
    EXPECT_TRUE(LogHas("DownloadOperation.remove_StateChanged(token 7)"));
    EXPECT_EQ(Impl().ActiveDownloads(), 0);
    view.reset();
    FakeWebView2_Pump(0);
  }
}

TEST_F(WebViewTest, EachDownloadEndsItsOwnHandlers)
{
  RecordingWebView& v = OpenFully();
  v.acceptDownloads = true;
  const int first = FakeWebView2_StartDownload(L"text/plain", L"C:\\d\\a.txt");
  const int second = FakeWebView2_StartDownload(L"text/plain", L"C:\\d\\b.txt");
  FakeWebView2_Pump(0);
  EXPECT_EQ(Impl().ActiveDownloads(), 2);
  v.calls.clear();
  FakeWebView2_ClearLog();

  FakeWebView2_DownloadState(first, 1); // interrupted
  FakeWebView2_DownloadProgress(second, 5, 10);
  FakeWebView2_DownloadState(second, 2);
  FakeWebView2_Pump(0);
  const std::string desktop = Desktop();
  EXPECT_EQ(v.calls,
            (std::vector<std::string>{"OnDownloadFailed " + desktop + "\\a.txt", "OnDownloadProgress 5 10",
                                      "OnDownloadFinished " + desktop + "\\b.txt"}));
  // Tokens 6 and 7 belong to the first download, 8 and 9 to the second.
  for (const char* line : {"DownloadOperation.remove_BytesReceivedChanged(token 6)",
                           "DownloadOperation.remove_StateChanged(token 7)",
                           "DownloadOperation.remove_BytesReceivedChanged(token 8)",
                           "DownloadOperation.remove_StateChanged(token 9)"})
    EXPECT_TRUE(LogHas(line)) << line;
  for (const std::string& line : LogLines())
    EXPECT_EQ(line.find("no such registration"), std::string::npos) << line;

  // A download still running when the editor closes has its handlers removed.
  FakeWebView2_StartDownload(L"text/plain", L"C:\\d\\c.txt");
  FakeWebView2_Pump(0);
  FakeWebView2_ClearLog();
  v.TearDownWebView();
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"DownloadOperation.remove_BytesReceivedChanged(token 10)",
                                                  "DownloadOperation.remove_StateChanged(token 11)",
                                                  "Controller.Close()"}));
}

TEST_F(WebViewTest, DefaultDownloadPathIsTheDesktopAndTheBaseName)
{
  const std::string desktop = Desktop();
  struct Case
  {
    const char* proposed;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\Users\\me\\Downloads\\report.pdf", "report.pdf"},
      {"C:/Users/me/Downloads/report.pdf", "report.pdf"},
      {"..\\..\\Windows\\evil.dll", "evil.dll"},
      {"C:\\Users\\me\\Downloads\\", "download"},
      {"C:\\Users\\me\\..", "download"},
      {"notes.txt:hidden", "hidden"},
      {"", "download"},
      {"\xc3\x9c"
       "bung.wav",
       "\xc3\x9c"
       "bung.wav"},
  };
  RecordingWebView& v = Make();
  for (const Case& c : cases)
  {
    iplug::GrowString out;
    v.IWebView::MakeDownloadPath(c.proposed, out);
    EXPECT_EQ(std::string(out.Get()), desktop + "\\" + c.name) << c.proposed;
  }
}

TEST_F(WebViewTest, ScriptCompletions)
{
  RecordingWebView& v = OpenFully();
  std::vector<std::string> results;
  auto record = [&](const char* result) { results.push_back(result); };

  v.EvaluateJavaScript("1 + 41", record);
  v.EvaluateJavaScript("SPVFD(0, 1)"); // no completion, as the framework's senders
  FakeWebView2_CompleteScripts(S_OK, L"42");
  FakeWebView2_Pump(0);
  v.EvaluateJavaScript("missing()", record);
  FakeWebView2_CompleteScripts(E_FAIL, nullptr); // no result text: not called
  FakeWebView2_Pump(0);
  v.EvaluateJavaScript("'\u00fc'", record);
  FakeWebView2_CompleteScripts(S_OK, L"\"\u00fc\"");
  FakeWebView2_Pump(0);
  EXPECT_EQ(results, (std::vector<std::string>{"42", "\"\xc3\xbc\""}));

  // A completion on its way when the editor closes is dropped by this
  // runtime (see LateCallbacksCallNobody for one that still delivers it).
  v.EvaluateJavaScript("late()", record);
  FakeWebView2_CompleteScripts(S_OK, L"1");
  v.TearDownWebView();
  FakeWebView2_Pump(0);
  EXPECT_EQ(results.size(), 2u);
}

TEST_F(WebViewTest, LateCallbacksCallNobody)
{
  // Events and a script result on their way when the editor closes, from a
  // runtime that drops them and from one that still delivers them.
  for (BOOL late : {FALSE, TRUE})
  {
    SCOPED_TRACE(late ? "delivered late" : "dropped");
    FakeWebView2Config config = FakeWebView2DefaultConfig();
    config.callsAfterClose = late;
    FakeWebView2_Reset(&config);
    Shell() = ShellRecord();
    ParentKeyDowns().clear();
    view.reset();
    RecordingWebView& v = OpenFully();
    v.acceptDownloads = true;
    std::vector<std::string> results;
    v.EvaluateJavaScript("late()", [&](const char* result) { results.push_back(result); });
    FakeWebView2_CompleteScripts(S_OK, L"1");
    FakeWebView2_PostWebMessage(L"\"kp32\"");
    FakeWebView2_PostWebMessage(L"{\"msg\":\"JSREADY\"}");
    FakeWebView2_CompleteNavigation(TRUE);
    FakeWebView2_StartNavigation(L"about:blank");
    FakeWebView2_RequestNewWindow(L"https://example.com/");
    FakeWebView2_StartDownload(L"text/plain", L"C:\\d\\a.txt");
    v.TearDownWebView();
    FakeWebView2_Pump(0);

    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(v.calls.empty());
    EXPECT_TRUE(ParentKeyDowns().empty());
    EXPECT_TRUE(Shell().opened.empty());
    if (late)
    {
      // What the handlers still answer keeps the page where it is.
      EXPECT_TRUE(LogHas("complete 1 script(s)"));
      EXPECT_TRUE(LogHas("navigation cancelled"));
      EXPECT_TRUE(LogHas("new window handled"));
      EXPECT_TRUE(LogHas("download #1: cancel=1 handled=1 path=\"C:\\\\d\\\\a.txt\""));
    }
    else
      EXPECT_TRUE(LogHas("event WebMessageReceived dropped: web view closed"));
    view.reset();
    FakeWebView2_Pump(0);
  }
}

TEST_F(WebViewTest, OwnerFailuresStayInsideTheHandlers)
{
  RecordingWebView& v = OpenFully();
  v.throwFromCallbacks = true;
  v.acceptDownloads = true;
  FakeWebView2_PostWebMessage(L"{\"msg\":\"SPVFUI\"}");
  FakeWebView2_CompleteNavigation(TRUE);
  FakeWebView2_StartNavigation(L"about:blank");
  const int download = FakeWebView2_StartDownload(L"text/plain", L"C:\\d\\a.txt");
  FakeWebView2_DownloadProgress(download, 1, 2);
  FakeWebView2_DownloadState(download, 2);
  FakeWebView2_Pump(0);
  // Every call was made; the fixture checks that each handler still answered
  // S_OK (the fake logs an ERROR line otherwise). An owner that fails to
  // decide refuses: the navigation and the download are cancelled.
  EXPECT_EQ(Count(v.calls, "OnPageMessage {\"msg\":\"SPVFUI\"}"), 1);
  EXPECT_EQ(Count(v.calls, "OnWebContentLoaded"), 1);
  EXPECT_EQ(Count(v.calls, "AllowNavigation about:blank"), 1);
  EXPECT_EQ(Count(v.calls, "ShouldDownloadMimeType text/plain"), 1);
  EXPECT_EQ(Count(v.calls, "OnDownloadProgress 1 2"), 1);
  EXPECT_TRUE(LogHas("navigation cancelled"));
  EXPECT_TRUE(LogHas("DownloadStartingEventArgs.put_Cancel(1)"));
}
