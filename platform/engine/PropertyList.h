#pragma once
// XML property lists: a <plist> root holding one <dict> or <array>; <key> before each dict value;
// values <string> (entities decoded, spaces kept), <integer> (64-bit), <real>, <true/>, <false/>,
// <date> and <data> (both kept as text), nested <dict> and <array>. A repeated key replaces the
// value in place; dicts keep file order. Binary property lists are refused. Nesting deeper than
// plist::kMaxDepth is refused. Re-entrant: safe from any thread.

#include <cstddef>
#include <string>

#include "engine/Value.h"

namespace engine {

class Ref;

namespace plist {

// Deepest nesting of dicts and arrays accepted when reading or writing.
constexpr int kMaxDepth = 128;

// Initialises the XML library once for the process; later calls do nothing. The file utilities call
// it when they are created (at start, on the main thread); parse() calls it too.
void initLibrary();

// Parses `size` bytes. On success returns true and sets `root` to a MAP or VECTOR value; on
// failure returns false, leaves `root` null and puts the reason in `error` (when given).
bool parse(const char* data, size_t size, Value& root, std::string* error = nullptr);

// The legacy form: every scalar becomes a String (integers and reals as their trimmed literal text,
// <true/> "true", <false/> "false", strings, dates and data as their text), dicts Dictionary, arrays
// Array. On success returns a new object owned by the caller (not autoreleased); null on failure
// with the reason in `error`.
Ref* parseLegacy(const char* data, size_t size, std::string* error = nullptr);

// Serialises a MAP or VECTOR value as an XML property list (UTF-8, tab-indented). Null values are
// left out (with their keys); text that XML 1.0 cannot carry (invalid UTF-8, control characters)
// is replaced by U+FFFD, so the output always parses. Returns false (with `error`) for another root
// kind or nesting deeper than kMaxDepth.
bool write(const Value& root, std::string& out, std::string* error = nullptr);

}  // namespace plist

}  // namespace engine
