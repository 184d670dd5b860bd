#pragma once
// State chunks as the plug-in frames them, and texts its state reader must
// refuse, for the tests that hand a reader bytes a host or a file gives:
// the state tests, the VST3 and AAX bindings, the renderer's --state-in.
//
// Header only: standard C++ alone.
#include <cstdint>
#include <string>

namespace vztest
{
// The 32-bit little-endian count, then `text`; `count` may lie about the
// text's length (a chunk that does not frame).
inline std::string FramedState(const std::string& text, int32_t count)
{
  std::string out(4, '\0');
  const uint32_t v = static_cast<uint32_t>(count);
  for (int i = 0; i < 4; ++i)
    out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
  return out + text;
}

inline std::string FramedState(const std::string& text)
{
  return FramedState(text, static_cast<int32_t>(text.size()));
}

// The two fields every state carries, for "{" + kMinimalStateFields + "}"
// and variations of it: no headphone, no picture.
constexpr const char* kMinimalStateFields = R"("headphones":"None Flat","headphonesImg":"")";

// A JSON array nested 200 000 deep: far deeper than any state, and deep
// enough to exhaust a stack a reader recursed on.
inline std::string DeeplyNestedJson()
{
  return std::string(200000, '[') + std::string(200000, ']');
}
} // namespace vztest
