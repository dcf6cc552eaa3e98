#pragma once
// Bounds-checked little-endian reads from a byte range. Every read that would pass the end throws
// Exception with the cursor's code and a reason naming `what`.

#include <cstdint>
#include <cstring>
#include <string>

#include "ZIRPlayer/Exception.h"

namespace ZIR {

class ByteCursor {
  public:
    ByteCursor(const uint8_t* data, size_t size, uint16_t code) : m_data(data), m_size(size), m_code(code) {}

    size_t remaining() const { return m_size - m_pos; }
    size_t position() const { return m_pos; }
    bool atEnd() const { return m_pos == m_size; }

    void need(uint64_t n, const char* what) const {
        if (n > remaining()) throw Exception(m_code, std::string(what) + " runs past the end of its block");
    }
    uint8_t u8(const char* what) {
        need(1, what);
        return m_data[m_pos++];
    }
    uint16_t u16(const char* what) {
        need(2, what);
        uint16_t v = uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    uint32_t u32(const char* what) {
        need(4, what);
        const uint8_t* p = m_data + m_pos;
        m_pos += 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    float f32(const char* what) {
        uint32_t bits = u32(what);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    const uint8_t* bytes(uint64_t n, const char* what) {
        need(n, what);
        const uint8_t* p = m_data + m_pos;
        m_pos += size_t(n);
        return p;
    }
    // A 16-bit length and that many bytes.
    std::string name(const char* what) {
        uint16_t n = u16(what);
        const uint8_t* p = bytes(n, what);
        return std::string(reinterpret_cast<const char*>(p), n);
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    uint16_t m_code;
};

}  // namespace ZIR
