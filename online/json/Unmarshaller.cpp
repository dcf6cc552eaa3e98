#include "json/Unmarshaller.h"

#include "json/DecimalToDouble.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <boost/spirit/include/qi.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

using detail::decimalToDouble;

namespace qi = boost::spirit::qi;
namespace spirit = boost::spirit;

namespace {

#if defined(__GNUC__)
#define JSON_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define JSON_ALWAYS_INLINE inline
#endif
#if defined(__GNUC__)
#define JSON_NOINLINE __attribute__((noinline))
#else
#define JSON_NOINLINE
#endif

using Iterator = const char*;
using Failure = qi::expectation_failure<Iterator>;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether [p, end) starts with `word` (lower case) in any letter case.
bool startsWithNoCase(const char* p, const char* end, const char* word) {
    for (; *word != '\0'; ++word, ++p) {
        if (p == end || lower(*p) != *word) return false;
    }
    return true;
}

// Whether the eight bytes of `chunk` (in memory order) are all decimal digits.
bool eightDigits(std::uint64_t chunk) {
    return ((chunk & 0xF0F0F0F0F0F0F0F0ull) |
            (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) == 0x3333333333333333ull;
}

// The value of eight decimal digits loaded in memory order into `chunk`.
JSON_ALWAYS_INLINE std::uint64_t eightDigitsValue(std::uint64_t chunk) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    chunk = __builtin_bswap64(chunk);
#endif
    chunk = (chunk & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    chunk = (chunk & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return (chunk & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
}

// How many of the eight bytes of `chunk` (in memory order) are decimal digits before the first
// other byte (8 when all are).
JSON_ALWAYS_INLINE int leadingDigits(std::uint64_t chunk) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Zero bytes for digits; a carry only reaches the byte after a byte that is no digit.
    std::uint64_t other = ((chunk & 0xF0F0F0F0F0F0F0F0ull) |
                           (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
                          0x3333333333333333ull;
    return other == 0 ? 8 : __builtin_ctzll(other) >> 3;
#else
    int count = 0;
    unsigned char bytes[8];
    std::memcpy(bytes, &chunk, 8);
    while (count < 8 && isDigit(static_cast<char>(bytes[count]))) ++count;
    return count;
#endif
}

// The value of the first `count` (1 to 7) bytes of `chunk`, all decimal digits.
JSON_ALWAYS_INLINE std::uint64_t leadingDigitsValue(std::uint64_t chunk, int count) {
    const unsigned shift = 8u * static_cast<unsigned>(8 - count);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The digits moved to the end of eight, after zeros.
    return eightDigitsValue((chunk << shift) | (0x3030303030303030ull >> (64 - shift)));
#else
    return eightDigitsValue((chunk >> shift) | (0x3030303030303030ull << (64 - shift)));
#endif
}

constexpr std::uint64_t powersOfTen[16] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                           1000000000, 10000000000, 100000000000, 1000000000000,
                                           10000000000000, 100000000000000, 1000000000000000};

// The first double quote or backslash in [p, end), or end.
const char* findQuoteOrBackslash(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int marks = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        if (marks != 0) return p + __builtin_ctz(static_cast<unsigned>(marks));
        p += 16;
    }
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        std::uint64_t quote = word ^ (ones * '"');
        std::uint64_t backslash = word ^ (ones * '\\');
        // A high bit marks a zero byte; the lowest mark is exact, later ones may be false.
        std::uint64_t marks = ((quote - ones) & ~quote & highs) | ((backslash - ones) & ~backslash & highs);
        if (marks != 0) return p + (__builtin_ctzll(marks) >> 3);
        p += 8;
    }
#endif
    while (p != end && *p != '"' && *p != '\\') ++p;
    return p;
}

// A string body as it stands between its quotes; `escaped` when it holds a backslash.
struct RawText {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool escaped = false;
};

// A number token: a whole number of 64 bits, or a double.
struct Number {
    bool integral = false;
    std::int64_t integer = 0;
    double decimal = 0;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hexadecimal digits at p (p + 4 <= end); throws for any other byte.
unsigned readHex4(const char* p, const char* end) {
    if (end - p < 4) throw error("Invalid JSON string");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = hexDigit(p[i]);
        if (digit < 0) throw error("Invalid JSON string");
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Appends the unescaped text of a raw string body to `out`.
void unescape(const RawText& raw, std::string& out) {
    if (!raw.escaped) {
        out.append(raw.begin, raw.end);
        return;
    }
    out.reserve(out.size() + static_cast<std::size_t>(raw.end - raw.begin));
    const char* p = raw.begin;
    const char* end = raw.end;
    while (p != end) {
        const char* run = findQuoteOrBackslash(p, end);
        out.append(p, run);
        if (run == end) break;
        p = run + 1;  // the body rule guarantees a byte after every backslash
        char c = *p++;
        switch (c) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case '"':
        case '/':
        case '\\': out.push_back(c); break;
        case 'u': {
            unsigned code = readHex4(p, end);
            p += 4;
            // A high surrogate escape directly followed by a low one stands for one character.
            if (code >= 0xD800 && code < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                unsigned low = readHex4(p + 2, end);
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    p += 6;
                }
            }
            appendUtf8(out, code);
            break;
        }
        default: break;  // an unknown escape is dropped with its byte
        }
    }
}

// The decimal value of the digits [p, end) of a number whose std::from_chars result is out of
// range: an infinity when its magnitude is huge, else zero.
double outOfRange(const char* p, const char* end) {
    // Order of magnitude: digits before the point (leading zeros aside), or minus the zeros
    // after it, plus the exponent.
    long long magnitude = 0;
    while (p != end && *p == '0') ++p;
    const char* digits = p;
    while (p != end && isDigit(*p)) ++p;
    magnitude = p - digits;
    if (p != end && *p == '.') {
        ++p;
        if (magnitude == 0) {
            const char* zeros = p;
            while (p != end && *p == '0') ++p;
            magnitude = -(p - zeros);
        }
        while (p != end && isDigit(*p)) ++p;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        long long exponent = 0;
        for (; p != end && isDigit(*p); ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1LL << 40);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Line and column (from 1) of `at` in the text starting at `begin`. Lines end with LF, CR or
// CR LF; a tab moves to the next of the columns 1, 5, 9, ...
std::string position(const char* begin, const char* at) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (const char* p = begin; p < at; ++p) {
        switch (*p) {
        case '\n':
            ++line;
            column = 1;
            break;
        case '\r':
            ++line;
            column = 1;
            if (p + 1 < at && p[1] == '\n') ++p;
            break;
        case '\t': column = ((column - 1) / 4 + 1) * 4 + 1; break;
        default: ++column; break;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(column);
}

// A string token: a double quote, then the body, then a double quote. Once the opening quote
// has matched, a missing closing quote is a syntax error at the end of the body.
struct QuotedParser : qi::primitive_parser<QuotedParser> {
    template <class Context, class It>
    struct attribute {
        using type = RawText;
    };

    // Tried first for every value; inlined, its quick refusal of the other kinds costs little.
    template <class It, class Context, class Skipper, class Attribute>
    JSON_ALWAYS_INLINE bool parse(It& first, const It& last, Context&, const Skipper& skipper,
                                  Attribute& attr) const {
        qi::skip_over(first, last, skipper);
        if (first == last || *first != '"') return false;
        const char* begin = first + 1;
        const char* p = begin;
        bool escaped = false;
        for (;;) {
            p = findQuoteOrBackslash(p, last);
            if (p == last) boost::throw_exception(Failure(p, last, spirit::info("\"")));
            if (*p == '"') break;
            // A backslash takes the next byte, whatever it is; without one the body ends here.
            if (p + 1 == last) boost::throw_exception(Failure(p, last, spirit::info("\"")));
            escaped = true;
            p += 2;
        }
        spirit::traits::assign_to(RawText{begin, p, escaped}, attr);
        first = p + 1;
        return true;
    }

    template <class Context>
    spirit::info what(Context&) const {
        return spirit::info("string");
    }
};

// A number token. A decimal has a point (".5" and "5." included) or an exponent, or is nan
// (optionally followed by a parenthesised part), inf or infinity in any case; a whole number must
// fit in 64 bits (beyond that it is a syntax error). Both take an optional sign.
struct NumberParser : qi::primitive_parser<NumberParser> {
    template <class Context, class It>
    struct attribute {
        using type = Number;
    };

    // Objects, arrays, strings and words other than nan and inf are refused here; the scan is
    // out of line, so that the value rule's alternatives stay small enough to be inlined.
    template <class It, class Context, class Skipper, class Attribute>
    JSON_ALWAYS_INLINE bool parse(It& first, const It& last, Context&, const Skipper& skipper,
                                  Attribute& attr) const {
        qi::skip_over(first, last, skipper);
        if (first == last || !mayStart(*first)) return false;
        Number number;
        const char* stop = scan(first, last, number);
        if (stop == nullptr) return false;
        spirit::traits::assign_to(number, attr);
        first = stop;
        return true;
    }

    template <class Context>
    spirit::info what(Context&) const {
        return spirit::info("number");
    }

private:
    static bool mayStart(char c) {
        return isDigit(c) || c == '-' || c == '+' || c == '.' || lower(c) == 'n' || lower(c) == 'i';
    }

    // The end of the number that starts at p, with its value in `number`; nullptr for none.
    static JSON_NOINLINE const char* scan(const char* p, const char* last, Number& number) {
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        if (p == last) return nullptr;
        const char* stop;
        if (isDigit(*p) || *p == '.') {
            if (!scanShort(p, last, negative, number, stop) && !scanNumeric(p, last, negative, number, stop)) {
                return nullptr;
            }
        } else if (!scanSpecial(p, last, negative, number, stop)) {
            return nullptr;
        }
        return stop;
    }

    // The number of digits at p (at most 15, else -1) and their value, read eight at a time;
    // reads the 16 bytes at p.
    static JSON_ALWAYS_INLINE int digitRun(const char* p, std::uint64_t& value) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        int count = leadingDigits(chunk);
        if (count < 8) {
            value = count == 0 ? 0 : leadingDigitsValue(chunk, count);
            return count;
        }
        std::uint64_t high = eightDigitsValue(chunk);
        std::memcpy(&chunk, p + 8, 8);
        int more = leadingDigits(chunk);
        if (more == 8) return -1;
        value = more == 0 ? high : high * powersOfTen[more] + leadingDigitsValue(chunk, more);
        return 8 + more;
    }

    // The common forms at once: up to 15 digits before the point and 15 after it, together at
    // most 19 (so that they fit in 64 bits), no exponent, and a result that the fast conversion
    // can round correctly. False leaves the number to scanNumeric.
    static JSON_ALWAYS_INLINE bool scanShort(const char* p, const char* last, bool negative, Number& number,
                                             const char*& stop) {
        if (last - p < 40) return false;  // every read below stays within 34 bytes of p
        std::uint64_t w;
        int whole = digitRun(p, w);
        if (whole <= 0) return false;
        const char* q = p + whole;
        if (*q == '.') {
            std::uint64_t fraction;
            int digits = digitRun(q + 1, fraction);
            if (digits <= 0 || whole + digits > 19) return false;
            q += 1 + digits;
            if (*q == 'e' || *q == 'E') return false;
            double value;
            if (!decimalToDouble(w * powersOfTen[digits] + fraction, -digits, value)) return false;
            number.integral = false;
            number.decimal = negative ? -value : value;
        } else {
            if (*q == 'e' || *q == 'E') return false;
            number.integral = true;
            number.integer = negative ? -static_cast<std::int64_t>(w) : static_cast<std::int64_t>(w);
        }
        stop = q;
        return true;
    }

    static bool scanNumeric(const char* p, const char* last, bool negative, Number& number,
                            const char*& stop) {
        // The significand w of at most 19 digits (leading zeros aside) and its power of ten.
        std::uint64_t w = 0;
        int digits = 0;
        bool manyDigits = false;
        std::int64_t e10 = 0;
        const char* q = p;
        for (; q != last && isDigit(*q); ++q) {
            unsigned digit = static_cast<unsigned>(*q - '0');
            if (w == 0 && digit == 0) continue;
            if (digits < 19) {
                w = w * 10 + digit;
                ++digits;
            } else {
                manyDigits = true;
            }
        }
        bool integerDigits = q != p;
        bool decimal = false;
        if (q != last && *q == '.') {
            const char* r = q + 1;
            // Eight digits at a time while they surely fit (leading zeros counted as digits).
            while (digits <= 11 && last - r >= 8) {
                std::uint64_t chunk;
                std::memcpy(&chunk, r, 8);
                if (!eightDigits(chunk)) break;
                w = w * 100000000 + eightDigitsValue(chunk);
                if (w != 0) digits += 8;
                e10 -= 8;
                r += 8;
            }
            // The digits before the first other byte of the next eight, at once while they fit.
            if (last - r >= 8) {
                std::uint64_t chunk;
                std::memcpy(&chunk, r, 8);
                int count = leadingDigits(chunk);
                if (count > 0 && count < 8 && digits + count <= 19) {
                    w = w * powersOfTen[count] + leadingDigitsValue(chunk, count);
                    if (w != 0) digits += count;
                    e10 -= count;
                    r += count;
                }
            }
            for (; r != last && isDigit(*r); ++r) {
                unsigned digit = static_cast<unsigned>(*r - '0');
                if (w == 0 && digit == 0) {
                    --e10;
                } else if (digits < 19) {
                    w = w * 10 + digit;
                    ++digits;
                    --e10;
                } else {
                    manyDigits = true;
                }
            }
            if (!integerDigits && r == q + 1) return false;  // a point alone
            decimal = true;
            q = r;
        } else if (!integerDigits) {
            return false;
        }
        if (q != last && (*q == 'e' || *q == 'E')) {
            const char* r = q + 1;
            bool negativeExponent = false;
            if (r != last && (*r == '+' || *r == '-')) negativeExponent = *r++ == '-';
            const char* exponentDigits = r;
            std::int64_t exponent = 0;
            for (; r != last && isDigit(*r); ++r) exponent = std::min<std::int64_t>(exponent * 10 + (*r - '0'), 1 << 30);
            if (r != exponentDigits) {
                decimal = true;
                e10 += negativeExponent ? -exponent : exponent;
                q = r;
            }
        }
        stop = q;
        if (!decimal) {
            // A whole number beyond the 64-bit range matches no number rule.
            constexpr std::uint64_t limit = std::uint64_t{1} << 63;
            if (manyDigits || !(w < limit || (negative && w == limit))) return false;
            number.integral = true;
            number.integer = negative ? static_cast<std::int64_t>(0 - w) : static_cast<std::int64_t>(w);
            return true;
        }
        double value = 0;
        if (manyDigits || !decimalToDouble(w, e10, value)) {
            auto result = std::from_chars(p, q, value, std::chars_format::general);
            if (result.ec == std::errc::result_out_of_range) {
                value = outOfRange(p, q);
            } else if (result.ec != std::errc() || result.ptr != q) {
                return false;
            }
        }
        number.decimal = negative ? -value : value;
        return true;
    }

    static bool scanSpecial(const char* p, const char* last, bool negative, Number& number,
                            const char*& stop) {
        char first = lower(*p);
        if (first != 'n' && first != 'i') return false;
        double value;
        if (startsWithNoCase(p, last, "nan")) {
            value = std::numeric_limits<double>::quiet_NaN();
            p += 3;
            if (p != last && *p == '(') {
                const char* close = std::find(p + 1, last, ')');
                if (close != last) p = close + 1;
            }
        } else if (startsWithNoCase(p, last, "infinity")) {
            value = std::numeric_limits<double>::infinity();
            p += 8;
        } else if (startsWithNoCase(p, last, "inf")) {
            value = std::numeric_limits<double>::infinity();
            p += 3;
        } else {
            return false;
        }
        number.decimal = negative ? -value : value;
        stop = p;
        return true;
    }
};

// One open array or object during a parse. Its elements or members gather on the parser's
// stacks from `base` and move into it when it closes: each array is allocated once, and an
// object's members go in in key order, each at the end of its tree.
struct Container {
    Value* value;
    bool isArray;
    bool hadMembers;       // the target object, holding members before the parse
    std::size_t base;      // its first element or member on the stack
    std::size_t keysBase;  // its unescaped keys start here
    std::uint64_t seen;    // of an object: one bit set for each key added, chosen by its head
};

// A member waiting for its object to close: where its key's bytes lie (in the document, or
// among the unescaped keys), their first eight bytes as a number that orders as they do, and
// the value.
struct Member {
    std::size_t at;
    std::uint64_t head;
    Value* value;
    std::uint32_t size;
    bool unescaped;
};

// The first eight bytes of `key` (zeros past its end), big-endian: heads order as their keys
// do, except that a tie leaves the order to the remaining bytes and the length. The bytes
// [key, limit) may be read.
std::uint64_t keyHead(std::string_view key, const char* limit) {
    std::uint64_t word = 0;
    if (limit - key.data() >= 8) {
        std::memcpy(&word, key.data(), 8);
        if (key.size() < 8) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            word &= ~(~std::uint64_t{0} << (8 * key.size()));
#else
            word &= ~(~std::uint64_t{0} >> (8 * key.size()));
#endif
        }
    } else {
        std::memcpy(&word, key.data(), std::min<std::size_t>(key.size(), 8));
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}


}  // namespace

struct Unmarshaller::WhitespaceSkipper_t : qi::primitive_parser<WhitespaceSkipper_t> {
    template <class Context, class It>
    struct attribute {
        using type = spirit::unused_type;
    };

    template <class It, class Context, class Skipper, class Attribute>
    bool parse(It& first, const It& last, Context&, const Skipper&, Attribute&) const {
        It p = first;
        while (p != last && isSpace(*p)) ++p;
        if (p == first) return false;
        first = p;
        return true;
    }

    template <class Context>
    spirit::info what(Context&) const {
        return spirit::info("whitespace");
    }
};

// The grammar, built once per thread, and the state of the parse it is running.
struct Unmarshaller::Parser_t : qi::grammar<Iterator, Unmarshaller::WhitespaceSkipper_t> {
    using Skipper = Unmarshaller::WhitespaceSkipper_t;
    using Range = boost::iterator_range<Iterator>;

    Parser_t() : Parser_t::base_type(document) {
        using qi::lit;
        using qi::raw;

        // The custom tokens as terminals, so that they take semantic actions.
        const boost::proto::terminal<QuotedParser>::type quoted = {{}};
        const boost::proto::terminal<NumberParser>::type number = {{}};

        // The expectation covers the value and the end of the input together, so a document
        // that does not start with a value, or goes on after it, fails at its first byte.
        document = qi::eps > (value >> qi::eoi);

        // A member in place (an expression, not a rule, so that no call is made for it).
        auto member = qi::copy(quoted[([this](const RawText& text) { newKey(text); })] > lit(':') > value);

        // The alternatives start with distinct bytes, so their order changes nothing but speed.
        value = quoted[([this](const RawText& text) { newString(text); })] |
                number[([this](const Number& n) { newNumber(n); })] |
                (raw[lit('{')][([this](const Range& r) { startStruct(r.begin()); })] >
                 -(member >> *(lit(',') > member)) > lit('}')[([this] { endStruct(); })]) |
                (raw[lit('[')][([this](const Range& r) { startArray(r.begin()); })] >
                 -(value >> *(lit(',') > value)) > lit(']')[([this] { endArray(); })]) |
                lit("true")[([this] { newValue(pool->Bool(true)); })] |
                lit("false")[([this] { newValue(pool->Bool(false)); })] |
                lit("null")[([this] { newValue(Pool::Null()); })];
    }

    void start(Pool& targetPool, Struct& targetObject, const char* text, const char* textEnd) {
        pool = &targetPool;
        target = &targetObject;
        begin = text;
        end = textEnd;
    }

    // Forgets the parse; keeps the stacks' memory for the next one unless it grew large.
    void reset() {
        pool = nullptr;
        target = nullptr;
        begin = nullptr;
        end = nullptr;
        depth = 0;
        elements.clear();
        members.clear();
        unescapedKeys.clear();
        if (elements.capacity() > 65536) std::vector<Value*>().swap(elements);
        if (members.capacity() > 65536) std::vector<Member>().swap(members);
        if (unescapedKeys.capacity() > 65536) std::string().swap(unescapedKeys);
        if (ranked.capacity() > 65536) {
            std::vector<Ranked>().swap(ranked);
            std::vector<Ranked>().swap(spare);
        }
    }

    // Closes every container still open, so that they hold what was read before an error.
    void closeAll() noexcept {
        try {
            while (depth > 0) {
                if (open[depth - 1].isArray) {
                    endArray();
                } else {
                    endStruct();
                }
            }
        } catch (...) {
            depth = 0;  // out of memory: the first error is the one reported
        }
    }

    void checkDepth(const char* at) const {
        if (depth >= maxDepth) throw error("JSON nesting too deep at " + position(begin, at));
    }

    void startStruct(const char* at) {
        if (depth == 0) {
            open[depth++] = {target, false, !target->empty(), members.size(), unescapedKeys.size(), 0};
            return;
        }
        checkDepth(at);
        json::Struct& object = pool->Struct();
        newValue(object);
        open[depth++] = {&object, false, false, members.size(), unescapedKeys.size(), 0};
    }

    JSON_ALWAYS_INLINE void startArray(const char* at) {
        if (depth == 0) throw error("Topmost JSON data must be struct");
        checkDepth(at);
        json::Array& array = pool->Array();
        newValue(array);
        open[depth++] = {&array, true, false, elements.size(), 0, 0};
    }

    // Moves the members of the innermost object into it, in key order, each at the end of its
    // tree. An unchecked object's members (see isUnchecked) are looked for a repeated key first
    // (key_error, and the object stays open; see fail); they stay in document order on the
    // stack for that.
    void endStruct() {
        const Container& top = open[depth - 1];
        auto& object = static_cast<json::Struct&>(*top.value);
        Member* first = members.data() + top.base;
        Member* last = members.data() + members.size();
        auto insert = [&object](std::string_view key, Value* value) {
            object.emplace_hint(object.end(), std::piecewise_construct,
                                std::forward_as_tuple(key.data(), key.size()), std::forward_as_tuple(value));
        };
        auto byKey = [this](const Member& a, const Member& b) {
            return a.head != b.head ? a.head < b.head : KeyLess()(keyOf(a), keyOf(b));
        };
        const bool unchecked = isUnchecked(static_cast<std::size_t>(last - first));
        if (std::is_sorted(first, last, byKey)) {
            if (unchecked && std::adjacent_find(first, last, [this](const Member& a, const Member& b) {
                                     return sameKey(a, b);
                                 }) != last) {
                throw key_error("Key already exists");
            }
            for (const Member* m = first; m != last; ++m) insert(keyOf(*m), m->value);
        } else if (unchecked) {
            if (last - first >= radixLimit) {
                sortByKey(first, last);
            } else {
                ranked.resize(static_cast<std::size_t>(last - first));
                for (std::size_t i = 0; i < ranked.size(); ++i) ranked[i] = {0, static_cast<std::uint32_t>(i)};
                std::sort(ranked.begin(), ranked.end(), [first, &byKey](const Ranked& a, const Ranked& b) {
                    return byKey(first[a.index], first[b.index]);
                });
            }
            for (std::size_t i = 1; i < ranked.size(); ++i) {
                if (sameKey(first[ranked[i - 1].index], first[ranked[i].index])) {
                    throw key_error("Key already exists");
                }
            }
            for (const Ranked& r : ranked) insert(keyOf(first[r.index]), first[r.index].value);
        } else {
            std::sort(first, last, byKey);
            for (const Member* m = first; m != last; ++m) insert(keyOf(*m), m->value);
        }
        members.resize(top.base);
        unescapedKeys.resize(top.keysBase);
        --depth;
    }

    bool sameKey(const Member& a, const Member& b) const {
        return a.head == b.head && a.size == b.size && keyOf(a) == keyOf(b);
    }

    // Ends a parse that failed with `failure`. A key repeated in an unchecked object still open
    // came before it in the document: then that is the error, and the outermost such object
    // keeps only the members before its first repeated key (as when each key is checked as it
    // comes). Every container still open is closed with what it holds.
    [[noreturn]] void fail(std::exception_ptr failure) {
        bool repeated = false;
        try {
            repeated = dropFromFirstRepeat();
        } catch (...) {
            // out of memory: the first error is the one reported
        }
        closeAll();
        if (repeated) throw key_error("Key already exists");
        std::rethrow_exception(failure);
    }

    // Finds the outermost open unchecked object with a repeated key, drops its members from the
    // first repeat on and the containers inside it, and returns true; false when there is none.
    bool dropFromFirstRepeat() {
        for (std::size_t d = 0; d < depth; ++d) {
            const Container& object = open[d];
            if (object.isArray) continue;
            // Its members end where those of the next object inside it begin.
            std::size_t end = members.size();
            for (std::size_t j = d + 1; j < depth; ++j) {
                if (!open[j].isArray) {
                    end = open[j].base;
                    break;
                }
            }
            if (!isUnchecked(end - object.base)) continue;
            const Member* first = members.data() + object.base;
            std::vector<std::uint32_t> order(end - object.base);
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
            // By key, and members with the same key in document order.
            std::sort(order.begin(), order.end(), [this, first](std::uint32_t a, std::uint32_t b) {
                std::string_view x = keyOf(first[a]);
                std::string_view y = keyOf(first[b]);
                return x != y ? KeyLess()(x, y) : a < b;
            });
            std::size_t repeat = order.size();
            for (std::size_t i = 1; i < order.size(); ++i) {
                if (sameKey(first[order[i - 1]], first[order[i]])) repeat = std::min<std::size_t>(repeat, order[i]);
            }
            if (repeat == order.size()) continue;
            for (std::size_t j = d + 1; j < depth; ++j) {
                if (open[j].isArray) {
                    elements.resize(open[j].base);
                    break;
                }
            }
            members.resize(object.base + repeat);
            depth = d + 1;
            return true;
        }
        return false;
    }

    // Puts the members [first, last) of a large object in key order into `ranked`. Comparing
    // keys one by one mostly guesses wrong, so the members are ranked by radix on the eight
    // bytes after the prefix that all keys share, and only members alike there are compared.
    void sortByKey(const Member* first, const Member* last) {
        const std::size_t n = static_cast<std::size_t>(last - first);
        // The shared prefix, from the heads while they differ somewhere (a key shorter than
        // the prefix counts as padded with zeros, which the ranks and the ties allow for).
        std::uint64_t differ = 0;
        for (const Member* m = first + 1; m != last; ++m) differ |= m->head ^ first->head;
        std::size_t shared;
        if (differ != 0) {
            shared = static_cast<std::size_t>(__builtin_clzll(differ) / 8);
        } else {
            std::string_view head = keyOf(*first);
            shared = head.size();
            for (const Member* m = first + 1; m != last && shared > 8; ++m) {
                std::string_view key = keyOf(*m);
                std::size_t limit = std::min(shared, key.size());
                std::size_t i = 8;
                while (i < limit && key[i] == head[i]) ++i;
                shared = i;
            }
            shared = std::max<std::size_t>(shared, 8);
        }
        ranked.resize(n);
        // Least significant byte first, each pass over a byte in which some ranks differ; the
        // counts of all eight bytes taken in one pass.
        std::size_t counts[8][256] = {};
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t rank = 0;
            if (shared == 0) {
                rank = first[i].head;
            } else {
                std::string_view key = keyOf(first[i]);
                if (key.size() > shared) {
                    std::string_view rest = key.substr(shared);
                    rank = keyHead(rest, first[i].unescaped ? rest.data() + rest.size() : end);
                }
            }
            ranked[i] = {rank, static_cast<std::uint32_t>(i)};
            for (int b = 0; b < 8; ++b) ++counts[b][(rank >> (8 * b)) & 0xFF];
        }
        int bytes[8];
        int byteCount = 0;
        for (int b = 0; b < 8; ++b) {
            if (counts[b][(ranked[0].rank >> (8 * b)) & 0xFF] != n) bytes[byteCount++] = b;
        }
        spare.resize(n);
        for (int k = 0; k < byteCount; ++k) {
            std::size_t* count = counts[bytes[k]];
            std::size_t total = 0;
            for (int v = 0; v < 256; ++v) {
                std::size_t c = count[v];
                count[v] = total;
                total += c;
            }
            const int shift = 8 * bytes[k];
            for (const Ranked& r : ranked) spare[count[(r.rank >> shift) & 0xFF]++] = r;
            ranked.swap(spare);
        }
        // Keys with the same eight bytes there (and shorter keys, padded with zeros) in full.
        auto byKey = [this, first](const Ranked& a, const Ranked& b) {
            return KeyLess()(keyOf(first[a.index]), keyOf(first[b.index]));
        };
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i + 1;
            while (j < n && ranked[j].rank == ranked[i].rank) ++j;
            if (j - i > 1) std::sort(ranked.begin() + static_cast<std::ptrdiff_t>(i), ranked.begin() + static_cast<std::ptrdiff_t>(j), byKey);
            i = j;
        }
    }

    JSON_ALWAYS_INLINE void endArray() {
        const Container& top = open[depth - 1];
        auto& array = static_cast<json::Array&>(*top.value);
        array.assign(elements.begin() + static_cast<std::ptrdiff_t>(top.base), elements.end());
        elements.resize(top.base);
        --depth;
    }

    void newKey(const RawText& text) {
        key.unescaped = text.escaped;
        if (text.escaped) {
            key.at = unescapedKeys.size();
            unescape(text, unescapedKeys);
            key.size = static_cast<std::uint32_t>(unescapedKeys.size() - key.at);
        } else {
            key.at = static_cast<std::size_t>(text.begin - begin);
            key.size = static_cast<std::uint32_t>(text.end - text.begin);
        }
        std::string_view name = keyOf(key);
        key.head = keyHead(name, text.escaped ? name.data() + name.size() : end);
    }

    // Inline, as it runs for every value; an object's members go on through addMember.
    JSON_ALWAYS_INLINE void newValue(Value& value) {
        if (depth == 0) throw error("Topmost JSON data must be struct");
        Container& top = open[depth - 1];
        if (top.isArray) {
            elements.push_back(&value);
            return;
        }
        addMember(top, value);
    }

    // Adds the current key and `value` to the object `top`; a small object's key whose bit is
    // not set yet is new, anything else goes through addMemberChecked.
    JSON_NOINLINE void addMember(Container& top, Value& value) {
        if (!top.hadMembers && members.size() - top.base < linearLimit) {
            std::uint64_t bit = keyBit(key);
            if ((top.seen & bit) == 0) {
                top.seen |= bit;
                members.push_back(key);
                members.back().value = &value;
                return;
            }
        }
        addMemberChecked(top, value);
    }

    // The bit of `seen` that a key sets, chosen by its head and length.
    static std::uint64_t keyBit(const Member& m) {
        return std::uint64_t{1} << (((m.head ^ m.size) * 0x9E3779B97F4A7C15ull) >> 58);
    }

    void newString(const RawText& text) {
        if (depth == 0) throw error("Topmost JSON data must be struct");
        if (text.escaped) {
            std::string unescaped;
            unescape(text, unescaped);
            newValue(pool->String(std::move(unescaped)));
        } else {
            newValue(pool->String(text.begin, static_cast<std::size_t>(text.end - text.begin)));
        }
    }

    void newNumber(const Number& number) {
        if (depth == 0) throw error("Topmost JSON data must be struct");
        if (number.integral) {
            newValue(pool->Int(number.integer));
        } else {
            newValue(pool->Double(number.decimal));
        }
    }

    std::string_view keyOf(const Member& m) const {
        return {(m.unescaped ? unescapedKeys.data() : begin) + m.at, m.size};
    }

    // Adds the current key and `value` to the object `top`, or throws key_error when the key
    // is there already. An object's first members are compared one by one (by their heads
    // first, and only when the key's bit in `seen` is set already); beyond them the object is
    // unchecked: its keys are looked for repeats when it closes, or when the parse fails.
    JSON_NOINLINE void addMemberChecked(Container& top, Value& value) {
        std::string_view name = keyOf(key);
        if (top.hadMembers && static_cast<json::Struct*>(top.value)->count(name) != 0) {
            throw key_error("Key already exists");
        }
        if (members.size() - top.base < linearLimit) {
            // A key whose bit is not set yet is new.
            std::uint64_t bit = keyBit(key);
            bool seen = (top.seen & bit) != 0;
            top.seen |= bit;
            for (std::size_t i = seen ? top.base : members.size(); i < members.size(); ++i) {
                const Member& m = members[i];
                if (m.head == key.head && m.size == key.size && keyOf(m) == name) {
                    throw key_error("Key already exists");
                }
            }
        }
        members.push_back(key);
        members.back().value = &value;
    }

    static constexpr std::size_t linearLimit = 16;
    static constexpr std::ptrdiff_t radixLimit = 64;
    static_assert(radixLimit > std::ptrdiff_t(linearLimit), "objects ranked by radix are unchecked");

    // Whether an object of `count` members on the stack is unchecked: its first linearLimit
    // members were compared as they came, the rest were not.
    static bool isUnchecked(std::size_t count) { return count > linearLimit; }

    // A member of a large object by the eight bytes of its key that rank it.
    struct Ranked {
        std::uint64_t rank;
        std::uint32_t index;
    };

    qi::rule<Iterator, Skipper> document;
    qi::rule<Iterator, Skipper> value;

    Pool* pool = nullptr;
    Struct* target = nullptr;
    const char* begin = nullptr;  // the document
    const char* end = nullptr;
    Container open[maxDepth];  // innermost last
    std::size_t depth = 0;
    std::vector<Value*> elements;
    std::vector<Member> members;
    std::string unescapedKeys;
    std::vector<Ranked> ranked;
    std::vector<Ranked> spare;
    Member key{};  // the current key
};

void detail::unmarshall(const char* begin, const char* end, Pool& pool, Struct& object) {
    // Building the grammar costs more than parsing a small document, so each thread keeps one.
    static thread_local Unmarshaller::Parser_t shared;
    std::unique_ptr<Unmarshaller::Parser_t> own;
    if (shared.pool != nullptr) own = std::make_unique<Unmarshaller::Parser_t>();  // in use
    Unmarshaller::Parser_t& parser = own ? *own : shared;
    struct Reset {
        Unmarshaller::Parser_t& parser;
        ~Reset() { parser.reset(); }
    } reset{parser};
    parser.start(pool, object, begin, end);
    Iterator first = begin;
    try {
        qi::phrase_parse(first, end, parser, Unmarshaller::WhitespaceSkipper_t());
    } catch (const Failure& failure) {
        parser.fail(std::make_exception_ptr(error("Invalid JSON data at " + position(begin, failure.first))));
    } catch (...) {
        parser.fail(std::current_exception());
    }
}

Unmarshaller::Unmarshaller(std::istream& in) : _in(in.rdbuf()) { _in.unsetf(std::ios::skipws); }

Unmarshaller::~Unmarshaller() = default;

Struct& Unmarshaller::unmarshall(Pool& pool, Struct& object) {
    // The whole rest of the stream, read once in growing chunks; it need not be seekable.
    std::string text;
    if (std::streambuf* buffer = _in.rdbuf()) {
        std::size_t chunk = 16384;
        for (;;) {
            std::size_t have = text.size();
            std::streamsize waiting = buffer->in_avail();
            std::size_t want = std::max(chunk, waiting > 0 ? static_cast<std::size_t>(waiting) : 0);
            text.resize(have + want);
            std::streamsize got = buffer->sgetn(&text[have], static_cast<std::streamsize>(want));
            text.resize(have + static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
            if (got < static_cast<std::streamsize>(want)) break;
            chunk = std::min<std::size_t>(chunk * 2, 1 << 20);
        }
    }
    detail::unmarshall(text.data(), text.data() + text.size(), pool, object);
    return object;
}

Struct& Unmarshaller::unmarshall(Pool& pool) { return unmarshall(pool, pool.Struct()); }

}  // namespace json
