// The translator: the four file kinds, the search-path rules, failed switches, lookups, the JSON
// form, the start language and the fonts per language.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DataStorage.h"
#include "Debugger.h"
#include "Shared.h"
#include "Translator.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "json/Json.h"
#include "support_core.h"

namespace {

using vq::Translator;

// ---- line files ---------------------------------------------------------------------------------

struct LineCase {
    const char* name;
    // Second argument of parseLineFile. It switches the rules for "=", for backslash-n and for
    // lines that start with "[", so the same bytes can give different tables.
    bool ini;
    // The raw content of a file, not a path: these cases never touch the disk.
    std::string file;
    std::vector<std::pair<std::string, std::string>> expected;
};

class LineFiles : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineFiles, ParseToTable) {
    const LineCase& c = GetParam();
    Translator::Tables tables;
    vq::lang::parseLineFile(c.file, c.ini, tables);
    // The pairs become a map so the whole table is compared: a stray extra key fails the case just
    // as a missing or wrong text does, while the order of the pairs does not matter.
    std::map<std::string, std::string> expected(c.expected.begin(), c.expected.end());
    EXPECT_EQ(expected, tables.texts);
}

// A blank line inside an entry counts as a line holding one space, so "K first", a blank line and
// "  second" give "first", " " and "second" joined by line feeds. A comment line adds nothing, so
// "a" and "b" around one are joined by a single line feed. In .ini text a doubled backslash is no
// escape: of two backslashes and an n, the first stays and the rest becomes CR LF. When a key is
// repeated, the continuation lines of the second entry are dropped with it.
INSTANTIATE_TEST_SUITE_P(
    Translator, LineFiles,
    ::testing::Values(
        LineCase{"ResKeySpaceTwoWords", false, "HELLO two words\n", {{"HELLO", "two words"}}},
        LineCase{"ResTabsAndTrailingBlanksCut", false, "K\t\t  a b \t \r\n", {{"K", "a b"}}},
        LineCase{"ResKeyAlone", false, "ALONE\n", {{"ALONE", ""}}},
        LineCase{"ResEqualsIsText", false, "K = v\n", {{"K", "= v"}}},
        LineCase{"IniEqualsSpaceKeepsOwnSpaces",
                 true,
                 "K =  two  spaces \\n next\n",
                 {{"K", " two  spaces \r\n next"}}},
        LineCase{"IniOnlyEqualsIsEmpty", true, "K =\n", {{"K", ""}}},
        LineCase{"IniNoEqualsWholeRest", true, "K plain text\n", {{"K", "plain text"}}},
        LineCase{"IniBackslashNBecomesCrLf", true, "K = a\\nb\\\\n\n", {{"K", "a\r\nb\\\r\n"}}},
        LineCase{"ContinuationJoinedByLineFeed", false, "K first\n  second\n", {{"K", "first\nsecond"}}},
        LineCase{"BlankLineBeforeContinuation", false, "K first\n\n  second\n", {{"K", "first\n \nsecond"}}},
        LineCase{"TwoBlankLines", false, "K a\n \n\t\n  b\n", {{"K", "a\n \n \nb"}}},
        LineCase{"CommentNeitherBlankNorBreak", false, "K a\n# note\n  b\n", {{"K", "a\nb"}}},
        LineCase{"CommentsOfBothKinds", false, "# x\n; y\n  ; z\nK v\n", {{"K", "v"}}},
        LineCase{"BracketIsCommentOnlyInIni", true, "[section]\nK = v\n", {{"K", "v"}}},
        LineCase{"BracketIsEntryInRes", false, "[section]\nK v\n", {{"[section]", ""}, {"K", "v"}}},
        LineCase{"ContinuationWithoutKeyIgnored", false, "   stray\nK v\n", {{"K", "v"}}},
        LineCase{"CarriageReturnsDropped", false, "K a\rb\r\n  c\r\n", {{"K", "ab\nc"}}},
        LineCase{"FirstTextOfKeyWins", false, "K first\nK second\n  more\n", {{"K", "first"}}},
        LineCase{"NoFinalLineFeed", false, "A 1\nB 2", {{"A", "1"}, {"B", "2"}}},
        LineCase{"EmptyFile", false, "", {}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// ---- files on disk ------------------------------------------------------------------------------

// A scratch folder with two search paths, "one" and "two", and a translator searching them.
class TranslatorFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/vq-lang-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        root = templ;
        std::filesystem::create_directories(root + "/one");
        std::filesystem::create_directories(root + "/two");
    }
    void TearDown() override {
        // The overload with an error code does not throw on a file-system error, so a failed
        // clean-up cannot hide the result of the test.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        // The debugger switches are static and outlive the fixture. Left on, they would make later
        // tests see keys instead of texts.
        vq::Debugger::languageOnOff = false;
        vq::Debugger::languageText.clear();
    }
    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps CR, LF and invalid bytes exactly as given. The temporary stream closes
        // at the end of the statement, so the file is complete before the translator reads it.
        std::ofstream(root + "/" + name, std::ios::binary) << text;
    }
    void remove(const std::string& name) { std::filesystem::remove(root + "/" + name); }
    void searchOne() { t.addSearchPath(root + "/one"); }
    // With two paths, each one has to supply a .json or .ini file, or the load fails. That is why
    // tests using this put such a file in both folders even when they look at only one.
    void searchBoth() {
        t.addSearchPath(root + "/one");
        t.addSearchPath(root + "/two");
    }

    std::string root;
    // A translator of its own for each test, as googletest builds a new fixture every time. It is
    // separate from the global vq::tr, which the SharedLanguage tests use.
    Translator t;
};

TEST_F(TranslatorFiles, BeforeAnyLoadEveryLookupYieldsKey) {
    EXPECT_FALSE(t.isLoaded());
    // Before the first load the answer is the literal text "key", whatever was asked for. After a
    // load, a missing key comes back as itself, as the next test shows. The scale of -1 means that
    // no label data was found.
    EXPECT_EQ("key", t["LABEL_TITLE"].text);
    EXPECT_EQ(-1, t["LABEL_TITLE"].scale);
}

// A load fails when a search path lacks its files, so with no paths nothing can fail: the language
// counts as loaded with empty tables.
TEST_F(TranslatorFiles, NoSearchPathSucceedsWithEmptyTables) {
    EXPECT_TRUE(t.setLanguage("en"));
    EXPECT_TRUE(t.isLoaded());
    EXPECT_EQ("en", t.getLanguage());
    EXPECT_TRUE(t.getData().empty());
    EXPECT_EQ("LABEL_TITLE", t["LABEL_TITLE"].text);
}

TEST_F(TranslatorFiles, EachFileKindIsRead) {
    searchBoth();
    write("one/en.res", "FROM_RES res text\n");
    // The .cfg file holds no texts. Its entry is joined to the text from en.json through the
    // shared key FROM_JSON.
    write("one/en.cfg",
          R"({"labels": {"FROM_JSON": {"scale": 0.5, "fontSize": 30, "offsetX": 2, "offsetY": -3}}})");
    write("one/en.json", R"({"FROM_JSON": "json text"})");
    write("two/en.ini", "FROM_INI = ini text\n");
    ASSERT_TRUE(t.setLanguage("en"));
    EXPECT_EQ("res text", t["FROM_RES"].text);
    EXPECT_EQ("ini text", t["FROM_INI"].text);
    Translator::Result r = t["FROM_JSON"];
    EXPECT_EQ("json text", r.text);
    EXPECT_FLOAT_EQ(0.5f, r.scale);
    EXPECT_FLOAT_EQ(30, r.fontSize);
    EXPECT_FLOAT_EQ(2, r.offsetX);
    EXPECT_FLOAT_EQ(-3, r.offsetY);
}

// Path order outranks file kind: the .res text in "one" beats the .json text in "two". Later paths
// still fill in keys that the earlier ones lack, such as ONLY_TWO.
TEST_F(TranslatorFiles, FirstSearchPathWinsWhicheverFileHoldsTheKey) {
    searchBoth();
    write("one/en.res", "SHARED from one res\n");
    write("one/en.json", R"({"OTHER": "one"})");
    write("two/en.json", R"({"SHARED": "from two json", "OTHER": "two", "ONLY_TWO": "2"})");
    ASSERT_TRUE(t.setLanguage("en"));
    EXPECT_EQ("from one res", t["SHARED"].text);
    EXPECT_EQ("one", t["OTHER"].text);
    EXPECT_EQ("2", t["ONLY_TWO"].text);
}

// Which files of the two paths make a language load.
struct OutcomeCase {
    const char* name;
    std::vector<std::string> files;
    bool ok;
};

// The parameter comes in through WithParamInterface because TranslatorFiles already derives from
// ::testing::Test; TestWithParam would bring in a second copy of that base.
class TranslatorOutcome : public TranslatorFiles, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(TranslatorOutcome, DecidedByTheFilesOfEveryPath) {
    searchBoth();
    for (const std::string& f : GetParam().files)
        write(f, f.find(".json") != std::string::npos ? "{}" : "K v\n");
    EXPECT_EQ(GetParam().ok, t.setLanguage("de"));
}

// Each path needs a .json or .ini file, and the result is carried from path to path. With nothing
// in "one", the load is marked as failed; a .json in "two" does not clear that, but a .ini in
// "two" does. With only one/de.json, the second path is the one that fails.
INSTANTIATE_TEST_SUITE_P(
    Translator, TranslatorOutcome,
    ::testing::Values(OutcomeCase{"JsonInBoth", {"one/de.json", "two/de.json"}, true},
                      OutcomeCase{"IniInBoth", {"one/de.ini", "two/de.ini"}, true},
                      OutcomeCase{"JsonThenIni", {"one/de.json", "two/de.ini"}, true},
                      OutcomeCase{"OnlyFirstPath", {"one/de.json"}, false},
                      OutcomeCase{"ResAndCfgAreNotEnough", {"one/de.res", "two/de.res", "one/de.cfg"}, false},
                      OutcomeCase{"FailedPathNotMendedByLaterJson", {"two/de.json"}, false},
                      OutcomeCase{"FailedPathMendedByLaterIni", {"two/de.json", "two/de.ini"}, true},
                      OutcomeCase{"NoFiles", {}, false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST_F(TranslatorFiles, FailedSwitchKeepsPreviousTablesAndCode) {
    searchOne();
    write("one/en.json", R"({"LABEL_PLAY": "Play"})");
    write("one/en.cfg", R"({"labels": {"LABEL_PLAY": {"fontSize": 20}, "*": {"scale": 0.9}}})");
    write("one/de.res", "LABEL_PLAY Spielen\n");  // a .res alone does not make a language
    ASSERT_TRUE(t.setLanguage("en"));
    EXPECT_FALSE(t.setLanguage("de"));
    EXPECT_EQ("en", t.getLanguage());
    EXPECT_EQ("Play", t["LABEL_PLAY"].text);
    // Texts, label data and the wildcard entry belong to one load. A failed switch must leave all
    // three as they were, not just the texts.
    EXPECT_FLOAT_EQ(20, t["LABEL_PLAY"].fontSize);
    ASSERT_NE(nullptr, t.getWildcardMetaData());
    EXPECT_FLOAT_EQ(0.9f, t.getWildcardMetaData()->scale);
    EXPECT_EQ(1u, t.getData().size());
}

// Malformed files: the load fails with a log line and the previous language stays.
struct BadCase {
    const char* name;
    const char* file;
    std::string text;
    // A part of the expected log line, searched for in the captured output.
    const char* logged;
};

class TranslatorBadFile : public TranslatorFiles, public ::testing::WithParamInterface<BadCase> {};

TEST_P(TranslatorBadFile, LogsAndKeepsPreviousLanguage) {
    searchOne();
    write("one/en.json", R"({"LABEL_PLAY": "Play"})");
    ASSERT_TRUE(t.setLanguage("en"));
    // A valid table goes in first, so that in the .cfg case the broken .cfg is the only reason to
    // fail. In the .json cases the next write replaces this file.
    write("one/de.json", R"({"LABEL_PLAY": "Spielen"})");
    write(std::string("one/") + GetParam().file, GetParam().text);
    // Capturing starts after the good load of "en", so the message can only come from the failed
    // switch.
    engine::LogCapture log;
    EXPECT_FALSE(t.setLanguage("de"));
    EXPECT_TRUE(log.contains(GetParam().logged)) << GetParam().logged;
    EXPECT_EQ("en", t.getLanguage());
    EXPECT_EQ("Play", t["LABEL_PLAY"].text);
}

INSTANTIATE_TEST_SUITE_P(
    Translator, TranslatorBadFile,
    ::testing::Values(BadCase{"JsonSyntax", "de.json", "{\"LABEL_PLAY\": ", "Invalid JSON data at line 1"},
                      BadCase{"JsonNotObject", "de.json", "[\"x\"]", "Topmost JSON data must be struct"},
                      BadCase{"JsonMemberNotText", "de.json", R"({"LABEL_PLAY": 5})",
                              "Invalid cast from Int to String"},
                      BadCase{"JsonRepeatedKey", "de.json", R"({"A": "1", "A": "2"})", "Key already exists"},
                      BadCase{"JsonEmpty", "de.json", "", "Invalid JSON data"},
                      BadCase{"CfgSyntax", "de.cfg", "{labels", "Invalid JSON data"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST_F(TranslatorFiles, LanguageCodesThatAreNotPlainNamesAreRefused) {
    searchOne();
    // Placed one folder above the search path, where "../en" would lead if the code were simply
    // pasted into a file name.
    write("en.json", R"({"LEAK": "outside"})");
    write("one/en.json", R"({"LABEL_PLAY": "Play"})");
    ASSERT_TRUE(t.setLanguage("en"));
    // One code for each refused form: empty, parent folder, separator, dot and trailing line feed.
    // Underscore, hyphen and capitals are accepted below.
    for (const char* code : {"", "../en", "a/b", "en.json", "en\n"}) {
        EXPECT_FALSE(t.setLanguage(code)) << code;
    }
    EXPECT_EQ("en", t.getLanguage());
    EXPECT_TRUE(vq::lang::isValidCode("es_MX"));
    EXPECT_TRUE(vq::lang::isValidCode("zh-Hans"));
}

TEST_F(TranslatorFiles, LabelMetadataDefaultsAndWildcard) {
    searchOne();
    write("one/en.json", R"({"ONLY_SIZE": "a", "NO_LABEL": "b", "ALL": "c"})");
    write(
        "one/en.cfg",
        R"({"labels": {"ONLY_SIZE": {"fontSize": 24}, "ALL": {"scale": 2, "fontSize": 10, "offsetX": 1, "offsetY": 1},
                         "NO_TEXT": {"scale": 3}, "*": {"scale": 0.8}, "BAD": [1], "BAD2": {"scale": "big"}}})");
    ASSERT_TRUE(t.setLanguage("en"));
    // A label entry that names only some members gets defaults for the others: here scale 1 and
    // offsets 0 beside the given size of 24. That differs from having no entry at all, which gives
    // -1.
    Translator::Result size = t["ONLY_SIZE"];
    EXPECT_FLOAT_EQ(1, size.scale);
    EXPECT_FLOAT_EQ(24, size.fontSize);
    EXPECT_FLOAT_EQ(0, size.offsetX);
    EXPECT_FLOAT_EQ(0, size.offsetY);
    // The wildcard's 0.8 is not applied by the lookup. A key without an entry of its own reports
    // -1, and the wildcard has to be asked for through getWildcardMetaData.
    Translator::Result none = t["NO_LABEL"];
    EXPECT_FLOAT_EQ(-1, none.scale);
    EXPECT_FLOAT_EQ(-1, none.fontSize);
    // Metadata only for a key with a text.
    EXPECT_FLOAT_EQ(-1, t["NO_TEXT"].scale);
    EXPECT_EQ("NO_TEXT", t["NO_TEXT"].text);
    ASSERT_NE(nullptr, t.getWildcardMetaData());
    EXPECT_FLOAT_EQ(0.8f, t.getWildcardMetaData()->scale);
    // An entry of the wrong shape is dropped by itself; the load and the other entries go on.
    // Compare the .cfg syntax error above, which fails the whole load.
    EXPECT_EQ(0u, t.getMetaData().count("BAD"));
    EXPECT_EQ(0u, t.getMetaData().count("BAD2"));
}

TEST_F(TranslatorFiles, CfgWithoutLabelsCountsAsMissingAndBadLabelsAsRead) {
    searchOne();
    write("one/en.json", R"({"A": "a"})");
    write("one/en.cfg", R"({"other": 1})");
    {
        // The inner block ends this capture before the second load begins, so each set of checks
        // sees the lines of its own load.
        engine::LogCapture log;
        ASSERT_TRUE(t.setLanguage("en"));
        EXPECT_TRUE(log.contains("No " + root + "/one/en.cfg file"));
    }
    write("one/en.cfg", R"({"labels": 5})");
    engine::LogCapture log;
    // Setting the language that is already active reads the files again; otherwise the changed
    // .cfg would go unnoticed and its message would be absent.
    ASSERT_TRUE(t.setLanguage("en"));
    EXPECT_TRUE(log.contains("translator: bad .cfg file: " + root + "/one/en.cfg"));
    EXPECT_FALSE(log.contains("No " + root + "/one/en.cfg file"));
    EXPECT_EQ(nullptr, t.getWildcardMetaData());
}

TEST_F(TranslatorFiles, SwitchReplacesTablesAndWildcard) {
    searchOne();
    write("one/en.json", R"({"A": "a", "EN_ONLY": "x"})");
    write("one/en.cfg", R"({"labels": {"*": {"scale": 0.5}}})");
    write("one/de.json", R"({"A": "ä"})");
    ASSERT_TRUE(t.setLanguage("en"));
    ASSERT_TRUE(t.setLanguage("de"));
    EXPECT_EQ("de", t.getLanguage());
    EXPECT_EQ("ä", t["A"].text);
    // Switching replaces the table instead of merging into it, so a text that only "en" has is
    // gone and the key itself comes back.
    EXPECT_EQ("EN_ONLY", t["EN_ONLY"].text);
    EXPECT_EQ(nullptr, t.getWildcardMetaData());
}

TEST_F(TranslatorFiles, LookupForms) {
    searchOne();
    write("one/en.json", R"({"LABEL_SECTION_settings": "Settings of {gameName}"})");
    ASSERT_TRUE(t.setLanguage("en"));
    // The two-argument form joins its parts with an underscore, so this is the same lookup as
    // LABEL_SECTION_settings. On a miss the joined key is returned.
    EXPECT_EQ("Settings of {gameName}", t("LABEL_SECTION", "settings").text);
    EXPECT_EQ("LABEL_SECTION_other", t("LABEL_SECTION", "other").text);
    const std::string text = t["LABEL_SECTION_settings"];
    EXPECT_EQ("Settings of {gameName}", text);
    // The pointer is used within the same expression, while the temporary result is still alive.
    // Storing it for later use would not have that guarantee.
    EXPECT_STREQ("Settings of {gameName}", static_cast<const char*>(t["LABEL_SECTION_settings"]));
    EXPECT_EQ("Settings of {gameName}...", t["LABEL_SECTION_settings"] + "...");
    std::string assigned;
    // Assigning chooses among std::string's assignment overloads, unlike the initialisation above,
    // so the conversion is checked in both forms.
    assigned = t["LABEL_SECTION_settings"];
    EXPECT_EQ("Settings of {gameName}", assigned);
    EXPECT_EQ("", Translator::emptyResult.text);
    EXPECT_FLOAT_EQ(-1, Translator::emptyResult.scale);
    EXPECT_FLOAT_EQ(-1, Translator::emptyResult.fontSize);
}

TEST_F(TranslatorFiles, PlaceholdersPassEveryFileKindAndAreReplacedOnce) {
    searchBoth();
    write("one/en.res", "RES_TEXT Welcome to {gameName}!\n");
    write("one/en.json", R"({"JSON_TEXT": "Hold the {animal} for {section} and {animal}"})");
    write("one/en.cfg", R"({"labels": {"JSON_TEXT": {"fontSize": 22}}})");
    write("two/en.ini", "INI_TEXT = {gameName}\\n{storeName}\n");
    ASSERT_TRUE(t.setLanguage("en"));
    EXPECT_EQ("Welcome to {gameName}!", t["RES_TEXT"].text);
    EXPECT_EQ("{gameName}\r\n{storeName}", t["INI_TEXT"].text);
    Translator::Result r = t["JSON_TEXT"];
    // Each call replaces only the first match, so the second {animal} stays. A placeholder that is
    // not in the text changes nothing. The calls edit r in place and can be chained, and the label
    // data is kept.
    r.replace("{animal}", "Ladybug").replace("{section}", "the settings").replace("{missing}", "x");
    EXPECT_EQ("Hold the Ladybug for the settings and {animal}", r.text);
    EXPECT_FLOAT_EQ(22, r.fontSize);
    EXPECT_EQ("Welcome to Bug Band!", t["RES_TEXT"].replace("{gameName}", "Bug Band").text);
}

TEST_F(TranslatorFiles, AsJsonIsCompactKeyOrderedAndReadsBack) {
    searchOne();
    // The byte ff is not valid in UTF-8. The table accepts it, but the JSON form writes the
    // replacement character U+FFFD instead, checked below as ef bf bd.
    write("one/en.res", "Z_BAD bad\xff byte\nB quote \" and \\ back\n");
    write("one/en.json", R"({"A": "\u00e9t\u00e9", "C": "line\nbreak"})");
    ASSERT_TRUE(t.setLanguage("en"));
    const std::string text = t.getAsJson();
    // The first space in the whole output must be the one right after the five letters of "quote".
    // A space after a colon or comma would come earlier, since A is written first and its text has
    // none.
    EXPECT_EQ(text.find(' '), text.find("quote") + 5);  // no whitespace outside texts
    json::Pool pool;
    json::Struct& back = pool.unmarshall(text);
    ASSERT_EQ(4u, back.size());
    EXPECT_EQ("\xc3\xa9t\xc3\xa9", json::cast::String(back["A"]));
    EXPECT_EQ("quote \" and \\ back", json::cast::String(back["B"]));
    EXPECT_EQ("line\nbreak", json::cast::String(back["C"]));
    EXPECT_EQ("bad\xef\xbf\xbd byte", json::cast::String(back["Z_BAD"]));
    // The .res file supplied B and Z_BAD, the .json file A and C. The output mixes them by key, so
    // the order does not depend on the source file.
    EXPECT_LT(text.find("\"A\""), text.find("\"B\""));
    EXPECT_LT(text.find("\"C\""), text.find("\"Z_BAD\""));
}

TEST_F(TranslatorFiles, LabelsModeShowsKeys) {
    searchOne();
    write("one/en.json", R"({"LABEL_PLAY": "Play"})");
    vq::Debugger::languageOnOff = true;
    vq::Debugger::languageText = "labels";
    ASSERT_TRUE(t.setLanguage("en"));
    EXPECT_EQ("LABEL_PLAY", t["LABEL_PLAY"].text);
    // A missing key would also yield LABEL_PLAY, so this check shows that the text is there and
    // that the labels mode hides it.
    EXPECT_TRUE(t.hasKey("LABEL_PLAY"));
}

// ---- fonts --------------------------------------------------------------------------------------

struct FontCase {
    const char* current;
    const char* font;
    // The language passed to getFont; when empty, the current language decides.
    const char* lang;
    const char* expected;
};

class Fonts : public ::testing::TestWithParam<FontCase> {
  protected:
    // langString is static, so the last case's language would otherwise reach other tests.
    void TearDown() override { vq::Shared::langString.clear(); }
};

TEST_P(Fonts, PerLanguage) {
    vq::Shared::langString = GetParam().current;
    EXPECT_EQ(GetParam().expected, getFont(GetParam().font, GetParam().lang));
}

// "vi" replaces only VARodEvur-Bold and leaves Other.ttf alone, while "zh" and "ja" replace other
// fonts too. A passed language can overrule the current one: with "zh" current and "de" passed,
// Other.ttf stays. With "zh" current and "vi" passed, the result is still DroidSansFallback.
INSTANTIATE_TEST_SUITE_P(
    Translator, Fonts,
    ::testing::Values(FontCase{"en", "vqfonts/VARodEvur-Bold.ttf", "", "vqfonts/VARodEvur-Bold.ttf"},
                      FontCase{"vi", "vqfonts/VARodEvur-Bold.ttf", "", "vqfonts/NotoSans-Regular.ttf"},
                      FontCase{"en", "vqfonts/VARodEvur-Bold.ttf", "vi", "vqfonts/NotoSans-Regular.ttf"},
                      FontCase{"zh", "vqfonts/VARodEvur-Bold.ttf", "vi", "vqfonts/DroidSansFallback.ttf"},
                      FontCase{"vi", "vqfonts/Other.ttf", "", "vqfonts/Other.ttf"},
                      FontCase{"en", "vqfonts/Other.ttf", "zh", "vqfonts/DroidSansFallback.ttf"},
                      FontCase{"ja", "any.ttf", "", "vqfonts/DroidSansFallback.ttf"},
                      FontCase{"zh", "vqfonts/Other.ttf", "de", "vqfonts/Other.ttf"}));

// ---- the start language and switches of the shared state ----------------------------------------

class SharedLanguage : public coretest::CoreFixture {
  protected:
    void SetUp() override {
        coretest::CoreFixture::SetUp();
        // vq::tr is global, so tables and search paths of an earlier test must go before the first
        // launch and again at the end.
        vq::tr.resetForTesting();
        // These are the eight languages of the debug rotation, listed in its order.
        for (const char* code : {"en", "es_MX", "es", "ru", "zh", "fr", "de", "cs"}) addLanguage(code);
    }
    void TearDown() override {
        vq::tr.resetForTesting();
        vq::Debugger::flag9 = false;
        vq::Debugger::languageOnOff = false;
        vq::Debugger::languageText.clear();
        coretest::CoreFixture::TearDown();
    }
    // Both search paths of the game hold a JSON table of `code`.
    void addLanguage(const std::string& code) {
        // The translator needs a table in every search path, so a language present in only one of
        // the folders would fail to load.
        for (const char* dir : {"vqlang", "lang"}) {
            std::filesystem::create_directories(assetRoot + "/" + dir);
            std::ofstream(assetRoot + "/" + dir + "/" + code + ".json")
                << "{\"LABEL_CODE\": \"" << code << "\"}";
        }
    }
    void removeLanguage(const std::string& code) {
        for (const char* dir : {"vqlang", "lang"})
            std::filesystem::remove(assetRoot + "/" + dir + "/" + code + ".json");
    }
    // A launch: the translator starts without search paths.
    void launch() {
        // Only the translator is reset. Stored settings survive, which is how a chosen language
        // and the rotation index carry over from one launch to the next.
        vq::tr.resetForTesting();
        vq::Shared::initLang();
    }
};

TEST_F(SharedLanguage, StoredChoiceFirstThenDeviceThenEnglish) {
    launch();
    EXPECT_EQ("en", vq::Shared::langString);
    EXPECT_EQ("en", vq::tr["LABEL_CODE"].text);
    EXPECT_EQ((std::vector<std::string>{"vqlang", "lang"}), vq::tr.getSearchPaths());

    engine::Settings::getInstance()->setStringForKey("set-0", "de");
    launch();
    EXPECT_EQ("de", vq::Shared::langString);
    EXPECT_EQ("de", vq::tr.getLanguage());

    // No files exist for "xx", so the stored choice cannot be loaded and the launch ends with
    // "en".
    engine::Settings::getInstance()->setStringForKey("set-0", "xx");
    launch();
    EXPECT_EQ("en", vq::Shared::langString);
    // The fallback of 5 differs from the expected 0, so a missing entry could not pass for a
    // stored one.
    EXPECT_EQ(0, vq::DataStorage::get("testLanguageIndex", true, 5));
}

TEST_F(SharedLanguage, DebugRotationCyclesThroughEightLanguages) {
    vq::Debugger::flag9 = true;
    removeLanguage("ru");  // a rotation language without files gives "en"
    // Launch i takes language i modulo 8. Index 3 is "ru" and falls back to "en", yet the rotation
    // moves on to "zh"; launches 8 and 9 start over with "en" and "es_MX".
    const std::vector<std::string> expected = {"en", "es_MX", "es", "en", "zh",
                                               "fr", "de",    "cs", "en", "es_MX"};
    for (size_t i = 0; i < expected.size(); ++i) {
        launch();
        EXPECT_EQ(expected[i], vq::Shared::langString) << "launch " << i;
    }
    // An index outside 0 to 7 restarts the rotation instead of wrapping: 42 modulo 8 is 2 and
    // would give "es". The launch uses index 0 and stores 1 for the next one.
    vq::DataStorage::set("testLanguageIndex", 42, true);
    launch();
    EXPECT_EQ("en", vq::Shared::langString);
    EXPECT_EQ(1, vq::DataStorage::get("testLanguageIndex", true, -1));
}

TEST_F(SharedLanguage, DebugLanguageSwitch) {
    vq::Debugger::languageOnOff = true;
    vq::Debugger::languageText = "fr";
    launch();
    EXPECT_EQ("fr", vq::Shared::langString);

    // "labels" and "all" are modes, not language codes. Both end with "en" here, but only "labels"
    // makes lookups show the keys.
    vq::Debugger::languageText = "labels";
    launch();
    EXPECT_EQ("en", vq::Shared::langString);
    EXPECT_EQ("LABEL_CODE", vq::tr["LABEL_CODE"].text);

    vq::Debugger::languageText = "all";
    launch();
    EXPECT_EQ("en", vq::Shared::langString);
    EXPECT_EQ("en", vq::tr["LABEL_CODE"].text);
}

TEST_F(SharedLanguage, FailedSetLangKeepsCodeSearchPathsAndTables) {
    launch();
    ASSERT_TRUE(vq::Shared::setLang_("de"));
    // Taken after the switch to "de", so the comparison below would also catch a failed switch
    // that fell back to the paths from the launch.
    const std::vector<std::string> paths = engine::FileUtils::getInstance()->getSearchPaths();
    EXPECT_FALSE(vq::Shared::setLang_("it"));
    EXPECT_EQ("de", vq::Shared::langString);
    EXPECT_EQ("de", vq::tr.getLanguage());
    EXPECT_EQ("de", vq::tr["LABEL_CODE"].text);
    EXPECT_EQ(paths, engine::FileUtils::getInstance()->getSearchPaths());
}

TEST_F(SharedLanguage, SetLangStringSwitchesCodeAndSearchPathsOnly) {
    launch();
    vq::Shared::setLangString("es_MX");
    EXPECT_EQ("es_MX", vq::Shared::langString);
    EXPECT_FALSE(vq::Shared::rtlActive);
    // setLangString leaves the translator's tables alone, so code and texts can differ after it.
    // setLang_ changes both together.
    EXPECT_EQ("en", vq::tr.getLanguage());
    bool found = false;
    for (const std::string& p : engine::FileUtils::getInstance()->getSearchPaths()) {
        found = found || p.find("/assets/es_MX") != std::string::npos;
    }
    EXPECT_TRUE(found);
    vq::Shared::setLangString("ar");
    EXPECT_FALSE(vq::Shared::rtlActive);  // right-to-left is not allowed in this game
}

TEST_F(SharedLanguage, AllLanguagesOfTheInfoFile) {
    // Eight languages have tables on disk here, but only three are returned, so the list does not
    // come from scanning the language folders.
    EXPECT_EQ((std::vector<std::string>{"en", "de", "es_MX"}), vq::Shared::getAllLanguages());
}

TEST_F(SharedLanguage, ResultLooksUpTheGlobalTranslator) {
    launch();
    // Building a Result from a key searches vq::tr, so it depends on the launch above. On a miss
    // it holds the key, as the index operator does.
    EXPECT_EQ("en", Translator::Result("LABEL_CODE").text);
    EXPECT_EQ("MISSING", Translator::Result("MISSING").text);
}

}  // namespace
