// Runs of the renderer on one settings folder at the same moment, as a user starts two side by side,
// keep each other's changes to preferences.json: each run waits for the folder's lock while another
// holds it (the test holds it as a plug-in in another process does, and sees each run pause between its
// tries of the lock), and a run started while this process's own save is held at its rename waits for
// that save and then changes the file that save wrote. A run whose lock another holds past the bound of
// its wait saves nothing, says so and renders; Ctrl-C or a kill while a run waits for the lock ends it at
// once, as a signal ends a run elsewhere, with no file changed. A run whose settings folder it may
// neither read nor give a lock file saves nothing there and says why.
//
// The runs are of the renderer's own main built with the bound of that wait taken from the environment
// (VZ_LOCK_WAIT_RENDER_EXE): a bound of a few milliseconds to see it refuse, one of an hour where a run
// must wait for as long as the test holds the lock, or must not wait at all.
// vz-platform: posix
// vz-label: threaded (two writers at once: this process's save and a renderer's)
#include "PreferencesFile.h"
#include "RenderRunFixture.h"
#include "SaveProbes.h"
#include "SettingsFolderLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

extern "C" int __real_rename(const char* from, const char* to);

namespace
{
// Run at this process's next rename of a preferences.json, then forgotten.
std::function<void()> gAtPreferencesRename;

void ExpectBothChanges(const std::string& settings)
{
  const Preferences read = ReadPreferencesFile(settings);
  EXPECT_EQ(read.dark, 2);
  EXPECT_STREQ(read.defaultHeadphone, "Sennheiser HD 600");
}

// A run of the renderer whose wait for a settings folder's lock is bounded by `bound`.
vztest::StartOptions WaitingFor(std::chrono::milliseconds bound)
{
  vztest::StartOptions options;
  options.program = VZ_LOCK_WAIT_RENDER_EXE;
  options.environment = {"VZ_TEST_SETTINGS_LOCK_WAIT_MS=" + std::to_string(bound.count())};
  return options;
}
const std::chrono::milliseconds kAnHour = std::chrono::hours(1);

// Whether `run` ends while `held` holds its settings folder's lock: a run that still waits for it a
// minute on is let go (the lock released), so that it fails its test rather than hanging it.
bool EndsWhileHeld(vztest::Renderer& run, SettingsFolderLock& held)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (run.Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  const bool ended = !run.Running();
  held.Release();
  return ended;
}

void ExpectSavedQuietly(vztest::Renderer& run)
{
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(run.Err(), "");
}
} // namespace

extern "C" int __wrap_rename(const char* from, const char* to)
{
  if (gAtPreferencesRename && vztest::NamesFile(to, "preferences.json"))
  {
    const std::function<void()> atRename = std::move(gAtPreferencesRename);
    gAtPreferencesRename = nullptr;
    atRename();
  }
  return __real_rename(from, to);
}

class RenderSaveLock : public vztest::RenderRunFixture
{
protected:
  std::vector<std::string> RunArgs(const std::string& message, const std::string& output) const
  {
    return Args({"--tail", "0", "--page-message", message, Path("in.wav"), Path(output)});
  }
};

TEST_F(RenderSaveLock, TwoRunsWaitForTheLockAndKeepBothChanges)
{
  NewCase("two-runs");
  const std::string settings = Path(mSettings);
  ASSERT_TRUE(std::filesystem::create_directory(settings));
  auto held = std::make_unique<SettingsFolderLock>();
  ASSERT_TRUE(held->Take(settings));
  vztest::Renderer first(RunArgs("15:Sennheiser HD 600", "first.wav"), WaitingFor(kAnHour));
  vztest::Renderer second(RunArgs("999:{\"dark\":\"2\"}", "second.wav"), WaitingFor(kAnHour));
  EXPECT_TRUE(vztest::Until(first, [&] { return first.WaitsForLock(settings); }))
      << "the first run waits for the lock";
  EXPECT_TRUE(vztest::Until(second, [&] { return second.WaitsForLock(settings); })) << "so does the second";
  EXPECT_EQ(vztest::ReadFile(settings + "/preferences.json"), "") << "neither saved while the lock was held";
  held.reset();
  ExpectSavedQuietly(first);
  ExpectSavedQuietly(second);
  ExpectBothChanges(settings);
}

TEST_F(RenderSaveLock, ARunStartedDuringAnotherSaveChangesTheFileThatSaveWrote)
{
  NewCase("crossed");
  const std::string settings = Path(mSettings);
  std::unique_ptr<vztest::Renderer> run;
  bool waited = false;
  gAtPreferencesRename = [&]
  {
    run = std::make_unique<vztest::Renderer>(RunArgs("999:{\"dark\":\"2\"}", "run.wav"), WaitingFor(kAnHour));
    waited = vztest::Until(*run, [&] { return run->WaitsForLock(settings); });
  };
  Preferences result;
  ASSERT_TRUE(UpdatePreferencesFile(
      settings, Preferences{},
      [](Preferences& p) { SetPreferencesText(p.defaultHeadphone, "Sennheiser HD 600"); }, result));
  ASSERT_TRUE(run);
  EXPECT_TRUE(waited) << "the run waits for the save this process holds";
  ExpectSavedQuietly(*run);
  ExpectBothChanges(settings);
}

// The test holds the lock as another process does (a plug-in's save that has stopped) for longer than the
// run's bound: the run renders and says that its preference was not saved, and why; preferences.json is
// as it was.
TEST_F(RenderSaveLock, ARunWhoseLockIsHeldPastTheBoundSavesNothingAndSaysSo)
{
  NewCase("held");
  const std::string settings = Path(mSettings);
  const std::string text = R"({"dark":1,"defaultHeadphone":"","defaultRoomPreset":""})";
  ASSERT_TRUE(std::filesystem::create_directory(settings));
  std::ofstream(settings + "/preferences.json", std::ios::binary) << text;
  SettingsFolderLock held;
  ASSERT_TRUE(held.Take(settings));
  vztest::Renderer run(RunArgs("999:{\"dark\":\"2\"}", "out.wav"), WaitingFor(std::chrono::milliseconds(30)));
  EXPECT_TRUE(EndsWhileHeld(run, held)) << "the run still waited for the lock a minute on";
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const std::string quoted = "'" + settings + "'";
  EXPECT_EQ(run.Err(),
            "vz2-render: warning: --page-message 999:{\"dark\":\"2\"} had no effect: the preferences "
            "could not be saved in " +
                quoted +
                ": the settings folder is locked by another save, which has not finished in "
                "30 ms (" +
                quoted + ")\n");
  EXPECT_EQ(vztest::ReadFile(settings + "/preferences.json"), text);
  EXPECT_NE(vztest::ReadFile(Path("out.wav")), "the user's earlier render") << "rendered";
}

// Ctrl-C or a kill while a run waits for the lock (which the test holds, as another process does) ends
// the run by that signal, with the line a signal gives elsewhere, at once: the bound of its wait is an
// hour. Nothing in the case folder changed, the settings folder included.
TEST_F(RenderSaveLock, ASignalWhileARunWaitsForTheLockEndsItAtOnce)
{
  for (const int signalNumber : {SIGINT, SIGTERM})
  {
    SCOPED_TRACE(strsignal(signalNumber));
    NewCase(std::string("signal-") + std::to_string(signalNumber));
    const std::string settings = Path(mSettings);
    ASSERT_TRUE(std::filesystem::create_directory(settings));
    std::ofstream(settings + "/preferences.json", std::ios::binary) << R"({"dark":1})";
    const vztest::FolderSnapshot before = vztest::Snapshot(mDir);
    SettingsFolderLock held;
    ASSERT_TRUE(held.Take(settings));
    vztest::Renderer run(RunArgs("999:{\"dark\":\"2\"}", "out.wav"), WaitingFor(kAnHour));
    ASSERT_TRUE(vztest::Until(run, [&] { return run.WaitsForLock(settings); }));
    ASSERT_EQ(kill(run.Pid(), signalNumber), 0);
    EXPECT_TRUE(EndsWhileHeld(run, held)) << "the run still waited for the lock a minute after the signal";
    const int status = run.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
    EXPECT_EQ(run.Err(),
              "vz2-render: the render was interrupted; '" + Path("out.wav") + "' was left as it was\n");
    EXPECT_EQ(vztest::Snapshot(mDir), before);
  }
}

// The user may only search the settings folder (the superuser's folder, mode 0711, for the user nobody;
// the user's own, mode 0100, otherwise), and holds preferences.json there, which a save would rewrite in
// place: with no lock file there, no save can lock the folder, and the run says so, changing nothing.
TEST_F(RenderSaveLock, ARunThatCannotLockTheFolderSavesNothingAndSaysWhy)
{
  NewCase("unlockable");
  const bool root = geteuid() == 0;
  const std::string settings = Path(mSettings);
  const std::string preferences = settings + "/preferences.json";
  const std::string text = R"({"dark":1,"defaultHeadphone":"","defaultRoomPreset":""})";
  ASSERT_TRUE(std::filesystem::create_directory(settings));
  ASSERT_TRUE(std::filesystem::create_directory(Path("out")));
  std::ofstream(preferences, std::ios::binary) << text;
  if (root)
  {
    ASSERT_EQ(chown(preferences.c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
    ASSERT_EQ(chown(Path("out").c_str(), vztest::kNobodyUser, vztest::kNobodyGroup), 0);
  }
  ASSERT_EQ(chmod(preferences.c_str(), 0600), 0);
  ASSERT_EQ(chmod(settings.c_str(), root ? 0711 : 0100), 0);
  vztest::StartOptions options;
  options.asNobody = root;
  vztest::Renderer run(RunArgs("999:{\"dark\":\"2\"}", "out/run.wav"), options);
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const std::string quoted = "'" + settings + "'";
  EXPECT_EQ(run.Err(),
            "vz2-render: warning: cannot list the settings folder " + quoted +
                ": Permission denied; its custom headphones are left out\n"
                "vz2-render: warning: nothing can be saved in the settings folder " +
                quoted +
                " (it may be neither read nor given a lock file, so no save can lock it against "
                "other saves at the same moment)\n"
                "vz2-render: warning: --page-message 999:{\"dark\":\"2\"} had no effect: the "
                "preferences could not be saved in " +
                quoted +
                ": the settings folder could not be locked against other saves at the same moment ('" +
                settings + "/" + kLockFileName + "': Permission denied)\n");
  ASSERT_EQ(chmod(settings.c_str(), 0700), 0);
  EXPECT_EQ(vztest::ReadFile(preferences), text);
  EXPECT_FALSE(vztest::IdentityOf(settings + "/" + kLockFileName).exists);
}
