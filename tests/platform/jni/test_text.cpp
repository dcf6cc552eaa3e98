/*
 * Converts text between UTF-8 and UTF-16, first with the plain functions, which need no VM, and
 * then through Java strings in a running VM. The tables fix what malformed input becomes. The VM
 * test checks that valid text comes back byte for byte and that null arguments give an empty or
 * null result.
 */
#include <gtest/gtest.h>

#include "support_jvm.h"

namespace {

using jnisupport::utf16ToUtf8;
using jnisupport::utf8ToUtf16;

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

// Each byte that does not belong to a valid sequence becomes its own U+FFFD, and decoding resumes
// at the next byte: E2 82 41 gives two replacements and then A, so the A is not swallowed.
TEST(JniText, Utf8ToUtf16) {
    const Utf8Case cases[] = {
        {"empty", "", u""},
        {"ascii", "Bug Band", u"Bug Band"},
        {"two-byte", "\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
        {"three-byte", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4e2d\u6587"},
        {"outside the basic plane", "\xF0\x9F\x8E\xB8", u"\U0001F3B8"},
        {"embedded NUL kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"invalid lead byte", "\xFF", u"\uFFFD"},
        {"truncated at the end", "x\xE2\x82", u"x\uFFFD\uFFFD"},
        {"truncated before ascii", "\xE2\x82" "A", u"\uFFFD\uFFFDA"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.name;
}

TEST(JniText, Utf16ToUtf8) {
    EXPECT_EQ(utf16ToUtf8(u"\u00e9\u4e2d\U0001F3B8"), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xB8");
    // Lone surrogates (high, low, high at the end) become U+FFFD.
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD83C, u'a', 0xDF38, 0xD800}),
              "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(JniText, RoundTripThroughTheVm) {
    JNIEnv* env = vqtest::jvm();
    ASSERT_NE(env, nullptr);
    const std::string texts[] = {"", "plain", "\xC3\xB1" "and\xC3\xBA", "\xF0\x9F\x90\x9B bug", "\xE4\xB8\xAD"};
    for (const auto& t : texts) {
        jstring s = jnisupport::newString(env, t);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(jnisupport::toUtf8(env, s), t);
        // This code was not called from Java, so no return to Java frees its local references, and
        // the loop deletes each string itself.
        env->DeleteLocalRef(s);
    }
    // A character outside the basic plane is one surrogate pair in Java, not six modified-UTF-8 bytes.
    jstring guitar = jnisupport::newString(env, "\xF0\x9F\x8E\xB8");
    EXPECT_EQ(env->GetStringLength(guitar), 2);
    env->DeleteLocalRef(guitar);
    EXPECT_EQ(jnisupport::toUtf8(env, nullptr), "");
    EXPECT_EQ(jnisupport::toUtf8(nullptr, nullptr), "");
    EXPECT_EQ(jnisupport::newString(nullptr, "x"), nullptr);
}

}  // namespace
