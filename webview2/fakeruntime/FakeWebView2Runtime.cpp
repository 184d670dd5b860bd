// The fake WebView2 runtime (see FakeWebView2Runtime.h). Its objects are
// plain records whose first member points at a table of functions laid out
// slot by slot from the facts sheet; unused slots hold thunks that log
// "unexpected slot N". The code under test is called through slot numbers
// as well, never through our C++ declarations.
#define VZ_FAKE_WEBVIEW2_BUILD 1
#include "FakeWebView2Runtime.h"

#include <eventtoken.h>
#include <objbase.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// --- Identifiers, from the facts sheet ---------------------------------------------

struct NamedIid
{
  GUID iid;
  const char* name;
};

constexpr GUID kUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kCore = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
constexpr GUID kCore2 = {0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
constexpr GUID kCore3 = {0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
constexpr GUID kCore4 = {0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
constexpr GUID kController = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
constexpr GUID kController2 = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
constexpr GUID kEnvironment = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
constexpr GUID kOptions = {0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
constexpr GUID kOptions2 = {0xff85c98a, 0x1ba7, 0x4a6b, {0x90, 0xc8, 0x2b, 0x75, 0x2c, 0x89, 0xe9, 0xe2}};
constexpr GUID kOptions3 = {0x4a5c436e, 0xa9e3, 0x4a2e, {0x89, 0xc3, 0x91, 0x0d, 0x35, 0x13, 0xf5, 0xcc}};
constexpr GUID kSettings = {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
constexpr GUID kWebMessageArgs = {
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
constexpr GUID kNavStartingArgs = {
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
constexpr GUID kNavCompletedArgs = {
    0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
constexpr GUID kNewWindowArgs = {
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
constexpr GUID kNewWindowArgs2 = {
    0xbbc7baed, 0x74c6, 0x4c92, {0xb6, 0x3a, 0x7f, 0x5a, 0xea, 0xe0, 0x3d, 0xe3}};
constexpr GUID kDownloadStartingArgs = {
    0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
constexpr GUID kDownloadOperation = {
    0x3d6b6cf2, 0xafe1, 0x44c7, {0xa9, 0x95, 0xc6, 0x51, 0x17, 0x71, 0x43, 0x36}};
constexpr GUID kEnvironmentHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
constexpr GUID kControllerHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
constexpr GUID kExecuteScriptHandler = {
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
constexpr GUID kAddScriptHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
constexpr GUID kWebMessageHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
constexpr GUID kNavStartingHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
constexpr GUID kNavCompletedHandler = {
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
constexpr GUID kNewWindowHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
constexpr GUID kDownloadStartingHandler = {
    0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
constexpr GUID kStateChangedHandler = {
    0x81336594, 0x7ede, 0x4ba9, {0xbf, 0x71, 0xac, 0xf0, 0xa9, 0x5b, 0x58, 0xdd}};
constexpr GUID kBytesReceivedHandler = {
    0x828e8ab6, 0xd94c, 0x4264, {0x9c, 0xef, 0x52, 0x17, 0x17, 0x0d, 0x62, 0x51}};
// Asked of the options object, which must refuse it: no interface of ours.
constexpr GUID kNotImplemented = {
    0x0badc0de, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// IidName searches this table first, so every IID listed here is logged by its name, and any other
// IID is logged as braced hex. Event handler IIDs are absent, so a failed handler check logs them
// in hex.
const NamedIid kKnownIids[] = {
    {kUnknown, "IUnknown"},
    {kCore, "ICoreWebView2"},
    {kCore2, "ICoreWebView2_2"},
    {kCore3, "ICoreWebView2_3"},
    {kCore4, "ICoreWebView2_4"},
    {kController, "ICoreWebView2Controller"},
    {kController2, "ICoreWebView2Controller2"},
    {kEnvironment, "ICoreWebView2Environment"},
    {kOptions, "ICoreWebView2EnvironmentOptions"},
    {kOptions2, "ICoreWebView2EnvironmentOptions2"},
    {kOptions3, "ICoreWebView2EnvironmentOptions3"},
    {kSettings, "ICoreWebView2Settings"},
    {kWebMessageArgs, "ICoreWebView2WebMessageReceivedEventArgs"},
    {kNavStartingArgs, "ICoreWebView2NavigationStartingEventArgs"},
    {kNavCompletedArgs, "ICoreWebView2NavigationCompletedEventArgs"},
    {kNewWindowArgs, "ICoreWebView2NewWindowRequestedEventArgs"},
    {kNewWindowArgs2, "ICoreWebView2NewWindowRequestedEventArgs2"},
    {kDownloadStartingArgs, "ICoreWebView2DownloadStartingEventArgs"},
    {kDownloadOperation, "ICoreWebView2DownloadOperation"},
};

// Compares the four GUID fields one by one, with no dependency on struct padding. Data4's eight
// bytes are compared as a range.
bool SameIid(const GUID& a, const GUID& b)
{
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::equal(std::begin(a.Data4), std::end(a.Data4), std::begin(b.Data4));
}

std::string IidName(const GUID& iid)
{
  for (const NamedIid& known : kKnownIids)
    if (SameIid(known.iid, iid))
      return known.name;
  // The braced form has 38 characters plus the terminator, so 64 bytes is always enough for the
  // snprintf below.
  char text[64];
  std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                static_cast<unsigned long>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1],
                iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
  return text;
}

// --- Log, configuration, counters -------------------------------------------------

std::string gLog;
// FakeWebView2_Log hands out a pointer into this copy rather than into gLog, so later Log calls
// that grow gLog do not move the text the caller is reading. The pointer stays valid until the
// next FakeWebView2_Log call.
std::string gLogCopy;
FakeWebView2Config gConfig = FakeWebView2DefaultConfig();
// Counts fake objects created by NewObj and not yet destroyed: incremented in NewObj, decremented
// in ReleaseObj just before destroy runs.
int gLive = 0;
// Counts references taken by HoldHandler and not yet given back by DropHandler, for
// FakeWebView2_HeldHandlers.
int gHeld = 0;
// Source of event registration tokens, shared by every object and event kind, so no two live
// registrations share a token. FakeWebView2_Reset sets it back to 1.
int64_t gNextToken = 1;
// Last download number handed out; the first StartDownload after a reset gets number 1.
int gNextDownload = 0;

// The format attribute lets the compiler check each Log call's arguments against its printf format
// string.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
  // A formatted line longer than 8191 bytes is cut by vsnprintf, which still writes a terminator,
  // so gLog never receives an unterminated buffer.
  char line[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  gLog += line;
  gLog += '\n';
}

std::string Utf8(const wchar_t* text)
{
  if (!text || !text[0])
    return {};
  // With length -1 the call counts the terminator, so for L"ab" n is 3. A result of 0 (failure) or
  // 1 (empty text) both give an empty string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1)
    return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  // Drops the terminator the conversion wrote; for L"ab" the string shrinks from 3 to 2 bytes.
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// A text for the log: null, or the UTF-8 text quoted with \ and " escaped;
// texts longer than 4096 bytes are cut and followed by their length.
std::string Quote(const wchar_t* text)
{
  if (!text)
    return "null";
  const std::string utf8 = Utf8(text);
  std::string out = "\"";
  // Only the first 4096 bytes are shown. A 5000-byte text logs 4096 characters, the closing quote,
  // then ...(5000 bytes).
  const size_t shown = utf8.size() > 4096 ? 4096 : utf8.size();
  for (size_t i = 0; i < shown; ++i)
  {
    if (utf8[i] == '\\' || utf8[i] == '"')
      out += '\\';
    out += utf8[i];
  }
  out += '"';
  if (shown < utf8.size())
    out += "...(" + std::to_string(utf8.size()) + " bytes)";
  return out;
}

LPWSTR CoTaskCopy(const std::wstring& text)
{
  // Counts the terminator too, so an empty wstring still gets a two-byte allocation holding L"".
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  // The caller owns the copy and frees it with CoTaskMemFree, as TakeText does. A failed
  // allocation returns null, and no copy is made.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy)
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

// --- Calling the code under test by slot number -----------------------------------

template <class R, class... A> R CallSlot(void* object, int slot, A... args)
{
  using Fn = R(STDMETHODCALLTYPE*)(void*, A...);
  // The first word of any COM object points at its function table. The slot's function is then
  // called with the object itself as the first argument.
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<Fn>(table[slot])(object, args...);
}

HRESULT QueryOf(void* object, const GUID& iid, void** out)
{
  // Slot 0 of every COM table is QueryInterface, slot 1 AddRef and slot 2 Release; the three
  // helpers rely on that fixed order.
  return CallSlot<HRESULT>(object, 0, &iid, out);
}
void AddRefOf(void* object)
{
  CallSlot<ULONG>(object, 1);
}
void ReleaseOf(void* object)
{
  CallSlot<ULONG>(object, 2);
}

// Takes a reference on a handler of the code under test, after checking that
// it answers its interface's IID (and IUnknown) with itself.
void* HoldHandler(void* handler, const GUID& iid)
{
  if (!handler)
  {
    Log("ERROR: null %s", IidName(iid).c_str());
    return nullptr;
  }
  // Both the handler's own IID and IUnknown must hand back the very same pointer. A mismatch is
  // only logged, and the handler is still held.
  for (const GUID* asked : {&iid, &kUnknown})
  {
    void* answer = nullptr;
    const HRESULT hr = QueryOf(handler, *asked, &answer);
    if (FAILED(hr) || answer != handler)
      Log("ERROR: handler does not answer %s", IidName(*asked).c_str());
    // The reference that a successful QueryInterface added is given back at once; only the AddRef
    // below is kept for the registration.
    if (answer)
      ReleaseOf(answer);
  }
  // This is the reference DropHandler later releases; gHeld follows the pair so a test can see
  // handlers that were never let go.
  AddRefOf(handler);
  ++gHeld;
  return handler;
}

void DropHandler(void* handler)
{
  // Null is ignored, so registrations made with a null handler can be dropped without a check.
  if (!handler)
    return;
  ReleaseOf(handler);
  --gHeld;
}

template <class... A> void InvokeHandler(void* handler, A... args)
{
  // Slot 3 is the first method after IUnknown's three, the Invoke of every handler interface. Any
  // result other than S_OK, including S_FALSE, is logged as an error.
  const HRESULT hr = CallSlot<HRESULT>(handler, 3, args...);
  if (hr != S_OK)
    Log("ERROR: handler returned 0x%08lx", static_cast<unsigned long>(hr));
}

// --- Fake objects --------------------------------------------------------------------

struct FakeObj
{
  // CallSlot and the code under test read the function table from the object's first word, so no
  // member may come before this pointer.
  void* const* vtable; // must stay first
  // Starts at 1: the reference of whoever created the object, released with ReleaseObj once it is
  // handed on or no longer needed.
  LONG refs = 1;
  const char* name = "";
  // Set by NewObj to delete the right derived type. Cores, controllers, downloads and event
  // arguments replace it to release what they hold first.
  void (*destroy)(FakeObj*) = nullptr;
  // QueryInterface answers IUnknown always and each IID listed here; the name is used only in
  // logs.
  std::vector<std::pair<GUID, const char*>> answers; // besides IUnknown
  // Set on cores and controllers by Close; closed controllers refuse most calls and closed cores
  // stop getting events.
  bool closed = false;
};

void AddRefObj(FakeObj* object)
{
  ++object->refs;
}

void ReleaseObj(FakeObj* object)
{
  // Tolerates null, which several destroy functions and deliveries rely on when a pointer was
  // never set.
  if (object && --object->refs == 0)
  {
    // gLive drops before destroy runs, so objects released from within destroy are counted in the
    // right order.
    --gLive;
    object->destroy(object);
  }
}

template <class T> T* NewObj(void* const* vtable, const char* name)
{
  // The object starts with one reference (see FakeObj::refs), owned by the caller.
  T* object = new T();
  object->vtable = vtable;
  object->name = name;
  // A capture-free lambda converts to the plain function pointer destroy needs. Deleting as T runs
  // the destructors of the derived type's members, such as its strings and vectors.
  object->destroy = [](FakeObj* o) { delete static_cast<T*>(o); };
  ++gLive;
  return object;
}

HRESULT STDMETHODCALLTYPE ObjQueryInterface(FakeObj* self, const GUID* iid, void** out)
{
  if (!out)
    return E_POINTER;
  *out = nullptr;
  // The name is computed before the search so the log shows what was asked even when the answer is
  // E_NOINTERFACE.
  const std::string asked = IidName(*iid);
  bool found = SameIid(*iid, kUnknown);
  for (const auto& answer : self->answers)
    found = found || SameIid(answer.first, *iid);
  Log("%s.QueryInterface(%s)%s", self->name, asked.c_str(), found ? "" : " -> E_NOINTERFACE");
  if (!found)
    return E_NOINTERFACE;
  // Every interface is answered with the same pointer, so the identity checks made by the code
  // under test pass for these fakes.
  AddRefObj(self);
  *out = self;
  return S_OK;
}

ULONG STDMETHODCALLTYPE ObjAddRef(FakeObj* self)
{
  AddRefObj(self);
  return static_cast<ULONG>(self->refs);
}

ULONG STDMETHODCALLTYPE ObjRelease(FakeObj* self)
{
  // The count is read before the release because the release may destroy self, after which its
  // fields must not be touched.
  const LONG left = self->refs - 1;
  ReleaseObj(self);
  return static_cast<ULONG>(left);
}

// One instance per slot number, so the log names the slot that was called. It returns E_NOTIMPL
// whatever arguments the caller passed.
template <size_t Slot> HRESULT STDMETHODCALLTYPE UnexpectedSlot(FakeObj* self)
{
  Log("ERROR: %s: unexpected slot %d", self->name, static_cast<int>(Slot));
  return E_NOTIMPL;
}

// Large enough for the highest slot any table fills here (76, on the core web view); every slot
// past the filled ones logs as unexpected.
constexpr size_t kMaxSlots = 77;
template <size_t... I> std::array<void*, kMaxSlots> MakeUnexpectedSlots(std::index_sequence<I...>)
{
  // The index pack expands to one thunk per slot: slot 0 gets UnexpectedSlot<0>, slot 1 gets
  // UnexpectedSlot<1>, and so on up to 76.
  return {{reinterpret_cast<void*>(&UnexpectedSlot<I>)...}};
}

// Casts a typed method to the untyped slot entry; the caller through CallSlot or the code under
// test must use the matching signature.
template <class Fn> void* F(Fn fn)
{
  return reinterpret_cast<void*>(fn);
}

// A vtable of `slots` entries: IUnknown, then the thunks of unexpected slots.
struct Vtable
{
  std::array<void*, kMaxSlots> slots;
  // Fills all 77 slots with thunks first, then puts the shared IUnknown methods into slots 0 to 2;
  // each kind's table overwrites the slots it implements.
  explicit Vtable() : slots(MakeUnexpectedSlots(std::make_index_sequence<kMaxSlots>{}))
  {
    slots[0] = F(&ObjQueryInterface);
    slots[1] = F(&ObjAddRef);
    slots[2] = F(&ObjRelease);
  }
  // The tables below live in function-local statics, so this pointer stays valid for every object
  // built from them.
  void* const* get() const { return slots.data(); }
};

// Event kinds, for registrations.
enum Event
{
  // The enumerators index kEventNames and kEventHandlerIids, so the order here and in both arrays
  // must stay the same.
  kWebMessageReceived,
  kNavigationStarting,
  kNavigationCompleted,
  kNewWindowRequested,
  kDownloadStarting,
  kBytesReceivedChanged,
  kStateChanged,
  kEventCount
};

// Used only for log lines such as add_NavigationStarting.
const char* const kEventNames[kEventCount] = {
    "WebMessageReceived", "NavigationStarting",   "NavigationCompleted", "NewWindowRequested",
    "DownloadStarting",   "BytesReceivedChanged", "StateChanged"};
// The IID each event's handler must answer, checked by HoldHandler when the handler is registered.
const GUID* const kEventHandlerIids[kEventCount] = {
    &kWebMessageHandler,       &kNavStartingHandler,   &kNavCompletedHandler, &kNewWindowHandler,
    &kDownloadStartingHandler, &kBytesReceivedHandler, &kStateChangedHandler};

struct Registration
{
  Event event;
  int64_t token;
  void* handler;
};

// Registrations of one object: add, remove, release all.
struct Registrations
{
  std::vector<Registration> list;

  // The handler is held for as long as the registration lasts. The token is returned even when the
  // handler was null and HoldHandler logged an error.
  int64_t Add(Event event, void* handler)
  {
    const int64_t token = gNextToken++;
    list.push_back({event, token, HoldHandler(handler, *kEventHandlerIids[event])});
    return token;
  }
  // Both the event and the token must match, so removing a valid token under the wrong event logs
  // "no such registration" and leaves it in place.
  bool Remove(Event event, int64_t token)
  {
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->event == event && it->token == token)
      {
        // The handler is copied out before erase, which invalidates the iterator, and is released
        // only after the entry is gone from the list.
        void* handler = it->handler;
        list.erase(it);
        DropHandler(handler);
        return true;
      }
    return false;
  }
  void Clear()
  {
    // Swapping first empties the list before any handler is released, so nothing done during those
    // releases sees the old entries.
    std::vector<Registration> old;
    old.swap(list);
    for (const Registration& r : old)
      DropHandler(r.handler);
  }
  // The handlers of `event`, each with a reference held for the delivery.
  std::vector<void*> Take(Event event) const
  {
    // A copy, so registrations added or removed by a handler during delivery do not change who
    // gets this event. The extra reference keeps a handler that removes itself alive until its
    // call returns.
    std::vector<void*> handlers;
    for (const Registration& r : list)
      if (r.event == event)
      {
        AddRefOf(r.handler);
        handlers.push_back(r.handler);
      }
    return handlers;
  }
};

void DeliverTo(const std::vector<void*>& handlers, const std::function<void(void*)>& invoke)
{
  for (void* handler : handlers)
  {
    // Each handler's Take reference is released right after its own call, not after the whole
    // loop.
    invoke(handler);
    ReleaseOf(handler);
  }
}

struct FakeSettings : FakeObj
{
};

struct FakeDownload : FakeObj
{
  // The number FakeWebView2_StartDownload returned; progress and state calls find the download by
  // it.
  int number = 0;
  std::wstring mimeType;
  std::wstring resultPath;
  // Received and total bytes, as last set by FakeWebView2_DownloadProgress.
  int64_t received = 0;
  int64_t total = 0;
  int state = 0;
  // Handlers for progress and state changes. They are cleared when the download is destroyed or
  // its core web view is closed.
  Registrations registrations;
};

struct FakeCore : FakeObj
{
  // Holds its own reference, released when the core is destroyed.
  FakeSettings* settings = nullptr;
  Registrations registrations;
  // The download list is emptied only when the core is destroyed; closing the core clears the
  // downloads' handlers but keeps the downloads.
  std::vector<FakeDownload*> downloads; // each with a reference
};

struct FakeEnvironment : FakeObj
{
};

struct FakeController : FakeObj
{
  // Both pointers hold references, released when the controller is destroyed. core is null when
  // the configured web view version is 0.
  FakeEnvironment* environment = nullptr;
  FakeCore* core = nullptr;
  BOOL visible = TRUE;
  RECT bounds = {0, 0, 0, 0};
};

struct FakeArgs : FakeObj
{
  // One field shared by the argument kinds: a message's JSON, a navigation or new-window URI.
  std::wstring text;       // message JSON, URI or MIME type
  bool textIsNull = false; // the message JSON is absent
  BOOL flag = FALSE;       // IsSuccess
  BOOL cancel = FALSE;
  BOOL handled = FALSE;
  std::wstring resultPath;
  FakeDownload* download = nullptr;
};

// Raw pointers: each core removes itself from the list when destroyed, and closed cores stay
// listed until then.
std::vector<FakeCore*> gCores;         // alive, oldest first (no references)
// Each download removes itself in its destroy function, so FindDownload never returns a freed
// download.
std::vector<FakeDownload*> gDownloads; // alive (no references)
struct PendingScript
{
  FakeCore* core; // with a reference
  void* handler;  // held
};
// Each entry holds a core reference and a handler reference until FakeWebView2_CompleteScripts
// delivers or drops it, or the core closes.
std::vector<PendingScript> gPendingScripts; // in the order of ExecuteScript
// Deliveries run one per posted kDeliverMessage, in the order Queue received them.
std::deque<std::function<void()>> gQueue;
HWND gPumpWindow = nullptr;
// Reset by each FakeWebView2_Pump call and incremented per delivery, so Pump can stop after
// maxDeliveries.
int gDelivered = 0;
// A private message number sent only to the pump window; PumpWindowProc hands any other message to
// DefWindowProcW.
const UINT kDeliverMessage = WM_APP + 0x2f1;

void Queue(std::function<void()> delivery);

// Closing a controller ends its core web view's registrations, the handlers
// of its downloads and its scripts still pending.
void CloseCore(FakeCore* core, bool destroying = false)
{
  // A second Close does nothing. A core being destroyed always gets the full cleanup, even if it
  // was closed before.
  if (!core || (core->closed && !destroying))
    return;
  core->closed = true;
  // With callsAfterClose set, a normal close only marks the core closed and keeps every
  // registration, so queued events and script results can still reach it.
  if (gConfig.callsAfterClose && !destroying)
    return;
  core->registrations.Clear();
  for (FakeDownload* download : core->downloads)
    download->registrations.Clear();
  // Matching scripts are moved out first because ReleaseObj on their core may destroy it, and that
  // destroy calls CloseCore, which walks gPendingScripts again.
  std::vector<PendingScript> dropped;
  for (auto it = gPendingScripts.begin(); it != gPendingScripts.end();)
    if (it->core == core)
    {
      dropped.push_back(*it);
      it = gPendingScripts.erase(it);
    }
    else
      ++it;
  for (const PendingScript& script : dropped)
  {
    DropHandler(script.handler);
    ReleaseObj(script.core);
  }
}

// --- Settings --------------------------------------------------------------------------

template <int Slot> HRESULT STDMETHODCALLTYPE SettingsPut(FakeObj* self, BOOL value)
{
  // Indexed by slot number. Only the even slots 4 to 20 have names, and only those slots are
  // filled with SettingsPut; the odd slots stay unexpected.
  static const char* const kNames[21] = {nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         "put_IsScriptEnabled",
                                         nullptr,
                                         "put_IsWebMessageEnabled",
                                         nullptr,
                                         "put_AreDefaultScriptDialogsEnabled",
                                         nullptr,
                                         "put_IsStatusBarEnabled",
                                         nullptr,
                                         "put_AreDevToolsEnabled",
                                         nullptr,
                                         "put_AreDefaultContextMenusEnabled",
                                         nullptr,
                                         "put_AreHostObjectsAllowed",
                                         nullptr,
                                         "put_IsZoomControlEnabled",
                                         nullptr,
                                         "put_IsBuiltInErrorPageEnabled"};
  // Only logs the value: the fake settings object keeps no state.
  Log("%s.%s(%d)", self->name, kNames[Slot], static_cast<int>(value));
  return S_OK;
}

const Vtable& SettingsVtable()
{
  static const Vtable table = []
  {
    Vtable t;
    t.slots[4] = F(&SettingsPut<4>);
    t.slots[6] = F(&SettingsPut<6>);
    t.slots[8] = F(&SettingsPut<8>);
    t.slots[10] = F(&SettingsPut<10>);
    t.slots[12] = F(&SettingsPut<12>);
    t.slots[14] = F(&SettingsPut<14>);
    t.slots[16] = F(&SettingsPut<16>);
    t.slots[18] = F(&SettingsPut<18>);
    t.slots[20] = F(&SettingsPut<20>);
    return t;
  }();
  return table;
}

// --- Downloads ------------------------------------------------------------------------

template <Event E>
HRESULT STDMETHODCALLTYPE DownloadAdd(FakeDownload* self, void* handler, EventRegistrationToken* token)
{
  // The token pointer may be null; the registration is still made and held.
  const int64_t value = self->registrations.Add(E, handler);
  if (token)
    token->value = value;
  Log("%s.add_%s -> token %lld", self->name, kEventNames[E], static_cast<long long>(value));
  return S_OK;
}

template <Event E> HRESULT STDMETHODCALLTYPE DownloadRemove(FakeDownload* self, EventRegistrationToken token)
{
  // Always returns S_OK; an unknown token is only logged.
  const bool found = self->registrations.Remove(E, token.value);
  Log("%s.remove_%s(token %lld)%s", self->name, kEventNames[E], static_cast<long long>(token.value),
      found ? "" : " -> no such registration");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DownloadGetMimeType(FakeDownload* self, LPWSTR* out)
{
  Log("%s.get_MimeType", self->name);
  *out = CoTaskCopy(self->mimeType);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DownloadGetTotal(FakeDownload* self, INT64* out)
{
  Log("%s.get_TotalBytesToReceive", self->name);
  *out = self->total;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DownloadGetReceived(FakeDownload* self, INT64* out)
{
  Log("%s.get_BytesReceived", self->name);
  *out = self->received;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DownloadGetResultFilePath(FakeDownload* self, LPWSTR* out)
{
  Log("%s.get_ResultFilePath", self->name);
  *out = CoTaskCopy(self->resultPath);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DownloadGetState(FakeDownload* self, int* out)
{
  Log("%s.get_State", self->name);
  *out = self->state;
  return S_OK;
}

const Vtable& DownloadVtable()
{
  static const Vtable table = []
  {
    Vtable t;
    // Slots 3 and 4 carry progress events and slots 7 and 8 state events; the slots between them
    // stay unexpected.
    t.slots[3] = F(&DownloadAdd<kBytesReceivedChanged>);
    t.slots[4] = F(&DownloadRemove<kBytesReceivedChanged>);
    t.slots[7] = F(&DownloadAdd<kStateChanged>);
    t.slots[8] = F(&DownloadRemove<kStateChanged>);
    t.slots[11] = F(&DownloadGetMimeType);
    t.slots[12] = F(&DownloadGetTotal);
    t.slots[13] = F(&DownloadGetReceived);
    t.slots[15] = F(&DownloadGetResultFilePath);
    t.slots[16] = F(&DownloadGetState);
    return t;
  }();
  return table;
}

// --- Event arguments ----------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ArgsGetText(FakeArgs* self, LPWSTR* out, const char* what)
{
  Log("%s.%s", self->name, what);
  *out = self->textIsNull ? nullptr : CoTaskCopy(self->text);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebMessageGetSource(FakeArgs* self, LPWSTR* out)
{
  Log("%s.get_Source", self->name);
  *out = CoTaskCopy(L"about:blank");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE WebMessageGetJson(FakeArgs* self, LPWSTR* out)
{
  // get_WebMessageAsJson and TryGetWebMessageAsString both return the same stored text; only the
  // logged name differs.
  return ArgsGetText(self, out, "get_WebMessageAsJson");
}
HRESULT STDMETHODCALLTYPE WebMessageTryGetString(FakeArgs* self, LPWSTR* out)
{
  return ArgsGetText(self, out, "TryGetWebMessageAsString");
}
HRESULT STDMETHODCALLTYPE ArgsGetUri(FakeArgs* self, LPWSTR* out)
{
  return ArgsGetText(self, out, "get_Uri");
}
HRESULT STDMETHODCALLTYPE ArgsGetCancel(FakeArgs* self, BOOL* out)
{
  Log("%s.get_Cancel", self->name);
  *out = self->cancel;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ArgsPutCancel(FakeArgs* self, BOOL value)
{
  Log("%s.put_Cancel(%d)", self->name, static_cast<int>(value));
  // Kept on the arguments so StartNavigation and StartDownload can read the last value after every
  // handler has run.
  self->cancel = value;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ArgsGetIsSuccess(FakeArgs* self, BOOL* out)
{
  Log("%s.get_IsSuccess", self->name);
  *out = self->flag;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ArgsGetHandled(FakeArgs* self, BOOL* out)
{
  Log("%s.get_Handled", self->name);
  *out = self->handled;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE ArgsPutHandled(FakeArgs* self, BOOL value)
{
  Log("%s.put_Handled(%d)", self->name, static_cast<int>(value));
  self->handled = value;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE NewWindowGetName(FakeArgs* self, LPWSTR* out)
{
  Log("%s.get_Name", self->name);
  *out = CoTaskCopy(L"");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE DownloadArgsGetOperation(FakeArgs* self, void** out)
{
  Log("%s.get_DownloadOperation", self->name);
  // The caller gets its own reference on the download, on top of the one the arguments hold.
  AddRefObj(self->download);
  *out = self->download;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE DownloadArgsGetResultFilePath(FakeArgs* self, LPWSTR* out)
{
  Log("%s.get_ResultFilePath", self->name);
  *out = CoTaskCopy(self->resultPath);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE DownloadArgsPutResultFilePath(FakeArgs* self, LPCWSTR path)
{
  Log("%s.put_ResultFilePath(%s)", self->name, Quote(path).c_str());
  // A null path is stored as an empty string. StartDownload copies this value to the download
  // after the handlers return.
  self->resultPath = path ? path : L"";
  return S_OK;
}

const Vtable& WebMessageArgsVtable()
{
  static const Vtable table = []
  {
    Vtable t;
    t.slots[3] = F(&WebMessageGetSource);
    t.slots[4] = F(&WebMessageGetJson);
    t.slots[5] = F(&WebMessageTryGetString);
    return t;
  }();
  return table;
}

const Vtable& NavStartingArgsVtable()
{
  static const Vtable table = []
  {
    Vtable t;
    t.slots[3] = F(&ArgsGetUri);
    t.slots[7] = F(&ArgsGetCancel);
    t.slots[8] = F(&ArgsPutCancel);
    return t;
  }();
  return table;
}

const Vtable& NavCompletedArgsVtable()
{
  static const Vtable table = []
  {
    Vtable t;
    t.slots[3] = F(&ArgsGetIsSuccess);
    return t;
  }();
  return table;
}

const Vtable& NewWindowArgsVtable()
{
  static const Vtable table = []
  {
    Vtable t;
    t.slots[3] = F(&ArgsGetUri);
    t.slots[6] = F(&ArgsPutHandled);
    t.slots[7] = F(&ArgsGetHandled);
    t.slots[11] = F(&NewWindowGetName);
    return t;
  }();
  return table;
}

const Vtable& DownloadArgsVtable()
{
  static const Vtable table = []
  {
    Vtable t;
    t.slots[3] = F(&DownloadArgsGetOperation);
    t.slots[4] = F(&ArgsGetCancel);
    t.slots[5] = F(&ArgsPutCancel);
    t.slots[6] = F(&DownloadArgsGetResultFilePath);
    t.slots[7] = F(&DownloadArgsPutResultFilePath);
    t.slots[8] = F(&ArgsGetHandled);
    t.slots[9] = F(&ArgsPutHandled);
    return t;
  }();
  return table;
}

// --- Core web view ---------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CoreGetSettings(FakeCore* self, void** out)
{
  Log("%s.get_Settings", self->name);
  // The settings object is shared by every get_Settings call on this core and is released with the
  // core.
  AddRefObj(self->settings);
  *out = self->settings;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CoreNavigate(FakeCore* self, LPCWSTR uri)
{
  Log("%s.Navigate(%s)", self->name, Quote(uri).c_str());
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CoreNavigateToString(FakeCore* self, LPCWSTR html)
{
  Log("%s.NavigateToString(%s)", self->name, Quote(html).c_str());
  return S_OK;
}

template <Event E>
HRESULT STDMETHODCALLTYPE CoreAdd(FakeCore* self, void* handler, EventRegistrationToken* token)
{
  const int64_t value = self->registrations.Add(E, handler);
  if (token)
    token->value = value;
  // Download registrations are logged as CoreWebView2_4 instead of the core's own name, matching
  // the slot-75 entry; other events use self->name.
  Log("%s.add_%s -> token %lld", E == kDownloadStarting ? "CoreWebView2_4" : self->name, kEventNames[E],
      static_cast<long long>(value));
  return S_OK;
}

template <Event E> HRESULT STDMETHODCALLTYPE CoreRemove(FakeCore* self, EventRegistrationToken token)
{
  const bool found = self->registrations.Remove(E, token.value);
  Log("%s.remove_%s(token %lld)%s", E == kDownloadStarting ? "CoreWebView2_4" : self->name, kEventNames[E],
      static_cast<long long>(token.value), found ? "" : " -> no such registration");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CoreAddScript(FakeCore* self, LPCWSTR script, void* handler)
{
  Log("%s.AddScriptToExecuteOnDocumentCreated(%s)", self->name, Quote(script).c_str());
  // A null or otherwise failing handler is refused with E_INVALIDARG. A handler that answers the
  // wrong IIDs is only logged and still accepted.
  void* held = HoldHandler(handler, kAddScriptHandler);
  if (!held)
    return E_INVALIDARG;
  // Not reset by FakeWebView2_Reset, so ids keep counting across tests: the first call in a
  // process gets script-1, the next script-2.
  static int scriptNumber = 0;
  const std::wstring id = L"script-" + std::to_wstring(++scriptNumber);
  // The completion is queued at once and reports S_OK with the id. The handler reference is
  // dropped after the call, whether or not the core has closed meanwhile.
  Queue(
      [held, id]
      {
        InvokeHandler(held, S_OK, id.c_str());
        DropHandler(held);
      });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CoreExecuteScript(FakeCore* self, LPCWSTR script, void* handler)
{
  Log("%s.ExecuteScript(%s)", self->name, Quote(script).c_str());
  // The handler waits in gPendingScripts with a core reference until FakeWebView2_CompleteScripts
  // runs. With a null handler nothing is queued, yet S_OK is returned.
  if (void* held = HoldHandler(handler, kExecuteScriptHandler))
  {
    AddRefObj(self);
    gPendingScripts.push_back({self, held});
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CoreReload(FakeCore* self)
{
  Log("%s.Reload()", self->name);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CoreSetVirtualHost(FakeCore* self, LPCWSTR host, LPCWSTR folder, int kind)
{
  // Logged under a fixed interface name; the core itself plays no part.
  Log("CoreWebView2_3.SetVirtualHostNameToFolderMapping(%s, %s, %d)", Quote(host).c_str(),
      Quote(folder).c_str(), kind);
  (void)self;
  return S_OK;
}

const Vtable& CoreVtable()
{
  static const Vtable table = []
  {
    Vtable t;
    // Each slot number below is where the code under test calls that method; moving one makes the
    // call land in an unexpected-slot thunk instead.
    t.slots[3] = F(&CoreGetSettings);
    t.slots[5] = F(&CoreNavigate);
    t.slots[6] = F(&CoreNavigateToString);
    t.slots[7] = F(&CoreAdd<kNavigationStarting>);
    t.slots[8] = F(&CoreRemove<kNavigationStarting>);
    t.slots[15] = F(&CoreAdd<kNavigationCompleted>);
    t.slots[16] = F(&CoreRemove<kNavigationCompleted>);
    t.slots[27] = F(&CoreAddScript);
    t.slots[29] = F(&CoreExecuteScript);
    t.slots[31] = F(&CoreReload);
    t.slots[34] = F(&CoreAdd<kWebMessageReceived>);
    t.slots[35] = F(&CoreRemove<kWebMessageReceived>);
    t.slots[44] = F(&CoreAdd<kNewWindowRequested>);
    t.slots[45] = F(&CoreRemove<kNewWindowRequested>);
    t.slots[71] = F(&CoreSetVirtualHost);
    t.slots[75] = F(&CoreAdd<kDownloadStarting>);
    t.slots[76] = F(&CoreRemove<kDownloadStarting>);
    return t;
  }();
  return table;
}

// version selects how many core interfaces are answered, up to 4. With version 2 the core answers
// ICoreWebView2 and ICoreWebView2_2, and a query for ICoreWebView2_3 gets E_NOINTERFACE.
FakeCore* NewCore(int version)
{
  FakeCore* core = NewObj<FakeCore>(CoreVtable().get(), "CoreWebView2");
  const std::pair<GUID, const char*> versions[] = {{kCore, "ICoreWebView2"},
                                                   {kCore2, "ICoreWebView2_2"},
                                                   {kCore3, "ICoreWebView2_3"},
                                                   {kCore4, "ICoreWebView2_4"}};
  for (int i = 0; i < version && i < 4; ++i)
    core->answers.push_back(versions[i]);
  core->settings = NewObj<FakeSettings>(SettingsVtable().get(), "Settings");
  core->settings->answers.push_back({kSettings, "ICoreWebView2Settings"});
  // Replaces NewObj's destroy. The core is closed first, so its handlers and pending scripts are
  // released before its downloads and settings.
  core->destroy = [](FakeObj* o)
  {
    auto* c = static_cast<FakeCore*>(o);
    // Passing true forces the cleanup even when callsAfterClose left registrations in place at
    // Close.
    CloseCore(c, true);
    for (auto it = gCores.begin(); it != gCores.end(); ++it)
      if (*it == c)
      {
        gCores.erase(it);
        break;
      }
    for (FakeDownload* download : c->downloads)
      ReleaseObj(download);
    ReleaseObj(c->settings);
    delete c;
  };
  gCores.push_back(core);
  return core;
}

// --- Controller --------------------------------------------------------------------------

HRESULT ClosedResult(FakeController* self, const char* what)
{
  Log("%s.%s -> closed", self->name, what);
  // The error every refused call on a closed controller returns.
  return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

HRESULT STDMETHODCALLTYPE ControllerGetIsVisible(FakeController* self, BOOL* out)
{
  // Answers even after Close, returning the last visibility set.
  Log("%s.get_IsVisible", self->name);
  *out = self->visible;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControllerPutIsVisible(FakeController* self, BOOL visible)
{
  if (self->closed)
    return ClosedResult(self, "put_IsVisible");
  Log("%s.put_IsVisible(%d)", self->name, static_cast<int>(visible));
  self->visible = visible;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControllerPutBounds(FakeController* self, RECT bounds)
{
  if (self->closed)
    return ClosedResult(self, "put_Bounds");
  Log("%s.put_Bounds(%ld, %ld, %ld, %ld)", self->name, bounds.left, bounds.top, bounds.right, bounds.bottom);
  self->bounds = bounds;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControllerSetBoundsAndZoom(FakeController* self, RECT bounds, double zoom)
{
  if (self->closed)
    return ClosedResult(self, "SetBoundsAndZoomFactor");
  Log("%s.SetBoundsAndZoomFactor(%ld, %ld, %ld, %ld, %g)", self->name, bounds.left, bounds.top, bounds.right,
      bounds.bottom, zoom);
  // Only the bounds are stored; the zoom factor is logged and not kept.
  self->bounds = bounds;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControllerClose(FakeController* self)
{
  Log("%s.Close()", self->name);
  // The controller is marked closed before its core, so later put and get calls are refused even
  // when callsAfterClose keeps the core listening.
  self->closed = true;
  CloseCore(self->core);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControllerGetCore(FakeController* self, void** out)
{
  if (self->closed)
    return ClosedResult(self, "get_CoreWebView2");
  Log("%s.get_CoreWebView2%s", self->name, self->core ? "" : " -> null");
  // The caller gets its own reference; with no core it gets null and S_OK.
  if (self->core)
    AddRefObj(self->core);
  *out = self->core;
  return S_OK;
}

struct Color
{
  // Passed by value, so these four bytes must match, in order, the colour struct the code under
  // test passes.
  BYTE a, r, g, b;
};

HRESULT STDMETHODCALLTYPE ControllerPutBackground(FakeController* self, Color color)
{
  if (self->closed)
    return ClosedResult(self, "put_DefaultBackgroundColor");
  Log("Controller2.put_DefaultBackgroundColor(A=%u R=%u G=%u B=%u)", color.a, color.r, color.g, color.b);
  return S_OK;
}

const Vtable& ControllerVtable()
{
  static const Vtable table = []
  {
    Vtable t;
    t.slots[3] = F(&ControllerGetIsVisible);
    t.slots[4] = F(&ControllerPutIsVisible);
    t.slots[6] = F(&ControllerPutBounds);
    t.slots[11] = F(&ControllerSetBoundsAndZoom);
    t.slots[24] = F(&ControllerClose);
    t.slots[25] = F(&ControllerGetCore);
    t.slots[27] = F(&ControllerPutBackground);
    return t;
  }();
  return table;
}

FakeController* NewController(FakeEnvironment* environment, int version, bool controller2)
{
  // Answers ICoreWebView2Controller always and ICoreWebView2Controller2 only when the
  // configuration asks for it.
  FakeController* controller = NewObj<FakeController>(ControllerVtable().get(), "Controller");
  controller->answers.push_back({kController, "ICoreWebView2Controller"});
  if (controller2)
    controller->answers.push_back({kController2, "ICoreWebView2Controller2"});
  // The environment stays alive as long as any controller made from it.
  AddRefObj(environment);
  controller->environment = environment;
  controller->core = version > 0 ? NewCore(version) : nullptr;
  controller->destroy = [](FakeObj* o)
  {
    auto* c = static_cast<FakeController*>(o);
    // The last reference closes the controller as Close would.
    CloseCore(c->core);
    // The controller's reference on its core is released here. The core lives on only if the code
    // under test still holds one of its own.
    ReleaseObj(c->core);
    ReleaseObj(c->environment);
    delete c;
  };
  return controller;
}

// --- Environment ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE EnvironmentCreateController(FakeEnvironment* self, HWND parent, void* handler)
{
  Log("%s.CreateCoreWebView2Controller(parent=0x%llx)", self->name,
      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(parent)));
  void* held = HoldHandler(handler, kControllerHandler);
  if (!held)
    return E_INVALIDARG;
  // The configuration is read now, when the controller is asked for, so a Reset between this call
  // and the delivery does not change the outcome.
  const HRESULT result = gConfig.controllerResult;
  const int version = gConfig.coreWebViewVersion;
  const bool controller2 = gConfig.hasController2 != FALSE;
  // Keeps the environment alive until the delivery, even if the code under test releases it first.
  AddRefObj(self);
  Queue(
      [self, held, result, version, controller2]
      {
        // A failing configured result delivers that HRESULT with a null controller and creates no
        // objects.
        FakeController* controller = SUCCEEDED(result) ? NewController(self, version, controller2) : nullptr;
        Log("deliver controller (0x%08lx, %s)", static_cast<unsigned long>(result),
            controller ? "controller" : "null");
        InvokeHandler(held, result, static_cast<void*>(controller));
        // Gives back the creator's reference: if the handler kept no reference of its own, the
        // controller is destroyed here, closing its core.
        ReleaseObj(controller);
        DropHandler(held);
        ReleaseObj(self);
      });
  return S_OK;
}

const Vtable& EnvironmentVtable()
{
  static const Vtable table = []
  {
    Vtable t;
    t.slots[3] = F(&EnvironmentCreateController);
    return t;
  }();
  return table;
}

// --- The options object of the code under test ------------------------------------------------

std::string TakeText(HRESULT hr, LPWSTR text)
{
  // On failure the out pointer is not freed, since the call need not have allocated it.
  if (FAILED(hr))
    return "failed";
  std::string out = Quote(text);
  CoTaskMemFree(text);
  return out;
}

void ReadOptions(void* options)
{
  void* identity = nullptr;
  // identity is the IUnknown every other interface of the options object must report, by COM's
  // identity rule.
  if (FAILED(QueryOf(options, kUnknown, &identity)))
    Log("ERROR: options object does not answer IUnknown");
  std::string line = "options:";
  auto viaInterface = [&](const GUID& iid, const std::function<void(void*)>& read)
  {
    void* view = nullptr;
    // A missing interface is recorded in the summary line as "no" followed by its name, not as an
    // error.
    if (FAILED(QueryOf(options, iid, &view)) || !view)
    {
      line += " no " + IidName(iid);
      return;
    }
    void* viewIdentity = nullptr;
    QueryOf(view, kUnknown, &viewIdentity);
    if (viewIdentity != identity)
      Log("ERROR: %s gives another IUnknown", IidName(iid).c_str());
    if (viewIdentity)
      ReleaseOf(viewIdentity);
    read(view);
    ReleaseOf(view);
  };
  viaInterface(kOptions,
               [&](void* o)
               {
                 LPWSTR text = nullptr;
                 // Slots 3, 5 and 7 are read as string getters and slot 9 as a BOOL getter; the
                 // pointers are cleared before each call so TakeText never sees a stale value.
                 HRESULT hr = CallSlot<HRESULT>(o, 3, &text);
                 line += " AdditionalBrowserArguments=" + TakeText(hr, text);
                 text = nullptr;
                 hr = CallSlot<HRESULT>(o, 5, &text);
                 line += " Language=" + TakeText(hr, text);
                 text = nullptr;
                 hr = CallSlot<HRESULT>(o, 7, &text);
                 line += " TargetCompatibleBrowserVersion=" + TakeText(hr, text);
                 // Preset to 2, a value neither TRUE nor FALSE, so a getter that writes nothing
                 // shows up in the log as 2.
                 BOOL value = 2;
                 CallSlot<HRESULT>(o, 9, &value);
                 line += " AllowSingleSignOnUsingOSPrimaryAccount=" + std::to_string(value);
               });
  viaInterface(kOptions2,
               [&](void* o)
               {
                 BOOL value = 2;
                 CallSlot<HRESULT>(o, 3, &value);
                 line += " ExclusiveUserDataFolderAccess=" + std::to_string(value);
               });
  viaInterface(kOptions3,
               [&](void* o)
               {
                 BOOL value = 2;
                 CallSlot<HRESULT>(o, 3, &value);
                 line += " IsCustomCrashReportingEnabled=" + std::to_string(value);
               });
  // Preset to a non-null value, so an implementation that returns E_NOINTERFACE without clearing
  // the out pointer is also caught.
  void* other = reinterpret_cast<void*>(1);
  if (QueryOf(options, kNotImplemented, &other) != E_NOINTERFACE || other)
    Log("ERROR: options object answers an interface it does not have");
  if (identity)
    ReleaseOf(identity);
  // All options go out as one line, in the order read, after any errors logged during the checks.
  Log("%s", line.c_str());
}

// --- The message loop ---------------------------------------------------------------------------

LRESULT CALLBACK PumpWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message != kDeliverMessage)
    return DefWindowProcW(window, message, wParam, lParam);
  // A stale message left after the queue was cleared finds it empty and does nothing.
  if (!gQueue.empty())
  {
    // The delivery is moved out and popped before it runs, so a delivery that queues more work
    // appends behind it and does not disturb the front.
    std::function<void()> delivery = std::move(gQueue.front());
    gQueue.pop_front();
    ++gDelivered;
    delivery();
  }
  return 0;
}

void EnsurePumpWindow()
{
  // One message-only window per process. Queue and Pump both call this, so whichever comes first
  // creates it.
  if (gPumpWindow)
    return;
  HMODULE self = nullptr;
  // Finds the module holding PumpWindowProc, so the window class is registered under this library
  // and not under the program that loaded it.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&PumpWindowProc), &self);
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = PumpWindowProc;
  windowClass.hInstance = self;
  windowClass.lpszClassName = L"VzFakeWebView2Pump";
  RegisterClassW(&windowClass);
  // HWND_MESSAGE makes a window that is never shown and only receives messages. It belongs to the
  // calling thread, so Pump must run on that thread for deliveries to happen.
  gPumpWindow =
      CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, self, nullptr);
}

void Queue(std::function<void()> delivery)
{
  EnsurePumpWindow();
  gQueue.push_back(std::move(delivery));
  // Exactly one posted message per queued delivery; each message runs at most one delivery in
  // PumpWindowProc.
  PostMessageW(gPumpWindow, kDeliverMessage, 0, 0);
}

// Queues an event for the newest core web view whose controller is open
// now, as the runtime queues it for the page it comes from. At delivery a
// web view closed meanwhile gets it only from a runtime that calls back late.
void QueueEvent(const char* event, std::function<void(FakeCore*)> deliver)
{
  FakeCore* core = nullptr;
  // Searches from the newest core to the oldest, taking the first one not closed at the time of
  // the call.
  for (auto it = gCores.rbegin(); it != gCores.rend() && !core; ++it)
    if (!(*it)->closed)
      core = *it;
  // The core is kept alive until the delivery runs, even if its controller is released meanwhile.
  if (core)
    AddRefObj(core);
  const std::string name = event;
  Queue(
      [core, name, deliver]
      {
        if (!core)
          Log("event %s dropped: no open web view", name.c_str());
        else if (core->closed && !gConfig.callsAfterClose)
          Log("event %s dropped: web view closed", name.c_str());
        else
          deliver(core);
        // Null is allowed here, for an event queued when no web view was open.
        ReleaseObj(core);
      });
}

FakeDownload* FindDownload(int number)
{
  // Downloads disappear from gDownloads once destroyed, so a number whose core web view is gone
  // finds nothing.
  for (FakeDownload* download : gDownloads)
    if (download->number == number)
      return download;
  return nullptr;
}

FakeArgs* NewArgs(const Vtable& vtable, const char* name, const GUID& iid)
{
  FakeArgs* args = NewObj<FakeArgs>(vtable.get(), name);
  // The argument object answers only its own interface, plus any IID a caller adds afterwards, as
  // RequestNewWindow does.
  args->answers.push_back({iid, name});
  args->destroy = [](FakeObj* o)
  {
    auto* a = static_cast<FakeArgs*>(o);
    // Releases the download reference StartDownload gave the arguments; null for every other kind
    // of arguments.
    ReleaseObj(a->download);
    delete a;
  };
  return args;
}

} // namespace

// --- Exports ---------------------------------------------------------------------------------------

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
                                             void* environmentOptions, void* environmentCreatedHandler)
{
  Log("CreateCoreWebView2EnvironmentWithOptions(%s, %s, %s)", Quote(browserExecutableFolder).c_str(),
      Quote(userDataFolder).c_str(), environmentOptions ? "options" : "null");
  // The options are read before the configured failure check, so they are logged even when the
  // call then fails.
  if (environmentOptions)
    ReadOptions(environmentOptions);
  // A configured failure is returned synchronously, before the handler is checked or held, so
  // nothing is queued and no handler stays held.
  if (FAILED(gConfig.createCallResult))
    return gConfig.createCallResult;
  void* held = HoldHandler(environmentCreatedHandler, kEnvironmentHandler);
  if (!held)
    return E_INVALIDARG;
  const HRESULT result = gConfig.environmentResult;
  // The environment is created only at delivery, with the result chosen at call time; the handler
  // gets null whenever that result is a failure.
  Queue(
      [held, result]
      {
        FakeEnvironment* environment = nullptr;
        if (SUCCEEDED(result))
        {
          environment = NewObj<FakeEnvironment>(EnvironmentVtable().get(), "Environment");
          environment->answers.push_back({kEnvironment, "ICoreWebView2Environment"});
        }
        Log("deliver environment (0x%08lx, %s)", static_cast<unsigned long>(result),
            environment ? "environment" : "null");
        InvokeHandler(held, result, static_cast<void*>(environment));
        // Gives back the creator's reference, so the environment lives only as long as the handler
        // keeps it, or a controller made from it does.
        ReleaseObj(environment);
        DropHandler(held);
      });
  return S_OK;
}

VZ_FAKE_WEBVIEW2_API void FakeWebView2_Reset(const FakeWebView2Config* config)
{
  gConfig = config ? *config : FakeWebView2DefaultConfig();
  gLog.clear();
  // Queued deliveries are thrown away without running, so any references they captured are not
  // released.
  gQueue.clear();
  gNextToken = 1;
  gNextDownload = 0;
  EnsurePumpWindow();
  MSG message;
  // Removes delivery messages already posted, so they cannot run deliveries queued after this
  // reset. The empty loop body is intended: PeekMessageW does all the work.
  while (PeekMessageW(&message, gPumpWindow, kDeliverMessage, kDeliverMessage, PM_REMOVE))
  {
  }
}

VZ_FAKE_WEBVIEW2_API int FakeWebView2_Pump(int maxDeliveries)
{
  EnsurePumpWindow();
  gDelivered = 0;
  MSG message;
  // A zero or negative maxDeliveries pumps until the thread's queue is empty. Deliveries that
  // queue more work post more messages, so those also run within the same call.
  while ((maxDeliveries <= 0 || gDelivered < maxDeliveries) &&
         PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
  {
    // Every waiting message of the thread is dispatched, not only the pump window's; only
    // deliveries count toward the limit.
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return gDelivered;
}

VZ_FAKE_WEBVIEW2_API const char* FakeWebView2_Log(void)
{
  // The returned pointer stays valid until the next call of this function.
  gLogCopy = gLog;
  return gLogCopy.c_str();
}

VZ_FAKE_WEBVIEW2_API void FakeWebView2_ClearLog(void)
{
  gLog.clear();
}

VZ_FAKE_WEBVIEW2_API int FakeWebView2_LiveObjects(void)
{
  return gLive;
}

VZ_FAKE_WEBVIEW2_API int FakeWebView2_HeldHandlers(void)
{
  return gHeld;
}

VZ_FAKE_WEBVIEW2_API void FakeWebView2_PostWebMessage(const wchar_t* json)
{
  // Null is kept apart from the empty string: isNull makes get_WebMessageAsJson return a null
  // pointer.
  const std::wstring text = json ? json : L"";
  const bool isNull = json == nullptr;
  QueueEvent("WebMessageReceived",
             [text, isNull](FakeCore* core)
             {
               Log("event WebMessageReceived");
               FakeArgs* args =
                   NewArgs(WebMessageArgsVtable(), "WebMessageReceivedEventArgs", kWebMessageArgs);
               args->text = text;
               args->textIsNull = isNull;
               DeliverTo(core->registrations.Take(kWebMessageReceived), [&](void* h)
                         { InvokeHandler(h, static_cast<void*>(core), static_cast<void*>(args)); });
               ReleaseObj(args);
             });
}

VZ_FAKE_WEBVIEW2_API void FakeWebView2_StartNavigation(const wchar_t* uri)
{
  const std::wstring text = uri ? uri : L"";
  QueueEvent("NavigationStarting",
             [text](FakeCore* core)
             {
               Log("event NavigationStarting");
               FakeArgs* args =
                   NewArgs(NavStartingArgsVtable(), "NavigationStartingEventArgs", kNavStartingArgs);
               args->text = text;
               DeliverTo(core->registrations.Take(kNavigationStarting), [&](void* h)
                         { InvokeHandler(h, static_cast<void*>(core), static_cast<void*>(args)); });
               // The cancel value is read after every handler has run, so the last put_Cancel
               // wins.
               Log("navigation %s", args->cancel ? "cancelled" : "goes on");
               ReleaseObj(args);
             });
}

VZ_FAKE_WEBVIEW2_API void FakeWebView2_CompleteNavigation(BOOL success)
{
  QueueEvent("NavigationCompleted",
             [success](FakeCore* core)
             {
               Log("event NavigationCompleted");
               FakeArgs* args =
                   NewArgs(NavCompletedArgsVtable(), "NavigationCompletedEventArgs", kNavCompletedArgs);
               args->flag = success;
               DeliverTo(core->registrations.Take(kNavigationCompleted), [&](void* h)
                         { InvokeHandler(h, static_cast<void*>(core), static_cast<void*>(args)); });
               ReleaseObj(args);
             });
}

VZ_FAKE_WEBVIEW2_API void FakeWebView2_RequestNewWindow(const wchar_t* uri)
{
  const std::wstring text = uri ? uri : L"";
  // Read at call time, so a Reset before delivery does not change which interfaces the arguments
  // answer.
  const bool args2 = gConfig.hasNewWindowArgs2 != FALSE;
  QueueEvent("NewWindowRequested",
             [text, args2](FakeCore* core)
             {
               Log("event NewWindowRequested");
               FakeArgs* args = NewArgs(NewWindowArgsVtable(), "NewWindowRequestedEventArgs", kNewWindowArgs);
               if (args2)
                 args->answers.push_back({kNewWindowArgs2, "ICoreWebView2NewWindowRequestedEventArgs2"});
               args->text = text;
               DeliverTo(core->registrations.Take(kNewWindowRequested), [&](void* h)
                         { InvokeHandler(h, static_cast<void*>(core), static_cast<void*>(args)); });
               // Only the final handled value is logged; the URI is not navigated anywhere.
               Log("new window %s", args->handled ? "handled" : "left to the runtime");
               ReleaseObj(args);
             });
}

VZ_FAKE_WEBVIEW2_API int FakeWebView2_StartDownload(const wchar_t* mimeType, const wchar_t* resultPath)
{
  // The number is fixed and returned now, so a test can send progress for a download before the
  // event is even delivered. If no web view is open, the number never names a download.
  const int number = ++gNextDownload;
  const std::wstring mime = mimeType ? mimeType : L"";
  const std::wstring path = resultPath ? resultPath : L"";
  QueueEvent("DownloadStarting",
             [number, mime, path](FakeCore* core)
             {
               Log("event DownloadStarting #%d", number);
               FakeDownload* download = NewObj<FakeDownload>(DownloadVtable().get(), "DownloadOperation");
               download->answers.push_back({kDownloadOperation, "ICoreWebView2DownloadOperation"});
               download->number = number;
               download->mimeType = mime;
               download->resultPath = path;
               // Clears the download's handlers and removes it from gDownloads before deleting it,
               // so FindDownload never returns a freed download.
               download->destroy = [](FakeObj* o)
               {
                 auto* d = static_cast<FakeDownload*>(o);
                 d->registrations.Clear();
                 for (auto it = gDownloads.begin(); it != gDownloads.end(); ++it)
                   if (*it == d)
                   {
                     gDownloads.erase(it);
                     break;
                   }
                 delete d;
               };
               gDownloads.push_back(download);
               // The reference from NewObj passes to the core, which releases it only when it is
               // destroyed.
               core->downloads.push_back(download); // the core's reference
               FakeArgs* args =
                   NewArgs(DownloadArgsVtable(), "DownloadStartingEventArgs", kDownloadStartingArgs);
               // A second reference, owned by the arguments and released when they are destroyed.
               AddRefObj(download);
               args->download = download;
               args->resultPath = path;
               DeliverTo(core->registrations.Take(kDownloadStarting), [&](void* h)
                         { InvokeHandler(h, static_cast<void*>(core), static_cast<void*>(args)); });
               // Copies back a path set through put_ResultFilePath, so later get_ResultFilePath
               // calls on the download return the value a handler chose.
               download->resultPath = args->resultPath;
               Log("download #%d: cancel=%d handled=%d path=%s", number, static_cast<int>(args->cancel),
                   static_cast<int>(args->handled), Quote(args->resultPath.c_str()).c_str());
               ReleaseObj(args);
             });
  return number;
}

VZ_FAKE_WEBVIEW2_API void FakeWebView2_DownloadProgress(int number, INT64 received, INT64 total)
{
  Queue(
      [number, received, total]
      {
        FakeDownload* download = FindDownload(number);
        if (!download)
        {
          Log("event BytesReceivedChanged #%d dropped: no such download", number);
          return;
        }
        // Keeps the download alive until every handler has been called, even if its core web view
        // is destroyed during the delivery.
        AddRefObj(download);
        download->received = received;
        download->total = total;
        Log("event BytesReceivedChanged #%d", number);
        DeliverTo(download->registrations.Take(kBytesReceivedChanged), [&](void* h)
                  { InvokeHandler(h, static_cast<void*>(download), static_cast<void*>(nullptr)); });
        ReleaseObj(download);
      });
}

VZ_FAKE_WEBVIEW2_API void FakeWebView2_DownloadState(int number, int state)
{
  Queue(
      [number, state]
      {
        FakeDownload* download = FindDownload(number);
        if (!download)
        {
          Log("event StateChanged #%d dropped: no such download", number);
          return;
        }
        AddRefObj(download);
        // The state is stored as given; the fake attaches no meaning to its value.
        download->state = state;
        Log("event StateChanged #%d", number);
        DeliverTo(download->registrations.Take(kStateChanged), [&](void* h)
                  { InvokeHandler(h, static_cast<void*>(download), static_cast<void*>(nullptr)); });
        ReleaseObj(download);
      });
}

VZ_FAKE_WEBVIEW2_API void FakeWebView2_CompleteScripts(HRESULT errorCode, const wchar_t* resultJson)
{
  const std::wstring text = resultJson ? resultJson : L"";
  const bool isNull = resultJson == nullptr;
  // The scripts run so far; their results are on their way.
  auto pending = std::make_shared<std::vector<PendingScript>>();
  // Only scripts run before this call are completed; a script run afterwards waits for the next
  // completion. The shared_ptr lets the list travel in a copyable std::function.
  pending->swap(gPendingScripts);
  Queue(
      [errorCode, text, isNull, pending]
      {
        Log("complete %d script(s)", static_cast<int>(pending->size()));
        for (const PendingScript& script : *pending)
        {
          // The closed check is made per script at delivery. A dropped result still releases its
          // handler and core, so nothing is leaked.
          if (script.core->closed && !gConfig.callsAfterClose)
            Log("script result dropped: web view closed");
          else
            InvokeHandler(script.handler, errorCode, isNull ? nullptr : text.c_str());
          DropHandler(script.handler);
          ReleaseObj(script.core);
        }
      });
}
