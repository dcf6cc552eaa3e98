/*
 * Checks the Settings store against the property-list file behind it. Setters change a table in
 * memory, flush() writes it out and clears the dirty flag, and a second instance on the same path
 * plays the part of a restarted program. The fixture gives the tests a folder and a file path. On
 * that base they cover conversions between types, damaged files, failed and needless writes, the
 * shared instance following the writable folder, and use from several threads. The last test forks
 * a writer, kills it at random moments and checks that the file holds one complete generation.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/PropertyList.h"
#include "engine/Settings.h"
#include "support_store.h"

using engine::Settings;
using engine::Value;
using engine::ValueMap;

namespace {

class SettingsTest : public ::testing::Test {
  protected:
    storetest::TempDir dir;
    // Built from `dir`, which has to stay declared above it, since members are initialised in
    // declaration order.
    std::string path = dir / "settings.plist";

    // The file as the property-list reader sees it.
    ValueMap fileTable() {
        // Reads the file without going through Settings, so a fault that its reader and writer
        // share would still show. EXPECT is used because ASSERT cannot return from a function with
        // a result.
        std::string text = storetest::readFile(path);
        Value root;
        EXPECT_TRUE(engine::plist::parse(text.data(), text.size(), root)) << text;
        return root.asValueMap();
    }
};

TEST_F(SettingsTest, ValuesSurviveARestart) {
    {
        Settings s(path);
        s.setBoolForKey("sound", true);
        s.setBoolForKey("music", false);
        s.setIntegerForKey("level", -12);
        s.setFloatForKey("volume", 0.7f);
        s.setDoubleForKey("elapsed", 1234.5678901234);
        // Outer blanks, XML special characters and a two-byte UTF-8 letter each need care in the
        // file: escaping, no trimming, and bytes left as they are.
        s.setStringForKey("name", "  Ana & <Bo> \xC3\xA9 ");
        s.setStringForKey("empty", "");
        EXPECT_TRUE(s.isDirty());
        ASSERT_TRUE(s.flush());
        EXPECT_FALSE(s.isDirty());
        s.setIntegerForKey("unflushed", 1);  // never written: lost with the instance
    }
    Settings again(path);
    EXPECT_TRUE(again.getBoolForKey("sound"));
    // The default is the opposite of the stored value, so a lost entry would not pass unnoticed.
    EXPECT_FALSE(again.getBoolForKey("music", true));
    EXPECT_EQ(again.getIntegerForKey("level"), -12);
    EXPECT_EQ(again.getFloatForKey("volume"), 0.7f);
    EXPECT_EQ(again.getDoubleForKey("elapsed"), 1234.5678901234);
    EXPECT_EQ(again.getStringForKey("name"), "  Ana & <Bo> \xC3\xA9 ");
    EXPECT_EQ(again.getStringForKey("empty", "default"), "");
    EXPECT_FALSE(again.hasKey("unflushed"));
    EXPECT_FALSE(again.isDirty());
}

// The parsed table shows order and type, and the raw text shows how numbers and booleans are
// spelled in the file.
TEST_F(SettingsTest, FileIsATypedDictionaryInInsertionOrder) {
    Settings s(path);
    s.setStringForKey("z", "text");
    s.setIntegerForKey("a", 3);
    s.setBoolForKey("m", true);
    s.setFloatForKey("f", 0.1f);
    s.setDoubleForKey("d", 0.25);
    s.setIntegerForKey("z", 9);  // a new type under the same key keeps its place
    ASSERT_TRUE(s.flush());
    ValueMap t = fileTable();
    EXPECT_EQ(t.keys(), (std::vector<std::string>{"z", "a", "m", "f", "d"}));
    EXPECT_EQ(t.at("z"), Value(9));
    EXPECT_EQ(t.at("a"), Value(3));
    EXPECT_EQ(t.at("m"), Value(true));
    EXPECT_EQ(t.at("f"), Value(0.1));  // written with float precision: "0.1"
    EXPECT_EQ(t.at("d"), Value(0.25));
    std::string text = storetest::readFile(path);
    EXPECT_NE(text.find("<real>0.1</real>"), std::string::npos) << text;
    EXPECT_NE(text.find("<true/>"), std::string::npos);
    EXPECT_NE(text.find("<integer>9</integer>"), std::string::npos);
}

// Presence is tracked apart from content: the default is returned for a missing key only, before
// and after a reload. Deleting makes the key missing again, and that survives a flush too.
TEST_F(SettingsTest, EmptyStringIsNotAbsent) {
    Settings s(path);
    EXPECT_FALSE(s.hasKey("k"));
    EXPECT_EQ(s.getStringForKey("k", "def"), "def");
    s.setStringForKey("k", "");
    EXPECT_TRUE(s.hasKey("k"));
    EXPECT_EQ(s.getStringForKey("k", "def"), "");
    ASSERT_TRUE(s.flush());
    Settings again(path);
    EXPECT_TRUE(again.hasKey("k"));
    EXPECT_EQ(again.getStringForKey("k", "def"), "");
    again.deleteValueForKey("k");
    EXPECT_FALSE(again.hasKey("k"));
    EXPECT_EQ(again.getStringForKey("k", "def"), "def");
    ASSERT_TRUE(again.flush());
    EXPECT_FALSE(Settings(path).hasKey("k"));
}

// Expected readings; nullopt means "the default is returned".
struct CrossRow {
    const char* name;
    std::function<void(Settings&)> store;
    std::optional<bool> asBool;
    std::optional<int> asInt;
    std::optional<float> asFloat;
    std::optional<double> asDouble;
    // Not optional, because each stored value has a text form and the default is therefore not
    // returned.
    std::string asString;
};

void checkRow(const Settings& s, const CrossRow& row) {
    const char* k = "k";
    // A single call cannot tell a stored boolean from the default. Asking with both defaults can:
    // a real reading gives the same answer twice, a fallback gives back each default.
    if (row.asBool) {
        EXPECT_EQ(s.getBoolForKey(k, true), *row.asBool);
        EXPECT_EQ(s.getBoolForKey(k, false), *row.asBool);
    } else {
        EXPECT_TRUE(s.getBoolForKey(k, true));
        EXPECT_FALSE(s.getBoolForKey(k, false));
    }
    // The fallback values -99, -9.5 and "DEF" occur in no row, so getting one back means that the
    // default was used.
    EXPECT_EQ(s.getIntegerForKey(k, -99), row.asInt.value_or(-99));
    EXPECT_EQ(s.getFloatForKey(k, -9.5f), row.asFloat.value_or(-9.5f));
    EXPECT_EQ(s.getDoubleForKey(k, -9.5), row.asDouble.value_or(-9.5));
    EXPECT_EQ(s.getStringForKey(k, "DEF"), row.asString);
}

TEST_F(SettingsTest, CrossTypeReadsFollowTheTableBeforeAndAfterARestart) {
    // Each helper wraps one setter with its value, so a row can carry the way it is stored and be
    // applied to a new store later.
    auto b = [](bool v) { return [v](Settings& s) { s.setBoolForKey("k", v); }; };
    auto i = [](int v) { return [v](Settings& s) { s.setIntegerForKey("k", v); }; };
    auto f = [](float v) { return [v](Settings& s) { s.setFloatForKey("k", v); }; };
    auto d = [](double v) { return [v](Settings& s) { s.setDoubleForKey("k", v); }; };
    auto str = [](const char* v) { return [v](Settings& s) { s.setStringForKey("k", v); }; };
    const auto none = std::nullopt;
    // Fractions are cut towards zero (-1.9 gives -1) and too large values saturate (1e10 gives
    // INT_MAX). A float read as a double gives the decimal it prints as: 0.1f reads as 0.1.
    // Strings convert by their leading number, so "12abc" is 12, yet it is no boolean, and ".5"
    // has a float reading but no int one.
    const std::vector<CrossRow> rows = {
        {"bool true", b(true), true, 1, 1.0f, 1.0, "true"},
        {"bool false", b(false), false, 0, 0.0f, 0.0, "false"},
        {"int 42", i(42), true, 42, 42.0f, 42.0, "42"},
        {"int 0", i(0), false, 0, 0.0f, 0.0, "0"},
        {"int -5", i(-5), true, -5, -5.0f, -5.0, "-5"},
        {"int max", i(INT_MAX), true, INT_MAX, float(INT_MAX), double(INT_MAX), "2147483647"},
        {"float 2.75", f(2.75f), true, 2, 2.75f, 2.75, "2.75"},
        {"float 0.1", f(0.1f), true, 0, 0.1f, 0.1, "0.1"},
        {"float -1.9 truncates", f(-1.9f), true, -1, -1.9f, -1.9, "-1.9"},
        {"float third has 9 digits at most", f(1.0f / 3.0f), true, 0, 1.0f / 3.0f, 0.33333334, "0.33333334"},
        {"double 0.1", d(0.1), true, 0, 0.1f, 0.1, "0.1"},
        {"double third", d(1.0 / 3.0), true, 0, float(1.0 / 3.0), 1.0 / 3.0, "0.3333333333333333"},
        {"double 0", d(0.0), false, 0, 0.0f, 0.0, "0"},
        {"double -7.99", d(-7.99), true, -7, -7.99f, -7.99, "-7.99"},
        {"double 1e10 saturates", d(1e10), true, INT_MAX, 1e10f, 1e10, "10000000000"},
        {"string true", str("true"), true, none, none, none, "true"},
        {"string TRUE", str("TRUE"), true, none, none, none, "TRUE"},
        {"string 1", str("1"), true, 1, 1.0f, 1.0, "1"},
        {"string False", str("False"), false, none, none, none, "False"},
        {"string 0", str("0"), false, 0, 0.0f, 0.0, "0"},
        {"string empty", str(""), false, none, none, none, ""},
        {"string 2.5", str("2.5"), true, 2, 2.5f, 2.5, "2.5"},
        {"string 0.0", str("0.0"), false, 0, 0.0f, 0.0, "0.0"},
        {"string -3", str("-3"), true, -3, -3.0f, -3.0, "-3"},
        {"string padded 7", str(" 7 "), true, 7, 7.0f, 7.0, " 7 "},
        {"string 12abc", str("12abc"), none, 12, 12.0f, 12.0, "12abc"},
        {"string abc", str("abc"), none, none, none, none, "abc"},
        {"string .5", str(".5"), true, none, 0.5f, 0.5, ".5"},
        {"string yes", str("yes"), none, none, none, none, "yes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts without a file, so a failed write cannot be hidden by the previous row's
        // value.
        std::filesystem::remove(path);
        {
            Settings s(path);
            row.store(s);
            {
                SCOPED_TRACE("in memory");
                checkRow(s, row);
            }
            ASSERT_TRUE(s.flush());
        }
        SCOPED_TRACE("after a restart");
        // The writing instance is gone by now, so these readings come from the file. They also
        // show that the type was kept: "0.0" stored as a string still reads as "0.0".
        checkRow(Settings(path), row);
    }
    // The file of the last row is still there. Keys it lacks give the passed default, or else an
    // empty string, false or 0.
    Settings s(path);
    EXPECT_EQ(s.getIntegerForKey("absent", 5), 5);
    EXPECT_EQ(s.getStringForKey("absent"), "");
    EXPECT_FALSE(s.getBoolForKey("absent"));
    EXPECT_EQ(s.getFloatForKey("absent"), 0.0f);
}

TEST_F(SettingsTest, NanAndInfinitySurviveTheFile) {
    {
        Settings s(path);
        s.setDoubleForKey("nan", std::numeric_limits<double>::quiet_NaN());
        s.setFloatForKey("inf", -std::numeric_limits<float>::infinity());
        ASSERT_TRUE(s.flush());
    }
    engine::LogCapture log;
    Settings again(path);
    // Neither value is an ordinary number in text. A reader that rejected them would treat the
    // file as damaged and move it aside.
    EXPECT_FALSE(storetest::exists(path + ".bad"));
    EXPECT_TRUE(std::isnan(again.getDoubleForKey("nan")));
    EXPECT_EQ(again.getIntegerForKey("nan", 3), 3);  // NaN does not convert to an int
    EXPECT_EQ(again.getFloatForKey("inf"), -std::numeric_limits<float>::infinity());
}

TEST_F(SettingsTest, DamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
    // An empty file, plain text, a dictionary that is not closed, a root of the wrong type, and
    // bytes with a zero among them. The last one passes its length, 8 + 2 = 10, because the string
    // would otherwise end at the zero.
    const std::string damaged[] = {
        "",
        "garbage",
        storetest::plistDoc("<dict><key>a</key><integer>1</integer>"),
        storetest::plistDoc("<array><integer>1</integer></array>"),
        std::string("bplist00\0\x01", 10),
    };
    for (const std::string& content : damaged) {
        SCOPED_TRACE(content);
        // Removes the copy left by the previous round, so the check below sees the one made in
        // this round.
        std::filesystem::remove(path + ".bad");
        storetest::writeFile(path, content);
        engine::LogCapture log;
        Settings s(path);
        // The unclosed dictionary does hold an `a`, but nothing is salvaged from a file that fails
        // to parse.
        EXPECT_FALSE(s.hasKey("a"));
        EXPECT_FALSE(storetest::exists(path));
        ASSERT_TRUE(storetest::exists(path + ".bad"));
        EXPECT_EQ(storetest::readFile(path + ".bad"), content);  // kept, not deleted
        EXPECT_EQ(log.count("settings.plist.bad"), 1u);
        s.setIntegerForKey("a", 2);
        // The path is free again after the move, so the empty store can write a good file there.
        ASSERT_TRUE(s.flush());
        EXPECT_EQ(Settings(path).getIntegerForKey("a"), 2);
    }
}

TEST_F(SettingsTest, FlushFailureIsLoggedAndKeepsTheTableDirty) {
    // The folder does not exist yet. Creating the store is still possible, and the flush is what
    // fails.
    std::string missingFolder = dir / "not-yet/settings.plist";
    Settings s(missingFolder);
    s.setIntegerForKey("a", 1);
    {
        engine::LogCapture log;
        EXPECT_FALSE(s.flush());
        EXPECT_TRUE(log.contains("settings"));
    }
    // The change stays pending, so the same instance can write it once the folder exists, without
    // setting the value again.
    EXPECT_TRUE(s.isDirty());
    std::filesystem::create_directories(dir / "not-yet");
    EXPECT_TRUE(s.flush());
    EXPECT_FALSE(s.isDirty());
    EXPECT_EQ(Settings(missingFolder).getIntegerForKey("a"), 1);
}

TEST_F(SettingsTest, NothingIsWrittenWithoutAChange) {
    Settings s(path);
    // With nothing pending a flush succeeds without touching the disk, so no empty file appears.
    EXPECT_TRUE(s.flush());
    EXPECT_FALSE(storetest::exists(path));
    s.setIntegerForKey("a", 1);
    ASSERT_TRUE(s.flush());
    // With the file gone, a needless write would show as the file coming back.
    std::filesystem::remove(path);
    s.setIntegerForKey("a", 1);  // the same value: no change
    EXPECT_FALSE(s.isDirty());
    EXPECT_TRUE(s.flush());
    EXPECT_FALSE(storetest::exists(path));
}

// The shared instance looks up the writable folder anew: after a change it keeps its address but
// takes on the path and table of the new folder. Callers may therefore keep the pointer, but not
// values they read earlier.
TEST_F(SettingsTest, InstanceFollowsTheWritableFolder) {
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    ASSERT_TRUE(fu->setWritablePath(dir / "one"));
    Settings* s = Settings::getInstance();
    EXPECT_EQ(s->getFilePath(), fu->getWritablePath() + "settings.plist");
    s->setStringForKey("who", "one");
    // Written before the folder changes, so that the value is on disk when the store returns to
    // this folder below.
    ASSERT_TRUE(s->flush());

    ASSERT_TRUE(fu->setWritablePath(dir / "two"));
    EXPECT_EQ(Settings::getInstance(), s);  // the same object, rebound
    EXPECT_FALSE(s->hasKey("who"));
    EXPECT_EQ(s->getFilePath(), dir / "two/settings.plist");

    ASSERT_TRUE(fu->setWritablePath(dir / "one"));
    // Read back from the file of the first folder, as the table for the second one had no such
    // key.
    EXPECT_EQ(Settings::getInstance()->getStringForKey("who"), "one");
}

TEST_F(SettingsTest, SafeFromManyThreadsAtOnce) {
    Settings s(path);
    constexpr int kThreads = 8, kRounds = 300;
    // The threads count failures in an atomic, and the main thread checks it once after they have
    // all been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string own = "thread" + std::to_string(t);
            for (int r = 0; r < kRounds; ++r) {
                s.setIntegerForKey(own, r);
                // No other thread writes this key, so the value just set has to come back.
                if (s.getIntegerForKey(own, -1) != r) ++wrong;
                s.setStringForKey("shared", own);
                std::string shared = s.getStringForKey("shared");
                // Any thread may have written last, so only the common prefix is certain. A string
                // read halfway through a write could fail this.
                if (shared.compare(0, 6, "thread") != 0) ++wrong;
                s.setFloatForKey("f", static_cast<float>(r));
                (void)s.getDoubleForKey("f");
                (void)s.hasKey("shared");
                // Each thread flushes at rounds 0, 50 and so on up to 250, while the others go on
                // changing the table.
                if (r % 50 == 0 && !s.flush()) ++wrong;
                // No thread sets this key, so the call exercises deleting an absent entry
                // alongside the other calls.
                if (r % 97 == 0) s.deleteValueForKey("gone");
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    // The last flush inside the threads was at round 250 or earlier in their loops. The final
    // values, 299 each, need one more.
    ASSERT_TRUE(s.flush());
    Settings again(path);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(again.getIntegerForKey("thread" + std::to_string(t)), kRounds - 1);
}

// --- a kill during a write ---------------------------------------------------------------------

std::string payloadFor(int generation) {
    // Builds a text of at least 64 KiB from the generation alone, so the checker can rebuild it
    // and compare. The size makes a write take longer, which gives the kill a better chance of
    // landing inside one.
    std::string p = "generation " + std::to_string(generation) + ":";
    while (p.size() < 64 * 1024) p += std::to_string(generation * 7919 + static_cast<int>(p.size()));
    return p;
}

TEST_F(SettingsTest, KillDuringFlushLeavesTheOldOrTheNewTable) {
    {
        // Generation 0 is the starting table, so each round has a valid older state to fall back
        // on.
        Settings s(path);
        s.setIntegerForKey("gen", 0);
        s.setStringForKey("payload", payloadFor(0));
        ASSERT_TRUE(s.flush());
    }
    std::mt19937 rng(20240501);
    int kills = 0;
    int previous = 0;
    for (int round = 0; round < 40; ++round) {
        // Carries the number of each finished generation from the writer to this process.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            Settings s(path);
            int gen = s.getIntegerForKey("gen", -1);
            // The child leaves this loop only by the kill or through _exit(), so it does not run
            // on into the rest of the test.
            for (;;) {
                ++gen;
                s.setIntegerForKey("gen", gen);
                s.setStringForKey("payload", payloadFor(gen));
                for (int k = 0; k < 20; ++k) s.setIntegerForKey("k" + std::to_string(k), gen);
                if (s.flush()) {
                    // Sent after flush() has returned, so a number in the pipe means that
                    // generation was completely written.
                    if (write(fds[1], &gen, sizeof gen) != static_cast<ssize_t>(sizeof gen)) _exit(3);
                }
            }
        }
        // While this process kept its own write end open, the read loop below would wait instead
        // of seeing the end of the data.
        close(fds[1]);
        // Waits up to 30 ms, so the kills fall at different points: during loading, between
        // flushes or inside one.
        usleep(static_cast<useconds_t>(rng() % 30000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // An exit with code 3, after a failed write to the pipe, would mean that no kill was
        // tested.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";
        ++kills;
        // Stays -1 when the child was killed before it reported anything. Otherwise the loop
        // leaves the last number sent.
        int acked = -1, g = 0;
        while (read(fds[0], &g, sizeof g) == static_cast<ssize_t>(sizeof g)) acked = g;
        close(fds[0]);

        engine::LogCapture log;
        Settings check(path);
        ASSERT_FALSE(storetest::exists(path + ".bad")) << "round " << round << ": the file was damaged";
        int gen = check.getIntegerForKey("gen", -1);
        ASSERT_GE(gen, 0);
        // The table is whole: every entry of one generation.
        EXPECT_EQ(check.getStringForKey("payload"), payloadFor(gen)) << "round " << round;
        // Generation 0 was written without these entries, so they are checked from generation 1
        // on.
        for (int k = 0; k < 20 && gen > 0; ++k) {
            std::string key = "k" + std::to_string(k);
            if (check.hasKey(key)) {
                EXPECT_EQ(check.getIntegerForKey(key), gen);
            }
        }
        // A flush that returned is never lost; at most the one in progress is added.
        if (acked >= 0) {
            EXPECT_GE(gen, acked);
            // The kill can fall after the new file is in place but before its number is sent. With
            // 9 reported, the file may hold 9 or 10.
            EXPECT_LE(gen, acked + 1);
        } else {
            // Nothing was reported, so the child finished at most one generation beyond the one it
            // loaded.
            EXPECT_LE(gen, previous + 1);
        }
        EXPECT_GE(gen, previous);  // the file never goes back
        previous = gen;
    }
    EXPECT_EQ(kills, 40);
    // The loads cleared the temporary files the kills left behind.
    Settings last(path);
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
        EXPECT_EQ(e.path().filename().string().find("settings.plist.tmp"), std::string::npos) << e.path();
    }
}

}  // namespace
