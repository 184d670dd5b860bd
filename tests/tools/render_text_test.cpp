// What the renderer says:
// - the plug-in's console lines ("OnWebContentLoaded called!", "Saving Room Preset to: ...") reach its error
//   stream escaped (control bytes, invalid UTF-8), nothing under --quiet, and never its standard output;
//   after the run they are plain standard-output lines again, as in a plug-in;
// - every headphone and speaker the READMEs and the demo script name exists;
// - suggestions find a model from any of its words ("770", "Pro 80"), and still from a misspelt name;
// - names and choice texts are taken in any case (--room, --room-size, --bits, --param choices);
// - the summary names the sample format as "24-bit"; --help gives every option's range.
// vz-label: threaded (the plug-in or the room simulator runs its worker thread here)
#include "AudioFile.h"
#include "ConsoleLine.h"
#include "RenderCliFixture.h"
#include "RenderJob.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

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
  testing::internal::CaptureStdout();
  ASSERT_EQ(Run(args), 0) << mErr.str();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::string err = mErr.str();
  EXPECT_NE(err.find("OnWebContentLoaded called!\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Saving Room Preset to: " + Path("settings") + "/RoomPresets/Mine.json\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Loading Room Preset: Bad\\xFF\\x1B[31m\n"), std::string::npos) << err;
  EXPECT_TRUE(IsPlainText(err)) << err;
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
  EXPECT_EQ(mErr.str(), "");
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
      if (name == "Brand Model")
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
