// The AAX render equals the headless binding's: one state (a chosen
// headphone and speaker, the simple room, changed parameters) is restored
// into a fresh AAX instance and given to the command-line renderer, which
// runs the plug-in on the headless binding; the same input rendered in the
// same blocks gives the same samples, bit for bit.
#include "AAXProductHost.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

using namespace aaxtest;

namespace
{
constexpr int kRate = 44100;         // not the framework's default rate
constexpr int kFrames = 44100 + 300; // ends with a short block
constexpr int kBlock = 512;

void Put32(std::ofstream& f, uint32_t v)
{
  for (int i = 0; i < 4; ++i)
    f.put(static_cast<char>(v >> (8 * i)));
}

// A 32-bit float stereo WAV file.
void WriteFloatWav(const std::string& path, const std::vector<float>& interleaved)
{
  std::ofstream f(path, std::ios::binary);
  const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * 4);
  f.write("RIFF", 4);
  Put32(f, 36 + dataBytes);
  f.write("WAVEfmt ", 8);
  Put32(f, 16);
  Put32(f, 3 | 2u << 16); // IEEE float, 2 channels
  Put32(f, kRate);
  Put32(f, kRate * 8);
  Put32(f, 8 | 32u << 16); // block align 8, 32 bits
  f.write("data", 4);
  Put32(f, dataBytes);
  f.write(reinterpret_cast<const char*>(interleaved.data()), static_cast<std::streamsize>(dataBytes));
}

uint32_t Get32(const std::vector<char>& b, size_t at)
{
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= uint32_t(uint8_t(b[at + static_cast<size_t>(i)])) << (8 * i);
  return v;
}

// The samples of a 32-bit float WAV file (any chunks around "data").
std::vector<float> ReadFloatWav(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<float> samples;
  if (b.size() < 12 || std::string(b.data(), 4) != "RIFF")
    return samples;
  for (size_t at = 12; at + 8 <= b.size();)
  {
    const std::string id(b.data() + at, 4);
    const uint32_t size = Get32(b, at + 4);
    if (id == "fmt ")
    {
      EXPECT_EQ(Get32(b, at + 8) & 0xFFFF, 3u) << "not float samples";
    }
    if (id == "data")
    {
      samples.resize(std::min<size_t>(size, b.size() - at - 8) / 4);
      std::memcpy(samples.data(), b.data() + at + 8, samples.size() * 4);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

std::string Quote(const std::string& s)
{
  return "'" + s + "'";
}
} // namespace

TEST(AAXHeadlessEquality, SameStateSameInputSameSamples)
{
  vztest::SandboxFolder scratch;
  ASSERT_FALSE(scratch.path().empty());

  // The state: parameters from the host, models from the plug-in's own
  // selection calls.
  ProductHost source(kRate);
  auto set = [&source](int index, double normalized)
  {
    source.effect->UpdateParameterNormalizedValue(std::to_string(index + 1).c_str(), normalized,
                                                  AAX_eUpdateSource_Parameter);
  };
  source.product->SelectHeadphone(12);
  source.product->SelectSpeaker(3);
  set(kHeadphoneGain, 0.65);
  set(kRoomSize, 0.5);
  set(kRoomAmbience, 0.6);
  set(kListenerPosition, 0.55);
  set(EqParamIndex(2, kEqGain), 0.3);
  const std::vector<uint8_t> state = ReadChunk(*source.effect);
  {
    std::ofstream f(scratch / "state.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
  }

  // The input: noise and two tones, different on each side.
  std::vector<float> input(static_cast<size_t>(kFrames) * 2);
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
  for (int i = 0; i < kFrames; ++i)
  {
    input[size_t(i) * 2] = 0.3f * std::sin(2.0f * 3.14159265f * 220.0f * i / kRate) + noise(rng);
    input[size_t(i) * 2 + 1] = 0.25f * std::sin(2.0f * 3.14159265f * 3100.0f * i / kRate) + noise(rng);
  }
  WriteFloatWav(scratch / "in.wav", input);

  // The headless binding, through the renderer.
  vztest::SandboxFolder settings;
  const std::string command = std::string(VZ_RENDER_TOOL) + " --quiet --tail 0 --bits float --block " +
                              std::to_string(kBlock) + " --settings-folder " + Quote(settings.path()) +
                              " --state-in " + Quote(scratch / "state.bin") + " " +
                              Quote(scratch / "in.wav") + " " + Quote(scratch / "out.wav");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<float> reference = ReadFloatWav(scratch / "out.wav");
  ASSERT_EQ(reference.size(), input.size());

  // The AAX binding: a fresh instance, the chunk, the same blocks.
  ProductHost host(kRate);
  ChunkRecord record(0x7A45385A, state);
  ASSERT_EQ(host.effect->SetChunk(0x7A45385A, record.Get()), AAX_SUCCESS);
  RenderContext render(*host.effect, kBlock);
  std::vector<float> output(input.size());
  for (int pos = 0; pos < kFrames; pos += kBlock)
  {
    const int n = std::min(kBlock, kFrames - pos);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 2; ++c)
        render.in[size_t(c)][size_t(i)] = input[(size_t(pos) + size_t(i)) * 2 + size_t(c)];
    render.Render(n);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 2; ++c)
        output[(size_t(pos) + size_t(i)) * 2 + size_t(c)] = render.out[size_t(c)][size_t(i)];
  }

  size_t differing = 0;
  size_t first = output.size();
  double energy = 0.0;
  for (size_t i = 0; i < output.size(); ++i)
  {
    energy += double(output[i]) * output[i];
    if (output[i] != reference[i])
    {
      ++differing;
      first = std::min(first, i);
    }
  }
  EXPECT_EQ(differing, 0u) << "first at sample " << first / 2 << " channel " << first % 2;
  EXPECT_GT(energy, 1.0); // the render is not silence
}
