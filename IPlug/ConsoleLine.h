#pragma once
// The console lines of the framework and the plug-in ("OnWebContentLoaded
// called!", "Saving Room Preset to: <path>", a callback's caught error, ...)
// all go out through ConsoleLine. In a plug-in build they are plain lines on
// standard output, as always. A program that owns its standard output (the
// command-line renderer writes its summary and lists there) hands them to a
// sink of its own instead: standard error, say, or nowhere.
#include <cstddef>

namespace iplug
{

// Receives one line, without its line break. `line` is not NUL-terminated
// beyond `length` bytes and is not kept after the call. Calls are made one at
// a time (under one lock), so a sink needs no lock of its own for the lines.
using ConsoleSink = void (*)(void* context, const char* line, size_t length);

// Every later ConsoleLine goes to `sink` (with `context`); a null sink puts
// the lines back on standard output. [any thread]
void SetConsoleSink(ConsoleSink sink, void* context) noexcept;

// Formats one line (printf rules, no line break in `format`) and writes it
// with a line break to the sink in force, in one piece so that lines from
// several threads do not mix. Never throws; a line that cannot be formatted
// is dropped. [any thread but the audio thread]
void ConsoleLine(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

} // namespace iplug
