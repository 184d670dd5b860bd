#pragma once
// Small services the framework takes from the platform layer, one
// implementation per platform (platform/linux/PlatformServicesLinux.cpp for
// the headless platform).
#include <cstddef>
#include <ctime>

namespace iplug
{

// The window's DPI divided by 96; 1.0 where the platform has no per-window
// DPI. [UI thread]
float WindowDpiScale(void* window);

// Posts a key-down of the space key (virtual key 32) to window, so the host
// sees the key the page swallowed. [UI thread]
void PostSpaceKeyDown(void* window);

// strftime with UTF-8 text in and out: writes at most size bytes (NUL
// included) and returns the bytes written without the NUL, 0 when the
// result did not fit (out then holds the empty text). [any thread]
size_t Utf8FormatTime(char* out, size_t size, const char* format, const struct tm* time);

} // namespace iplug
