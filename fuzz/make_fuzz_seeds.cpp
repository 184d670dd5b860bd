// Writes the seeds of the fuzz targets (fuzz/corpus/<target>/seed-*) and
// their dictionaries (fuzz/<target>.dict), from the product itself: the
// states are what the plug-in's state writer writes after a restore, a
// model choice or a custom headphone message; the preset bank and files
// what the framework writes for the product; the user files what their
// writers write; the renderer's input reader gets the WAV and AIFF layouts
// its tests read, as libsndfile writes them, and the forms they take from a
// pipe; the dictionaries hold every key and known value of the readers, the
// parameter names and the model names of the tables, and the chunk ids of
// the containers. The control bytes that lead each input follow
// FuzzInputs.h.
//
// Run it after a change of a format, of a name or of an input layout:
//   cmake --build --preset asan-ubsan --target make_fuzz_seeds
//   build/asan-ubsan/fuzz/make_fuzz_seeds [fuzz folder, default: the source tree's]
// Seeds are written by name; the other files of a corpus folder (inputs the
// fuzzer found) stay as they are.
#include "CustomHeadphoneFiles.h"
#include "FuzzInputs.h"
#include "FuzzPlugin.h"
#include "HeadphoneTable.h"
#include "PreferencesFile.h"
#include "RoomPresetFiles.h"
#include "SpeakerTable.h"
#include "UserFileIO.h"
#include "VirizuZividiz2.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using Bytes = std::string;
using Tokens = std::vector<std::string>;

std::string gFuzzFolder;
int gWritten = 0;

void WriteFile(const std::string& path, const Bytes& bytes)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
  {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

void Seed(const char* target, const std::string& name, const Bytes& bytes)
{
  mkdir((gFuzzFolder + "/corpus/" + target).c_str(), 0755);
  WriteFile(gFuzzFolder + "/corpus/" + target + "/seed-" + name, bytes);
  ++gWritten;
}

Bytes LE32(int32_t v)
{
  const uint32_t u = static_cast<uint32_t>(v);
  return Bytes{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
               static_cast<char>(u >> 24)};
}

Bytes Control(std::initializer_list<uint8_t> bytes)
{
  return Bytes(bytes.begin(), bytes.end());
}

// The state the plug-in writes now.
Bytes State(VirizuZividiz2& plug)
{
  iplug::StateChunk chunk;
  vzfuzz::Check(plug.WriteState(chunk));
  return Bytes(reinterpret_cast<const char*>(chunk.Bytes()), static_cast<size_t>(chunk.GetSize()));
}

Bytes StateOfDocument(const nlohmann::json& doc)
{
  const std::string text = doc.dump();
  return LE32(static_cast<int32_t>(text.size())) + text;
}

void Restore(VirizuZividiz2& plug, const Bytes& state)
{
  iplug::StateChunk chunk;
  chunk.Append(reinterpret_cast<const uint8_t*>(state.data()), static_cast<int>(state.size()));
  vzfuzz::Check(plug.ReadState(chunk, 0) == chunk.GetSize() && plug.LastStateReadComplete());
  plug.AfterStateLoaded();
}

std::string SpeakerName(int row)
{
  return gSpeakerModels[static_cast<size_t>(row)].FullName();
}

std::string HeadphoneName(int row)
{
  std::string brand, model;
  vzfuzz::Check(gHeadphoneModels.GetName(row, brand, model));
  return brand + " " + model;
}

// The custom headphone document as the page sends it: no brand, no picture,
// a 0 dB preamp and one filter per row of its two tables of five.
std::string PageHeadphoneMessage(const std::string& model)
{
  nlohmann::ordered_json filters = nlohmann::ordered_json::array();
  const double freqs[10] = {31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  for (int i = 0; i < 10; ++i)
    filters.push_back({{"enabled", true},
                       {"type", i == 0 ? 0 : (i == 9 ? 2 : 1)},
                       {"freq", freqs[i]},
                       {"gain", (i % 3) - 1.5},
                       {"q", i == 0 || i == 9 ? 0.7 : 1.41}});
  nlohmann::ordered_json doc = {{"model", model}, {"image", ""}, {"preamp", 0}, {"filters", filters}};
  return doc.dump();
}

// --- The plug-in's states -------------------------------------------------------------------------

struct States
{
  Bytes fresh;           // a new instance: no models
  Bytes speaker;         // a speaker of the table and a room set up
  Bytes headphone;       // a headphone of the table (its picture) and a speaker
  Bytes customSpeaker;   // a speaker the table does not know, with filters of its own
  Bytes customHeadphone; // a headphone from the custom headphone message
  Bytes bare;            // only what a state must hold, and a speaker
  Bytes bareNoSpeaker;   // only what a state must hold
};

States MakeStates(VirizuZividiz2& plug)
{
  States s;
  s.fresh = State(plug);

  plug.SelectSpeaker(3);
  plug.GetParam(kEnableRoomSimulation)->Set(1.0);
  plug.GetParam(kRoomSimulationType)->Set(1.0);
  plug.GetParam(kRoomSize)->Set(2.0);
  plug.GetParam(kRoomAmbience)->Set(35.5);
  plug.GetParam(kListenerPosition)->Set(70.0);
  plug.GetParam(kSpeakerDistanceFromWall)->Set(12.5);
  s.speaker = State(plug);

  plug.SelectHeadphone(7);
  plug.GetParam(kHeadphoneCorrectionAmount)->Set(80.0);
  s.headphone = State(plug);

  nlohmann::json doc = nlohmann::json::parse(s.speaker.substr(4));
  doc["speakers"] = "Studio Monitors Mk2";
  for (size_t k = 0; k < doc["speakersEQ"].size(); ++k)
  {
    nlohmann::json& f = doc["speakersEQ"][k];
    f["type"] = static_cast<int>(k % 3);
    f["freq"] = 40 + 1500 * static_cast<int>(k);
    f["gain"] = -6.0 + static_cast<double>(k);
    f["q"] = 0.5 + 0.25 * static_cast<double>(k);
    f["enabled"] = k % 4 != 3;
  }
  Restore(plug, StateOfDocument(doc));
  s.customSpeaker = State(plug);

  const std::string message = PageHeadphoneMessage("My Cans");
  plug.HandleUIMessage(kSaveCustomHeadphone, -1, static_cast<int>(message.size()), message.data());
  s.customHeadphone = State(plug);

  nlohmann::json bare = nlohmann::json::parse(s.speaker.substr(4));
  bare.erase("params");
  bare.erase("version");
  s.bare = StateOfDocument(bare);
  bare.erase("speakers");
  bare.erase("speakersEQ");
  s.bareNoSpeaker = StateOfDocument(bare);

  Restore(plug, s.fresh);
  return s;
}

void StateSeeds(const States& s)
{
  const Bytes atZero = Control({0, 0});
  Seed("state_chunk_fuzz", "fresh", atZero + s.fresh);
  Seed("state_chunk_fuzz", "speaker", atZero + s.speaker);
  Seed("state_chunk_fuzz", "headphone", atZero + s.headphone);
  Seed("state_chunk_fuzz", "custom-speaker", atZero + s.customSpeaker);
  Seed("state_chunk_fuzz", "custom-headphone", atZero + s.customHeadphone);
  Seed("state_chunk_fuzz", "bare", atZero + s.bare);
  Seed("state_chunk_fuzz", "bare-no-speaker", atZero + s.bareNoSpeaker);
  // Inside a preset bank, after the slot's name and flag; and with the
  // bypass word of a VST3 stream after it.
  const Bytes slot = LE32(4) + "Slot" + Bytes(1, '\1');
  Seed("state_chunk_fuzz", "in-bank-slot",
       Control({static_cast<uint8_t>(slot.size()), 0}) + slot + s.speaker);
  Seed("state_chunk_fuzz", "with-bypass-word", atZero + s.customSpeaker + LE32(1));
}

void Vst3Seeds(const States& s)
{
  namespace v = vzfuzz::vst3state;
  const char* t = "vst3_state_fuzz";
  const Bytes off = LE32(0);
  const Bytes on = LE32(1);
  Seed(t, "fresh", Control({0, 0}) + s.fresh + off);
  Seed(t, "speaker-bypassed", Control({0, 0}) + s.speaker + on);
  Seed(t, "headphone", Control({0, 0}) + s.headphone + off);
  Seed(t, "custom-headphone", Control({0, 0}) + s.customHeadphone + off);
  // Read in pieces of 7 bytes, behind 37 bytes of the host's own and before
  // three more.
  Seed(t, "pieces-host-bytes", Control({3, 37}) + Bytes(37, '\xEE') + s.customSpeaker + off + "\xAB\xCD\xEF");
  // Pieces of 64 bytes; the sixth read fails, part-way through the data.
  Seed(t, "read-fails", Control({static_cast<uint8_t>(4 | (4 << v::kFailShift)), 0}) + s.bare + off);
  // Pieces of 128 bytes, short reads reported as errors, WaveLab reading on.
  Seed(t, "wavelab-short-reads",
       Control({static_cast<uint8_t>(6 | v::kShortReadsFail | v::kWaveLab), 0}) + s.speaker + off);
  Seed(t, "one-byte-reads", Control({1, 0}) + s.bareNoSpeaker + on);
  Seed(t, "no-bypass-word", Control({0, 0}) + s.fresh);
}

void AaxSeeds(const States& s)
{
  namespace a = vzfuzz::aaxchunk;
  const char* t = "aax_chunk_fuzz";
  Seed(t, "fresh", Control({0}) + s.fresh);
  Seed(t, "speaker", Control({0}) + s.speaker);
  Seed(t, "headphone", Control({0}) + s.headphone);
  Seed(t, "custom-speaker", Control({0}) + s.customSpeaker);
  Seed(t, "custom-headphone", Control({0}) + s.customHeadphone);
  Seed(t, "bare", Control({0}) + s.bare);
  Seed(t, "compared-applied",
       Control({static_cast<uint8_t>(a::kCompareFirst | a::kHostApplies)}) + s.speaker);
  Seed(t, "other-id", Control({a::kIdMask}) + s.fresh);
}

// The product's preset bank, program and bank files, its one slot holding
// the speaker state under the name "Mix".
void PresetSeeds(VirizuZividiz2& plug, const States& s)
{
  namespace p = vzfuzz::presetbank;
  const char* t = "preset_bank_fuzz";
  Restore(plug, s.speaker);
  plug.StoreCurrentAsPresets("Mix", 1);
  plug.UpdateCurrentPreset("Mix");

  iplug::StateChunk bank;
  vzfuzz::Check(plug.WritePresetBank(bank));
  Seed(t, "product-bank-chunk",
       Control({p::kBankChunk | p::kProduct}) +
           Bytes(reinterpret_cast<const char*>(bank.Bytes()), static_cast<size_t>(bank.GetSize())));
  iplug::GrowBuffer image(4096);
  vzfuzz::Check(plug.MakeProgramFileImage(image));
  Bytes program(reinterpret_cast<const char*>(image.Bytes()), static_cast<size_t>(image.GetSize()));
  vzfuzz::Check(plug.MakeBankFileImage(image));
  Bytes bankFile(reinterpret_cast<const char*>(image.Bytes()), static_cast<size_t>(image.GetSize()));
  Seed(t, "product-program", Control({p::kProgramImage | p::kProduct}) + program);
  Seed(t, "product-bank", Control({p::kBankImage | p::kProduct}) + bankFile);
  // As files: bit 2 of the length chooses the bank (bytes after a file's
  // chunk are not read).
  while (program.size() & 4)
    program += '\0';
  while (!(bankFile.size() & 4))
    bankFile += '\0';
  Seed(t, "product-program-file", Control({p::kFile | p::kProduct}) + program);
  Seed(t, "product-bank-file", Control({p::kFile | p::kProduct}) + bankFile);
  Restore(plug, s.fresh);
}

// --- User files -------------------------------------------------------------------------------------

// A name with letters outside ASCII.
constexpr const char* kUtf8Name = u8"K\u00fcche \u2013 Raum 2";

Bytes Reader(vzfuzz::UserFileReader reader)
{
  return Bytes(1, static_cast<char>(reader));
}

void UserFileSeeds(const std::string& settingsFolder)
{
  const char* t = "user_files_fuzz";
  std::string text;

  Preferences prefs;
  vzfuzz::Check(SerializePreferences(prefs, text));
  Seed(t, "preferences-default", Reader(vzfuzz::kPreferencesReader) + text);
  prefs.dark = 2;
  SetPreferencesText(prefs.defaultHeadphone, HeadphoneName(5));
  SetPreferencesText(prefs.defaultRoomPreset, "Mix: Big");
  vzfuzz::Check(SerializePreferences(prefs, text));
  Seed(t, "preferences-set", Reader(vzfuzz::kPreferencesReader) + text);
  prefs.dark = 1;
  SetPreferencesText(prefs.defaultHeadphone, VirizuZividiz2::kNoModelName);
  SetPreferencesText(prefs.defaultRoomPreset, kUtf8Name);
  vzfuzz::Check(SerializePreferences(prefs, text));
  Seed(t, "preferences-utf8", Reader(vzfuzz::kPreferencesReader) + text);

  const RoomPresetSettings presets[] = {{35.5, 70.0, 2.0, 1.0, 12.5, SpeakerName(3)},
                                        {0.0, 50.0, 0.0, 0.0, 50.0, VirizuZividiz2::kNoModelName},
                                        {100.0, 0.0, 1.0, 0.0, 100.0, "Studio Monitors Mk2"}};
  for (size_t i = 0; i < std::size(presets); ++i)
  {
    vzfuzz::Check(SerializeRoomPreset(presets[i], text));
    Seed(t, "room-preset-" + std::to_string(i), Reader(vzfuzz::kRoomPresetReader) + text);
  }

  // Custom headphone messages, and the files the plug-in writes for them
  // (each into a folder of its own, so the file is the one the writer named).
  const std::string messages[] = {
      PageHeadphoneMessage("My Cans"),
      R"({"brand":"Studio","model":"Closed Back: 2","image":"data:image/png;base64,iVBORw0KGgo=","preamp":-3.5,)"
      R"("filters":[{"enabled":true,"type":0,"freq":105,"gain":4.5,"q":0.71},)"
      R"({"enabled":false,"type":1,"freq":2000,"gain":-2,"q":1.4},{"enabled":true,"type":2,"freq":10000,"gain":1.5,"q":0.7}]})",
      R"({"model":"No Filters","preamp":-1})",
      R"({"model":"Null Filters","image":"","preamp":0,"filters":null})"};
  for (size_t i = 0; i < std::size(messages); ++i)
  {
    Seed(t, "headphone-message-" + std::to_string(i), Reader(vzfuzz::kHeadphoneMessageReader) + messages[i]);
    nlohmann::json document;
    HeadphoneModel profile;
    vzfuzz::Check(ParseCustomHeadphoneMessage(messages[i], document, profile));
    const std::string folder = settingsFolder + "/headphone-" + std::to_string(i);
    vzfuzz::Check(EnsureUserFolder(folder));
    vzfuzz::Check(WriteCustomHeadphoneFile(folder, document) == HeadphoneFileWrite::kWritten);
    std::vector<std::string> entries;
    vzfuzz::Check(ListFolderEntries(folder, entries) && entries.size() == 1 &&
                  IsCustomHeadphoneFileName(entries[0]));
    vzfuzz::Check(ReadWholeFile(folder + "/" + entries[0], text));
    Seed(t, "headphone-file-" + std::to_string(i), Reader(vzfuzz::kHeadphoneFileReader) + text);
  }

  const char* names[] = {"Mix: Big", "Rock/Pop", "CON",        "50%",   kUtf8Name,
                         " dots. ",  "..",       "Mix%3A Big", "%43ON", "50%25"};
  for (size_t i = 0; i < std::size(names); ++i)
    Seed(t, "name-" + std::to_string(i), Reader(vzfuzz::kFileNameReader) + names[i]);
}

void PageMessageSeeds()
{
  auto tagByte = [](int tag)
  {
    for (size_t i = 0; i < vzfuzz::kPageMessageTagCount; ++i)
      if (vzfuzz::kPageMessageTags[i] == tag)
        return Bytes(1, static_cast<char>(i));
    std::exit(1);
  };
  const char* t = "page_message_fuzz";
  const struct
  {
    const char* name;
    int tag;
    std::string payload;
  } seeds[] = {{"save-custom-headphone", kSaveCustomHeadphone, PageHeadphoneMessage("My Cans")},
               {"save-room-preset", kSaveRoomPreset, "Mix: Big"},
               {"save-room-preset-json", kSaveRoomPreset, "Rock/Pop.json"},
               {"load-room-preset", kLoadRoomPreset, "Mix: Big"},
               {"delete-room-preset", kDeleteRoomPreset, "Mix: Big"},
               {"room-presets-list", kRoomPresetsList, ""},
               {"default-room-preset", kSetDefaultRoomPreset, "Mix: Big"},
               {"default-room-preset-none", kSetDefaultRoomPreset, ""},
               {"default-headphone", kSetDefaultHeadphone, HeadphoneName(5)},
               {"default-headphone-none", kSetDefaultHeadphone, VirizuZividiz2::kNoModelName},
               {"ui-ready", kUIReady, ""},
               {"select-headphone", kSelectHeadphone, "5"},
               {"select-headphone-none", kSelectHeadphone, "-1"},
               {"select-speaker", kSelectSpeaker, "3"},
               {"select-speaker-none", kSelectSpeaker, "-1"},
               {"preferences", kUpdatePreferences, R"({"dark":"2"})"},
               {"resize", kResizeEditor, R"({"x":1000.7,"y":750.2})"}};
  for (const auto& s : seeds)
    Seed(t, s.name, tagByte(s.tag) + s.payload);
}

// --- The renderer's input reader ------------------------------------------------------------------

// 64 frames of a ramp in `format` (libsndfile's), as libsndfile writes the
// file (no PEAK chunk: it holds the time of writing; libsndfile's RF64
// writer adds one to a float file all the same, so none is float).
Bytes SoundFile(const std::string& folder, int format, int channels)
{
  const std::string path = folder + "/seed.audio";
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  vzfuzz::Check(file != nullptr);
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  std::vector<double> ramp(size_t(64) * static_cast<size_t>(channels));
  for (size_t i = 0; i < ramp.size(); ++i)
    ramp[i] = -0.9 + 1.8 * static_cast<double>(i) / static_cast<double>(ramp.size());
  vzfuzz::Check(sf_writef_double(file, ramp.data(), 64) == 64 && sf_close(file) == 0);
  std::string bytes;
  vzfuzz::Check(ReadWholeFile(path, bytes));
  std::remove(path.c_str());
  return bytes;
}

void Put32(Bytes& bytes, size_t at, uint32_t v, bool bigEndian)
{
  for (size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

void StreamReaderSeeds(const std::string& folder)
{
  const char* t = "stream_reader_fuzz";
  const Bytes realTop = Control({0});
  const struct
  {
    const char* name;
    int format;
    int channels;
  } layouts[] = {{"wav-16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
                 {"wav-u8-mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
                 {"wav-double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1},
                 {"wavex-24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2},
                 {"rifx-32", SF_FORMAT_WAV | SF_FORMAT_PCM_32 | SF_ENDIAN_BIG, 2},
                 {"rf64-24", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2},
                 {"aiff-16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2},
                 {"aiff-s8-mono", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1},
                 {"aifc-float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2},
                 {"aifc-little-24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE, 1}};
  for (const auto& layout : layouts)
    Seed(t, layout.name, realTop + SoundFile(folder, layout.format, layout.channels));

  // The forms a WAV and an AIFF take: chunks around the samples (one of odd
  // size, with its pad byte), placeholders for their length, the format
  // after the samples, a stream cut short.
  const Bytes wav = SoundFile(folder, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
  const size_t fmt = wav.find("fmt ", 12), data = wav.find("data", 12);
  const Bytes samples = wav.substr(data + 8);
  const Bytes odd = Bytes("JUNK") + LE32(3) + "abc" + Bytes(1, '\0');
  const Bytes list = Bytes("LIST") + LE32(6) + "INFOab";
  Bytes around = wav.substr(0, data) + odd + wav.substr(data) + list;
  Put32(around, 4, static_cast<uint32_t>(around.size() - 8), false);
  Seed(t, "wav-chunks-around", realTop + around);
  Bytes ones = wav;
  Put32(ones, 4, 0xFFFFFFFFu, false);
  Put32(ones, data + 4, 0xFFFFFFFFu, false);
  Seed(t, "wav-all-ones", realTop + ones);
  Bytes zero = wav;
  Put32(zero, 4, 0, false);
  Put32(zero, data + 4, 0, false);
  Seed(t, "wav-zero", realTop + zero);
  // A length in the band under half the top of 1024 (504 to 511 bytes),
  // then more samples; and one the RIFF size confirms, a chunk after it.
  Bytes band = wav.substr(0, data + 8) + samples + samples;
  Put32(band, data + 4, 508, false);
  Put32(band, 4, static_cast<uint32_t>(data + 8 + 508 - 8), false);
  Seed(t, "wav-band", Control({2}) + band.substr(0, data + 8 + 508) + samples);
  Bytes confirmed = band.substr(0, data + 8 + 508) + list;
  Put32(confirmed, 4, static_cast<uint32_t>(confirmed.size() - 8), false);
  Seed(t, "wav-band-confirmed", Control({2}) + confirmed);
  // A length in the band whose RIFF size counts past it (the file's size),
  // more samples following it: they confirm nothing.
  Bytes formPast = band.substr(0, data + 8 + 508) + samples;
  Put32(formPast, 4, static_cast<uint32_t>(formPast.size() - 8), false);
  Seed(t, "wav-band-form-past", Control({2}) + formPast);
  // Sizes that wrapped past the top of 1024: 1280 bytes of samples whose
  // data and RIFF sizes give 1024 fewer; and the same with a "fact" chunk
  // counting their 320 frames.
  const Bytes fiveTimes = samples + samples + samples + samples + samples;
  Bytes wrapped = wav.substr(0, data + 8) + fiveTimes;
  Put32(wrapped, data + 4, static_cast<uint32_t>(fiveTimes.size() - 1024), false);
  Put32(wrapped, 4, static_cast<uint32_t>(wrapped.size() - 8 - 1024), false);
  Seed(t, "wav-wrapped", Control({2}) + wrapped);
  Bytes counted = wrapped.substr(0, data) + "fact" + LE32(4) + LE32(320) + wrapped.substr(data);
  Put32(counted, 4, static_cast<uint32_t>(counted.size() - 8 - 1024), false);
  Seed(t, "wav-wrapped-fact", Control({2}) + counted);
  Bytes late = wav.substr(0, fmt) + wav.substr(data) + wav.substr(fmt, data - fmt);
  Seed(t, "wav-format-after-samples", realTop + late);
  Seed(t, "wav-cut-short", realTop + wav.substr(0, wav.size() - 101));
  // An RF64 whose "ds64" gives no length.
  Bytes rf64 = SoundFile(folder, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2);
  const size_t ds64 = rf64.find("ds64", 12);
  if (ds64 != Bytes::npos)
  {
    for (size_t i = 0; i < 8; ++i)
      rf64[ds64 + 16 + i] = '\0';
    Seed(t, "rf64-ds64-zero", realTop + rf64);
  }
  // An AIFF whose "COMM" follows its samples, and one whose samples start
  // at an offset in their "SSND".
  const Bytes aiff = SoundFile(folder, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2);
  const size_t comm = aiff.find("COMM", 12), ssnd = aiff.find("SSND", 12);
  if (comm < ssnd)
  {
    Bytes after = aiff.substr(0, comm) + aiff.substr(ssnd) + aiff.substr(comm, ssnd - comm);
    Seed(t, "aiff-comm-after-samples", realTop + after);
    Bytes offset = aiff.substr(0, ssnd + 16) + "abcd" + aiff.substr(ssnd + 16);
    Put32(offset, ssnd + 4, static_cast<uint32_t>(aiff.size() - ssnd - 8 + 4), true);
    Put32(offset, ssnd + 8, 4, true);
    Put32(offset, 4, static_cast<uint32_t>(offset.size() - 8), true);
    Seed(t, "aiff-offset", realTop + offset);
    // Its offset past the end of its "SSND" chunk; and its "SSND" size
    // half of what its "COMM" count and FORM size agree on.
    Bytes offsetPast = aiff;
    Put32(offsetPast, ssnd + 8, static_cast<uint32_t>(aiff.size()), true);
    Seed(t, "aiff-offset-past-chunk", realTop + offsetPast);
    Bytes shortSsnd = aiff;
    Put32(shortSsnd, ssnd + 4, static_cast<uint32_t>(8 + (aiff.size() - ssnd - 16) / 2), true);
    Seed(t, "aiff-short-ssnd", realTop + shortSsnd);
    // Its "SSND" and FORM sizes wrapped past the top of 1024, its "COMM"
    // counting the 320 frames of five times its samples.
    const Bytes aiffSamples = aiff.substr(ssnd + 16, 256);
    Bytes wrappedAiff =
        aiff.substr(0, ssnd + 16) + aiffSamples + aiffSamples + aiffSamples + aiffSamples + aiffSamples;
    Put32(wrappedAiff, comm + 10, 320, true);
    Put32(wrappedAiff, ssnd + 4, 8 + 1280 - 1024, true);
    Put32(wrappedAiff, 4, static_cast<uint32_t>(wrappedAiff.size() - 8 - 1024), true);
    Seed(t, "aiff-wrapped", Control({2}) + wrappedAiff);
  }
  // Two files joined: a WAV, then another WAV, an AIFF or a FLAC; an AIFF,
  // then a WAV; a WAV with a chunk after its samples, then an AIFF; a WAV,
  // then a FLAC behind an ID3 tag.
  const Bytes flac = SoundFile(folder, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2);
  Seed(t, "joined-wav-wav", realTop + wav + wav);
  Seed(t, "joined-wav-aiff", realTop + wav + aiff);
  Seed(t, "joined-wav-flac", realTop + wav + flac);
  Seed(t, "joined-aiff-wav", realTop + aiff + wav);
  Seed(t, "joined-wav-chunk-aiff", realTop + around + aiff);
  Seed(t, "joined-wav-id3-flac", realTop + wav + Bytes("ID3\4\0\0\0\0\0\4", 10) + "abcd" + flac);
  // A length in the band under half the top of 1024 behind a RIFF size of
  // all ones: a stream that ends before it, and more samples after it that
  // open as a chunk would.
  Bytes bandOnes = band.substr(0, data + 8 + 508) + "junk" + LE32(4) + samples;
  Put32(bandOnes, 4, 0xFFFFFFFFu, false);
  Seed(t, "wav-band-form-ones", Control({2}) + bandOnes);
  Seed(t, "wav-band-form-ones-cut", Control({2}) + bandOnes.substr(0, data + 8 + 200));
  // Sizes that wrapped twice past the top of 1024: 2304 bytes of samples
  // whose data size gives 2048 fewer, a "fact" chunk counting their 576
  // frames.
  const Bytes nineTimes = fiveTimes + samples + samples + samples + samples;
  Bytes twice = wav.substr(0, data) + "fact" + LE32(4) + LE32(576) + "data" + LE32(256) + nineTimes;
  Put32(twice, 4, static_cast<uint32_t>(twice.size() - 8 - 2048), false);
  Seed(t, "wav-wrapped-twice-fact", Control({2}) + twice);
}

// --- Dictionaries ----------------------------------------------------------------------------------

std::string Quoted(const std::string& text)
{
  return "\"" + text + "\"";
}

// clang-format off
const Tokens kJsonTokens = {
    "true", "false", "null", "{}", "[]", "\"\"", ":", ",", "{\"", "\"}", "[{", "}]", "},{", "\":", "\":[", "]}",
    "\"\"}", "\\\"", "\\\\", "\\u0000", "\\ud800", "\\udc00", "\\u00e9", std::string(1, '\0')};
const Tokens kNumberTokens = {
    "0", "-1", "0.0", "-0.0", "1", "2", "3", "100", "1000", "0.7", "1.5", "-3.5", "2.6", "-0.5",
    "1e308", "-1e308", "1e309", "3.4028235e38", "3.5e38", "4.9e-324", "1e-400",
    "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
    "9223372036854775807", "9223372036854775808", "18446744073709551616"};
const Tokens kStateKeys = {
    "headphones", "headphonesImg", "params", "name", "value", "speakers", "speakersEQ",
    "enabled", "freq", "gain", "q", "type", "version"};
const Tokens kUserFileKeys = {
    "dark", "defaultHeadphone", "defaultRoomPreset",
    "ambience", "listenerPosition", "roomSize", "simType", "speakerDist", "speakerModel",
    "brand", "model", "image", "preamp", "filters", "enabled", "type", "freq", "gain", "q",
    "x", "y"};
// Words of the host's stream and chunk: the count and the bypass word.
const Tokens kWordTokens = {
    std::string("\0\0\0\0", 4), std::string("\1\0\0\0", 4), "\xFF\xFF\xFF\xFF", std::string("\xFF\xFF\xFF\x7F", 4),
    std::string("\0\0\0\x80", 4), std::string("\0\x10\0\0", 4)};
const Tokens kPresetTokens = {
    "CcnK", "FxCk", "FPCh", "FxBk", "FBCh", "tffp", "zE8Z", std::string("\0\0N%", 4), std::string("\0\0\0\1", 4),
    std::string("\0\0\0\2", 4), std::string("\0\0\1\0", 4), "user preset", "Empty", "empty"};
const Tokens kNameTokens = {
    ".json", ".headphone", "RoomPresets", "Untitled", "Custom",
    "%", "%25", "%2F", "%5C", "%3A", "%2E", "%20", "%C3%A9",
    "/", "\\", ":", "*", "?", "<", ">", "|", ".", "..", "../", " ",
    "CON", "PRN", "AUX", "NUL", "COM1", "LPT9", "con.txt", "COM\xC2\xB9", "LPT\xC2\xB3",
    "\x7F", "\x1B[", "\xC2\x9B", "\xC3\xA9", "\xE2\x80\x93", "\xF0\x9F\x8E\xA7",
    "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xEF\xBB\xBF", "\xFF"};
const Tokens kPictureTokens = {"data:image/png;base64,", "iVBORw0KGgo", "data:image/jpeg;base64,", "javascript:"};
// The containers' chunk ids and kinds, their compression names, and the
// sizes tools write when they cannot know the length.
const Tokens kChunkTokens = {
    "RIFF", "RIFX", "RF64", "BW64", "WAVE", "FORM", "AIFF", "AIFC", "fmt ", "data", "ds64", "fact", "LIST",
    "INFO", "JUNK", "PAD ", "bext", "id3 ", "ID3 ", "PEAK", "cue ", "smpl", "inst", "COMM", "SSND", "FVER",
    "MARK", "INST", "APPL", "ANNO", "NAME", "COMT", "CHAN", "NONE", "sowt", "twos", "fl32", "FL32", "fl64",
    "FL64", "in24", "in32", "raw ", "ulaw", "alaw", "fLaC", "ID3",
    std::string("\1\0", 2), std::string("\3\0", 2), "\xFE\xFF", std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14),
    std::string("\xA2\x80\x51\x40", 4), std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10),
    std::string("\0\0\0\x7F", 4), std::string("\x7F\0\0\0", 4), std::string("\x7F\0\0\x04", 4),
    std::string("\x00\xF0\xFF\x7F", 4), std::string("\xFC\xEF\xFF\x7F", 4), std::string("\x1C\0\0\0", 4)};
// clang-format on

Tokens ModelNames(VirizuZividiz2& plug, bool params)
{
  Tokens names = {VirizuZividiz2::kNoModelName, "2.0.5"};
  for (size_t i = 0; i < gSpeakerModels.size(); ++i)
    names.push_back(SpeakerName(static_cast<int>(i)));
  for (int i = 0; i < 8; ++i)
    names.push_back(HeadphoneName(i));
  if (params)
    for (int i = 0; i < kParamCount; ++i)
      names.push_back(plug.GetParam(i)->GetParamName());
  return names;
}

std::string DictEscape(const std::string& token)
{
  std::string out;
  for (unsigned char c : token)
  {
    if (c == '"' || c == '\\')
      out += std::string("\\") + static_cast<char>(c);
    else if (c >= 0x20 && c < 0x7F)
      out += static_cast<char>(c);
    else
    {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void Dictionary(const char* target, const char* about, std::initializer_list<Tokens> parts,
                std::initializer_list<Tokens> quotedParts)
{
  std::string text = std::string("# ") + target + ": " + about +
                     "\n# Written by fuzz/make_fuzz_seeds.cpp from the product's readers and tables.\n";
  std::vector<std::string> seen;
  auto add = [&](const std::string& token)
  {
    if (token.empty() || token.size() > 64)
      return;
    for (const std::string& s : seen)
      if (s == token)
        return;
    seen.push_back(token);
    text += "\"" + DictEscape(token) + "\"\n";
  };
  for (const Tokens& part : parts)
    for (const std::string& token : part)
      add(token);
  // Keys and names as they stand in a JSON text: quoted, and a key with its
  // colon.
  for (const Tokens& part : quotedParts)
    for (const std::string& token : part)
    {
      add(Quoted(token));
      add(Quoted(token) + ":");
    }
  WriteFile(gFuzzFolder + "/" + target + ".dict", text);
  ++gWritten;
}

void Dictionaries(VirizuZividiz2& plug)
{
  const Tokens stateNames = ModelNames(plug, true);
  const Tokens modelNames = ModelNames(plug, false);
  for (const char* target : {"state_chunk_fuzz", "vst3_state_fuzz", "aax_chunk_fuzz"})
    Dictionary(target, "the state document, its numbers and its framing",
               {kJsonTokens, kNumberTokens, kWordTokens, kPictureTokens}, {kStateKeys, stateNames});
  Dictionary("preset_bank_fuzz", "program and bank files, the bank chunk, and the product's state in them",
             {kPresetTokens, kWordTokens, kJsonTokens, kNumberTokens, kPictureTokens},
             {kStateKeys, stateNames});
  Dictionary("user_files_fuzz", "preferences, room presets, custom headphone files and messages, file names",
             {kJsonTokens, kNumberTokens, kNameTokens, kPictureTokens}, {kUserFileKeys, modelNames});
  Dictionary("stream_reader_fuzz", "WAV and AIFF chunk ids, format words and placeholder sizes",
             {kChunkTokens, kWordTokens}, {});
  Dictionary("page_message_fuzz", "the payloads of the page's messages and the names they carry",
             {kJsonTokens, kNumberTokens, kNameTokens, kPictureTokens, modelNames},
             {kUserFileKeys, modelNames});
}
} // namespace

int main(int argc, char** argv)
{
  gFuzzFolder = argc > 1 ? argv[1] : VZ_SOURCE_DIR "/fuzz";
  mkdir(gFuzzFolder.c_str(), 0755);
  mkdir((gFuzzFolder + "/corpus").c_str(), 0755);
  VirizuZividiz2& plug = vzfuzz::Plugin();
  const States states = MakeStates(plug);
  StateSeeds(states);
  Vst3Seeds(states);
  AaxSeeds(states);
  PresetSeeds(plug, states);
  UserFileSeeds(vzfuzz::TheSandbox().settings);
  PageMessageSeeds();
  StreamReaderSeeds(vzfuzz::TheSandbox().settings);
  Dictionaries(plug);
  std::printf("make_fuzz_seeds: wrote %d files under %s\n", gWritten, gFuzzFolder.c_str());
  return 0;
}
