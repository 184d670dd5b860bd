#pragma once
// The Linux headless web view: no browser behind it. It records every HTML
// string loaded and every script evaluated, and lets a test or a tool play
// the page's side: finish a navigation, post a message, report JSREADY.
//
// It copies one platform's habits, chosen by the headless flavour when the
// web view is created (HeadlessPlatform.h), and switchable afterwards:
// - Windows: a script or page sent while no native web view exists is
//   dropped; the end of a successful navigation calls OnWebContentLoaded;
//   the page's plain "kp32" message is answered by the platform (a space
//   key-down for the host window, counted here) and never reaches the owner.
// - macOS: scripts are also dropped while a page is loading; the end of a
//   navigation calls nothing (the page's JSREADY does).
//
// Threads: every operation belongs to the UI thread, which is the thread
// that created the web view unless SetUiThread says otherwise. A call from
// another thread is logged (the first one) and counted, and does nothing.
#include "HeadlessPlatform.h"
#include "IWebView.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace iplug
{

class IWebViewImpl
{
public:
  struct Rect
  {
    float x = 0, y = 0, w = 0, h = 0, scale = 1.0f;
  };

  explicit IWebViewImpl(IWebView& owner);

  // --- Called by IWebView ----------------------------------------------
  void* OpenWebView(void* parent, float x, float y, float w, float h, float scale);
  void TearDownWebView();
  void SetWebViewRect(float x, float y, float w, float h, float scale);
  void EvaluateJavaScript(const char* script, const IWebView::CompletionFunc& completion);
  void LoadHtmlString(const char* html);
  void SetWebViewHidden(bool hide);
  void NavigateToUrl(const char* url);
  void LoadLocalFile(const char* fileName);
  void ReloadPage();
  const std::string& GetContentRoot() const { return mContentRoot; }

  // --- Switches --------------------------------------------------------
  headless::Flavour GetFlavour() const { return mFlavour; }
  void SetFlavour(headless::Flavour flavour) { mFlavour = flavour; }
  // [any thread]
  void SetUiThread(std::thread::id id) { mUiThread.store(id); }
  std::thread::id GetUiThread() const { return mUiThread.load(); }
  bool OnUiThread() const { return std::this_thread::get_id() == mUiThread.load(); }

  // --- Passing on instead of recording [UI thread] --------------------------
  // With a listener set, each script the view accepts (and each HTML string
  // it loads) goes to the listener at once instead of into the records, so a
  // long-running tool can hand them to a real browser. An empty function
  // goes back to recording. A listener must not throw.
  using TextListener = std::function<void(const std::string&)>;
  void SetScriptListener(TextListener listener) { mScriptListener = std::move(listener); }
  void SetHtmlListener(TextListener listener) { mHtmlListener = std::move(listener); }

  // --- What happened [UI thread] ----------------------------------------
  bool HasNativeView() const { return mHasView; }
  // A script evaluated now would be recorded (not dropped).
  bool AcceptsScripts() const { return mHasView && !(mFlavour == headless::Flavour::kMacOS && mLoading); }
  bool IsLoading() const { return mLoading; }
  void* GetParent() const { return mParent; }
  const Rect& GetRect() const { return mRect; }
  const std::vector<std::string>& EvaluatedScripts() const { return mScripts; }
  const std::vector<std::string>& LoadedHtml() const { return mHtml; }
  // Addresses and files loaded, in order ("file:" before a file's path).
  const std::vector<std::string>& Navigations() const { return mNavigations; }
  bool IsHidden() const { return mHidden; }
  int ReloadCount() const { return mReloads; }
  int DroppedScripts() const { return mDroppedScripts; }
  int OpenCount() const { return mOpenCount; }
  int PostedSpaceKeys() const { return mPostedSpaceKeys; }
  // Calls made from a thread other than the UI thread (all ignored). [any thread]
  int OffThreadCalls() const { return mOffThreadCalls.load(); }
  void ClearRecords();

  // --- Playing the page's side [UI thread] -------------------------------
  // The current navigation ends (successfully or not). Windows flavour: a
  // success calls the owner's OnWebContentLoaded.
  void FinishLoad(bool success = true);
  // The page posts a message (UTF-8 JSON text). Nothing thrown by the owner
  // escapes.
  void PostPageMessage(const char* json);
  // The page's bridge reports that its document is ready.
  // The page can only post once it has loaded, so this also ends a load.
  void PostJsReady()
  {
    if (OnUiThread())
      mLoading = false;
    PostPageMessage("{\"msg\":\"JSREADY\"}");
  }

private:
  bool CheckThread(const char* what);

  IWebView& mOwner;
  headless::Flavour mFlavour;
  std::atomic<std::thread::id> mUiThread;
  bool mHasView = false;
  bool mLoading = false;
  void* mParent = nullptr;
  Rect mRect;
  std::vector<std::string> mScripts;
  std::vector<std::string> mHtml;
  std::vector<std::string> mNavigations;
  std::string mContentRoot;
  bool mHidden = false;
  int mReloads = 0;
  TextListener mScriptListener;
  TextListener mHtmlListener;
  int mDroppedScripts = 0;
  int mOpenCount = 0;
  int mPostedSpaceKeys = 0;
  std::atomic<int> mOffThreadCalls{0};
};

} // namespace iplug
