// The control hooks of the UTF-8 wrappers: each subclasses a standard
// control once, so that its ANSI messages carry UTF-8 texts (sent on as the
// W messages), and takes itself off at WM_NCDESTROY with its properties.
#include "Utf8Win32.h"
#include "Utf8Win32Detail.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <cwchar>

using iplug::win::CopyOut;
using iplug::win::Utf8Length;
using iplug::win::WideAny;
using iplug::win::WideText;

namespace
{
// kOldProc holds the earlier window procedure as read through the ANSI call (GetWindowLongPtrA).
const wchar_t kOldProc[] = L"Utf8OldProc";
// kOldProcW holds the same procedure read through the Unicode call; the two values can differ.
const wchar_t kOldProcW[] = L"Utf8OldProcW";
// On a hooked list view, kOldProcB holds the DispBuffer that Utf8HookListView allocated and
// Uninstall frees.
const wchar_t kOldProcB[] = L"Utf8OldProcB";

// Class atom of the first combo box hooked in the process, set once by the compare-exchange in
// Utf8HookComboBox. Utf8HookedComboText uses it to recognise combo boxes.
std::atomic<ATOM> sComboAtom{0};

// The list view's display-info buffer ("Utf8OldProcB", 16 bytes): a UTF-16
// buffer and its capacity in characters.
struct DispBuffer
{
  wchar_t* text;
  long long chars;
};
// Fallback buffer for list views that have no DispBuffer of their own. It is grown on demand and
// shared by all of them.
DispBuffer sSharedDisp = {nullptr, 0};

WNDPROC OldProcW(HWND window)
{
  return reinterpret_cast<WNDPROC>(GetPropW(window, kOldProcW));
}

// Calls the previous procedure through its Unicode view, so that W messages carrying wide texts
// reach the control as Unicode.
LRESULT CallOld(HWND window, UINT message, WPARAM w, LPARAM l)
{
  return CallWindowProcW(OldProcW(window), window, message, w, l);
}

// Installs proc once; false when the control was hooked already.
bool Install(HWND window, WNDPROC proc)
{
  // The kOldProc property marks a hooked control, so a second hook of the same window does nothing
  // and returns false.
  if (!window || GetPropW(window, kOldProc))
    return false;
  SetPropW(window, kOldProc, reinterpret_cast<HANDLE>(GetWindowLongPtrA(window, GWLP_WNDPROC)));
  SetPropW(window, kOldProcW, reinterpret_cast<HANDLE>(GetWindowLongPtrW(window, GWLP_WNDPROC)));
  // Installed as an ANSI procedure: the A messages reach it as they were
  // sent, with their UTF-8 texts.
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  return true;
}

// The previous procedure is restored and the properties removed before WM_NCDESTROY is passed on,
// so the control's own teardown runs without the hook. A list view's DispBuffer and its text are
// freed here.
LRESULT Uninstall(HWND window, UINT message, WPARAM w, LPARAM l)
{
  auto old = reinterpret_cast<WNDPROC>(GetPropW(window, kOldProc));
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  RemovePropW(window, kOldProc);
  RemovePropW(window, kOldProcW);
  if (auto* disp = static_cast<DispBuffer*>(RemovePropW(window, kOldProcB)))
  {
    std::free(disp->text);
    std::free(disp);
  }
  return CallWindowProcA(old, window, message, w, l);
}

// A text-in message: sent as its W form with the converted text, or as it is.
LRESULT TextIn(HWND window, UINT message, WPARAM w, LPARAM l)
{
  // When WideText yields no text, the message goes on unchanged through the ANSI view.
  WideText wide(reinterpret_cast<const char*>(l));
  if (wide.Get())
    return CallOld(window, message, w, reinterpret_cast<LPARAM>(wide.Get()));
  return CallWindowProcA(reinterpret_cast<WNDPROC>(GetPropW(window, kOldProc)), window, message, w, l);
}

// CB_GETLBTEXT / LB_GETTEXT with bit 0x8000 of the index set: the item's
// text as UTF-8. The caller's buffer is sized by the ...TEXTLEN answer.
LRESULT TextOut(HWND window, UINT lenMessage, UINT getMessage, WPARAM index, LPARAM l)
{
  const LRESULT length = CallOld(window, lenMessage, index, 0);
  if (length < 0)
    return length;
  wchar_t stack[1000];
  wchar_t* buffer = length < 1000 ? stack : static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
  if (!buffer)
    return -1;
  buffer[0] = 0;
  const LRESULT r = CallOld(window, getMessage, index, reinterpret_cast<LPARAM>(buffer));
  int written = 0;
  if (r >= 0)
  {
    // The answer r is at most length, so this index stays inside either buffer.
    buffer[r] = 0;
    written = CopyOut(buffer, -1, reinterpret_cast<char*>(l), static_cast<int>(length) * 4 + 32);
  }
  if (buffer != stack)
    std::free(buffer);
  return r < 0 ? r : written;
}

// Only a get call with bit 0x8000 set in the index returns UTF-8; without the bit, the get
// messages keep their ANSI behaviour through the previous procedure.
LRESULT CALLBACK Utf8StringListProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
  switch (message)
  {
  case WM_NCDESTROY:
    return Uninstall(window, message, w, l);
  case CB_ADDSTRING:
  case CB_INSERTSTRING:
  case CB_FINDSTRING:
  case CB_FINDSTRINGEXACT:
  case LB_ADDSTRING:
  case LB_INSERTSTRING:
    return TextIn(window, message, w, l);
  case CB_GETLBTEXT:
    if (w & 0x8000)
      return TextOut(window, CB_GETLBTEXTLEN, CB_GETLBTEXT, w & ~WPARAM(0x8000), l);
    break;
  case LB_GETTEXT:
    if (w & 0x8000)
      return TextOut(window, LB_GETTEXTLEN, LB_GETTEXT, w & ~WPARAM(0x8000), l);
    break;
  case CB_GETLBTEXTLEN:
  case LB_GETTEXTLEN:
    if (w & 0x8000)
    {
      const LRESULT n = CallOld(window, message, w & ~WPARAM(0x8000), l);
      // Example: an item of 10 characters reports 10 * 4 + 32 = 72 bytes, room for its UTF-8 form
      // and a terminator.
      return n < 0 ? n : n * 4 + 32;
    }
    break;
  }
  return CallWindowProcA(reinterpret_cast<WNDPROC>(GetPropW(window, kOldProc)), window, message, w, l);
}

// The edit child of a hooked combo box: a WM_SETTEXT that repeats the
// selected item's ANSI form sets the item's wide text instead.
LRESULT CALLBACK Utf8ComboEditProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
  if (message == WM_NCDESTROY)
    return Uninstall(window, message, w, l);
  if (message == WM_SETTEXT && l)
  {
    HWND combo = GetParent(window);
    const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selected >= 0)
    {
      char item[4096];
      // The flagged length answer must be below 4096, which admits items of up to 1015 characters
      // (1015 * 4 + 32 = 4092).
      if (SendMessageA(combo, CB_GETLBTEXTLEN, selected | 0x8000, 0) < static_cast<LRESULT>(sizeof item) &&
          SendMessageA(combo, CB_GETLBTEXT, selected | 0x8000, reinterpret_cast<LPARAM>(item)) >= 0 &&
          Utf8Classify(item) == 1 && Utf8MatchesAnsi(item, reinterpret_cast<const char*>(l)) == 0)
      {
        WideAny wide(item);
        if (wide.Get())
          return CallOld(window, WM_SETTEXT, w, reinterpret_cast<LPARAM>(wide.Get()));
      }
    }
  }
  return CallWindowProcA(reinterpret_cast<WNDPROC>(GetPropW(window, kOldProc)), window, message, w, l);
}

// --- List view, tree view, tab control -------------------------------------

// An item record whose text pointer is replaced by a wide text for the call.
template <class ItemA, class ItemW> struct WideItem
{
  WideItem(const ItemA* item, bool hasText) : text(hasText ? item->pszText : nullptr)
  {
    static_assert(sizeof(ItemA) == sizeof(ItemW), "A and W records differ only in their text");
    std::memcpy(&w, item, sizeof w);
    if (hasText && text.Get())
      w.pszText = const_cast<wchar_t*>(text.Get());
  }
  bool Converted() const { return text.Get() != nullptr; }
  WideText text;
  ItemW w;
};

// LPSTR_TEXTCALLBACKA is a marker for text the owner supplies later. It is never converted or
// dereferenced.
bool TextPointer(const char* p)
{
  return p && p != LPSTR_TEXTCALLBACKA;
}

// A get-text message: sent as its W form into a wide buffer of the caller's
// size, the answer converted back into the caller's buffer.
template <class ItemA, class ItemW> LRESULT GetText(HWND window, UINT wideMessage, WPARAM w, ItemA* item)
{
  if (!item || !item->pszText || item->cchTextMax <= 0)
    return CallOld(window, wideMessage, w, reinterpret_cast<LPARAM>(item));
  ItemW wide;
  std::memcpy(&wide, item, sizeof wide);
  const int chars = item->cchTextMax;
  wchar_t* buffer = static_cast<wchar_t*>(std::calloc(static_cast<size_t>(chars) + 1, sizeof(wchar_t)));
  if (!buffer)
    return 0;
  wide.pszText = buffer;
  wide.cchTextMax = chars;
  const LRESULT r = CallOld(window, wideMessage, w, reinterpret_cast<LPARAM>(&wide));
  char* text = item->pszText;
  const int size = item->cchTextMax;
  const wchar_t* answer = wide.pszText; // the control may point elsewhere
  std::memcpy(item, &wide, sizeof wide);
  item->pszText = text;
  item->cchTextMax = size;
  const int written = CopyOut(answer, -1, text, size);
  std::free(buffer);
  // The answer to LVM_GETITEMTEXTW is a text length, so the converted length replaces it; other
  // messages keep the control's own answer.
  return wideMessage == LVM_GETITEMTEXTW ? written : r;
}

LRESULT CALLBACK Utf8ListViewProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
  switch (message)
  {
  case WM_NCDESTROY:
    return Uninstall(window, message, w, l);
  case LVM_SETITEMA:
  case LVM_INSERTITEMA:
  case LVM_SETITEMTEXTA:
  {
    auto* item = reinterpret_cast<LVITEMA*>(l);
    // LVM_SETITEMTEXTA is about text by itself, so the mask is checked only for the other two. A
    // text that Utf8Classify rates 0 goes on as ANSI.
    const bool text = item && (message == LVM_SETITEMTEXTA || (item->mask & LVIF_TEXT)) && TextPointer(item->pszText) &&
                      Utf8Classify(item->pszText) != 0;
    if (text)
    {
      WideItem<LVITEMA, LVITEMW> wide(item, true);
      if (wide.Converted())
      {
        const UINT wm = message == LVM_SETITEMA ? LVM_SETITEMW : message == LVM_INSERTITEMA ? LVM_INSERTITEMW
                                                                                             : LVM_SETITEMTEXTW;
        return CallOld(window, wm, w, reinterpret_cast<LPARAM>(&wide.w));
      }
    }
    break;
  }
  case LVM_SETCOLUMNA:
  case LVM_INSERTCOLUMNA:
  {
    auto* column = reinterpret_cast<LVCOLUMNA*>(l);
    if (column && (column->mask & LVCF_TEXT) && TextPointer(column->pszText) && Utf8Classify(column->pszText) != 0)
    {
      WideItem<LVCOLUMNA, LVCOLUMNW> wide(column, true);
      if (wide.Converted())
        return CallOld(window, message == LVM_SETCOLUMNA ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW, w,
                       reinterpret_cast<LPARAM>(&wide.w));
    }
    break;
  }
  case LVM_GETCOLUMNA:
  {
    auto* column = reinterpret_cast<LVCOLUMNA*>(l);
    if (column && (column->mask & LVCF_TEXT))
      return GetText<LVCOLUMNA, LVCOLUMNW>(window, LVM_GETCOLUMNW, w, column);
    break;
  }
  case LVM_GETITEMA:
  {
    auto* item = reinterpret_cast<LVITEMA*>(l);
    if (item && (item->mask & LVIF_TEXT))
      return GetText<LVITEMA, LVITEMW>(window, LVM_GETITEMW, w, item);
    break;
  }
  case LVM_GETITEMTEXTA:
    // No mask check here; GetText forwards a null record unchanged.
    return GetText<LVITEMA, LVITEMW>(window, LVM_GETITEMTEXTW, w, reinterpret_cast<LVITEMA*>(l));
  }
  return CallWindowProcA(reinterpret_cast<WNDPROC>(GetPropW(window, kOldProc)), window, message, w, l);
}

LRESULT CALLBACK Utf8TreeViewProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
  switch (message)
  {
  case WM_NCDESTROY:
    return Uninstall(window, message, w, l);
  case TVM_INSERTITEMA:
  {
    auto* insert = reinterpret_cast<TVINSERTSTRUCTA*>(l);
    if (insert && (insert->item.mask & TVIF_TEXT) && TextPointer(insert->item.pszText) &&
        Utf8Classify(insert->item.pszText) != 0)
    {
      WideText text(insert->item.pszText);
      if (text.Get())
      {
        TVINSERTSTRUCTW wide;
        // The whole insert record is copied because the item is nested inside it and only its text
        // pointer changes.
        std::memcpy(&wide, insert, sizeof wide);
        wide.item.pszText = const_cast<wchar_t*>(text.Get());
        return CallOld(window, TVM_INSERTITEMW, w, reinterpret_cast<LPARAM>(&wide));
      }
    }
    break;
  }
  case TVM_SETITEMA:
  {
    auto* item = reinterpret_cast<TVITEMA*>(l);
    if (item && (item->mask & TVIF_TEXT) && TextPointer(item->pszText) && Utf8Classify(item->pszText) != 0)
    {
      WideItem<TVITEMA, TVITEMW> wide(item, true);
      if (wide.Converted())
        return CallOld(window, TVM_SETITEMW, w, reinterpret_cast<LPARAM>(&wide.w));
    }
    break;
  }
  case TVM_GETITEMA:
  {
    auto* item = reinterpret_cast<TVITEMA*>(l);
    if (item && (item->mask & TVIF_TEXT))
      return GetText<TVITEMA, TVITEMW>(window, TVM_GETITEMW, w, item);
    break;
  }
  }
  return CallWindowProcA(reinterpret_cast<WNDPROC>(GetPropW(window, kOldProc)), window, message, w, l);
}

LRESULT CALLBACK Utf8TabControlProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
  if (message == WM_NCDESTROY)
    return Uninstall(window, message, w, l);
  // Only item insertion is converted; every other tab message goes on as ANSI.
  if (message == TCM_INSERTITEMA)
  {
    auto* item = reinterpret_cast<TCITEMA*>(l);
    if (item && (item->mask & TCIF_TEXT) && TextPointer(item->pszText) && Utf8Classify(item->pszText) != 0)
    {
      WideItem<TCITEMA, TCITEMW> wide(item, true);
      if (wide.Converted())
        return CallOld(window, TCM_INSERTITEMW, w, reinterpret_cast<LPARAM>(&wide.w));
    }
  }
  return CallWindowProcA(reinterpret_cast<WNDPROC>(GetPropW(window, kOldProc)), window, message, w, l);
}
} // namespace

extern "C" void Utf8HookStringList(HWND control)
{
  Install(control, Utf8StringListProc);
}

extern "C" void Utf8HookComboBox(HWND combo)
{
  // Install returns false for a combo box that is already hooked, so its edit child is not hooked
  // twice.
  if (!Install(combo, Utf8StringListProc))
    return;
  ATOM none = 0;
  // Only the first combo box's class atom is kept; later compare-exchanges leave it as it is.
  sComboAtom.compare_exchange_strong(none, static_cast<ATOM>(GetClassLongPtrW(combo, GCW_ATOM)));
  // Only the first child of class "Edit" is hooked; a combo box without one keeps the list hook
  // alone.
  if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr))
    Install(edit, Utf8ComboEditProc);
}

extern "C" void Utf8HookListView(HWND listView)
{
  if (!Install(listView, Utf8ListViewProc))
    return;
  // The buffer starts with no text and capacity 0, so the first display-info call allocates it. If
  // the allocation fails, the shared buffer serves instead.
  if (auto* disp = static_cast<DispBuffer*>(std::calloc(1, sizeof(DispBuffer))))
    SetPropW(listView, kOldProcB, disp);
}

extern "C" void Utf8HookTreeView(HWND treeView)
{
  Install(treeView, Utf8TreeViewProc);
}

extern "C" void Utf8HookTabControl(HWND tabControl)
{
  Install(tabControl, Utf8TabControlProc);
}

// Converts the owner's UTF-8 text into the list view's wide buffer and points pszText at it.
// Growth sets capacity to 2 * length + 256 characters, capped at INT_MAX: 100 bytes of text with
// capacity 0 gives 456. If growth fails, the caller's text becomes empty.
extern "C" void Utf8ListViewDispInfo(HWND listView, NMLVDISPINFOA* info)
{
  if (!info || !(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0)
    return;
  DispBuffer* disp = static_cast<DispBuffer*>(GetPropW(listView, kOldProcB));
  if (!disp)
    disp = &sSharedDisp;
  const char* text = info->item.pszText;
  const long long length = static_cast<long long>(std::strlen(text));
  if (disp->chars <= length)
  {
    long long chars = 2 * length + 256;
    if (chars > INT_MAX)
      chars = INT_MAX;
    auto* grown = static_cast<wchar_t*>(std::realloc(disp->text, static_cast<size_t>(chars) * sizeof(wchar_t)));
    if (!grown)
    {
      info->item.pszText[0] = '\0';
      return;
    }
    disp->text = grown;
    disp->chars = chars;
  }
  const int bytes = static_cast<int>(disp->chars * sizeof(wchar_t));
  // Utf8ToWideLenient takes its capacity in bytes. When it fails, the text is read in the ANSI
  // code page instead.
  if (!Utf8ToWideLenient(text, disp->text, bytes, kUtf8Truncate))
    MultiByteToWideChar(CP_ACP, 0, text, -1, disp->text, static_cast<int>(disp->chars));
  info->item.pszText = reinterpret_cast<LPSTR>(disp->text);
}

// For Utf8GetWindowText: a hooked combo box's text is its edit child's, or
// the selected item's. Returns false for any other window.
extern "C" int Utf8HookedComboText(HWND window, LPSTR out, int size, int* written)
{
  const ATOM atom = sComboAtom.load();
  // A window counts as a hooked combo box only if its class atom matches and it carries the
  // kOldProc property. For any other window this returns 0 and leaves out untouched.
  if (!atom || static_cast<ATOM>(GetClassLongPtrW(window, GCW_ATOM)) != atom || !GetPropW(window, kOldProc))
    return 0;
  if (HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr))
  {
    // Read with the edit's hook taken off for the call.
    HANDLE old = GetPropW(edit, kOldProc);
    LONG_PTR hooked = 0;
    // The edit's hook comes off for the read, so Utf8ComboEditProc does not see it. The hook goes
    // back right after.
    if (old)
      hooked = SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    *written = Utf8GetWindowTextPlain(edit, out, size);
    if (old)
      SetWindowLongPtrA(edit, GWLP_WNDPROC, hooked);
    return 1;
  }
  // No edit child: the text is the selected item's. With no selection, or a failed read, the
  // result is empty and the answer is still 1.
  const LRESULT selected = SendMessageW(window, CB_GETCURSEL, 0, 0);
  out[0] = '\0';
  *written = 0;
  if (selected < 0)
    return 1;
  // The flagged length answer is the UTF-8 byte bound (characters * 4 + 32), so need + 1 bytes
  // hold the item.
  const LRESULT need = SendMessageA(window, CB_GETLBTEXTLEN, selected | 0x8000, 0);
  if (need < 0)
    return 1;
  char* item = static_cast<char*>(std::malloc(static_cast<size_t>(need) + 1));
  if (!item)
    return 1;
  if (SendMessageA(window, CB_GETLBTEXT, selected | 0x8000, reinterpret_cast<LPARAM>(item)) >= 0)
  {
    int n = 0;
    // Cut to the buffer at a character boundary.
    for (const char* p = item; *p;)
    {
      const int len = Utf8DecodeChar(p, nullptr);
      if (n + len > size - 1)
        break;
      std::memcpy(out + n, p, static_cast<size_t>(len));
      n += len;
      p += len;
    }
    out[n] = '\0';
    *written = n;
  }
  std::free(item);
  return 1;
}
