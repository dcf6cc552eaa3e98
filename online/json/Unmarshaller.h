#pragma once
// json::Unmarshaller: the JSON parser.
//
// Accepts one object at the top level. Whitespace is space, tab, carriage return and line feed;
// there are no comments. Strings may hold raw control bytes; \u escapes become UTF-8 (a
// surrogate pair becomes one four-byte sequence). A number with a point or an exponent (also
// nan and inf) becomes a Double, a whole number a 64-bit Int (beyond that range it is a syntax
// error).

#include <istream>

#include "json/Pool.h"
#include "json/Value.h"

namespace json {

class Unmarshaller {
public:
    // Reads from the stream buffer of `in`, starting where `in` stands. `in` must outlive this.
    explicit Unmarshaller(std::istream& in);
    virtual ~Unmarshaller();

    // Parses the whole rest of the stream; the document's members are added to `object` (which
    // may already hold some) and `object` is returned. Values are made in `pool`.
    // Throws json::error "Invalid JSON data at line L column C" for a syntax error, empty input or
    // trailing text (both counted from 1; a tab advances to the next of columns 1, 5, 9, ...),
    // "Topmost JSON data must be struct" when the top level is not an object, "Invalid JSON
    // string" for a bad \u escape, "JSON nesting too deep at line L column C" beyond
    // json::maxDepth; json::key_error "Key already exists" for a key repeated in one object.
    // Errors of the stream buffer pass through. After an error the values made stay in the pool.
    virtual Struct& unmarshall(Pool& pool, Struct& object);
    // As above into a new object of `pool`.
    virtual Struct& unmarshall(Pool& pool);

    // The grammar and its parse state, and the whitespace skipper (defined with the parser).
    struct Parser_t;
    struct WhitespaceSkipper_t;

private:
    std::istream _in;
};

namespace detail {
// Parses the document in [begin, end) into `object`, as Unmarshaller::unmarshall.
void unmarshall(const char* begin, const char* end, Pool& pool, Struct& object);
}  // namespace detail

}  // namespace json
