#pragma once
// The input layouts of the fuzz targets: what the leading control bytes of
// an input choose. The targets read their inputs by these, and the seed
// writer (make_fuzz_seeds.cpp) builds its seeds by them, so both stay in
// step.
#include "MessageTags.h"

#include <cstddef>
#include <cstdint>

namespace vzfuzz
{
// state_chunk_fuzz: two bytes of start position (little-endian, signed),
// then the chunk.
constexpr size_t kStateStartBytes = 2;

// user_files_fuzz: the first byte, modulo kUserFileReaders, chooses the
// reader of the text that follows.
enum UserFileReader : uint8_t
{
  kPreferencesReader,
  kRoomPresetReader,
  kHeadphoneFileReader,
  kHeadphoneMessageReader,
  kFileNameReader,
  kUserFileReaders
};

// page_message_fuzz: the first byte, modulo the count, chooses the tag; the
// payload follows.
constexpr int kPageMessageTags[] = {kSaveCustomHeadphone,
                                    kSaveRoomPreset,
                                    kLoadRoomPreset,
                                    kDeleteRoomPreset,
                                    kRoomPresetsList,
                                    kSetDefaultRoomPreset,
                                    kSetDefaultHeadphone,
                                    kUIReady,
                                    kSelectHeadphone,
                                    kSelectSpeaker,
                                    kUpdatePreferences,
                                    kResizeEditor,
                                    0,
                                    -1,
                                    5,
                                    1000};
constexpr size_t kPageMessageTagCount = sizeof(kPageMessageTags) / sizeof(kPageMessageTags[0]);

// preset_bank_fuzz: one control byte, then the data.
namespace presetbank
{
constexpr uint8_t kKindMask = 3;     // what the data is:
constexpr uint8_t kBankChunk = 0;    //   a preset bank chunk (ReadPresetBank)
constexpr uint8_t kProgramImage = 1; //   a program file image
constexpr uint8_t kBankImage = 2;    //   a bank file image
constexpr uint8_t kFile = 3;         //   a program or bank file on disk (bit 2 of the data length: bank)
constexpr uint8_t kStoresChunks = 4; // the test plug-in stores state chunks
constexpr int kSlotsShift = 3;       // bits 3-4: the test plug-in's preset slots - 1
constexpr uint8_t kHostile = 32;     // the test plug-in's state reader trusts a length in the data
constexpr uint8_t kProduct = 64;     // the product's plug-in instead of the test plug-in
} // namespace presetbank

// vst3_state_fuzz: two control bytes, then the host's stream: the host's
// own bytes, the plug-in's data, and whatever the host keeps after it.
namespace vst3state
{
constexpr size_t kControlBytes = 2;
// Byte 0, bits 0-2: the most a read delivers (0: all that is asked).
constexpr int32_t kReadPieces[8] = {0, 1, 3, 7, 64, 127, 128, 4096};
// Byte 0, bits 3-5: the read that fails (reports an error, delivers nothing);
// 0: none.
constexpr int kFailShift = 3;
constexpr int32_t kFailingRead[8] = {-1, 0, 1, 2, 5, 10, 20, 40};
constexpr uint8_t kShortReadsFail = 64; // a read that delivers less than asked reports an error
constexpr uint8_t kWaveLab = 128;       // the instance whose host is WaveLab (reads on after errors)
// Byte 1: the count of the host's own bytes before the plug-in's data.
} // namespace vst3state

// stream_reader_fuzz: one control byte, then the input's bytes. Its low
// three bits choose the top of a 32-bit size field as the reader sees it
// (SetSizeFieldTop), so that small inputs meet the placeholder bands.
namespace streamreader
{
constexpr size_t kControlBytes = 1;
constexpr uint64_t kSizeFieldTops[8] = {uint64_t(1) << 32, 256, 1024, 4096, 16384, 65536, 1 << 20, 1 << 24};
// The most bytes of an input: all of them fit in a pipe before it is read.
constexpr size_t kLargestInput = 60000;
} // namespace streamreader

// aax_chunk_fuzz: one control byte, then the chunk's data.
namespace aaxchunk
{
constexpr uint8_t kIdMask = 3;       // 3: a chunk id other than the plug-in's; else the plug-in's
constexpr uint8_t kCompareFirst = 4; // CompareActiveChunk with the record before SetChunk
constexpr uint8_t kHostApplies = 8;  // the host then answers the value requests the restore posted
} // namespace aaxchunk
} // namespace vzfuzz
