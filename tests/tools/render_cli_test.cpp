// The renderer end to end on files: both branches off returns the input (mono input on both channels), for
// WAV/FLAC/AIFF at 16/24/32-bit and float. The tail appends silence-driven output; a profile changes the
// sound and stays finite; parameters take numbers or choice texts; blocks of up to 65536 frames. Bad input:
// missing, not audio, a folder, an empty file (each named with its cause in the renderer's words), too many
// channels, unknown headphone/speaker/parameter/option (with the closest names), a room preset named in a
// letter case that fits several (with their names), values out of range, output
// equal to input, unwritable output: each is one line, a non-zero exit, and no file (not even a partial one)
// under the output name. An option that takes one value, given twice, is a usage error naming both. Every
// option that takes a value refuses an empty one and a "-" that would name a file (or is no value it takes),
// with one usage line and no file written.
// --help and the lists work without files. --open-choices says which of the models and the room the other
// options, the state and the preferences leave open, reading them as a render does, and writes nothing.
// Renders of the ray-traced room with a speaker and a profile,
// on a machine kept busy (so the room traces race the renderer's own thread), give the same samples every
// time.
// vz-label: threaded-cases (marked: a trace of the ray-traced room raced by busy threads)
#include "AudioFile.h"
#include "DataFolder.h"
#include "RenderCli.h"
#include "RenderCliFixture.h"
#include "RenderJob.h"
#include "RenderOptions.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <atomic>
#include <thread>

namespace fs = std::filesystem;
using vzrender::AudioData;
using vzrender::SampleFormat;

namespace
{

class RenderCli : public vztest::RenderCliFixture
{
protected:
  static AudioData Signal(int channels, int frames, SampleFormat format, unsigned seed = 1)
  {
    AudioData a;
    a.sampleRateHz = 48000;
    a.channels = channels;
    a.frames = frames;
    a.format = format;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-0.5, 0.5);
    a.samples.resize(size_t(frames) * size_t(channels));
    for (double& s : a.samples)
      s = dist(rng);
    return a;
  }
};

double Lsb(SampleFormat f)
{
  switch (f)
  {
  case SampleFormat::kPcm16:
    return 1.0 / 32768.0;
  case SampleFormat::kPcm24:
    return 1.0 / 8388608.0;
  case SampleFormat::kPcm32:
    return 1.0 / 2147483648.0;
  default:
    return 1e-7;
  }
}

} // namespace

TEST_F(RenderCli, BothBranchesOffReturnsTheInputInEveryFormat)
{
  struct Case
  {
    const char* ext;
    SampleFormat format;
    const char* bits;
    int channels;
  } cases[] = {{"wav", SampleFormat::kPcm16, "16", 2},  {"wav", SampleFormat::kPcm24, "24", 1},
               {"wav", SampleFormat::kPcm32, "32", 2},  {"wav", SampleFormat::kFloat32, "float", 1},
               {"flac", SampleFormat::kPcm16, "16", 1}, {"flac", SampleFormat::kPcm24, "24", 2},
               {"aiff", SampleFormat::kPcm24, "24", 2}, {"aif", SampleFormat::kFloat32, "float", 2}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.ext << " " << c.bits << " x" << c.channels);
    const std::string in = Path(std::string("in.") + c.ext);
    const std::string out = Path(std::string("out.") + c.ext);
    AudioData src = Signal(c.channels, 4000, c.format), written, back;
    std::string error;
    ASSERT_TRUE(vzrender::WriteAudioFile(in, src, error)) << error;
    ASSERT_TRUE(vzrender::ReadAudioFile(in, written, error)) << error;
    ASSERT_EQ(Run({"--param", "Enable room simulation=off", "--param", "Enable headphone correction=0",
                   "--tail", "0", "--block", "300", "--quiet", in, out}),
              0)
        << mErr.str();
    ASSERT_TRUE(vzrender::ReadAudioFile(out, back, error)) << error;
    ASSERT_EQ(back.channels, 2);
    ASSERT_EQ(back.frames, written.frames);
    EXPECT_EQ(back.format, c.format);
    for (int64_t f = 0; f < back.frames; ++f)
      for (int ch = 0; ch < 2; ++ch)
      {
        const double expected =
            written.samples[size_t(f) * size_t(c.channels) + size_t(std::min(ch, c.channels - 1))];
        ASSERT_NEAR(back.samples[size_t(f) * 2 + size_t(ch)], expected, Lsb(c.format)) << f;
      }
  }
}

// The largest block the renderer takes, 65536 frames, renders a file longer
// than one block whole.
TEST_F(RenderCli, LargestBlockRendersTheWholeFile)
{
  const std::string in = Path("long.wav");
  const std::string out = Path("long-out.wav");
  AudioData src = Signal(2, 70000, SampleFormat::kFloat32), back;
  std::string error;
  ASSERT_TRUE(vzrender::WriteAudioFile(in, src, error)) << error;
  ASSERT_EQ(Run({"--param", "Enable room simulation=off", "--param", "Enable headphone correction=off",
                 "--tail", "0", "--block", "65536", "--quiet", in, out}),
            0)
      << mErr.str();
  ASSERT_TRUE(vzrender::ReadAudioFile(out, back, error)) << error;
  ASSERT_EQ(back.frames, 70000);
  for (size_t i = 0; i < back.samples.size(); ++i)
    ASSERT_NEAR(back.samples[i], src.samples[i], Lsb(SampleFormat::kFloat32)) << i;
}

TEST_F(RenderCli, ProfileTailAndSummary)
{
  const std::string in = Path("in.wav");
  const std::string out = Path("out.wav");
  std::string error;
  ASSERT_TRUE(vzrender::WriteAudioFile(in, Signal(1, 9600, SampleFormat::kFloat32), error));
  ASSERT_EQ(Run({"--headphone", "sennheiser hd 600", "--speaker", "Yamaha NS10", "--room", "advanced",
                 "--room-size", "large", "--param", "Room Size=Medium", "--param",
                 "Headphone correction amount=75", "--tail", "0.5", in, out}),
            0)
      << mErr.str();
  EXPECT_NE(mOut.str().find("output: peak"), std::string::npos) << mOut.str();
  EXPECT_NE(mOut.str().find("x real time"), std::string::npos);
  AudioData back;
  ASSERT_TRUE(vzrender::ReadAudioFile(out, back, error));
  EXPECT_EQ(back.frames, 9600 + 24000);
  double energy = 0.0;
  for (double s : back.samples)
  {
    ASSERT_TRUE(std::isfinite(s));
    energy += s * s;
  }
  EXPECT_GT(energy, 1.0);
  // The room rings on into the tail.
  double tail = 0.0;
  for (int64_t f = 9600; f < 9600 + 4800; ++f)
    tail += std::fabs(back.samples[size_t(f) * 2]);
  EXPECT_GT(tail, 1e-4);
}

// The summary's levels over both channels of whole sine cycles: peak 0.5
// (-6.0 dBFS), RMS sqrt((0.5^2 + 0.25^2) / 4) = 0.2795 (-11.1 dBFS); with
// both branches off the output has the same levels. A quiet render says none.
TEST_F(RenderCli, SummaryLevelsAreThePeakAndRmsOfEverySample)
{
  AudioData src;
  src.sampleRateHz = 48000;
  src.channels = 2;
  src.frames = 4800; // 100 cycles of 1 kHz
  src.format = SampleFormat::kFloat32;
  for (int64_t f = 0; f < src.frames; ++f)
  {
    const double s = std::sin(2.0 * M_PI * 1000.0 * double(f) / 48000.0);
    src.samples.push_back(0.5 * s);
    src.samples.push_back(0.25 * s);
  }
  const std::string in = Path("in.wav");
  std::string error;
  ASSERT_TRUE(vzrender::WriteAudioFile(in, src, error)) << error;
  const std::vector<std::string> branchesOff = {"--param", "Enable room simulation=off",
                                                "--param", "Enable headphone correction=0",
                                                "--tail",  "0",
                                                "--bits",  "float"};
  std::vector<std::string> args = branchesOff;
  args.insert(args.end(), {in, Path("out.wav")});
  ASSERT_EQ(Run(args), 0) << mErr.str();
  EXPECT_NE(mOut.str().find("  input:  peak -6.0 dBFS, RMS -11.1 dBFS\n"), std::string::npos) << mOut.str();
  EXPECT_NE(mOut.str().find("  output: peak -6.0 dBFS, RMS -11.1 dBFS\n"), std::string::npos) << mOut.str();

  args = branchesOff;
  args.insert(args.end(), {"--quiet", in, Path("quiet.wav")});
  ASSERT_EQ(Run(args), 0) << mErr.str();
  EXPECT_EQ(mOut.str(), "");
}

TEST_F(RenderCli, BadInputIsOneLineAndNoFile)
{
  const std::string in = Path("in.wav");
  const std::string out = Path("out.wav");
  std::string error;
  ASSERT_TRUE(vzrender::WriteAudioFile(in, Signal(2, 1000, SampleFormat::kPcm16), error));
  {
    std::ofstream text(Path("notes.wav"));
    text << "not audio at all\n";
  }
  AudioData four = Signal(2, 100, SampleFormat::kPcm16);
  four.channels = 4;
  four.frames = 50;
  ASSERT_TRUE(vzrender::WriteAudioFile(Path("quad.wav"), four, error));

  std::filesystem::create_directory(Path("folder.wav"));
  std::ofstream(Path("empty.wav")).close();
  // Two room presets whose names letter case alone tells apart.
  const std::string presets = Path("settings/RoomPresets");
  std::filesystem::create_directories(presets);
  for (const char* name : {"Studio", "STUDIO"})
    std::ofstream(presets + "/" + name + ".json") << R"({"roomSize": 2})";
  struct Case
  {
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {{Path("missing.wav"), out}, 1, "cannot read '" + Path("missing.wav") + "': No such file or directory"},
      {{Path("notes.wav"), out}, 1, "'" + Path("notes.wav") + "' is not a WAV, FLAC or AIFF file"},
      {{Path("folder.wav"), out}, 1, "'" + Path("folder.wav") + "' is a folder, not an audio file"},
      {{Path("empty.wav"), out}, 1, "'" + Path("empty.wav") + "' is empty"},
      {{Path("quad.wav"), out}, 1, "4 channels"},
      {{"--headphone", "Senheiser HD600", in, out}, 2, "closest: 'Sennheiser HD 600'"},
      {{"--room-preset", "studio", in, out},
       2,
       "no room preset 'studio' in '" + presets +
           "'; in another letter case: 'STUDIO', 'Studio' (letter case alone tells them apart: give one "
           "exactly)"},
      {{"--speaker", "Yamaha NS-10", in, out}, 2, "'Yamaha NS10'"},
      {{"--param", "Headphone gian=3", in, out}, 2, "'Headphone gain'"},
      {{"--param", "Headphone gain=30", in, out}, 2, "out of range -20 to 20"},
      {{"--param", "Room Size=Huge", in, out}, 2, "Small, Medium, Large"},
      {{"--param", "Room Size", in, out}, 2, "Name=value"},
      {{"--room", "big", in, out}, 2, "off, simple or advanced"},
      {{"--block", "0", in, out}, 2, "--block"},
      {{"--block", "65537", in, out}, 2, "--block"},
      {{"--tail", "-1", in, out}, 2, "--tail"},
      {{"--bits", "12", in, out}, 2, "--bits"},
      {{"--headphon", "x", in, out}, 2, "--headphone"},
      {{in, in}, 2, "overwrite the input"},
      {{in, Path("./in.wav")}, 2, "overwrite the input"},
      {{in, Path("out.mp3")}, 2, "cannot tell the output format"},
      {{in, Path("no/such/folder/out.wav")},
       1,
       "the output cannot be written to '" + Path("no/such/folder/out.wav") + "': its folder '" +
           Path("no/such/folder") + "' does not exist"},
      {{in}, 2, "need an INPUT and an OUTPUT"},
      {{"--bits", "float", in, Path("out.flac")}, 2, "FLAC holds 16 or 24 bits"},
      {{"--bits", "32", in, Path("out.FLAC")}, 2, "FLAC holds 16 or 24 bits"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(Run(c.args), c.code);
    const std::string err = mErr.str();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(err.rfind("vz2-render: error: ", 0), 0u) << err;
    for (const std::string& name : Leftovers())
    {
      EXPECT_EQ(name.find("out."), std::string::npos) << name;
      EXPECT_EQ(name.find("partial"), std::string::npos) << name;
    }
  }
  AudioData still;
  ASSERT_TRUE(vzrender::ReadAudioFile(in, still, error));
  EXPECT_EQ(still.frames, 1000);
}

// Every option that takes one value, given twice (the two spellings of the
// settings folder count as one option), is refused with both named, before
// any file is read or written: neither of the two is dropped in silence.
TEST_F(RenderCli, AnOptionThatTakesOneValueGivenTwiceIsAUsageError)
{
  const std::string in = Path("in.wav");
  WriteAudio("in.wav", Clip(48000, 2, 480, SampleFormat::kPcm16, 0.5));
  const std::string settings = Path("settings");
  struct Case
  {
    std::string option;
    std::string first, second; // values
  } cases[] = {
      {"--headphone", "Sennheiser HD 600", "None Flat"},
      {"--speaker", "Yamaha NS10", "Yamaha NS10"},
      {"--room", "simple", "off"},
      {"--room-size", "small", "large"},
      {"--block", "64", "128"},
      {"--tail", "1", "2"},
      {"--bits", "16", "24"},
      {"--state-in", Path("a.state"), Path("b.state")},
      {"--state-out", Path("a.state"), Path("b.state")},
      {"--page-log", Path("a.log"), Path("b.log")},
      {"--room-preset", "Studio", "Hall"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(Run({c.option, c.first, "--quiet", c.option + "=" + c.second, in, Path("out.wav")}), 2);
    EXPECT_EQ(mErr.str(), "vz2-render: error: option given twice: " + c.option + " '" + c.first + "' and " +
                              c.option + " '" + c.second + "' (it takes one value)\n");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"in.wav"});
  }
  EXPECT_EQ(Run({"--settings-folder", settings, "--settings-dir", Path("other"), "--page-message",
                 "10:Studio", in, Path("out.wav")}),
            2);
  EXPECT_EQ(mErr.str(), "vz2-render: error: option given twice: --settings-folder '" + settings +
                            "' and --settings-dir '" + Path("other") + "' (it takes one value)\n");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"in.wav"});
}

// No value is taken as nothing, and "-" names no file but INPUT (standard
// input): each option that takes a value, given "" or "-", is refused with
// one usage line, before any file is read or written.
TEST_F(RenderCli, NoOptionTakesAnEmptyValueOrAFileNamedDash)
{
  WriteAudio("in.wav", Clip(48000, 2, 480, SampleFormat::kPcm16, 0.5));
  const std::string presets = Path("settings") + "/RoomPresets";
  struct Case
  {
    std::string option;
    std::string empty; // the line after "vz2-render: error: " for ""
    std::string dash;  // and for "-"
  } cases[] = {
      {"--headphone", "--headphone needs a model name (\"None Flat\" for none), not an empty text",
       "unknown headphone '-'; closest: 'Adam SP-5', 'Audeze LCD-1', 'Audeze LCD-2' (see --list-headphones)"},
      {"--speaker", "--speaker needs a model name (\"None Flat\" for none), not an empty text",
       "unknown speaker '-'; closest: 'Adam A7X', 'Adam T5V', 'Atc SCM25' (see --list-speakers)"},
      {"--room", "--room takes off, simple or advanced, not ''",
       "--room takes off, simple or advanced, not '-'"},
      {"--room-size", "--room-size takes small, medium or large, not ''",
       "--room-size takes small, medium or large, not '-'"},
      {"--param", "--param wants \"Name=value\", got ''", "--param wants \"Name=value\", got '-'"},
      {"--block", "--block takes a whole number from 1 to 65536, not ''",
       "--block takes a whole number from 1 to 65536, not '-'"},
      {"--tail", "--tail takes seconds from 0 to 60, not ''", "--tail takes seconds from 0 to 60, not '-'"},
      {"--bits", "--bits takes 16, 24, 32 or float, not ''", "--bits takes 16, 24, 32 or float, not '-'"},
      {"--settings-folder", "--settings-folder needs a folder, not an empty text",
       "--settings-folder takes a folder, not '-' (./- is a folder named \"-\")"},
      {"--settings-dir", "--settings-dir needs a folder, not an empty text",
       "--settings-dir takes a folder, not '-' (./- is a folder named \"-\")"},
      {"--state-in", "--state-in needs a file name, not an empty text",
       "--state-in takes a file name, not '-' (it does not read standard input; ./- is a file named \"-\")"},
      {"--state-out", "--state-out needs a file name, not an empty text",
       "--state-out takes a file name, not '-' (it does not write to standard output; ./- is a file named "
       "\"-\")"},
      {"--room-preset", "--room-preset takes a preset name (UTF-8, at most 127 bytes), not ''",
       "no room preset '-' in '" + presets + "'"},
      {"--page-message", "--page-message takes TAG:TEXT (for instance 14:Studio), not ''",
       "--page-message takes TAG:TEXT (for instance 14:Studio), not '-'"},
      {"--page-log", "--page-log needs a file name, not an empty text",
       "--page-log takes a file name, not '-' (it does not write to standard output; ./- is a file named "
       "\"-\")"},
  };
  // Every option that takes a value is in the table.
  size_t taking = 0;
  for (const std::string& option : vzrender::OptionNames())
  {
    try
    {
      vzrender::ParseCommandLine({option});
    }
    catch (const vzrender::UsageError& e)
    {
      if (e.message == option + " needs a value")
      {
        ++taking;
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                [&](const Case& c) { return c.option == option; }))
            << option;
      }
    }
  }
  EXPECT_EQ(taking, std::size(cases));
  for (const Case& c : cases)
    for (const bool dash : {false, true})
    {
      SCOPED_TRACE(c.option + (dash ? " -" : " ''"));
      // The settings folder's own option replaces the fixture's.
      std::vector<std::string> args = {c.option, dash ? "-" : "", Path("in.wav"), Path("out.wav")};
      if (c.option.rfind("--settings-", 0) != 0)
        args.insert(args.begin(), {"--settings-dir", Path("settings")});
      EXPECT_EQ(Run(args), 2);
      EXPECT_EQ(mErr.str(), "vz2-render: error: " + (dash ? c.dash : c.empty) + "\n");
      EXPECT_EQ(mOut.str(), "");
      EXPECT_EQ(Leftovers(), std::vector<std::string>{"in.wav"});
      // A file written by mistake is not left for the next case.
      for (const std::string& name : Leftovers())
        if (name != "in.wav")
          fs::remove_all(Path(name));
    }
}

TEST_F(RenderCli, HelpAndLists)
{
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(mOut.str().find("usage: vz2-render"), std::string::npos);
  EXPECT_EQ(Run({"--list-params"}), 0);
  int lines = 0;
  for (char c : mOut.str())
    lines += c == '\n';
  EXPECT_EQ(lines, 60);
  EXPECT_NE(mOut.str().find("Room Size"), std::string::npos);
  EXPECT_EQ(Run({"--list-speakers"}), 0);
  EXPECT_NE(mOut.str().find("19\tYamaha NS10"), std::string::npos);
  EXPECT_EQ(Run({"--list-headphones"}), 0);
  EXPECT_NE(mOut.str().find("Sennheiser HD 600"), std::string::npos);
}

// --open-choices names, one a line, which of --headphone, --speaker, --room
// and --room-size the other options, the state and the settings folder's
// preferences leave open; "Enable room simulation" read as a render reads
// it, the last one deciding, and preferences.json as the plug-in reads it.
// A --param a render refuses is the same usage error. It renders nothing and
// writes nothing: no output, no state, no page log, no page message's save,
// no settings folder; nor does it warn of a file the render names.
TEST_F(RenderCli, OpenChoicesAreThoseNothingGivenSets)
{
  const std::string folder = Path("settings");
  const auto preferences = [this](const std::string& name, const std::string& text)
  {
    fs::create_directories(Path(name));
    WriteFile(Path(name) + "/preferences.json", text);
    return Path(name);
  };
  const std::string headphone = preferences("headphone", R"({"dark":0,"defaultHeadphone":"AKG K701"})");
  const std::string room = preferences("room", R"({"dark":0,"defaultRoomPreset":"Studio"})");
  // Not read whole: a value of the wrong type; a name the plug-in cuts at its NUL.
  const std::string damaged = preferences("damaged", R"({"dark":0,"defaultHeadphone":7})");
  const std::string empty = preferences("empty", R"({"dark":1.5,"defaultHeadphone":"\u0000AKG K701"})");
  const std::string all = "--headphone\n--speaker\n--room\n--room-size\n";
  struct Case
  {
    std::vector<std::string> args;
    std::string open;  // what it prints, or
    std::string error; // its usage error
  } cases[] = {
      {{}, all, ""},
      {{"--headphone", "AKG K701", "--room=simple"}, "--speaker\n--room-size\n", ""},
      {{"--speaker=Yamaha NS10", "--room-size", "large"}, "--headphone\n--room\n", ""},
      {{"--room", "OFF"}, "--headphone\n", ""},
      {{"--room-preset", "Studio"}, "--headphone\n", ""},
      {{"--state-in", Path("no.state")}, "", ""},
      // A command line with a --param makes a plug-in instance: the room
      // switch's spellings are tried through the demo (render_scripts_test.cpp).
      {{"--room", "off", "--param", "Enable room simulation=OFF", "--param", "Room Size=Large",
        "--param=enable room simulation = +1 "},
       "--headphone\n--speaker\n--room-size\n",
       ""},
      {{"--settings-dir", headphone}, "--speaker\n--room\n--room-size\n", ""},
      {{"--settings-dir", room}, "--headphone\n", ""},
      {{"--settings-dir", damaged}, all, ""},
      {{"--settings-dir", empty}, all, ""},
      {{"--param", "Enable room simulation=0.0"},
       "",
       "'0.0' is not a value of 'Enable room simulation' (one of off, on, or its index 0 to 1)"},
      {{"--room", "on"}, "", "--room takes off, simple or advanced, not 'on'"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
    std::vector<std::string> args = {"--open-choices",  "--page-message", "10:Saved",      "--state-out",
                                     Path("out.state"), "--page-log",     Path("page.log")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {Path("in.wav"), Path("out.wav")});
    const std::vector<std::string> before = Leftovers();
    if (c.error.empty())
    {
      EXPECT_EQ(Run(args), 0) << mErr.str();
      EXPECT_EQ(mOut.str(), c.open);
      EXPECT_EQ(mErr.str(), "");
    }
    else
    {
      EXPECT_EQ(Run(args), 2);
      EXPECT_EQ(mOut.str(), "");
      EXPECT_EQ(mErr.str(), "vz2-render: error: " + c.error + "\n");
    }
    EXPECT_EQ(Leftovers(), before);
    EXPECT_FALSE(fs::exists(folder));
    for (const std::string& given : {headphone, room, damaged, empty})
      EXPECT_FALSE(fs::exists(given + "/RoomPresets")) << given;
  }
}

// vz-threaded-case: busy threads race the ray-traced room's traces
TEST_F(RenderCli, RayTracedRoomRendersTheSameEveryTime)
{
  // Each change to the room asks for a new trace; a trace still running when
  // the next change arrives is dropped, and the room's random state moves on
  // only with traces that finish. The renderer lets each one finish, so the
  // room heard from the first sample does not depend on thread timing.
  AudioData in;
  in.sampleRateHz = 48000;
  in.channels = 2;
  in.frames = 4800;
  in.format = SampleFormat::kFloat32;
  std::mt19937 rng(77);
  std::normal_distribution<double> noise(0.0, 0.1);
  in.samples.resize(size_t(in.frames) * 2);
  for (double& x : in.samples)
    x = noise(rng);

  vzrender::RenderSettings settings;
  settings.room = vzrender::RoomChoice::kAdvanced;
  settings.speaker = "Yamaha NS10";
  settings.headphone = "Sennheiser HD 600";
  settings.tailSeconds = 0.0;

  fs::create_directories(Path("settings"));
  iplug::SetPluginDataFolderOverride(Path("settings")); // never the real per-user folder
  // One render at a time (the headless platform has one UI side per
  // process), while busy threads on every core keep preempting the
  // renderer's thread between its changes, as a loaded machine does.
  constexpr int kRenders = 16;
  std::vector<AudioData> out(kRenders);
  std::vector<int> ok(kRenders, 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t)
    busy.emplace_back(
        [&stop]
        {
          volatile double x = 1.0;
          while (!stop.load(std::memory_order_relaxed))
            x = x * 1.0000001 + 1e-9;
        });
  for (int r = 0; r < kRenders; ++r)
  {
    vzrender::RenderReport report;
    std::string error;
    ok[size_t(r)] = vzrender::RenderAudio(in, settings, out[size_t(r)], report, error) ? 1 : 0;
  }
  stop = true;
  for (auto& t : busy)
    t.join();
  iplug::SetPluginDataFolderOverride("");
  for (int r = 0; r < kRenders; ++r)
  {
    ASSERT_TRUE(ok[size_t(r)]) << r;
    ASSERT_EQ(out[size_t(r)].samples.size(), in.samples.size()) << r;
    EXPECT_TRUE(out[size_t(r)].samples == out[0].samples) << "render " << r << " differs from render 0";
  }
}
