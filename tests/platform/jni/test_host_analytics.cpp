// The desktop host's analytics log, reached through the real VM.
#include <gtest/gtest.h>

#include <string>

#include "support_jvm.h"

namespace {

const char* const kBridge = "com/vodaduzodiza/localytics/LocalyticsBridge";

class HostAnalytics : public ::testing::Test {
protected:
    void SetUp() override {
        env = vqtest::jvm();
        ASSERT_NE(env, nullptr);
        // Dimensions live for the run; start each test without any.
        for (int i = 0; i <= 10; ++i) vqtest::callVoid(kBridge, "rmDimension", "(I)V", i);
        vqtest::flushHost();
        dir = vqtest::makeTempDir();
        vqtest::hostSet("writable", dir);
        vqtest::takeCalls();
    }
    void TearDown() override { vqtest::hostUnset("analyticsLog"); }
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
    jobject map = jnisupport::newStringHashMap(env, {{"name", "\xC3\xB1u \"q\""}, {"level", "3"}});
    vqtest::callVoid(kBridge, "tagEvent", "(Ljava/lang/String;Ljava/util/Map;)V", started.get(), map);
    env->DeleteLocalRef(map);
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

TEST_F(HostAnalytics, TimerCallsAreLogged) {
    vqtest::callVoid(kBridge, "runTimeEvent", "()V");
    vqtest::callVoid(kBridge, "endTimeEvent", "()V");
    EXPECT_EQ(log(), "{\"type\":\"timer\",\"name\":\"start\"}\n{\"type\":\"timer\",\"name\":\"end\"}\n");
}

}  // namespace
