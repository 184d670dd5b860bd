/*
 * Parses the five call shapes the editor sends to the page. The call name is the text before the
 * first "(", and a Cursor then reads the arguments in order. An argument list must close with ")"
 * as the script's last character. Base64 payloads are checked strictly before they are decoded.
 * DecodePageCalls keeps exactly one result per input script, in input order.
 */
#include "PageCallDecoder.h"

#include "Base64.h"
#include "CLocale.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace iplug
{
namespace
{
// A tiny cursor over the argument list of one call.
struct Cursor
{
  const char* p;

  void SkipSpace()
  {
    // Only spaces are skipped; a tab or newline between arguments makes the call fail.
    while (*p == ' ')
      ++p;
  }
  bool Expect(char c)
  {
    SkipSpace();
    if (*p != c)
      return false;
    ++p;
    return true;
  }
  bool Long(long& out)
  {
    SkipSpace();
    char* end = nullptr;
    errno = 0;
    out = std::strtol(p, &end, 10);
    // end == p means no digits were read. errno set by strtol (for example ERANGE on overflow)
    // also fails the read.
    if (end == p || errno)
      return false;
    p = end;
    return true;
  }
  bool Int(int& out)
  {
    long v;
    // Where long is 64-bit, a value such as 3000000000 reads as a long but fails here because it
    // does not fit an int.
    if (!Long(v) || static_cast<int>(v) != v) // outside the int range (where long is wider)
      return false;
    out = static_cast<int>(v);
    return true;
  }
  bool Double(double& out)
  {
    SkipSpace();
    const char* end = nullptr;
    out = StrToDoubleC(p, &end);
    if (end == p)
      return false;
    p = end;
    return true;
  }
  bool Quoted(std::string& out)
  {
    if (!Expect('"'))
      return false;
    // The string has no escapes and ends at the next quote, so a payload can never contain one.
    const char* close = std::strchr(p, '"');
    if (!close)
      return false;
    out.assign(p, close);
    p = close + 1;
    return true;
  }
  // Nothing may follow ")". For example, "SPVFD(3, 0.5);" fails because of its trailing ";".
  bool End() { return Expect(')') && *p == '\0'; }
};

bool DecodeBase64Exact(const std::string& text, std::vector<uint8_t>& bytes)
{
  // Only whole 4-character groups are accepted, so a cut payload such as "QUJ" is rejected.
  if (text.size() % 4 != 0)
    return false;
  size_t pads = 0;
  // At most two trailing "=" count as padding. Any other "=" fails the character check below.
  while (pads < text.size() && pads < 2 && text[text.size() - 1 - pads] == '=')
    ++pads;
  for (size_t i = 0; i < text.size() - pads; ++i)
  {
    const char c = text[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      return false;
  }
  // The byte count is 3 per group minus the padding. For example, "QUJD" gives 3 bytes and "QUI="
  // gives 2. An empty text gives 0 bytes, is valid, and skips the decode.
  bytes.assign(text.size() / 4 * 3 - pads, 0);
  if (!bytes.empty())
    Base64Decode(text.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  return true;
}
} // namespace

std::string PageCall::Text() const
{
  // The text stops at the first zero byte, or takes the whole payload when there is none.
  const auto nul = std::find(bytes.begin(), bytes.end(), uint8_t(0));
  return std::string(bytes.begin(), nul);
}

bool DecodePageCall(const std::string& script, PageCall& out)
{
  // out is reset first, so every failure leaves it as a default PageCall with kind kUnknown.
  out = PageCall();
  const auto open = script.find('(');
  if (open == std::string::npos)
    return false;
  // The name must match exactly; a leading space before the name makes the call unknown.
  const std::string name = script.substr(0, open);
  Cursor c{script.c_str() + open + 1};
  PageCall call;
  bool ok = false;
  if (name == "SPVFD")
  {
    call.kind = PageCall::kSPVFD;
    ok = c.Int(call.index) && c.Expect(',') && c.Double(call.value) && c.End();
  }
  else if (name == "SCVFD")
  {
    call.kind = PageCall::kSCVFD;
    ok = c.Int(call.ctrlTag) && c.Expect(',') && c.Double(call.value) && c.End();
  }
  else if (name == "SCMFD")
  {
    call.kind = PageCall::kSCMFD;
    ok = c.Int(call.ctrlTag) && c.Expect(',') && c.Int(call.msgTag) && c.Expect(',') && c.Long(call.size) &&
         c.Expect(',') && c.Quoted(call.base64) && c.End() && DecodeBase64Exact(call.base64, call.bytes);
  }
  else if (name == "SAMFD")
  {
    call.kind = PageCall::kSAMFD;
    ok = c.Int(call.msgTag) && c.Expect(',') && c.Long(call.size) && c.Expect(',') && c.Quoted(call.base64) &&
         c.End() && DecodeBase64Exact(call.base64, call.bytes);
  }
  else if (name == "SMMFD")
  {
    call.kind = PageCall::kSMMFD;
    ok = c.Int(call.status) && c.Expect(',') && c.Int(call.data1) && c.Expect(',') && c.Int(call.data2) &&
         c.End();
  }
  if (!ok)
    return false;
  // The parsed call is committed only on full success, so fields read before a failure never reach
  // out.
  out = std::move(call);
  return true;
}

std::vector<PageCall> DecodePageCalls(const std::vector<std::string>& scripts)
{
  std::vector<PageCall> calls;
  calls.reserve(scripts.size());
  for (const std::string& s : scripts)
  {
    PageCall call;
    // The result is ignored on purpose: a script that fails to decode stays in the list as
    // kUnknown, keeping positions aligned with the input.
    DecodePageCall(s, call);
    calls.push_back(std::move(call));
  }
  return calls;
}

} // namespace iplug
