/*
 * Builds values through a json::Pool and checks how they report their kind, how objects and arrays
 * store and find them, and which conversions are allowed or refused. Containers refer to the
 * values of the pool instead of copying them, so many checks compare addresses. Refusals are
 * checked by exception type and exact text with the helper thrown. The pool owns what it makes, so
 * it is declared before the values taken from it; the last test frees some values early and leaves
 * the rest to the destructor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "json/Json.h"
#include "support_json.h"

namespace {

// The text of the exception `f` throws, "" when it throws none; other exception types fail.
template <class Exception, class F>
std::string thrown(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        // Copied into the returned string, as the buffer behind what() goes away with the
        // exception.
        return e.what();
    }
    return "";
}

// Checked at compile time because handlers depend on it: catching json::error takes in index and
// key errors but not a failed cast, which needs json::bad_cast or std::runtime_error.
static_assert(std::is_base_of_v<std::runtime_error, json::error>);
static_assert(std::is_base_of_v<json::error, json::index_error>);
static_assert(std::is_base_of_v<json::error, json::key_error>);
static_assert(std::is_base_of_v<std::runtime_error, json::bad_cast>);
static_assert(std::is_base_of_v<json::bad_cast, json::null_error>);
static_assert(!std::is_base_of_v<json::error, json::bad_cast>);

TEST(JsonValues, KindsReportTheirNumberNameAndNullness) {
    json::Pool pool;
    struct Case {
        // A reference, so the value stays in the pool and keeps its dynamic type, which a copy as
        // a plain Value would lose.
        const json::Value& value;
        int type;
        const char* name;
        bool null;
    } cases[] = {
        {pool.Array(), 0, "Array", false},   {pool.Bool(true), 1, "Bool", false},
        {pool.Double(1.5), 2, "Double", false}, {pool.Int(7), 3, "Int", false},
        {pool.Null(), 4, "Null", true},       {pool.String("s"), 5, "String", false},
        {pool.Struct(), 6, "Struct", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.type(), c.type) << c.name;
        EXPECT_STREQ(c.value.typeName(), c.name);
        EXPECT_STREQ(json::Value::typeName(c.type), c.name);
        EXPECT_EQ(c.value.isNull(), c.null) << c.name;
    }
    // Numbers outside 0 to 6 yield the general name instead of an error.
    EXPECT_STREQ(json::Value::typeName(7), "Value");
    EXPECT_STREQ(json::Value::typeName(-1), "Value");
}

TEST(JsonValues, NullIsOneInstanceSharedByAllPools) {
    json::Pool a;
    json::Pool b;
    EXPECT_EQ(&a.Null(), &b.Null());
    EXPECT_EQ(&json::Pool::Null(), &json::Null::instance());
    b.free(b.Null());  // owned by no pool: left alone
    EXPECT_TRUE(a.Null().isNull());
}

TEST(JsonValues, StringsKeepEveryByteOfTheirText) {
    json::Pool pool;
    // The length is given because the constructor from a char pointer alone would stop at the zero
    // byte and keep just the a.
    std::string withNul("a\0b", 3);
    EXPECT_EQ(static_cast<const std::string&>(pool.String("plain")), "plain");
    EXPECT_EQ(static_cast<const std::string&>(pool.String(withNul.data(), 3)), withNul);
    EXPECT_EQ(static_cast<const std::string&>(pool.String(withNul)), withNul);
    EXPECT_EQ(static_cast<const std::string&>(pool.String(std::string(40, 'x'))), std::string(40, 'x'));
}

TEST(JsonValues, IntHoldsSixtyFourBits) {
    json::Pool pool;
    const std::int64_t big = std::numeric_limits<std::int64_t>::min();
    json::Int& value = pool.Int(big);
    EXPECT_EQ(static_cast<std::int64_t>(value), big);
    // 5000000000 needs 33 bits, so a 32-bit step anywhere on the way would show.
    EXPECT_EQ(json::cast::Int(pool.Int(5000000000)), 5000000000);
    EXPECT_DOUBLE_EQ(static_cast<double>(pool.Int(-3)), -3.0);
}

// Each test gets a fresh fixture. The pool has to be declared first, since members are initialised
// in order of declaration and the others are made from it.
class JsonStruct : public ::testing::Test {
protected:
    json::Pool pool;
    json::Struct& object = pool.Struct();
    json::Int& one = pool.Int(1);
    json::Int& two = pool.Int(2);
};

TEST_F(JsonStruct, MissingKeyThrowsOrYieldsNothing) {
    object.append_("present", one);
    // Unlike std::map, looking up with [] does not insert a missing key. For callers that expect
    // gaps, get gives a null pointer instead of the exception.
    EXPECT_EQ(thrown<json::key_error>([&] { object["absent"]; }), "Key doesn't exist");
    EXPECT_EQ(thrown<json::key_error>([&] { object[std::string("absent")]; }), "Key doesn't exist");
    EXPECT_EQ(object.get("absent"), nullptr);
    EXPECT_FALSE(object.hasKey("absent"));
    // The same address shows that append_ stored the value itself and not a copy.
    EXPECT_EQ(&object["present"], &one);
    EXPECT_EQ(object.get("present"), &one);
    EXPECT_TRUE(object.hasKey("present"));
}

TEST_F(JsonStruct, RepeatedAppendThrowsAndKeepsTheFirstValue) {
    object.append_("k", one);
    EXPECT_EQ(thrown<json::key_error>([&] { object.append_("k", two); }), "Key already exists");
    std::string key = "k";
    // Handing over the key by move has to be refused as well. The address compared below shows
    // which of the two values stayed.
    EXPECT_EQ(thrown<json::key_error>([&] { object.append_(std::move(key), two); }), "Key already exists");
    EXPECT_EQ(object.size(), 1u);
    EXPECT_EQ(&object["k"], &one);
}

TEST_F(JsonStruct, MergeAddsOnlyNewKeysWithTheSameReferences) {
    object.append_("a", one);
    json::Struct& other = pool.Struct();
    other.append_("a", two);
    other.append_("b", two);
    object += other;
    EXPECT_EQ(&object["a"], &one);
    EXPECT_EQ(&object["b"], &two);
    // Merging an object into itself finds each key present and changes nothing.
    object += object;
    EXPECT_EQ(object.size(), 2u);
}

TEST_F(JsonStruct, MembersAreOrderedByBytes) {
    for (const char* key : {"b", "\xC3\xA9", "ab", "a", "B", ""}) object.append_(key, one);
    std::vector<std::string> keys;
    for (const auto& member : object) keys.push_back(member.first);
    // Bytes count as unsigned: 0xC3 comes after the letters, while as a signed char it would be
    // negative and come first. B (0x42) precedes a (0x61), and a precedes ab, of which it is a
    // prefix.
    EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xC3\xA9"}));
    EXPECT_EQ(&object.pool(), &pool);
}

TEST(JsonArray, IndexBeyondTheCountThrows) {
    json::Pool pool;
    json::Array& array = pool.Array();
    json::String& shared = pool.String("x");
    array.push_back_(shared);
    // The same value may stand in an array twice, since the array merely refers to it.
    array.push_back_(shared);
    EXPECT_EQ(&array[1], &shared);
    EXPECT_EQ(thrown<json::index_error>([&] { array[2]; }), "Index out of range");
    EXPECT_EQ(thrown<json::index_error>([&] { array.get_(2); }), "Index out of range");
    EXPECT_EQ(&array.pool(), &pool);
}

TEST(JsonValueAccess, GetByIndexOrKeyChecksTheKind) {
    json::Pool pool;
    json::Struct& object = pool.Struct();
    json::Array& array = pool.Array();
    object.append_("list", array);
    array.push_back_(pool.Int(4));
    const json::Value& asValue = object;
    EXPECT_EQ(&asValue.get_("list"), &array);
    EXPECT_EQ(asValue.get("missing"), nullptr);
    EXPECT_EQ(static_cast<std::int64_t>(asValue.get_("list").get_(0)), 4);
    // The message names the kind found and then the kind the access needs: an index needs an
    // Array, a key a Struct.
    EXPECT_EQ(thrown<json::bad_cast>([&] { asValue.get_(0); }), "Invalid cast from Struct to Array");
    EXPECT_EQ(thrown<json::bad_cast>([&] { array.get_("x"); }), "Invalid cast from Array to Struct");
    EXPECT_EQ(thrown<json::bad_cast>([&] { array.get("x"); }), "Invalid cast from Array to Struct");
    EXPECT_EQ(thrown<json::key_error>([&] { asValue.get_("missing"); }), "Key doesn't exist");
}

TEST(JsonCast, IntAcceptsIntsAndShortDecimalTexts) {
    json::Pool pool;
    // Gives either the number as text or the error message, so one table covers both outcomes. The
    // cast runs once for its exception and, if there is none, again for its result.
    auto intOf = [](const json::Value& v) {
        std::string error = thrown<json::bad_cast>([&] { json::cast::Int(v); });
        return error.empty() ? std::to_string(json::cast::Int(v)) : error;
    };
    const std::string fromString = "Invalid cast from String to Int";
    // Text is held to the 32-bit range: 2147483647 passes and 2147483648 does not, while an Int of
    // 9000000000 comes back whole. The entire text must be the number, so blanks, a lone sign or a
    // fraction are refused. A Double is refused even when it is whole, as 1.0 is.
    struct {
        const json::Value& value;
        std::string expected;
    } cases[] = {
        {pool.String("42"), "42"},
        {pool.String("+7"), "7"},
        {pool.String("-2147483648"), "-2147483648"},
        {pool.String("2147483647"), "2147483647"},
        {pool.String("007"), "7"},
        {pool.String("2147483648"), fromString},
        {pool.String("-2147483649"), fromString},
        {pool.String("99999999999999999999999"), fromString},
        {pool.String("4.2"), fromString},
        {pool.String(" 42"), fromString},
        {pool.String("42 "), fromString},
        {pool.String(""), fromString},
        {pool.String("-"), fromString},
        {pool.String("0x10"), fromString},
        {pool.Int(9000000000), "9000000000"},
        {pool.Double(1.0), "Invalid cast from Double to Int"},
        {pool.Bool(true), "Invalid cast from Bool to Int"},
        {pool.Null(), "Invalid cast from Null to Int"},
    };
    for (const auto& c : cases) EXPECT_EQ(intOf(c.value), c.expected);
}

TEST(JsonCast, DoubleAcceptsNumbersAndDecimalTexts) {
    json::Pool pool;
    EXPECT_EQ(json::cast::Double(pool.Int(3)), 3.0);
    EXPECT_EQ(json::cast::Double(pool.Double(-0.25)), -0.25);
    EXPECT_EQ(json::cast::Double(pool.String("1e5")), 1e5);
    EXPECT_EQ(json::cast::Double(pool.String(".5")), 0.5);
    EXPECT_EQ(json::cast::Double(pool.String("5.")), 5.0);
    EXPECT_EQ(json::cast::Double(pool.String("+2.5E-1")), 0.25);
    EXPECT_EQ(json::cast::Double(pool.String("0.1")), 0.1);
    EXPECT_TRUE(std::isnan(json::cast::Double(pool.String("nan"))));
    EXPECT_TRUE(std::isnan(json::cast::Double(pool.String("-NaN(123)"))));
    EXPECT_EQ(json::cast::Double(pool.String("INF")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(json::cast::Double(pool.String("-Infinity")), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(json::cast::Double(pool.String("+inf")), std::numeric_limits<double>::infinity());
    // Nothing of the text may be left over, so 1e fails rather than reading as 1. Here 1e400 is
    // refused, although the same number in a parsed document becomes infinity.
    for (const char* text : {"1e", "1E", "1e+", "2-", "5+", "", "-", "+", "+-1", " 1", "1 ", "abc",
                             "0x1p3", "1,5", "1e400"}) {
        EXPECT_EQ(thrown<json::bad_cast>([&] { json::cast::Double(pool.String(text)); }),
                  "Invalid cast from String to Double")
            << text;
    }
    EXPECT_EQ(thrown<json::bad_cast>([&] { json::cast::Double(pool.Bool(false)); }),
              "Invalid cast from Bool to Double");
}

TEST(JsonCast, BoolAcceptsBoolsAndTheExactWords) {
    json::Pool pool;
    EXPECT_TRUE(json::cast::Bool(pool.Bool(true)));
    EXPECT_FALSE(json::cast::Bool(pool.Bool(false)));
    EXPECT_TRUE(json::cast::Bool(pool.String("true")));
    EXPECT_FALSE(json::cast::Bool(pool.String("false")));
    EXPECT_EQ(thrown<json::bad_cast>([&] { json::cast::Bool(pool.String("True")); }),
              "Invalid cast from String to Bool");
    // The message says String, not Bool: a value that is not a Bool has to be text.
    EXPECT_EQ(thrown<json::bad_cast>([&] { json::cast::Bool(pool.Int(1)); }),
              "Invalid cast from Int to String");
}

TEST(JsonCast, StringAndStructAcceptOnlyTheirKind) {
    json::Pool pool;
    json::Struct& object = pool.Struct();
    EXPECT_EQ(&json::cast::Struct(object), &object);
    EXPECT_EQ(json::cast::String(pool.String("t")), "t");
    EXPECT_EQ(thrown<json::bad_cast>([&] { json::cast::String(pool.Int(1)); }),
              "Invalid cast from Int to String");
    EXPECT_EQ(thrown<json::bad_cast>([&] { json::cast::Struct(pool.Array()); }),
              "Invalid cast from Array to Struct");
}

TEST(JsonCast, NativeConversionsOfAnyValue) {
    json::Pool pool;
    const json::Value& big = pool.Int(5000000000);
    const json::Value& negative = pool.Int(-1);
    const json::Value& text = pool.String("abc");
    EXPECT_EQ(static_cast<std::int64_t>(big), 5000000000);
    EXPECT_EQ(static_cast<std::uint64_t>(big), 5000000000u);
    EXPECT_EQ(static_cast<int>(negative), -1);
    EXPECT_EQ(static_cast<double>(big), 5e9);
    EXPECT_EQ(static_cast<const std::string&>(text), "abc");
    // The inner cast to Value makes sure that the conversion of the base class is tested, not one
    // of String.
    EXPECT_TRUE(static_cast<bool>(static_cast<const json::Value&>(pool.String("true"))));
    // A number that does not fit the native type is refused rather than cut.
    EXPECT_EQ(thrown<json::bad_cast>([&] { static_cast<void>(static_cast<int>(big)); }),
              "Invalid cast from Int to int");
    EXPECT_EQ(thrown<json::bad_cast>([&] { static_cast<void>(static_cast<unsigned int>(negative)); }),
              "Invalid cast from Int to unsigned int");
    EXPECT_EQ(thrown<json::bad_cast>([&] { static_cast<void>(static_cast<std::uint64_t>(negative)); }),
              "Invalid cast from Int to unsigned 64-bit");
    EXPECT_EQ(thrown<json::bad_cast>([&] { static_cast<void>(static_cast<const std::string&>(big)); }),
              "Invalid cast from Int to String");
}

TEST(JsonCast, ReadingADocumentLikeNativeValues) {
    json::Pool pool;
    const json::Struct& doc = pool.unmarshall(
        R"({"name":"Mia","points":12840,"scale":0.5,"whole":2,"premium":true,"size":5000000000})");
    std::string name = doc["name"];
    // Binds to the text inside the value without a temporary, as the address check below confirms,
    // so it must not be used once the value is gone.
    const std::string& same = doc["name"];
    int points = doc["points"];
    double scale = doc["scale"];
    double whole = doc["whole"];  // whole numbers serve where decimals are read
    bool premium = doc["premium"];
    std::int64_t size = doc["size"];
    EXPECT_EQ(name, "Mia");
    EXPECT_EQ(&same, &json::cast::String(doc["name"]));
    EXPECT_EQ(points, 12840);
    EXPECT_EQ(scale, 0.5);
    EXPECT_EQ(whole, 2.0);
    EXPECT_TRUE(premium);
    EXPECT_EQ(size, 5000000000);
    EXPECT_TRUE(static_cast<const json::String&>(doc["name"]) == "Mia");
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc) {
        keys.push_back(key);
        EXPECT_NE(value, nullptr);
    }
    // Iteration goes by key, so name comes before points, premium, scale, size and whole.
    EXPECT_EQ(keys.front(), "name");
}

TEST(JsonSerialize, NativeValuesBecomeTheMatchingKind) {
    json::Pool pool;
    // The static type of the argument picks the kind: a bool must not end up as an Int, and a
    // signed char counts as a number, not as text.
    EXPECT_TRUE(json::serialize(true, pool).value());
    EXPECT_EQ(json::serialize(2.5, pool).value(), 2.5);
    EXPECT_EQ(json::serialize(static_cast<signed char>(-5), pool).value(), -5);
    EXPECT_EQ(json::serialize(static_cast<short>(-300), pool).value(), -300);
    EXPECT_EQ(json::serialize(-7, pool).value(), -7);
    EXPECT_EQ(json::serialize(-8L, pool).value(), -8);
    EXPECT_EQ(json::serialize(std::numeric_limits<long long>::min(), pool).value(),
              std::numeric_limits<long long>::min());
    EXPECT_EQ(json::serialize(static_cast<unsigned char>(200), pool).value(), 200);
    EXPECT_EQ(json::serialize(static_cast<unsigned short>(65535), pool).value(), 65535);
    EXPECT_EQ(json::serialize(4000000000u, pool).value(), 4000000000);
    EXPECT_EQ(json::serialize(9223372036854775807ul, pool).value(), 9223372036854775807);
    // 2^63 is one more than the largest Int and has to be refused, since a plain cast would turn
    // it negative.
    EXPECT_EQ(thrown<json::error>([&] { json::serialize(9223372036854775808ul, pool); }),
              "Integer out of range");
    // In overload resolution a string literal prefers bool to std::string, so it takes explicit
    // handling for it to become a String.
    EXPECT_EQ(static_cast<const std::string&>(json::serialize("c", pool)), "c");
    EXPECT_EQ(static_cast<const std::string&>(json::serialize(std::string("s"), pool)), "s");
}

TEST(JsonPool, FreeDeletesOnlyOwnValuesOnce) {
    json::Pool mine;
    json::Pool other;
    // Long enough that std::string usually keeps the text on the heap, where a sanitizer notices
    // use after deletion.
    json::String& foreign = other.String(std::string(64, 'f'));
    mine.free(foreign);  // not made by `mine`: left alone
    EXPECT_EQ(static_cast<const std::string&>(foreign), std::string(64, 'f'));

    json::Struct& object = mine.Struct();
    json::String& text = mine.String(std::string(64, 't'));
    // The object goes on referring to text after text is freed, so freeing the object must not
    // touch its members.
    object.append_(std::string(32, 'k'), text);
    mine.free(text);
    // The reference now stands for a deleted value, so free must go by its address without reading
    // from it.
    mine.free(text);  // already freed: nothing happens
    mine.free(object);
    mine.free(mine.Int(3));
    // The pool's destructor must not delete the freed values again (the sanitizer build checks).
}

}  // namespace
