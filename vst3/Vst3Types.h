#pragma once
// The ground of our VST3 interface layer: platform switch, scalar types,
// result codes, 16-byte identifiers and FUnknown. Every size, value and byte
// order here is part of the binary interface a host expects.
//
// Platform rule: Windows builds are COM compatible (HRESULT result codes,
// identifiers in the Microsoft GUID byte layout); Linux (and macOS) builds
// are not (small result codes, identifiers stored as four big-endian 32-bit
// words). VZ_VST3_WRONG_IID_ORDER flips the identifier byte order: it exists
// only to build a deliberately broken test plug-in that hosts must refuse.
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define VZ_VST3_COM_COMPATIBLE 1
#else
#define VZ_VST3_COM_COMPATIBLE 0
#endif

// x86-64 has one calling convention on both platforms; the interfaces need
// no annotation.
#define PLUGIN_API

#if defined(_WIN32)
#define VST3_EXPORT __declspec(dllexport)
#else
#define VST3_EXPORT __attribute__((visibility("default")))
#endif

namespace Steinberg
{

// --- Scalars (sizes asserted below) --------------------------------------------------------
using int8 = char;
using uint8 = unsigned char;
using uchar = unsigned char;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TSize = int64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t; // UTF-16 code unit; never wchar_t (4 bytes on Linux)
using tchar = char16;
using FIDString = const char8*;
using CString = const char8*;
using TUID = char[16];
using UCoord = int32;
using TPtrInt = uint64;

static_assert(sizeof(int8) == 1 && sizeof(uint8) == 1 && sizeof(int16) == 2 && sizeof(int32) == 4 &&
              sizeof(int64) == 8 && sizeof(TSize) == 8 && sizeof(tresult) == 4 && sizeof(TBool) == 1 &&
              sizeof(char16) == 2 && sizeof(TUID) == 16 && sizeof(UCoord) == 4 && sizeof(TPtrInt) == 8 &&
              sizeof(void*) == 8,
              "VST3 scalar sizes (x86-64)");

// --- Result codes --------------------------------------------------------------------------
// Both tables, so tests can check each against the facts; the build uses the
// one of its platform. Test results with == kResultOk, never with < 0.
struct LinuxResultCodes
{
  static constexpr tresult kNoInterface = -1;
  static constexpr tresult kResultOk = 0;
  static constexpr tresult kResultTrue = 0;
  static constexpr tresult kResultFalse = 1;
  static constexpr tresult kInvalidArgument = 2;
  static constexpr tresult kNotImplemented = 3;
  static constexpr tresult kInternalError = 4;
  static constexpr tresult kNotInitialized = 5;
  static constexpr tresult kOutOfMemory = 6;
};

struct ComResultCodes
{
  static constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);     // E_NOINTERFACE
  static constexpr tresult kResultOk = 0;                                        // S_OK
  static constexpr tresult kResultTrue = 0;                                      // S_OK
  static constexpr tresult kResultFalse = 1;                                     // S_FALSE
  static constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u); // E_INVALIDARG
  static constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);  // E_NOTIMPL
  static constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);   // E_FAIL
  static constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);  // E_UNEXPECTED
  static constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);     // E_OUTOFMEMORY
};

#if VZ_VST3_COM_COMPATIBLE
using PlatformResultCodes = ComResultCodes;
#else
using PlatformResultCodes = LinuxResultCodes;
#endif

constexpr tresult kNoInterface = PlatformResultCodes::kNoInterface;
constexpr tresult kResultOk = PlatformResultCodes::kResultOk;
constexpr tresult kResultTrue = PlatformResultCodes::kResultTrue;
constexpr tresult kResultFalse = PlatformResultCodes::kResultFalse;
constexpr tresult kInvalidArgument = PlatformResultCodes::kInvalidArgument;
constexpr tresult kNotImplemented = PlatformResultCodes::kNotImplemented;
constexpr tresult kInternalError = PlatformResultCodes::kInternalError;
constexpr tresult kNotInitialized = PlatformResultCodes::kNotInitialized;
constexpr tresult kOutOfMemory = PlatformResultCodes::kOutOfMemory;

// --- Identifiers ---------------------------------------------------------------------------
// An identifier is declared as four 32-bit words. Non-COM: the 16 bytes are
// the words, each most significant byte first. COM: word 1 least
// significant byte first, then the upper and the lower half of word 2, each
// least significant byte first, then words 3 and 4 most significant first.
enum class TuidOrder
{
  kWordsBigEndian,
  kComGuid
};

#if VZ_VST3_COM_COMPATIBLE != defined(VZ_VST3_WRONG_IID_ORDER)
constexpr TuidOrder kPlatformTuidOrder = TuidOrder::kComGuid;
#else
constexpr TuidOrder kPlatformTuidOrder = TuidOrder::kWordsBigEndian;
#endif

// 16 identifier bytes as a literal type, usable where a TUID (const char*) is
// expected.
struct InterfaceId
{
  char bytes[16];
  constexpr operator const char*() const { return bytes; }
  constexpr char operator[](int i) const { return bytes[i]; }
};

constexpr char ByteOf(uint32 word, int shift)
{
  return static_cast<char>(static_cast<uint8>((word >> shift) & 0xFFu));
}

constexpr InterfaceId MakeInterfaceId(uint32 w1, uint32 w2, uint32 w3, uint32 w4,
                                      TuidOrder order = kPlatformTuidOrder)
{
  if (order == TuidOrder::kComGuid)
    return InterfaceId{{ByteOf(w1, 0), ByteOf(w1, 8), ByteOf(w1, 16), ByteOf(w1, 24), ByteOf(w2, 16),
                        ByteOf(w2, 24), ByteOf(w2, 0), ByteOf(w2, 8), ByteOf(w3, 24), ByteOf(w3, 16),
                        ByteOf(w3, 8), ByteOf(w3, 0), ByteOf(w4, 24), ByteOf(w4, 16), ByteOf(w4, 8),
                        ByteOf(w4, 0)}};
  return InterfaceId{{ByteOf(w1, 24), ByteOf(w1, 16), ByteOf(w1, 8), ByteOf(w1, 0), ByteOf(w2, 24),
                      ByteOf(w2, 16), ByteOf(w2, 8), ByteOf(w2, 0), ByteOf(w3, 24), ByteOf(w3, 16),
                      ByteOf(w3, 8), ByteOf(w3, 0), ByteOf(w4, 24), ByteOf(w4, 16), ByteOf(w4, 8),
                      ByteOf(w4, 0)}};
}

// The four words back from 16 bytes stored in the given order.
void TuidToWords(const char* tuid, uint32 words[4], TuidOrder order = kPlatformTuidOrder);
// The 32-hex-digit text hosts show and store: the four words as %08X each.
// out must hold 33 bytes.
void TuidToString(const char* tuid, char out[33], TuidOrder order = kPlatformTuidOrder);

// Hosts compare all 16 bytes, never pointers.
inline bool IidEqual(const void* a, const void* b)
{
  return a && b && std::memcmp(a, b, 16) == 0;
}

#define VST3_DECLARE_IID(w1, w2, w3, w4)                                                               \
  static constexpr ::Steinberg::uint32 iidWords[4] = {w1, w2, w3, w4};                                 \
  static constexpr ::Steinberg::InterfaceId iid = ::Steinberg::MakeInterfaceId(w1, w2, w3, w4);

// A class identifier held by value (the factory's class ids).
class FUID
{
public:
  constexpr FUID() : mId{} {}
  constexpr explicit FUID(const InterfaceId& id) : mId(id) {}
  static constexpr FUID fromWords(uint32 w1, uint32 w2, uint32 w3, uint32 w4)
  {
    return FUID(MakeInterfaceId(w1, w2, w3, w4));
  }
  void toTUID(TUID out) const { std::memcpy(out, mId.bytes, 16); }
  const char* data() const { return mId.bytes; }
  void toString(char out[33]) const { TuidToString(mId.bytes, out); }
  bool operator==(const FUID& other) const { return IidEqual(mId.bytes, other.mId.bytes); }

private:
  InterfaceId mId;
};

// --- FUnknown ---------------------------------------------------------------------------
// Interfaces are pure method lists: no data, no virtual destructor (it would
// take two vtable slots and shift every later method). Objects die through
// release(). Slot order is the declaration order.
class FUnknown
{
public:
  virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0; // slot 0
  virtual uint32 PLUGIN_API addRef() = 0;                                     // slot 1
  virtual uint32 PLUGIN_API release() = 0;                                    // slot 2
  VST3_DECLARE_IID(0x00000000, 0x00000000, 0xC0000000, 0x00000046)

protected:
  ~FUnknown() = default;
};

// A counted pointer to an interface: takes a reference on copy, releases it
// when it goes.
template <class I> class IPtr
{
public:
  IPtr() = default;
  // Takes a new reference when addRef is true, else adopts the caller's.
  IPtr(I* p, bool addRef = true) : mPtr(p)
  {
    if (mPtr && addRef)
      mPtr->addRef();
  }
  IPtr(const IPtr& other) : IPtr(other.mPtr) {}
  IPtr(IPtr&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
  IPtr& operator=(IPtr other) noexcept
  {
    I* old = mPtr;
    mPtr = other.mPtr;
    other.mPtr = old;
    return *this;
  }
  ~IPtr() { reset(); }
  void reset()
  {
    if (mPtr)
      mPtr->release();
    mPtr = nullptr;
  }
  I* get() const { return mPtr; }
  I* operator->() const { return mPtr; }
  explicit operator bool() const { return mPtr != nullptr; }

private:
  I* mPtr = nullptr;
};

// Asks an object for an interface. Hosts do not always answer kNoInterface
// for what they lack (some answer kResultFalse, some kResultOk with a null
// object): only kResultOk with an object counts. The result holds the
// reference queryInterface gave.
template <class I> IPtr<I> QueryInterface(FUnknown* unknown)
{
  if (!unknown)
    return {};
  void* obj = nullptr;
  if (unknown->queryInterface(I::iid, &obj) != kResultOk || !obj)
    return {};
  return IPtr<I>(static_cast<I*>(obj), false);
}

} // namespace Steinberg
