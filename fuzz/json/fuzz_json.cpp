// Parser harness: any input either fails with a JSON error or parses; what parses is written,
// and the text written reads back as an equal value that is written identically.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "json/Json.h"
#include "support_json.h"

namespace {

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
    if (!jsontest::sameValue(*doc, back)) std::abort();
    if (again.marshall(back) != written) std::abort();
    return 0;
}
