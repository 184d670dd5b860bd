// vz-label: threaded
// Pump-mode timers: Windows flavour first call after one interval, macOS at once; order by due time.
// Thread-mode timers: a macOS-flavour timer's first call comes at once, on the headless UI thread.
// Cancel (also from inside the callback, and twice) stops calls; deleting a timer cancels it.
// An exception thrown by a timer callback does not escape the pump.
// The recording web view: Windows drops scripts without a view, macOS also while loading; kp32 handled.
// Addresses, local files (content root) and reloads only with a view; the hidden flag at any time.
// PageCallDecoder turns SPVFD/SAMFD/SCMFD/SCVFD/SMMFD scripts back into values, tags and bytes.
#include "HeadlessPlatform.h"
#include "IWebViewImpl.h"
#include "PageCallDecoder.h"
#include "Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>

using namespace iplug;

namespace
{
struct FlavourScope
{
  explicit FlavourScope(headless::Flavour f) { headless::SetFlavour(f); }
  ~FlavourScope() { headless::SetFlavour(headless::Flavour::kWindows); }
};

class RecordingOwner : public IWebView
{
public:
  int created = 0, loaded = 0;
  std::vector<std::string> messages;
  void OnWebViewCreated() override { ++created; }
  void OnWebContentLoaded() override { ++loaded; }
  void OnPageMessage(const char* json) override
  {
    messages.emplace_back(json);
    if (std::string(json) == "throw")
      throw std::runtime_error("bad message");
  }
};
} // namespace

TEST(HeadlessTimer, PumpFirstCallByFlavour)
{
  int winCalls = 0, macCalls = 0;
  std::unique_ptr<Timer> win(Timer::NewRepeating([&](Timer&) { ++winCalls; }, 50));
  std::unique_ptr<Timer> mac;
  {
    FlavourScope f(headless::Flavour::kMacOS);
    mac.reset(Timer::NewRepeating([&](Timer&) { ++macCalls; }, 50));
  }
  EXPECT_EQ(headless::PumpTimers(0), 1);
  EXPECT_EQ(winCalls, 0);
  EXPECT_EQ(macCalls, 1);
  headless::PumpTimers(49);
  EXPECT_EQ(winCalls, 0);
  headless::PumpTimers(1);
  EXPECT_EQ(winCalls, 1);
  EXPECT_EQ(macCalls, 2);
  headless::PumpTimers(500);
  EXPECT_EQ(winCalls, 11);
  EXPECT_EQ(macCalls, 12);
}

TEST(HeadlessTimer, ThreadModeMacFirstCallAtOnce)
{
  const std::thread::id uiThread = headless::UiThreadId();
  std::mutex lock;
  std::condition_variable cv;
  int winCalls = 0, macCalls = 0;
  std::thread::id macThread;
  headless::SetTimerMode(headless::TimerMode::kThread);
  // An interval of an hour: only a first call made at once can arrive while
  // the test waits.
  const uint32_t kHour = 3600 * 1000;
  std::unique_ptr<Timer> win(Timer::NewRepeating(
      [&](Timer&)
      {
        std::lock_guard<std::mutex> g(lock);
        ++winCalls;
      },
      kHour));
  std::unique_ptr<Timer> mac;
  {
    FlavourScope f(headless::Flavour::kMacOS);
    mac.reset(Timer::NewRepeating(
        [&](Timer&)
        {
          {
            std::lock_guard<std::mutex> g(lock);
            ++macCalls;
            macThread = std::this_thread::get_id();
          }
          cv.notify_all();
        },
        kHour));
  }
  headless::SetTimerMode(headless::TimerMode::kPump);
  {
    std::unique_lock<std::mutex> g(lock);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return macCalls > 0; }));
    EXPECT_EQ(macCalls, 1);
    EXPECT_EQ(winCalls, 0); // the Windows flavour waits one interval
    EXPECT_EQ(macThread, uiThread);
  }
  // Cancelled without holding our lock: a running call holds the timer lock
  // and takes ours.
  mac.reset();
  win.reset();
}

TEST(HeadlessTimer, CancelAndDelete)
{
  const int before = headless::ActivePumpTimers();
  int calls = 0;
  Timer* t = Timer::NewRepeating(
      [&](Timer& self)
      {
        if (++calls == 3)
          self.Cancel();
      },
      10);
  EXPECT_EQ(headless::ActivePumpTimers(), before + 1);
  headless::PumpTimers(1000);
  EXPECT_EQ(calls, 3);
  t->Cancel();
  t->Cancel();
  delete t;
  EXPECT_EQ(headless::ActivePumpTimers(), before);

  int n = 0;
  Timer* d = Timer::NewRepeating([&](Timer&) { ++n; }, 10);
  delete d; // deleting cancels
  headless::PumpTimers(100);
  EXPECT_EQ(n, 0);
}

TEST(HeadlessTimer, ExceptionsDoNotEscape)
{
  int calls = 0;
  std::unique_ptr<Timer> t(Timer::NewRepeating(
      [&](Timer&)
      {
        ++calls;
        throw std::runtime_error("tick failed");
      },
      10));
  EXPECT_NO_THROW(headless::PumpTimers(30));
  EXPECT_EQ(calls, 3);
}

TEST(HeadlessWebView, WindowsFlavourDropsWithoutView)
{
  RecordingOwner view;
  IWebViewImpl& impl = *view.GetWebViewImpl();
  EXPECT_FALSE(view.HoldsScriptsUntilReady());
  view.EvaluateJavaScript("early()");
  view.LoadHtmlString("<p>early</p>");
  EXPECT_EQ(impl.DroppedScripts(), 1);
  EXPECT_TRUE(impl.LoadedHtml().empty());

  int parent = 0;
  EXPECT_EQ(view.OpenWebView(&parent, 0, 0, 800, 600, 1.5f), &parent);
  EXPECT_EQ(view.created, 1);
  EXPECT_EQ(impl.GetRect().w, 1200.0f);
  view.LoadHtmlString("<p>page</p>");
  view.EvaluateJavaScript("whileLoading()"); // Windows evaluates while loading
  impl.FinishLoad();
  EXPECT_EQ(view.loaded, 1);
  ASSERT_EQ(impl.EvaluatedScripts().size(), 1u);
  EXPECT_EQ(impl.LoadedHtml().at(0), "<p>page</p>");

  impl.PostPageMessage("\"kp32\"");
  EXPECT_EQ(impl.PostedSpaceKeys(), 1);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_NO_THROW(impl.PostPageMessage("throw"));

  view.TearDownWebView();
  view.EvaluateJavaScript("late()");
  EXPECT_EQ(impl.DroppedScripts(), 2);
}

TEST(HeadlessWebView, MacFlavourIgnoresScriptsWhileLoading)
{
  FlavourScope f(headless::Flavour::kMacOS);
  RecordingOwner view;
  IWebViewImpl& impl = *view.GetWebViewImpl();
  EXPECT_TRUE(view.HoldsScriptsUntilReady());
  view.OpenWebView(nullptr, 0, 0, 800, 600);
  view.LoadHtmlString("<p/>");
  view.EvaluateJavaScript("dropped()");
  impl.FinishLoad();
  EXPECT_EQ(view.loaded, 0); // macOS waits for JSREADY
  view.EvaluateJavaScript("kept()");
  EXPECT_EQ(impl.DroppedScripts(), 1);
  ASSERT_EQ(impl.EvaluatedScripts().size(), 1u);
  impl.PostPageMessage("\"kp32\""); // no key scripts on macOS: reaches the owner
  EXPECT_EQ(view.messages.size(), 1u);
}

TEST(HeadlessWebView, AddressesFilesAndReloadsNeedAView)
{
  RecordingOwner view;
  IWebViewImpl& impl = *view.GetWebViewImpl();
  view.SetWebViewHidden(true);
  view.NavigateToUrl("https://example.com/");
  view.LoadLocalFile("/srv/page/index.html", "");
  view.ReloadPage();
  EXPECT_TRUE(impl.IsHidden());
  EXPECT_TRUE(impl.Navigations().empty());
  EXPECT_EQ(impl.ReloadCount(), 0);

  int parent = 0;
  view.OpenWebView(&parent, 0, 0, 800, 600);
  view.NavigateToUrl("https://example.com/");
  view.LoadLocalFile("/srv/page/index.html", "");
  view.ReloadPage();
  view.SetWebViewHidden(false);
  EXPECT_EQ(impl.Navigations(), (std::vector<std::string>{"https://example.com/", "file:/srv/page/index.html"}));
  EXPECT_EQ(impl.ReloadCount(), 1);
  EXPECT_FALSE(impl.IsHidden());
  GrowString root;
  view.GetContentRoot(root);
  EXPECT_STREQ(root.Get(), "/srv/page");
  view.LoadLocalFile("index.html", "");
  view.GetContentRoot(root);
  EXPECT_STREQ(root.Get(), "");
}

TEST(HeadlessWebView, DownloadPathKeepsBaseName)
{
  RecordingOwner view;
  GrowString out;
  view.MakeDownloadPath("../../etc/passwd", out);
  EXPECT_STREQ(out.Get(), "/tmp/passwd");
  view.MakeDownloadPath("..", out);
  EXPECT_STREQ(out.Get(), "/tmp/download");
}

TEST(PageCallDecoder, DecodesEveryCall)
{
  PageCall c;
  ASSERT_TRUE(DecodePageCall("SPVFD(3, 0.500000)", c));
  EXPECT_EQ(c.kind, PageCall::kSPVFD);
  EXPECT_EQ(c.index, 3);
  EXPECT_EQ(c.value, 0.5);

  ASSERT_TRUE(DecodePageCall("SAMFD(16, 9, \"UkVBRFk=\")", c));
  EXPECT_EQ(c.kind, PageCall::kSAMFD);
  EXPECT_EQ(c.msgTag, 16);
  EXPECT_EQ(c.size, 9);
  EXPECT_TRUE(c.SizeMatches());
  EXPECT_EQ(c.Text(), "READY");
  EXPECT_EQ(c.bytes.size(), 5u);

  ASSERT_TRUE(DecodePageCall("SAMFD(-1, 1, \"\")", c));
  EXPECT_TRUE(c.bytes.empty());

  ASSERT_TRUE(DecodePageCall("SCMFD(4, 7, 5, \"Zm9v\")", c));
  EXPECT_EQ(c.ctrlTag, 4);
  EXPECT_EQ(c.msgTag, 7);
  EXPECT_EQ(c.Text(), "foo");

  ASSERT_TRUE(DecodePageCall("SMMFD(144, 60, 100)", c));
  EXPECT_EQ(c.status, 144);
  ASSERT_TRUE(DecodePageCall("SCVFD(2, -1.250000)", c));
  EXPECT_EQ(c.value, -1.25);

  for (const char* bad :
       {"SAMFD(16, 9, \"UkVBRF", "SPVFD(3, )", "XYZ(1)", "SAMFD(1, 2, \"a$==\")", "SPVFD(3, 0.5"})
    EXPECT_FALSE(DecodePageCall(bad, c)) << bad;
}
