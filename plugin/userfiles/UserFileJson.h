#pragma once
// The typed reads shared by the user-file readers. Each throws
// nlohmann::json::type_error (a json::exception) for a value of the wrong type,
// so a reader can treat a wrongly typed value exactly like text that does not
// parse: it catches json::exception once, around the whole document.
#include <cstdint>
#include <string>
#include <string_view>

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

// The same reads, each remembering the value it read and the name the user
// knows it by, so that a reader catching the refusal can say what was wrong:
// "\"dark\" is not a number". `name` is the text a message shows, quotes
// included ("\"gain\" of filter 3").
class ValueReads
{
public:
  int32_t IntOrBool(const nlohmann::json& value, std::string name);
  double Number(const nlohmann::json& value, std::string name);
  float FloatOrBool(const nlohmann::json& value, std::string name);
  bool Bool(const nlohmann::json& value, std::string name);
  std::string String(const nlohmann::json& value, std::string name);
  // `value` when it is an object; throws nlohmann::json::type_error otherwise.
  const nlohmann::json& Object(const nlohmann::json& value, std::string name);

  // Why the last read was refused: its name and "is not a number" ("is out
  // of range" for a number the field cannot hold), "is not true or false",
  // "is not a string" or "is not a JSON object".
  std::string Refusal() const;

private:
  enum class Wanted
  {
    kNumber,
    kBoolean,
    kString,
    kObject,
  };
  void Note(const nlohmann::json& value, std::string name, Wanted wanted);

  // Kept as facts, not as a pointer: the document is gone by the time a
  // reader's catch asks.
  bool mValueIsNumber = false;
  std::string mName;
  Wanted mWanted = Wanted::kNumber;
};

// Why a text did not parse, from the parser's error, in a user's words:
// "not JSON: syntax error at line 1, column 52" (lines and columns counted
// from 1, columns in bytes, as the parser counts them); "it is empty" for a
// file of no bytes.
std::string NotJsonReason(const nlohmann::json::parse_error& error, std::string_view text);

// Serialises as the user files are written: keys in ascending byte order
// (the library's object keeps them so), text outside ASCII as raw UTF-8,
// `indent` -1 for the compact form or 4 for the indented one. Throws
// nlohmann::json::type_error for a text that is not valid UTF-8.
std::string DumpUserJson(const nlohmann::json& document, int indent);
} // namespace userfiles
