#pragma once
// What the renderer's audio files hold and how they are named: the sample
// formats (--bits), the containers an output's extension chooses, and the
// 32-bit size limit of WAV and AIFF.
#include <cstdint>
#include <string>
#include <vector>

namespace vzrender
{

enum class SampleFormat
{
  kPcm16,
  kPcm24,
  kPcm32,
  kFloat32
};

// "16", "24", "32", "float": the names --bits takes (in any case).
const char* SampleFormatName(SampleFormat format);
bool ParseSampleFormat(const std::string& text, SampleFormat& out);
// "16-bit", "24-bit", "32-bit", "32-bit float".
const char* SampleFormatDescription(SampleFormat format);

struct AudioData
{
  int sampleRateHz = 0;
  int channels = 0;
  int64_t frames = 0;
  SampleFormat format = SampleFormat::kPcm24;
  std::vector<double> samples; // interleaved, frames * channels
};

// libsndfile's container (SF_FORMAT_WAV, _FLAC, _AIFF) named by the
// extension of `path` (.wav, .flac, .aif/.aiff, in any case); 0 for none.
int ContainerFor(const std::string& path);

// Whether the container `path`'s extension names holds samples of
// `format`: FLAC holds 16 or 24 bits only, WAV and AIFF all four.
bool ContainerHolds(const std::string& path, SampleFormat format);

// True when the extension names a container the writer knows.
bool IsWritableExtension(const std::string& path, std::string& error);

// The largest size a 32-bit chunk size of a WAV or AIFF file gives: the
// RIFF or FORM size, which counts all of the file but its first 8 bytes. A
// WAV file past it is written as RF64 (the same chunks, its sizes in a
// "ds64" chunk after the RIFF header); an AIFF file past it is refused.
constexpr uint64_t kLargestChunkSize = 0xFFFFFFFFu;
uint64_t LargestChunkSize();
// Sets the size LargestChunkSize gives (kLargestChunkSize until then), so
// tests can try the rules past it with small files.
void SetLargestChunkSize(uint64_t bytes);

// Whether a WAV or AIFF file of `bytes` bytes has a RIFF or FORM size its
// 32-bit field can give.
bool SizeFieldsHold(int64_t bytes);

// "4 GiB", "97.7 KiB", "512 bytes".
std::string ByteSizeText(uint64_t bytes);

// ByteSizeText of a size and of a limit it is set against, so that a size
// never reads as the limit it passes: while ByteSizeText gives both alike,
// both with two or three decimals in that unit where that tells them apart
// ("4.000 GiB" and "4.005 GiB"), else in bytes.
void ByteSizeTexts(uint64_t bytes, uint64_t limit, std::string& bytesText, std::string& limitText);

} // namespace vzrender
