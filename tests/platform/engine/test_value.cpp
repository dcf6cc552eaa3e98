/*
 * Checks how the engine's variant value converts between kinds, how its ordered map behaves, and
 * that the older reference-counted string, dictionary and array objects follow matching rules. The
 * conversions run from tables in which one row gives a source value and the readings expected from
 * it. The map and dictionary tests go through insertion, replacement and removal, looking at key
 * order and at lookups after positions have shifted. The container tests for the older objects
 * also compare the count of live references before and after an autorelease pool, so a leaked or
 * doubly released object shows up.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "engine/LegacyObjects.h"
#include "engine/Ref.h"
#include "engine/Value.h"

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

namespace {

// One source value with the result expected from the accessors. asFloat has no column because its
// expectation is asDouble narrowed to float.
struct ConversionRow {
    const char* name;
    Value value;
    bool asBool;
    int asInt;
    int64_t asInt64;
    double asDouble;
    std::string asString;
};

TEST(Value, ConversionsFollowTheTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Integer readings clamp instead of wrapping: 1 << 40 gives INT_MAX from asInt but is exact
    // from asInt64. Text is false when it is empty, "0" or "false" in any letter case, so "0.0"
    // and "no" are true. Number parsing skips leading spaces and stops at the first character that
    // does not fit. The integer and real readings of one text can differ: "1e3" is 1 as an
    // integer, stopping at the e, and 1000 as a double.
    const ConversionRow rows[] = {
        {"null", Value(), false, 0, 0, 0.0, ""},
        {"true", Value(true), true, 1, 1, 1.0, "true"},
        {"false", Value(false), false, 0, 0, 0.0, "false"},
        {"int 0", Value(0), false, 0, 0, 0.0, "0"},
        {"int 42", Value(42), true, 42, 42, 42.0, "42"},
        {"int -7", Value(-7), true, -7, -7, -7.0, "-7"},
        {"int64 beyond 32 bits", Value(int64_t(1) << 40), true, INT_MAX, int64_t(1) << 40, 1099511627776.0,
         "1099511627776"},
        {"int64 below 32 bits", Value(-(int64_t(1) << 40)), true, INT_MIN, -(int64_t(1) << 40),
         -1099511627776.0, "-1099511627776"},
        {"double 0.1", Value(0.1), true, 0, 0, 0.1, "0.1"},
        {"double 2.5", Value(2.5), true, 2, 2, 2.5, "2.5"},
        {"double -2.7 truncates toward zero", Value(-2.7), true, -2, -2, -2.7, "-2.7"},
        {"double 3.0", Value(3.0), true, 3, 3, 3.0, "3"},
        {"double 0.0", Value(0.0), false, 0, 0, 0.0, "0"},
        {"double 1e21 saturates", Value(1e21), true, INT_MAX, INT64_MAX, 1e21, "1e+21"},
        {"float kept as double", Value(0.1f), true, 0, 0, double(0.1f), "0.10000000149011612"},
        {"string empty", Value(""), false, 0, 0, 0.0, ""},
        {"string 0", Value("0"), false, 0, 0, 0.0, "0"},
        {"string false", Value("false"), false, 0, 0, 0.0, "false"},
        {"string FALSE", Value("FALSE"), false, 0, 0, 0.0, "FALSE"},
        {"string FaLsE", Value("FaLsE"), false, 0, 0, 0.0, "FaLsE"},
        {"string 0.0 is true", Value("0.0"), true, 0, 0, 0.0, "0.0"},
        {"string no", Value("no"), true, 0, 0, 0.0, "no"},
        {"string true", Value("true"), true, 0, 0, 0.0, "true"},
        {"string leading number", Value("12abc"), true, 12, 12, 12.0, "12abc"},
        {"string spaces then real", Value("  3.75xyz"), true, 3, 3, 3.75, "  3.75xyz"},
        {"string negative real", Value("-4.5"), true, -4, -4, -4.5, "-4.5"},
        {"string exponent", Value("1e3"), true, 1, 1, 1000.0, "1e3"},
        {"string dot five", Value(".5"), true, 0, 0, 0.5, ".5"},
        {"string huge integer saturates", Value("99999999999999999999"), true, INT_MAX, INT64_MAX, 1e20,
         "99999999999999999999"},
        {"string nan is no number", Value("nan"), true, 0, 0, 0.0, "nan"},
        {"string hex is no number", Value("0x10"), true, 0, 0, 0.0, "0x10"},
        {"vector", Value(ValueVector{Value(1)}), false, 0, 0, 0.0, ""},
        {"map", Value(ValueMap{{"a", Value(1)}}), false, 0, 0, 0.0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value.asBool(), row.asBool);
        EXPECT_EQ(row.value.asInt(), row.asInt);
        EXPECT_EQ(row.value.asInt64(), row.asInt64);
        EXPECT_DOUBLE_EQ(row.value.asDouble(), row.asDouble);
        EXPECT_FLOAT_EQ(row.value.asFloat(), static_cast<float>(row.asDouble));
        EXPECT_EQ(row.value.asString(), row.asString);
    }
    // NaN is kept out of the table because it equals nothing, itself included, so the asDouble
    // comparison could not pass. As an integer it reads 0.
    Value n(nan);
    EXPECT_EQ(n.asInt(), 0);
    EXPECT_EQ(n.asInt64(), 0);
    EXPECT_EQ(n.asString(), "nan");
    EXPECT_EQ(Value(-std::numeric_limits<double>::infinity()).asString(), "-inf");
}

TEST(Value, ShortestRoundTripTextReadsBackExactly) {
    // Includes the smallest positive and the largest finite double, where a fixed number of digits
    // would most easily lose the value. The comparison below is exact, not within a tolerance.
    const double samples[] = {0.1, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308, -0.25, 100.0};
    for (double d : samples) {
        std::string text = Value(d).asString();
        EXPECT_EQ(Value(text).asDouble(), d) << text;
    }
    // A float gets the shortest text that identifies it among floats. Stored in a Value it is
    // widened to double first, which is why the table above expects 0.10000000149011612 for the
    // same number.
    EXPECT_EQ(engine::valuetext::fromFloat(0.1f), "0.1");
    EXPECT_EQ(engine::valuetext::fromFloat(1.0f / 3.0f), "0.33333334");
}

TEST(Value, KindsAndContainers) {
    EXPECT_EQ(Value().getType(), Value::Type::NONE);
    EXPECT_EQ(Value("x").getType(), Value::Type::STRING);
    EXPECT_EQ(Value(true).getType(), Value::Type::BOOLEAN);
    EXPECT_EQ(Value(1).getType(), Value::Type::INTEGER);
    // There is no separate float kind: a float is stored as a double.
    EXPECT_EQ(Value(1.0f).getType(), Value::Type::DOUBLE);
    EXPECT_NE(Value(1), Value(1.0));  // kinds differ

    // A non-container gives an empty container; the modifiable form does not alter the value.
    Value s("text");
    EXPECT_TRUE(s.asValueMap().empty());
    // The element goes into a container that is not part of the value, so s stays a string and the
    // const reading below is still empty.
    s.asValueVector().push_back(Value(1));
    EXPECT_EQ(s.getType(), Value::Type::STRING);
    EXPECT_TRUE(static_cast<const Value&>(s).asValueVector().empty());

    // Copies are deep; moves leave null.
    Value v(ValueVector{Value(1), Value("two")});
    Value copy = v;
    // Growing the copy to three elements must leave v with two, which would fail if the two shared
    // storage.
    copy.asValueVector().push_back(Value(3));
    EXPECT_EQ(v.asValueVector().size(), 2u);
    EXPECT_EQ(copy.asValueVector().size(), 3u);
    Value moved = std::move(copy);
    EXPECT_TRUE(copy.isNull());  // NOLINT(bugprone-use-after-move): documented state
    EXPECT_EQ(moved.asValueVector().at(1).asString(), "two");
}

TEST(ValueMap, IteratesInInsertionOrderAndReplacesInPlace) {
    ValueMap m;
    m["zeta"] = Value(1);
    m["alpha"] = Value(2);
    m.set("mid", Value(3));
    // Replacing a key does not move it to the end, and the new value may be of another kind.
    m.set("zeta", Value("replaced"));  // keeps its first position
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(m.at("zeta").asString(), "replaced");
    EXPECT_FALSE(m.emplace("alpha", Value(99)).second);  // an existing key is left alone
    EXPECT_EQ(m.at("alpha").asInt(), 2);

    // Erasing by key returns the number of entries removed, so a second attempt gives 0 and is no
    // error.
    EXPECT_EQ(m.erase("zeta"), 1u);
    EXPECT_EQ(m.erase("zeta"), 0u);
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"alpha", "mid"}));
    // The index stays right after an erase.
    EXPECT_EQ(m.find("mid")->second.asInt(), 3);
    m["new"] = Value(4);
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"alpha", "mid", "new"}));
    // Erasing by iterator returns the entry after the removed one. mid and new both move up a
    // place, so the lookup of new below also checks that the positions were adjusted a second
    // time.
    auto it = m.erase(m.find("alpha"));
    EXPECT_EQ(it->first, "mid");
    EXPECT_EQ(m.at("new").asInt(), 4);
    EXPECT_THROW(m.at("absent"), std::out_of_range);
}

// A missing key reads as null, while a key that holds an empty string does not, so callers can
// tell the two apart. The const-like lookup matters because m[...] would add the key.
TEST(ValueMap, ValueForMissingKeyIsNull) {
    ValueMap m{{"a", Value("")}};
    EXPECT_TRUE(engine::valueFor(m, "missing").isNull());
    EXPECT_EQ(m.size(), 1u);  // the lookup added nothing
    EXPECT_FALSE(engine::valueFor(m, "a").isNull());
    EXPECT_EQ(engine::valueFor(m, "a").asString(), "");
}

// The same pairs in another order compare unequal, and a copy keeps the order and is equal. Code
// that wants to compare contents alone cannot use this operator.
TEST(ValueMap, EqualityIsOrderSensitive) {
    ValueMap a{{"x", Value(1)}, {"y", Value(2)}};
    ValueMap b{{"y", Value(2)}, {"x", Value(1)}};
    EXPECT_NE(a, b);
    ValueMap c = a;
    EXPECT_EQ(a, c);
    EXPECT_EQ(Value(a), Value(c));
}

// --- legacy objects -----------------------------------------------------------------------------

struct StringRow {
    const char* text;
    bool boolValue;
    int intValue;
    float floatValue;
};

// The older string class must read text the way Value does: " 42 " gives 42 despite the spaces,
// "7px" gives 7, and "0.0" is true because it is not the text "0".
TEST(LegacyString, ReadingsFollowTheValueRules) {
    const StringRow rows[] = {
        {"", false, 0, 0.0f},      {"0", false, 0, 0.0f},     {"false", false, 0, 0.0f},
        {"False", false, 0, 0.0f}, {"true", true, 0, 0.0f},   {"1", true, 1, 1.0f},
        {"1.5", true, 1, 1.5f},    {" 42 ", true, 42, 42.0f}, {"-3.25", true, -3, -3.25f},
        {"abc", true, 0, 0.0f},    {"7px", true, 7, 7.0f},    {"0.0", true, 0, 0.0f},
    };
    // Takes ownership of the strings created in the loop and releases them when the test ends.
    engine::AutoreleasePoolScope pool;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        engine::String* s = engine::String::create(row.text);
        EXPECT_EQ(s->boolValue(), row.boolValue);
        EXPECT_EQ(s->intValue(), row.intValue);
        EXPECT_FLOAT_EQ(s->floatValue(), row.floatValue);
        // Widening the float column is exact here because its values, such as 1.5 and -3.25, have
        // exact binary forms. A value like 0.1 would fail this check.
        EXPECT_DOUBLE_EQ(s->doubleValue(), static_cast<double>(row.floatValue));
        EXPECT_STREQ(s->getCString(), row.text);
    }
    EXPECT_STREQ(engine::String::createWithFormat("%d-%s", 7, "x")->getCString(), "7-x");
}

TEST(LegacyDictionary, KeepsInsertionOrderAndReplacesInPlace) {
    // The inner block ends the pool's life before the final count, so objects that are merely
    // waiting for release are not taken for leaks.
    long before = engine::testing::liveRefs();
    {
        engine::AutoreleasePoolScope pool;
        engine::Dictionary* d = engine::Dictionary::create();
        engine::String* first = engine::String::create("first");
        d->setObject(first, "b");
        d->setObject(engine::Integer::create(2), "a");
        d->setObject(engine::String::create("3"), "c");
        EXPECT_EQ(first->getReferenceCount(), 2u);  // the pool's and the dictionary's

        d->setObject(engine::String::create("again"), "b");
        // The pool still holds its reference, so first can be read here although the dictionary
        // has let it go.
        EXPECT_EQ(first->getReferenceCount(), 1u);  // released by the replacement
        EXPECT_EQ(d->keys(), (std::vector<std::string>{"b", "a", "c"}));
        EXPECT_STREQ(d->valueForKey("b")->getCString(), "again");

        // Type tests by dynamic_cast; valueForKey of a non-string or a missing key is "".
        EXPECT_NE(dynamic_cast<engine::Integer*>(d->objectForKey("a")), nullptr);
        EXPECT_EQ(dynamic_cast<engine::String*>(d->objectForKey("a")), nullptr);
        EXPECT_STREQ(d->valueForKey("a")->getCString(), "");
        EXPECT_STREQ(d->valueForKey("missing")->getCString(), "");
        EXPECT_EQ(d->objectForKey("missing"), nullptr);

        // Removing b moves a to position 0 and c to position 1, so the next lookup of c fails if
        // stored positions were not shifted.
        d->removeObjectForKey("b");
        EXPECT_EQ(d->keys(), (std::vector<std::string>{"a", "c"}));
        EXPECT_EQ(d->valueForKey("c")->intValue(), 3);  // the index stays right
        d->setObject(nullptr, "c");                     // null removes
        EXPECT_FALSE(d->hasKey("c"));

        engine::Array* keys = d->allKeys();
        // After b and c are gone, a is the single key left.
        ASSERT_EQ(keys->count(), 1u);
        EXPECT_STREQ(static_cast<engine::String*>(keys->getObjectAtIndex(0))->getCString(), "a");
    }
    EXPECT_EQ(engine::testing::liveRefs(), before);
}

TEST(LegacyArray, RetainsAndBoundsChecks) {
    long before = engine::testing::liveRefs();
    {
        engine::AutoreleasePoolScope pool;
        engine::Array* a = engine::Array::create();
        engine::Bool* t = engine::Bool::create(true);
        a->addObject(t);
        a->addObject(nullptr);  // ignored
        a->addObject(engine::Float::create(1.5f));
        a->insertObject(engine::Double::create(2.5), 0);
        a->insertObject(engine::Integer::create(9), 100);  // clamped to the end
        // The contents are now 2.5, t, 1.5, 9: the double was put in front, the null was dropped,
        // and index 100 was cut back to the end.
        ASSERT_EQ(a->count(), 4u);
        EXPECT_EQ(a->getIndexOfObject(t), 1);
        // With four elements index 4 is one past the end, and the answer is null, not an error.
        EXPECT_EQ(a->getObjectAtIndex(4), nullptr);
        EXPECT_EQ(static_cast<engine::Integer*>(a->getLastObject())->getValue(), 9);
        EXPECT_DOUBLE_EQ(static_cast<engine::Double*>(a->getObjectAtIndex(0))->getValue(), 2.5);
        // t stays usable after this because the pool still owns a reference to it.
        a->removeObject(t);
        EXPECT_FALSE(a->containsObject(t));
        a->removeObjectAtIndex(99);  // harmless
        a->removeLastObject();
        // Without t and the last element, 9, the doubles 2.5 and 1.5 and nothing else remain.
        EXPECT_EQ(a->count(), 2u);
        // The copy holds its own references, so emptying the source leaves its two elements alive.
        engine::Array* copy = engine::Array::createWithArray(a);
        a->removeAllObjects();
        EXPECT_EQ(copy->count(), 2u);
        EXPECT_EQ(a->getLastObject(), nullptr);
    }
    EXPECT_EQ(engine::testing::liveRefs(), before);
}

}  // namespace
