// The sound controller facade: forwarding, defaults of the interface, master volumes.

#include "AudioPlayers.h"
#include "SimpleEngine.h"
#include "SoundsController.h"
#include "engine/Settings.h"
#include "support_sound.h"

using namespace soundtest;
using vq::SoundsController;
using vq::SoundEngine::Abstract_SoundEngine;
using vq::SoundEngine::EndCallback;
using vq::SoundEngine::SoundFilter;

namespace {

// Records each call as "slot:arguments". Slots it does not override keep the interface defaults.
class RecordingEngine : public Abstract_SoundEngine {
public:
    std::vector<std::string> calls;
    void log(const std::string& s) { calls.push_back(s); }
    // to_string() writes six decimals and the first four characters are kept: 0.5 becomes "0.50",
    // -1 becomes "-1.0" and 250 becomes "250.".
    static std::string f(float v) { return std::to_string(v).substr(0, 4); }

    using Abstract_SoundEngine::playEffect;
    int playEffect(const char* file, bool loop, float volume) override {
        log("2:" + std::string(file) + "," + std::to_string(loop) + "," + f(volume));
        // Each overload returns its own number, so a test can tell from the result which one was
        // reached.
        return 11;
    }
    int playEffect(const char* file, EndCallback cb, int tag, bool loop, float volume) override {
        // The callback itself cannot be compared, so the log only says whether there was one: 1 or
        // 0.
        log("3:" + std::string(file) + "," + std::to_string(bool(cb)) + "," + std::to_string(tag) + "," +
            std::to_string(loop) + "," + f(volume));
        return 12;
    }
    void stopEffect(unsigned int id) override { log("4:" + std::to_string(id)); }
    void pauseEffect(int id) override { log("5:" + std::to_string(id)); }
    void resumeEffect(int id) override { log("6:" + std::to_string(id)); }
    float getEffectVolume(int id) override {
        log("7:" + std::to_string(id));
        return 0.25f;
    }
    void setEffectVolume(int id, float v) override { log("8:" + std::to_string(id) + "," + f(v)); }
    void stopAllEffects() override { log("9"); }
    void pauseAllEffects() override { log("10"); }
    void resumeAllEffects() override { log("11"); }
    void playBackgroundMusic(const char* file, bool loop) override {
        log("12:" + std::string(file) + "," + std::to_string(loop));
    }
    void stopBackgroundMusic() override { log("13"); }
    void pauseBackgroundMusic() override { log("14"); }
    void resumeBackgroundMusic() override { log("15"); }
    bool isBackgroundMusicPlaying() override {
        log("16");
        return true;
    }
    // The public setter belongs to the base class, which calls this hook to apply the volume. The
    // settings are read here, inside the hook, to catch the state at that very moment.
    void doSetEffectsVolume(float v) override {
        // The stored value is written and flushed before the back-end applies it.
        storedWhenApplied = engine::Settings::getInstance()->getFloatForKey("EffectsVolume", -1.0f);
        dirtyWhenApplied = engine::Settings::getInstance()->isDirty();
        log("28:" + f(v));
    }
    void doSetBackgroundMusicVolume(float v) override { log("29:" + f(v)); }
    void loadBank(const char* name) override { log("32:" + std::string(name)); }
    void clearBanks() override { log("33"); }
    int playBankEffect(const char* name) override {
        log("34:" + std::string(name));
        return 5;
    }
    // This and the flag below start with values the test does not expect, so its checks fail if
    // the hook never runs.
    float storedWhenApplied = 0;
    bool dirtyWhenApplied = true;
};

// The full set of optional slots, to check the facade reaches each one.
class FullEngine : public RecordingEngine {
public:
    using RecordingEngine::playEffect;
    int getMusicId() override { log("17"); return 4; }
    void playBackgroundMusicWithCallback(const char* file, EndCallback cb, bool loop, float volume) override {
        log("18:" + std::string(file) + "," + std::to_string(bool(cb)) + "," + std::to_string(loop) + "," + f(volume));
    }
    int playEffect(const std::string& file, bool loop, float pitch, float pan, float volume) override {
        log("19:" + file + "," + std::to_string(loop) + "," + f(pitch) + "," + f(pan) + "," + f(volume));
        return 19;
    }
    void setPitch(int id, float p) override { log("20:" + std::to_string(id) + "," + f(p)); }
    void setCurrentTime(int id, float ms) override { log("21:" + std::to_string(id) + "," + f(ms)); }
    // Only the filter's type is logged; its other values are not checked.
    void setSoundFilter(int id, SoundFilter s) override { log("22:" + std::to_string(id) + "," + std::to_string(s.type)); }
    void removeAllFilters(int id) override { log("23:" + std::to_string(id)); }
    void uncacheAllExcept(int id) override { log("24:" + std::to_string(id)); }
    int playEffectSync(const char* file, bool loop, float volume) override {
        log("25:" + std::string(file) + "," + std::to_string(loop) + "," + f(volume));
        return 25;
    }
    // The callback is ignored, so this line has no field for it, unlike slot 3.
    int playEffectSync(const char* file, EndCallback, int tag, bool loop, float volume) override {
        log("26:" + std::string(file) + "," + std::to_string(tag) + "," + std::to_string(loop) + "," + f(volume));
        return 26;
    }
    void syncFlush() override { log("27"); }
    float getLength(const char* file) override { log("30:" + std::string(file)); return 1.5f; }
    int playReverse(const char* file, EndCallback) override { log("31:" + std::string(file)); return 31; }
};

// The controller takes a plain function pointer, which cannot capture anything, so the audio type
// has to be a global that tests change directly.
int g_audioType = 3;
int audioType() { return g_audioType; }

// The controller is shared by all tests, so the fixture remembers its back-end and puts it back
// after tests that install a recorder of their own.
class Controller : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        // Bank calls pass only at type 3, so each test starts there and lowers it when it needs
        // to.
        g_audioType = 3;
        SoundsController::setAudioTypeReader(&audioType);
        // Read after the base SetUp has prepared the library and the folders, in case this is the
        // first use of the controller.
        previous = ctl()->getAudioEngine();
    }
    void TearDown() override {
        // Undone in reverse order: the controller has its own back-end again before the base class
        // takes the sound library down.
        ctl()->setAudioEngine(previous);
        SoundsController::setAudioTypeReader(nullptr);
        SoundFixture::TearDown();
    }
    SoundsController* ctl() { return SoundsController::shared(); }
    Abstract_SoundEngine* previous = nullptr;
};

TEST_F(Controller, ForwardsEveryOperationToItsSlot) {
    FullEngine engine;
    ctl()->setAudioEngine(&engine);
    // Each case must cause exactly one logged call. Arguments left out show the facade's defaults:
    // volume is 1.00, background music loops, but music with a callback does not, and
    // playWithCallback passes tag 0.
    struct Case {
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {[&] { EXPECT_EQ(11, ctl()->playEffect("a.mp3", true)); }, "2:a.mp3,1,1.00"},
        {[&] { EXPECT_EQ(11, SoundsController::playEffect("a.mp3", false, 0.5f)); }, "2:a.mp3,0,0.50"},
        {[&] { EXPECT_EQ(12, ctl()->playEffect("a.mp3", [] {}, 128, false)); }, "3:a.mp3,1,128,0,1.00"},
        {[&] { EXPECT_EQ(12, ctl()->playWithCallback("a.mp3", [] {}, true, 0.3f)); }, "3:a.mp3,1,0,1,0.30"},
        {[&] { EXPECT_EQ(19, ctl()->playEffect(std::string("a.mp3"), true, 2.0f, -1.0f, 0.5f)); },
         "19:a.mp3,1,2.00,-1.0,0.50"},
        {[&] { EXPECT_EQ(25, ctl()->playEffectSync("a.mp3", true, 0.0f)); }, "25:a.mp3,1,0.00"},
        {[&] { EXPECT_EQ(26, ctl()->playEffectSync("a.mp3", [] {}, 7, true, 1.0f)); }, "26:a.mp3,7,1,1.00"},
        {[&] { ctl()->syncFlush(); }, "27"},
        {[&] { ctl()->stopEffect(3); }, "4:3"},
        {[&] { ctl()->pauseEffect(3); }, "5:3"},
        {[&] { ctl()->resumeEffect(3); }, "6:3"},
        {[&] { EXPECT_FLOAT_EQ(0.25f, ctl()->getEffectVolume(3)); }, "7:3"},
        {[&] { ctl()->setEffectVolume(3, 0.5f); }, "8:3,0.50"},
        {[&] { ctl()->stopAllEffects(); }, "9"},
        {[&] { ctl()->pauseAllEffects(); }, "10"},
        {[&] { ctl()->resumeAllEffects(); }, "11"},
        {[&] { ctl()->playBackgroundMusic("m.mp3", false); }, "12:m.mp3,0"},
        {[&] { ctl()->playBackgroundMusic("m.mp3"); }, "12:m.mp3,1"},
        {[&] { ctl()->stopBackgroundMusic(); }, "13"},
        {[&] { ctl()->pauseBackgroundMusic(); }, "14"},
        {[&] { ctl()->resumeBackgroundMusic(); }, "15"},
        {[&] { EXPECT_TRUE(ctl()->isBackgroundMusicPlaying()); }, "16"},
        {[&] { EXPECT_EQ(4, ctl()->getMusicId()); }, "17"},
        {[&] { ctl()->playBackgroundMusicWithCallback("m.mp3", [] {}); }, "18:m.mp3,1,0,1.00"},
        {[&] { ctl()->setPitch(3, 1.5f); }, "20:3,1.50"},
        {[&] { ctl()->setCurrentTime(3, 250.f); }, "21:3,250."},
        {[&] { ctl()->setSoundFilter(3, {8, 1, 2, 3}); }, "22:3,8"},
        {[&] { ctl()->removeAllFilters(3); }, "23:3"},
        {[&] { ctl()->uncacheAllExcept(3); }, "24:3"},
        {[&] { EXPECT_FLOAT_EQ(1.5f, ctl()->getLength("a.mp3")); }, "30:a.mp3"},
        {[&] { EXPECT_EQ(31, ctl()->playReverse("a.mp3", nullptr)); }, "31:a.mp3"},
        {[&] { ctl()->loadBank("b"); }, "32:b"},
        {[&] { ctl()->clearBanks(); }, "33"},
        {[&] { EXPECT_EQ(5, ctl()->playBankEffect("e")); }, "34:e"},
        {[&] { ctl()->setBackgroundMusicVolume(0.5f, false); }, "29:0.50"},
    };
    for (auto& c : cases) {
        // Cleared for each case, so the count below covers only this case's call.
        engine.calls.clear();
        c.call();
        // An ASSERT, because reading the first entry of an empty list would be undefined.
        ASSERT_EQ(1u, engine.calls.size()) << c.expected;
        EXPECT_EQ(c.expected, engine.calls[0]);
    }
}

TEST_F(Controller, InterfaceDefaultsStartSyncEffectsAtOnce) {
    RecordingEngine engine;
    ctl()->setAudioEngine(&engine);
    // The interface's default hands the call to the ordinary playEffect, so the result is that
    // overload's 11 and the sound starts without waiting for syncFlush().
    EXPECT_EQ(11, ctl()->playEffectSync("a.mp3", true, 0.5f));
    EXPECT_EQ(12, ctl()->playEffectSync("a.mp3", [] {}, 4, false, 1.0f));
    ctl()->syncFlush();
    // From here on the recorder overrides nothing, so these are the interface's own answers: -1
    // where an id is expected, 0 for a length or a reversed sound.
    EXPECT_EQ(-1, ctl()->getMusicId());
    EXPECT_EQ(-1, ctl()->playEffect(std::string("a.mp3"), false, 1, 0, 1));
    EXPECT_FLOAT_EQ(0.f, ctl()->getLength("a.mp3"));
    EXPECT_EQ(0, ctl()->playReverse("a.mp3", nullptr));
    ctl()->setPitch(1, 2);
    ctl()->setCurrentTime(1, 2);
    ctl()->setSoundFilter(1, {});
    ctl()->removeAllFilters(1);
    ctl()->uncacheAllExcept(1);
    // The default does not fall back to ordinary background music: slot 12 would show up in the
    // list below.
    ctl()->playBackgroundMusicWithCallback("m.mp3", [] {});
    // Only the two sync effects were recorded, so syncFlush() and the other defaults started
    // nothing.
    const std::vector<std::string> expected = {"2:a.mp3,1,0.50", "3:a.mp3,1,4,0,1.00"};
    EXPECT_EQ(expected, engine.calls);
}

TEST_F(Controller, BankCallsOnlyAtAudioTypeThree) {
    RecordingEngine engine;
    ctl()->setAudioEngine(&engine);
    // The reader is asked at each call, so changing the global takes effect without registering it
    // again.
    g_audioType = 0;
    ctl()->loadBank("b");
    ctl()->clearBanks();
    // When the call is held back the result is 0, not the recorder's 5.
    EXPECT_EQ(0, ctl()->playBankEffect("e"));
    EXPECT_TRUE(engine.calls.empty());
    g_audioType = 3;
    EXPECT_EQ(5, ctl()->playBankEffect("e"));
    // Only the call made at type 3 arrived; the three before it were dropped, not queued.
    EXPECT_EQ(1u, engine.calls.size());
}

TEST_F(Controller, MasterVolumesAreStoredInTheSettings) {
    RecordingEngine engine;
    ctl()->setAudioEngine(&engine);
    // A fresh settings file has no volumes yet, so both start at full volume.
    EXPECT_FLOAT_EQ(1.0f, ctl()->getEffectsVolume());
    EXPECT_FLOAT_EQ(1.0f, ctl()->getBackgroundMusicVolume());
    // With false the volume reaches the back-end but is not stored, so the getter, which reads the
    // settings, still gives 1.0.
    ctl()->setEffectsVolume(0.5f, false);
    EXPECT_EQ("28:0.50", engine.calls.back());
    EXPECT_FLOAT_EQ(1.0f, ctl()->getEffectsVolume());
    ctl()->setEffectsVolume(0.5f, true);
    EXPECT_FLOAT_EQ(0.5f, engine.storedWhenApplied);
    // Not dirty means the value had already been written to the file when the back-end was told.
    EXPECT_FALSE(engine.dirtyWhenApplied);
    EXPECT_FLOAT_EQ(0.5f, ctl()->getEffectsVolume());
    ctl()->setBackgroundMusicVolume(0.25f, true);
    EXPECT_FLOAT_EQ(0.25f, ctl()->getBackgroundMusicVolume());
    // The back-end's getter reads the same stored value, so the two cannot disagree.
    EXPECT_FLOAT_EQ(0.25f, engine.getBackgroundMusicVolume());
    EXPECT_EQ("29:0.25", engine.calls.back());
    // Survives a reload of the settings file.
    engine::Settings reread(engine::Settings::getInstance()->getFilePath());
    // The default given here differs from the expected value, so a key missing from the file fails
    // the check.
    EXPECT_FLOAT_EQ(0.5f, reread.getFloatForKey("EffectsVolume", 1.0f));
    EXPECT_FLOAT_EQ(0.25f, reread.getFloatForKey("BackgroundMusicVolume", 1.0f));
}

// Overrides only the two calls that the controller sends to the simple player and not to the
// current back-end.
class RecordingSimplePlayer : public vq::SoundEngine::SimplePlayer {
public:
    std::vector<std::string> calls;
    void preloadBackgroundMusic(const std::string& f) override { calls.push_back("preload:" + f); }
    void unloadEffect(const std::string& f) override { calls.push_back("unload:" + f); }
};

TEST_F(Controller, PreloadOnlyForTheSimplePlayerUnloadAlways) {
    RecordingSimplePlayer player;
    // The player is installed globally but lives in this test, so it is removed again before it
    // goes out of scope.
    vq::SoundEngine::SimplePlayer::install(&player);
    g_audioType = 3;
    // At type 3 the preload is dropped while the unload still goes through. At type 0 the preload
    // arrives too, which gives the order unload, preload.
    ctl()->preloadBackgroundMusic("m.mp3");
    ctl()->unloadEffect("e.mp3");
    g_audioType = 0;
    ctl()->preloadBackgroundMusic("m.mp3");
    vq::SoundEngine::SimplePlayer::install(nullptr);
    const std::vector<std::string> expected = {"unload:e.mp3", "preload:m.mp3"};
    EXPECT_EQ(expected, player.calls);
}

TEST_F(Controller, StartsWithASimpleBackEndOfItsOwn) {
    // previous is the back-end the controller had before any test replaced it; the cast gives null
    // if it is of another kind.
    EXPECT_NE(nullptr, dynamic_cast<vq::SoundEngine::SimpleEngine*>(previous));
    // The controller has an instance of its own, so it does not share state with the global simple
    // engine.
    EXPECT_NE(vq::SoundEngine::SimpleEngine::getInstance(), previous);
}

}  // namespace
