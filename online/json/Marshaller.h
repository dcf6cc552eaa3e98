#pragma once
// json::Marshaller: the compact JSON writer.
//
// No whitespace anywhere; object members in key order; the output is plain ASCII (texts are
// escaped, non-ASCII as \u escapes, characters beyond U+FFFF as surrogate pairs). Doubles keep
// 17 significant digits and always read back as Double ("1.0", not "1"); not-a-number and the
// infinities are written as nan and inf, with a minus sign when the sign bit is set.

#include <ostream>
#include <string>

#include "json/Value.h"

namespace json {

class Marshaller {
public:
    // Writes to `out`, which must outlive this.
    explicit Marshaller(std::ostream& out);
    virtual ~Marshaller();

    // Writes `value`; nothing is flushed. Throws json::error "Invalid UTF-8 data" for a text (or
    // key) that is not well-formed UTF-8 (unpaired surrogates are allowed and written as their
    // \u escape), and "JSON nesting too deep" beyond json::maxDepth; nothing is written then.
    virtual void marshall(const Value& value);

private:
    std::ostream& _out;
};

namespace detail {
// Appends `value` as compact JSON text to `out`; errors as Marshaller::marshall.
void marshall(const Value& value, std::string& out);
}  // namespace detail

}  // namespace json
