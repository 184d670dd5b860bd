// Fuzzes the host's road into the plug-in's state on the VST3 binding: the
// product, made through the module's own factory and set up in a host's
// order, gets the input as the host's stream in memory through
// IComponent::setState, as a host restoring a project calls it. The stream
// delivers its reads in pieces of a chosen size, may fail one read part-way
// through the data, may report every short read as an error, and carries the
// host's own bytes before and after the plug-in's; one instance is hosted by
// "Ardour", one by "WaveLab" (which reads on after a reported error).
//
// Input: two control bytes (FuzzInputs.h), then the stream.
// Checks after every restore: setState answers a result a host knows (a
// refusal as kResultFalse or kInvalidArgument);
// every parameter value is finite and inside its range, and so is every
// normalized value the controller shows; after kResultOk the stream stands
// just after the plug-in's data (count, document, bypass word). Every 16th
// input also saves, restores and saves again: what the plug-in saves it
// restores with kResultOk, and a restored state saves unchanged.
#include "FuzzInputs.h"
#include "FuzzPlugin.h"
#include "HostObjects.h"
#include "IPlugVST3_Factory.h"
#include "MemoryStream.h"
#include "ModuleEntry.h"
#include "ModuleLoader.h"
#include "VirizuZividiz2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::TestHost;
using vzfuzz::Check;
namespace control = vzfuzz::vst3state;

// One hosted instance of the product, processing at 48 kHz with its editor
// closed.
struct Host
{
  IPtr<HostContext> context;
  IPtr<ComponentHandler> handler;
  IPluginFactory* factory = nullptr;
  std::unique_ptr<HostedPlugin> hosted;
  VirizuZividiz2* product = nullptr;

  explicit Host(const char* hostName)
      : context(new HostContext(hostName), false), handler(new ComponentHandler(3), false)
  {
    vzfuzz::TheSandbox();
    factory = GetPluginFactory();
    std::string error;
    hosted = HostedPlugin::create(factory, iplug::VST3ClassInfo().cid, context->unknownIdentity(),
                                  handler.get(), error);
    Check(hosted != nullptr);
    product = static_cast<VirizuZividiz2*>(static_cast<iplug::IPlugVST3*>(hosted->component()));
    vzfuzz::QuietRoom(*product);
    Check(hosted->startProcessing(48000.0, 256, kSample64, error));
    product->AdvancedRoom().waitUntilIdle(60.0);
  }
  ~Host()
  {
    hosted.reset();
    if (factory)
      factory->release();
  }
};

Host& TheHost(bool waveLab)
{
  if (waveLab)
  {
    static Host host("WaveLab 11");
    return host;
  }
  static Host host("Ardour");
  return host;
}

std::vector<uint8> SaveState(IComponent* component)
{
  IPtr<MemoryStream> stream(new MemoryStream, false);
  Check(component->getState(stream.get()) == kResultOk);
  return stream->bytes();
}

tresult LoadState(IComponent* component, const std::vector<uint8>& bytes)
{
  IPtr<MemoryStream> stream(new MemoryStream(bytes, 0), false);
  return component->setState(stream.get());
}

int32_t LE32(const uint8_t* p)
{
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  int32_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

void CheckController(Host& host)
{
  IEditController* controller = host.hosted->controller();
  for (int i = 0; i < kParamCount; ++i)
  {
    const double n = controller->getParamNormalized(static_cast<ParamID>(i));
    Check(std::isfinite(n) && n >= 0.0 && n <= 1.0);
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < control::kControlBytes || size > (1u << 20))
    return 0;
  const uint8_t flags = data[0];
  Host& host = TheHost((flags & control::kWaveLab) != 0);
  IComponent* component = host.hosted->component();

  StreamOptions options;
  options.readPieceBytes = control::kReadPieces[flags & 7];
  options.failReadAt = control::kFailingRead[(flags >> control::kFailShift) & 7];
  options.shortReadsSucceed = (flags & control::kShortReadsFail) == 0;
  const std::vector<uint8> bytes(data + control::kControlBytes, data + size);
  const int64 start = std::min<int64>(data[1], static_cast<int64>(bytes.size()));
  IPtr<MemoryStream> stream(new MemoryStream(bytes, start, options), false);

  const tresult result = component->setState(stream.get());
  Check(result == kResultOk || result == kResultFalse || result == kInvalidArgument);
  if (result == kResultOk)
  {
    // Our data: the count, that many bytes, the bypass word.
    Check(static_cast<int64>(bytes.size()) - start >= 8);
    const int64 count = LE32(bytes.data() + start);
    Check(stream->position() == start + 4 + count + 4);
  }
  vzfuzz::CheckParams(*host.product, true);
  CheckController(host);
  host.handler->clear();

  static unsigned inputs = 0;
  if (++inputs % 16 != 0)
    return 0;
  vzfuzz::CheckStateRoundTrip([component] { return SaveState(component); },
                              [component](const std::vector<uint8>& bytes)
                              { return LoadState(component, bytes) == kResultOk; });
  vzfuzz::CheckParams(*host.product, true);
  host.handler->clear();
  return 0;
}
