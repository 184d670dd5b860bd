// The UTF-8 wrappers of Win32 calls, in a prefix whose ANSI code page is 1252 (so an A call shows itself:
// it reads UTF-8 bytes as Latin-1 letters, "é" becoming "Ã©"):
// - classification and decoding: plain, UTF-8, invalid (lone bytes, truncated and overlong forms, UTF-16
//   surrogates, code points above U+10FFFF), the old five- and six-byte forms;
// - the lenient converter: a text that looks like ANSI gives null, force and truncate, surrogate pairs;
// - paths: plain and invalid short paths go to the A call, UTF-8 ones to the W call; long paths get "\\?\" or
//   "\\?\UNC\" with "/" turned into "\", relative ones nothing; a path that has the prefix keeps it;
// - Utf8FileOpen and Utf8CreateFile: a failed wide open for writing is final, one for reading falls back;
// - U+1F600 in a path reaches the file system as the pair D83D DE00;
// - texts out: window texts, the user's name (and a buffer too small), the temporary folder, a profile file;
// - the time stamp: "%Y%m%d %H:%M " in 32 bytes writes 15 bytes; UTF-8 in the format; no room gives "";
// - control hooks: combo box (and its edit child), list box, list view, tree view and tab control keep
//   UTF-8 texts whole.
#include "IPlug/platform/windows/Utf8Win32.h"
#include "PlatformServices.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <ctime>
#include <string>

namespace
{
std::wstring Wide(const std::string& utf8)
{
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

bool ExistsW(const std::wstring& path)
{
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A fresh folder below the current one (an ASCII path, so that the A calls
// can reach it too), removed with its contents at the end.
class AsciiSandbox
{
public:
  AsciiSandbox() : mPath("vz_wrap_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(sCount++))
  {
    CreateDirectoryA(mPath.c_str(), nullptr);
  }
  ~AsciiSandbox() { RemoveTree(Wide(mPath)); }
  std::string operator/(const std::string& rel) const { return mPath + "/" + rel; }
  std::wstring W(const std::wstring& rel) const { return Wide(mPath) + L"\\" + rel; }

private:
  static void RemoveTree(const std::wstring& path)
  {
    WIN32_FIND_DATAW e;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &e);
    if (h != INVALID_HANDLE_VALUE)
    {
      do
      {
        const std::wstring name = e.cFileName;
        if (name == L"." || name == L"..")
          continue;
        if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(path + L"\\" + name);
        else
          DeleteFileW((path + L"\\" + name).c_str());
      } while (FindNextFileW(h, &e));
      FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
  }
  static int sCount;
  std::string mPath;
};
int AsciiSandbox::sCount = 0;
} // namespace

TEST(Utf8Classify, PlainUtf8AndInvalid)
{
  struct Case
  {
    const char* text;
    int verdict;
  };
  const Case cases[] = {
      {"", 0},
      {"C:\\temp", 0},
      {"caf\xC3\xA9", 1},
      {"\xE2\x82\xAC 5", 1},
      {"\xF0\x9F\x98\x80", 1},
      {"caf\xE9", -1},                 // Latin-1, not UTF-8
      {"\xC0\xAF", -1},                // overlong two-byte form
      {"\xE0\x80\xAF", -1},            // overlong three-byte form
      {"\xF0\x80\x80\xAF", -1},        // overlong four-byte form
      {"\xC3", -1},                    // cut short
      {"\xE2\x82", -1},                // cut short
      {"\xED\xA0\x80", -1},            // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", -1},        // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", -1},    // old five-byte form
      {"\xC3\xA9\xFF", -1},            // valid, then an invalid byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8Classify(c.text), c.verdict) << c.text;
  EXPECT_EQ(Utf8Classify(nullptr), 0);
}

TEST(Utf8DecodeChar, LengthsAndCodePoints)
{
  struct Case
  {
    const char* text;
    int length;
    int codePoint;
  };
  const Case cases[] = {
      {"A", 1, 'A'},
      {"\xC3\xA9", 2, 0xE9},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\xAF", 1, -1},
      {"\xC3" "A", 1, -1},
      {"\x80", 1, -1},
      {"\xF8\x88\x80\x80\x80", 5, '_'},
      {"\xFC\x84\x80\x80\x80\x80", 6, '_'},
  };
  for (const Case& c : cases)
  {
    int cp = 12345;
    EXPECT_EQ(Utf8DecodeChar(c.text, &cp), c.length) << c.text;
    EXPECT_EQ(cp, c.codePoint) << c.text;
  }
}

TEST(Utf8ToWideLenient, AnsiLookalikesForceTruncateAndPairs)
{
  wchar_t buffer[64];
  // Ten ANSI bytes, one of them 0xE9 alone, none valid: taken for ANSI.
  EXPECT_EQ(Utf8ToWideLenient("caf\xE9 au lt", buffer, sizeof buffer, 0), nullptr);
  // Forced: the invalid byte is skipped.
  ASSERT_EQ(Utf8ToWideLenient("caf\xE9 au lt", buffer, sizeof buffer, kUtf8Force), buffer);
  EXPECT_EQ(std::wstring(buffer), L"caf au lt");
  // Mostly valid UTF-8 with one stray byte is UTF-8.
  ASSERT_EQ(Utf8ToWideLenient("\xC3\xA9\xC3\xA9\xC3\xA9\xFF", buffer, sizeof buffer, 0), buffer);
  EXPECT_EQ(std::wstring(buffer), L"\u00E9\u00E9\u00E9");
  // U+1F600 as a surrogate pair.
  ASSERT_EQ(Utf8ToWideLenient("\xF0\x9F\x98\x80", buffer, sizeof buffer, 0), buffer);
  EXPECT_EQ(buffer[0], 0xD83D);
  EXPECT_EQ(buffer[1], 0xDE00);
  EXPECT_EQ(buffer[2], 0);
  // Too small: truncated in place (never half a pair), or allocated.
  wchar_t small[4];
  ASSERT_EQ(Utf8ToWideLenient("ab\xF0\x9F\x98\x80", small, sizeof small, kUtf8Truncate), small);
  EXPECT_EQ(std::wstring(small), L"ab");
  wchar_t* grown = Utf8ToWideLenient("ab\xF0\x9F\x98\x80z", small, sizeof small, 0);
  ASSERT_NE(grown, small);
  EXPECT_EQ(std::wstring(grown), L"ab\xD83D\xDE00z");
  std::free(grown);
  // Lists (file-dialog filters) in Utf8ToWideAlloc: each string, then a double NUL.
  int capacity = 0;
  wchar_t* list = Utf8ToWideAlloc("Bilder (\xC3\xA9)\0*.png\0\0", 1, 0, &capacity);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::wstring(list), L"Bilder (\u00E9)");
  EXPECT_EQ(std::wstring(list + 11), L"*.png");
  EXPECT_EQ(list[17], 0);
  EXPECT_EQ(capacity, 18);
  std::free(list);
  wchar_t* latin = Utf8ToWideAlloc("caf\xE9", 0, 100, &capacity);
  EXPECT_EQ(std::wstring(latin), L"caf\u00E9") << "not UTF-8: read in the ANSI code page";
  EXPECT_EQ(capacity, 100);
  std::free(latin);
}

TEST(Utf8MatchesAnsi, CharacterByCharacter)
{
  EXPECT_EQ(Utf8MatchesAnsi("caf\xC3\xA9", "caf?"), 0);
  EXPECT_EQ(Utf8MatchesAnsi("caf\xC3\xA9", "caf\xE9"), 0);
  EXPECT_EQ(Utf8MatchesAnsi("cafe", "caf?"), 1);
  EXPECT_EQ(Utf8MatchesAnsi("caf\xC3\xA9!", "caf?"), 1) << "the two must end together";
}

TEST(Utf8Paths, LongPathForms)
{
  const std::string tail(290, 'x');
  struct Case
  {
    std::string path;
    std::wstring want;
  };
  const Case cases[] = {
      {"C:/a/" + tail, L"\\\\?\\C:\\a\\" + Wide(tail)},
      {"\\\\server\\share/" + tail, L"\\\\?\\UNC\\server\\share\\" + Wide(tail)},
      {"rel/" + tail, Wide("rel/" + tail)},                                 // relative: no prefix
      {"\\\\?\\C:\\" + tail, Wide("\\\\?\\C:\\" + tail)},                   // prefixed already
      {"C:/short/caf\xC3\xA9", L"C:/short/caf\u00E9"},                      // short: as it is
      {"C:/" + std::string(250, 'y') + "/\xF0\x9F\x98\x80", L"\\\\?\\C:\\" + std::wstring(250, L'y') + L"\\\xD83D\xDE00"},
  };
  for (const Case& c : cases)
  {
    iplug::win::WidePath w(c.path.c_str());
    ASSERT_TRUE(w.Ok()) << c.path;
    EXPECT_EQ(std::wstring(w.Get()), c.want) << c.path;
  }
  EXPECT_FALSE(iplug::win::WidePath("caf\xE9").Ok());
  EXPECT_FALSE(iplug::win::PathWantsWide("C:\\temp"));
  EXPECT_TRUE(iplug::win::PathWantsWide("C:\\temp\\\xC3\xA9"));
  EXPECT_TRUE(iplug::win::PathWantsWide(("rel/" + tail).c_str())) << "256 bytes or longer";
  EXPECT_FALSE(iplug::win::PathWantsWide("C:\\\xC0"));
}

TEST(Utf8Paths, AOrWCallByTheText)
{
  AsciiSandbox box;
  // Plain: the A call (nothing to tell apart, it must work).
  EXPECT_TRUE(Utf8CreateDirectory((box / "C-plain").c_str(), nullptr));
  EXPECT_TRUE(ExistsW(box.W(L"C-plain")));
  // UTF-8: the W call keeps the letter; the A call would have made "cafÃ©".
  EXPECT_TRUE(Utf8CreateDirectory((box / "caf\xC3\xA9").c_str(), nullptr));
  EXPECT_TRUE(ExistsW(box.W(L"caf\u00E9")));
  EXPECT_FALSE(ExistsW(box.W(L"caf\u00C3\u00A9")));
  // Invalid and short: the A call, which reads 0xC0 as "À".
  EXPECT_TRUE(Utf8CreateDirectory((box / "\xC0x").c_str(), nullptr));
  EXPECT_TRUE(ExistsW(box.W(L"\u00C0x")));
  // U+1F600 reaches the file system as its surrogate pair.
  EXPECT_TRUE(Utf8CreateDirectory((box / "\xF0\x9F\x98\x80").c_str(), nullptr));
  EXPECT_TRUE(ExistsW(box.W(L"\xD83D\xDE00")));
  // A long path with "/" between its parts.
  wchar_t cwd[1024];
  GetCurrentDirectoryW(1024, cwd);
  char cwdUtf8[2048];
  WideCharToMultiByte(CP_UTF8, 0, cwd, -1, cwdUtf8, sizeof cwdUtf8, nullptr, nullptr);
  std::string path = std::string(cwdUtf8) + "/" + (box / "caf\xC3\xA9");
  while (path.size() < 300)
  {
    path += "/" + std::string(40, 'd');
    ASSERT_TRUE(Utf8CreateDirectory(path.c_str(), nullptr)) << path.size();
  }
  const std::string file = path + "/f.txt";
  FILE* f = Utf8FileOpen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("deep", f);
  std::fclose(f);
  struct _stat64 info = {};
  EXPECT_EQ(Utf8FileStat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 4);
  EXPECT_TRUE(Utf8CopyFile(file.c_str(), (box / "copied \xC3\xA9.txt").c_str(), TRUE));
  EXPECT_FALSE(Utf8CopyFile(file.c_str(), (box / "copied \xC3\xA9.txt").c_str(), TRUE)) << "fail if it exists";
  EXPECT_TRUE(Utf8MoveFile((box / "copied \xC3\xA9.txt").c_str(), (box / "moved \xF0\x9F\x98\x80.txt").c_str()));
  EXPECT_TRUE(ExistsW(box.W(L"moved \xD83D\xDE00.txt")));
  EXPECT_TRUE(Utf8DeleteFile((box / "moved \xF0\x9F\x98\x80.txt").c_str()));
  EXPECT_FALSE(ExistsW(box.W(L"moved \xD83D\xDE00.txt")));
  EXPECT_TRUE(Utf8DeleteFile(file.c_str()));
  EXPECT_TRUE(Utf8RemoveDirectory(path.c_str()));
}

TEST(Utf8Paths, FailedWideOpenForWritingIsFinal)
{
  AsciiSandbox box;
  // "dé" does not exist; "dÃ©", what the A call makes of the same bytes, does.
  ASSERT_TRUE(CreateDirectoryW(box.W(L"d\u00C3\u00A9").c_str(), nullptr));
  {
    HANDLE h = CreateFileW(box.W(L"d\u00C3\u00A9\\x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, "mojibake", 8, &n, nullptr);
    CloseHandle(h);
  }
  EXPECT_EQ(Utf8FileOpen((box / "d\xC3\xA9/new").c_str(), "wb"), nullptr);
  EXPECT_EQ(Utf8FileOpen((box / "d\xC3\xA9/new").c_str(), "a"), nullptr);
  EXPECT_EQ(Utf8FileOpen((box / "d\xC3\xA9/x").c_str(), "r+b"), nullptr);
  EXPECT_FALSE(ExistsW(box.W(L"d\u00C3\u00A9\\new"))) << "no file under the ANSI reading of the name";
  HANDLE h = Utf8CreateFile((box / "d\xC3\xA9/new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ExistsW(box.W(L"d\u00C3\u00A9\\new")));

  // Reading falls back to the narrow open, as the wrapped call would read.
  FILE* f = Utf8FileOpen((box / "d\xC3\xA9/x").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char text[16] = {};
  std::fread(text, 1, 8, f);
  std::fclose(f);
  EXPECT_STREQ(text, "mojibake");
  h = Utf8CreateFile((box / "d\xC3\xA9/x").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST(Utf8Texts, WindowTextRoundTrip)
{
  const char text[] = "\xC3\x9C"
                      "bung \xF0\x9F\x98\x80";
  // A top-level window of an ANSI class (the temporary procedure path) and a
  // child of a Unicode class (the plain W path).
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = "VzAnsiWindow";
  RegisterClassA(&wc);
  HWND top = CreateWindowExA(0, "VzAnsiWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(top, nullptr);
  ASSERT_FALSE(IsWindowUnicode(top));
  HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  for (HWND window : {top, child})
  {
    EXPECT_TRUE(Utf8SetWindowText(window, text));
    wchar_t wide[64] = {};
    GetWindowTextW(window, wide, 64);
    EXPECT_EQ(std::wstring(wide), L"\u00DCbung \xD83D\xDE00");
    char back[64];
    EXPECT_EQ(Utf8GetWindowText(window, back, sizeof back), static_cast<int>(std::strlen(text)));
    EXPECT_STREQ(back, text);
    char small[8];
    EXPECT_EQ(Utf8GetWindowText(window, small, sizeof small), 7) << "cut before the emoji";
    EXPECT_STREQ(small, "\xC3\x9C"
                        "bung ");
  }
  char none[4] = "x";
  EXPECT_EQ(Utf8GetWindowText(nullptr, none, 4), 0);
  EXPECT_STREQ(none, "");
  DestroyWindow(top);
}

TEST(Utf8Texts, UserNameTempFolderAndProfileFile)
{
  wchar_t wideName[64];
  DWORD wideSize = 64;
  ASSERT_TRUE(GetUserNameW(wideName, &wideSize));
  char expected[256];
  WideCharToMultiByte(CP_UTF8, 0, wideName, -1, expected, sizeof expected, nullptr, nullptr);
  char name[64];
  DWORD size = sizeof name;
  EXPECT_TRUE(Utf8GetUserName(name, &size));
  EXPECT_STREQ(name, expected);
  EXPECT_EQ(size, wideSize);
  char tiny[2] = {'x', 'x'};
  size = sizeof tiny;
  EXPECT_FALSE(Utf8GetUserName(tiny, &size));
  EXPECT_EQ(size, wideSize) << "the name's UTF-16 length and its NUL";
  EXPECT_EQ(tiny[1], '\0');

  wchar_t wideTemp[1024];
  GetTempPathW(1024, wideTemp);
  char temp[1024];
  WideCharToMultiByte(CP_UTF8, 0, wideTemp, -1, expected, sizeof expected, nullptr, nullptr);
  EXPECT_EQ(Utf8GetTempPath(sizeof temp, temp), std::strlen(expected) + 1) << "bytes with the terminator";
  EXPECT_STREQ(temp, expected);

  AsciiSandbox box;
  const std::string ini = box / "r\xC3\xA9glages.ini";
  EXPECT_TRUE(Utf8WritePrivateProfileString("Klang", "Name", "K\xC3\xB6rper", ini.c_str()));
  EXPECT_TRUE(ExistsW(box.W(L"r\u00E9glages.ini")));
  char value[32];
  EXPECT_EQ(Utf8GetPrivateProfileString("Klang", "Name", "", value, sizeof value, ini.c_str()), 7u);
  EXPECT_STREQ(value, "K\xC3\xB6rper");
  char list[32];
  std::memset(list, 'x', sizeof list);
  Utf8GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, ini.c_str());
  EXPECT_EQ(std::string(list, 7), std::string("Klang\0\0", 7)) << "a name list ends with two NULs";
  EXPECT_EQ(Utf8GetPrivateProfileInt("Klang", "Missing", 42, ini.c_str()), 42u);
}

TEST(Utf8FormatTime, TimeStamp)
{
  std::tm t = {};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 9;
  char out[32];
  EXPECT_EQ(iplug::Utf8FormatTime(out, sizeof out, "%Y%m%d %H:%M ", &t), 15u);
  EXPECT_STREQ(out, "20240305 07:09 ");
  EXPECT_EQ(iplug::Utf8FormatTime(out, sizeof out, "%Y \xC3\xA9t\xC3\xA9", &t), 10u);
  EXPECT_STREQ(out, "2024 \xC3\xA9t\xC3\xA9");
  char small[8] = "stale";
  EXPECT_EQ(iplug::Utf8FormatTime(small, sizeof small, "%Y%m%d %H:%M ", &t), 0u);
  EXPECT_STREQ(small, "") << "no room: the empty text, never a cut one";
  char big[1100];
  std::string longFormat(1050, 'a');
  longFormat += "%Y";
  EXPECT_EQ(iplug::Utf8FormatTime(big, sizeof big, longFormat.c_str(), &t), 1054u);
}

TEST(Utf8Controls, HooksKeepUtf8Whole)
{
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&icc);
  const char text[] = "Sch\xC3\xB6n \xE2\x82\xAC";
  const std::wstring wide = L"Sch\u00F6n \u20AC";
  HWND top = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);

  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWN, 0, 0, 100, 100, top, nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  Utf8HookComboBox(combo);
  Utf8HookComboBox(combo); // once only
  EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)), 0);
  wchar_t item[32] = {};
  SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(std::wstring(item), wide);
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 0x8000, 0), 7 * 4 + 32) << "UTF-16 length x 4 + 32";
  char back[64] = {};
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 0x8000, reinterpret_cast<LPARAM>(back)), 10);
  EXPECT_STREQ(back, text);
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)), 0);
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  char shown[64] = {};
  EXPECT_EQ(Utf8GetWindowText(combo, shown, sizeof shown), 10);
  EXPECT_STREQ(shown, text);

  HWND listBox = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 100, 100, top, nullptr, nullptr, nullptr);
  Utf8HookStringList(listBox);
  SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessageW(listBox, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(std::wstring(item), wide);

  HWND listView = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_REPORT, 0, 0, 200, 200, top, nullptr, nullptr, nullptr);
  Utf8HookListView(listView);
  EXPECT_NE(GetPropW(listView, L"Utf8OldProcB"), nullptr);
  LVCOLUMNA column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 100;
  column.pszText = const_cast<char*>(text);
  EXPECT_EQ(SendMessageA(listView, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column)), 0);
  LVITEMA lv = {};
  lv.mask = LVIF_TEXT;
  lv.pszText = const_cast<char*>(text);
  EXPECT_EQ(SendMessageA(listView, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&lv)), 0);
  LVITEMW lvw = {};
  lvw.mask = LVIF_TEXT;
  lvw.pszText = item;
  lvw.cchTextMax = 32;
  SendMessageW(listView, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lvw));
  EXPECT_EQ(std::wstring(item), wide);
  char lvBack[32] = {};
  LVITEMA get = {};
  get.pszText = lvBack;
  get.cchTextMax = sizeof lvBack;
  EXPECT_EQ(SendMessageA(listView, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&get)), 10);
  EXPECT_STREQ(lvBack, text);

  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD, 0, 0, 200, 200, top, nullptr, nullptr, nullptr);
  Utf8HookTreeView(tree);
  TVINSERTSTRUCTA ins = {};
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<char*>(text);
  auto node = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  ASSERT_NE(node, nullptr);
  char tvBack[32] = {};
  TVITEMA tv = {};
  tv.mask = TVIF_TEXT;
  tv.hItem = node;
  tv.pszText = tvBack;
  tv.cchTextMax = sizeof tvBack;
  EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv)));
  EXPECT_STREQ(tvBack, text);

  HWND tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD, 0, 0, 200, 50, top, nullptr, nullptr, nullptr);
  Utf8HookTabControl(tabs);
  TCITEMA tab = {};
  tab.mask = TCIF_TEXT;
  tab.pszText = const_cast<char*>(text);
  EXPECT_EQ(SendMessageA(tabs, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&tab)), 0);
  TCITEMW tabw = {};
  tabw.mask = TCIF_TEXT;
  tabw.pszText = item;
  tabw.cchTextMax = 32;
  SendMessageW(tabs, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tabw));
  EXPECT_EQ(std::wstring(item), wide);

  DestroyWindow(top); // the hooks take themselves off at WM_NCDESTROY
}
