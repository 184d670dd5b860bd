#pragma once
// The settings sandbox of the plug-in's test programs, on every binding.
#include "DataFolder.h"
#include "userfiles/SandboxFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vztest
{

// Every test program that drives the plug-in keeps its user files in a
// fresh folder of its own, never in the real per-user folder. The folder is
// made and set when the tests start (a gtest environment), not during static
// initialisation, where the framework's own statics may not exist yet.
class PluginSettingsEnvironment : public ::testing::Environment
{
public:
  void SetUp() override
  {
    mFolder = std::make_unique<SandboxFolder>();
    iplug::SetPluginDataFolderOverride(mFolder->path());
  }
  void TearDown() override
  {
    iplug::SetPluginDataFolderOverride("");
    mFolder.reset();
  }
  std::string Path() const { return mFolder ? mFolder->path() : std::string(); }

private:
  std::unique_ptr<SandboxFolder> mFolder;
};
inline PluginSettingsEnvironment* const gPluginSettingsEnvironment = static_cast<PluginSettingsEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new PluginSettingsEnvironment));
// The settings folder the program's tests share.
inline std::string DefaultSettingsFolder()
{
  return gPluginSettingsEnvironment->Path();
}

} // namespace vztest
