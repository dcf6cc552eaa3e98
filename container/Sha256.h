#pragma once
// SHA-256 (FIPS 180-4) for the hash of hashed offset tables.

#include <cstddef>
#include <cstdint>
#include <string>

namespace KDX {

// The digest of `length` bytes as 64 lower-case hexadecimal characters.
std::string sha256Hex(const void* data, size_t length);

}  // namespace KDX
