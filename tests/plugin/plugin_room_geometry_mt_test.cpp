// The room geometry sent to the page (tag 1) is one geometry while a host
// thread changes "Room Size": in every document the room's width, depth and
// speaker side distance and the five positions derived from the depth belong
// to the same room size (run under ThreadSanitizer too).
#include "IWebViewImpl.h"
#include "MessageTags.h"
#include "PageCallDecoder.h"
#include "PluginTestHelpers.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

TEST(PluginRoomGeometryThreads, EveryDocumentIsOneRoom)
{
  auto plug = vztest::MakePlugin(48000.0, 256);
  plug->OpenEditor();
  auto& view = plug->WebView();
  view.ClearRecords();

  std::atomic<bool> done{false};
  std::thread host(
      [&]()
      {
        for (int i = 0; i < 3000; ++i)
          vztest::HostSet(*plug, kRoomSize, i % 3);
        done.store(true);
      });
  int sent = 0;
  while (!done.load())
  {
    plug->SendRoomSimData();
    ++sent;
  }
  host.join();
  plug->PumpIdle();

  int rooms = 0;
  for (const auto& c : iplug::DecodePageCalls(view.EvaluatedScripts()))
  {
    if (c.kind != iplug::PageCall::kSAMFD || c.msgTag != kRoomSimData)
      continue;
    ++rooms;
    const nlohmann::json g = nlohmann::json::parse(c.Text());
    const int width = g.at("width").get<int>();
    const int depth = g.at("lenght").get<int>();
    ASSERT_TRUE((width == 400 && depth == 500) || (width == 500 && depth == 600) ||
                (width == 600 && depth == 700))
        << c.Text();
    const int side = static_cast<int>(width * 0.5 + depth * 0.33 * -0.5773502691896257);
    EXPECT_EQ(g.at("spkDstSide").get<int>(), side) << c.Text();
    EXPECT_NEAR(g.at("spkMaxWall").get<double>(), depth * 0.4, 1e-9) << c.Text();
    EXPECT_NEAR(g.at("lstMaxWall").get<double>(), depth * 0.5, 1e-9) << c.Text();
    const double spk = g.at("spkDstWall").get<double>();
    EXPECT_NEAR(g.at("lstMinWall").get<double>(), spk + 50.0, 1e-9) << c.Text();
    // "Speaker distance from wall" 10 %: 1 cm plus a tenth of the way to the
    // greatest distance.
    ASSERT_NEAR(spk, 1.0 + (depth * 0.4 - 1.0) * 0.1, 1e-9) << c.Text();
  }
  EXPECT_GT(rooms, 0);
  RecordProperty("documents", rooms);
  RecordProperty("sends", sent);
  plug->CloseEditor();
}
