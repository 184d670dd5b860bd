#pragma once
// The renderer's ways with text: what a message may repeat of the user's
// own text (escaped and cut), numbers as the command line takes them
// (decimal only, blanks around them ignored), and levels and lengths as the
// summary gives them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vzrender
{

// Longest piece of a user's text an error line repeats.
constexpr size_t kMaxEchoBytes = 200;
// Longest line of the plug-in's own the renderer passes on.
constexpr size_t kMaxConsoleLineBytes = 2000;

// `text` as a message may repeat it: what a terminal would act on (control
// bytes, escape sequences, invalid UTF-8, line breaks) escaped as \xHH, and
// a long text cut, the cut marked with "...".
std::string Echo(std::string_view text, size_t maxBytes = kMaxEchoBytes);

// `text` in quotes, escaped and cut.
std::string Quoted(std::string_view text);

// "'a', 'b', 'c'".
std::string JoinSuggestions(const std::vector<std::string>& names);

// ASCII letters lowered.
std::string Lowered(std::string text);

// `text` without the blanks (spaces, tabs) around it.
std::string TrimmedBlanks(const std::string& text);

// A decimal number, blanks around it ignored (DecimalText.h).
bool ParseDouble(const std::string& text, double& out);
// A decimal whole number within +/-1e9, blanks around it ignored.
bool ParseInt(const std::string& text, int& out);

// "-12.5 dBFS" for a linear level, "-inf dBFS" for none.
std::string DbText(double linear);

// "1239 frames (0.03 s)".
std::string FramesText(int64_t frames, int sampleRateHz);

} // namespace vzrender
