#pragma once
// Shared by the checks of the plug-in modules as hosts load them (the VST3
// bundle and the AAX module), natively and in the Windows build under Wine.
//
// The native build renders the references: it drives its own modules in the
// host order and writes their output and the states it used to the
// reference folder. The Windows build drives the Windows DLLs in the same
// order, reads those files and compares. So the two builds run the same
// source, the same host steps, the same input and the same states.
//
// Header only: the hosts link neither the plug-in nor the framework.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <process.h>
#else
#include "Utf8Fs.h"

#include <unistd.h>
#endif

namespace vzdeliver
{

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kFrames = 44100 + 300; // one second, ending with a short block

// How far a Windows render may stray from the Linux render of the same
// input, state and host steps (the README states the same figures): no
// sample by more than kWindowsBound (full scale 1.0), and at most one
// sample in kWindowsDifferingShare differing at all. The two builds' math
// libraries round some results of sin, cos, exp, pow and the like one or
// two steps apart, so a few 64-bit results differ in their last bits and,
// rounded to the host's 32-bit samples, land one float step apart; a
// filter or a room that changed would move most samples.
constexpr double kWindowsBound = 1e-6;
constexpr size_t kWindowsDifferingShare = 100;

// The two settings the checks render: a headphone profile, a speaker and one
// of the rooms. The native check makes each state with the renderer.
struct RenderCase
{
  const char* name; // file names: state-<name>.bin, <name>.f32
  const char* renderArgs;
};
inline void PrintTo(const RenderCase& c, std::ostream* os)
{
  *os << c.name;
}
inline const std::vector<RenderCase>& RenderCases()
{
  static const std::vector<RenderCase> cases{
      {"simple", "--headphone 'Sennheiser HD 600' --speaker 'Yamaha NS10' --room simple --room-size medium"},
      {"advanced", "--headphone 'Sennheiser HD 600' --speaker 'Yamaha NS10' --room advanced --room-size medium"},
  };
  return cases;
}

// The test signal, interleaved stereo: a saw tone on each side and noise,
// made from integers and exact divisions only, so every compiler and
// library makes the same samples.
inline std::vector<float> TestSignal()
{
  std::vector<float> s(static_cast<size_t>(kFrames) * 2);
  uint32_t seed = 20240611u;
  for (int i = 0; i < kFrames; ++i)
  {
    seed = seed * 1664525u + 1013904223u;
    const double noise = static_cast<double>(seed >> 8) / 16777216.0 - 0.5; // [-0.5, 0.5)
    const double sawL = static_cast<double>((static_cast<int64_t>(i) * 220) % kRate) / kRate - 0.5;
    const double sawR = static_cast<double>((static_cast<int64_t>(i) * 3100) % kRate) / kRate - 0.5;
    s[static_cast<size_t>(i) * 2] = static_cast<float>(0.5 * sawL + 0.2 * noise);
    s[static_cast<size_t>(i) * 2 + 1] = static_cast<float>(0.4 * sawR - 0.15 * noise);
  }
  return s;
}

// --- Paths ---------------------------------------------------------------------------------------

// A path as this build's file functions take it: UTF-8 text in, and under
// Wine a Unix path of the build machine reached through drive Z:.
inline std::filesystem::path LocalPath(const std::string& utf8)
{
#if defined(_WIN32)
  std::string p = utf8;
  if (!p.empty() && p[0] == '/')
    p = "Z:" + p;
  for (char& c : p)
    if (c == '/')
      c = '\\';
  return std::filesystem::u8path(p);
#else
  return std::filesystem::u8path(utf8);
#endif
}

inline std::string Utf8(const std::filesystem::path& p)
{
  return p.u8string();
}

// A fresh folder whose name is not plain ASCII (Latin letters with marks,
// and CJK), removed with everything in it when the object goes.
class UnicodeFolder
{
public:
  UnicodeFolder()
  {
    std::error_code ec;
#if defined(_WIN32)
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    const int pid = _getpid();
#else
    const std::filesystem::path base = vztest::TempFolderBase();
    const int pid = static_cast<int>(getpid());
#endif
    mPath = base / std::filesystem::u8path("VZ Prüfung Ünïcødé 音響 " + std::to_string(pid));
    std::filesystem::remove_all(mPath, ec);
    std::filesystem::create_directories(mPath, ec);
  }
  ~UnicodeFolder()
  {
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
  }
  UnicodeFolder(const UnicodeFolder&) = delete;
  UnicodeFolder& operator=(const UnicodeFolder&) = delete;
  const std::filesystem::path& path() const
  {
    return mPath;
  }

private:
  std::filesystem::path mPath;
};

// Copies a file into folder/relative (folders made on the way); true when
// the copy is there.
inline bool CopyInto(const std::filesystem::path& file, const std::filesystem::path& folder,
                     const std::filesystem::path& relative)
{
  std::error_code ec;
  const std::filesystem::path target = folder / relative;
  std::filesystem::create_directories(target.parent_path(), ec);
  std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec && std::filesystem::exists(target);
}

// --- Files ---------------------------------------------------------------------------------------

inline bool ReadBytes(const std::filesystem::path& path, std::vector<uint8_t>& out)
{
  std::ifstream f(path, std::ios::binary);
  if (!f)
    return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

inline bool WriteBytes(const std::filesystem::path& path, const void* data, size_t size)
{
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(f);
}

// Raw little-endian 32-bit float samples (both builds are little-endian).
inline bool ReadSamples(const std::filesystem::path& path, std::vector<float>& out)
{
  std::vector<uint8_t> bytes;
  if (!ReadBytes(path, bytes) || bytes.size() % 4 != 0)
    return false;
  out.resize(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return true;
}

inline bool WriteSamples(const std::filesystem::path& path, const std::vector<float>& samples)
{
  return WriteBytes(path, samples.data(), samples.size() * sizeof(float));
}

// A 32-bit float stereo WAV file (the renderer's input).
inline bool WriteFloatWav(const std::filesystem::path& path, const std::vector<float>& interleaved)
{
  std::vector<uint8_t> b;
  auto put = [&b](uint32_t v)
  {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto text = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
  const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 4);
  text("RIFF");
  put(36 + dataBytes);
  text("WAVE");
  text("fmt ");
  put(16);
  put(3 | 2u << 16); // IEEE float, 2 channels
  put(kRate);
  put(kRate * 8);
  put(8 | 32u << 16);
  text("data");
  put(dataBytes);
  const size_t header = b.size();
  b.resize(header + dataBytes);
  std::memcpy(b.data() + header, interleaved.data(), dataBytes);
  return WriteBytes(path, b.data(), b.size());
}

// --- States ------------------------------------------------------------------------------------------

// The JSON document of a state chunk (after its byte count; a VST3
// component state's bypass word after it is left alone); null when the
// chunk does not hold one.
inline nlohmann::json StateJson(const std::vector<uint8_t>& chunk)
{
  if (chunk.size() < 4)
    return nlohmann::json();
  const uint32_t n =
      uint32_t(chunk[0]) | uint32_t(chunk[1]) << 8 | uint32_t(chunk[2]) << 16 | uint32_t(chunk[3]) << 24;
  if (n > chunk.size() - 4)
    return nlohmann::json();
  return nlohmann::json::parse(chunk.begin() + 4, chunk.begin() + 4 + n, nullptr, false);
}

// The state chunk of a case, <referenceFolder>/state-<name>.bin. The native
// build makes it first with the command-line renderer (renderTool) from the
// case's options (headphone and speaker through the page's own messages),
// using `scratch` for its input and settings; the Windows build
// (renderTool null) reads what the native build made. Empty when missing.
inline std::vector<uint8_t> CaseChunk(const RenderCase& c, const std::filesystem::path& scratch,
                                      const std::filesystem::path& referenceFolder, const char* renderTool)
{
  const std::filesystem::path state = referenceFolder / ("state-" + std::string(c.name) + ".bin");
  if (renderTool)
  {
    const std::filesystem::path wav = scratch / "short.wav";
    std::vector<float> shortSignal = TestSignal();
    shortSignal.resize(256 * 2);
    WriteFloatWav(wav, shortSignal);
    std::error_code ec;
    std::filesystem::create_directories(referenceFolder, ec);
    const std::string command =
        std::string(renderTool) + " --quiet --tail 0 --bits float --settings-folder '" +
        Utf8(scratch / "settings") + "' " + c.renderArgs + " --state-out '" + Utf8(state) + "' '" +
        Utf8(wav) + "' '" + Utf8(scratch / "short-out.wav") + "'";
    if (std::system(command.c_str()) != 0)
      return {};
  }
  std::vector<uint8_t> bytes;
  ReadBytes(state, bytes);
  return bytes;
}

// The state chunk of a case for a check that loads a module copied into
// `folder`. The native build makes it with the renderer (VZ_RENDER_TOOL, set
// by the build) and gives the module a fresh, empty settings folder inside
// `folder`, which it finds through the environment; the Windows build reads
// what the native build made.
inline std::vector<uint8_t> CheckChunk(const RenderCase& c, const std::filesystem::path& folder,
                                       const std::filesystem::path& referenceFolder)
{
#if defined(_WIN32)
  return CaseChunk(c, folder, referenceFolder, nullptr);
#else
  setenv("XDG_DATA_HOME", Utf8(folder / "data").c_str(), 1);
  return CaseChunk(c, folder, referenceFolder, VZ_RENDER_TOOL);
#endif
}

// --- Host timing -----------------------------------------------------------------------------------

// The checks process as an export does, offline (the VST3 process mode, the
// AAX offline notification): a block with the ray-traced room waits for the
// trace of the room's settings, and the same room always traces the same. So
// a restored instance plays what the first played, sample for sample, and the
// Windows build what the Linux build played, however the host's steps are
// timed on a loaded machine: nothing to wait for between steps, no retry.

// --- Comparison --------------------------------------------------------------------------------------

struct Difference
{
  double maxAbs = 0.0;  // largest |a - b|
  size_t at = 0;        // where (interleaved index)
  size_t above = 0;     // samples differing by more than the bound
  size_t differing = 0; // samples not bit-equal
  bool sizesMatch = true;
};

inline Difference Compare(const std::vector<float>& a, const std::vector<float>& b, double bound)
{
  Difference d;
  d.sizesMatch = a.size() == b.size();
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
  {
    const double diff = std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i]));
    if (!(diff <= d.maxAbs))
    {
      d.maxAbs = diff;
      d.at = i;
    }
    if (a[i] != b[i])
      ++d.differing;
    if (!(diff <= bound))
      ++d.above;
  }
  return d;
}

// A Windows render against the Linux render: within both bounds.
inline bool WithinWindowsBounds(const Difference& d, size_t samples)
{
  return d.sizesMatch && d.above == 0 && d.differing <= samples / kWindowsDifferingShare;
}

// One line on how a Windows render compares, and the render kept in the
// test's working folder (deliverable-windows/<format>/<case>.f32) for a
// look at the differences.
inline std::string ReportWindowsRender(const char* format, const char* caseName, const Difference& d,
                                       const std::vector<float>& render)
{
  WriteSamples(std::filesystem::path("deliverable-windows") / format / (std::string(caseName) + ".f32"),
               render);
  char line[256];
  std::snprintf(
      line, sizeof line,
      "%s %s: %zu of %zu samples differ from the Linux render, the largest by %.3g (frame %zu, channel %zu)",
      format, caseName, d.differing, render.size(), d.maxAbs, d.at / 2, d.at % 2);
  return line;
}

// The Linux build's render of a case, in the reference folder: the native
// build writes it, the Windows build reads it and holds its own render to it.
class LinuxRender
{
public:
  LinuxRender(const std::filesystem::path& referenceFolder, const char* caseName)
      : mCase(caseName), mPath(referenceFolder / (std::string(caseName) + ".f32"))
  {
#if defined(_WIN32)
    mFound = ReadSamples(mPath, mSamples);
#endif
  }

  // False in the Windows build when the native build has not written it.
  bool Found() const { return mFound; }

  // What a Windows render is compared with; null in the native build.
  const std::vector<float>* Samples() const
  {
#if defined(_WIN32)
    return &mSamples;
#else
    return nullptr;
#endif
  }

  // The native build writes `render` as the reference; the Windows build
  // prints how `render` compared (`againstLinux`) and checks the bounds.
  // False with `report` saying why.
  bool Settle(const char* format, const Difference& againstLinux, const std::vector<float>& render,
              std::string& report) const
  {
#if defined(_WIN32)
    report = ReportWindowsRender(format, mCase.c_str(), againstLinux, render);
    std::printf("%s\n", report.c_str());
    return WithinWindowsBounds(againstLinux, render.size());
#else
    (void)format;
    (void)againstLinux;
    report = "cannot write " + Utf8(mPath);
    return WriteSamples(mPath, render);
#endif
  }

private:
  std::string mCase;
  std::filesystem::path mPath;
  bool mFound = true;
  std::vector<float> mSamples;
};

// What rendering a case came to: the restored instance against the first
// (they must be bit-equal) and, in the Windows build, the first against the
// Linux render.
struct CaseRenders
{
  Difference same;
  Difference againstLinux;
};

// Renders a case once: `render` (true when the host steps went through)
// renders a first instance and a restored one into the two outputs, which
// are then compared with each other and, in the Windows build, the first
// with `linuxRender` (null in the native build). False when `render` failed.
template <class Render>
bool RenderFirstAndRestored(const std::vector<float>* linuxRender, const std::vector<float>& first,
                            const std::vector<float>& restored, CaseRenders& result, Render render)
{
  if (!render())
    return false;
  result.same = Compare(restored, first, 0.0);
  if (linuxRender)
    result.againstLinux = Compare(first, *linuxRender, kWindowsBound);
  return true;
}

inline double Peak(const std::vector<float>& s)
{
  double peak = 0.0;
  for (float v : s)
    peak = std::max(peak, std::fabs(static_cast<double>(v)));
  return peak;
}

inline bool AllFinite(const std::vector<float>& s)
{
  return std::all_of(s.begin(), s.end(), [](float v) { return std::isfinite(v); });
}

} // namespace vzdeliver
