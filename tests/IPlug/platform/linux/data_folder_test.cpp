// vz-platform: posix (the XDG folder rules of Linux)
// PluginDataFolder: $XDG_DATA_HOME/<name> when absolute, else $HOME/.local/share/<name>; relative XDG
// ignored; no trailing separator. The process-wide override wins while set, and clearing it restores the XDG
// rule.
#include "DataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Restores the two variables when a test ends.
class EnvGuard
{
public:
  EnvGuard() : mXdg(Get("XDG_DATA_HOME")), mHome(Get("HOME")) {}
  ~EnvGuard()
  {
    Restore("XDG_DATA_HOME", mXdg);
    Restore("HOME", mHome);
    iplug::SetPluginDataFolderOverride("");
  }

private:
  struct Saved
  {
    bool set;
    std::string value;
  };
  static Saved Get(const char* name)
  {
    const char* v = std::getenv(name);
    return {v != nullptr, v ? v : ""};
  }
  static void Restore(const char* name, const Saved& s)
  {
    if (s.set)
      setenv(name, s.value.c_str(), 1);
    else
      unsetenv(name);
  }
  Saved mXdg, mHome;
};
} // namespace

TEST(DataFolder, XdgRules)
{
  EnvGuard guard;
  setenv("HOME", "/home/ana", 1);

  setenv("XDG_DATA_HOME", "/data/ana/", 1);
  EXPECT_EQ(iplug::PluginDataFolder("VirizuZividiz2"), "/data/ana/VirizuZividiz2");

  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(iplug::PluginDataFolder("VirizuZividiz2"), "/home/ana/.local/share/VirizuZividiz2");

  setenv("XDG_DATA_HOME", "", 1);
  EXPECT_EQ(iplug::PluginDataFolder("VirizuZividiz2"), "/home/ana/.local/share/VirizuZividiz2");

  setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(iplug::PluginDataFolder("VirizuZividiz2"), "/home/ana/.local/share/VirizuZividiz2");

  unsetenv("HOME"); // falls back to the password database: some absolute folder
  unsetenv("XDG_DATA_HOME");
  const std::string fromPasswd = iplug::PluginDataFolder("VirizuZividiz2");
  if (!fromPasswd.empty())
  {
    EXPECT_EQ(fromPasswd.front(), '/');
    EXPECT_NE(fromPasswd.find("/.local/share/VirizuZividiz2"), std::string::npos);
  }
}

TEST(DataFolder, OverrideWinsUntilCleared)
{
  EnvGuard guard;
  setenv("XDG_DATA_HOME", "/xdg", 1);
  iplug::SetPluginDataFolderOverride("/tmp/sandbox/");
  EXPECT_EQ(iplug::PluginDataFolderOverride(), "/tmp/sandbox");
  EXPECT_EQ(iplug::PluginDataFolder("VirizuZividiz2"), "/tmp/sandbox");
  iplug::SetPluginDataFolderOverride("");
  EXPECT_EQ(iplug::PluginDataFolder("VirizuZividiz2"), "/xdg/VirizuZividiz2");
}
