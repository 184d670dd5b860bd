// The UTF-8 wrappers of Win32 calls: paths, texts in, texts out, the file
// dialogs and the command line. Controls: Utf8Controls.cpp.
#include "Utf8Win32.h"
#include "Utf8Win32Detail.h"

#include <cstring>
#include <initializer_list>
#include <cwchar>
#include <new>

using iplug::win::CopyOut;
using iplug::win::PathWantsWide;
using iplug::win::Utf8Length;
using iplug::win::WideAny;
using iplug::win::WidePath;
using iplug::win::WideText;

namespace
{
// The W call's result buffer of a text-out member: 1024 characters on the
// stack, or the caller's size plus 5 allocated above 1000.
class OutBuffer
{
public:
  // Up to 1000 the 1024-character stack array serves; above that, callerSize plus 5 characters are
  // allocated, so 4000 gives 4005. If malloc fails, mText becomes null and Ok() turns false, and
  // each caller then falls back to its A call.
  explicit OutBuffer(int callerSize)
  {
    if (callerSize > 1000)
    {
      mHeap = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(callerSize) + 5) * sizeof(wchar_t)));
      mText = mHeap;
      mChars = callerSize + 5;
    }
  }
  // free is a no-op on the null mHeap, so the stack case needs no branch here.
  ~OutBuffer() { std::free(mHeap); }
  wchar_t* Get() { return mText; }
  int Chars() const { return mChars; }
  bool Ok() const { return mText != nullptr; }

private:
  // This array is part of every OutBuffer, so each instance takes about 2 KB of its caller's stack
  // even when the heap is used.
  wchar_t mStack[1024];
  wchar_t* mHeap = nullptr;
  wchar_t* mText = mStack;
  int mChars = 1024;
};
} // namespace

// --- Paths -------------------------------------------------------------------

#define VZ_PATH_CALL(path, wideCall, narrowCall)                                                                  \
  do                                                                                                               \
  {                                                                                                                \
    if (PathWantsWide(path))                                                                                       \
    {                                                                                                              \
      WidePath w(path);                                                                                            \
      if (w.Ok())                                                                                                  \
        return wideCall;                                                                                           \
    }                                                                                                              \
    return narrowCall;                                                                                             \
  } while (false)

// VZ_PATH_CALL returns from this function itself. A failed WidePath conversion sends the original
// bytes to the A call, but a failing W call is returned as is.
extern "C" BOOL Utf8SetCurrentDirectory(LPCSTR path)
{
  VZ_PATH_CALL(path, SetCurrentDirectoryW(w.Get()), SetCurrentDirectoryA(path));
}

extern "C" BOOL Utf8RemoveDirectory(LPCSTR path)
{
  VZ_PATH_CALL(path, RemoveDirectoryW(w.Get()), RemoveDirectoryA(path));
}

extern "C" BOOL Utf8CreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES attributes)
{
  VZ_PATH_CALL(path, CreateDirectoryW(w.Get(), attributes), CreateDirectoryA(path, attributes));
}

extern "C" BOOL Utf8DeleteFile(LPCSTR path)
{
  VZ_PATH_CALL(path, DeleteFileW(w.Get()), DeleteFileA(path));
}

// Unlike the macro, a NULL from LoadLibraryW is not returned. LoadLibraryA is tried next with the
// unconverted bytes.
extern "C" HMODULE Utf8LoadLibrary(LPCSTR path)
{
  if (PathWantsWide(path))
  {
    WidePath w(path);
    if (w.Ok())
      if (HMODULE m = LoadLibraryW(w.Get()))
        return m;
  }
  return LoadLibraryA(path);
}

extern "C" HANDLE Utf8CreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                                 DWORD creation, DWORD flags, HANDLE templateFile)
{
  if (PathWantsWide(path))
  {
    WidePath w(path);
    if (w.Ok())
    {
      HANDLE h = CreateFileW(w.Get(), access, share, attributes, creation, flags, templateFile);
      // A failed write open returns the W handle rather than retrying, because CreateFileA would
      // read the UTF-8 bytes in the code page and could create a file under that other name. A
      // failed read-only open gets one more try through the A call.
      if (h != INVALID_HANDLE_VALUE || (access & GENERIC_WRITE))
        return h;
    }
  }
  return CreateFileA(path, access, share, attributes, creation, flags, templateFile);
}

// Returns 0 on success, as _stat64 does. A wide failure or a failed conversion falls to the narrow
// stat with the original bytes.
extern "C" int Utf8FileStat(const char* path, struct _stat64* info)
{
  if (PathWantsWide(path))
  {
    WidePath w(path);
    if (w.Ok() && _wstat64(w.Get(), info) == 0)
      return 0;
  }
  return _stat64(path, info);
}

namespace
{
// Both paths are converted once either one needs it, since a W call takes two wide strings. If
// either conversion fails, both go to the narrow call unchanged.
template <class WideCall, class NarrowCall>
BOOL TwoPaths(LPCSTR from, LPCSTR to, WideCall wide, NarrowCall narrow)
{
  if (PathWantsWide(from) || PathWantsWide(to))
  {
    WidePath a(from), b(to);
    if (a.Ok() && b.Ok())
      return wide(a.Get(), b.Get());
  }
  return narrow();
}
} // namespace

extern "C" BOOL Utf8MoveFile(LPCSTR from, LPCSTR to)
{
  return TwoPaths(
      from, to, [](const wchar_t* a, const wchar_t* b) { return MoveFileW(a, b); },
      [&] { return MoveFileA(from, to); });
}

extern "C" BOOL Utf8CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists)
{
  return TwoPaths(
      from, to, [&](const wchar_t* a, const wchar_t* b) { return CopyFileW(a, b, failIfExists); },
      [&] { return CopyFileA(from, to, failIfExists); });
}

// A null prefix is accepted: the check allows a null widePrefix only when prefix itself is null.
// name is zero-filled, so a failing GetTempFileNameW still leaves out holding an empty string. out
// must hold MAX_PATH bytes.
extern "C" UINT Utf8GetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR out)
{
  if (Utf8Classify(folder) == 1 || Utf8Classify(prefix) == 1)
  {
    wchar_t* wideFolder = Utf8ToWideAlloc(folder, 0, 0, nullptr);
    wchar_t* widePrefix = Utf8ToWideAlloc(prefix, 0, 0, nullptr);
    if (wideFolder && (widePrefix || !prefix))
    {
      wchar_t name[MAX_PATH + 1] = {};
      const UINT r = GetTempFileNameW(wideFolder, widePrefix, unique, name);
      std::free(wideFolder);
      std::free(widePrefix);
      CopyOut(name, -1, out, MAX_PATH);
      // r is the W call's unique number, taken before any conversion, so the UTF-8 length of the
      // name does not change it.
      return r;
    }
    std::free(wideFolder);
    std::free(widePrefix);
  }
  return GetTempFileNameA(folder, prefix, unique, out);
}

// The W call is tried for every path, not only the ones PathWantsWide selects. A result of 4096
// characters or more does not fit the buffer, so that case falls to the A call.
extern "C" DWORD Utf8GetLongPathName(LPCSTR shortPath, LPSTR out, DWORD size)
{
  WidePath w(shortPath);
  if (w.Ok())
  {
    wchar_t* buffer = static_cast<wchar_t*>(std::malloc(4096 * sizeof(wchar_t)));
    const DWORD n = buffer ? GetLongPathNameW(w.Get(), buffer, 4096) : 0;
    if (n > 0 && n < 4096)
    {
      // When out is missing or too small, the UTF-8 size with its NUL is returned and out is left
      // untouched. Example: a long path "C:\Ü" is 3 bytes plus 2 for Ü, so need is 6; with size 4
      // the result is 6.
      const int need = Utf8Length(buffer) + 1;
      DWORD r = static_cast<DWORD>(need);
      if (out && static_cast<int>(size) >= need)
        r = static_cast<DWORD>(CopyOut(buffer, -1, out, static_cast<int>(size)));
      std::free(buffer);
      return r;
    }
    std::free(buffer);
  }
  return GetLongPathNameA(shortPath, out, size);
}

// --- Texts in ------------------------------------------------------------------

namespace
{
// Answers WM_SETTEXT of a window that is not Unicode with the wide text, so
// the window keeps every character (its ANSI procedure would keep only what
// the code page has).
LRESULT CALLBACK Utf8SetTextProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
  // The lParam of WM_SETTEXT is the UTF-8 pointer that SetWindowTextA passed on. Only a successful
  // conversion reaches DefWindowProcW; every other message goes to DefWindowProcA.
  if (message == WM_SETTEXT && l)
  {
    WideAny text(reinterpret_cast<const char*>(l));
    if (text.Get())
      return DefWindowProcW(window, WM_SETTEXT, w, reinterpret_cast<LPARAM>(text.Get()));
  }
  return DefWindowProcA(window, message, w, l);
}
} // namespace

// A null WideText sends the original bytes to SetWindowTextA.
extern "C" BOOL Utf8SetWindowText(HWND window, LPCSTR text)
{
  WideText wide(text);
  if (!wide.Get())
    return SetWindowTextA(window, text);
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &process);
  // Only a non-child ANSI window owned by this thread of this process takes the swap path. Windows
  // in other threads or processes, Unicode windows and child windows get SetWindowTextW.
  if (thread == GetCurrentThreadId() && process == GetCurrentProcessId() && !IsWindowUnicode(window) &&
      !(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
  {
    // Utf8SetTextProc is installed only around this one SetWindowTextA, so the WM_SETTEXT it sends
    // is stored through DefWindowProcW. The old procedure is put back before returning, and during
    // the swap the window's own procedure does not see the message.
    const LONG_PTR old =
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Utf8SetTextProc));
    const BOOL r = SetWindowTextA(window, text);
    SetWindowLongPtrA(window, GWLP_WNDPROC, old);
    return r;
  }
  return SetWindowTextW(window, wide.Get());
}

// A missing control returns FALSE at once, without calling any A function.
extern "C" BOOL Utf8SetDlgItemText(HWND dialog, int item, LPCSTR text)
{
  HWND control = GetDlgItem(dialog, item);
  if (!control)
    return FALSE;
  WideText wide(text);
  return wide.Get() ? SetWindowTextW(control, wide.Get()) : SetWindowTextA(control, text);
}

// Both strings are converted when either needs it. If either conversion fails, the A call gets
// both unchanged.
extern "C" int Utf8MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
  if (Utf8Classify(text) == 1 || Utf8Classify(caption) == 1)
  {
    WideAny wideText(text), wideCaption(caption);
    if (!wideText.Failed(text) && !wideCaption.Failed(caption))
      return MessageBoxW(owner, wideText.Get(), wideCaption.Get(), type);
  }
  return MessageBoxA(owner, text, caption, type);
}

// A length of 0 or below -1 is passed straight to DrawTextA, while -1 means NUL-terminated text.
extern "C" int Utf8DrawText(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format)
{
  if (!text || length == 0 || length < -1)
    return DrawTextA(dc, text, length, rect, format);
  // A byte length names a piece of the text, which need not end in a NUL.
  char stack[1024];
  char* piece = const_cast<char*>(text);
  char* heap = nullptr;
  if (length > 0)
  {
    // Pieces up to 1023 bytes are copied into the stack buffer, and longer ones into length+1 heap
    // bytes. If that allocation fails, the A call draws the original text.
    piece = length < static_cast<int>(sizeof stack) ? stack : (heap = static_cast<char*>(std::malloc(length + 1u)));
    if (!piece)
      return DrawTextA(dc, text, length, rect, format);
    std::memcpy(piece, text, static_cast<size_t>(length));
    piece[length] = '\0';
  }
  WideText wide(piece);
  int r;
  if (wide.Get())
    r = DrawTextW(dc, wide.Get(), length > 0 ? static_cast<int>(std::wcslen(wide.Get())) : -1, rect, format);
  else
    r = DrawTextA(dc, text, length, rect, format);
  std::free(heap);
  return r;
}

extern "C" BOOL Utf8InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text)
{
  // With bitmap, separator or owner-draw flags, the text argument is not a string, so it goes to
  // InsertMenuA as is.
  if (!(flags & (MF_BITMAP | MF_SEPARATOR | MF_OWNERDRAW)))
  {
    WideText wide(text);
    if (wide.Get())
      return InsertMenuW(menu, position, flags, id, wide.Get());
  }
  return InsertMenuA(menu, position, flags, id, text);
}

namespace
{
// True only for a record that asks for MIIM_TYPE with a text item type and a non-null text
// pointer; every other record keeps the A path.
bool MenuItemHasText(LPCMENUITEMINFOA info)
{
  return info && (info->fMask & MIIM_TYPE) && !(info->fType & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)) &&
         info->dwTypeData;
}

// The A record's bytes are copied into the W record first, so every other field carries over. Then
// the size, text pointer and character count are replaced. The static_assert stops the build
// wherever the W record is not 80 bytes.
MENUITEMINFOW WideMenuItem(LPCMENUITEMINFOA info, const wchar_t* text)
{
  MENUITEMINFOW w;
  static_assert(sizeof w == 80, "the wide record of a menu item");
  std::memcpy(&w, info, sizeof w);
  w.cbSize = sizeof w;
  w.dwTypeData = const_cast<wchar_t*>(text);
  w.cch = static_cast<UINT>(std::wcslen(text));
  return w;
}
} // namespace

extern "C" BOOL Utf8InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
  if (MenuItemHasText(info))
  {
    // If the text cannot be converted, InsertMenuItemA gets the caller's record unchanged.
    WideText wide(info->dwTypeData);
    if (wide.Get())
    {
      const MENUITEMINFOW w = WideMenuItem(info, wide.Get());
      return InsertMenuItemW(menu, item, byPosition, &w);
    }
  }
  return InsertMenuItemA(menu, item, byPosition, info);
}

extern "C" BOOL Utf8SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info)
{
  if (MenuItemHasText(info))
  {
    WideText wide(info->dwTypeData);
    if (wide.Get())
    {
      const MENUITEMINFOW w = WideMenuItem(info, wide.Get());
      return SetMenuItemInfoW(menu, item, byPosition, &w);
    }
  }
  return SetMenuItemInfoA(menu, item, byPosition, info);
}

extern "C" LPITEMIDLIST Utf8BrowseForFolder(LPBROWSEINFOA info)
{
  // pszDisplayName is a caller buffer, and Utf8Classify examines whatever it holds before the
  // call.
  if (info && (Utf8Classify(info->lpszTitle) == 1 || Utf8Classify(info->pszDisplayName) == 1))
  {
    WideAny title(info->lpszTitle);
    if (!title.Failed(info->lpszTitle))
    {
      // The zeroed display buffer stands in for the caller's buffer. Its result is copied back in
      // at most MAX_PATH bytes, and iImage is returned through the caller's record too.
      wchar_t display[MAX_PATH] = {};
      BROWSEINFOW w;
      std::memcpy(&w, info, sizeof w);
      w.pszDisplayName = info->pszDisplayName ? display : nullptr;
      w.lpszTitle = title.Get();
      LPITEMIDLIST r = SHBrowseForFolderW(&w);
      if (info->pszDisplayName)
        CopyOut(display, -1, info->pszDisplayName, MAX_PATH);
      info->iImage = w.iImage;
      return r;
    }
  }
  return SHBrowseForFolderA(info);
}

extern "C" void Utf8BrowseSetSelection(HWND browser, LPCSTR path)
{
  WideText wide(path);
  // A wParam of 1 tells the dialog that lParam is a path string rather than an item list.
  if (wide.Get())
    SendMessageW(browser, BFFM_SETSELECTIONW, 1, reinterpret_cast<LPARAM>(wide.Get()));
  else
    SendMessageA(browser, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(path));
}

extern "C" HINSTANCE Utf8ShellExecute(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                      INT show)
{
  // A null file returns null without calling ShellExecuteA.
  if (!file)
    return nullptr;
  if (Utf8Classify(operation) == 1 || Utf8Classify(file) == 1 || Utf8Classify(parameters) == 1 ||
      Utf8Classify(directory) == 1)
  {
    wchar_t* op = Utf8ToWideAlloc(operation, 0, 0, nullptr);
    wchar_t* f = Utf8ToWideAlloc(file, 0, 0, nullptr);
    wchar_t* params = Utf8ToWideAlloc(parameters, 0, 0, nullptr);
    wchar_t* dir = Utf8ToWideAlloc(directory, 0, 0, nullptr);
    HINSTANCE r = nullptr;
    // Every non-null argument must convert; otherwise the converted copies are freed and all four
    // originals go to ShellExecuteA.
    const bool ok = f && (op || !operation) && (params || !parameters) && (dir || !directory);
    if (ok)
      r = ShellExecuteW(owner, op, f, params, dir, show);
    std::free(op);
    std::free(f);
    std::free(params);
    std::free(dir);
    if (ok)
      return r;
  }
  return ShellExecuteA(owner, operation, file, parameters, directory, show);
}

extern "C" BOOL Utf8CreateProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                  LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                                  LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                                  LPPROCESS_INFORMATION info)
{
  if (Utf8Classify(application) == 1 || Utf8Classify(commandLine) == 1 || Utf8Classify(directory) == 1)
  {
    wchar_t* app = Utf8ToWideAlloc(application, 0, 0, nullptr);
    // The command line is converted into a heap copy, which CreateProcessW receives as its
    // writable buffer.
    wchar_t* cmd = Utf8ToWideAlloc(commandLine, 0, 0, nullptr);
    wchar_t* dir = Utf8ToWideAlloc(directory, 0, 0, nullptr);
    wchar_t* desktop = nullptr;
    wchar_t* title = nullptr;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // The caller's startup record is copied only when its cb covers STARTUPINFOA. Otherwise si
    // stays zeroed with only cb set, and it is still passed whenever startup is non-null.
    if (startup && startup->cb >= sizeof(STARTUPINFOA))
    {
      std::memcpy(&si, startup, sizeof si);
      desktop = Utf8ToWideAlloc(startup->lpDesktop, 0, 0, nullptr);
      title = Utf8ToWideAlloc(startup->lpTitle, 0, 0, nullptr);
      si.lpDesktop = desktop;
      si.lpTitle = title;
    }
    // Conversions of the desktop and title do not count here; a null one just leaves that field
    // null in si.
    const bool ok = (app || !application) && (cmd || !commandLine) && (dir || !directory);
    BOOL r = FALSE;
    if (ok)
      r = CreateProcessW(app, cmd, processAttributes, threadAttributes, inheritHandles, flags, environment, dir,
                         startup ? &si : nullptr, info);
    for (wchar_t* p : {app, cmd, dir, desktop, title})
      std::free(p);
    if (ok)
      return r;
  }
  return CreateProcessA(application, commandLine, processAttributes, threadAttributes, inheritHandles, flags,
                        environment, directory, startup, info);
}

// The profile calls: W when the file name is UTF-8.
namespace
{
// The three names are converted together, and ok is true only when none failed. Because members
// are built in declaration order, ok must stay declared after the three WideAny members that its
// initializer reads.
struct ProfileNames
{
  ProfileNames(LPCSTR section, LPCSTR key, LPCSTR file)
      : section(section), key(key), file(file),
        ok(!this->section.Failed(section) && !this->key.Failed(key) && !this->file.Failed(file))
  {
  }
  WideAny section, key, file;
  bool ok;
};
} // namespace

// Only the file name decides; the section and key follow it into the W call.
extern "C" UINT Utf8GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file)
{
  if (Utf8Classify(file) == 1)
  {
    ProfileNames n(section, key, file);
    if (n.ok)
      return GetPrivateProfileIntW(n.section.Get(), n.key.Get(), defaultValue, n.file.Get());
  }
  return GetPrivateProfileIntA(section, key, defaultValue, file);
}

extern "C" DWORD Utf8GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                                             LPCSTR file)
{
  // A null out or a size of 0 takes the A path, which protects the memset and the room arithmetic
  // below.
  if (Utf8Classify(file) == 1 && out && size > 0)
  {
    ProfileNames n(section, key, file);
    WideAny def(defaultValue);
    OutBuffer buffer(static_cast<int>(size));
    if (n.ok && !def.Failed(defaultValue) && buffer.Ok())
    {
      const DWORD chars = GetPrivateProfileStringW(n.section.Get(), n.key.Get(), def.Get(), buffer.Get(),
                                                   static_cast<DWORD>(buffer.Chars()), n.file.Get());
      // A name list (section or key null) is strings each ended by a NUL,
      // then one more NUL.
      const int terminators = (!section || !key) ? 2 : 1;
      // Zeroing all of out first means that wherever the loop stops, the text and any list end are
      // already NUL-terminated.
      std::memset(out, 0, size);
      int written = 0;
      const wchar_t* p = buffer.Get();
      const wchar_t* end = p + chars;
      // chars from the W call excludes its final NUL, and wcsnlen keeps each step within that
      // range. Example: keys "a" and "b" give "a\0b\0", so chars is 4; with size 10, written goes
      // 1, 2, 3, 4 and 3 is returned.
      while (p < end)
      {
        const int len = static_cast<int>(wcsnlen(p, static_cast<size_t>(end - p)));
        const int room = static_cast<int>(size) - terminators - written;
        if (room <= 0)
          break;
        // room+1 bytes are offered so CopyOut can place its NUL in the byte just reserved.
        written += CopyOut(p, len, out + written, room + 1);
        if (terminators == 2)
          ++written; // the string's own NUL
        p += len + 1;
      }
      return static_cast<DWORD>(written > 0 && terminators == 2 ? written - 1 : written);
    }
  }
  return GetPrivateProfileStringA(section, key, defaultValue, out, size, file);
}

extern "C" BOOL Utf8WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
  if (Utf8Classify(file) == 1)
  {
    ProfileNames n(section, key, file);
    WideAny v(value);
    if (n.ok && !v.Failed(value))
      return WritePrivateProfileStringW(n.section.Get(), n.key.Get(), v.Get(), n.file.Get());
  }
  return WritePrivateProfileStringA(section, key, value, file);
}

// The struct data is binary and passes unconverted; only the names are turned into wide strings.
extern "C" BOOL Utf8GetPrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR file)
{
  if (Utf8Classify(file) == 1)
  {
    ProfileNames n(section, key, file);
    if (n.ok)
      return GetPrivateProfileStructW(n.section.Get(), n.key.Get(), data, size, n.file.Get());
  }
  return GetPrivateProfileStructA(section, key, data, size, file);
}

extern "C" BOOL Utf8WritePrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR file)
{
  if (Utf8Classify(file) == 1)
  {
    ProfileNames n(section, key, file);
    if (n.ok)
      return WritePrivateProfileStructW(n.section.Get(), n.key.Get(), data, size, n.file.Get());
  }
  return WritePrivateProfileStructA(section, key, data, size, file);
}

// --- Texts out -----------------------------------------------------------------

extern "C" int Utf8GetWindowText(HWND window, LPSTR out, int size)
{
  // A null or zero-size out returns 0 without writing, and a null window leaves out empty.
  if (!out || size <= 0)
    return 0;
  if (!window)
  {
    out[0] = '\0';
    return 0;
  }
  int written = 0;
  // When Utf8HookedComboText reports that it handled the window, its count is the result and the
  // plain window text is not read.
  if (Utf8HookedComboText(window, out, size, &written))
    return written;
  return Utf8GetWindowTextPlain(window, out, size);
}

// The window's own text (no control hooks looked at).
extern "C" int Utf8GetWindowTextPlain(HWND window, LPSTR out, int size)
{
  const int wideLength = GetWindowTextLengthW(window);
  // A heap buffer is used only for a large caller buffer holding a long text. Otherwise the
  // 1024-character stack buffer is used, and a longer text is cut there by GetWindowTextW.
  const bool big = size > 1000 && wideLength >= 512;
  wchar_t stack[1024];
  wchar_t* buffer = stack;
  int chars = 1024;
  if (big)
  {
    // size*2+10 bytes is size+5 wide characters; for example, size 2000 gives 4010 bytes, or 2005
    // characters.
    buffer = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(size) * 2 + 10));
    chars = (size * 2 + 10) / 2;
    if (!buffer)
      return GetWindowTextA(window, out, size);
  }
  // Clearing the first character makes a failing GetWindowTextW yield an empty UTF-8 string rather
  // than stack contents.
  buffer[0] = 0;
  GetWindowTextW(window, buffer, chars);
  const int written = CopyOut(buffer, -1, out, size);
  if (buffer != stack)
    std::free(buffer);
  return written;
}

extern "C" UINT Utf8GetDlgItemText(HWND dialog, int item, LPSTR out, int size)
{
  HWND control = GetDlgItem(dialog, item);
  if (!control)
  {
    // A missing control still clears out when it can, then returns 0.
    if (out && size > 0)
      out[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(Utf8GetWindowText(control, out, size));
}

extern "C" BOOL Utf8GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info)
{
  // Only a request for text with a buffer and a nonzero cch goes the W way; everything else goes
  // to GetMenuItemInfoA unchanged.
  if (!info || !(info->fMask & MIIM_TYPE) || !info->dwTypeData || info->cch == 0)
    return GetMenuItemInfoA(menu, item, byPosition, info);
  OutBuffer buffer(static_cast<int>(info->cch));
  if (!buffer.Ok())
    return GetMenuItemInfoA(menu, item, byPosition, info);
  MENUITEMINFOW w;
  std::memcpy(&w, info, sizeof w);
  w.cbSize = sizeof w;
  w.dwTypeData = buffer.Get();
  w.cch = static_cast<UINT>(buffer.Chars());
  if (!GetMenuItemInfoW(menu, item, byPosition, &w))
    return GetMenuItemInfoA(menu, item, byPosition, info);
  // Bitmap and separator items return no text, so cch becomes 0. Other items get their UTF-8 text,
  // which is cut to the caller's cch bytes.
  const int written = (w.fType & (MFT_BITMAP | MFT_SEPARATOR)) ? 0 : CopyOut(buffer.Get(), -1, info->dwTypeData,
                                                                          static_cast<int>(info->cch));
  char* text = info->dwTypeData;
  const UINT size = info->cbSize;
  // The whole W record is copied back over the caller's record, so info must span the W record's
  // size. Then the caller's cbSize and text pointer are restored, and cch is set to the UTF-8
  // bytes written.
  std::memcpy(info, &w, sizeof w);
  info->cbSize = size;
  info->dwTypeData = text;
  info->cch = static_cast<UINT>(written);
  return TRUE;
}

extern "C" UINT Utf8DragQueryFile(HDROP drop, UINT index, LPSTR out, UINT size)
{
  // Index 0xFFFFFFFF asks for the file count, and that request goes to DragQueryFileA along with
  // any missing buffer.
  if (index == 0xFFFFFFFFu || !out || size == 0)
    return DragQueryFileA(drop, index, out, size);
  const UINT length = DragQueryFileW(drop, index, nullptr, 0);
  // Short names use 1024 characters; a longer name gets its length plus 37. Example: 2000 gives
  // 2037.
  const UINT chars = length <= 968 ? 1024 : length + 37;
  wchar_t* buffer = static_cast<wchar_t*>(std::malloc(chars * sizeof(wchar_t)));
  if (!buffer)
    return DragQueryFileA(drop, index, out, size);
  const UINT r = DragQueryFileW(drop, index, buffer, chars);
  if (r == 0)
  {
    std::free(buffer);
    return DragQueryFileA(drop, index, out, size);
  }
  CopyOut(buffer, -1, out, static_cast<int>(size));
  std::free(buffer);
  // The result is the W count in UTF-16 characters, not the UTF-8 bytes written to out.
  return r;
}

extern "C" BOOL Utf8GetSpecialFolderPath(HWND owner, LPSTR out, int csidl, BOOL create)
{
  // calloc zeroes the buffer. When the W call fails, the A call writes into out directly.
  wchar_t* buffer = static_cast<wchar_t*>(std::calloc(4100, sizeof(wchar_t)));
  if (!buffer || !SHGetSpecialFolderPathW(owner, buffer, csidl, create))
  {
    std::free(buffer);
    return SHGetSpecialFolderPathA(owner, out, csidl, create);
  }
  // out must hold MAX_PATH bytes. An empty path writes nothing, so the result is FALSE.
  const int written = CopyOut(buffer, -1, out, MAX_PATH);
  std::free(buffer);
  return written > 0;
}

extern "C" BOOL Utf8GetPathFromIDList(LPCITEMIDLIST list, LPSTR out)
{
  wchar_t* buffer = static_cast<wchar_t*>(std::calloc(4096, sizeof(wchar_t)));
  if (!buffer || !SHGetPathFromIDListW(list, buffer))
  {
    std::free(buffer);
    return SHGetPathFromIDListA(list, out);
  }
  CopyOut(buffer, -1, out, MAX_PATH);
  std::free(buffer);
  // TRUE is returned once the W call succeeds, whatever CopyOut managed to write.
  return TRUE;
}

extern "C" DWORD Utf8GetModuleFileName(HMODULE module, LPSTR out, DWORD size)
{
  wchar_t* buffer = static_cast<wchar_t*>(std::malloc(4096 * sizeof(wchar_t)));
  const DWORD n = buffer ? GetModuleFileNameW(module, buffer, 4096) : 0;
  // A result of 4096 or more means the name filled the buffer, so GetModuleFileNameA answers
  // instead.
  if (n == 0 || n >= 4096)
  {
    std::free(buffer);
    return GetModuleFileNameA(module, out, size);
  }
  const int written = CopyOut(buffer, -1, out, static_cast<int>(size));
  std::free(buffer);
  return static_cast<DWORD>(written);
}

namespace
{
template <class WideCall, class NarrowCall> DWORD FolderOut(DWORD size, LPSTR out, WideCall wide, NarrowCall narrow)
{
  // A buffer of one byte or less, or none at all, goes to the A call, so the caller gets that
  // call's required-size answer.
  if (size <= 1 || !out)
    return narrow();
  wchar_t* buffer = static_cast<wchar_t*>(std::malloc(4096 * sizeof(wchar_t)));
  const DWORD n = buffer ? wide(buffer) : 0;
  if (n == 0 || n >= 4096)
  {
    std::free(buffer);
    return narrow();
  }
  const int written = CopyOut(buffer, -1, out, static_cast<int>(size));
  std::free(buffer);
  // Adding 1 counts the terminator that CopyOut writes but does not count.
  return static_cast<DWORD>(written + 1);
}
} // namespace

extern "C" DWORD Utf8GetTempPath(DWORD size, LPSTR out)
{
  return FolderOut(
      size, out, [](wchar_t* b) { return GetTempPathW(4096, b); }, [&] { return GetTempPathA(size, out); });
}

extern "C" DWORD Utf8GetCurrentDirectory(DWORD size, LPSTR out)
{
  return FolderOut(
      size, out, [](wchar_t* b) { return GetCurrentDirectoryW(4096, b); },
      [&] { return GetCurrentDirectoryA(size, out); });
}

extern "C" int Utf8GetKeyNameText(LONG key, LPSTR out, int size)
{
  wchar_t buffer[1024];
  // The W call returning 0 or less sends the request to GetKeyNameTextA, as do a null out and a
  // size of 0 or less.
  if (!out || size <= 0 || GetKeyNameTextW(key, buffer, 1024) <= 0)
    return GetKeyNameTextA(key, out, size);
  return CopyOut(buffer, -1, out, size);
}

namespace
{
template <class WideCall, class NarrowCall> BOOL NameOut(LPSTR out, LPDWORD size, WideCall wide, NarrowCall narrow)
{
  // With no size pointer the A call decides the outcome.
  if (!size)
    return narrow();
  wchar_t buffer[1024];
  DWORD chars = 1024;
  // When the W call fails, *size gets the count it reported, in UTF-16 characters.
  if (!wide(buffer, &chars))
  {
    *size = chars;
    return FALSE;
  }
  const int need = Utf8Length(buffer) + 1;
  // need is the UTF-8 length with its NUL. Example: "Büro" is 4 wide characters but 5 bytes, so
  // need is 6; with *size 5 this branch sets *size to 5 and returns FALSE.
  if (*size == 0 || !out || need > static_cast<int>(*size))
  {
    if (out && *size > 0)
      out[*size - 1] = '\0';
    *size = static_cast<DWORD>(wcslen(buffer) + 1);
    return FALSE;
  }
  CopyOut(buffer, -1, out, static_cast<int>(*size));
  *size = chars;
  return TRUE;
}
} // namespace

extern "C" BOOL Utf8GetUserName(LPSTR out, LPDWORD size)
{
  return NameOut(
      out, size, [](wchar_t* b, DWORD* n) { return GetUserNameW(b, n); }, [&] { return GetUserNameA(out, size); });
}

extern "C" BOOL Utf8GetComputerName(LPSTR out, LPDWORD size)
{
  return NameOut(
      out, size, [](wchar_t* b, DWORD* n) { return GetComputerNameW(b, n); },
      [&] { return GetComputerNameA(out, size); });
}

// The open and save dialogs: the record copied into its wide form, every
// text converted, the chosen file(s) converted back.
namespace
{
// A null record goes straight to the A call, which reports the error.
BOOL Utf8FileDialog(LPOPENFILENAMEA info, bool save)
{
  if (!info)
    return save ? GetSaveFileNameA(info) : GetOpenFileNameA(info);
  OPENFILENAMEW w;
  static_assert(sizeof w == 152, "the wide record of the file dialogs");
  // All fields carry over from the A record's bytes, including the flags, the owner and any hook.
  // Every text pointer is then replaced with a wide copy, and the custom filter is dropped.
  std::memcpy(&w, info, sizeof w);
  w.lStructSize = sizeof w;
  int fileChars = 0, titleChars = 0;
  wchar_t* filter = Utf8ToWideAlloc(info->lpstrFilter, 1, 0, nullptr);
  // The file buffer is converted within nMaxFile, and fileChars, the wide buffer's size, becomes
  // the W record's nMaxFile.
  wchar_t* file = info->lpstrFile ? Utf8ToWideAlloc(info->lpstrFile, 0, static_cast<int>(info->nMaxFile), &fileChars)
                                  : nullptr;
  wchar_t* fileTitle = info->lpstrFileTitle ? Utf8ToWideAlloc(info->lpstrFileTitle, 0,
                                                              static_cast<int>(info->nMaxFileTitle), &titleChars)
                                            : nullptr;
  wchar_t* folder = Utf8ToWideAlloc(info->lpstrInitialDir, 0, 0, nullptr);
  wchar_t* title = Utf8ToWideAlloc(info->lpstrTitle, 0, 0, nullptr);
  wchar_t* extension = Utf8ToWideAlloc(info->lpstrDefExt, 0, 0, nullptr);
  w.lpstrFilter = filter;
  w.lpstrCustomFilter = nullptr;
  w.nMaxCustFilter = 0;
  w.lpstrFile = file;
  w.nMaxFile = static_cast<DWORD>(fileChars);
  w.lpstrFileTitle = fileTitle;
  w.nMaxFileTitle = static_cast<DWORD>(titleChars);
  w.lpstrInitialDir = folder;
  w.lpstrTitle = title;
  w.lpstrDefExt = extension;
  BOOL r = save ? GetSaveFileNameW(&w) : GetOpenFileNameW(&w);
  if (r && info->lpstrFile && file && info->nMaxFile > 0)
  {
    const int max = static_cast<int>(info->nMaxFile);
    // A multiple selection is a folder followed by names, each ended by a NUL, then one more NUL.
    // A single chosen file is one string followed directly by the closing NUL.
    const bool multi = (info->Flags & OFN_ALLOWMULTISELECT) && file[wcslen(file) + 1] != 0;
    if (multi)
    {
      int at = 0;
      for (const wchar_t* p = file; *p; p += wcslen(p) + 1)
      {
        // Each name needs its bytes plus its own NUL and room for the closing NUL. Example: max 20
        // with "C:\d", "a.txt", "b.txt" takes at through 5, 11 and 17, and the closing NUL goes at
        // 17.
        const int need = Utf8Length(p) + 2;
        if (at + need > max)
          break;
        at += CopyOut(p, -1, info->lpstrFile + at, max - at) + 1;
      }
      info->lpstrFile[at < max ? at : max - 1] = '\0';
    }
    else if (Utf8Length(file) + 1 > max)
    {
      // A single name longer than max bytes is cut into max-1 bytes. When max is 2 the result
      // becomes FALSE.
      if (max >= 2)
        info->lpstrFile[max - 2] = '\0';
      r = max == 2 ? FALSE : r;
      CopyOut(file, -1, info->lpstrFile, max - 1);
    }
    else
      CopyOut(file, -1, info->lpstrFile, max);
    if (info->lpstrFileTitle && fileTitle && info->nMaxFileTitle > 0)
      CopyOut(fileTitle, -1, info->lpstrFileTitle, static_cast<int>(info->nMaxFileTitle));
  }
  // These fields are copied back even when the dialog was cancelled. They do not depend on the
  // text conversion.
  info->nFilterIndex = w.nFilterIndex;
  info->nFileOffset = w.nFileOffset;
  info->nFileExtension = w.nFileExtension;
  info->lCustData = w.lCustData;
  for (wchar_t* p : {filter, file, fileTitle, folder, title, extension})
    std::free(p);
  return r;
}
} // namespace

extern "C" BOOL Utf8GetOpenFileName(LPOPENFILENAMEA info)
{
  return Utf8FileDialog(info, false);
}

extern "C" BOOL Utf8GetSaveFileName(LPOPENFILENAMEA info)
{
  return Utf8FileDialog(info, true);
}

extern "C" char* Utf8CommandLineArgs(void)
{
  // The program name is skipped first: quoted up to its closing quote, or unquoted up to a blank.
  // Then one separator and any further blanks are skipped. Example: "\"C:\My App\a.exe\"  -x"
  // leaves p at "-x".
  const wchar_t* p = GetCommandLineW();
  if (!p)
    return nullptr;
  while (*p == L' ' || *p == L'\t')
    ++p;
  if (*p == L'"')
  {
    ++p;
    while (*p && *p != L'"')
      ++p;
    if (*p == L'"')
      ++p;
  }
  else
    while (*p && *p != L' ' && *p != L'\t')
      ++p;
  if (*p)
    ++p; // one separator
  while (*p == L' ' || *p == L'\t')
    ++p;
  // Nothing after the program name gives null rather than an empty string.
  if (!*p)
    return nullptr;
  const int bytes = Utf8Length(p) + 1;
  // Each call allocates a new copy with malloc, sized from Utf8Length plus its NUL.
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(bytes)));
  if (copy)
    CopyOut(p, -1, copy, bytes);
  return copy;
}
