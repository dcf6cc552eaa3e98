#pragma once
// Correctly rounded conversion of a decimal w * 10^e10 to the nearest double (ties to even),
// for the parser's numbers. Internal to the JSON library; inline, since it runs once for every
// number with a point or an exponent.
//
// Two exact methods: products and quotients of doubles that are exact integers (one rounding),
// and otherwise the 128-bit approximation of a power of five by Eisel and Lemire, which tells
// when its result might be off and then declines.

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__GNUC__)
#define JSON_DECIMAL_INLINE __attribute__((always_inline)) inline
#else
#define JSON_DECIMAL_INLINE inline
#endif

namespace json {
namespace detail {
namespace decimal {

constexpr int smallestPowerOfTen = -342;  // below: zero for any 64-bit w
constexpr int largestPowerOfTen = 308;    // above: infinity for any w > 0
constexpr int mantissaBits = 52;
constexpr int minimumExponent = -1023;
constexpr int infinitePower = 0x7FF;

// The 128-bit truncations of 5^q normalised to a leading one bit, two words each (high word
// first), q from smallestPowerOfTen to largestPowerOfTen; for q < 0 rounded up where 5^-q fits
// the method's error analysis. Computed on first use (safely against concurrent first use).
const std::uint64_t* makePowersOfFive();

// The entry of 5^q.
inline const std::uint64_t* powerOfFive(int q) {
    static const std::uint64_t* const table = makePowersOfFive();
    return table + 2 * (q - smallestPowerOfTen);
}

struct Product {
    std::uint64_t high;
    std::uint64_t low;
};

// The full 128-bit product a * b.
inline Product multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using Wide = unsigned __int128;
    Wide p = static_cast<Wide>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    std::uint64_t aLow = a & 0xFFFFFFFF;
    std::uint64_t aHigh = a >> 32;
    std::uint64_t bLow = b & 0xFFFFFFFF;
    std::uint64_t bHigh = b >> 32;
    std::uint64_t lowLow = aLow * bLow;
    std::uint64_t highLow = aHigh * bLow;
    std::uint64_t lowHigh = aLow * bHigh;
    std::uint64_t highHigh = aHigh * bHigh;
    std::uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFF) + (lowHigh & 0xFFFFFFFF);
    return {highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & 0xFFFFFFFF)};
#endif
}

// floor(log2(10^q)) + 63, for q in [-342, 308].
inline int power(int q) { return (((152170 + 65536) * q) >> 16) + 63; }

JSON_DECIMAL_INLINE bool eiselLemire(std::uint64_t w, int q, double& out) {
    int lz = __builtin_clzll(w);
    w <<= lz;
    const std::uint64_t* five = powerOfFive(q);
    Product product = multiply(w, five[0]);
    constexpr std::uint64_t precisionMask = ~std::uint64_t{0} >> (mantissaBits + 3);
    if ((product.high & precisionMask) == precisionMask) {
        // The low bits might carry into the result: refine with the next 64 bits.
        Product second = multiply(w, five[1]);
        product.low += second.high;
        if (second.high > product.low) ++product.high;
    }
    // Possibly off by one in the last place outside the range where the table is exact: decline.
    if (product.low == ~std::uint64_t{0} && (q < -27 || q > 55)) return false;
    int upperBit = static_cast<int>(product.high >> 63);
    int shift = upperBit + 64 - mantissaBits - 3;
    std::uint64_t mantissa = product.high >> shift;
    int power2 = power(q) + upperBit - lz - minimumExponent;
    if (power2 <= 0) {
        // Subnormal (or zero).
        if (-power2 + 1 >= 64) {
            out = 0.0;
            return true;
        }
        mantissa >>= -power2 + 1;
        mantissa += mantissa & 1;
        mantissa >>= 1;
        power2 = mantissa < (std::uint64_t{1} << mantissaBits) ? 0 : 1;
    } else {
        // Exactly halfway between two doubles: round to even.
        if (product.low <= 1 && q >= -4 && q <= 23 && (mantissa & 3) == 1 &&
            (mantissa << shift) == product.high)
            mantissa &= ~std::uint64_t{1};
        mantissa += mantissa & 1;
        mantissa >>= 1;
        if (mantissa >= (std::uint64_t{2} << mantissaBits)) {
            mantissa = std::uint64_t{1} << mantissaBits;
            ++power2;
        }
        mantissa &= ~(std::uint64_t{1} << mantissaBits);
        if (power2 >= infinitePower) {
            out = std::numeric_limits<double>::infinity();
            return true;
        }
    }
    std::uint64_t bits = mantissa | (static_cast<std::uint64_t>(power2) << mantissaBits);
    std::memcpy(&out, &bits, sizeof out);
    return true;
}

inline constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace decimal

// Sets `out` to the double nearest to w * 10^e10 and returns true, or returns false when the
// fast methods cannot decide (the caller then converts the digits another way). Values beyond
// the double range give infinity, values below half the smallest subnormal give zero.
JSON_DECIMAL_INLINE bool decimalToDouble(std::uint64_t w, std::int64_t e10, double& out) {
    if (w == 0 || e10 < decimal::smallestPowerOfTen) {
        out = 0.0;
        return true;
    }
    if (e10 > decimal::largestPowerOfTen) {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
    // w and 10^|e10| are exact doubles: one correctly rounded operation (in double precision,
    // hence only where the compiler evaluates doubles as doubles).
    if (w <= (std::uint64_t{1} << 53) && e10 >= -22 && e10 <= 22) {
        double d = static_cast<double>(w);
        out = e10 < 0 ? d / decimal::exactPowersOfTen[-e10] : d * decimal::exactPowersOfTen[e10];
        return true;
    }
#endif
    return decimal::eiselLemire(w, static_cast<int>(e10), out);
}

}  // namespace detail
}  // namespace json

#undef JSON_DECIMAL_INLINE
