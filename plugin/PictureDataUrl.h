#pragma once
// Headphone pictures travel as PNG data URLs that the page puts straight into
// an image element. A picture from outside (a saved state, a custom profile)
// is kept only in that one form; anything else means "no picture".
#include <string_view>

// True for "data:image/png;base64," followed by base64 text (A-Z a-z 0-9 + /,
// a length that is a multiple of four, at most two "=" at the very end). The
// empty text is not a picture. [any thread]
bool IsPngDataUrl(std::string_view text);
