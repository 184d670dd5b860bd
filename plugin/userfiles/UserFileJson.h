#pragma once
// The typed reads shared by the user-file readers. Each throws
// nlohmann::json::type_error (a json::exception) for a value of the wrong type,
// so a reader can treat a wrongly typed value exactly like text that does not
// parse: it catches json::exception once, around the whole document.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace userfiles
{
// A JSON number cut toward zero, or a boolean (false 0, true 1). A number
// outside the 32-bit range counts as the wrong type (no undefined cast).
int32_t ReadIntOrBool(const nlohmann::json& value);
// Any JSON number, as a double. Booleans and everything else are refused.
double ReadNumber(const nlohmann::json& value);
// Any JSON number or a boolean (false 0, true 1), as a double.
double ReadNumberOrBool(const nlohmann::json& value);
// A JSON number or a boolean as a 32-bit float. A number outside the float
// range counts as the wrong type (no undefined cast).
float ReadFloatOrBool(const nlohmann::json& value);
// A JSON boolean; everything else is refused.
bool ReadBool(const nlohmann::json& value);
// A JSON string; everything else is refused.
std::string ReadString(const nlohmann::json& value);

// Serialises as the user files are written: keys in ascending byte order
// (the library's object keeps them so), text outside ASCII as raw UTF-8,
// `indent` -1 for the compact form or 4 for the indented one. Throws
// nlohmann::json::type_error for a text that is not valid UTF-8.
std::string DumpUserJson(const nlohmann::json& document, int indent);
} // namespace userfiles
