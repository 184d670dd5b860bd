// SPVFUI/BPCFUI/EPCFUI/CTXMFUI: index range checks, JSON type rules, clamping, range-checked numbers.
// SAMFUI buffer sizes ((3 * L) / 4, trailing zero bytes), missing or empty data, bad base64.
// SKPFUI key codes and cut key texts; SMMFUI low 8 bits.
// JSREADY runs the load handshake each time, through the overridable load hook; the parameter list keys, order and validity.
// Errors (not JSON, wrong types, throwing handlers, bad UTF-8 names) are caught and logged, each bad
// message as exactly one line on stdout (also when the message or the error text holds line breaks).
// The parameter list and SPVFUI under a comma-decimal locale.
// Randomly mutated messages (seeded) never crash or throw out of OnPageMessage.
#include "CommaLocale.h"
#include "TestPlugin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <clocale>
#include <stdexcept>

using namespace iplug;
using vztest::TestPlugin;

namespace
{
// Stands in for a plug-in so each test can see what page messages reach it: every override records
// its arguments and, where the base class has work to do, passes the call on to TestPlugin.
class MessagePlugin : public TestPlugin
{
public:
  explicit MessagePlugin(int n) : TestPlugin(n) {}
  // MIDI events are recorded and then still forwarded, so DequeueMidiForProcessor later finds them
  // in the processor queue.
  std::vector<IMidiEvent> midi;
  // Key presses and releases land in separate lists, split by the message's isUp field; both
  // handlers return false.
  std::vector<IKeyEvent> keysDown, keysUp;
  // Each entry holds (paramIdx, x, y, dpr) in that order, read back with std::get<1..3>.
  std::vector<std::tuple<int, float, float, float>> menus;
  // When set, HandleUIMessage throws before the base handler runs, so nothing is recorded for that
  // message; this tests that errors stop at the page boundary.
  bool throwInHandler = false;
  // HandleUIMessage throws this text as its message, so it must be non-null whenever
  // throwInHandler is set.
  const char* handlerError = "handler failed";

  void QueueMidiForProcessor(const IMidiEvent& e) override
  {
    midi.push_back(e);
    TestPlugin::QueueMidiForProcessor(e);
  }
  bool OnKeyPressed(const IKeyEvent& k) override
  {
    keysDown.push_back(k);
    return false;
  }
  bool OnKeyReleased(const IKeyEvent& k) override
  {
    keysUp.push_back(k);
    return false;
  }
  void OnParamContextMenu(int idx, float x, float y, float dpr) override
  {
    menus.emplace_back(idx, x, y, dpr);
  }
  // Counts the load hook and runs the framework's handshake after it.
  int loadHooks = 0;
  void OnWebContentLoaded() override
  {
    ++loadHooks;
    TestPlugin::OnWebContentLoaded();
  }
  bool HandleUIMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override
  {
    if (throwInHandler)
      throw std::runtime_error(handlerError);
    return TestPlugin::HandleUIMessage(msgTag, ctrlTag, dataSize, data);
  }
};
} // namespace

// Each case either applies, giving exactly one "report" call with the given index and value, or
// produces no calls at all.
TEST(PageMessages, SetParamValue)
{
  MessagePlugin p(4);
  p.GetParam(3)->SetupDouble("g", 0, 0, 10, 0.01);
  struct Case
  {
    const char* json;
    bool applies;
    int index;
    double reported;
  };
  // A boolean index reads as 1 and 2.9 truncates to 2. Values clamp into 0..1: 1.5 reports 1.0 and
  // -2 reports 0.0. An index of 4294967297 (2^32 + 1) is rejected instead of wrapping to 1. A
  // string or null where a number is expected drops the message.
  const Case cases[] = {
      {R"({"msg":"SPVFUI","paramIdx":3,"value":0.25})", true, 3, 0.25},
      {R"({"msg":"SPVFUI","paramIdx":3,"value":null})", false, 0, 0},
      {R"({"msg":"SPVFUI","paramIdx":true,"value":1})", true, 1, 1.0},
      {R"({"msg":"SPVFUI","paramIdx":2.9,"value":0.5})", true, 2, 0.5},
      {R"({"msg":"SPVFUI","paramIdx":3,"value":1.5})", true, 3, 1.0}, // clamped
      {R"({"msg":"SPVFUI","paramIdx":3,"value":-2})", true, 3, 0.0},  // clamped
      {R"({"msg":"SPVFUI","paramIdx":4,"value":0.5})", false, 0, 0},  // out of range
      {R"({"msg":"SPVFUI","paramIdx":-1,"value":0.5})", false, 0, 0},
      {R"({"msg":"SPVFUI","paramIdx":1e300,"value":0.5})", false, 0, 0},
      {R"({"msg":"SPVFUI","paramIdx":4294967297,"value":0.5})", false, 0, 0},
      {R"({"msg":"SPVFUI","paramIdx":"3","value":0.5})", false, 0, 0},
      {R"({"msg":"SPVFUI","paramIdx":3,"value":"0.5"})", false, 0, 0},
      {R"({"msg":"SPVFUI","paramIdx":3})", false, 0, 0},
      {R"({"msg":"XYZ"})", false, 0, 0},
      {R"({})", false, 0, 0},
      {R"([1,2])", false, 0, 0},
      {R"(not json)", false, 0, 0},
      {R"({"msg":"SPVFUI","paramIdx":3,"value":0.5)", false, 0, 0},
  };
  for (const Case& c : cases)
  {
    // Clearing first means calls[0] below is the report from this case alone.
    p.calls.clear();
    p.View().PostPageMessage(c.json);
    const auto reports = p.CallsNamed("report");
    if (c.applies)
    {
      ASSERT_EQ(reports.size(), 1u) << c.json;
      EXPECT_EQ(p.calls[0].index, c.index) << c.json;
      EXPECT_EQ(p.calls[0].value, c.reported) << c.json;
    }
    else
      EXPECT_TRUE(p.calls.empty()) << c.json;
  }
  // The last case that reached index 3 sent -2, which clamped to normalized 0, so the 0..10
  // parameter ends at its minimum.
  EXPECT_NEAR(p.GetParam(3)->Value(), 0.0, 1e-12);
}

TEST(PageMessages, GesturesAndContextMenu)
{
  MessagePlugin p(2);
  p.View().PostPageMessage(R"({"msg":"BPCFUI","paramIdx":1})");
  p.View().PostPageMessage(R"({"msg":"EPCFUI","paramIdx":1})");
  // With 2 parameters, indices 2 and -3 are out of range, so only the first begin and end count.
  p.View().PostPageMessage(R"({"msg":"BPCFUI","paramIdx":2})");
  p.View().PostPageMessage(R"({"msg":"EPCFUI","paramIdx":-3})");
  EXPECT_EQ(p.CallsNamed("begin").size(), 1u);
  EXPECT_EQ(p.CallsNamed("end").size(), 1u);

  // The boolean y reads as 1.0f. Index 7 is out of range and a string x is the wrong type, so only
  // this menu arrives.
  p.View().PostPageMessage(R"({"msg":"CTXMFUI","paramIdx":1,"ctrlTag":5,"x":10.5,"y":true,"dpr":2})");
  p.View().PostPageMessage(R"({"msg":"CTXMFUI","paramIdx":7,"x":1,"y":1,"dpr":1})");
  p.View().PostPageMessage(R"({"msg":"CTXMFUI","paramIdx":1,"x":"a","y":1,"dpr":1})");
  ASSERT_EQ(p.menus.size(), 1u);
  EXPECT_EQ(std::get<1>(p.menus[0]), 10.5f);
  EXPECT_EQ(std::get<2>(p.menus[0]), 1.0f);
  EXPECT_EQ(std::get<3>(p.menus[0]), 2.0f);
}

TEST(PageMessages, ArbitraryMessages)
{
  MessagePlugin p(0);
  // The buffer size is (3 * L) / 4 with L = 8, giving 6, one more than the 5 decoded bytes, so a
  // trailing zero follows.
  p.View().PostPageMessage(R"({"msg":"SAMFUI","msgTag":16,"ctrlTag":-1,"data":"UkVBRFk="})");
  p.View().PostPageMessage(R"({"msg":"SAMFUI","msgTag":16,"ctrlTag":-1})");
  p.View().PostPageMessage(R"({"msg":"SAMFUI","msgTag":16,"ctrlTag":-1,"data":""})");
  p.View().PostPageMessage(R"({"msg":"SAMFUI","msgTag":16,"ctrlTag":-1,"data":5})");
  p.View().PostPageMessage(R"({"msg":"SAMFUI","msgTag":"x","ctrlTag":-1,"data":"Zm9v"})");
  // L = 8 again gives a 6-byte buffer. Decoding stops at the first '!', after 3 bytes, and the
  // remaining 3 bytes stay zero.
  p.View().PostPageMessage(R"({"msg":"SAMFUI","msgTag":9,"ctrlTag":2,"data":"Zm9v!!!!"})");
  // Besides the first and the last message, exactly one of the four messages in between is
  // delivered, with size 0 and no bytes.
  ASSERT_EQ(p.uiMessages.size(), 3u);
  EXPECT_EQ(p.uiMessages[0], "16/-1/6");
  EXPECT_EQ(p.uiMessageData[0], (std::vector<uint8_t>{'R', 'E', 'A', 'D', 'Y', 0}));
  EXPECT_EQ(p.uiMessages[1], "16/-1/0");
  EXPECT_TRUE(p.uiMessageData[1].empty());
  EXPECT_EQ(p.uiMessages[2], "9/2/6"); // decoded up to the first invalid character, rest zero
  EXPECT_EQ(p.uiMessageData[2], (std::vector<uint8_t>{'f', 'o', 'o', 0, 0, 0}));

  // An error thrown by the plug-in's handler is caught at the page boundary.
  p.throwInHandler = true;
  EXPECT_NO_THROW(p.View().PostPageMessage(R"({"msg":"SAMFUI","msgTag":1,"ctrlTag":0,"data":"Zm9v"})"));
  // Both the web view path and a direct OnPageMessage call must swallow the handler's exception.
  EXPECT_NO_THROW(p.OnPageMessage(R"({"msg":"SAMFUI","msgTag":1,"ctrlTag":0,"data":"Zm9v"})"));
}

TEST(PageMessages, BadMessageIsLoggedAsOneLine)
{
  const char* const kPrefix = "OnPageMessage: dropped message: ";
  struct Case
  {
    const char* json;
    const char* handlerError; // null: the handler does not throw
  };
  // Cases cover unparseable text, a message cut after line breaks, an out-of-range index, a key
  // message with a numeric modifier, and a throwing handler. The last one's error text carries \n
  // and \r\n, which must not split the log line.
  const Case cases[] = {
      {"not json", nullptr},
      {"{\n\"msg\":\n\"SPVFUI\",\n", nullptr}, // cut off after a line break
      {"{\"msg\":\"SPVFUI\",\"paramIdx\":9,\"value\":0.5}", nullptr},
      {"{\"msg\":\"SKPFUI\",\"keyCode\":32,\"utf8\":\" \",\"S\":1}", nullptr},
      {"{\"msg\":\"SAMFUI\",\"msgTag\":1,\"ctrlTag\":0,\"data\":\"Zm9v\"}", "handler failed"},
      {"{\"msg\":\"SAMFUI\",\"msgTag\":1,\"ctrlTag\":0,\"data\":\"Zm9v\"}", "first line\nsecond line\r\n"},
  };
  MessagePlugin p(2);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.json);
    p.throwInHandler = c.handlerError != nullptr;
    // Reset even when the handler does not throw, so no case inherits the previous error text.
    p.handlerError = c.handlerError ? c.handlerError : "";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.View().PostPageMessage(c.json);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, "");
    // rfind with position 0 only matches at the start, so this checks that the output begins with
    // the prefix.
    EXPECT_EQ(out.rfind(kPrefix, 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
  }
}

TEST(PageMessages, MidiAndKeys)
{
  MessagePlugin p(0);
  // Only the low 8 bits of the status byte are kept: 400 - 256 = 144, and -112 & 0xFF = 144 as
  // well.
  p.View().PostPageMessage(R"({"msg":"SMMFUI","statusByte":400,"dataByte1":60,"dataByte2":100})");
  // true reads as 1 and 1.9 truncates to 1. The 1e40 status in the next message is out of range,
  // so that message is dropped and only two events arrive.
  p.View().PostPageMessage(R"({"msg":"SMMFUI","statusByte":-112,"dataByte1":true,"dataByte2":1.9})");
  p.View().PostPageMessage(R"({"msg":"SMMFUI","statusByte":1e40,"dataByte1":1,"dataByte2":1})");
  ASSERT_EQ(p.midi.size(), 2u);
  EXPECT_EQ(p.midi[0].mStatus, 144);
  EXPECT_EQ(p.midi[0].mData1, 60);
  EXPECT_EQ(p.midi[1].mStatus, 144);
  EXPECT_EQ(p.midi[1].mData1, 1);
  EXPECT_EQ(p.midi[1].mData2, 1);
  IMidiEvent queued;
  EXPECT_TRUE(p.DequeueMidiForProcessor(queued));

  p.View().PostPageMessage(
      R"({"msg":"SKPFUI","keyCode":32,"utf8":" ","S":false,"C":false,"A":false,"isUp":false})");
  // keyCode 100 maps to VK 52 by the keypad rule in the table below (96..105 to 48..57).
  p.View().PostPageMessage(
      R"({"msg":"SKPFUI","keyCode":100,"utf8":"4","S":true,"C":false,"A":true,"isUp":true})");
  p.View().PostPageMessage(
      R"({"msg":"SKPFUI","keyCode":124,"utf8":"ArrowLeft","S":false,"C":true,"A":false,"isUp":false})");
  // A numeric "S" is the wrong type, so this press is dropped and keysDown keeps two entries.
  p.View().PostPageMessage(
      R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":0,"C":false,"A":false,"isUp":false})");
  ASSERT_EQ(p.keysDown.size(), 2u);
  ASSERT_EQ(p.keysUp.size(), 1u);
  EXPECT_EQ(p.keysDown[0].VK, 32);
  EXPECT_EQ(p.keysUp[0].VK, 52);
  EXPECT_TRUE(p.keysUp[0].S);
  EXPECT_TRUE(p.keysUp[0].A);
  // keyCode 124 has no mapping and gives VK 0, yet the event is still delivered with its text cut.
  EXPECT_EQ(p.keysDown[1].VK, 0);
  EXPECT_STREQ(p.keysDown[1].utf8, "Arro"); // cut to the field
  EXPECT_TRUE(p.keysDown[1].C);

  const IKeyEvent euro = MakeKeyEvent(69, "\xE2\x82\xAC\xE2\x82\xAC", false, false, false);
  // The field holds 4 text bytes, as "Arro" shows. The first 3-byte character fits; the second
  // would need 6 bytes, so it is left out whole.
  EXPECT_STREQ(euro.utf8, "\xE2\x82\xAC"); // cut on a character boundary

  // 8, 13, 27, 45, 112 and 123 pass through unchanged; 96..105 shift down by 48; 124, 7, 41 and
  // the negative code map to 0.
  const std::pair<int, int> vk[] = {{8, 8},     {13, 13},   {27, 27}, {45, 45}, {96, 48}, {105, 57},
                                    {112, 112}, {123, 123}, {124, 0}, {7, 0},   {41, 0},  {-5, 0}};
  for (auto c : vk)
    EXPECT_EQ(KeyCodeToVirtualKey(c.first), c.second) << c.first;
}

TEST(PageMessages, JsReadyAndParameterList)
{
  MessagePlugin p(2);
  p.GetParam(0)->SetupBool("Enable", true, "", 0, "", "Off", "On");
  p.GetParam(1)->SetupGain("Gain", -1.5, -12, 12, 0.1);
  p.OpenEditorWindow(nullptr);
  // Two JSREADY messages run the whole handshake twice: the load hook, the editor-opened count and
  // the page calls all double.
  p.View().PostJsReady();
  p.View().PostJsReady();
  EXPECT_EQ(p.loadHooks, 2) << "JSREADY runs the overridable load hook";
  EXPECT_EQ(p.editorOpened, 2);
  EXPECT_TRUE(p.IsPageReady());
  const auto calls = p.PageCalls();
  // Each handshake sends the parameter list followed by one value call per parameter, so 3 calls
  // each, 6 in all.
  ASSERT_EQ(calls.size(), 6u); // list + 2 values, twice
  ASSERT_EQ(calls[0].kind, PageCall::kSAMFD);
  EXPECT_EQ(calls[0].msgTag, -1);
  const nlohmann::json doc = nlohmann::json::parse(calls[0].Text());
  EXPECT_EQ(doc["id"], "params");
  ASSERT_EQ(doc["params"].size(), 2u);
  const auto& gain = doc["params"][1];
  EXPECT_EQ(gain["default"].get<double>(), -1.5);
  EXPECT_EQ(gain["label"], "dB");
  EXPECT_EQ(gain["type"], "float");
  EXPECT_EQ(gain["rate"], "control");
  // The Enable value 1.0 has the display text "On", so its unit label is empty.
  EXPECT_EQ(doc["params"][0]["label"], ""); // a display text exists for the value
  // Compact, keys in ascending order.
  EXPECT_EQ(calls[0].Text().rfind(R"({"id":"params","params":[{"default":1.0,"displayType":0,"id":0,)", 0),
            0u);
  // The call after the list carries Enable's stored value, true, as 1.0.
  EXPECT_EQ(calls[1].value, 1.0);

  MessagePlugin none(0);
  none.OpenEditorWindow(nullptr);
  none.View().PostJsReady();
  EXPECT_EQ(none.PageCalls().at(0).Text(), R"({"id":"params","params":[]})");
}

TEST(PageMessages, ParameterListUnderCommaLocale)
{
  vztest::ScopedCommaLocale commaLocale;
  VZ_REQUIRE_COMMA_LOCALE(commaLocale);
  MessagePlugin p(1);
  p.GetParam(0)->SetupGain("Gain", 0.5, -12, 12, 0.1);
  p.OpenEditorWindow(nullptr);
  p.View().PostJsReady();
  p.View().PostPageMessage(R"({"msg":"SPVFUI","paramIdx":0,"value":0.75})");

  const auto calls = p.PageCalls();
  ASSERT_EQ(calls.size(), 2u);
  const nlohmann::json doc = nlohmann::json::parse(calls[0].Text());
  EXPECT_EQ(doc["params"][0]["default"].get<double>(), 0.5);
  // The handshake's value call for default 0.5 is (0.5 + 12) / 24 = 0.520833, printed with a dot
  // despite the locale. The SPVFUI that follows adds no page call.
  EXPECT_EQ(p.View().EvaluatedScripts()[1], "SPVFD(0, 0.520833)");
  // Normalized 0.75 maps to -12 + 0.75 * 24 = 6.0.
  EXPECT_NEAR(p.GetParam(0)->Value(), 6.0, 1e-9);
}

TEST(PageMessages, InvalidUtf8NameIsCaughtOnLoad)
{
  MessagePlugin p(1);
  p.GetParam(0)->SetupDouble("bad\xFF", 0, 0, 1, 0.1);
  p.OpenEditorWindow(nullptr);
  EXPECT_NO_THROW(p.View().PostJsReady()); // the JSON writer refuses the name; logged and dropped
  // Nothing is sent: not the list, and not the values either.
  EXPECT_TRUE(p.PageCalls().empty());
}

TEST(PageMessages, MutatedMessagesAreHarmless)
{
  const char* seeds[] = {
      R"({"msg":"SPVFUI","paramIdx":1,"value":0.25})",
      R"({"msg":"SAMFUI","msgTag":16,"ctrlTag":-1,"data":"UkVBRFk="})",
      R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":100})",
      R"({"msg":"SKPFUI","keyCode":32,"utf8":" ","S":false,"C":false,"A":false,"isUp":false})",
      R"({"msg":"CTXMFUI","paramIdx":1,"x":1,"y":2,"dpr":1})",
      R"({"msg":"BPCFUI","paramIdx":0})",
  };
  // A fixed seed makes the rand() sequence repeatable, so a failing round can be replayed by its
  // number.
  const unsigned seed = 20261212;
  std::srand(seed);
  MessagePlugin p(2);
  int handled = 0;
  for (int round = 0; round < 3000; ++round)
  {
    std::string text = seeds[round % 6];
    const int edits = 1 + std::rand() % 4;
    for (int e = 0; e < edits; ++e)
    {
      // Each edit picks a position, then overwrites one byte with any of 256 values, erases 1 to 4
      // characters (erase stops at the end), or inserts one character.
      const size_t pos = static_cast<size_t>(std::rand()) % text.size();
      switch (std::rand() % 3)
      {
      case 0:
        text[pos] = static_cast<char>(std::rand() % 256);
        break;
      case 1:
        text.erase(pos, 1 + static_cast<size_t>(std::rand() % 4));
        break;
      default:
        // The literal has 20 characters plus its terminating zero, so % 21 can insert a zero byte,
        // which ends the C string early.
        text.insert(pos, 1, "0123456789-.e\"{}[]:,"[std::rand() % 21]);
        break;
      }
      if (text.empty())
        text = "{";
    }
    ASSERT_NO_THROW(p.OnPageMessage(text.c_str())) << "seed " << seed << " round " << round;
    ++handled;
  }
  EXPECT_EQ(handled, 3000);
  // Whatever mutated SPVFUI messages got through, clamping keeps both parameters inside 0..1.
  for (int i = 0; i < 2; ++i)
  {
    const double v = p.GetParam(i)->Value();
    EXPECT_TRUE(v >= 0.0 && v <= 1.0);
  }
}
