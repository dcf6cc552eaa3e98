#pragma once
// Incremental SHA-256 (FIPS 180-4).

#include <cstddef>
#include <cstdint>
#include <string>

class SHA256 {
public:
    SHA256() { reset(); }
    // Starts a new hash.
    void reset();
    // Feeds `length` bytes.
    void add(const void* data, size_t length);
    // Writes the 32-byte digest of all data so far; the running state is unchanged, so more data
    // may follow.
    void getHash(unsigned char out[32]) const;
    // The same as 64 lower-case hexadecimal digits.
    std::string getHash() const;
    // Reset, add and return the hexadecimal digest.
    std::string operator()(const void* data, size_t length);
    std::string operator()(const std::string& text);

private:
    void processBlock(const unsigned char* block);

    uint64_t _numBytes = 0;
    size_t _bufferSize = 0;
    unsigned char _buffer[64] = {};
    uint32_t _hash[8] = {};
};
