// IPlugAAX towards the host, on a toy plug-in and on the product:
//  - initialisation: "Master Bypass" under the empty identifier, one AAX
//    parameter per framework parameter under "1".."N" with the kind, steps,
//    type, taper range, texts and default the parameter calls for; the host
//    identified as Pro Tools, its sample rate taken (8 to 384 kHz only) and
//    the plug-in reset; whole values on the integer tapers, to the nearest
//    step; the texts of normalized values outside 0..1 those of the end
//    they lie beyond (NaN the bottom), typed numbers beyond an integer
//    parameter's type its top or bottom, and a value read as an int held
//    to the int range;
//  - host updates: the framework value shaped and constrained, the page
//    told, the hook with the host as source, the packet marked, the change
//    counted; identifiers that name no framework parameter; non-numbers;
//  - gestures and values towards the host, latency, notifications, the
//    track name, editor resize requests.
#include "AAXProductHost.h"
#include "AAX_CParameter.h"
#include "ToyAAX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace aaxtest;

namespace
{

std::string ValueString(AAX_IEffectParameters& effect, const char* id)
{
  AAX_CString text;
  EXPECT_EQ(effect.GetParameterValueString(id, &text, 64), AAX_SUCCESS) << id;
  return text.Get();
}

std::string StringFor(AAX_IEffectParameters& effect, const char* id, double normalized)
{
  AAX_CString text;
  EXPECT_EQ(effect.GetParameterStringFromValue(id, normalized, &text, 64), AAX_SUCCESS) << id;
  return text.Get();
}

} // namespace

TEST(AAXEffectInit, ToyParametersFollowTheirKinds)
{
  ToyHost host;
  ToyAAX& plug = host.plug;
  int32_t n = 0;
  plug.GetNumberOfParameters(&n);
  ASSERT_EQ(n, 7);

  AAX_CString id;
  plug.GetParameterIDFromIndex(0, &id);
  EXPECT_STREQ(id.Get(), "");
  for (int i = 1; i < 7; ++i)
  {
    plug.GetParameterIDFromIndex(i, &id);
    EXPECT_EQ(std::string(id.Get()), std::to_string(i));
  }

  struct Expect
  {
    const char* id;
    const char* name;
    AAX_EParameterType type;
    int32_t steps;
    bool automatable;
    const char* defaultText;
  };
  const Expect expected[] = {
      {"", "Master Bypass", AAX_eParameterType_Discrete, 2, true, "bypass"},
      {"1", "Gain", AAX_eParameterType_Continuous, 128, true, "1.00"},
      {"2", "Freq", AAX_eParameterType_Continuous, 128, true, "1000.00 Hz"},
      {"3", "Switch", AAX_eParameterType_Discrete, 2, true, "off"},
      {"4", "Mode", AAX_eParameterType_Discrete, 4, true, "Zero"},
      {"5", "Count", AAX_eParameterType_Continuous, 128, true, "4 x"},
      {"6", "Fixed", AAX_eParameterType_Continuous, 128, false, "0.50"},
  };
  for (const Expect& e : expected)
  {
    AAX_CString name;
    ASSERT_EQ(plug.GetParameterName(e.id, &name), AAX_SUCCESS) << e.id;
    EXPECT_STREQ(name.Get(), e.name);
    AAX_EParameterType type;
    plug.GetParameterType(e.id, &type);
    EXPECT_EQ(type, e.type) << e.name;
    int32_t steps = 0;
    plug.GetParameterNumberOfSteps(e.id, &steps);
    EXPECT_EQ(steps, e.steps) << e.name;
    AAX_CBoolean automatable = 0;
    plug.GetParameterIsAutomatable(e.id, &automatable);
    EXPECT_EQ(automatable != 0, e.automatable) << e.name;
    EXPECT_EQ(ValueString(plug, e.id), e.defaultText) << e.name;
  }

  // Texts across the range: the bypass's two, the enum's texts by whole
  // value (of two texts on one value the first), the int's numbers.
  EXPECT_EQ(StringFor(plug, "", 1.0), "on");
  EXPECT_EQ(StringFor(plug, "4", 0.5), "One");
  EXPECT_EQ(StringFor(plug, "4", 1.0), "Two");
  EXPECT_EQ(StringFor(plug, "5", 0.0), "1 x");
  EXPECT_EQ(StringFor(plug, "5", 1.0), "16 x");
  EXPECT_EQ(StringFor(plug, "2", 0.5), "5015.00 Hz"); // through the framework's square law, stepped
  double normalized = -1.0;
  EXPECT_EQ(plug.GetParameterValueFromString("4", &normalized, AAX_CString("Two")), AAX_SUCCESS);
  EXPECT_EQ(normalized, 1.0);

  // Defaults as the framework has them.
  for (int i = 0; i < plug.NParams(); ++i)
  {
    double def = -1.0;
    plug.GetParameterDefaultNormalizedValue(plug.ParamIdentifier(i), &def);
    EXPECT_NEAR(def, plug.GetParam(i)->GetDefault(true), 1e-12) << i;
  }

  // Initialisation identified the host, took its rate and reset once.
  EXPECT_EQ(plug.GetHost(), 2); // "protools"
  EXPECT_EQ(plug.GetSampleRate(), 48000.0);
  EXPECT_EQ(plug.resets, 1);
}

// Whatever number the host hands over, a parameter answers with one of its
// own: a normalized value outside 0..1 shows as the end it lies beyond (NaN
// and -inf the bottom), a typed number beyond an integer parameter's type
// as its top or bottom, and a value read as an int is held to the int range.
TEST(AAXEffectInit, ValuesOutsideTheRangeGiveItsEnds)
{
  ToyHost host;
  ToyAAX& plug = host.plug;
  for (const char* id : {"", "1", "2", "3", "4", "5", "6"})
  {
    SCOPED_TRACE(id);
    const std::pair<double, double> cases[] = {
        {std::nan(""), 0.0}, {-INFINITY, 0.0}, {-0.25, 0.0}, {1.25, 1.0}, {INFINITY, 1.0}};
    for (const auto& c : cases)
      EXPECT_EQ(StringFor(plug, id, c.first), StringFor(plug, id, c.second)) << c.first;
  }
  EXPECT_EQ(StringFor(plug, "1", std::nan("")), "0.00");

  const std::pair<const char*, double> typed[] = {
      {"1e300", 1.0}, {"-1e300", 0.0}, {"4294967297", 1.0}, {"-4294967295", 0.0}, {"7", 6.0 / 15.0}};
  for (const auto& t : typed)
  {
    double normalized = -1.0;
    EXPECT_EQ(plug.GetParameterValueFromString("5", &normalized, AAX_CString(t.first)), AAX_SUCCESS)
        << t.first;
    EXPECT_DOUBLE_EQ(normalized, t.second) << t.first;
  }

  const std::pair<double, int32_t> asInt[] = {
      {1e300, INT32_MAX}, {-1e300, INT32_MIN}, {INFINITY, INT32_MAX},
      {std::nan(""), 0},  {-2.9, -2},          {2147483647.5, INT32_MAX}};
  for (const auto& a : asInt)
  {
    int32_t out = 7;
    EXPECT_TRUE(AAX_CParameterValue<double>("x", a.first).GetValueAsInt32(&out));
    EXPECT_EQ(out, a.second) << a.first;
  }
}

TEST(AAXEffectInit, ProductHasEveryParameterAndMasterBypass)
{
  ProductHost host;
  ASSERT_NE(host.plug, nullptr);
  ASSERT_NE(host.product, nullptr);
  EXPECT_EQ(host.initResult, AAX_SUCCESS);
  AAX_IEffectParameters& effect = *host.effect;
  int32_t n = 0;
  effect.GetNumberOfParameters(&n);
  ASSERT_EQ(n, 60);

  AAX_CString bypassID("unchanged");
  effect.GetMasterBypassParameter(&bypassID);
  EXPECT_STREQ(bypassID.Get(), "");
  AAX_CString name;
  effect.GetParameterName("", &name);
  EXPECT_STREQ(name.Get(), "Master Bypass");
  EXPECT_EQ(ValueString(effect, ""), "bypass");

  for (int i = 0; i < host.product->NParams(); ++i)
  {
    const iplug::IParam* p = host.product->GetParam(i);
    const std::string id = std::to_string(i + 1);
    AAX_CString indexID;
    effect.GetParameterIDFromIndex(i + 1, &indexID);
    EXPECT_EQ(id, indexID.Get());
    effect.GetParameterName(id.c_str(), &name);
    EXPECT_STREQ(name.Get(), p->GetParamName()) << id;

    AAX_EParameterType type;
    int32_t steps = 0;
    effect.GetParameterType(id.c_str(), &type);
    effect.GetParameterNumberOfSteps(id.c_str(), &steps);
    const bool listed = p->Type() == iplug::kTypeBool || p->Type() == iplug::kTypeEnum;
    EXPECT_EQ(type, listed ? AAX_eParameterType_Discrete : AAX_eParameterType_Continuous)
        << p->GetParamName();
    EXPECT_EQ(steps, listed ? p->DisplayTextCount() : 128) << p->GetParamName();

    // The host's text of the current value.
    std::string want;
    char number[64];
    switch (p->Type())
    {
    case iplug::kTypeBool:
    case iplug::kTypeEnum:
      want = p->DisplayTextForValue(p->Value());
      break;
    case iplug::kTypeInt:
      std::snprintf(number, sizeof number, "%d", static_cast<int>(p->Value()));
      want = std::string(number) + (p->GetLabel()[0] ? std::string(" ") + p->GetLabel() : "");
      break;
    default:
      std::snprintf(number, sizeof number, "%.2f", p->Value());
      want = std::string(number) + (p->GetLabel()[0] ? std::string(" ") + p->GetLabel() : "");
    }
    EXPECT_EQ(ValueString(effect, id.c_str()), want) << p->GetParamName();

    // The host's normalized value agrees with the framework's.
    double normalized = -1.0;
    effect.GetParameterNormalizedValue(id.c_str(), &normalized);
    EXPECT_NEAR(normalized, p->GetNormalized(), 1e-9) << p->GetParamName();
  }
}

// The product's whole-valued parameters (switches, choices, "Eq Freq") on
// their AAX integer tapers: every whole value goes to its normalised value
// and back unchanged, and a normalised value between two steps lands on the
// nearer one (0.3 of a step above v gives v, 0.7 gives v + 1).
TEST(AAXEffectInit, ProductWholeValuesRoundToTheNearestStep)
{
  ProductHost host;
  for (int i = 0; i < host.product->NParams(); ++i)
  {
    const iplug::IParam* p = host.product->GetParam(i);
    if (p->Type() == iplug::kTypeDouble)
      continue;
    const std::string id = std::to_string(i + 1);
    SCOPED_TRACE(p->GetParamName());
    AAX_IParameter* parameter = host.plug->ParameterManager().GetParameterByID(id.c_str());
    ASSERT_NE(parameter, nullptr);
    const int lo = static_cast<int>(p->GetMin());
    const int hi = static_cast<int>(p->GetMax());
    const double range = hi - lo;
    auto valueAt = [&](double normalized) {
      parameter->UpdateNormalizedValue(normalized);
      int32_t v = -1;
      parameter->GetValueAsInt32(&v);
      return v;
    };
    for (int v = lo; v <= hi; ++v)
    {
      const double n = (v - lo) / range;
      ASSERT_EQ(valueAt(n), v);
      ASSERT_NEAR(parameter->GetNormalizedValue(), n, 1e-12) << v;
      if (v < hi)
      {
        ASSERT_EQ(valueAt((v - lo + 0.3) / range), v);
        ASSERT_EQ(valueAt((v - lo + 0.7) / range), v + 1);
      }
    }
  }
}

// A host rate from 8 to 384 kHz is taken; any other is not (the plug-in keeps
// its rate, and its filters stay stable: clean samples out). The
// initialisation succeeds either way.
TEST(AAXEffectInit, HostRatesOutsideTheSupportedRangeAreNotTaken)
{
  for (float rate : {8000.0f, 384000.0f})
  {
    ProductHost host(rate);
    EXPECT_EQ(host.initResult, AAX_SUCCESS);
    EXPECT_EQ(host.plug->GetSampleRate(), rate);
  }
  for (float rate : {1.0f, 100.0f, 7999.0f, 384001.0f, 3e9f})
  {
    SCOPED_TRACE(rate);
    ProductHost host(rate);
    EXPECT_EQ(host.initResult, AAX_SUCCESS);
    EXPECT_EQ(host.plug->GetSampleRate(), 48000.0);
    RenderContext render(*host.effect, 512);
    size_t unclean = 0;
    float peak = 0.0f;
    for (int k = 0; k < 20; ++k)
    {
      for (size_t c = 0; c < 2; ++c)
        for (int f = 0; f < 512; ++f)
          render.in[c][static_cast<size_t>(f)] = static_cast<float>(0.5 * std::sin(0.01 * (k * 512 + f) * (c + 1)));
      render.Render(512);
      for (size_t c = 0; c < 2; ++c)
        for (float x : render.out[c])
        {
          unclean += !std::isfinite(x);
          peak = std::max(peak, std::fabs(x));
        }
    }
    EXPECT_EQ(unclean, 0u);
    EXPECT_GT(peak, 0.01f);
  }
}

TEST(AAXHostUpdates, ValueHookPageAndPacket)
{
  ToyHost host;
  ToyAAX& plug = host.plug;
  plug.hookCalls.clear();
  int32_t changesBefore = 0;
  plug.GetNumberOfChanges(&changesBefore);

  // "2" is Freq: square law, stepped.
  EXPECT_EQ(plug.UpdateParameterNormalizedValue("2", 0.5, AAX_eUpdateSource_Parameter), AAX_SUCCESS);
  EXPECT_EQ(plug.GetParam(ToyAAX::kFreq)->Value(), std::round(20.0 + 0.25 * 19980.0));
  EXPECT_EQ(plug.hookCalls, std::vector<int>{ToyAAX::kFreq});
  EXPECT_EQ(plug.ParamRingCount(), 1);
  EXPECT_TRUE(plug.PacketDispatcher().IsDirty("2"));
  int32_t changes = 0;
  plug.GetNumberOfChanges(&changes);
  EXPECT_EQ(changes, changesBefore + 1);
  double normalized = -1.0;
  plug.GetParameterNormalizedValue("2", &normalized);
  EXPECT_NEAR(normalized, plug.GetParam(ToyAAX::kFreq)->GetNormalized(), 1e-12);

  // The bypass and identifiers beyond the list reach no framework parameter.
  std::vector<double> before;
  for (int i = 0; i < plug.NParams(); ++i)
    before.push_back(plug.GetParam(i)->Value());
  plug.hookCalls.clear();
  EXPECT_EQ(plug.UpdateParameterNormalizedValue("", 1.0, AAX_eUpdateSource_Parameter), AAX_SUCCESS);
  bool bypass = false;
  plug.BypassParameter()->GetValueAsBool(&bypass);
  EXPECT_TRUE(bypass);
  EXPECT_TRUE(plug.PacketDispatcher().IsDirty(""));
  for (const char* id : {"7", "0", "abc", "-1"})
    EXPECT_EQ(plug.UpdateParameterNormalizedValue(id, 0.3, AAX_eUpdateSource_Parameter),
              AAX_ERROR_INVALID_PARAMETER_ID)
        << id;
  // A value that is no number changes nothing.
  EXPECT_EQ(plug.UpdateParameterNormalizedValue("1", std::nan(""), AAX_eUpdateSource_Parameter), AAX_SUCCESS);
  for (int i = 0; i < plug.NParams(); ++i)
    EXPECT_EQ(plug.GetParam(i)->Value(), before[static_cast<size_t>(i)]) << i;
  EXPECT_TRUE(plug.hookCalls.empty());

  // Out-of-range values are held to the range on both sides.
  plug.UpdateParameterNormalizedValue("5", 7.0, AAX_eUpdateSource_Parameter);
  EXPECT_EQ(plug.GetParam(ToyAAX::kCount)->Value(), 16.0);
  plug.GetParameterNormalizedValue("5", &normalized);
  EXPECT_EQ(normalized, 1.0);
}

TEST(AAXHostUpdates, GesturesAndReportsGoToTheHost)
{
  ToyHost host;
  ToyAAX& plug = host.plug;
  plug.BeginParamGestureFromUI(ToyAAX::kGain);
  plug.ApplyParamFromUI(ToyAAX::kGain, 0.75);
  plug.EndParamGestureFromUI(ToyAAX::kGain);
  EXPECT_EQ(host.automation.touches, std::vector<std::string>{"1"});
  EXPECT_EQ(host.automation.releases, std::vector<std::string>{"1"});
  ASSERT_EQ(host.automation.setRequests.size(), 1u);
  EXPECT_EQ(host.automation.setRequests[0].first, "1");
  EXPECT_EQ(host.automation.setRequests[0].second, 0.75);
  // Indices that name no parameter go nowhere.
  plug.BeginParamGestureToHost(-1);
  plug.EndParamGestureToHost(99);
  plug.ReportParamToHost(6, 0.5);
  EXPECT_EQ(host.automation.touches.size(), 1u);
  EXPECT_EQ(host.automation.setRequests.size(), 1u);
}

TEST(AAXHostUpdates, LatencyNotificationsTrackNameResize)
{
  ToyHost host;
  ToyAAX& plug = host.plug;
  plug.SetLatencySamples(64);
  EXPECT_EQ(host.controller.latencies, std::vector<int32_t>{64});
  EXPECT_EQ(plug.GetLatency(), 64);

  EXPECT_EQ(plug.NotificationReceived(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0), AAX_SUCCESS);
  EXPECT_TRUE(plug.GetRenderingOffline());
  plug.NotificationReceived(AAX_eNotificationEvent_ExitingOfflineMode, nullptr, 0);
  EXPECT_FALSE(plug.GetRenderingOffline());
  AAX_CString track("Lead Vocal");
  plug.NotificationReceived(AAX_eNotificationEvent_TrackNameChanged, &track, sizeof(AAX_IString*));
  iplug::GrowString name;
  plug.HostTrackName(name);
  EXPECT_STREQ(name.Get(), "Lead Vocal");
  plug.NotificationReceived(AAX_eNotificationEvent_TrackNameChanged, nullptr, 0); // no text: name kept
  plug.HostTrackName(name);
  EXPECT_STREQ(name.Get(), "Lead Vocal");

  // A resize request from the page: stored, granted, the host asks later.
  EXPECT_TRUE(plug.OnUIResizeRequest(1024, 700, true));
  EXPECT_EQ(plug.GetEditorWidth(), 1024);
  EXPECT_EQ(plug.GetEditorHeight(), 700);
}

TEST(AAXHostUpdates, ProductParameterFromTheHostReachesTheHook)
{
  ProductHost host;
  VirizuZividiz2& plug = *host.product;
  // "Headphone gain" (index 51): -20..20 dB, linear.
  const std::string id = std::to_string(kHeadphoneGain + 1);
  EXPECT_EQ(host.effect->UpdateParameterNormalizedValue(id.c_str(), 0.75, AAX_eUpdateSource_Parameter),
            AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(plug.GetParam(kHeadphoneGain)->Value(), 10.0);
  EXPECT_DOUBLE_EQ(plug.ParamValueCopy(kHeadphoneGain), 10.0); // the plug-in's hook took it
}
