// Base64Encode/Base64Decode against the RFC 4648 section 10 test vectors.
// Encoding sizes: 1 byte gives 2 characters + "==" + NUL, 2 bytes 3 + "=" + NUL, 0 bytes only the NUL.
// Decoding stops at '=', NUL, white space or any byte outside the alphabet, and after outLen bytes.
// Round trip against Python's base64 module through a committed golden file (tools/gen_base64_golden.py).
#include "Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace iplug;

namespace
{
std::string Encode(const std::string& in)
{
  std::vector<char> out(static_cast<size_t>(Base64EncodedSize(static_cast<int>(in.size()))), '#');
  Base64Encode(reinterpret_cast<const uint8_t*>(in.data()), out.data(), static_cast<int>(in.size()));
  EXPECT_EQ(out.back(), '\0');
  return std::string(out.data());
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}
} // namespace

TEST(Base64, Rfc4648Vectors)
{
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& v : vectors)
  {
    EXPECT_EQ(Encode(v.first), v.second);
    const size_t n = std::strlen(v.first);
    std::vector<uint8_t> out(n + 2, 0xAA);
    Base64Decode(v.second, out.data(), static_cast<int>(n));
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(n)), v.first);
    EXPECT_EQ(out[n], 0xAA) << "wrote past outLen for " << v.first;
  }
}

TEST(Base64, EncodedSizes)
{
  EXPECT_EQ(Base64EncodedSize(0), 1);
  EXPECT_EQ(Base64EncodedSize(1), 5);
  EXPECT_EQ(Base64EncodedSize(2), 5);
  EXPECT_EQ(Base64EncodedSize(3), 5);
  EXPECT_EQ(Base64EncodedSize(5), 9);
  EXPECT_EQ(Base64EncodedSize(-1), 0);
  EXPECT_EQ(Base64EncodedSize(2000000000), 0); // would not fit an int
}

TEST(Base64, DecodeStopsAndKeepsUnwrittenBytes)
{
  // "READY" (5 bytes) is "UkVBRFk=": into 6 zeroed bytes, the sixth stays 0.
  uint8_t out[6] = {0, 0, 0, 0, 0, 0};
  Base64Decode("UkVBRFk=", out, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "READY");
  EXPECT_EQ(out[5], 0);

  struct Case
  {
    const char* text;
    int outLen;
    const char* expected; // bytes written, '.' for untouched
  };
  const Case cases[] = {
      {"Zm9v YmFy", 6, "foo..."},  // white space stops
      {"Zm9v\nYmFy", 6, "foo..."}, // so does a newline
      {"Zm9vYmFy", 2, "fo...."},   // outLen stops
      {"Zm9-YmFy", 6, "fo...."},   // '-' is not in the alphabet (url-safe text is not accepted)
      {"", 6, "......"},           {"Zg", 6, "f....."}, // missing padding is fine
      {"Z", 6, "......"},                               // 6 bits make no byte
  };
  for (const Case& c : cases)
  {
    std::string buf(6, '.');
    Base64Decode(c.text, reinterpret_cast<uint8_t*>(&buf[0]), c.outLen);
    EXPECT_EQ(buf, c.expected) << c.text;
  }

  uint8_t untouched = 7;
  Base64Decode("Zg==", &untouched, 0);
  Base64Decode(nullptr, &untouched, 1);
  EXPECT_EQ(untouched, 7);
}

TEST(Base64, RoundTripMatchesPython)
{
  std::ifstream in(std::string(VZ_SOURCE_DIR) + "/tests/IPlug/golden/base64_random.txt");
  ASSERT_TRUE(in.good()) << "golden file missing";
  std::string line;
  int checked = 0;
  while (std::getline(in, line))
  {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    std::string hex, b64;
    fields >> hex >> b64;
    if (hex == "-")
      hex.clear();
    if (b64 == "-")
      b64.clear();
    const std::vector<uint8_t> bytes = FromHex(hex);
    const std::string asText(bytes.begin(), bytes.end());
    ASSERT_EQ(Encode(asText), b64) << "length " << bytes.size();

    std::vector<uint8_t> decoded(bytes.size() + 1, 0);
    Base64Decode(b64.c_str(), decoded.data(), static_cast<int>(decoded.size()));
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), decoded.begin())) << "length " << bytes.size();
    EXPECT_EQ(decoded.back(), 0);
    ++checked;
  }
  EXPECT_GT(checked, 130);
}
