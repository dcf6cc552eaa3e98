/*
 * Converts between UTF-8 bytes and wide strings, one code point per wide character. Decoding
 * leaves the judgement of each sequence to the engine's reader and moves on by the length it
 * reports, while encoding builds the bytes itself. The two are not exact mirrors: encoding also
 * writes surrogates and values above U+10FFFF, which decoding rejects.
 */
#include "Utf8.h"

#include <cstdint>
#include <stdexcept>

#include "engine/Utf8.h"

namespace {
[[noreturn]] void fail() { throw std::runtime_error("Can't decode"); }
}  // namespace

std::wstring decode(const std::string& text, bool lenient) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0, n = text.size(); i < n;) {
        const engine::utf8::Sequence q = engine::utf8::read(s + i, n - i);
        if (q.valid) {
            out += static_cast<wchar_t>(q.codePoint);
        } else {
            if (!lenient) fail();
            out += L'?';
        }
        // A bad sequence is skipped with the continuation bytes that follow its lead.
        i += q.length;
    }
    return out;
}

std::string encode(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        // Dropping bit 31 keeps the value within the 31 bits that six bytes can carry, so the lead
        // byte below never exceeds 0xFD.
        const uint32_t c = static_cast<uint32_t>(wc) & 0x7FFFFFFF;
        const auto cont = [&](int shift) { out += static_cast<char>(0x80 | ((c >> shift) & 0x3F)); };
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            cont(0);
        } else if (c < 0x10000) {
            // U+20AC gives 0xE0 | 2 = E2, then 82 from bits 6 to 11 and AC from the low six bits.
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
