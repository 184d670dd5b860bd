#include "RenderJob.h"

#include "AsciiCase.h"
#include "Base64.h"
#include "HeadlessPlatform.h"
#include "HeadphoneTable.h"
#include "IWebViewImpl.h"
#include "PageCallDecoder.h"
#include "MessageTags.h"
#include "SpeakerTable.h"
#include "VirizuZividiz2.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace vzrender
{
namespace
{

std::string Lower(std::string s)
{
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

size_t EditDistance(const std::string& a, const std::string& b)
{
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
  {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
    {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The words of a name, lowered: its runs of letters and digits (bytes
// beyond ASCII count as letters).
std::vector<std::string> Words(const std::string& text)
{
  std::vector<std::string> words;
  std::string word;
  for (const char ch : text)
  {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c >= 0x80)
      word += static_cast<char>(std::tolower(c));
    else if (!word.empty())
    {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty())
    words.push_back(word);
  return words;
}

} // namespace

SignalStats MeasureSignal(const std::vector<double>& samples)
{
  SignalStats s;
  double sum = 0.0;
  for (double v : samples)
  {
    s.peak = std::max(s.peak, std::fabs(v));
    sum += v * v;
  }
  if (!samples.empty())
    s.rms = std::sqrt(sum / static_cast<double>(samples.size()));
  return s;
}

std::vector<std::string> HeadphoneNames()
{
  std::vector<std::string> names;
  gHeadphoneModels.ForEach([&names](int, const HeadphoneModel& m) { names.push_back(m.FullName()); });
  return names;
}

std::vector<std::string> SpeakerNames()
{
  std::vector<std::string> names;
  for (const SpeakerModel& s : gSpeakerModels)
    names.push_back(s.FullName());
  return names;
}

int FindHeadphone(const std::string& name)
{
  if (name == VirizuZividiz2::kNoModelName)
    return -1;
  // As a speaker or a room preset is found: exact first, else in any letter
  // case where that names one model.
  const std::vector<std::string> names = HeadphoneNames();
  const int found = FindTypedName(names.size(), name, [&names](size_t i) -> const std::string& { return names[i]; });
  return found >= 0 ? found : -2;
}

int FindSpeaker(const std::string& name)
{
  // As a room preset's speaker is matched, so that both choose alike.
  if (name == VirizuZividiz2::kNoModelName)
    return -1;
  const int row = FindSpeakerByName(name);
  return row >= 0 ? row : -2;
}

std::vector<std::string> ClosestNames(const std::string& wanted, const std::vector<std::string>& names,
                                      size_t count)
{
  // A text far longer than every name is no misspelling of one, and is
  // compared by its start (twice the longest name's length): the spelling
  // comparison costs the text's length times each name's, which for a name
  // of megabytes (a state file's) took minutes.
  size_t longest = 0;
  for (const std::string& name : names)
    longest = std::max(longest, name.size());
  const std::string searched = wanted.substr(0, std::min(wanted.size(), 2 * longest));
  const std::string w = Lower(searched);
  const std::vector<std::string> wantedWords = Words(searched);
  struct Scored
  {
    size_t hits;     // words of `wanted` the name holds
    size_t distance; // edit distance of the whole texts
    size_t index;
  };
  std::vector<Scored> scored;
  scored.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i)
  {
    const std::string n = Lower(names[i]);
    const std::vector<std::string> nameWords = Words(names[i]);
    size_t hits = 0;
    for (const std::string& word : wantedWords)
    {
      bool hit = std::find(nameWords.begin(), nameWords.end(), word) != nameWords.end();
      // "HD600" for "HD 600", "NS-10" for "NS10".
      for (size_t k = 0; !hit && k + 1 < nameWords.size(); ++k)
        hit = nameWords[k] + nameWords[k + 1] == word;
      hits += hit ? 1 : 0;
    }
    for (size_t k = 0; k + 1 < wantedWords.size(); ++k)
      if (std::find(nameWords.begin(), nameWords.end(), wantedWords[k] + wantedWords[k + 1]) !=
          nameWords.end())
        hits += 2;
    size_t distance = EditDistance(w, n);
    if (!w.empty() && n.find(w) != std::string::npos)
      distance = std::min(distance, n.size() - w.size()) / 4; // "hd 600" is close to "Sennheiser HD 600"
    scored.push_back({hits, distance, i});
  }
  // The names that share the most words with the wanted text first, so any
  // of a model's words finds it; among those, the nearest spelling.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b)
                   { return a.hits != b.hits ? a.hits > b.hits : a.distance < b.distance; });
  std::vector<std::string> out;
  for (size_t i = 0; i < scored.size() && out.size() < count; ++i)
    out.push_back(names[scored[i].index]);
  return out;
}

void PostTaggedPageMessage(VirizuZividiz2& plug, int msgTag, const std::string& payload)
{
  std::vector<char> b64(static_cast<size_t>(iplug::Base64EncodedSize(static_cast<int>(payload.size()))));
  iplug::Base64Encode(reinterpret_cast<const uint8_t*>(payload.data()), b64.data(),
                      static_cast<int>(payload.size()));
  nlohmann::json msg = {
      {"msg", "SAMFUI"}, {"msgTag", msgTag}, {"ctrlTag", -1}, {"data", std::string(b64.data())}};
  plug.PostPageMessage(msg.dump().c_str());
}

std::string PageCallLogLine(const std::string& script)
{
  iplug::PageCall c;
  nlohmann::json line = nlohmann::json::object();
  if (!iplug::DecodePageCall(script, c))
  {
    line["call"] = "script";
    line["script"] = script;
  }
  else
  {
    switch (c.kind)
    {
    case iplug::PageCall::kSAMFD:
      line["call"] = "SAMFD";
      line["msgTag"] = c.msgTag;
      line["size"] = c.bytes.size();
      line["text"] = std::string(c.bytes.begin(), c.bytes.end());
      break;
    case iplug::PageCall::kSCMFD:
      line["call"] = "SCMFD";
      line["ctrlTag"] = c.ctrlTag;
      line["msgTag"] = c.msgTag;
      line["size"] = c.bytes.size();
      line["text"] = std::string(c.bytes.begin(), c.bytes.end());
      break;
    case iplug::PageCall::kSPVFD:
      line["call"] = "SPVFD";
      line["index"] = c.index;
      line["value"] = c.value;
      break;
    case iplug::PageCall::kSCVFD:
      line["call"] = "SCVFD";
      line["ctrlTag"] = c.ctrlTag;
      line["value"] = c.value;
      break;
    case iplug::PageCall::kSMMFD:
      line["call"] = "SMMFD";
      line["status"] = c.status;
      line["data1"] = c.data1;
      line["data2"] = c.data2;
      break;
    default:
      line["call"] = "script";
      line["script"] = script;
      break;
    }
  }
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace
{

struct StatsAccumulator
{
  double peak = 0.0;
  double sum = 0.0;
  int64_t count = 0;
  int nonFinite = 0;
  int64_t beyondFloat = 0;
  // Not inlined: in the render loop the totals live across calls and the
  // compiler would keep them in memory, storing and reloading them on every
  // sample; here they stay in registers.
  [[gnu::noinline]] void Add(const double* v, size_t n)
  {
    double blockPeak = peak;
    double blockSum = sum;
    int blockNonFinite = nonFinite;
    int64_t blockBeyondFloat = beyondFloat;
    for (size_t i = 0; i < n; ++i)
    {
      if (!std::isfinite(v[i]))
      {
        ++blockNonFinite;
        continue;
      }
      const double magnitude = std::fabs(v[i]);
      if (blockPeak < magnitude)
        blockPeak = magnitude;
      blockBeyondFloat += magnitude > FLT_MAX ? 1 : 0;
      blockSum += v[i] * v[i];
    }
    peak = blockPeak;
    sum = blockSum;
    nonFinite = blockNonFinite;
    beyondFloat = blockBeyondFloat;
    count += static_cast<int64_t>(n);
  }
  void CountNonFinite(const double* v, size_t n)
  {
    int found = 0;
    int64_t beyond = 0;
    for (size_t i = 0; i < n; ++i)
    {
      found += std::isfinite(v[i]) ? 0 : 1;
      beyond += std::isfinite(v[i]) && std::fabs(v[i]) > FLT_MAX ? 1 : 0;
    }
    nonFinite += found;
    beyondFloat += beyond;
  }
  SignalStats Stats(int channels) const
  {
    SignalStats s;
    s.peak = peak;
    s.rms = count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    s.energy = sum / channels;
    return s;
  }
};

// Digital silence in gives digital silence out. The filters keep a tiny
// offset alternating at the Nyquist frequency in their recursion (it keeps
// them out of subnormal numbers), so the plug-in's output is never exactly
// zero: silence comes out at -140 to -131 dBFS, which a 24-bit file would
// hold as a pattern of one or two steps. While the input is digitally silent
// and the output stays below -126 dBFS, the output is written as zeros: from
// the start of a render that begins in silence, and once a tail has stayed
// that quiet for 10 ms. Any input sample, or any output sample above the
// floor, opens it again at once. It decides sample by sample, so the block
// size plays no part.
class SilenceGate
{
public:
  // Above the offset's level at the output (at most -131 dBFS over every
  // speaker, both rooms and a spread of headphone profiles), below 4 steps
  // of a 24-bit file.
  static constexpr double kFloor = 5e-7; // -126 dBFS
  explicit SilenceGate(int sampleRateHz) : mHoldFrames(std::max<int64_t>(1, sampleRateHz / 100)) {}

  // `inputSilent` for frame i; zeroes the frames the gate holds shut.
  void Process(const uint8_t* inputSilent, double* left, double* right, int frames)
  {
    for (int i = 0; i < frames; ++i)
    {
      const bool quiet = inputSilent[i] && std::fabs(left[i]) < kFloor && std::fabs(right[i]) < kFloor;
      if (!quiet)
      {
        mShut = false;
        mQuietFrames = 0;
        continue;
      }
      if (!mShut && ++mQuietFrames >= mHoldFrames)
        mShut = true;
      if (mShut)
        left[i] = right[i] = 0.0;
    }
  }

private:
  int64_t mHoldFrames;
  int64_t mQuietFrames = 0;
  bool mShut = true; // nothing has been heard yet
};

class MemorySource : public FrameSource
{
public:
  explicit MemorySource(const AudioData& data) : mData(data) {}
  int Read(double* interleaved, int frames) override
  {
    const int64_t n = std::min<int64_t>(frames, mData.frames - mPos);
    if (n <= 0)
      return 0;
    const size_t ch = static_cast<size_t>(mData.channels);
    std::copy(mData.samples.begin() + static_cast<ptrdiff_t>(size_t(mPos) * ch),
              mData.samples.begin() + static_cast<ptrdiff_t>(size_t(mPos + n) * ch), interleaved);
    mPos += n;
    return static_cast<int>(n);
  }

private:
  const AudioData& mData;
  int64_t mPos = 0;
};

class MemorySink : public FrameSink
{
public:
  explicit MemorySink(AudioData& data) : mData(data) {}
  bool Write(const double* interleaved, int frames) override
  {
    mData.samples.insert(mData.samples.end(), interleaved, interleaved + 2 * frames);
    return true;
  }

private:
  AudioData& mData;
};

} // namespace

bool RenderAudio(const AudioData& in, const RenderSettings& settings, AudioData& out, RenderReport& report,
                 std::string& error, const ProgressFunc& progress)
{
  StreamInfo info{in.sampleRateHz, in.channels, in.frames, std::string()};
  MemorySource source(in);
  out = AudioData{};
  out.sampleRateHz = in.sampleRateHz;
  out.channels = 2;
  out.format = in.format;
  MemorySink sink(out);
  if (!RenderStream(info, source, settings, sink, report, error, progress))
    return false;
  out.frames = static_cast<int64_t>(out.samples.size() / 2);
  return true;
}

bool RenderStream(const StreamInfo& info, FrameSource& source, const RenderSettings& settings,
                  FrameSink& sink, RenderReport& report, std::string& error, const ProgressFunc& progress,
                  VirizuZividiz2* instance)
{
  if (info.channels < 1 || info.channels > 2 || info.sampleRateHz <= 0)
  {
    error = "the input must be mono or stereo with a sample rate";
    return false;
  }
  const int block = std::max(1, settings.blockFrames);
  std::unique_ptr<VirizuZividiz2> owned;
  VirizuZividiz2* plug = instance;
  if (!plug)
  {
    owned.reset(MakePluginInstance());
    plug = owned.get();
  }
  // Each change of the ray-traced room starts a trace on the worker thread
  // (seeded from the room's settings), and blocks play whatever trace has
  // finished by then. Letting each trace finish before the next step makes
  // the first block play the room of the final settings, so the render is
  // the same on every run. Likewise each refresh of the page's room preset
  // list lists the folder on a thread of the plug-in's, and what the page
  // is sent depends on whether that listing is done: a later refresh sends
  // a list that is current at once, and one still being listed is sent by
  // the next idle tick, so a render that ended first would lose it. Letting
  // each listing finish before the next step makes the page log the same on
  // every run, and whole.
  auto settle = [&plug, &settings]()
  {
    plug->AdvancedRoom().waitUntilIdle(settings.roomTraceTimeoutSeconds);
    plug->PresetScanner().WaitUntilDone();
  };
  settle();
  // A default room preset of the preferences is loaded as the plug-in
  // starts; later loads and a state's parameters replace its settings.
  report.roomPreset = plug->RoomPresetLoadedAtStart();
  report.roomPresetIsDefault = !report.roomPreset.empty();
  const auto presetLoaded = [&report, &plug](const std::string& name)
  {
    if (plug->LastPageMessageOutcome().result != VirizuZividiz2::PageMessageResult::kDone)
      return;
    report.roomPreset = name;
    report.roomPresetIsDefault = false;
  };
  if (!plug->Prepare(static_cast<double>(info.sampleRateHz), block))
  {
    error = "the plug-in refused " + std::to_string(info.sampleRateHz) + " Hz with blocks of " +
            std::to_string(block);
    return false;
  }
  settle();

  if (settings.logPage)
  {
    // The page's load and then its ready message each send the page its
    // data and refresh the preset list (as FinishPageLoad plays them), with
    // the listing the first one starts finished in between.
    plug->OpenEditor();
    plug->WebView().FinishLoad(true);
    settle();
    plug->WebView().PostJsReady();
    settle();
  }
  if (settings.hasStateIn)
  {
    // The plug-in refuses a chunk that is not its state and restores what
    // it can of its own older documents, as a host restore must; here a
    // chunk that does not carry its whole state is refused too.
    const int read = plug->LoadState(settings.stateIn.data(), static_cast<int>(settings.stateIn.size()));
    if (read < 0 || !plug->LastStateReadComplete())
    {
      error = "the state chunk is not one this plug-in wrote (it does not hold the plug-in's state)";
      return false;
    }
    bool hasParams = false;
    std::string headphone;
    if (VirizuZividiz2::ReadStateOutline(settings.stateIn.data(), settings.stateIn.size(), hasParams,
                                         headphone) &&
        hasParams)
      report.roomPreset.clear();
    settle();
  }
  auto post = [&plug, &settle](int tag, const std::string& text)
  {
    PostTaggedPageMessage(*plug, tag, text);
    settle();
  };
  if (!settings.roomPreset.empty())
  {
    post(kLoadRoomPreset, settings.roomPreset);
    presetLoaded(settings.roomPreset);
    if (settings.onRoomPreset)
      settings.onRoomPreset(plug->LastPageMessageOutcome());
  }

  auto hostSet = [&plug, &settle](int index, double value)
  {
    iplug::IParam* p = plug->GetParam(index);
    plug->SetParamFromHost(index, p->ToNormalized(p->Constrain(value)));
    settle();
  };
  switch (settings.room)
  {
  case RoomChoice::kDefault:
    break;
  case RoomChoice::kOff:
    hostSet(kEnableRoomSimulation, 0.0);
    break;
  case RoomChoice::kSimple:
    hostSet(kEnableRoomSimulation, 1.0);
    hostSet(kRoomSimulationType, 0.0);
    break;
  case RoomChoice::kAdvanced:
    hostSet(kEnableRoomSimulation, 1.0);
    hostSet(kRoomSimulationType, 1.0);
    break;
  }
  if (settings.roomSize >= 0)
    hostSet(kRoomSize, settings.roomSize);

  // The page's own messages choose the models.
  if (!settings.headphone.empty())
    post(kSelectHeadphone, std::to_string(FindHeadphone(settings.headphone)));
  if (!settings.speaker.empty())
    post(kSelectSpeaker, std::to_string(FindSpeaker(settings.speaker)));

  for (size_t i = 0; i < settings.pageMessages.size(); ++i)
  {
    const auto deliver = [&plug, &message = settings.pageMessages[i]]
    { PostTaggedPageMessage(*plug, message.first, message.second); };
    if (settings.deliverPageMessage)
      settings.deliverPageMessage(i, deliver);
    else
      deliver();
    settle();
    if (settings.pageMessages[i].first == kLoadRoomPreset)
      presetLoaded(settings.pageMessages[i].second);
    if (settings.onPageMessage)
      settings.onPageMessage(i, plug->LastPageMessageOutcome());
  }

  // Explicit values come last, so they refine a chosen profile.
  for (const auto& p : settings.params)
    hostSet(p.first, p.second);

  const int64_t tailFrames =
      static_cast<int64_t>(std::llround(std::max(0.0, settings.tailSeconds) * info.sampleRateHz));
  // A streaming encoder may leave the length out of a file's header: such
  // an input is read to its end, and the tail follows wherever it ends.
  const bool lengthKnown = info.frames >= 0;
  int64_t inputFrames = lengthKnown ? info.frames : 0;
  bool inputEnded = lengthKnown && info.frames == 0;
  int64_t tailLeft = tailFrames;
  const size_t frames = static_cast<size_t>(block);
  const size_t inCh = static_cast<size_t>(info.channels);
  std::vector<double> interleavedIn(frames * inCh), interleavedOut(frames * 2);
  std::vector<double> inL(frames), inR(frames), outL(frames), outR(frames);
  std::vector<uint8_t> inputSilent(frames);
  SilenceGate gate(info.sampleRateHz);
  double* inPtrs[2] = {inL.data(), inR.data()};
  double* outPtrs[2] = {outL.data(), outR.data()};
  StatsAccumulator inStats, outStats;

  const double msPerFrame = 1000.0 / info.sampleRateHz;
  double pumpedMs = 0.0;
  double audioMs = 0.0;
  const auto start = std::chrono::steady_clock::now();
  for (int64_t pos = 0;;)
  {
    int fromInput = 0;
    if (!inputEnded)
    {
      const int want = lengthKnown ? static_cast<int>(std::min<int64_t>(block, info.frames - pos)) : block;
      const int got = std::max(0, source.Read(interleavedIn.data(), want));
      if (got != want && !source.Failure().empty())
      {
        error = source.Failure();
        return false;
      }
      if (lengthKnown && got != want)
      {
        error = (info.name.empty() ? std::string("the input") : "'" + info.name + "'") +
                " ends early or is damaged (at frame " + std::to_string(pos + got) + " of " +
                std::to_string(info.frames) + ")";
        return false;
      }
      fromInput = got;
      if (!lengthKnown)
        inputFrames += got;
      inputEnded = lengthKnown ? pos + got == info.frames : got < want;
      if (settings.measureSignal)
        inStats.Add(interleavedIn.data(), size_t(fromInput) * inCh);
    }
    // Blocks run on from the input into the tail, as if it were input.
    const int fromTail = inputEnded ? static_cast<int>(std::min<int64_t>(block - fromInput, tailLeft)) : 0;
    tailLeft -= fromTail;
    const int n = fromInput + fromTail;
    if (n == 0)
      break;
    for (int i = 0; i < n; ++i)
    {
      if (i < fromInput)
      {
        const size_t base = size_t(i) * inCh;
        inL[size_t(i)] = interleavedIn[base];
        inR[size_t(i)] = interleavedIn[base + inCh - 1];
      }
      else
      {
        inL[size_t(i)] = 0.0;
        inR[size_t(i)] = 0.0;
      }
      inputSilent[size_t(i)] = inL[size_t(i)] == 0.0 && inR[size_t(i)] == 0.0 ? 1 : 0;
    }
    plug->ProcessBlock(inPtrs, info.channels, outPtrs, 2, n);
    gate.Process(inputSilent.data(), outL.data(), outR.data(), n);
    for (int i = 0; i < n; ++i)
    {
      interleavedOut[size_t(i) * 2] = outL[size_t(i)];
      interleavedOut[size_t(i) * 2 + 1] = outR[size_t(i)];
    }
    if (settings.measureSignal)
      outStats.Add(interleavedOut.data(), size_t(n) * 2);
    else
      outStats.CountNonFinite(interleavedOut.data(), size_t(n) * 2);
    if (!sink.Write(interleavedOut.data(), n))
    {
      error = "the output could not be written";
      return false;
    }
    pos += n;
    // The UI thread's timer keeps pace with the audio.
    audioMs += n * msPerFrame;
    if (audioMs - pumpedMs >= 1.0)
    {
      const uint32_t step = static_cast<uint32_t>(audioMs - pumpedMs);
      iplug::headless::PumpTimers(step);
      pumpedMs += step;
    }
    if (progress)
    {
      if (lengthKnown)
        progress(static_cast<double>(pos) / static_cast<double>(info.frames + tailFrames));
      else if (!inputEnded && source.FractionRead() >= 0.0)
        progress(std::min(source.FractionRead(), 0.99));
    }
  }
  const auto stop = std::chrono::steady_clock::now();

  if (settings.wantStateOut)
  {
    iplug::StateChunk chunk;
    if (!plug->SaveState(chunk))
    {
      error = "the plug-in could not save its state";
      return false;
    }
    report.stateOut.assign(chunk.Bytes(), chunk.Bytes() + chunk.GetSize());
  }
  if (settings.logPage)
  {
    plug->PresetScanner().WaitUntilDone();
    plug->PumpIdle(); // page calls handed over from other threads, a finished listing
    for (const std::string& script : plug->WebView().EvaluatedScripts())
      report.pageLog.push_back(PageCallLogLine(script));
  }

  report.input = inStats.Stats(info.channels);
  report.output = outStats.Stats(2);
  report.nonFiniteSamples = outStats.nonFinite;
  report.beyondFloatSamples = outStats.beyondFloat;
  report.audioSeconds = static_cast<double>(inputFrames + tailFrames) / info.sampleRateHz;
  report.headphone = plug->SelectedHeadphone();
  report.speaker = plug->SelectedSpeaker();
  report.headphoneCorrection = plug->ParamValueCopy(kEnableHeadphoneCorrection) > 0.5;
  report.headphoneGainDb = plug->GetParam(kHeadphoneGain)->Value();
  report.correctionAmountPercent = plug->ParamValueCopy(kHeadphoneCorrectionAmount);
  for (int band = 0; band < kEqBandCount; ++band)
    if (plug->ParamValueCopy(EqParamIndex(band, kEqOnOff)) != 0.0)
      report.correctionBandsOn.push_back(band);
  report.room = plug->ParamValueCopy(kEnableRoomSimulation) > 0.5;
  report.advancedRoom = plug->ParamValueCopy(kRoomSimulationType) > 0.5;
  report.roomSize = static_cast<int>(std::lround(plug->ParamValueCopy(kRoomSize)));
  report.wallSeconds = std::chrono::duration<double>(stop - start).count();
  report.realTimeFactor = report.wallSeconds > 0.0 ? report.audioSeconds / report.wallSeconds : 0.0;
  return true;
}

} // namespace vzrender
