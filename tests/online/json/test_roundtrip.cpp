// What the writer writes, the parser reads back as an equal value.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "json/Json.h"
#include "support_json.h"

namespace {

// `value` under the key "v", written and read back in a fresh pool; checks that it is equal.
::testing::AssertionResult roundTrips(json::Pool& pool, json::Value& value) {
    // The topmost value of a document has to be an object, so the value is wrapped in one.
    json::Struct& object = pool.Struct();
    object.append_("v", value);
    std::string text = pool.marshall(object);
    json::Pool other;
    // A pointer, because the result is used after the try block and a reference could not be set
    // inside it.
    const json::Struct* back = nullptr;
    try {
        back = &other.unmarshall(text);
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << text << " does not read back: " << e.what();
    }
    if (!jsontest::sameValue(object, *back)) {
        return ::testing::AssertionFailure() << text << " reads back as " << other.marshall(*back);
    }
    // Writing what was read must give the same text again, so the written form is stable as well
    // as readable.
    if (other.marshall(*back) != text) {
        return ::testing::AssertionFailure() << text << " is written again as " << other.marshall(*back);
    }
    return ::testing::AssertionSuccess();
}

double fromBits(std::uint64_t bits) {
    double d;
    // memcpy carries the 64 bits over unchanged, without breaking the aliasing rules as a pointer
    // cast would.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

TEST(JsonRoundTrip, DoublesExactly) {
    json::Pool pool;
    // Covers the edges of the format: both zeros, the largest and smallest magnitudes, fractions
    // without an exact binary form, and infinity and NaN with either sign.
    const double special[] = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              0.1,
                              1.0 / 3.0,
                              1e16,
                              123456789012345678.0,
                              9007199254740993.0,
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::lowest(),
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::epsilon(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN()};
    for (double d : special) EXPECT_TRUE(roundTrips(pool, pool.Double(d))) << d;

    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        double d = fromBits(random());
        // Random bits form a NaN about once in 2000 times, with arbitrary payload bits; the two
        // quiet NaNs above stand for that kind.
        if (std::isnan(d)) continue;
        ASSERT_TRUE(roundTrips(pool, pool.Double(d)));
    }
    // Random bits spread evenly over the exponents, and just 10 of the 2048 exponent values lie
    // between 1 and 1024, so everyday magnitudes get a run of their own.
    std::uniform_real_distribution<double> ordinary(-1000.0, 1000.0);
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(roundTrips(pool, pool.Double(ordinary(random))));
}

TEST(JsonRoundTrip, IntsOfSixtyFourBits) {
    json::Pool pool;
    for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{2147483647},
                           std::int64_t{2147483648}, std::int64_t{-2147483649}, std::int64_t{5000000000},
                           std::numeric_limits<std::int64_t>::min(),
                           std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_TRUE(roundTrips(pool, pool.Int(n))) << n;
    }
    std::mt19937_64 random(11);
    for (int i = 0; i < 2000; ++i) {
        // The shift by 0 to 63 bits gives numbers of all lengths. Only an unshifted one can keep
        // its top bit and turn negative.
        ASSERT_TRUE(roundTrips(pool, pool.Int(static_cast<std::int64_t>(random() >> (random() % 64)))));
    }
}

// Surrogate codes get three bytes like their neighbours, which the test below relies on. U+20AC
// takes the third branch: 0xE0 | 0x02, 0x80 | 0x02 and 0x80 | 0x2C make E2 82 AC. The code must
// not exceed 0x10FFFF.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

TEST(JsonRoundTrip, TextsOfEveryCharacter) {
    json::Pool pool;
    // Every code point, including control characters and the surrogates (which only a lone
    // \u escape makes), in chunks so that a failure names a small text.
    std::string chunk;
    for (std::uint32_t code = 0; code <= 0x10FFFF; ++code) {
        appendUtf8(chunk, code);
        // The last code flushes what is left, however short the chunk is.
        if (chunk.size() > 2000 || code == 0x10FFFF) {
            ASSERT_TRUE(roundTrips(pool, pool.String(chunk))) << "up to U+" << std::hex << code;
            chunk.clear();
        }
        // A low surrogate right after a high one would read back as a pair; keep them apart.
        if (code >= 0xD800 && code < 0xE000) chunk += '.';
    }
}

TEST(JsonRoundTrip, KeysAndEscapesAsParsed) {
    json::Pool pool;
    const char* text =
        R"({"\u00e9":"\ud83d\ude00","\ud83d":"\ude00\ud83d","\"\\\/\b\f\n\r\t":"\u0000\u001f",)"
        R"("a":[1,1.0,-0.0,nan,-inf,12345678901,[],{}],"z":{"nested":{"deep":[true,false,null]}}})";
    json::Struct& doc = pool.unmarshall(text);
    // The quote is byte 0x22 and sorts before the letters and the non-ASCII keys.
    EXPECT_EQ(doc.begin()->first, "\"\\/\b\f\n\r\t");
    EXPECT_EQ(json::cast::String(doc["\xC3\xA9"]), "\xF0\x9F\x98\x80");
    EXPECT_EQ(pool.marshall(doc).find(R"("\u00e9":"\ud83d\ude00")") != std::string::npos, true);
    EXPECT_TRUE(roundTrips(pool, doc));
}

}  // namespace
