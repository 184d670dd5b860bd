// The plug-in's state chunk: a little-endian 32-bit byte count, then one
// compact JSON document (keys in byte order):
//   {"headphones":"Brand Model","headphonesImg":"data:image/png;base64,...",
//    "params":[{"name":"...","value":0.0}, ... 59 entries],
//    "speakers":"Brand Model","speakersEQ":[{"enabled":..,"freq":..,"gain":..,"q":..,"type":..}, x12],
//    "version":"2.0.5"}
// "speakers" and "speakersEQ" are present only when a speaker is selected.
#include "VirizuZividiz2.h"

#include "ConsoleLine.h"
#include "HeadphoneTable.h"
#include "SpeakerTable.h"
#include "PictureDataUrl.h"
#include "UserFileJson.h"
#include "UserFileNames.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

namespace
{
constexpr const char* kStateVersion = "2.0.5";

// The state document nests three levels deep (document, "params", one
// entry). A text nested far deeper is no state of this plug-in, and is
// refused while it is parsed, before it is built.
constexpr int kMaxStateNesting = 16;

// A restored name repeated in a console line: escaped, and cut (marked
// "...") past kMaxShownNameBytes, so a state that names a headphone of
// megabytes does not put megabytes on the host's console.
constexpr size_t kMaxShownNameBytes = 200;

std::string ShownName(std::string_view name)
{
  std::string shown = PrintableName(CutUtf8(name, kMaxShownNameBytes));
  if (name.size() > kMaxShownNameBytes)
    shown += "...";
  return shown;
}

nlohmann::json ParseStateText(std::string_view text)
{
  const nlohmann::json::parser_callback_t limitDepth =
      [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&)
  {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxStateNesting)
      throw nlohmann::json::out_of_range::create(406, "state nested too deeply", nullptr);
    return true;
  };
  return nlohmann::json::parse(text.begin(), text.end(), limitDepth);
}

void PutLE32(uint8_t* out, int32_t value)
{
  const uint32_t v = static_cast<uint32_t>(value);
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}

int32_t GetLE32(const uint8_t* in)
{
  const uint32_t v = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                     (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
  int32_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

// The text of the state whose count starts at `startPos`, where it lies in
// the chunk: the count's bytes up to the first NUL among them. False when
// the count is negative, above the largest state a host hands over (no state
// of this plug-in comes near it, so nothing of such a chunk is parsed), or
// runs past the chunk (then `end` is not set).
bool FramedStateText(const uint8_t* bytes, int64_t size, int startPos, std::string_view& text, int& end)
{
  if (startPos < 0 || size < static_cast<int64_t>(startPos) + 4)
    return false;
  const int32_t n = GetLE32(bytes + startPos);
  if (n < 0 || n > iplug::IPluginBase::kMaxStateChunkBytes || static_cast<int64_t>(startPos) + 4 + n > size)
    return false;
  end = startPos + 4 + n;
  const char* first = reinterpret_cast<const char*>(bytes) + startPos + 4;
  const void* nul = n > 0 ? std::memchr(first, 0, static_cast<size_t>(n)) : nullptr;
  text = std::string_view(first, nul ? static_cast<size_t>(static_cast<const char*>(nul) - first)
                                     : static_cast<size_t>(n));
  return true;
}

// A restore takes "params" when the key is there and not null.
bool HasParams(const nlohmann::json& doc)
{
  return doc.contains("params") && !doc.at("params").is_null();
}

// Reads one speaker filter from a state element; throws a json exception for
// a missing key, a wrong type or a number outside the float range (the
// filters taken before it stay).
void ReadStateFilter(const nlohmann::json& element, EqPoint& point)
{
  point.type = userfiles::ReadIntOrBool(element.at("type"));
  point.freq = userfiles::ReadIntOrBool(element.at("freq"));
  point.q = userfiles::ReadFloatOrBool(element.at("q"));
  point.gain = userfiles::ReadFloatOrBool(element.at("gain"));
  point.enabled = userfiles::ReadBool(element.at("enabled"));
}
} // namespace

bool VirizuZividiz2::IsOwnStateDocument(const nlohmann::json& doc) const
{
  // Every version of this plug-in writes an object with the headphone's
  // name or the parameters by name; another plug-in's document, or a JSON
  // value that merely parses, has neither.
  if (!doc.is_object())
    return false;
  const auto headphones = doc.find("headphones");
  if (headphones != doc.end() && headphones->is_string())
    return true;
  const auto params = doc.find("params");
  if (params == doc.end() || !params->is_array())
    return false;
  for (const nlohmann::json& entry : *params)
  {
    if (!entry.is_object())
      continue;
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string())
      continue;
    const std::string& text = name->get_ref<const std::string&>();
    for (int i = 0; i < kParamCount; ++i)
      if (text == GetParam(i)->GetParamName())
        return true;
  }
  return false;
}

bool VirizuZividiz2::WriteState(iplug::StateChunk& chunk)
{
  try
  {
    std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
    nlohmann::json params = nlohmann::json::array();
    for (int i = 0; i < kParamCount; ++i)
    {
      const iplug::IParam* p = GetParam(i);
      params.push_back({{"name", p->GetParamName()}, {"value", p->Value()}});
    }
    nlohmann::json doc = nlohmann::json::object();
    doc["version"] = kStateVersion;
    doc["params"] = std::move(params);
    doc["headphones"] = mSelectedHeadphone.empty() ? std::string(kNoModelName) : mSelectedHeadphone;
    doc["headphonesImg"] = mHeadphoneImage;

    std::string speaker;
    SpeakerFilters filters{};
    {
      std::lock_guard<std::mutex> lock(mDspMutex);
      speaker = mSelectedSpeaker;
      filters = mPendingSpeaker.filters;
    }
    if (speaker == kNoModelName)
      speaker.clear();
    if (!speaker.empty())
    {
      doc["speakers"] = speaker;
      nlohmann::json eq = nlohmann::json::array();
      for (const EqPoint& f : filters)
        eq.push_back({{"type", f.type},
                      {"freq", f.freq},
                      {"q", static_cast<double>(f.q)},
                      {"gain", static_cast<double>(f.gain)},
                      {"enabled", f.enabled}});
      doc["speakersEQ"] = std::move(eq);
    }

    // A text that is not UTF-8 (none should get here) is written with
    // replacement characters rather than failing the host's save.
    std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A state the hosts' restore would refuse as too large is saved without
    // the headphone's picture (only a hand-edited custom headphone file holds
    // one that large); a restore takes the picture from the headphone's row.
    if (text.size() > static_cast<size_t>(kMaxStateChunkBytes))
    {
      doc["headphonesImg"] = std::string();
      text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (text.size() > static_cast<size_t>(INT32_MAX - 4 - chunk.GetSize()))
      return false;
    const int start = chunk.GetSize();
    const int total = start + 4 + static_cast<int>(text.size());
    chunk.SetSize(total);
    if (chunk.GetSize() != total)
      return false;
    PutLE32(chunk.Bytes() + start, static_cast<int32_t>(text.size()));
    if (!text.empty())
      std::memcpy(chunk.Bytes() + start + 4, text.data(), text.size());
    return chunk.GetSize() > 0;
  }
  catch (...)
  {
    return false; // nothing may unwind into the host's save
  }
}

int VirizuZividiz2::ReadState(const iplug::StateChunk& chunk, int startPos)
{
  try
  {
    std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
    return ReadStateUnguarded(chunk, startPos);
  }
  catch (...)
  {
    return -1;
  }
}

int VirizuZividiz2::ReadStateUnguarded(const iplug::StateChunk& chunk, int startPos)
{
  mLastStateReadComplete = false;
  mRestoredWithoutParams = false;

  // Framing, in 64 bits: a negative count, or one that runs past the chunk,
  // is a chunk this plug-in did not write (-1), never a position to trust.
  std::string_view text;
  int result = -1;
  if (!FramedStateText(chunk.Bytes(), chunk.GetSize(), startPos, text, result))
    return -1;

  // A text that is not this plug-in's state (not JSON, another plug-in's
  // document, zeros) is refused before anything changes.
  nlohmann::json doc;
  try
  {
    doc = ParseStateText(text);
  }
  catch (const nlohmann::json::exception&)
  {
    return -1;
  }
  if (!IsOwnStateDocument(doc))
    return -1;

  // This plug-in's state. An older one may lack fields: what it holds is
  // restored, and a field that is missing or of the wrong type ends the
  // restore there, as the failure rules say.
  // The state does not say which room preset the project played, if any:
  // from here on the room is the state's, so no preset is named (the page's
  // list selects none) until one is loaded or saved.
  {
    std::lock_guard<std::mutex> lock(mDspMutex); // the preset list reads it under this lock
    mSelectedRoomPreset.clear();
  }
  mSelectedHeadphone.clear();
  mHeadphoneImage.clear();
  {
    std::lock_guard<std::mutex> lock(mDspMutex);
    mSelectedSpeaker.clear();
  }

  bool ok = true;
  const bool hasParams = HasParams(doc);
  try
  {
    GetParam(kHeadphoneCorrectionAmount)->Set(100.0);
    if (hasParams)
    {
      const nlohmann::json& params = doc.at("params");
      if (!params.is_array())
        throw nlohmann::json::type_error::create(302, "params is not an array", &params);
      for (const nlohmann::json& f : params)
      {
        const std::string name = f.at("name").get<std::string>();
        for (int i = 0; i < kParamCount; ++i)
        {
          iplug::IParam* p = GetParam(i);
          if (name != p->GetParamName())
            continue;
          const nlohmann::json& value = f.at("value");
          if (!value.is_number())
            throw nlohmann::json::type_error::create(302, "value is not a number", &value);
          p->Set(value.get<double>());
        }
      }
    }
  }
  catch (const nlohmann::json::exception&)
  {
    ok = false;
  }

  // Every hook runs, even after a bad "params", so each parameter's DSP
  // agrees with its value.
  for (int i = 0; i < kParamCount; ++i)
  {
    OnParamValueChangedFrom(i, iplug::kFromRecall, -1);
    OnEditorParamChanged(i, iplug::kFromRecall);
  }

  if (ok)
  {
    try
    {
      mSelectedHeadphone = doc.at("headphones").get<std::string>();
      // Only a PNG data URL is a picture; anything else shows none.
      const std::string image = doc.at("headphonesImg").get<std::string>();
      mHeadphoneImage = IsPngDataUrl(image) ? image : std::string();

      std::lock_guard<std::mutex> lock(mDspMutex);
      if (!doc.contains("speakers"))
      {
        mPendingSpeaker.brand = "None";
        mPendingSpeaker.model = "Flat";
        mPendingSpeaker.preamp = 0.0f;
        for (EqPoint& f : mPendingSpeaker.filters)
        {
          f.enabled = false;
          f.gain = 0.0f;
        }
      }
      else
      {
        const std::string name = doc.at("speakers").get<std::string>();
        const int row = FindSpeakerByFullName(name);
        if (row >= 0)
        {
          const SpeakerModel& known = gSpeakerModels[static_cast<size_t>(row)];
          mPendingSpeaker.brand = known.brand;
          mPendingSpeaker.model = known.model;
          // The level the project was saved with: the state carries no
          // preamp, the table does.
          mPendingSpeaker.preamp = known.preamp;
        }
        else
        {
          const size_t space = name.find(' ');
          mPendingSpeaker.brand = space == std::string::npos ? std::string() : name.substr(0, space);
          mPendingSpeaker.model = space == std::string::npos ? name : name.substr(space + 1);
          // A speaker this list lacks has no preamp here: its bands play at
          // 0 dB, as in a new instance, whatever speaker played before.
          mPendingSpeaker.preamp = 0.0f;
        }
        const nlohmann::json& eq = doc.at("speakersEQ");
        for (size_t k = 0; k < mPendingSpeaker.filters.size(); ++k)
          ReadStateFilter(eq.at(k), mPendingSpeaker.filters[k]);
      }
    }
    catch (const nlohmann::json::exception&)
    {
      ok = false;
    }
  }

  if (ok)
    PushAllParamsToUI();
  else
    StoreCurrentAsPresets(nullptr, 1);
  mLastStateReadComplete = ok;
  mRestoredWithoutParams = ok && !hasParams;

  {
    std::lock_guard<std::mutex> lock(mDspMutex);
    mSelectedSpeaker = mPendingSpeaker.brand + ' ' + mPendingSpeaker.model;
    mSpeakersJsonDirty = true;
    mSpeakerPending.store(true, std::memory_order_release);
  }
  SendAllUIData();
  return result;
}

bool VirizuZividiz2::ReadStateOutline(const uint8_t* bytes, size_t size, bool& hasParams,
                                      std::string& headphone)
{
  hasParams = false;
  headphone.clear();
  try
  {
    std::string_view text;
    int end = 0;
    if (size > static_cast<size_t>(INT32_MAX) ||
        !FramedStateText(bytes, static_cast<int64_t>(size), 0, text, end))
      return false;
    nlohmann::json doc = ParseStateText(text);
    if (!doc.is_object())
      return false;
    hasParams = HasParams(doc);
    const auto named = doc.find("headphones");
    if (named != doc.end() && named->is_string())
      headphone = std::move(named->get_ref<std::string&>());
    return true;
  }
  catch (...)
  {
    hasParams = false;
    headphone.clear();
    return false;
  }
}

void VirizuZividiz2::AfterStateLoaded()
{
  try
  {
    // No band settings in the state: the named headphone's own, as the
    // summary of what plays names it. A name this machine's table lacks
    // keeps the parameters as they are, and is named: what plays is not
    // that headphone's correction.
    if (mRestoredWithoutParams.exchange(false))
    {
      std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
      const int row = SelectedHeadphoneIndex();
      if (row >= 0 || mSelectedHeadphone.empty() || mSelectedHeadphone == kNoModelName)
        SelectHeadphone(row);
      else
        iplug::ConsoleLine(
            "Could not take the headphone %s that the restored state names: no profile of that "
            "name is here, so the parameters stay as they were",
            ShownName(mSelectedHeadphone).c_str());
    }
    RefreshSelectedHeadphone();
  }
  catch (...)
  {
  }
}

void VirizuZividiz2::RefreshSelectedHeadphone()
{
  std::lock_guard<std::recursive_mutex> ui(mUiStateMutex);
  PushAllParamsToUI();
  // The headphone's name, picture and page data come from the table; the
  // parameters stay as they are (edited bands, a changed gain, the values of
  // bands that are off).
  HeadphoneModel model;
  const int row = SelectedHeadphoneIndex();
  if (row >= 0 && gHeadphoneModels.Get(row, model))
    ShowHeadphone(&model);
  else if (mSelectedHeadphone.empty() || mSelectedHeadphone == kNoModelName)
    ShowHeadphone(nullptr);
  // A headphone this machine does not have (a custom headphone whose file
  // is elsewhere) keeps its saved name and picture, so the next save
  // writes them back unchanged.
  SendHeadphoneCurveNow();
  SendAllUIData();
}

SpeakerModel VirizuZividiz2::PendingSpeakerCopy()
{
  std::lock_guard<std::mutex> lock(mDspMutex);
  return mPendingSpeaker;
}
