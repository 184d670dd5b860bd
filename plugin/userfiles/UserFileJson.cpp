#include "UserFileJson.h"

#include <cmath>
#include <limits>

namespace userfiles
{
namespace
{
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

std::string DumpUserJson(const nlohmann::json& document, int indent)
{
  return document.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
}
} // namespace userfiles
