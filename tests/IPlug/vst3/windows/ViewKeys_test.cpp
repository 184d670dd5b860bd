// The VST3 view's key translation on Windows: keys the host reports by
// character (codes 0 and 57) take the key that types the character on the
// thread's keyboard layout; the shift state the layout needs for it never
// leaks into the key code.
#include "IPlugVST3_View.h"

#include <gtest/gtest.h>

TEST(Vst3ViewKeysWindows, CharacterKeysComeFromTheKeyboardLayout)
{
  struct Case
  {
    char16_t key;
    int16_t code;
    int vk;
  } cases[] = {
      {u'a', 0, 'A'}, {u'A', 0, 'A'}, {u'z', 57, 'Z'}, {u'Q', 57, 'Q'}, {u'7', 0, '7'}, {u'0', 57, '0'},
      // Codes of their own are not looked up.
      {u'a', 7, 32}, {0, 43, 115}, {0, 128, 48},
      // No single-byte text, nothing to look up.
      {0x00E9, 0, 0}, {0, 0, 0},
  };
  for (const Case& c : cases)
  {
    const iplug::IKeyEvent e = iplug::VstKeyToKeyEvent(c.key, c.code, 0);
    EXPECT_EQ(e.VK, c.vk) << "character " << int(c.key) << " code " << c.code;
  }
}
