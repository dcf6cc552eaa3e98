// End callbacks, channel handles and their generations.

#include <thread>

#include "support_audio.h"

using namespace soundlib;
using namespace soundtest;

namespace {

// What was true at the moment an end callback ran. The handle goes stale afterwards, so tests
// compare `control` as a value, and the sound is reduced to whether one was still attached.
struct EndRecord {
    ChannelControl* control;
    std::thread::id thread;
    std::string where;
    void* userData;
    bool soundValid;
};

std::vector<EndRecord> g_ends;
// Label of the call a test is making right now. Each record copies it, which shows which call the
// callback ran inside.
std::string g_where;
// Optional extra action run by `recordEnd`, for tests that call back into the system from the
// callback.
std::function<void(Channel*)> g_onEnd;

Result recordEnd(ChannelControl* control, ControlType controlType, CallbackType type, void*, void*) {
    EXPECT_EQ(CONTROLTYPE_CHANNEL, controlType);
    EXPECT_EQ(CALLBACK_END, type);
    auto* channel = static_cast<Channel*>(control);
    void* user = nullptr;
    EXPECT_EQ(OK, control->getUserData(&user));
    Sound* sound = nullptr;
    EXPECT_EQ(OK, channel->getCurrentSound(&sound));
    // The record is stored before `g_onEnd` runs, so an end caused by that action lands after the
    // one that triggered it.
    g_ends.push_back({control, std::this_thread::get_id(), g_where, user, sound != nullptr});
    if (g_onEnd) g_onEnd(channel);
    return OK;
}

class Callbacks : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // The globals outlive each fixture, so they are cleared before every test.
        g_ends.clear();
        g_where.clear();
        g_onEnd = nullptr;
        writeClip(dir.file("short.wav"), constant(0.1, 0.25f));  // 2205 frames
        writeClip(dir.file("long.wav"), constant(0.3, 0.25f));
    }
    void TearDown() override {
        // Cleared before the base class releases the system, since releasing ends channels that
        // still play and runs their callbacks. A leftover lambda could then use locals of a test
        // body that has already returned.
        g_onEnd = nullptr;
        SoundTest::TearDown();
    }
    void updateAt(const char* where) {
        // The label is set only during the update, so a callback run at any other time records an
        // empty or different label.
        g_where = where;
        update();
        g_where.clear();
    }
    Channel* playWithCallback(Sound* sound, void* user) {
        Channel* c = play(sound);
        EXPECT_EQ(OK, c->setCallback(recordEnd));
        EXPECT_EQ(OK, c->setUserData(user));
        return c;
    }
    // Only the addresses matter: they serve as user data that tells the channels apart.
    int tagA = 1, tagB = 2, tagC = 3;
};

TEST_F(Callbacks, NaturalEndRunsOnceInsideUpdateOnTheMainThread) {
    Sound* s = open(dir.file("short.wav"));
    Channel* c = playWithCallback(s, &tagA);
    // Halfway through the 100 ms clip, so this update has nothing to report.
    mix(50);
    updateAt("update-early");
    EXPECT_TRUE(g_ends.empty());
    mix(100);  // the end is only marked by the mixer
    EXPECT_TRUE(g_ends.empty());
    bool playing = false;
    // The clip ran out at 100 ms and 150 ms are mixed, yet the handle stays valid until an update
    // has delivered the end.
    EXPECT_EQ(OK, c->isPlaying(&playing));
    updateAt("update");
    ASSERT_EQ(1u, g_ends.size());
    EXPECT_EQ(static_cast<ChannelControl*>(c), g_ends[0].control);
    EXPECT_EQ(std::this_thread::get_id(), g_ends[0].thread);
    EXPECT_EQ("update", g_ends[0].where);
    EXPECT_EQ(&tagA, g_ends[0].userData);
    EXPECT_TRUE(g_ends[0].soundValid);
    // After the callback the handle is stale.
    EXPECT_EQ(ERR_INVALID_HANDLE, c->isPlaying(&playing));
    EXPECT_FALSE(playing);
    // A later update must not deliver the same end again.
    mix(100);
    updateAt("update-late");
    EXPECT_EQ(1u, g_ends.size());
}

TEST_F(Callbacks, StopRunsTheCallbackSynchronouslyOnce) {
    Sound* s = open(dir.file("long.wav"));
    Channel* c = playWithCallback(s, &tagA);
    mix(20);
    // No update runs here, so the label "stop" in the record proves that the callback ran inside
    // `stop()`.
    g_where = "stop";
    EXPECT_EQ(OK, c->stop());
    g_where.clear();
    ASSERT_EQ(1u, g_ends.size());
    EXPECT_EQ("stop", g_ends[0].where);
    EXPECT_EQ(&tagA, g_ends[0].userData);
    EXPECT_EQ(ERR_INVALID_HANDLE, c->stop());
    // Goes well past the clip's natural end at 300 ms, which must not bring a second report.
    mix(500);
    updateAt("update");
    EXPECT_EQ(1u, g_ends.size());
}

TEST_F(Callbacks, StopFromInsideItsOwnCallbackDoesNothing) {
    Sound* s = open(dir.file("short.wav"));
    Channel* c = playWithCallback(s, &tagA);
    // During the callback the handle is still valid, so `stop()` returns OK; it must not start
    // another callback, which the count of 1 checks.
    g_onEnd = [](Channel* self) { EXPECT_EQ(OK, self->stop()); };
    mix(200);
    updateAt("update");
    EXPECT_EQ(1u, g_ends.size());
    g_onEnd = nullptr;
    EXPECT_EQ(ERR_INVALID_HANDLE, c->stop());
}

TEST_F(Callbacks, CallbackMayStopOtherChannelsAndPlayNewSounds) {
    Sound* s = open(dir.file("short.wav"));
    Sound* l = open(dir.file("long.wav"));
    Channel* first = playWithCallback(s, &tagA);
    Channel* other = playWithCallback(l, &tagB);
    Channel* fresh = nullptr;
    g_onEnd = [&](Channel* self) {
        // `recordEnd` calls this for `other` too once it is stopped below; without the check the
        // action would repeat itself.
        if (self != first) return;
        g_where = "nested-stop";
        EXPECT_EQ(OK, other->stop());
        g_where = "update";
        fresh = play(l);
    };
    // Past the short clip's 100 ms but before the long one's 300 ms, so `other` still plays and
    // only the nested stop can end it.
    mix(150);
    updateAt("update");
    ASSERT_EQ(2u, g_ends.size());
    EXPECT_EQ(&tagA, g_ends[0].userData);
    EXPECT_EQ(&tagB, g_ends[1].userData);
    EXPECT_EQ("nested-stop", g_ends[1].where);
    ASSERT_NE(nullptr, fresh);
    bool playing = false;
    EXPECT_EQ(OK, fresh->isPlaying(&playing));
    EXPECT_TRUE(playing);
}

TEST_F(Callbacks, EndsAreReportedByEndTimeThenCreation) {
    writeClip(dir.file("tiny.wav"), constant(0.05, 0.25f));
    Sound* s = open(dir.file("short.wav"));
    Sound* t = open(dir.file("tiny.wav"));
    playWithCallback(s, &tagA);  // ends at 100 ms
    playWithCallback(s, &tagB);  // same end time, created later
    playWithCallback(t, &tagC);  // ends first
    // All three end within one mix, so a single update has to put them in order: C at 50 ms, then
    // A and B at 100 ms in the order they were played.
    mix(300);
    updateAt("update");
    ASSERT_EQ(3u, g_ends.size());
    EXPECT_EQ(&tagC, g_ends[0].userData);
    EXPECT_EQ(&tagA, g_ends[1].userData);
    EXPECT_EQ(&tagB, g_ends[2].userData);
}

TEST_F(Callbacks, StaleHandleDoesNothing) {
    Sound* s = open(dir.file("long.wav"));
    Channel* old = play(s);
    ASSERT_EQ(OK, old->stop());
    // The slot is reused by the next channel with a new generation.
    Channel* next = play(s);
    ASSERT_NE(old, next);
    float v = -1;
    EXPECT_EQ(ERR_INVALID_HANDLE, old->setVolume(0.1f));
    EXPECT_EQ(ERR_INVALID_HANDLE, old->setPaused(true));
    EXPECT_EQ(ERR_INVALID_HANDLE, old->setPosition(10, TIMEUNIT_MS));
    // Starts non-null so that the check below shows the refused call cleared it.
    void* user = &tagA;
    EXPECT_EQ(ERR_INVALID_HANDLE, old->getUserData(&user));
    EXPECT_EQ(nullptr, user);
    EXPECT_EQ(ERR_INVALID_HANDLE, old->stop());
    // The refused calls must not leak through to the new channel: its volume is still 1, not 0.1,
    // and it is neither paused nor stopped.
    EXPECT_EQ(OK, next->getVolume(&v));
    EXPECT_FLOAT_EQ(1.0f, v);
    bool paused = true;
    EXPECT_EQ(OK, next->getPaused(&paused));
    EXPECT_FALSE(paused);
    bool playing = false;
    EXPECT_EQ(OK, next->isPlaying(&playing));
    EXPECT_TRUE(playing);
    // A made-up handle is refused too.
    auto* bogus = reinterpret_cast<Channel*>(uintptr_t(0x7777000000000001ull));
    EXPECT_EQ(ERR_INVALID_HANDLE, bogus->setVolume(0.5f));
}

TEST_F(Callbacks, ReleasingASoundStopsItsChannelsWithTheirCallbacks) {
    Sound* s = open(dir.file("long.wav"));
    playWithCallback(s, &tagA);
    playWithCallback(s, &tagB);
    g_where = "release";
    EXPECT_EQ(OK, s->release());
    ASSERT_EQ(2u, g_ends.size());
    EXPECT_EQ("release", g_ends[0].where);
    OpenState st;
    // The released sound behaves as a stale handle as well: calls on it return an error.
    EXPECT_EQ(ERR_INVALID_HANDLE, s->getOpenState(&st, nullptr, nullptr, nullptr));
    Channel* c = nullptr;
    EXPECT_EQ(ERR_INVALID_HANDLE, system->playSound(s, nullptr, false, &c));
    EXPECT_EQ(nullptr, c);
}

TEST_F(Callbacks, ReplayingAStreamStopsItsOldChannelFirst) {
    Sound* s = open(dir.file("long.wav"), MODE_LOOP_OFF, true);
    Channel* first = playWithCallback(s, &tagA);
    mix(50);
    g_where = "replay";
    // A stream feeds one channel at a time, so playing it again ends the first channel, and its
    // callback runs inside this call.
    Channel* second = play(s);
    g_where.clear();
    ASSERT_EQ(1u, g_ends.size());
    EXPECT_EQ("replay", g_ends[0].where);
    bool playing = true;
    EXPECT_EQ(ERR_INVALID_HANDLE, first->isPlaying(&playing));
    // Starts at 99 so that the 0 must come from the call: the new channel begins at the start, not
    // at the 50 ms the old one had reached.
    unsigned pos = 99;
    EXPECT_EQ(OK, second->getPosition(&pos, TIMEUNIT_MS));
    EXPECT_EQ(0u, pos);
}

TEST_F(Callbacks, ReleasingTheSystemStopsEveryChannel) {
    Sound* s = open(dir.file("long.wav"));
    playWithCallback(s, &tagA);
    playWithCallback(s, &tagB);
    // Both channels are still playing, so their callbacks run inside the release. The records are
    // copies and can be read once the system is gone.
    stopSystem();
    EXPECT_EQ(2u, g_ends.size());
}

TEST_F(Callbacks, UpdateOffTheMainThreadIsRefused) {
#ifdef NDEBUG
    Sound* s = open(dir.file("short.wav"));
    playWithCallback(s, &tagA);
    mix(200);
    Result r = OK;
    // Joined at once, so `r` is written before it is read and the two threads never use the system
    // together.
    std::thread([&] { r = studio->update(); }).join();
    EXPECT_EQ(ERR_INVALID_PARAM, r);
    EXPECT_TRUE(g_ends.empty());
    // The refused update left the end pending, and the next one on the main thread delivers it.
    updateAt("update");
    EXPECT_EQ(1u, g_ends.size());
#else
    GTEST_SKIP() << "asserted in debug builds";
#endif
}

}  // namespace
