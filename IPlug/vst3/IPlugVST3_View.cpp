#include "IPlugVST3_View.h"

#include "Strings.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace iplug
{

int VirtualKeyToWindowsKey(int code, char firstByte)
{
  static constexpr int kFirst[] = {0, 8, 9, 12, 13, 19, 27, 32, 34, 35, 36, 37, 38, 39, 40,
                                   33, 34, 41, 42, 13, 44, 45, 46, 47};
  if (code >= 1 && code <= 23)
    return kFirst[code];
  if (code >= 24 && code <= 51)
    return code + 72; // keypad digits, keypad operators, F1..F12
  switch (code)
  {
  case 52: return 144;
  case 53: return 145;
  case 54: return 16;
  case 55: return 17;
  case 56: return 18;
  case 0:
  case 57:
  {
#if defined(_WIN32)
    // The key that types the character on the calling thread's keyboard
    // layout. The scan answers the key in its low byte and the shift state
    // it needs in the high byte, or -1 when no key types it: the key code
    // is the low byte, none for -1.
    if (firstByte == 0)
      return 0;
    const SHORT scan = VkKeyScanExA(firstByte, GetKeyboardLayout(0));
    return scan == -1 ? 0 : (scan & 0xFF);
#else
    // The key from its character: digits and capitals are their own codes,
    // small letters their capitals, anything else none.
    const char c = firstByte;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
      return c;
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 'A';
    return 0;
#endif
  }
  default:
    return code >= 128 ? code - 80 : 0;
  }
}

IKeyEvent VstKeyToKeyEvent(char16_t key, int16_t code, int16_t modifiers)
{
  char16_t character = key;
  if (character == 0)
    character = code >= 128 ? static_cast<char16_t>(code - 80) : code == 7 ? u' ' : 0;
  char text[8] = {};
  if (character != 0)
  {
    const char16_t one[2] = {character, 0};
    char utf8[8];
    // Only a single-byte character becomes the event's text.
    if (Steinberg::Text::Utf16ToUtf8(one, 1, utf8, sizeof utf8) == 1)
      text[0] = utf8[0];
  }
  IKeyEvent event = MakeKeyEvent(0, text, (modifiers & 1) != 0, (modifiers & 4) != 0, (modifiers & 2) != 0);
  event.VK = VirtualKeyToWindowsKey(code, text[0]);
  return event;
}

} // namespace iplug
