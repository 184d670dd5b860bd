#pragma once
// Decodes the scripts the editor delegate sends to the page back into
// values, tags and bytes, for tests and headless tools:
//   SPVFD(index, normalized)            parameter value
//   SCVFD(ctrlTag, value)               control value
//   SCMFD(ctrlTag, msgTag, size, "b64") control message
//   SAMFD(msgTag, size, "b64")          arbitrary (tagged data) message
//   SMMFD(status, data1, data2)         MIDI message
// size is the script's number: the base64 text's length plus one.
#include <cstdint>
#include <string>
#include <vector>

namespace iplug
{

struct PageCall
{
  enum Kind
  {
    kUnknown,
    kSPVFD,
    kSCVFD,
    kSCMFD,
    kSAMFD,
    kSMMFD
  };
  Kind kind = kUnknown;
  int index = -1;   // SPVFD parameter index
  int ctrlTag = 0;  // SCVFD, SCMFD
  int msgTag = 0;   // SCMFD, SAMFD
  double value = 0; // SPVFD, SCVFD
  long size = 0;    // SCMFD, SAMFD: the number in the script
  std::string base64;
  std::vector<uint8_t> bytes;           // the decoded payload, exactly as many bytes as were encoded
  int status = 0, data1 = 0, data2 = 0; // SMMFD

  // The payload as text (up to the first NUL).
  std::string Text() const;
  // True when size agrees with the base64 text (length + 1).
  bool SizeMatches() const { return size == static_cast<long>(base64.size()) + 1; }
};

// Decodes one script; false (and kind kUnknown) when it is none of the five
// calls or is malformed (a cut script, a bad base64 text).
bool DecodePageCall(const std::string& script, PageCall& out);

// Decodes every script; unknown ones are kept with kind kUnknown.
std::vector<PageCall> DecodePageCalls(const std::vector<std::string>& scripts);

} // namespace iplug
