// ToyGain: the smallest effect built on our VST3 layer, for the loader tests:
// a stereo gain with one parameter ("Gain", 0..2 as a factor) and a state of
// one little-endian double. Built twice: as it should be, and with the
// identifiers in the wrong byte order (which hosts must refuse).
#include "ModuleEntry.h"
#include "PluginFactory.h"
#include "SingleComponentEffect.h"
#include "Strings.h"

#include <atomic>
#include <mutex>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Id of the only parameter; process picks its queue out of the incoming changes by this id.
constexpr ParamID kGainId = 0;

class ToyGain : public SingleComponentEffect
{
public:
  // Buses and the parameter are added only after the base initialize succeeds; on failure its code
  // is returned with nothing added.
  tresult PLUGIN_API initialize(FUnknown* context) override
  {
    const tresult r = SingleComponentEffect::initialize(context);
    if (r != kResultOk)
      return r;
    addAudioInput("Input", SpeakerArr::kStereo);
    addAudioOutput("Output", SpeakerArr::kStereo);
    // The default 0.5 is normalised; process doubles it, so the factor starts at 1.
    parameters.addParameter(new Parameter("Gain", kGainId, "x", 0.5, 0, ParameterInfo::kCanAutomate));
    return kResultOk;
  }
  tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
  tresult PLUGIN_API process(ProcessData& data) override
  {
    if (data.inputParameterChanges)
      for (int32 i = 0; i < data.inputParameterChanges->getParameterCount(); ++i)
      {
        IParamValueQueue* q = data.inputParameterChanges->getParameterData(i);
        int32 offset = 0;
        ParamValue v = 0;
        // Only the last point of a gain queue is kept; an empty queue asks for point -1, which
        // fails, so mGain stays as it was.
        if (q && q->getParameterId() == kGainId && q->getPoint(q->getPointCount() - 1, offset, v) == kResultOk)
          mGain.store(v);
      }
    // The parameter changes above still apply when there is no audio to process.
    if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1)
      return kResultOk;
    // The factor is twice the normalised value: 0.25 gives 0.5, 1.0 gives 2.0.
    const float g = static_cast<float>(2.0 * mGain.load());
    // At most two channels, and no more than either bus has.
    for (int32 c = 0; c < 2 && c < data.inputs[0].numChannels && c < data.outputs[0].numChannels; ++c)
      for (int32 s = 0; s < data.numSamples; ++s)
        data.outputs[0].channelBuffers32[c][s] = data.inputs[0].channelBuffers32[c][s] * g;
    return kResultOk;
  }
  tresult componentGetState(IBStream* state) override
  {
    double v = mGain.load();
    int32 written = 0;
    // Succeeds only when all eight bytes of the double were written.
    return state && state->write(&v, sizeof v, &written) == kResultOk && written == sizeof v ? kResultOk
                                                                                           : kResultFalse;
  }
  tresult componentSetState(IBStream* state) override
  {
    double v = 0;
    int32 read = 0;
    // A short or failed read leaves both the gain and the parameter unchanged.
    if (!state || state->read(&v, sizeof v, &read) != kResultOk || read != sizeof v)
      return kResultFalse;
    mGain.store(v);
    // Keeps the controller's parameter in step with the restored gain.
    setParamNormalized(kGainId, v);
    return kResultOk;
  }

private:
  // Normalised gain, read by process and the state calls and written by process and
  // componentSetState.
  std::atomic<double> mGain{0.5};
};

FUnknown* CreateToyGain(void*)
{
  // The cast picks the IAudioProcessor base, giving one definite FUnknown pointer for the multiply
  // inherited effect.
  return static_cast<IAudioProcessor*>(new ToyGain);
}

CPluginFactory* MakeFactory(CPluginFactory** registry, std::mutex* registryLock)
{
  PFactoryInfo info{};
  Text::CopyAscii(info.vendor, sizeof info.vendor, "VZ Tests");
  info.flags = PFactoryInfo::kUnicode;
  auto* factory = new CPluginFactory(info, registry, registryLock);
  PClassInfo2 cls{};
  // The class id is built from four 32-bit words and converted into cls.cid.
  FUID::fromWords(0x7A5B0001, 0x1234ABCD, 0x5A655665, 0x746F7921).toTUID(cls.cid);
  cls.cardinality = PClassInfo::kManyInstances;
  Text::CopyAscii(cls.category, sizeof cls.category, "Audio Module Class");
  Text::CopyAscii(cls.name, sizeof cls.name, "ToyGain");
  Text::CopyAscii(cls.subCategories, sizeof cls.subCategories, "Fx");
  Text::CopyAscii(cls.version, sizeof cls.version, "0.1.0");
  Text::CopyAscii(cls.sdkVersion, sizeof cls.sdkVersion, "VST 3.7.12");
  // Instances of this class are made through CreateToyGain.
  factory->registerClass(cls, CreateToyGain);
  return factory;
}

PluginFactorySlot gFactory(MakeFactory);
} // namespace

// Exported entry point; hands out the factory held by gFactory.
IPluginFactory* PLUGIN_API GetPluginFactory()
{
  return gFactory.get();
}
