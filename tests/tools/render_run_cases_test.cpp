// A run of the renderer's executable knows each file by what it is, names every file it changed, and says
// the real cause in its last line. Each case checks the case folder byte for byte (the input, the output,
// the settings folder), the exit status or ending signal, and all the renderer said:
// - standard input that is the output's file (`- in.wav < in.wav`), or --state-out's through a hard link:
//   a usage error, the input untouched;
// - a written file that leads into the settings folder: the output a symbolic link to preferences.json,
//   --state-out a hard link of a room preset or a link to a preset not there yet, --page-log a link to a
//   custom headphone not there yet: a usage error, the settings folder untouched;
// - --state-out given twice: a usage error naming both, nothing written;
// - a room preset saved by a page message, then the output's rename refused: exit 1, the line names the
//   preset; the same with a preset of the earlier name form, which the save replaces by its new name: the
//   line names the one removed and the one saved; preferences written in place (a second name) with the
//   same length: the line names them; preferences saved over a damaged file (kept beside it) by a page
//   message, then Ctrl-C: ends by SIGINT, the line names both files;
// - the file size limit with its signal ignored: exit 1, "File too large" and not a guess;
// - a file of the user's that bears the staging name of the output: the run stages under another name,
//   writes the output and leaves the user's file as it was;
// - the reading of inputs: a WAV with a 70 MiB chunk before its samples renders through a pipe as from its
//   file; FLAC, and a WAV whose sizes are all ones, over a socket on standard input render as from a file;
//   a FLAC cut short renders what decodes and says so, from a file and a pipe; an RF64 input is read by
//   its "ds64" data size (no false warning); a FLAC behind a 2 MiB ID3 tag renders through a pipe.
// vz-platform: posix
#include "CliText.h"
#include "RenderRunFixture.h"

#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace
{

using vztest::Describe;
using vztest::FolderSnapshot;
using vztest::ReadFile;
using vztest::Renderer;
using vztest::Snapshot;
using vztest::StartOptions;
using vztest::Until;

// In a case's expected changes: a file that is there with any bytes (one the
// plug-in saved), and one that is gone.
const std::string kAnyBytes = "\x01 any bytes";
const std::string kGone = "\x02 gone";

class RenderRunCases : public vztest::RenderRunFixture
{
public:
  // A settings folder as a user has one: the room preset "Studio", made the
  // default room preset in preferences.json. Made once, by the renderer.
  void MakeSettingsTemplate()
  {
    mTemplate = mTop + "/settings-template";
    Renderer r({"--settings-dir", mTemplate, "--quiet", "--page-message", "10:Studio", "--page-message",
                "14:Studio", mTop + "/in.wav", mTop + "/template.wav"},
               {});
    ASSERT_EQ(r.Wait(), 0) << r.Err();
    ASSERT_TRUE(fs::exists(mTemplate + "/RoomPresets/Studio.json"));
    ASSERT_TRUE(fs::exists(mTemplate + "/preferences.json"));
    fs::remove(mTop + "/template.wav");
  }
  // A case folder (RenderRunFixture::NewCase) with the settings folder.
  void NewCaseWithSettings(const std::string& name)
  {
    NewCase(name);
    fs::copy(mTemplate, Path("settings"), fs::copy_options::recursive);
  }
  // The size of the file the renderer stages `name` under; -1 before it is
  // there.
  intmax_t StagedSize(const std::string& name, const Renderer& r) const
  {
    std::error_code ec;
    const uintmax_t size = fs::file_size(StagedPath(name, r), ec);
    return ec ? -1 : static_cast<intmax_t>(size);
  }
  // Writes `bytes` (in.wav's when not given) into in.fifo, the renderer's
  // standard input, and closes it; a renderer that stops reading early ends
  // the writing, not the test.
  bool FeedInput(const std::string* bytes = nullptr)
  {
    const int fd = open(Path("in.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    vztest::detail::WriteAllIgnoringGoneReader(fd, bytes ? *bytes : ReadFile(Path("in.wav")));
    close(fd);
    return true;
  }
  // Renders `input` (a path, "@" the case folder) in a case folder of its
  // own with the settings folder; the output's bytes.
  std::string Render(const std::string& caseName, const std::string& input)
  {
    NewCaseWithSettings(caseName);
    Renderer r(Args({Placed(input), Path("out.wav")}), {});
    EXPECT_EQ(r.Wait(), 0) << r.Err();
    return ReadFile(Path("out.wav"));
  }

  std::string mTemplate;
};

} // namespace

TEST_F(RenderRunCases, EachFileIsKnownByWhatItIsAndEveryChangeIsNamed)
{
  MakeSettingsTemplate();
  // What the run of the last case writes: the input rendered with the same
  // settings folder, by a run that meets no file of the user's.
  const std::string reference = Render("reference", "@/in.wav");
  ASSERT_FALSE(reference.empty());

  // Inputs that hold in.wav's samples in other forms, each rendering the
  // reference; a FLAC cut short, rendering what decodes of it.
  const std::string inWav = ReadFile(mTop + "/in.wav");
  const size_t dataAt = inWav.find("data", 12);
  ASSERT_NE(dataAt, std::string::npos);
  const auto sized = [](std::string bytes, size_t at, uint32_t v)
  {
    for (size_t i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<char>(v >> (8 * i));
    return bytes;
  };
  // A 70 MiB chunk before the samples (more than any buffer of the reader).
  const std::string junk = "JUNK" + std::string(4, '\0') + std::string(size_t(70) << 20, '\0');
  const std::string junkWav = sized("RIFF" + std::string(4, '\0') + "WAVE" +
                                        sized(junk, 4, uint32_t(junk.size() - 8)) + inWav.substr(12),
                                    4, uint32_t(inWav.size() + junk.size() - 8));
  std::ofstream(mTop + "/junk.wav", std::ios::binary) << junkWav;
  // All ones for the sizes, as a tool writes into a pipe.
  const std::string onesWav = sized(sized(inWav, 4, 0xFFFFFFFFu), dataAt + 4, 0xFFFFFFFFu);
  // RF64: the sizes in a "ds64" chunk, its RIFF size ahead of its data size.
  std::string rf64Wav = "RF64" + std::string(4, '\xff') + "WAVEds64" + std::string("\x1c\0\0\0", 4);
  for (const uint64_t v :
       {uint64_t(inWav.size() + 36 - 8), uint64_t(inWav.size() - dataAt - 8), uint64_t(4800)})
    for (int i = 0; i < 8; ++i)
      rf64Wav += static_cast<char>(v >> (8 * i));
  rf64Wav += std::string(4, '\0') + sized(inWav, dataAt + 4, 0xFFFFFFFFu).substr(12);
  // FLAC, behind a 2 MiB ID3v2 tag (a title and padding), and cut short.
  vzrender::AudioData clip;
  std::string error;
  ASSERT_TRUE(vzrender::ReadAudioFile(mTop + "/in.wav", clip, error)) << error;
  ASSERT_TRUE(vzrender::WriteAudioFile(mTop + "/in.flac", clip, error)) << error;
  const std::string flac = ReadFile(mTop + "/in.flac");
  const uint32_t tagBytes = uint32_t(2) << 20;
  std::string tag = std::string("ID3\x04\0\0", 6);
  for (const int shift : {21, 14, 7, 0})
    tag += static_cast<char>((tagBytes >> shift) & 0x7f);
  tag += std::string("TIT2\0\0\0\x02\0\0\x03x", 12);
  tag.resize(10 + tagBytes, '\0');
  const std::string taggedFlac = tag + flac;
  const std::string cutFlac = flac.substr(0, flac.size() - 100); // in its last frame
  // What libsndfile decodes of it, rendered.
  std::ofstream(mTop + "/cut.flac", std::ios::binary) << cutFlac;
  int64_t decoded = 0;
  {
    SF_INFO info{};
    SNDFILE* file = sf_open((mTop + "/cut.flac").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<double> frames(2 * 512);
    for (sf_count_t n; (n = sf_readf_double(file, frames.data(), 512)) > 0;)
      decoded += n;
    sf_close(file);
  }
  ASSERT_GT(decoded, 0);
  ASSERT_LT(decoded, clip.frames);
  vzrender::AudioData part = clip;
  part.frames = decoded;
  part.samples.resize(size_t(decoded) * 2);
  ASSERT_TRUE(vzrender::WriteAudioFile(mTop + "/part.wav", part, error)) << error;
  const std::string cutReference = Render("cut-reference", "@/../part.wav");
  const std::string cutShort = " is cut short: it holds " + vzrender::FramesText(decoded, 48000) +
                               " of the " + vzrender::FramesText(clip.frames, 48000) +
                               " its header gives; the render takes what it holds\n";

  struct Case
  {
    const char* what;
    // Files of the user's made before the run; null for none.
    std::function<void(RenderRunCases&)> prepare;
    std::vector<std::string> args; // after the common ones; "@" marks the case folder
    StartOptions options;          // "@" marks the case folder in stdinPath
    // What happens while the renderer runs; false when it could not be
    // brought about.
    std::function<bool(RenderRunCases&, Renderer&)> meanwhile;
    int exitCode;     // -1: ended by `signalNumber`
    int signalNumber; // when exitCode is -1
    std::string err;  // all of standard error; "@" marks the case folder
    // The entries that differ afterwards (relative paths; "%PID" is the
    // renderer's): their bytes, or kAnyBytes. Every other entry is as it was.
    std::map<std::string, std::string> changes;
  };
  const auto symlinkTo = [](const std::string& to, const std::string& name)
  { return [to, name](RenderRunCases& t) { ASSERT_EQ(symlink(to.c_str(), t.Path(name).c_str()), 0); }; };
  const auto hardLink = [](const std::string& to, const std::string& name)
  { return [to, name](RenderRunCases& t) { ASSERT_EQ(link(t.Path(to).c_str(), t.Path(name).c_str()), 0); }; };
  const auto fileOf = [](const std::string& bytes, const std::string& name)
  { return [&bytes, name](RenderRunCases& t) { std::ofstream(t.Path(name), std::ios::binary) << bytes; }; };
  const auto fifoFed = [](const std::string& bytes)
  { return [&bytes](RenderRunCases& t, Renderer&) { return t.FeedInput(&bytes); }; };
  const auto socketFed = [](const std::string& bytes)
  {
    return [&bytes](RenderRunCases&, Renderer& r)
    {
      vztest::detail::WriteAllIgnoringGoneReader(r.Input(), bytes);
      r.CloseInput();
      return true;
    };
  };
  const StartOptions fromFifo = {false, RLIM_INFINITY, "@/in.fifo"};
  StartOptions fromSocket;
  fromSocket.stdinSocket = true;
  const Case cases[] = {
      {"standard input that is the output's file",
       nullptr,
       {"--", "-", "@/in.wav"},
       {false, RLIM_INFINITY, "@/in.wav"},
       nullptr,
       2,
       0,
       "vz2-render: error: the output would overwrite the input: standard input is '@/in.wav'\n",
       {}},
      {"standard input that is --state-out's file by another name",
       hardLink("in.wav", "in.state"),
       {"--state-out", "@/in.state", "--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@/in.wav"},
       nullptr,
       2,
       0,
       "vz2-render: error: --state-out would overwrite the input: standard input is '@/in.state'\n",
       {}},
      {"the output a symbolic link to preferences.json",
       symlinkTo("settings/preferences.json", "mix.wav"),
       {"@/in.wav", "@/mix.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: the output would overwrite a file of the settings folder: '@/mix.wav' is a link "
       "to "
       "'@/settings/preferences.json'\n",
       {}},
      {"--state-out a hard link of a room preset",
       hardLink("settings/RoomPresets/Studio.json", "studio.state"),
       {"--state-out", "@/studio.state", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: --state-out would overwrite a file of the settings folder: '@/studio.state' is "
       "another name of '@/settings/RoomPresets/Studio.json'\n",
       {}},
      {"--state-out a symbolic link to a room preset not there yet",
       symlinkTo("settings/RoomPresets/Hall.json", "hall.state"),
       {"--state-out", "@/hall.state", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: --state-out would overwrite a file of the settings folder: '@/hall.state' is a "
       "link "
       "to '@/settings/RoomPresets/Hall.json'\n",
       {}},
      {"--page-log a symbolic link to a custom headphone not there yet",
       symlinkTo("settings/Custom Mine.headphone", "mine.log"),
       {"--page-log", "@/mine.log", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: --page-log would overwrite a file of the settings folder: '@/mine.log' is a link "
       "to "
       "'@/settings/Custom Mine.headphone'\n",
       {}},
      {"--state-out given twice",
       nullptr,
       {"--state-out", "@/a.state", "--state-out", "@/b.state", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: option given twice: --state-out '@/a.state' and --state-out '@/b.state' (it takes "
       "one value)\n",
       {}},
      {"a room preset saved by a page message, then the output's rename refused",
       nullptr,
       {"--page-message", "10:Hall", "--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@/in.fifo"},
       [](RenderRunCases& t, Renderer& r) {
         return t.StreamInput(r, "out.wav", [&] { return unlink(t.StagedPath("out.wav", r).c_str()) == 0; });
       },
       1,
       0,
       "vz2-render: error: cannot put the finished file in place as '@/out.wav': No such file or directory; "
       "'@/out.wav' was left as it was; '@/settings/RoomPresets/Hall.json' was saved by a page message\n",
       {{"settings/RoomPresets/Hall.json", kAnyBytes}}},
      {"a room preset of the earlier name form saved again by a page message, then the output's rename "
       "refused",
       [](RenderRunCases& t) {
         fs::copy_file(t.Path("settings/RoomPresets/Studio.json"),
                       t.Path("settings/RoomPresets/50% Bass.json"));
       },
       {"--page-message", "10:50% Bass", "--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@/in.fifo"},
       [](RenderRunCases& t, Renderer& r) {
         return t.StreamInput(r, "out.wav", [&] { return unlink(t.StagedPath("out.wav", r).c_str()) == 0; });
       },
       1,
       0,
       "vz2-render: error: cannot put the finished file in place as '@/out.wav': No such file or directory; "
       "'@/out.wav' was left as it was; '@/settings/RoomPresets/50% Bass.json' was removed by a page "
       "message; "
       "'@/settings/RoomPresets/50%25 Bass.json' was saved by a page message\n",
       {{"settings/RoomPresets/50% Bass.json", kGone}, {"settings/RoomPresets/50%25 Bass.json", kAnyBytes}}},
      {"preferences of the same length written in place (a second name) by a page message, then the "
       "output's rename refused",
       hardLink("settings/preferences.json", "preferences-link.json"),
       {"--page-message", "999:{\"dark\":\"2\"}", "--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@/in.fifo"},
       [](RenderRunCases& t, Renderer& r) {
         return t.StreamInput(r, "out.wav", [&] { return unlink(t.StagedPath("out.wav", r).c_str()) == 0; });
       },
       1,
       0,
       "vz2-render: error: cannot put the finished file in place as '@/out.wav': No such file or directory; "
       "'@/out.wav' was left as it was; '@/settings/preferences.json' was saved by a page message\n",
       {{"settings/preferences.json",
         "{\"dark\":2,\"defaultHeadphone\":\"\",\"defaultRoomPreset\":\"Studio\"}"},
        {"preferences-link.json",
         "{\"dark\":2,\"defaultHeadphone\":\"\",\"defaultRoomPreset\":\"Studio\"}"}}},
      {"preferences saved over a damaged file by a page message, then Ctrl-C",
       [](RenderRunCases& t)
       { std::ofstream(t.Path("settings/preferences.json"), std::ios::binary) << "{bad"; },
       {"--block", "1", "--tail", "60", "--page-message", "14:Studio", "@/in.wav", "@/out.wav"},
       {},
       // The output's stream buffer is flushed only once the render has run
       // a while, long after the page messages.
       [](RenderRunCases& t, Renderer& r)
       { return Until(r, [&] { return t.StagedSize("out.wav", r) > 4096; }) && kill(r.Pid(), SIGINT) == 0; },
       -1,
       SIGINT,
       "vz2-render: warning: cannot read the preferences file '@/settings/preferences.json': not JSON: "
       "syntax "
       "error at line 1, column 2; the plug-in starts with the default preferences\n"
       "vz2-render: the render was interrupted; '@/out.wav' was left as it was; "
       "'@/settings/preferences.json' "
       "was saved by a page message; '@/settings/preferences.json.unreadable' was saved by a page message\n",
       {{"settings/preferences.json", kAnyBytes}, {"settings/preferences.json.unreadable", "{bad"}}},
      {"the file size limit with its signal ignored",
       nullptr,
       {"@/in.wav", "@/out.wav"},
       {false, 64 * 1024, "", true},
       nullptr,
       1,
       0,
       "vz2-render: error: writing '@/out.wav' failed: File too large; '@/out.wav' was left as it was\n",
       {}},
      {"a file of the user's that bears the output's staging name",
       nullptr,
       {"--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@/in.fifo"},
       // The renderer waits for its standard input before it starts.
       [](RenderRunCases& t, Renderer& r)
       {
         std::ofstream(t.StagedPath("out.wav", r), std::ios::binary) << "the user's own file";
         return t.FeedInput();
       },
       0,
       0,
       "",
       {{"out.wav", reference}, {"out.wav.partial-%PID", "the user's own file"}}},
      // The reading of inputs: a stream is read whole, as the file of its
      // bytes is; a FLAC cut short renders what decodes.
      {"a WAV with a 70 MiB chunk before its samples, through a pipe",
       nullptr,
       {"--", "-", "@/out.wav"},
       fromFifo,
       fifoFed(junkWav),
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"the same WAV from its file",
       nullptr,
       {"@/../junk.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"FLAC over a socket on standard input",
       nullptr,
       {"--", "-", "@/out.wav"},
       fromSocket,
       socketFed(flac),
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"a WAV whose sizes are all ones over a socket on standard input",
       nullptr,
       {"--", "-", "@/out.wav"},
       fromSocket,
       socketFed(onesWav),
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"a FLAC cut short",
       fileOf(cutFlac, "cut.flac"),
       {"@/cut.flac", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: '@/cut.flac'" + cutShort,
       {{"out.wav", cutReference}}},
      {"a FLAC cut short through a pipe",
       nullptr,
       {"--", "-", "@/out.wav"},
       fromFifo,
       fifoFed(cutFlac),
       0,
       0,
       "vz2-render: warning: '-'" + cutShort,
       {{"out.wav", cutReference}}},
      {"an RF64 file, read by the data size of its \"ds64\"",
       fileOf(rf64Wav, "rf64.wav"),
       {"@/rf64.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"an RF64 stream, read by the data size of its \"ds64\"",
       nullptr,
       {"--", "-", "@/out.wav"},
       fromFifo,
       fifoFed(rf64Wav),
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"a FLAC behind a 2 MiB ID3 tag through a pipe",
       nullptr,
       {"--", "-", "@/out.wav"},
       fromFifo,
       fifoFed(taggedFlac),
       0,
       0,
       "",
       {{"out.wav", reference}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    NewCaseWithSettings("case-" + std::to_string(&c - cases));
    if (c.prepare)
      c.prepare(*this);
    const FolderSnapshot before = Snapshot(mDir);

    StartOptions options = c.options;
    options.stdinPath = Placed(options.stdinPath);
    const auto meanwhile = [&](Renderer& r) { return !c.meanwhile || c.meanwhile(*this, r); };
    const pid_t pid = RunAndCheck(c.args, options, meanwhile, c.exitCode, c.signalNumber, c.err);
    if (pid < 0)
      continue;

    std::map<std::string, std::string> changes;
    for (const auto& [given, bytes] : c.changes)
    {
      std::string name = given;
      const size_t at = name.find("%PID");
      if (at != std::string::npos)
        name.replace(at, 4, std::to_string(pid));
      changes[name] = bytes;
    }
    const FolderSnapshot after = Snapshot(mDir);
    std::set<std::string> names;
    for (const auto& entry : before)
      names.insert(entry.first);
    for (const auto& entry : after)
      names.insert(entry.first);
    for (const auto& entry : changes)
      names.insert(entry.first);
    for (const std::string& name : names)
    {
      SCOPED_TRACE(name);
      const auto then = before.find(name), now = after.find(name);
      const auto change = changes.find(name);
      if (change == changes.end())
      {
        EXPECT_TRUE(then != before.end() && now != after.end() && then->second == now->second)
            << "changed; before:\n"
            << Describe(before) << "after:\n"
            << Describe(after);
        continue;
      }
      if (change->second == kGone)
      {
        EXPECT_EQ(now, after.end()) << "still there";
        continue;
      }
      ASSERT_NE(now, after.end()) << "not there";
      EXPECT_TRUE(S_ISREG(now->second.first.mode));
      if (change->second != kAnyBytes)
      {
        EXPECT_TRUE(now->second.second == change->second) << "other bytes";
      }
    }
  }
}
