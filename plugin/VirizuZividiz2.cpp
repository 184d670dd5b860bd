#include "VirizuZividiz2.h"

#include "AudioThreadMark.h"
#include "ConsoleLine.h"
#include "DataDocuments.h"
#include "DspDenormals.h"
#include "HeadphoneTable.h"
#include "PictureDataUrl.h"
#include "SpeakerTable.h"
#include "UserFileProblem.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "SettingsFolder.h"

iplug::PlugConfig VirizuZividiz2Config()
{
  iplug::PlugConfig c;
  c.nParams = kParamCount;
  c.nPresets = 1;
  c.channelIOStr = "2-2";
  c.pluginName = "VirizuZividiz2";
  c.productName = "VirizuZividiz2";
  c.mfrName = "Razoda";
  c.vendorVersion = 0x20005;
  c.uniqueID = iplug::FourCC("zE8Z");
  c.mfrID = iplug::FourCC("ZeVe");
  c.latency = 0;
  c.plugDoesMidiIn = false;
  c.plugDoesMidiOut = false;
  c.plugDoesMPE = false;
  c.plugDoesChunks = true;
  c.plugType = 0;
  c.plugHasUI = true;
  c.plugWidth = 800;
  c.plugHeight = 600;
  c.plugMinWidth = 266;
  c.plugMaxWidth = 2400;
  c.plugMinHeight = 200;
  c.plugMaxHeight = 1800;
  c.plugHostResize = false;
#if defined(__APPLE__)
  c.bundleID = "com.Razoda.vst3.VirizuZividiz2";
  c.appGroupID = "group.com.Razoda.VirizuZividiz2";
#else
  c.bundleID = "";
  c.appGroupID = "";
#endif
  return c;
}

namespace
{

// Room sizes by "Room Size" (Small, Medium, Large), whole centimetres.
void RoomSizeFor(int sizeIndex, int& widthCm, int& depthCm)
{
  switch (sizeIndex)
  {
  case 0:
    widthCm = 400;
    depthCm = 500;
    break;
  case 1:
    widthCm = 500;
    depthCm = 600;
    break;
  default:
    widthCm = 600;
    depthCm = 700;
    break;
  }
}

} // namespace

int VirizuZividiz2::ShapeForPointType(int32_t type)
{
  switch (type)
  {
  case kEqPointLowShelf:
    return kEqLSReso;
  case kEqPointPeak:
    return kEqBell;
  case kEqPointHighShelf:
    return kEqHSReso;
  default:
    return -1;
  }
}

// The bells, shelves and the tilt. Cuts, band passes, the notch and the
// all-pass would remove the programme instead of correcting it.
bool VirizuZividiz2::IsCorrectionShape(int shape)
{
  return (shape >= kEqBell && shape <= kEqHSButter) || shape == kEqTilt;
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

VirizuZividiz2::VirizuZividiz2(const iplug::InstanceInfo& info) : VirizuZividiz2Base(info, VirizuZividiz2Config())
{
  // Filters designed and primed here see no subnormals; the host's thread
  // gets its floating-point mode back afterwards. Blocks set their own.
  Dsp::ScopedNoDenormals noDenormals;

  mSettingsFolder = ProductSettingsFolder();
  InitParameters();
  // The stored values start as the parameters do: a band switched on
  // before any of its values changed plays what its parameters show
  // (1000 Hz, Q 1), not zeros.
  for (int i = 0; i < kParamCount; ++i)
    mParamValues[i].store(GetParam(i)->Value());
  for (auto& buffer : mWorkBuffers)
    buffer.reserve(static_cast<size_t>(kDefaultWorkFrames));

  const double rate = GetSampleRate();
  mSampleRate = rate > 0.0 ? static_cast<int>(rate) : 44100;
  mDcBlockerPole = DcBlockerPoleFor(mSampleRate);
  mHeadphoneEq = std::make_unique<EqBandChain>(kEqBandCount);
  mHeadphoneEq->setSampleRate(mSampleRate);
  mSpeakerEq = std::make_unique<EqBandChain>(kSpeakerBandCount);
  mSpeakerEq->setSampleRate(mSampleRate);

  mSimpleRoom.setSampleRate(mSampleRate);
  mSimpleRoom.setLowCutFrequency(20);
  // The wet level follows "Room ambience" from the start, not only once the
  // parameter moves.
  mSimpleRoom.setAmbience(NormalizedParam(kRoomAmbience) * 0.5);
  UpdateRoomGeometry(400, 500);

  mSelectedHeadphone.clear();
  mSelectedSpeaker.clear();
  {
    SpeakerFilters flat;
    for (EqPoint& p : flat)
      p = EqPoint{false, kEqPointLowShelf, 1000, 0.0f, 1.0f};
    std::lock_guard<std::mutex> lock(mDspMutex);
    mPendingSpeaker = SpeakerModel("None", "Flat", 0.0f, flat);
    mSpeakerPending.store(true, std::memory_order_release);
  }

  SetPageLoader([this]() { LoadEmbeddedPage(); });

  if (GetHost() == kHostLogic)
    SetTailLength(kLongTailSamples);

  // Changes made to the settings folder before this instance read it are
  // in what it reads now.
  mSettingsChangesSeen = SettingsFolderChangeCount();
  LoadCustomHeadphones();
  // A user file that is there but cannot be read is named, never taken
  // silently for an empty one. What cannot be applied here, the page says
  // once it is ready.
  UserFileProblem problem;
  mPrefs = ReadPreferences(&problem);
  if (!problem.path.empty())
  {
    iplug::ConsoleLine("%s", UnreadableFileLine(problem).c_str());
    AddStartupAlert(PreferencesFileAlertText(problem));
  }
  if (mPrefs.defaultRoomPreset[0] != '\0')
  {
    // A preset that cannot be loaded leaves the defaults and no preset
    // selected. Never throws.
    const PageMessageOutcome loaded = LoadRoomPresetOutcome(mPrefs.defaultRoomPreset);
    if (loaded.result == PageMessageResult::kDone)
      mRoomPresetLoadedAtStart = mPrefs.defaultRoomPreset;
    // Not loaded, or loaded without the speaker it names: the page says so.
    const std::string alert = PageAlertText(0, mPrefs.defaultRoomPreset, loaded, mSettingsFolder);
    if (!alert.empty())
      AddStartupAlert(alert);
    if (!loaded.problem.path.empty())
      iplug::ConsoleLine("%s", UnreadableFileLine(loaded.problem).c_str());
  }
  else
  {
    mSelectedRoomPreset.clear();
  }
  if (mPrefs.defaultHeadphone[0] != '\0')
  {
    // One that is not here (a typo, a custom profile deleted or unreadable)
    // leaves no headphone chosen.
    mPendingHeadphoneIndex = gHeadphoneModels.FindByFullName(mPrefs.defaultHeadphone);
    if (IsMissingDefaultHeadphone(mPrefs.defaultHeadphone, gHeadphoneModels))
      AddStartupAlert(MissingDefaultHeadphoneAlertText(mPrefs.defaultHeadphone));
  }
}

VirizuZividiz2::~VirizuZividiz2()
{
  // The scan thread publishes under mDspMutex: it is stopped and joined
  // first, with no lock held.
  mPresetScanner.Stop();
  // No tick and no page may reach a half-destroyed plug-in: both go next.
  StopIdleTimer();
  CloseEditorWindow();

  mHeadphoneEq.reset();
  mSpeakerEq.reset();
  // The members follow in reverse order; the advanced room joins its worker.
}

// ---------------------------------------------------------------------------
// Audio block and reset
// ---------------------------------------------------------------------------

void VirizuZividiz2::RenderBlock(double** inputs, double** outputs, int nFrames)
{
  Dsp::ScopedNoDenormals noDenormals;
  if (nFrames <= 0)
    return;

  const int nOut = CountConnectedChannels(iplug::kOutput);
  const int nIn = CountConnectedChannels(iplug::kInput);
  if (nOut != mChannelCount)
  {
    mChannelCount = nOut;
    mHeadphoneEq->setChannelCount(nOut);
    mSpeakerEq->setChannelCount(nOut);
  }

  // A speaker chosen on the UI side: taken only when the lock is free at
  // once, otherwise a later block takes it. Only numbers are copied.
  if (mSpeakerPending.load(std::memory_order_acquire))
  {
    std::unique_lock<std::mutex> lock(mDspMutex, std::try_to_lock);
    if (lock.owns_lock())
    {
      mSpeakerScratch.preamp = mPendingSpeaker.preamp;
      mSpeakerScratch.filters = mPendingSpeaker.filters;
      const bool noSpeaker = mSelectedSpeaker == kNoModelName;
      ApplySpeakerModel(mSpeakerScratch, noSpeaker);
      mSpeakerPending.store(false, std::memory_order_release);
    }
    else
    {
      mDeferredSpeakerBlocks.fetch_add(1, std::memory_order_relaxed);
    }
  }

  // The first block since the plug-in was built or reset plays what was set
  // before it (a restored project, a render's settings, a headphone or
  // speaker chosen then) from its first sample: nothing glides in from the
  // defaults or from the rebuild of a reset. Changes from here on glide.
  if (mStreamStarting.exchange(false, std::memory_order_acq_rel))
  {
    mHeadphoneEq->finishGlides();
    mSpeakerEq->finishGlides();
  }

  // The work buffers only ever shrink or grow within the capacity reserved
  // at construction and reset: no allocation here. A block longer than them,
  // or a binding that never set a block length, is rendered in pieces.
  const int blockLength = GetBlockLength();
  if (blockLength > 0)
    mBlockSize = blockLength;
  const size_t capacity = std::min(mWorkBuffers[0].capacity(), mWorkBuffers[1].capacity());
  const size_t frames = blockLength > 0 ? std::min(static_cast<size_t>(blockLength), capacity) : capacity;
  if (mWorkBuffers[0].size() != frames)
    for (auto& buffer : mWorkBuffers)
      buffer.resize(frames, 0.0);

  const int pieceMax = static_cast<int>(frames);
  if (pieceMax <= 0)
  {
    for (int c = 0; outputs && c < nOut; ++c)
      if (outputs[c])
        std::fill(outputs[c], outputs[c] + nFrames, 0.0);
    return;
  }

  BlockSettings block;
  block.nIn = nIn;
  block.nOut = nOut;
  block.room = GetParam(kEnableRoomSimulation)->Value() >= 0.5;
  block.advancedRoom = static_cast<int>(GetParam(kRoomSimulationType)->Value()) != 0;
  block.headphoneCorrection = GetParam(kEnableHeadphoneCorrection)->Value() >= 0.5;
  if (block.headphoneCorrection)
    block.headphoneGain = std::exp(GetParam(kHeadphoneGain)->Value() * kDbToNeper);
  // Offline (an export), a block plays the ray-traced room of its settings,
  // not whichever trace has finished by now: it waits for the trace, so an
  // export sounds the same every time.
  if (block.room && block.advancedRoom && GetRenderingOffline())
    mAdvancedRoom.waitUntilIdle(kOfflineRoomTraceWaitSeconds);
  for (int offset = 0; offset < nFrames; offset += pieceMax)
    RenderPiece(inputs, outputs, offset, std::min(pieceMax, nFrames - offset), block);
}

void VirizuZividiz2::RenderPiece(double** inputs, double** outputs, int offset, int n,
                                 const BlockSettings& block) noexcept
{
  const int nIn = block.nIn;
  const int nOut = block.nOut;
  double* left = mWorkBuffers[0].data();
  double* right = mWorkBuffers[1].data();
  double* work[2] = {left, right};

  const double* srcL = nullptr;
  const double* srcR = nullptr;
  if (inputs)
  {
    srcL = inputs[0];
    srcR = (nIn >= 2 && inputs[1]) ? inputs[1] : inputs[0];
  }
  // A NaN or infinite input sample (a broken plug-in before this one, a
  // damaged file) is taken as silence here, once, before any filter state
  // sees it: one bad sample must not poison the rest of the stream.
  for (int c = 0; c < 2; ++c)
  {
    const double* src = c == 0 ? srcL : srcR;
    double* dst = work[c];
    if (src)
    {
      src += offset;
      for (int i = 0; i < n; ++i)
      {
        const double v = src[i];
        dst[i] = (v - v == 0.0) ? v : 0.0;
      }
    }
    else
      std::fill(dst, dst + n, 0.0);
  }

  if (block.room)
  {
    mSpeakerEq->process(work, n);
    const double g = mSpeakerGain;
    for (int i = 0; i < n; ++i)
    {
      left[i] *= g;
      right[i] *= g;
    }
    if (block.advancedRoom)
      mAdvancedRoom.process(work, work, n);
    else
      mSimpleRoom.process(work, n);

    // y = x - x1 + R y1 per channel; the state lives across blocks.
    const double pole = mDcBlockerPole;
    for (int c = 0; c < 2; ++c)
    {
      double x1 = mDcState[c];
      double y1 = mDcState[2 + c];
      double* d = work[c];
      for (int i = 0; i < n; ++i)
      {
        const double x = d[i];
        const double y = x - x1 + pole * y1;
        x1 = x;
        y1 = y;
        d[i] = y;
      }
      mDcState[c] = x1;
      mDcState[2 + c] = y1;
    }
  }

  if (block.headphoneCorrection)
  {
    const double g = block.headphoneGain;
    for (int i = 0; i < n; ++i)
    {
      left[i] *= g;
      right[i] *= g;
    }
    mHeadphoneEq->process(work, n);
  }

  if (outputs)
  {
    if (nOut >= 1 && outputs[0])
      std::copy(left, left + n, outputs[0] + offset);
    if (nOut >= 2 && outputs[1])
      std::copy(right, right + n, outputs[1] + offset);
  }
}

void VirizuZividiz2::ApplySpeakerModel(const SpeakerModel& record, bool noSpeaker)
{
  if (noSpeaker)
  {
    for (int i = 0; i < kSpeakerBandCount; ++i)
    {
      eqBand& band = mSpeakerEq->band(i);
      band.setShape(kEqBell);
      band.setFrequency(1000);
      band.setGain(0.0);
      band.setQ(0.7);
      band.setEnabled(false);
    }
    // No speaker plays at 0 dB, as a new instance does: never at the level
    // of the speaker chosen before it, which no saved state or preset keeps.
    mSpeakerGain = 1.0;
    return;
  }
  for (int i = 0; i < kSpeakerBandCount; ++i)
  {
    const EqPoint& f = record.filters[static_cast<size_t>(i)];
    eqBand& band = mSpeakerEq->band(i);
    band.setEnabled(f.enabled);
    band.setFrequency(f.freq);
    band.setGain(f.gain);
    band.setQ(f.q);
    const int shape = ShapeForPointType(f.type);
    if (shape >= 0)
      band.setShape(shape);
  }
  mSpeakerGain = std::exp(static_cast<double>(record.preamp) * kDbToNeper);
}

double VirizuZividiz2::DcBlockerPoleFor(int sampleRateHz)
{
  if (sampleRateHz <= 0 || sampleRateHz == 44100)
    return kDcBlockerPole;
  // y = x - x1 + R y1 is 3 dB down where sin^2(w/2) = (1 - R)^2 / (8 - 4R),
  // w in radians per sample: at 44.1 kHz with R = kDcBlockerPole, 35.0 Hz.
  // The same corner at this rate, w' = w * 44100 / rate, takes the pole
  // R = 1 - 2 s^2 - 2 s sqrt(1 + s^2) with s = sin(w' / 2).
  const double r0 = kDcBlockerPole;
  const double w = 2.0 * std::asin((1.0 - r0) / std::sqrt(8.0 - 4.0 * r0));
  const double s = std::sin(0.5 * w * 44100.0 / static_cast<double>(sampleRateHz));
  return 1.0 - 2.0 * s * s - 2.0 * s * std::sqrt(1.0 + s * s);
}

void VirizuZividiz2::OnProcessingReset()
{
  // A reset starts a new stream, also when nothing below needs redoing.
  mStreamStarting.store(true, std::memory_order_release);
  double rate = GetSampleRate();
  if (!(rate > 0.0))
    rate = 44100.0;
  if (rate == static_cast<double>(mSampleRate) && GetBlockLength() == mBlockSize &&
      CountConnectedChannels(iplug::kInput) == mChannelCount)
    return;

  Dsp::ScopedNoDenormals noDenormals;

  if (mPendingHeadphoneIndex >= 0 && !mPendingHeadphoneApplied)
  {
    mPendingHeadphoneApplied = true;
    const int index = mPendingHeadphoneIndex;
    mPendingHeadphoneIndex = -1;
    SelectHeadphone(index);
  }

  mSampleRate = static_cast<int>(rate);
  mDcBlockerPole = DcBlockerPoleFor(mSampleRate);
  mSimpleRoom.setSampleRate(mSampleRate);
  mAdvancedRoom.setSampleRate(static_cast<double>(mSampleRate));

  int widthCm = 0;
  int depthCm = 0;
  RoomSizeFor(static_cast<int>(GetParam(kRoomSize)->Value()), widthCm, depthCm);
  mSimpleRoom.setLowCutFrequency(20);
  UpdateRoomGeometry(widthCm, depthCm);

  mHeadphoneEq->setSampleRate(mSampleRate);
  mHeadphoneEq->setChannelCount(mChannelCount);
  mSpeakerEq->setSampleRate(mSampleRate);
  mSpeakerEq->setChannelCount(mChannelCount);

  // The audio block sizes its work buffers within this capacity.
  const int blockLength = GetBlockLength();
  for (auto& buffer : mWorkBuffers)
    buffer.reserve(static_cast<size_t>(std::max(blockLength, kDefaultWorkFrames)));

  if (GetHost() == kHostLogic)
    SetTailLength(kLongTailSamples);
}

// ---------------------------------------------------------------------------
// Parameters and room geometry
// ---------------------------------------------------------------------------

double VirizuZividiz2::NormalizedParam(int index) const
{
  return GetParam(index)->GetNormalized();
}

void VirizuZividiz2::ApplyBandParam(int b, int offset, double value)
{
  eqBand& band = mHeadphoneEq->band(b);
  switch (offset)
  {
  case kEqOnOff:
  {
    const bool on = value != 0.0;
    const bool wasOn = band.isEnabled();
    band.setEnabled(on);
    if (on && !wasOn)
    {
      // Values that changed while the band was off reach it now, so the
      // band always plays what its parameters show.
      for (int o = kEqShape; o <= kEqQ; ++o)
        ApplyBandParam(b, o, mParamValues[EqParamIndex(b, o)].load());
    }
    break;
  }
  case kEqShape:
    if (band.isEnabled())
    {
      const double s = std::floor(value);
      if (s >= 0.0 && s < kNumEqShapes && IsCorrectionShape(static_cast<int>(s)))
        band.setShape(static_cast<int>(s));
    }
    break;
  case kEqFreq:
    if (band.isEnabled())
      band.setFrequency(static_cast<int>(value));
    break;
  case kEqGain:
    if (band.isEnabled())
      band.setGain(value * GetParam(kHeadphoneCorrectionAmount)->Value() / 100.0);
    break;
  case kEqQ:
    if (band.isEnabled())
      band.setQ(value);
    break;
  default:
    break;
  }
}

void VirizuZividiz2::OnParamValueChanged(int index)
{
  iplug::IParam* param = GetParam(index);
  if (!param)
    return;
  const double value = param->Value();
  mParamValues[index].exchange(value);

  if (index < kEnableHeadphoneCorrection)
  {
    {
      std::lock_guard<std::mutex> lock(mDspMutex);
      ApplyBandParam(index / kEqParamsPerBand, index % kEqParamsPerBand, value);
    }
    // The chart shows what plays, whoever moved the band (the host, the
    // page): the next idle tick sends the curve. Only a flag here, as this
    // may run on the audio thread.
    mHeadphoneResponsePending.store(true);
    return;
  }

  switch (index)
  {
  case kEnableHeadphoneCorrection:
  case kHeadphoneGain:
    break; // read live by the audio block
  case kEnableRoomSimulation:
    if (!(value >= 0.5))
      mSimpleRoom.clear();
    break;
  case kRoomSimulationType:
  {
    std::lock_guard<std::mutex> lock(mRoomMutex);
    ConfigureAdvancedRoom();
    break;
  }
  case kRoomAmbience:
  {
    const double wet = NormalizedParam(kRoomAmbience) * 0.5;
    mSimpleRoom.setAmbience(wet);
    mAdvancedRoom.setReflectionGain(1.0);
    mAdvancedRoom.setLevels(1.0, wet);
    break;
  }
  case kSpeakerDistanceFromWall:
  case kListenerPosition:
    UpdateRoomGeometry(0, 0);
    // The room plan shows the positions just computed, whoever moved them
    // (the page, the host, a recall, a preset): the editor side hears of a
    // host's change only on some paths, and a VST3 controller's notice can
    // come before the block that applies the value. From the audio thread
    // the idle tick sends it.
    SendRoomSimData();
    break;
  case kHeadphoneCorrectionAmount:
  {
    const double f = value / 100.0;
    {
      std::lock_guard<std::mutex> lock(mDspMutex);
      for (int b = 0; b < kEqBandCount; ++b)
        mHeadphoneEq->band(b).setGain(f * mParamValues[EqParamIndex(b, kEqGain)].load());
    }
    mHeadphoneResponsePending.store(true);
    break;
  }
  case kRoomSize:
  {
    int widthCm = 0;
    int depthCm = 0;
    RoomSizeFor(static_cast<int>(mParamValues[kRoomSize].load()), widthCm, depthCm);
    UpdateRoomGeometry(widthCm, depthCm);
    SendRoomSimData();
    break;
  }
  default:
    break;
  }
}

void VirizuZividiz2::OnEditorParamChanged(int index, iplug::ParamChangeSource source)
{
  if ((index == kSpeakerDistanceFromWall || index == kListenerPosition) && source != iplug::kFromReset)
    SendRoomSimData();
}

void VirizuZividiz2::UpdateRoomGeometry(int widthCm, int depthCm)
{
  std::lock_guard<std::mutex> lock(mRoomMutex);
  if (widthCm > 0 && depthCm > 0)
  {
    mSimpleRoom.setRoomWidth(widthCm);
    mSimpleRoom.setRoomDepth(depthCm);
  }
  UpdateRoomPositions();
  SetSimpleRoomDistances();
  ConfigureAdvancedRoom();
}

void VirizuZividiz2::SetSimpleRoomDistances()
{
  mSimpleRoom.setListenerDistance(static_cast<int>(mLstDstWall));
  mSimpleRoom.setSpeakerDistance(static_cast<int>(mSpkDstWall));
}

void VirizuZividiz2::UpdateRoomPositions()
{
  const double depthCm = mSimpleRoom.roomDepth();
  mSpkMaxWall = depthCm * 0.4;
  mSpkDstWall = 1.0 + (mSpkMaxWall - 1.0) * NormalizedParam(kSpeakerDistanceFromWall);
  mLstMinWall = mSpkDstWall + 50.0;
  mLstMaxWall = depthCm * 0.5;
  mLstDstWall = mLstMinWall + (mLstMaxWall - mLstMinWall) * NormalizedParam(kListenerPosition);
}

void VirizuZividiz2::RoomGeometryNow(vzdoc::RoomGeometry& g) const
{
  std::lock_guard<std::mutex> lock(mRoomMutex);
  g.widthCm = mSimpleRoom.roomWidth();
  g.depthCm = mSimpleRoom.roomDepth();
  g.speakerSideCm = mSimpleRoom.speakerSideDistance();
  g.spkMaxWallCm = mSpkMaxWall;
  g.spkDstWallCm = mSpkDstWall;
  g.lstMinWallCm = mLstMinWall;
  g.lstMaxWallCm = mLstMaxWall;
  g.lstDstWallCm = mLstDstWall;
}

void VirizuZividiz2::RoomPositions(double& spkMaxWall, double& spkDstWall, double& lstMinWall,
                                   double& lstMaxWall, double& lstDstWall) const
{
  vzdoc::RoomGeometry g;
  RoomGeometryNow(g);
  spkMaxWall = g.spkMaxWallCm;
  spkDstWall = g.spkDstWallCm;
  lstMinWall = g.lstMinWallCm;
  lstMaxWall = g.lstMaxWallCm;
  lstDstWall = g.lstDstWallCm;
}

void VirizuZividiz2::ConfigureAdvancedRoom()
{
  AdvancedRoomSimulator& room = mAdvancedRoom;
  room.setEnabled(false);
  room.setSampleRate(static_cast<double>(mSampleRate));

  const int widthCm = mSimpleRoom.roomWidth();
  const int depthCm = mSimpleRoom.roomDepth();
  const double widthM = widthCm / 100.0;
  const double lengthM = depthCm / 100.0;
  room.setRoomSize(widthM, lengthM, 3.0);

  int sideCm = mSimpleRoom.speakerSideDistance();
  if (sideCm < 1)
    sideCm = widthCm / 2;
  const double sideM = sideCm / 100.0;
  room.setSpeakerPosition(0, sideM, mSpkDstWall / 100.0, 1.0);
  room.setSpeakerPosition(1, widthM - sideM, mSpkDstWall / 100.0, 1.0);

  room.setReceiverMode(2);
  room.setListenerPosition((widthCm / 2) / 100.0, mLstDstWall / 100.0, 1.2);
  room.setReceiverSpacing(0.18);
  room.setListenerAngle(0.0);

  room.setReflectionGain(1.0);
  room.setLevels(1.0, NormalizedParam(kRoomAmbience) * 0.5);

  room.setRayCount(1000);
  room.setReceiverRadius(0.2);
  room.setMaxBounces(600);
  room.setAdaptiveRayCount(true);
  room.setRadiusCompensation(true);
  room.setCaptureRadius(room.suggestedCaptureRadius());

  // Surfaces: index, absorption low/high, scattering low/high, band edges.
  // Both edges at 700 Hz: one crossover at 700 Hz.
  struct SurfaceRow
  {
    int index;
    double firstLow, firstHigh, secondLow, secondHigh;
  };
  static const SurfaceRow kSurfaces[6] = {{3, 0.08, 0.18, 0.2, 0.4},  {2, 0.8, 0.55, 0.65, 0.45},
                                          {0, 0.15, 0.35, 0.25, 0.5}, {1, 0.15, 0.35, 0.25, 0.5},
                                          {4, 0.12, 0.3, 0.3, 0.55},  {5, 0.55, 0.65, 0.1, 0.15}};
  for (const SurfaceRow& s : kSurfaces)
    room.setSurface(s.index, s.firstLow, s.firstHigh, s.secondLow, s.secondHigh, 700.0, 700.0);

  room.requestRebuild();
  room.setEnabled(true);
}

// ---------------------------------------------------------------------------
// Headphone and speaker selection
// ---------------------------------------------------------------------------

void VirizuZividiz2::SetParamFromPlugin(int index, double value, bool callHook)
{
  iplug::IParam* param = GetParam(index);
  param->Set(value);
  if (callHook)
    OnParamValueChanged(index);
  SetParamNormalized(index, param->GetNormalized());
}

void VirizuZividiz2::ShowHeadphone(const HeadphoneModel* model)
{
  const std::string previousName = mSelectedHeadphone;
  if (!model)
  {
    mHeadphoneImage.clear();
    mSelectedHeadphone = kNoModelName;
  }
  else
  {
    // A hand-edited profile file may hold any text: the page shows only a
    // PNG data URL.
    mHeadphoneImage = IsPngDataUrl(model->image) ? model->image : std::string();
    mSelectedHeadphone = model->brand + ' ' + model->model;
  }
  // The cached list names the selection; the same name again (a page's
  // ready message, a state reload) keeps the 1 MB list as it is.
  if (mSelectedHeadphone != previousName)
    mHeadphonesJsonDirty = true;
}

void VirizuZividiz2::SendHeadphoneCurveNow()
{
  if (iplug::IsAudioThread() || !mPageUp.load())
  {
    // A reset during a render call: the idle tick sends the curve; no page:
    // the next page load gets it with the data set.
    mHeadphoneResponsePending.store(true);
    return;
  }
  mHeadphoneResponsePending.store(false);
  SendPendingHeadphoneCurve();
}

void VirizuZividiz2::SendPendingHeadphoneCurve()
{
  // The flag is cleared before the curve is made: a band the audio thread
  // moves meanwhile sets it again, and the next idle tick sends that too. A
  // send that fails is tried again by the next tick.
  try
  {
    SendHeadphoneResponseAndImage();
  }
  catch (...)
  {
    mHeadphoneResponsePending.store(true);
    throw;
  }
}

void VirizuZividiz2::SelectHeadphone(int position)
{
  HeadphoneModel model;
  const bool haveModel = position >= 0 && gHeadphoneModels.Get(position, model);
  ShowHeadphone(haveModel ? &model : nullptr);
  const double gainDb = haveModel ? model.preamp : 0.0;

  SetParamFromPlugin(kHeadphoneGain, gainDb, false);

  for (int b = 0; b < kEqBandCount; ++b)
  {
    const int i = EqParamIndex(b, 0);
    if (!haveModel)
    {
      SetParamFromPlugin(i + kEqOnOff, 0.0);
      SetParamFromPlugin(i + kEqFreq, 1000.0);
      SetParamFromPlugin(i + kEqQ, 0.7);
      SetParamFromPlugin(i + kEqGain, 0.0);
      continue;
    }
    const EqPoint& f = model.filters[static_cast<size_t>(b)];
    SetParamFromPlugin(i + kEqOnOff, f.enabled ? 1.0 : 0.0);
    const int shape = ShapeForPointType(f.type);
    if (shape >= 0)
      SetParamFromPlugin(i + kEqShape, shape);
    SetParamFromPlugin(i + kEqFreq, f.freq);
    double q = f.q;
    if (!std::isfinite(q))
      q = 1.0;
    q = std::max(0.1, std::min(8.0, q));
    SetParamFromPlugin(i + kEqQ, q);
    SetParamFromPlugin(i + kEqGain, f.gain);
  }

  PushAllParamsToUI();
  SendHeadphoneCurveNow();
}

void VirizuZividiz2::SelectSpeaker(int position)
{
  std::lock_guard<std::mutex> lock(mDspMutex);
  if (position == -1)
  {
    mPendingSpeaker.brand = "None";
    mPendingSpeaker.model = "Flat";
    mPendingSpeaker.preamp = 0.0f; // no speaker, no speaker level
  }
  else if (IsValidSpeakerIndex(position))
  {
    mPendingSpeaker = gSpeakerModels[static_cast<size_t>(position)];
  }
  else
  {
    return; // the page only sends indices of its list
  }
  mSelectedSpeaker = mPendingSpeaker.brand + ' ' + mPendingSpeaker.model;
  mSpeakersJsonDirty = true;
  mSpeakerPending.store(true, std::memory_order_release);
}

std::string VirizuZividiz2::SelectedSpeaker()
{
  std::lock_guard<std::mutex> lock(mDspMutex);
  return mSelectedSpeaker;
}

nlohmann::json& VirizuZividiz2::MakeHeadphoneResponse(nlohmann::json& out)
{
  out = nlohmann::json::array();
  for (int k = 0; k < 1998; ++k)
  {
    const double hz = 20.0 + 10.0 * k;
    float p = 1.0f;
    for (int b = 0; b < kEqBandCount; ++b)
    {
      eqBand& band = mHeadphoneEq->band(b);
      if (band.isEnabled())
        p = static_cast<float>(static_cast<double>(p) * band.magnitudeAt(hz));
    }
    const float v = static_cast<float>(8.685889638065037 * std::log(std::fabs(static_cast<double>(p))));
    out.push_back(static_cast<double>(v));
  }
  return out;
}
