/*
 * Computes SHA-256 by collecting input in a 64-byte buffer and folding each full block into eight
 * running words. Data may arrive through add in pieces of any size. getHash pads and finishes a
 * copy, so more data can follow, while the call operators reset first and drop whatever was added
 * before.
 */
#include "SHA256.h"

#include <algorithm>
#include <cstring>

namespace {
const uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// n must be from 1 to 31, since shifting a 32-bit value by 32 is undefined.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::string toHex(const unsigned char* d, size_t n) {
    static const char* const hex = "0123456789abcdef";
    std::string s(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        s[i * 2] = hex[d[i] >> 4];
        s[i * 2 + 1] = hex[d[i] & 15];
    }
    return s;
}
}  // namespace

void SHA256::reset() {
    static const uint32_t init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(_hash, init, sizeof _hash);
    _numBytes = 0;
    _bufferSize = 0;
}

// Reads exactly 64 bytes. Each word is assembled big-endian from single bytes, so neither the
// machine's byte order nor the alignment of block matters.
void SHA256::processBlock(const unsigned char* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(block[i * 4]) << 24) | (uint32_t(block[i * 4 + 1]) << 16) | (uint32_t(block[i * 4 + 2]) << 8) |
               uint32_t(block[i * 4 + 3]);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // Unsigned sums wrap modulo 2^32, as the algorithm requires.
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = _hash[0], b = _hash[1], c = _hash[2], d = _hash[3], e = _hash[4], f = _hash[5], g = _hash[6],
             h = _hash[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        const uint32_t ch = (e & f) ^ (~e & g);
        const uint32_t t1 = h + S1 + ch + kK[i] + w[i];
        const uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = S0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The result is added to the previous state instead of replacing it, which chains each block
    // to those before it.
    _hash[0] += a;
    _hash[1] += b;
    _hash[2] += c;
    _hash[3] += d;
    _hash[4] += e;
    _hash[5] += f;
    _hash[6] += g;
    _hash[7] += h;
}

void SHA256::add(const void* data, size_t length) {
    const auto* p = static_cast<const unsigned char*>(data);
    _numBytes += length;
    while (length > 0) {
        // With 60 bytes held and 10 given, 4 complete the block and the next pass stores the other
        // 6.
        const size_t take = std::min(length, sizeof _buffer - _bufferSize);
        std::memcpy(_buffer + _bufferSize, p, take);
        _bufferSize += take;
        p += take;
        length -= take;
        if (_bufferSize == sizeof _buffer) {
            processBlock(_buffer);
            // A full buffer is emptied at once, so between calls _bufferSize stays from 0 to 63,
            // which the padding in getHash relies on.
            _bufferSize = 0;
        }
    }
}

void SHA256::getHash(unsigned char out[32]) const {
    SHA256 copy(*this);  // the running state stays as it is
    // Taken before padding, because the add calls below also raise copy._numBytes.
    const uint64_t bits = copy._numBytes * 8;
    unsigned char pad[72] = {0x80};
    // Padding must end 8 bytes short of a block, leaving room for the length. With 3 bytes held it
    // is 53 long; with 60 held it is 60 long and runs into a second block. The result lies between
    // 1 and 64, so pad is large enough.
    const size_t padLen = (copy._bufferSize < 56 ? 56 : 120) - copy._bufferSize;
    unsigned char len[8];
    for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    copy.add(pad, padLen);
    copy.add(len, 8);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) out[i * 4 + k] = static_cast<unsigned char>(copy._hash[i] >> (24 - 8 * k));
}

std::string SHA256::getHash() const {
    unsigned char d[32];
    getHash(d);
    return toHex(d, 32);
}

std::string SHA256::operator()(const void* data, size_t length) {
    reset();
    add(data, length);
    return getHash();
}

std::string SHA256::operator()(const std::string& text) { return (*this)(text.data(), text.size()); }
