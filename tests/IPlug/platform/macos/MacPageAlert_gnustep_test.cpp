// The page's alert box on macOS (PageAlert.mm), compiled and run on GNUstep's Foundation with the AppKit
// stand-in of applelayer/standin/:
// - each of the page's alert texts comes up unchanged as the text of one alert with a single "OK" button,
//   as a sheet on the view's window; the page waits (the completion handler is not called) until the user
//   presses OK, then the handler runs exactly once
// - a view without a window shows nothing and releases the page at once
// - an alert that fails to come up (an Objective-C or a C++ exception at any step) lets nothing out, is
//   logged as one line, and the handler still runs exactly once, also when the sheet ends later
// - a completion handler that throws when the sheet ends lets nothing out into AppKit
#include "AlertProbe.h"
#include "AppKitStandIn.h"
#include "ConsoleLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using appkitstandin::FailAt;
using appkitstandin::Raise;
using probe::HandlerThrows;

// Catches the console lines a test provokes.
class PageAlertTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    appkitstandin::Reset();
    iplug::SetConsoleSink([](void* context, const char* line, size_t length)
                          { static_cast<std::vector<std::string>*>(context)->emplace_back(line, length); },
                          &mLines);
    mWindow = appkitstandin::NewWindow();
    mView = appkitstandin::NewView(mWindow);
  }
  void TearDown() override
  {
    iplug::SetConsoleSink(nullptr, nullptr);
    appkitstandin::Reset();
    appkitstandin::ReleaseObject(mView);
    appkitstandin::ReleaseObject(mWindow);
  }

  std::vector<std::string> mLines;
  void* mWindow = nullptr;
  void* mView = nullptr;
};

TEST_F(PageAlertTest, ThePagesTextComesUpAsASheetWithOneOkButtonAndThePageWaitsForIt)
{
  const std::vector<std::string> messages = {
      // the page's own alerts, word for word
      "No valid AutoEQ filters found in file. Please ensure it is a ParametricEQ text file.",
      "Headphone data not loaded yet.",
      "Please select a valid headphone profile to edit.",
      "Could not find data for: Beyerdynamic DT 770 Pro \xE2\x80\x94 80 \xCE\xA9",
      "Please select a preset first.",
      // white space and line breaks stay as they are
      "  two\nlines  ",
      "",
  };
  for (size_t i = 0; i < messages.size(); ++i)
  {
    SCOPED_TRACE("message: [" + messages[i] + "]");
    int calls = 0;
    probe::ShowAlert(mView, messages[i], &calls);

    const std::vector<appkitstandin::SheetAlert> sheets = appkitstandin::SheetAlerts();
    ASSERT_EQ(sheets.size(), i + 1);
    EXPECT_EQ(sheets[i].messageText, messages[i]);
    EXPECT_EQ(sheets[i].buttonTitles, std::vector<std::string>{"OK"});
    EXPECT_EQ(sheets[i].window, mWindow);
    EXPECT_EQ(calls, 0) << "the page is released before the user pressed OK";

    ASSERT_TRUE(appkitstandin::EndSheet(i, appkitstandin::kFirstButtonReturn));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(appkitstandin::EndSheet(i, appkitstandin::kFirstButtonReturn));
    EXPECT_EQ(calls, 1);
  }
  EXPECT_TRUE(mLines.empty());
}

TEST_F(PageAlertTest, AViewWithoutAWindowShowsNothingAndReleasesThePageAtOnce)
{
  void* loose = appkitstandin::NewView(nullptr);
  int calls = 0;
  probe::ShowAlert(loose, "Please select a preset first.", &calls);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(appkitstandin::SheetAlerts().empty());
  appkitstandin::ReleaseObject(loose);
}

TEST_F(PageAlertTest, AnAlertThatFailsLetsNothingOutAndReleasesThePageOnce)
{
  struct Case
  {
    FailAt at;
    Raise how;
    size_t sheets; // recorded by the stand-in before it failed
    const char* reason;
  };
  const Case cases[] = {
      {FailAt::kSetMessageText, Raise::kObjectiveC, 0, "AppKit stand-in: planned failure"},
      {FailAt::kSetMessageText, Raise::kCpp, 0, "AppKit stand-in: planned C++ failure"},
      {FailAt::kAddButton, Raise::kObjectiveC, 0, "AppKit stand-in: planned failure"},
      {FailAt::kAddButton, Raise::kCpp, 0, "AppKit stand-in: planned C++ failure"},
      {FailAt::kBeginSheet, Raise::kObjectiveC, 0, "AppKit stand-in: planned failure"},
      {FailAt::kBeginSheet, Raise::kCpp, 0, "AppKit stand-in: planned C++ failure"},
      {FailAt::kAfterSheetTookOver, Raise::kObjectiveC, 1, "AppKit stand-in: planned failure"},
      {FailAt::kAfterSheetTookOver, Raise::kCpp, 1, "AppKit stand-in: planned C++ failure"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    appkitstandin::Reset();
    mLines.clear();
    appkitstandin::FailNext(c.at, c.how);
    int calls = 0;
    EXPECT_NO_THROW(probe::ShowAlert(mView, "Headphone data not loaded yet.", &calls));
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(appkitstandin::SheetAlerts().size(), c.sheets);
    if (c.sheets > 0)
    {
      // The sheet is up after all; the user's OK must not release the page a second time.
      EXPECT_TRUE(appkitstandin::EndSheet(0, appkitstandin::kFirstButtonReturn));
      EXPECT_EQ(calls, 1);
    }
    EXPECT_EQ(mLines, std::vector<std::string>{std::string("runJavaScriptAlertPanel: ") + c.reason});
  }
}

TEST_F(PageAlertTest, AHandlerThatThrowsWhenTheSheetEndsLetsNothingIntoAppKit)
{
  const HandlerThrows throws[] = {HandlerThrows::kObjectiveC, HandlerThrows::kCpp};
  for (HandlerThrows how : throws)
  {
    SCOPED_TRACE(how == HandlerThrows::kCpp ? "C++" : "Objective-C");
    appkitstandin::Reset();
    mLines.clear();
    int calls = 0;
    probe::ShowAlert(mView, "Please select a preset first.", &calls, how);
    ASSERT_EQ(appkitstandin::SheetAlerts().size(), 1u);
    EXPECT_NO_THROW(appkitstandin::EndSheet(0, appkitstandin::kFirstButtonReturn));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mLines, std::vector<std::string>{
                          "runJavaScriptAlertPanel completion: planned failure in the completion handler"});
  }
}

} // namespace
