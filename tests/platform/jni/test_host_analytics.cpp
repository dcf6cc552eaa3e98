// The desktop host's analytics log, reached through the real VM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "support_jvm.h"

namespace {

const char* const kBridge = "com/vodaduzodiza/localytics/LocalyticsBridge";

// The host state outlives a single test: the dimensions, the settings and the list of recorded
// calls belong to the VM that all tests share. SetUp therefore resets what an earlier test may
// have left, and gives each test its own folder.
class HostAnalytics : public ::testing::Test {
protected:
    void SetUp() override {
        env = vqtest::jvm();
        ASSERT_NE(env, nullptr);
        // Dimensions live for the run; start each test without any.
        for (int i = 0; i <= 10; ++i) vqtest::callVoid(kBridge, "rmDimension", "(I)V", i);
        // Each removal above adds a null dimension line to the log. They have to be written out
        // before the folder changes, or they could turn up ahead of the lines a test expects in
        // its new file.
        vqtest::flushHost();
        dir = vqtest::makeTempDir();
        vqtest::hostSet("writable", dir);
        // Drops the recorded rmDimension calls, so that a later takeCalls() starts with the test's
        // own first call.
        vqtest::takeCalls();
    }
    void TearDown() override { vqtest::hostUnset("analyticsLog"); }
    // Lines are written by another thread, so the file is complete only after a flush. The path is
    // joined without a separator, which means dir must end with a slash.
    std::string log() {
        vqtest::flushHost();
        return vqtest::readFile(dir + "analytics.jsonl");
    }

    JNIEnv* env = nullptr;
    std::string dir;
};

TEST_F(HostAnalytics, EventsCarryAttributesAndDimensions) {
    vqtest::JStr menu(env, "Main Menu");
    vqtest::callVoid(kBridge, "screenFlow", "(Ljava/lang/String;)V", menu.get());
    vqtest::JStr release(env, "Release"), china(env, "china");
    vqtest::callVoid(kBridge, "setDimension", "(Ljava/lang/String;I)V", release.get(), 0);
    vqtest::callVoid(kBridge, "setDimension", "(Ljava/lang/String;I)V", china.get(), 8);
    vqtest::JStr started(env, "Level Started");
    // The keys go in as name, level and are expected back as level, name, so the output order is
    // sorted and does not depend on the hash map. The two UTF-8 bytes stay as they are in the log,
    // while the quotes get a backslash.
    jobject map = jnisupport::newStringHashMap(env, {{"name", "\xC3\xB1u \"q\""}, {"level", "3"}});
    vqtest::callVoid(kBridge, "tagEvent", "(Ljava/lang/String;Ljava/util/Map;)V", started.get(), map);
    env->DeleteLocalRef(map);
    // The removal writes a line with a null value and takes index 8 out of later events. Index 0
    // stays, so both "Done" events still carry "Release".
    vqtest::callVoid(kBridge, "rmDimension", "(I)V", 8);
    vqtest::JStr done(env, "Done"), key(env, "Duration");
    vqtest::callVoid(kBridge, "tagEvent", "(Ljava/lang/String;Ljava/lang/String;I)V", done.get(), key.get(), 5);
    vqtest::callVoid(kBridge, "tagEvent", "(Ljava/lang/String;)V", done.get());
    EXPECT_EQ(log(),
              "{\"type\":\"screen\",\"name\":\"Main Menu\",\"dimensions\":{}}\n"
              "{\"type\":\"dimension\",\"index\":0,\"value\":\"Release\"}\n"
              "{\"type\":\"dimension\",\"index\":8,\"value\":\"china\"}\n"
              "{\"type\":\"event\",\"name\":\"Level Started\",\"attributes\":{\"level\":\"3\",\"name\":\"\xC3\xB1u "
              "\\\"q\\\"\"},\"dimensions\":{\"0\":\"Release\",\"8\":\"china\"}}\n"
              "{\"type\":\"dimension\",\"index\":8,\"value\":null}\n"
              "{\"type\":\"event\",\"name\":\"Done\",\"attributes\":{\"Duration\":\"5\"},\"dimensions\":{\"0\":"
              "\"Release\"}}\n"
              "{\"type\":\"event\",\"name\":\"Done\",\"attributes\":{},\"dimensions\":{\"0\":\"Release\"}}\n");
    EXPECT_EQ(vqtest::takeCalls(),
              "LocalyticsBridge.screenFlow(Main Menu)\n"
              "LocalyticsBridge.setDimension(Release, 0)\n"
              "LocalyticsBridge.setDimension(china, 8)\n"
              "LocalyticsBridge.tagEvent(Level Started, {level=3, name=\xC3\xB1u \"q\"})\n"
              "LocalyticsBridge.rmDimension(8)\n"
              "LocalyticsBridge.tagEvent(Done, Duration, 5)\n"
              "LocalyticsBridge.tagEvent(Done)\n");
}

TEST_F(HostAnalytics, ControlCharactersAreEscapedAndTheFileCanBeRedirected) {
    vqtest::hostSet("analyticsLog", dir + "elsewhere.jsonl");
    vqtest::JStr event(env, "two\nlines\t\x01"), k(env, "k"), v(env, "back\\slash");
    vqtest::callVoid(kBridge, "tagEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", event.get(),
                     k.get(), v.get());
    vqtest::callVoid(kBridge, "tagEvent", "(Ljava/lang/String;Ljava/lang/String;)V", event.get(), k.get());
    vqtest::flushHost();
    EXPECT_EQ(vqtest::readFile(dir + "elsewhere.jsonl"),
              "{\"type\":\"event\",\"name\":\"two\\nlines\\t\\u0001\",\"attributes\":{\"k\":\"back\\\\slash\"},"
              "\"dimensions\":{}}\n"
              "{\"type\":\"event\",\"name\":\"two\\nlines\\t\\u0001\",\"attributes\":{\"k\":\"\"},"
              "\"dimensions\":{}}\n");
    EXPECT_EQ(log(), "");
}

TEST_F(HostAnalytics, CallsReturnWhileTheLogCannotBeWritten) {
    // A FIFO without a reader blocks whoever opens it for writing: the host's writer thread.
    const std::string fifo = dir + "blocked.jsonl";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    vqtest::hostSet("analyticsLog", fifo);
    // The calls run on their own thread so that a blocking call shows up as a timeout and does not
    // hang the test. That thread needs its own JNIEnv, since an environment is valid just on the
    // thread it belongs to.
    auto calls = std::async(std::launch::async, [] {
        JNIEnv* env = jnisupport::getEnv();
        for (const char* name : {"one", "two", "three"}) {
            vqtest::JStr event(env, name);
            vqtest::callVoid(kBridge, "tagEvent", "(Ljava/lang/String;)V", event.get());
        }
    });
    // A timeout is recorded but does not end the test here. The future's destructor waits for the
    // thread, which could stay blocked until the FIFO gets its reader below.
    const bool returned = calls.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "analytics calls waited for the file";

    // Now read what the writer delivers (bounded in time).
    int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A read can end in the middle of a line or return several at once, so progress is measured by
    // newlines and not by the number of reads.
    auto lines = [&] { return std::count(got.begin(), got.end(), '\n'); };
    while (lines() < 3 && std::chrono::steady_clock::now() < deadline) {
        char buf[512];
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
    if (!returned) calls.wait();
    EXPECT_EQ(got,
              "{\"type\":\"event\",\"name\":\"one\",\"attributes\":{},\"dimensions\":{}}\n"
              "{\"type\":\"event\",\"name\":\"two\",\"attributes\":{},\"dimensions\":{}}\n"
              "{\"type\":\"event\",\"name\":\"three\",\"attributes\":{},\"dimensions\":{}}\n");
    vqtest::hostUnset("analyticsLog");
    vqtest::flushHost();
}

TEST_F(HostAnalytics, TimerCallsAreLogged) {
    vqtest::callVoid(kBridge, "runTimeEvent", "()V");
    vqtest::callVoid(kBridge, "endTimeEvent", "()V");
    EXPECT_EQ(log(), "{\"type\":\"timer\",\"name\":\"start\"}\n{\"type\":\"timer\",\"name\":\"end\"}\n");
}

}  // namespace
