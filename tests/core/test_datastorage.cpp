// The data store: text forms, persistence across a restart, handles, threads, launch times.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "DataStorage.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "support_core.h"

using vq::DataResult;
using vq::DataStorage;
using vq::MetaDataStore;

namespace {

// Adds two ways to tell stored values from remembered ones: storedOnDisk looks at the file beside
// the live store, and restart makes the live store forget what it did not write.
class DataStorageTest : public coretest::CoreFixture {
protected:
    // The settings file as a new process would read it.
    static std::string storedOnDisk(const std::string& key) {
        // A second Settings object on the same file sees just what was flushed; a value still held
        // in the live store's memory comes back as "<absent>".
        engine::Settings reread(engine::Settings::getInstance()->getFilePath());
        return reread.getStringForKey(key, "<absent>");
    }
    // A restart: the in-memory map is gone and the settings store is read back from its file.
    static void restart() {
        DataStorage::resetMemory();
        const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
        // The settings store follows the writable path. Going to another folder and back, with
        // getInstance called at each stop, makes it load the original file again; without the stop
        // in between, the old table could stay in use.
        ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(writable + "other"));
        engine::Settings::getInstance();  // drops the unflushed table of the old file
        ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(writable));
        engine::Settings::getInstance();
    }
};

// The text form has to be exact enough to read back. Nine significant digits identify a float,
// hence "0.800000012" for 0.8f. The unsigned case lies above 2147483647 and would print as
// -4471731 if it went through int.
TEST_F(DataStorageTest, TextForms) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"int", DataStorage::toText(5), "5"},
        {"negative int", DataStorage::toText(-42), "-42"},
        {"unsigned", DataStorage::toText(0xFFBBC44Du), "4290495565"},
        {"true", DataStorage::toText(true), "1"},
        {"false", DataStorage::toText(false), "0"},
        {"float 0.8", DataStorage::toText(0.8f), "0.800000012"},
        {"float 1", DataStorage::toText(1.0f), "1"},
        {"nan", DataStorage::toText(std::numeric_limits<float>::quiet_NaN()), "nan"},
        {"inf", DataStorage::toText(std::numeric_limits<float>::infinity()), "inf"},
        {"-inf", DataStorage::toText(-std::numeric_limits<float>::infinity()), "-inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.text) << c.name;
}

TEST_F(DataStorageTest, PersistentValueSurvivesRestartInMemoryDoesNot) {
    DataStorage::set("level", 5, true);
    DataStorage::set("transient", 7, false);
    EXPECT_EQ("5", storedOnDisk("level"));  // flushed at once
    EXPECT_EQ(5, DataStorage::get("level", true, 0));
    EXPECT_EQ(7, DataStorage::get("transient", false, 0));
    restart();
    // Memory was cleared by the restart, so this 5 can come from the file alone.
    EXPECT_EQ(5, DataStorage::get("level", true, 0));
    EXPECT_EQ(0, DataStorage::get("transient", false, 0));
    EXPECT_EQ("<absent>", storedOnDisk("transient"));
}

// The type of the default selects the type of the result. The "dflt" case matters because a string
// literal converts to bool more readily than to std::string, so it must be taken as text
// explicitly.
TEST_F(DataStorageTest, MissingKeysGiveTheDefault) {
    for (bool persist : {true, false}) {
        EXPECT_EQ(3, DataStorage::get("never", persist, 3)) << persist;
        EXPECT_TRUE(DataStorage::get("never", persist, true)) << persist;
        EXPECT_FLOAT_EQ(0.25f, DataStorage::get("never", persist, 0.25f)) << persist;
        EXPECT_EQ("dflt", DataStorage::get("never", persist, "dflt")) << persist;
        EXPECT_EQ(7u, DataStorage::get("never", persist, 7u)) << persist;
    }
}

// Values are kept as text, so a key written as one type can be read as another: true is stored as
// "1" and reads as the int 1 or the text "1".
TEST_F(DataStorageTest, RoundTripsAndCrossTypeReads) {
    for (bool persist : {true, false}) {
        DataStorage::set("b", true, persist);
        EXPECT_EQ(1, DataStorage::get("b", persist, 0));
        EXPECT_EQ("1", DataStorage::get("b", persist, ""));
        DataStorage::set("f", 0.8f, persist);
        EXPECT_EQ("0.800000012", DataStorage::get("f", persist, ""));
        // An exact comparison is right here: the nine stored digits lead back to the same float,
        // so no tolerance is needed.
        EXPECT_EQ(0.8f, DataStorage::get("f", persist, 0.0f));
        DataStorage::set("u", 0xFFBBC44Du, persist);
        EXPECT_EQ(0xFFBBC44Du, DataStorage::get("u", persist, 0u));
        DataStorage::set("s", "", persist);
        EXPECT_EQ("", DataStorage::get("s", persist, "dflt"));  // an empty text is a value
    }
}

TEST_F(DataStorageTest, OverwriteReplacesOnlyThatKey) {
    DataStorage::set("a", "one", false);
    DataStorage::set("b", "one", false);
    DataStorage::set("a", "two", false);
    EXPECT_EQ("two", DataStorage::get("a", false, ""));
    EXPECT_EQ("one", DataStorage::get("b", false, ""));
}

// The whole text has to convert. "12abc" is refused although it starts with a number, which
// std::stoi alone would accept as 12. "99999999999" is a proper number but exceeds the int range,
// so it gives out_of_range instead of invalid_argument.
TEST_F(DataStorageTest, UnconvertibleTextThrows) {
    for (bool persist : {true, false}) {
        DataStorage::set("word", "abc", persist);
        EXPECT_THROW(DataStorage::get("word", persist, 0), std::invalid_argument);
        EXPECT_THROW(DataStorage::get("word", persist, false), std::invalid_argument);
        EXPECT_THROW(DataStorage::get("word", persist, 0.0f), std::invalid_argument);
        DataStorage::set("half", "12abc", persist);
        EXPECT_THROW(DataStorage::get("half", persist, 0), std::invalid_argument);
        DataStorage::set("big", "99999999999", persist);
        EXPECT_THROW(DataStorage::get("big", persist, 0), std::out_of_range);
    }
    // The lock is released after a failure: a write goes through.
    DataStorage::set("word", 1, false);
    EXPECT_EQ(1, DataStorage::get("word", false, 0));
}

// A handle names a key and carries a default; converting it reads the store and assigning to it
// writes the store.
TEST_F(DataStorageTest, HandleReadsWritesAndDefaults) {
    DataResult score("score", true, 4);
    EXPECT_EQ(4, static_cast<int>(score));
    score = 9;
    // A second handle with another default also sees 9, so the value lives in the store and not in
    // the handle that wrote it.
    EXPECT_EQ(9, static_cast<int>(DataResult("score", true, 0)));
    EXPECT_EQ(9, DataStorage::get("score", true, 0));

    DataResult name("name", false, "anon");
    EXPECT_EQ("anon", name.getString());
    name = std::string("kim");
    EXPECT_EQ("kim", DataStorage::get("name", false, ""));

    // Without a default: the zero of the asked type.
    DataResult bare("bare");
    EXPECT_EQ(0, static_cast<int>(bare));
    EXPECT_FALSE(static_cast<bool>(bare));
    EXPECT_EQ(0.0f, static_cast<float>(bare));
    EXPECT_EQ("", bare.getString());

    // A default of another type than asked for: bad cast, before any access.
    EXPECT_THROW((void)static_cast<bool>(score), std::bad_cast);
    // The same holds for a text default. If the stored "kim" were parsed first, the error would be
    // invalid_argument, not bad_cast.
    EXPECT_THROW((void)name.operator int(), std::bad_cast);
}

// The first call leaves the path in the in-memory store under a key of its own, so resetMemory
// also drops the cached path.
TEST_F(DataStorageTest, WritablePathIsCachedWithSeparator) {
    const std::string path = DataStorage::getWritablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ('/', path.back());
    EXPECT_EQ(path, DataStorage::get("__writablePath", false, ""));
}

// Many threads read and write both stores at once; run under the sanitizers this shows any race.
TEST_F(DataStorageTest, ConcurrentReadersAndWriters) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    // The workers just count mismatches; the one assertion follows after all of them have been
    // joined.
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &torn] {
            const std::string own = "thread" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                const bool persist = (i % 4) == 0;
                DataStorage::set(own, i, persist);
                // No other thread writes this key, so the value read back from the same store must
                // be the one just set.
                if (DataStorage::get(own, persist, -1) != i) ++torn;
                // Each value carries its writer and round: thread 3 in round 57 writes 3057, and
                // 3057 % 1000 = 57 is below 200. A remainder of 200 or more cannot come from a
                // whole write.
                DataStorage::set("shared", t * 1000 + i, false);
                const int seen = DataStorage::get("shared", false, 0);
                if (seen % 1000 >= kRounds) ++torn;  // never a half-written value
                (void)DataStorage::get("shared-text", true, "x");
                // Threads write 64 equal letters, long enough to need heap memory in the common
                // standard libraries, so an unguarded read would touch storage that is being
                // replaced.
                DataStorage::set("shared-text", std::string(64, char('a' + t)), (i % 16) == 0);
                (void)DataStorage::getWritablePath();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(0, torn.load());
    // The last round is 199, which is not a multiple of 4, so each thread's final write went to
    // the in-memory store that is read here.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(kRounds - 1, DataStorage::get("thread" + std::to_string(t), false, -1));
}

// The first launch sets both times to 1000. After the restart the first time is found in the file
// and kept, and just the current one moves to 2000.
TEST_F(DataStorageTest, LaunchTimesFirstAndLaterLaunch) {
    EXPECT_EQ(0, MetaDataStore::getFirstSessionTimestamp());
    MetaDataStore::initAt(1000);
    EXPECT_EQ(1000, MetaDataStore::getFirstSessionTimestamp());
    EXPECT_EQ(1000, MetaDataStore::getCurrentSessionTimestamp());
    // Flushed: a new process reads them from the file.
    EXPECT_EQ("1000", storedOnDisk("firstSessionTimestamp"));
    // This flag is stored as a word, whereas toText(false) gives "0"; a reader of the key has to
    // expect the word.
    EXPECT_EQ("false", storedOnDisk("isFirstLaunch"));
    restart();
    MetaDataStore::initAt(2000);
    EXPECT_EQ(1000, MetaDataStore::getFirstSessionTimestamp());
    EXPECT_EQ(2000, MetaDataStore::getCurrentSessionTimestamp());
    EXPECT_EQ("2000", storedOnDisk("currentSessionTimestamp"));
}

// The value is above 2147483647, the limit of a signed 32-bit time. Cut to 32 bits it would come
// back as -192522496.
TEST_F(DataStorageTest, LaunchTimesBeyond2038) {
    MetaDataStore::initAt(static_cast<std::time_t>(4102444800LL));  // 2100-01-01
    EXPECT_EQ(4102444800LL, MetaDataStore::getCurrentSessionTimestamp());
}

}  // namespace
