// The touchable objects of the band levels driven headless on the demo content: hit tests and
// swallowing, the first-touch discovery counts, the band member's and the looping effect's state
// machines with their loop volumes, the touch actions of sprites and bells, touch areas and glows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataStorage.h"
#include "VisibleRect.h"
#include "band/BandBug.h"
#include "band/DictionaryValueLoader.h"
#include "band/LoopingEffect.h"
#include "band/PListCache.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "band/YATouchableSprite.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/LegacyObjects.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "sound/SoundEngine.h"
#include "sound/SoundsController.h"
#include "testing/TestDriver.h"
#include "support_band.h"

using namespace engine;

namespace {

// Counts the touches that reach the bottom of the dispatch order (fixed priority 100000).
struct TouchCounter {
    EventListenerTouchOneByOne* listener = nullptr;
    // Zero means that an object above swallowed the touch, and one that the touch was passed on.
    // Tests that loop over several cases set it back themselves.
    int began = 0;
};

// The path is relative to the assets folder. SetUp also uses this file to find out whether the
// demo content was built.
const char* const kMemberAnimation = "zir/band/bandmember.zir";

// Objects are added to one running scene, touched through the driver, and judged by their state,
// by the recorded sounds, by the stored counters and by whether the touch got through to the
// counter at the bottom.
class TouchableFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = bandtest::demoBinaryDir();
        if (!std::filesystem::exists(bin + "/assets/" + kMemberAnimation))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
        engine::testing::TestDriver::Options options;
        options.gl = true;  // the animation player draws through GL
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
        vq::DataStorage::resetMemory();
        // addMember puts its own entries into a dictionary obtained from this cache, and members
        // register named sequences with the loader. Both are emptied so that a test starts from
        // what the files contain.
        PListCache::shared()->purge();
        DictionaryValueLoader::shared()->removeAllSequences();
        previousSound = vq::SoundsController::shared()->getAudioEngine();
        vq::SoundsController::shared()->setAudioEngine(&sound);
        // A fixed seed makes choices drawn from the drand48 family the same in each run.
        srand48(7);
        scene = Scene::create();
        driver->runScene(scene);
        // The scene is running after this step, as the assertion below checks; the listener is
        // added to its dispatcher after that.
        driver->step();
        ASSERT_EQ(scene, driver->runningScene());
        counter.listener = EventListenerTouchOneByOne::create();
        // Returning true claims the touch. Fixed priorities are served in ascending order, so with
        // 100000 this listener comes after the objects under test, whose priorities are small
        // numbers.
        counter.listener->onTouchBegan = [this](Touch*, Event*) {
            ++counter.began;
            return true;
        };
        scene->getEventDispatcher()->addEventListenerWithFixedPriority(counter.listener, 100000);
    }

    // The driver goes first, while the recording engine is still installed, because objects stop
    // their sounds as they are destroyed. Then the earlier engine is put back and the caches and
    // stored counters are cleared. After a skip previousSound can be null.
    void TearDown() override {
        driver.reset();
        AutoreleasePool::framePool()->drain();
        if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        PListCache::shared()->purge();
        DictionaryValueLoader::shared()->removeAllSequences();
        vq::DataStorage::resetMemory();
    }

    // Counts 60 frames to the second and rounds to the nearest: 0.25 gives 15 frames and 0.15
    // gives 9.
    void run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }
    // A tap at a scene point, then one frame.
    void tap(const Vec2& p) {
        driver->tap(0, p);
        driver->step();
    }
    // The middle of the content size is converted through the node and its parents, so position,
    // anchor, scale and rotation are all taken into account.
    static Vec2 centreOf(Node* node) {
        return node->convertToWorldSpace(
            Vec2(node->getContentSize().width / 2, node->getContentSize().height / 2));
    }
    // A counter that was never stored reads as 0, which is why resetting the store is enough to
    // start counting again.
    static int eggs() { return vq::DataStorage::get("easterEggsClicked", false, 0); }
    static int bugs() { return vq::DataStorage::get("bandBugsClicked", false, 0); }

    // A band member of level `level` named `name`, animated like the demo member; `levelEntry`
    // values override the member's animation entry. Added to the scene.
    BandBug* addMember(int level, const std::string& name, ValueMap levelEntry = {}, bool withRanges = true) {
        // The member needs two descriptions, built here: the animation entry, with its name, file
        // and frame ranges, and a level dictionary in which "bugs" leads to the member's name and
        // from there to its values. The return value is null if the plist or the member cannot be
        // made.
        Dictionary* all = PListCache::shared()->getDictionary("plists/BandAnimations.plist", false);
        EXPECT_NE(all, nullptr);
        if (!all) return nullptr;
        auto* demo = dynamic_cast<Dictionary*>(all->objectForKey("bandmember"));
        Dictionary* entry = Dictionary::create();
        entry->setObject(String::create(name), "name");
        entry->setObject(String::create("bandmember"), "animFile");
        // Leaving the ranges out gives a member whose named animations do not exist, for the test
        // of missing ranges.
        if (withRanges && demo) entry->setObject(demo->objectForKey("frameRanges"), "frameRanges");
        all->setObject(entry, name);
        // The defaults fill in just what the test left out. A priority given as 0 counts as
        // present and stays 0, which one of the tests relies on.
        if (!levelEntry.count("touchPriority")) levelEntry["touchPriority"] = 10;
        if (!levelEntry.count("audioFile")) levelEntry["audioFile"] = "drums";
        Dictionary* member = Dictionary::create();
        // Each value is stored as a string, so 0.6 arrives as text and the member has to parse it.
        for (const auto& kv : levelEntry) member->setObject(String::create(kv.second.asString()), kv.first);
        Dictionary* bugsDict = Dictionary::create();
        bugsDict->setObject(member, name);
        Dictionary* levelDict = Dictionary::create();
        levelDict->setObject(bugsDict, "bugs");
        BandBug* bug = BandBug::create(level, levelDict, entry, 1.0f);
        // The scene holds the member from here on, so the returned pointer stays valid until the
        // member is removed and released.
        if (bug) scene->addChild(bug);
        return bug;
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    // This is declared after the driver and would therefore be destroyed before it. The explicit
    // driver reset in TearDown keeps the engine alive for as long as nodes may still call it.
    bandtest::RecordingSound sound;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
    Scene* scene = nullptr;
    TouchCounter counter;
};

// ---- touchable animation --------------------------------------------------------------------------

TEST_F(TouchableFixture, HitTestUsesBoundsWithoutRectsAndOnlyRectsWithThem) {
    struct Case {
        const char* what;
        bool withRect;
        bool tapCentre;  // else a point in the rectangle far from the node
        bool taken;
    } cases[] = {
        {"bounds, centre", false, true, true},
        {"bounds, far point", false, false, false},
        {"rect, its inside", true, false, true},
        {"rect, node centre outside it", true, true, false},
    };
    // The rectangle reaches from 20 to 80 on both axes, so the tap at (50, 50) is inside it. The
    // effect stands at the middle of the screen and is still hit there, so the rectangles are not
    // relative to the effect's position.
    const Rect farRect(20, 20, 60, 60);
    for (const Case& c : cases) {
        // The first touch is remembered in the store. Without the reset the later cases could not
        // expect the count to go from 0 to 1.
        vq::DataStorage::resetMemory();
        counter.began = 0;
        TouchableEffect* effect = TouchableEffect::create(kMemberAnimation, 1.0f);
        ASSERT_NE(effect, nullptr);
        effect->setPosition(VisibleRect::center());
        if (c.withRect) effect->setTouchRects({farRect});
        int called = 0;
        effect->setTouchCallback([&called](TouchableEffect*) { ++called; });
        scene->addChild(effect);
        driver->step();
        ASSERT_GT(effect->getContentSize().width, 0) << c.what;
        tap(c.tapCentre ? centreOf(effect) : Vec2(50, 50));
        EXPECT_EQ(called, c.taken ? 1 : 0) << c.what;
        EXPECT_EQ(eggs(), c.taken ? 1 : 0) << c.what;
        // A refused touch goes on to the listeners behind; a taken one is swallowed.
        EXPECT_EQ(counter.began, c.taken ? 0 : 1) << c.what;
        // An effect left in the scene would still be there to take the taps of the next case.
        effect->removeFromParent();
    }
}

TEST_F(TouchableFixture, BoundsFollowAScaledParent) {
    Node* zoom = Node::create();
    zoom->setScale(2.0f);
    scene->addChild(zoom);
    TouchableEffect* effect = TouchableEffect::create(kMemberAnimation, 1.0f);
    ASSERT_NE(effect, nullptr);
    // Under a parent scaled by 2, the position (200, 150) is shown at (400, 300). A hit test that
    // ignored the parent would look for the effect in the wrong place.
    effect->setPosition(Vec2(200, 150));
    zoom->addChild(effect);
    driver->step();
    // The centre as shown (at twice the position) is a hit.
    tap(centreOf(effect));
    EXPECT_EQ(eggs(), 1);
    EXPECT_EQ(counter.began, 0);
}

TEST_F(TouchableFixture, FirstTouchCountsOnceAndPlaysATouchSoundAtFullVolume) {
    TouchableEffect* effect = TouchableEffect::create(kMemberAnimation, 1.0f);
    ASSERT_NE(effect, nullptr);
    effect->setPosition(VisibleRect::center());
    effect->setTouchSounds({"sounds/levels/1/effects/bell.mp3"});
    effect->setAutoPlay(true);
    scene->addChild(effect);
    driver->step();
    // Three touches play three sounds but count as one discovery, so the counter belongs to the
    // first touch and the sound to each of them.
    for (int i = 0; i < 3; ++i) tap(centreOf(effect));
    EXPECT_EQ(eggs(), 1);
    EXPECT_TRUE(effect->isCounted());
    const std::vector<int> ids = sound.idsOf("sounds/levels/1/effects/bell.mp3");
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_FLOAT_EQ(sound.sounds[ids[0]].volume, 1.0f);
    EXPECT_FALSE(sound.sounds[ids[0]].loop);
    EXPECT_TRUE(effect->isPlaying());
    // Leaving the scene stops the last touch sound.
    effect->removeFromParent();
    // Removal from the scene is enough; the object does not have to be destroyed first.
    EXPECT_TRUE(sound.sounds[ids.back()].stopped);
}

TEST_F(TouchableFixture, LockedWhilePlayingRefusesTouchesWithoutSwallowing) {
    TouchableEffect* effect = TouchableEffect::create(kMemberAnimation, 1.0f);
    ASSERT_NE(effect, nullptr);
    effect->setPosition(VisibleRect::center());
    effect->setAutoPlay(true);
    // The lock takes effect while the animation runs. The first tap starts it through auto play,
    // so the second one is refused: no callback, and the touch reaches the counter below.
    effect->setInternalActionLockedWhilePlaying(true);
    int called = 0;
    effect->setTouchCallback([&called](TouchableEffect*) { ++called; });
    scene->addChild(effect);
    driver->step();
    tap(centreOf(effect));
    ASSERT_TRUE(effect->isPlaying());
    tap(centreOf(effect));
    EXPECT_EQ(called, 1);
    EXPECT_EQ(counter.began, 1);  // the refused touch went on
    // A simulated touch skips the hit test but not the lock, so it is refused in the same way.
    EXPECT_FALSE(effect->simulateTouchBegan());
    EXPECT_EQ(called, 1);
}

TEST_F(TouchableFixture, DisabledTouchAndSimulatedTouch) {
    TouchableEffect* effect = TouchableEffect::create(kMemberAnimation, 1.0f);
    ASSERT_NE(effect, nullptr);
    effect->setPosition(VisibleRect::center());
    scene->addChild(effect);
    driver->step();
    effect->setTouchEnabled(false);
    tap(centreOf(effect));
    // Disabling covers both ways in, the real tap and the simulated one, and neither counts as a
    // discovery.
    EXPECT_FALSE(effect->simulateTouchBegan());
    EXPECT_EQ(eggs(), 0);
    effect->setTouchEnabled(true);
    EXPECT_TRUE(effect->simulateTouchBegan());  // no hit test
    EXPECT_EQ(eggs(), 1);
}

TEST_F(TouchableFixture, EndOnFirstFrameAddsItsPartsOnce) {
    TouchableEffect* effect = TouchableEffect::create(kMemberAnimation, 1.0f);
    ASSERT_NE(effect, nullptr);
    // Kept for comparison at the end: turning the option off has to bring back this same set, not
    // an equal copy.
    const ZIR::AnimSet* whole = effect->getAnimSet();
    effect->setEndOnFirstFrameEnabled(true);
    // The second call is deliberate. If it added its parts again, the set would have more than two
    // ranges.
    effect->setEndOnFirstFrameEnabled(true);
    ZIR::AnimSet* set = effect->getAnimSet();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getAllRanges().size(), 2u);
    // The first range plays the whole animation, from 0 to the last frame, and the second ends on
    // frame 0, so the animation comes to rest on its first picture.
    EXPECT_EQ(set->getAllRanges()[0].from, 0u);
    EXPECT_EQ(set->getAllRanges()[0].to, effect->getFramesCount() - 1);
    EXPECT_EQ(set->getAllRanges()[1].to, 0u);
    effect->setEndOnFirstFrameEnabled(false);
    EXPECT_EQ(effect->getAnimSet(), whole);
    EXPECT_FALSE(effect->getEndOnFirstFrameEnabled());
}

TEST_F(TouchableFixture, TouchPriorityMovesTheListenerAndRefusesZero) {
    TouchableEffect* a = TouchableEffect::create(kMemberAnimation, 1.0f);
    TouchableEffect* b = TouchableEffect::create(kMemberAnimation, 1.0f);
    ASSERT_TRUE(a && b);
    int aCalls = 0, bCalls = 0;
    a->setTouchCallback([&aCalls](TouchableEffect*) { ++aCalls; });
    b->setTouchCallback([&bCalls](TouchableEffect*) { ++bCalls; });
    a->setPosition(VisibleRect::center());
    b->setPosition(VisibleRect::center());
    // Both effects lie on the same spot, so the priority decides alone. The lower number is asked
    // first: a with 5 takes the touch and b with 6 gets nothing.
    a->setTouchPriority(5);
    b->setTouchPriority(6);
    scene->addChild(a);
    scene->addChild(b);
    driver->step();
    tap(centreOf(a));
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 0);
    b->setTouchPriority(4);  // on screen: b now comes first
    tap(centreOf(a));
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 1);
    // Zero is refused and the earlier value 4 stays, because the dispatcher keeps fixed priority 0
    // for listeners ordered by the scene graph.
    b->setTouchPriority(0);
    EXPECT_EQ(b->getTouchPriority(), 4);
}

// ---- band member ----------------------------------------------------------------------------------

TEST_F(TouchableFixture, MemberStateMachineBringsItsLoopInAndOut) {
    // The volume 0.6 differs from the default of 0.75, so the checks below show that the member's
    // own value is used.
    BandBug* bug = addMember(3, "drums", {{"defaultVolume", 0.6}});
    ASSERT_NE(bug, nullptr);
    driver->step();
    // The loop is started silent and runs on from here. Later touches change its volume and
    // nothing else, so a member that comes in late joins the loop where it has got to and does not
    // begin it again.
    bug->playAudioLoop();
    sound.syncFlush();
    const int loop = bug->getLoopId();
    ASSERT_GT(loop, 0);
    EXPECT_EQ(sound.sounds[loop].file, "sounds/levels/3/tracks/drums.mp3");
    EXPECT_TRUE(sound.sounds[loop].loop);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);

    // Two quick touches: start, then end before "startPlaying" is over; a third starts again.
    tap(centreOf(bug));
    EXPECT_EQ(bug->getState(), BandBug::Starting);
    // The touch takes the idle action away, so no idle animation can cut into the start animation.
    EXPECT_FALSE(bug->hasIdleAction());
    tap(centreOf(bug));
    EXPECT_EQ(bug->getState(), BandBug::Ending);
    // The volume is still 0 because the start animation did not finish; the loop is raised at the
    // end of that animation and not at the touch.
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    tap(centreOf(bug));
    EXPECT_EQ(bug->getState(), BandBug::Starting);

    // "startPlaying" ends: the loop becomes audible at the member's volume and "playing" repeats.
    run(0.5f);
    EXPECT_EQ(bug->getState(), BandBug::Playing);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.6f);
    EXPECT_TRUE(bug->getRepeat());
    // A full second more shows that "playing" repeats: if it ran once, the member would have left
    // this state.
    run(1.0f);
    EXPECT_EQ(bug->getState(), BandBug::Playing);

    // The next touch mutes at once; after "endPlaying" the member idles again.
    tap(centreOf(bug));
    EXPECT_EQ(bug->getState(), BandBug::Ending);
    // Going out is not the mirror of coming in: the sound is cut at the touch, while the state
    // waits for the end animation.
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    EXPECT_FALSE(bug->getRepeat());
    run(0.5f);
    EXPECT_EQ(bug->getState(), BandBug::Idle);
    EXPECT_TRUE(bug->hasIdleAction());
    // The loop was never stopped or restarted.
    EXPECT_FALSE(sound.sounds[loop].stopped);
    // One id for the file means that the loop was started a single time through all these changes.
    EXPECT_EQ(sound.idsOf("sounds/levels/3/tracks/drums.mp3").size(), 1u);
}

TEST_F(TouchableFixture, MemberCountsItsFirstTouchOnceInBothCounters) {
    BandBug* bug = addMember(2, "keys");
    ASSERT_NE(bug, nullptr);
    driver->step();
    // The five taps drive the member through several state changes, yet each of the two counters
    // rises once. Members add to the band's own counter as well as to the general one.
    for (int i = 0; i < 5; ++i) tap(centreOf(bug));
    EXPECT_EQ(bugs(), 1);
    EXPECT_EQ(eggs(), 1);
}

TEST_F(TouchableFixture, MemberReadsItsEntriesLevelValuesFirst) {
    BandBug* bug = addMember(4, "sax",
                             {{"x", -100},
                              {"y", 50},
                              {"zOrder", 7},
                              {"scaleFactor", 0.5},
                              {"touchPriority", 33},
                              {"audioFile", "keys"}});
    ASSERT_NE(bug, nullptr);
    EXPECT_EQ(bug->getName(), "sax");
    // The x and y values are offsets from the middle of the visible area, not scene positions.
    EXPECT_EQ(bug->getPosition(), VisibleRect::center() + Vec2(-100, 50));
    EXPECT_EQ(bug->getLocalZOrder(), 7);
    EXPECT_FLOAT_EQ(bug->getScale(), 0.5f);
    EXPECT_EQ(bug->getTouchPriority(), 33);
    EXPECT_FLOAT_EQ(bug->getOriginalVolume(), 0.75f);  // the default
    // The file name is made from the level and the "audioFile" value, not from the member's name:
    // the member "sax" plays keys.mp3 of level 4.
    EXPECT_EQ(bug->getLoopFile(), "sounds/levels/4/tracks/keys.mp3");
    auto* user = dynamic_cast<String*>(bug->getUserObject());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->getString(), "sax");
    // The ranges of the demo entry, idle ranges listed too; the member rests where "endPlaying" ends.
    const auto& ranges = bug->getFrameRanges();
    ASSERT_TRUE(ranges.count("startPlaying") && ranges.count("playing") && ranges.count("endPlaying"));
    // The idle ranges are kept in a list of their own, and their key "idleAnims" does not appear
    // among the named ranges, so it cannot be played as one.
    EXPECT_EQ(bug->getIdleRanges().size(), 2u);
    EXPECT_EQ(ranges.count("idleAnims"), 0u);
    EXPECT_EQ(bug->getCurrentFrame(), ranges.at("endPlaying").last);
    // The sequence name joins "level", the level number and the member's name, so members of the
    // same name in different levels do not collide.
    EXPECT_TRUE(DictionaryValueLoader::shared()->containsSequence("level4sax"));
}

TEST_F(TouchableFixture, MemberWithoutPriorityKeepsAListenerThatWorks) {
    // Fixed priority 0 belongs to the scene graph; a member without one keeps the default.
    BandBug* bug = addMember(1, "guitar", {{"touchPriority", 0}});
    ASSERT_NE(bug, nullptr);
    // The 0 given above is passed through by the helper, and the member ends up with priority 1, a
    // value the dispatcher accepts for a fixed listener.
    EXPECT_EQ(bug->getTouchPriority(), 1);
    driver->step();
    tap(centreOf(bug));
    EXPECT_EQ(bug->getState(), BandBug::Starting);
}

TEST_F(TouchableFixture, MissingAnimationOrRangeIsHandled) {
    // This entry has a name but no animation file. Creation then gives null, as it does for a null
    // entry, so callers have to test the result.
    Dictionary* entry = Dictionary::create();
    entry->setObject(String::create("nobody"), "name");
    EXPECT_EQ(BandBug::create(1, Dictionary::create(), entry, 1.0f), nullptr);
    EXPECT_EQ(BandBug::create(1, Dictionary::create(), nullptr, 1.0f), nullptr);

    BandBug* bug = addMember(1, "bass", {}, false);
    ASSERT_NE(bug, nullptr);
    // An unknown range is reported through the return value, and the touch below is taken all the
    // same. Without an animation to wait for, nothing in this test moves the state on from
    // Starting.
    EXPECT_FALSE(bug->playNamedFrameRange("startPlaying"));
    EXPECT_TRUE(bug->simulateTouchBegan());
    EXPECT_EQ(bug->getState(), BandBug::Starting);  // the state changes all the same
}

TEST_F(TouchableFixture, ShadowFollowsTheMembersNameAndLevel) {
    // The shadow depends on the level and the name together: "drums" has one in level 3 and none
    // in level 10. The row "other" shows the fallback for a name without its own values: scale 1,
    // half the width, height 0.
    struct Case {
        int level;
        const char* name;
        bool shadow;
        float sx, sy, fx, y;  // scale, x as a fraction of the width, y
    } cases[] = {
        {3, "drums", true, 1.8f, 1.65f, 0.5f, 75}, {1, "voice", true, 0.7f, 0.7f, 0.55f, 10},
        {9, "keys", true, 1.0f, 1.4f, 0.5f, 40},   {5, "other", true, 1, 1, 0.5f, 0},
        {10, "drums", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BandBug* bug = addMember(c.level, c.name);
        ASSERT_NE(bug, nullptr) << c.name;
        auto* shadow = dynamic_cast<Sprite*>(bug->getChildByName("shadow"));
        if (!c.shadow) {
            EXPECT_EQ(shadow, nullptr) << c.level << " " << c.name;
        } else {
            ASSERT_NE(shadow, nullptr) << c.level << " " << c.name;
            // The horizontal place is a fraction of the member's width, so for the voice with 0.55
            // a member 200 points wide has its shadow at 110. The vertical place is given in
            // points.
            const float w = bug->getContentSize().width;
            EXPECT_FLOAT_EQ(shadow->getScaleX(), c.sx) << c.name;
            EXPECT_FLOAT_EQ(shadow->getScaleY(), c.sy) << c.name;
            EXPECT_FLOAT_EQ(shadow->getPosition().x, c.fx * w) << c.name;
            EXPECT_FLOAT_EQ(shadow->getPosition().y, c.y) << c.name;
            // A negative order draws the child before its parent, so the shadow lies behind the
            // member.
            EXPECT_EQ(shadow->getLocalZOrder(), -1);
        }
        bug->removeFromParent();
    }
}

TEST_F(TouchableFixture, DestroyingAMemberStopsItsLoop) {
    int loop = 0;
    {
        BandBug* bug = addMember(2, "voice");
        ASSERT_NE(bug, nullptr);
        bug->playAudioLoop();
        // The id is read before the removal, because the member no longer exists at the time of
        // the check.
        loop = bug->getLoopId();
        bug->removeFromParent();
        // Objects from create() are still held by the autorelease pool. Draining it gives up that
        // last reference, so the member is destroyed inside this block and not at some later
        // frame.
        AutoreleasePool::framePool()->drain();
    }
    ASSERT_GT(loop, 0);
    EXPECT_TRUE(sound.sounds[loop].stopped);
}

// ---- looping effect -------------------------------------------------------------------------------

TEST_F(TouchableFixture, UnrangedLoopingEffectTogglesItsLoop) {
    // Without ranges there are no start and end phases: a touch switches straight between Off and
    // Looping, and the volume follows at once, between 0 and the default 0.75.
    LoopingEffect* effect = LoopingEffect::create(kMemberAnimation, 1.0f, 0);
    ASSERT_NE(effect, nullptr);
    effect->setPosition(VisibleRect::center());
    effect->setAudioFile("sounds/levels/1/tracks/keys.mp3");
    scene->addChild(effect);
    driver->step();
    effect->playAudioLoop();
    const int loop = effect->getLoopId();
    EXPECT_EQ(effect->getState(), LoopingEffect::Off);

    tap(centreOf(effect));
    EXPECT_EQ(effect->getState(), LoopingEffect::Looping);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);
    // Some 18 frames pass so that the animation has time to leave frame 0; the check after the
    // next tap then shows that switching off rewinds it.
    run(0.3f);
    tap(centreOf(effect));
    EXPECT_EQ(effect->getState(), LoopingEffect::Off);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    EXPECT_EQ(effect->getCurrentFrame(), 0);
    EXPECT_FALSE(effect->isPlaying());
    tap(centreOf(effect));
    EXPECT_EQ(effect->getState(), LoopingEffect::Looping);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);
    // The effect was switched three times but discovered once.
    EXPECT_EQ(eggs(), 1);
}

TEST_F(TouchableFixture, RangedLoopingEffectTouchedWhileStartingNeverSounds) {
    LoopingEffect* effect = LoopingEffect::create(kMemberAnimation, 1.0f, 0);
    ASSERT_NE(effect, nullptr);
    effect->setPosition(VisibleRect::center());
    effect->setAudioFile("sounds/levels/1/tracks/keys.mp3");
    effect->setRanged(true);
    // The start frames 16 to 19, the loop frames 8 to 15 and the end frames 20 to 23 do not
    // overlap, and they do not lie in playing order in the file.
    effect->setStartRange(16, 19);
    effect->setLoopRange(8, 15);
    effect->setEndRange(20, 23);
    scene->addChild(effect);
    driver->step();
    effect->playAudioLoop();
    const int loop = effect->getLoopId();
    tap(centreOf(effect));
    EXPECT_EQ(effect->getState(), LoopingEffect::Starting);
    // This tap falls into the start animation, so the effect turns to its end range without
    // passing through the loop.
    tap(centreOf(effect));
    EXPECT_EQ(effect->getState(), LoopingEffect::Ending);
    run(0.6f);
    EXPECT_EQ(effect->getState(), LoopingEffect::Off);
    // The recorded list of volume changes is empty: the loop was not even set to 0 again, so it
    // stayed at its silent start value throughout.
    EXPECT_TRUE(sound.sounds[loop].volumes.empty());

    // Untouched, the start range ends in the loop range, audible.
    tap(centreOf(effect));
    // The 36 frames are more than the start range needs, so the effect has moved on to Looping by
    // itself.
    run(0.6f);
    EXPECT_EQ(effect->getState(), LoopingEffect::Looping);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);
    tap(centreOf(effect));
    EXPECT_EQ(effect->getState(), LoopingEffect::Ending);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
}

TEST_F(TouchableFixture, LockedTransitionsIgnoreTouchesWhileStarting) {
    LoopingEffect* effect = LoopingEffect::create(kMemberAnimation, 1.0f, 0);
    ASSERT_NE(effect, nullptr);
    effect->setRanged(true);
    effect->setTransitionsLocked(true);
    effect->setStartRange(16, 19);
    effect->setEndRange(20, 23);
    scene->addChild(effect);
    EXPECT_TRUE(effect->simulateTouchBegan());
    // The second touch is still reported as taken, so it would not go on to objects behind. It
    // just has no effect on the state, whereas without the lock it would lead to Ending.
    EXPECT_TRUE(effect->simulateTouchBegan());
    EXPECT_EQ(effect->getState(), LoopingEffect::Starting);
}

// ---- sprites and bells ----------------------------------------------------------------------------

TEST_F(TouchableFixture, BellTouchedTwiceDuringItsSwingSwingsOnce) {
    Dingalidong* bell = Dingalidong::create("levels/1/bell.png", 20);
    ASSERT_NE(bell, nullptr);
    // A missing picture makes create() return null, so a bell cannot exist without its image.
    EXPECT_EQ(Dingalidong::create("levels/1/missing.png", 20), nullptr);
    bell->setPosition(VisibleRect::center());
    bell->setTouchSounds({"sounds/levels/1/effects/bell.mp3"});
    int called = 0;
    bell->setTouchCallback([&called](Node*) { ++called; });
    scene->addChild(bell);
    driver->step();
    tap(centreOf(bell));
    run(0.1f);
    const float midSwing = bell->getRotation();
    // The tap comes 0.1 seconds into the swing. The callback runs for each touch, but the sound
    // and the swing belong to the touch action, which blocks a new one while it runs.
    tap(centreOf(bell));
    EXPECT_EQ(called, 2);
    EXPECT_EQ(sound.idsOf("sounds/levels/1/effects/bell.mp3").size(), 1u);
    EXPECT_NE(bell->getRotation(), 0.0f);
    // The tap itself steps one more frame, so the angle may have moved a little since it was
    // stored; the tolerance allows for that.
    EXPECT_NEAR(bell->getRotation(), midSwing, 15.0f);  // the swing went on, not restarted
    EXPECT_EQ(eggs(), 1);
    // After the swing the bell sways again, and a touch swings it anew.
    run(0.5f);
    tap(centreOf(bell));
    // The half second was long enough for the swing to end, so this touch starts a new one and its
    // sound is heard a second time.
    EXPECT_EQ(sound.idsOf("sounds/levels/1/effects/bell.mp3").size(), 2u);
}

TEST_F(TouchableFixture, SpriteThatDoesNotBlockRestartsItsActionsAfterAReset) {
    YATouchableSprite* sprite = YATouchableSprite::create();
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->initWithFile("levels/1/bell.png"));
    sprite->setPosition(VisibleRect::center());
    int resets = 0;
    // The callback puts the sprite back into its starting pose. RotateBy is relative, so without
    // this each restart would add its turn to whatever angle had been reached.
    sprite->setResetCallback([&resets](Node* n) {
        ++resets;
        n->setRotation(0);
    });
    sprite->setTouchActions({RotateBy::create(1.0f, 90)});
    EXPECT_EQ(resets, 1);  // replacing the actions resets too
    // Touches are let through during the action, which is the opposite of the bell: a new touch
    // resets and restarts instead of being held off.
    sprite->setinternalActionBlocksTouches(false);
    sprite->setTouchSounds({"sounds/levels/1/effects/bell.mp3"});
    sprite->setRandomPitchSound(true);
    scene->addChild(sprite);
    driver->step();
    tap(centreOf(sprite));
    EXPECT_EQ(resets, 2);  // every touch resets first
    run(0.5f);
    // The action turns 90 degrees in one second, so half a second gives 45. The tolerance of 5
    // also covers the frame stepped by the tap, which is 1.5 degrees.
    EXPECT_NEAR(sprite->getRotation(), 45, 5);
    tap(centreOf(sprite));
    EXPECT_EQ(resets, 3);
    run(0.25f);
    // A quarter second after the restart the angle is 22.5. If the first turn had simply gone on,
    // it would be near 67.5.
    EXPECT_NEAR(sprite->getRotation(), 22.5f, 5);  // restarted from the reset pose
    const std::vector<int> ids = sound.idsOf("sounds/levels/1/effects/bell.mp3");
    ASSERT_EQ(ids.size(), 2u);
    for (int id : ids) {
        const float p = sound.sounds[id].pitch;
        // The random pitch comes from four fixed steps, not from a continuous range, so exact
        // comparison with the float constants works.
        EXPECT_TRUE(p == 1.0f || p == 1.1f || p == 1.2f || p == 1.3f) << p;
    }
    // A touch outside the picture is not taken.
    tap(Vec2(10, 10));
    // The two taps on the sprite were swallowed; the one counted here is the tap outside.
    EXPECT_EQ(counter.began, 1);
}

// ---- hidden objects -------------------------------------------------------------------------------

TEST_F(TouchableFixture, AHiddenObjectTakesNoTouch) {
    // Each kind of touchable object, hidden itself or inside a hidden node; shown again, it takes
    // the touch.
    struct Case {
        const char* what;
        bool hideParent;
    };
    const Case cases[] = {{"animation", false}, {"animation", true}, {"picture", false},
                          {"picture", true},    {"area", false},     {"area", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.hideParent ? " in a hidden node" : " hidden"));
        // The stored discovery and the touch count are cleared for each case, so the numbers below
        // hold for one object alone.
        vq::DataStorage::resetMemory();
        counter.began = 0;
        Node* holder = Node::create();
        scene->addChild(holder);
        Node* object = nullptr;
        if (std::string(c.what) == "animation") {
            object = TouchableEffect::create(kMemberAnimation, 1.0f);
        } else if (std::string(c.what) == "picture") {
            YATouchableSprite* sprite = YATouchableSprite::create();
            ASSERT_TRUE(sprite->initWithFile("levels/1/bell.png"));
            object = sprite;
        } else {
            TouchableArea* area = TouchableArea::create();
            area->setContentSize(Size(100, 100));
            // An area passes touches on unless told otherwise. With this set it behaves like the
            // other two kinds, and the counter can tell a taken touch from a refused one.
            area->swallows = true;
            object = area;
        }
        ASSERT_NE(object, nullptr);
        object->setPosition(VisibleRect::center());
        holder->addChild(object);
        driver->step();
        (c.hideParent ? holder : object)->setVisible(false);
        tap(VisibleRect::center());
        // A refused touch must not use up the discovery either: the counter stays at 0 here and
        // rises with the first touch that is taken.
        EXPECT_EQ(eggs(), 0);
        EXPECT_EQ(counter.began, 1) << "the touch goes on to the listeners below";
        (c.hideParent ? holder : object)->setVisible(true);
        tap(VisibleRect::center());
        EXPECT_EQ(eggs(), 1);
        // Still 1 from the hidden case, so the second tap was swallowed by the object.
        EXPECT_EQ(counter.began, 1);
        holder->removeFromParent();
    }
}

// ---- touch areas and glows ------------------------------------------------------------------------

TEST_F(TouchableFixture, TouchAreaSwallowsOnlyWhenAsked) {
    for (bool swallows : {false, true}) {
        vq::DataStorage::resetMemory();
        counter.began = 0;
        TouchableArea* area = TouchableArea::create();
        ASSERT_NE(area, nullptr);
        area->setContentSize(Size(100, 80));
        // The area is centred on its position: 100 by 80 around (300, 300) covers 250 to 350
        // across and 260 to 340 up. The tap at (345, 335) is just inside a corner.
        area->setPosition(Vec2(300, 300));
        area->swallows = swallows;
        int called = 0;
        area->setCallback([&called] { ++called; });
        scene->addChild(area);
        driver->step();
        tap(Vec2(300, 300));
        tap(Vec2(345, 335));
        tap(Vec2(360, 300));  // outside: 50 from the centre is the edge
        EXPECT_EQ(called, 2) << swallows;
        EXPECT_EQ(eggs(), 1) << swallows;
        // Without swallowing, all three taps reach the counter; with it, just the one outside
        // does. The area's own callback runs twice either way.
        EXPECT_EQ(counter.began, swallows ? 1 : 3) << swallows;
        // The simulated touch goes straight to the area and not through the dispatcher, so it
        // needs no position and runs the callback a third time.
        EXPECT_TRUE(area->simulateTouchBegan());
        EXPECT_EQ(called, 3);
        area->removeFromParent();
    }
}

TEST_F(TouchableFixture, HidingTheGlowEndsThePulse) {
    TouchableArea* area = TouchableArea::create();
    ASSERT_NE(area, nullptr);
    scene->addChild(area);
    // These three calls are made before a glow exists and must neither fail nor create one, as the
    // null check after them shows.
    area->hideGlow();  // nothing without a glow
    area->showGlow();
    area->animGlow();
    EXPECT_EQ(area->getGlow(), nullptr);
    // The glow becomes a child of the node passed in, here the scene and not the area, with the
    // given order 4. It starts fully transparent and waits for showGlow.
    area->createGlow(scene, "levels/1/bell.png", Vec2(100, 100), 1.5f, 4);
    Sprite* glow = area->getGlow();
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->getOpacity(), 0);
    EXPECT_EQ(glow->getParent(), scene);
    EXPECT_EQ(glow->getLocalZOrder(), 4);
    area->showGlow();
    // Showing is a fade and not a switch, so the full opacity is checked after 18 frames.
    run(0.3f);
    EXPECT_EQ(glow->getOpacity(), 255);
    area->animGlow();
    run(0.3f);
    // The pulse has lowered the opacity from its full value, which proves that it is running
    // before it is stopped.
    EXPECT_LT(glow->getOpacity(), 255);
    area->hideGlow();
    run(0.15f);
    EXPECT_EQ(glow->getOpacity(), 0);
    // The long wait is the real check. A pulse that was still running under the fade would lift
    // the opacity above 0 again within this time.
    run(1.5f);
    EXPECT_EQ(glow->getOpacity(), 0);
}

}  // namespace
