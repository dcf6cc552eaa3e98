/*
 * Reads native values out of JSON values and makes JSON values from native ones. Each cast tests
 * type() before its static_cast, because that downcast checks nothing itself. Numeric casts also
 * accept a String and pass its text to the parsers in detail, which write their output only once
 * the whole text has been accepted. In the other direction, the integer overloads of serialize go
 * through makeInt or makeUnsigned, and the Pool creates the result.
 */
#include "json/Cast.h"

#include <charconv>
#include <limits>

namespace json {
namespace cast {

json::Struct& Struct(Value& value) {
    if (value.type() != Value::StructType) throw bad_cast(value.typeName(), "Struct");
    return static_cast<json::Struct&>(value);
}

const json::Struct& Struct(const Value& value) {
    if (value.type() != Value::StructType) throw bad_cast(value.typeName(), "Struct");
    return static_cast<const json::Struct&>(value);
}

bool Bool(const Value& value) {
    switch (value.type()) {
    case Value::BoolType: return static_cast<const json::Bool&>(value).value();
    case Value::StringType: {
        const std::string& text = static_cast<const json::String&>(value);
        if (text == "true") return true;
        if (text == "false") return false;
        throw bad_cast(value.typeName(), "Bool");
    }
    default: throw bad_cast(value.typeName(), "String");
    }
}

std::int64_t Int(const Value& value) {
    switch (value.type()) {
    case Value::IntType: return static_cast<const json::Int&>(value).value();
    case Value::StringType: {
        std::int64_t out = 0;
        // Text has a narrower range than the Int kind: an Int of 3000000000 is returned as it is,
        // but the String "3000000000" is refused.
        detail::cast(static_cast<const json::String&>(value), out, "Int");
        return out;
    }
    default: throw bad_cast(value.typeName(), "Int");
    }
}

double Double(const Value& value) {
    switch (value.type()) {
    case Value::DoubleType: return static_cast<const json::Double&>(value).value();
    // Magnitudes above 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case Value::IntType: return static_cast<double>(static_cast<const json::Int&>(value).value());
    case Value::StringType: {
        double out = 0;
        detail::cast(static_cast<const json::String&>(value), out, "Double");
        return out;
    }
    default: throw bad_cast(value.typeName(), "Double");
    }
}

const std::string& String(const Value& value) {
    if (value.type() != Value::StringType) throw bad_cast(value.typeName(), "String");
    return static_cast<const json::String&>(value);
}

namespace detail {

void cast(const json::String& value, std::int64_t& out, const char* requested) {
    const char* p = value.data();
    const char* end = p + value.size();
    bool negative = false;
    // Either sign is consumed, but only a minus sets the flag, as the comparison uses the
    // character before p advances.
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // Refuses empty text and a lone sign, which would otherwise read as 0.
    if (p == end) throw bad_cast(value.typeName(), requested);
    std::int64_t magnitude = 0;
    for (; p != end; ++p) {
        if (*p < '0' || *p > '9') throw bad_cast(value.typeName(), requested);
        magnitude = magnitude * 10 + (*p - '0');
        // Testing after every digit keeps the arithmetic in range: magnitude is at most 2^31
        // before the next multiplication by 10, far below the 64-bit limit however long the text
        // is. Leading zeros cost nothing.
        if (magnitude > std::int64_t{1} << 31) throw bad_cast(value.typeName(), requested);
    }
    std::int64_t result = negative ? -magnitude : magnitude;
    // The loop lets 2^31 through for both signs because -2147483648 is valid. Here 2147483648
    // without a minus is refused, being one above the 32-bit maximum.
    if (result > std::numeric_limits<std::int32_t>::max()) throw bad_cast(value.typeName(), requested);
    out = result;
}

void cast(const json::String& value, double& out, const char* requested) {
    const char* p = value.data();
    const char* end = p + value.size();
    bool negative = false;
    // std::from_chars takes a minus sign but no plus sign.
    if (p != end && *p == '+') {
        ++p;
        // Once the plus is skipped, "+-5" would otherwise pass as -5.
        if (p != end && *p == '-') throw bad_cast(value.typeName(), requested);
    }
    if (p != end && *p == '-') {
        negative = true;
        ++p;
    }
    // The minus was consumed above, so a second one must be caught here: from_chars would accept
    // it, and "--5" would come out as 5.
    if (p == end || *p == '+' || *p == '-') throw bad_cast(value.typeName(), requested);
    double result = 0;
    auto [stop, status] = std::from_chars(p, end, result, std::chars_format::general);
    // Both tests are needed: "1.5x" parses without an error but stops at the x, while "1e999" is
    // read to its end and reports out of range.
    if (status != std::errc() || stop != end) throw bad_cast(value.typeName(), requested);
    out = negative ? -result : result;
}

}  // namespace detail
}  // namespace cast

namespace {

json::Int& makeInt(long long value, Pool& pool) { return pool.Int(static_cast<std::int64_t>(value)); }

json::Int& makeUnsigned(unsigned long long value, Pool& pool) {
    // The comparison is made in the unsigned type, before the cast could turn a large value
    // negative: 9223372036854775807 passes and 9223372036854775808 throws.
    if (value > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        throw error("Integer out of range");
    return pool.Int(static_cast<std::int64_t>(value));
}

}  // namespace

json::Bool& serialize(bool value, Pool& pool) { return pool.Bool(value); }
json::Double& serialize(double value, Pool& pool) { return pool.Double(value); }
json::Int& serialize(signed char value, Pool& pool) { return makeInt(value, pool); }
json::Int& serialize(short value, Pool& pool) { return makeInt(value, pool); }
json::Int& serialize(int value, Pool& pool) { return makeInt(value, pool); }
json::Int& serialize(long value, Pool& pool) { return makeInt(value, pool); }
json::Int& serialize(long long value, Pool& pool) { return makeInt(value, pool); }
json::Int& serialize(unsigned char value, Pool& pool) { return makeUnsigned(value, pool); }
json::Int& serialize(unsigned short value, Pool& pool) { return makeUnsigned(value, pool); }
json::Int& serialize(unsigned int value, Pool& pool) { return makeUnsigned(value, pool); }
json::Int& serialize(unsigned long value, Pool& pool) { return makeUnsigned(value, pool); }
// Keeps string literals out of the bool overload, since pointer to bool is a standard conversion
// and would win over constructing a std::string.
json::String& serialize(const char* value, Pool& pool) { return pool.String(value); }
json::String& serialize(const std::string& value, Pool& pool) { return pool.String(value); }

}  // namespace json
