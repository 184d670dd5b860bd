/*
 * Runs the plug-in headlessly as a host driven by text lines and answering with one-line JSON
 * records. The constructor chooses or makes a settings folder, sets timers to pump mode and the
 * flavour, points the data folder and console at this host, prepares the plug-in and forwards
 * every evaluated script and loaded page to the sink. Start sends a "ready" record, then opens the
 * editor. HandleLine passes lines starting with '!' to HandleCommand and the rest to the plug-in
 * as page messages, turning any exception into an "error" record. Tick pumps timers, then releases
 * queued sync tokens.
 */
#include "PageHost.h"

#include "Base64.h"
#include "ConsoleLine.h"
#include "DataFolder.h"
#include "IWebViewImpl.h"
#include "VirizuZividiz2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>
#include <unistd.h>

namespace pagehost
{

namespace
{

constexpr double kTwoPi = 6.283185307179586;
// The probe: a sine at -12 dBFS, settled for 0.25 s (the bands glide over
// 0.1 s), then measured over 0.1 s, which holds a whole number of periods at
// every frequency of the page's curve (20, 30, ... Hz).
constexpr double kProbeAmplitude = 0.25;
// At 48 kHz the settling takes 12000 frames and the window 4800.
constexpr double kProbeSettleSeconds = 0.25;
constexpr double kProbeWindowSeconds = 0.1;

// Uses TMPDIR when it is set and not empty, else /tmp; mkdtemp fills in the XXXXXX in place, so
// the returned pattern is the created folder's path. Throws when no folder could be made.
std::string MakeTemporaryFolder()
{
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vz2-pagehost-XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary settings folder under " + pattern);
  return pattern;
}

// Console lines of the plug-in become lines out of the host.
void ConsoleToHost(void* context, const char* line, size_t length)
{
  // context is the address of mSink registered in the constructor; the destructor unregisters it
  // before the host goes away.
  auto* sink = static_cast<LineSink*>(context);
  nlohmann::json record = {{"console", std::string(line, length)}};
  (*sink)(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

// An empty settingsFolder gives a fresh temporary folder that the host owns and deletes; a given
// one is created if needed (errors ignored) and only its being a folder decides success.
PageHost::PageHost(const Options& options, LineSink sink) : mOptions(options), mSink(std::move(sink))
{
  if (mOptions.settingsFolder.empty())
  {
    mSettingsFolder = MakeTemporaryFolder();
    mOwnsFolder = true;
  }
  else
  {
    mSettingsFolder = mOptions.settingsFolder;
    std::error_code ec;
    std::filesystem::create_directories(mSettingsFolder, ec);
    if (!std::filesystem::is_directory(mSettingsFolder))
      throw std::runtime_error("the settings folder '" + mSettingsFolder + "' is not a folder");
  }
  // Timer mode, flavour and data folder are all set before the instance is made below.
  iplug::headless::SetTimerMode(iplug::headless::TimerMode::kPump);
  iplug::headless::SetFlavour(mOptions.flavour);
  // Kept so the destructor can put the earlier override back.
  mPreviousOverride = iplug::PluginDataFolderOverride();
  iplug::SetPluginDataFolderOverride(mSettingsFolder);
  iplug::SetConsoleSink(ConsoleToHost, &mSink);

  mPlug.reset(MakePluginInstance());
  if (!mPlug->Prepare(mOptions.sampleRateHz, mOptions.blockFrames))
    throw std::runtime_error("the plug-in refused the sample rate or block length");
  // Two channels of blockFrames samples each, which ProbeGainDb fills and reads; it never hands
  // the plug-in more frames than that per block.
  for (int c = 0; c < 2; ++c)
  {
    mIn[c].assign(static_cast<size_t>(mOptions.blockFrames), 0.0);
    mOut[c].assign(static_cast<size_t>(mOptions.blockFrames), 0.0);
  }

  iplug::IWebViewImpl& view = mPlug->WebView();
  // Both listeners capture this; the plug-in is reset in the destructor while the host is still
  // whole.
  view.SetScriptListener([this](const std::string& script) { Emit("script", script); });
  view.SetHtmlListener([this](const std::string& html) { Emit("load", html); });
}

// The editor is closed and the plug-in destroyed before the console sink and data folder override
// are undone, so nothing it does on the way out reaches a released sink.
PageHost::~PageHost()
{
  if (mPlug && mPlug->IsEditorOpen())
    mPlug->CloseEditor();
  mPlug.reset();
  iplug::SetConsoleSink(nullptr, nullptr);
  iplug::SetPluginDataFolderOverride(mPreviousOverride);
  if (mOwnsFolder)
  {
    std::error_code ec;
    std::filesystem::remove_all(mSettingsFolder, ec);
  }
}

void PageHost::Emit(const char* key, const std::string& text)
{
  nlohmann::json record = {{key, text}};
  // A script or page that is not UTF-8 still goes out, with the bad bytes
  // replaced, rather than stopping the host.
  mSink(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The ready record goes out before OpenEditor, so the client learns the folder and flavour before
// any load or script record that opening produces.
void PageHost::Start()
{
  nlohmann::json ready = {
      {"ready",
       {{"settingsFolder", mSettingsFolder},
        {"flavour", mOptions.flavour == iplug::headless::Flavour::kWindows ? "windows" : "macos"}}}};
  mSink(ready.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  mPlug->OpenEditor();
}

// One tick pumps kTickMs of timers; tokens queued by "!sync" are emitted only after that, so a
// "synced" record follows everything the tick sent.
void PageHost::Tick()
{
  iplug::headless::PumpTimers(kTickMs);
  for (const std::string& token : mSyncTokens)
    Emit("synced", token);
  mSyncTokens.clear();
}

void PageHost::HandleLine(const std::string& rawLine)
{
  std::string line = rawLine;
  // Drops one trailing carriage return, so CRLF input works; an empty line is ignored.
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  if (line.empty())
    return;
  try
  {
    if (line[0] == '!')
      HandleCommand(line);
    else
      mPlug->PostPageMessage(line.c_str());
  }
  catch (const std::exception& e)
  {
    // Only the first 200 characters of the failing line are echoed.
    Emit("error", std::string(e.what()) + ": " + line.substr(0, 200));
  }
  catch (...)
  {
    Emit("error", "failed: " + line.substr(0, 200));
  }
}

void PageHost::HandleCommand(const std::string& line)
{
  std::istringstream words(line.substr(1));
  std::string command;
  // The command is the first word after '!'; the rest of words holds its arguments.
  words >> command;
  if (command == "loaded")
    mPlug->WebView().FinishLoad(true);
  else if (command == "open")
  {
    // Opening or closing twice is harmless: each acts only when the editor is in the other state.
    if (!mPlug->IsEditorOpen())
      mPlug->OpenEditor();
  }
  else if (command == "close")
  {
    if (mPlug->IsEditorOpen())
      mPlug->CloseEditor();
  }
  else if (command == "quit")
    mQuit = true;
  else if (command == "sync")
  {
    std::string token;
    if (!(words >> token))
      throw std::runtime_error("a sync takes a token");
    // A missing token throws; the token is emitted by the next Tick.
    mSyncTokens.push_back(token);
  }
  else if (command == "param")
  {
    // A host's change (automation, its generic controls), as the headless
    // binding takes it: the hook at once, the page through the idle tick.
    // Several values are set in turn within one tick, as a burst of
    // automation is.
    // A line with anything amiss changes nothing.
    int index = -1;
    std::vector<double> values;
    // For "!param 3 0.2 0.7" index 3 is set to 0.2, then 0.7. Extraction stops at the first word
    // that is not a number, so eof is reached only when the whole line parsed; a failed index read
    // leaves values empty, which is also refused.
    words >> index;
    for (double normalized; words >> normalized;)
      values.push_back(normalized);
    const bool valid = words.eof() && !values.empty() && mPlug->GetParam(index) &&
                       std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
    if (!valid)
      throw std::runtime_error("a host change takes a parameter index and normalized values");
    for (double normalized : values)
      mPlug->SetParamFromHost(index, normalized);
  }
  else if (command == "save")
  {
    iplug::StateChunk chunk;
    if (!mPlug->SaveState(chunk))
      throw std::runtime_error("the plug-in wrote no state");
    // The buffer is sized by Base64EncodedSize and then cut at the first NUL, so only the encoded
    // characters are emitted.
    std::string text(static_cast<size_t>(iplug::Base64EncodedSize(chunk.GetSize())), '\0');
    iplug::Base64Encode(chunk.Bytes(), &text[0], chunk.GetSize());
    text.resize(std::strlen(text.c_str()));
    Emit("state", text);
  }
  else if (command == "restore")
  {
    std::string text;
    words >> text;
    size_t padding = 0;
    // Counts up to two trailing '=' characters.
    while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=')
      ++padding;
    // Every 4 characters decode to 3 bytes, less one per padding character: an 8-character text
    // ending in "==" gives 6 - 2 = 4 bytes. An empty text gives no bytes and is refused.
    std::vector<uint8_t> bytes(text.size() / 4 * 3, 0);
    iplug::Base64Decode(text.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(bytes.size() - std::min(bytes.size(), padding));
    // A negative LoadState result counts as refusal.
    if (bytes.empty() || mPlug->LoadState(bytes.data(), static_cast<int>(bytes.size())) < 0)
      throw std::runtime_error("the plug-in refused the state");
  }
  else if (command == "probe")
  {
    nlohmann::json results = nlohmann::json::array();
    double hz = 0.0;
    while (words >> hz)
    {
      // Each frequency must lie strictly between 0 and half the sample rate; NaN fails this
      // comparison too.
      if (!(hz > 0.0 && hz < mOptions.sampleRateHz / 2))
        throw std::runtime_error("no probe at " + std::to_string(hz) + " Hz");
      results.push_back({{"hz", hz}, {"gainDb", ProbeGainDb(hz)}});
    }
    // The loop ends at the first word that is not a number; anything left makes the command fail,
    // and since results are sent only at the end, a failure emits no partial probe record.
    if (!words.eof())
      throw std::runtime_error("a probe takes frequencies in Hz");
    mSink(nlohmann::json{{"probe", results}}.dump());
  }
  else
    throw std::runtime_error("unknown command");
}

// Feeds the same sine to both channels and measures the left one. At 48 kHz with 512-frame blocks,
// total is 16800 frames: 32 full blocks and a last one of 416. Input and output energy are summed
// over the same window frames, so the result is the power ratio in dB: an output at half the
// input's amplitude gives about -6.02 dB.
double PageHost::ProbeGainDb(double hz)
{
  const double rate = mOptions.sampleRateHz;
  const long settle = std::lround(kProbeSettleSeconds * rate);
  const long window = std::lround(kProbeWindowSeconds * rate);
  const long total = settle + window;
  const double step = kTwoPi * hz / rate;
  double sumIn = 0.0;
  double sumOut = 0.0;
  double* ins[2] = {mIn[0].data(), mIn[1].data()};
  double* outs[2] = {mOut[0].data(), mOut[1].data()};
  for (long start = 0; start < total; start += mOptions.blockFrames)
  {
    // The last block is shortened to what remains of total.
    const int frames = static_cast<int>(std::min<long>(mOptions.blockFrames, total - start));
    for (int i = 0; i < frames; ++i)
      mIn[0][static_cast<size_t>(i)] = mIn[1][static_cast<size_t>(i)] =
          kProbeAmplitude * std::sin(step * static_cast<double>(start + i));
    mPlug->ProcessBlock(ins, 2, outs, 2, frames);
    for (int i = 0; i < frames; ++i)
      if (start + i >= settle)
      {
        sumIn += mIn[0][static_cast<size_t>(i)] * mIn[0][static_cast<size_t>(i)];
        sumOut += mOut[0][static_cast<size_t>(i)] * mOut[0][static_cast<size_t>(i)];
      }
  }
  // The negated test also catches NaN; silence gives minus infinity.
  if (!(sumOut > 0.0))
    return -HUGE_VAL;
  return 10.0 * std::log10(sumOut / sumIn);
}

} // namespace pagehost
