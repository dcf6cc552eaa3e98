#pragma once
// json::Pool: makes and owns every JSON value (except the shared null).

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_set>
#include <vector>

#include "json/Value.h"

namespace json {

class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    // Deletes every value the pool made, at once; references to them become invalid.
    ~Pool();

    // The shared null instance (owned by no pool).
    static json::Null& Null() { return json::Null::instance(); }

    // Each of these makes a new value owned by the pool and returns it. Array and Struct
    // start empty and remember the pool. They throw std::bad_alloc when memory runs out.
    json::Bool& Bool(bool value);
    json::Int& Int(std::int64_t value);
    json::Double& Double(double value);
    json::String& String(const char* text);
    json::String& String(const char* text, std::size_t length);
    json::String& String(const std::string& text);
    json::String& String(std::string&& text);
    json::Array& Array();
    json::Struct& Struct();

    // Deletes one value this pool made (not the values its containers refer to). A value made
    // by another pool, the shared null, or one already freed is left alone.
    void free(const Value& value);

    // Parses one JSON document (top level an object) from the rest of `in` into a new object of
    // this pool. Throws json::error (syntax errors with line and column), json::key_error for a
    // repeated key; the values made before the error stay in the pool.
    json::Struct& unmarshall(std::istream& in);
    json::Struct& unmarshall(const std::string& text);

    // Writes `value` as compact JSON text. Throws json::error "Invalid UTF-8 data" for a text
    // that is not UTF-8, and for nesting deeper than json::maxDepth.
    void marshall(std::ostream& out, const Value& value) const;
    std::string marshall(const Value& value) const;

private:
    template <class T, class... Args>
    T& make(Args&&... args);

    detail::Arena _arena;
    // Values whose destructor must run when the pool goes (texts and containers).
    std::vector<Value*> _owned;
    std::unordered_set<const Value*> _freed;
};

}  // namespace json
