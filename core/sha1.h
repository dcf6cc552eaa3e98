#pragma once
// SHA-1 (FIPS 180-4) of a byte block.

#include <cstddef>
#include <cstdint>

namespace sha1 {
// The 20-byte digest of `length` bytes (the full 64-bit bit length, so any size is exact).
void calc(const void* data, size_t length, unsigned char digest[20]);
// 40 lower-case hexadecimal digits and a terminating zero into `out` (41 characters).
void toHexString(const unsigned char digest[20], char out[41]);

namespace detail {
// The final block(s) of a message of `totalLength` bytes whose last `rest` (< 64) bytes are
// `restBytes`: the bytes, the 0x80 marker, zeros and the 64-bit big-endian bit length. Writes 64
// or 128 bytes into `out` and returns how many.
size_t finalBlocks(const unsigned char* restBytes, size_t rest, uint64_t totalLength, unsigned char out[128]);
}  // namespace detail
}  // namespace sha1
