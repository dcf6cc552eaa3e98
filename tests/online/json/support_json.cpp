/*
 * Compares JSON values and runs texts through the parser for the tests. The comparison recurses
 * through arrays and objects and stops at the first difference. The two parsing helpers build a
 * pool per call, so no parsed value outlives them and calls share no state.
 */
#include "support_json.h"

#include <cmath>
#include <cstring>

namespace jsontest {

bool sameValue(const json::Value& a, const json::Value& b) {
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
        // NaNs are handled before the byte comparison because their payload bits may differ.
        if (std::isnan(x) || std::isnan(y)) {
            return std::isnan(x) && std::isnan(y) && std::signbit(x) == std::signbit(y);
        }
        // Comparing bytes tells 0.0 from -0.0, which == would call equal.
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
            if (!sameValue(x[i], y[i])) return false;
        }
        return true;
    }
    case json::Value::StructType: {
        const auto& x = static_cast<const json::Struct&>(a);
        const auto& y = static_cast<const json::Struct&>(b);
        if (x.size() != y.size()) return false;
        // Both objects are walked in step. Testing i alone is enough because the sizes were found
        // equal.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !sameValue(*i->second, *j->second)) return false;
        }
        return true;
    }
    // A kind not listed above counts as different, even from itself.
    default: return false;
    }
}

std::string parseError(const std::string& text) {
    json::Pool pool;
    try {
        pool.unmarshall(text);
    } catch (const json::error& e) {
        return e.what();
    }
    return "";
}

std::string reparsed(const std::string& text) {
    json::Pool pool;
    // The pool must live until the text is written, since it holds the parsed values.
    return pool.marshall(pool.unmarshall(text));
}

}  // namespace jsontest
