// The parameters layer and the taper:
//  - the taper of a stepped double parameter: constrain, both directions,
//    the end points, and exact inverses over the whole step grid;
//  - GenerateCoefficients numbering and posting its packets;
//  - synchronized parameters reaching the render call whose packet number
//    is due (also across the counter's wrap), once;
//  - registering twice, a parameter that cannot automate, a 33rd;
//  - ResetFieldData writing the instance only into a field large enough.
#include "AAX_CLinearTaperDelegate.h"
#include "AAX_CNumberDisplayDelegate.h"
#include "AAX_CParameter.h"
#include "FakeAAXHost.h"
#include "IParam.h"
#include "IPlugAAX_Parameters.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace aaxtest;
using iplug::AAX_CIPlugTaperDelegate;
using iplug::IParam;

namespace
{

IParam& StepFreq()
{
  static IParam* p = []
  {
    auto* param = new IParam();
    param->SetupDouble("Freq", 1000.0, 20.0, 20000.0, 1.0, "Hz", iplug::kFlagStepped, "",
                       IParam::ShapePowCurve(2.0));
    return param;
  }();
  return *p;
}

} // namespace

TEST(AAXTaper, SteppedParameterConstrainAndEnds)
{
  const AAX_CIPlugTaperDelegate taper(StepFreq());
  EXPECT_EQ(taper.GetMinimumValue(), 20.0);
  EXPECT_EQ(taper.GetMaximumValue(), 20000.0);
  EXPECT_EQ(taper.ConstrainRealValue(10.4), 20.0);
  EXPECT_EQ(taper.ConstrainRealValue(100.5), 101.0); // a tie goes away from zero
  EXPECT_EQ(taper.ConstrainRealValue(100.49), 100.0);
  EXPECT_EQ(taper.ConstrainRealValue(1e9), 20000.0);
  // Beyond the range: the normalized value of the end, never above 1.
  EXPECT_EQ(taper.RealToNormalized(30000.0), 1.0);
  EXPECT_EQ(taper.RealToNormalized(-5.0), 0.0);
  EXPECT_EQ(taper.NormalizedToReal(0.0), 20.0);
  EXPECT_EQ(taper.NormalizedToReal(1.0), 20000.0);
  // The square law: half way is a quarter of the range, snapped to the step.
  EXPECT_EQ(taper.NormalizedToReal(0.5), std::round(20.0 + 0.25 * 19980.0));
  EXPECT_NEAR(taper.RealToNormalized(5015.0), std::sqrt((5015.0 - 20.0) / 19980.0), 1e-15);

  std::unique_ptr<iplug::AAX_CIPlugTaperDelegate> clone(taper.Clone());
  EXPECT_EQ(clone->NormalizedToReal(0.5), taper.NormalizedToReal(0.5));
}

TEST(AAXTaper, BothDirectionsAreExactInversesOnTheStepGrid)
{
  const AAX_CIPlugTaperDelegate taper(StepFreq());
  int mismatches = 0;
  for (int v = 20; v <= 20000; ++v)
  {
    const double n = taper.RealToNormalized(v);
    mismatches += taper.NormalizedToReal(n) != v;
    // and the normalized value of that value is the same number again
    mismatches += taper.RealToNormalized(taper.NormalizedToReal(n)) != n;
  }
  EXPECT_EQ(mismatches, 0);
}

// --- The layer on its own --------------------------------------------------------------

namespace
{

// An effect on the layer with two double parameters, "a" and "b", that
// records what each render call was handed.
class SyncedEffect : public iplug::AAX_CIPlugParameters
{
public:
  AAX_Result EffectInit() override
  {
    for (const char* id : {"a", "b", "c"})
      mParameterManager.AddParameter(
          new AAX_CParameter<double>(id, AAX_CString(id), 0.0, AAX_CLinearTaperDelegate<double>(0.0, 10.0),
                                     AAX_CNumberDisplayDelegate<double>(), std::string(id) != "c"));
    return AAX_SUCCESS;
  }
  void RenderAudioContext(iplug::AAX_SIPlugAlgorithmContext*, const iplug::ParamValuePair* const* values,
                          int32_t count) override
  {
    std::vector<std::pair<std::string, double>> call;
    for (int32_t i = 0; i < count; ++i)
    {
      double v = -1.0;
      values[i]->mValue->GetValueAsDouble(&v);
      call.emplace_back(values[i]->mIdentifier, v);
    }
    calls.push_back(call);
  }
  AAX_IParameter& Param(const char* id) { return *mParameterManager.GetParameterByID(id); }

  std::vector<std::vector<std::pair<std::string, double>>> calls;
};

struct SyncedHost
{
  SyncedHost() { effect.Initialize(&controller, nullptr); }
  FakeController controller;
  SyncedEffect effect;
};

int64_t PacketNumber(const PostedPacket& p)
{
  int64_t n = 0;
  EXPECT_EQ(p.bytes.size(), 8u);
  std::memcpy(&n, p.bytes.data(), sizeof n);
  return n;
}

} // namespace

TEST(AAXSyncedParameters, CoefficientsAreNumberedAndPostedWithNothingQueued)
{
  SyncedHost host;
  RenderContext render(host.effect, 64);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(host.effect.GenerateCoefficients(), AAX_SUCCESS);
  ASSERT_EQ(host.controller.packets.size(), 3u);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(host.controller.packets[static_cast<size_t>(i)].field, 25);
    EXPECT_EQ(PacketNumber(host.controller.packets[static_cast<size_t>(i)]), i);
  }
  // No parameter registered: a changed value queues nothing.
  host.effect.UpdateParameterNormalizedValue("a", 0.5, AAX_eUpdateSource_Parameter);
  host.effect.GenerateCoefficients();
  render.stateNumber = 3;
  render.Render(64);
  ASSERT_EQ(host.effect.calls.size(), 1u);
  EXPECT_TRUE(host.effect.calls[0].empty());
}

TEST(AAXSyncedParameters, ValuesReachTheRenderCallOfTheirPacket)
{
  ScopedHostServices services;
  SyncedHost host;
  host.effect.RegisterSyncedParameter(host.effect.Param("a"));
  host.effect.RegisterSyncedParameter(host.effect.Param("b"));
  RenderContext render(host.effect, 64);

  host.effect.UpdateParameterNormalizedValue("a", 0.25, AAX_eUpdateSource_Parameter);
  host.effect.UpdateParameterNormalizedValue("b", 0.5, AAX_eUpdateSource_Parameter);
  host.effect.GenerateCoefficients(); // packet 0: a = 2.5, b = 5
  host.effect.UpdateParameterNormalizedValue("a", 1.0, AAX_eUpdateSource_Parameter);
  host.effect.GenerateCoefficients(); // packet 1: a = 10

  render.stateNumber = 0;
  render.Render(64); // only packet 0 is due
  render.Render(64); // taken already
  render.stateNumber = 1;
  render.Render(64);
  ASSERT_EQ(host.effect.calls.size(), 3u);
  ASSERT_EQ(host.effect.calls[0].size(), 2u);
  std::map<std::string, double> first(host.effect.calls[0].begin(), host.effect.calls[0].end());
  EXPECT_EQ(first["a"], 2.5);
  EXPECT_EQ(first["b"], 5.0);
  EXPECT_TRUE(host.effect.calls[1].empty());
  EXPECT_EQ(host.effect.calls[2], (std::vector<std::pair<std::string, double>>{{"a", 10.0}}));
  // What the render thread used is freed on the timer thread.
  EXPECT_EQ(host.effect.TimerWakeup(), AAX_SUCCESS);
  EXPECT_TRUE(services.Take().empty());
}

TEST(AAXSyncedParameters, AWrappedCounterStillTakesTheList)
{
  SyncedHost host;
  host.effect.RegisterSyncedParameter(host.effect.Param("a"));
  RenderContext render(host.effect, 16);
  for (int i = 0; i < 65536; ++i)
    host.effect.GenerateCoefficients();
  host.effect.UpdateParameterNormalizedValue("a", 0.5, AAX_eUpdateSource_Parameter);
  host.effect.GenerateCoefficients(); // list number 65536
  render.stateNumber = -100;          // not wrapped far enough: not due
  render.Render(16);
  render.stateNumber = -65536; // wrapped
  render.Render(16);
  ASSERT_EQ(host.effect.calls.size(), 2u);
  EXPECT_TRUE(host.effect.calls[0].empty());
  EXPECT_EQ(host.effect.calls[1].size(), 1u);
}

TEST(AAXSyncedParameters, RegistrationReports)
{
  ScopedHostServices services;
  SyncedHost host;
  host.effect.RegisterSyncedParameter(host.effect.Param("a"));
  host.effect.RegisterSyncedParameter(host.effect.Param("a"));
  EXPECT_EQ(host.effect.SynchronizedParameterCount(), 1u);
  EXPECT_TRUE(services.Take().empty());

  host.effect.RegisterSyncedParameter(host.effect.Param("c")); // cannot automate
  EXPECT_EQ(host.effect.SynchronizedParameterCount(), 2u);
  auto reports = services.Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].note, "inParameter.Automatable()");
  EXPECT_EQ(reports[0].file, "IPlug/AAX/IPlugAAX_Parameters");

  // More than 32 registered: reported, still registered.
  std::vector<std::unique_ptr<AAX_CParameter<double>>> extra;
  for (int i = 0; i < 31; ++i)
    extra.push_back(std::make_unique<AAX_CParameter<double>>(
        ("x" + std::to_string(i)).c_str(), AAX_CString("x"), 0.0, AAX_CLinearTaperDelegate<double>(),
        AAX_CNumberDisplayDelegate<double>(), true));
  for (auto& p : extra)
    host.effect.RegisterSyncedParameter(*p);
  EXPECT_EQ(host.effect.SynchronizedParameterCount(), 33u);
  reports = services.Take();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].note, "kSynchronizedParameterQueueSize >= mSynchronizedParameters.size()");
}

TEST(AAXPrivateData, TheInstanceGoesOnlyIntoAFieldThatHoldsIt)
{
  ScopedHostServices services;
  SyncedHost host;
  struct Case
  {
    uint32_t size;
    bool pointerWritten;
    bool reported;
  };
  for (const Case& c :
       {Case{8, true, false}, Case{4, false, true}, Case{16, true, true}, Case{0, false, true}})
  {
    uint8_t field[24];
    std::memset(field, 0xAB, sizeof field);
    EXPECT_EQ(host.effect.ResetFieldData(23, field, c.size), AAX_SUCCESS) << c.size;
    for (uint32_t i = 0; i < sizeof field; ++i)
    {
      if (i >= c.size)
      {
        EXPECT_EQ(field[i], 0xAB) << "byte " << i << " of a field of " << c.size << " was written";
      }
      else if (!c.pointerWritten || i >= 8)
      {
        EXPECT_EQ(field[i], 0) << c.size;
      }
    }
    if (c.pointerWritten)
    {
      iplug::AAX_SIPlugPrivateData data;
      std::memcpy(&data, field, sizeof data);
      EXPECT_EQ(data.mInstance, &host.effect) << c.size;
    }
    const auto reports = services.Take();
    EXPECT_EQ(reports.size(), c.reported ? 1u : 0u) << c.size;
    if (!reports.empty())
    {
      EXPECT_EQ(reports[0].note, "iDataSize == sizeof(AAX_SIPlugPrivateData)");
    }
  }
  // Another field: the SDK's (zeroed).
  uint8_t other[8];
  std::memset(other, 0xAB, sizeof other);
  EXPECT_EQ(host.effect.ResetFieldData(24, other, 4), AAX_SUCCESS);
  EXPECT_EQ(other[0], 0);
  EXPECT_EQ(other[3], 0);
  EXPECT_EQ(other[4], 0xAB);
}

TEST(AAXRenderCallback, ContextsWithoutAnInstanceAreSkipped)
{
  SyncedHost a;
  SyncedHost b;
  RenderContext ra(a.effect, 16);
  RenderContext rb(b.effect, 16);
  rb.privateData.mInstance = nullptr;
  iplug::AAX_SIPlugAlgorithmContext empty{};
  iplug::AAX_SIPlugAlgorithmContext* contexts[4] = {&rb.ctx, &empty, nullptr, &ra.ctx};
  ra.numSamples = rb.numSamples = 16;
  iplug::AAX_CIPlugParameters::RenderCallback(contexts, contexts + 4);
  EXPECT_EQ(a.effect.calls.size(), 1u);
  EXPECT_EQ(b.effect.calls.size(), 0u);
}
