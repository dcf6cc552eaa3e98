#pragma once
// Conversions that test a value's kind (json::cast) and conversions from native values
// (json::serialize). A failed cast throws json::bad_cast naming the kind found and the kind
// requested. There is no conversion between Bool and numbers, and none from Double to Int.

#include <cstdint>
#include <string>

#include "json/Pool.h"
#include "json/Value.h"

namespace json {
namespace cast {

// The value as an object; requested kind "Struct".
json::Struct& Struct(Value& value);
const json::Struct& Struct(const Value& value);

// A Bool's value, or a String that is exactly "true" or "false". A String with other text fails
// with requested kind "Bool", any other kind with requested kind "String".
bool Bool(const Value& value);

// An Int's 64-bit value, or a String holding an optional sign and decimal digits that fit in
// signed 32 bits; requested kind "Int".
std::int64_t Int(const Value& value);

// A Double, an Int converted, or a String holding a decimal floating-point number (also "nan",
// "inf", "infinity" in any case with optional sign); requested kind "Double".
double Double(const Value& value);

// The text of a String; requested kind "String".
const std::string& String(const Value& value);

namespace detail {
// Reads `value`'s text as a whole number of signed 32 bits; bad_cast naming `requested` else.
void cast(const json::String& value, std::int64_t& out, const char* requested);
// Reads `value`'s text as a double (classic locale); bad_cast naming `requested` else.
void cast(const json::String& value, double& out, const char* requested);
}  // namespace detail

}  // namespace cast

// Makes a value of the matching kind in `pool` and returns it. Whole numbers become Int
// (unsigned ones beyond the signed 64-bit range throw json::error "Integer out of range").
json::Bool& serialize(bool value, Pool& pool);
json::Double& serialize(double value, Pool& pool);
json::Int& serialize(signed char value, Pool& pool);
json::Int& serialize(short value, Pool& pool);
json::Int& serialize(int value, Pool& pool);
json::Int& serialize(long value, Pool& pool);
json::Int& serialize(long long value, Pool& pool);
json::Int& serialize(unsigned char value, Pool& pool);
json::Int& serialize(unsigned short value, Pool& pool);
json::Int& serialize(unsigned int value, Pool& pool);
json::Int& serialize(unsigned long value, Pool& pool);
json::String& serialize(const char* value, Pool& pool);
json::String& serialize(const std::string& value, Pool& pool);

}  // namespace json
