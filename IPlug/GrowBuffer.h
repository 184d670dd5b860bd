#pragma once
// Growable containers that hold every piece of variable-length data in the
// framework: a byte buffer with a fixed growth step, a NUL-terminated text
// on top of it, and a list of pointers.
//
// None of them is synchronised: each object is used by one thread at a time.
// None of them throws: an allocation that fails leaves the container as it
// was, and callers compare the size they got with the size they asked for.
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace iplug
{

// A heap block with a size (bytes in use) and a capacity (bytes allocated).
// The capacity grows by a policy fixed by the step chosen at construction:
// small buffers grow by at least half the new size (or the step), buffers
// with a step of 4096 or more grow by whole pages, at most 4 MiB at a time,
// and end 96 bytes short of a page boundary (room for the allocator's header).
class GrowBuffer
{
public:
  explicit GrowBuffer(int step);
  ~GrowBuffer();
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;
  GrowBuffer(GrowBuffer&& other) noexcept;
  GrowBuffer& operator=(GrowBuffer&& other) noexcept;

  // Changes the size to newSize bytes (0 for newSize <= 0), keeping the bytes
  // already held. With allowShrink the block may be given back or reallocated
  // smaller; without it a shrinking size keeps the block. Returns the data
  // (null for a size of 0). When the allocation fails nothing changes and the
  // old data is returned: callers check GetSize() against what they asked for.
  void* SetSize(int newSize, bool allowShrink = false);

  // Appends len bytes; returns false (and leaves the buffer unchanged) when
  // the buffer cannot grow.
  bool Append(const void* src, int len);

  void* Get() const { return mData; }
  uint8_t* Bytes() const { return static_cast<uint8_t*>(mData); }
  int GetSize() const { return mSize; }
  int GetCapacity() const { return mCapacity; }
  int GetStep() const { return mStep; }

protected:
  void* mData = nullptr;
  int32_t mCapacity = 0;
  int32_t mSize = 0;
  int32_t mStep;
};

// Test hook: makes the next `count` block allocations of GrowBuffer on the
// calling thread fail, so tests can prove that a failed growth leaves the
// buffer intact. Has no effect on other threads.
void GrowBufferFailNextAllocations(int count);

// A UTF-8 text followed by one NUL, on a GrowBuffer (the size counts the
// NUL). Get() never returns null: an empty buffer reads as "".
//
// Formatting (PrintF, AppendPrintF) always uses the "C" locale, whatever the
// process locale is, so numbers always carry a decimal point: the page and
// the JSON documents depend on it.
class GrowString : public GrowBuffer
{
public:
  explicit GrowString(int step = 128) : GrowBuffer(step) {}
  explicit GrowString(const char* text, int step = 128) : GrowBuffer(step) { Set(text); }

  const char* Get() const { return mSize > 0 ? static_cast<const char*>(mData) : ""; }
  // Length in bytes up to the first NUL.
  int GetLength() const;

  // The single write primitive: writes len bytes of src at pos, after moving
  // the trailLen bytes that stood at pos up behind them. pos, len and trailLen
  // all 0 empties the text; len <= 0 or pos < 0 otherwise does nothing.
  // src may point into this string's own text.
  void SetRange(int pos, const char* src, int len, int trailLen);

  void Set(const char* text);
  void Set(const char* text, int len);
  void Append(const char* text);
  void Append(const char* text, int len);
  void Insert(int pos, const char* text);

  // Replaces the text by formatted text of at most maxLen bytes; a longer
  // result is cut at maxLen bytes.
  void PrintF(int maxLen, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void VPrintF(int maxLen, const char* format, va_list args);
  // Appends formatted text of at most maxLen bytes, with the same cut rule.
  void AppendPrintF(int maxLen, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void VAppendPrintF(int maxLen, const char* format, va_list args);

private:
  // Formats at byte position start (0 replaces, the length appends).
  void FormatAt(int start, int maxLen, const char* format, va_list args);
};

// A growable byte buffer carrying the plug-in state (growth step 4096).
class StateChunk : public GrowBuffer
{
public:
  StateChunk() : GrowBuffer(4096) {}
};

// A list of pointers on a GrowBuffer (step 4096). The list does not own its
// items unless it is cleared with deletion.
template <class T> class GrowPtrList
{
public:
  GrowPtrList() : mBuf(4096) {}
  GrowPtrList(const GrowPtrList&) = delete;
  GrowPtrList& operator=(const GrowPtrList&) = delete;

  int GetSize() const { return mBuf.GetSize() / static_cast<int>(sizeof(T*)); }

  // Null when the index is outside the list.
  T* Get(int index) const
  {
    if (index < 0 || index >= GetSize())
      return nullptr;
    return static_cast<T**>(mBuf.Get())[index];
  }

  // Appends item; returns it, or null when the list could not grow (the item
  // is then not in the list and still belongs to the caller).
  T* Add(T* item)
  {
    const int n = GetSize();
    const int want = (n + 1) * static_cast<int>(sizeof(T*));
    mBuf.SetSize(want);
    if (mBuf.GetSize() != want)
      return nullptr;
    static_cast<T**>(mBuf.Get())[n] = item;
    return item;
  }

  // Takes the first entry equal to item out of the list (the later entries
  // move down one place); the item itself is not deleted. Returns false when
  // the item is not in the list.
  bool Remove(const T* item)
  {
    const int n = GetSize();
    T** items = static_cast<T**>(mBuf.Get());
    for (int i = 0; i < n; ++i)
    {
      if (items[i] != item)
        continue;
      std::memmove(items + i, items + i + 1, static_cast<size_t>(n - 1 - i) * sizeof(T*));
      mBuf.SetSize((n - 1) * static_cast<int>(sizeof(T*)));
      return true;
    }
    return false;
  }

  // With deleteItems, visits the items from the last to the first and passes
  // each non-null one to deleter (or deletes it); the list is shortened after
  // every visit, so it never holds an item already deleted. The list is then
  // emptied; its block stays allocated.
  void Clear(bool deleteItems = false, void (*deleter)(T*) = nullptr)
  {
    if (deleteItems)
    {
      for (int i = GetSize() - 1; i >= 0; --i)
      {
        T* item = static_cast<T**>(mBuf.Get())[i];
        mBuf.SetSize(i * static_cast<int>(sizeof(T*)));
        if (item)
        {
          if (deleter)
            deleter(item);
          else
            delete item;
        }
      }
    }
    mBuf.SetSize(0, false);
  }

private:
  GrowBuffer mBuf;
};

} // namespace iplug
