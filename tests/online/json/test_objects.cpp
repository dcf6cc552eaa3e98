// Objects as the parser builds them: members of large objects in byte order and without
// repeats, what an object holds after an error, and pools on threads that end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/Json.h"
#include "support_json.h"

namespace {

// Keys that order in every way bytes can: prefixes of each other, long shared prefixes that
// differ only late (past sixteen bytes), bytes above 127, a zero byte, the empty key, keys
// written with escapes.
struct Key {
    std::string text;     // as parsed
    std::string written;  // as it stands in the document
};

std::vector<Key> manyKeys() {
    std::vector<Key> keys;
    for (int i = 0; i < 120; ++i) {
        std::string k = "k" + std::to_string(i);  // "k1" before "k10" before "k2"
        keys.push_back({k, k});
    }
    for (int i = 0; i < 120; ++i) {
        std::string k = "screen.settings.volume.slider." + std::to_string(i * 7919 % 1000);
        keys.push_back({k, k});
    }
    keys.push_back({"", ""});
    keys.push_back({"k", "k"});
    keys.push_back({"screen.settings.volume.slider.", "screen.settings.volume.slider."});
    keys.push_back({"screen.settings.volume.slider.\x01", "screen.settings.volume.slider.\\u0001"});
    keys.push_back({"k1\xC3\xA9", "k1\xC3\xA9"});     // a byte above 127 sorts after ASCII
    keys.push_back({"k\xE2\x82\xAC", "k\\u20ac"});
    keys.push_back({std::string("k1\0x", 4), "k1\\u0000x"});  // a zero byte sorts first
    keys.push_back({"k1\"q", "k1\\\"q"});
    return keys;
}

std::string document(const std::vector<Key>& keys) {
    std::string text = "{";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i != 0) text += ',';
        text += '"' + keys[i].written + "\":" + std::to_string(i);
    }
    return text + "}";
}

TEST(JsonObjects, LargeObjectsKeepEveryKeyWithItsValueInByteOrder) {
    std::vector<Key> keys = manyKeys();
    // In the order written, reversed and shuffled; and small objects of a few of them.
    std::vector<std::vector<Key>> orders = {keys, keys, keys};
    std::reverse(orders[1].begin(), orders[1].end());
    std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(7));
    for (std::size_t n : {2u, 5u, 17u, 40u, 63u, 64u, 65u}) {
        orders.emplace_back(orders[2].begin(), orders[2].begin() + static_cast<std::ptrdiff_t>(n));
    }
    for (const auto& order : orders) {
        json::Pool pool;
        const json::Struct& doc = pool.unmarshall(document(order));
        std::set<std::string> expected;
        for (const Key& k : order) expected.insert(k.text);
        ASSERT_EQ(doc.size(), expected.size());
        auto want = expected.begin();
        for (const auto& member : doc) {
            EXPECT_EQ(member.first, *want);
            ++want;
            // Each key keeps its own value.
            std::size_t at = 0;
            while (order[at].text != member.first) ++at;
            EXPECT_EQ(json::cast::Int(*member.second), static_cast<std::int64_t>(at)) << member.first;
        }
    }
}

TEST(JsonObjects, ARepeatedKeyIsFoundInObjectsOfAnySize) {
    std::vector<Key> keys = manyKeys();
    std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
    for (std::size_t n : std::vector<std::size_t>{1, 2, 15, 16, 17, 18, 33, 64, 65, 200, keys.size()}) {
        std::vector<Key> members(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(jsontest::parseError(document(members)), "") << n;
        for (std::size_t repeated : {std::size_t{0}, n / 2, n - 1}) {
            std::vector<Key> withRepeat = members;
            withRepeat.push_back(members[repeated]);
            EXPECT_EQ(jsontest::parseError(document(withRepeat)), "Key already exists")
                << n << " members, key " << repeated;
        }
    }
    // The same key once escaped and once not, far into a large object.
    std::vector<Key> members(keys.begin(), keys.begin() + 100);
    auto plain = std::find_if(members.begin() + 50, members.end(),
                              [](const Key& k) { return k.text == k.written && !k.text.empty(); });
    ASSERT_NE(plain, members.end());
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(plain->text[0]));
    members.push_back({plain->text, escape + plain->text.substr(1)});
    EXPECT_EQ(jsontest::parseError(document(members)), "Key already exists");
}

TEST(JsonObjects, AfterAnErrorOpenObjectsHoldWhatWasReadBeforeIt) {
    std::string inner;
    for (int i = 0; i < 40; ++i) inner += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(i);
    struct {
        std::string tail;  // what follows the members read
        const char* error;
    } cases[] = {
        {",\"z\":}", "Invalid JSON data"},
        {",\"z\":\"\\u12\"}", "Invalid JSON string"},
        {",\"a\":1}", "Key already exists"},
        {",\"z\":[1,2", "Invalid JSON data"},
    };
    for (const auto& c : cases) {
        json::Pool pool;
        json::Struct& target = pool.Struct();
        std::istringstream in("{\"a\":1,\"o\":{" + inner + "},\"b\":2" + c.tail);
        json::Unmarshaller parser(in);
        try {
            parser.unmarshall(pool, target);
            ADD_FAILURE() << "no error for " << c.tail;
        } catch (const json::error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
        EXPECT_TRUE(target.hasKey("a") && target.hasKey("b")) << c.tail;
        ASSERT_TRUE(target.hasKey("o")) << c.tail;
        EXPECT_EQ(json::cast::Struct(target["o"]).size(), 40u) << c.tail;
    }

    // An object still open when the error comes keeps its members too.
    json::Pool pool;
    json::Struct& target = pool.Struct();
    std::istringstream in("{\"a\":1,\"o\":{" + inner + ",\"x\":?");
    json::Unmarshaller parser(in);
    EXPECT_THROW(parser.unmarshall(pool, target), json::error);
    ASSERT_TRUE(target.hasKey("o"));
    EXPECT_EQ(json::cast::Struct(target["o"]).size(), 40u);
    EXPECT_EQ(json::cast::Int(target["o"].get_("m39")), 39);
}

// Members "m0":0 to "m<n-1>":n-1, enough for an object too large to be checked key by key.
std::string someMembers(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i == 0 ? "\"m" : ",\"m") + std::to_string(i) + "\":" + std::to_string(i);
    return text;
}

TEST(JsonObjects, ARepeatedKeyInALargeObjectIsTheErrorEvenWhenMoreErrorsFollowIt) {
    // What follows a repeated key (more members, other errors, objects inside) changes neither
    // the error nor what the objects hold: each keeps the members before the first repeat.
    const std::string m = someMembers(20);
    struct {
        std::string text;
        const char* error;
        std::string holds;  // the target object afterwards, as a document
    } cases[] = {
        {"{\"o\":{" + m + ",\"m3\":0,\"z\":?}}", "Key already exists", "{\"o\":{" + m + "}}"},
        {"{\"o\":{" + m + ",\"m3\":0,\"z\":\"\\u12\"}}", "Key already exists", "{\"o\":{" + m + "}}"},
        {"{\"o\":{" + m + ",\"m3\":0,\"z\":{\"a\":1,\"a\":2}}}", "Key already exists", "{\"o\":{" + m + "}}"},
        {"{\"o\":{" + m + ",\"m3\":{\"deep\":[1,{\"x\":?}]}}}", "Key already exists", "{\"o\":{" + m + "}}"},
        {"{\"o\":{" + m + ",\"m3\":0,\"z\":1},\"b\":2}", "Key already exists", "{\"o\":{" + m + "}}"},
        // The first repeat in the document decides, not the first key repeated.
        {"{\"o\":{" + m + ",\"x\":1,\"m2\":0,\"x\":2}}", "Key already exists", "{\"o\":{" + m + ",\"x\":1}}"},
        {"{\"o\":{" + m + ",\"m\\u0031\":0,\"z\":?}}", "Key already exists", "{\"o\":{" + m + "}}"},
        // An object inside a large one, each with a repeat: the outer one's came first.
        {"{\"o\":{" + m + ",\"m0\":0,\"i\":{" + m + ",\"m1\":0}}}", "Key already exists", "{\"o\":{" + m + "}}"},
        {"{\"o\":{" + m + ",\"i\":{" + m + ",\"m5\":0,\"z\":?}}}", "Key already exists",
         "{\"o\":{" + m + ",\"i\":{" + m + "}}}"},
        {"{\"a\":[1,{" + m + ",\"m4\":0,\"z\":?},3]}", "Key already exists", "{\"a\":[1,{" + m + "}]}"},
        {"{\"a\":[{" + m + ",\"m4\":{\"d\":[1,2,?]}}]}", "Key already exists", "{\"a\":[{" + m + "}]}"},
        {"{" + m + ",\"m7\":0,\"z\":?}", "Key already exists", "{" + m + "}"},
        // Without a repeat the later error stands.
        {"{\"o\":{" + m + ",\"z\":?}}", "Invalid JSON data at line 1 column ", "{\"o\":{" + m + "}}"},
        {"{\"o\":{" + m + ",\"m3x\":0,\"z\":{\"a\":1,\"a\":2}}}", "Key already exists",
         "{\"o\":{" + m + ",\"m3x\":0,\"z\":{\"a\":1}}}"},
    };
    for (const auto& c : cases) {
        json::Pool pool;
        json::Struct& target = pool.Struct();
        std::istringstream in(c.text);
        json::Unmarshaller parser(in);
        try {
            parser.unmarshall(pool, target);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const json::error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what() << " for " << c.text;
        }
        EXPECT_EQ(pool.marshall(target), jsontest::reparsed(c.holds)) << c.text;
    }
}

TEST(JsonObjects, PoolsOnThreadsThatEnd) {
    // Large enough that the pools' memory comes in full-sized blocks, which a thread keeps for
    // its next pool and gives back when it ends.
    std::string text = "{\"list\":[";
    for (int i = 0; i < 20000; ++i) text += (i == 0 ? "" : ",") + std::to_string(i);
    text += "]}";
    std::vector<std::thread> threads;
    std::vector<std::size_t> counts(4);
    for (std::size_t t = 0; t < counts.size(); ++t) {
        threads.emplace_back([&text, &counts, t] {
            for (int round = 0; round < 3; ++round) {
                json::Pool pool;
                const json::Struct& doc = pool.unmarshall(text);
                counts[t] += static_cast<const json::Array&>(doc["list"]).size();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t count : counts) EXPECT_EQ(count, 60000u);
    // This thread's pools, after the others ended.
    json::Pool pool;
    EXPECT_EQ(static_cast<const json::Array&>(pool.unmarshall(text)["list"]).size(), 20000u);
}

}  // namespace
