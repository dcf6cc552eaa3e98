// Band level 5 (the first picnic) driven headless on the demo content: its objects and where they
// sit, the ants that a touch on their area steps together, the cheeses' trips, the muffin that ends
// Vazura's call, the accordion's loop, the picnic's zoom-out and what leaving empties.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DataStorage.h"
#include "DialogSystem.h"
#include "Shared.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "band/BandBug.h"
#include "band/BandScenePicnic1.h"
#include "band/DictionaryValueLoader.h"
#include "band/LoopingEffect.h"
#include "band/PListCache.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "sound/SoundEngine.h"
#include "sound/SoundsController.h"
#include "testing/TestDriver.h"
#include "ui/BackKeyController.h"
#include "support_band.h"

using namespace engine;

namespace {

// The node's own rectangle (content size) in scene coordinates.
Rect worldRect(const Node* node) {
    // Converts two opposite corners and sorts them, because a flip or a negative scale can swap
    // left with right or top with bottom. The result is exact for nodes that are not rotated.
    const Vec2 a = node->convertToWorldSpace(Vec2::ZERO);
    const Vec2 b = node->convertToWorldSpace(Vec2(node->getContentSize().width, node->getContentSize().height));
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// The point the tests tap to hit an object; it comes from the box and so does not depend on the
// anchor point.
Vec2 centreOf(const Node* node) {
    const Rect r = worldRect(node);
    return Vec2(r.getMidX(), r.getMidY());
}

// Runs the picnic's own class on the demo content's level file, with no overlay. makeLevel builds
// the level, show starts it and run moves it on in steps of 0.05 s, while the recorder and the
// stored counters show the effects.
class PicnicLevel : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = bandtest::demoBinaryDir();
        // Checks the level file and one of the level's own animations before a driver is made, so
        // a build without demo content skips the test early.
        if (!std::filesystem::exists(bin + "/assets/plists/Level5.plist") ||
            !std::filesystem::exists(bin + "/assets/zir/levels/5/mravenec.zir"))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
        engine::testing::TestDriver::Options options;
        options.gl = true;  // pictures and animations need GL
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
        // Drops search paths another test in the same process may have set, so the files come from
        // the asset root.
        FileUtils::getInstance()->setSearchPaths({});
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        vq::Shared::setNumberOfLevelsCount(10, 0);
        vq::Shared::langString = "en";
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(bin + "/assets/lang");
        vq::tr.setLanguage("en");
        // Property lists and registered sequences stay in memory between tests; without this a
        // level 5 built from another file could still be in use.
        PListCache::shared()->purge();
        DictionaryValueLoader::shared()->removeAllSequences();
        vq::BackKeyController::shared();
        vq::KeyController::shared();
        // Kept because the recorder is destroyed with the fixture and must not stay installed
        // after it.
        previousSound = vq::SoundsController::shared()->getAudioEngine();
        vq::SoundsController::shared()->setAudioEngine(&sound);
        srand48(5);
    }

    void TearDown() override {
        if (driver) vq::DialogManager::getInstance()->closeAllDialogs();
        // Destroying the driver ends the running level while the recorder is still installed; the
        // drain then releases what was left in the pool, and only after that does the earlier
        // engine return.
        driver.reset();
        AutoreleasePool::framePool()->drain();
        if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        FontAtlas::removeAllAtlases();
        PListCache::shared()->purge();
        DictionaryValueLoader::shared()->removeAllSequences();
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
    }

    // `seconds` of frames at 20 per second (the level's timings are all tenths of seconds).
    void run(float seconds) { driver->step(static_cast<int>(seconds * 20.0f + 0.5f), 0.05f); }
    // The extra step lets the actions and animations started by the touch begin, so timings after
    // a tap are already 0.05 s on.
    void tap(const Vec2& p) {
        driver->tap(0, p);
        driver->step();
    }

    // Level 5 on its own class in a new scene, initialised but not yet running; null on failure.
    BandScenePicnic1* makeLevel() {
        // init builds the level before there is a running scene, which lets a test see the state
        // before entry. On failure the layer is still owned here and is deleted directly.
        auto* layer = new BandScenePicnic1(5);
        if (!layer->init()) {
            delete layer;
            ADD_FAILURE() << "level 5 did not initialise";
            return nullptr;
        }
        layer->autorelease();
        Scene* scene = Scene::create();
        layer->setName("bandLayer");
        // The scene now holds the layer, but the scene itself is only in the autorelease pool
        // until show runs it.
        scene->addChild(layer);
        return layer;
    }
    // Runs `layer`'s scene and steps once, then lets the zoom settle when `settle`.
    BandScenePicnic1* show(BandScenePicnic1* layer, bool settle) {
        // Passes on a failed makeLevel, so the tests need a single null check on the result.
        if (!layer) return nullptr;
        driver->runScene(layer->getScene());
        driver->step();
        // 50 steps outlast the opening zoom; before that an object's place on screen still moves
        // and a tap could miss it.
        if (settle) run(2.5f);
        return layer;
    }
    BandScenePicnic1* showLevel(bool settle = true) { return show(makeLevel(), settle); }

    static int eggs() { return vq::DataStorage::get("easterEggsClicked", false, 0); }

    std::unique_ptr<engine::testing::TestDriver> driver;
    // New for each test, so ids and counts start from nothing.
    bandtest::RecordingSound sound;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
};

// ---- building the level ---------------------------------------------------------------------------

TEST_F(PicnicLevel, BandSceneMakesThePicnicForLevelFive) {
    Scene* scene = BandScene::scene(5);
    ASSERT_NE(scene, nullptr);
    // The cast succeeds only for the picnic's own class, so a plain BandScene for level 5 would
    // fail here.
    auto* level = dynamic_cast<BandScenePicnic1*>(scene->getChildByName("bandLayer"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getLevelNum(), 5);
    EXPECT_EQ(level->getAnimationFolder(), "zir/levels/5/");
}

TEST_F(PicnicLevel, ObjectsSitWhereTheLevelPutsThem) {
    // Positions are compared in the content node's coordinates, so the opening zoom need not have
    // ended.
    BandScenePicnic1* level = showLevel(false);
    ASSERT_NE(level, nullptr);
    Node* content = level->getContentNode();
    const Vec2 c = VisibleRect::center();
    Sprite* bg = level->getBackground("bg.png");
    ASSERT_NE(bg, nullptr);
    ASSERT_NE(level->getBackground("grass.png"), nullptr);

    struct Placed {
        const char* name;
        Node* node;
        Vec2 offset;
        int z;  // local z-order in the content node
    };
    // The table below indexes the lists and its loop follows the pointers, so sizes and nulls are
    // checked first with the asserts that stop the test.
    ASSERT_EQ(level->getAnts().size(), 3u);
    ASSERT_EQ(level->getClouds().size(), 3u);
    ASSERT_NE(level->getAntsArea(), nullptr);
    ASSERT_NE(level->getCrow(), nullptr);
    ASSERT_NE(level->getAccordion(), nullptr);
    ASSERT_NE(level->getMuffin(), nullptr);
    ASSERT_NE(level->getBigCheese(), nullptr);
    ASSERT_NE(level->getSmallCheese(), nullptr);
    // The clouds are placed relative to the background's z-order, which comes from the level file,
    // so a change there moves them along with it.
    const int bz = bg->getLocalZOrder();
    const Placed placed[] = {
        {"ant 1", level->getAnts()[0], {358, 135}, 0},
        {"ant 2", level->getAnts()[1], {245, 197}, 0},
        {"ant 3", level->getAnts()[2], {258, 44}, 0},
        {"ants area", level->getAntsArea(), {300, 120}, 10},
        {"crow", level->getCrow(), {-99, -299}, 0},
        {"cloud 1", level->getClouds()[0], {-210, 190}, bz + 2},
        {"cloud 2", level->getClouds()[1], {40, 300}, bz + 3},
        {"cloud 3", level->getClouds()[2], {-240, 340}, bz + 2},
        {"accordion", level->getAccordion(), {-424, 139}, 0},
        {"muffin", level->getMuffin(), {-405, -208}, 0},
        {"big cheese", level->getBigCheese(), {410, -280}, 0},
        {"small cheese", level->getSmallCheese(), {250, -300}, 0},
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.node->getParent(), content);
        EXPECT_EQ(p.node->getPosition(), c + p.offset);
        EXPECT_EQ(p.node->getLocalZOrder(), p.z);
    }

    // Priorities: all below the scene listener's 199; the area is asked before the ants.
    EXPECT_EQ(level->getAntsArea()->getTouchPriority(), -99);
    // A touch inside the area stops there. Without this the ant under the finger would be stepped
    // by the area and once more by its own listener.
    EXPECT_TRUE(level->getAntsArea()->swallows);
    EXPECT_EQ(level->getAntsArea()->getContentSize(), Size(230, 300));
    for (LoopingEffect* ant : level->getAnts()) EXPECT_EQ(ant->getTouchPriority(), 1);
    for (TouchableEffect* cloud : level->getClouds()) EXPECT_EQ(cloud->getTouchPriority(), 6);
    EXPECT_EQ(level->getAccordion()->getTouchPriority(), 5);
    EXPECT_EQ(level->getMuffin()->getTouchPriority(), 1);
    EXPECT_EQ(level->getSmallCheese()->getName(), "small");

    // Clouds: sizes, flips and one level-2 sound each.
    const float scales[] = {1.0f, 0.75f, 0.55f};
    const bool flips[] = {false, true, true};
    for (size_t i = 0; i < 3; ++i) {
        TouchableEffect* cloud = level->getClouds()[i];
        EXPECT_FLOAT_EQ(cloud->getScale(), scales[i]) << i;
        EXPECT_EQ(cloud->isFlippedX(), flips[i]) << i;
        EXPECT_TRUE(cloud->getAutoPlay() && cloud->getEndOnFirstFrameEnabled()) << i;
        ASSERT_EQ(cloud->getTouchSounds().size(), 1u) << i;
        // The sound is picked from twelve, so the test checks the form of the name and not one
        // fixed file.
        const std::string& s = cloud->getTouchSounds()[0];
        const std::string prefix = "sounds/levels/2/effects/fart";
        ASSERT_EQ(s.compare(0, prefix.size(), prefix), 0) << s;
        // atoi stops at the dot, so a name ending in "7.mp3" gives 7. It also gives 0 for text
        // without a number, which is why the whole name is put together again and compared below.
        const int k = std::atoi(s.c_str() + prefix.size());
        EXPECT_TRUE(k >= 0 && k < 12) << s;
        EXPECT_EQ(s, prefix + std::to_string(k) + ".mp3");
    }
    EXPECT_EQ(level->getCrow()->getTouchSounds(),
              (std::vector<std::string>{"sounds/levels/5/effects/burp1.mp3", "sounds/levels/5/effects/burp2.mp3",
                                        "sounds/levels/5/effects/burp3.mp3"}));

    // Loop owners: the members, then ant 1 and the accordion; the silent ants own no loop.
    const std::vector<Timestretchable*>& loops = level->getLoopOwners();
    // The number of members comes from the level file, so the level's own loops are found by
    // counting on from it.
    const size_t members = level->getBandMembers().size();
    ASSERT_EQ(loops.size(), members + 2);
    EXPECT_EQ(loops[members], static_cast<Timestretchable*>(level->getAnts()[0]));
    EXPECT_EQ(loops[members + 1], static_cast<Timestretchable*>(level->getAccordion()));
    EXPECT_EQ(level->getAnts()[0]->getAudioFile(), "sounds/levels/5/effects/pitipalalala.mp3");
    EXPECT_EQ(level->getAnts()[1]->getAudioFile(), "");
    EXPECT_EQ(level->getAnts()[2]->getAudioFile(), "");
    EXPECT_EQ(level->getAccordion()->getAudioFile(), "sounds/levels/5/effects/accordion.mp3");
    // Without start and end ranges the accordion goes straight between off and looping, which its
    // own test relies on.
    EXPECT_FALSE(level->getAccordion()->getRanged());
    EXPECT_EQ(level->getGlowOwners().size(), members) << "the level adds no glows";
}

TEST_F(PicnicLevel, ThePicnicZoomsOutFromItsEnlargedBackgrounds) {
    // Built but not run, so the enlarged scales can be read before the zoom-out starts.
    BandScenePicnic1* level = makeLevel();
    ASSERT_NE(level, nullptr);
    Sprite* grass = level->getBackground("grass.png");
    Sprite* bg = level->getBackground("bg.png");
    ASSERT_TRUE(grass && bg);
    EXPECT_FLOAT_EQ(grass->getScale(), 1.5f);
    EXPECT_FLOAT_EQ(bg->getScale(), 1.2f);
    show(level, false);
    // Four steps into the zoom the scale has to lie strictly between its start and its end.
    run(0.2f);
    EXPECT_LT(grass->getScale(), 1.5f) << "the zoom-out starts on entry";
    EXPECT_GT(grass->getScale(), 1.0f);
    // A little over 2 s after entry both pictures stand at exactly 1.
    run(1.9f);
    EXPECT_FLOAT_EQ(grass->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(bg->getScale(), 1.0f);
}

// ---- the ants -------------------------------------------------------------------------------------

TEST_F(PicnicLevel, ATouchOnTheAreaStepsAllThreeAntsTogether) {
    BandScenePicnic1* level = showLevel();
    ASSERT_NE(level, nullptr);
    // A copy of the list, so later checks do not depend on the level's own one.
    const std::vector<LoopingEffect*> ants = level->getAnts();
    ASSERT_EQ(ants.size(), 3u);
    LoopingEffect* singer = ants[0];
    const int loop = singer->getLoopId();
    // A started loop has an id above 0; the two silent ants keep -1 and so have no volume to
    // change.
    ASSERT_GT(loop, 0) << "ant 1's loop starts with the level";
    EXPECT_EQ(sound.sounds[loop].file, "sounds/levels/5/effects/pitipalalala.mp3");
    EXPECT_TRUE(sound.sounds[loop].sync && sound.sounds[loop].loop);
    for (LoopingEffect* ant : {ants[1], ants[2]}) EXPECT_EQ(ant->getLoopId(), -1);

    // A tap inside the area on ant 3 reaches the area only.
    TouchableArea* area = level->getAntsArea();
    const Vec2 onAnt = centreOf(ants[2]);
    // Makes sure the tapped point is covered by both the ant and the area, or the test would not
    // show which of them takes the touch.
    ASSERT_TRUE(worldRect(area).containsPoint(onAnt));
    tap(onAnt);
    // Three ants start, but the player touched one object, so there is one discovery and it
    // belongs to the area.
    EXPECT_EQ(eggs(), 1);
    EXPECT_TRUE(area->isCounted());
    for (LoopingEffect* ant : ants) {
        EXPECT_EQ(ant->getState(), LoopingEffect::Starting);
        EXPECT_FALSE(ant->isCounted()) << "the area's touch never reaches the ant";
        EXPECT_TRUE(ant->isPlaying());
    }
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f) << "silent while the start range plays";
    // 12 steps carry the ants from the start range into the loop range, where ant 1's loop is
    // brought up to 0.75.
    run(0.6f);  // past the longest start range (6 frames)
    for (LoopingEffect* ant : ants) EXPECT_EQ(ant->getState(), LoopingEffect::Looping);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);

    // The second touch ends them together, each on its own end range, and takes ant 1's loop out.
    level->onAntsTouch();
    // The ants jump at once to the first frame of their end ranges, which starts at 30 for ant 2
    // and at 31 for the others.
    EXPECT_EQ(ants[0]->getCurrentFrame(), 31);
    EXPECT_EQ(ants[1]->getCurrentFrame(), 30);
    EXPECT_EQ(ants[2]->getCurrentFrame(), 31);
    for (LoopingEffect* ant : ants) EXPECT_EQ(ant->getState(), LoopingEffect::Ending);
    // The loop is silenced when the end range begins, not when it is over.
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    // One second is enough for the end ranges to run out and bring the three ants to Off.
    run(1.0f);
    for (LoopingEffect* ant : ants) EXPECT_EQ(ant->getState(), LoopingEffect::Off);
    EXPECT_EQ(eggs(), 1) << "the area counts its first touch only";
}

TEST_F(PicnicLevel, APartOfAnAntOutsideTheAreaStepsThatAntAlone) {
    BandScenePicnic1* level = showLevel();
    ASSERT_NE(level, nullptr);
    // Taken after the zoom has settled, so it stays valid for the tap further down.
    const Rect area = worldRect(level->getAntsArea());
    // Find an ant with a part outside the area, and a point of it there.
    LoopingEffect* outside = nullptr;
    Vec2 point;
    for (LoopingEffect* ant : level->getAnts()) {
        const Rect r = worldRect(ant);
        // Tries six points in each ant, 5 % inside its left and right edges at three heights, and
        // keeps the first that lies outside the area.
        for (float fx : {0.05f, 0.95f})
            for (float fy : {0.05f, 0.5f, 0.95f}) {
                const Vec2 p(r.getMinX() + r.size.width * fx, r.getMinY() + r.size.height * fy);
                if (!outside && !area.containsPoint(p)) {
                    outside = ant;
                    point = p;
                }
            }
    }
    ASSERT_NE(outside, nullptr) << "the demo ants lie wholly inside the area";
    // No other object may cover that point (they all lie elsewhere in the scene).
    tap(point);
    // Outside the area the touch goes to the ant's own listener, which knows nothing of the other
    // two.
    for (LoopingEffect* ant : level->getAnts())
        EXPECT_EQ(ant->getState(), ant == outside ? LoopingEffect::Starting : LoopingEffect::Off);
    EXPECT_TRUE(outside->isCounted());
    EXPECT_FALSE(level->getAntsArea()->isCounted());
}

// ---- the cheeses ----------------------------------------------------------------------------------

TEST_F(PicnicLevel, ACheeseWalksOffAndComesBack) {
    struct Case {
        const char* name;
        bool small;
    } cases[] = {{"big", false}, {"small", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cheeses play the same sound files, so the first pass is forgotten before the second
        // is counted.
        sound.sounds.clear();
        sound.order.clear();
        BandScenePicnic1* level = showLevel();
        ASSERT_NE(level, nullptr);
        TouchableEffect* cheese = c.small ? level->getSmallCheese() : level->getBigCheese();
        // The trip is measured from here, and the cheese has to be back at this point at the end.
        const Vec2 home = cheese->getPosition();
        const int before = eggs();
        tap(centreOf(cheese));
        EXPECT_EQ(eggs(), before + 1);
        ASSERT_EQ(sound.idsWith("L05_01a.mp3").size(), 1u);
        const bandtest::RecordingSound::Sound& first = sound.sounds[sound.idsWith("L05_01a.mp3")[0]];
        EXPECT_EQ(first.tag, 128);
        EXPECT_FALSE(first.loop);
        // The animation set follows the direction of the walk: "right" on the way out, "left" once
        // it has turned.
        EXPECT_EQ(cheese->getAnimSetName(), "right");
        EXPECT_TRUE(cheese->isPlaying());

        // With the step inside tap this makes 0.35 s, still short of the 0.4 s wait.
        run(0.3f);
        EXPECT_EQ(cheese->getPosition(), home) << "it waits 0.4 s";
        run(3.1f);  // half way out: the straight walk keeps its height, the curve does not
        const Vec2 mid = cheese->getPosition() - home;
        // The way out is 600 long, so half way the cheese is somewhere between 100 and 500; the
        // wide limits leave room for the pace of the walk.
        EXPECT_GT(mid.x, 100.0f);
        EXPECT_LT(mid.x, 500.0f);
        // The small cheese takes the curve and has dipped more than 20 below its start, while the
        // big one has not changed its height at all.
        if (c.small) {
            EXPECT_LT(mid.y, -20.0f);
        } else {
            EXPECT_FLOAT_EQ(mid.y, 0.0f);
        }
        run(3.1f);  // 6.5 s: turned
        // The margin of 15 allows for the first steps of the way back, which may already have
        // begun.
        EXPECT_NEAR(cheese->getPositionX() - home.x, 600.0f, 15.0f);
        EXPECT_EQ(cheese->getAnimSetName(), "left");
        EXPECT_TRUE(sound.idsWith("L05_01b.mp3").empty());
        run(3.4f);  // 9.9 s: the second sound
        ASSERT_EQ(sound.idsWith("L05_01b.mp3").size(), 1u);
        EXPECT_EQ(sound.sounds[sound.idsWith("L05_01b.mp3")[0]].tag, 128);
        run(2.3f);  // 12.2 s: home again
        // After the round trip it stands where it began, to within half a unit, so a later touch
        // starts from the same place.
        EXPECT_NEAR(cheese->getPositionX(), home.x, 0.5f);
        EXPECT_NEAR(cheese->getPositionY(), home.y, 0.5f);
    }
}

TEST_F(PicnicLevel, ACheeseIgnoresTouchesWhileItsAnimationPlays) {
    BandScenePicnic1* level = showLevel();
    ASSERT_NE(level, nullptr);
    TouchableEffect* cheese = level->getBigCheese();
    const Vec2 home = cheese->getPosition();
    tap(centreOf(cheese));
    ASSERT_TRUE(cheese->isPlaying());
    tap(centreOf(cheese));
    // Still one sound: the second tap was refused because the animation was playing, and no second
    // trip began.
    EXPECT_EQ(sound.idsWith("L05_01a.mp3").size(), 1u);
    // Once the animation is over but the cheese still walks, a touch starts a second trip on top.
    run(1.0f);
    ASSERT_FALSE(cheese->isPlaying());
    tap(centreOf(cheese));
    EXPECT_EQ(sound.idsWith("L05_01a.mp3").size(), 2u);
    run(6.5f);  // the first trip has turned, the second is still on its way out
    // A single trip reaches about 600, so more than 650 is possible only if the moves of both
    // trips add up.
    EXPECT_GT(cheese->getPositionX() - home.x, 650.0f);
}

// ---- the muffin, the accordion and the crow -------------------------------------------------------

TEST_F(PicnicLevel, TheMuffinEndsVazurasCall) {
    BandScenePicnic1* level = showLevel(false);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(level->hasVazuraAction());
    // Read right after the start; the call can repeat during the next 2.5 s, so the id is read
    // again after the tap and may have grown.
    const int call = level->getVazuraSoundId();
    run(2.5f);
    TouchableEffect* muffin = level->getMuffin();
    const int before = eggs();
    tap(centreOf(muffin));
    EXPECT_FALSE(level->hasVazuraAction());
    // The call in progress is cut off, and with the action gone no new one is scheduled.
    EXPECT_TRUE(sound.sounds[level->getVazuraSoundId()].stopped);
    EXPECT_GE(level->getVazuraSoundId(), call);
    EXPECT_EQ(sound.idsWith("effects/vazura.mp3").size(), 1u);
    EXPECT_EQ(eggs(), before + 1);
    EXPECT_TRUE(muffin->isPlaying());
    // Locked while it plays: a second touch is refused and plays nothing.
    tap(centreOf(muffin));
    EXPECT_EQ(sound.idsWith("effects/vazura.mp3").size(), 1u);
    const size_t calls = sound.idsWith("mega-super-defecator-ultra-").size();
    // Longer than the 4.5 s that can lie between two calls, so a repeat that was still running
    // would add to the count.
    run(5.0f);
    EXPECT_EQ(sound.idsWith("mega-super-defecator-ultra-").size(), calls) << "the call does not come back";
}

TEST_F(PicnicLevel, TheAccordionBringsItsLoopInAndOut) {
    BandScenePicnic1* level = showLevel();
    ASSERT_NE(level, nullptr);
    LoopingEffect* accordion = level->getAccordion();
    const int loop = accordion->getLoopId();
    ASSERT_GT(loop, 0);
    EXPECT_EQ(sound.sounds[loop].file, "sounds/levels/5/effects/accordion.mp3");
    // The loop has been running silently since the level started; the tap changes its volume and
    // does not start it.
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    tap(centreOf(accordion));
    // Looping one step after the tap, where an ant would still be in its start range.
    EXPECT_EQ(accordion->getState(), LoopingEffect::Looping);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);
    tap(centreOf(accordion));
    // Off just as quickly, with the loop back at volume 0.
    EXPECT_EQ(accordion->getState(), LoopingEffect::Off);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
}

TEST_F(PicnicLevel, TheCrowBurpsAndThreeDiscoveriesFinishTheLevel) {
    BandScenePicnic1* level = showLevel();
    ASSERT_NE(level, nullptr);
    TouchableEffect* crow = level->getCrow();
    tap(centreOf(crow));
    // One of the three burp files is picked at a touch, so the search goes by the part of the name
    // they share.
    ASSERT_EQ(sound.idsWith("effects/burp").size(), 1u);
    EXPECT_TRUE(crow->isPlaying());
    tap(centreOf(level->getClouds()[0]));
    EXPECT_EQ(sound.idsWith(level->getClouds()[0]->getTouchSounds()[0]).size(), 1u);
    // The crow and the cloud make two discoveries; the accordion is the third, and the button
    // comes in only after it.
    EXPECT_FALSE(level->getNextButton()->isVisible());
    tap(centreOf(level->getAccordion()));
    // Six steps cover the short delay between the third discovery and the button's appearance.
    run(0.3f);
    EXPECT_TRUE(level->getNextButton()->isVisible());
}

// ---- leaving --------------------------------------------------------------------------------------

TEST_F(PicnicLevel, LeavingEmptiesTheAntsListAndStopsTheLoops) {
    BandScenePicnic1* level = showLevel();
    ASSERT_NE(level, nullptr);
    // The scene gives up its reference when it is replaced, so this one keeps the layer alive for
    // the checks after it.
    level->retain();
    // The ids are saved now because the list of ants is emptied when the level is left.
    const int antLoop = level->getAnts()[0]->getLoopId();
    const int accordionLoop = level->getAccordion()->getLoopId();
    driver->runScene(Scene::create());
    driver->step();
    // Emptied on leaving, even though the layer itself is still alive, so no pointer to a released
    // ant stays in it.
    EXPECT_TRUE(level->getAnts().empty());
    level->onAntsTouch();  // nothing left to step
    level->release();
    driver->step();
    // The layer's last reference may be waiting in the pool; draining it lets the layer go before
    // the sounds are checked.
    AutoreleasePool::framePool()->drain();
    EXPECT_TRUE(sound.sounds[antLoop].stopped);
    EXPECT_TRUE(sound.sounds[accordionLoop].stopped);
}

}  // namespace
