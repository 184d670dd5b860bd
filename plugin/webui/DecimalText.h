#pragma once
// Numbers written as text, by the page (a headphone or speaker index) and
// by people (the renderer's options and parameter values): decimal only.
// Blanks (spaces and tabs) before and after the number are ignored, alike
// on both sides; anything else around or inside it makes the text no
// number: no hexadecimal ("0x10"), no "inf" or "nan", no digits followed by
// other text ("12abc"), no decimal comma. The C locale's rules, whatever
// the process's locale.
#include <string_view>

// A whole number: an optional sign and the digits ("12", "-1", "+3").
// False for anything else, a fraction or an exponent included, and for a
// value outside long long. [any thread]
bool ParseDecimalInteger(std::string_view text, long long& value);

// A finite number: an optional sign, digits with an optional point and
// fraction (".5" and "5." too), and an optional exponent ("1e3"). False for
// anything else and for a value too large for a double. [any thread]
bool ParseDecimalNumber(std::string_view text, double& value);
