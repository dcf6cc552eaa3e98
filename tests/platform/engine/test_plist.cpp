/*
 * Checks property-list reading and writing, first on in-memory text and then through the file
 * utilities. Most reading tests wrap an XML fragment with plistDoc, hand it to
 * engine::plist::parse and compare the resulting Value tree, including its key order. The writer
 * tests send a tree through engine::plist::write and parse the output again, so they depend on the
 * reader being right. The same text can also go through parseLegacy, which builds
 * reference-counted objects that the caller must release. The file tests share the FileUtils
 * singleton, which their fixture points at a temporary directory before each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/LegacyObjects.h"
#include "engine/Log.h"
#include "engine/PropertyList.h"
#include "engine/Value.h"
#include "support_store.h"

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;
using storetest::plistDoc;

namespace {

// Uses EXPECT because gtest's ASSERT macros only work in functions that return void. After a
// failed parse the caller therefore carries on with whatever root holds, and the failure message
// prints both the error and the document.
Value parseOk(const std::string& doc) {
    Value root;
    std::string error;
    EXPECT_TRUE(engine::plist::parse(doc.data(), doc.size(), root, &error)) << error << "\n" << doc;
    return root;
}

// One entry for each value kind, plus the spellings that are easy to get wrong: decimal and
// hexadecimal character references, padding around a number, base64 split over lines, an empty
// versus a self-closed string, and CDATA holding markup characters. The threading test parses this
// text too, so a change here affects both tests.
const char* kEveryKind = R"(<dict>
    <key>name</key><string>  Tom &amp; Jerry &lt;3&gt; &#233;t&#xE9; </string>
    <key>count</key><integer>9007199254740993</integer>
    <key>negative</key><integer> -42 </integer>
    <key>ratio</key><real>0.125</real>
    <key>exp</key><real>-1.5e3</real>
    <key>yes</key><true/>
    <key>no</key><false/>
    <key>when</key><date>2024-05-01T10:00:00Z</date>
    <key>blob</key><data>
        AAEC/w==
    </data>
    <key>empty</key><string></string>
    <key>selfclosed</key><string/>
    <key>cdata</key><string><![CDATA[a<b>&c]]></string>
    <key>list</key><array><integer>1</integer><string>two</string><array/><dict/></array>
    <key>nested</key><dict><key>deeper</key><dict><key>x</key><real>2</real></dict></dict>
</dict>)";

TEST(PropertyList, ReadsEveryValueKind) {
    Value root = parseOk(plistDoc(kEveryKind));
    ASSERT_EQ(root.getType(), Value::Type::MAP);
    const ValueMap& m = root.asValueMap();
    EXPECT_EQ(m.at("name").asString(),
              "  Tom & Jerry <3> \xC3\xA9t\xC3\xA9 ");  // entities decoded, spaces kept
    EXPECT_EQ(m.at("count").getType(), Value::Type::INTEGER);
    EXPECT_EQ(m.at("count").asInt64(), 9007199254740993LL);  // beyond a double's exact range
    // Whitespace around a number is dropped, so " -42 " reads as -42, while the string above keeps
    // its leading and trailing spaces.
    EXPECT_EQ(m.at("negative").asInt64(), -42);
    EXPECT_EQ(m.at("ratio").getType(), Value::Type::DOUBLE);
    EXPECT_DOUBLE_EQ(m.at("ratio").asDouble(), 0.125);
    EXPECT_DOUBLE_EQ(m.at("exp").asDouble(), -1500.0);
    EXPECT_EQ(m.at("yes"), Value(true));
    EXPECT_EQ(m.at("no"), Value(false));
    // Dates and data have no Value kind of their own here. Both arrive as strings: the date as
    // written, the data as base64 text that is not decoded but has lost the line breaks and
    // indentation around it.
    EXPECT_EQ(m.at("when"), Value("2024-05-01T10:00:00Z"));
    EXPECT_EQ(m.at("blob"), Value("AAEC/w=="));
    EXPECT_EQ(m.at("empty"), Value(""));
    EXPECT_EQ(m.at("selfclosed"), Value(""));
    EXPECT_EQ(m.at("cdata"), Value("a<b>&c"));
    const ValueVector& list = m.at("list").asValueVector();
    // Has to be an ASSERT, since the lines below index the vector and would read past its end if
    // it were shorter.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], Value(1));
    EXPECT_EQ(list[1], Value("two"));
    EXPECT_EQ(list[2], Value(ValueVector()));
    EXPECT_EQ(list[3], Value(ValueMap()));
    EXPECT_EQ(m.at("nested").asValueMap().at("deeper").asValueMap().at("x"), Value(2.0));
    // Comparing with an ordered vector pins the key order to the order in the document, not an
    // alphabetical or hashed one.
    EXPECT_EQ(m.keys(),
              (std::vector<std::string>{"name", "count", "negative", "ratio", "exp", "yes", "no", "when",
                                        "blob", "empty", "selfclosed", "cdata", "list", "nested"}));
}

// The second "z" changes both value and type, from integer 1 to the string "again", yet keeps the
// first position: the keys are z, a, m and not a, z, m.
TEST(PropertyList, KeepsFileOrderAndRepeatedKeysReplaceInPlace) {
    Value root =
        parseOk(plistDoc("<dict><key>z</key><integer>1</integer><key>a</key><integer>2</integer>"
                         "<key>z</key><string>again</string><key>m</key><integer>3</integer></dict>"));
    const ValueMap& m = root.asValueMap();
    EXPECT_EQ(m.keys(), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(m.at("z"), Value("again"));
}

// Comments and processing instructions may stand before or inside the root container without
// becoming elements, so the array ends up with exactly one value. The DOCTYPE names an external
// DTD that the test does not supply, and parsing must succeed all the same.
TEST(PropertyList, RootArrayAndCommentsAndDoctype) {
    Value root = parseOk(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" "
        "\"http://127.0.0.1:9/none.dtd\">\n"
        "<plist version=\"1.0\"><!-- c --><array><!-- c --><true/><?pi x?></array></plist>");
    ASSERT_EQ(root.getType(), Value::Type::VECTOR);
    EXPECT_EQ(root.asValueVector(), (ValueVector{Value(true)}));
}

// The document is a std::string so that rows can be assembled at run time by plistDoc and nested.
struct BrokenRow {
    const char* name;
    std::string doc;
    const char* reason;  // a part of the error text
};

// Builds arrays inside one another, the innermost empty: nested(2) gives
// "<array><array></array></array>". The levels argument is thus the exact container depth, which
// the limit checks below rely on.
std::string nested(int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<array>";
    for (int i = 0; i < levels; ++i) s += "</array>";
    return s;
}

TEST(PropertyList, MalformedInputIsRefusedWithAReason) {
    // The rows cover separate layers: input rejected up front (empty, binary), text that is not
    // well-formed XML, and well-formed XML that breaks the plist rules. The reason text shows
    // which layer answered. For example, kMaxDepth + 1 arrays reach the plist depth check, but
    // 5000 are already refused as an XML error. 9223372036854775808 is one more than the largest
    // signed 64-bit integer, so it must be refused instead of wrapping or being clamped.
    const BrokenRow rows[] = {
        {"empty", "", "empty"},
        {"binary", "bplist00\xd1\x01\x02", "binary"},
        {"not xml", "hello world", "XML error"},
        {"truncated", plistDoc("<dict><key>a</key><string>x</str"), "XML error"},
        {"unclosed", "<plist><dict><key>a</key><true/>", "XML error"},
        {"wrong root", "<dict><key>a</key><true/></dict>", "not <plist>"},
        {"no value", plistDoc(""), "holds no value"},
        {"two values", plistDoc("<dict/><array/>"), "more than one"},
        {"scalar root", plistDoc("<string>x</string>"), "not a <dict> or <array>"},
        {"key without value", plistDoc("<dict><key>a</key></dict>"), "has no value"},
        {"two keys", plistDoc("<dict><key>a</key><key>b</key><true/></dict>"), "has no value"},
        {"value without key", plistDoc("<dict><string>x</string></dict>"), "where a <key> was expected"},
        {"key in array", plistDoc("<array><key>a</key></array>"), "<key> inside <array>"},
        {"unknown element", plistDoc("<dict><key>a</key><float>1</float></dict>"), "unknown element <float>"},
        {"bad integer", plistDoc("<array><integer>12abc</integer></array>"), "bad <integer>"},
        {"empty integer", plistDoc("<array><integer></integer></array>"), "bad <integer>"},
        {"integer beyond 64 bits", plistDoc("<array><integer>9223372036854775808</integer></array>"),
         "bad <integer>"},
        {"bad real", plistDoc("<array><real>1.2.3</real></array>"), "bad <real>"},
        {"element in string", plistDoc("<array><string>a<b/></string></array>"), "unexpected <b>"},
        {"text in true", plistDoc("<array><true>yes</true></array>"), "text inside"},
        {"stray text", plistDoc("<dict>oops<key>a</key><true/></dict>"), "stray text"},
        {"undefined entity", plistDoc("<array><string>&nope;</string></array>"), "XML error"},
        {"declared entity",
         "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">]><plist><array><string>&a;</string></array></plist>",
         "entity"},
        {"too deep", plistDoc(nested(engine::plist::kMaxDepth + 1)), "nesting deeper"},
        {"far too deep for the XML parser", plistDoc(nested(5000)), "XML error"},
        {"invalid utf-8", plistDoc("<array><string>\xff\xfe</string></array>"), "XML error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts with a non-null value so that the isNull check below proves a failed parse resets
        // its output. With a default Value the check would pass even if parse left root untouched.
        Value root(5);
        std::string error;
        EXPECT_FALSE(engine::plist::parse(row.doc.data(), row.doc.size(), root, &error));
        EXPECT_TRUE(root.isNull());
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        // The legacy entry point must refuse the same documents; it has no error argument here and
        // signals failure with nullptr.
        EXPECT_EQ(engine::plist::parseLegacy(row.doc.data(), row.doc.size()), nullptr);
    }
    // The deepest accepted nesting still parses.
    Value root = parseOk(plistDoc(nested(engine::plist::kMaxDepth)));
    EXPECT_EQ(root.getType(), Value::Type::VECTOR);
}

// Each entity e1 to e9 is ten copies of the one before it, with e1 being ten copies of a.
// Expanding e9 would therefore give 10^9 copies of a from a document of a few hundred bytes.
// Parsing has to fail without doing that work.
TEST(PropertyList, BillionLaughsDoesNotExpand) {
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">";
    for (int i = 1; i < 10; ++i) {
        std::string e = "&e" + std::to_string(i - 1) + ";";
        // The chain starts directly from a, so e0, declared last, is not part of it.
        if (i == 1) e = "&a;";
        doc += "<!ENTITY e" + std::to_string(i) + " \"" + e + e + e + e + e + e + e + e + e + e + "\">";
    }
    doc += "<!ENTITY e0 \"&a;\">]><plist><array><string>&e9;</string></array></plist>";
    Value root;
    std::string error;
    EXPECT_FALSE(engine::plist::parse(doc.data(), doc.size(), root, &error));
}

TEST(PropertyList, WriteThenReadGivesTheSameValues) {
    ValueMap m;
    // Mixes characters that need escaping with whitespace that is easily lost. XML parsers turn a
    // literal CR LF into a single LF, so "\r\n" comes back intact only if the writer emits the
    // carriage return as a character reference.
    m["text"] = Value("  a & b < c > d \"q\" 'a'\ttab\nline\r\nend  ");
    m["empty"] = Value("");
    // Lies outside the range in which a double holds every integer, so a detour through double on
    // either side would change the last digit.
    m["int"] = Value(int64_t(-9007199254740993LL));
    m["double"] = Value(0.1);
    // Has no finite decimal form, so it compares equal only if enough digits are written; 17
    // significant digits are enough for any double.
    m["third"] = Value(1.0 / 3.0);
    // NaN differs from itself under the built-in comparison, so the equality check below also
    // needs Value's own comparison to accept a NaN entry as equal.
    m["nan"] = Value(std::numeric_limits<double>::quiet_NaN());
    m["inf"] = Value(-std::numeric_limits<double>::infinity());
    m["t"] = Value(true);
    m["f"] = Value(false);
    m["list"] = Value(ValueVector{Value(1), Value(ValueMap{{"k", Value("v")}}), Value(ValueVector())});
    m["map"] = Value(ValueMap());
    // Characters of two, three and four UTF-8 bytes.
    m["unicode"] = Value("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5");
    std::string xml;
    ASSERT_TRUE(engine::plist::write(Value(m), xml));
    Value back = parseOk(xml);
    EXPECT_EQ(back, Value(m)) << xml;
    // Checked separately so that the key order is pinned whatever map equality takes into account.
    EXPECT_EQ(back.asValueMap().keys(), m.keys());
}

TEST(PropertyList, WriterKeepsTheOutputParseable) {
    // Text XML cannot carry is replaced, nulls are left out, roots must be containers.
    ValueMap m;
    // The literal is split because "\x01b" would be read as one longer hex escape. The length 5 is
    // given because the string holds a NUL, where the plain constructor would stop: a, 0x01, b,
    // 0x00, c.
    m["ctl"] =
        Value(std::string("a\x01"
                          "b\0c",
                          5));
    // 0xFF can never occur in UTF-8, and 0xC3 needs a continuation byte that "(" is not. Each
    // becomes one U+FFFD, and the "(" must survive instead of being swallowed with the broken
    // sequence.
    m["badutf8"] = Value("x\xff\xc3(y");
    // The three-byte encoding of U+D800, a surrogate that UTF-8 does not permit. It is replaced
    // byte by byte, hence three U+FFFD.
    m["surrogate"] = Value("\xED\xA0\x80");
    m["null"] = Value();
    // Keys go through the same replacement as text values.
    m["key\x02"] = Value(1);
    std::string xml;
    ASSERT_TRUE(engine::plist::write(Value(m), xml));
    Value back = parseOk(xml);
    const ValueMap& b = back.asValueMap();
    EXPECT_EQ(b.at("ctl").asString(),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c");
    EXPECT_EQ(b.at("badutf8").asString(), "x\xEF\xBF\xBD\xEF\xBF\xBD(y");
    EXPECT_EQ(b.at("surrogate").asString(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_FALSE(b.contains("null"));
    EXPECT_TRUE(b.contains("key\xEF\xBF\xBD"));

    std::string error;
    EXPECT_FALSE(engine::plist::write(Value("scalar"), xml, &error));
    Value deep = Value(ValueVector());
    // Starting from one empty vector and wrapping it kMaxDepth times gives kMaxDepth + 1 levels,
    // one more than the reader accepts. The writer refuses it so that it does not produce a file
    // the reader would reject.
    for (int i = 0; i < engine::plist::kMaxDepth; ++i) deep = Value(ValueVector{deep});
    EXPECT_FALSE(engine::plist::write(deep, xml, &error));
    EXPECT_NE(error.find("nesting"), std::string::npos);
}

TEST(PropertyList, LegacyFormGivesNumbersAndBoolsAsStrings) {
    std::string doc = plistDoc(R"(<dict>
        <key>speed</key><real> 1.50 </real>
        <key>count</key><integer>007</integer>
        <key>on</key><true/>
        <key>off</key><false/>
        <key>name</key><string> spaced </string>
        <key>bugs</key><dict><key>b2</key><integer>2</integer><key>a1</key><integer>1</integer></dict>
        <key>list</key><array><real>2.5</real><dict/></array>
        <key>speed</key><real>3</real>
    </dict>)");
    // Taken before anything is created, for the leak check at the end. The inner block closes the
    // pool scope before the second count, so objects still waiting in the pool are not mistaken
    // for leaks.
    long before = engine::testing::liveRefs();
    {
        engine::AutoreleasePoolScope pool;
        engine::Ref* root = engine::plist::parseLegacy(doc.data(), doc.size());
        ASSERT_NE(root, nullptr);
        auto* d = dynamic_cast<engine::Dictionary*>(root);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->keys(),
                  (std::vector<std::string>{"speed", "count", "on", "off", "name", "bugs", "list"}));
        auto str = [](engine::Ref* r) { return dynamic_cast<engine::String*>(r); };
        // Scalars must be String objects whatever their element was; the cast gives nullptr for
        // any other class, which stops the test before the value is used.
        ASSERT_NE(str(d->objectForKey("speed")), nullptr);
        EXPECT_STREQ(d->valueForKey("speed")->getCString(), "3");    // repeated key replaced in place
        EXPECT_STREQ(d->valueForKey("count")->getCString(), "007");  // the literal text, trimmed
        EXPECT_EQ(d->valueForKey("count")->intValue(), 7);
        EXPECT_STREQ(d->valueForKey("on")->getCString(), "true");
        EXPECT_TRUE(d->valueForKey("on")->boolValue());
        EXPECT_STREQ(d->valueForKey("off")->getCString(), "false");
        EXPECT_FALSE(d->valueForKey("off")->boolValue());
        EXPECT_STREQ(d->valueForKey("name")->getCString(), " spaced ");
        auto* bugs = dynamic_cast<engine::Dictionary*>(d->objectForKey("bugs"));
        ASSERT_NE(bugs, nullptr);
        EXPECT_EQ(bugs->keys(), (std::vector<std::string>{"b2", "a1"}));
        auto* list = dynamic_cast<engine::Array*>(d->objectForKey("list"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2u);
        EXPECT_FLOAT_EQ(str(list->getObjectAtIndex(0))->floatValue(), 2.5f);
        EXPECT_NE(dynamic_cast<engine::Dictionary*>(list->getObjectAtIndex(1)), nullptr);
        // parseLegacy hands its caller a reference. Without this release the live count below
        // would stay above its starting value.
        root->release();
    }
    EXPECT_EQ(engine::testing::liveRefs(), before);
}

// Scale test with 200,000 small entries and a single string of 4,194,304 characters. The size n +
// 1 accounts for the extra "big" key.
TEST(PropertyList, HugeFileParses) {
    std::string body = "<dict>";
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        body +=
            "<key>k" + std::to_string(i) + "</key><string>value number " + std::to_string(i) + "</string>";
    }
    body += "<key>big</key><string>" + std::string(4 << 20, 'x') + "</string></dict>";
    Value root = parseOk(plistDoc(body));
    const ValueMap& m = root.asValueMap();
    ASSERT_EQ(m.size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(m.at("k123456").asString(), "value number 123456");
    EXPECT_EQ(m.at("big").asString().size(), size_t(4) << 20);
}

TEST(PropertyList, ParsesFromManyThreadsAtOnce) {
    std::string doc = plistDoc(kEveryKind);
    // Parsed before any thread starts. From then on the threads only read doc and expected, and
    // each parses into its own Value.
    Value expected = parseOk(doc);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // Every round pairs a good document with a truncated one, so the success and error
            // paths run at the same time in different threads. State shared between parses would
            // show up as a wrong result in one of them.
            for (int i = 0; i < 200; ++i) {
                Value v;
                std::string bad = "<plist><dict><key>";
                if (!engine::plist::parse(doc.data(), doc.size(), v) || v != expected) ++failures;
                if (engine::plist::parse(bad.data(), bad.size(), v)) ++failures;
            }
        });
    }
    // The lambdas capture locals by reference, so every thread must finish before failures is read
    // and before the function returns.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

// --- through the file utilities ---------------------------------------------------------------

class PropertyListFile : public ::testing::Test {
  protected:
    // FileUtils is a singleton and keeps its settings between tests, so both roots are set and the
    // search paths cleared each time. The directory names are appended straight to dir.path, which
    // must therefore end in a separator for writeFile(dir / "assets/...") to land under the asset
    // root.
    void SetUp() override {
        fu = engine::FileUtils::getInstance();
        ASSERT_TRUE(fu->setWritablePath(dir.path + "writable"));
        ASSERT_TRUE(fu->setAssetRoot(dir.path + "assets"));
        fu->setSearchPaths({});
    }
    // gtest builds a new fixture object for each test, so each one gets its own TempDir.
    storetest::TempDir dir;
    engine::FileUtils* fu = nullptr;
};

// The document lacks its closing </dict> and also holds a bad integer; the XML error is the one
// reported. The line count is checked before createDictionaryFromFile runs, so that only the first
// call's logging is counted.
TEST_F(PropertyListFile, MalformedFileGivesEmptyMapAndOneLogLineNamingIt) {
    storetest::writeFile(dir / "assets/levels/broken.plist",
                         plistDoc("<dict><key>a</key><integer>x</integer>"));
    engine::LogCapture log;
    ValueMap m = fu->getValueMapFromFile("levels/broken.plist");
    EXPECT_TRUE(m.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("assets/levels/broken.plist"));
    EXPECT_TRUE(log.contains("XML error"));
    EXPECT_EQ(fu->createDictionaryFromFile("levels/broken.plist"), nullptr);
}

TEST_F(PropertyListFile, MissingFileAndWrongRootAreLogged) {
    storetest::writeFile(dir / "assets/list.plist", plistDoc("<array><integer>1</integer></array>"));
    engine::LogCapture log;
    EXPECT_TRUE(fu->getValueMapFromFile("nothing.plist").empty());
    EXPECT_TRUE(log.contains("nothing.plist"));
    // Drops the lines of the missing-file case so that the next check sees only what the wrong
    // root logs.
    log.clear();
    EXPECT_TRUE(fu->getValueMapFromFile("list.plist").empty());
    EXPECT_TRUE(log.contains("list.plist"));
    // The same file is fine when read as a vector, which shows that the map call failed over the
    // kind of root and not over the content.
    EXPECT_EQ(fu->getValueVectorFromFile("list.plist"), (ValueVector{Value(1)}));
    EXPECT_EQ(fu->createDictionaryFromFile("list.plist"), nullptr);
}

// Reads back through the full path below the writable directory, not through a name relative to
// the asset root. Both root kinds are covered, the map with a nested map inside it.
TEST_F(PropertyListFile, WriteValueMapToFileRoundTrips) {
    ValueMap m{{"b", Value(1)}, {"a", Value("x")}, {"n", Value(ValueMap{{"deep", Value(true)}})}};
    std::string path = fu->getWritablePath() + "saved.plist";
    ASSERT_TRUE(fu->writeValueMapToFile(m, path));
    EXPECT_EQ(fu->getValueMapFromFile(path), m);
    ValueVector v{Value(1.5), Value("s")};
    ASSERT_TRUE(fu->writeValueVectorToFile(v, fu->getWritablePath() + "list.plist"));
    EXPECT_EQ(fu->getValueVectorFromFile(fu->getWritablePath() + "list.plist"), v);
}

TEST_F(PropertyListFile, LegacyDictionaryFromFile) {
    storetest::writeFile(dir / "assets/plists/Band.plist",
                         plistDoc("<dict><key>tempo</key><real>1.25</real><key>loop</key><true/></dict>"));
    // Must exist before the dictionary is created, since an autoreleased object goes into the pool
    // that is current at that moment.
    engine::AutoreleasePoolScope pool;
    engine::Dictionary* d = fu->createDictionaryFromFile("plists/Band.plist");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(pool.pool().contains(d));  // autoreleased
    EXPECT_FLOAT_EQ(d->valueForKey("tempo")->floatValue(), 1.25f);
    EXPECT_TRUE(d->valueForKey("loop")->boolValue());
    // Follows the opposite ownership rule to createDictionaryFromFile: the result is in no pool
    // and carries one reference that belongs to the caller, hence the release at the end.
    engine::Dictionary* owned = engine::Dictionary::createWithContentsOfFileThreadSafe("plists/Band.plist");
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->getReferenceCount(), 1u);
    EXPECT_FALSE(pool.pool().contains(owned));
    owned->release();
}

}  // namespace
