// The sliding layer (drag, glide, bounds, the single-finger rule) on a hand-driven clock, the
// level map built from its configuration (buttons, initial place, centring, level callback, the
// drag rule for taps, the arrow on both sides) and from ready lists with pictures loaded in the
// background.

#include <unistd.h>

#include "core/Shared.h"
#include "core/VisibleRect.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/Sprite.h"
#include "ui/MMenu.h"
#include "ui/SelectLevelScene.h"
#include "ui/SlidableScene.h"
#include "ui/StandardButtons.h"
#include "ui/TouchableNode.h"
#include "widgets_fixture.h"

using namespace engine;

namespace {

// Drives the sliding layer and the level map with simulated touches and frames, then reads back
// positions, tags and counts. The sliding tests replace the layer's clock with this millisecond
// counter, so a drag has an exact speed however fast the test runs. The map tests write their
// pictures first, build a map, add it to the scene and step frames until moves or background loads
// are over. Taps and back calls land in fixture fields, where the tests count them.
int64_t fakeNow = 0;

class SlidingTest : public widgettest::WidgetFixture {
  protected:
    void SetUp() override {
        vq::SlidableScene::clockForTesting = [] { return fakeNow; };
        fakeNow = 1000;
        WidgetFixture::SetUp();
        // A fatal failure or skip in the base SetUp returns from that function alone, so it has to
        // be checked here before scene and driver are used.
        if (HasFatalFailure() || IsSkipped()) return;
        layer = vq::SlidableScene::create();
        ASSERT_NE(layer, nullptr);
        layer->setContentWidth(5000);
        // Width 5000 in a view 1366 wide lets the content run from 0 down to -3634; starting at
        // -1000 leaves room on both sides.
        layer->getContentNode()->setPositionX(-1000);
        scene->addChild(layer);
        driver->step();
    }
    void TearDown() override {
        WidgetFixture::TearDown();
        // The hook is static and would outlive this test, so it is cleared for the tests that
        // follow.
        vq::SlidableScene::clockForTesting = nullptr;
    }
    float x() const { return layer->getContentNode()->getPositionX(); }
    // A drag of `dx` points in `ms` milliseconds, in `steps` moves, one frame apart.
    void drag(float dx, int64_t ms, int steps = 4) {
        driver->touchDown(0, Vec2(700, 400));
        for (int i = 1; i <= steps; ++i) {
            // Time moves on before the touch event, so each sample has a duration: 40 ms in 4
            // moves is 10 ms a move. The division drops any remainder. The finger stays down at
            // the end; the caller lifts it.
            fakeNow += ms / steps;
            driver->touchMove(0, Vec2(700 + dx * i / steps, 400));
            driver->step();
        }
    }

    vq::SlidableScene* layer = nullptr;
};

TEST_F(SlidingTest, TapWithoutMovementDoesNotGlide) {
    driver->tap(0, Vec2(700, 400));
    driver->step(30);
    EXPECT_FLOAT_EQ(x(), -1000);
    EXPECT_FLOAT_EQ(layer->getVelocity(), 0);
}

TEST_F(SlidingTest, FastReleaseGlidesAtTheSampledVelocityAndStops) {
    drag(-200, 40);
    EXPECT_FLOAT_EQ(x(), -1200);
    // Last sample: -50 points in 10 ms -> -750 points per 150 ms unit.
    EXPECT_FLOAT_EQ(layer->getVelocity(), -750);
    driver->touchUp(0, Vec2(500, 400));
    driver->step();
    EXPECT_TRUE(layer->isGliding());
    EXPECT_LT(x(), -1200);
    // The glide is expected to be over within 180 frames. Its end near -2003 is far from the
    // right-hand limit of -3634, so the bounds play no part.
    driver->step(60 * 3);
    EXPECT_FALSE(layer->isGliding());
    const float stopped = x();
    driver->step(10);
    EXPECT_FLOAT_EQ(x(), stopped);
    // v^2 / (2 a) = 750^2 / 700 ~ 803 points of glide.
    EXPECT_NEAR(stopped, -1200 - 803, 25);
}

TEST_F(SlidingTest, VelocityIsLimited) {
    // Each of the two moves covers -600 points in 2 ms, which would be -45000 points per 150 ms
    // unit without the limit.
    drag(-1200, 4, 2);
    EXPECT_FLOAT_EQ(layer->getVelocity(), -vq::SlidableScene::kMaxVelocity);
}

TEST_F(SlidingTest, FingerThatRestedBeforeLiftingDoesNotGlide) {
    drag(-200, 40);
    fakeNow += 400;  // the finger rests, no move events
    // The counter and the frames advance separately, so both are moved while the finger rests.
    // Without the rest, this drag would glide on at -750 after the release.
    driver->step(24);
    driver->touchUp(0, Vec2(500, 400));
    driver->step(30);
    EXPECT_FLOAT_EQ(x(), -1200);
}

TEST_F(SlidingTest, BoundsHoldTheContent) {
    struct Case {
        float start, width, dx, expected;
    } cases[] = {
        {-100, 3000, 500, 0},           // past the left bound
        {-1500, 3000, -800, 1366 - 3000},  // past the right end
        {0, 500, -100, 1366 - 500},    // narrower than the view: right edge at the view's right edge
    };
    // The cases share one layer, so each sets width and place anew and steps 120 frames to let any
    // glide end. Unbounded, the drags would reach 400, -2300 and -100; the bounds give 0, -1634
    // and 866.
    for (const Case& c : cases) {
        layer->setContentWidth(c.width);
        layer->getContentNode()->setPositionX(c.start);
        drag(c.dx, 400);
        driver->touchUp(0, Vec2(700 + c.dx, 400));
        driver->step(120);
        EXPECT_FLOAT_EQ(x(), c.expected) << "start " << c.start << " width " << c.width;
    }
}

TEST_F(SlidingTest, SecondFingerNeverMovesTheContent) {
    driver->touchDown(0, Vec2(100, 100));
    // Finger 0 came down first and owns the drag. This one moves 400 points in 20 ms, far more
    // than a drag needs, and still has no effect.
    driver->touchDown(1, Vec2(700, 400));
    fakeNow += 20;
    driver->touchMove(1, Vec2(300, 400));
    driver->step();
    EXPECT_FLOAT_EQ(x(), -1000);
    driver->touchUp(1, Vec2(300, 400));
    driver->touchUp(0, Vec2(100, 100));
}

TEST_F(SlidingTest, DragThresholdCountsWholePoints) {
    drag(-150.5f, 100);
    EXPECT_FALSE(layer->isDragged()) << "150.5 cut to 150 is no drag";
    driver->touchUp(0, Vec2(549.5f, 400));
    drag(-151, 100);
    EXPECT_TRUE(layer->isDragged());
    driver->touchUp(0, Vec2(549, 400));
}

// Builds the map from a plist with ten buttons on three backgrounds. Button i sits at x = -600 +
// 250 i, measured from the middle of a 1366 wide view: with the content at 0, level 1 is at 683 -
// 350 = 333 and level 4 at 683 + 400 = 1083. The positions expected in the tests follow from this.
class LevelMapTest : public widgettest::WidgetFixture {
  protected:
    void writeAssets(const std::string& r) override {
        widgettest::writePng(r + "map/bg1.png", 1000, 20, 10, 20, 30);
        widgettest::writePng(r + "map/bg2.png", 1000, 20, 10, 20, 30);
        widgettest::writePng(r + "map/bg3.png", 1000, 20, 10, 20, 30);
        widgettest::writePng(r + "map/arrow.png", 40, 40, 255, 0, 0);
        widgettest::writePng(r + "map/deco.png", 10, 10, 255, 0, 0);
        std::string buttons;
        for (int i = 1; i <= 10; ++i) {
            const std::string n = std::to_string(i);
            // The plist gives a button's path without an ending, so the map has to add the state
            // suffix and .png itself.
            for (const char* s : {"", "_hover", "_locked"})
                widgettest::writePng(r + "map/level" + n + s + ".png", 100, 100, 0, 200, 0);
            buttons += "<key>b" + n + "</key><dict><key>path</key><string>map/level" + n +
                       "</string><key>pos</key><string>" + std::to_string(-600 + 250 * i) +
                       ",0</string><key>callback</key><string>cb" + n + "</string><key>level</key><integer>" + n +
                       "</integer></dict>";
        }
        widgettest::writeText(
            r + "plists/selectscene.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>background</key><array><string>map/bg1.png</string><string>map/bg2.png</string>"
            "<string>map/bg3.png</string></array><key>buttons</key><dict>" +
                buttons +
                "</dict><key>other</key><dict><key>d</key><dict><key>path</key><string>map/deco.png</string>"
                "<key>pos</key><string>50,60</string></dict></dict>"
                "<key>ArrowPath</key><string>map/arrow.png</string></dict></plist>\n");
    }
    void SetUp() override {
        WidgetFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // Shared state, set before any map is made. Ten levels match the ten buttons, so opening
        // level 10 completes the map.
        vq::Shared::setNumberOfLevelsCount(10, 0);
    }
    // Returns a map that is already in the scene and one frame old. Its callbacks write to taps
    // and backs, so a test can check whether and how often they ran.
    vq::SelectLevelScene* makeMap(unsigned open) {
        auto* map = vq::SelectLevelScene::create(
            "plists/selectscene.plist", open, [this](const std::string& text, int level) { taps.emplace_back(text, level); },
            [this] { ++backs; });
        EXPECT_NE(map, nullptr);
        if (map) scene->addChild(map);
        driver->step();
        return map;
    }
    // Finds the button by its level number as tag and gives its anchor point in world coordinates.
    // The point changes as the content slides, so take it right before use.
    Vec2 buttonWorld(vq::SelectLevelScene* map, int level) {
        Node* b = map->getLevelMenu()->getChildByTag(level);
        return b->convertToWorldSpaceAR(Vec2::ZERO);
    }
    std::vector<std::pair<std::string, int>> taps;
    int backs = 0;
};

TEST_F(LevelMapTest, ReadsTheConfiguration) {
    vq::SelectLevelScene* map = makeMap(2);
    EXPECT_FLOAT_EQ(map->getContentWidth(), 3000) << "three backgrounds laid side by side";
    EXPECT_EQ(map->getLevelMenu()->getChildrenCount(), 10u);
    EXPECT_EQ(map->getArrowPicture(), "map/arrow.png");
    auto* open = dynamic_cast<MenuItem*>(map->getLevelMenu()->getChildByTag(2));
    auto* locked = dynamic_cast<MenuItem*>(map->getLevelMenu()->getChildByTag(3));
    ASSERT_TRUE(open && locked);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(locked->isEnabled());
    EXPECT_GT(open->getNumberOfRunningActions(), 0u) << "the highest open level pulses";
    EXPECT_FALSE(map->isComplete());
    EXPECT_NE(map->getButtonBar()->getButton(3001), nullptr);
}

TEST_F(LevelMapTest, StartsAtButtonThreeAndCentresTheCurrentLevel) {
    vq::SelectLevelScene* map = makeMap(6);
    // Initial place: the button of level 4 (open level - 2) in the visible centre, then the move
    // towards level 6 (500 points at 300 points per second).
    run(0.05f);
    // After 0.05 s at 300 points per second the content has moved about 15 points, so level 4 is
    // still within 30 of the centre. The whole way takes about 1.7 s and is over at the next
    // check.
    EXPECT_LT(std::abs(buttonWorld(map, 4).x - 683), 30);
    run(2.0f);
    EXPECT_NEAR(buttonWorld(map, 6).x, 683, 1);
}

TEST_F(LevelMapTest, CompleteMapCentresLevelOneWithoutArrowOrPulse) {
    vq::SelectLevelScene* map = makeMap(10);
    EXPECT_TRUE(map->isComplete());
    run(6.0f);
    EXPECT_EQ(map->getArrow(), nullptr);
    auto* last = dynamic_cast<MenuItem*>(map->getLevelMenu()->getChildByTag(10));
    EXPECT_EQ(last->getNumberOfRunningActions(), 0u);
    // Level 1 is 683 - (683 - 350) ... clamped by the left bound: content x stays <= 0.
    EXPECT_LE(map->getContentNode()->getPositionX(), 0);
}

TEST_F(LevelMapTest, TapOnAnOpenLevelCallsBackUnlessDragged) {
    vq::SelectLevelScene* map = makeMap(3);
    // The centring move has to end first, or the button would slide away from the point taken
    // below.
    run(3.0f);
    const Vec2 p = buttonWorld(map, 2);
    driver->tap(0, p);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], std::make_pair(std::string("cb2"), 2));

    // Level 5 is on screen at 683 + 650 - 150 = 1183, so the tap does land on the button and it is
    // the lock that stops it.
    driver->tap(0, buttonWorld(map, 5));
    EXPECT_EQ(taps.size(), 1u) << "a locked level does nothing";

    // A finger that moved 200 points and came back: no tap.
    const Vec2 q = buttonWorld(map, 3);
    driver->touchDown(0, q);
    // 200 points is past the drag limit, and the drag is remembered when the finger returns.
    // Judging by the release point alone would count a tap here.
    driver->touchMove(0, q + Vec2(200, 0));
    driver->step();
    driver->touchMove(0, q);
    driver->step();
    driver->touchUp(0, q);
    EXPECT_EQ(taps.size(), 1u);
}

TEST_F(LevelMapTest, HomeButtonDisablesTheMenusAndCallsBack) {
    vq::SelectLevelScene* map = makeMap(3);
    map->backButtonCallback();
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(map->getLevelMenu()->isEnabled());
}

TEST_F(LevelMapTest, ArrowPointsToTheCurrentLevelWhileItIsOutOfView) {
    vq::SelectLevelScene* map = makeMap(3);
    run(3.0f);
    EXPECT_EQ(map->getArrow(), nullptr);
    // A move still running would overwrite the position set by hand.
    map->getContentNode()->stopAllActions();
    // Level 3 lies at content x 683 + 150 = 833: with -1600 it is at -767, left of the view, and
    // with -700 at 133, inside it. The arrow is checked after a frame has passed.
    map->getContentNode()->setPositionX(-1600);
    driver->step();
    ASSERT_NE(map->getArrow(), nullptr) << "level 3 is left of the view";
    EXPECT_FLOAT_EQ(map->getArrow()->getRotation(), 0);
    map->getContentNode()->setPositionX(-700);
    driver->step();
    EXPECT_EQ(map->getArrow(), nullptr);
}

TEST_F(LevelMapTest, ArrowTurnsToPointRightWhileTheLevelIsRightOfTheView) {
    vq::SelectLevelScene* map = makeMap(8);
    run(6.0f);
    map->getContentNode()->stopAllActions();
    // Level 8 sits at content x 683 + 1400; with the content at 0 it is far right of the view.
    map->getContentNode()->setPositionX(0);
    driver->step();
    Node* arrow = map->getArrow();
    ASSERT_NE(arrow, nullptr);
    EXPECT_FLOAT_EQ(arrow->getRotation(), 180);
    EXPECT_EQ(arrow->getPosition(), Vec2(1366 - 50, 384)) << "half a button width in from the right edge";
    // 2083 - 1400 puts level 8 at 683, the middle of the view, so the arrow goes.
    map->getContentNode()->setPositionX(-1400);
    driver->step();
    EXPECT_EQ(map->getArrow(), nullptr);
}

// The list form: backgrounds around the current level made at once, the rest and the buttons
// after their pictures have loaded in the background.
class LevelMapListTest : public widgettest::WidgetFixture {
  protected:
    void writeAssets(const std::string& r) override {
        for (int i = 0; i < 4; ++i) widgettest::writePng(r + "list/bg" + std::to_string(i) + ".png", 500, 20, 10, 20, 30);
        for (int i = 0; i < 8; ++i) {
            widgettest::writePng(r + "list/b" + std::to_string(i) + ".png", 60, 60, 0, 200, 0);
            widgettest::writePng(r + "list/b" + std::to_string(i) + "_hover.png", 60, 60, 0, 100, 0);
        }
        widgettest::writePng(r + "list/deco.png", 10, 10, 255, 0, 0);
    }
    void SetUp() override {
        WidgetFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        vq::Shared::setNumberOfLevelsCount(10, 0);
        // Levels count from 0 in this form: five finished ones make level 5 the highest open one.
        // A test that wants another state sets it before calling makeMap.
        vq::Shared::setNumberOfFinishedLevel(5, false);
    }
    // Returns the map outside the scene, so a test can look at it before adding it. With stage 1
    // the buttons appear once their pictures are loaded; with stage 0 one more completion is
    // needed.
    vq::SelectLevelScene* makeMap(int stage) {
        std::vector<vq::ButtonInfo> buttons;
        for (int i = 0; i < 8; ++i) {
            vq::ButtonInfo b;
            b.path = "list/b" + std::to_string(i);
            b.position = Vec2(400.0f * i, 100);
            b.callback = [this, i](Ref*) { clicked.push_back(i); };
            // Button 0 counts as present already, so the map makes 7 of the 8 and loads 14
            // pictures.
            b.loaded = i == 0;  // made by the caller
            buttons.push_back(b);
        }
        std::vector<vq::BackgroundInfo> backgrounds;
        for (int i = 0; i < 4; ++i) backgrounds.push_back({"list/bg" + std::to_string(i) + ".png", false});
        vq::FlurryPic areas;
        for (int i = 0; i < 8; ++i) {
            areas.sizes.push_back(Size(30, 40));
            areas.positions.push_back(Vec2(100.0f * i, 50));
            areas.names.push_back("area" + std::to_string(i));
            areas.onlyWhileLocked.push_back(i == 2 || i == 6);
        }
        extra = vq::MenuItemSprite::create(Sprite::create("list/deco.png"), Sprite::create("list/deco.png"), nullptr);
        deco = Sprite::create("list/deco.png");
        auto* map = vq::SelectLevelScene::create(buttons, backgrounds, {extra}, {deco}, [this] { ++backs; },
                                                 "list/deco.png", areas, ".png", stage);
        EXPECT_NE(map, nullptr);
        return map;
    }
    // Steps until every picture load has completed (a few frames on the loader thread).
    void waitForLoads(vq::SelectLevelScene* map) {
        // The 300 rounds are a ceiling, so a load that never completes cannot hang the test. The 2
        // ms pause gives the loader thread time and is skipped once nothing is pending.
        for (int i = 0; i < 300 && (map->getPendingBackgrounds() > 0 || map->getPendingButtonPictures() > 0); ++i) {
            driver->step();
            if (map->getPendingBackgrounds() > 0 || map->getPendingButtonPictures() > 0) usleep(2000);
        }
    }
    std::vector<int> clicked;
    int backs = 0;
    MenuItem* extra = nullptr;
    Sprite* deco = nullptr;
};

TEST_F(LevelMapListTest, WindowFirstThenEverythingOnceThePicturesHaveLoaded) {
    vq::SelectLevelScene* map = makeMap(1);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isDelayedLoad());
    EXPECT_EQ(map->getHighestOpenLevel(), 5u);
    // Buttons 1 (x 400) and 5 (x 2000) at 1366 points a background: backgrounds 0 and 1.
    EXPECT_EQ(map->getFirstWindowBackground(), 0);
    // 2000 / 1366 is 1.46, cut to background 1. The 1366 is not the pictures' own width, which is
    // reported as 500 after entering.
    EXPECT_EQ(map->getLastWindowBackground(), 1);
    EXPECT_EQ(map->getLevelMenu()->getParent(), nullptr) << "the menus go in on entering";

    // Capturing starts before the map enters, so it also covers what is logged on entering and
    // during the loads.
    engine::LogCapture log;
    scene->addChild(map);
    Node* content = map->getContentNode();
    EXPECT_EQ(vq::SelectLevelScene::instance, map);
    EXPECT_NE(content->getChildByTag(0), nullptr);
    EXPECT_NE(content->getChildByTag(1000), nullptr);
    EXPECT_EQ(content->getChildByTag(2000), nullptr) << "outside the window: after its load";
    EXPECT_FLOAT_EQ(map->getBackgroundWidth(), 500);
    // 2 x 500 = 1000 is below the minimum, so 1195 applies until the other two backgrounds are in;
    // then the width is 4 x 500 = 2000.
    EXPECT_FLOAT_EQ(map->getContentWidth(), 1195) << "two backgrounds, at least 1195";
    EXPECT_EQ(map->getPendingBackgrounds(), 2);
    EXPECT_EQ(map->getPendingButtonPictures(), 14) << "normal and pressed of the seven buttons the map makes";
    EXPECT_EQ(map->getLevelMenu()->getParent(), content);
    EXPECT_EQ(map->getLevelMenu()->getPosition(), Vec2::ZERO);
    EXPECT_EQ(map->getExtraMenu()->getParent(), map->getOverlayNode());
    EXPECT_EQ(extra->getParent(), map->getExtraMenu());
    EXPECT_EQ(deco->getParent(), content);
    // Backgrounds use order 10, so one that arrives late still goes beneath the decoration.
    EXPECT_EQ(deco->getLocalZOrder(), 101);
    EXPECT_EQ(map->getLevelMenu()->getChildrenCount(), 0u);

    waitForLoads(map);
    for (int i = 0; i < 4; ++i) {
        Node* bg = content->getChildByTag(i * 1000);
        ASSERT_NE(bg, nullptr) << i;
        EXPECT_EQ(bg->getPosition(), Vec2(500.0f * i, 0));
        EXPECT_EQ(bg->getLocalZOrder(), 10);
    }
    EXPECT_FLOAT_EQ(map->getContentWidth(), 2000);
    ASSERT_EQ(map->getLevelMenu()->getChildrenCount(), 7u);
    EXPECT_EQ(map->getLevelMenu()->getChildByTag(0), nullptr) << "a loaded button is not made";
    Node* five = map->getLevelMenu()->getChildByTag(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->getPosition(), Vec2(2000, 100));
    EXPECT_GT(five->getNumberOfRunningActions(), 0u) << "the highest open level pulses";
    EXPECT_EQ(map->getLevelMenu()->getChildByTag(4)->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(log.contains("addAsyncButtons: buttons.size=8"));
    EXPECT_TRUE(log.contains("i=3, normal=list/b3.png, hover=list/b3_hover.png"));
    EXPECT_TRUE(log.contains("asyncLoadButtons end"));

    dynamic_cast<MenuItem*>(map->getLevelMenu()->getChildByTag(3))->activate();
    EXPECT_EQ(clicked, std::vector<int>{3});
}

TEST_F(LevelMapListTest, TouchAreasSkipTheOpenOnesMarkedLockedOnly) {
    vq::SelectLevelScene* map = makeMap(1);
    ASSERT_NE(map, nullptr);
    scene->addChild(map);
    std::vector<vq::TouchableNode*> areas;
    // The content node also holds backgrounds, the level menu and the decoration; the cast picks
    // out the touch areas.
    for (Node* child : map->getContentNode()->getChildren())
        if (auto* a = dynamic_cast<vq::TouchableNode*>(child)) areas.push_back(a);
    // Eight areas; area 2 is for a locked level but level 2 is open (highest 5); area 6 stays.
    ASSERT_EQ(areas.size(), 7u);
    for (vq::TouchableNode* a : areas) {
        EXPECT_FALSE(a->isVisible());
        EXPECT_EQ(a->getLocalZOrder(), 99999);
        EXPECT_EQ(a->getContentSize(), Size(30, 40));
        EXPECT_NE(a->getPosition(), Vec2(200, 50)) << "area 2 left out";
    }
    EXPECT_EQ(areas.back()->getPosition(), Vec2(700, 50));
}

TEST_F(LevelMapListTest, StageZeroWaitsForOneMoreCompletion) {
    vq::SelectLevelScene* map = makeMap(0);
    ASSERT_NE(map, nullptr);
    scene->addChild(map);
    waitForLoads(map);
    EXPECT_EQ(map->getButtonStage(), 1);
    // The pictures are in, yet stage 0 has merely moved on to 1. The direct call below acts as the
    // further completion that makes the seven buttons.
    EXPECT_EQ(map->getLevelMenu()->getChildrenCount(), 0u);
    map->asyncLoadButtons(nullptr);
    EXPECT_EQ(map->getLevelMenu()->getChildrenCount(), 7u);
}

TEST_F(LevelMapListTest, AllFinishedCompletesTheMapAtTheLastLevel) {
    // Replaces the 5 from SetUp. Counting from 0, ten finished levels would point at level 10,
    // past the end, so 9 is the highest.
    vq::Shared::setNumberOfFinishedLevel(10, false);
    vq::SelectLevelScene* map = makeMap(1);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isComplete());
    EXPECT_EQ(map->getHighestOpenLevel(), 9u);
    // Complete: the window runs from button 0 to button 4 (x 1600): backgrounds 0 and 1.
    EXPECT_EQ(map->getLastWindowBackground(), 1);
    scene->addChild(map);
    EXPECT_EQ(map->getContentNode()->getPositionX(), VisibleRect::getVisibleRect().getMidX());
    waitForLoads(map);
    for (Node* b : map->getLevelMenu()->getChildren()) EXPECT_EQ(b->getNumberOfRunningActions(), 0u) << "no pulse";
}

TEST_F(LevelMapListTest, LoadsThatCompleteAfterTheMapLeftDoNothing) {
    vq::SelectLevelScene* map = makeMap(1);
    ASSERT_NE(map, nullptr);
    scene->addChild(map);
    scene->removeChild(map, true);  // the map goes while its loads are under way
    EXPECT_EQ(vq::SelectLevelScene::instance, nullptr);
    // The frames and pauses give late loads at least 60 ms to complete. The map pointer is not
    // used again after the removal; getting through the loop is the result.
    for (int i = 0; i < 30; ++i) {
        driver->step();
        usleep(2000);
    }
    SUCCEED() << "no completion reached the map that is gone";
}

// Each half is read as far as it forms a number: 12px gives 12, and {1 gives 0 because it starts
// with a brace. Empty text gives the origin.
TEST(LevelMapPoints, StrToPoint) {
    struct Case {
        const char* text;
        Vec2 expected;
    } cases[] = {{"", Vec2(0, 0)}, {"10,20", Vec2(10, 20)}, {"-3.5, 7.25", Vec2(-3.5f, 7.25f)},
                 {"12px,4", Vec2(12, 4)}, {"{1,2}", Vec2(0, 2)}};
    for (const Case& c : cases) EXPECT_EQ(vq::SelectLevelScene::strToPoint(c.text), c.expected) << c.text;
}

}  // namespace
