/*
 * Converts between UTF-8 bytes and code points, one at a time, refusing overlong forms, surrogates
 * and values above 0x10FFFF when reading.
 */
#include "engine/Utf8.h"

namespace engine {
namespace utf8 {

// `n` must be at least 1, since the first byte is read unchecked. E2 82 AC starts with 2, then
// gives 0x82 and finally 0x20AC.
Sequence read(const unsigned char* s, size_t n) {
    Sequence q;
    const unsigned char c = s[0];
    if (c < 0x80) {
        q.codePoint = c;
        return q;
    }
    char32_t minimum = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        q.expected = 2, q.codePoint = c & 0x1F, minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        q.expected = 3, q.codePoint = c & 0x0F, minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        q.expected = 4, q.codePoint = c & 0x07, minimum = 0x10000;
    } else {
        q.valid = false;
        return q;
    }
    size_t k = 1;
    // Stops at the first byte that is no continuation, so `length` leaves that byte for the next
    // read.
    for (; k < q.expected && k < n && (s[k] & 0xC0) == 0x80; ++k) q.codePoint = (q.codePoint << 6) | (s[k] & 0x3F);
    q.length = k;
    q.complete = k == q.expected;
    const char32_t cp = q.codePoint;
    // `minimum` catches overlong forms: E0 80 80 yields 0, below 0x800.
    q.valid = q.complete && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    return q;
}

// Values UTF-8 cannot carry are written as `kReplacement`. 0x20AC takes the three-byte branch and
// becomes E2 82 AC.
void append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace utf8
}  // namespace engine
