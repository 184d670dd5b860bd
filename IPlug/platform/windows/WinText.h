#pragma once
// Texts crossing into and out of Win32 as GrowString / GrowBuffer values, and
// the module and resource look-ups of the same family. [any thread]
#include "GrowBuffer.h"

#include <windows.h>

namespace iplug
{

// out = the UTF-8 form of a NUL-terminated UTF-16 text; the empty text when
// text is null, the conversion gives nothing, or out cannot grow.
void Utf16ToUtf8(GrowString& out, const wchar_t* text);

// The UTF-16 form of a UTF-8 text, NUL-terminated, in a buffer that grows in
// steps of 4096 bytes. An invalid or null text gives the empty text.
GrowBuffer Utf8ToUtf16(const char* text);

// out = the folder of a module's file with its trailing backslash (a null
// module means the host's executable); empty when the path cannot be read or
// has no folder part.
void ModuleFolder(GrowString& out, HMODULE module);

// Where a named item of the given resource type is: 2 when the module has a
// resource of that type whose name, without its first and last character
// (the quotes the resource script wrote around it), matches `name` in any
// case (out = the resource's name as the module gives it); 1 when `name` is
// an existing file (out = name); 0 otherwise (out unchanged).
int LocateResource(const char* name, const char* type, GrowString& out, HMODULE module);

// The EnumResourceNamesW callback of LocateResource; param points to its
// search record.
BOOL CALLBACK FindResourceByNameProc(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param);

// The bytes of a named resource of at least 8 bytes, and their count in
// size; null (size unchanged) when there is no such resource or it is
// shorter.
const void* LoadResourceData(const char* name, const char* type, int& size, HMODULE module);

} // namespace iplug
