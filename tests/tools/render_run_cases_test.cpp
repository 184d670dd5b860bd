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
// - standard input through a symbolic link to the output (`- link.wav < in.wav`): a usage error; a custom
//   headphone of the settings folder that is a symbolic link to --state-out's file (one name): a usage error;
// - INPUT - with standard input closed: exit 1, "Bad file descriptor" (its number held, as below);
// - standard output on a full disk or closed, for --list-headphones, --list-params, --help and a render's
//   summary: exit 1 and one line with the cause, after a render also saying the output was written (whole,
//   and holding none of the summary);
// - SIGTERM before the render begins (the input or --state-in a FIFO with no writer, a FLAC stream being
//   copied): ends by SIGTERM with one line saying the render was stopped before it began and no file was
//   changed; with standard output closed, its number meanwhile held by /dev/null and taken by no file of
//   the run;
// - the reading of inputs: a WAV with a 70 MiB chunk before its samples renders through a pipe as from its
//   file; FLAC, and a WAV whose sizes are all ones, over a socket on standard input render as from a file;
//   a FLAC cut short renders what decodes and says so, from a file and a pipe; an RF64 input is read by
//   its "ds64" data size (no false warning); a FLAC behind a 2 MiB ID3 tag renders through a pipe; a
//   --state-in FIFO that gives more than 64 MB: exit 1, the line says so.
// Names that lead to one file, a file and a stream alike, a read that fails:
// - the output and --state-out symbolic links to one file not there yet, the output such a link and
//   --page-log its target by name, links from two folders, a chain of links, and links to a file that is
//   there: a usage error naming where each leads, nothing written;
// - a WAV whose format chunk follows its samples, an RF64 with a chunk of odd size and its pad byte, and a
//   WAV with a chunk of 100 000 bytes before its samples (no multiple of the reader's 64 KiB skip buffer):
//   each renders the reference from its file and through a pipe;
// - a WAV cut short whose data size lies in the placeholder band under 2 GiB, its RIFF size counting a
//   chunk after the samples: the size is believed, from its file and through a pipe, and the warning says
//   the file is cut short;
// - a read that fails with EIO part-way through a stream (a terminal whose other end went) or a file (on a
//   disk whose device is cut short under it, as the superuser): exit 1 with the system's reason, the
//   output left as it was.
// All of a run's files or none, every name the file system takes, the folders the run may make, TMPDIR:
// - the output and --state-out both written in place (second names), the disk full under the state: exit 1,
//   both left as they were (every in-place file's length is reserved before any is written into);
// - the output with a second name given its new length, then Ctrl-C while a FIFO as --state-out waits for
//   its reader: ends by SIGINT, the output cut back to its old length;
// - an output with a second name on a full ext2 disk, whose file system cannot reserve: exit 1, the output
//   left as it was;
// - an output and a --state-out whose names take 250 bytes: written; Ctrl-C while such an output is staged
//   (under the renderer's own short name): ends by SIGINT, nothing left behind;
// - the output, --state-out or --page-log where a save of the run would make the settings folder or its
//   RoomPresets, or inside it: a usage error before the render, nothing saved;
// - TMPDIR a missing folder, with the output or --state-out written in place: refused before the render,
//   the line naming that folder; TMPDIR a full disk, with the output or --state-out written in place: exit 1,
//   the line naming that folder (not the file's own disk), each file left as it was; TMPDIR a missing
//   folder or a full disk with a FLAC stream, which is copied before it is read: exit 1, the line naming
//   that folder; the file size limit reached by that copy: ends by SIGXFSZ, the line saying the limit was
//   reached before the render began (with the signal ignored: exit 1, "File too large" and the folder).
// The saves of page messages, and what the renderer says of the settings folder (exit 0 unless said):
// - a room preset's file or preferences.json that is a FIFO, a socket or a device node (as the superuser):
//   each save is refused as "not a regular file" before anything is opened, the run never waits to open a
//   FIFO (a bounded poll stops a run that does), the FIFO stays; loading (11) such a preset names its file
//   and why;
// - a room preset's file, preferences.json or a custom headphone's file that leads to a file of the run's
//   (a symbolic link to the input, to the state file it reads, or to an output, --state-out or --page-log not
//   there yet; another name of the input, also as standard input): the save is refused with a line naming
//   that file and how the settings file reaches it; the run's files are as the run makes them;
// - room presets that are the input or the state file read (by name, through a link to them, by another
//   name, as standard input) or lead to an output, --state-out or --page-log not there yet, and the input as
//   the file of a name's earlier form: each delete (12), and the save of that name, is refused with a line
//   naming the file, and no preset file is removed or changed;
// - another user's settings folder (run as nobody): one warning says nothing can be saved there, and why, and
//   each save (a delete too) says it failed;
// - a settings folder of mode 0555 whose RoomPresets folder the user may change: the warning says room
//   presets can still be made there, and a new preset is;
// - a settings folder of mode 0300 (written, not listed): a warning names the folder and why its custom
//   headphones are left out, and --headphone of one of them is a usage error (exit 2) that says so;
// - a dangling symbolic link as the settings folder, a file where RoomPresets should be, a settings folder on
//   a read-only file system (a small disk of the test's own, as the superuser): one warning at the start
//   says what cannot be saved there and why, and each save then says it failed;
// - a room preset its user may not read: loading it (11) or making it the default (14) names its file and
//   "Permission denied", not a missing preset;
// - settings files past the size no file of the program's reaches (16 MiB): a custom headphone that is a
//   link to a sparse file of 3 GiB, preferences.json, the default room preset: each named with its length in
//   one warning and never read; a save over one is refused and says so (a preference's by that rule and
//   the file's length, not "File too large"), and --headphone of that custom headphone is an error naming
//   its file and length;
// - a profile saved (9) where an earlier form's file holds another profile whose own name is held by a
//   folder, a FIFO, a link to itself or a file its user may not read: the warning says the name is in the
//   way, and every file stays as it was;
// - TMPDIR set but empty is taken as unset, as mktemp takes it: an output written in place (a second name)
//   is staged in /tmp and written.
// What the last lines say is true (a small ext4 disk of the test's own for chattr's flags, as the superuser):
// - an append-only output, and an append-only --state-out with a second name: refused before the render;
// - a new output in an append-only folder: refused before the render, naming the folder; an output and
//   --state-out of the user's there: written in place, byte for byte; a folder made append-only while the
//   input streams in: exit 1, the line names each staged file that cannot be removed; the same once the
//   staged output holds audio, then Ctrl-C while the stream waits: ends by SIGINT, the line names it too (and
//   nothing else: the run can neither end nor fill its disk first); an append-only settings folder: one
//   warning says no new file is saved there and none there is removed, a new custom headphone's save says
//   why, preferences are rewritten in place and a preset goes to its RoomPresets folder, no temporary file
//   left; without a RoomPresets folder, the warning says the first preset makes one, which the save does (and
//   when that save fails at the file size limit, the folder stays), and a profile rewritten in place leaves
//   its earlier form's file there; an append-only RoomPresets folder (alone, in an append-only settings
//   folder, in one of mode 0555, and a RoomPresets folder of mode 0555 in an append-only one, run as nobody):
//   the warning says which folder takes what, a new preset's save and a delete fail with the system's reason,
//   an existing preset is rewritten in place and the file of its name's earlier form stays;
// - an immutable settings folder: a custom headphone's save refused for a link to the output, then a preset's
//   save whose RoomPresets folder cannot be made: the second warning gives its own reason, not the first's;
// - a settings folder that cannot be made, on a read-only file system or under another user's folder (also a
//   home folder that is not there), run as nobody: the warning says which (not "read-only" for another
//   user's), and the room preset's and the custom headphone's saves give the same system's reason;
// - room preset names of 127 slashes or 100 control bytes: each save says the name makes no file name;
// - a default room preset that is not there: one warning says so, the room keeps its settings, the
//   plug-in's "Loading Room Preset" line stays and the summary names no room preset;
// - a FLAC output that clips: the summary advises a lower "Headphone gain" and not --bits float, which a
//   WAV output's note still advises.
// vz-platform: posix
#include "CliText.h"
#include "RenderJob.h"
#include "RenderRunFixture.h"
#include "SmallDisk.h"
#include "UserFileIO.h"

#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <type_traits>
#include <utility>

namespace fs = std::filesystem;

namespace
{

using vztest::Describe;
using vztest::FolderSnapshot;
using vztest::kClosedDescriptor;
using vztest::ReadFile;
using vztest::Renderer;
using vztest::Snapshot;
using vztest::StartOptions;
using vztest::Until;

// In a case's expected changes: a file that is there with any bytes (one the
// plug-in saved), one that is gone, and a folder that is there.
const std::string kAnyBytes = "\x01 any bytes";
const std::string kGone = "\x02 gone";
const std::string kFolder = "\x03 a folder";

class RenderRunCases : public vztest::RenderRunFixture
{
public:
  void TearDown() override
  {
    mDisk.reset();
    vztest::RenderRunFixture::TearDown();
  }

  // A small disk of `kind` on the case's folder `name`, holding what
  // `files` puts there, then filled. Without the superuser's rights to
  // mount it, the case cannot be made (mCannotMake).
  void MakeFullDisk(const std::string& name, vztest::SmallDisk::Kind kind,
                    const std::function<void(const std::string& disk)>& files)
  {
    mDisk.reset();
    ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0);
    mDisk = std::make_unique<vztest::SmallDisk>(256 * 1024, Path(name), kind);
    if (!mDisk->Mounted())
    {
      mCannotMake = true;
      return;
    }
    files(mDisk->Path());
    ASSERT_TRUE(mDisk->Fill());
  }
  // `path` as the renderer's lines quote a long one: its first 200 bytes.
  static std::string QuotedCut(const std::string& path)
  {
    return "'" + (path.size() > 200 ? path.substr(0, 200) + "..." : path) + "'";
  }
  // A settings folder as a user has one: the room preset "Studio", made the
  // default room preset in preferences.json. Made once, by the renderer,
  // with the state of its run (template.state in the test's folder).
  void MakeSettingsTemplate()
  {
    mTemplate = mTop + "/settings-template";
    Renderer r({"--settings-dir", mTemplate, "--quiet", "--tail", "0", "--state-out",
                mTop + "/template.state", "--page-message", "10:Studio", "--page-message", "14:Studio",
                mTop + "/in.wav", mTop + "/template.wav"},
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
  // Streams a WAV into in.fifo, the renderer's standard input: a header
  // for 100 times in.wav's samples, then those samples over and over until
  // the staged `name` holds more than its header (the renderer's buffer of
  // 1 MiB went out), then does `then`. The stream ends only once the
  // renderer has: until then it waits for more, so it can neither finish
  // nor write another byte meanwhile.
  bool StreamUntilWritten(Renderer& r, const std::string& name, const std::function<bool()>& then)
  {
    const std::string wav = ReadFile(Path("in.wav"));
    const size_t dataAt = wav.find("data", 12);
    if (dataAt == std::string::npos)
      return false;
    constexpr uint32_t kRepeats = 100;
    const std::string samples = wav.substr(dataAt + 8);
    std::string header = wav.substr(0, dataAt + 8);
    const auto put = [&header](size_t at, uint64_t v)
    {
      for (size_t i = 0; i < 4; ++i)
        header[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(4, header.size() - 8 + kRepeats * samples.size());
    put(dataAt + 4, kRepeats * samples.size());
    const int fd = open(Path("in.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    vztest::detail::WriteAllIgnoringGoneReader(fd, header);
    bool written = false;
    for (uint32_t i = 0; i < kRepeats && !written && r.Running(); ++i)
    {
      vztest::detail::WriteAllIgnoringGoneReader(fd, samples);
      written = StagedSize(name, r) > 4096;
    }
    const bool ok = written && then();
    if (ok)
      r.Wait();
    close(fd);
    return ok;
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

  // Streams the first half of in.flac into in.fifo, the renderer's standard
  // input, and sends SIGTERM once the renderer has taken all of it (it is
  // then copying the stream, waiting for the rest). With `stdoutClosed`,
  // checks first that the number of the closed standard output is held by
  // /dev/null, not taken by a file of the run (the stream, its copy).
  bool StopWhileCopyingFlac(Renderer& r, bool stdoutClosed)
  {
    const std::string flac = ReadFile(Path("in.flac"));
    const int fd = open(Path("in.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    bool ok = write(fd, flac.data(), flac.size() / 2) == static_cast<ssize_t>(flac.size() / 2);
    ok = ok && Until(r,
                     [&]
                     {
                       int unread = -1;
                       return ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
                     });
    if (ok && stdoutClosed)
    {
      char held[256] = {};
      const ssize_t n =
          readlink(("/proc/" + std::to_string(r.Pid()) + "/fd/1").c_str(), held, sizeof held - 1);
      EXPECT_EQ(std::string(held, n > 0 ? size_t(n) : 0), "/dev/null")
          << "the closed standard output's number is taken by a file of the run";
    }
    ok = ok && kill(r.Pid(), SIGTERM) == 0;
    close(fd);
    return ok;
  }

  // What a case makes before its run: false when it cannot be made here,
  // which only a non-superuser may meet. A step that returns nothing made
  // what it had to unless it failed an assertion.
  class Preparation
  {
  public:
    Preparation() = default;
    Preparation(std::nullptr_t) {}
    template <class Step> Preparation(Step step)
    {
      if constexpr (std::is_void_v<std::invoke_result_t<Step, RenderRunCases&>>)
        mStep = [step](RenderRunCases& t)
        {
          step(t);
          return !testing::Test::HasFatalFailure();
        };
      else
        mStep = step;
    }
    explicit operator bool() const { return static_cast<bool>(mStep); }
    bool operator()(RenderRunCases& t) const { return mStep(t); }

  private:
    std::function<bool(RenderRunCases&)> mStep;
  };

  struct Case
  {
    const char* what;
    // Files of the user's made before the run (after the case folder was
    // given to the renderer's user, when it runs as nobody); false when they
    // cannot be made here, which only a non-superuser may meet (null: none).
    Preparation prepare;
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
    // When given, all of standard error, made once the case folder is
    // there (in place of `err`).
    std::function<std::string(RenderRunCases&)> errOf = nullptr;
    // When given, checks what the run left (a summary written to a file of
    // the case folder, say).
    std::function<void(RenderRunCases&)> after = nullptr;
  };

  // Runs each case in a case folder of its own with the settings folder,
  // and checks how it ended and the case folder byte for byte.
  void RunCases(const Case* first, const Case* last)
  {
    for (const Case* c = first; c != last; ++c)
    {
      SCOPED_TRACE(c->what);
      NewCaseWithSettings("case-" + std::to_string(c - first));
      if (c->options.asNobody)
      {
        // The renderer's user owns what it was given, as a user owns the
        // files of a session; the superuser could write anything.
        for (const auto& e : fs::recursive_directory_iterator(mDir))
          ASSERT_EQ(lchown(e.path().c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
        ASSERT_EQ(chown(mDir.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
      }
      if ((c->prepare && !c->prepare(*this)) || std::exchange(mCannotMake, false))
      {
        EXPECT_NE(geteuid(), 0u) << "only a non-superuser skips a case";
        continue;
      }
      const FolderSnapshot before = Snapshot(mDir);

      StartOptions options = c->options;
      options.stdinPath = Placed(options.stdinPath);
      options.tmpdir = Placed(options.tmpdir);
      options.stdoutPath = Placed(options.stdoutPath);
      const auto meanwhile = [&](Renderer& r) { return !c->meanwhile || c->meanwhile(*this, r); };
      const pid_t pid = RunAndCheck(c->args, options, meanwhile, c->exitCode, c->signalNumber,
                                    c->errOf ? c->errOf(*this) : c->err);
      if (pid < 0)
        continue;
      ExpectChanges(before, Snapshot(mDir), c->changes, pid);
      if (c->after)
        c->after(*this);
    }
  }

  // Every entry of `before` and `after` is as it was but those of `changes`.
  static void ExpectChanges(const FolderSnapshot& before, const FolderSnapshot& after,
                            const std::map<std::string, std::string>& givenChanges, pid_t pid)
  {
    std::map<std::string, std::string> changes;
    for (const auto& [given, bytes] : givenChanges)
    {
      std::string name = given;
      const size_t at = name.find("%PID");
      if (at != std::string::npos)
        name.replace(at, 4, std::to_string(pid));
      changes[name] = bytes;
    }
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
      if (now == after.end())
      {
        ADD_FAILURE() << "not there";
        continue;
      }
      if (change->second == kFolder)
      {
        EXPECT_TRUE(S_ISDIR(now->second.first.mode));
        continue;
      }
      EXPECT_TRUE(S_ISREG(now->second.first.mode));
      if (change->second != kAnyBytes)
      {
        EXPECT_TRUE(now->second.second == change->second) << "other bytes";
      }
    }
  }

  std::string mTemplate;
  std::unique_ptr<vztest::SmallDisk> mDisk; // a case's small disk
  bool mCannotMake = false;                 // the case needs what this user cannot do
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

  const auto symlinkTo = [](const std::string& to, const std::string& name)
  { return [to, name](RenderRunCases& t) { ASSERT_EQ(symlink(to.c_str(), t.Path(name).c_str()), 0); }; };
  // in.flac: in.wav as FLAC.
  const auto writeFlac = [](RenderRunCases& t)
  {
    vzrender::AudioData flac;
    std::string error;
    ASSERT_TRUE(vzrender::ReadAudioFile(t.Path("in.wav"), flac, error)) << error;
    ASSERT_TRUE(vzrender::WriteAudioFile(t.Path("in.flac"), flac, error)) << error;
  };
  const auto hardLink = [](const std::string& to, const std::string& name)
  { return [to, name](RenderRunCases& t) { ASSERT_EQ(link(t.Path(to).c_str(), t.Path(name).c_str()), 0); }; };
  // Names of 250 bytes: the file system takes them, "<name>.partial-<pid>"
  // it does not.
  const std::string longOutput = std::string(246, 'o') + ".wav";
  const std::string longState = std::string(244, 's') + ".state";
  const auto fileOf = [](const std::string& bytes, const std::string& name)
  { return [&bytes, name](RenderRunCases& t) { std::ofstream(t.Path(name), std::ios::binary) << bytes; }; };
  const auto fifoFed = [](const std::string& bytes)
  { return [&bytes](RenderRunCases& t, Renderer&) { return t.FeedInput(&bytes); }; };
  // A state one byte past the 64 MB a state file may have.
  const std::string hugeState((size_t(64) << 20) + 1, '\0');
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

  // For the cases of names that lead to one file, inputs read alike from a
  // file and a stream, and reads that fail.
  // A WAV whose format chunk follows its samples.
  const size_t fmtAt = inWav.find("fmt ", 12);
  ASSERT_LT(fmtAt, dataAt);
  const std::string fmtChunk = inWav.substr(fmtAt, dataAt - fmtAt);
  const std::string lateFormatWav = inWav.substr(0, fmtAt) + inWav.substr(dataAt) + fmtChunk;
  // An RF64 with a chunk of three bytes and its pad byte before its samples.
  const std::string oddChunk = std::string("odd \x03\0\0\0abc\0", 12);
  std::string rf64OddWav = rf64Wav;
  rf64OddWav.insert(rf64OddWav.find("data", 12), oddChunk);
  for (int i = 0; i < 8; ++i)
    rf64OddWav[20 + size_t(i)] = static_cast<char>(uint64_t(rf64OddWav.size() - 8) >> (8 * i));
  // A chunk of 100 000 bytes before the samples: more than the reader's
  // skip buffer (64 KiB), and no multiple of it.
  const std::string junk100k = "JUNK" + std::string(4, '\0') + std::string(100000, '\0');
  const std::string junk100kWav = sized("RIFF" + std::string(4, '\0') + "WAVE" +
                                            sized(junk100k, 4, uint32_t(junk100k.size() - 8)) + inWav.substr(12),
                                        4, uint32_t(inWav.size() + junk100k.size() - 8));
  // A WAV whose data size lies in the placeholder band under 2 GiB
  // (0x7F000000, as tools write into a pipe) while its RIFF size counts a
  // chunk after those samples: the size is the true one, and the file, cut
  // short, holds in.wav's samples only.
  std::string bandWav = sized(inWav, dataAt + 4, 0x7F000000u);
  bandWav = sized(bandWav, 4, uint32_t(dataAt + 8 + 0x7F000000u + 8 + 1024 - 8));
  const std::string bandCut = " is cut short: it holds " + vzrender::FramesText(4800, 48000) + " of the " +
                              vzrender::FramesText(0x7F000000 / 4, 48000) +
                              " its header gives; the render takes what it holds\n";
  // A terminal as standard input: the renderer reads the master end of a
  // pseudo-terminal in raw mode, which the test gives it as its own
  // standard input while the renderer starts; the first half of in.wav
  // comes through it from the other end, which then goes, and the next
  // read fails with EIO, as a remote session that dies leaves it.
  struct Terminal
  {
    int other = -1;         // the end the test writes into
    int standardInput = -1; // the test's own, while the renderer starts
  };
  const auto terminal = std::make_shared<Terminal>();
  const auto asStandardInput = [terminal](RenderRunCases&)
  {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    terminal->other = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal->other, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(terminal->other, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(terminal->other, TCSANOW, &raw), 0);
    terminal->standardInput = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(terminal->standardInput, 0);
    dup2(master, STDIN_FILENO);
    close(master);
  };
  const auto halfThenGone = [terminal](RenderRunCases& t, Renderer& r)
  {
    dup2(terminal->standardInput, STDIN_FILENO);
    close(std::exchange(terminal->standardInput, -1));
    const std::string input = ReadFile(t.Path("in.wav"));
    const int fd = std::exchange(terminal->other, -1);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    size_t done = 0;
    const bool written = Until(r,
                               [&]
                               {
                                 const ssize_t n = write(fd, input.data() + done, input.size() / 2 - done);
                                 done += n > 0 ? size_t(n) : 0;
                                 return done == input.size() / 2;
                               });
    close(fd);
    return written;
  };
  // in.wav on a small ext2 disk ("@/disk"), whose device is then cut 8 KiB
  // into the file's blocks: reading on from there fails with EIO, as a
  // failing disk's sectors do. Only the superuser mounts a disk.
  const auto onACutDisk = [](RenderRunCases& t)
  {
    ASSERT_EQ(mkdir(t.Path("disk").c_str(), 0755), 0);
    t.mDisk = std::make_unique<vztest::SmallDisk>(256 * 1024, t.Path("disk"), vztest::SmallDisk::Kind::kExt2);
    if (!t.mDisk->Mounted())
    {
      t.mCannotMake = true;
      return;
    }
    fs::copy_file(t.Path("in.wav"), t.Path("disk/in.wav"));
    const int file = open(t.Path("disk/in.wav").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    int block = 0; // the file's first block on the disk, in blocks of 1 KiB
    struct stat disk
    {
    };
    ASSERT_EQ(fsync(file), 0);
    constexpr unsigned long kFibmap = 1; // FIBMAP of <linux/fs.h>, whose names clash with <sys/mount.h>'s
    ASSERT_EQ(ioctl(file, kFibmap, &block), 0);
    ASSERT_EQ(fstat(file, &disk), 0);
    ASSERT_EQ(posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED), 0); // read from the disk, not memory
    close(file);
    ASSERT_GT(block, 0);
    // The loop device under the disk, and the image it reads.
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(disk.st_dev)) + ":" + std::to_string(minor(disk.st_dev));
    std::string image = ReadFile(device + "/loop/backing_file");
    const std::string events = ReadFile(device + "/uevent");
    const size_t name = events.find("DEVNAME=");
    ASSERT_FALSE(image.empty());
    ASSERT_NE(name, std::string::npos);
    image.pop_back(); // its line's end
    ASSERT_EQ(truncate(image.c_str(), off_t(block + 8) * 1024), 0);
    const int loop = open(("/dev/" + events.substr(name + 8, events.find('\n', name) - name - 8)).c_str(),
                          O_RDONLY | O_CLOEXEC);
    ASSERT_GE(loop, 0);
    ASSERT_EQ(ioctl(loop, LOOP_SET_CAPACITY, 0), 0);
    close(loop);
  };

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

      // All of a run's files or none, every name the file system takes, the
      // folders the run may make, TMPDIR.
      {"the output and --state-out both written in place, the disk full under the state",
       [](RenderRunCases& t)
       {
         ASSERT_EQ(link(t.Path("out.wav").c_str(), t.Path("out-link.wav").c_str()), 0);
         t.MakeFullDisk("disk", vztest::SmallDisk::Kind::kTmpfs,
                        [](const std::string& disk)
                        {
                          // Empty: a file's last page has room for a
                          // state on a tmpfs.
                          std::ofstream(disk + "/run.state", std::ios::binary);
                          ASSERT_EQ(link((disk + "/run.state").c_str(), (disk + "/run-link.state").c_str()),
                                    0);
                        });
       },
       {"--state-out", "@/disk/run.state", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       1,
       0,
       "vz2-render: error: cannot write '@/disk/run.state': No space left on device; '@/out.wav' was left as "
       "it was; '@/disk/run.state' was left as it was\n",
       {}},
      {"the output with a second name given its length, then Ctrl-C while a FIFO as --state-out waits for "
       "its reader",
       hardLink("out.wav", "out-link.wav"),
       {"--state-out", "@/state.fifo", "@/in.wav", "@/out.wav"},
       {},
       [](RenderRunCases& t, Renderer& r) {
         return Until(r, [&] { return r.WaitsToOpen(t.Path("state.fifo")); }) && kill(r.Pid(), SIGINT) == 0;
       },
       -1,
       SIGINT,
       "vz2-render: the render was interrupted; '@/out.wav' was left as it was; '@/state.fifo' was left as "
       "it "
       "was\n",
       {}},
      {"an output with a second name on a full disk whose file system cannot reserve",
       [](RenderRunCases& t)
       {
         t.MakeFullDisk("disk", vztest::SmallDisk::Kind::kExt2,
                        [](const std::string& disk)
                        {
                          // Longer than a block: glibc's stand-in for the
                          // reservation reads its bytes.
                          std::ofstream(disk + "/out.wav", std::ios::binary) << std::string(5000, 'e');
                          ASSERT_EQ(link((disk + "/out.wav").c_str(), (disk + "/kept.wav").c_str()), 0);
                        });
       },
       {"@/in.wav", "@/disk/out.wav"},
       {},
       nullptr,
       1,
       0,
       "vz2-render: error: cannot write '@/disk/out.wav': No space left on device; '@/disk/out.wav' was left "
       "as it was\n",
       {}},
      {"an output and a --state-out whose names take 250 bytes",
       nullptr,
       {"--state-out", "@/" + longState, "@/in.wav", "@/" + longOutput},
       {},
       nullptr,
       0,
       0,
       "",
       {{longOutput, reference}, {longState, kAnyBytes}}},
      {"Ctrl-C while an output whose name takes 250 bytes is staged",
       nullptr,
       {"--block", "1", "--tail", "60", "@/in.wav", "@/" + longOutput},
       {},
       [](RenderRunCases& t, Renderer& r)
       {
         const std::string staged = t.Path("vz2-render.partial-" + std::to_string(r.Pid()));
         return Until(r,
                      [&]
                      {
                        std::error_code ec;
                        return fs::file_size(staged, ec) > 4096 && !ec;
                      }) &&
                kill(r.Pid(), SIGINT) == 0;
       },
       -1,
       SIGINT,
       "",
       {},
       [longOutput](RenderRunCases& t)
       {
         return "vz2-render: the render was interrupted; " + QuotedCut(t.Path(longOutput)) +
                " was not written\n";
       }},
      {"the output where a save of the run would make the settings folder",
       [](RenderRunCases& t) { t.mSettings = "new.wav"; },
       {"--page-message", "10:Studio", "@/in.wav", "@/new.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: the output would take the place of the settings folder '@/new.wav', which the "
       "run may make\n",
       {}},
      {"--state-out where a save of the run would make RoomPresets",
       [](RenderRunCases& t) { fs::remove_all(t.Path("settings/RoomPresets")); },
       {"--page-message", "10:Hall", "--state-out", "@/settings/RoomPresets", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       2,
       0,
       // The default room preset of the preferences went with the folder.
       "vz2-render: warning: the default room preset 'Studio' of the preferences is not in "
       "'@/settings/RoomPresets'; the room keeps its settings\n"
       "vz2-render: error: --state-out would take the place of '@/settings/RoomPresets', a folder the run "
       "may make in the settings folder '@/settings'\n",
       {}},
      {"--page-log inside the settings folder a save of the run would make",
       [](RenderRunCases& t) { fs::remove_all(t.Path("settings")); },
       {"--page-message", "10:Studio", "--page-log", "@/settings/page.log", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: --page-log would be inside the settings folder '@/settings', which the run may "
       "make: '@/settings/page.log'\n",
       {}},
      {"TMPDIR a missing folder, the output written in place",
       hardLink("out.wav", "out-link.wav"),
       {"@/in.wav", "@/out.wav"},
       {false, RLIM_INFINITY, "", false, "@/missing"},
       nullptr,
       1,
       0,
       "vz2-render: error: the output cannot be written to '@/out.wav': no temporary file can be made in "
       "'@/missing': No such file or directory\n",
       {}},
      {"TMPDIR a missing folder, --state-out written in place",
       hardLink("earlier.state", "earlier-link.state"),
       {"--state-out", "@/earlier.state", "@/in.wav", "@/new.wav"},
       {false, RLIM_INFINITY, "", false, "@/missing"},
       nullptr,
       1,
       0,
       "vz2-render: error: --state-out cannot be written to '@/earlier.state': no temporary file can be made "
       "in '@/missing': No such file or directory\n",
       {}},
      {"TMPDIR a full disk, the output written in place",
       [](RenderRunCases& t)
       {
         ASSERT_EQ(link(t.Path("out.wav").c_str(), t.Path("out-link.wav").c_str()), 0);
         t.MakeFullDisk("tmp", vztest::SmallDisk::Kind::kTmpfs, [](const std::string&) {});
       },
       {"@/in.wav", "@/out.wav"},
       {false, RLIM_INFINITY, "", false, "@/tmp"},
       nullptr,
       1,
       0,
       "vz2-render: error: writing '@/out.wav' failed: the temporary file in '@/tmp' could not be written: "
       "No "
       "space left on device; '@/out.wav' was left as it was\n",
       {}},
      {"TMPDIR a full disk, --state-out written in place",
       [](RenderRunCases& t)
       {
         ASSERT_EQ(link(t.Path("earlier.state").c_str(), t.Path("earlier-link.state").c_str()), 0);
         t.MakeFullDisk("tmp", vztest::SmallDisk::Kind::kTmpfs, [](const std::string&) {});
       },
       {"--state-out", "@/earlier.state", "@/in.wav", "@/new.wav"},
       {false, RLIM_INFINITY, "", false, "@/tmp"},
       nullptr,
       1,
       0,
       "vz2-render: error: writing '@/earlier.state' failed: the temporary file in '@/tmp' could not be "
       "written: No space left on device; '@/new.wav' was not written; '@/earlier.state' was left as it "
       "was\n",
       {}},
      {"TMPDIR a missing folder, a FLAC stream to be copied",
       nullptr,
       {"--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@/in.fifo", false, "@/missing"},
       fifoFed(flac),
       1,
       0,
       "vz2-render: error: cannot read '-': no temporary file can be made in '@/missing': No such file or "
       "directory\n",
       {}},
      {"TMPDIR a full disk, a FLAC stream to be copied",
       [](RenderRunCases& t)
       { t.MakeFullDisk("tmp", vztest::SmallDisk::Kind::kTmpfs, [](const std::string&) {}); },
       {"--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@/in.fifo", false, "@/tmp"},
       fifoFed(flac),
       1,
       0,
       "vz2-render: error: cannot read '-': the temporary file in '@/tmp' that holds a copy of it could "
       "not be written: No space left on device\n",
       {}},
      {"the file size limit reached as a FLAC stream is copied",
       nullptr,
       {"--", "-", "@/out.wav"},
       {false, 1024, "@/in.fifo"},
       fifoFed(flac),
       -1,
       SIGXFSZ,
       "vz2-render: the file size limit was reached before the render began; no file was changed\n",
       {}},
      {"the file size limit with its signal ignored, as a FLAC stream is copied",
       nullptr,
       {"--", "-", "@/out.wav"},
       {false, 1024, "@/in.fifo", true, "@/keep"},
       fifoFed(flac),
       1,
       0,
       "vz2-render: error: cannot read '-': the temporary file in '@/keep' that holds a copy of it could "
       "not be written: File too large\n",
       {}},

      // Files known through symbolic links, standard output, a signal before the render.
      {"standard input through a symbolic link to the output's file",
       symlinkTo("in.wav", "link.wav"),
       {"--", "-", "@/link.wav"},
       {false, RLIM_INFINITY, "@/in.wav"},
       nullptr,
       2,
       0,
       "vz2-render: error: the output would overwrite the input: standard input is '@/link.wav'\n",
       {}},
      {"a custom headphone that is a symbolic link to --state-out's file",
       [](RenderRunCases& t)
       {
         std::ofstream(t.Path("mine.json"), std::ios::binary)
             << "{\"filters\":[],\"model\":\"Mine\",\"preamp\":-3}";
         ASSERT_EQ(symlink("../mine.json", t.Path("settings/Custom Mine.headphone").c_str()), 0);
       },
       {"--state-out", "@/mine.json", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: --state-out would overwrite a file of the settings folder: '@/mine.json' is "
       "another "
       "name of '@/settings/Custom Mine.headphone'\n",
       {}},
      {"INPUT - with standard input closed",
       nullptr,
       {"--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, kClosedDescriptor},
       nullptr,
       1,
       0,
       "vz2-render: error: cannot read '-': Bad file descriptor\n",
       {}},
      {"--list-headphones to a full disk",
       nullptr,
       {"--list-headphones"},
       {false, RLIM_INFINITY, "", false, "", "/dev/full"},
       nullptr,
       1,
       0,
       "vz2-render: error: writing to standard output failed: No space left on device\n",
       {}},
      {"--list-params with standard output closed",
       nullptr,
       {"--list-params"},
       {false, RLIM_INFINITY, "", false, "", kClosedDescriptor},
       nullptr,
       1,
       0,
       "vz2-render: error: writing to standard output failed: Bad file descriptor\n",
       {}},
      {"--help to a full disk",
       nullptr,
       {"--help"},
       {false, RLIM_INFINITY, "", false, "", "/dev/full"},
       nullptr,
       1,
       0,
       "vz2-render: error: writing to standard output failed: No space left on device\n",
       {}},
      {"the summary of a render to a full disk",
       nullptr,
       {"@/in.wav", "@/out.wav"},
       {false, RLIM_INFINITY, "", false, "", "/dev/full", true},
       nullptr,
       1,
       0,
       // The settings folder's default room preset, named by the plug-in.
       "Loading Room Preset: Studio\n"
       "vz2-render: error: writing to standard output failed: No space left on device; '@/out.wav' was "
       "written\n",
       {{"out.wav", reference}}},
      {"the summary of a render with standard output closed",
       nullptr,
       {"@/in.wav", "@/out.wav"},
       {false, RLIM_INFINITY, "", false, "", kClosedDescriptor, true},
       nullptr,
       1,
       0,
       // The settings folder's default room preset, named by the plug-in.
       "Loading Room Preset: Studio\n"
       "vz2-render: error: writing to standard output failed: Bad file descriptor; '@/out.wav' was written\n",
       {{"out.wav", reference}}},
      {"SIGTERM while the input FIFO waits for its writer",
       nullptr,
       {"@/in.fifo", "@/out.wav"},
       {},
       [](RenderRunCases& t, Renderer& r)
       { return Until(r, [&] { return r.WaitsToOpen(t.Path("in.fifo")); }) && kill(r.Pid(), SIGTERM) == 0; },
       -1,
       SIGTERM,
       "vz2-render: the render was stopped before it began; no file was changed\n",
       {}},
      {"SIGTERM while the --state-in FIFO waits for its writer",
       nullptr,
       {"--state-in", "@/state.fifo", "@/in.wav", "@/out.wav"},
       {},
       [](RenderRunCases& t, Renderer& r)
       {
         return Until(r, [&] { return r.WaitsToOpen(t.Path("state.fifo")); }) && kill(r.Pid(), SIGTERM) == 0;
       },
       -1,
       SIGTERM,
       "vz2-render: the render was stopped before it began; no file was changed\n",
       {}},
      {"a --state-in FIFO that gives more than 64 MB",
       nullptr,
       {"--state-in", "@/in.fifo", "@/in.wav", "@/out.wav"},
       {},
       fifoFed(hugeState),
       1,
       0,
       "vz2-render: error: the state file '@/in.fifo' is larger than 64 MB\n",
       {}},
      {"SIGTERM while a FLAC stream is copied",
       writeFlac,
       {"--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@/in.fifo"},
       [](RenderRunCases& t, Renderer& r) { return t.StopWhileCopyingFlac(r, false); },
       -1,
       SIGTERM,
       "vz2-render: the render was stopped before it began; no file was changed\n",
       {}},
      {"SIGTERM while a FLAC stream is copied, standard output closed",
       writeFlac,
       {"--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@/in.fifo", false, "", kClosedDescriptor},
       [](RenderRunCases& t, Renderer& r) { return t.StopWhileCopyingFlac(r, true); },
       -1,
       SIGTERM,
       "vz2-render: the render was stopped before it began; no file was changed\n",
       {}},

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

      // Names that lead to one file not there yet; a file and a stream of
      // the same bytes alike; a read that fails.
      {"the output and --state-out symbolic links to one file not there yet",
       [](RenderRunCases& t)
       {
         ASSERT_EQ(symlink("t.wav", t.Path("a.wav").c_str()), 0);
         ASSERT_EQ(symlink("t.wav", t.Path("b.state").c_str()), 0);
       },
       {"--state-out", "@/b.state", "@/in.wav", "@/a.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: the output and --state-out name the same file '@/b.state' ('@/a.wav' is a symbolic "
       "link to '@/t.wav'; '@/b.state' is a symbolic link to '@/t.wav')\n",
       {}},
      {"the output a symbolic link to a file not there yet, --page-log that file by its name",
       symlinkTo("t2.wav", "a2.wav"),
       {"--page-log", "@/t2.wav", "@/in.wav", "@/a2.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: the output and --page-log name the same file '@/t2.wav' ('@/a2.wav' is a symbolic "
       "link to '@/t2.wav')\n",
       {}},
      {"--state-out and --page-log symbolic links from two folders to one file not there yet",
       [](RenderRunCases& t)
       {
         ASSERT_EQ(mkdir(t.Path("sub").c_str(), 0755), 0);
         ASSERT_EQ(symlink("../t3.state", t.Path("sub/c.state").c_str()), 0);
         ASSERT_EQ(symlink("t3.state", t.Path("d3.log").c_str()), 0);
       },
       {"--state-out", "@/sub/c.state", "--page-log", "@/d3.log", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: --state-out and --page-log name the same file '@/d3.log' ('@/sub/c.state' is a "
       "symbolic link to '@/t3.state'; '@/d3.log' is a symbolic link to '@/t3.state')\n",
       {}},
      {"the output a chain of symbolic links to a file not there yet, --state-out a link to that file",
       [](RenderRunCases& t)
       {
         ASSERT_EQ(symlink("x4.wav", t.Path("c4.wav").c_str()), 0);
         ASSERT_EQ(symlink("t4.wav", t.Path("x4.wav").c_str()), 0);
         ASSERT_EQ(symlink("t4.wav", t.Path("c4.state").c_str()), 0);
       },
       {"--state-out", "@/c4.state", "@/in.wav", "@/c4.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: the output and --state-out name the same file '@/c4.state' ('@/c4.wav' is a "
       "symbolic link to '@/t4.wav'; '@/c4.state' is a symbolic link to '@/t4.wav')\n",
       {}},
      {"the output and --state-out symbolic links to one file that is there",
       [](RenderRunCases& t)
       {
         ASSERT_EQ(symlink("earlier.state", t.Path("a5.wav").c_str()), 0);
         ASSERT_EQ(symlink("earlier.state", t.Path("b5.state").c_str()), 0);
       },
       {"--state-out", "@/b5.state", "@/in.wav", "@/a5.wav"},
       {},
       nullptr,
       2,
       0,
       "vz2-render: error: the output and --state-out name the same file '@/b5.state' ('@/a5.wav' is a "
       "symbolic link to '@/earlier.state'; '@/b5.state' is a symbolic link to '@/earlier.state')\n",
       {}},
      {"a WAV whose format chunk follows its samples, from its file",
       fileOf(lateFormatWav, "late.wav"),
       {"@/late.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"a WAV whose format chunk follows its samples, through a pipe",
       nullptr,
       {"--", "-", "@/out.wav"},
       fromFifo,
       fifoFed(lateFormatWav),
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"an RF64 with a chunk of odd size and its pad byte, from its file",
       fileOf(rf64OddWav, "odd.wav"),
       {"@/odd.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"an RF64 with a chunk of odd size and its pad byte, through a pipe",
       nullptr,
       {"--", "-", "@/out.wav"},
       fromFifo,
       fifoFed(rf64OddWav),
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"a WAV with a 100 000-byte chunk before its samples, through a pipe",
       nullptr,
       {"--", "-", "@/out.wav"},
       fromFifo,
       fifoFed(junk100kWav),
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"a WAV with a 100 000-byte chunk before its samples, from its file",
       fileOf(junk100kWav, "junk.wav"),
       {"@/junk.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "",
       {{"out.wav", reference}}},
      {"a WAV cut short whose data size in the placeholder band its RIFF size confirms, from its file",
       fileOf(bandWav, "band.wav"),
       {"@/band.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: '@/band.wav'" + bandCut,
       {{"out.wav", reference}}},
      {"a WAV cut short whose data size in the placeholder band its RIFF size confirms, through a pipe",
       nullptr,
       {"--", "-", "@/out.wav"},
       fromFifo,
       fifoFed(bandWav),
       0,
       0,
       "vz2-render: warning: '-'" + bandCut,
       {{"out.wav", reference}}},
      {"a read that fails part-way through a stream (a terminal whose other end went)",
       asStandardInput,
       {"--", "-", "@/out.wav"},
       {},
       halfThenGone,
       1,
       0,
       "vz2-render: error: reading '-' failed: Input/output error; '@/out.wav' was left as it was\n",
       {}},
      {"a read that fails part-way through a file (a disk cut short under it)",
       onACutDisk,
       {"@/disk/in.wav", "@/out.wav"},
       {},
       nullptr,
       1,
       0,
       "vz2-render: error: reading '@/disk/in.wav' failed: Input/output error; '@/out.wav' was left as it "
       "was\n",
       {}},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST_F(RenderRunCases, EverySaveAndEveryLineAboutTheSettingsFolderIsTrue)
{
  MakeSettingsTemplate();
  const bool root = geteuid() == 0;
  const std::string presets = "'@/settings/RoomPresets'";
  const std::string noEffect = "vz2-render: warning: --page-message ";
  // The line of a room preset save (10:NAME) refused for `why`.
  const auto presetNotSaved = [&](const std::string& name, const std::string& why)
  {
    return noEffect + "10:" + name + " had no effect: the room preset could not be saved in " + presets +
           ": " + why + "\n";
  };
  // The line of a room preset delete (12:NAME) refused for `why`.
  const auto presetNotRemoved = [&](const std::string& name, const std::string& why)
  {
    return noEffect + "12:" + name + " had no effect: the room preset could not be removed from " + presets +
           ": " + why + "\n";
  };
  const auto presetFile = [](const std::string& name)
  { return "its file '@/settings/RoomPresets/" + name + ".json'"; };
  const std::string profile = R"(9:{"model":"Mine","preamp":-3})";
  // Files of the case folder made before the run.
  const auto symlinkTo = [](const std::string& to, const std::string& name)
  { return symlink(to.c_str(), name.c_str()) == 0; };
  const auto replaceBy = [](RenderRunCases& t, const std::string& name)
  {
    std::error_code ec;
    fs::remove_all(t.Path(name), ec);
    return !ec;
  };
  // The renderer runs to its end without ever waiting to open one of
  // `names`, FIFOs of the case; one that waits fails the case at once and
  // is stopped.
  const auto opensNoneOf = [](std::vector<std::string> names)
  {
    return [names](RenderRunCases& t, Renderer& r)
    {
      const bool waits = Until(r,
                               [&]
                               {
                                 for (const std::string& name : names)
                                   if (r.WaitsToOpen(t.Path(name)))
                                     return true;
                                 return false;
                               });
      EXPECT_FALSE(waits) << "the renderer waits to open a FIFO";
      return !waits;
    };
  };
  const std::string closest =
      vzrender::JoinSuggestions(vzrender::ClosestNames("Custom Mine", vzrender::HeadphoneNames()));
  // A file of `bytes` (a sparse one: no gigabytes written), made once.
  const auto sized = [](const std::string& path, uint64_t bytes)
  {
    std::error_code ec;
    if (!fs::exists(path))
      std::ofstream(path, std::ios::binary) << "{";
    fs::resize_file(path, bytes, ec);
    return !ec;
  };
  const uint64_t overBytes = kMaxSettingsFileBytes + 1, hugeBytes = uint64_t(3) << 30;
  // How a settings file past the limit is named, after its name.
  const auto tooLong = [](uint64_t bytes)
  {
    return ": it is " + std::to_string(bytes) + " bytes long; a settings file of more than " +
           std::to_string(kMaxSettingsFileBytes >> 20) + " MiB is not read";
  };
  const std::string hugeProfile = R"(9:{"model":"Huge","preamp":-3})";
  // The profile "Acme" "Test Phones 1" takes "Acme Test Phones 1.headphone",
  // where an earlier form's file holds the profile "Custom" "Acme Test Phones
  // 1", which moves to its own name first; here that name is held by what
  // `make` makes there, so the earlier file stays and so does that.
  const std::string acmeProfile = R"(9:{"brand":"Acme","model":"Test Phones 1","preamp":-3})";
  const std::string acmeOwnName = "Custom Acme Test Phones 1.headphone";
  const std::string acmeInTheWay = noEffect + acmeProfile +
                                   " had no effect: the profile was not saved: its file name is taken by "
                                   "'@/settings/Acme Test Phones 1.headphone', which holds another profile or "
                                   "cannot be read and is left as it is\n";
  const auto heldOwnName = [acmeOwnName](std::function<bool(const std::string&)> make)
  {
    return [acmeOwnName, make](RenderRunCases& t)
    {
      return static_cast<bool>(std::ofstream(t.Path("settings/Acme Test Phones 1.headphone"), std::ios::binary)
                               << R"({"model":"Acme Test Phones 1","preamp":-1})") &&
             make(t.Path("settings/" + acmeOwnName));
    };
  };

  const Case cases[] = {
      {"FIFOs and a socket as the files of saves",
       [&](RenderRunCases& t)
       {
         return mkfifo(t.Path("settings/RoomPresets/Live.json").c_str(), 0644) == 0 &&
                vztest::MakeSocket(t.Path("settings/RoomPresets/Sock.json")) &&
                replaceBy(t, "settings/preferences.json") &&
                mkfifo(t.Path("settings/preferences.json").c_str(), 0644) == 0;
       },
       {"--tail", "0", "--page-message", "10:Live", "--page-message", "11:Live", "--page-message", "10:Sock",
        "--page-message", "14:Studio", "@/in.wav", "@/out.wav"},
       {},
       opensNoneOf({"settings/RoomPresets/Live.json", "settings/preferences.json"}),
       0,
       0,
       "vz2-render: warning: cannot read the preferences file '@/settings/preferences.json': it is not a "
       "regular file; the plug-in starts with the default preferences\n" +
           presetNotSaved("Live", presetFile("Live") + " is not a regular file") + noEffect +
           "11:Live had no effect: cannot read the room preset 'Live' from its file "
           "'@/settings/RoomPresets/Live.json': it is not a regular file\n" +
           presetNotSaved("Sock", presetFile("Sock") + " is not a regular file") + noEffect +
           "14:Studio had no effect: the preferences could not be saved in '@/settings': its file "
           "'@/settings/preferences.json' is not a regular file\n",
       {{"out.wav", kAnyBytes}}},
      {"a device node as a room preset's file",
       [](RenderRunCases& t) { return vztest::MakeNullDeviceNode(t.Path("settings/RoomPresets/Null.json")); },
       {"--tail", "0", "--page-message", "10:Null", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       presetNotSaved("Null", presetFile("Null") + " is not a regular file"),
       {{"out.wav", kAnyBytes}}},
      {"room presets that lead to the input, by a link and by another name, and to the state file read",
       [&](RenderRunCases& t)
       {
         return fs::copy_file(t.mTop + "/template.state", t.Path("run.state")) &&
                symlinkTo("../../in.wav", t.Path("settings/RoomPresets/Evil.json")) &&
                link(t.Path("in.wav").c_str(), t.Path("settings/RoomPresets/Twin.json").c_str()) == 0 &&
                symlinkTo("../../run.state", t.Path("settings/RoomPresets/State.json"));
       },
       {"--tail", "0", "--state-in", "@/run.state", "--page-message", "10:Evil", "--page-message", "10:Twin",
        "--page-message", "10:State", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       presetNotSaved("Evil", presetFile("Evil") + " is a link to the input '@/in.wav'") +
           presetNotSaved("Twin", presetFile("Twin") + " is another name of the input '@/in.wav'") +
           presetNotSaved("State", presetFile("State") + " is a link to the state file '@/run.state'"),
       {{"out.wav", kAnyBytes}}},
      {"a room preset that is another name of the file standard input is: neither saved nor deleted",
       [](RenderRunCases& t)
       { return link(t.Path("in.wav").c_str(), t.Path("settings/RoomPresets/Twin.json").c_str()) == 0; },
       {"--tail", "0", "--page-message", "10:Twin", "--page-message", "12:Twin", "--", "-", "@/out.wav"},
       {false, RLIM_INFINITY, "@/in.wav"},
       nullptr,
       0,
       0,
       presetNotSaved("Twin", presetFile("Twin") + " is another name of the input (standard input)") +
           presetNotRemoved("Twin", presetFile("Twin") + " is another name of the input (standard input)"),
       {{"out.wav", kAnyBytes}}},
      {"settings files that lead to the output, --state-out and --page-log, not there yet",
       [&](RenderRunCases& t)
       {
         return replaceBy(t, "settings/preferences.json") &&
                symlinkTo("../new.wav", t.Path("settings/preferences.json")) &&
                symlinkTo("../../run.state", t.Path("settings/RoomPresets/S.json")) &&
                symlinkTo("../page.log", t.Path("settings/Custom Mine.headphone"));
       },
       {"--tail", "0", "--state-out", "@/run.state", "--page-log", "@/page.log", "--page-message",
        "999:{\"dark\":\"2\"}", "--page-message", "10:S", "--page-message", profile, "@/in.wav", "@/new.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: cannot read the custom headphone file '@/settings/Custom Mine.headphone': No "
       "such file or directory; its profile is left out\n" +
           noEffect +
           "999:{\"dark\":\"2\"} had no effect: the preferences could not be saved in '@/settings': its file "
           "'@/settings/preferences.json' is a link to the output '@/new.wav'\n" +
           presetNotSaved("S", presetFile("S") + " is a link to --state-out '@/run.state'") + noEffect +
           profile +
           " had no effect: the profile could not be saved in '@/settings': its file '@/settings/Custom "
           "Mine.headphone' is a link to --page-log '@/page.log'\n",
       {{"new.wav", kAnyBytes}, {"run.state", kAnyBytes}, {"page.log", kAnyBytes}}},
      // A delete removes no file of the run's either; an output, --state-out
      // or --page-log that is there cannot be a preset's file (a usage error
      // before the render), but a link to one not there yet can.
      {"room presets that are the input and the state file read, or lead to the input by a link or another "
       "name: none is deleted",
       [&](RenderRunCases& t)
       {
         return fs::copy_file(t.Path("in.wav"), t.Path("settings/RoomPresets/Song.json")) &&
                fs::copy_file(t.mTop + "/template.state", t.Path("settings/RoomPresets/State.json")) &&
                symlinkTo("Song.json", t.Path("settings/RoomPresets/Evil.json")) &&
                link(t.Path("settings/RoomPresets/Song.json").c_str(),
                     t.Path("settings/RoomPresets/Twin.json").c_str()) == 0 &&
                symlinkTo("settings/RoomPresets/State.json", t.Path("state-link"));
       },
       {"--tail", "0", "--state-in", "@/state-link", "--page-message", "12:Song", "--page-message", "12:Evil",
        "--page-message", "12:Twin", "--page-message", "12:State", "@/settings/RoomPresets/Song.json",
        "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       presetNotRemoved("Song", presetFile("Song") + " is the input '@/settings/RoomPresets/Song.json'") +
           presetNotRemoved("Evil", presetFile("Evil") +
                                        " is a link to the input '@/settings/RoomPresets/Song.json'") +
           presetNotRemoved("Twin", presetFile("Twin") +
                                        " is another name of the input '@/settings/RoomPresets/Song.json'") +
           presetNotRemoved("State", presetFile("State") + " is the state file '@/state-link'"),
       {{"out.wav", kAnyBytes}}},
      {"room presets that lead to the output, --state-out and --page-log, not there yet: none is deleted",
       [&](RenderRunCases& t)
       {
         return symlinkTo("../../new.wav", t.Path("settings/RoomPresets/O.json")) &&
                symlinkTo("../../run.state", t.Path("settings/RoomPresets/S.json")) &&
                symlinkTo("../../page.log", t.Path("settings/RoomPresets/P.json"));
       },
       {"--tail", "0", "--state-out", "@/run.state", "--page-log", "@/page.log", "--page-message", "12:O",
        "--page-message", "12:S", "--page-message", "12:P", "@/in.wav", "@/new.wav"},
       {},
       nullptr,
       0,
       0,
       presetNotRemoved("O", presetFile("O") + " is a link to the output '@/new.wav'") +
           presetNotRemoved("S", presetFile("S") + " is a link to --state-out '@/run.state'") +
           presetNotRemoved("P", presetFile("P") + " is a link to --page-log '@/page.log'"),
       {{"new.wav", kAnyBytes}, {"run.state", kAnyBytes}, {"page.log", kAnyBytes}}},
      {"the input as the file of a preset name's earlier form: neither the delete nor the save of that name "
       "touches a file",
       [](RenderRunCases& t)
       {
         return fs::copy_file(t.Path("in.wav"), t.Path("settings/RoomPresets/50% Bass.json")) &&
                fs::copy_file(t.Path("settings/RoomPresets/Studio.json"),
                              t.Path("settings/RoomPresets/50%25 Bass.json"));
       },
       {"--tail", "0", "--room-size", "large", "--page-message", "12:50% Bass", "--page-message",
        "10:50% Bass", "@/settings/RoomPresets/50% Bass.json", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       presetNotRemoved("50% Bass",
                        presetFile("50% Bass") + " is the input '@/settings/RoomPresets/50% Bass.json'") +
           presetNotSaved("50% Bass",
                          presetFile("50% Bass") + " is the input '@/settings/RoomPresets/50% Bass.json'"),
       {{"out.wav", kAnyBytes}}},
      {"another user's settings folder",
       [root](RenderRunCases& t)
       {
         if (!root)
           return false; // only the superuser gives a folder to another user
         bool ok =
             lchown(t.Path("settings").c_str(), 0, 0) == 0 && chmod(t.Path("settings").c_str(), 0755) == 0;
         for (const auto& e : fs::recursive_directory_iterator(t.Path("settings")))
           ok = ok && lchown(e.path().c_str(), 0, 0) == 0 &&
                chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644) == 0;
         return ok;
       },
       {"--tail", "0", "--page-message", "10:Studio", "--page-message", "999:{\"dark\":\"2\"}",
        "--page-message", "12:Studio", "@/in.wav", "@/out.wav"},
       {root, RLIM_INFINITY, ""},
       nullptr,
       0,
       0,
       "vz2-render: warning: nothing can be saved in the settings folder '@/settings' (it belongs to another "
       "user, and so do the files in it)\n" +
           presetNotSaved("Studio", "Permission denied") + noEffect +
           "999:{\"dark\":\"2\"} had no effect: the preferences could not be saved in '@/settings': "
           "Permission denied\n" +
           noEffect + "12:Studio had no effect: the room preset could not be removed from " + presets +
           ": Permission denied\n",
       {{"out.wav", kAnyBytes}}},
      {"a settings folder of mode 0555 whose RoomPresets folder takes new files",
       [](RenderRunCases& t)
       {
         return chmod(t.Path("settings/RoomPresets").c_str(), 0755) == 0 &&
                chmod(t.Path("settings").c_str(), 0555) == 0;
       },
       {"--tail", "0", "--page-message", "10:New", "@/in.wav", "@/out.wav"},
       {root, RLIM_INFINITY, ""},
       nullptr,
       0,
       0,
       "vz2-render: warning: no new file can be made in the settings folder '@/settings' (it is read-only), "
       "only room presets in its RoomPresets folder; files already there are rewritten in place\n",
       {{"out.wav", kAnyBytes}, {"settings/RoomPresets/New.json", kAnyBytes}}},
      {"a settings folder of mode 0300, written but not listed",
       [](RenderRunCases& t)
       {
         return static_cast<bool>(std::ofstream(t.Path("settings/Custom Mine.headphone"), std::ios::binary)
                                  << R"({"model":"Mine","preamp":-3})") &&
                chmod(t.Path("settings").c_str(), 0300) == 0;
       },
       {"--tail", "0", "--headphone", "Custom Mine", "@/in.wav", "@/out.wav"},
       {root, RLIM_INFINITY, ""},
       nullptr,
       2,
       0,
       "vz2-render: warning: cannot list the settings folder '@/settings': Permission denied; its custom "
       "headphones are left out\n"
       "vz2-render: error: unknown headphone 'Custom Mine' (the custom headphones of the settings folder "
       "'@/settings' could not be listed: Permission denied); closest: " +
           closest + " (see --list-headphones)\n",
       {}},
      {"a symbolic link to nothing as the settings folder",
       [&](RenderRunCases& t) { return replaceBy(t, "settings") && symlinkTo("gone", t.Path("settings")); },
       {"--tail", "0", "--page-message", "10:New", "--page-message", "999:{\"dark\":\"2\"}", "@/in.wav",
        "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: nothing can be saved in the settings folder '@/settings' (it is a symbolic link "
       "to 'gone', which is not there)\n" +
           presetNotSaved("New", "No such file or directory") + noEffect +
           "999:{\"dark\":\"2\"} had no effect: the preferences could not be saved in '@/settings': No such "
           "file or directory\n",
       {{"out.wav", kAnyBytes}}},
      {"a file where the RoomPresets folder should be",
       [&](RenderRunCases& t)
       {
         return replaceBy(t, "settings/RoomPresets") &&
                static_cast<bool>(std::ofstream(t.Path("settings/RoomPresets"), std::ios::binary)
                                  << "a file");
       },
       {"--tail", "0", "--page-message", "10:New", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       // The default room preset of the preferences went with the folder.
       "vz2-render: warning: the default room preset 'Studio' of the preferences is not in " + presets +
           "; the room keeps its settings\n"
           "vz2-render: warning: no room preset can be saved in " +
           presets + " (it is not a folder)\n" + presetNotSaved("New", "Not a directory"),
       {{"out.wav", kAnyBytes}}},
      {"a settings folder on a read-only file system",
       [root, replaceBy](RenderRunCases& t)
       {
         if (!root)
           return false; // only the superuser mounts a disk
         t.mDisk.reset();
         if (!replaceBy(t, "settings") || mkdir(t.Path("settings").c_str(), 0755) != 0)
           return false;
         t.mDisk = std::make_unique<vztest::SmallDisk>(64 * 1024, t.Path("settings"));
         std::error_code ec;
         fs::copy(t.mTemplate, t.Path("settings"), fs::copy_options::recursive, ec);
         return t.mDisk->Mounted() && !ec && t.mDisk->MakeReadOnly();
       },
       {"--tail", "0", "--page-message", "10:Studio", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: nothing can be saved in the settings folder '@/settings' (it is on a read-only "
       "file system)\n" +
           presetNotSaved("Studio", "Read-only file system"),
       {{"out.wav", kAnyBytes}}},
      {"a room preset its user may not read, loaded and made the default",
       [](RenderRunCases& t)
       {
         return fs::copy_file(t.Path("settings/RoomPresets/Studio.json"),
                              t.Path("settings/RoomPresets/B.json")) &&
                chmod(t.Path("settings/RoomPresets/B.json").c_str(), 0000) == 0;
       },
       {"--tail", "0", "--page-message", "11:B", "--page-message", "14:B", "@/in.wav", "@/out.wav"},
       {root, RLIM_INFINITY, ""},
       nullptr,
       0,
       0,
       noEffect +
           "11:B had no effect: cannot read the room preset 'B' from its file "
           "'@/settings/RoomPresets/B.json': "
           "Permission denied\n" +
           noEffect +
           "14:B had no effect: cannot read the room preset 'B' from its file "
           "'@/settings/RoomPresets/B.json': "
           "Permission denied\n",
       {{"out.wav", kAnyBytes}}},

      // Settings files past the size no file of the program's reaches, named
      // with their length and never read; an earlier form's profile whose
      // own name is held by what is no readable regular file; TMPDIR set but
      // empty.
      {"a custom headphone that is a link to a sparse file of 3 GiB, and preferences.json past the limit",
       [&](RenderRunCases& t)
       {
         return sized(t.mTop + "/huge.bin", hugeBytes) &&
                symlinkTo(t.mTop + "/huge.bin", t.Path("settings/Custom Huge.headphone")) &&
                sized(t.Path("settings/preferences.json"), overBytes);
       },
       {"--tail", "0", "--page-message", "999:{\"dark\":\"2\"}", "--page-message", hugeProfile, "@/in.wav",
        "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: cannot read the custom headphone file '@/settings/Custom Huge.headphone'" +
           tooLong(hugeBytes) +
           "; its profile is left out\n"
           "vz2-render: warning: cannot read the preferences file '@/settings/preferences.json'" +
           tooLong(overBytes) + "; the plug-in starts with the default preferences\n" + noEffect +
           "999:{\"dark\":\"2\"} had no effect: the preferences could not be saved in '@/settings': its file "
           "'@/settings/preferences.json' is " +
           std::to_string(overBytes) +
           " bytes long; a settings file of more than 16 MiB is not read, and no preference is saved "
           "over it\n" +
           noEffect + hugeProfile +
           " had no effect: the profile was not saved: its file name is taken by '@/settings/Custom "
           "Huge.headphone', which holds another profile or cannot be read and is left as it is\n",
       {{"out.wav", kAnyBytes}}},
      {"--headphone of a custom headphone past the limit",
       [&](RenderRunCases& t)
       {
         return sized(t.mTop + "/huge.bin", hugeBytes) &&
                symlinkTo(t.mTop + "/huge.bin", t.Path("settings/Custom Huge.headphone"));
       },
       {"--tail", "0", "--headphone", "Custom Huge", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       1,
       0,
       "vz2-render: warning: cannot read the custom headphone file '@/settings/Custom Huge.headphone'" +
           tooLong(hugeBytes) +
           "; its profile is left out\n"
           "vz2-render: error: cannot read the custom headphone 'Custom Huge' from its file "
           "'@/settings/Custom Huge.headphone'" +
           tooLong(hugeBytes) + "\n",
       {}},
      {"the default room preset past the limit, loaded again",
       [&](RenderRunCases& t) { return sized(t.Path("settings/RoomPresets/Studio.json"), overBytes); },
       {"--tail", "0", "--page-message", "11:Studio", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: cannot read the default room preset 'Studio' from its file "
       "'@/settings/RoomPresets/Studio.json'" +
           tooLong(overBytes) + "; the room starts without it\n" + noEffect +
           "11:Studio had no effect: cannot read the room preset 'Studio' from its file "
           "'@/settings/RoomPresets/Studio.json'" +
           tooLong(overBytes) + "\n",
       {{"out.wav", kAnyBytes}}},
      {"an earlier form's profile whose own name is a folder",
       heldOwnName([](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }),
       {"--tail", "0", "--page-message", acmeProfile, "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: cannot read the custom headphone file '@/settings/" + acmeOwnName +
           "': it is a folder; its profile is left out\n" + acmeInTheWay,
       {{"out.wav", kAnyBytes}}},
      {"an earlier form's profile whose own name is a FIFO",
       heldOwnName([](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }),
       {"--tail", "0", "--page-message", acmeProfile, "@/in.wav", "@/out.wav"},
       {},
       opensNoneOf({"settings/" + acmeOwnName}),
       0,
       0,
       "vz2-render: warning: cannot read the custom headphone file '@/settings/" + acmeOwnName +
           "': it is not a regular file; its profile is left out\n" + acmeInTheWay,
       {{"out.wav", kAnyBytes}}},
      {"an earlier form's profile whose own name is a link to itself",
       heldOwnName([&](const std::string& path) { return symlinkTo(acmeOwnName, path); }),
       {"--tail", "0", "--page-message", acmeProfile, "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: cannot read the custom headphone file '@/settings/" + acmeOwnName +
           "': Too many levels of symbolic links; its profile is left out\n" + acmeInTheWay,
       {{"out.wav", kAnyBytes}}},
      {"an earlier form's profile whose own name is a file its user may not read",
       heldOwnName(
           [root](const std::string& path)
           {
             // Only the superuser gives a file to another user.
             return root && static_cast<bool>(std::ofstream(path, std::ios::binary) << "{}") &&
                    chmod(path.c_str(), 0600) == 0;
           }),
       {"--tail", "0", "--page-message", acmeProfile, "@/in.wav", "@/out.wav"},
       {root, RLIM_INFINITY, ""},
       nullptr,
       0,
       0,
       "vz2-render: warning: cannot read the custom headphone file '@/settings/" + acmeOwnName +
           "': Permission denied; its profile is left out\n" + acmeInTheWay,
       {{"out.wav", kAnyBytes}}},
      {"TMPDIR set but empty, the output written in place",
       [](RenderRunCases& t) { return link(t.Path("out.wav").c_str(), t.Path("out-link.wav").c_str()) == 0; },
       {"@/in.wav", "@/out.wav"},
       {false, RLIM_INFINITY, "", false, vztest::kEmptyVariable},
       nullptr,
       0,
       0,
       "",
       {{"out.wav", kAnyBytes}, {"out-link.wav", kAnyBytes}}},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST_F(RenderRunCases, EveryLastLineSaysWhatTrulyHappened)
{
  MakeSettingsTemplate();
  const std::string reference = Render("reference", "@/in.wav");
  ASSERT_FALSE(reference.empty());
  const bool root = geteuid() == 0;
  const std::string noEffect = "vz2-render: warning: --page-message ";
  const std::string profile = R"(9:{"model":"Mine","preamp":-3})";
  // An ext4 disk of the case's own on "disk" (chattr's flags) of
  // `diskBytes`, holding the folder "disk/ao" with what `files` puts there,
  // made append-only now or (`now` false) by the case while the renderer
  // runs.
  const auto appendOnlyFolder = [](std::function<void(const std::string& folder)> files, bool now = true,
                                   size_t diskBytes = 1024 * 1024)
  {
    return [files, now, diskBytes](RenderRunCases& t)
    {
      t.mDisk.reset();
      ASSERT_EQ(mkdir(t.Path("disk").c_str(), 0755), 0);
      t.mDisk =
          std::make_unique<vztest::SmallDisk>(diskBytes, t.Path("disk"), vztest::SmallDisk::Kind::kExt4);
      if (!t.mDisk->Mounted())
      {
        t.mCannotMake = true;
        return;
      }
      ASSERT_EQ(mkdir(t.Path("disk/ao").c_str(), 0755), 0);
      files(t.Path("disk/ao"));
      if (now)
      {
        ASSERT_TRUE(vztest::SmallDisk::SetAppendOnly(t.Path("disk/ao"), true));
      }
    };
  };
  const auto appendOnlyNow = [](RenderRunCases& t)
  { return vztest::SmallDisk::SetAppendOnly(t.Path("disk/ao"), true); };
  // The start of the warning for an append-only settings folder "disk/ao".
  const std::string appendOnlySettings =
      "vz2-render: warning: no new file is saved in the settings folder '@/disk/ao' (it is append-only: a "
      "file made there could be neither put in place nor removed)";
  static const char* const oldProfile = R"({"model":"Old","preamp":-1})";
  // What puts the settings template into a folder, then does `more` there.
  const auto templateThen =
      [](RenderRunCases& t, std::function<void(const std::string& folder)> more = nullptr)
  {
    return [&t, more](const std::string& folder)
    {
      std::error_code ec;
      fs::copy(t.mTemplate, folder, fs::copy_options::recursive, ec);
      ASSERT_FALSE(ec);
      if (more)
        more(folder);
    };
  };
  // A new preset's save and a delete in the RoomPresets folder "disk/ao",
  // and their lines when both fail for `why`.
  const std::vector<std::string> saveAndDelete = {
      "--tail", "0", "--page-message", "10:Hall", "--page-message", "12:Studio", "@/in.wav", "@/out.wav"};
  const auto saveAndDeleteFail = [noEffect](const std::string& why)
  {
    return noEffect +
           "10:Hall had no effect: the room preset could not be saved in '@/disk/ao/RoomPresets': " + why +
           "\n" + noEffect +
           "12:Studio had no effect: the room preset could not be removed from '@/disk/ao/RoomPresets': " +
           why + "\n";
  };
  // The settings folder "disk/ao" (a copy of the template) given to the
  // user nobody, its folder `appendOnly` made append-only and `readOnly`
  // of mode 0555.
  const auto appendOnlyBesideReadOnly = [=](std::string appendOnly, std::string readOnly)
  {
    return [=](RenderRunCases& t)
    {
      appendOnlyFolder(
          templateThen(t,
                       [&t, appendOnly, readOnly](const std::string& folder)
                       {
                         for (const auto& e : fs::recursive_directory_iterator(folder))
                           ASSERT_EQ(lchown(e.path().c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
                         ASSERT_EQ(chown(folder.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
                         ASSERT_EQ(chmod(t.Path(readOnly).c_str(), 0555), 0);
                         ASSERT_TRUE(vztest::SmallDisk::SetAppendOnly(t.Path(appendOnly), true));
                       }),
          false)(t);
      t.mSettings = "disk/ao";
    };
  };
  // A folder of the superuser's (mode 0755) in the case folder, which the
  // renderer's user (nobody) may not change.
  const auto rootsFolder = [root](const std::string& name, const std::string& settings)
  {
    return [root, name, settings](RenderRunCases& t)
    {
      if (!root)
        return false; // only the superuser gives a folder to another user
      t.mSettings = settings;
      return mkdir(t.Path(name).c_str(), 0755) == 0 && chown(t.Path(name).c_str(), 0, 0) == 0;
    };
  };
  // The summary the run printed to summary.txt holds `line` (its speed
  // differs from run to run), and none of `notThere` when given.
  const auto summaryHolds = [](const std::string& line, const std::string& notThere = std::string())
  {
    return [line, notThere](RenderRunCases& t)
    {
      const std::string summary = ReadFile(t.Path("summary.txt"));
      EXPECT_NE(summary.find(line), std::string::npos) << summary;
      if (!notThere.empty())
      {
        EXPECT_EQ(summary.find(notThere), std::string::npos) << summary;
      }
    };
  };
  StartOptions withSummary;
  withSummary.summary = true;
  withSummary.stdoutPath = "@/summary.txt";
  const std::string slashes(127, '/'), controls(100, '\x01');
  std::string controlsShown;
  for (size_t i = 0; i < controls.size(); ++i)
    controlsShown += "\\x01";

  const Case cases[] = {
      // Files that cannot be renamed in place, nor taken back.
      {"a new output in an append-only folder",
       appendOnlyFolder([](const std::string&) {}),
       {"@/in.wav", "@/disk/ao/new.wav"},
       {},
       nullptr,
       1,
       0,
       "vz2-render: error: the output cannot be written to '@/disk/ao/new.wav': its folder '@/disk/ao' is "
       "append-only: a file made there could be neither put in place nor removed\n",
       {}},
      {"an append-only output of the user's",
       appendOnlyFolder(
           [](const std::string& folder)
           {
             std::ofstream(folder + "/out.wav", std::ios::binary) << "the user's earlier render";
             ASSERT_TRUE(vztest::SmallDisk::SetAppendOnly(folder + "/out.wav", true));
           },
           false),
       {"@/in.wav", "@/disk/ao/out.wav"},
       {},
       nullptr,
       1,
       0,
       "vz2-render: error: the output cannot be written to '@/disk/ao/out.wav': it is append-only: it could "
       "be neither replaced nor written from its start\n",
       {}},
      {"an append-only --state-out of the user's with a second name",
       appendOnlyFolder(
           [](const std::string& folder)
           {
             std::ofstream(folder + "/run.state", std::ios::binary) << "the user's earlier state";
             ASSERT_EQ(link((folder + "/run.state").c_str(), (folder + "/run-link.state").c_str()), 0);
             ASSERT_TRUE(vztest::SmallDisk::SetAppendOnly(folder + "/run.state", true));
           },
           false),
       {"--state-out", "@/disk/ao/run.state", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       1,
       0,
       "vz2-render: error: --state-out cannot be written to '@/disk/ao/run.state': it is append-only: it "
       "could be neither replaced nor written from its start\n",
       {}},
      {"an output and --state-out of the user's in an append-only folder, written in place",
       appendOnlyFolder(
           [](const std::string& folder)
           {
             std::ofstream(folder + "/out.wav", std::ios::binary) << "the user's earlier render";
             std::ofstream(folder + "/run.state", std::ios::binary) << "the user's earlier state";
           }),
       {"--state-out", "@/disk/ao/run.state", "@/in.wav", "@/disk/ao/out.wav"},
       {},
       nullptr,
       0,
       0,
       "",
       {{"disk/ao/out.wav", reference}, {"disk/ao/run.state", kAnyBytes}}},
      {"a folder made append-only mid-run, the files staged in it",
       appendOnlyFolder(
           [](const std::string& folder)
           { std::ofstream(folder + "/out.wav", std::ios::binary) << "the user's earlier render"; },
           false),
       {"--state-out", "@/disk/ao/new.state", "--", "-", "@/disk/ao/out.wav"},
       {false, RLIM_INFINITY, "@/in.fifo"},
       [appendOnlyNow](RenderRunCases& t, Renderer& r)
       { return t.StreamInput(r, "disk/ao/out.wav", [&] { return appendOnlyNow(t); }); },
       1,
       0,
       "vz2-render: error: cannot put the finished file in place as '@/disk/ao/new.state': Operation not "
       "permitted; '@/disk/ao/out.wav' was left as it was; '@/disk/ao/out.wav.partial-%PID' is left behind "
       "(it "
       "could not be removed: Operation not permitted); '@/disk/ao/new.state' was not written; "
       "'@/disk/ao/new.state.partial-%PID' is left behind (it could not be removed: Operation not "
       "permitted)\n",
       {{"disk/ao/out.wav.partial-%PID", kAnyBytes}, {"disk/ao/new.state.partial-%PID", kAnyBytes}}},
      {"a folder made append-only mid-run, then Ctrl-C",
       appendOnlyFolder([](const std::string&) {}, false, 2048 * 1024),
       {"--", "-", "@/disk/ao/out.wav"},
       {false, RLIM_INFINITY, "@/in.fifo"},
       [appendOnlyNow](RenderRunCases& t, Renderer& r)
       {
         return t.StreamUntilWritten(r, "disk/ao/out.wav",
                                     [&] { return appendOnlyNow(t) && kill(r.Pid(), SIGINT) == 0; });
       },
       -1,
       SIGINT,
       "vz2-render: the render was interrupted; '@/disk/ao/out.wav' was not written; "
       "'@/disk/ao/out.wav.partial-%PID' is left behind (it could not be removed)\n",
       {{"disk/ao/out.wav.partial-%PID", kAnyBytes}}},
      {"an append-only settings folder",
       [=](RenderRunCases& t)
       {
         appendOnlyFolder(templateThen(t))(t);
         t.mSettings = "disk/ao";
       },
       {"--tail", "0", "--page-message", profile, "--page-message", "999:{\"dark\":\"2\"}", "--page-message",
        "10:Hall", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       appendOnlySettings +
           ", only room presets in its RoomPresets folder; files already there are rewritten in place, and "
           "none of them can be removed\n" +
           noEffect + profile +
           " had no effect: the profile could not be saved in '@/disk/ao': Operation not permitted\n",
       {{"out.wav", kAnyBytes},
        {"disk/ao/preferences.json",
         "{\"dark\":2,\"defaultHeadphone\":\"\",\"defaultRoomPreset\":\"Studio\"}"},
        {"disk/ao/RoomPresets/Hall.json", kAnyBytes}}},
      {"an immutable settings folder: a save refused for a file of the run's, then one its folder refuses",
       [appendOnlyFolder](RenderRunCases& t)
       {
         appendOnlyFolder(
             [](const std::string& folder)
             {
               ASSERT_EQ(symlink("../../fresh.wav", (folder + "/Custom Mine.headphone").c_str()), 0);
               ASSERT_TRUE(vztest::SmallDisk::SetImmutable(folder, true));
             },
             false)(t);
         t.mSettings = "disk/ao";
       },
       {"--tail", "0", "--page-message", profile, "--page-message", "10:Hall", "@/in.wav", "@/fresh.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: cannot read the custom headphone file '@/disk/ao/Custom Mine.headphone': No "
       "such "
       "file or directory; its profile is left out\n"
       "vz2-render: warning: no new file can be made in the settings folder '@/disk/ao' (it is read-only); "
       "files already there are rewritten in place\n" +
           noEffect + profile +
           " had no effect: the profile could not be saved in '@/disk/ao': its file '@/disk/ao/Custom "
           "Mine.headphone' is a link to the output '@/fresh.wav'\n" +
           noEffect +
           "10:Hall had no effect: the room preset could not be saved in '@/disk/ao/RoomPresets': Operation "
           "not "
           "permitted\n",
       {{"fresh.wav", kAnyBytes}}},
      {"an append-only settings folder without RoomPresets, a profile there of an earlier form too",
       [appendOnlyFolder](RenderRunCases& t)
       {
         appendOnlyFolder(
             [](const std::string& folder)
             {
               std::ofstream(folder + "/preferences.json", std::ios::binary) << "{\"dark\":0}";
               for (const char* name : {"/Custom Old.headphone", "/Old.headphone"})
                 std::ofstream(folder + name, std::ios::binary) << oldProfile;
             })(t);
         t.mSettings = "disk/ao";
       },
       {"--tail", "0", "--page-message", "10:Hall", "--page-message", profile, "--page-message",
        "9:{\"model\":\"Old\",\"preamp\":-2}", "--page-message", "999:{\"dark\":\"2\"}", "@/in.wav",
        "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "",
       {{"out.wav", kAnyBytes},
        {"disk/ao/preferences.json", "{\"dark\":2,\"defaultHeadphone\":\"\",\"defaultRoomPreset\":\"\"}"},
        {"disk/ao/Custom Old.headphone",
         "{\n    \"filters\": null,\n    \"model\": \"Old\",\n    \"preamp\": -2\n}"},
        {"disk/ao/RoomPresets", kFolder},
        {"disk/ao/RoomPresets/Hall.json", kAnyBytes}},
       // The earlier form's file stays beside the profile's own, which is
       // played; the save, made in place, says so.
       [=](RenderRunCases&)
       {
         return "vz2-render: warning: the custom headphone files '@/disk/ao/Old.headphone' and "
                "'@/disk/ao/Custom Old.headphone' both hold the profile 'Custom Old'; '@/disk/ao/Custom "
                "Old.headphone' is played, '@/disk/ao/Old.headphone' is left out\n" +
                appendOnlySettings +
                ", only room presets in its RoomPresets folder, which the first of them makes there; files "
                "already there are rewritten in place, and none of them can be removed\n" +
                noEffect + profile +
                " had no effect: the profile could not be saved in '@/disk/ao': Operation not permitted\n"
                "vz2-render: warning: --page-message 9:{\"model\":\"Old\",\"preamp\":-2} saved its profile "
                "in "
                "'@/disk/ao/Custom Old.headphone', which is played from now on; '@/disk/ao/Old.headphone' "
                "also holds this profile and is left out\n";
       }},
      {"an append-only settings folder, the first room preset's save past the file size limit",
       [appendOnlyFolder](RenderRunCases& t)
       {
         appendOnlyFolder(
             [](const std::string& folder)
             { std::ofstream(folder + "/preferences.json", std::ios::binary) << "{\"dark\":0}"; })(t);
         t.mSettings = "disk/ao";
       },
       {"--tail", "0", "--page-message", "10:Hall", "@/in.wav", "@/out.wav"},
       {false, 0, "", true},
       nullptr,
       1,
       0,
       appendOnlySettings +
           ", only room presets in its RoomPresets folder, which the first of them makes there; files "
           "already there are rewritten in place, and none of them can be removed\n" +
           noEffect +
           "10:Hall had no effect: the room preset could not be saved in '@/disk/ao/RoomPresets': File too "
           "large\n"
           "vz2-render: error: writing '@/out.wav' failed: File too large; '@/out.wav' was left as it was\n",
       // The folder the save made stays: nothing can be removed there.
       {{"disk/ao/RoomPresets", kFolder}}},
      {"an append-only RoomPresets folder, a preset there of an earlier name form too",
       [=](RenderRunCases& t)
       {
         appendOnlyFolder(
             templateThen(
                 t,
                 [](const std::string& folder)
                 {
                   for (const char* name : {"/RoomPresets/50% Bass.json", "/RoomPresets/50%25 Bass.json"})
                     fs::copy_file(folder + "/RoomPresets/Studio.json", folder + name);
                   ASSERT_TRUE(vztest::SmallDisk::SetAppendOnly(folder + "/RoomPresets", true));
                 }),
             false)(t);
         t.mSettings = "disk/ao";
       },
       {"--tail", "0", "--room-size", "large", "--page-message", "10:Hall", "--page-message", "10:Studio",
        "--page-message", "12:Studio", "--page-message", "10:50% Bass", "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: no new room preset is saved in '@/disk/ao/RoomPresets' (it is append-only: a "
       "file made there could be neither put in place nor removed); files already there are rewritten in "
       "place, and none of them can be removed\n" +
           saveAndDeleteFail("Operation not permitted"),
       {{"out.wav", kAnyBytes},
        {"disk/ao/RoomPresets/Studio.json", kAnyBytes},
        {"disk/ao/RoomPresets/50%25 Bass.json", kAnyBytes}}},
      {"an append-only settings folder and RoomPresets folder",
       [=](RenderRunCases& t)
       {
         appendOnlyFolder(templateThen(
             t, [](const std::string& folder)
             { ASSERT_TRUE(vztest::SmallDisk::SetAppendOnly(folder + "/RoomPresets", true)); }))(t);
         t.mSettings = "disk/ao";
       },
       saveAndDelete,
       {},
       nullptr,
       0,
       0,
       appendOnlySettings +
           " or in its RoomPresets folder (it is append-only); files already there are rewritten in place, "
           "and none of them can be removed\n" +
           saveAndDeleteFail("Operation not permitted"),
       {{"out.wav", kAnyBytes}}},
      {"a settings folder of mode 0555 whose RoomPresets folder is append-only, run as nobody",
       appendOnlyBesideReadOnly("disk/ao/RoomPresets", "disk/ao"),
       saveAndDelete,
       {root, RLIM_INFINITY, ""},
       nullptr,
       0,
       0,
       "vz2-render: warning: no new file can be made in the settings folder '@/disk/ao' (it is read-only), "
       "nor is one saved in its RoomPresets folder (it is append-only: a file made there could be neither "
       "put in place nor removed); files already there are rewritten in place, and none of them can be "
       "removed\n" +
           saveAndDeleteFail("Operation not permitted"),
       {{"out.wav", kAnyBytes}}},
      {"an append-only settings folder whose RoomPresets folder is of mode 0555, run as nobody",
       appendOnlyBesideReadOnly("disk/ao", "disk/ao/RoomPresets"),
       saveAndDelete,
       {root, RLIM_INFINITY, ""},
       nullptr,
       0,
       0,
       appendOnlySettings +
           ", nor can one be made in its RoomPresets folder (it is read-only); files already there are "
           "rewritten in place, and none of them can be removed\n" +
           saveAndDeleteFail("Permission denied"),
       {{"out.wav", kAnyBytes}}},

      // Settings folders that cannot be made: why, for the folder and each save.
      {"a settings folder that cannot be made on a read-only file system",
       [root](RenderRunCases& t)
       {
         if (!root)
           return false; // only the superuser mounts a disk
         t.mDisk.reset();
         if (mkdir(t.Path("ro").c_str(), 0755) != 0)
           return false;
         t.mDisk = std::make_unique<vztest::SmallDisk>(64 * 1024, t.Path("ro"));
         t.mSettings = "ro/sd";
         return t.mDisk->Mounted() && t.mDisk->MakeReadOnly();
       },
       {"--tail", "0", "--page-message", "10:Studio", "--page-message", profile, "@/in.wav", "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       "vz2-render: warning: nothing can be saved in the settings folder '@/ro/sd' (it cannot be created: "
       "'@/ro' is on a read-only file system)\n" +
           noEffect +
           "10:Studio had no effect: the room preset could not be saved in '@/ro/sd/RoomPresets': Read-only "
           "file system\n" +
           noEffect + profile +
           " had no effect: the profile could not be saved in '@/ro/sd': Read-only file system\n",
       {{"out.wav", kAnyBytes}}},
      {"a settings folder that cannot be made under another user's folder",
       rootsFolder("roots", "roots/sd"),
       {"--tail", "0", "--page-message", "10:Studio", "--page-message", profile, "@/in.wav", "@/out.wav"},
       {root, RLIM_INFINITY, ""},
       nullptr,
       0,
       0,
       "vz2-render: warning: nothing can be saved in the settings folder '@/roots/sd' (it cannot be created: "
       "'@/roots' belongs to another user)\n" +
           noEffect +
           "10:Studio had no effect: the room preset could not be saved in '@/roots/sd/RoomPresets': "
           "Permission denied\n" +
           noEffect + profile +
           " had no effect: the profile could not be saved in '@/roots/sd': Permission denied\n",
       {{"out.wav", kAnyBytes}}},
      {"a settings folder under a home folder that is not there, in another user's folder",
       rootsFolder("home", "home/nobody/.local/share/VirizuZividiz2"),
       {"--tail", "0", "--page-message", "999:{\"dark\":\"2\"}", "@/in.wav", "@/out.wav"},
       {root, RLIM_INFINITY, ""},
       nullptr,
       0,
       0,
       "vz2-render: warning: nothing can be saved in the settings folder "
       "'@/home/nobody/.local/share/VirizuZividiz2' (it cannot be created: '@/home' belongs to another "
       "user)\n" +
           noEffect +
           "999:{\"dark\":\"2\"} had no effect: the preferences could not be saved in "
           "'@/home/nobody/.local/share/VirizuZividiz2': Permission denied\n",
       {{"out.wav", kAnyBytes}}},

      // Room presets: a name that makes no file name, a default that is not there.
      {"room preset names that make no file name",
       nullptr,
       {"--tail", "0", "--page-message", "10:" + slashes, "--page-message", "10:" + controls, "@/in.wav",
        "@/out.wav"},
       {},
       nullptr,
       0,
       0,
       noEffect + "10:" + slashes + " had no effect: the room preset name '" + slashes +
           "' makes no file name\n" + noEffect + "10:" + controlsShown +
           " had no effect: the room preset name '" + controlsShown + "' makes no file name\n",
       {{"out.wav", kAnyBytes}}},
      {"a default room preset that is not there",
       [](RenderRunCases& t) { ASSERT_TRUE(fs::remove(t.Path("settings/RoomPresets/Studio.json"))); },
       {"--tail", "0", "@/in.wav", "@/out.wav"},
       withSummary,
       nullptr,
       0,
       0,
       "vz2-render: warning: the default room preset 'Studio' of the preferences is not in "
       "'@/settings/RoomPresets'; the room keeps its settings\n"
       "Loading Room Preset: Studio\n",
       {{"out.wav", kAnyBytes}, {"summary.txt", kAnyBytes}},
       nullptr,
       summaryHolds("  played: ", "  room preset: ")},

      // The summary's advice.
      {"a FLAC output that clips",
       nullptr,
       {"--tail", "0", "--param", "Headphone gain=20", "@/in.wav", "@/out.flac"},
       withSummary,
       nullptr,
       0,
       0,
       "Loading Room Preset: Studio\n",
       {{"out.flac", kAnyBytes}, {"summary.txt", kAnyBytes}},
       nullptr,
       summaryHolds("  note: the output peaks above full scale and was clipped; lower \"Headphone gain\"\n",
                    "--bits float")},
      {"a WAV output that clips",
       nullptr,
       {"--tail", "0", "--param", "Headphone gain=20", "@/in.wav", "@/out.wav"},
       withSummary,
       nullptr,
       0,
       0,
       "Loading Room Preset: Studio\n",
       {{"out.wav", kAnyBytes}, {"summary.txt", kAnyBytes}},
       nullptr,
       summaryHolds(
           "  note: the output peaks above full scale and was clipped; lower \"Headphone gain\" or use "
           "--bits float\n")},
  };
  RunCases(std::begin(cases), std::end(cases));
}
