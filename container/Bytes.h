/*
 * Builds and splits integers with shifts, so the file layout doesn't depend on the host's byte
 * order; the reads all go through readExact and throw on a short file, while the writes leave
 * errors in the stream's state for the caller to check.
 */
#pragma once
// Little-endian reads and writes of the container's fixed-width fields.

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "container/Exception.h"
#include "container/FileReader.h"

namespace KDX {

// Reads exactly `length` bytes or throws Exception BAD_LAYOUT naming `what`.
inline void readExact(FileReader& reader, void* buffer, size_t length, const char* what) {
    if (reader.read(buffer, length) != length) {
        throw Exception(Exception::BAD_LAYOUT, std::string("file ends inside ") + what);
    }
}
inline uint8_t readU8(FileReader& reader, const char* what) {
    uint8_t b = 0;
    readExact(reader, &b, 1, what);
    return b;
}
inline uint16_t readU16(FileReader& reader, const char* what) {
    uint8_t b[2];
    readExact(reader, b, 2, what);
    return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t readU32(FileReader& reader, const char* what) {
    uint8_t b[4];
    readExact(reader, b, 4, what);
    // Each byte is widened before the shift, because a plain int shifted by 24 could run into the
    // sign bit.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

inline void writeU8(std::ostream& out, uint8_t v) { out.put(char(v)); }
inline void writeU16(std::ostream& out, uint16_t v) {
    // 272 (0x110) is written as 10 01.
    char b[2] = {char(v & 0xFF), char(v >> 8)};
    out.write(b, 2);
}
inline void writeU32(std::ostream& out, uint32_t v) {
    char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.write(b, 4);
}

}  // namespace KDX
