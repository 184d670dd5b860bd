/*
 * Implements the growable containers: GrowBuffer::SetSize holds the whole capacity policy and
 * every allocation, and GrowBuffer::Append and every GrowString writer go through it, detecting
 * failure by checking the size afterwards. GrowString::SetRange is the one write path behind Set,
 * Append and Insert, and FormatAt measures with vsnprintf under the "C" locale before formatting
 * in place. A thread-local counter lets tests make block allocations fail.
 */
#include "GrowBuffer.h"

#include "CLocale.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace iplug
{
namespace
{
thread_local int tFailAllocations = 0;

// Each allocation attempt uses up one unit of the counter, so a count of 2 fails exactly the next
// two realloc or malloc attempts on this thread.
bool ShouldFail()
{
  if (tFailAllocations > 0)
  {
    --tFailAllocations;
    return true;
  }
  return false;
}

void* BlockRealloc(void* p, size_t n)
{
  return ShouldFail() ? nullptr : std::realloc(p, n);
}
void* BlockAlloc(size_t n)
{
  return ShouldFail() ? nullptr : std::malloc(n);
}
} // namespace

void GrowBufferFailNextAllocations(int count)
{
  tFailAllocations = count > 0 ? count : 0;
}

// A step below 1 becomes 1, so each growth adds at least one byte beyond the requested size.
GrowBuffer::GrowBuffer(int step) : mStep(step > 0 ? step : 1) {}

GrowBuffer::~GrowBuffer()
{
  std::free(mData);
}

GrowBuffer::GrowBuffer(GrowBuffer&& other) noexcept
    : mData(other.mData), mCapacity(other.mCapacity), mSize(other.mSize), mStep(other.mStep)
{
  // The moved-from buffer is left empty, so its destructor frees nothing a second time.
  other.mData = nullptr;
  other.mCapacity = other.mSize = 0;
}

GrowBuffer& GrowBuffer::operator=(GrowBuffer&& other) noexcept
{
  if (this != &other)
  {
    std::free(mData);
    mData = other.mData;
    mCapacity = other.mCapacity;
    mSize = other.mSize;
    mStep = other.mStep;
    other.mData = nullptr;
    other.mCapacity = other.mSize = 0;
  }
  return *this;
}

void* GrowBuffer::SetSize(int newSize, bool allowShrink)
{
  const int32_t n = newSize > 0 ? newSize : 0;
  auto result = [&]() -> void* { return newSize > 0 ? mData : nullptr; };

  // Nothing to do when the size is unchanged, unless shrinking is allowed and the capacity exceeds
  // twice the size.
  if (n == mSize && (!allowShrink || n >= mCapacity / 2))
    return result();

  // All capacity arithmetic is done in 64 bits: a size near INT_MAX must not
  // wrap into a negative capacity.
  int64_t low = 0;
  if (allowShrink && n < mSize)
    low = std::max<int64_t>(1, std::min<int64_t>(int64_t(mCapacity) - 4 * int64_t(mStep), mCapacity / 2));

  if (n <= mCapacity && n >= low)
  {
    mSize = n;
    return result();
  }

  if (newSize <= 0)
  {
    if (mData)
    {
      std::free(mData);
      mData = nullptr;
      mCapacity = 0;
    }
    mSize = 0;
    return nullptr;
  }

  const int64_t extra = std::max<int64_t>(n / 2, mStep);
  int64_t newCapacity;
  if (mStep >= 4096)
  {
    const int64_t pageExtra = std::min<int64_t>(extra & ~int64_t(4095), 4194304);
    // For example, step 4096 and n 10000: extra 5000, pageExtra 4096, and (10000 + 4096 + 96)
    // rounded down to a page is 12288, giving 12192. With step 128 and n 100 the capacity is
    // simply 228.
    newCapacity = ((n + pageExtra + 96) & ~int64_t(4095)) - 96;
  }
  else
    newCapacity = n + extra;
  // Beyond the 32-bit range the buffer takes exactly what fits; n itself
  // always fits.
  newCapacity = std::min<int64_t>(newCapacity, INT32_MAX);
  newCapacity = std::max<int64_t>(newCapacity, n);

  // Both sides may be clamped to the same value, for example INT32_MAX, so the existing block is
  // reused without a realloc.
  if (newCapacity == mCapacity)
  {
    mSize = n;
    return result();
  }

  void* block = BlockRealloc(mData, static_cast<size_t>(newCapacity));
  // A failed realloc leaves the old block intact. A fresh malloc is then tried; if it also fails,
  // nothing has changed and callers see the old size.
  if (!block)
  {
    block = BlockAlloc(static_cast<size_t>(newCapacity));
    if (!block)
      return mSize != 0 ? mData : nullptr;
    if (mData)
    {
      // Only the bytes that survive the resize are copied: the smaller of the new and the old
      // size.
      std::memcpy(block, mData, static_cast<size_t>(std::min(n, mSize)));
      std::free(mData);
    }
  }
  mData = block;
  mCapacity = static_cast<int32_t>(newCapacity);
  mSize = n;
  return result();
}

bool GrowBuffer::Append(const void* src, int len)
{
  if (len <= 0)
    return len == 0;
  // The sum is done in 64 bits so that size plus len cannot wrap before the check.
  const int64_t want64 = int64_t(mSize) + len;
  if (want64 > INT32_MAX)
    return false;
  const int oldSize = mSize;
  const int want = static_cast<int>(want64);
  SetSize(want);
  // SetSize reports failure only by leaving the size unchanged.
  if (mSize != want)
    return false;
  std::memcpy(Bytes() + oldSize, src, static_cast<size_t>(len));
  return true;
}

// ---------------------------------------------------------------------------

int GrowString::GetLength() const
{
  if (mSize <= 0)
    return 0;
  // The scan stops at mSize, so a block without a NUL is never read past its used bytes.
  return static_cast<int>(strnlen(static_cast<const char*>(mData), static_cast<size_t>(mSize)));
}

void GrowString::SetRange(int pos, const char* src, int len, int trailLen)
{
  // Emptying keeps a size of 1 holding only the NUL rather than freeing the block.
  if (pos == 0 && len == 0 && trailLen == 0)
  {
    SetSize(1);
    if (mSize == 1)
      static_cast<char*>(mData)[0] = '\0';
    return;
  }
  if (len <= 0 || pos < 0 || trailLen < 0)
    return;
  const int64_t newLength64 = int64_t(pos) + len + trailLen;
  if (newLength64 + 1 > INT32_MAX)
    return;
  const int newLength = static_cast<int>(newLength64);
  const int needed = newLength + 1;
  const int oldSize = mSize;

  // A source inside our own block (appending or inserting the string's own
  // text) is copied aside first: the block may move while growing, and the
  // tail move below may overwrite it.
  char* aside = nullptr;
  const char* oldBlock = static_cast<const char*>(mData);
  // The check spans the whole capacity, not only the used size.
  if (src && oldBlock && src >= oldBlock && src < oldBlock + mCapacity)
  {
    aside = static_cast<char*>(std::malloc(static_cast<size_t>(len)));
    if (!aside)
      return;
    std::memcpy(aside, src, static_cast<size_t>(len));
    src = aside;
  }

  if (needed > mSize)
  {
    SetSize(needed, false);
    if (mSize < needed)
    {
      std::free(aside);
      return;
    }
  }

  char* text = static_cast<char*>(mData);
  if (trailLen > 0)
    std::memmove(text + pos + len, text + pos, static_cast<size_t>(trailLen));
  if (src)
    std::memcpy(text + pos, src, static_cast<size_t>(len));
  std::free(aside);
  text[newLength] = '\0';
  // Replacing with a shorter text lowers the size to the new NUL, but the block is kept because
  // shrinking is not allowed.
  if (needed < oldSize)
    SetSize(needed, false);
}

void GrowString::Set(const char* text)
{
  Set(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

void GrowString::Set(const char* text, int len)
{
  if (!text || len <= 0)
    SetRange(0, nullptr, 0, 0);
  else
    SetRange(0, text, len, 0);
}

void GrowString::Append(const char* text)
{
  Append(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

void GrowString::Append(const char* text, int len)
{
  if (text && len > 0)
    SetRange(GetLength(), text, len, 0);
}

void GrowString::Insert(int pos, const char* text)
{
  const int length = GetLength();
  if (!text || pos < 0 || pos > length)
    return;
  // trailLen counts the text after pos but not its NUL; SetRange writes a new NUL at the new end.
  SetRange(pos, text, static_cast<int>(std::strlen(text)), length - pos);
}

void GrowString::PrintF(int maxLen, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  VPrintF(maxLen, format, args);
  va_end(args);
}

void GrowString::AppendPrintF(int maxLen, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  VAppendPrintF(maxLen, format, args);
  va_end(args);
}

void GrowString::VPrintF(int maxLen, const char* format, va_list args)
{
  FormatAt(0, maxLen, format, args);
}

void GrowString::VAppendPrintF(int maxLen, const char* format, va_list args)
{
  FormatAt(GetLength(), maxLen, format, args);
}

void GrowString::FormatAt(int start, int maxLen, const char* format, va_list args)
{
  if (maxLen < 0)
    maxLen = 0;
  // Clamps maxLen so that start plus the text plus its NUL still fits a 32-bit size.
  if (int64_t(start) + maxLen + 1 > INT32_MAX)
    maxLen = INT32_MAX - 1 - start;

  ScopedCLocale cLocale;
  // Measure first, so a text with a large maximum (a 1 MiB page script)
  // only takes what it needs.
  va_list measure;
  // A va_list that vsnprintf has consumed cannot be reused, so the measuring pass works on a copy
  // and args stays intact for the real write.
  va_copy(measure, args);
  const int full = std::vsnprintf(nullptr, 0, format ? format : "", measure);
  va_end(measure);
  // A failed format leaves what the bounded call produces, cut at maxLen.
  const int want = full < 0 ? maxLen : std::min(full, maxLen);

  SetSize(start + want + 1, false);
  if (mSize < start + want + 1)
    return; // could not grow: the old text stays as it was
  char* out = static_cast<char*>(mData) + start;
  const int written = std::vsnprintf(out, static_cast<size_t>(want) + 1, format ? format : "", args);
  if (written < 0)
    out[0] = '\0';
  out[want] = '\0';
  // The cut rule: a text that overflowed keeps its first maxLen bytes, up to
  // an embedded NUL if the formatted text holds one.
  const int appended = static_cast<int>(strnlen(out, static_cast<size_t>(want)));
  // The size is cut back to the text actually written, dropping reserved bytes after an embedded
  // NUL.
  SetSize(start + appended + 1, false);
}

} // namespace iplug
