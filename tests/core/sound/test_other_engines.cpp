// The simple, standard and silent back-ends over the engine's audio players.

#include <map>

#include "AudioPlayers.h"
#include "SimpleEngine.h"
#include "StandardEngine.h"
#include "WinEngine.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "support_sound.h"

using namespace soundtest;
using namespace vq::SoundEngine;

namespace {

// Runs the simple, standard and silent engines against fake players that play nothing and write
// each request down as text. A test installs a fake, makes calls on an engine, and compares the
// recorded text to see which arguments arrived and in what order. With no fake installed the same
// engines show how they behave without a player. The fakes live on the test's stack, so the
// fixture has to uninstall them when the test ends.
class FakeSimplePlayer : public SimplePlayer {
public:
    std::vector<std::string> calls;
    unsigned int playEffect(const std::string& f, bool loop, float pitch, float pan, float gain) override {
        // std::to_string writes a bool as 0 or 1 and a float with six decimals, which is the form
        // the expected strings use.
        calls.push_back("play:" + f + "," + std::to_string(loop) + "," + std::to_string(pitch) + "," +
                        std::to_string(pan) + "," + std::to_string(gain));
        // A fixed, unusual id lets a test see that the engine hands on the player's id unchanged.
        return 9;
    }
    void playBackgroundMusic(const std::string& f, bool loop) override {
        calls.push_back("music:" + f + "," + std::to_string(loop));
    }
    void pauseBackgroundMusic() override { calls.push_back("pauseMusic"); }
};

class FakeAudioPlayer : public AudioPlayer {
public:
    std::vector<std::string> calls;
    std::map<int, FinishCallback> finish;
    std::map<int, float> volumes;
    // Ids count from 0, so 0 is a real sound here and only -1 means none.
    int next = 0;
    int play2d(const std::string& f, bool loop, float volume) override {
        // Four characters keep two decimals: 0.4 is written as 0.400000 and cut to 0.40.
        calls.push_back("play:" + f + "," + std::to_string(loop) + "," + std::to_string(volume).substr(0, 4));
        volumes[next] = volume;
        return next++;
    }
    void stop(int id) override { calls.push_back("stop:" + std::to_string(id)); }
    void pause(int id) override { calls.push_back("pause:" + std::to_string(id)); }
    void resume(int id) override { calls.push_back("resume:" + std::to_string(id)); }
    float getVolume(int id) override { return volumes[id]; }
    void setVolume(int id, float v) override { volumes[id] = v; }
    // An id that was handed out stays PLAYING even after stop(), so an engine that reports its
    // music as stopped must have forgotten the id.
    State getState(int id) override { return id >= 0 && id < next ? PLAYING : ERROR; }
    // The callback is only kept; a test ends the sound by calling it by hand.
    void setFinishCallback(int id, FinishCallback cb) override { finish[id] = std::move(cb); }
};

class OtherEngines : public SoundFixture {
protected:
    // Uninstalls first, because a fake declared in the test body is already destroyed by now and
    // the installed pointer would dangle through the base clean-up.
    void TearDown() override {
        SimplePlayer::install(nullptr);
        AudioPlayer::install(nullptr);
        SoundFixture::TearDown();
    }
};

TEST_F(OtherEngines, SimpleEngineNeverRunsEndCallbacks) {
    FakeSimplePlayer player;
    SimplePlayer::install(&player);
    writeSound(asset("vqsounds/click.wav"), 0.2);
    SimpleEngine engine;
    bool ran = false;
    // The 0.3 passed last does not reach the player, which sees pitch 1, pan 0 and gain 1.
    // Callback and tag are kept by the engine and can only be read back.
    EXPECT_EQ(9, engine.playEffect("vqsounds/click.wav", [&] { ran = true; }, 128, false, 0.3f));
    EXPECT_EQ("play:vqsounds/click.wav,0,1.000000,0.000000,1.000000", player.calls[0]);
    EXPECT_EQ(128, engine.lastTag());
    EXPECT_EQ("vqsounds/click.wav", engine.lastFile());
    EXPECT_TRUE(engine.hasCallback());
    // Two seconds for a sound of 0.2 s, so an end callback would have had ample time to run.
    step(120);
    EXPECT_FALSE(ran);
    engine.setCallback(nullptr);
    EXPECT_FALSE(engine.hasCallback());
}

// The length comes from the file itself, in seconds, and needs no player installed. A missing file
// sets it back to 0 instead of leaving the 2.5 of the effect before.
TEST_F(OtherEngines, SimpleEngineLengthIsTheFilesDuration) {
    writeSound(asset("vqsounds/long.wav"), 2.5);
    std::vector<float> cases;
    SimpleEngine engine;
    engine.playEffect("vqsounds/long.wav", [] {}, 0, false, 1.0f);
    EXPECT_NEAR(2.5, engine.getLengthOfMP3(), 1e-3);
    // Created after the first effect, so the captured line can only come from the missing file.
    engine::LogCapture log;
    engine.playEffect("vqsounds/missing.wav", [] {}, 0, false, 1.0f);
    EXPECT_FLOAT_EQ(0.f, engine.getLengthOfMP3());
    EXPECT_TRUE(log.contains("MP3 LENGTH 0.000000"));
}

TEST_F(OtherEngines, SimpleEngineHasOneEffectsVolumeAndHonoursSoundEnabled) {
    FakeSimplePlayer player;
    SimplePlayer::install(&player);
    SimpleEngine engine;
    engine.setEffectVolume(1, 0.4f);
    // Written through id 1 and read through id 2: the id is ignored and the player's single
    // effects volume is used.
    EXPECT_FLOAT_EQ(0.4f, engine.getEffectVolume(2));
    EXPECT_FLOAT_EQ(0.4f, player.getEffectsVolume());
    engine.playBackgroundMusic("m.mp3", true);
    EXPECT_EQ("music:m.mp3,1", player.calls.back());
    engine::Settings::getInstance()->setBoolForKey("soundEnabled", false);
    engine.playBackgroundMusic("m.mp3", false);
    // With sound switched off, a request for music ends in a pause on the player.
    EXPECT_EQ("pauseMusic", player.calls.back());
}

// No player is installed here. The two engines differ in what they return for an effect then: 0
// from the simple one, -1 from the standard one.
TEST_F(OtherEngines, NullPlayersPlayNothing) {
    SimpleEngine simple;
    EXPECT_EQ(0, simple.playEffect("a.mp3", false, 1.0f));
    EXPECT_FALSE(simple.isBackgroundMusicPlaying());
    StandardEngine standard;
    EXPECT_EQ(-1, standard.playEffect("a.mp3", false, 1.0f));
    standard.playBackgroundMusic("m.mp3", true);
    EXPECT_EQ(-1, standard.getMusicId());
    EXPECT_FALSE(standard.isBackgroundMusicPlaying());
}

TEST_F(OtherEngines, StandardEngineMusicAlwaysLoopsAndHasOneId) {
    FakeAudioPlayer player;
    AudioPlayer::install(&player);
    StandardEngine engine;
    engine.stopBackgroundMusic();  // no music: nothing
    EXPECT_TRUE(player.calls.empty());
    engine.playBackgroundMusic("m.mp3", false);
    // The loop argument was false, but the player is asked to loop.
    EXPECT_EQ("play:m.mp3,1,1.00", player.calls.back());
    EXPECT_EQ(0, engine.getMusicId());
    EXPECT_TRUE(engine.isBackgroundMusicPlaying());
    engine.playBackgroundMusic("n.mp3", true);
    // The calls are now play m, stop 0, play n: the old music is stopped before the new one
    // starts. Its id 0 must count as real music, not as none.
    EXPECT_EQ("stop:0", player.calls[1]);
    EXPECT_EQ(1, engine.getMusicId());
    engine::Settings::getInstance()->setFloatForKey("BackgroundMusicVolume", 0.3f);
    engine.resumeBackgroundMusic();
    // Resuming reads the stored music volume again, so a change made while the music was running
    // takes effect here. Id 1 is the second piece.
    EXPECT_FLOAT_EQ(0.3f, player.volumes[1]);
    engine.stopBackgroundMusic();
    EXPECT_EQ(-1, engine.getMusicId());
}

TEST_F(OtherEngines, StandardEngineEffectsUseTheStoredMasterAndFinishCallbacks) {
    FakeAudioPlayer player;
    AudioPlayer::install(&player);
    engine::Settings::getInstance()->setFloatForKey("EffectsVolume", 0.5f);
    StandardEngine engine;
    bool ended = false;
    const int id = engine.playEffect("e.mp3", [&] { ended = true; }, 0, false, 0.8f);
    // The player gets the effect's volume times the stored master, 0.8 * 0.5 = 0.40.
    EXPECT_EQ("play:e.mp3,0,0.40", player.calls.back());
    ASSERT_TRUE(player.finish.count(id));
    // Acts as the player reaching the end of the sound; the engine's wrapper then runs the
    // callback given to playEffect.
    player.finish[id](id, "e.mp3");
    EXPECT_TRUE(ended);
    engine.playEffect(std::string("f.mp3"), true, 2.0f, 1.0f, 0.8f);
    // In this overload the gain of 0.8 reaches the player as it is, not scaled by the master.
    // Pitch and pan are dropped, since play2d has no place for them.
    EXPECT_EQ("play:f.mp3,1,0.80", player.calls.back());
    engine.setEffectVolume(id, 0.2f);
    EXPECT_FLOAT_EQ(0.2f, engine.getEffectVolume(id));
}

TEST_F(OtherEngines, WinEnginePlaysNothing) {
    WinEngine engine;
    EXPECT_EQ(-1, engine.playEffect("a.mp3", false, 1.0f));
    EXPECT_EQ(-1, engine.playEffect("a.mp3", [] {}, 0, false, 1.0f));
    EXPECT_FLOAT_EQ(0.f, engine.getEffectVolume(1));
    EXPECT_FALSE(engine.isBackgroundMusicPlaying());
    engine.setEffectVolume(1, 0.3f);  // the master, not saved
    EXPECT_FALSE(engine::Settings::getInstance()->hasKey("EffectsVolume"));
}

}  // namespace
