// Parser harness: any input either fails with a JSON error or parses; what parses is written,
// and the text written reads back as an equal value that is written identically.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "json/Json.h"

namespace {

bool same(const json::Value& a, const json::Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case json::Value::NullType: return true;
    case json::Value::BoolType:
        return static_cast<const json::Bool&>(a).value() == static_cast<const json::Bool&>(b).value();
    case json::Value::IntType:
        return static_cast<const json::Int&>(a).value() == static_cast<const json::Int&>(b).value();
    case json::Value::DoubleType: {
        double x = static_cast<const json::Double&>(a).value();
        double y = static_cast<const json::Double&>(b).value();
        if (std::isnan(x) || std::isnan(y)) {
            return std::isnan(x) && std::isnan(y) && std::signbit(x) == std::signbit(y);
        }
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case json::Value::StringType:
        return static_cast<const std::string&>(static_cast<const json::String&>(a)) ==
               static_cast<const std::string&>(static_cast<const json::String&>(b));
    case json::Value::ArrayType: {
        const auto& x = static_cast<const json::Array&>(a);
        const auto& y = static_cast<const json::Array&>(b);
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!same(x[i], y[i])) return false;
        }
        return true;
    }
    case json::Value::StructType: {
        const auto& x = static_cast<const json::Struct&>(a);
        const auto& y = static_cast<const json::Struct&>(b);
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !same(*i->second, *j->second)) return false;
        }
        return true;
    }
    default: return false;
    }
}

// Runs the text conversions over every value; they may only fail with json::bad_cast.
void castAll(const json::Value& value) {
    try {
        json::cast::Int(value);
    } catch (const json::bad_cast&) {
    }
    try {
        json::cast::Double(value);
    } catch (const json::bad_cast&) {
    }
    try {
        json::cast::Bool(value);
    } catch (const json::bad_cast&) {
    }
    if (value.type() == json::Value::ArrayType) {
        for (const json::Value* element : static_cast<const json::Array&>(value)) castAll(*element);
    } else if (value.type() == json::Value::StructType) {
        for (const auto& member : static_cast<const json::Struct&>(value)) castAll(*member.second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    json::Pool pool;
    const json::Struct* doc;
    try {
        doc = &pool.unmarshall(text);
    } catch (const json::error&) {
        return 0;  // syntax, top level, repeated key, bad escape, nesting: all json::error
    }
    castAll(*doc);

    std::string written;
    try {
        written = pool.marshall(*doc);
    } catch (const json::error& e) {
        // Raw bytes of a string need not be UTF-8; the writer refuses those, and only those.
        if (std::strcmp(e.what(), "Invalid UTF-8 data") != 0) std::abort();
        return 0;
    }

    json::Pool again;
    std::istringstream in(written);
    const json::Struct& back = again.unmarshall(in);  // must not throw
    if (!same(*doc, back)) std::abort();
    if (again.marshall(back) != written) std::abort();
    return 0;
}
