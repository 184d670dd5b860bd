#pragma once
// The records in which correction profiles travel through the plug-in: one
// filter point (EqPoint), a headphone profile (HeadphoneModel) and a speaker
// profile (SpeakerModel). They are plain values: copying copies every field,
// the texts included, and destroying a record releases its texts.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

// Kind of an EqPoint. The plug-in realises a low shelf as the band shape
// "LS Reso", a peak as "Bell" and a high shelf as "HS Reso."; any other value
// leaves the band's shape alone.
enum EqPointType : int32_t
{
  kEqPointLowShelf = 0,
  kEqPointPeak = 1,
  kEqPointHighShelf = 2,
};

constexpr int kHeadphoneFilterCount = 10;
constexpr int kSpeakerFilterCount = 12;
constexpr int kBuiltInHeadphoneCount = 333;
constexpr int kBuiltInSpeakerCount = 20;

// One filter of a correction profile. The field order and widths are those
// of the stored and exchanged forms (JSON keys "enabled", "type", "freq",
// "gain", "q"). A default point is the one a custom profile gets for a
// missing entry: off, low shelf, 1000 Hz, 0 dB, Q 1.
struct EqPoint
{
  bool enabled = false;
  int32_t type = kEqPointLowShelf; // an EqPointType value, kept as stored
  int32_t freq = 1000;             // Hz: shelf corner or peak centre
  float gain = 0.0f;               // dB
  float q = 1.0f;
};

using HeadphoneFilters = std::array<EqPoint, kHeadphoneFilterCount>;
using SpeakerFilters = std::array<EqPoint, kSpeakerFilterCount>;

// The profile of one headphone model. `image` is a complete PNG data URL
// ("data:image/png;base64,...") or empty for a custom model without picture.
// Filter k drives band k of the headphone-correction equaliser.
struct HeadphoneModel
{
  // A fresh record has three empty texts, a 0 dB preamp and every filter the
  // default point; callers set all of them before the record is used.

  // Brand, one space, model: the name by which the state, the preferences and
  // the page refer to the model.
  std::string FullName() const { return brand + ' ' + model; }
  // True when brand + ' ' + model equals `fullName`, without building the text.
  bool HasFullName(const std::string& fullName) const;

  std::string brand;
  std::string model;
  std::string image;
  float preamp = 0.0f; // dB
  HeadphoneFilters filters{};
};

// The profile of one speaker model: a preamp and twelve filters, filter k
// driving band k of the speaker equaliser. It has no picture.
struct SpeakerModel
{
  SpeakerModel() = default;
  SpeakerModel(std::string brandText, std::string modelText, float preampDb, const SpeakerFilters& points)
      : brand(std::move(brandText)), model(std::move(modelText)), preamp(preampDb), filters(points)
  {
  }

  std::string FullName() const { return brand + ' ' + model; }
  bool HasFullName(const std::string& fullName) const;

  std::string brand;
  std::string model;
  float preamp = 0.0f; // dB
  SpeakerFilters filters{};
};

// Shared by both records: does brand + ' ' + model equal fullName?
bool FullNameEquals(const std::string& brand, const std::string& model, const std::string& fullName);
