// Band levels 1 and 2 driven headless on the demo content: level 1's step-by-step tutorial (the
// voice member first, then the band, then the flower that opens the scene), its repeated
// voice-overs, lantern and mosquito; level 2's objects, spoken hints and sunflower.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataStorage.h"
#include "Shared.h"
#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/BandBug.h"
#include "band/BandSceneForest.h"
#include "band/DictionaryValueLoader.h"
#include "band/LoopingEffect.h"
#include "band/MusicalTouchables.h"
#include "band/PListCache.h"
#include "band/PianoKeyboard.h"
#include "band/PlayingStairs.h"
#include "band/TouchableArea.h"
#include "band/YATouchableSprite.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"
#include "engine/MenuItem.h"
#include "engine/ParticleSystem.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "sound/SoundEngine.h"
#include "sound/SoundsController.h"
#include "testing/TestDriver.h"
#include "ui/BackKeyController.h"
#include "support_band.h"

using namespace engine;

namespace {

// Shared setup for these tests: it runs a headless driver on the demo assets, puts a recording
// sound engine in place of the installed one, and resets the global stores and caches on both
// sides of each test. A test shows a level, advances time by hand with run(), touches nodes, and
// then reads the level's getters and the recorded sounds.
class ForestFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = bandtest::demoBinaryDir();
        // Two files stand in for the whole content set, so a build without the demo assets skips
        // the tests instead of failing them. GoogleTest still calls TearDown() after a skip, so
        // TearDown() has to cope with a fixture that was only partly set up.
        if (!std::filesystem::exists(bin + "/assets/plists/Level1.plist") ||
            !std::filesystem::exists(bin + "/assets/zir/levels/1/wc-brouk.zir"))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
        engine::testing::TestDriver::Options options;
        options.gl = true;  // pictures and animations need GL
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
        // Progress, settings and cached property lists live in globals that outlast a test.
        // Clearing them here lets a test expect absolute values, such as eggs() being 2 after two
        // counted touches, in whatever order the tests run.
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        vq::Shared::setNumberOfLevelsCount(10, 0);
        vq::Shared::langString = "en";
        PListCache::shared()->purge();
        DictionaryValueLoader::shared()->removeAllSequences();
        vq::BackKeyController::shared();
        vq::KeyController::shared();
        // Read the installed engine before replacing it, since this is the only copy TearDown()
        // can restore from.
        previousSound = vq::SoundsController::shared()->getAudioEngine();
        vq::SoundsController::shared()->setAudioEngine(&sound);
        // A fixed seed makes picks drawn from the drand48() family the same on each run.
        srand48(5);
    }

    void TearDown() override {
        // The driver goes first and the pool is drained next, so that nodes released here can
        // still reach the recording engine. Swapping the engine back before this would send their
        // last sound calls to the previous one.
        driver.reset();
        AutoreleasePool::framePool()->drain();
        // Still null when SetUp() skipped before saving it; in that case no engine was replaced
        // and nothing needs restoring. Otherwise this must happen before the fixture dies, because
        // the controller was given a pointer to its sound member.
        if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        PListCache::shared()->purge();
        DictionaryValueLoader::shared()->removeAllSequences();
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
    }

    // Long waits (voice-over hints 10 to 30 s apart) step at 1/10 s, so a test is not thousands
    // of drawn frames; shorter ones at the engine's 1/60 s.
    void run(float seconds) {
        // The half added below rounds to the nearest whole frame: run(2.6f) makes 156 steps of
        // 1/60 s, run(15.1f) makes 151 steps of 1/10 s. Checks after a long wait therefore need a
        // margin of more than a tenth of a second around the moment they test.
        const float fps = seconds >= 5.0f ? 10.0f : 60.0f;
        driver->step(static_cast<int>(seconds * fps + 0.5f), 1.0f / fps);
    }
    // Returns null both when no scene was made and when the layer is not a T, so callers assert on
    // the result. EXPECT is used inside because GoogleTest's ASSERT macros only work in functions
    // returning void. The single step lets the scene run one frame before the test looks at it.
    template <class T>
    T* showLevel(int level) {
        Scene* scene = BandScene::scene(level);
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        driver->runScene(scene);
        driver->step();
        return dynamic_cast<T*>(scene->getChildByName("bandLayer"));
    }
    // Touches the middle of the node through the driver, so listener priorities decide who
    // receives it and a node behind the scene listener gets nothing. Tests that call
    // simulateTouchBegan() address the object directly instead.
    void tap(Node* node) {
        driver->tap(0, node->convertToWorldSpace(
                           Vec2(node->getContentSize().width / 2, node->getContentSize().height / 2)));
        driver->step();
    }
    // Null if no member has that name.
    static BandBug* member(BandScene* level, const std::string& name) {
        for (BandBug* b : level->getBandMembers())
            if (b->getName() == name) return b;
        return nullptr;
    }
    // The running total of counted touches, kept in DataStorage and not in the level. It covers
    // band members as well as objects, so three members and then the flower make 4.
    static int eggs() { return vq::DataStorage::get("easterEggsClicked", false, 0); }
    // Counts plays started, not sounds still running: a voice-over that was stopped or has
    // finished remains in the record.
    size_t voiceOvers(const char* name) const {
        return sound.idsWith(std::string("tutorial-band/") + name + ".mp3").size();
    }
    // The id of the newest play, or -1 if the voice-over has not been played.
    int lastVoiceOver(const char* name) const {
        const std::vector<int> ids = sound.idsWith(std::string("tutorial-band/") + name + ".mp3");
        return ids.empty() ? -1 : ids.back();
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    // Members are destroyed in reverse order, so this would go before the driver declared above
    // it. TearDown() avoids that by resetting the driver explicitly while the recorder still
    // exists.
    bandtest::RecordingSound sound;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
};

// ---- level 1 ----------------------------------------------------------------------------------------

TEST_F(ForestFixture, LevelsOneAndTwoGetTheirOwnClasses) {
    EXPECT_NE(showLevel<BandSceneForest1>(1), nullptr);
    EXPECT_NE(showLevel<BandSceneForest2>(2), nullptr);
    // Asking for the base class would also accept either subclass, hence the two casts below to
    // show that level 3 is neither.
    BandScene* other = showLevel<BandScene>(3);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(dynamic_cast<BandSceneForest1*>(other), nullptr);
    EXPECT_EQ(dynamic_cast<BandSceneForest2*>(other), nullptr);
}

// Follows the lock through its stages: only the voice is open, then the other two, then all three
// together with flower 2. Each stage is checked from both sides, by what answers and by what still
// does not.
TEST_F(ForestFixture, TutorialUnlocksTheBandOneStepAtATime) {
    BandSceneForest1* level = showLevel<BandSceneForest1>(1);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->getBandMembers().size(), 3u);
    BandBug* voice = member(level, "voice");
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->getTouchEnabled());
    EXPECT_EQ(voice->getLocalZOrder(), 200);
    for (BandBug* b : level->getBandMembers()) {
        ASSERT_NE(b->getGlow(), nullptr);
        if (b != voice) {
            EXPECT_FALSE(b->getTouchEnabled()) << b->getName();
        }
    }
    EXPECT_FALSE(level->getStairs()->isTouchEnabled());
    run(2.6f);  // cover gone, zoom over
    // The first voice-over at 1 s, with the music ducked.
    ASSERT_EQ(voiceOvers("FP1a"), 1u);
    EXPECT_FLOAT_EQ(sound.sounds[level->getBackingTrackId()].volume, 0.3f);
    // finish() plays the part of the voice-over reaching its end, and it is this end that brings
    // the music back from 0.3 to full volume.
    sound.finish(lastVoiceOver("FP1a"));
    EXPECT_FLOAT_EQ(sound.sounds[level->getBackingTrackId()].volume, 1.0f);

    // A locked member answers nothing.
    BandBug* second =
        level->getBandMembers()[0] == voice ? level->getBandMembers()[1] : level->getBandMembers()[0];
    // second is whichever of the first two members is not the voice, so the test does not depend
    // on the order of the list.
    tap(second);
    EXPECT_EQ(level->getMembersTouched(), 0);
    EXPECT_EQ(second->getState(), BandBug::Idle);

    tap(voice);
    EXPECT_EQ(level->getMembersTouched(), 1);
    // A member locks again once it has been touched, so tapping the same one repeatedly cannot
    // advance the tutorial.
    EXPECT_FALSE(voice->getTouchEnabled());
    EXPECT_EQ(voiceOvers("FP1b"), 1u);
    // The count is 1 although FP1a was played earlier, so it is not a running total over all the
    // voice-overs.
    EXPECT_EQ(level->getRepeatCount(), 1);
    for (BandBug* b : level->getBandMembers())
        if (b != voice) {
            EXPECT_TRUE(b->getTouchEnabled()) << b->getName();
            EXPECT_EQ(b->getLocalZOrder(), 200) << b->getName();
        }
    tap(second);
    EXPECT_EQ(level->getMembersTouched(), 2);
    EXPECT_FALSE(second->getTouchEnabled());
    // The flower stays out of reach behind the scene listener until the third member.
    Dingalidong* flower2 = level->getFlower2();
    ASSERT_NE(flower2, nullptr);
    // Lower numbers are served first. The scene listener sits between the two values used here: at
    // 200 the flower is behind it, and at 99, set by the third member, it is in front.
    EXPECT_EQ(flower2->getTouchPriority(), 200);
    tap(flower2);
    EXPECT_EQ(eggs(), 2);  // the two members only
    // The only member still enabled is the third one. Its tap enables all of them, so any that
    // come later in the list are tapped in this loop too; the count stays at 3 because the
    // tutorial callbacks are gone by then.
    for (BandBug* b : level->getBandMembers())
        if (b->getTouchEnabled()) tap(b);
    EXPECT_EQ(level->getMembersTouched(), 3);
    EXPECT_EQ(voiceOvers("FP1c"), 1u);
    EXPECT_EQ(flower2->getTouchPriority(), 99);
    EXPECT_EQ(flower2->getLocalZOrder(), 200);
    for (BandBug* b : level->getBandMembers()) {
        EXPECT_TRUE(b->getTouchEnabled()) << b->getName();
        EXPECT_FALSE(bool(b->getTouchCallback())) << b->getName();
    }
    // Members are free now: touching one more does not run the tutorial again.
    tap(voice);
    EXPECT_EQ(level->getMembersTouched(), 3);
}

// The plays fall at about 1, 11, 26 and 41 s: a first gap of ten seconds, then gaps of fifteen.
// The table samples just before and just after the second and third plays, and just after the
// first and fourth.
TEST_F(ForestFixture, VoiceOverRepeatsAfterTenThenEveryFifteenSeconds) {
    BandSceneForest1* level = showLevel<BandSceneForest1>(1);
    ASSERT_NE(level, nullptr);
    const struct {
        float at;
        size_t plays;
    } steps[] = {{1.1f, 1}, {10.8f, 1}, {11.3f, 2}, {25.7f, 2}, {26.4f, 3}, {41.4f, 4}};
    float now = 0;
    for (const auto& s : steps) {
        // The table holds absolute times while run() takes a duration, so the waits are 1.1, 9.7,
        // 0.5, 14.4, 0.7 and 15 s. The samples keep some tenths away from each play, which absorbs
        // the coarse steps of the long waits.
        run(s.at - now);
        now = s.at;
        EXPECT_EQ(voiceOvers("FP1a"), s.plays) << "at " << s.at;
    }
    // Each new play stops the one before.
    const std::vector<int> ids = sound.idsWith("FP1a.mp3");
    EXPECT_TRUE(sound.sounds[ids[0]].stopped);
    EXPECT_FALSE(sound.sounds[ids.back()].stopped);
    // Leaving stops the repetition and the voice-over.
    level->retain();
    Scene* other = Scene::create();
    driver->runScene(other);
    driver->step();
    EXPECT_TRUE(sound.sounds[ids.back()].stopped);
    EXPECT_FALSE(level->hasRepeatAction());
    // Balances the retain() above, which kept the level alive after its scene was replaced so that
    // hasRepeatAction() could still be asked.
    level->release();
}

TEST_F(ForestFixture, FlowerTwoOpensTheSceneAndVazuraFollows) {
    BandSceneForest1* level = showLevel<BandSceneForest1>(1);
    ASSERT_NE(level, nullptr);
    run(2.6f);
    for (int i = 0; i < 3; ++i)
        for (BandBug* b : level->getBandMembers())
            if (b->getTouchEnabled() && b->getTouchCallback()) {
                // Each tap changes which members are open, so the search starts afresh after it:
                // the first pass finds the voice, the next two find the others. Testing the
                // callback as well leaves out members that the tutorial has already freed.
                tap(b);
                break;
            }
    ASSERT_EQ(level->getMembersTouched(), 3);
    // Objects at priority 200 are still behind the scene listener.
    tap(level->getToadstool());
    EXPECT_EQ(eggs(), 3);
    EXPECT_FALSE(level->getToadstool()->isCounted());

    tap(level->getFlower2());
    // Three members plus the flower. The toadstool tapped just before added nothing.
    EXPECT_EQ(eggs(), 4);  // the first discovery of the level
    EXPECT_FALSE(bool(level->getFlower2()->getTouchCallback()));
    EXPECT_TRUE(sound.sounds[lastVoiceOver("FP1c")].stopped);
    EXPECT_FALSE(level->hasRepeatAction());
    EXPECT_TRUE(level->getVazuraIntro()->isVisible());
    EXPECT_TRUE(level->getSceneTouchListener()->isEnabled());
    run(0.4f);
    EXPECT_EQ(level->getDimLayer()->getOpacity(), 0);

    // Stops at the first frame on which the intro is hidden, so the waits below are measured from
    // its real end. The limit of 120 frames turns an intro that never ends into a failed check
    // instead of a hang.
    for (int frame = 0; frame < 120 && level->getVazuraIntro()->isVisible(); ++frame) driver->step();
    // The intro has ended.
    EXPECT_FALSE(level->getVazuraIntro()->isVisible());
    EXPECT_FALSE(level->getSceneTouchListener()->isEnabled());
    EXPECT_TRUE(level->getToiletBeetle()->isPlaying());
    run(1.0f);
    EXPECT_EQ(sound.idsWith("mega-super-defecator-ultra-1.mp3").size(), 1u);
    EXPECT_FALSE(level->hasVazuraAction());
    run(1.5f);
    EXPECT_EQ(voiceOvers("FP2c"), 1u);
    EXPECT_FALSE(level->getStairs()->isTouchEnabled());
    run(5.6f);  // 7.1 s after the intro
    EXPECT_TRUE(level->getStairs()->isTouchEnabled());
    EXPECT_GT(level->getShowerWindow()->getGlow()->getOpacity(), 0);
    // The glows come in two groups. The shower window lights up while the toadstool is still dark;
    // the toadstool and flower 1 follow, together with FP1d and Vazura's repeated calls.
    EXPECT_EQ(level->getToadstool()->getGlow()->getOpacity(), 0);
    EXPECT_EQ(voiceOvers("FP1d"), 0u);
    run(2.1f);  // 9.2 s
    EXPECT_GT(level->getToadstool()->getGlow()->getOpacity(), 0);
    EXPECT_GT(level->getFlower1()->getGlow()->getOpacity(), 0);
    EXPECT_TRUE(level->hasVazuraAction());
    EXPECT_EQ(voiceOvers("FP1d"), 1u);

    // Now the objects answer; the beetle ends Vazura's calls.
    tap(level->getToadstool());
    EXPECT_TRUE(level->getToadstool()->isCounted());
    // The beetle may already be playing, in which case a refused touch is acceptable. The touch is
    // repeated after two seconds, and the check on Vazura's calls follows that second one.
    ASSERT_TRUE(level->getToiletBeetle()->simulateTouchBegan() || level->getToiletBeetle()->isPlaying());
    run(2.0f);
    level->getToiletBeetle()->simulateTouchBegan();
    EXPECT_FALSE(level->hasVazuraAction());
    // The third discovery finishes the level, with the closing words once.
    level->getLanternArea()->simulateTouchBegan();
    run(0.3f);
    ASSERT_TRUE(level->getNextButton()->isVisible());
    EXPECT_EQ(voiceOvers("FP1e"), 1u);
    EXPECT_FALSE(level->hasRepeatAction());
    // Asking for the button again must not replay the closing words.
    level->showNextButton();
    EXPECT_EQ(voiceOvers("FP1e"), 1u);
}

TEST_F(ForestFixture, LanternCallsTheMosquitoAndSendsItAway) {
    BandSceneForest1* level = showLevel<BandSceneForest1>(1);
    ASSERT_NE(level, nullptr);
    ZIR::Player* mosquito = level->getMosquito();
    ASSERT_NE(mosquito, nullptr);
    const Vec2 centre = VisibleRect::center();
    EXPECT_NEAR(mosquito->getPosition().y, centre.y + 466, 0.01f);
    EXPECT_FALSE(mosquito->isPlaying());

    level->getLanternArea()->simulateTouchBegan();
    EXPECT_TRUE(level->isMosquitoBusy());
    EXPECT_TRUE(mosquito->isPlaying());
    const int buzz = level->getMosquitoSoundId();
    ASSERT_NE(buzz, 0);
    EXPECT_EQ(sound.sounds[buzz].file, "sounds/levels/1/effects/mosquito.mp3");
    EXPECT_TRUE(sound.sounds[buzz].loop);
    // Touched again while flying: nothing.
    run(0.5f);
    // Calls the handler directly. While the mosquito is busy the call is ignored, which shows in
    // the unchanged sound id: a second flight would have started a new buzz.
    level->onLanternTouch();
    EXPECT_EQ(level->getMosquitoSoundId(), buzz);
    run(0.6f);
    // 1.1 s have passed since the touch, so the flight is over. Busy covers only the flights;
    // hovering at the lantern, the mosquito is free to be sent away.
    EXPECT_FALSE(level->isMosquitoBusy());
    EXPECT_EQ(mosquito->getPosition(), level->getLanternArea()->getPosition());

    level->onLanternTouch();  // sends it away
    EXPECT_TRUE(level->isMosquitoBusy());
    // The buzz lasts through the flight out and stops only on arrival, when the id returns to 0,
    // meaning no buzz is playing.
    EXPECT_FALSE(sound.sounds[buzz].stopped);
    run(1.1f);
    EXPECT_FALSE(level->isMosquitoBusy());
    EXPECT_FALSE(mosquito->isPlaying());
    EXPECT_TRUE(sound.sounds[buzz].stopped);
    EXPECT_EQ(level->getMosquitoSoundId(), 0);
    EXPECT_NEAR(mosquito->getPosition().y, centre.y + 466, 0.01f);
    // The resting x is not a fixed point, so it is checked against a half-open range 200 wide,
    // from 112 left of the centre up to, but not including, 88 right of it.
    EXPECT_GE(mosquito->getPosition().x, centre.x - 112);
    EXPECT_LT(mosquito->getPosition().x, centre.x + 88);

    // Leaving while it buzzes stops the sound.
    level->onLanternTouch();
    // The id is read before the scene changes because the level is not retained here and may be
    // gone afterwards.
    const int again = level->getMosquitoSoundId();
    Scene* other = Scene::create();
    driver->runScene(other);
    driver->step();
    EXPECT_TRUE(sound.sounds[again].stopped);
}

TEST_F(ForestFixture, LevelOneLoopOwnersIncludeTheStairsAndTheShower) {
    BandSceneForest1* level = showLevel<BandSceneForest1>(1);
    ASSERT_NE(level, nullptr);
    driver->step();
    const std::vector<Timestretchable*>& owners = level->getLoopOwners();
    ASSERT_EQ(owners.size(), 5u);  // three members, the stairs, the shower
    // The order is checked as well as the number: the members come first, then the stairs, then
    // the shower.
    EXPECT_EQ(owners[3], static_cast<Timestretchable*>(level->getStairs()));
    EXPECT_EQ(owners[4], static_cast<Timestretchable*>(level->getShowerWindow()));
    EXPECT_GT(level->getStairs()->getLoopId(), 0);
    EXPECT_GT(level->getShowerWindow()->getLoopId(), 0);
}

// Both levels' light dust: found in the content, beside the light ray, and drifting.
TEST_F(ForestFixture, LightDustDriftsInBothLevels) {
    const Size visible = VisibleRect::getVisibleRect().size;
    const Vec2 centre = VisibleRect::center();
    struct Case {
        int level;
        const char* background;
        // How far the dust's z-order lies under the named background: with a background at z 10, a
        // value of 4 puts the dust at 6.
        int zBelowBackground;
        Vec2 at;
    } cases[] = {
        {1, "strom2.png", 4, Vec2(visible.width * 2 / 5, visible.height * 3 / 4)},
        {2, "middleground.png", 6, centre + Vec2(-80, 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        BandScene* level = showLevel<BandScene>(c.level);
        ASSERT_NE(level, nullptr);
        auto background = level->getBackgrounds().find(c.background);
        ASSERT_NE(background, level->getBackgrounds().end());
        ParticleSystem* dust = nullptr;
        for (Node* child : level->getContentNode()->getChildren()) {
            auto* p = dynamic_cast<ParticleSystem*>(child);
            // The dust is recognised by type and position alone, with a small tolerance for float
            // rounding. If several systems shared the spot, the last child would be taken.
            if (p && p->getPosition().distance(c.at) < 0.01f) dust = p;
        }
        ASSERT_NE(dust, nullptr) << "no particle system at the light ray";
        EXPECT_EQ(dust->getLocalZOrder(), background->second->getLocalZOrder() - c.zBelowBackground);
        ASSERT_NE(dust->getTexture(), nullptr);
        run(2.0f);
        EXPECT_GT(dust->getParticleCount(), 0);
        EXPECT_TRUE(dust->isActive());
    }
}

// ---- level 2 ----------------------------------------------------------------------------------------

TEST_F(ForestFixture, LevelTwoObjectsAnswerAtTheirPrioritiesEvenDuringTheIntro) {
    BandSceneForest2* level = showLevel<BandSceneForest2>(2);
    ASSERT_NE(level, nullptr);
    // All three values put the mushrooms in front of the scene listener, which is why the taps
    // further down get through during the intro. Where they overlap, the big mushroom is asked
    // first.
    EXPECT_EQ(level->getBigMushroom()->getTouchPriority(), -3);
    EXPECT_EQ(level->getFartingMushrooms()->getTouchPriority(), -1);
    EXPECT_EQ(level->getSmallMushroom()->getTouchPriority(), 1);
    EXPECT_TRUE(level->getFartingMushrooms()->getEndOnFirstFrameEnabled());
    EXPECT_EQ(level->getFartingMushrooms()->getTouchSounds().size(), 12u);
    ASSERT_EQ(level->getSign()->getTouchSounds().size(), 3u);
    for (const std::string& s : level->getSign()->getTouchSounds()) {
        // The fifth character from the end is the one just before ".mp3": for a name ending in
        // "2.mp3" it is '2'.
        const char k = s[s.size() - 5];
        EXPECT_TRUE(k >= '1' && k <= '3') << s;
    }
    // Glow owners: the members, then the objects that glow (not the stump or the sunflower).
    EXPECT_EQ(level->getGlowOwners().size(), level->getBandMembers().size() + 7);
    EXPECT_EQ(level->getStump()->getGlow(), nullptr);
    // During the intro (1 s to its end) the scene listener is on; the objects still answer.
    run(1.1f);
    ASSERT_TRUE(level->getVazuraIntro()->isVisible());
    ASSERT_TRUE(level->getSceneTouchListener()->isEnabled());
    tap(level->getBigMushroom());
    EXPECT_TRUE(level->getBigMushroom()->isCounted());
    EXPECT_EQ(sound.idsWith("shroom-big.mp3").size(), 1u);
    tap(level->getFartingMushrooms());
    EXPECT_TRUE(level->getFartingMushrooms()->isCounted());
    // The touch picks among twelve sounds, so the search uses the part of the path they share.
    EXPECT_EQ(sound.idsWith("effects/fart").size(), 1u);
}

TEST_F(ForestFixture, LevelTwoHintsFollowTheSignAndStopAtTheNextButton) {
    BandSceneForest2* level = showLevel<BandSceneForest2>(2);
    ASSERT_NE(level, nullptr);
    run(1.1f);
    ASSERT_TRUE(level->getVazuraIntro()->isVisible());
    run(1.5f);  // the intro ended
    ASSERT_FALSE(level->getVazuraIntro()->isVisible());
    // The glows come up one after another.
    const std::vector<Glowable*>& owners = level->getGlowOwners();
    // The first owner already glows while the last is still dark, which shows that the glows are
    // staggered and not switched on together.
    EXPECT_GT(owners[0]->getGlow()->getOpacity(), 0);
    EXPECT_EQ(owners.back()->getGlow()->getOpacity(), 0);
    run(1.0f);
    EXPECT_EQ(voiceOvers("FP2a"), 1u);
    // Before the sign is touched the hint is FP2c, every 15 s.
    run(8.5f);
    EXPECT_EQ(voiceOvers("FP2c"), 1u);
    EXPECT_TRUE(level->hasHintAction());
    run(15.1f);
    // A wait of 15.1 s holds exactly one more period, so the count rises by one.
    EXPECT_EQ(voiceOvers("FP2c"), 2u);
    EXPECT_EQ(voiceOvers("FP2b"), 0u);

    ASSERT_TRUE(level->getSign()->simulateTouchBegan());
    EXPECT_FALSE(level->hasVazuraAction());
    EXPECT_FALSE(level->hasHintAction());
    ASSERT_EQ(voiceOvers("FP2d"), 1u);
    // The wait is longer than a full hint period, so silence here shows that the next hint is tied
    // to the end of FP2d and not to the touch on the sign.
    run(20.0f);  // nothing until FP2d ends
    EXPECT_EQ(voiceOvers("FP2b"), 0u);
    sound.finish(lastVoiceOver("FP2d"));
    EXPECT_FLOAT_EQ(sound.sounds[level->getBackingTrackId()].volume, 1.0f);
    run(5.1f);
    EXPECT_EQ(voiceOvers("FP2b"), 1u);
    run(15.1f);
    EXPECT_EQ(voiceOvers("FP2b"), 2u);
    // FP2c is still at the 2 plays it had before the sign was touched, so FP2b has replaced it and
    // does not alternate with it.
    EXPECT_EQ(voiceOvers("FP2c"), 2u);

    // Once the Next button shows, the hints stop.
    level->showNextButton();
    ASSERT_TRUE(level->getNextButton()->isVisible());
    // Long enough for two more hints at the 15 s period, had they gone on.
    run(30.0f);
    EXPECT_EQ(voiceOvers("FP2b"), 2u);
    EXPECT_FALSE(level->hasHintAction());

    // Keeps the level alive past its scene for the last query; release() below gives the reference
    // back.
    level->retain();
    Scene* other = Scene::create();
    driver->runScene(other);
    driver->step();
    EXPECT_FALSE(level->hasHintAction());
    level->release();
}

TEST_F(ForestFixture, SunflowerOpensAndClosesOnAlternateTouches) {
    BandSceneForest2* level = showLevel<BandSceneForest2>(2);
    ASSERT_NE(level, nullptr);
    TouchableEffect* sunflower = level->getSunflower();
    ASSERT_NE(sunflower, nullptr);
    const char* expected[] = {"up", "down", "up"};
    for (const char* name : expected) {
        ASSERT_TRUE(sunflower->simulateTouchBegan());
        EXPECT_EQ(sunflower->getAnimSetName(), name);
        EXPECT_TRUE(sunflower->isPlaying());
        // A touch while it plays changes nothing.
        const size_t sounds = sound.idsWith("sunflower.mp3").size();
        // The animation name and the number of sounds must both stay as they were; a touch that
        // was accepted would have switched to the other direction.
        sunflower->simulateTouchBegan();
        EXPECT_EQ(sunflower->getAnimSetName(), name);
        EXPECT_EQ(sound.idsWith("sunflower.mp3").size(), sounds);
        // The animation has to end before the next pass, since a touch during play is ignored and
        // the up and down order would slip.
        run(0.5f);
        EXPECT_FALSE(sunflower->isPlaying());
    }
    // Six touches were made, but only the three accepted ones produced a sound.
    EXPECT_EQ(sound.idsWith("sounds/levels/2/effects/sunflower.mp3").size(), 3u);
}

TEST_F(ForestFixture, BalloonFlowerSwellsWobblesAndPops) {
    BandSceneForest2* level = showLevel<BandSceneForest2>(2);
    ASSERT_NE(level, nullptr);
    YATouchableSprite* balloon = level->getFlowerB();
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(balloon->simulateTouchBegan());
    driver->step();
    EXPECT_EQ(sound.idsWith("balloon-blow-up.mp3").size(), 1u);
    run(1.0f);
    // Sampled mid-way: after a second the flower is well over its normal size and has not popped.
    // A second later the pop has sounded once and the scale is back at exactly 1, ready for
    // another touch.
    EXPECT_GT(balloon->getScale(), 1.2f);
    EXPECT_EQ(sound.idsWith("balloon-pop.mp3").size(), 0u);
    run(1.0f);
    EXPECT_EQ(sound.idsWith("balloon-pop.mp3").size(), 1u);
    EXPECT_FLOAT_EQ(balloon->getScale(), 1.0f);
}

}  // namespace
