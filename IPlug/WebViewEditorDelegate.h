#pragma once
// The editor as an HTML page in the platform's web view. Every call towards
// the page becomes a script calling a function of the page's bridge:
//   SPVFD(index, normalized)            a parameter value
//   SCVFD(ctrlTag, value)               a control value
//   SCMFD(ctrlTag, msgTag, size, "b64") a control message
//   SAMFD(msgTag, size, "b64")          a tagged data message
//   SMMFD(status, data1, data2)         a MIDI message
// where size is the base64 text's length plus one. Scripts are cut at
// kMaxScriptLength bytes; large data is sent in pieces by its sender.
//
// Messages from the page arrive as JSON objects keyed by "msg" (SPVFUI,
// BPCFUI, EPCFUI, SAMFUI, SMMFUI, SKPFUI, CTXMFUI, JSREADY) and are decoded
// into the editor-delegate hooks. A malformed message is logged as one line
// and dropped; nothing thrown while it is handled reaches the web view.
//
// Threads. The web view is only ever called on the UI thread. A page call
// made on another thread is carried over without blocking: on the audio
// thread (ScopedAudioThreadMark) nothing is formatted, a parameter value is
// only flagged and any other call is dropped; on any other thread the script
// is formatted and handed over through a lock-free list. The idle tick
// drains both on the UI thread (DrainPendingPageCalls).
//
// Where a script goes on the UI thread depends on the platform: straight to
// the web view (Windows: dropped while no web view exists), or, where the
// platform holds scripts (macOS), into a pending queue until the page first
// reports ready. The queue is bounded in bytes; what it drops is sent again
// anyway when the editor opens (parameter values and the data set). Held
// scripts leave the queue only when the web view takes scripts (a page that
// reports ready while it still loads keeps them for its next report).
#include "IEditorDelegate.h"
#include "IWebView.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace iplug
{

class WebViewEditorDelegate : public IEditorDelegate, public IWebView
{
public:
  static constexpr int kMaxScriptLength = 0x100000;
  // Bytes of scripts the macOS pending queue may hold.
  static constexpr size_t kMaxPendingScriptBytes = 4u << 20;
  // Bytes of scripts that other threads may hand over between two ticks.
  static constexpr int64_t kMaxHandOffBytes = 8 << 20;

  using PageLoaderFunc = std::function<void()>;

  explicit WebViewEditorDelegate(int nParams);
  ~WebViewEditorDelegate() override;

  // --- Editor window [UI thread] ---------------------------------------------
  void* OpenEditorWindow(void* parent) override;
  void CloseEditorWindow() override;
  void OnParentResized(int w, int h) override;
  // Resizes the web view and asks the host to follow.
  void ResizeEditor(int w, int h);
  // The view the editor lives in inside the host's view. On macOS a small
  // view of its own that opens the web view as its subview (and so loads the
  // page once), added to the parent when there is one; elsewhere the web
  // view's own handle. Replaces (and releases) the one of an earlier open.
  // [UI thread]
  void* CreateHostingView(void* parent);
  // Sets the hosting view's frame to 0, 0, w, h (macOS; nothing elsewhere).
  void SetHostingViewFrame(int w, int h);
  // Releases the hosting view (macOS; nothing elsewhere).
  void ReleaseHostingView();
  // The page-loading function, run each time a native web view was created.
  void SetPageLoader(PageLoaderFunc loader) { mPageLoader = std::move(loader); }
  bool IsPageReady() const { return mPageReady.load(); }
  void* GetNativeView() const { return mNativeView; }

  // --- Keys [UI thread] ------------------------------------------------------
  bool OnKeyPressed(const IKeyEvent& key) override;
  bool OnKeyReleased(const IKeyEvent& key) override;

  // --- Calls towards the page [any thread, see above] ------------------------
  void PushControlValueToUI(int ctrlTag, double value) override;
  void PushControlMsgToUI(int ctrlTag, int msgTag, int dataSize, const void* data) override;
  void PushArbitraryMsgToUI(int msgTag, int dataSize, const void* data) override;
  void PushMidiEventToUI(const IMidiEvent& event) override;
  void PushParamValueToUI(int index, double value, bool normalized) override;
  bool HandleUIMessage(int, int, int, const void*) override { return false; }

  // Sends a finished script to the page by the rules above. [any thread]
  void SendScript(const char* script);
  // The macOS path: evaluate now when the page is ready, else queue (bounded).
  // Called on another thread, the script is handed over like any page call
  // made there (see above). [UI thread]
  void EvaluateOrQueueScript(const char* script);
  // Evaluates every queued script in order and empties the queue, when the
  // web view takes scripts; otherwise the queue stays as it is. Does nothing
  // off the UI thread. [UI thread]
  void FlushQueuedScripts();
  size_t PendingScriptCount() const;
  size_t PendingScriptBytes() const;

  // Carries page calls made on other threads over to the page: first the
  // parameter values flagged by the audio thread, then the handed-over
  // scripts in the order they were made. Called by the idle tick. [UI thread]
  void DrainPendingPageCalls();
  // Page calls dropped since construction (audio thread, hand-off full).
  int DroppedPageCalls() const { return mDroppedPageCalls.load(); }

  // The host's context menu for a parameter; the VST3 binding overrides it.
  virtual void OnParamContextMenu(int /*paramIdx*/, float /*x*/, float /*y*/, float /*devicePixelRatio*/) {}

  // --- Web view callbacks [UI thread] --------------------------------------
  void OnWebViewCreated() override;
  // Marks the page ready, sends the parameter list (SAMFD, tag -1), flushes
  // held scripts (where the platform holds them), then OnEditorOpened().
  void OnWebContentLoaded() override;
  void OnPageMessage(const char* json) override;

  // Sends a JSON document, dumped compactly (keys in ascending order, UTF-8
  // kept), as SAMFD with tag -1. Throws what the JSON writer throws (text
  // that is not valid UTF-8). [any thread]
  void SendJSONFromDelegate(const nlohmann::json& document);
  // Sends a JSON text as SAMFD with tag -1. [any thread]
  void SendJSONText(const std::string& json);

protected:
  // Handles one page message; throws on malformed JSON (the caller catches).
  void HandlePageMessage(const char* json);
  void WebContentLoaded();

  int mMaxScriptLength = kMaxScriptLength;
  PageLoaderFunc mPageLoader;
  void* mNativeView = nullptr;
  void* mHostingView = nullptr; // macOS: a retained NSView
  std::deque<std::string> mPendingScripts;
  size_t mPendingScriptBytes = 0;
  std::atomic<bool> mPageReady{false};
  mutable std::mutex mPendingScriptsLock;
  float mUIScale = 1.0f;
  bool mFirstOpen = true;

private:
  struct HandOffNode;
  void HandOff(const char* script, int length);
  // The page loader, with anything it throws caught and logged.
  void RunPageLoader();
  // True (and the call counted as dropped) on the audio thread, which never
  // formats a script.
  bool DropOnAudioThread();
  // Sends prefix + base64(data) + "\")": writePrefix(prefix, encodedSize)
  // writes the prefix, which carries the encoded size.
  template <class PrefixFn> void SendDataScript(int dataSize, const void* data, PrefixFn&& writePrefix);

  std::unique_ptr<std::atomic<bool>[]> mParamDirty;
  std::atomic<bool> mAnyParamDirty{false};
  std::atomic<HandOffNode*> mHandOffHead{nullptr};
  std::atomic<int64_t> mHandOffBytes{0};
  std::atomic<int> mDroppedPageCalls{0};
};

} // namespace iplug
