// The FMOD back-end and its manager on the sound library (manual clock).

#include <algorithm>
#include <cmath>
#include <fstream>

#include "FMODAudioManager.h"
#include "FMODEngine.h"
#include "SoundsController.h"
#include "engine/FileUtils.h"
#include "engine/Settings.h"
#include "support_sound.h"

using namespace soundtest;
using vq::FMODAudioManager;
using vq::SoundEngine::FMODEngine;

namespace {

// Drives the FMOD back-end through FMODEngine for play calls and FMODAudioManager for its
// bookkeeping, on a sound library that moves on only when a test steps or mixes it. An effect
// request returns an id at once, the sound loads over one or more updates, and a later update
// starts a channel whose userData carries that id. Tests therefore call step() between a request
// and a look at channels(), and read hasRecord(), pendingCount() and groupCount() for requests
// that have no channel yet. The fixture writes three sounds of 0.1, 0.5 and 2 seconds, and the
// step counts below are worked out from those lengths at 60 frames a second.
class FmodEngine : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        writeSound(asset("vqsounds/click.wav"), 0.1);
        writeSound(asset("sounds/loop.wav"), 0.5, 0.1f);
        writeSound(asset("sounds/long.wav"), 2.0, 0.1f);
    }
    FMODEngine* fmod() { return FMODEngine::getInstance(); }
    FMODAudioManager* manager() { return FMODAudioManager::getInstance(); }
    std::vector<std::string> ends;
    // The name is copied into the callback, which may run many frames later. The callback also
    // holds the fixture pointer, so it must not outlive the test.
    std::function<void()> endOf(const std::string& name) {
        return [this, name] { ends.push_back(name); };
    }
};

TEST_F(FmodEngine, SetsUpTheLibraryInItsOrder) {
    // This call alone brings the library up, so it has to come before the log is read.
    manager();
    const auto log = soundlib::testing::callLog();
    const std::vector<std::string> expected = {
        "Debug_Initialize(4, 0,",
        "Studio::System::create(0x00010906) = 0",
        "Studio::System::getLowLevelSystem() = 0",
        "Studio::System::initialize(32, 0, 0,",
        "System::setSoftwareFormat(22050, 3, 0) = 7",
        "System::setStreamBufferSize(524288, 8) = 0",
        "System::setOutput(15) = 7",
        "System::setDSPBufferSize(2048, 4) = 7",
    };
    // An assert, because the loop below indexes log by the length of expected. Further entries
    // after these are allowed.
    ASSERT_GE(log.size(), expected.size());
    // rfind with position 0 matches only at the start of the entry, so arguments after the listed
    // prefix may vary. The entries with result 7 are followed by more calls, which shows that
    // start-up carries on past them.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(0u, log[i].rfind(expected[i], 0)) << log[i];
}

// Plain and synchronised effects draw from one counter. The missing file gives -1 and the next
// request still gets 2, not 3. Expecting 1 first relies on each test starting with a fresh
// manager.
TEST_F(FmodEngine, IdsCountUpAndAFailureUsesNone) {
    EXPECT_EQ(1, fmod()->playEffect("vqsounds/click.wav", false, 1.0f));
    EXPECT_EQ(-1, fmod()->playEffect("vqsounds/missing.wav", false, 1.0f));
    EXPECT_EQ(2, fmod()->playEffect("vqsounds/click.wav", false, 1.0f));
    EXPECT_EQ(3, fmod()->playEffectSync("sounds/loop.wav", true, 1.0f));
}

TEST_F(FmodEngine, EffectStartsInTheFirstUpdateAfterLoadingWithItsSettings) {
    engine::Settings::getInstance()->setFloatForKey("EffectsVolume", 0.5f);
    // The arguments after the name are loop, pitch, pan and gain. The channel volume is gain times
    // master, here 0.8 * 0.5 = 0.4.
    const int id = fmod()->playEffect(std::string("sounds/loop.wav"), true, 1.5f, -0.5f, 0.8f);
    // Even with no load delay set, the request itself opens no channel; that is left to the
    // update.
    EXPECT_TRUE(channels().empty());
    step();
    auto c = channelOf("sounds/loop.wav");
    EXPECT_FLOAT_EQ(0.4f, c.volume);
    EXPECT_FLOAT_EQ(1.5f, c.pitch);
    EXPECT_FLOAT_EQ(-0.5f, c.pan);
    // The id is stored as a pointer-sized integer, hence the cast through intptr_t before
    // narrowing to int.
    EXPECT_EQ(id, int(reinterpret_cast<intptr_t>(c.userData)));
    EXPECT_EQ("file:///android_asset/sounds/loop.wav", c.soundName);
    EXPECT_EQ(soundlib::MODE_NONBLOCKING | soundlib::MODE_LOOP_NORMAL, c.mode);
}

TEST_F(FmodEngine, NaturalEndRunsTheCallbackInThatFramesUpdate) {
    fmod()->playEffect("vqsounds/click.wav", endOf("click"), 128, false, 1.0f);
    const int stopped = fmod()->playEffect("sounds/long.wav", endOf("long"), 0, false, 1.0f);
    step();
    ASSERT_EQ(2u, channels().size());
    // An explicit stop drops the end callback. The 200 frames stepped later are about 3.3 s, more
    // than the 2 s this sound lasts, so a late report would show up in ends.
    fmod()->stopEffect(unsigned(stopped));
    EXPECT_TRUE(ends.empty());
    step(5);  // 83 ms: not yet
    EXPECT_TRUE(ends.empty());
    step(2);  // the 100 ms sound ends in this mix and reports in the same frame's update
    ASSERT_EQ(1u, ends.size());
    EXPECT_EQ("click", ends[0]);
    // Click was the first request, so its id is 1. Its record must be gone once the callback has
    // run.
    EXPECT_FALSE(manager()->hasRecord(1));
    step(200);
    EXPECT_EQ(1u, ends.size());
    EXPECT_TRUE(channels().empty());
}

// The open takes three updates and the stop comes after one, so the request is cancelled while
// loading. Record and pending entry go at once, and ten more updates outlast the delay to show
// that nothing starts late.
TEST_F(FmodEngine, StoppingAPendingEffectMeansItNeverPlays) {
    soundlib::testing::setOpenDelayUpdates(3);
    const int id = fmod()->playEffect("vqsounds/click.wav", endOf("click"), 0, false, 1.0f);
    step();
    fmod()->stopEffect(unsigned(id));
    EXPECT_FALSE(manager()->hasRecord(id));
    EXPECT_EQ(0u, manager()->pendingCount());
    step(10);
    EXPECT_TRUE(channels().empty());
    EXPECT_TRUE(ends.empty());
}

TEST_F(FmodEngine, PitchAndVolumeApplyAtTheStartOrAtOnce) {
    soundlib::testing::setOpenDelayUpdates(2);
    const int id = fmod()->playEffect("sounds/loop.wav", true, 1.0f);
    // With no channel yet, both values are kept with the request and applied when it starts.
    fmod()->setPitch(id, 2.0f);
    fmod()->setEffectVolume(id, 0.3f);
    // Reads 0 although 0.3 has just been stored, because the getter reports a volume only for a
    // started effect.
    EXPECT_FLOAT_EQ(0.0f, fmod()->getEffectVolume(id));  // not started
    step(2);
    auto c = channelOf("sounds/loop.wav");
    EXPECT_FLOAT_EQ(2.0f, c.pitch);
    EXPECT_FLOAT_EQ(0.3f, c.volume);
    fmod()->setPitch(id, 0.5f);
    fmod()->setEffectVolume(id, 0.6f);
    // c is a copy taken earlier, so it has to be fetched again to see the new values.
    c = channelOf("sounds/loop.wav");
    EXPECT_FLOAT_EQ(0.5f, c.pitch);
    EXPECT_FLOAT_EQ(0.6f, c.volume);
}

TEST_F(FmodEngine, EffectVolumeReadsAndWritesOnOneScale) {
    fmod()->setEffectsVolume(0.5f, false);
    const int id = fmod()->playEffect("sounds/loop.wav", true, 0.8f);
    step();
    EXPECT_FLOAT_EQ(0.4f, channelOf("loop.wav").volume);
    // The getter returns the effect's own volume with the master taken out. If it returned the
    // channel's 0.4, writing that back would give 0.4 * 0.5 = 0.2, and a fade would sink a little
    // further at each step.
    EXPECT_FLOAT_EQ(0.8f, fmod()->getEffectVolume(id));
    // A fade step that writes back what it read changes nothing.
    fmod()->setEffectVolume(id, fmod()->getEffectVolume(id));
    EXPECT_FLOAT_EQ(0.4f, channelOf("loop.wav").volume);
    // A new master rescales playing effects to their own volume times the master.
    fmod()->setEffectsVolume(1.0f, false);
    EXPECT_FLOAT_EQ(0.8f, channelOf("loop.wav").volume);
}

TEST_F(FmodEngine, SynchronisedGroupStartsTogetherOnTheSameSampleFrame) {
    // Three loops of equal length with an impulse at their start, requested in different frames
    // so that they finish loading in different updates.
    for (const char* name : {"a", "b", "c"}) writeSound(asset(std::string("band/") + name + ".wav"), 0.5, 0.0f, {0});
    soundlib::testing::setOpenDelayUpdates(3);
    const int a = fmod()->playEffectSync("band/a.wav", true, 1.0f);
    // Arms the group while a is still loading. An armed group stays open to new members until it
    // starts, which is how b and c get in.
    fmod()->syncFlush();
    step();
    const int b = fmod()->playEffectSync("band/b.wav", true, 0.0f);  // joins the armed group, muted
    step();
    const int c = fmod()->playEffectSync("band/c.wav", true, 1.0f);
    // With a delay of three updates, a is ready at update 3, b at update 4 and c at update 5. This
    // brings the total to four, so the group must still hold back the two that are ready.
    step(2);  // a and b are loaded, c is not
    EXPECT_TRUE(channels().empty());
    step();
    const auto list = channels();
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(a, int(reinterpret_cast<intptr_t>(list[0].userData)));
    EXPECT_EQ(b, int(reinterpret_cast<intptr_t>(list[1].userData)));
    EXPECT_EQ(c, int(reinterpret_cast<intptr_t>(list[2].userData)));
    // Equal positions show that no member began an update ahead of the others.
    for (const auto& ch : list) EXPECT_DOUBLE_EQ(list[0].positionMs, ch.positionMs);
    // Raise the muted loop and check the impulses of all three coincide.
    fmod()->setEffectVolume(b, 1.0f);
    // The first mixed frame holds all three impulses at once (a loop one frame off would add only
    // part of its impulse there), and so does the first frame after the wrap.
    const auto out = mix(1000);
    const int rate = soundlib::testing::mixerRate();
    // Three impulses of 0.9 add up to 2.7. out is interleaved with two values per frame, so index
    // i * 2 below reads the first channel of frame i.
    EXPECT_NEAR(2.7, out[0], 1e-3);
    float atWrap = 0;
    // The loops last 0.5 s and wrap at frame rate / 2. The window of two frames either side allows
    // for a small shift, and two impulses alone would reach only 1.8, under the limit of 2.
    for (int i = rate / 2 - 2; i <= rate / 2 + 2; ++i) atWrap = std::max(atWrap, out[size_t(i) * 2]);
    EXPECT_GT(atWrap, 2.0f);
    // Between start and wrap there must be silence, as a loop that started late would put its
    // impulse here. The assert stops at the first bad frame instead of reporting thousands.
    for (int i = 3; i < rate / 2 - 3; ++i) ASSERT_LT(out[size_t(i) * 2], 0.05f) << i;
    EXPECT_FALSE(manager()->isArmed());
}

// A loaded member does not start by itself; the group needs syncFlush() and then an update.
// Starting uses up the flush, so a request made afterwards opens a new group that needs its own.
TEST_F(FmodEngine, GroupWaitsForItsFlushAndLaterRequestsWaitForTheNext) {
    fmod()->playEffectSync("sounds/loop.wav", true, 1.0f);
    step(3);
    EXPECT_TRUE(channels().empty());  // not flushed
    fmod()->syncFlush();
    step();
    EXPECT_EQ(1u, channels().size());
    fmod()->playEffectSync("vqsounds/click.wav", false, 1.0f);
    step(3);
    // The one channel is the loop from the first group, still playing; click is loaded but waits
    // in the new group.
    EXPECT_EQ(1u, channels().size());
    EXPECT_EQ(1u, manager()->groupCount());
    fmod()->syncFlush();
    step();
    EXPECT_EQ(2u, channels().size());
}

// One member is refused by the library and the other has contents that are not audio. Both get
// ids, since the open is still running when the call returns, and both must leave the group when
// the failure arrives. Otherwise the group would wait for them for good.
TEST_F(FmodEngine, AMemberThatFailsToOpenDoesNotBlockItsGroup) {
    soundlib::testing::failOpen("*broken.wav");
    writeSound(asset("band/broken.wav"), 0.5);
    {
        // The inner block closes the stream, so the bytes are on disk before the file is opened
        // for playing.
        std::ofstream corrupt(asset("band/corrupt.mp3"), std::ios::binary);
        corrupt << std::string(3000, '\x5a');
    }
    fmod()->playEffectSync("sounds/loop.wav", true, 1.0f);
    const int broken = fmod()->playEffectSync("band/broken.wav", true, 1.0f);
    const int corrupt = fmod()->playEffectSync("band/corrupt.mp3", true, 1.0f);
    fmod()->playEffectSync("sounds/long.wav", true, 1.0f);
    EXPECT_GT(broken, 0);  // a non-blocking open reports its failure later
    EXPECT_GT(corrupt, 0);
    fmod()->syncFlush();
    step(2);
    // The two channels are loop.wav and long.wav, the members that did open.
    EXPECT_EQ(2u, channels().size());
    EXPECT_FALSE(manager()->hasRecord(broken));
    EXPECT_FALSE(manager()->hasRecord(corrupt));
    EXPECT_EQ(0u, manager()->groupCount());
    EXPECT_FALSE(manager()->isArmed());
}

TEST_F(FmodEngine, FiltersBeforeAndAfterTheStart) {
    soundlib::testing::setOpenDelayUpdates(2);
    const int id = fmod()->playEffect("sounds/loop.wav", true, 1.0f);
    // Set before the channel exists, so the filter is kept with the effect and attached at its
    // start.
    fmod()->setSoundFilter(id, {vq::SoundEngine::FILTER_LOWPASS, 500.0, 0.0, 0.0});
    step(2);
    auto c = channelOf("loop.wav");
    ASSERT_EQ(1u, c.dsps.size());
    EXPECT_EQ(soundlib::DSP_TYPE_LOWPASS, c.dsps[0].type);
    EXPECT_FLOAT_EQ(500.f, c.dsps[0].params[0]);
    fmod()->setSoundFilter(id, {vq::SoundEngine::FILTER_ECHO, 120.0, 30.0, 0.0});
    // Kinds without a DSP and kinds outside the table add nothing (and do not throw).
    fmod()->setSoundFilter(id, {3, 1.0, 1.0, 0.0});
    fmod()->setSoundFilter(id, {42, 1.0, 1.0, 0.0});
    fmod()->setSoundFilter(id, {-1, 1.0, 1.0, 0.0});
    c = channelOf("loop.wav");
    ASSERT_EQ(2u, c.dsps.size());
    // A new DSP goes in at index 0, which moves the lowpass to index 1. The filter's values reach
    // the DSP parameters in the order they are given.
    EXPECT_EQ(soundlib::DSP_TYPE_ECHO, c.dsps[0].type);
    EXPECT_FLOAT_EQ(120.f, c.dsps[0].params[0]);
    EXPECT_FLOAT_EQ(30.f, c.dsps[0].params[1]);
    // Only the echo comes off here. The lowpass that was set before the start stays attached.
    fmod()->removeAllFilters(id);
    c = channelOf("loop.wav");
    ASSERT_EQ(1u, c.dsps.size());
    EXPECT_EQ(soundlib::DSP_TYPE_LOWPASS, c.dsps[0].type);
}

// Covers the three states an effect can be in when everything is stopped: playing, pending and
// waiting in an unflushed group. None may report an end, and the music channel must be left alone
// by both the pause and the stop.
TEST_F(FmodEngine, StopAllEffectsStopsEveryEffectButNotTheMusic) {
    fmod()->playBackgroundMusic("sounds/long.wav", true);
    for (int i = 0; i < 4; ++i) fmod()->playEffect("sounds/loop.wav", endOf("loop"), 0, true, 1.0f);
    step();
    fmod()->playEffect("vqsounds/click.wav", false, 1.0f);      // pending
    fmod()->playEffectSync("vqsounds/click.wav", false, 1.0f);  // grouped
    fmod()->pauseAllEffects();
    EXPECT_FALSE(channelOf("long.wav").paused);
    fmod()->stopAllEffects();
    EXPECT_TRUE(ends.empty());
    const auto list = channels();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("file:///android_asset/sounds/long.wav", list[0].soundName);
    EXPECT_EQ(0u, manager()->pendingCount());
    EXPECT_EQ(0u, manager()->groupCount());
    EXPECT_TRUE(fmod()->isBackgroundMusicPlaying());
    // Gives the pending and grouped requests time to appear if either had survived the stop.
    step(5);
    EXPECT_EQ(1u, channels().size());
}

TEST_F(FmodEngine, MusicReplacementStopsTheOldMusicWithoutItsEndCallback) {
    EXPECT_FALSE(fmod()->isBackgroundMusicPlaying());
    std::vector<std::string> musicEnds;
    manager()->playBackgroundMusic("sounds/long.wav", false, [&] { musicEnds.push_back("long"); });
    // Music has its channel as soon as the call returns; unlike effects it needs no update first.
    EXPECT_TRUE(fmod()->isBackgroundMusicPlaying());
    manager()->setBackgroundMusicVolume(0.7f);
    EXPECT_FLOAT_EQ(0.7f, channelOf("long.wav").volume);
    manager()->playBackgroundMusic("vqsounds/click.wav", false, [&] { musicEnds.push_back("click"); });
    const auto list = channels();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ("file:///android_asset/vqsounds/click.wav", list[0].soundName);
    // Ten frames are about 167 ms, enough for the 100 ms click to end by itself and report.
    step(10);
    ASSERT_EQ(1u, musicEnds.size());
    EXPECT_EQ("click", musicEnds[0]);  // the new record survived the old music's end
    EXPECT_FALSE(fmod()->isBackgroundMusicPlaying());
    fmod()->playBackgroundMusic("sounds/missing.wav", true);
    EXPECT_FALSE(fmod()->isBackgroundMusicPlaying());
}

TEST_F(FmodEngine, StopBackgroundMusicRunsNoEndCallback) {
    bool ended = false;
    fmod()->playBackgroundMusicWithCallback("vqsounds/click.wav", [&] { ended = true; }, false, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, channelOf("click.wav").volume);
    fmod()->pauseBackgroundMusic();
    EXPECT_TRUE(channelOf("click.wav").paused);
    fmod()->resumeBackgroundMusic();
    fmod()->stopBackgroundMusic();
    // A third of a second, well past the 0.1 s the sound would have lasted.
    step(20);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(channels().empty());
}

TEST_F(FmodEngine, BackgroundAndForeground) {
    fmod()->playBackgroundMusic("sounds/long.wav", true);
    const int a = fmod()->playEffect("sounds/loop.wav", true, 1.0f);
    const int b = fmod()->playEffect("sounds/long.wav", true, 1.0f);
    step();
    // Paused by its own call before the switch, so coming to the foreground must leave it paused
    // while the music and the other effect run on.
    fmod()->pauseEffect(b);
    const int64_t before = soundlib::testing::mixedFrames();
    manager()->enteredBackground();
    for (const auto& c : channels()) EXPECT_TRUE(c.paused);
    step(10);
    EXPECT_EQ(before, soundlib::testing::mixedFrames());  // mixer suspended
    manager()->enteringForeground();
    step();
    EXPECT_GT(soundlib::testing::mixedFrames(), before);
    for (const auto& c : channels()) {
        const int id = int(reinterpret_cast<intptr_t>(c.userData));
        EXPECT_EQ(id == b, c.paused) << id;
    }
    (void)a;
}

TEST_F(FmodEngine, PathsGoThroughTheSearchPaths) {
    writeSound(asset("SD/vqsounds/only-sd.wav"), 0.2);
    writeSound(writable("downloads/extra.wav"), 0.2);
    // The relative entry SD is looked up among the assets and gets its separator added. A hit
    // there is opened with the android_asset prefix, while one in the writable folder is opened by
    // its plain path.
    engine::FileUtils::getInstance()->setSearchPaths({writable("downloads/"), "SD"});
    fmod()->playEffect("vqsounds/only-sd.wav", false, 1.0f);
    fmod()->playEffect("extra.wav", false, 1.0f);
    step();
    EXPECT_TRUE(hasChannel("file:///android_asset/SD/vqsounds/only-sd.wav"));
    EXPECT_EQ(writable("downloads/extra.wav"), channelOf("extra.wav").soundName);
}

TEST_F(FmodEngine, CurrentTimeSeeksStartedEffectsOnly) {
    soundlib::testing::setOpenDelayUpdates(2);
    const int id = fmod()->playEffect("sounds/long.wav", false, 1.0f);
    // Unlike pitch and volume, a position set before the start is not kept, so the effect begins
    // at 0.
    fmod()->setCurrentTime(id, 500);
    step(2);
    EXPECT_NEAR(0.0, channelOf("long.wav").positionMs, 1.0);
    fmod()->setCurrentTime(id, 1250.7f);
    // The time is cut to whole milliseconds: 1250.7 becomes 1250, and the tolerance of 0.1 would
    // reject both 1250.7 and 1251.
    EXPECT_NEAR(1250.0, channelOf("long.wav").positionMs, 0.1);
    // A negative time is taken as 0.
    fmod()->setCurrentTime(id, -20.f);
    EXPECT_NEAR(0.0, channelOf("long.wav").positionMs, 0.1);
}

TEST_F(FmodEngine, LengthAndReversePlay) {
    // The length is in milliseconds, and a file that cannot be found gives 0.
    EXPECT_FLOAT_EQ(2000.f, fmod()->getLength("sounds/long.wav"));
    EXPECT_FLOAT_EQ(0.f, fmod()->getLength("sounds/missing.wav"));
    writeSound(asset("sounds/ramp.wav"), 0.1, 0.5f);
    bool ended = false;
    const int id = fmod()->playReverse("sounds/ramp.wav", [&] { ended = true; });
    EXPECT_GT(id, 0);
    auto c = channelOf("ramp.wav");
    // Reverse play starts inside the call, one millisecond before the end of the 100 ms sound. It
    // then needs about 99 ms to reach 0, so it is still running after 5 frames (83 ms) and done
    // after 7 (117 ms).
    EXPECT_NEAR(99.0, c.positionMs, 0.1);
    step(5);
    EXPECT_FALSE(ended);
    step(2);
    EXPECT_TRUE(ended);
    EXPECT_EQ(-1, fmod()->playReverse("sounds/missing.wav", nullptr));
}

TEST_F(FmodEngine, CallbacksQueuedWhileCallbacksRunWaitForTheNextUpdate) {
    int second = 0;
    fmod()->playEffect("vqsounds/click.wav",
                       [&] {
                           ends.push_back("first");
                           fmod()->playEffect("vqsounds/click.wav", [&] { ++second; }, 0, false, 1.0f);
                       },
                       0, false, 1.0f);
    step(8);
    ASSERT_EQ(1u, ends.size());
    EXPECT_EQ(0, second);  // requested inside the callback: starts in the next update
    step(10);
    EXPECT_EQ(1, second);
}

TEST_F(FmodEngine, StoredMasterVolumeIsAppliedAtStart) {
    // Both values are stored before the manager is created, so that it finds them when it starts
    // up.
    engine::Settings::getInstance()->setFloatForKey("EffectsVolume", 0.25f);
    engine::Settings::getInstance()->setFloatForKey("BackgroundMusicVolume", 0.5f);
    manager();
    EXPECT_FLOAT_EQ(0.25f, manager()->getEffectsVolume());
    fmod()->playBackgroundMusic("sounds/long.wav", true);
    EXPECT_FLOAT_EQ(0.5f, channelOf("long.wav").volume);
    // Start-up re-applies the stored value through the facade.
    auto* controller = vq::SoundsController::shared();
    // The controller is shared beyond this test, so its engine is remembered and put back at the
    // end.
    auto* previous = controller->getAudioEngine();
    controller->setAudioEngine(fmod());
    controller->setEffectsVolume(controller->getEffectsVolume(), true);
    fmod()->playEffect("sounds/loop.wav", true, 1.0f);
    step();
    EXPECT_FLOAT_EQ(0.25f, channelOf("loop.wav").volume);
    // Music is playing at this point, yet with this engine the controller has no music id to give.
    EXPECT_EQ(-1, controller->getMusicId());
    controller->uncacheAllExcept(3);
    controller->setAudioEngine(previous);
}

// No sound has been requested, so 77 was never given out. The setters must ignore it and the
// getter gives 0. The bank calls are accepted too, and playBankEffect returns 0 rather than -1.
TEST_F(FmodEngine, UnknownIdsDoNothing) {
    fmod()->stopEffect(77);
    fmod()->pauseEffect(77);
    fmod()->resumeEffect(77);
    fmod()->setEffectVolume(77, 1);
    fmod()->setPitch(77, 2);
    fmod()->setCurrentTime(77, 10);
    fmod()->setSoundFilter(77, {0, 500, 0, 0});
    fmod()->removeAllFilters(77);
    EXPECT_FLOAT_EQ(0.f, fmod()->getEffectVolume(77));
    EXPECT_EQ(0, fmod()->playBankEffect("event:/x"));
    fmod()->loadBank("x.bank");
    fmod()->clearBanks();
}

}  // namespace
