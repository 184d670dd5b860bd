// The plug-in's side of its page: editor hooks, the idle tick, the data
// senders and the page's model-selection messages.
#include "VirizuZividiz2.h"

#include "AudioThreadMark.h"
#include "DataDocuments.h"
#include "HeadphoneTable.h"
#include "MessageTags.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace
{

// A page payload as text: the bytes up to the first NUL or the size.
std::string PayloadText(int dataSize, const void* data)
{
  if (!data || dataSize <= 0)
    return std::string();
  const char* bytes = static_cast<const char*>(data);
  const void* nul = std::memchr(bytes, 0, static_cast<size_t>(dataSize));
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : size_t(dataSize);
  return std::string(bytes, length);
}

// A decimal index read as the C library's atoi reads it (leading space, a
// sign, the digits; 0 without digits), held to the int range.
int DecimalIndex(const std::string& text)
{
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > INT_MAX)
    return INT_MAX;
  if (v < INT_MIN)
    return INT_MIN;
  return static_cast<int>(v);
}

} // namespace

// ---------------------------------------------------------------------------
// Editor hooks and idle
// ---------------------------------------------------------------------------

void VirizuZividiz2::OnEditorOpened()
{
  for (int i = 0; i < kParamCount; ++i)
    if (const iplug::IParam* p = GetParam(i))
      PushParamValueToUI(i, p->GetNormalized(), true);
  if (GetHost() == kHostLogic)
    SetTailLength(kLongTailSamples);
  mIdleTicks = 512;
  SendAllUIData();
}

void VirizuZividiz2::OnEditorClosed() {}

void VirizuZividiz2::OnEditorIdle()
{
  // Room geometry the audio thread could not send itself.
  if (mRoomSimDataPending.exchange(false))
    SendRoomSimData();

  if (mScanDone.exchange(false))
  {
    std::lock_guard<std::mutex> lock(mDspMutex);
    SendRoomPresetsList();
  }
  if (mIdleTicks < 512)
  {
    ++mIdleTicks;
    return;
  }
  if (mHeadphoneResponsePending.load())
  {
    SendHeadphoneResponseAndImage();
    mHeadphoneResponsePending.store(false);
  }
}

// ---------------------------------------------------------------------------
// Senders
// ---------------------------------------------------------------------------

void VirizuZividiz2::SendHeadphoneResponseAndImage()
{
  nlohmann::json curve;
  MakeHeadphoneResponse(curve);
  std::string text;
  if (vzdoc::DumpCompact(curve, text))
    PushArbitraryMsgToUI(kHeadphoneResponse, static_cast<int>(text.size()), text.data());
  PushArbitraryMsgToUI(kHeadphoneImage, static_cast<int>(mHeadphoneImage.size()), mHeadphoneImage.data());
}

void VirizuZividiz2::SendRoomSimData()
{
  if (iplug::IsAudioThread())
  {
    // Building and sending a document allocates: the idle tick does it.
    mRoomSimDataPending.store(true);
    return;
  }
  vzdoc::RoomGeometry g;
  g.widthCm = mSimpleRoom.roomWidth();
  g.depthCm = mSimpleRoom.roomDepth();
  g.speakerSideCm = mSimpleRoom.speakerSideDistance();
  RoomPositions(g.spkMaxWallCm, g.spkDstWallCm, g.lstMinWallCm, g.lstMaxWallCm, g.lstDstWallCm);
  std::string text;
  if (!vzdoc::DumpCompact(vzdoc::MakeRoomGeometry(g), text))
    return;
  if (mSendingRoomSimData.exchange(true))
    return; // another send is under way; the next one carries the news
  PushArbitraryMsgToUI(kRoomSimData, static_cast<int>(text.size()), text.data());
  mSendingRoomSimData.store(false);
}

void VirizuZividiz2::SendRoomPresetsList()
{
  std::string text;
  if (vzdoc::DumpCompact(
          vzdoc::MakeRoomPresetList(mRoomPresetNames, mSelectedRoomPreset, mPrefs.defaultRoomPreset), text))
    PushArbitraryMsgToUI(kRoomPresetsList, static_cast<int>(text.size()), text.data());
}

void VirizuZividiz2::SendHeadphonesJson()
{
  if (mHeadphonesJsonDirty)
  {
    vzdoc::DumpCompact(
        vzdoc::MakeHeadphoneList(gHeadphoneModels, mSelectedHeadphone, mPrefs.defaultHeadphone),
        mHeadphonesJson);
    mHeadphonesJsonDirty = false;
  }
  for (const auto& piece : vzdoc::SplitIntoPieces(mHeadphonesJson.size(), kHeadphonesJsonChunkSize))
    PushArbitraryMsgToUI(kHeadphonesJsonChunk, static_cast<int>(piece.second),
                         mHeadphonesJson.data() + piece.first);
  PushArbitraryMsgToUI(kHeadphonesJson, 4, "DONE");
}

void VirizuZividiz2::SendSpeakersJson()
{
  if (mSpeakersJsonDirty)
  {
    vzdoc::DumpCompact(vzdoc::MakeSpeakerList(SelectedSpeaker()), mSpeakersJson);
    mSpeakersJsonDirty = false;
  }
  PushArbitraryMsgToUI(kSpeakersJson, static_cast<int>(mSpeakersJson.size()), mSpeakersJson.data());
}

void VirizuZividiz2::SendAllUIData()
{
  std::string text;
  if (vzdoc::DumpCompact(vzdoc::MakePlugInfo(mPrefs.dark), text))
    PushArbitraryMsgToUI(kPlugInfo, static_cast<int>(text.size()), text.data());
  SendRoomSimData();
  RefreshRoomPresets();
  SendHeadphonesJson();
  SendSpeakersJson();
  for (const std::string& script : mAdditionalComponents)
    PushArbitraryMsgToUI(kAdditionalComponents, static_cast<int>(std::strlen(script.c_str())),
                         script.c_str());
  SendHeadphoneResponseAndImage();
  mHeadphoneResponsePending.store(true);
}

// ---------------------------------------------------------------------------
// Page messages
// ---------------------------------------------------------------------------

bool VirizuZividiz2::HandleUIMessage(int msgTag, int /*ctrlTag*/, int dataSize, const void* data)
{
  switch (msgTag)
  {
  case kSelectHeadphone:
    SelectHeadphone(DecimalIndex(PayloadText(dataSize, data)));
    break;
  case kSelectSpeaker:
    SelectSpeaker(DecimalIndex(PayloadText(dataSize, data)));
    break;
  case kUIReady:
  {
    const int index =
        mSelectedHeadphone == kNoModelName ? -1 : gHeadphoneModels.FindByFullName(mSelectedHeadphone);
    SelectHeadphone(index);
    SendAllUIData();
    break;
  }
  default:
    break; // the user-file and preference messages are wired with the user files
  }
  return true;
}
