#pragma once
// The platform-neutral web view that shows the editor page: open it in a
// parent window, load an HTML string, evaluate script, and receive the
// page's messages. One implementation per platform (IWebViewImpl): WebView2
// on Windows, WKWebView on macOS, and on Linux a headless web view that
// records what it is asked to do (platform/linux/IWebViewImpl.h).
//
// Every operation and every callback belongs to the UI thread. A platform
// that is called from another thread logs the fact and ignores the call.
// Callbacks never let an exception escape into the platform: overrides that
// can fail catch their errors.
#include "GrowBuffer.h"

#include <cstdint>
#include <functional>

namespace iplug
{

class IWebViewImpl;

class IWebView
{
public:
  using CompletionFunc = std::function<void(const char* result)>;

  // Creates the platform implementation without a native web view yet.
  IWebView(bool opaque = true, bool enableDevTools = false, const char* customUrlScheme = "");
  // Tears down a native web view that still exists.
  virtual ~IWebView();
  IWebView(const IWebView&) = delete;
  IWebView& operator=(const IWebView&) = delete;

  // Opens the native web view in parent at x, y, w, h (times scale). Returns
  // the platform's handle (the parent window on Windows, the web view on
  // macOS). OnWebViewCreated follows once the view exists. [UI thread]
  void* OpenWebView(void* parent, float x, float y, float w, float h, float scale = 1.0f);
  // Closes the native web view; does nothing when none exists. [UI thread]
  void TearDownWebView();
  void SetWebViewRect(float x, float y, float w, float h, float scale = 1.0f);
  // Runs script in the page. Without a native web view (and on macOS while
  // a page loads) the script is dropped. [UI thread]
  void EvaluateJavaScript(const char* script, CompletionFunc completion = nullptr);
  // Loads a page from UTF-8 HTML text; ignored without a native web view.
  void LoadHtmlString(const char* html);

  // True where the editor delegate must hold page scripts until the page
  // first reports it is ready (macOS); false where scripts sent without a
  // web view are simply dropped (Windows).
  bool HoldsScriptsUntilReady() const;

  // True on the thread the platform's web view belongs to (the host's UI
  // thread). [any thread]
  bool IsOnUiThread() const;

  // True when a script evaluated now would run: a native web view exists
  // and (macOS) no page is loading. The editor delegate keeps its held
  // scripts until then. [UI thread]
  bool AcceptsScripts() const;

  // --- Nothing in the product calls these. [UI thread] ---------------------
  // Hides or shows the native web view; on Windows, before it exists, the
  // visibility it will be created with.
  void SetWebViewHidden(bool hide);
  // False: the page receives no mouse events. macOS only.
  void SetInteractionEnabled(bool enable);
  // Loads an address; ignored without a native web view.
  void NavigateToUrl(const char* url);
  // Loads a file and makes its folder the content root; ignored without a
  // native web view. macOS: web/<fileName> of the bundle bundleId, or the
  // file path fileName without a bundle, the content root being the one
  // folder the custom URL scheme serves files from. Windows: the file path,
  // its folder mapped to a virtual host name (bundleId is not used).
  void LoadLocalFile(const char* fileName, const char* bundleId);
  void ReloadPage();
  // The folder of the last file LoadLocalFile loaded (empty before).
  void GetContentRoot(GrowString& out) const;

  bool IsOpaque() const { return mOpaque; }
  bool DevToolsEnabled() const { return mEnableDevTools; }
  // Empty: no custom URL scheme.
  const char* GetCustomUrlScheme() const { return mCustomUrlScheme.Get(); }

  // --- Callbacks, all on the UI thread ------------------------------------
  // The native web view exists.
  virtual void OnWebViewCreated() {}
  // The page has loaded (Windows: end of a successful navigation).
  virtual void OnWebContentLoaded() {}
  // One message posted by the page, as UTF-8 JSON text.
  virtual void OnPageMessage(const char* /*json*/) {}
  // False cancels the navigation.
  virtual bool AllowNavigation(const char* /*url*/) { return true; }
  // False cancels the download.
  virtual bool ShouldDownloadMimeType(const char* /*mimeType*/) { return false; }
  // Where a download goes; the platform's default keeps only the file's base
  // name and puts it in the platform's download folder.
  virtual void MakeDownloadPath(const char* fileName, GrowString& out);
  virtual void OnDownloadFinished(const char* /*path*/) {}
  virtual void OnDownloadFailed(const char* /*path*/) {}
  virtual void OnDownloadProgress(int64_t /*received*/, int64_t /*total*/) {}

  // The platform implementation, for the platform layer and for tools and
  // tests that drive the headless platform.
  IWebViewImpl* GetWebViewImpl() const { return mImpl; }

protected:
  bool mOpaque;
  bool mEnableDevTools;
  GrowString mCustomUrlScheme;

private:
  IWebViewImpl* mImpl;
};

} // namespace iplug
