// Wide strings and the diacritics tables.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Diacritics.h"
#include "WideString.h"

namespace {

using vq::string;

TEST(WideString, ConvertsUtf8BothWays) {
    const std::string utf8 = "A\xC5\xBE\xE2\x82\xAC\xF0\x9F\x8E\xB8";  // A, ž, €, a guitar
    const string wide(utf8);
    // Size counts characters, not bytes: 1 + 2 + 3 + 4 = 10 bytes become 4 characters.
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[1], L'\u017E');
    EXPECT_EQ(wide[2], L'\u20AC');
    EXPECT_EQ(static_cast<unsigned>(wide[3]), 0x1F3B8u);
    EXPECT_EQ(std::string(wide), utf8);
    EXPECT_EQ(string::encode(wide), utf8);
    EXPECT_EQ(string(utf8.c_str()), wide);
    // The length is given in bytes of UTF-8, so 3 covers "A" and the two bytes of the next letter.
    // A count that cuts a character would leave an incomplete sequence.
    EXPECT_EQ(string(utf8.c_str(), 3), string(L"A\u017E"));
    // A null pointer counts as empty text. The cast is needed to choose the const char*
    // constructor.
    EXPECT_EQ(string(static_cast<const char*>(nullptr)), string());
}

TEST(WideString, DecodeIsLenient) {
    // A refused byte or a sequence cut short becomes one question mark and decoding goes on, so
    // damaged input shortens or alters the text but raises no error. C0 cannot start a character,
    // so it and the byte after it give two marks.
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"stray continuation byte", "a\x80" "b", L"a?b"},
        {"cut off by the end", "ab\xC5", L"ab?"},
        {"three-byte cut off by the end", "x\xE2\x82", L"x?"},
        {"overlong lead", "\xC0\xAF", L"??"},
        {"empty", "", L""},
    };
    for (const auto& c : cases) {
        EXPECT_NO_THROW(string::decode(c.utf8)) << c.name;
        EXPECT_EQ(string::decode(c.utf8), string(c.wide)) << c.name;
    }
}

TEST(WideString, ConcatenationAndComparisonTakeAllFourKinds) {
    string s(L"ab");
    EXPECT_EQ(s + std::wstring(L"c"), L"abc");
    EXPECT_EQ(s + L"c", L"abc");
    // Narrow operands are read as UTF-8, so these two bytes add a single character. The same holds
    // for += and for the comparisons below.
    EXPECT_EQ(s + "\xC3\xA9", L"ab\u00E9");
    EXPECT_EQ(s + std::string("\xC3\xA9"), L"ab\u00E9");
    s += L"x";
    s += "\xC3\xA9";
    s += std::string("y");
    s += std::wstring(L"z");
    EXPECT_EQ(s, L"abx\u00E9yz");
    EXPECT_TRUE(s == "abx\xC3\xA9yz");
    EXPECT_TRUE(s == std::string("abx\xC3\xA9yz"));
    EXPECT_TRUE(s == std::wstring(L"abx\u00E9yz"));
    EXPECT_TRUE(s != "abx");
    EXPECT_TRUE(s != L"abx");
    EXPECT_FALSE(s != std::wstring(L"abx\u00E9yz"));
}

TEST(WideString, Repetition) {
    const string ab(L"ab");
    EXPECT_EQ(ab * 3, L"ababab");
    // Zero and negative counts give an empty string rather than an error.
    EXPECT_EQ(ab * 0, L"");
    EXPECT_EQ(ab * -2, L"");
    string t(L"xy");
    t *= 1;
    EXPECT_EQ(t, L"xy");
    t *= 2;
    EXPECT_EQ(t, L"xyxy");
    t *= 0;
    EXPECT_TRUE(t.empty());
}

TEST(WideString, ReplaceFindsFromTheLeftWithoutOverlaps) {
    // The search goes left to right and continues behind the replaced part. In "aaa" the first two
    // letters become "b" and one "a" is left, giving "ba"; from the right it would be "ab". An
    // empty search text would match at each position, so it has to leave the string as it is.
    struct Case {
        const wchar_t *text, *from, *to, *expected;
    } cases[] = {
        {L"aaa", L"aa", L"b", L"ba"},
        {L"abcabc", L"b", L"XY", L"aXYcaXYc"},
        {L"abc", L"", L"x", L"abc"},
        {L"abc", L"zz", L"x", L"abc"},
        {L"\u017E\u017E", L"\u017E", L"z", L"zz"},
        {L"aaaa", L"aa", L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(string(c.text).replace(c.from, c.to), c.expected) << string(c.text);
}

TEST(WideString, StripPrefixSuffixSubstr) {
    const string s(L"--xa-b-x--");
    // The argument is a set of characters, not a prefix: dashes and x go in any order from both
    // ends until another character stops it. The dash between a and b stays.
    EXPECT_EQ(s.strip(L"-x"), L"a-b");
    EXPECT_EQ(s.lstrip(L"-"), L"xa-b-x--");
    EXPECT_EQ(s.rstrip(L"-"), L"--xa-b-x");
    // Without an argument, spaces and tabs are stripped.
    EXPECT_EQ(string(L"  hi \t").strip(), L"hi");
    EXPECT_EQ(string(L"---").strip(L"-"), L"");
    EXPECT_TRUE(s.startswith(L"--x"));
    EXPECT_FALSE(s.startswith(L"x"));
    EXPECT_TRUE(s.endswith(L"x--"));
    // A suffix longer than the text must give false; subtracting the lengths unchecked would wrap
    // around.
    EXPECT_FALSE(string(L"a").endswith(L"ba"));
    EXPECT_TRUE(s.startswith(L""));
    // The arguments are a start and a count, so this takes positions 2, 3 and 4.
    EXPECT_EQ(s.substr(2, 3), L"xa-");
    EXPECT_EQ(s.find(L"b"), 5u);
    EXPECT_EQ(s.find(L"x", 3), 7u);
}

TEST(WideString, SplitKeepsTextAndSeparator) {
    // The result keeps the text and the separator, and parts() gives the pieces. Empty pieces
    // count: three commas make four parts, the last one empty.
    const auto sp = string(L"a,,b,").split(L",");
    EXPECT_EQ(sp.first, L"a,,b,");
    EXPECT_EQ(sp.second, L",");
    EXPECT_EQ(sp.parts(), (std::vector<string>{L"a", L"", L"b", L""}));
    // An empty separator means splitting at runs of whitespace, and here no empty pieces arise at
    // the ends or between words.
    EXPECT_EQ(string(L"  one two\t three ").split(L"").parts(), (std::vector<string>{L"one", L"two", L"three"}));
    EXPECT_EQ(string(L"a::b").split(L"::").parts(), (std::vector<string>{L"a", L"b"}));
}

TEST(WideString, CaseGoesThroughTheTables) {
    EXPECT_EQ(string(L"\u00E9").upper(), L"\u00C9");  // é -> É
    EXPECT_EQ(string(L"\u00C9cole").lower(), L"\u00E9cole");
    // A letter without a partner in the table passes unchanged, so the length stays the same.
    EXPECT_EQ(string(L"\u00DF\u00F8").upper(), L"\u00DF\u00F8") << "letters outside the table are kept";
    EXPECT_EQ(string(L"\u017Dlut\u00FD K\u016F\u0148").lower(), L"\u017Elut\u00FD k\u016F\u0148");
    EXPECT_EQ(string(L"Abc!").upper(), L"ABC!");
}

TEST(WideString, StreamsReadAWordAndWriteUtf8) {
    std::istringstream in("\xC5\xBElut\xC3\xBD k\xC5\xAF\xC5\x88");
    // Reading stops at the space, as for std::string, and the bytes are decoded into five
    // characters from seven bytes.
    string word;
    in >> word;
    EXPECT_EQ(word, L"\u017Elut\u00FD");
    std::ostringstream out;
    out << word << '|';
    EXPECT_EQ(out.str(), "\xC5\xBElut\xC3\xBD|");
}

// ---- diacritics ------------------------------------------------------------------------------

TEST(Diacritics, TableHoldsEveryLetterInBothForms) {
    // There are two tables with the same content: one keyed by wide characters, the other by UTF-8
    // strings.
    const auto& u = diacritics::instanceUnicode();
    const auto& b = diacritics::instance();
    // 38 upper-case letters, 38 lower-case letters and the no-break space.
    EXPECT_EQ(u.foldMap().size(), 77u);
    EXPECT_EQ(b.foldMap().size(), 77u);
    // The no-break space has no case, so it is in the fold map but not in the case maps.
    EXPECT_EQ(u.upperMap().size(), 38u);
    EXPECT_EQ(u.lowerMap().size(), 38u);
    EXPECT_EQ(b.upperMap().size(), 38u);
    EXPECT_EQ(b.lowerMap().size(), 38u);
    struct Case {
        wchar_t upper, lower, base;
    } cases[] = {{L'\u0104', L'\u0105', L'A'}, {L'\u0150', L'\u0151', L'O'}, {L'\u0162', L'\u0163', L'T'},
                 {L'\u00DD', L'\u00FD', L'Y'}, {L'\u010E', L'\u010F', L'D'}, {L'\u016E', L'\u016F', L'U'}};
    for (const auto& c : cases) {
        EXPECT_EQ(u.get(c.upper), c.base);
        // Lower-case letters fold to lower-case ones: for base A that is 65 + 32 = 97, the letter
        // a.
        EXPECT_EQ(u.get(c.lower), c.base + (L'a' - L'A'));
        EXPECT_EQ(u.upperMap().at(c.lower), c.upper);
        EXPECT_EQ(u.lowerMap().at(c.upper), c.lower);
        const std::string up = string::encode(std::wstring(1, c.upper));
        const std::string lo = string::encode(std::wstring(1, c.lower));
        EXPECT_EQ(b.get(up), std::string(1, static_cast<char>(c.base)));
        EXPECT_EQ(b.get(lo), std::string(1, static_cast<char>(c.base + ('a' - 'A'))));
        EXPECT_EQ(b.upperMap().at(lo), up);
    }
    EXPECT_EQ(u.get(0xA0), L' ');
    EXPECT_EQ(b.get("\xC2\xA0"), " ");
}

TEST(Diacritics, GetWithoutEntry) {
    const auto& b = diacritics::instance();
    // The three answers for a missing entry differ: the UTF-8 table returns a one-byte character
    // itself and an empty string for a longer one, and the wide table returns 0. Callers have to
    // test for the form they use.
    EXPECT_EQ(b.get("!"), "!") << "one-byte characters come back";
    EXPECT_EQ(b.get("\xC3\x9F"), "") << "longer ones give nothing";
    EXPECT_EQ(diacritics::instanceUnicode().get(L'\u00DF'), 0);
}

TEST(Diacritics, InsertAddsEntries) {
    diacritics::Diacritics_t t;
    t.insert("\xC3\x9F", "s");  // ß
    EXPECT_EQ(t.fold("\xC3\x9F"), "s");
    // The third argument is the upper-case partner. It fills the case maps in both directions,
    // while the fold entry is checked for the lower-case letter.
    t.insert("\xC3\xB8", "o", "\xC3\x98");  // ø, Ø
    EXPECT_EQ(t.fold("\xC3\xB8"), "o");
    EXPECT_EQ(t.upper("\xC3\xB8"), "\xC3\x98");
    EXPECT_EQ(t.lower("\xC3\x98"), "\xC3\xB8");
    diacritics::DiacriticsUnicode_t w;
    w.insert(L'\u00F8', L'o', L'\u00D8');
    EXPECT_EQ(w.fold(L"\u00F8"), L"o");
    EXPECT_EQ(w.upper(L"\u00F8"), L"\u00D8");
    // Insertions go to the local table, so the shared instance still has no entry and drops the
    // letter.
    EXPECT_EQ(diacritics::fold(std::string("\xC3\xB8")), "") << "the global table is untouched";
}

TEST(Diacritics, FoldUtf8) {
    // Letters, digits, spaces, tabs and dashes pass, and other one-byte characters become a space.
    // Longer characters without an entry vanish, so the guitar followed by "!" leaves one space.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\xC5\xBDlut\xC3\xBD k\xC5\xAF\xC5\x88", "Zluty kun"},
        {"a!b?c", "a b c"},
        {"tab\tand-dash 09", "tab\tand-dash 09"},
        {"\xE2\x82\xAC" "5", "5"},              // € has no entry
        {"\xF0\x9F\x8E\xB8!", " "},             // four-byte character without entry
        {"\xC2\xA0x", " x"},
    };
    for (const auto& c : cases) EXPECT_EQ(diacritics::fold(c.in), c.out) << c.in;
}

TEST(Diacritics, FoldUtf8RejectsBadBytes) {
    // Two messages tell a byte that is wrong where it stands from a sequence that is merely cut
    // off by the end. Unlike string::decode, fold refuses such input instead of putting in
    // question marks.
    struct Case {
        std::string in;
        const char* message;
    } cases[] = {
        {"a\x80", "Bad utf-8 character in input"},
        {"\xC1\x81", "Bad utf-8 character in input"},
        {"\xF5\x80\x80\x80", "Bad utf-8 character in input"},
        {"ab\xC5", "Bad utf-8 character at end of input"},
        {"\xE2\x82", "Bad utf-8 character at end of input"},
    };
    for (const auto& c : cases) {
        try {
            diacritics::fold(c.in);
            ADD_FAILURE() << "no failure for " << c.in;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Diacritics, FoldWideDropsWhatHasNoEntry) {
    // The wide version differs from the UTF-8 one: "!" is dropped here but becomes a space there,
    // so "a!b" gives "ab" and not "a b".
    EXPECT_EQ(diacritics::fold(std::wstring(L"a!b")), L"ab");
    EXPECT_EQ(diacritics::fold(std::wstring(L"\u017Dlut\u00FD k\u016F\u0148 \u20AC")), L"Zluty kun ");
    EXPECT_EQ(diacritics::fold(std::wstring(L"\u00A0-\t9")), L" -\t9");
}

TEST(Diacritics, CaseChange) {
    EXPECT_EQ(diacritics::upper(std::string("\xC3\xA9")), "\xC3\x89");             // é -> É
    // Letters without a partner pass unchanged, where fold would drop them.
    EXPECT_EQ(diacritics::upper(std::string("\xC3\x9F")), "\xC3\x9F");             // outside the table
    EXPECT_EQ(diacritics::lower(std::string("\xC5\xBDLUT\xC3\x9D")), "\xC5\xBElut\xC3\xBD");
    EXPECT_EQ(diacritics::upper(std::string("\xE2\x82\xAC" "a")), "\xE2\x82\xAC" "A");  // three-byte passes
    // A sequence cut off by the end throws here too, so callers with unchecked text must be ready
    // for the exception.
    EXPECT_THROW(diacritics::lower(std::string("x\xC5")), std::runtime_error);
    EXPECT_EQ(diacritics::upper(std::wstring(L"\u00E9t\u00E9")), L"\u00C9T\u00C9");
    EXPECT_EQ(diacritics::lower(std::wstring(L"\u0158\u00DF")), L"\u0159\u00DF");
}

TEST(Diacritics, SpacesToDashes) {
    // A run of spaces and dashes becomes one dash, and runs at the ends disappear.
    EXPECT_EQ(diacritics::spacesToDashes(std::string(" - a  b - ")), "a-b");
    EXPECT_EQ(diacritics::spacesToDashes(std::wstring(L" - a  b - ")), L"a-b");
    // The no-break space, the tab and the dash form one run and give one dash.
    EXPECT_EQ(diacritics::spacesToDashes(std::string("a\xC2\xA0\t-b")), "a-b");
    EXPECT_EQ(diacritics::spacesToDashes(std::wstring(L"a\u00A0b")), L"a-b");
    // "à" ends in the byte 160 too: only the pair 194, 160 separates.
    EXPECT_EQ(diacritics::spacesToDashes(std::string("\xC3\xA0 b")), "\xC3\xA0-b");
    // Text made of separators alone leaves nothing, so the result may be empty.
    EXPECT_EQ(diacritics::spacesToDashes(std::string(" \t ")), "");
}

TEST(Diacritics, NormalizeMakesAKey) {
    EXPECT_EQ(diacritics::normalize(std::string("  \xC5\xBDlut\xC3\xBD   K\xC5\xAF\xC5\x88 ")), "zluty-kun");
    EXPECT_EQ(diacritics::normalize(std::wstring(L"  \u017Dlut\u00FD   K\u016F\u0148 ")), L"zluty-kun");
    // The accent is folded, "&" and "." turn into spaces, the letters become lower case, and the
    // run of three spaces shrinks to one dash. The space at the end is trimmed: "Cafe   Co " ends
    // as "cafe-co".
    EXPECT_EQ(diacritics::normalize(std::string("Caf\xC3\xA9 & Co.")), "cafe-co");
    EXPECT_EQ(diacritics::instance().normalize("\xC3\x81\xC3\x81"), "aa");
    // Nothing is checked here beyond the call itself, which has to link and return.
    libdiacritics_present();
}

}  // namespace
