// What the renderer says:
// - the plug-in's console lines ("Saving Room Preset to: ...") reach its error stream escaped (control
//   bytes, invalid UTF-8), nothing under --quiet, and never its standard output; the framework's traces of
//   the page's loading ("OnWebContentLoaded called!") reach nothing, and no line is said twice; after the
//   run they are plain standard-output lines again, as in a plug-in;
// - every headphone and speaker the READMEs and the demo script name exists;
// - suggestions find a model from any of its words ("770", "Pro 80"), and still from a misspelt name;
// - names and choice texts are taken in any case (--room, --room-size, --bits, --param choices);
// - --list-headphones gives one headphone a line, a custom name escaped as the summary escapes it;
// - the summary names the sample format as "24-bit"; --help gives every option's range;
// - the summary says what the headphone correction plays: a part of the amount ("at 50 %"), and no
//   correction, with the gain where it is not 0 dB, at an amount of 0 % or with every band off; without a
//   profile, the bands and the gain a --param or a restored state switched on;
// - sizes read in bytes up to 1 KiB, then in the largest unit of at least one, to a tenth ("1 byte",
//   "24 KiB", "4.1 GiB"), 1023.96 KiB as 1 MiB;
// - --help, README.md and tools/render/README.md name the same sample formats read (8-bit and 64-bit float
//   inputs render, as 16-bit and 32-bit float) and say that INPUT - is standard input;
// - the options table lives in tools/render/README.md alone, a row for every option --help lists;
// - the summary names the room preset the room's settings were last loaded from: the default the preferences
//   name, loaded as the plug-in starts (said so), or one loaded later (by its own name, where --room-preset
//   gave it in another letter case); none once a state's parameters replaced them.
// vz-label: threaded-cases (none marked: each drives one thread through the renderer's words)
#include "AudioFile.h"
#include "ConsoleLine.h"
#include "CustomHeadphoneFiles.h"
#include "RenderCliFixture.h"
#include "RenderJob.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

class RenderText : public vztest::RenderCliFixture
{
protected:
  void SetUp() override
  {
    vztest::RenderCliFixture::SetUp();
    WriteAudio("in.wav", Clip(44100, 1, 441, vzrender::SampleFormat::kPcm24, 0.25, 0.25));
  }
};

// Plain printable ASCII lines: no escape sequence, no stray byte.
bool IsPlainText(const std::string& s)
{
  for (const char ch : s)
  {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c != '\n' && (c < 0x20 || c >= 0x7F))
      return false;
  }
  return true;
}

} // namespace

TEST_F(RenderText, ConsoleLinesGoToTheErrorStreamOrNowhere)
{
  const std::vector<std::string> args = {"--page-log",   Path("page.jsonl"), "--page-message",
                                         "10:Mine",      "--page-message",   "11:Bad\xff\x1b[31m",
                                         Path("in.wav"), Path("out.wav")};
  const std::string badName = "--page-message 11:Bad\\xFF\\x1B[31m had no effect: a room preset's name has 1 "
                              "to 127 bytes of UTF-8; this one has 9 and is not UTF-8\n";
  testing::internal::CaptureStdout();
  ASSERT_EQ(Run(args), 0) << mErr.str();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The plug-in's own lines for the user, and the renderer's word on the
  // message that did nothing; the framework's traces of the page's loading
  // are a developer's and stay out.
  EXPECT_EQ(mErr.str(), "Saving Room Preset to: " + Path("settings") +
                            "/RoomPresets/Mine.json\n"
                            "Loading Room Preset: Bad\\xFF\\x1B[31m\n"
                            "vz2-render: warning: " +
                            badName);
  EXPECT_TRUE(IsPlainText(mErr.str())) << mErr.str();
  EXPECT_NE(mOut.str().find("wrote " + Path("out.wav")), std::string::npos) << "the summary stays";

  testing::internal::CaptureStdout();
  ASSERT_EQ(Run(
                [&]
                {
                  auto quiet = args;
                  quiet.insert(quiet.begin(), "--quiet");
                  return quiet;
                }()),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(mErr.str(), "vz2-render: warning: " + badName) << "warnings stay, the plug-in's lines go";
  EXPECT_EQ(mOut.str(), "");

  // Whatever a line holds reaches the terminal escaped.
  {
    std::ostringstream escaped;
    vzrender::ConsoleRedirect redirect(escaped, false);
    iplug::ConsoleLine("OnPageMessage: dropped message: last read: '%s'", "\xff\xfe\x1b]0;x\x07");
    iplug::ConsoleLine("Saving Room Preset to: %s", "/home/\xc3\xa9t\xc3\xa9/RoomPresets/A.json");
    EXPECT_EQ(escaped.str(), "OnPageMessage: dropped message: last read: '\\xFF\\xFE\\x1B]0;x\\x07'\n"
                             "Saving Room Preset to: /home/\xc3\xa9t\xc3\xa9/RoomPresets/A.json\n");
  }

  // Outside a run the lines are the plug-in's plain standard-output lines.
  testing::internal::CaptureStdout();
  iplug::ConsoleLine("Loading Room Preset: %s", "Studio");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading Room Preset: Studio\n");
}

// A page opened and loaded with nothing else to say says nothing: no trace
// of the framework's, whatever its text. A room preset loaded twice (the
// default one, and the same one by --room-preset) is said once.
TEST_F(RenderText, NoDeveloperTraceAndNothingTwice)
{
  ASSERT_EQ(Run({"--tail", "0", "--page-log", Path("page.jsonl"), Path("in.wav"), Path("out.wav")}), 0);
  EXPECT_EQ(mErr.str(), "");
  ASSERT_EQ(Run({"--quiet", "--tail", "0", "--page-message", "10:Studio", "--page-message", "14:Studio",
                 Path("in.wav"), Path("out.wav")}),
            0);
  ASSERT_EQ(Run({"--tail", "0", "--room-preset", "Studio", "--page-log", Path("page.jsonl"), Path("in.wav"),
                 Path("out.wav")}),
            0);
  EXPECT_EQ(mErr.str(), "Loading Room Preset: Studio\n");
}

TEST_F(RenderText, DocumentedModelNamesExist)
{
  const std::regex named("--(headphone|speaker) \"([^\"]+)\"");
  int seen = 0;
  for (const char* file : {"README.md", "tools/render/README.md", "scripts/demo"})
  {
    const std::string text = ReadFile(std::string(VZ_SOURCE_DIR) + "/" + file);
    ASSERT_FALSE(text.empty()) << file;
    for (std::sregex_iterator m(text.begin(), text.end(), named), end; m != end; ++m)
    {
      const std::string kind = (*m)[1];
      const std::string name = (*m)[2];
      // "Custom ..." is one the README's own example saves first.
      if (name == "Brand Model" || name.rfind("Custom ", 0) == 0)
        continue;
      ++seen;
      const int found = kind == "headphone" ? vzrender::FindHeadphone(name) : vzrender::FindSpeaker(name);
      EXPECT_NE(found, -2) << file << " names " << kind << " '" << name << "'";
    }
  }
  EXPECT_GE(seen, 4);
}

TEST_F(RenderText, SuggestionsFindAModelFromAnyOfItsWords)
{
  struct Case
  {
    std::string wanted;
    bool headphone;
    std::vector<std::string> first; // the suggestions start with these, in this order
    std::string alsoIn;             // and hold this one somewhere
  } cases[] = {
      {"Beyerdynamic DT 770 Pro 80", true, {"Beyerdynamic DT 770 80 Ohm"}, ""},
      {"DT 770 80", true, {"Beyerdynamic DT 770 80 Ohm"}, ""},
      {"770 Ohm 80", true, {"Beyerdynamic DT 770 80 Ohm"}, ""},
      {"Senheiser HD600", true, {"Sennheiser HD 600"}, ""},
      {"hd 600", true, {"Sennheiser HD 600"}, ""},
      {"Yamaha NS-10", false, {"Yamaha NS10"}, ""},
      {"NS10", false, {"Yamaha NS10"}, ""},
      {"KH 310", false, {"Neumann KH310"}, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.wanted);
    const auto names = c.headphone ? vzrender::HeadphoneNames() : vzrender::SpeakerNames();
    const auto got = vzrender::ClosestNames(c.wanted, names);
    ASSERT_GE(got.size(), c.first.size());
    for (size_t i = 0; i < c.first.size(); ++i)
      EXPECT_EQ(got[i], c.first[i]) << testing::PrintToString(got);
  }
  // A single word finds every model that has it.
  const auto dt770 = vzrender::ClosestNames("770", vzrender::HeadphoneNames(), 4);
  for (const std::string& name : dt770)
    EXPECT_NE(name.find("DT 770"), std::string::npos) << testing::PrintToString(dt770);

  EXPECT_EQ(Run({"--headphone", "Beyerdynamic DT 770 Pro 80", Path("in.wav"), Path("out.wav")}), 2);
  EXPECT_NE(mErr.str().find("closest: 'Beyerdynamic DT 770 80 Ohm'"), std::string::npos) << mErr.str();
}

TEST_F(RenderText, ChoiceTextsInAnyCase)
{
  ASSERT_EQ(Run({"--quiet", "--room", "Advanced", "--room-size", "MEDIUM", "--bits", "Float", "--state-out",
                 Path("a.state"), Path("in.wav"), Path("a.wav")}),
            0)
      << mErr.str();
  nlohmann::json doc = StateDocument(Path("a.state"));
  EXPECT_DOUBLE_EQ(ParamValue(doc, "Room simulation type"), 1.0);
  EXPECT_DOUBLE_EQ(ParamValue(doc, "Room Size"), 1.0);
  vzrender::AudioData out;
  std::string error;
  ASSERT_TRUE(vzrender::ReadAudioFile(Path("a.wav"), out, error)) << error;
  EXPECT_EQ(out.format, vzrender::SampleFormat::kFloat32);

  ASSERT_EQ(Run({"--quiet", "--param", "Room Size=large", "--param", "Room simulation type=ADVANCED",
                 "--param", "Enable room simulation=Off", "--param", "Eq Shape 3=hs reso.", "--state-out",
                 Path("b.state"), Path("in.wav"), Path("b.wav")}),
            0)
      << mErr.str();
  doc = StateDocument(Path("b.state"));
  EXPECT_DOUBLE_EQ(ParamValue(doc, "Room Size"), 2.0);
  EXPECT_DOUBLE_EQ(ParamValue(doc, "Room simulation type"), 1.0);
  EXPECT_DOUBLE_EQ(ParamValue(doc, "Enable room simulation"), 0.0);
  EXPECT_DOUBLE_EQ(ParamValue(doc, "Eq Shape 3"), 8.0);

  EXPECT_EQ(Run({"--room", "Huge", Path("in.wav"), Path("c.wav")}), 2);
  EXPECT_EQ(Run({"--param", "Room Size=Larger", Path("in.wav"), Path("c.wav")}), 2);
  EXPECT_NE(mErr.str().find("one of Small, Medium, Large"), std::string::npos) << mErr.str();
}

TEST(RenderSizeText, BytesThenTheLargestUnitToATenth)
{
  const struct
  {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {2, "2 bytes"},
      {128, "128 bytes"},
      {1023, "1023 bytes"},
      {1024, "1 KiB"},
      {24570, "24 KiB"},
      {1048535, "1 MiB"},
      {4377600044ull, "4.1 GiB"},
      {uint64_t(4) << 30, "4 GiB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vzrender::ByteSizeText(c.bytes), c.text) << c.bytes;
}

TEST_F(RenderText, SummaryAndHelp)
{
  ASSERT_EQ(Run({"--tail", "0", Path("in.wav"), Path("out.wav")}), 0) << mErr.str();
  EXPECT_NE(mOut.str().find("(mono in, stereo out, 24-bit)"), std::string::npos) << mOut.str();
  ASSERT_EQ(Run({"--tail", "0", "--bits", "float", Path("in.wav"), Path("out.wav")}), 0) << mErr.str();
  EXPECT_NE(mOut.str().find("(mono in, stereo out, 32-bit float)"), std::string::npos) << mOut.str();

  ASSERT_EQ(Run({"--help"}), 0);
  const std::string help = mOut.str();
  for (const char* range :
       {"off|simple|advanced", "small|medium|large", "1 to 65536", "0 to 60", "16|24|32|float",
        "every range\n                              is in --list-params", "8 kHz to 384 kHz"})
    EXPECT_NE(help.find(range), std::string::npos) << range;
}

// A WAV file's bytes: `bits` per sample (8: unsigned; 64: float), one
// channel, a few samples.
std::string SmallWav(int bits)
{
  const int bytesPerSample = bits / 8, frames = 480;
  const auto le = [](uint32_t v, int n)
  {
    std::string b;
    for (int i = 0; i < n; ++i)
      b += static_cast<char>((v >> (8 * i)) & 0xff);
    return b;
  };
  std::string data(size_t(frames * bytesPerSample), '\0');
  if (bits == 8)
    data.assign(size_t(frames), '\x90'); // 16 steps above the middle
  return "RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(bits == 64 ? 3 : 1, 2) +
         le(1, 2) + le(48000, 4) + le(uint32_t(48000 * bytesPerSample), 4) + le(uint32_t(bytesPerSample), 2) +
         le(uint32_t(bits), 2) + "data" + le(uint32_t(data.size()), 4) + data;
}

// `text` without Markdown's backticks, its runs of blanks and line breaks
// one space each.
std::string PlainWords(const std::string& text)
{
  std::string plain;
  for (const char c : text)
  {
    if (c == '`')
      continue;
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (!blank)
      plain += c;
    else if (!plain.empty() && plain.back() != ' ')
      plain += ' ';
  }
  return plain;
}

TEST_F(RenderText, TheHelpAndTheReadmesSayTheSameOfTheFilesRead)
{
  for (const auto& [bits, written] : {std::pair<int, std::string>{8, "16-bit"}, {64, "32-bit float"}})
  {
    SCOPED_TRACE(bits);
    WriteFile(Path("in.wav"), SmallWav(bits));
    ASSERT_EQ(Run({"--tail", "0", Path("in.wav"), Path("out.wav")}), 0) << mErr.str();
    EXPECT_NE(mOut.str().find("(mono in, stereo out, " + written + ")"), std::string::npos) << mOut.str();
  }
  ASSERT_EQ(Run({"--help"}), 0);
  const std::pair<std::string, std::string> texts[] = {
      {"--help", mOut.str()},
      {"README.md", ReadFile(std::string(VZ_SOURCE_DIR) + "/README.md")},
      {"tools/render/README.md", ReadFile(std::string(VZ_SOURCE_DIR) + "/tools/render/README.md")}};
  for (const auto& [name, text] : texts)
  {
    SCOPED_TRACE(name);
    const std::string plain = PlainWords(text);
    for (const char* said : {"8/16/24/32-bit integer or 32/64-bit float", "(8-bit as 16, 64-bit float as 32)",
                             "INPUT - is standard input"})
      EXPECT_NE(plain.find(said), std::string::npos) << said;
    EXPECT_EQ(plain.find("16/24/32-bit integer or 32-bit float"), std::string::npos)
        << "the bit depths read, without 8-bit";
  }
}

// The renderer's rules have one place, tools/render/README.md: its options
// table names every option --help lists, and the top README, which shows the
// commands and a few examples, carries no options table of its own to drift
// from it, and points there.
TEST_F(RenderText, TheOptionsTableHasOnePlace)
{
  ASSERT_EQ(Run({"--help"}), 0);
  const std::string help = mOut.str();
  const std::string rules = ReadFile(std::string(VZ_SOURCE_DIR) + "/tools/render/README.md");
  const std::string top = ReadFile(std::string(VZ_SOURCE_DIR) + "/README.md");
  // The first cell of a table row, where an option is named: "| `--room-size small|...`, `--x` |".
  const auto firstCells = [](const std::string& text)
  {
    std::string cells;
    std::istringstream rows(text);
    for (std::string row; std::getline(rows, row);)
      if (row.rfind("| `--", 0) == 0)
        cells += row.substr(0, row.find(" | ")) + "\n";
    return cells;
  };
  const std::string ruled = firstCells(rules);
  EXPECT_EQ(firstCells(top), "") << "the top README carries an options table";
  const std::regex listed("\n  (--[a-z-]+)");
  int options = 0;
  for (std::sregex_iterator m(help.begin(), help.end(), listed), end; m != end; ++m)
  {
    const std::string option = (*m)[1];
    ++options;
    EXPECT_TRUE(ruled.find("`" + option + "`") != std::string::npos ||
                ruled.find("`" + option + " ") != std::string::npos)
        << option << " has no row in tools/render/README.md";
  }
  EXPECT_GE(options, 20);
  EXPECT_NE(top.find("[tools/render/README.md](tools/render/README.md)"), std::string::npos);
}

// The user's text an error line repeats reaches the terminal escaped (escape
// sequences, invalid UTF-8, line breaks) and cut, and so does a plug-in line
// about a bad page message: every line stays one short line of plain text.
TEST_F(RenderText, EchoedTextIsEscapedAndCut)
{
  const std::string big(130000, 'x');
  struct Case
  {
    std::vector<std::string> args;
    int exit;
    std::string says;
    size_t longestLine; // a user's text cut at 200 bytes, a console line at 2000
  } cases[] = {
      {{"--param", "a\x1b[31mred=1"}, 2, "unknown parameter 'a\\x1B[31mred'", 300},
      {{"--room", "big\nroom"}, 2, "not 'big\\x0Aroom'", 300},
      {{"--headphone", "Acme \xff\xfe"}, 2, "unknown headphone 'Acme \\xFF\\xFE'", 300},
      {{"--page-message", big}, 2, "not 'xxx", 300},
      {{"--page-message", "11:" + big}, 0, "Loading Room Preset: xxx", 2100},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--tail", "0", Path("in.wav"), Path("out.wav")});
    EXPECT_EQ(Run(args), c.exit);
    const std::string err = mErr.str();
    EXPECT_NE(err.find(c.says), std::string::npos) << err.substr(0, 300);
    EXPECT_TRUE(IsPlainText(err)) << err.substr(0, 300);
    size_t longest = 0;
    for (size_t at = 0, next; at < err.size(); at = next + 1)
    {
      next = err.find('\n', at);
      if (next == std::string::npos)
        next = err.size();
      longest = std::max(longest, next - at);
    }
    EXPECT_LT(longest, c.longestLine);
  }
}

// The headphone list gives one headphone a line: a custom name's line breaks,
// terminal controls and C1 controls escaped, as the summary gives the name.
TEST_F(RenderText, TheHeadphoneListEscapesCustomNames)
{
  const std::string model = "Two\nLines \x1b[31mred\xc2\x9b";
  const std::string escaped = "Custom Two\\x0ALines \\x1B[31mred\\xC2\\x9B";
  const nlohmann::json profile = {{"brand", "Custom"},
                                  {"model", model},
                                  {"preamp", -1.0},
                                  {"image", ""},
                                  {"filters", nlohmann::json::array()}};
  ASSERT_EQ(WriteCustomHeadphoneFile(Path("settings"), profile), HeadphoneFileWrite::kWritten);

  ASSERT_EQ(Run({"--list-headphones"}), 0) << mErr.str();
  const std::string list = mOut.str();
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < list.size(); at = end + 1)
  {
    end = list.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "the list ends without a line break";
    lines.push_back(list.substr(at, end - at));
  }
  const std::vector<std::string> names = vzrender::HeadphoneNames();
  ASSERT_EQ(lines.size(), names.size());
  for (size_t i = 0; i < lines.size(); ++i)
  {
    const std::string number = std::to_string(i) + "\t";
    EXPECT_EQ(lines[i].rfind(number, 0), 0u) << lines[i];
    EXPECT_TRUE(IsPlainText(lines[i].substr(number.size()))) << lines[i];
  }
  EXPECT_EQ(lines[0], "0\t" + names[0]);
  EXPECT_EQ(lines.back(), std::to_string(names.size() - 1) + "\t" + escaped);

  ASSERT_EQ(Run({"--headphone", "Custom " + model, "--tail", "0", Path("in.wav"), Path("out.wav")}), 0)
      << mErr.str();
  EXPECT_NE(mOut.str().find("  played: " + escaped +
                            " with every band off: no correction but \"Headphone gain\" "
                            "-1.0 dB;"),
            std::string::npos)
      << mOut.str();
}

// Options that change nothing heard are named once each; the render goes on.
TEST_F(RenderText, OptionsWithoutEffectAreNamedOnce)
{
  const auto count = [](const std::string& text, const std::string& what)
  {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  ASSERT_EQ(Run({"--quiet", "--tail", "0", "--room", "off", "--speaker", "Yamaha NS10", "--room-size",
                 "large", "--param", "Eq Shape 3=Notch", "--param", "Eq Shape 3=Band Pass", "--param",
                 "Eq Shape 4=Tilt", "--param", "Eq Shape 5=All Pass", Path("in.wav"), Path("out.wav")}),
            0)
      << mErr.str();
  const std::string err = mErr.str();
  EXPECT_EQ(count(err, "warning: "), 4u) << err;
  EXPECT_EQ(count(err, "--speaker has no effect with the room off"), 1u) << err;
  EXPECT_EQ(count(err, "--room-size has no effect with the room off"), 1u) << err;
  EXPECT_EQ(count(err, "\"Eq Shape 3=Notch\" has no effect: a correction band plays only \"Bell\", \"Bell "
                       "Butter\", \"LS Reso\", \"LS Butter\", \"HS Reso.\", \"HS Butter\", \"Tilt\""),
            1u)
      << err;
  EXPECT_EQ(count(err, "\"Eq Shape 5=All Pass\" has no effect"), 1u) << err;

  ASSERT_EQ(Run({"--quiet", "--tail", "0", "--room", "simple", "--speaker", "Yamaha NS10", "--param",
                 "Eq Shape 3=HS Butter", Path("in.wav"), Path("out.wav")}),
            0);
  EXPECT_EQ(mErr.str(), "");
}

// The summary says what was played, whatever option chose it, and notes an
// output much quieter than its input. A profile whose bands play nothing (a
// correction amount of 0 %, every band off) is said to correct nothing, its
// gain named where it is not 0 dB; a part of the amount is named.
TEST_F(RenderText, SummarySaysWhatWasPlayed)
{
  std::vector<std::string> everyBandOff = {"--headphone", "Sennheiser HD 600", "--room", "off"};
  for (int band = 0; band < 10; ++band)
    everyBandOff.insert(everyBandOff.end(), {"--param", "Eq On/Off " + std::to_string(band) + "=off"});
  vzrender::AudioData tone = Clip(44100, 2, 22050, vzrender::SampleFormat::kPcm24, 0.0);
  for (size_t i = 0; i < tone.samples.size(); ++i)
    tone.samples[i] = 0.3 * std::sin(2 * 3.141592653589793 * 440.0 * double(i / 2) / 44100.0);
  WriteAudio("tone.wav", tone);
  struct Case
  {
    std::vector<std::string> args;
    std::string played;
    bool quieter;
  } cases[] = {
      {{"--headphone", "Sennheiser HD 600", "--speaker", "Yamaha NS10", "--room", "advanced", "--room-size",
        "medium"},
       "played: Sennheiser HD 600 correction; Yamaha NS10 in the medium ray-traced room\n",
       true},
      // A page message chooses after --headphone, as the editor page does.
      {{"--headphone", "Sennheiser HD 600", "--page-message",
        "103:" + std::to_string(vzrender::FindHeadphone("Beyerdynamic DT 770 80 Ohm")), "--room-size",
        "large", "--room", "simple"},
       "played: Beyerdynamic DT 770 80 Ohm correction; no speaker in the large simple room\n",
       false},
      {{"--param", "Enable room simulation=off", "--param", "Enable headphone correction=off"},
       "played: headphone correction off; room off\n",
       false},
      {{"--headphone", "Sennheiser HD 600", "--room", "off", "--param", "Headphone correction amount=0"},
       "played: Sennheiser HD 600 at a correction amount of 0 %: no correction but \"Headphone gain\" -6.3 "
       "dB; "
       "room off\n",
       false},
      {{"--headphone", "Sennheiser HD 600", "--room", "off", "--param", "Headphone correction amount=0",
        "--param", "Headphone gain=0"},
       "played: Sennheiser HD 600 at a correction amount of 0 %: no correction; room off\n",
       false},
      {{"--headphone", "Sennheiser HD 600", "--room", "off", "--param", "Headphone correction amount=50"},
       "played: Sennheiser HD 600 correction at 50 %; room off\n",
       false},
      {everyBandOff,
       "played: Sennheiser HD 600 with every band off: no correction but \"Headphone gain\" -6.3 dB; room "
       "off\n",
       false},
      {{"--headphone", "Sennheiser HD 600", "--room", "off", "--param", "Eq On/Off 0=off", "--param",
        "Headphone correction amount=99"},
       "played: Sennheiser HD 600 correction at 99 %; room off\n",
       false},
      // Without a profile, what --param switched on plays all the same.
      {{"--room", "off"}, "played: no headphone profile; room off\n", false},
      {{"--room", "off", "--param", "Eq On/Off 0=on", "--param", "Eq Gain 0=6", "--param",
        "Headphone gain=3"},
       "played: no headphone profile but Eq band 0 correction and \"Headphone gain\" 3.0 dB; room off\n",
       false},
      {{"--headphone", "None Flat", "--room", "off", "--param", "Eq On/Off 4=1", "--param", "Eq On/Off 0=on",
        "--param", "Eq On/Off 7=on", "--param", "Headphone correction amount=50", "--state-out",
        Path("bands.state")},
       "played: no headphone profile but Eq bands 0, 4 and 7 correction at 50 %; room off\n",
       false},
      // ... and as a restored state switched it on.
      {{"--state-in", Path("bands.state")},
       "played: no headphone profile but Eq bands 0, 4 and 7 correction at 50 %; room off\n",
       false},
      {{"--room", "off", "--param", "Headphone gain=-3"},
       "played: no headphone profile: no correction but \"Headphone gain\" -3.0 dB; room off\n",
       false},
      {{"--room", "off", "--param", "Eq On/Off 2=on", "--param", "Headphone correction amount=0"},
       "played: no headphone profile, Eq band 2 at a correction amount of 0 %: no correction; room off\n",
       false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.played);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--tail", "0.2", Path("tone.wav"), Path("out.wav")});
    ASSERT_EQ(Run(args), 0) << mErr.str();
    EXPECT_NE(mOut.str().find(c.played), std::string::npos) << mOut.str();
    EXPECT_EQ(mOut.str().find("dB quieter than the input; \"Headphone gain\" is ") != std::string::npos,
              c.quieter)
        << mOut.str();
  }
}

// A default room preset in the preferences changes what a render plays
// without a word on the command line: the summary names it, or the preset
// loaded over it; a restored state's parameters replace its settings, and
// then no preset is named.
TEST_F(RenderText, SummaryNamesTheRoomPresetThePreferencesLoaded)
{
  fs::create_directories(Path("settings/RoomPresets"));
  WriteFile(Path("settings/RoomPresets/Studio.json"), R"({"roomSize": 2, "ambience": 30.0})");
  WriteFile(Path("settings/RoomPresets/Big.json"), R"({"roomSize": 1})");
  WriteFile(Path("settings/RoomPresets/STUDIO.json"), R"({"roomSize": 0})");
  // One preset in two files: its name's file, and the one an earlier version
  // named it by, left beside it.
  WriteFile(Path("settings/RoomPresets/50%25 wet.json"), R"({"roomSize": 1})");
  WriteFile(Path("settings/RoomPresets/50% wet.json"), R"({"roomSize": 1})");
  ASSERT_EQ(
      Run({"--quiet", "--tail", "0", "--state-out", Path("session.state"), Path("in.wav"), Path("out.wav")}),
      0)
      << mErr.str();
  WriteFile(Path("settings/preferences.json"),
            R"({"dark":0,"defaultHeadphone":"","defaultRoomPreset":"Studio"})");
  const struct
  {
    std::vector<std::string> args;
    std::string line; // the summary's room preset line; empty: none
  } cases[] = {
      {{}, "  room preset: Studio (the default in the preferences)\n"},
      {{"--room-size", "small"}, "  room preset: Studio (the default in the preferences)\n"},
      {{"--room-preset", "Big"}, "  room preset: Big\n"},
      // The preset the name chose, by its own name; of two that letter case
      // alone tells apart, the one of that very name.
      {{"--room-preset", "BIG"}, "  room preset: Big\n"},
      {{"--room-preset", "STUDIO"}, "  room preset: STUDIO\n"},
      {{"--room-preset", "Studio"}, "  room preset: Studio\n"},
      {{"--room-preset", "50% WET"}, "  room preset: 50% wet\n"},
      {{"--page-message", "11:Big"}, "  room preset: Big\n"},
      // A page message's name is the page's: found by its file, exactly.
      {{"--page-message", "11:BIG"}, "  room preset: Studio (the default in the preferences)\n"},
      {{"--state-in", Path("session.state")}, ""},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--tail", "0", Path("in.wav"), Path("out.wav")});
    ASSERT_EQ(Run(args), 0) << mErr.str();
    const std::string out = mOut.str();
    const size_t at = out.find("\n  room preset: ");
    EXPECT_EQ(at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at),
              c.line)
        << out;
    // Right after what was played.
    if (at != std::string::npos)
    {
      EXPECT_EQ(out.rfind("\n  played: ", at), out.rfind('\n', at - 1)) << out;
    }
  }
}

// The README's page-message examples call the renderer where the build puts
// it, and work in order on a fresh settings folder: the default room preset
// they set exists, the custom headphone they save is there to be chosen, and
// a later render in that folder loads the preset.
TEST_F(RenderText, ReadmePageMessageExamplesWorkInOrder)
{
  const std::string readme = ReadFile(std::string(VZ_SOURCE_DIR) + "/README.md");
  std::vector<std::vector<std::string>> commands;
  size_t at = 0;
  // The renderer is not on the PATH: the examples call it where the build
  // puts it.
  EXPECT_EQ(readme.find("\nvz2-render "), std::string::npos) << "an example without the renderer's path";
  while ((at = readme.find("\nbuild/default/tools/vz2-render --settings-dir scratch ", at)) !=
         std::string::npos)
  {
    const size_t end = readme.find('\n', at + 1);
    const std::string line = readme.substr(at + 1, end - at - 1);
    at = end;
    // Words as a shell splits them: quotes hold spaces, and are removed.
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
      const char ch = line[i];
      if (ch == '\'' || ch == '"')
      {
        const size_t close = line.find(ch, i + 1);
        ASSERT_NE(close, std::string::npos) << line;
        word += line.substr(i + 1, close - i - 1);
        i = close;
        inWord = true;
      }
      else if (ch == ' ')
      {
        if (inWord)
          words.push_back(word);
        word.clear();
        inWord = false;
      }
      else
      {
        word += ch;
        inWord = true;
      }
    }
    if (inWord)
      words.push_back(word);
    commands.push_back(words);
  }
  ASSERT_GE(commands.size(), 4u) << "the README shows saving a preset, making it the default, saving a "
                                    "custom headphone and choosing it";
  bool savedHeadphone = false;
  for (std::vector<std::string> args : commands)
  {
    SCOPED_TRACE(testing::PrintToString(args));
    args.erase(args.begin()); // the renderer
    for (std::string& a : args)
    {
      if (a == "scratch")
        a = Path("scratch");
      else if (a == "in.wav" || a == "out.wav")
        a = Path(a);
      savedHeadphone = savedHeadphone || a.rfind("9:", 0) == 0;
    }
    args.insert(args.begin(), {"--tail", "0"});
    ASSERT_EQ(Run(args), 0) << mErr.str();
  }
  EXPECT_TRUE(savedHeadphone);
  const nlohmann::json prefs = nlohmann::json::parse(ReadFile(Path("scratch/preferences.json")));
  const std::string preset = prefs.value("defaultRoomPreset", "");
  ASSERT_FALSE(preset.empty());
  EXPECT_TRUE(fs::exists(Path("scratch/RoomPresets/" + preset + ".json"))) << preset;
  ASSERT_EQ(Run({"--settings-dir", Path("scratch"), "--tail", "0", Path("in.wav"), Path("out.wav")}), 0);
  EXPECT_NE(mErr.str().find("Loading Room Preset: " + preset + "\n"), std::string::npos) << mErr.str();
}

// The note on an output much quieter than its input names the current
// "Headphone gain" and an absolute value for it; rendered with that value,
// the output makes up what the note says and peaks where it says, below full
// scale, also where making up the whole loss would clip (a click over a quiet
// tone: the peak, not the loss, sets the gain) or would take the gain past
// its range (two bells cutting a tone by 40 dB: the note offers 20 dB, the
// most --param takes).
TEST_F(RenderText, TheQuietOutputNoteSuggestsAGainThatKeepsThePeakBelowFullScale)
{
  vzrender::AudioData clip = Clip(44100, 2, 22050, vzrender::SampleFormat::kPcm16, 0.0);
  for (size_t i = 0; i < clip.samples.size(); ++i)
    clip.samples[i] = 0.02 * std::sin(2 * 3.141592653589793 * 440.0 * double(i / 2) / 44100.0);
  for (size_t ch = 0; ch < 2; ++ch)
  {
    clip.samples[2000 + ch] = 0.95;
    clip.samples[2002 + ch] = -0.95;
  }
  WriteAudio("click.wav", clip);
  vzrender::AudioData tone = Clip(44100, 2, 22050, vzrender::SampleFormat::kPcm16, 0.0);
  for (size_t i = 0; i < tone.samples.size(); ++i)
    tone.samples[i] = 0.3 * std::sin(2 * 3.141592653589793 * 440.0 * double(i / 2) / 44100.0);
  WriteAudio("tone.wav", tone);

  const auto levels = [this](const std::string& name)
  {
    vzrender::AudioData a;
    std::string error;
    EXPECT_TRUE(vzrender::ReadAudioFile(Path(name), a, error)) << error;
    double peak = 0.0, energy = 0.0;
    for (double v : a.samples)
    {
      peak = std::max(peak, std::fabs(v));
      energy += v * v;
    }
    return std::make_pair(20.0 * std::log10(peak), 10.0 * std::log10(energy));
  };
  enum class Limit
  {
    kLoss,  // the whole loss is made up
    kPeak,  // the peak, 1 dB below full scale, limits the gain
    kRange, // the gain's range (20 dB at most) limits it
  };
  struct Case
  {
    const char* in;
    std::vector<std::string> args;
    const char* gainNow;
    Limit limit;
  } cases[] = {
      {"click.wav",
       {"--headphone", "Sennheiser HD 600", "--room", "off", "--param", "Headphone gain=-10"},
       "-10.0",
       Limit::kPeak},
      {"tone.wav",
       {"--headphone", "Sennheiser HD 600", "--speaker", "Yamaha NS10", "--room", "advanced", "--room-size",
        "medium"},
       "-6.3",
       Limit::kLoss},
      {"tone.wav",
       {"--room", "off", "--param", "Headphone gain=-10", "--param", "Eq On/Off 0=on", "--param",
        "Eq Freq 0=440", "--param", "Eq Gain 0=-20", "--param", "Eq On/Off 1=on", "--param", "Eq Freq 1=440",
        "--param", "Eq Gain 1=-20"},
       "-10.0",
       Limit::kRange},
  };
  const std::regex note("note: the output is ([0-9.]+) dB quieter than the input; \"Headphone gain\" is "
                        "(-?[0-9.]+) dB: --param \"Headphone gain=(-?[0-9.]+)\" makes up ([0-9.]+) dB "
                        "with the peak at (-[0-9.]+) dBFS\n");
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.in);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--tail", "0.2", "--bits", "float", Path(c.in), Path("before.wav")});
    ASSERT_EQ(Run(args), 0) << mErr.str();
    std::smatch m;
    const std::string summary = mOut.str();
    ASSERT_TRUE(std::regex_search(summary, m, note)) << summary;
    const double quieter = std::stod(m[1]), suggested = std::stod(m[3]), madeUp = std::stod(m[4]),
                 peakSaid = std::stod(m[5]);
    EXPECT_EQ(m[2].str(), c.gainNow);
    EXPECT_LE(peakSaid, -1.0 + 0.05);
    EXPECT_LE(suggested, 20.0) << summary;
    // The suggestion is rounded down to 0.1 dB.
    EXPECT_EQ(madeUp < quieter - 0.15, c.limit != Limit::kLoss) << summary;
    EXPECT_EQ(peakSaid > -1.0 - 0.15, c.limit == Limit::kPeak) << summary;
    EXPECT_EQ(suggested == 20.0, c.limit == Limit::kRange) << summary;

    args = c.args;
    args.insert(args.end(), {"--param", "Headphone gain=" + m[3].str(), "--tail", "0.2", "--bits", "float",
                             Path(c.in), Path("after.wav")});
    ASSERT_EQ(Run(args), 0) << mErr.str();
    const auto before = levels("before.wav"), after = levels("after.wav");
    EXPECT_LT(after.first, 0.0) << "below full scale";
    EXPECT_NEAR(after.first, peakSaid, 0.15);
    EXPECT_NEAR(after.second - before.second, madeUp, 0.15);
  }
}
