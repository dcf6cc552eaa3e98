// Analytics through the real VM into the desktop host's analytics log.
#include <gtest/gtest.h>

#include <string>

#include "FlurryJni.h"
#include "VqLocalytics.h"
#include "engine/LegacyObjects.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"
#include "support_jvm.h"

namespace {

using vq::VqLocalytics;

// Dimensions and recorded calls outlive a single test, so SetUp clears them before each one. The
// tests then check two outputs: the host's JSON log, read through log(), and the list of bridge
// calls from takeCalls, which empties the list as it returns it.
class Localytics : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(vqtest::jvm(), nullptr);
        // Removes every index the tests use, 0 to 8. The removals produce log lines of their own,
        // so they are flushed before the writable folder changes and stay out of the new log.
        for (int i = 0; i <= 8; ++i) VqLocalytics::rmDimension(i);
        vqtest::flushHost();
        dir = vqtest::makeTempDir();
        vqtest::hostSet("writable", dir);
        // Drops the calls made by the removals above, so each test starts with an empty list.
        vqtest::takeCalls();
    }
    std::string log() {
        // Pending host output has to be flushed first, or the file could lack the latest events.
        vqtest::flushHost();
        return vqtest::readFile(dir + "analytics.jsonl");
    }
    std::string dir;
};

TEST_F(Localytics, EventsArriveWithAttributesAndDimensions) {
    // Setting a dimension logs a line of its own, and the value is then attached to every later
    // screen and event.
    VqLocalytics::setDimension("Release", 0);
    VqLocalytics::setDimension("china", 8);
    VqLocalytics::screenFlow("Level Map");
    // The integer is sent as text, so the log shows "5" in quotes.
    VqLocalytics::tagEvent("Level Started", "level", 5);
    VqLocalytics::tagEvent("Button", "name", "parents");
    // A key without a value arrives as an attribute with an empty string.
    VqLocalytics::tagEvent("Tap", "here");
    // The pairs come out sorted by key, so band is expected before stars although it is passed
    // second.
    VqLocalytics::tagEvent("Finished", {{"stars", "3"}, {"band", "yes"}});
    VqLocalytics::tagEvent("Plain");
    EXPECT_EQ(log(),
              "{\"type\":\"dimension\",\"index\":0,\"value\":\"Release\"}\n"
              "{\"type\":\"dimension\",\"index\":8,\"value\":\"china\"}\n"
              "{\"type\":\"screen\",\"name\":\"Level Map\",\"dimensions\":{\"0\":\"Release\",\"8\":\"china\"}}\n"
              "{\"type\":\"event\",\"name\":\"Level Started\",\"attributes\":{\"level\":\"5\"},"
              "\"dimensions\":{\"0\":\"Release\",\"8\":\"china\"}}\n"
              "{\"type\":\"event\",\"name\":\"Button\",\"attributes\":{\"name\":\"parents\"},"
              "\"dimensions\":{\"0\":\"Release\",\"8\":\"china\"}}\n"
              "{\"type\":\"event\",\"name\":\"Tap\",\"attributes\":{\"here\":\"\"},"
              "\"dimensions\":{\"0\":\"Release\",\"8\":\"china\"}}\n"
              "{\"type\":\"event\",\"name\":\"Finished\",\"attributes\":{\"band\":\"yes\",\"stars\":\"3\"},"
              "\"dimensions\":{\"0\":\"Release\",\"8\":\"china\"}}\n"
              "{\"type\":\"event\",\"name\":\"Plain\",\"attributes\":{},"
              "\"dimensions\":{\"0\":\"Release\",\"8\":\"china\"}}\n");
    // The event calls carry no dimensions; those appear only in the log. Plain goes through the
    // form without a map, while the other events pass one.
    EXPECT_EQ(vqtest::takeCalls(),
              "LocalyticsBridge.setDimension(Release, 0)\n"
              "LocalyticsBridge.setDimension(china, 8)\n"
              "LocalyticsBridge.screenFlow(Level Map)\n"
              "LocalyticsBridge.tagEvent(Level Started, {level=5})\n"
              "LocalyticsBridge.tagEvent(Button, {name=parents})\n"
              "LocalyticsBridge.tagEvent(Tap, {here=})\n"
              "LocalyticsBridge.tagEvent(Finished, {band=yes, stars=3})\n"
              "LocalyticsBridge.tagEvent(Plain)\n");
}

// Integers are converted to text, and the Bool and Float entries are left out without stopping the
// event. A null dictionary still sends the event, with an empty map.
TEST_F(Localytics, DictionarySendsStringsAndIntegersOnly) {
    engine::AutoreleasePoolScope pool;
    engine::Dictionary* dict = engine::Dictionary::create();
    dict->setObject(engine::String::create("Menu"), "from");
    dict->setObject(engine::Integer::create(42), "points");
    dict->setObject(engine::Bool::create(true), "skipped");
    dict->setObject(engine::Float::create(1.5f), "also skipped");
    VqLocalytics::tagEvent("Scores", dict);
    // The cast selects the dictionary overload, which a bare nullptr would not identify.
    VqLocalytics::tagEvent("Nothing", static_cast<const engine::Dictionary*>(nullptr));
    EXPECT_EQ(vqtest::takeCalls(),
              "LocalyticsBridge.tagEvent(Scores, {from=Menu, points=42})\n"
              "LocalyticsBridge.tagEvent(Nothing, {})\n");
}

// Removal is logged as a null value, and later events omit the index altogether instead of
// carrying a null.
TEST_F(Localytics, DimensionRemoval) {
    VqLocalytics::setDimension("Registered", 3);
    VqLocalytics::rmDimension(3);
    VqLocalytics::tagEvent("After");
    EXPECT_EQ(log(),
              "{\"type\":\"dimension\",\"index\":3,\"value\":\"Registered\"}\n"
              "{\"type\":\"dimension\",\"index\":3,\"value\":null}\n"
              "{\"type\":\"event\",\"name\":\"After\",\"attributes\":{},\"dimensions\":{}}\n");
}

// Feeds frames straight to the updater, so the result does not depend on real time. The 67-frame
// case shows that the remainder is dropped: 67 * 0.3 is 20.1 s, which would make 2 units if time
// carried over, but 34 frames complete the first unit and the other 33 reach only 9.9 s.
TEST(LocalyticsTimer, CountsWholeTenSecondUnits) {
    LocalyticsUpdater* updater = LocalyticsUpdater::shared();
    struct Case {
        float dt;
        int frames;
        const char* units;
    } cases[] = {
        {1.0f / 60, 25 * 60, "2"},
        {1.0f / 60, 594, "0"},  // 9.9 s
        {0.3f, 33, "0"},        // 9.9 s
        {0.3f, 34, "1"},        // 10.2 s: the 0.2 s above 10 are dropped
        {0.3f, 67, "1"},        // 10.2 + 9.9
        {0.3f, 68, "2"},
    };
    for (const auto& c : cases) {
        // The updater is shared between cases, so each one restarts it to clear the units and the
        // partial time.
        VqLocalytics::runTimeEvent();
        for (int i = 0; i < c.frames; ++i) updater->update(c.dt);
        EXPECT_EQ(VqLocalytics::endTimeEvent(), c.units) << c.dt << " x " << c.frames;
    }
    // The expected 2 comes from the last case in the table.
    EXPECT_EQ(updater->_resTime(), 2) << "units stay readable after the stop";
}

TEST(LocalyticsTimer, RunsOnTheSchedulerUntilEnded) {
    engine::Scheduler* scheduler = engine::SceneRunner::getInstance()->getScheduler();
    LocalyticsUpdater* updater = LocalyticsUpdater::shared();
    VqLocalytics::runTimeEvent();
    EXPECT_TRUE(scheduler->isUpdateScheduled(updater));
    // These 21 seconds complete at least one unit, so the "1" below can only come out if the
    // restart cleared the count.
    for (int i = 0; i < 21; ++i) scheduler->update(1.0f);
    VqLocalytics::runTimeEvent();  // a restart counts from zero
    for (int i = 0; i < 11; ++i) scheduler->update(1.0f);
    EXPECT_EQ(VqLocalytics::endTimeEvent(), "1");
    EXPECT_FALSE(scheduler->isUpdateScheduled(updater));
    // The updater is no longer scheduled, so these 20 seconds do not reach it and the count stays
    // at 1.
    scheduler->update(20.0f);
    EXPECT_EQ(updater->_resTime(), 1);
}

TEST_F(Localytics, NonendTimeEventSendsTheUnitsWhenAnyPassed) {
    LocalyticsUpdater* updater = LocalyticsUpdater::shared();
    VqLocalytics::runTimeEvent();
    // Five seconds complete no unit, so the Short event is not sent at all. The single line
    // expected further down confirms it.
    updater->update(5);
    VqLocalytics::NonendTimeEvent("Short", "Duration");
    VqLocalytics::runTimeEvent();
    // Each step passes ten seconds by itself and loses its extra half second, which gives 3 units.
    for (int i = 0; i < 3; ++i) updater->update(10.5f);
    VqLocalytics::NonendTimeEvent("Long", "Duration");
    EXPECT_EQ(vqtest::takeCalls(), "LocalyticsBridge.tagEvent(Long, Duration, 3)\n");
    VqLocalytics::splashScreenStarted();
    EXPECT_EQ(vqtest::takeCalls(), "LocalyticsBridge.tagEvent(Splash screen started)\n");
}

// These wrappers use the bridge's plain string forms, whereas VqLocalytics::tagEvent with a key
// and value passes a map. The timer calls also differ from VqLocalytics::runTimeEvent, which
// counts locally and records no bridge call.
TEST_F(Localytics, UncalledBridgeWrappersReachTheHost) {
    vq::localyticsjni::tagEvent("E", "k");
    vq::localyticsjni::tagEvent("E", "k", "v");
    vq::localyticsjni::runTimeEvent();
    vq::localyticsjni::endTimeEvent();
    EXPECT_EQ(vqtest::takeCalls(),
              "LocalyticsBridge.tagEvent(E, k)\n"
              "LocalyticsBridge.tagEvent(E, k, v)\n"
              "LocalyticsBridge.runTimeEvent()\n"
              "LocalyticsBridge.endTimeEvent()\n");
}

TEST_F(Localytics, AnalyticsStubs) {
    engine::AutoreleasePoolScope pool;
    EXPECT_EQ(vq::Analytics::getIDFA(), "");
    VqLocalytics::incrementValue("x", vq::Localytics_Scope::Application);
    VqLocalytics::setValues("x", {"a"});
    FlurryAnalytics::logEvent("Event", "key", "text", true);
    FlurryAnalytics::endTimedEvent("Event", "key", "text");
    EXPECT_EQ(FlurryAnalytics::getFlurryAgentVersion(), "");
    // The list covers everything above, so incrementValue, setValues and getIDFA are shown to make
    // no bridge call either.
    EXPECT_EQ(vqtest::takeCalls(), "") << "the Flurry facade calls nothing";

    // Capture starts only here, so the lines counted below come from debugPrintParameters alone:
    // one for the null dictionary and one for each of the two entries.
    engine::LogCapture log;
    FlurryAnalytics::debugPrintParameters(nullptr);
    engine::Dictionary* dict = engine::Dictionary::create();
    dict->setObject(engine::String::create("b"), "a");
    dict->setObject(engine::Integer::create(7), "n");
    FlurryAnalytics::debugPrintParameters(dict);
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0].text, "Flurry::debugPrintParameters: NULL");
    EXPECT_EQ(log.lines()[1].text, "Flurry::debugPrintParameters: \"a\" -> \"b\"");
    EXPECT_EQ(log.lines()[2].text, "Flurry::debugPrintParameters: \"n\" -> \"7\"");
}

TEST_F(Localytics, FlurryBridgeWrappersReachTheHost) {
    EXPECT_TRUE(vq::flurryjni::setAppVersion("1.2"));
    // The wrapper does call the host and gets an empty string back, while
    // FlurryAnalytics::getFlurryAgentVersion returns the same value without a call.
    EXPECT_EQ(vq::flurryjni::getFlurryAgentVersion(), "");
    vq::flurryjni::logEvent("E", {{"k", "v"}}, true);
    vq::flurryjni::setLatitude(1.5, -2.25, 3.5f, 4.0f);
    vq::flurryjni::setAge(9);
    vq::flurryjni::setGender("f");
    // Only the exception's what() text crosses the bridge, as the third argument.
    vq::flurryjni::logError("name", "message", std::runtime_error("what"));
    vq::flurryjni::setPushToken("token");
    // Eight wrappers are called but seven lines are expected, because setPushToken records no
    // call.
    EXPECT_EQ(vqtest::takeCalls(),
              "FlurryBridge.setAppVersion(1.2)\n"
              "FlurryBridge.getFlurryAgentVersion()\n"
              "FlurryBridge.logEvent(E, {k=v}, true)\n"
              "FlurryBridge.setLatitude(1.5, -2.25, 3.5, 4.0)\n"
              "FlurryBridge.setAge(9)\n"
              "FlurryBridge.setGender(f)\n"
              "FlurryBridge.logError(name, message, what)\n");
}

}  // namespace
