#pragma once
// Our own declarations of the WebView2 interfaces the Windows web view uses:
// each interface with its IID, its direct base and every method in its true
// vtable slot (also the slots we never call, with their real signatures), the
// two records passed by value, the enums read or written, and the loader's
// entry point. Names and signatures are the runtime's own, so the SDK's
// header can take this file's place (see README.md).
//
// Every method carries its slot number (byte offset = slot x sizeof(void*))
// in VZ_WV2_SLOT, checked at compile time against its place in the
// declaration: g++ and MSVC lay a single-inheritance vtable out in
// declaration order, base first, so a method declared out of order fails
// the build instead of calling the wrong slot. No interface has a virtual
// destructor or overloaded virtual names (either would move slots).
//
// All methods are __stdcall (STDMETHODCALLTYPE) and return HRESULT. Strings
// the runtime hands out through LPWSTR* are freed with CoTaskMemFree.
// Windows only.
#ifndef _WIN32
#error "webview2/WebView2.h declares Windows COM interfaces"
#endif

#include <windows.h>

#include <eventtoken.h>
#include <oaidl.h>
#include <objidl.h>
#include <unknwn.h>

#include <cstddef>
#include <cstdint>

// --- Slot checks ------------------------------------------------------------
// VZ_WV2_OWN_SLOTS(first) opens an interface's own methods at slot `first`
// (the base's slot count); each VZ_WV2_SLOT(n) states the slot of the method
// declared after it; VZ_WV2_END_SLOTS(total) closes with the vtable's size.
// __COUNTER__ grows by one at each use, so the n-th method after the opening
// must carry first + n - 1.
#define VZ_WV2_OWN_SLOTS(first)                                                                              \
  static constexpr int kVzCounterStart = __COUNTER__ + 1;                                                    \
  static constexpr int kVzFirstOwnSlot = (first);
// Each expansion reads __COUNTER__ once, so the value read minus kVzCounterStart counts the checks
// already made in this interface. Trace for ICoreWebView2_2: the opening reads some C, stores C +
// 1, and sets first = 61. The first check reads C + 1, giving 61 + 0 == 61, and the third reads C
// + 3, giving 63, which NavigateWithWebResourceRequest must carry. Any other __COUNTER__ use
// between the opening and a check shifts every later result and fails the build. Static asserts
// and static constexpr members add no storage and no virtual functions, so the checks leave the
// vtable unchanged.
#define VZ_WV2_SLOT(n)                                                                                       \
  static_assert(kVzFirstOwnSlot + (__COUNTER__ - kVzCounterStart) == (n),                                    \
                "WebView2 method declared away from its vtable slot");
// One more counter read after the last check gives first plus the number of declared methods. For
// example, ICoreWebView2Controller opens at 3 and declares 23 methods, so the closing read gives 3
// + 23 = 26, which matches its total. ICoreWebView2Controller2 then opens at
// ICoreWebView2Controller::kVzSlotTotal, which is 26. A derived interface redeclares
// kVzCounterStart, kVzFirstOwnSlot and kVzSlotTotal, hiding the base's, so its checks count only
// its own methods while it still reads the base's total by qualified name.
#define VZ_WV2_END_SLOTS(total)                                                                              \
  static_assert(kVzFirstOwnSlot + (__COUNTER__ - kVzCounterStart) == (total), "WebView2 vtable size");       \
  static constexpr int kVzSlotTotal = (total);

namespace vz_webview2
{
// IUnknown's QueryInterface, AddRef and Release fill slots 0 to 2, so every interface deriving
// directly from IUnknown opens its own methods at 3.
constexpr int kUnknownSlots = 3; // QueryInterface, AddRef, Release
}

// --- Records and enums --------------------------------------------------------

static_assert(sizeof(BOOL) == 4, "BOOL outputs write four bytes");
// put_Bounds and SetBoundsAndZoomFactor take RECT by value, so its size is part of how those
// arguments are passed. A different size would no longer match what the runtime expects to
// receive.
static_assert(sizeof(RECT) == 16, "RECT is passed by value to put_Bounds and SetBoundsAndZoomFactor");
// Each add_ method writes one token, and the matching remove_ takes it back by value, so the
// token's size also fixes the layout of that argument.
static_assert(sizeof(EventRegistrationToken) == 8, "tokens are one signed 64-bit value");
// Every LPCWSTR and LPWSTR parameter carries 16-bit units, so a build where wchar_t is wider would
// hand the runtime strings laid out differently from what it reads.
static_assert(sizeof(wchar_t) == 2, "LPCWSTR is UTF-16");

// Colour passed by value to put_DefaultBackgroundColor, bytes in the order
// A, R, G, B (0xBBGGRRAA read as a little-endian 32-bit number).
typedef struct COREWEBVIEW2_COLOR
{
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
} COREWEBVIEW2_COLOR;
// The colour is passed whole by value, so it must be exactly four bytes. Example: A = 0xFF, R =
// 0x12, G = 0x34, B = 0x56 lies in memory as FF 12 34 56 and reads as the 32-bit number
// 0x563412FF.
static_assert(sizeof(COREWEBVIEW2_COLOR) == 4, "COREWEBVIEW2_COLOR has no padding");
static_assert(offsetof(COREWEBVIEW2_COLOR, A) == 0 && offsetof(COREWEBVIEW2_COLOR, R) == 1 &&
                  offsetof(COREWEBVIEW2_COLOR, G) == 2 && offsetof(COREWEBVIEW2_COLOR, B) == 3,
              "COREWEBVIEW2_COLOR byte order A, R, G, B");

// Read back through ICoreWebView2DownloadOperation::get_State at slot 16. The values are the
// runtime's own, so renumbering an entry would misread every state. The int base keeps the
// four-byte size asserted below.
typedef enum COREWEBVIEW2_DOWNLOAD_STATE : int
{
  COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS = 0,
  COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED = 1,
  COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED = 2
} COREWEBVIEW2_DOWNLOAD_STATE;

// Passed by value as the third argument of ICoreWebView2_3::SetVirtualHostNameToFolderMapping at
// slot 71, so the explicit values must stay as the runtime numbers them.
typedef enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND : int
{
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY = 0,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW = 1,
  COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS = 2
} COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND;

// Enums that only appear in slots we never call: 32-bit, values not needed.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int;
enum COREWEBVIEW2_WEB_ERROR_STATUS : int;
enum COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON : int;
// An opaque declaration with a fixed int base is a complete type, so these enums can appear by
// value or behind out-pointers without listing their values. CapturePreview's image format and the
// two web-resource filter methods take them by value.
enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int;
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int;
// One fully defined enum and one opaque enum are checked, covering both ways enums are declared
// here.
static_assert(sizeof(COREWEBVIEW2_DOWNLOAD_STATE) == 4 && sizeof(COREWEBVIEW2_WEB_RESOURCE_CONTEXT) == 4,
              "WebView2 enums are 32-bit");

// --- Interfaces referenced only as pointer types -------------------------------

struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2CookieManager;
struct ICoreWebView2DOMContentLoadedEventHandler;
// Returned by GetDeferral at slot 9 of the new-window args and at slot 10 of the download-starting
// args. Only pointers to this incomplete type pass through.
struct ICoreWebView2Deferral;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2EstimatedEndTimeChangedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2FrameCreatedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2TrySuspendCompletedHandler;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebResourceResponseReceivedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2ZoomFactorChangedEventHandler;

// Declared below, used in signatures before their own declaration.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2DownloadOperation;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2DownloadStartingEventArgs;

// --- Handlers (implemented by the plug-in): one own method, Invoke, slot 3 ----

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown
{
  // Passed as the last argument of CreateCoreWebView2EnvironmentWithOptions. Invoke receives the
  // creation's HRESULT alongside the environment pointer.
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* result) = 0;
  VZ_WV2_END_SLOTS(4)
};

// Passed with the parent HWND to ICoreWebView2Environment::CreateCoreWebView2Controller at slot 3.
// Invoke brings that creation's HRESULT and the controller, whose get_CoreWebView2 reaches the web
// view.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* result) = 0;
  VZ_WV2_END_SLOTS(4)
};

// Paired with ICoreWebView2::ExecuteScript at slot 29, which takes the script text and reports
// back through this Invoke.
struct ICoreWebView2ExecuteScriptCompletedHandler : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  // result: the script's value as JSON text, borrowed for the call.
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR result) = 0;
  VZ_WV2_END_SLOTS(4)
};

// Paired with AddScriptToExecuteOnDocumentCreated at slot 27. Invoke has the same parameter list
// as the ExecuteScript handler's, so in a class deriving from both interfaces one Invoke
// definition would override both. A separate object per interface keeps the two callbacks apart.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR result) = 0;
  VZ_WV2_END_SLOTS(4)
};

// Registered through add_WebMessageReceived at slot 34 of ICoreWebView2. The sender is that web
// view, and the args expose the message both as JSON and as a string.
struct ICoreWebView2WebMessageReceivedEventHandler : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
  VZ_WV2_END_SLOTS(4)
};

// Two registrations take this handler type: add_NavigationStarting at slot 7 and
// add_FrameNavigationStarting at slot 17. One implementation can therefore serve either, and
// Invoke's signature alone does not tell which of the two registrations it came through.
struct ICoreWebView2NavigationStartingEventHandler : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
  VZ_WV2_END_SLOTS(4)
};

// Shared the same way by add_NavigationCompleted at slot 15 and add_FrameNavigationCompleted at
// slot 19.
struct ICoreWebView2NavigationCompletedEventHandler : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationCompletedEventArgs* args) = 0;
  VZ_WV2_END_SLOTS(4)
};

// Registered through add_NewWindowRequested at slot 44. ICoreWebView2NewWindowRequestedEventArgs2
// extends the args with get_Name at slot 11 and is reached by QueryInterface with its IID.
struct ICoreWebView2NewWindowRequestedEventHandler : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
  VZ_WV2_END_SLOTS(4)
};

// Only ICoreWebView2_4 declares add_DownloadStarting (slot 75), so a caller holding a plain
// ICoreWebView2 must first obtain ICoreWebView2_4 through QueryInterface before registering this
// handler.
struct ICoreWebView2DownloadStartingEventHandler : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2DownloadStartingEventArgs* args) = 0;
  VZ_WV2_END_SLOTS(4)
};

// Registered on a download through ICoreWebView2DownloadOperation::add_StateChanged at slot 7. The
// sender is that download and args is a bare IUnknown, so the new state has to be read back with
// the sender's get_State.
struct ICoreWebView2StateChangedEventHandler : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* sender, IUnknown* args) = 0;
  VZ_WV2_END_SLOTS(4)
};

// Registered through add_BytesReceivedChanged at slot 3 of the download. Progress is read from the
// sender's get_BytesReceived and get_TotalBytesToReceive, both INT64.
struct ICoreWebView2BytesReceivedChangedEventHandler : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* sender, IUnknown* args) = 0;
  VZ_WV2_END_SLOTS(4)
};

// --- Environment options (implemented by the plug-in) --------------------------
// Three separate interfaces, each straight from IUnknown: one object carries
// three vtable pointers and answers QueryInterface with the matching one.

struct ICoreWebView2EnvironmentOptions : public IUnknown
{
  // Implemented by the plug-in and read by the runtime, so the roles flip. Each get_ here hands a
  // string out through LPWSTR*, and under the CoTaskMemFree rule above that string must be
  // allocated with CoTaskMemAlloc so the runtime can free it.
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  VZ_WV2_SLOT(4) virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  VZ_WV2_SLOT(5) virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  VZ_WV2_SLOT(6) virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  VZ_WV2_SLOT(7) virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  VZ_WV2_SLOT(8) virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  // BOOL is asserted to be four bytes above, so the getter writes exactly four bytes through
  // allow.
  VZ_WV2_SLOT(9)
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
  VZ_WV2_SLOT(10)
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
  VZ_WV2_END_SLOTS(11)
};

// Derives from IUnknown, not from ICoreWebView2EnvironmentOptions, so its slots restart at 3. Slot
// 3 here is get_ExclusiveUserDataFolderAccess, while slot 3 of the first options interface is
// get_AdditionalBrowserArguments, so handing out the wrong vtable pointer from QueryInterface
// would call the wrong method.
struct ICoreWebView2EnvironmentOptions2 : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) = 0;
  VZ_WV2_SLOT(4) virtual HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) = 0;
  VZ_WV2_END_SLOTS(5)
};

// Likewise restarts at 3. The object answering for all three options interfaces must return a
// distinct pointer for each IID, each pointing at its own vtable.
struct ICoreWebView2EnvironmentOptions3 : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) = 0;
  VZ_WV2_SLOT(4) virtual HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) = 0;
  VZ_WV2_END_SLOTS(5)
};

// --- Runtime objects -------------------------------------------------------------

struct ICoreWebView2Environment : public IUnknown
{
  // Received through the environment-completed handler's Invoke. Of the interfaces here, only this
  // one starts a controller, and the controller comes back through the handler passed at slot 3,
  // not through an out-pointer.
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Unlike slot 3, this method returns its result directly through the response out-pointer.
  VZ_WV2_SLOT(4)
  virtual HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) = 0;
  VZ_WV2_SLOT(5) virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0;
  VZ_WV2_SLOT(6)
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  // Takes back, by value, the token written at slot 6.
  VZ_WV2_SLOT(7)
  virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
  VZ_WV2_END_SLOTS(8)
};

struct ICoreWebView2Settings : public IUnknown
{
  // Obtained from ICoreWebView2::get_Settings at slot 3. Its nine flags alternate getter then
  // setter, so each getter sits at an odd slot from 3 to 19 with its setter at the next even slot,
  // and the total of 21 equals 3 + 18.
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;
  VZ_WV2_SLOT(4) virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
  VZ_WV2_SLOT(5) virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) = 0;
  VZ_WV2_SLOT(6) virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;
  VZ_WV2_SLOT(7)
  virtual HRESULT STDMETHODCALLTYPE
  get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) = 0;
  VZ_WV2_SLOT(8)
  virtual HRESULT STDMETHODCALLTYPE
  put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;
  VZ_WV2_SLOT(9) virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) = 0;
  VZ_WV2_SLOT(10) virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;
  VZ_WV2_SLOT(11) virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0;
  VZ_WV2_SLOT(12) virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
  VZ_WV2_SLOT(13) virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
  VZ_WV2_SLOT(14) virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  VZ_WV2_SLOT(15) virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;
  VZ_WV2_SLOT(16) virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  VZ_WV2_SLOT(17) virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;
  VZ_WV2_SLOT(18) virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  VZ_WV2_SLOT(19) virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* enabled) = 0;
  VZ_WV2_SLOT(20) virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) = 0;
  VZ_WV2_END_SLOTS(21)
};

// The base web view, reached from the controller's get_CoreWebView2. Its 58 own methods fill slots
// 3 to 60. Each event has its add_ at one slot and its remove_ at the next, for example
// add_NavigationStarting at 7 and remove_NavigationStarting at 8.
struct ICoreWebView2 : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  VZ_WV2_SLOT(4) virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  VZ_WV2_SLOT(5) virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  VZ_WV2_SLOT(6) virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;
  // Writes the registration's token through token. remove_NavigationStarting at slot 8 takes only
  // that token, so it must be kept to undo the registration.
  VZ_WV2_SLOT(7)
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(8)
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(9)
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* eventHandler,
                                                       EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(10) virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(11)
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* eventHandler,
                                                      EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(12) virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(13)
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* eventHandler,
                                                       EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(14) virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(15)
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(16)
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(17)
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(18)
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(19)
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(20)
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(21)
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(
      ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(22)
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(23)
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
      ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(24)
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(25)
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                                                      EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(26) virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
  // Reports through the handler rather than an out-pointer, and its result string is what that
  // handler's Invoke receives.
  VZ_WV2_SLOT(27)
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  VZ_WV2_SLOT(28) virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  // javaScript is an LPCWSTR in-parameter, borrowed for the call. The value comes back as JSON
  // text in the handler's Invoke.
  VZ_WV2_SLOT(29)
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  // Takes the opaque image-format enum by value and an IStream supplied by the caller, and reports
  // completion through the handler.
  VZ_WV2_SLOT(30)
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat,
                                                   IStream* imageStream,
                                                   ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;
  VZ_WV2_SLOT(31) virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // Posts JSON text, while the string form is in the next slot. On the receiving side,
  // WebMessageReceivedEventArgs offers the matching get_WebMessageAsJson and
  // TryGetWebMessageAsString.
  VZ_WV2_SLOT(32) virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
  VZ_WV2_SLOT(33) virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
  VZ_WV2_SLOT(34)
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(35)
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(36)
  virtual HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                             ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;
  VZ_WV2_SLOT(37) virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;
  VZ_WV2_SLOT(38) virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* canGoBack) = 0;
  VZ_WV2_SLOT(39) virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* canGoForward) = 0;
  VZ_WV2_SLOT(40) virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  VZ_WV2_SLOT(41) virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  VZ_WV2_SLOT(42)
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
      LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;
  VZ_WV2_SLOT(43) virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  VZ_WV2_SLOT(44)
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(45)
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(46)
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
      ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(47)
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(48) virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  // object is a VARIANT, which oaidl.h declares.
  VZ_WV2_SLOT(49) virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
  VZ_WV2_SLOT(50) virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  VZ_WV2_SLOT(51) virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  VZ_WV2_SLOT(52)
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler,
      EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(53)
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(54)
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;
  VZ_WV2_SLOT(55)
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(56)
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  // resourceContext uses the opaque enum passed by value. It has no declared enumerators, so a
  // caller can only supply a value by cast.
  VZ_WV2_SLOT(57)
  virtual HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  VZ_WV2_SLOT(58)
  virtual HRESULT STDMETHODCALLTYPE
  RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  VZ_WV2_SLOT(59)
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
      ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(60)
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;
  VZ_WV2_END_SLOTS(61)
};

// Extends ICoreWebView2 by inheritance, so its vtable is the base's 61 slots followed by its own
// from 61, and a pointer to it can call every base method too. It is obtained by QueryInterface
// with the IID attached below.
struct ICoreWebView2_2 : public ICoreWebView2
{
  VZ_WV2_OWN_SLOTS(ICoreWebView2::kVzSlotTotal)
  VZ_WV2_SLOT(61)
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(
      ICoreWebView2WebResourceResponseReceivedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(62)
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(63)
  virtual HRESULT STDMETHODCALLTYPE
  NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest* request) = 0;
  VZ_WV2_SLOT(64)
  virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(
      ICoreWebView2DOMContentLoadedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(65) virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(66)
  virtual HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager** cookieManager) = 0;
  VZ_WV2_SLOT(67)
  virtual HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) = 0;
  VZ_WV2_END_SLOTS(68)
};

// Continues at 68, after ICoreWebView2_2's 68 slots.
struct ICoreWebView2_3 : public ICoreWebView2_2
{
  VZ_WV2_OWN_SLOTS(ICoreWebView2_2::kVzSlotTotal)
  VZ_WV2_SLOT(68)
  virtual HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler* handler) = 0;
  // Not the same method as ICoreWebView2DownloadOperation::Resume at slot 20: they share a name
  // but belong to different interfaces and slots.
  VZ_WV2_SLOT(69) virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
  VZ_WV2_SLOT(70) virtual HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* isSuspended) = 0;
  // accessKind takes one of the three values declared above. hostName and folderPath are
  // in-parameters borrowed for the call.
  VZ_WV2_SLOT(71)
  virtual HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(
      LPCWSTR hostName, LPCWSTR folderPath, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) = 0;
  VZ_WV2_SLOT(72) virtual HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR hostName) = 0;
  VZ_WV2_END_SLOTS(73)
};

// Continues at 73. add_DownloadStarting at 75 is the way in to the download interfaces further
// down.
struct ICoreWebView2_4 : public ICoreWebView2_3
{
  VZ_WV2_OWN_SLOTS(ICoreWebView2_3::kVzSlotTotal)
  VZ_WV2_SLOT(73)
  virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* eventHandler,
                                                     EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(74) virtual HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(75)
  virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(
      ICoreWebView2DownloadStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(76) virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) = 0;
  VZ_WV2_END_SLOTS(77)
};

// Received through the controller-completed handler. Its 23 own methods fill slots 3 to 25, and
// the last of them, get_CoreWebView2, leads to the web view.
struct ICoreWebView2Controller : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;
  VZ_WV2_SLOT(4) virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
  VZ_WV2_SLOT(5) virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // Takes RECT by value, whose 16-byte size is asserted above.
  VZ_WV2_SLOT(6) virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  VZ_WV2_SLOT(7) virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;
  VZ_WV2_SLOT(8) virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;
  VZ_WV2_SLOT(9)
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(
      ICoreWebView2ZoomFactorChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(10)
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
  // Takes a RECT and a double by value in one call, instead of separate calls to put_Bounds and
  // put_ZoomFactor.
  VZ_WV2_SLOT(11)
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;
  VZ_WV2_SLOT(12) virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  VZ_WV2_SLOT(13)
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(
      ICoreWebView2MoveFocusRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(14)
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(15)
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* eventHandler,
                                                 EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(16) virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(17)
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* eventHandler,
                                                  EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(18) virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(19)
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(20)
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(21) virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;
  VZ_WV2_SLOT(22) virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;
  VZ_WV2_SLOT(23) virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  VZ_WV2_SLOT(24) virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  VZ_WV2_SLOT(25) virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
  VZ_WV2_END_SLOTS(26)
};

// Continues at 26 with the background colour pair.
struct ICoreWebView2Controller2 : public ICoreWebView2Controller
{
  VZ_WV2_OWN_SLOTS(ICoreWebView2Controller::kVzSlotTotal)
  VZ_WV2_SLOT(26) virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) = 0;
  // COREWEBVIEW2_COLOR goes by value as one four-byte record with bytes in the order A, R, G, B.
  VZ_WV2_SLOT(27) virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) = 0;
  VZ_WV2_END_SLOTS(28)
};

// --- Event arguments (implemented by the runtime) --------------------------------

struct ICoreWebView2WebMessageReceivedEventArgs : public IUnknown
{
  // Handed to the web-message handler's Invoke. The JSON form and the string form come through
  // separate getters, matching the two post methods at slots 32 and 33 of ICoreWebView2.
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) = 0;
  VZ_WV2_SLOT(4) virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) = 0;
  VZ_WV2_SLOT(5) virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) = 0;
  VZ_WV2_END_SLOTS(6)
};

// Handed to the navigation-starting handler for both top-level and frame registrations.
// get_NavigationId writes a UINT64, the same type as in the completed args, so a start and a
// completion can be compared by that value.
struct ICoreWebView2NavigationStartingEventArgs : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  VZ_WV2_SLOT(4) virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  VZ_WV2_SLOT(5) virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;
  VZ_WV2_SLOT(6)
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** requestHeaders) = 0;
  // get_Cancel and put_Cancel sit at 7 and 8, after the request-headers getter, whose interface is
  // incomplete here and only passes through as a pointer.
  VZ_WV2_SLOT(7) virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  VZ_WV2_SLOT(8) virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  VZ_WV2_SLOT(9) virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;
  VZ_WV2_END_SLOTS(10)
};

// get_WebErrorStatus writes through a pointer to the opaque enum, four bytes by the assertion
// above. Its values are not declared here.
struct ICoreWebView2NavigationCompletedEventArgs : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* isSuccess) = 0;
  VZ_WV2_SLOT(4)
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) = 0;
  VZ_WV2_SLOT(5) virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;
  VZ_WV2_END_SLOTS(6)
};

// put_NewWindow takes a web view supplied by the handler. GetDeferral at 9 and get_WindowFeatures
// at 10 hand out pointers to incomplete types, which only pass through.
struct ICoreWebView2NewWindowRequestedEventArgs : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3) virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  // put_ before get_ for NewWindow and Handled: the runtime's own order.
  VZ_WV2_SLOT(4) virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* newWindow) = 0;
  VZ_WV2_SLOT(5) virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** newWindow) = 0;
  VZ_WV2_SLOT(6) virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  VZ_WV2_SLOT(7) virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  VZ_WV2_SLOT(8) virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  VZ_WV2_SLOT(9) virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  VZ_WV2_SLOT(10)
  virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) = 0;
  VZ_WV2_END_SLOTS(11)
};

// Continues at 11 with get_Name and is reached from the base args by QueryInterface.
struct ICoreWebView2NewWindowRequestedEventArgs2 : public ICoreWebView2NewWindowRequestedEventArgs
{
  VZ_WV2_OWN_SLOTS(ICoreWebView2NewWindowRequestedEventArgs::kVzSlotTotal)
  VZ_WV2_SLOT(11) virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) = 0;
  VZ_WV2_END_SLOTS(12)
};

// Handed to the download-starting handler. get_DownloadOperation yields the operation on which
// state and progress handlers are added. The remaining slots are get/put pairs for Cancel,
// ResultFilePath and Handled, plus GetDeferral at 10.
struct ICoreWebView2DownloadStartingEventArgs : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE
  get_DownloadOperation(ICoreWebView2DownloadOperation** downloadOperation) = 0;
  VZ_WV2_SLOT(4) virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  VZ_WV2_SLOT(5) virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  VZ_WV2_SLOT(6) virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* resultFilePath) = 0;
  VZ_WV2_SLOT(7) virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR resultFilePath) = 0;
  VZ_WV2_SLOT(8) virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  VZ_WV2_SLOT(9) virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  VZ_WV2_SLOT(10) virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
  VZ_WV2_END_SLOTS(11)
};

// Three events occupy slots 3 to 8 as add/remove pairs, followed by read-only getters at 9 to 17.
// Cancel, Pause and Resume come at 18 to 20, and get_CanResume at 21.
struct ICoreWebView2DownloadOperation : public IUnknown
{
  VZ_WV2_OWN_SLOTS(vz_webview2::kUnknownSlots)
  VZ_WV2_SLOT(3)
  virtual HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(
      ICoreWebView2BytesReceivedChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(4)
  virtual HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(5)
  virtual HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(
      ICoreWebView2EstimatedEndTimeChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(6)
  virtual HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(7)
  virtual HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* eventHandler,
                                                     EventRegistrationToken* token) = 0;
  VZ_WV2_SLOT(8) virtual HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) = 0;
  VZ_WV2_SLOT(9) virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  VZ_WV2_SLOT(10) virtual HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* contentDisposition) = 0;
  VZ_WV2_SLOT(11) virtual HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* mimeType) = 0;
  // Byte counts are INT64, so both this getter and get_BytesReceived write eight bytes.
  VZ_WV2_SLOT(12) virtual HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* totalBytesToReceive) = 0;
  VZ_WV2_SLOT(13) virtual HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* bytesReceived) = 0;
  // The estimated end time arrives as a string rather than a number and is freed like every other
  // LPWSTR output.
  VZ_WV2_SLOT(14) virtual HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR* estimatedEndTime) = 0;
  VZ_WV2_SLOT(15) virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* resultFilePath) = 0;
  // Writes one of the three download states declared above, which is how a StateChanged handler
  // learns the new state.
  VZ_WV2_SLOT(16) virtual HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* downloadState) = 0;
  // Writes through a pointer to an opaque enum whose values are not declared here.
  VZ_WV2_SLOT(17)
  virtual HRESULT STDMETHODCALLTYPE
  get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* interruptReason) = 0;
  VZ_WV2_SLOT(18) virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  VZ_WV2_SLOT(19) virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  VZ_WV2_SLOT(20) virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
  VZ_WV2_SLOT(21) virtual HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* canResume) = 0;
  VZ_WV2_END_SLOTS(22)
};

// --- IIDs ---------------------------------------------------------------------------
// Attached to the types for __uuidof and IID_PPV_ARGS (mingw-w64's form).

__CRT_UUID_DECL(ICoreWebView2, 0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e)
__CRT_UUID_DECL(ICoreWebView2_2, 0x9e8f0cf8, 0xe670, 0x4b5e, 0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c)
__CRT_UUID_DECL(ICoreWebView2_3, 0xa0d6df20, 0x3b92, 0x416d, 0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57)
__CRT_UUID_DECL(ICoreWebView2_4, 0x20d02d59, 0x6df2, 0x42dc, 0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02)
__CRT_UUID_DECL(ICoreWebView2Controller, 0x4d00c0d1, 0x9434, 0x4eb6, 0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33,
                0x4f)
__CRT_UUID_DECL(ICoreWebView2Controller2, 0xc979903e, 0xd4ca, 0x4228, 0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9,
                0x6e, 0xab)
__CRT_UUID_DECL(ICoreWebView2Environment, 0xb96d755e, 0x0319, 0x4e92, 0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46,
                0xa1, 0xfc)
__CRT_UUID_DECL(ICoreWebView2EnvironmentOptions, 0x2fde08a8, 0x1e9a, 0x4766, 0x8c, 0x05, 0x95, 0xa9, 0xce,
                0xb9, 0xd1, 0xc5)
__CRT_UUID_DECL(ICoreWebView2EnvironmentOptions2, 0xff85c98a, 0x1ba7, 0x4a6b, 0x90, 0xc8, 0x2b, 0x75, 0x2c,
                0x89, 0xe9, 0xe2)
__CRT_UUID_DECL(ICoreWebView2EnvironmentOptions3, 0x4a5c436e, 0xa9e3, 0x4a2e, 0x89, 0xc3, 0x91, 0x0d, 0x35,
                0x13, 0xf5, 0xcc)
__CRT_UUID_DECL(ICoreWebView2Settings, 0xe562e4f0, 0xd7fa, 0x43ac, 0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f,
                0x00)
__CRT_UUID_DECL(ICoreWebView2WebMessageReceivedEventArgs, 0x0f99a40c, 0xe962, 0x4207, 0x9e, 0x92, 0xe3, 0xd5,
                0x42, 0xef, 0xf8, 0x49)
__CRT_UUID_DECL(ICoreWebView2NavigationStartingEventArgs, 0x5b495469, 0xe119, 0x438a, 0x9b, 0x18, 0x76, 0x04,
                0xf2, 0x5f, 0x2e, 0x49)
__CRT_UUID_DECL(ICoreWebView2NavigationCompletedEventArgs, 0x30d68b7d, 0x20d9, 0x4752, 0xa9, 0xca, 0xec, 0x84,
                0x48, 0xfb, 0xb5, 0xc1)
__CRT_UUID_DECL(ICoreWebView2NewWindowRequestedEventArgs, 0x34acb11c, 0xfc37, 0x4418, 0x91, 0x32, 0xf9, 0xc2,
                0x1d, 0x1e, 0xaf, 0xb9)
__CRT_UUID_DECL(ICoreWebView2NewWindowRequestedEventArgs2, 0xbbc7baed, 0x74c6, 0x4c92, 0xb6, 0x3a, 0x7f, 0x5a,
                0xea, 0xe0, 0x3d, 0xe3)
__CRT_UUID_DECL(ICoreWebView2DownloadStartingEventArgs, 0xe99bbe21, 0x43e9, 0x4544, 0xa7, 0x32, 0x28, 0x27,
                0x64, 0xea, 0xfa, 0x60)
__CRT_UUID_DECL(ICoreWebView2DownloadOperation, 0x3d6b6cf2, 0xafe1, 0x44c7, 0xa9, 0x95, 0xc6, 0x51, 0x17,
                0x71, 0x43, 0x36)
__CRT_UUID_DECL(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6,
                0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d)
__CRT_UUID_DECL(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0x6c4819f3, 0xc9b7, 0x4260, 0x81,
                0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c)
__CRT_UUID_DECL(ICoreWebView2ExecuteScriptCompletedHandler, 0x49511172, 0xcc67, 0x4bca, 0x99, 0x23, 0x13,
                0x71, 0x12, 0xf4, 0xc4, 0xcc)
__CRT_UUID_DECL(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, 0xb99369f3, 0x9b11, 0x47b5,
                0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17)
__CRT_UUID_DECL(ICoreWebView2WebMessageReceivedEventHandler, 0x57213f19, 0x00e6, 0x49fa, 0x8e, 0x07, 0x89,
                0x8e, 0xa0, 0x1e, 0xcb, 0xd2)
__CRT_UUID_DECL(ICoreWebView2NavigationStartingEventHandler, 0x9adbe429, 0xf36d, 0x432b, 0x9d, 0xdc, 0xf8,
                0x88, 0x1f, 0xbd, 0x76, 0xe3)
__CRT_UUID_DECL(ICoreWebView2NavigationCompletedEventHandler, 0xd33a35bf, 0x1c49, 0x4f98, 0x93, 0xab, 0x00,
                0x6e, 0x05, 0x33, 0xfe, 0x1c)
__CRT_UUID_DECL(ICoreWebView2NewWindowRequestedEventHandler, 0xd4c185fe, 0xc81c, 0x4989, 0x97, 0xaf, 0x2d,
                0x3f, 0xa7, 0xab, 0x56, 0x51)
__CRT_UUID_DECL(ICoreWebView2DownloadStartingEventHandler, 0xefedc989, 0xc396, 0x41ca, 0x83, 0xf7, 0x07, 0xf8,
                0x45, 0xa5, 0x57, 0x24)
__CRT_UUID_DECL(ICoreWebView2StateChangedEventHandler, 0x81336594, 0x7ede, 0x4ba9, 0xbf, 0x71, 0xac, 0xf0,
                0xa9, 0x5b, 0x58, 0xdd)
__CRT_UUID_DECL(ICoreWebView2BytesReceivedChangedEventHandler, 0x828e8ab6, 0xd94c, 0x4264, 0x9c, 0xef, 0x52,
                0x17, 0x17, 0x0d, 0x62, 0x51)

// --- The loader's entry point -------------------------------------------------------
// Exported undecorated by WebView2Loader.dll. Starts creating an environment
// on the calling (single-threaded apartment) thread; the environment arrives
// later through environmentCreatedHandler, dispatched by that thread's
// message loop. A null browserExecutableFolder means the installed runtime.
extern "C" HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
