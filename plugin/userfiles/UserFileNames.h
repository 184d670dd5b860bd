#pragma once
// Turning names that come from outside (page messages, the state, the
// preferences, a model text typed by the user) into file names inside the
// user folder. Every user file is <folder>/<stem><ending>; only a stem that
// passes IsSafeFileStem is ever joined to a folder, so no outside name can
// reach a path outside the folder, a device name or a hidden stream.
//
// Names are stored reversibly (EncodeFileStem): "Mix: Big" is saved as
// "Mix%3A Big", "A/B" as "A%2FB", and DecodeFileStem gives the name back, so
// two different names never share a file. Files written before the encoding
// (a stem that is the name itself) are still found by the callers.
#include <string>
#include <string_view>

// Longest room preset name, in bytes: the preferences keep a default preset
// name in 127 bytes, so a longer preset name could never be the default.
constexpr size_t kMaxPresetNameBytes = 127;
// Longest stem, in bytes: with ".headphone" or ".json" the file name stays
// inside every file system's 255-byte limit.
constexpr size_t kMaxEncodedStemBytes = 240;

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF. [any thread]
bool IsValidUtf8(std::string_view text);

// A stem is safe when it is non-empty, at most kMaxEncodedStemBytes long, valid
// UTF-8, holds no control byte (0x00-0x1F, 0x7F) and none of / \ : * ? " < > |
// (separators, drive and stream marks, and what Windows refuses in a name),
// is not "." or "..", and is not a name Windows reserves for devices (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9 and COM/LPT with a superscript 1-3, in any
// case, also with an ending such as "CON.txt"). [any thread]
bool IsSafeFileStem(std::string_view stem);

// The one conversion of an outside name to a stem: every "/" and every "\"
// becomes "_" (so "Rock/Pop" is saved as "Rock_Pop"), then the result must
// pass IsSafeFileStem. Returns false (and leaves `stem` empty) when it does
// not. [any thread]
bool MakeSafeFileStem(std::string_view name, std::string& stem);

// The reversible stem of a name: every byte outside the safe set becomes
// "%XX" (two upper-case hex digits). Unsafe are the control bytes
// (0x00-0x1F, 0x7F), / \ : * ? " < > | and "%" itself, every byte from 0x80
// up when the name is not valid UTF-8, a dot or space at either end, and the
// first letter of a Windows device name ("CON" becomes "%43ON"). Letters
// outside ASCII in a valid UTF-8 name stay as they are. The result always
// passes IsSafeFileStem. False (and `stem` empty) for the empty name and
// when the stem would be longer than kMaxEncodedStemBytes. [any thread]
bool EncodeFileStem(std::string_view name, std::string& stem);

// The name a stem made by EncodeFileStem stands for. False (and `name`
// empty) when `stem` is not exactly what EncodeFileStem makes of some name
// (a stray "%", lower-case hex, an unescaped unsafe byte): such a file was
// named by hand or before the encoding. [any thread]
bool DecodeFileStem(std::string_view stem, std::string& name);

// Cuts `text` to at most `maxBytes` bytes. When the text is valid UTF-8 the
// cut moves back to the start of a character, so a long name with letters
// outside ASCII never turns into invalid UTF-8 (which the strict JSON
// writer would refuse forever after). [any thread]
std::string CutUtf8(std::string_view text, size_t maxBytes);

// `text` as it may be printed on a terminal: every control byte (0x00-0x1F,
// 0x7F) and every C1 control written as UTF-8 (U+0080-U+009F, CSI among
// them) becomes "\xHH" per byte, and so does every byte from 0x80 up when
// the text is not valid UTF-8. Other bytes pass unchanged, so a safe stem
// of printable characters prints as it is. [any thread]
std::string PrintableName(std::string_view text);
