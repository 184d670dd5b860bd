#pragma once
// Turning names that come from outside (page messages, the state, the
// preferences, a model text typed by the user) into file names inside the
// user folder. Every user file is <folder>/<stem><ending>; only a stem that
// passes IsSafeFileStem is ever joined to a folder, so no outside name can
// reach a path outside the folder, a device name or a hidden stream.
#include <string>
#include <string_view>

// Longest stem, in bytes. The preferences keep a default preset name in 127
// bytes, so a longer preset name could never be the default; it also keeps
// <stem>.headphone well inside every file system's 255-byte name limit.
constexpr size_t kMaxFileStemBytes = 127;

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF. [any thread]
bool IsValidUtf8(std::string_view text);

// A stem is safe when it is non-empty, at most kMaxFileStemBytes long, valid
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
