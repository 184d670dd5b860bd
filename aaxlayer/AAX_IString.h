#pragma once
// A text object passed between the host and the plug-in: parameter names,
// identifiers, display texts, the track name of a notification.
#include <cstdint>

class AAX_IString
{
public:
  virtual ~AAX_IString() = default;
  // Bytes of text (without the NUL).
  virtual uint32_t Length() const = 0;
  // The most bytes the object accepts.
  virtual uint32_t MaxLength() const = 0;
  // The NUL-terminated text; never null.
  virtual const char* Get() const = 0;
  // Replaces the text; a null text empties it.
  virtual void Set(const char* text) = 0;
};
