// UTF-8 validation: well-formed text passes; stray, overlong, surrogate and out-of-range forms fail, every
// three-byte sequence and four-byte second byte as the table of well-formed UTF-8 says.
// Safe stems: ordinary names pass; separators, "..", NUL and control bytes, Windows marks and device names,
// empty, too long and invalid UTF-8 fail. MakeSafeFileStem: "/" and "\" become "_", everything else unsafe is
// refused (the rule files were written by before the encoding). EncodeFileStem / DecodeFileStem: a table of
// names and their stems; every byte value, device names, edge dots and spaces round-trip; names that differ get
// stems that differ; only the encoding's own spelling decodes. CutUtf8: cuts at the byte limit, but never inside a character of valid UTF-8. PrintableName:
// control bytes, DEL and UTF-8 C1 controls become "\xHH", high bytes too when the text is not UTF-8; other
// text passes unchanged.
#include "UserFileNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace std::string_literals;

TEST(UserFileNames, Utf8Validation)
{
  struct Case
  {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"Studio A", true},
      {"\xC3\x9C"
       "bung",
       true},                     // Ü
      {"\xE2\x82\xAC", true},     // €
      {"\xF0\x9F\x8E\xA7", true}, // 🎧
      {"\xDC"
       "bung",
       false},                     // ISO 8859-1 Ü, as the page sends it
      {"\x80", false},             // stray continuation byte
      {"\xC0\xAF", false},         // overlong "/"
      {"\xE0\x80\xAF", false},     // overlong "/"
      {"\xED\xA0\x80", false},     // surrogate U+D800
      {"\xF4\x90\x80\x80", false}, // above U+10FFFF
      {"\xE2\x82", false},         // truncated
      {"\xF0\x9F\x8E", false},     // truncated
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

// Every three-byte sequence and every four-byte lead and second byte against
// the table of well-formed UTF-8 (the Unicode Standard, Table 3-7): E0 takes
// A0..BF second, ED 80..9F, F0 90..BF, F4 80..8F, the other leads 80..BF;
// every other following byte 80..BF. So each overlong form (E0 80..9F, F0
// 80..8F), each surrogate (ED A0..BF) and everything above U+10FFFF fails.
TEST(UserFileNames, Utf8ValidationFollowsTheWellFormedTable)
{
  auto cont = [](int b) { return b >= 0x80 && b <= 0xBF; };
  auto secondOk = [&](int lead, int b) {
    switch (lead)
    {
    case 0xE0:
      return b >= 0xA0 && b <= 0xBF;
    case 0xED:
      return b >= 0x80 && b <= 0x9F;
    case 0xF0:
      return b >= 0x90 && b <= 0xBF;
    case 0xF4:
      return b >= 0x80 && b <= 0x8F;
    default:
      return cont(b);
    }
  };
  int failures = 0;
  for (int lead = 0xE0; lead <= 0xEF; ++lead)
    for (int b1 = 0; b1 <= 0xFF; ++b1)
      for (int b2 = 0x00; b2 <= 0xFF; ++b2)
      {
        const std::string text{char(lead), char(b1), char(b2)};
        const bool expected = secondOk(lead, b1) && cont(b2);
        if (IsValidUtf8(text) != expected && ++failures <= 10)
          ADD_FAILURE() << std::hex << lead << " " << b1 << " " << b2 << " should be "
                        << (expected ? "valid" : "invalid");
      }
  for (int lead = 0xF0; lead <= 0xF4; ++lead)
    for (int b1 = 0; b1 <= 0xFF; ++b1)
    {
      const std::string text{char(lead), char(b1), '\x80', '\xBF'};
      if (IsValidUtf8(text) != secondOk(lead, b1) && ++failures <= 10)
        ADD_FAILURE() << std::hex << lead << " " << b1 << " 80 bf";
    }
  EXPECT_EQ(failures, 0);
}

TEST(UserFileNames, SafeStemTable)
{
  struct Case
  {
    std::string name;
    bool safe;
  };
  const Case cases[] = {
      {"Studio A", true},
      {"my.preset", true},
      {".json", true},
      {"a..b", true},
      {"\xC3\x9C"
       "bung",
       true},
      {std::string(kMaxEncodedStemBytes, 'x'), true},
      {"CONSOLE", true},
      {"COM0", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"..\\x", false},
      {"/etc/passwd", false},
      {"a/b", false},
      {"a\\b", false},
      {"a:b", false},
      {"C:", false},
      {"a*b", false},
      {"a?b", false},
      {"a\"b", false},
      {"a<b", false},
      {"a>b", false},
      {"a|b", false},
      {"a\0b"s, false},
      {"tab\there", false},
      {"line\nbreak", false},
      {"del\x7F", false},
      {std::string(kMaxEncodedStemBytes + 1, 'x'), false},
      {std::string(300, 'x'), false},
      {"\xDC"
       "bung",
       false},
      {"CON", false},
      {"con", false},
      {"Con.txt", false},
      {"CON .x", false},
      {"PRN", false},
      {"AUX", false},
      {"NUL", false},
      {"COM1", false},
      {"lpt9", false},
      {"LPT9.old", false},
      {"COM\xC2\xB9", false}, // COM with superscript one
      {"lpt\xC2\xB3.x", false},
      {"COM\xC2\xB4", true}, // acute accent: an ordinary name
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSafeFileStem(c.name), c.safe) << '"' << c.name << '"';
}

TEST(UserFileNames, MakeSafeStemReplacesSeparatorsOnly)
{
  std::string stem = "stale";
  EXPECT_TRUE(MakeSafeFileStem("Rock/Pop\\Live", stem));
  EXPECT_EQ(stem, "Rock_Pop_Live");
  EXPECT_TRUE(MakeSafeFileStem("../x", stem));
  EXPECT_EQ(stem, ".._x"); // no separator left: a plain name inside the folder
  EXPECT_TRUE(MakeSafeFileStem("/etc/passwd", stem));
  EXPECT_EQ(stem, "_etc_passwd");

  const std::string refused[] = {"", "..", "a:b", "CON", "a\0b"s, std::string(300, 'x'), "\xFF"};
  for (const std::string& name : refused)
  {
    stem = "stale";
    EXPECT_FALSE(MakeSafeFileStem(name, stem)) << name;
    EXPECT_TRUE(stem.empty());
  }
}

TEST(UserFileNames, EncodedStems)
{
  const std::pair<std::string, std::string> table[] = {
      {"HD 600: mod", "HD 600%3A mod"},
      {"A/B", "A%2FB"},
      {"A_B", "A_B"},
      {"A\\B", "A%5CB"},
      {"?*\"<>|", "%3F%2A%22%3C%3E%7C"},
      {"100%", "100%25"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {".hidden", "%2Ehidden"},
      {"end.", "end%2E"},
      {" pad ", "%20pad%20"},
      {"a.b c", "a.b c"},
      {"CON", "%43ON"},
      {"con.txt", "%63on.txt"},
      {"LPT9", "%4CPT9"},
      {"COM\xC2\xB9", "%43OM\xC2\xB9"},
      {"CONSOLE", "CONSOLE"},
      {"tab\there", "tab%09here"},
      {"\x7F", "%7F"},
      {"B\xC3\xA4r", "B\xC3\xA4r"}, // letters outside ASCII stay
      {"\xDC", "%DC"},               // not UTF-8: every high byte escaped
      {"a\0b"s, "a%00b"},
  };
  for (const auto& [name, expected] : table)
  {
    SCOPED_TRACE(testing::PrintToString(name));
    std::string stem = "stale";
    ASSERT_TRUE(EncodeFileStem(name, stem));
    EXPECT_EQ(stem, expected);
    EXPECT_TRUE(IsSafeFileStem(stem));
    std::string back;
    ASSERT_TRUE(DecodeFileStem(stem, back));
    EXPECT_EQ(back, name);
  }

  // Every byte value alone, first, inside and last round-trips to a safe stem,
  // and no two of these names share a stem.
  std::set<std::string> stems;
  std::set<std::string> names;
  for (int b = 0; b < 256; ++b)
  {
    const std::string c(1, static_cast<char>(b));
    for (const std::string& name : {c, c + "x", "x" + c + "x", "x" + c})
    {
      std::string stem;
      ASSERT_TRUE(EncodeFileStem(name, stem)) << b;
      EXPECT_TRUE(IsSafeFileStem(stem)) << b << " " << stem;
      std::string back;
      ASSERT_TRUE(DecodeFileStem(stem, back)) << stem;
      EXPECT_EQ(back, name);
      stems.insert(stem);
      names.insert(name);
    }
  }
  EXPECT_EQ(stems.size(), names.size());

  std::string stem = "stale";
  EXPECT_FALSE(EncodeFileStem("", stem));
  EXPECT_TRUE(stem.empty());
  EXPECT_TRUE(EncodeFileStem(std::string(kMaxEncodedStemBytes, 'x'), stem));
  EXPECT_FALSE(EncodeFileStem(std::string(kMaxEncodedStemBytes + 1, 'x'), stem));
  EXPECT_FALSE(EncodeFileStem(std::string(kMaxEncodedStemBytes / 3 + 1, ':'), stem));

  // Only the encoding's own spelling decodes: anything else is a file named
  // some other way.
  for (const char* other : {"%", "%4", "%4g", "%3a", "%41", "a:b", " x", "x.", "CON", "%2", ""})
  {
    std::string name = "stale";
    EXPECT_FALSE(DecodeFileStem(other, name)) << other;
    EXPECT_TRUE(name.empty());
  }
}

TEST(UserFileNames, CutUtf8KeepsWholeCharacters)
{
  EXPECT_EQ(CutUtf8(std::string(200, 'a'), 127), std::string(127, 'a'));
  EXPECT_EQ(CutUtf8("short", 127), "short");
  // 126 ASCII bytes and a two-byte character: the character would straddle
  // byte 127, so it goes whole.
  const std::string straddling = std::string(126, 'a') + "\xC3\x9C" + "tail";
  EXPECT_EQ(CutUtf8(straddling, 127), std::string(126, 'a'));
  EXPECT_TRUE(IsValidUtf8(CutUtf8(straddling, 127)));
  // Text that is not UTF-8 is cut at the byte limit as it is.
  const std::string latin1 = std::string(126, 'a') + "\xDC\xDC";
  EXPECT_EQ(CutUtf8(latin1, 127).size(), 127u);
}

TEST(UserFileNames, PrintableNameEscapesControls)
{
  struct Case
  {
    std::string name;
    std::string printed;
  };
  const Case cases[] = {
      {"Studio A", "Studio A"},
      {"", ""},
      {"\xC3\x9C"
       "bung \xE2\x82\xAC",
       "\xC3\x9C"
       "bung \xE2\x82\xAC"}, // letters beyond ASCII stay as they are
      {"a\x1B[2Jb\nc", "a\\x1B[2Jb\\x0Ac"},
      {"nul\0tab\tdel\x7F"s, "nul\\x00tab\\x09del\\x7F"},
      {"csi\xC2\x9B"
       "1m",
       "csi\\xC2\\x9B1m"},              // U+009B, the one-character CSI
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"}, // U+00A0 is no control
      {"latin\xDC-\x9B"
       "1m",
       "latin\\xDC-\\x9B1m"}, // not UTF-8: every high byte escaped
      {"\\x41", "\\x41"},     // a backslash stays one
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrintableName(c.name), c.printed) << c.printed;
}
