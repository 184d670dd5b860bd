#pragma once
// The small COM objects the Windows web view hands to the WebView2 runtime,
// and how it reaches the runtime:
// - ComRef<T>: one owned reference, released when replaced or cleared.
// - WebViewSession: what every handler of one opening of the web view
//   holds. Closing the editor (or destroying the web view) cuts it, so a
//   handler called after that calls nobody.
// - MakeHandler<I>(fn): a handler object for handler interface I that runs
//   fn; nothing fn throws reaches the runtime, and Invoke always answers
//   S_OK.
// - EnvironmentOptions: the environment-options object (three interfaces,
//   each straight from IUnknown, on one object).
// - LoadEnvironmentFactory: CreateCoreWebView2EnvironmentWithOptions from
//   WebView2Loader.dll in the plug-in's own folder.
// Everything here runs on the UI thread, except the reference counts.
#include "CallbackGuard.h"

#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace iplug
{

class IWebViewImpl;

template <class T> class ComRef
{
public:
  ComRef() = default;
  // Takes a reference of its own on `object`.
  explicit ComRef(T* object) : mObject(object)
  {
    if (mObject)
      mObject->AddRef();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept
  {
    if (this != &other)
    {
      Reset();
      mObject = std::exchange(other.mObject, nullptr);
    }
    return *this;
  }
  ~ComRef() { Reset(); }

  // Stores `object` with a reference of its own and releases the one held.
  void Set(T* object)
  {
    if (object)
      object->AddRef();
    T* old = std::exchange(mObject, object);
    if (old)
      old->Release();
  }
  void Reset() { Set(nullptr); }
  // For out-parameters that hand over a reference: the held one is released
  // first.
  T** Receive()
  {
    Reset();
    return &mObject;
  }
  template <class Q> ComRef<Q> Query() const
  {
    ComRef<Q> other;
    if (mObject)
      mObject->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(other.Receive()));
    return other;
  }
  T* Get() const { return mObject; }
  T* operator->() const { return mObject; }
  explicit operator bool() const { return mObject != nullptr; }

private:
  T* mObject = nullptr;
};

// The link between the handlers of one opening and the web view. [UI thread]
struct WebViewSession
{
  IWebViewImpl* impl = nullptr;
};
using SessionLink = std::shared_ptr<WebViewSession>;

// Handler and options objects alive, for tests that look for leaks.
int LiveWebViewHandlerObjects();
void CountHandlerObject(int delta);

// A handler object: Interface has exactly one own method, Invoke(Args...).
template <class Interface, class... Args> class Handler final : public Interface
{
public:
  template <class F> Handler(const char* context, F&& fn) : mContext(context), mFn(std::forward<F>(fn))
  {
    CountHandlerObject(1);
  }
  ~Handler() { CountHandlerObject(-1); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
  {
    if (!out)
      return E_POINTER;
    if (IsEqualIID(iid, __uuidof(Interface)) || IsEqualIID(iid, __uuidof(IUnknown)))
    {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++mRefs; }
  ULONG STDMETHODCALLTYPE Release() override
  {
    const ULONG left = --mRefs;
    if (left == 0)
      delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override
  {
    RunCatching(mContext, [&] { mFn(args...); });
    return S_OK;
  }

private:
  std::atomic<ULONG> mRefs{1};
  const char* mContext;
  std::function<void(Args...)> mFn;
};

// The handler interfaces and what their Invoke takes.
template <class Interface> struct HandlerTraits;
#define VZ_WEBVIEW_HANDLER(Interface, ...)                                                                   \
  template <> struct HandlerTraits<Interface>                                                                \
  {                                                                                                          \
    using Type = Handler<Interface, __VA_ARGS__>;                                                            \
  };
VZ_WEBVIEW_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                   ICoreWebView2Environment*)
VZ_WEBVIEW_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                   ICoreWebView2Controller*)
VZ_WEBVIEW_HANDLER(ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR)
VZ_WEBVIEW_HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR)
VZ_WEBVIEW_HANDLER(ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                   ICoreWebView2WebMessageReceivedEventArgs*)
VZ_WEBVIEW_HANDLER(ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                   ICoreWebView2NavigationStartingEventArgs*)
VZ_WEBVIEW_HANDLER(ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                   ICoreWebView2NavigationCompletedEventArgs*)
VZ_WEBVIEW_HANDLER(ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                   ICoreWebView2NewWindowRequestedEventArgs*)
VZ_WEBVIEW_HANDLER(ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                   ICoreWebView2DownloadStartingEventArgs*)
VZ_WEBVIEW_HANDLER(ICoreWebView2StateChangedEventHandler, ICoreWebView2DownloadOperation*, IUnknown*)
VZ_WEBVIEW_HANDLER(ICoreWebView2BytesReceivedChangedEventHandler, ICoreWebView2DownloadOperation*, IUnknown*)
#undef VZ_WEBVIEW_HANDLER

// A new handler object with one reference, which the caller releases once the
// runtime has it (ComRef takes care of that).
template <class Interface, class F> ComRef<Interface> MakeHandler(const char* context, F&& fn)
{
  ComRef<Interface> ref;
  *ref.Receive() = new typename HandlerTraits<Interface>::Type(context, std::forward<F>(fn));
  return ref;
}

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions2,
                                 public ICoreWebView2EnvironmentOptions3
{
public:
  // The runtime version this layer's interfaces match.
  static constexpr const wchar_t* kTargetCompatibleBrowserVersion = L"110.0.1587.40";

  EnvironmentOptions();
  ~EnvironmentOptions();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;
  HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) override;

private:
  struct Text
  {
    bool set = false;
    std::wstring value;
  };
  static HRESULT Hand(const Text& text, LPWSTR* out);
  static void Store(Text& text, LPCWSTR value);

  std::atomic<ULONG> mRefs{1};
  Text mArguments;
  Text mLanguage;
  Text mTargetVersion;
  BOOL mSingleSignOn = FALSE;
  BOOL mExclusiveFolder = FALSE;
  BOOL mCustomCrashReporting = FALSE;
};

using CreateEnvironmentFunc =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// CreateCoreWebView2EnvironmentWithOptions of WebView2Loader.dll, loaded by
// its full path from the folder of the module this code is linked into (the
// plug-in, or a test program), never from the host's search path. Null when
// the file is missing or lacks the export. The library stays loaded for the
// rest of the process. [UI thread]
CreateEnvironmentFunc LoadEnvironmentFactory();

// The folder of the module this code is linked into, with a trailing
// backslash; empty when it cannot be read.
std::wstring OwnModuleFolder();

} // namespace iplug
