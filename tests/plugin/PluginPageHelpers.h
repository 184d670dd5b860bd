#pragma once
// Page-side helpers for the plug-in tests: post a tagged message exactly as
// the page does (SAMFUI with a base64 payload) and read back what the plug-in
// sent (SAMFD calls decoded from the recording web view).
#include "Base64.h"
#include "IWebViewImpl.h"
#include "PageCallDecoder.h"
#include "VirizuZividiz2.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace vztest
{

inline void PostTagged(VirizuZividiz2& plug, int msgTag, const std::string& text)
{
  std::string b64(static_cast<size_t>(iplug::Base64EncodedSize(static_cast<int>(text.size()))), '\0');
  iplug::Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), &b64[0], static_cast<int>(text.size()));
  b64.resize(std::char_traits<char>::length(b64.c_str()));
  const nlohmann::json msg = {{"msg", "SAMFUI"}, {"msgTag", msgTag}, {"ctrlTag", -1}, {"data", b64}};
  plug.PostPageMessage(msg.dump().c_str());
}

inline std::vector<iplug::PageCall> SentWithTag(VirizuZividiz2& plug, int msgTag)
{
  std::vector<iplug::PageCall> out;
  for (const auto& c : iplug::DecodePageCalls(plug.WebView().EvaluatedScripts()))
    if (c.kind == iplug::PageCall::kSAMFD && c.msgTag == msgTag)
      out.push_back(c);
  return out;
}

// Pumps idle ticks until a message with `msgTag` was sent (a background scan
// delivers the preset list this way); false after a generous deadline.
inline bool PumpUntilSent(VirizuZividiz2& plug, int msgTag, size_t count = 1)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline)
  {
    plug.PumpIdle();
    if (SentWithTag(plug, msgTag).size() >= count)
      return true;
    std::this_thread::yield();
  }
  return false;
}

// An editor that is open with its page loaded, records cleared.
inline void OpenPage(VirizuZividiz2& plug)
{
  plug.OpenEditor();
  plug.FinishPageLoad();
  plug.WebView().ClearRecords();
}

} // namespace vztest
