#pragma once
// A 64-bit digest built from the values that decide a drawing's pixels (vertices, colours, uniform
// values, texture versions ...): equal digests stand for equal drawing. Not for untrusted input.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

class Signature {
  public:
    explicit Signature(uint64_t seed = 0x6a09e667f3bcc909ull) : _h(seed) {}

    Signature& add(uint64_t v) {
        _h ^= v * 0x9e3779b97f4a7c15ull;
        _h = ((_h << 29) | (_h >> 35)) * 0xbf58476d1ce4e5b9ull;
        return *this;
    }
    Signature& add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (; size >= 8; p += 8, size -= 8) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            add(v);
        }
        if (size) {
            uint64_t v = 0;
            std::memcpy(&v, p, size);
            add(v ^ (uint64_t(size) << 56));
        }
        return *this;
    }
    Signature& addFloat(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return add(bits);
    }

    // The digest so far.
    uint64_t value() const {
        uint64_t z = _h;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

  private:
    uint64_t _h;
};

}  // namespace engine
