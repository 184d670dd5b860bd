/*
 * Counts live handler and options objects, implements the environment-options COM object the
 * runtime reads its settings from, and loads the loader library from beside this module.
 * EnvironmentOptions keeps each text option as a set flag plus a wide string, so a getter can tell
 * an option never given (null out) from an empty one, and every getter hands the runtime a fresh
 * CoTaskMemAlloc copy. LoadEnvironmentFactory finds the folder through OwnModuleFolder, caches the
 * loaded library in an atomic handle, and looks up the factory export on each call.
 */
#include "WebView2Objects.h"

#include <algorithm>
#include <vector>

namespace iplug
{

namespace
{
// Raised by each counted constructor and lowered by each destructor through CountHandlerObject;
// zero means none are alive.
std::atomic<int> gHandlerObjects{0};
// Null until the first successful load; once stored it is never freed or reset here.
std::atomic<HMODULE> gLoader{nullptr};
} // namespace

int LiveWebViewHandlerObjects()
{
  return gHandlerObjects.load();
}

void CountHandlerObject(int delta)
{
  gHandlerObjects.fetch_add(delta);
}

// --- EnvironmentOptions -------------------------------------------------------------

EnvironmentOptions::EnvironmentOptions()
{
  // Starts as set, so the getter hands kTargetCompatibleBrowserVersion until
  // put_TargetCompatibleBrowserVersion stores something else or clears it with null.
  mTargetVersion.set = true;
  mTargetVersion.value = kTargetCompatibleBrowserVersion;
  CountHandlerObject(1);
}

EnvironmentOptions::~EnvironmentOptions()
{
  CountHandlerObject(-1);
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::QueryInterface(REFIID iid, void** out)
{
  if (!out)
    return E_POINTER;
  *out = nullptr;
  // Each interface is the static_cast to its own base, because the three bases each derive from
  // IUnknown separately; IUnknown always answers with the first base, so the identity pointer is
  // the same on every query.
  if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(ICoreWebView2EnvironmentOptions)))
    *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
  else if (IsEqualIID(iid, __uuidof(ICoreWebView2EnvironmentOptions2)))
    *out = static_cast<ICoreWebView2EnvironmentOptions2*>(this);
  else if (IsEqualIID(iid, __uuidof(ICoreWebView2EnvironmentOptions3)))
    *out = static_cast<ICoreWebView2EnvironmentOptions3*>(this);
  else
    return E_NOINTERFACE;
  // The pointer handed back carries one reference of the caller's.
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE EnvironmentOptions::AddRef()
{
  return ++mRefs;
}

ULONG STDMETHODCALLTYPE EnvironmentOptions::Release()
{
  // mRefs starts at 1 for the creator; the count is read into left before a possible delete, so
  // nothing touches the object afterwards.
  const ULONG left = --mRefs;
  if (left == 0)
    delete this;
  return left;
}

HRESULT EnvironmentOptions::Hand(const Text& text, LPWSTR* out)
{
  if (!out)
    return E_POINTER;
  *out = nullptr;
  // An unset text answers S_OK with a null out, unlike a set empty text, which gets an allocated
  // empty string.
  if (!text.set)
    return S_OK;
  // Characters plus the NUL: L"en" needs 3 wide chars, 6 bytes. The receiver frees it with
  // CoTaskMemFree.
  const size_t bytes = (text.value.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out)
    return E_OUTOFMEMORY;
  std::copy(text.value.c_str(), text.value.c_str() + text.value.size() + 1, *out);
  return S_OK;
}

void EnvironmentOptions::Store(Text& text, LPCWSTR value)
{
  // Null clears the option; an empty string stays set.
  text.set = value != nullptr;
  text.value = value ? value : L"";
}

HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value)
{
  return Hand(mArguments, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value)
{
  Store(mArguments, value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_Language(LPWSTR* value)
{
  return Hand(mLanguage, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_Language(LPCWSTR value)
{
  Store(mLanguage, value);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value)
{
  return Hand(mTargetVersion, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value)
{
  Store(mTargetVersion, value);
  return S_OK;
}

namespace
{
HRESULT ReadFlag(BOOL flag, BOOL* out)
{
  if (!out)
    return E_POINTER;
  *out = flag;
  return S_OK;
}
} // namespace

HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow)
{
  return ReadFlag(mSingleSignOn, allow);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow)
{
  mSingleSignOn = allow;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_ExclusiveUserDataFolderAccess(BOOL* value)
{
  return ReadFlag(mExclusiveFolder, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_ExclusiveUserDataFolderAccess(BOOL value)
{
  mExclusiveFolder = value;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::get_IsCustomCrashReportingEnabled(BOOL* value)
{
  return ReadFlag(mCustomCrashReporting, value);
}
HRESULT STDMETHODCALLTYPE EnvironmentOptions::put_IsCustomCrashReportingEnabled(BOOL value)
{
  mCustomCrashReporting = value;
  return S_OK;
}

// --- The loader -------------------------------------------------------------------------

std::wstring OwnModuleFolder()
{
  HMODULE self = nullptr;
  // Finds the module holding this function's own code without adding a reference, so nothing has
  // to be freed.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnModuleFolder), &self))
    return std::wstring();
  // Long paths: grow the buffer until the whole name fits.
  std::vector<wchar_t> path(MAX_PATH);
  for (;;)
  {
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return std::wstring();
    // A truncated name returns the full buffer size, so only a length below the size proves the
    // whole name fit.
    if (length < path.size())
    {
      std::wstring name(path.data(), length);
      const size_t separator = name.find_last_of(L"\\/");
      // Keeps the trailing separator so a file name can be appended directly.
      return separator == std::wstring::npos ? std::wstring() : name.substr(0, separator + 1);
    }
    // Doubling from MAX_PATH tries 260, 520, ... up to 33280 characters, then gives up.
    if (path.size() >= 32768)
      return std::wstring();
    path.resize(path.size() * 2);
  }
}

CreateEnvironmentFunc LoadEnvironmentFactory()
{
  HMODULE loader = gLoader.load();
  if (!loader)
  {
    const std::wstring folder = OwnModuleFolder();
    if (folder.empty())
      return nullptr;
    const std::wstring path = folder + L"WebView2Loader.dll";
    // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes the library's own dependencies resolve
    // from its folder first.
    loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!loader)
      return nullptr;
    HMODULE expected = nullptr;
    // When two callers race, the loser frees its own handle, which only drops its extra load
    // count, and uses the stored one.
    if (!gLoader.compare_exchange_strong(expected, loader))
    {
      FreeLibrary(loader); // another caller stored the same library first
      loader = expected;
    }
  }
  return reinterpret_cast<CreateEnvironmentFunc>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
}

} // namespace iplug
