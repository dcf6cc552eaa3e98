#include "json/DecimalToDouble.h"

#include <cstddef>
#include <vector>

namespace json {
namespace detail {
namespace decimal {

namespace {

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

}  // namespace

const std::uint64_t* makePowersOfFive() {
    static const PowersOfFive table;
    return table.entry(smallestPowerOfTen);
}

}  // namespace decimal
}  // namespace detail
}  // namespace json
