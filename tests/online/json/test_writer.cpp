/*
 * Exercises the JSON writer from single values to whole documents: number formatting, string
 * escaping, refusal of malformed text, container order and the depth limit. Values come by
 * reference from a json::Pool local to the test and are written either by a Marshaller over a
 * string stream or by the pool's own marshall calls. The last test also feeds the written text to
 * the parser's test helper, so the depth limits of writer and parser are held together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "json/Json.h"
#include "support_json.h"

namespace {

std::string written(const json::Value& value) {
    std::ostringstream out;
    json::Marshaller writer(out);
    writer.marshall(value);
    return out.str();
}

TEST(JsonWriter, ScalarsAreCompact) {
    json::Pool pool;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Doubles are expected with up to 17 significant digits, enough to read back the same value,
    // so 0.1 becomes 0.10000000000000001. The added ".0" applies only where neither point nor
    // exponent appears: 1e16 prints as 17 plain digits and gets it, 1e20 prints as 1e+20 and does
    // not.
    struct {
        const json::Value& value;
        const char* text;
    } cases[] = {
        {pool.Null(), "null"},
        {pool.Bool(true), "true"},
        {pool.Bool(false), "false"},
        {pool.Int(0), "0"},
        {pool.Int(-42), "-42"},
        {pool.Int(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {pool.Int(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {pool.Double(0.1), "0.10000000000000001"},
        {pool.Double(-2.5), "-2.5"},
        {pool.Double(1e20), "1e+20"},
        {pool.Double(1.5e-7), "1.4999999999999999e-07"},
        {pool.Double(5e-324), "4.9406564584124654e-324"},
        // Whole-valued doubles keep a point so that they read back as Double.
        {pool.Double(1.0), "1.0"},
        {pool.Double(-0.0), "-0.0"},
        {pool.Double(1e16), "10000000000000000.0"},
        {pool.Double(nan), "nan"},
        {pool.Double(-nan), "-nan"},
        {pool.Double(inf), "inf"},
        {pool.Double(-inf), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.value), c.text);
}

TEST(JsonWriter, EscapesTextsIntoPlainAscii) {
    json::Pool pool;
    struct {
        // A std::string, not a char pointer, because one case starts with a zero byte and must
        // keep all four bytes.
        std::string text;
        const char* json;
    } cases[] = {
        {"plain text 123 ~", R"("plain text 123 ~")"},
        {"\"\\/", R"("\"\\\/")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"\xC3\xA9", R"("\u00e9")"},
        {"\xE2\x82\xAC", R"("\u20ac")"},
        {"\xEF\xBF\xBF", R"("\uffff")"},
        {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
        {"\xF4\x8F\xBF\xBF", R"("\udbff\udfff")"},
        {"\xED\xA0\xBD", R"("\ud83d")"},  // a lone surrogate, as a lone \u escape reads
        {"\xED\xB8\x80\xED\xA0\xBD", R"("\ude00\ud83d")"},
    };
    // Beyond U+FFFF a character becomes a surrogate pair. U+1F600 less 0x10000 is 0xF600; its
    // upper ten bits, 0x3D, give d83d and its lower ten, 0x200, give de00.
    for (const auto& c : cases) EXPECT_EQ(written(pool.String(c.text)), c.json) << c.json;
}

TEST(JsonWriter, RefusesTextsThatAreNotUtf8AndWritesNothing) {
    json::Pool pool;
    for (const char* text : {
             "\xC3",                      // ends inside a sequence
             "ab\xE2\x82",                //
             "\xF0\x9F\x98",              //
             "\xC3\x41",                  // a continuation byte missing
             "\x80",                      // a continuation byte first
             "\xBF",                      //
             "\xC0\x80",                  // overlong forms
             "\xC1\xBF",                  //
             "\xE0\x80\x80",              //
             "\xF0\x80\x80\x80",          //
             "\xF4\x90\x80\x80",          // beyond U+10FFFF
             "\xF8\x88\x80\x80\x80",      // five and six byte forms
             "\xFC\x84\x80\x80\x80\x80",  //
             "\xFF",                      //
             "\xED\xA0\xBD\xED\xB8\x80",  // a surrogate pair in three-byte form
         }) {
        // The bad text sits inside an object so that a writer emitting as it goes would already
        // have sent the brace and key. The empty stream checked below shows that the refusal comes
        // before any output.
        json::Struct& object = pool.Struct();
        object.append_("k", pool.String(text));
        std::ostringstream out;
        json::Marshaller writer(out);
        try {
            writer.marshall(object);
            ADD_FAILURE() << "written: " << out.str();
        } catch (const json::error& e) {
            EXPECT_STREQ(e.what(), "Invalid UTF-8 data");
        }
        EXPECT_EQ(out.str(), "");
        json::Struct& keyed = pool.Struct();
        // The same bytes as a key must be refused too, here through the overload that returns a
        // string.
        keyed.append_(text, pool.Null());
        EXPECT_THROW(pool.marshall(keyed), json::error);
    }
}

TEST(JsonWriter, ContainersInOrderWithoutWhitespace) {
    json::Pool pool;
    json::Struct& object = pool.Struct();
    json::Array& array = pool.Array();
    json::String& shared = pool.String("s");
    array.push_back_(shared);
    array.push_back_(pool.Array());
    array.push_back_(shared);
    object.append_("b", array);
    object.append_("a", pool.Struct());
    object.append_("\xC3\xA9\"", shared);
    // Members come out sorted by key although "b" was appended first, and the key starting with
    // byte 0xC3 follows the ASCII ones. Array items keep their insertion order, and one String
    // object may appear in several places.
    EXPECT_EQ(pool.marshall(object), R"({"a":{},"b":["s",[],"s"],"\u00e9\"":"s"})");
    std::ostringstream out;
    pool.marshall(out, object);
    EXPECT_EQ(out.str(), pool.marshall(object));
}

TEST(JsonWriter, NestingIsLimitedEvenForCycles) {
    json::Pool pool;
    json::Struct& top = pool.Struct();
    json::Value* inner = &pool.Null();
    // Starting at 1 makes maxDepth - 1 arrays, and the struct around them is the last permitted
    // level. With a limit of 4 that would be three arrays and one struct.
    for (std::size_t depth = 1; depth < json::maxDepth; ++depth) {
        json::Array& array = pool.Array();
        array.push_back_(*inner);
        inner = &array;
    }
    top.append_("a", *inner);
    std::string text = pool.marshall(top);
    EXPECT_EQ(jsontest::parseError(text), "");  // the deepest document the parser takes

    json::Struct& deeper = pool.Struct();
    deeper.append_("d", top);
    EXPECT_THROW(pool.marshall(deeper), json::error);

    // The array holds itself, so only the depth limit can end the walk.
    json::Array& cycle = pool.Array();
    cycle.push_back_(cycle);
    try {
        pool.marshall(cycle);
        ADD_FAILURE() << "a cycle was written";
    } catch (const json::error& e) {
        EXPECT_STREQ(e.what(), "JSON nesting too deep");
    }
}

}  // namespace
