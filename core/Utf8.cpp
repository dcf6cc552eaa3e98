#include "Utf8.h"

#include <cstdint>
#include <stdexcept>

namespace {
[[noreturn]] void fail() { throw std::runtime_error("Can't decode"); }
}  // namespace

std::wstring decode(const std::string& text, bool lenient) {
    std::wstring out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < n) {
        const unsigned c = byte(i);
        if (c < 0x80) {
            out += static_cast<wchar_t>(c);
            ++i;
            continue;
        }
        size_t more;
        uint32_t cp;
        uint32_t minimum;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
            minimum = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
            minimum = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
            minimum = 0x10000;
        } else {  // a continuation byte, an overlong lead (C0, C1) or a lead beyond U+10FFFF
            if (!lenient) fail();
            out += L'?';
            ++i;
            continue;
        }
        // Take the continuation bytes that are there; stop at the first that is not one.
        size_t k = 1;
        for (; k <= more && i + k < n && (byte(i + k) & 0xC0) == 0x80; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
        if (k <= more) {  // cut off by the end or by a byte that is not a continuation
            if (!lenient) fail();
            out += L'?';
            if (i + k >= n) break;  // the end: one final "?"
            i += k;
            continue;
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            if (!lenient) fail();
            out += L'?';
        } else {
            out += static_cast<wchar_t>(cp);
        }
        i += k;
    }
    return out;
}

std::string encode(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc) & 0x7FFFFFFF;
        const auto cont = [&](int shift) { out += static_cast<char>(0x80 | ((c >> shift) & 0x3F)); };
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            cont(0);
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            cont(6);
            cont(0);
        } else if (c < 0x200000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            cont(12);
            cont(6);
            cont(0);
        } else if (c < 0x4000000) {
            out += static_cast<char>(0xF8 | (c >> 24));
            cont(18);
            cont(12);
            cont(6);
            cont(0);
        } else {
            out += static_cast<char>(0xFC | (c >> 30));
            cont(24);
            cont(18);
            cont(12);
            cont(6);
            cont(0);
        }
    }
    return out;
}
