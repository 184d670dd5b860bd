#pragma once
// The UTF-8 machinery of the Windows layer: the framework keeps every text in
// UTF-8, Win32 reads it either in the ANSI code page (the "A" calls) or in
// UTF-16 (the "W" calls). These functions decide which a text needs and
// convert it; the UTF-8 wrappers of Win32 calls (Utf8Win32.h), the folder
// functions and the user-file I/O build on them.
//
// Everything here is reentrant: buffers live on the caller's stack or are
// allocated per call. [any thread]
#include <windows.h>

#include <cstddef>

extern "C"
{
  // Verdict on a NUL-terminated text: 0 plain (only bytes below 0x80),
  // 1 UTF-8 (at least one valid multi-byte sequence, nothing invalid),
  // -1 invalid (scanning stops at the first invalid byte). Valid sequences:
  // lead 0xC2-0xDF + 1, 0xE0-0xEF + 2, 0xF0-0xF4 + 3 continuation bytes
  // (0x80-0xBF); overlong forms (0xE0 0x80-0x9F, 0xF0 0x80-0x8F), UTF-16
  // surrogates (0xED 0xA0-0xBF) and code points above U+10FFFF (0xF4
  // 0x90-0xBF, leads 0xF5 and up) are invalid: UTF-16 cannot carry them.
  // A null text is plain.
  int Utf8Classify(const char* text);

  // Length of the sequence at text: 2, 3 or 4 for a valid sequence (its
  // code point in *codePoint when codePoint is not null), 1 for a plain byte
  // (*codePoint = the byte) and for an invalid lead or continuation
  // (*codePoint = -1). The old five- and six-byte forms (leads 0xF8-0xFB and
  // 0xFC-0xFF with continuation bytes) give 5 or 6 with the code point '_'
  // (95); the converters treat them as invalid.
  int Utf8DecodeChar(const char* text, int* codePoint);

  // Flags of Utf8ToWideLenient.
  enum
  {
    kUtf8Force = 1,   // convert even a text that looks like ANSI
    kUtf8Truncate = 2 // cut the output to the given buffer instead of allocating
  };

  // UTF-16 form of a UTF-8 text that may hold invalid sequences (they are
  // skipped). Returns null, without converting, when the text looks like an
  // ANSI text: fewer bytes of valid multi-byte sequences than five times the
  // invalid bytes and than three quarters of all bytes (unless kUtf8Force).
  // The result goes into buffer (bufferBytes bytes) when it fits, or when
  // kUtf8Truncate is given (cut before the terminator); otherwise it is
  // allocated with malloc (null when that fails) and the caller frees it
  // when it is not buffer. Code points above U+FFFF become surrogate pairs.
  wchar_t* Utf8ToWideLenient(const char* text, wchar_t* buffer, int bufferBytes, int flags);

  // A newly allocated (malloc) UTF-16 copy of text, converted strictly from
  // UTF-8 or, when that fails, from the ANSI code page. Single mode: room for
  // max(needed, minChars) characters. List mode (listMode non-zero): text is a
  // list of NUL-terminated strings ended by an empty one (file-dialog
  // filters), converted string by string and ended with a double NUL. The
  // capacity in characters goes to *capacityOut when given. Null for a null
  // text or when the allocation fails.
  wchar_t* Utf8ToWideAlloc(const char* text, int listMode, int minChars, int* capacityOut);

  // 0 when the UTF-8 text and the ANSI text match character by character
  // (a decoded character equals the ANSI byte, or it is not plain and the
  // ANSI byte is '?'), both ending together; 1 otherwise.
  int Utf8MatchesAnsi(const char* utf8, const char* ansi);
}

namespace iplug
{
namespace win
{

// Whether a path goes to the W call: it is UTF-8 or 256 bytes or longer. A
// plain or invalid path shorter than that goes to the A call.
bool PathWantsWide(const char* path);

// The UTF-16 form of a UTF-8 path, for a W call: converted strictly (an
// invalid path fails); a result longer than 255 characters gets the long-path
// prefix when it is absolute: "\\?\" before a drive path ("C:..."),
// "\\?\UNC\" in place of the two backslashes of a network path, and then
// every "/" after the prefix becomes "\" (the prefixed form takes no "/").
// A path that already starts with "\\?\" or "\\.\" is taken as it is.
// Relative paths get no prefix.
class WidePath
{
public:
  explicit WidePath(const char* path);
  ~WidePath();
  WidePath(const WidePath&) = delete;
  WidePath& operator=(const WidePath&) = delete;

  // False when the path is null, not valid UTF-8, or the buffer could not
  // be allocated; the caller then uses the A call.
  bool Ok() const { return mText != nullptr; }
  const wchar_t* Get() const { return mText; }

private:
  static constexpr int kStackChars = 1028;
  wchar_t mStack[kStackChars];
  wchar_t* mHeap = nullptr;
  wchar_t* mText = nullptr;
};

// UTF-8 form of a UTF-16 text (a null or unconvertible text gives false and
// leaves out empty). Writes into a caller buffer of outSize bytes; false
// when it does not fit (out then holds the empty text). [any thread]
bool WideToUtf8(const wchar_t* text, char* out, int outSize);

} // namespace win
} // namespace iplug
