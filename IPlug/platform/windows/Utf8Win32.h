#pragma once
// Drop-in replacements of Win32 and C run-time calls that take and give
// UTF-8 text. Each has the argument list and result of the call it replaces
// (the "A" form) and decides per call:
//
// - paths: a path that is UTF-8 or 256 bytes or longer goes to the W call,
//   converted strictly, with the long-path prefix beyond 255 characters
//   (Utf8Convert.h, WidePath); a plain or invalid shorter path goes to the A
//   call unchanged;
// - texts in: a plain (ASCII) text goes to the A call; any other is
//   converted leniently (Utf8ToWideLenient) and goes to the W call, unless
//   it looks like an ANSI text, which goes to the A call;
// - texts out: the W call into a wide buffer, converted to UTF-8 into the
//   caller's buffer; a result that does not fit is cut and NUL-terminated
//   at the caller's last byte.
//
// Whenever a conversion or an allocation fails, or a W call that may be
// repeated fails, the A call runs instead; the caller sees the result of
// the call that ran last. The wrappers keep no state and are reentrant
// (buffers on the stack or allocated per call). [any thread; the window
// and control calls on the thread that owns the window]
#include "Utf8Convert.h"

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <sys/stat.h>

#include <cstdio>

extern "C"
{
  // --- Paths ---------------------------------------------------------------
  BOOL Utf8SetCurrentDirectory(LPCSTR path);
  BOOL Utf8RemoveDirectory(LPCSTR path);
  BOOL Utf8CreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);
  BOOL Utf8DeleteFile(LPCSTR path);
  // LoadLibraryA is tried as well when LoadLibraryW fails.
  HMODULE Utf8LoadLibrary(LPCSTR path);
  // When CreateFileW fails, CreateFileA is tried only for an access without
  // GENERIC_WRITE (a write would create a file of another name).
  HANDLE Utf8CreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD creation,
                        DWORD flags, HANDLE templateFile);
  // _stat64; the narrow stat is tried when the wide one fails.
  int Utf8FileStat(const char* path, struct _stat64* info);
  // fopen (declared in Utf8File.h as well).
  FILE* Utf8FileOpen(const char* path, const char* mode);
  // Both paths go to the W call when either needs it.
  BOOL Utf8MoveFile(LPCSTR from, LPCSTR to);
  BOOL Utf8CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists);
  // W when folder or prefix is UTF-8; the name comes back as UTF-8 in at
  // most MAX_PATH bytes.
  UINT Utf8GetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR out);
  DWORD Utf8GetLongPathName(LPCSTR shortPath, LPSTR out, DWORD size);

  // --- Texts in --------------------------------------------------------------
  BOOL Utf8SetWindowText(HWND window, LPCSTR text);
  BOOL Utf8SetDlgItemText(HWND dialog, int item, LPCSTR text);
  int Utf8MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
  // A positive length counts bytes; it becomes the characters they hold.
  int Utf8DrawText(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format);
  BOOL Utf8InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
  BOOL Utf8InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
  BOOL Utf8SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info);
  LPITEMIDLIST Utf8BrowseForFolder(LPBROWSEINFOA info);
  void Utf8BrowseSetSelection(HWND browser, LPCSTR path);
  HINSTANCE Utf8ShellExecute(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                             INT show);
  BOOL Utf8CreateProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                         LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags, LPVOID environment,
                         LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info);
  // The profile calls choose A or W by the file name.
  UINT Utf8GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);
  DWORD Utf8GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                                    LPCSTR file);
  BOOL Utf8WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
  BOOL Utf8GetPrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR file);
  BOOL Utf8WritePrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR file);

  // --- Texts out -------------------------------------------------------------
  // Returns the UTF-8 length written.
  int Utf8GetWindowText(HWND window, LPSTR out, int size);
  UINT Utf8GetDlgItemText(HWND dialog, int item, LPSTR out, int size);
  BOOL Utf8GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info);
  // Returns the W call's count (UTF-16 characters).
  UINT Utf8DragQueryFile(HDROP drop, UINT index, LPSTR out, UINT size);
  BOOL Utf8GetSpecialFolderPath(HWND owner, LPSTR out, int csidl, BOOL create);
  BOOL Utf8GetPathFromIDList(LPCITEMIDLIST list, LPSTR out);
  DWORD Utf8GetModuleFileName(HMODULE module, LPSTR out, DWORD size);
  // Return the bytes written, terminator included.
  DWORD Utf8GetTempPath(DWORD size, LPSTR out);
  DWORD Utf8GetCurrentDirectory(DWORD size, LPSTR out);
  int Utf8GetKeyNameText(LONG key, LPSTR out, int size);
  BOOL Utf8GetUserName(LPSTR out, LPDWORD size);
  BOOL Utf8GetComputerName(LPSTR out, LPDWORD size);
  BOOL Utf8GetOpenFileName(LPOPENFILENAMEA info);
  BOOL Utf8GetSaveFileName(LPOPENFILENAMEA info);
  // A UTF-8 copy of the process's command line without the program name,
  // null when nothing follows it. Made on every call; never freed.
  char* Utf8CommandLineArgs(void);

  // --- Controls --------------------------------------------------------------
  // Each subclasses a control once ("Utf8OldProc" marks it) so that its ANSI
  // messages carry UTF-8, and removes itself at WM_NCDESTROY.
  void Utf8HookStringList(HWND control); // list box, or a combo box's list
  void Utf8HookComboBox(HWND combo);     // and its "Edit" child
  void Utf8HookListView(HWND listView);
  void Utf8HookTreeView(HWND treeView);
  void Utf8HookTabControl(HWND tabControl);
  // For a list view's LVN_GETDISPINFOA: puts the item's UTF-8 text, as
  // UTF-16, into a buffer the record then points at.
  void Utf8ListViewDispInfo(HWND listView, NMLVDISPINFOA* info);
}
