// The shared UTF-8 reader: what it reports for each kind of sequence, valid or not, and the
// writer's forms.

#include <gtest/gtest.h>

#include <string>

#include "engine/Utf8.h"

namespace {

// expected is the number of bytes the lead byte asks for, length the number that really belong to
// the sequence, and complete says whether the two agree. Complete does not mean valid: a surrogate
// has all its three bytes and is still refused.
struct ReadCase {
    const char* name;
    std::string bytes;
    char32_t codePoint;  // when valid
    size_t expected;
    size_t length;
    bool complete;
    bool valid;
};

TEST(Utf8Read, ReportsEachKindOfSequence) {
    // In the last row length is 1, so the A after the broken lead is left for the next read. Its
    // literal is split in two because the hex escape would otherwise take the A as another digit.
    const ReadCase cases[] = {
        {"ascii", "A", U'A', 1, 1, true, true},
        {"two bytes", "\xC3\xA9", 0xE9, 2, 2, true, true},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3, 3, true, true},
        {"four bytes", "\xF0\x9F\x8E\xB5", 0x1F3B5, 4, 4, true, true},
        {"followed by more", "\xC3\xA9z", 0xE9, 2, 2, true, true},
        {"stray continuation", "\x80", 0, 1, 1, true, false},
        {"overlong lead C0", "\xC0\x80", 0, 1, 1, true, false},
        {"lead beyond U+10FFFF", "\xF5\x80\x80\x80", 0, 1, 1, true, false},
        {"overlong three bytes", "\xE0\x80\x80", 0, 3, 3, true, false},
        {"surrogate", "\xED\xA0\x80", 0, 3, 3, true, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 4, 4, true, false},
        {"cut by the end", "\xE2\x82", 0, 3, 2, false, false},
        {"cut by another byte", "\xE2" "A", 0, 3, 1, false, false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* s = reinterpret_cast<const unsigned char*>(c.bytes.data());
        // The size is passed along, so a sequence cut by the end of the text is reported without
        // reading past it.
        const engine::utf8::Sequence q = engine::utf8::read(s, c.bytes.size());
        EXPECT_EQ(q.valid, c.valid);
        EXPECT_EQ(q.complete, c.complete);
        EXPECT_EQ(q.expected, c.expected);
        EXPECT_EQ(q.length, c.length);
        // Invalid rows hold 0 as a filler, so the code point is compared for valid ones alone.
        if (c.valid) {
            EXPECT_EQ(q.codePoint, c.codePoint);
        }
    }
}

// A surrogate and a number above U+10FFFF both come out as EF BF BD, the encoding of U+FFFD, so
// the output stays valid UTF-8.
TEST(Utf8Append, WritesShortestFormsAndReplacesWhatUtf8CannotCarry) {
    const struct {
        char32_t cp;
        std::string bytes;
    } cases[] = {
        {U'A', "A"},
        {0xE9, "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F3B5, "\xF0\x9F\x8E\xB5"},
        {0xD800, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string out;
        engine::utf8::append(out, c.cp);
        EXPECT_EQ(out, c.bytes) << std::hex << static_cast<unsigned long>(c.cp);
    }
}

}  // namespace
