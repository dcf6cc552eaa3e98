#pragma once
// The one UTF-8 reader and writer of the code base. Callers differ only in what they do with an
// invalid sequence (a replacement character, "?", an exception), so `read` reports what it found
// and leaves that choice to them.

#include <cstddef>
#include <string>

namespace engine {
namespace utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// One sequence read from the front of a text.
struct Sequence {
    // The code point; meaningful only when `valid`.
    char32_t codePoint = 0;
    // The bytes the lead byte announces: 1 for ASCII and for a byte that cannot lead a sequence
    // (a continuation byte, C0, C1, F5 to FF).
    size_t expected = 1;
    // The bytes read: `expected` when the sequence is complete, else the lead byte and the
    // continuation bytes that follow it (the sequence is cut by the end or by another byte).
    size_t length = 1;
    // All `expected` bytes were there.
    bool complete = true;
    // A complete sequence of a lead byte that can lead, in its shortest form, of a value up to
    // U+10FFFF that is not a surrogate (U+D800 to U+DFFF).
    bool valid = true;
};

// Reads the sequence that starts at `s[0]`; `n` (> 0) bytes are available.
Sequence read(const unsigned char* s, size_t n);

// Appends the UTF-8 form of `cp`; a surrogate or a value above U+10FFFF is written as U+FFFD.
void append(std::string& out, char32_t cp);

}  // namespace utf8
}  // namespace engine
