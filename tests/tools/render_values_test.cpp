// What the renderer takes and reads:
// - numbers are decimal ("0x10" is no number of seconds, "0x4" no gain), a choice is taken by its whole
//   index or its text ("Room Size=1.5" is an error, not Large), blanks around a name or a value alike
//   ("Headphone gain= 3" and "3 "); a whole number may carry one plus sign ("--block +64", "Room
//   Size=+1", "103:+3"), never two signs ("+-3");
// - a WAV or AIFF file cut short (its header gives more than it holds) renders what it holds and says in
//   one warning line how much that is of what the header gives, also behind a tag of an odd size (a
//   LIST/INFO chunk and its pad byte); a whole file, and a WAV whose header leaves its length open (as a
//   streaming writer leaves it), say nothing;
// - one input with one set of settings gives the same bytes on every run, a float file too (no PEAK chunk
//   with the time of writing).
// vz-label: threaded-cases (none marked: each drives one thread through the renderer's value rules)
#include "AudioFile.h"
#include "RenderCliFixture.h"

#include <ctime>
#include <gtest/gtest.h>
#include <thread>

namespace
{
class RenderValues : public vztest::RenderCliFixture
{
protected:
  void SetUp() override
  {
    vztest::RenderCliFixture::SetUp();
    WriteAudio("in.wav", Clip(8000, 1, 8000, vzrender::SampleFormat::kPcm16, 0.5, 0.25));
  }
};

// Where a chunk's body starts in a RIFF or IFF file's bytes.
size_t ChunkBody(const std::string& bytes, const std::string& id)
{
  const size_t at = bytes.find(id, 12);
  return at == std::string::npos ? at : at + 8;
}
} // namespace

TEST_F(RenderValues, NumbersAreDecimalAndChoicesWhole)
{
  struct Refused
  {
    std::vector<std::string> args;
    std::string says;
  } refused[] = {
      {{"--tail", "0x10"}, "--tail takes seconds from 0 to 60, not '0x10'"},
      {{"--tail", "1,5"}, "--tail takes seconds from 0 to 60, not '1,5'"},
      {{"--tail", "inf"}, "--tail takes seconds"},
      {{"--block", "0x10"}, "--block takes a whole number from 1 to 65536, not '0x10'"},
      {{"--block", "64.0"}, "--block takes a whole number"},
      {{"--param", "Headphone gain=0x4"}, "'0x4' is not a value of 'Headphone gain' (a decimal number)"},
      {{"--param", "Headphone gain=nan"}, "'nan' is not a value of 'Headphone gain'"},
      {{"--param", "Headphone gain=3dB"}, "'3dB' is not a value of 'Headphone gain'"},
      {{"--param", "Room Size=1.5"},
       "'1.5' is not a value of 'Room Size' (one of Small, Medium, Large, or its index 0 to 2)"},
      {{"--param", "Enable room simulation=0.5"}, "'0.5' is not a value of 'Enable room simulation'"},
      {{"--page-message", "0x67:12"}, "--page-message takes TAG:TEXT"},
      // One sign only.
      {{"--param", "Headphone gain=+-3"}, "'+-3' is not a value of 'Headphone gain' (a decimal number)"},
      {{"--param", "Room Size=+-1"}, "'+-1' is not a value of 'Room Size' (one of Small"},
      {{"--block", "+-64"}, "--block takes a whole number from 1 to 65536, not '+-64'"},
  };
  for (const Refused& c : refused)
  {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {Path("in.wav"), Path("out.wav")});
    EXPECT_EQ(Run(args), 2);
    EXPECT_NE(mErr.str().find(c.says), std::string::npos) << mErr.str();
    EXPECT_EQ(mErr.str().find('\n'), mErr.str().size() - 1) << "one line";
    EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
  }

  struct Taken
  {
    std::string param;
    const char* name;
    double value;
  } taken[] = {
      {"Headphone gain= 3", "Headphone gain", 3.0},
      {"Headphone gain=3 ", "Headphone gain", 3.0},
      {" Headphone gain = -2.5\t", "Headphone gain", -2.5},
      {"Headphone gain=+4.", "Headphone gain", 4.0},
      {"Eq Freq 0=1e3", "Eq Freq 0", 1000.0},
      {"Room Size=1", "Room Size", 1.0},
      {"Room Size= Large ", "Room Size", 2.0},
      {"Enable room simulation=0", "Enable room simulation", 0.0},
  };
  for (const Taken& c : taken)
  {
    SCOPED_TRACE(c.param);
    ASSERT_EQ(Run({"--quiet", "--tail", " 0 ", "--block", " 64", "--param", c.param, "--state-out",
                   Path("state.json"), Path("in.wav"), Path("out.wav")}),
              0)
        << mErr.str();
    EXPECT_DOUBLE_EQ(ParamValue(StateDocument(Path("state.json")), c.name), c.value);
  }

  // A whole number may carry a plus sign: a block size, a choice's index, a
  // row of the page's lists.
  struct Signed
  {
    std::vector<std::string> args;
    const char* key; // the state's, or a parameter's name; null: taken is enough
    nlohmann::json value;
  } plusSigned[] = {
      {{"--block", "+64"}, nullptr, nullptr},
      {{"--param", "Room Size=+1"}, "Room Size", 1.0},
      {{"--param", "Room Size= +2 "}, "Room Size", 2.0},
      {{"--page-message", "103:+3"}, "headphones", "AKG K240 Monitor"},
  };
  for (const Signed& c : plusSigned)
  {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"--tail", "0", "--quiet", "--state-out", Path("state.json")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {Path("in.wav"), Path("out.wav")});
    ASSERT_EQ(Run(args), 0) << mErr.str();
    EXPECT_EQ(mErr.str(), "");
    const nlohmann::json doc = StateDocument(Path("state.json"));
    if (!c.key)
      continue;
    if (c.value.is_string())
      EXPECT_EQ(doc[c.key], c.value);
    else
      EXPECT_DOUBLE_EQ(ParamValue(doc, c.key), c.value.get<double>());
  }
  // "+-1" is no row: the headphone chosen stays.
  ASSERT_EQ(Run({"--tail", "0", "--quiet", "--state-out", Path("state.json"), "--headphone",
                 "Sennheiser HD 600", "--page-message", "103:+-1", Path("in.wav"), Path("out.wav")}),
            0);
  EXPECT_NE(mErr.str().find("--page-message 103:+-1 had no effect: '+-1' is not a headphone index"),
            std::string::npos)
      << mErr.str();
  EXPECT_EQ(StateDocument(Path("state.json"))["headphones"], "Sennheiser HD 600");
}

TEST_F(RenderValues, AFileCutShortIsSaidInOneWarning)
{
  const std::string wav = ReadFile(Path("in.wav"));
  WriteAudio("in.aiff", Clip(8000, 1, 8000, vzrender::SampleFormat::kPcm16, 0.5, 0.25));
  const std::string aiff = ReadFile(Path("in.aiff"));
  const size_t wavData = ChunkBody(wav, "data");
  const size_t aiffData = ChunkBody(aiff, "SSND") + 8; // after its offset and block size
  ASSERT_NE(wavData, std::string::npos);
  ASSERT_NE(ChunkBody(aiff, "SSND"), std::string::npos);
  WriteFile(Path("cut.wav"), wav.substr(0, wavData + 2 * 1000));
  WriteFile(Path("cut.aiff"), aiff.substr(0, aiffData + 2 * 1000));
  // A tag before the data: a LIST/INFO chunk of an odd size (an ISFT text of
  // 7 bytes), followed by its pad byte, as taggers write it.
  const std::string tag = std::string("LIST\x13\0\0\0INFOISFT\x07\0\0\0vz-test", 27) + '\0';
  std::string tagged = wav.substr(0, wavData - 8) + tag + wav.substr(wavData - 8);
  const uint32_t riffSize = static_cast<uint32_t>(tagged.size() - 8);
  for (size_t i = 0; i < 4; ++i)
    tagged[4 + i] = static_cast<char>(riffSize >> (8 * i));
  WriteFile(Path("tagged.wav"), tagged);
  WriteFile(Path("cut-tagged.wav"), tagged.substr(0, wavData + tag.size() + 2 * 1000));
  // A streaming writer's header: the data's length left at all ones.
  std::string open = wav;
  for (size_t i = 0; i < 4; ++i)
    open[wavData - 4 + i] = '\xff';
  WriteFile(Path("open.wav"), open);

  struct Case
  {
    const char* in;
    int64_t frames; // rendered
    std::string says;
  } cases[] = {
      {"cut.wav", 1000,
       "vz2-render: warning: '" + Path("cut.wav") +
           "' is cut short: it holds 1000 frames (0.12 s) of the 8000 frames (1.00 s) its header gives; the "
           "render takes what it holds\n"},
      {"cut.aiff", 1000,
       "vz2-render: warning: '" + Path("cut.aiff") +
           "' is cut short: it holds 1000 frames (0.12 s) of the 8000 frames (1.00 s) its header gives; the "
           "render takes what it holds\n"},
      {"cut-tagged.wav", 1000,
       "vz2-render: warning: '" + Path("cut-tagged.wav") +
           "' is cut short: it holds 1000 frames (0.12 s) of the 8000 frames (1.00 s) its header gives; the "
           "render takes what it holds\n"},
      {"in.wav", 8000, ""},
      {"in.aiff", 8000, ""},
      {"tagged.wav", 8000, ""},
      {"open.wav", 8000, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.in);
    ASSERT_EQ(Run({"--quiet", "--tail", "0", Path(c.in), Path("out.wav")}), 0) << mErr.str();
    EXPECT_EQ(mErr.str(), c.says);
    vzrender::AudioData out;
    std::string error;
    ASSERT_TRUE(vzrender::ReadAudioFile(Path("out.wav"), out, error)) << error;
    EXPECT_EQ(out.frames, c.frames);
  }
}

// The files of two runs are compared byte for byte; the second run starts
// in a later second of the clock, which any time stamp would show.
TEST_F(RenderValues, OneInputAndOneSetOfSettingsGiveTheSameBytes)
{
  const auto render = [this](const std::string& out) {
    return Run({"--quiet", "--tail", "0.1", "--bits", "float", Path("in.wav"), out});
  };
  const char* const exts[] = {"wav", "aiff"};
  for (const char* ext : exts)
    ASSERT_EQ(render(Path(std::string("first.") + ext)), 0) << mErr.str();
  const std::time_t written = std::time(nullptr);
  while (std::time(nullptr) == written)
    std::this_thread::yield();
  for (const char* ext : exts)
  {
    SCOPED_TRACE(ext);
    const std::string second = Path(std::string("second.") + ext);
    ASSERT_EQ(render(second), 0) << mErr.str();
    const std::string bytes = ReadFile(Path(std::string("first.") + ext));
    ASSERT_GT(bytes.size(), 8000u * 2 * 4);
    EXPECT_TRUE(bytes == ReadFile(second)) << "the two files differ";
    vzrender::AudioData back;
    std::string error;
    ASSERT_TRUE(vzrender::ReadAudioFile(second, back, error)) << error;
    EXPECT_EQ(back.format, vzrender::SampleFormat::kFloat32);
  }
}
