/*
 * Implements AAX_IString over a std::string; null C strings become empty text, copies from any
 * AAX_IString go through its Get, and the comparisons are std::string's byte-wise ones.
 */
#pragma once
// The concrete text object. Allocates: not for the render thread.
#include "AAX_IString.h"

#include <string>

class AAX_CString : public AAX_IString
{
public:
  // Reported by MaxLength as 65535 bytes.
  static constexpr uint32_t kMaxStringLength = 0xFFFFu;

  AAX_CString() = default;
  AAX_CString(const char* text) : mString(text ? text : "") {}
  AAX_CString(const std::string& text) : mString(text) {}
  AAX_CString(const AAX_IString& other) : mString(other.Get()) {}
  AAX_CString(const AAX_CString&) = default;
  AAX_CString& operator=(const AAX_CString&) = default;
  AAX_CString& operator=(const AAX_IString& other)
  {
    mString = other.Get();
    return *this;
  }

  uint32_t Length() const override { return static_cast<uint32_t>(mString.size()); }
  uint32_t MaxLength() const override { return kMaxStringLength; }
  // The pointer stays valid only until the text is next changed or the object is destroyed.
  const char* Get() const override { return mString.c_str(); }
  void Set(const char* text) override { mString = text ? text : ""; }

  void Append(const AAX_CString& other) { mString += other.mString; }
  void Append(const char* text) { mString += text ? text : ""; }
  // Cuts the text to at most n bytes.
  void Truncate(uint32_t n)
  {
    // A text of n bytes or fewer is left as is; the cut counts bytes, not characters, so "abcdef"
    // with n 4 becomes "abcd".
    if (mString.size() > n)
      mString.resize(n);
  }
  const std::string& StdString() const { return mString; }

  bool operator==(const AAX_CString& other) const { return mString == other.mString; }
  bool operator!=(const AAX_CString& other) const { return mString != other.mString; }
  bool operator<(const AAX_CString& other) const { return mString < other.mString; }

private:
  std::string mString;
};
