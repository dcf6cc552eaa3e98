// Band levels 6 and 7 (the birthday picnic, the kitchen) driven headless on the demo content: where
// their objects sit, level 6's toilet that rises out of its basket and sinks back with its loop
// state and the cake's sounds; level 7's trombone that comes out and goes back (its loop muffled
// while it is hidden, checked on the recorder and on the mixer's output samples), the hidden
// trombone that takes no touch, and the fridge that fades the frost in and out.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/BandSceneKitchen1.h"
#include "band/BandScenePicnic2.h"
#include "band/LoopingEffect.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "band/YATouchableSprite.h"
#include "engine/Sprite.h"
#include "fmod/Testing.h"
#include "sound/SoundEngine.h"
#include "support_levels.h"

using namespace engine;
using bandtest::centreOf;
using bandtest::Frame;
using bandtest::worldRect;

namespace {

// Plays through levels 6 and 7: a test shows the level, lets time pass with run(), touches an
// object or a point, and checks state, position and sound. The tests of this fixture read a
// recorder that keeps volume changes and filters by sound id; the last test in the file measures
// the real mixer's samples instead. The looping objects step through Off, Starting, Looping and
// Ending, and the state a touch finds decides what it does, so the waits between touches are
// chosen to land in a given state. In level 7 the first 0.5 s matter too, as the trombone's filter
// is not yet on.
class PicnicAndKitchen : public bandtest::LevelFixture {
  protected:
    int zOf(BandScene* level, const char* background) {
        Sprite* s = level->getBackground(background);
        EXPECT_NE(s, nullptr) << background;
        return s ? s->getLocalZOrder() : 0;
    }
    // A point inside both rectangles (their overlap's centre); fails the test when they do not meet.
    static Vec2 overlapOf(const Rect& a, const Rect& b) {
        // The larger of the left edges and the smaller of the right edges bound the overlap. Spans
        // of 0 to 100 and 60 to 200 give 60 to 100 and the middle 80. Without an overlap the point
        // lies in the gap between the two, and the failure recorded here explains what follows.
        const float x0 = std::max(a.getMinX(), b.getMinX()), x1 = std::min(a.getMaxX(), b.getMaxX());
        const float y0 = std::max(a.getMinY(), b.getMinY()), y1 = std::min(a.getMaxY(), b.getMaxY());
        EXPECT_TRUE(x0 < x1 && y0 < y1) << "the rectangles do not overlap";
        return Vec2((x0 + x1) / 2, (y0 + y1) / 2);
    }
};

// ---- level 6 --------------------------------------------------------------------------------------

TEST_F(PicnicAndKitchen, LevelSixObjectsSitWhereTheLevelPutsThem) {
    auto* level = showLevel<BandScenePicnic2>(6);
    ASSERT_NE(level, nullptr);
    const Vec2 c = VisibleRect::center();
    LoopingEffect* toilet = level->getDancingToilet();
    ASSERT_TRUE(level->getFlags() && level->getCake() && level->getSmoke() && level->getGlass() && toilet &&
                level->getBasketBack() && level->getBasketFront());
    ASSERT_EQ(level->getClouds().size(), 3u);
    struct Placed {
        const char* name;
        Node* node;
        Vec2 offset;
        int z;
    };
    // The back of the basket, the toilet and the front of the basket take three neighbouring z
    // values. If placky.png is at 0 they are -6, -5 and -4, so the toilet is drawn between the two
    // halves and can rise out from behind the front.
    const int toiletZ = zOf(level, "placky.png") - 5;
    const int cloudZ = zOf(level, "bg.png") + 1;
    const Placed placed[] = {
        {"flags", level->getFlags(), {-26, 225}, -50},
        {"cake", level->getCake(), {378.5f, -91.5f}, -80},
        {"smoke", level->getSmoke(), {-170, 161}, 0},
        {"glass", level->getGlass(), {320, 11}, -81},
        {"dancing toilet", toilet, {420, -280}, toiletZ},
        {"basket back", level->getBasketBack(), {420, -282}, toiletZ - 1},
        {"basket front", level->getBasketFront(), {420, -282}, toiletZ + 1},
        {"cloud 1", level->getClouds()[0], {50, 310}, cloudZ},
        {"cloud 2", level->getClouds()[1], {370, 340}, cloudZ},
        {"cloud 3", level->getClouds()[2], {-125, 339}, cloudZ},
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.node->getParent(), level->getContentNode());
        EXPECT_EQ(p.node->getPosition(), c + p.offset);
        EXPECT_EQ(p.node->getLocalZOrder(), p.z);
    }
    EXPECT_EQ(level->getFlags()->getTouchPriority(), -1);
    EXPECT_EQ(level->getFlags()->getTouchSounds().size(), 3u);
    EXPECT_EQ(level->getCake()->getTouchPriority(), 2);
    EXPECT_EQ(level->getSmoke()->getTouchPriority(), 4);
    EXPECT_EQ(level->getSmoke()->getTouchRects(), std::vector<Rect>{Rect(150, 50, 320, 550)});
    EXPECT_EQ(level->getGlass()->getTouchPriority(), 3);
    EXPECT_EQ(toilet->getTouchPriority(), 1);
    EXPECT_FLOAT_EQ(toilet->getScaleY(), 0.8f);
    EXPECT_EQ(toilet->getAudioFile(), "sounds/levels/6/effects/whistling.mp3");
    EXPECT_EQ(level->getCake()->getAudioFile(), "sounds/levels/6/effects/percussion.mp3");

    // The glass drinks at 0.4 of its animation's frame rate.
    ZIR::Player* plain = ZIR::Player::create("zir/levels/6/sklinka.zir", 1.0f);
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(level->getGlass()->getFps(), plain->getFps() * 0.4f);

    const float scales[] = {0.8f, 0.65f, 0.55f};
    const int priorities[] = {-99, 1, 1};
    for (size_t i = 0; i < 3; ++i) {
        TouchableEffect* cloud = level->getClouds()[i];
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(cloud->getScale(), scales[i]);
        EXPECT_EQ(cloud->isFlippedX(), i > 0);
        EXPECT_EQ(cloud->getTouchPriority(), priorities[i]);
        ASSERT_EQ(cloud->getTouchSounds().size(), 1u);
        EXPECT_EQ(cloud->getTouchSounds()[0].rfind("sounds/levels/2/effects/fart", 0), 0u);
    }

    // Loops: the members, then the cake and the toilet.
    const auto& loops = level->getLoopOwners();
    const size_t members = level->getBandMembers().size();
    ASSERT_EQ(loops.size(), members + 2);
    EXPECT_EQ(loops[members], static_cast<Timestretchable*>(level->getCake()));
    EXPECT_EQ(loops[members + 1], static_cast<Timestretchable*>(toilet));
}

TEST_F(PicnicAndKitchen, CloudOneTakesTouchesBeforeEveryOtherObject) {
    auto* level = showLevel<BandScenePicnic2>(6);
    ASSERT_NE(level, nullptr);
    run(0.3f);
    TouchableEffect* cloud = level->getClouds()[0];
    YATouchableSprite* flags = level->getFlags();
    // Where cloud 1 (-99) lies over the flags (-1), the cloud is asked first and takes the touch.
    tap(overlapOf(worldRect(cloud), worldRect(flags)));
    // Both objects contain the touched point, so this pair of checks shows that the touch went to
    // the cloud and was not passed on.
    EXPECT_TRUE(cloud->isCounted());
    EXPECT_FALSE(flags->isCounted());
    EXPECT_EQ(sound.idsWith("flag").size(), 0u);
}

TEST_F(PicnicAndKitchen, TheToiletRisesAndSinksWithItsLoopState) {
    auto* level = showLevel<BandScenePicnic2>(6);
    ASSERT_NE(level, nullptr);
    run(0.3f);
    LoopingEffect* toilet = level->getDancingToilet();
    ASSERT_NE(toilet, nullptr);
    const int loop = toilet->getLoopId();
    ASSERT_GT(loop, 0);
    EXPECT_TRUE(sound.sounds[loop].sync && sound.sounds[loop].started);
    const Vec2 down = VisibleRect::center() + Vec2(420, -280), up = VisibleRect::center() + Vec2(420, -190);
    ASSERT_TRUE(level->hasVazuraAction());

    {
        // Off: it rises out of the basket and dances, its whistling heard.
        tap(toilet);
        EXPECT_EQ(toilet->getState(), LoopingEffect::Starting);
        EXPECT_FALSE(level->hasVazuraAction()) << "Vazura's call ends";
        run(0.4f);
        EXPECT_GT(toilet->getPositionY(), down.y) << "on its way up";
        EXPECT_LT(toilet->getPositionY(), up.y);
        // 0.4 + 0.8 = 1.2 s after the touch the rise is over, the squash to 0.8 is undone and the
        // state has moved on to Looping without a further touch.
        run(0.8f);
        EXPECT_EQ(toilet->getState(), LoopingEffect::Looping);
        EXPECT_EQ(toilet->getPosition(), up);
        EXPECT_FLOAT_EQ(toilet->getScaleY(), 1.0f);
        EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);
        // Looping: it stops whistling and sinks back, squashed.
        tap(toilet);
        EXPECT_EQ(toilet->getState(), LoopingEffect::Ending);
        EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
        // The two parts of the sinking differ in length, so they are checked apart. At 0.5 s the
        // move is done while the scale is still above 0.8; the next 0.6 s brings the total to 1.1
        // s, past the end of the squash, and by then the state is Off.
        run(0.5f);
        EXPECT_EQ(toilet->getPosition(), down) << "down in 0.4 s";
        EXPECT_GT(toilet->getScaleY(), 0.8f) << "squashed in 1 s";
        run(0.6f);
        EXPECT_FLOAT_EQ(toilet->getScaleY(), 0.8f);
        EXPECT_EQ(toilet->getState(), LoopingEffect::Off);
    }
    // Touched while it sinks (ending), it turns round and rises again.
    tap(toilet);
    run(0.4f);
    // This touch comes 0.4 s into the rise, before the toilet is at the top, and the next one
    // follows at once. The toilet then starts again from part of the way; it must end at the same
    // height and not 90 above the point where it turned.
    tap(toilet);
    ASSERT_EQ(toilet->getState(), LoopingEffect::Ending);
    tap(toilet);
    EXPECT_EQ(toilet->getState(), LoopingEffect::Starting);
    run(1.2f);
    EXPECT_EQ(toilet->getPosition(), up);
}

TEST_F(PicnicAndKitchen, TheCakesSoundTellsWhetherItsLoopStartsOrEnds) {
    auto* level = showLevel<BandScenePicnic2>(6);
    ASSERT_NE(level, nullptr);
    run(0.3f);
    LoopingEffect* cake = level->getCake();
    ASSERT_NE(cake, nullptr);
    struct Step {
        const char* what;
        float waitBefore;  // seconds before the touch
        LoopingEffect::State before, after;
        const char* sound;
    };
    // Each row starts where the previous one ended, so the order matters: Off, Starting, Ending,
    // Starting, Looping, Ending. The waits do the steering: 0.1 s is short enough to stay in the
    // ending, and 0.8 s is long enough for the start to run on into Looping.
    const Step steps[] = {
        {"off", 0.0f, LoopingEffect::Off, LoopingEffect::Starting, "cake-on.mp3"},
        {"starting", 0.0f, LoopingEffect::Starting, LoopingEffect::Ending, "cake-off.mp3"},
        {"in the middle of its ending", 0.1f, LoopingEffect::Ending, LoopingEffect::Starting, "cake-on.mp3"},
        {"looping", 0.8f, LoopingEffect::Looping, LoopingEffect::Ending, "cake-off.mp3"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        run(s.waitBefore);
        ASSERT_EQ(cake->getState(), s.before);
        // Notes how many sounds were started so far, so that the sounds of this touch can be told
        // from older ones. With 7 on the list, order[6] is the last old one. The list must already
        // hold a sound here, or before - 1 would wrap round.
        const size_t before = sound.order.size();
        tap(cake);
        EXPECT_EQ(cake->getState(), s.after);
        const std::vector<std::string> played = sound.filesAfter(sound.order[before - 1]);
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played[0], std::string("sounds/levels/6/effects/") + s.sound);
    }
}

// ---- level 7 --------------------------------------------------------------------------------------

TEST_F(PicnicAndKitchen, LevelSevenObjectsSitWhereTheLevelPutsThem) {
    auto* level = showLevel<BandSceneKitchen1>(7);
    ASSERT_NE(level, nullptr);
    const Vec2 c = VisibleRect::center();
    // The frost: four transparent corners.
    const std::vector<Sprite*>& frost = level->getFrost();
    ASSERT_EQ(frost.size(), 4u);
    const Vec2 corners[] = {VisibleRect::leftTop(), VisibleRect::rightTop(), VisibleRect::rightBottom(),
                            VisibleRect::leftBottom()};
    // Each anchor is the sprite's own corner that matches the screen corner of the same index, so
    // the picture extends inwards. An anchor of (0, 1) at the top left puts the sprite to the
    // right of and below that point.
    const Vec2 anchors[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(frost[i], nullptr);
        EXPECT_EQ(frost[i]->getPosition(), corners[i]);
        EXPECT_EQ(frost[i]->getAnchorPoint(), anchors[i]);
        EXPECT_EQ(frost[i]->getOpacity(), 0);
        EXPECT_EQ(frost[i]->getLocalZOrder(), 100);
    }
    TouchableEffect* kettle = level->getKettle();
    ASSERT_NE(kettle, nullptr);
    EXPECT_EQ(kettle->getPosition(), c + Vec2(416, -62));
    EXPECT_EQ(kettle->getLocalZOrder(), -70);
    EXPECT_TRUE(kettle->getInternalActionLockedWhilePlaying() && kettle->getAutoPlay());
    EXPECT_EQ(kettle->getTouchSounds(), std::vector<std::string>{"sounds/levels/7/effects/vazura.mp3"});
    ASSERT_EQ(level->getGlasses().size(), 4u);
    // The glasses stand 80 apart, at x -350, -270, -190 and -110 from the centre. The index also
    // names each glass's sound file and its palette, "0" to "3".
    for (int i = 0; i < 4; ++i) {
        TouchableEffect* glass = level->getGlasses()[size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(glass->getPosition(), c + Vec2(80.0f * float(i) - 350, 300));
        EXPECT_EQ(glass->getTouchSounds(),
                  std::vector<std::string>{"sounds/levels/7/effects/glass" + std::to_string(i) + ".mp3"});
        EXPECT_NE(glass->getColorPaletteByName(std::to_string(i)), nullptr);
    }
    TouchableArea* tromboneArea = level->getTromboneArea();
    TouchableArea* fridgeArea = level->getFridgeArea();
    ASSERT_TRUE(tromboneArea && fridgeArea);
    EXPECT_EQ(tromboneArea->getPosition(), c + Vec2(-400, 30));
    EXPECT_EQ(tromboneArea->getContentSize(), Size(250, 450));
    EXPECT_EQ(tromboneArea->getTouchPriority(), 1);
    EXPECT_TRUE(tromboneArea->swallows);
    EXPECT_EQ(fridgeArea->getPosition(), c + Vec2(340, 250));
    EXPECT_EQ(fridgeArea->getContentSize(), Size(450, 350));
    EXPECT_EQ(fridgeArea->getTouchPriority(), 2);
    EXPECT_TRUE(fridgeArea->swallows);
    LoopingEffect* trombone = level->getTrombone();
    ASSERT_NE(trombone, nullptr);
    EXPECT_FALSE(trombone->isVisible());
    EXPECT_EQ(trombone->getPosition(), c + Vec2(-400, 20));
    EXPECT_EQ(trombone->getLocalZOrder(), zOf(level, "plechovka.png") - 1);
    ZIR::Player* fridge = level->getFridge();
    ASSERT_NE(fridge, nullptr);
    EXPECT_EQ(fridge->getPosition(), c + Vec2(340, 65));
    EXPECT_EQ(fridge->getLocalZOrder(), -90);
    // The trombone animation owns no loop: it is in none of the lists.
    for (Timestretchable* owner : level->getLoopOwners())
        EXPECT_NE(owner, static_cast<Timestretchable*>(trombone));
    for (Glowable* owner : level->getGlowOwners()) EXPECT_NE(owner, static_cast<Glowable*>(trombone));
    EXPECT_EQ(trombone->getLoopId(), -1);

    // The four glasses can be told apart: each shows its own water colour.
    run(0.5f);
    const Frame frame(*driver);
    std::vector<Color4B> waters;
    for (TouchableEffect* glass : level->getGlasses()) {
        const Rect r = worldRect(glass);
        waters.push_back(frame.at(Vec2(r.getMidX() + 4, r.getMinY() + r.size.height * 0.3f)));
    }
    // Compares the six pairs by the sum of their red, green and blue differences. Colours (200,
    // 40, 40) and (40, 200, 40) differ by 320 and pass; two shades 20 apart in each channel give
    // 60 and fail, since the sum has to exceed it.
    for (size_t a = 0; a < 4; ++a)
        for (size_t b = a + 1; b < 4; ++b)
            EXPECT_GT(std::abs(waters[a].r - waters[b].r) + std::abs(waters[a].g - waters[b].g) +
                          std::abs(waters[a].b - waters[b].b),
                      60)
                << "glasses " << a << " and " << b;
}

TEST_F(PicnicAndKitchen, TheTromboneComesOutAndGoesBackWithItsFilter) {
    // Sound ids from 0, so that a loop id left without a value would reach a live sound.
    sound.lastId = -1;
    auto* level = showLevel<BandSceneKitchen1>(7);
    ASSERT_NE(level, nullptr);
    run(0.1f);
    const int id = level->getTromboneSoundId();
    ASSERT_GE(id, 0);
    const auto& trombone = sound.sounds[id];
    EXPECT_EQ(trombone.file, "sounds/levels/7/effects/trombone.mp3");
    EXPECT_TRUE(trombone.sync && trombone.loop && trombone.started);
    EXPECT_FLOAT_EQ(trombone.volume, 1.0f);
    ASSERT_EQ(sound.flushes.size(), 1u);
    EXPECT_EQ(std::count(sound.flushes[0].begin(), sound.flushes[0].end(), id), 1)
        << "in the synchronised group";
    const std::vector<int>& extras = level->getExtraEffectIds();
    EXPECT_EQ(std::count(extras.begin(), extras.end(), id), 1);
    // 0.1 + 0.3 = 0.4 s is still before the filter's start, and 0.2 s more reaches 0.6 s, just
    // after it.
    run(0.3f);
    EXPECT_TRUE(trombone.filters.empty()) << "not yet filtered in its first 0.5 s";
    run(0.2f);
    ASSERT_EQ(trombone.filters.size(), 1u);
    EXPECT_EQ(trombone.filters[0].type, vq::SoundEngine::FILTER_LOWPASS);
    EXPECT_DOUBLE_EQ(trombone.filters[0].param1, 400.0);
    EXPECT_DOUBLE_EQ(trombone.filters[0].param2, 0.7071);

    LoopingEffect* horn = level->getTrombone();
    TouchableArea* area = level->getTromboneArea();
    // Taken before the first touch, as both ends of the move are measured from here: 90 higher
    // when shown, back at the same height when hidden.
    const Vec2 hidden = horn->getPosition();
    // Out: the filter goes at once, the trombone shows and rises 90.
    tap(area);
    EXPECT_TRUE(trombone.filters.empty());
    EXPECT_TRUE(horn->isVisible());
    EXPECT_TRUE(level->isTromboneMoving());
    EXPECT_EQ(horn->getState(), LoopingEffect::Looping);
    tap(area);  // during the move: nothing
    EXPECT_EQ(horn->getState(), LoopingEffect::Looping);
    EXPECT_TRUE(trombone.filters.empty());
    run(0.3f);
    EXPECT_FALSE(level->isTromboneMoving());
    EXPECT_NEAR(horn->getPositionY(), hidden.y + 90, 0.5f);
    EXPECT_FLOAT_EQ(horn->getScale(), 1.0f);
    // Back: the filter comes at once, the trombone goes down and hides.
    tap(area);
    // The filter returns with the touch, while the trombone is still in view. The touch made
    // during the move must not add another one, so the count stays at 1.
    ASSERT_EQ(trombone.filters.size(), 1u);
    EXPECT_TRUE(horn->isVisible()) << "it hides at the end of its move";
    tap(area);
    EXPECT_EQ(trombone.filters.size(), 1u);
    run(0.4f);
    EXPECT_FALSE(horn->isVisible());
    EXPECT_EQ(horn->getState(), LoopingEffect::Off);
    EXPECT_NEAR(horn->getPositionY(), hidden.y, 0.5f);
    EXPECT_FLOAT_EQ(horn->getScale(), 0.8f);
    EXPECT_FALSE(level->isTromboneMoving());
    // The trombone's state steps changed no sound's volume.
    for (const auto& s : sound.sounds)
        EXPECT_TRUE(s.second.volumes.empty()) << s.first << " " << s.second.file;
}

TEST_F(PicnicAndKitchen, ATromboneBroughtOutInItsFirstHalfSecondStaysClear) {
    auto* level = showLevel<BandSceneKitchen1>(7);
    ASSERT_NE(level, nullptr);
    // The touch at 0.3 s comes before the delayed filter. The run after it passes 0.5 s, when a
    // delayed step that took no notice of the trombone being out would muffle it in plain view.
    run(0.3f);
    tap(level->getTromboneArea());
    run(0.4f);  // past the filter's 0.5 s
    ASSERT_TRUE(level->getTrombone()->isVisible());
    EXPECT_TRUE(sound.sounds[level->getTromboneSoundId()].filters.empty());
}

TEST_F(PicnicAndKitchen, AHiddenTromboneTakesNoTouch) {
    auto* level = showLevel<BandSceneKitchen1>(7);
    ASSERT_NE(level, nullptr);
    run(0.3f);
    LoopingEffect* horn = level->getTrombone();
    // A point of the trombone just outside its area (on screen now: the content still zooms).
    auto edgePoint = [&] {
        // Both rectangles are measured anew on each call, because the zoom and the trombone's rise
        // move them. With left edges at 100 and 120 the point is at x 110, on the trombone but
        // outside the area.
        const Rect area = worldRect(level->getTromboneArea());
        const Rect r = worldRect(horn);
        EXPECT_LT(r.getMinX(), area.getMinX()) << "the demo trombone is wider than its area";
        return Vec2((r.getMinX() + area.getMinX()) / 2, r.getMidY());
    };
    tap(edgePoint());
    EXPECT_EQ(horn->getState(), LoopingEffect::Off);
    EXPECT_FALSE(horn->isCounted());
    EXPECT_EQ(eggs(), 0);
    // Shown, it takes the touch there itself and steps its state.
    tap(level->getTromboneArea());
    run(0.3f);
    ASSERT_TRUE(horn->isVisible());
    ASSERT_EQ(horn->getState(), LoopingEffect::Looping);
    tap(edgePoint());
    // The trombone goes from Looping straight to Off, with no Ending in between, unlike the toilet
    // and the cake of level 6.
    EXPECT_EQ(horn->getState(), LoopingEffect::Off);
    EXPECT_TRUE(horn->isCounted());
}

TEST_F(PicnicAndKitchen, TheFridgeFadesTheFrostInAndOut) {
    auto* level = showLevel<BandSceneKitchen1>(7);
    ASSERT_NE(level, nullptr);
    run(2.5f);
    ZIR::Player* fridge = level->getFridge();
    const std::vector<Sprite*>& frost = level->getFrost();
    ASSERT_TRUE(fridge && frost.size() == 4u);
    const Vec2 corner(3, 764);  // top left, inside the frost's densest part
    const Color4B warm = Frame(*driver).at(corner);
    EXPECT_GT(warm.r, warm.b) << "the bare tiles are warm";

    // Closed at first: a touch opens it and the frost comes in 0.3 s.
    tap(level->getFridgeArea());
    EXPECT_EQ(fridge->getAnimSetName(), "open");
    EXPECT_TRUE(fridge->isPlaying());
    EXPECT_EQ(sound.idsWith("effects/L07_01a.mp3").size(), 1u);
    tap(level->getFridgeArea());  // while it opens: nothing
    // The shorter name matches both the a and the b file, so a count of 1 rules out a second
    // opening sound and a closing sound alike.
    EXPECT_EQ(sound.idsWith("effects/L07_01").size(), 1u);
    run(0.35f);
    for (Sprite* f : frost) EXPECT_EQ(f->getOpacity(), 255);
    const Color4B icy = Frame(*driver).at(corner);
    EXPECT_GT(icy.b, icy.r) << "the frost shows in the corner";
    // The fridge ignores a touch while it opens, so the test waits for the animation to stop. At
    // most 100 steps of 0.05 s cap the wait at 5 s.
    for (int i = 0; i < 100 && fridge->isPlaying(); ++i) driver->step(1, 0.05f);

    // Open: a touch closes it and the frost goes over 1.2 s, slowly at first.
    tap(level->getFridgeArea());
    EXPECT_EQ(fridge->getAnimSetName(), "close");
    EXPECT_EQ(sound.idsWith("effects/L07_01b.mp3").size(), 1u);
    // Halfway through the 1.2 s an even fade would stand at about 127. A value above 180 shows the
    // slow start, and one below 255 shows that the fade has begun.
    run(0.6f);
    for (Sprite* f : frost) {
        EXPECT_GT(f->getOpacity(), 180);
        EXPECT_LT(f->getOpacity(), 255);
    }
    run(0.7f);
    for (Sprite* f : frost) EXPECT_EQ(f->getOpacity(), 0);
    for (int i = 0; i < 100 && fridge->isPlaying(); ++i) driver->step(1, 0.05f);
    tap(level->getFridgeArea());
    EXPECT_EQ(fridge->getAnimSetName(), "open") << "closed again, it opens";
}

// ---- level 7 on the mixer -------------------------------------------------------------------------

class KitchenMixer : public bandtest::LevelFixture {
  protected:
    // Puts the real mixer in place of the recorder, without which there would be no samples to
    // capture.
    bool realMixer() const override { return true; }
    // RMS of the mix over the next `seconds` (both channels).
    float rmsOver(float seconds) {
        // The capture surrounds the run, so the samples come from this stretch of time. Samples of
        // 0.5 and -0.5 give 0.5. An empty capture gives 0, which would satisfy a check for a
        // muffled sound, so a test also needs a check that asks for a loud one.
        soundlib::testing::startCapture();
        run(seconds);
        const std::vector<float> out = soundlib::testing::takeCapture();
        soundlib::testing::stopCapture();
        double sum = 0;
        for (float v : out) sum += double(v) * v;
        return out.empty() ? 0.0f : float(std::sqrt(sum / double(out.size())));
    }
};

TEST_F(KitchenMixer, TheTromboneLoopIsLowPassedAt400HzWhileHidden) {
    // The trombone plays a 4 kHz tone; everything else the level plays is silent.
    writeOverlayTone("sounds/levels/7/effects/trombone.mp3", 4000, 2.0);
    // Frequency 0 writes silence. The files must be in place before showLevel makes the level, and
    // the silence around the tone is what lets the loudness of the whole mix stand for the
    // trombone alone.
    for (const char* track : {"backing-track", "guitar", "bass", "sax"})
        writeOverlayTone(std::string("sounds/levels/7/tracks/") + track + ".mp3", 0, 2.0);
    for (int k = 0; k < 3; ++k)
        writeOverlayTone("sounds/levels/1/effects/mega-super-defecator-ultra-" + std::to_string(k) + ".mp3",
                         0, 0.3);
    writeOverlayTone("sounds/levels/vazuraIntro.mp3", 0, 0.3);
    auto* level = showLevel<BandSceneKitchen1>(7);
    ASSERT_NE(level, nullptr);
    run(0.1f);
    // Covers 0.1 to 0.4 s. The muffled stretch further down runs from 0.6 to 1.0 s, so neither
    // measurement straddles the moment the filter comes on.
    const float clear = rmsOver(0.3f);  // before the filter comes at 0.5 s
    EXPECT_GT(clear, 0.1f) << "the trombone plays at full volume from the start";
    run(0.2f);
    const float muffled = rmsOver(0.4f);
    // The tone of 4000 Hz lies ten times above the 400 Hz cutoff, so a low-pass takes nearly all
    // of it away. A tone below the cutoff would pass almost unchanged and show nothing.
    EXPECT_LT(muffled, clear * 0.1f) << "more than 20 dB down while hidden";
    tap(level->getTromboneArea());  // it comes out: clear again
    // The short wait keeps the change of filter itself out of the measured stretch.
    run(0.05f);
    const float shown = rmsOver(0.3f);
    EXPECT_GT(shown, clear * 0.8f);
    tap(level->getTromboneArea());  // back in: muffled again
    run(0.05f);
    EXPECT_LT(rmsOver(0.3f), clear * 0.1f);
}

}  // namespace
