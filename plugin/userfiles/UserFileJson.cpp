/*
 * Reads typed values out of parsed nlohmann::json documents and writes documents back out,
 * throwing the library's own type_error (id 302) when a value's kind or range does not fit. The
 * free Read functions do the checks. Each ValueReads method first notes the field's name, the kind
 * wanted and whether the value was a number, then calls one of them, so that after a throw
 * Refusal() can word why the last read failed. NotJsonReason turns a parse_error into a line and
 * column, and DumpUserJson serializes with strict UTF-8 handling.
 */
#include "UserFileJson.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace userfiles
{
namespace
{
// Builds the same exception the library's get throws for a wrong kind, so callers catch one type
// for both; it never returns.
[[noreturn]] void WrongType(const nlohmann::json& value, const char* wanted)
{
  throw nlohmann::json::type_error::create(
      302, std::string("type must be ") + wanted + ", but is " + value.type_name(), &value);
}
} // namespace

int32_t ReadIntOrBool(const nlohmann::json& value)
{
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  switch (value.type())
  {
  case nlohmann::json::value_t::boolean:
    return value.get<bool>() ? 1 : 0;
  // Integers are range-checked in 64 bits before narrowing; a positive literal such as 3000000000
  // arrives as number_unsigned, exceeds kMax and falls to WrongType.
  case nlohmann::json::value_t::number_integer:
  {
    const int64_t v = value.get<int64_t>();
    if (v >= kMin && v <= kMax)
      return static_cast<int32_t>(v);
    break;
  }
  case nlohmann::json::value_t::number_unsigned:
  {
    const uint64_t v = value.get<uint64_t>();
    if (v <= static_cast<uint64_t>(kMax))
      return static_cast<int32_t>(v);
    break;
  }
  case nlohmann::json::value_t::number_float:
  {
    // Fractions are cut toward zero before the range check, so -2.7 reads as -2; NaN and
    // infinities fail both comparisons and are refused.
    const double v = std::trunc(value.get<double>());
    if (v >= static_cast<double>(kMin) && v <= static_cast<double>(kMax))
      return static_cast<int32_t>(v);
    break;
  }
  default:
    break;
  }
  WrongType(value, "a number or boolean within the 32-bit range");
}

double ReadNumber(const nlohmann::json& value)
{
  if (!value.is_number())
    WrongType(value, "number");
  return value.get<double>();
}

double ReadNumberOrBool(const nlohmann::json& value)
{
  if (value.is_boolean())
    return value.get<bool>() ? 1.0 : 0.0;
  return ReadNumber(value);
}

float ReadFloatOrBool(const nlohmann::json& value)
{
  const double number = ReadNumberOrBool(value);
  // The negated <= also refuses NaN, for which every comparison is false, along with magnitudes
  // past float's largest, such as 1e39.
  if (!(std::fabs(number) <= static_cast<double>(std::numeric_limits<float>::max())))
    throw nlohmann::json::type_error::create(302, "number out of the 32-bit float range", &value);
  return static_cast<float>(number);
}

bool ReadBool(const nlohmann::json& value)
{
  if (!value.is_boolean())
    WrongType(value, "boolean");
  return value.get<bool>();
}

std::string ReadString(const nlohmann::json& value)
{
  if (!value.is_string())
    WrongType(value, "string");
  return value.get<std::string>();
}

// The note is taken before the read is tried and overwrites the previous one, so Refusal() always
// describes the most recent read.
void ValueReads::Note(const nlohmann::json& value, std::string name, Wanted wanted)
{
  mValueIsNumber = value.is_number();
  mName = std::move(name);
  mWanted = wanted;
}

int32_t ValueReads::IntOrBool(const nlohmann::json& value, std::string name)
{
  Note(value, std::move(name), Wanted::kNumber);
  return ReadIntOrBool(value);
}

double ValueReads::Number(const nlohmann::json& value, std::string name)
{
  Note(value, std::move(name), Wanted::kNumber);
  return ReadNumber(value);
}

float ValueReads::FloatOrBool(const nlohmann::json& value, std::string name)
{
  Note(value, std::move(name), Wanted::kNumber);
  return ReadFloatOrBool(value);
}

bool ValueReads::Bool(const nlohmann::json& value, std::string name)
{
  Note(value, std::move(name), Wanted::kBoolean);
  return ReadBool(value);
}

std::string ValueReads::String(const nlohmann::json& value, std::string name)
{
  Note(value, std::move(name), Wanted::kString);
  return ReadString(value);
}

const nlohmann::json& ValueReads::Object(const nlohmann::json& value, std::string name)
{
  Note(value, std::move(name), Wanted::kObject);
  if (!value.is_object())
    WrongType(value, "object");
  return value;
}

std::string ValueReads::Refusal() const
{
  switch (mWanted)
  {
  case Wanted::kNumber:
    // A number refused by a number read is one its field cannot hold.
    return mName + (mValueIsNumber ? " is out of range" : " is not a number");
  case Wanted::kBoolean:
    return mName + " is not true or false";
  case Wanted::kString:
    return mName + " is not a string";
  case Wanted::kObject:
    break;
  }
  // Reached for kObject, which breaks out of the switch above.
  return mName + " is not a JSON object";
}

std::string NotJsonReason(const nlohmann::json::parse_error& error, std::string_view text)
{
  if (text.empty())
    return "it is empty";
  // The parser's `byte` counts every character it read, the one it stopped
  // at included (one past the end at an early end); its line count grows at
  // each line feed read, and the column restarts there from 0.
  const size_t read = std::min(error.byte, text.size());
  const std::string_view before = text.substr(0, read);
  const size_t lines = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t lastBreak = before.rfind('\n');
  const size_t column = lastBreak == std::string_view::npos ? error.byte : error.byte - (lastBreak + 1);
  return "not JSON: syntax error at line " + std::to_string(lines + 1) + ", column " + std::to_string(column);
}

std::string DumpUserJson(const nlohmann::json& document, int indent)
{
  // ensure_ascii false keeps non-ASCII text as UTF-8, and the strict handler makes dump throw on a
  // string that is not valid UTF-8 instead of replacing its bytes.
  return document.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
}
} // namespace userfiles
