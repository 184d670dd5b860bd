/*
 * A fake AAX host whose description side shares one log: FakeCollection owns the DescriptionLog,
 * and every effect descriptor, component descriptor and property map it creates holds a reference
 * to that log, so the log keeps the order of calls across all of them. The instance side is
 * separate: FakeController collects posted packets and latencies, FakeAutomation collects requests
 * until Apply replays them, and FakeHostServices gathers assertion reports under a mutex.
 * RenderContext ties them together for rendering: its constructor points an algorithm context at
 * its own buffers and nodes and asks the effect to fill the private data, after which each Render
 * runs one callback over that single context.
 */
#pragma once
// A fake AAX host for the binding's tests: it records every description
// call in one log, plays the controller, automation, transport, MIDI nodes
// and view container, collects assertion reports, and builds the algorithm
// context of a render call the way a host fills it.
#include "AAX_CString.h"
#include "AAX_CHostServices.h"
#include "AAX_IAutomationDelegate.h"
#include "AAX_ICollection.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IController.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IEffectParameters.h"
#include "AAX_IMIDINode.h"
#include "AAX_IPropertyMap.h"
#include "AAX_ITransport.h"
#include "AAX_IViewContainer.h"
#include "IPlugAAX_Parameters.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// An AAX host calls every process procedure through the interface's untyped
// pointer (AAX_CProcessProc), while a plug-in defines its own on its
// context type and registers it cast, as the binding does: clang's check of
// the called function's type is off for the calls made as a host makes
// them.
#if defined(__clang__)
#define VZ_AAX_HOST_CALL __attribute__((no_sanitize("function")))
#else
#define VZ_AAX_HOST_CALL
#endif

namespace aaxtest
{

// --- Description -----------------------------------------------------------------

// One log for the whole description; each entry "<object>.<call> <args>".
// A call named in `failures` answers the code given there.
struct DescriptionLog
{
  // Every object's calls go into this one list, in the order they were made.
  std::vector<std::string> calls;
  // Failures are keyed by the call name alone, so one entry applies to that call on every object.
  std::map<std::string, AAX_Result> failures;

  // The call is logged before the failure lookup, so a call that is made to fail still appears in
  // the log, for example "component.AddAudioIn 3".
  AAX_Result Add(const std::string& object, const std::string& call, const std::string& args = "")
  {
    calls.push_back(object + "." + call + (args.empty() ? "" : " " + args));
    const auto failure = failures.find(call);
    return failure == failures.end() ? AAX_SUCCESS : failure->second;
  }
};

// Always eight uppercase digits after 0x, for example 255 gives "0x000000FF"; 16 chars hold those
// 10 plus the terminator.
inline std::string Hex(uint32_t v)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

class FakePropertyMap : public AAX_IPropertyMap
{
public:
  explicit FakePropertyMap(DescriptionLog& log) : mLog(log) {}
  AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override
  {
    // The property is stored before logging, so it is kept even when AddProperty is made to fail.
    properties.emplace_back(static_cast<int32_t>(property), value);
    return mLog.Add("properties", "AddProperty",
                    std::to_string(static_cast<int32_t>(property)) + " " + Hex(static_cast<uint32_t>(value)));
  }
  std::vector<std::pair<int32_t, int32_t>> properties;

private:
  DescriptionLog& mLog;
};

class FakeComponentDescriptor : public AAX_IComponentDescriptor
{
public:
  explicit FakeComponentDescriptor(DescriptionLog& log) : mLog(log) {}
  using AAX_IComponentDescriptor::AddProcessProc_Native;

  AAX_Result AddAudioIn(AAX_CFieldIndex f) override { return Log("AddAudioIn", {f}); }
  AAX_Result AddAudioOut(AAX_CFieldIndex f) override { return Log("AddAudioOut", {f}); }
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex f) override { return Log("AddAudioBufferLength", {f}); }
  AAX_Result AddClock(AAX_CFieldIndex f) override { return Log("AddClock", {f}); }
  AAX_Result AddSideChainIn(AAX_CFieldIndex f) override { return Log("AddSideChainIn", {f}); }
  AAX_Result AddDataInPort(AAX_CFieldIndex f, uint32_t size, AAX_EDataInPortType type) override
  {
    // The size and the type enum are logged as plain integers.
    return Log("AddDataInPort", {f, static_cast<int64_t>(size), static_cast<int64_t>(type)});
  }
  AAX_Result AddAuxOutputStem(AAX_CFieldIndex f, int32_t format, const char* name) override
  {
    return mLog.Add("component", "AddAuxOutputStem",
                    std::to_string(f) + " " + Hex(static_cast<uint32_t>(format)) + " " +
                        (name ? name : "(null)"));
  }
  AAX_Result AddPrivateData(AAX_CFieldIndex f, int32_t size, uint32_t options) override
  {
    return Log("AddPrivateData", {f, size, static_cast<int64_t>(options)});
  }
  AAX_Result AddMeters(AAX_CFieldIndex f, const AAX_CTypeID*, uint32_t count) override
  {
    return Log("AddMeters", {f, static_cast<int64_t>(count)});
  }
  AAX_Result AddMIDINode(AAX_CFieldIndex f, AAX_EMIDINodeType type, const char* name, uint32_t mask) override
  {
    return mLog.Add("component", "AddMIDINode",
                    std::to_string(f) + " " + std::to_string(static_cast<int>(type)) + " " +
                        (name ? name : "(null)") + " " + Hex(mask));
  }
  // The call is logged first; when it is listed in failures the descriptor returns null. Otherwise
  // the descriptor owns the map, so the returned pointer stays valid for the descriptor's life.
  AAX_IPropertyMap* NewPropertyMap() override
  {
    mLog.Add("component", "NewPropertyMap");
    if (mLog.failures.count("NewPropertyMap"))
      return nullptr;
    propertyMaps.push_back(std::make_unique<FakePropertyMap>(mLog));
    return propertyMaps.back().get();
  }
  AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties,
                                   AAX_CInstanceInitProc init, AAX_CBackgroundProc background,
                                   AAX_CSelector* outID) override
  {
    // The procedure and its property map are kept so a test can later render through them with
    // RenderWith.
    processProc = proc;
    processProperties = properties;
    // Records only whether any of the optional init, background or selector arguments was
    // non-null.
    extrasGiven = init || background || outID;
    return mLog.Add("component", "AddProcessProc_Native");
  }

  std::vector<std::unique_ptr<FakePropertyMap>> propertyMaps;
  AAX_CProcessProc processProc = nullptr;
  AAX_IPropertyMap* processProperties = nullptr;
  bool extrasGiven = false;

private:
  // Joins the numbers with single spaces, for example {2, 8, 0} gives "2 8 0".
  AAX_Result Log(const char* call, std::initializer_list<int64_t> args)
  {
    std::string text;
    for (int64_t a : args)
      text += (text.empty() ? "" : " ") + std::to_string(a);
    return mLog.Add("component", call, text);
  }
  DescriptionLog& mLog;
};

class FakeEffectDescriptor : public AAX_IEffectDescriptor
{
public:
  explicit FakeEffectDescriptor(DescriptionLog& log) : mLog(log) {}
  AAX_IComponentDescriptor* NewComponentDescriptor() override
  {
    mLog.Add("effect", "NewComponentDescriptor");
    if (mLog.failures.count("NewComponentDescriptor"))
      return nullptr;
    components.push_back(std::make_unique<FakeComponentDescriptor>(mLog));
    return components.back().get();
  }
  AAX_Result AddComponent(AAX_IComponentDescriptor* c) override
  {
    // Records the pointer as given, whether or not this descriptor created it.
    added.push_back(c);
    return mLog.Add("effect", "AddComponent");
  }
  AAX_Result AddName(const char* name) override
  {
    return mLog.Add("effect", "AddName", name ? name : "(null)");
  }
  AAX_Result AddCategory(uint32_t category) override
  {
    return mLog.Add("effect", "AddCategory", std::to_string(category));
  }
  AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID id) override
  {
    // A second registration under the same id replaces the stored pointer, while the log keeps
    // both calls.
    procs[id] = proc;
    return mLog.Add("effect", "AddProcPtr", std::to_string(id));
  }

  std::vector<std::unique_ptr<FakeComponentDescriptor>> components;
  std::vector<AAX_IComponentDescriptor*> added;
  std::map<AAX_CProcPtrID, void*> procs;

private:
  DescriptionLog& mLog;
};

class FakeCollection : public AAX_ICollection
{
public:
  AAX_IEffectDescriptor* NewDescriptor() override
  {
    log.Add("collection", "NewDescriptor");
    if (log.failures.count("NewDescriptor"))
      return nullptr;
    descriptors.push_back(std::make_unique<FakeEffectDescriptor>(log));
    return descriptors.back().get();
  }
  AAX_Result AddEffect(const char* id, AAX_IEffectDescriptor* d) override
  {
    // A null id is stored under "" but logged as "(null)".
    effects[id ? id : ""] = d;
    return log.Add("collection", "AddEffect", id ? id : "(null)");
  }
  AAX_Result SetManufacturerName(const char* name) override
  {
    return log.Add("collection", "SetManufacturerName", name ? name : "(null)");
  }
  AAX_Result AddPackageName(const char* name) override
  {
    return log.Add("collection", "AddPackageName", name ? name : "(null)");
  }
  AAX_Result SetPackageVersion(uint32_t v) override
  {
    return log.Add("collection", "SetPackageVersion", Hex(v));
  }

  // Owned here and shared by reference with every descriptor, component and property map created
  // below, so it must outlive them.
  DescriptionLog log;
  std::vector<std::unique_ptr<FakeEffectDescriptor>> descriptors;
  std::map<std::string, AAX_IEffectDescriptor*> effects;
};

// --- Assertion reports --------------------------------------------------------------

struct AssertReport
{
  std::string file;
  int line;
  std::string note;
  int flags;
};

class FakeHostServices : public AAX_IHostServices
{
public:
  void HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags) override
  {
    // The lock is needed because reports can arrive from any thread, as in the threaded render
    // test.
    std::lock_guard<std::mutex> lock(mMutex);
    reports.push_back({file ? file : "", line, note ? note : "", flags});
  }
  // Swapping under the lock returns each report exactly once; the next Take sees only reports made
  // after this one.
  std::vector<AssertReport> Take()
  {
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<AssertReport> out;
    out.swap(reports);
    return out;
  }

private:
  std::mutex mMutex;
  std::vector<AssertReport> reports;
};

// Installs itself as the host's services for its lifetime.
class ScopedHostServices : public FakeHostServices
{
public:
  // Installed as the process-wide host services; the destructor sets them back to null so no later
  // code reaches this object after it is destroyed.
  ScopedHostServices() { AAX_CHostServices::Set(this); }
  ~ScopedHostServices() override { AAX_CHostServices::Set(nullptr); }
};

// --- Instance side ------------------------------------------------------------------

struct PostedPacket
{
  AAX_CFieldIndex field;
  // A copy of the payload taken when the packet was posted.
  std::vector<uint8_t> bytes;
};

class FakeController : public AAX_IController
{
public:
  AAX_Result GetSampleRate(AAX_CSampleRate* rate) const override
  {
    *rate = sampleRate;
    return AAX_SUCCESS;
  }
  AAX_Result GetInputStemFormat(AAX_EStemFormat* f) const override
  {
    *f = inputStem;
    return AAX_SUCCESS;
  }
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* f) const override
  {
    *f = outputStem;
    return AAX_SUCCESS;
  }
  AAX_Result SetSignalLatency(int32_t n) override
  {
    // Each call is appended, so a test sees every latency change in order, not just the last one.
    latencies.push_back(n);
    return AAX_SUCCESS;
  }
  AAX_Result PostPacket(AAX_CFieldIndex field, const void* payload, uint32_t size) override
  {
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    // Copies size bytes at once, so the plug-in may reuse its payload buffer right after posting.
    packets.push_back({field, std::vector<uint8_t>(bytes, bytes + size)});
    return AAX_SUCCESS;
  }

  AAX_CSampleRate sampleRate = 48000.0f;
  AAX_EStemFormat inputStem = AAX_eStemFormat_Stereo;
  AAX_EStemFormat outputStem = AAX_eStemFormat_Stereo;
  std::vector<int32_t> latencies;
  std::vector<PostedPacket> packets;
};

// Records what the plug-in asks of automation; Apply plays the host
// answering the set requests.
class FakeAutomation : public AAX_IAutomationDelegate
{
public:
  AAX_Result PostSetValueRequest(AAX_CParamID id, double value) const override
  {
    setRequests.emplace_back(id ? id : "", value);
    return AAX_SUCCESS;
  }
  AAX_Result PostTouchRequest(AAX_CParamID id) override
  {
    touches.push_back(id ? id : "");
    return AAX_SUCCESS;
  }
  AAX_Result PostReleaseRequest(AAX_CParamID id) override
  {
    releases.push_back(id ? id : "");
    return AAX_SUCCESS;
  }
  // The host applies every request made so far, in order.
  void Apply(AAX_IEffectParameters& effect)
  {
    // Clearing after the move gives a definite empty list, so requests made while the updates run
    // land in a fresh list and are not replayed in this pass.
    auto requests = std::move(setRequests);
    setRequests.clear();
    for (const auto& r : requests)
      effect.UpdateParameterNormalizedValue(r.first.c_str(), r.second, AAX_eUpdateSource_Parameter);
  }

  // Mutable because PostSetValueRequest is const in the interface and still has to record.
  mutable std::vector<std::pair<std::string, double>> setRequests;
  std::vector<std::string> touches;
  std::vector<std::string> releases;
};

class FakeTransport : public AAX_ITransport
{
public:
  AAX_Result GetCurrentTempo(double* t) const override
  {
    *t = tempo;
    return AAX_SUCCESS;
  }
  AAX_Result IsTransportPlaying(bool* p) const override
  {
    *p = playing;
    return AAX_SUCCESS;
  }
  AAX_Result GetCurrentMeter(int32_t* n, int32_t* d) const override
  {
    *n = numerator;
    *d = denominator;
    return AAX_SUCCESS;
  }
  AAX_Result GetCurrentTickPosition(int64_t* t) const override
  {
    *t = ticks;
    return AAX_SUCCESS;
  }
  AAX_Result GetCurrentNativeSampleLocation(int64_t* s) const override
  {
    *s = samplePosition;
    return AAX_SUCCESS;
  }
  AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* start, int64_t* end) const override
  {
    *looping = loop;
    *start = loopStart;
    *end = loopEnd;
    return AAX_SUCCESS;
  }

  // The defaults are 120 bpm, 4/4, stopped, at tick 0, with no loop.
  double tempo = 120.0;
  bool playing = false;
  int32_t numerator = 4;
  int32_t denominator = 4;
  int64_t ticks = 0;
  int64_t samplePosition = 0;
  bool loop = false;
  int64_t loopStart = 0;
  int64_t loopEnd = 0;
};

class FakeMIDINode : public AAX_IMIDINode
{
public:
  AAX_CMidiStream* GetNodeBuffer() override
  {
    // Points at incoming's own storage, so the buffer is valid only until incoming is changed;
    // when incoming is empty it gives size 0 and a null buffer.
    stream.mBufferSize = static_cast<uint32_t>(incoming.size());
    stream.mBuffer = incoming.empty() ? nullptr : incoming.data();
    return &stream;
  }
  AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override
  {
    posted.push_back(*packet);
    return AAX_SUCCESS;
  }
  // Null unless set; RenderContext sets it on its transport node, and a test can set it back to
  // null to act as a host without a transport.
  AAX_ITransport* GetTransport() override { return transport; }

  std::vector<AAX_CMidiPacket> incoming;
  std::vector<AAX_CMidiPacket> posted;
  AAX_ITransport* transport = nullptr;

private:
  AAX_CMidiStream stream{0, nullptr};
};

class FakeViewContainer : public AAX_IViewContainer
{
public:
  void* GetPtr() override { return nativeParent; }
  AAX_Result SetViewSize(AAX_Point& size) override
  {
    sizes.push_back(size);
    return AAX_SUCCESS;
  }
  // A nonzero address used only as a parent handle; the fake never reads through it.
  void* nativeParent = reinterpret_cast<void*>(uintptr_t(0x1000));
  std::vector<AAX_Point> sizes;
};

// A chunk record as a host allocates it: the header and exactly `dataSize`
// bytes (so the address sanitizer sees any read past them).
class ChunkRecord
{
public:
  // mBytes counts the header up to fData plus dataSize; the allocation is at least a whole
  // AAX_SPlugInChunk so the header fields can always be written, and the trailing () zeroes it.
  explicit ChunkRecord(uint32_t dataSize)
      : mBytes(offsetof(AAX_SPlugInChunk, fData) + dataSize),
        mStorage(new uint8_t[std::max<size_t>(mBytes, sizeof(AAX_SPlugInChunk))]())
  {
    Get()->fSize = static_cast<int32_t>(dataSize);
  }
  ChunkRecord(AAX_CTypeID chunkID, const std::vector<uint8_t>& bytes)
      : ChunkRecord(static_cast<uint32_t>(bytes.size()))
  {
    Get()->fChunkID = chunkID;
    // memcpy is skipped for an empty vector, whose data() may be null.
    if (!bytes.empty())
      std::memcpy(Get()->fData, bytes.data(), bytes.size());
  }
  AAX_SPlugInChunk* Get() { return reinterpret_cast<AAX_SPlugInChunk*>(mStorage.get()); }
  std::vector<uint8_t> Bytes()
  {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(Get()->fData);
    // A negative fSize gives an empty vector.
    return std::vector<uint8_t>(data, data + std::max(Get()->fSize, 0));
  }

private:
  size_t mBytes;
  std::unique_ptr<uint8_t[]> mStorage;
};

// Everything a host fills for one instance's render calls: stereo float
// buffers, the frame count, the transport node, 4-byte placeholders for the
// unregistered fields, the private data (through ResetFieldData, as a host
// initialises it) and the packet number.
class RenderContext
{
public:
  explicit RenderContext(AAX_IEffectParameters& effect, int maxFrames = 8192, int channels = 2)
      : in(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(maxFrames), 0.0f)),
        out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(maxFrames), 0.0f))
  {
    // Only the first channels slots of the two eight-entry pointer arrays are filled; the rest
    // stay null.
    for (int c = 0; c < channels; ++c)
    {
      inPtrs[c] = in[static_cast<size_t>(c)].data();
      outPtrs[c] = out[static_cast<size_t>(c)].data();
    }
    transportNode.transport = &transport;
    // Fields the binding should not treat as nodes or meters point at this zeroed array; the
    // render tests check that its first word stays 0.
    auto* placeholder = reinterpret_cast<AAX_IMIDINode*>(&placeholders);
    ctx.mInputs = inPtrs;
    ctx.mOutputs = outPtrs;
    ctx.mNumSamples = &numSamples;
    ctx.mClock = &clock;
    ctx.mInputNode = placeholder;
    ctx.mOutputNode = placeholder;
    ctx.mGlobalNode = placeholder;
    ctx.mTransportNode = &transportNode;
    for (auto& node : ctx.mAdditionalInputNodes)
      node = placeholder;
    // The private data is filled through the effect itself, as a host does it, so mInstance points
    // at the effect; a test may null it afterwards to get a context without an instance.
    effect.ResetFieldData(iplug::AAX_CIPlugParameters::kPrivateDataFieldIndex, &privateData,
                          sizeof privateData);
    ctx.mPrivateData = &privateData;
    ctx.mMeters = reinterpret_cast<float**>(&placeholders);
    // Tests set stateNumber to choose which posted packet number is due in the next render.
    ctx.mStateNumber = &stateNumber;
    ctx.mSideChainIndex = nullptr;
  }
  // Copying is deleted because ctx holds pointers into this object's own members, and a copy would
  // still point at the original.
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  // One render call of nFrames through the binding's callback (linked in).
  void Render(int nFrames)
  {
    RenderWith(reinterpret_cast<AAX_CProcessProc>(&iplug::AAX_CIPlugParameters::RenderCallback), nFrames);
  }
  // One render call of nFrames through a process procedure the description
  // registered (a module's), called as an AAX host calls it (see
  // VZ_AAX_HOST_CALL).
  VZ_AAX_HOST_CALL void RenderWith(AAX_CProcessProc proc, int nFrames)
  {
    // ctx.mNumSamples points at this member, so it has to be set before the call; the callback is
    // then given one context, from contexts to contexts + 1.
    numSamples = nFrames;
    void* contexts[1] = {&ctx};
    proc(contexts, contexts + 1);
  }

  std::vector<std::vector<float>> in;
  std::vector<std::vector<float>> out;
  float* inPtrs[8] = {};
  float* outPtrs[8] = {};
  int32_t numSamples = 0;
  AAX_CTimestamp clock = 0;
  FakeTransport transport;
  FakeMIDINode transportNode;
  uint32_t placeholders[16] = {};
  iplug::AAX_SIPlugPrivateData privateData{};
  int64_t stateNumber = 0;
  iplug::AAX_SIPlugAlgorithmContext ctx{};
};

} // namespace aaxtest
