// The plug-in's page data and state, with their sizes as counters:
//   SendAllUIData/warm   the full data set with every cache current (a page opening)
//   SendAllUIData/cold   the same with the headphone list rebuilt (after a selection)
//   DumpHeadphoneList    baseline: building and dumping the headphone list alone
//   MakeHeadphoneResponse the 1998-point correction curve of a ten-band profile
//   WriteState / ReadState the state chunk with a headphone (and its picture) and a speaker
// Runs in a temporary settings folder, never the user's.
#include "DataDocuments.h"
#include "DataFolder.h"
#include "HeadphoneTable.h"
#include "IWebViewImpl.h"
#include "SpeakerTable.h"
#include "VirizuZividiz2.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<VirizuZividiz2> MakeOpen()
{
  static const bool sandboxed = []
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vz_bench_XXXXXX";
    if (mkdtemp(&pattern[0]))
      iplug::SetPluginDataFolderOverride(pattern);
    return true;
  }();
  (void)sandboxed;
  std::unique_ptr<VirizuZividiz2> plug(MakePluginInstance());
  plug->Prepare(48000.0, 512);
  plug->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
  plug->SelectSpeaker(FindSpeakerByFullName("Yamaha NS10"));
  plug->OpenEditor();
  plug->FinishPageLoad();
  return plug;
}

size_t ScriptBytes(VirizuZividiz2& plug)
{
  size_t bytes = 0;
  for (const std::string& s : plug.WebView().EvaluatedScripts())
    bytes += s.size();
  return bytes;
}

void SendAll(benchmark::State& state, bool cold)
{
  auto plug = MakeOpen();
  size_t bytes = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    plug->WebView().ClearRecords();
    if (cold)
    {
      // The list is cached by the selected name: another model first, so the
      // HD 600 is a new selection and the list is built again.
      plug->SelectHeadphone(gHeadphoneModels.FindByFullName("AKG K701"));
      plug->SelectHeadphone(gHeadphoneModels.FindByFullName("Sennheiser HD 600"));
    }
    plug->WebView().ClearRecords();
    state.ResumeTiming();
    plug->SendAllUIData();
    state.PauseTiming();
    bytes = ScriptBytes(*plug);
    state.ResumeTiming();
  }
  state.counters["script_bytes"] = static_cast<double>(bytes);
}
void BM_SendAllUIData_Warm(benchmark::State& state)
{
  SendAll(state, false);
}
void BM_SendAllUIData_Cold(benchmark::State& state)
{
  SendAll(state, true);
}

void BM_DumpHeadphoneList(benchmark::State& state)
{
  std::string text;
  for (auto _ : state)
  {
    vzdoc::DumpCompact(vzdoc::MakeHeadphoneList(gHeadphoneModels, "Sennheiser HD 600", ""), text);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["list_bytes"] = static_cast<double>(text.size());
}

void BM_MakeHeadphoneResponse(benchmark::State& state)
{
  auto plug = MakeOpen();
  nlohmann::json curve;
  for (auto _ : state)
  {
    plug->MakeHeadphoneResponse(curve);
    benchmark::DoNotOptimize(curve.size());
  }
}

void BM_WriteState(benchmark::State& state)
{
  auto plug = MakeOpen();
  iplug::StateChunk chunk;
  for (auto _ : state)
  {
    chunk.SetSize(0);
    plug->WriteState(chunk);
  }
  state.counters["chunk_bytes"] = chunk.GetSize();
}

void BM_ReadState(benchmark::State& state)
{
  auto plug = MakeOpen();
  iplug::StateChunk chunk;
  plug->WriteState(chunk);
  plug->CloseEditor(); // the restore's data set goes nowhere: the reader alone
  for (auto _ : state)
    benchmark::DoNotOptimize(plug->ReadState(chunk, 0));
  state.counters["chunk_bytes"] = chunk.GetSize();
}
} // namespace

BENCHMARK(BM_SendAllUIData_Warm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendAllUIData_Cold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpHeadphoneList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeHeadphoneResponse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadState)->Unit(benchmark::kMicrosecond);
