// The console lines: on standard output as they are by default; to a sink when one is set (whole lines
// without the line break, long ones intact); back on standard output when the sink is cleared. A callback's
// caught error is one of them.
#include "CallbackGuard.h"
#include "ConsoleLine.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
void Collect(void* context, const char* line, size_t length)
{
  static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
}
} // namespace

TEST(ConsoleLine, StandardOutputOrTheSink)
{
  testing::internal::CaptureStdout();
  iplug::ConsoleLine("OnWebContentLoaded called!");
  iplug::ConsoleLine("Saving Room Preset to: %s", "/x/RoomPresets/A.json");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OnWebContentLoaded called!\nSaving Room Preset to: /x/RoomPresets/A.json\n");

  std::vector<std::string> lines;
  iplug::SetConsoleSink(Collect, &lines);
  const std::string longPath(3000, 'p');
  testing::internal::CaptureStdout();
  iplug::ConsoleLine("Saving Room Preset to: %s", longPath.c_str());
  iplug::RunCatching("Idle tick failed", [] { throw std::runtime_error("two\nlines"); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Saving Room Preset to: " + longPath);
  EXPECT_EQ(lines[1], "Idle tick failed: two lines");

  iplug::SetConsoleSink(nullptr, nullptr);
  testing::internal::CaptureStdout();
  iplug::ConsoleLine("WebView is now ready!");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WebView is now ready!\n");
  EXPECT_EQ(lines.size(), 2u);
}
