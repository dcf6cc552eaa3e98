#pragma once
// Helpers shared by the JSON library's tests.

#include <string>

#include "json/Json.h"

namespace jsontest {

// Deep equality of two values: same kinds, same numbers (doubles bit for bit, any two NaNs of
// the same sign alike), same texts, same members and elements in order.
bool sameValue(const json::Value& a, const json::Value& b);

// The message of the json::error (or json::key_error) that parsing `text` throws; "" when it
// parses.
std::string parseError(const std::string& text);

// `text` parsed into a fresh pool and written back.
std::string reparsed(const std::string& text);

}  // namespace jsontest
