#pragma once
// C++ doors into the Foundation-only files of the macOS layer, for the test
// that runs them on GNUstep (MacFoundation_gnustep_test.cpp). FoundationProbe.mm
// builds the Foundation objects a test needs and hands back plain values.
#include <string>

namespace probe
{

// The page message text of a body that Foundation parses from json (plain
// values at the top allowed). False: the body was dropped.
bool PageMessageFromJson(const std::string& json, std::string& out);

// Bodies JSON text cannot make.
enum class OddBody
{
  kNaNInside,
  kInfinityInside,
  kDateInside,
  kNumberKey,
  kNil,
  kTooDeep,
  kDeepButFine,
};
bool PageMessageOdd(OddBody which, std::string& out);

struct SchemeReply
{
  long status = 0;
  int headerCount = 0;
  std::string contentLength;
  std::string contentType;
  bool hasData = false;
  std::string data;
};
SchemeReply AnswerScheme(const std::string& url, const std::string& scheme, const std::string& contentRoot);

std::string ChangeScheme(const std::string& url, const std::string& scheme);

// Loads the bundle at path so that it can be found by its identifier.
bool LoadBundle(const std::string& path, std::string& identifier, std::string& resourcePath);

std::string TemporaryFolder();

// IWebView's default download destination for a suggested file name.
std::string DownloadPath(const char* fileName);

} // namespace probe
