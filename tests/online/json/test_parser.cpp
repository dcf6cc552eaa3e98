/*
 * Feeds JSON text to the parser and checks what comes out: the values, the exact message of a
 * refusal, and what is left in the target object and the input stream. Small texts are parsed into
 * a json::Pool, which owns the resulting values, and are read back through json::cast or written
 * out again. The rounding tests take std::from_chars as the measure, first on chosen borderline
 * numbers and then on random ones from fixed seeds, so a failure repeats. The stream tests near
 * the end include a buffer that delivers a few bytes at a time.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "json/Json.h"
#include "support_json.h"

namespace {

using jsontest::parseError;
using jsontest::reparsed;

std::string bytes(const json::Value& value) { return json::cast::String(value); }

TEST(JsonParser, AcceptsTheGrammar) {
    struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"{}", "{}"},
        {" \t\r\n{ \t\r\n\"a\" \n:\t1 , \"b\" : [ ] , \"c\":{ } }\n ", R"({"a":1,"b":[],"c":{}})"},
        {R"({"a":[1,[2,[3]],{"b":{"c":[]}}],"d":[true,false,null]})",
         R"({"a":[1,[2,[3]],{"b":{"c":[]}}],"d":[true,false,null]})"},
        {R"({"z":1,"y":2,"x":3})", R"({"x":3,"y":2,"z":1})"},
        {R"({"":""})", R"({"":""})"},
        {"{\"raw\":\"tab\tline\nend\x01\"}", R"({"raw":"tab\tline\nend\u0001"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(reparsed(c.text), c.written) << c.text;
}

// A point or an exponent makes a Double even of a whole number such as 1.0 or 1e2; without either,
// the number must fit a signed 64-bit Int. Leading zeros do not mean octal (007 is 7), a plus sign
// is allowed, and the digits on one side of the point may be missing.
TEST(JsonParser, NumbersWithPointOrExponentAreDoublesOthersInts) {
    json::Pool pool;
    const json::Struct& doc = pool.unmarshall(
        R"({"lead":007,"plus":+5,"negzero":-0,"dot":.5,"trail":5.,"exp":1e2,"Exp":1E+2,)"
        R"("small":-1.5e-3,"one":1.0,"big":12345678901,"min":-9223372036854775808,)"
        R"("max":9223372036854775807,"over":9223372036854775808.0,"huge":1e400,"tiny":-1e-400})");
    // The keys min and max are left out here because the table compares as double, where
    // 9223372036854775807 rounds to 9223372036854775808 and an error in the last digit would pass.
    struct {
        const char* key;
        int type;
        double value;
    } cases[] = {
        {"lead", json::Value::IntType, 7},
        {"plus", json::Value::IntType, 5},
        {"negzero", json::Value::IntType, 0},
        {"dot", json::Value::DoubleType, 0.5},
        {"trail", json::Value::DoubleType, 5},
        {"exp", json::Value::DoubleType, 100},
        {"Exp", json::Value::DoubleType, 100},
        {"small", json::Value::DoubleType, -1.5e-3},
        {"one", json::Value::DoubleType, 1},
        {"big", json::Value::IntType, 12345678901.0},
        {"over", json::Value::DoubleType, 9223372036854775808.0},
        {"huge", json::Value::DoubleType, std::numeric_limits<double>::infinity()},
        {"tiny", json::Value::DoubleType, -0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc[c.key].type(), c.type) << c.key;
        EXPECT_EQ(json::cast::Double(doc[c.key]), c.value) << c.key;
    }
    EXPECT_EQ(json::cast::Int(doc["min"]), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(json::cast::Int(doc["max"]), std::numeric_limits<std::int64_t>::max());
    // -0.0 == 0.0 holds, so the table cannot see a lost sign; an underflow such as -1e-400 has to
    // keep it.
    EXPECT_TRUE(std::signbit(json::cast::Double(doc["tiny"])));
}

// The double that std::from_chars (correctly rounded) reads from `text`; ±infinity or ±0 when out
// of range.
double reference(const std::string& text) {
    // std::from_chars does not write to value when the number is out of range, so the branch below
    // has to choose the result itself.
    double value = 0;
    const char* begin = text.data();
    bool negative = *begin == '-';
    // std::from_chars takes no leading plus. The minus is skipped too and applied at the end, so
    // that zero and infinity get their sign as well: -1e-400 becomes -0.0.
    if (*begin == '-' || *begin == '+') ++begin;
    auto result = std::from_chars(begin, text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        std::size_t e = text.find_first_of("eE");
        // The sign of the exponent tells underflow from overflow: 1e-400 gives 0 and 1e400
        // infinity. The numbers used here have too few digits to outweigh their exponent.
        value = (e != std::string::npos && text[e + 1] == '-') ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

::testing::AssertionResult readsAsReference(const std::string& number) {
    json::Pool pool;
    double got = json::cast::Double(pool.unmarshall("{\"n\":" + number + "}")["n"]);
    double want = reference(number);
    // Compares the bytes, since == would take -0.0 for 0.0.
    if (std::memcmp(&got, &want, sizeof got) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << number << " read as " << got << ", not " << want;
}

// The chosen numbers lie on or beside the points where rounding changes direction.
// 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes down to the even
// 9007199254740992, while 9007199254740995 goes up to 9007199254740996.
TEST(JsonParser, DecimalsAreCorrectlyRounded) {
    for (const char* number : {
             "9007199254740993.0",       // halfway: to even
             "9007199254740995.0",       //
             "1.00000000000000011102230246251565404236316680908203125",  // halfway, long
             "1.00000000000000011102230246251565404236316680908203126",
             "2.4703282292062327e-324",  // just below half the smallest subnormal
             "2.4703282292062328e-324",  // just above
             "4.9406564584124654e-324",  //
             "2.2250738585072011e-308",  // around the smallest normal
             "2.2250738585072012e-308",  //
             "2.2250738585072014e-308",  //
             "1.7976931348623157e308",   // the largest double
             "1.7976931348623158e308",   // still rounds to it
             "1.7976931348623159e308",   // beyond: infinity
             "1e23", "8.533e+68", "4.1006e-184", "9.998e+307", "9.9538452227e-280",
             "6.47660115e-260", "7.4e+47", "5.92e+48", "7.35e+66", "8.32116e+55",
             "0.1", "0.3", "-0.0", "123456789012345678901234567890.0", "1e-400", "1e400",
             "0.000000000000000000000000000000000000000000001", "1.5e-7",
             "-123.456789012345678", "45.123456789012345", "12345678.9012345678",
         }) {
        EXPECT_TRUE(readsAsReference(number));
    }
    std::mt19937_64 random(3);
    char text[64];
    for (int i = 0; i < 100000; ++i) {
        // Up to 20 significant digits in many positions, with exponents across the whole range.
        std::uint64_t digits = random() >> (random() % 64);
        int point = static_cast<int>(random() % 21);
        // Runs from -340 to 319, past both ends of what a double can hold, so some results are
        // zero or infinity.
        int exponent = static_cast<int>(random() % 660) - 340;
        std::string number = std::to_string(digits);
        // Here point counts the digits after the point: 12345 with 2 becomes 123.45, and 0 leaves
        // a trailing point. A number with no more digits than that stays whole, so a digit
        // precedes each point inserted.
        if (point < static_cast<int>(number.size())) number.insert(number.size() - point, ".");
        std::snprintf(text, sizeof text, "e%d", exponent);
        // A whole number beyond 64 bits is refused, so one without point gets its exponent.
        if (i % 3 != 0 || number.find('.') == std::string::npos) number += text;
        ASSERT_TRUE(readsAsReference(number));
    }
}

// Whether the elements of the array `text` (numbers as written in `numbers`) hold the values
// std::from_chars reads from them: Ints for whole numbers, Doubles bit for bit for the others.
::testing::AssertionResult readAsReference(const std::string& text, const std::vector<std::string>& numbers) {
    json::Pool pool;
    const json::Value& array = pool.unmarshall(text)["n"];
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string& number = numbers[i];
        const json::Value& value = array.get_(i);
        if (number.find_first_of(".eE") == std::string::npos) {
            std::int64_t want = 0;
            const char* begin = number.data() + (number[0] == '+' ? 1 : 0);
            std::from_chars(begin, number.data() + number.size(), want);
            if (value.type() != json::Value::IntType || json::cast::Int(value) != want)
                return ::testing::AssertionFailure() << number << " read as " << pool.marshall(value);
        } else {
            double want = reference(number);
            double got = value.type() == json::Value::DoubleType ? json::cast::Double(value) : 0.5;
            if (std::memcmp(&got, &want, sizeof got) != 0)
                return ::testing::AssertionFailure() << number << " read as " << pool.marshall(value) << ", not " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

// The array document of `numbers`, with room after each one, as numbers have within larger
// documents (the parser reads short forms eight digits at a time where the text goes on).
std::string numberArray(const std::vector<std::string>& numbers) {
    // The numbers 1 and 2.5 give {"n":[1,2.5 then 64 blanks and ]}. The padding does for the last
    // number what the following ones do for the others.
    std::string text = "{\"n\":[";
    for (std::size_t i = 0; i < numbers.size(); ++i) text += (i == 0 ? "" : ",") + numbers[i];
    return text + std::string(64, ' ') + "]}";
}

TEST(JsonParser, NumbersWithinLongDocumentsAreExact) {
    std::vector<std::string> numbers = {
        "0", "-0", "+7", "007", "123456789012345", "-999999999999999",  // whole, up to 15 digits
        "1234567890123456", "9223372036854775807", "-9223372036854775808",  // 16 to 19 digits
        "0.5", "-0.0", "5.", "5.0", "+2.5", "0.1", "0.3", "-123.456789012345678", "45.123456789012345",
        "12345678.90123456789",     // 19 digits in all
        "12345678.901234567890",    // 20
        "1.2345678901234567",       // 16 after the point
        "0.00000000000000000001",   // 20 after the point
        "562949953421312.0625",     // halfway between two doubles: to even, down
        "562949953421312.1875",     // halfway: to even, up
        "562949953421312.0625000",  // halfway, more zeros
        "562949953421312.06250001", // just above halfway
        "9007199254740993.0", "4503599627370496.5",  // halfway, 16 digits before the point
        "0.9999999999999999", "0.99999999999999999", "9999999999999999.", "1.5e3", "1.5E-3", "7e0",
        "2.2250738585072011e-308", "1e23", "8.533e+68",
    };
    EXPECT_TRUE(readAsReference(numberArray(numbers), numbers));
    // Whole numbers and points with 1 to 19 digits in all and up to 16 on either side of the point.
    std::mt19937_64 random(11);
    for (int round = 0; round < 50; ++round) {
        numbers.clear();
        for (int i = 0; i < 1000; ++i) {
            // At most 16 whole digits, so a number that gets no point fits an Int.
            int whole = static_cast<int>(random() % 17);
            int fraction = static_cast<int>(random() % 17);
            std::string number = random() % 2 == 0 ? "-" : "";
            for (int d = 0; d < whole; ++d) number += static_cast<char>('0' + random() % 10);
            // A number without whole digits needs a point. Of the others, about one in four goes
            // without and must come back as an Int.
            if (whole == 0 || random() % 4 != 0) {
                number += '.';
                // A lone point is no number to the parser, so at least one digit has to follow.
                if (whole == 0 && fraction == 0) fraction = 1;
                for (int d = 0; d < fraction; ++d) number += static_cast<char>('0' + random() % 10);
            }
            numbers.push_back(number);
        }
        ASSERT_TRUE(readAsReference(numberArray(numbers), numbers));
    }
}

TEST(JsonParser, NotANumberAndInfinitiesInAnyCase) {
    json::Pool pool;
    const json::Struct& doc =
        pool.unmarshall(R"({"a":nan,"b":-NaN(123),"c":inf,"d":-Infinity,"e":INF,"f":+nan})");
    for (const char* key : {"a", "b", "c", "d", "e", "f"}) EXPECT_EQ(doc[key].type(), json::Value::DoubleType);
    // NaN is unequal to itself, so std::isnan is needed; the sign of -NaN(123) is checked through
    // its sign bit.
    EXPECT_TRUE(std::isnan(json::cast::Double(doc["a"])));
    EXPECT_TRUE(std::isnan(json::cast::Double(doc["b"])));
    EXPECT_TRUE(std::signbit(json::cast::Double(doc["b"])));
    EXPECT_EQ(json::cast::Double(doc["c"]), std::numeric_limits<double>::infinity());
    EXPECT_EQ(json::cast::Double(doc["d"]), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(json::cast::Double(doc["e"]), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(json::cast::Double(doc["f"])));
}

TEST(JsonParser, UnescapesStringsAndKeys) {
    struct {
        const char* body;
        std::string text;
    } cases[] = {
        {R"(\b\f\n\r\t\"\/\\)", "\b\f\n\r\t\"/\\"},
        {R"(a\xb)", "ab"},  // an unknown escape is dropped with its byte
        {R"(\u0041\u00e9\u00E9)", "A\xC3\xA9\xC3\xA9"},
        {R"(\u20ac)", "\xE2\x82\xAC"},
        {R"(\u0000)", std::string("\0", 1)},
        {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},         // a surrogate pair is one character
        {R"(\uD83D\uDE00x)", "\xF0\x9F\x98\x80x"},
        {R"(\ud83d)", "\xED\xA0\xBD"},                   // lone surrogates stay three bytes
        {R"(\ude00\ud83d)", "\xED\xB8\x80\xED\xA0\xBD"},
        {R"(\ud83dx\ude00)", "\xED\xA0\xBDx\xED\xB8\x80"},
        {R"(\ud83d\u0041)", "\xED\xA0\xBD" "A"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        json::Pool pool;
        std::string body = c.body;
        // The same body serves as key and as value, so both must unescape alike.
        const json::Struct& doc = pool.unmarshall("{\"" + body + "\":\"" + body + "\"}");
        ASSERT_EQ(doc.size(), 1u) << c.body;
        EXPECT_EQ(doc.begin()->first, c.text) << c.body;
        EXPECT_EQ(bytes(*doc.begin()->second), c.text) << c.body;
    }
}

// Columns count from 1, and a tab moves on to the next of the columns 5, 9, 13 and so on: after
// {"a": a tab stands at column 6 and the byte behind it at 9. A raw tab inside a key counts the
// same way. \r\n is one line break, while \r\r and \n\r are two.
TEST(JsonParser, SyntaxErrorsReportLineAndColumn) {
    // As a rule the position is the first byte that cannot continue the document, or just past the
    // end of a text cut short: {"a" fails at column 5. A misspelt word or a number out of range is
    // reported where it began, and text after the closing brace where the object began. In 1e} the
    // number ends after the 1, so the e is reported.
    struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "Invalid JSON data at line 1 column 1"},
        {"   ", "Invalid JSON data at line 1 column 4"},
        {"{} {}", "Invalid JSON data at line 1 column 1"},
        {"  {}x", "Invalid JSON data at line 1 column 3"},
        {"\t?", "Invalid JSON data at line 1 column 5"},
        {"x", "Invalid JSON data at line 1 column 1"},
        {"{a:1}", "Invalid JSON data at line 1 column 2"},
        {"{'a':1}", "Invalid JSON data at line 1 column 2"},
        {R"({"a":1,})", "Invalid JSON data at line 1 column 8"},
        {R"({"a":})", "Invalid JSON data at line 1 column 6"},
        {R"({"a" 1})", "Invalid JSON data at line 1 column 6"},
        {R"({"a")", "Invalid JSON data at line 1 column 5"},
        {R"({"a":1)", "Invalid JSON data at line 1 column 7"},
        {R"({"a":[1,2)", "Invalid JSON data at line 1 column 10"},
        {R"({"a":[1 2]})", "Invalid JSON data at line 1 column 9"},
        {R"({"a":"abc)", "Invalid JSON data at line 1 column 10"},
        {"{\"a\":\"abc\\", "Invalid JSON data at line 1 column 10"},
        {R"({"a":tru})", "Invalid JSON data at line 1 column 6"},
        {R"({"a":truex})", "Invalid JSON data at line 1 column 10"},
        {R"({"a":1.5.3})", "Invalid JSON data at line 1 column 9"},
        {R"({"a":1e})", "Invalid JSON data at line 1 column 7"},
        {R"({"a":-})", "Invalid JSON data at line 1 column 6"},
        {R"({"a":.})", "Invalid JSON data at line 1 column 6"},
        {"\n\n  {\"a\":[1,2,}", "Invalid JSON data at line 3 column 13"},
        {"{\r\n\"a\":?}", "Invalid JSON data at line 2 column 5"},
        {"{\r\r\"a\":?}", "Invalid JSON data at line 3 column 5"},
        {"{\n\r\"a\":?}", "Invalid JSON data at line 3 column 5"},
        {"{\"a\":\t?}", "Invalid JSON data at line 1 column 9"},
        {"{\"\t\":?}", "Invalid JSON data at line 1 column 7"},
        // Whole numbers beyond the 64-bit range, where the value should have begun.
        {R"({"a":9223372036854775808})", "Invalid JSON data at line 1 column 6"},
        {R"({"a":-9223372036854775809})", "Invalid JSON data at line 1 column 6"},
        {R"({"a":[1,99999999999999999999999]})", "Invalid JSON data at line 1 column 9"},
        {"{\"a\":\n  123456789012345678901234567890}", "Invalid JSON data at line 2 column 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseError(c.text), c.error) << c.text;
}

// The parser can read each of these values and refuses only the kind, hence a message without a
// position. Text that is no value at all, such as x, gets the syntax error instead.
TEST(JsonParser, TopLevelMustBeAnObject) {
    for (const char* text : {"[1]", "[]", "5", "-1.5", "\"s\"", "true", "false", "null", " nan"}) {
        EXPECT_EQ(parseError(text), "Topmost JSON data must be struct") << text;
    }
}

TEST(JsonParser, RepeatedKeyAndBadUnicodeEscape) {
    EXPECT_EQ(parseError(R"({"a":1,"a":2})"), "Key already exists");
    EXPECT_EQ(parseError(R"({"o":{"b":1,"a":2,"b":3}})"), "Key already exists");
    EXPECT_EQ(parseError(R"({"o":{"\u0062":1,"b":3}})"), "Key already exists");
    for (const char* text : {R"({"a":"\u12"})", R"({"a":"\u12G4"})", R"({"a":"\uZZZZ"})",
                             R"({"\u00":1})", R"({"a":"\ud83d\u12"})"}) {
        EXPECT_EQ(parseError(text), "Invalid JSON string") << text;
    }
}

// Builds depth containers inside one another, arrays and objects in turn below the outermost
// object: nested(3) is {"a":[{"k":0}]}. The depth must be at least 1, since depth - 1 wraps around
// at 0.
std::string nested(std::size_t depth) {
    std::string text = "{\"a\":";
    for (std::size_t i = 1; i < depth; ++i) text += (i % 2 != 0) ? "[" : "{\"k\":";
    text += "0";
    for (std::size_t i = depth - 1; i >= 1; --i) text += (i % 2 != 0) ? "]" : "}";
    return text + "}";
}

TEST(JsonParser, NestingIsLimitedRatherThanExhaustingTheStack) {
    EXPECT_EQ(parseError(nested(json::maxDepth)), "");
    std::string tooDeep = nested(json::maxDepth + 1);
    // Searching backwards from position 0 tests for a prefix, which leaves the column open.
    EXPECT_EQ(parseError(tooDeep).rfind("JSON nesting too deep at line 1 column ", 0), 0u)
        << parseError(tooDeep);
    // Any error will do: a million open brackets must end in an exception, not in a stack
    // overflow.
    EXPECT_NE(parseError("{\"a\":" + std::string(1000000, '[')), "");
}

// The closing brace is the last byte, so no shorter piece is complete. The cuts also fall inside
// escapes, a surrogate pair, numbers and words.
TEST(JsonParser, EveryTruncationOfADocumentFailsCleanly) {
    const std::string text =
        R"({"name":"b\u00e9e","list":[1,-2.5e3,true,null,{"x":"\ud83d\ude00"}],"n":nan})";
    ASSERT_EQ(parseError(text), "");
    for (std::size_t length = 0; length < text.size(); ++length) {
        EXPECT_NE(parseError(text.substr(0, length)), "") << length;
    }
}

// Passing an object makes the parser add to it and return that same object. Members go in while
// parsing continues, so those read before an error stay. A key the object already holds counts as
// repeated.
TEST(JsonParser, FillsTheGivenObjectAndKeepsWhatWasAddedBeforeAnError) {
    json::Pool pool;
    json::Struct& object = pool.Struct();
    object.append_("old", pool.Int(1));
    std::istringstream in(R"({"new":2})");
    json::Unmarshaller parser(in);
    EXPECT_EQ(&parser.unmarshall(pool, object), &object);
    EXPECT_EQ(jsontest::reparsed(pool.marshall(object)), R"({"new":2,"old":1})");

    std::istringstream again(R"({"old":3})");
    json::Unmarshaller second(again);
    EXPECT_THROW(second.unmarshall(pool, object), json::key_error);

    json::Struct& partial = pool.Struct();
    std::istringstream broken(R"({"a":1,"b":})");
    json::Unmarshaller third(broken);
    EXPECT_THROW(third.unmarshall(pool, partial), json::error);
    EXPECT_TRUE(partial.hasKey("a"));
}

TEST(JsonParser, ReadsFromWhereTheStreamStands) {
    std::istringstream in("skip{\"a\":[1]} \n");
    in.ignore(4);
    json::Pool pool;
    json::Unmarshaller parser(in);
    json::Struct& doc = parser.unmarshall(pool);
    EXPECT_EQ(json::cast::Int(doc["a"].get_(0)), 1);
    // Asks the buffer directly, whatever the state flags of the stream say. The blanks after the
    // object must be read too, since the parser has to see that nothing else follows.
    EXPECT_EQ(in.rdbuf()->sgetc(), std::char_traits<char>::eof());  // the whole input is consumed
}

// A stream buffer that cannot seek and hands out its text a few bytes at a time, or throws
// when it runs dry (as a socket stream does on a time-out).
class TrickleBuffer : public std::streambuf {
public:
    TrickleBuffer(std::string text, bool throwAtEnd) : _text(std::move(text)), _throwAtEnd(throwAtEnd) {}

protected:
    // Offers a window of at most three bytes into _text itself, so _text must not change during
    // reading. Seven bytes come as 3, 3 and 1; the next call finds _at at the end and reports the
    // end or throws. The seek functions are not overridden, and those of std::streambuf fail.
    int_type underflow() override {
        if (_at >= _text.size()) {
            if (_throwAtEnd) throw std::runtime_error("read timed out");
            return traits_type::eof();
        }
        std::size_t n = std::min<std::size_t>(3, _text.size() - _at);
        char* p = &_text[_at];
        setg(p, p, p + n);
        _at += n;
        return traits_type::to_int_type(*p);
    }

private:
    std::string _text;
    std::size_t _at = 0;
    bool _throwAtEnd;
};

// The reading functions of std::istream normally catch what the buffer throws and just set badbit,
// so the second half checks that the error still reaches the caller with its own type.
TEST(JsonParser, WorksOnStreamsThatCannotSeekAndPassesTheirErrorsOn) {
    std::string text = R"({"files":[{"filename":"a.png","size":12}],"currentBuildNumber":7})";
    TrickleBuffer trickle(text, false);
    std::istream in(&trickle);
    json::Pool pool;
    json::Struct& doc = pool.unmarshall(in);
    EXPECT_EQ(json::cast::Int(doc["currentBuildNumber"]), 7);

    TrickleBuffer failing(text, true);
    std::istream broken(&failing);
    try {
        // The document is complete by itself; the error arises when the parser goes on to look for
        // the end of the input.
        pool.unmarshall(broken);
        ADD_FAILURE() << "no error";
    } catch (const json::error&) {
        // json::error derives from std::runtime_error, so its handler has to stand first, or the
        // one below would take both.
        ADD_FAILURE() << "the stream's error became a JSON error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "read timed out");
    }
}

TEST(JsonParser, PoolEntryPointsReadTextAndStreams) {
    json::Pool pool;
    json::Struct& fromText = pool.unmarshall(std::string(R"({"k":"v"})"));
    std::istringstream in(R"({"k":"v"})");
    json::Struct& fromStream = pool.unmarshall(in);
    EXPECT_NE(&fromText, &fromStream);
    EXPECT_TRUE(jsontest::sameValue(fromText, fromStream));
    EXPECT_EQ(&fromText.pool(), &pool);
}

}  // namespace
