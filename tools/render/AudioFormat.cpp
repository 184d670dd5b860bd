/*
 * Names the sample formats for --bits and the summary, maps an output path's extension to a
 * libsndfile container and checks which formats that container holds, and formats byte counts for
 * messages. One name table backs naming, describing and parsing alike. A process-wide limit for
 * the 32-bit RIFF or FORM size is kept in an atomic: SetLargestChunkSize changes it, and
 * LargestChunkSize and SizeFieldsHold read it.
 */
#include "AudioFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace vzrender
{
namespace
{

// A dot counts only after the last slash, so "dir.v/file" gives "" rather than "v/file"; "a.WAV"
// gives "wav", and a trailing dot gives "".
std::string LowerExtension(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return std::string();
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

struct FormatNames
{
  SampleFormat format;
  const char* name;        // as --bits takes it
  const char* description; // as the summary says it
};
// A format missing from this table names and describes as "?" and cannot be parsed.
constexpr FormatNames kFormatNames[] = {{SampleFormat::kPcm16, "16", "16-bit"},
                                        {SampleFormat::kPcm24, "24", "24-bit"},
                                        {SampleFormat::kPcm32, "32", "32-bit"},
                                        {SampleFormat::kFloat32, "float", "32-bit float"}};

// Relaxed order suffices, as only the value itself is read and no other memory depends on it.
std::atomic<uint64_t> gLargestChunkSize{kLargestChunkSize};

} // namespace

const char* SampleFormatName(SampleFormat format)
{
  for (const FormatNames& f : kFormatNames)
    if (f.format == format)
      return f.name;
  return "?";
}

const char* SampleFormatDescription(SampleFormat format)
{
  for (const FormatNames& f : kFormatNames)
    if (f.format == format)
      return f.description;
  return "?";
}

bool ParseSampleFormat(const std::string& given, SampleFormat& out)
{
  std::string text = given;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // Case is folded first, so "FLOAT" and "F32" parse too; "f32" is taken only as input, and
  // SampleFormatName still gives "float". On no match `out` is left unchanged.
  if (text == "f32")
    text = "float";
  for (const FormatNames& f : kFormatNames)
    if (text == f.name)
    {
      out = f.format;
      return true;
    }
  return false;
}

uint64_t LargestChunkSize()
{
  return gLargestChunkSize.load(std::memory_order_relaxed);
}

void SetLargestChunkSize(uint64_t bytes)
{
  gLargestChunkSize.store(bytes, std::memory_order_relaxed);
}

bool IsWritableExtension(const std::string& path, std::string& error)
{
  if (ContainerFor(path) != 0)
    return true;
  error = "cannot tell the output format from '" + path + "' (use .wav, .flac, .aif or .aiff)";
  return false;
}

int ContainerFor(const std::string& path)
{
  const std::string ext = LowerExtension(path);
  if (ext == "wav")
    return SF_FORMAT_WAV;
  if (ext == "flac")
    return SF_FORMAT_FLAC;
  if (ext == "aif" || ext == "aiff")
    return SF_FORMAT_AIFF;
  return 0;
}

bool ContainerHolds(const std::string& path, SampleFormat format)
{
  // Any path that is not FLAC, an unknown extension included, counts as holding every format;
  // IsWritableExtension is what refuses unknown ones.
  return ContainerFor(path) != SF_FORMAT_FLAC || format == SampleFormat::kPcm16 ||
         format == SampleFormat::kPcm24;
}

bool SizeFieldsHold(int64_t bytes)
{
  // Example: with the limit at 0xFFFFFFFF, a file of 4294967303 bytes gives exactly the limit and
  // holds, while one byte more does not. Sizes under 8 are taken to fit, which also keeps bytes -
  // 8 from going negative.
  return bytes < 8 || static_cast<uint64_t>(bytes - 8) <= gLargestChunkSize.load(std::memory_order_relaxed);
}

namespace
{

const char* const kByteUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};

// The unit ByteSizeText gives `bytes` in (an index of kByteUnits), and the
// value in it.
size_t ByteUnit(uint64_t bytes, double& value)
{
  value = static_cast<double>(bytes);
  size_t unit = 0;
  // 1023.96 KiB reads as 1 MiB, not 1024 KiB.
  while (std::round(value * 10.0) / 10.0 >= 1024.0 && unit + 1 < std::size(kByteUnits))
  {
    value /= 1024.0;
    ++unit;
  }
  return unit;
}

std::string FixedText(double value, int decimals, size_t unit)
{
  char text[48];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, kByteUnits[unit]);
  return text;
}

} // namespace

std::string ByteSizeText(uint64_t bytes)
{
  if (bytes == 1)
    return "1 byte";
  double value = 0.0;
  const size_t unit = ByteUnit(bytes, value);
  // Example: 1536000 bytes is 1500 KiB, which is past 1024, so it becomes 1.46 MiB, rounded to
  // "1.5 MiB"; 1048576 bytes rounds to a whole 1.0 and prints with no decimals as "1 MiB".
  const double tenths = std::round(value * 10.0) / 10.0;
  return FixedText(tenths, tenths == std::floor(tenths) ? 0 : 1, unit);
}

void ByteSizeTexts(uint64_t bytes, uint64_t limit, std::string& bytesText, std::string& limitText)
{
  bytesText = ByteSizeText(bytes);
  limitText = ByteSizeText(limit);
  if (bytesText != limitText || bytes == limit)
    return;
  // Equal texts share their unit: two or three decimals where they tell
  // the two apart ("4.005 GiB"), else every byte.
  double value = 0.0;
  const size_t unit = ByteUnit(bytes, value);
  const double scale = std::pow(1024.0, static_cast<double>(unit));
  // In the bytes unit no decimals are tried, since equal whole counts already returned above.
  for (int decimals = 2; decimals <= 3 && unit > 0; ++decimals)
  {
    bytesText = FixedText(static_cast<double>(bytes) / scale, decimals, unit);
    limitText = FixedText(static_cast<double>(limit) / scale, decimals, unit);
    if (bytesText != limitText)
      return;
  }
  // Sizes even three decimals cannot tell apart fall back to exact byte counts.
  bytesText = std::to_string(bytes) + " bytes";
  limitText = std::to_string(limit) + " bytes";
}

} // namespace vzrender
