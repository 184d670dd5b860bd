// The renderer's answer to a state without "params" that names a headphone
// this machine does not have ("... which is not here; closest: ..."), by the
// length of that name:
//   BM_ClosestHeadphoneNames/<bytes>          the closest-name search over the headphone table alone
//   BM_StateNamingAnUnknownHeadphone/<bytes>  the whole check of such a state: its JSON read, the
//                                             search, the line
// for 17 bytes (a misspelt name as a user types one: the baseline), 64 KiB,
// 1 MiB and the longest name a state may carry (16 MiB less the state's
// other 36 bytes). "ratio_vs_typed_name" is the time of one call over the
// same call for the 17-byte name, both measured in this run: the search
// stays within a few times the typed name's at every length (a long name is
// compared by its first bytes, twice as many as the longest headphone name
// has); the whole check grows with the state's bytes as reading its JSON
// does.
#include "ByteOrder.h"
#include "HeadphoneTable.h"
#include "IPluginBase.h"
#include "RenderJob.h"
#include "SettingsFileReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::string kTypedName = "Senheiser HD 6000";

std::string NameOfLength(int64_t bytes)
{
  return bytes <= static_cast<int64_t>(kTypedName.size()) ? kTypedName
                                                          : std::string(static_cast<size_t>(bytes), 'A');
}

// A state chunk that names `headphone` and carries no "params".
std::vector<uint8_t> StateNaming(const std::string& headphone)
{
  const std::string text = R"({"headphones":")" + headphone + R"(","headphonesImg":""})";
  std::vector<uint8_t> chunk(4 + text.size());
  vzrender::PutLittleEndian32(chunk.data(), static_cast<uint32_t>(text.size()));
  std::memcpy(chunk.data() + 4, text.data(), text.size());
  return chunk;
}

template <class F> double SecondsPerCall(F&& f, int calls)
{
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i)
    f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_ClosestHeadphoneNames(benchmark::State& state)
{
  const std::vector<std::string> names = vzrender::HeadphoneNames();
  const std::string wanted = NameOfLength(state.range(0));
  const auto search = [&names](const std::string& name)
  { benchmark::DoNotOptimize(vzrender::ClosestNames(name, names)); };
  for (auto _ : state)
    search(wanted);
  const double typed = SecondsPerCall([&] { search(kTypedName); }, 20);
  const double named = SecondsPerCall([&] { search(wanted); }, 20);
  state.counters["ratio_vs_typed_name"] = named / typed;
}

void BM_StateNamingAnUnknownHeadphone(benchmark::State& state)
{
  const vzrender::SettingsFileReport noFolder(std::string(), gHeadphoneModels);
  const auto check = [&noFolder](const std::vector<uint8_t>& chunk)
  {
    try
    {
      noFolder.CheckStateHeadphone("bench.state", chunk);
      std::abort(); // every name here is one the table lacks
    }
    catch (const vzrender::SettingsFileError& e)
    {
      benchmark::DoNotOptimize(e.what());
    }
  };
  const std::vector<uint8_t> typedChunk = StateNaming(kTypedName);
  const std::vector<uint8_t> chunk = StateNaming(NameOfLength(state.range(0)));
  for (auto _ : state)
    check(chunk);
  const double typed = SecondsPerCall([&] { check(typedChunk); }, 20);
  const double named = SecondsPerCall([&] { check(chunk); }, 5);
  state.counters["ratio_vs_typed_name"] = named / typed;
}

// The name lengths each benchmark runs at.
void NameLengths(benchmark::internal::Benchmark* bench)
{
  const int64_t longestStateName = iplug::IPluginBase::kMaxStateChunkBytes - 36;
  for (const int64_t bytes : {int64_t(17), int64_t(64) << 10, int64_t(1) << 20, longestStateName})
    bench->Arg(bytes);
  bench->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ClosestHeadphoneNames)->Apply(NameLengths);
BENCHMARK(BM_StateNamingAnUnknownHeadphone)->Apply(NameLengths);
