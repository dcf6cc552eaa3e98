#include "json/DecimalToDouble.h"

#include <cfloat>
#include <cstring>
#include <limits>
#include <vector>

// Two exact methods: products and quotients of doubles that are exact integers (one rounding),
// and otherwise the 128-bit approximation of a power of five by Eisel and Lemire, which tells
// when its result might be off and then declines.

namespace json {
namespace detail {

namespace {

constexpr int smallestPowerOfTen = -342;  // below: zero for any 64-bit w
constexpr int largestPowerOfTen = 308;    // above: infinity for any w > 0
constexpr int mantissaBits = 52;
constexpr int minimumExponent = -1023;
constexpr int infinitePower = 0x7FF;

// 128-bit truncations of 5^q normalised to a leading one bit, q from -342 to 308; for q < 0
// they are rounded up where 5^-q fits the method's error analysis.
class PowersOfFive {
public:
    PowersOfFive() {
        for (int q = 0; q <= largestPowerOfTen; ++q) setPositive(q);
        setNegative();
    }
    const std::uint64_t* entry(int q) const { return &_words[2 * (q - smallestPowerOfTen)]; }

private:
    // Little-endian 32-bit limbs.
    using Big = std::vector<std::uint32_t>;

    static std::size_t bitLength(const Big& n) {
        for (std::size_t i = n.size(); i-- > 0;) {
            if (n[i] != 0) return i * 32 + 32 - static_cast<std::size_t>(__builtin_clz(n[i]));
        }
        return 0;
    }
    static bool bit(const Big& n, std::size_t index) {
        std::size_t limb = index / 32;
        return limb < n.size() && ((n[limb] >> (index % 32)) & 1) != 0;
    }
    static void multiplySmall(Big& n, std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : n) {
            std::uint64_t v = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) n.push_back(static_cast<std::uint32_t>(carry));
    }
    static void divideSmall(Big& n, std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (std::size_t i = n.size(); i-- > 0;) {
            std::uint64_t v = (remainder << 32) | n[i];
            n[i] = static_cast<std::uint32_t>(v / divisor);
            remainder = v % divisor;
        }
        while (!n.empty() && n.back() == 0) n.pop_back();
    }
    // Bits [low, low + 128) of n, as the high and the low word.
    static void window(const Big& n, long long low, std::uint64_t& high, std::uint64_t& lowWord) {
        high = 0;
        lowWord = 0;
        for (int i = 0; i < 128; ++i) {
            long long index = low + i;
            if (index < 0 || !bit(n, static_cast<std::size_t>(index))) continue;
            if (i >= 64) {
                high |= std::uint64_t{1} << (i - 64);
            } else {
                lowWord |= std::uint64_t{1} << i;
            }
        }
    }
    void store(int q, std::uint64_t high, std::uint64_t low) {
        _words[2 * (q - smallestPowerOfTen)] = high;
        _words[2 * (q - smallestPowerOfTen) + 1] = low;
    }

    void setPositive(int q) {
        Big power{1};
        for (int i = 0; i < q; ++i) multiplySmall(power, 5);
        // The top 128 bits, truncated (exact while 5^q has at most 128 bits).
        long long length = static_cast<long long>(bitLength(power));
        std::uint64_t high;
        std::uint64_t low;
        window(power, length - 128, high, low);
        store(q, high, low);
    }

    void setNegative() {
        // floor(2^b / 5^n) for every b below `total`, from one quotient floor(2^total / 5^n),
        // divided by five once per step: nested floor divisions are exact.
        constexpr std::size_t total = 1856;
        Big quotient(total / 32 + 1, 0);
        quotient[total / 32] = std::uint32_t{1} << (total % 32);
        Big power{1};
        for (int n = 1; n <= -smallestPowerOfTen; ++n) {
            divideSmall(quotient, 5);
            multiplySmall(power, 5);
            long long z = static_cast<long long>(bitLength(power));  // 2^(z-1) < 5^n < 2^z
            long long b = n <= 27 ? z + 127 : 2 * z + 128;
            // c = floor(2^b / 5^n) + 1 = (quotient >> (total - b)) + 1, then cut to 128 bits.
            Big c;
            long long shift = static_cast<long long>(total) - b;
            std::size_t length = bitLength(quotient);
            for (long long i = shift; i < static_cast<long long>(length); ++i) {
                std::size_t index = static_cast<std::size_t>(i - shift);
                if (c.size() <= index / 32) c.resize(index / 32 + 1, 0);
                if (bit(quotient, static_cast<std::size_t>(i))) c[index / 32] |= std::uint32_t{1} << (index % 32);
            }
            // + 1
            for (std::size_t i = 0;; ++i) {
                if (i == c.size()) c.push_back(0);
                if (++c[i] != 0) break;
            }
            long long cLength = static_cast<long long>(bitLength(c));
            std::uint64_t high;
            std::uint64_t low;
            window(c, cLength > 128 ? cLength - 128 : 0, high, low);
            store(-n, high, low);
        }
    }

    std::uint64_t _words[2 * (largestPowerOfTen - smallestPowerOfTen + 1)] = {};
};

const PowersOfFive& powersOfFive() {
    static const PowersOfFive table;
    return table;
}

struct Product {
    std::uint64_t high;
    std::uint64_t low;
};

// The full 128-bit product a * b.
Product multiply(std::uint64_t a, std::uint64_t b) {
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
int power(int q) { return (((152170 + 65536) * q) >> 16) + 63; }

bool eiselLemire(std::uint64_t w, int q, double& out) {
    int lz = __builtin_clzll(w);
    w <<= lz;
    const std::uint64_t* five = powersOfFive().entry(q);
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

constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool decimalToDouble(std::uint64_t w, std::int64_t e10, double& out) {
    if (w == 0 || e10 < smallestPowerOfTen) {
        out = 0.0;
        return true;
    }
    if (e10 > largestPowerOfTen) {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
    // w and 10^|e10| are exact doubles: one correctly rounded operation (in double precision,
    // hence only where the compiler evaluates doubles as doubles).
    if (w <= (std::uint64_t{1} << 53) && e10 >= -22 && e10 <= 22) {
        double d = static_cast<double>(w);
        out = e10 < 0 ? d / exactPowersOfTen[-e10] : d * exactPowersOfTen[e10];
        return true;
    }
#endif
    return eiselLemire(w, static_cast<int>(e10), out);
}

}  // namespace detail
}  // namespace json
