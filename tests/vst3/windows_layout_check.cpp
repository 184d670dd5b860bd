// Compile-time checks of the Windows x64 build of our VST3 layer (compiled
// with mingw-w64 by the test vst3_layer_windows_syntax): COM result codes,
// identifiers in the GUID byte layout, the same record offsets, and the
// entry points InitDll/ExitDll in place of ModuleEntry/ModuleExit.
#include "vst3/Vst3Controller.h"
#include "vst3/entry/ModuleEntry.h"

#if !defined(_WIN32)
#error "this file checks the Windows build"
#endif

using namespace Steinberg;

// kResultOk and kResultFalse are 0 and 1; the failure codes are written as unsigned 32-bit values
// and cast, so each compares as the negative tresult it is here.
static_assert(kNoInterface == static_cast<tresult>(0x80004002u) && kResultOk == 0 && kResultFalse == 1 &&
                  kInvalidArgument == static_cast<tresult>(0x80070057u) &&
                  kNotImplemented == static_cast<tresult>(0x80004001u) &&
                  kInternalError == static_cast<tresult>(0x80004005u) &&
                  kNotInitialized == static_cast<tresult>(0x8000FFFFu) &&
                  kOutOfMemory == static_cast<tresult>(0x8007000Eu),
              "COM result codes");

// constexpr so the static_asserts below can run it while compiling; each byte is compared as
// unsigned char, so an element with the high bit set still matches.
constexpr bool Bytes(const InterfaceId& id, const unsigned char (&expect)[16])
{
  for (int i = 0; i < 16; ++i)
    if (static_cast<unsigned char>(id[i]) != expect[i])
      return false;
  return true;
}

// Expected bytes of each identifier, in memory order.
constexpr unsigned char kFUnknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
constexpr unsigned char kComponent[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                          0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
constexpr unsigned char kProcessor[16] = {0x99, 0x3F, 0x04, 0x42, 0xDA, 0xB7, 0x3C, 0x45,
                                          0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D};
constexpr unsigned char kController[16] = {0xE3, 0xBB, 0xD7, 0xDC, 0x42, 0x77, 0x8D, 0x44,
                                           0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E};
// An identifier stored in another byte order fails the build here.
static_assert(Bytes(FUnknown::iid, kFUnknown), "FUnknown GUID bytes");
static_assert(Bytes(Vst::IComponent::iid, kComponent), "IComponent GUID bytes");
static_assert(Bytes(Vst::IAudioProcessor::iid, kProcessor), "IAudioProcessor GUID bytes");
static_assert(Bytes(Vst::IEditController::iid, kController), "IEditController GUID bytes");

// Sizes of records shared with hosts; a mismatch means a field or its padding differs.
static_assert(sizeof(Vst::ProcessData) == 80 && sizeof(Vst::ParameterInfo) == 792 && sizeof(Vst::BusInfo) == 276 &&
                  sizeof(PClassInfoW) == 696 && sizeof(Vst::Event) == 48 && sizeof(Vst::ProcessContext) == 112,
              "record sizes on Windows x64");

// Taking these addresses compiles only if both entry points exist with the type bool().
bool (*const kInit)() = &InitDll;
bool (*const kExit)() = &ExitDll;
