// Band levels 3 and 4 (the river by day and night, the river with its underwater view) driven
// headless on the demo content: where their objects sit, level 3's day and night switch with its
// crickets, the snail's ranges, level 4's dancing toilet with the bushes that jump aside until
// frame 55 of the dance, and the bubbles placed in their picture's space.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/BandBug.h"
#include "band/BandSceneRiver.h"
#include "band/DictionaryValueLoader.h"
#include "band/LoopingEffect.h"
#include "band/MusicalTouchables.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "band/YATouchableSprite.h"
#include "engine/LegacyObjects.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "support_levels.h"

using namespace engine;
using bandtest::centreOf;
using bandtest::Frame;

namespace {

// Drives band levels 3 and 4 with scripted touches and timed frames, then checks the scene tree,
// the recorded sounds and rendered pixels. A test shows its level, steps time with run() or the
// driver, touches objects with tap() and compares the outcome with numbers held in tables. The
// sound recorder is the shared state: sounds are looked up by id, and file counts are noted before
// a touch so that a check sees just that touch's effect. Moves and fades merely start at a touch,
// so time must pass before their end values are checked.
class RiverLevels : public bandtest::LevelFixture {};

struct Placed {
    const char* name;
    Node* node;
    Vec2 offset;  // from the visible centre
    int z;
    int priority;  // 0: not touchable
};

// Tries the three touchable types in turn, since the priority is read through each of them and not
// through Node. A null node also gives 0, because dynamic_cast of a null pointer yields null. A
// touchable whose priority is 0 would look the same as a node that takes no touch.
int priorityOf(Node* node) {
    if (auto* e = dynamic_cast<TouchableEffect*>(node)) return e->getTouchPriority();
    if (auto* a = dynamic_cast<TouchableArea*>(node)) return a->getTouchPriority();
    if (auto* s = dynamic_cast<YATouchableSprite*>(node)) return s->getTouchPriority();
    return 0;
}

// Must return void, because gtest's ASSERT macros leave the function with a bare return. A null
// node therefore ends this helper and skips the remaining rows, but the calling test runs on, so a
// test that dereferences a node afterwards needs its own ASSERT.
void expectPlaced(BandScene* level, const std::vector<Placed>& placed) {
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.name);
        ASSERT_NE(p.node, nullptr);
        EXPECT_EQ(p.node->getParent(), level->getContentNode());
        EXPECT_EQ(p.node->getPosition(), VisibleRect::center() + p.offset);
        EXPECT_EQ(p.node->getLocalZOrder(), p.z);
        EXPECT_EQ(priorityOf(p.node), p.priority);
    }
}

// Looks up a background's z so that the tables can state an order relative to it instead of a
// fixed number. ASSERT can't be used in a function that returns a value, so a missing background
// records a failure, gives 0 and lets the caller carry on.
int zOf(BandScene* level, const char* background) {
    Sprite* s = level->getBackground(background);
    EXPECT_NE(s, nullptr) << background;
    return s ? s->getLocalZOrder() : 0;
}

// How many of a row of sky points near the top right show a day sky (light blue) or a night sky.
int skyPoints(const Frame& frame, bool night) {
    int n = 0;
    for (int i = 0; i < 5; ++i) {
        const Color4B c = frame.at(Vec2(1100.0f + 50 * i, 745));
        // The two colour ranges can't overlap, as night needs blue below 130 and day needs blue
        // above 200. A pixel in the middle of the fade, such as blue 160, counts for neither, so a
        // total of 5 means that each sampled point has clearly reached the sky asked for.
        const bool match = night ? (c.b < 130 && c.r < 70) : (c.b > 200 && c.g > 150 && c.r < 160);
        n += match ? 1 : 0;
    }
    return n;
}

// ---- level 3 --------------------------------------------------------------------------------------

TEST_F(RiverLevels, LevelThreeObjectsSitWhereTheLevelPutsThem) {
    auto* level = showLevel<BandSceneRiver1>(3);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->getLanterns().size(), 3u);
    expectPlaced(level, {
                            {"reed", level->getReed(), {-250, -50}, zOf(level, "foreground2.png") - 1, 1},
                            {"snail", level->getSnail(), {350, -175}, zOf(level, "bush.png") - 1, 2},
                            {"waterfall 1", level->getWaterfall1(), {-152, 10}, -79, 0},
                            {"waterfall 2", level->getWaterfall2(), {135, 10}, -79, 0},
                            {"bell mushrooms", level->getBellMushrooms(), {300, -50}, -61, -1},
                            {"lantern 1", level->getLanterns()[0], {-100, 177}, -69, 1},
                            {"lantern 2", level->getLanterns()[1], {50, 175}, -69, 1},
                            {"lantern 3", level->getLanterns()[2], {175, 205}, -69, 1},
                            {"toilet", level->getToilet(), {-400, -50}, 0, 1},
                            {"sky area", level->getSkyArea(), {-265, 255}, 1000, 1},
                        });
    EXPECT_EQ(level->getSkyArea()->getContentSize(), Size(100, 125));
    EXPECT_EQ(level->getReed()->getAudioFile(), "sounds/levels/3/effects/reed.mp3");
    EXPECT_FLOAT_EQ(level->getReed()->getOriginalVolume(), 1.0f);
    EXPECT_EQ(level->getSnail()->getAudioFile(), "sounds/levels/3/effects/aliquote-singing.mp3");
    EXPECT_TRUE(level->getSnail()->getRanged());
    TouchableEffect* toilet = level->getToilet();
    EXPECT_TRUE(toilet->getAutoPlay() && toilet->getEndOnFirstFrameEnabled() &&
                toilet->getInternalActionLockedWhilePlaying());
    EXPECT_EQ(toilet->getTouchSounds(),
              (std::vector<std::string>{"sounds/levels/1/effects/mega-super-defecator-ultra-1.mp3",
                                        "sounds/levels/1/effects/mega-super-defecator-ultra-2.mp3",
                                        "sounds/levels/1/effects/mega-super-defecator-ultra-3.mp3"}));

    // Loops: the members, then the reed and the snail; the crickets stay outside.
    const auto& loops = level->getLoopOwners();
    // The extras follow the band members, so the member count is the index of the first one: with
    // 4 members the reed is at 4 and the snail at 5. The exact size check guards both lookups and
    // leaves no room for a further owner.
    const size_t members = level->getBandMembers().size();
    ASSERT_EQ(loops.size(), members + 2);
    EXPECT_EQ(loops[members], static_cast<Timestretchable*>(level->getReed()));
    EXPECT_EQ(loops[members + 1], static_cast<Timestretchable*>(level->getSnail()));

    // The members stand 75 further left than the level file says; the guitar just behind the
    // front grass.
    bool guitar = false;
    for (BandBug* bug : level->getBandMembers()) {
        SCOPED_TRACE(bug->getName());
        const std::string sequence = "level3" + bug->getName();
        const Vec2 file(DictionaryValueLoader::shared()->getFloat(sequence, "x", 0),
                        DictionaryValueLoader::shared()->getFloat(sequence, "y", 0));
        EXPECT_EQ(bug->getPosition(), VisibleRect::center() + file + Vec2(-75, 0));
        auto* name = dynamic_cast<String*>(bug->getUserObject());
        ASSERT_NE(name, nullptr);
        if (name->getString() == "guitar") {
            guitar = true;
            EXPECT_EQ(bug->getLocalZOrder(), zOf(level, "foreground.png") - 1);
        } else {
            EXPECT_EQ(bug->getLocalZOrder(), 10);
        }
    }
    EXPECT_TRUE(guitar) << "the demo level has a guitar";

    // The night waits: the moon 200 below its place, the night sky transparent.
    EXPECT_EQ(level->getBackground("nightsky.png")->getOpacity(), 0);
    EXPECT_EQ(level->getBackground("daysky.png")->getOpacity(), 255);
    EXPECT_EQ(level->getBackground("moon.png")->getPositionY() + 200,
              level->getBackground("sun.png")->getPositionY())
        << "the demo moon and sun share their place";

    // Blossom and leaves fall from above the top left; the leaves fly as the blossom does.
    ParticleSystem* blossom = level->getBlossom();
    ParticleSystem* leaves = level->getLeaves();
    ASSERT_TRUE(blossom && leaves);
    for (ParticleSystem* p : {blossom, leaves})
        EXPECT_EQ(p->getPosition(), VisibleRect::leftTop() + Vec2(0, 40));
    EXPECT_EQ(blossom->getLocalZOrder(), zOf(level, "middleground.png") - 1);
    EXPECT_EQ(leaves->getLocalZOrder(), 500);
    EXPECT_EQ(leaves->getGravity(), blossom->getGravity());
    EXPECT_FLOAT_EQ(leaves->getSpeed(), blossom->getSpeed());
    EXPECT_FLOAT_EQ(leaves->getTangentialAccel(), blossom->getTangentialAccel());
    EXPECT_FLOAT_EQ(leaves->getStartRadius(), blossom->getStartRadius());
    // A fresh load of the leaves' own file serves as the reference. If its gravity equalled the
    // blossom's, the comparisons above would pass even when nothing had been copied. The particle
    // count must still match this file, so the copy may touch the flight values but not the count.
    ParticleSystem* ownLeaves = ParticleSystem::create("particles/green-leafs.plist");
    ASSERT_NE(ownLeaves, nullptr);
    EXPECT_NE(ownLeaves->getGravity(), blossom->getGravity()) << "the demo files differ, so the copy shows";
    EXPECT_EQ(leaves->getTotalParticles(), ownLeaves->getTotalParticles()) << "its own looks stay";
}

TEST_F(RiverLevels, DayAndNightSwitchWithTheSunMoonSkiesAndCrickets) {
    auto* level = showLevel<BandSceneRiver1>(3);
    ASSERT_NE(level, nullptr);
    run(0.5f);  // the cover has gone
    // The crickets loop outside the synchronised group, silent by day.
    const int crickets = level->getCricketEffectId();
    ASSERT_GT(crickets, 0);
    const auto& cricket = sound.sounds[crickets];
    EXPECT_EQ(cricket.file, "sounds/levels/3/effects/crickets.mp3");
    EXPECT_TRUE(cricket.loop);
    EXPECT_FALSE(cricket.sync);
    EXPECT_FLOAT_EQ(cricket.volume, 0.0f);
    ASSERT_EQ(sound.flushes.size(), 1u);
    EXPECT_EQ(std::count(sound.flushes[0].begin(), sound.flushes[0].end(), crickets), 0);

    Sprite* sun = level->getBackground("sun.png");
    Sprite* moon = level->getBackground("moon.png");
    Sprite* daySky = level->getBackground("daysky.png");
    Sprite* nightSky = level->getBackground("nightsky.png");
    ASSERT_TRUE(sun && moon && daySky && nightSky);
    // Both heights are taken by day, when the moon is already 200 low. With the sun at 600 and the
    // moon at 400, nightfall moves each by 180, to 420 and 580, so the moon ends 20 short of the
    // sun's daytime height.
    const float sunDay = sun->getPositionY(), moonDay = moon->getPositionY();
    EXPECT_EQ(skyPoints(Frame(*driver), false), 5) << "a day sky";

    struct Step {
        const char* what;
        bool night;  // after the switch
        float sunY, moonY;
        float crickets;
    };
    const Step steps[] = {
        {"night falls", true, sunDay - 180, moonDay + 180, 1.0f},
        {"day breaks", false, sunDay, moonDay, 0.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const size_t switches = sound.idsWith("skyswitch.mp3").size();
        tap(level->getSkyArea());
        EXPECT_TRUE(level->isSwitching());
        // The day flag and the cricket volume change with the touch itself, while the sun, the
        // moon and the skies take time. That is why these are checked before run() and the
        // positions after it.
        EXPECT_EQ(level->isDay(), !s.night);
        EXPECT_EQ(sound.idsWith("skyswitch.mp3").size(), switches + 1);
        EXPECT_FLOAT_EQ(sound.sounds[crickets].volume, s.crickets);
        // A second touch during the switch changes nothing.
        tap(level->getSkyArea());
        EXPECT_EQ(sound.idsWith("skyswitch.mp3").size(), switches + 1);
        EXPECT_EQ(level->isDay(), !s.night);
        // At 0.8 s the moves and fades are done but the lock still holds; the further 0.25 s
        // brings the total to 1.05 s, just past the end of the switch.
        run(0.8f);
        EXPECT_NEAR(sun->getPositionY(), s.sunY, 0.5f);
        EXPECT_NEAR(moon->getPositionY(), s.moonY, 0.5f);
        EXPECT_EQ(daySky->getOpacity(), s.night ? 0 : 255);
        EXPECT_EQ(nightSky->getOpacity(), s.night ? 255 : 0);
        EXPECT_EQ(skyPoints(Frame(*driver), s.night), 5) << "the sky on screen";
        EXPECT_TRUE(level->isSwitching());
        run(0.25f);
        EXPECT_FALSE(level->isSwitching()) << "a switch lasts 1 s";
    }
    // The recorded list holds the changes made after the start, so the initial 0 is missing from
    // it. Exactly two entries also show that the extra touches made during the switches set no
    // volume.
    EXPECT_EQ(sound.sounds[crickets].volumes, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_FALSE(sound.sounds[crickets].stopped);
}

TEST_F(RiverLevels, LeavingLevelThreeStopsTheCrickets) {
    // Left after it was shown, or made and never shown: the crickets stop either way.
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "never shown");
        int crickets = -1;
        if (shown) {
            auto* level = showLevel<BandSceneRiver1>(3);
            ASSERT_NE(level, nullptr);
            crickets = level->getCricketEffectId();
            driver->runScene(Scene::create());
            driver->step();
        } else {
            // This scene is never handed to the driver, so draining the autorelease pool below is
            // what lets it go. The level is its child named "bandLayer", not the scene itself.
            Scene* scene = BandScene::scene(3);
            ASSERT_NE(scene, nullptr);
            crickets =
                dynamic_cast<BandSceneRiver1*>(scene->getChildByName("bandLayer"))->getCricketEffectId();
            EXPECT_FALSE(sound.sounds[crickets].stopped);
        }
        AutoreleasePool::framePool()->drain();
        driver->step();
        EXPECT_TRUE(sound.sounds[crickets].stopped);
    }
}

TEST_F(RiverLevels, TheSnailSingsThroughItsRanges) {
    auto* level = showLevel<BandSceneRiver1>(3);
    ASSERT_NE(level, nullptr);
    run(0.3f);
    LoopingEffect* snail = level->getSnail();
    const int loop = snail->getLoopId();
    ASSERT_GT(loop, 0);
    tap(snail);
    EXPECT_EQ(snail->getState(), LoopingEffect::Starting);
    EXPECT_LE(snail->getCurrentFrame(), 25);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f) << "silent while it comes out";
    // The coming-out range is frames 0 to 25. It must still run after 0.8 s and be over after 0.8
    // + 0.6 = 1.4 s: 26 frames at 20 a second take 1.3 s and fit, while at 40 a second they take
    // 0.65 s and fail the next check.
    run(0.8f);
    EXPECT_EQ(snail->getState(), LoopingEffect::Starting) << "26 frames to come out";
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    run(0.6f);
    EXPECT_EQ(snail->getState(), LoopingEffect::Looping);
    EXPECT_GE(snail->getCurrentFrame(), 26);
    EXPECT_LE(snail->getCurrentFrame(), 55);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);
    // A touch while looping leaves the loop range at once instead of waiting for its last frame:
    // the frame is 56 or later and the volume is 0 straight after the touch.
    tap(snail);
    EXPECT_EQ(snail->getState(), LoopingEffect::Ending);
    EXPECT_GE(snail->getCurrentFrame(), 56);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    run(0.5f);
    EXPECT_EQ(snail->getState(), LoopingEffect::Off);
}

// ---- level 4 --------------------------------------------------------------------------------------

TEST_F(RiverLevels, LevelFourObjectsSitWhereTheLevelPutsThem) {
    auto* level = showLevel<BandSceneRiver2>(4);
    ASSERT_NE(level, nullptr);
    // expectPlaced can't stop this test on a null node, and the toilet is dereferenced further
    // down, hence this separate check.
    ASSERT_NE(level->getDancingToilet(), nullptr);
    // The group's z values hang on the middleground. If that is at 0, the toilet is at -5, the
    // rear bushes at -3, the front bushes at -2 and the flower at -1, so the bushes cover the
    // toilet and the group stays behind the middleground.
    const int toiletZ = zOf(level, "middleground.png") - 5;
    ASSERT_EQ(level->getBushes().size(), 4u);
    expectPlaced(level, {
                            {"crayfish", level->getCrayfish(), {185, -275}, 0, 2},
                            {"clam", level->getClam(), {-300, -300}, 0, 1},
                            {"trumpet fish", level->getTrumpetFish(), {-100, -220}, 0, 1},
                            {"water lily", level->getWaterLily(), {425, 0}, 0, 1},
                            {"dancing toilet", level->getDancingToilet(), {-425, 135}, toiletZ, 1},
                            {"bush 1", level->getBushes()[0], {-580, 110}, toiletZ + 3, 0},
                            {"bush 2", level->getBushes()[1], {-360, 110}, toiletZ + 3, 0},
                            {"bush 3", level->getBushes()[2], {-580, 140}, toiletZ + 2, 0},
                            {"bush 4", level->getBushes()[3], {-360, 140}, toiletZ + 2, 0},
                            {"flower", level->getFlower(), {-420, 110}, toiletZ + 4, 0},
                        });
    for (TouchableEffect* toy : {level->getCrayfish(), level->getClam(), level->getWaterLily()}) {
        EXPECT_TRUE(toy->getAutoPlay() && toy->getEndOnFirstFrameEnabled() &&
                    toy->getInternalActionLockedWhilePlaying());
        ASSERT_EQ(toy->getTouchSounds().size(), 1u);
        // rfind with start position 0 can match only at the very beginning, so this is a
        // starts-with test; a path that begins differently gives npos, not 0.
        EXPECT_EQ(toy->getTouchSounds()[0].rfind("sounds/levels/4/effects/", 0), 0u);
    }
    EXPECT_EQ(level->getDancingToilet()->getTouchSounds(),
              std::vector<std::string>{"sounds/levels/4/effects/wtf.mp3"});

    // The trumpet fish answers in 0.8 of its own size.
    ZIR::Player* plain = ZIR::Player::create("zir/levels/4/ryba-trumpeta.zir", 1.0f);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(level->getTrumpetFish()->getContentSize(),
              Size(plain->getContentSize().width * 0.8f, plain->getContentSize().height * 0.8f));

    // The flowers (a bell) are placed by their centre, whatever their anchor.
    Dingalidong* flowers = level->getFlowers();
    ASSERT_NE(flowers, nullptr);
    EXPECT_EQ(flowers->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(flowers->getLocalZOrder(), -91);
    // With the anchor at (0, 0) the position is the lower left corner, so the middle has to come
    // from the bounding box. A box 100 wide centred at -213 would have its position at -263.
    const Rect box = flowers->getBoundingBox();
    EXPECT_NEAR(box.getMidX(), VisibleRect::center().x - 213, 2.0f);
    EXPECT_NEAR(box.getMidY(), VisibleRect::center().y + 225, 2.0f);
    EXPECT_EQ(flowers->getTouchSounds(), std::vector<std::string>{"sounds/levels/1/effects/bellflowers.mp3"});
    EXPECT_TRUE(flowers->getRandomPitchSound());

    // The flower rocks for ever.
    const float r0 = level->getFlower()->getRotation();
    run(0.1f);
    EXPECT_NE(level->getFlower()->getRotation(), r0);
}

TEST_F(RiverLevels, BushesJumpAsideUntilFrameFiftyFiveOfTheDance) {
    auto* level = showLevel<BandSceneRiver2>(4);
    ASSERT_NE(level, nullptr);
    run(0.3f);
    TouchableEffect* toilet = level->getDancingToilet();
    ASSERT_NE(toilet, nullptr);
    ASSERT_GE(toilet->getFramesCount(), 60u) << "the demo dance lasts past frame 55";
    const std::vector<Sprite*> bushes = level->getBushes();
    std::vector<Vec2> home;
    for (Sprite* b : bushes) home.push_back(b->getPosition());
    // Offsets from home in the order of getBushes(). Bush 2 starts at (-360, 110) from the centre
    // and lands at (-240, 60).
    const Vec2 jumps[] = {{0, -50}, {120, -50}, {-30, 0}, {200, 0}};
    ASSERT_TRUE(level->hasVazuraAction());
    const int call = level->getVazuraSoundId();

    // Measures against the homes noted before the first touch, not against the last position, so a
    // jump added a second time would show: bush 2 would be 240 to the right instead of 120.
    auto expectAside = [&] {
        for (size_t i = 0; i < bushes.size(); ++i) {
            EXPECT_NEAR(bushes[i]->getPositionX(), home[i].x + jumps[i].x, 0.5f) << "bush " << i + 1;
            EXPECT_NEAR(bushes[i]->getPositionY(), home[i].y + jumps[i].y, 0.5f) << "bush " << i + 1;
        }
        EXPECT_NEAR(level->getFlower()->getScale(), 0.0f, 0.01f);
    };
    // The second round stops once the bushes have jumped aside again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first dance" : "second dance");
        const size_t wtf = sound.idsWith("wtf.mp3").size();
        tap(toilet);
        EXPECT_TRUE(level->isVazuraPlaying());
        EXPECT_FALSE(toilet->getTouchEnabled());
        EXPECT_TRUE(toilet->isPlaying());
        EXPECT_EQ(sound.idsWith("wtf.mp3").size(), wtf + 1);
        if (round == 0) {
            EXPECT_FALSE(level->hasVazuraAction()) << "Vazura's call ends";
            EXPECT_GE(level->getVazuraSoundId(), call);
            EXPECT_TRUE(sound.sounds[level->getVazuraSoundId()].stopped);
        }
        run(0.3f);
        expectAside();
        if (round == 1) break;
        // Touched again before frame 55: nothing (the toilet takes no touch, and its call while
        // Vazura dances changes nothing either).
        tap(toilet);
        EXPECT_EQ(sound.idsWith("wtf.mp3").size(), wtf + 1);
        level->onVazuraTouch(toilet);
        run(0.3f);
        expectAside();
        // Until frame 55 the bushes stay aside.
        for (int i = 0; i < 200 && toilet->getCurrentFrame() < 50; ++i) driver->step(1, 0.05f);
        ASSERT_GE(toilet->getCurrentFrame(), 50);
        EXPECT_NEAR(bushes[1]->getPositionX(), home[1].x + jumps[1].x, 0.5f);
        EXPECT_TRUE(level->isVazuraPlaying());
        for (int i = 0; i < 200 && toilet->getCurrentFrame() < 56 && toilet->isPlaying(); ++i)
            driver->step(1, 0.05f);
        run(0.3f);
        for (size_t i = 0; i < bushes.size(); ++i)
            EXPECT_NEAR(bushes[i]->getPosition().distance(home[i]), 0.0f, 0.5f) << "bush " << i + 1;
        EXPECT_NEAR(level->getFlower()->getScale(), 1.0f, 0.01f);
        EXPECT_FALSE(level->isVazuraPlaying());
        // Touch comes back together with the bushes, while the dance may still be running. The
        // next round has to wait for its end, or its isPlaying() check could be met by the old
        // dance.
        EXPECT_TRUE(toilet->getTouchEnabled());
        // The dance itself plays to its end before the next one.
        for (int i = 0; i < 200 && toilet->isPlaying(); ++i) driver->step(1, 0.05f);
        ASSERT_FALSE(toilet->isPlaying());
    }
}

TEST_F(RiverLevels, BubblesRiseWhereTheUnderwaterPictureShowsThem) {
    auto* level = showLevel<BandSceneRiver2>(4);
    ASSERT_NE(level, nullptr);
    run(2.5f);  // the content's zoom is over
    Sprite* underwater = level->getBackground("underwater.png");
    ASSERT_NE(underwater, nullptr);
    const std::vector<ParticleSystem*>& bubbles = level->getBubbles();
    ASSERT_EQ(bubbles.size(), 2u);
    const Vec2 offsets[] = {{-290, -20}, {350, -20}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bubbles[i]->getParent(), underwater);
        // The bubbles are children of the underwater sprite, so their positions are in its space.
        // Converting to world space lets them be compared with the visible bottom edge: 290 left
        // and 350 right of its middle, and 20 below it, so they start out of view.
        const Vec2 onScreen = underwater->convertToWorldSpace(bubbles[i]->getPosition());
        const Vec2 expected = VisibleRect::bottom() + offsets[i];
        EXPECT_NEAR(onScreen.x, expected.x, 0.5f);
        EXPECT_NEAR(onScreen.y, expected.y, 0.5f);
    }
}

}  // namespace
