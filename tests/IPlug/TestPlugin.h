/*
 * Tests drive this plug-in and then read back what it was asked: most host-hook overrides append a
 * HookCall to `calls`, while resize and UI-message hooks fill their own fields. The int
 * constructor builds its configuration with MakeTestConfig. View and PageCalls read the web view's
 * evaluated scripts through DecodePageCalls. The destructor stops the idle timer, so a pump after
 * destruction finds no timer for this object.
 */
#pragma once
// A plug-in on the headless platform for the framework tests: an API base
// whose host hooks record what they were asked, with a few parameters of
// each shape, and helpers to read the page calls its web view recorded.
#include "IPlugAPIBase.h"
#include "IWebViewImpl.h"
#include "PageCallDecoder.h"

#include <string>
#include <vector>

namespace vztest
{

// One recorded hook; source is -1 for hooks given no source, and value is 0 where the hook carries
// none.
struct HookCall
{
  std::string what;
  int index;
  double value;
  int source;
};

// Builds a stereo "2-2" configuration with chunks and a UI, and an 800x600 editor inside its
// minimum and maximum sizes; nPresets defaults to 1.
inline iplug::PlugConfig MakeTestConfig(int nParams, int nPresets = 1)
{
  iplug::PlugConfig c;
  c.nParams = nParams;
  c.nPresets = nPresets;
  c.channelIOStr = "2-2";
  c.pluginName = "TestPlug";
  c.productName = "TestProduct";
  c.mfrName = "TestMaker";
  c.vendorVersion = 0x00020005;
  c.uniqueID = iplug::FourCC("zE8Z");
  c.mfrID = iplug::FourCC("ZeVe");
  c.plugDoesChunks = true;
  c.plugHasUI = true;
  c.plugWidth = 800;
  c.plugHeight = 600;
  c.plugMinWidth = 266;
  c.plugMaxWidth = 2400;
  c.plugMinHeight = 200;
  c.plugMaxHeight = 1800;
  return c;
}

class TestPlugin : public iplug::IPlugAPIBase
{
public:
  explicit TestPlugin(const iplug::PlugConfig& config, iplug::PluginApiKind api = iplug::kAPIVST3)
      : iplug::IPlugAPIBase(config, api)
  {
  }
  explicit TestPlugin(int nParams) : TestPlugin(MakeTestConfig(nParams)) {}
  ~TestPlugin() override { StopIdleTimer(); }

  std::vector<HookCall> calls;
  std::vector<std::string> uiMessages;
  std::vector<std::vector<uint8_t>> uiMessageData;
  int idleCalls = 0;
  int resizeW = -1, resizeH = -1;
  bool resizeAnswer = true;
  int editorOpened = 0;

  void OnParamValueChanged(int index) override
  {
    calls.push_back({"changed", index, GetParam(index)->Value(), -1});
  }
  void OnParamValueChangedFrom(int index, iplug::ParamChangeSource source, int offset) override
  {
    calls.push_back({"changedFrom", index, 0, source});
    // Records first, then forwards, so the base class's own handling still runs.
    iplug::IPlugAPIBase::OnParamValueChangedFrom(index, source, offset);
  }
  void OnEditorParamChanged(int index, iplug::ParamChangeSource source) override
  {
    calls.push_back({"editorChanged", index, 0, source});
  }
  void ReportParamToHost(int index, double normalized) override
  {
    calls.push_back({"report", index, normalized, -1});
  }
  void BeginParamGestureToHost(int index) override { calls.push_back({"begin", index, 0, -1}); }
  void EndParamGestureToHost(int index) override { calls.push_back({"end", index, 0, -1}); }
  bool RequestEditorResize(int w, int h) override
  {
    resizeW = w;
    resizeH = h;
    // Tests set resizeAnswer beforehand to choose whether the request is granted.
    return resizeAnswer;
  }
  bool HandleUIMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override
  {
    uiMessages.push_back(std::to_string(msgTag) + "/" + std::to_string(ctrlTag) + "/" +
                         std::to_string(dataSize));
    const auto* bytes = static_cast<const uint8_t*>(data);
    // With null data nothing is copied, whatever dataSize says.
    uiMessageData.emplace_back(bytes, bytes + (data ? dataSize : 0));
    return true;
  }
  void OnEditorIdle() override { ++idleCalls; }
  void OnEditorOpened() override
  {
    ++editorOpened;
    iplug::IPlugAPIBase::OnEditorOpened();
  }

  iplug::IWebViewImpl& View() { return *GetWebViewImpl(); }
  std::vector<iplug::PageCall> PageCalls() { return iplug::DecodePageCalls(View().EvaluatedScripts()); }
  // Gives "what:index" for each matching hook, in the order recorded.
  std::vector<std::string> CallsNamed(const std::string& what) const
  {
    std::vector<std::string> out;
    for (const HookCall& c : calls)
      if (c.what == what)
        out.push_back(c.what + ":" + std::to_string(c.index));
    return out;
  }
};

} // namespace vztest
