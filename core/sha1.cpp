/*
 * Computes a SHA-1 digest in one call. Whole 64-byte blocks are hashed straight from the input,
 * then the remainder is padded into one or two further blocks, and the five state words are
 * written out big-endian.
 */
#include "sha1.h"

#include <cstdint>
#include <cstring>

namespace sha1 {

namespace {
// `n` must stay within 1 to 31, as a shift by 32 is undefined.
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void block(uint32_t h[5], const unsigned char* p) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(p[i * 4]) << 24) | (uint32_t(p[i * 4 + 1]) << 16) | (uint32_t(p[i * 4 + 2]) << 8) |
               uint32_t(p[i * 4 + 3]);
    // Extends the 16 big-endian input words to one word per round.
    for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    // Adding the old state chains this block to the ones before it, so blocks must be processed in
    // order.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}
}  // namespace

void calc(const void* data, size_t length, unsigned char digest[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* p = static_cast<const unsigned char*>(data);
    size_t full = length / 64;
    for (size_t i = 0; i < full; ++i) block(h, p + i * 64);
    unsigned char tail[128];
    // Runs even when nothing is left over: an empty message or an exact multiple of 64 still needs
    // a padding block.
    const size_t tailLen = detail::finalBlocks(p + full * 64, length - full * 64, length, tail);
    block(h, tail);
    if (tailLen == 128) block(h, tail + 64);
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k) digest[i * 4 + k] = static_cast<unsigned char>(h[i] >> (24 - 8 * k));
}

namespace detail {
size_t finalBlocks(const unsigned char* restBytes, size_t rest, uint64_t totalLength, unsigned char out[128]) {
    std::memset(out, 0, 128);
    // Skipped for an empty rest, where the source pointer may be null.
    if (rest) std::memcpy(out, restBytes, rest);
    out[rest] = 0x80;
    // The 0x80 marker and the 8 length bytes need 9 bytes: a rest of 55 just fills 64, while 56
    // needs a second block.
    const size_t n = rest < 56 ? 64 : 128;
    // The whole 64-bit bit length, big-endian.
    const uint64_t bits = totalLength * 8;
    for (int i = 0; i < 8; ++i) out[n - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    return n;
}
}  // namespace detail

void toHexString(const unsigned char digest[20], char out[41]) {
    static const char* const hex = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        out[i * 2] = hex[digest[i] >> 4];
        out[i * 2 + 1] = hex[digest[i] & 15];
    }
    out[40] = '\0';
}

}  // namespace sha1
