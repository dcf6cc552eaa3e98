// The musical touchables driven headless on the demo content: the trumpet fish's phrases and idle
// loop, the toadstool's pops, the shower window's opening and its synchronised loop, piano keys and
// keyboards, and the playing stairs' melody, beats and discovery count.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataStorage.h"
#include "VisibleRect.h"
#include "band/MusicalTouchables.h"
#include "band/PianoKeyboard.h"
#include "band/PlayingStairs.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "sound/SoundEngine.h"
#include "sound/SoundsController.h"
#include "testing/TestDriver.h"
#include "support_band.h"

using namespace engine;

namespace {

const char* const kFish = "zir/levels/4/ryba-trumpeta.zir";
const char* const kWindow = "zir/levels/1/okno.zir";
const char* const kShroom = "zir/levels/1/muchomurka.zir";

// Shared ground for the tests below: a headless driver with a running scene, and a sound engine
// that records what it is asked to play instead of the usual one. A test places a node, sends
// touches through the driver or straight to the node, steps time by hand, then reads the node's
// state and the recorder. Tests are skipped when the demo content or a GL context is absent.
class MusicalFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = bandtest::demoBinaryDir();
        // One fish file and one stair image stand in for the whole content set. A skip here still
        // leads to TearDown, which therefore has to cope with a driver and a previous engine that
        // are still null.
        if (!std::filesystem::exists(bin + "/assets/" + kFish) ||
            !std::filesystem::exists(bin + "/assets/levels/1/schod7.png"))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
        engine::testing::TestDriver::Options options;
        options.gl = true;  // the animation player draws through GL
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
        vq::DataStorage::resetMemory();
        // The current engine is saved before the swap so TearDown can put it back. The recorder is
        // a member of the fixture and dies with it, so the shared controller must not keep
        // pointing at it.
        previousSound = vq::SoundsController::shared()->getAudioEngine();
        vq::SoundsController::shared()->setAudioEngine(&sound);
        // A fixed seed repeats the same drand48-family draws in each test, so checks on randomly
        // chosen sounds do not vary from run to run.
        srand48(11);
        scene = Scene::create();
        driver->runScene(scene);
        driver->step();
        ASSERT_EQ(scene, driver->runningScene());
    }

    void TearDown() override {
        // The driver goes first and the pool is drained next, while the recorder is still
        // installed, so nodes destroyed at this point can still reach a live sound engine. The
        // previous engine comes back only after that.
        driver.reset();
        AutoreleasePool::framePool()->drain();
        if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        vq::DataStorage::resetMemory();
    }

    // Converts seconds to whole frames at 60 per second. Adding a half rounds to the nearest
    // frame: 1.05 s is 63 steps, and a product that lands just under a whole number does not lose
    // one.
    void run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }
    // Takes the middle of the node's own box and converts it to world space, so a tap lands on the
    // node wherever its parents and anchor have put it.
    static Vec2 centreOf(Node* node) {
        return node->convertToWorldSpace(
            Vec2(node->getContentSize().width / 2, node->getContentSize().height / 2));
    }
    // The storage is reset in SetUp, so the count falls back to the default of 0 at the start of a
    // test.
    static int eggs() { return vq::DataStorage::get("easterEggsClicked", false, 0); }
    template <class T>
    T* place(T* node) {
        // An ASSERT needs a function returning void, so a null node is recorded as a plain failure
        // and handed back. Callers assert on the result before using it.
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        node->setPosition(VisibleRect::center());
        scene->addChild(node);
        // One frame passes with the node in the scene before a test touches it.
        driver->step();
        return node;
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    bandtest::RecordingSound sound;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
    // Borrowed: the fixture neither retains nor releases it, so it must not be used once the
    // driver is gone.
    Scene* scene = nullptr;
};

// ---- trumpet fish -----------------------------------------------------------------------------------

TEST_F(MusicalFixture, TrumpetFishPlaysAPhraseWithItsSequenceThenIdles) {
    TrumpetFish* fish = place(TrumpetFish::create(kFish, 1.0f));
    ASSERT_NE(fish, nullptr);
    EXPECT_EQ(fish->getAnimSetName(), "idle");
    EXPECT_TRUE(fish->getRepeat());
    EXPECT_GT(fish->getOriginalFps(), 0.0f);
    std::map<std::string, int> phrases;
    for (int touch = 0; touch < 12; ++touch) {
        // Remembering the last id lets filesAfter return just the sounds this touch started.
        // Exactly one is expected, even though nothing here waits for an earlier phrase to end.
        const int before = sound.lastId;
        driver->tap(0, centreOf(fish));
        driver->step();
        const std::vector<std::string> played = sound.filesAfter(before);
        ASSERT_EQ(played.size(), 1u) << touch;
        const std::string& file = played[0];
        // rfind with position 0 matches at the start alone, so this is a prefix test.
        ASSERT_EQ(file.rfind("sounds/levels/4/effects/brass", 0), 0u) << file;
        // The single character after the prefix is the phrase number. A file starting with brass2
        // gives "2", and the animation sequence must then be "play2".
        const std::string n = file.substr(std::string("sounds/levels/4/effects/brass").size(), 1);
        ++phrases[n];
        EXPECT_FALSE(sound.sounds[sound.lastId].loop);
        EXPECT_FLOAT_EQ(sound.sounds[sound.lastId].volume, 1.0f);
        // The animation shows the phrase that sounds.
        EXPECT_EQ(fish->getAnimSetName(), "play" + n);
        EXPECT_FALSE(fish->getRepeat());
        EXPECT_TRUE(fish->isPlaying());
    }
    EXPECT_EQ(phrases.size(), 3u);  // all three phrases come up
    // Twelve touches add one discovery: repeats on the same fish are not counted.
    EXPECT_EQ(eggs(), 1);
    // 18 frames at 24 per second last 0.75 s, so two seconds leave ample room for the phrase to
    // end and the idle loop to take over.
    run(2.0f);  // the longest phrase is 18 frames at 24 per second
    EXPECT_EQ(fish->getAnimSetName(), "idle");
    EXPECT_TRUE(fish->getRepeat());
    EXPECT_TRUE(fish->isPlaying());
}

TEST_F(MusicalFixture, TrumpetFishIdleAgainLeavesTheAnimationAlone) {
    TrumpetFish* fish = place(TrumpetFish::create(kFish, 1.0f));
    ASSERT_NE(fish, nullptr);
    fish->stop(0);  // a stopped idle: a restart would set it playing again
    fish->setIdle();
    EXPECT_FALSE(fish->isPlaying());
    // A file that cannot be loaded gives a null pointer, not a half-built fish.
    EXPECT_EQ(TrumpetFish::create("zir/levels/4/missing.zir", 1.0f), nullptr);
}

TEST_F(MusicalFixture, TrumpetFishLockedWhilePlayingRefusesANewPhrase) {
    TrumpetFish* fish = place(TrumpetFish::create(kFish, 1.0f));
    ASSERT_NE(fish, nullptr);
    // Stopping before the lock is set means the first touch meets a fish that is not playing. The
    // phrase it starts is then what makes the second touch fail.
    fish->stop(0);
    fish->setInternalActionLockedWhilePlaying(true);
    ASSERT_TRUE(fish->simulateTouchBegan());
    const int after = sound.lastId;
    EXPECT_FALSE(fish->simulateTouchBegan());
    // An unchanged id shows that the refused touch started no sound either.
    EXPECT_EQ(sound.lastId, after);
}

// ---- toadstool --------------------------------------------------------------------------------------

TEST_F(MusicalFixture, ToadstoolPopsSixTimesAfterAPause) {
    TouchableShroom* shroom = place(TouchableShroom::create(kShroom, 1.0f));
    ASSERT_NE(shroom, nullptr);
    shroom->setAutoPlay(true);
    driver->tap(0, centreOf(shroom));
    driver->step();
    EXPECT_TRUE(shroom->isPlaying());
    EXPECT_EQ(eggs(), 1);
    // 18 frames, which together with the few used by the tap stay short of 0.38 s, or about 23
    // frames.
    run(0.3f);
    EXPECT_EQ(sound.filesAfter(0).size(), 0u);  // the first pop comes 0.38 s after the touch
    // Brings the total to roughly 1.4 s after the touch, by which time the whole series has
    // sounded.
    run(1.1f);
    const std::vector<std::string> pops = sound.filesAfter(0);
    ASSERT_EQ(pops.size(), 6u);
    for (const std::string& f : pops) {
        ASSERT_EQ(f.rfind("sounds/levels/1/effects/pop", 0), 0u) << f;
        // atoi reads the digits after the prefix and stops at the first other character, so a name
        // beginning pop3 followed by a dot gives 3.
        const int k = std::atoi(f.c_str() + std::string("sounds/levels/1/effects/pop").size());
        EXPECT_TRUE(k >= 1 && k <= 6) << f;
    }
    // Another second with no new sound shows that the series ends at six and does not repeat.
    run(1.0f);
    EXPECT_EQ(sound.filesAfter(0).size(), 6u);
    // A refused touch pops nothing.
    shroom->setTouchEnabled(false);
    EXPECT_FALSE(shroom->simulateTouchBegan());
    // Longer than the 1.4 s the full series needed, so a delayed pop from the refused touch would
    // have shown up by now.
    run(1.5f);
    EXPECT_EQ(sound.filesAfter(0).size(), 6u);
}

// ---- shower window ----------------------------------------------------------------------------------

TEST_F(MusicalFixture, ShowerWindowOpensRunsAndStopsWithItsLoop) {
    ShowerWindow* window = place(ShowerWindow::create(kWindow, 1.0f));
    ASSERT_NE(window, nullptr);
    window->playAudioLoop();
    // Kept in a local because the last check looks the loop up after the window has been removed.
    const int loop = window->getLoopId();
    ASSERT_TRUE(sound.sounds.count(loop));
    EXPECT_EQ(sound.sounds[loop].file, "sounds/levels/1/effects/shower.mp3");
    EXPECT_TRUE(sound.sounds[loop].sync);
    EXPECT_TRUE(sound.sounds[loop].loop);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);

    ASSERT_TRUE(window->simulateTouchBegan());
    EXPECT_TRUE(window->isOpening());
    EXPECT_TRUE(window->isPlaying());
    EXPECT_FALSE(window->getRepeat());
    // Touches while it opens change nothing.
    EXPECT_TRUE(window->simulateTouchBegan());
    EXPECT_TRUE(window->isOpening());
    // No volume change has been recorded yet: the loop stays silent until the opening has
    // finished, and the second touch does not hurry it.
    EXPECT_TRUE(sound.sounds[loop].volumes.empty());

    // Three frames take 0.125 s, so half a second is well past the opening and into the repeating
    // part, which starts at frame 3.
    run(0.5f);  // frames 0 to 2 at 24 per second
    EXPECT_FALSE(window->isOpening());
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);
    EXPECT_TRUE(window->getRepeat());
    EXPECT_TRUE(window->isPlaying());
    EXPECT_GE(window->getCurrentFrame(), 3);
    run(2.0f);  // the shower repeats
    EXPECT_TRUE(window->isPlaying());

    // With the window open, a touch closes it: muted, stopped and back on frame 0 at once.
    ASSERT_TRUE(window->simulateTouchBegan());
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    EXPECT_FALSE(window->isPlaying());
    EXPECT_EQ(window->getCurrentFrame(), 0);
    EXPECT_FALSE(sound.sounds[loop].stopped);  // the loop runs on, muted

    // Closed again: the next touch opens it once more.
    ASSERT_TRUE(window->simulateTouchBegan());
    EXPECT_TRUE(window->isOpening());
    run(0.5f);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);

    // Removal drops the parent's reference and the drain drops any still held by the pool. The
    // loop has to end with the window, since otherwise it would run on with nothing left to
    // control it.
    window->removeFromParent();
    AutoreleasePool::framePool()->drain();
    driver->step();
    EXPECT_TRUE(sound.sounds[loop].stopped);
}

// ---- piano keys and keyboards -----------------------------------------------------------------------

TEST_F(MusicalFixture, PianoKeyReportsFirstPressAndLastRelease) {
    // Two fingers go down and come up again in both cases. In single touch mode the callback hears
    // the first press and the last release. Otherwise it hears both presses, with counts 1 and 2,
    // but still just the release that brings the count to 0; the step from 2 to 1 is silent.
    struct Case {
        const char* what;
        bool singleTouch;
        std::vector<std::pair<int, bool>> expected;  // (finger count after, pressed)
    } cases[] = {
        {"single touch", true, {{1, true}, {0, false}}},
        {"every touch", false, {{1, true}, {2, true}, {0, false}}},
    };
    for (const Case& c : cases) {
        PianoKey* key = PianoKey::create();
        ASSERT_NE(key, nullptr);
        // Gives the key a touchable area without any image. At 80 wide, a point 500 to the right
        // of its centre is clearly outside.
        key->setTextureRect(Rect(0, 0, 80, 200));
        key->setPosition(VisibleRect::center());
        key->setSingleTouch(c.singleTouch);
        std::vector<std::pair<int, bool>> calls;
        // The callback writes to a vector local to this pass of the loop, so the key must not be
        // touched after the pass ends. The count is read inside the call to show that it is
        // updated before the callback runs.
        key->setCallback([&calls](PianoKey* k, bool pressed) {
            calls.push_back({k->getTouchCount(), pressed});
        });
        scene->addChild(key);
        driver->step();
        const Vec2 at = centreOf(key);
        driver->touchDown(0, at + Vec2(500, 0));  // outside: refused, no count
        driver->touchUp(0, at + Vec2(500, 0));
        EXPECT_EQ(key->getTouchCount(), 0) << c.what;
        driver->touchDown(1, at);
        driver->touchDown(2, at + Vec2(10, 10));
        EXPECT_EQ(key->getTouchCount(), 2) << c.what;
        driver->touchUp(1, at);
        // A cancelled touch must lower the count just as a release does, or the key would stay
        // held down.
        driver->touchCancel(2, at);
        EXPECT_EQ(key->getTouchCount(), 0) << c.what;
        EXPECT_EQ(calls, c.expected) << c.what;
        // The next case puts its key at the same spot, so this one must be out of the way to keep
        // it from taking the touches.
        key->removeFromParent();
    }
}

TEST_F(MusicalFixture, KeyboardFromAListNumbersAndFindsItsKeys) {
    std::vector<PianoKey*> keys;
    for (int i = 0; i < 4; ++i) keys.push_back(PianoKey::create());
    // Built by hand, so it starts with one reference, which autorelease passes to the pool once
    // the init has succeeded.
    auto* keyboard = new PianoKeyboard();
    ASSERT_TRUE(keyboard->initWithPianoKeyList(keys));
    keyboard->autorelease();
    EXPECT_FALSE(keyboard->isStandard());
    EXPECT_EQ(keyboard->getChildren().size(), 4u);
    EXPECT_EQ(keyboard->getKeys(), keys);
    // Numbers run upwards in list order from the given note: four keys from 60 get 60 to 63, which
    // makes 64 the first note without a key.
    keyboard->setNoteNumbers(60);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(keys[size_t(i)]->getMidiNote(), 60 + i);
    EXPECT_EQ(keyboard->getKeyForMidiNote(62), keys[2]);
    EXPECT_EQ(keyboard->getKeyForMidiNote(64), nullptr);
    // Keys 1 and 3 now share note 61, so the lookup has two candidates.
    keys[3]->setMidiNote(61);  // the first in list order wins
    EXPECT_EQ(keyboard->getKeyForMidiNote(61), keys[1]);
}

TEST_F(MusicalFixture, StandardKeyboardLaysOutWhiteAndBlackKeys) {
    // The caller gives the number of white keys, and the black ones follow from the starting note.
    // From 48, seven whites span 48 to 59, twelve keys with five blacks. A black key directly
    // after the last white is included: one white from 60 gives 60 and 61, and two from 4 give 4,
    // 5 and 6. One white from 4 gives a single key, as 5 is white again.
    struct Case {
        const char* what;
        Size size;
        int first, whites;
        bool ok;
        int keys, blacks;
    } cases[] = {
        {"an octave from C", Size(700, 200), 48, 7, true, 12, 5},
        {"one C: a black key at the right edge", Size(100, 200), 60, 1, true, 2, 1},
        {"from E, one white", Size(100, 100), 4, 1, true, 1, 0},
        {"from E, two whites: F sharp at the edge", Size(200, 100), 4, 2, true, 3, 1},
        {"zero width", Size(0, 200), 48, 7, false, 0, 0},
        {"zero height", Size(700, 0), 48, 7, false, 0, 0},
        {"negative note", Size(700, 200), -1, 7, false, 0, 0},
        {"no white key", Size(700, 200), 48, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        auto* keyboard = new PianoKeyboard();
        // Handed to the pool before the init, so the cases that are meant to fail can simply
        // continue without leaking the keyboard.
        keyboard->autorelease();
        int pressed = 0;
        const bool ok = keyboard->initWithStandardKeyboard(c.size, c.first, c.whites,
                                                           [&pressed](PianoKey*, bool) { ++pressed; });
        ASSERT_EQ(ok, c.ok) << c.what;
        if (!ok) continue;
        EXPECT_TRUE(keyboard->isStandard()) << c.what;
        const std::vector<PianoKey*> keys = keyboard->getKeys();
        ASSERT_EQ(int(keys.size()), c.keys) << c.what;
        // White keys share the full width equally; 700 over seven whites is 100 each.
        const float w = c.size.width / float(c.whites);
        // Counts the whites passed so far, which is also the number of the boundary on which the
        // next black key is centred.
        int blacks = 0, whiteIndex = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            PianoKey* k = keys[i];
            // Notes rise by one from key to key with no gaps, black and white in a single
            // ascending list.
            EXPECT_EQ(k->getMidiNote(), c.first + int(i)) << c.what;
            EXPECT_TRUE(k->getStandardKey()) << c.what;
            EXPECT_TRUE(bool(k->getCallback())) << c.what;
            const bool black = k->getOriginalColor() == Color3B(0, 0, 0);
            if (black) {
                ++blacks;
                // One above the whites, so black keys are drawn over the two neighbours they
                // overlap.
                EXPECT_EQ(k->getLocalZOrder(), 101) << c.what;
                EXPECT_FLOAT_EQ(k->getContentSize().width, w / 2) << c.what;
                // With whites 100 wide, the first black key after one white is centred at x = 100
                // and is 50 wide, covering 75 to 125.
                EXPECT_FLOAT_EQ(k->getPosition().x, whiteIndex * w) << c.what;
                EXPECT_FLOAT_EQ(k->getPosition().y, c.size.height * 0.75f) << c.what;
            } else {
                EXPECT_EQ(k->getLocalZOrder(), 100) << c.what;
                EXPECT_FLOAT_EQ(k->getContentSize().height, c.size.height) << c.what;
                // Whites are placed by their centres: 50, 150, 250 and so on for a width of 100.
                EXPECT_FLOAT_EQ(k->getPosition().x, whiteIndex * w + w / 2) << c.what;
                ++whiteIndex;
            }
        }
        EXPECT_EQ(blacks, c.blacks) << c.what;
        EXPECT_EQ(whiteIndex, c.whites) << c.what;
    }
}

// ---- playing stairs ---------------------------------------------------------------------------------

TEST_F(MusicalFixture, StairsCarryTheirNotesAtTheirOffsets) {
    PlayingStairs* stairs = PlayingStairs::create();
    ASSERT_NE(stairs, nullptr);
    scene->addChild(stairs);
    PianoKeyboard* keyboard = stairs->getKeyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->getPosition(), VisibleRect::center() - Vec2(512, 384));
    EXPECT_EQ(keyboard->getLocalZOrder(), 10);
    const std::vector<PianoKey*> keys = keyboard->getKeys();
    ASSERT_EQ(keys.size(), 7u);
    // The numbering is not consecutive: it jumps from 55 to 57, so these notes cannot come from a
    // simple count upwards, and 56 must find no key.
    const int expected[7] = {50, 51, 52, 53, 54, 55, 57};
    for (int i = 0; i < 7; ++i) {
        PianoKey* k = keys[size_t(i)];
        EXPECT_EQ(k->getMidiNote(), expected[i]);
        EXPECT_EQ(k->getTag(), i);
        const Size s = k->getContentSize();
        EXPECT_GT(s.width, 0);
        // The offset names a stair's lower left corner while the position is its centre, hence the
        // half size added.
        EXPECT_EQ(k->getPosition(), stairs->getStairOffset(i) + Vec2(s.width / 2, s.height / 2));
    }
    EXPECT_EQ(stairs->getStairOffset(0), Vec2(-655, -56));
    EXPECT_EQ(stairs->getStairOffset(6), Vec2(-494, 56));
    EXPECT_EQ(keyboard->getKeyForMidiNote(56), nullptr);
    // 0 marks a rest in the melody, so no stair may answer to it, or rests would make one dip.
    EXPECT_EQ(keyboard->getKeyForMidiNote(0), nullptr);
    // Every note of the melody is a stair or a rest.
    for (int n : notes) EXPECT_TRUE(n == 0 || keyboard->getKeyForMidiNote(n)) << n;
    EXPECT_EQ(notes[3], 0);
    EXPECT_EQ(notes[27], 57);
    EXPECT_EQ(notes[93], 55);
}

TEST_F(MusicalFixture, StairsToggleTheMelodyAndDipInTimeWithIt) {
    PlayingStairs* stairs = PlayingStairs::create();
    ASSERT_NE(stairs, nullptr);
    stairs->setContentSize(VisibleRect::getVisibleRect().size);
    scene->addChild(stairs);
    driver->step();
    stairs->playAudioLoop();
    const int loop = stairs->getLoopId();
    ASSERT_TRUE(sound.sounds.count(loop));
    EXPECT_EQ(sound.sounds[loop].file, "sounds/levels/1/effects/stairs.mp3");
    EXPECT_TRUE(sound.sounds[loop].sync && sound.sounds[loop].loop);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    const std::vector<PianoKey*> keys = stairs->getKeyboard()->getKeys();
    std::vector<Vec2> home;
    // Taken before any stair has moved, as the reference for the position checks that follow.
    for (PianoKey* k : keys) home.push_back(k->getPosition());

    // Muted: beats advance, the stairs stay still.
    run(1.05f);
    EXPECT_EQ(stairs->getBeatIndex(), 4);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i]->getPosition(), home[i]);
    EXPECT_EQ(stairs->getLastKey(), nullptr);

    // Touch off, or a release: nothing.
    stairs->setTouchEnabled(false);
    driver->tap(0, centreOf(keys[2]));
    // Touch is enabled again before the direct call, so it is the false argument, meaning a
    // release, that has no effect and not the disabled state.
    stairs->setTouchEnabled(true);
    stairs->onStairTouch(keys[2], false);
    EXPECT_TRUE(stairs->isMuted());
    EXPECT_EQ(eggs(), 0);

    driver->tap(0, centreOf(keys[2]));
    EXPECT_FALSE(stairs->isMuted());
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.8f);
    EXPECT_EQ(eggs(), 1);

    // Beat 4 -> 5 (rest), 6 (52): stair 3 dips and turns green.
    while (stairs->getBeatIndex() != 6) driver->step();
    PianoKey* dipping = stairs->getKeyboard()->getKeyForMidiNote(notes[6]);
    ASSERT_EQ(dipping, keys[2]);
    EXPECT_EQ(stairs->getLastKey(), dipping);
    // Four frames are enough for the stair to be visibly lower and tinted, yet still within the
    // dip.
    driver->step(4);
    EXPECT_LT(dipping->getPosition().y, home[2].y);
    EXPECT_GT(dipping->getColor().g, dipping->getColor().r);

    // Muting mid-dip puts it straight back, white.
    driver->tap(0, centreOf(keys[0]));
    EXPECT_TRUE(stairs->isMuted());
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    // Checked with no step in between, so the reset must happen directly and not as a movement
    // back.
    EXPECT_EQ(dipping->getPosition(), home[2]);
    EXPECT_EQ(dipping->getColor(), Color3B(255, 255, 255));
    // Two more beats pass while muted. An unfinished dip left running would move the stair again
    // in this time.
    run(0.5f);
    EXPECT_EQ(dipping->getPosition(), home[2]);

    // Later un-mutings count nothing more.
    driver->tap(0, centreOf(keys[0]));
    EXPECT_FALSE(stairs->isMuted());
    EXPECT_EQ(eggs(), 1);

    // The index wraps from 95 to 0.
    run(24.0f);
    EXPECT_LT(stairs->getBeatIndex(), 96);
    // The melody is sounding, so a stair may be caught mid-dip. The tolerance allows a distance of
    // 7, plus a little for rounding, and would expose drift that built up over many dips.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_NEAR(keys[i]->getPosition().y, home[i].y, 7.01f);

    // As with the window, the loop must be stopped once the stairs are gone, here while it is
    // still audible.
    scene->removeChild(stairs);
    AutoreleasePool::framePool()->drain();
    driver->step();
    EXPECT_TRUE(sound.sounds[loop].stopped);
}

}  // namespace
