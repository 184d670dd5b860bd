#pragma once
// Tags of the product's data messages between the plug-in and its page.
// Plug-in to page: SAMFD(tag, size, "base64 payload"); page to plug-in: a
// SAMFUI object with msgTag, ctrlTag (not read) and the base64 payload.
// Payloads are compact JSON texts (keys in ascending byte order, UTF-8 kept),
// except the plain texts noted below. A tag the receiver does not know is
// ignored there.

// Plug-in to page.
constexpr int kPlugInfo = -2;            // plug-in information document
constexpr int kRoomSimData = 1;          // room geometry document
constexpr int kHeadphonesJson = 2;       // "DONE" closing the pieces of tag 8
constexpr int kHeadphoneResponse = 3;    // 1998 correction values in dB
constexpr int kHeadphoneImage = 4;       // plain text: picture data URL, or empty
constexpr int kAdditionalComponents = 5; // plain text: a script
// {"alert": TEXT, "answers": TAG}: the answer to the page's message of tag
// TAG (9, 10, 11, 14, 15, 999), sent after each of them; TEXT is empty when
// the message took effect and otherwise says, in the user's words, why not
// (the page shows it in an alert). A message that took effect may add
// "note": TEXT, which the page shows in an alert too (a profile saved while
// other files hold the same profile: which file is played). TAG 0: something the plug-in found on its
// own (a default room preset that could not be loaded at start-up), sent
// once, after the page's first ready message.
constexpr int kMessageAnswer = 6;
constexpr int kSpeakersJson = 7;         // speaker list document
constexpr int kHeadphonesJsonChunk = 8;  // plain text: one piece of the headphone list

// Page to plug-in.
constexpr int kSaveCustomHeadphone = 9;   // custom headphone document
constexpr int kSaveRoomPreset = 10;       // plain text: preset name
constexpr int kLoadRoomPreset = 11;       // plain text: preset name
constexpr int kDeleteRoomPreset = 12;     // plain text: preset name
constexpr int kRoomPresetsList = 13;      // both ways: a request (empty) / the list document
constexpr int kSetDefaultRoomPreset = 14; // plain text: preset name, empty clears
constexpr int kSetDefaultHeadphone = 15;  // plain text: "Brand Model" or "None Flat"
constexpr int kUIReady = 16;              // plain text "READY" (not read)
constexpr int kSelectHeadphone = 103;     // plain text: decimal index, "-1" for none
constexpr int kSelectSpeaker = 105;       // plain text: decimal index, "-1" for none
constexpr int kUpdatePreferences = 999;   // {"dark": "0" | "1" | "2"}
constexpr int kResizeEditor = -99;        // {"x": width, "y": height}

// The headphone list travels in pieces of at most this many bytes.
constexpr int kHeadphonesJsonChunkSize = 16384;
// The correction curve: 1998 values at 20, 30, ... 19990 Hz.
constexpr int kResponsePointCount = 1998;
constexpr int kResponseStartHz = 20;
constexpr int kResponseStepHz = 10;
