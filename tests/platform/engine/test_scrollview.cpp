// ui::ScrollView on the fixed clock: drags, bounds, bounce-back, inertia, timed scrolls, items
// inside the view, and the scroll bar.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/ScrollViewBar.h"
#include "support_gl.h"
#include "testing/TestDriver.h"

namespace {

using engine::Size;
using engine::Vec2;
using engine::testing::TestDriver;
using engine::ui::ScrollView;
using engine::ui::Widget;

// A 300 x 200 vertical view at (100, 100) over 1000 points of content, scrolled to the top.
class ScrollFixture : public ::testing::Test {
  protected:
    // The view is added to a scene that is already running. The scene then owns it, and the
    // fixture keeps a plain pointer.
    void SetUp() override {
        scene = engine::Scene::create();
        driver.runScene(scene);
        driver.step();
        view = ScrollView::create();
        view->setContentSize(Size(300, 200));
        view->setPosition(100, 100);
        view->setInnerContainerSize(Size(300, 1000));
        scene->addChild(view);
        driver.step();
    }
    // The inner container's lower edge relative to the view: -800 (200 - 1000) at the top of the
    // content, 0 at its bottom.
    float y() const { return view->getInnerContainerPosition().y; }
    // Finger down at `from`, then `moves` moves of `step` each with a frame before each.
    void drag(Vec2 from, Vec2 step, int moves) {
        // The finger stays down at the end, so a test can look at the view before it lifts the
        // finger at `last`.
        driver.touchDown(0, from);
        Vec2 p = from;
        for (int i = 0; i < moves; ++i) {
            // The frame before each move gives the move a duration, from which a release speed can
            // be worked out.
            driver.step();
            p += step;
            driver.touchMove(0, p);
        }
        last = p;
    }

    TestDriver driver;
    engine::Scene* scene = nullptr;
    ScrollView* view = nullptr;
    Vec2 last;
};

TEST_F(ScrollFixture, StartsAtTheTopAndJumps) {
    EXPECT_EQ(view->getInnerContainerSize(), Size(300, 1000));
    EXPECT_FLOAT_EQ(y(), -800);
    view->jumpToBottom();
    EXPECT_FLOAT_EQ(y(), 0);
    view->jumpToPercentVertical(25);
    // A percentage counts from the top: -800 + 0.25 x 800 = -600.
    EXPECT_FLOAT_EQ(y(), -600);
    view->jumpToTop();
    EXPECT_FLOAT_EQ(y(), -800);
    // A container smaller than the view is made the view's size.
    view->setInnerContainerSize(Size(100, 50));
    EXPECT_EQ(view->getInnerContainerSize(), Size(300, 200));
    // With the container as large as the view there is no travel left, so top and bottom are both
    // 0.
    EXPECT_FLOAT_EQ(y(), 0);
}

TEST_F(ScrollFixture, DragFollowsTheFingerAndStopsAtTheBoundsWithoutBounce) {
    // Without inertia the release adds no motion, so the offsets below come from the finger alone.
    view->setInertiaScrollEnabled(false);
    drag({250, 200}, {5, 30}, 3);
    // Three moves of 30 points count in full, with no threshold taken off: -800 + 90 = -710.
    EXPECT_FLOAT_EQ(y(), -710) << "vertical only: x moves are dropped";
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, 0);
    driver.touchUp(0, last);
    // Pulling the top further down is cut at the bound.
    view->jumpToTop();
    std::vector<ScrollView::EventType> events;
    view->addEventListener([&](engine::Ref*, ScrollView::EventType t) { events.push_back(t); });
    // The finger goes down while the top of the content is already showing. The first move would
    // lead to -840, so it is cut at -800 and reported as reaching the top.
    drag({250, 250}, {0, -40}, 3);
    EXPECT_FLOAT_EQ(y(), -800);
    EXPECT_NE(std::find(events.begin(), events.end(), ScrollView::EventType::SCROLL_TO_TOP), events.end());
    driver.touchUp(0, last);
    driver.step(30);
    EXPECT_FLOAT_EQ(y(), -800);
}

// The listener shows which edge was crossed, and the offsets show how far. Inertia is off, so the
// motion after the release is the spring-back alone.
TEST_F(ScrollFixture, BounceResistsPastTheBoundAndSpringsBack) {
    view->setBounceEnabled(true);
    view->setInertiaScrollEnabled(false);
    std::vector<ScrollView::EventType> events;
    view->addEventListener([&](engine::Ref*, ScrollView::EventType t) { events.push_back(t); });
    drag({250, 250}, {0, -40}, 3);
    // The first move reaches past the bound in full, later ones count half.
    EXPECT_FLOAT_EQ(y(), -800 - 40 - 20 - 20);
    driver.touchUp(0, last);
    EXPECT_NE(std::find(events.begin(), events.end(), ScrollView::EventType::BOUNCE_TOP), events.end());
    EXPECT_EQ(std::find(events.begin(), events.end(), ScrollView::EventType::BOUNCE_BOTTOM), events.end());
    // The clock runs at 60 frames a second. The duration is rounded up to whole frames, and one
    // spare frame is added below so the end is reached whatever the rounding.
    int frames = static_cast<int>(std::ceil(ScrollView::BOUNCE_BACK_DURATION * 60));
    driver.step(frames / 2);
    // Halfway through, the container must have left its release point at -880 but still be clearly
    // outside the bound.
    EXPECT_LT(y(), -800.5f);
    EXPECT_GT(y(), -880.0f);
    driver.step(frames - frames / 2 + 1);
    EXPECT_FLOAT_EQ(y(), -800);
    EXPECT_FALSE(view->isAutoScrolling());
}

// Starts in the middle, so the glide of about 97 points from -375 ends near -278, well short of
// the bound at 0.
TEST_F(ScrollFixture, InertiaCarriesAFlingOnAndStops) {
    view->jumpToPercentVertical(50);
    drag({250, 150}, {0, 5}, 5);
    float atRelease = y();
    EXPECT_FLOAT_EQ(atRelease, -400 + 25);
    driver.touchUp(0, last);
    driver.step();
    float next = y();
    EXPECT_GT(next, atRelease);
    driver.step(120);
    float settled = y();
    driver.step(10);
    // 5 points a frame at 60 frames are 300 points a second. The formula integrates the decay down
    // to a speed of 10: 290 / ln 20 is about 96.8. That takes some 1.1 s, so the 120 frames above
    // are enough.
    EXPECT_FLOAT_EQ(y(), settled) << "inertia ends";
    // Release speed 300 points/s decaying by 0.05 per second: about 97 points.
    EXPECT_NEAR(settled - atRelease, 300 * (1 - 10.0 / 300) / std::log(20.0), 8);
}

// Two ways to have no glide: the switch is off, or the finger has stood still so long that the
// earlier moves no longer give a speed.
TEST_F(ScrollFixture, NoInertiaWhenDisabledOrAfterTheFingerRested) {
    view->jumpToPercentVertical(50);
    view->setInertiaScrollEnabled(false);
    drag({250, 150}, {0, 5}, 5);
    driver.touchUp(0, last);
    float released = y();
    driver.step(60);
    EXPECT_FLOAT_EQ(y(), released);

    view->setInertiaScrollEnabled(true);
    drag({250, 150}, {0, 5}, 5);
    driver.step(30);  // the finger rests half a second
    released = y();
    driver.touchUp(0, last);
    driver.step(60);
    EXPECT_FLOAT_EQ(y(), released);
}

// A one-second scroll takes 60 frames, so 30 are half of it and 31 more end it with one frame to
// spare. The unattenuated scroll is linear: halfway from -800 to 0 is -400.
TEST_F(ScrollFixture, TimedScrollsReachTheTargetOnTime) {
    view->scrollToBottom(1.0f, false);
    driver.step(30);
    EXPECT_NEAR(y(), -400, 1.0);
    driver.step(31);
    EXPECT_FLOAT_EQ(y(), 0);
    EXPECT_FALSE(view->isAutoScrolling());

    view->scrollToTop(1.0f, true);  // eased out: 87.5 % of the way at half time
    driver.step(30);
    // A cubic ease-out at half time has covered 1 - 0.5^3 = 0.875 of the 800 points, which is 700.
    EXPECT_NEAR(y(), -700, 2.0);
    driver.step(31);
    EXPECT_FLOAT_EQ(y(), -800);

    std::vector<ScrollView::EventType> events;
    // Added after the two earlier scrolls have ended, so the events collected here belong to the
    // last one.
    view->addEventListener([&](engine::Ref*, ScrollView::EventType t) { events.push_back(t); });
    view->scrollToPercentVertical(50, 0.5f);
    driver.step(40);
    EXPECT_FLOAT_EQ(y(), -400);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), ScrollView::EventType::AUTOSCROLL_ENDED);
}

TEST_F(ScrollFixture, ItemsClickOnTapAndLetTheViewTakeADrag) {
    view->setInertiaScrollEnabled(false);
    Widget* item = Widget::create();
    item->setContentSize(Size(100, 50));
    // The view's 100, the container's -800 and the item's 900 add up to a world y of 200.
    item->setPosition(150, 900);  // world (250, 200) with the content at the top
    item->setTouchEnabled(true);
    view->addChild(item);
    EXPECT_EQ(item->getParent(), view->getInnerContainer());
    int clicks = 0;
    item->addClickEventListener([&](engine::Ref*) { ++clicks; });

    driver.tap(0, {250, 200});
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(y(), -800);

    drag({250, 200}, {0, 4}, 1);
    EXPECT_FLOAT_EQ(y(), -800) << "a small wobble stays with the item";
    driver.step();
    driver.touchMove(0, {250, 224});
    // Scrolling counts from the finger's last place, 204, and not from where it went down: 224 -
    // 204 = 20 points. The first 4 are not made up for.
    EXPECT_FLOAT_EQ(y(), -780) << "past the focus offset the view scrolls";
    EXPECT_FALSE(item->isHighlighted());
    driver.touchUp(0, {250, 224});
    EXPECT_EQ(clicks, 1) << "a drag is not a click";

    // Outside the view's rectangle the item is clipped away: no claim.
    view->jumpToBottom();  // item at world y 1000
    item->setPosition(150, 220);  // world y 320: above the view's top edge (300)
    // The point hits the item but lies above the view's edge, so the count staying at 1 is due to
    // the clipping.
    driver.tap(0, {250, 320});
    EXPECT_EQ(clicks, 1);
}

// Two moves of 10 bring the container to -780. The scale is then changed with the finger still
// down, which tests a drag already under way.
TEST_F(ScrollFixture, MovesThatCannotBeConvertedAreSkipped) {
    view->setInertiaScrollEnabled(false);
    drag({250, 200}, {0, 10}, 2);
    EXPECT_FLOAT_EQ(y(), -780);
    // A scale of 0 makes the view's space singular: moves are dropped, nothing breaks.
    view->setScale(0);
    driver.step();
    driver.touchMove(0, {250, 260});
    EXPECT_FLOAT_EQ(y(), -780);
    view->setScale(1);
    // The finger lifts 40 points above the last move that counted, and the view does not catch up
    // on that distance.
    driver.touchUp(0, {250, 260});
    driver.step(10);
    EXPECT_FLOAT_EQ(y(), -780);
}

TEST_F(ScrollFixture, ScrollBarShowsThePlaceAndHides) {
    engine::ui::ScrollViewBar* bar = view->getVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    // A bar exists just for the directions the view scrolls in, and this one is vertical.
    EXPECT_EQ(view->getHorizontalScrollBar(), nullptr);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0) << "auto-hide: hidden until scrolled";
    view->jumpToPercentVertical(50);
    EXPECT_EQ(bar->getDisplayedOpacity(), engine::ui::ScrollViewBar::DEFAULT_OPACITY);
    // Track 200 - 2 x 20 points; the visible fifth of the content gives the length.
    EXPECT_FLOAT_EQ(bar->getLength(), 32);
    EXPECT_FLOAT_EQ(bar->getPositionX(), 300 - 20);
    // The position is that of the bar's centre, so half way is the middle of the view, 200 / 2.
    EXPECT_FLOAT_EQ(bar->getPositionY(), 100);
    view->jumpToTop();
    // At the top the centre lies half a bar length, 16, below the end of the track at 180: 164.
    EXPECT_FLOAT_EQ(bar->getPositionY(), 200 - 20 - 16);
    // Each scroll shows the bar again and it then fades: partly gone after 6 frames, hidden after
    // 16.
    driver.step(6);
    EXPECT_GT(bar->getDisplayedOpacity(), 0);
    EXPECT_LT(bar->getDisplayedOpacity(), engine::ui::ScrollViewBar::DEFAULT_OPACITY);
    driver.step(10);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);

    view->setScrollBarAutoHideEnabled(false);
    view->setScrollBarOpacity(200);
    EXPECT_EQ(bar->getDisplayedOpacity(), 200);
    // Adding a direction creates the missing bar. The horizontal one is rotated by 90 degrees.
    view->setDirection(ScrollView::Direction::BOTH);
    ASSERT_NE(view->getHorizontalScrollBar(), nullptr);
    EXPECT_FLOAT_EQ(view->getHorizontalScrollBar()->getRotation(), 90);
    view->setScrollBarEnabled(false);
    EXPECT_EQ(view->getVerticalScrollBar(), nullptr);
}

class ScrollDraw : public gltest::RenderTest {};

TEST_F(ScrollDraw, ScrollBarIsDrawnAtItsPlace) {
    ScrollView* v = ScrollView::create();
    v->setContentSize(Size(300, 200));
    v->setPosition(100, 100);
    v->setInnerContainerSize(Size(300, 1000));
    // With auto-hide off the bar is drawn at a constant opacity, so the samples can be compared
    // with a tolerance of 0.
    v->setScrollBarAutoHideEnabled(false);
    v->setScrollBarOpacity(255);
    v->setScrollBarColor(engine::Color3B::WHITE);
    v->setScrollBarWidth(6);
    scene()->addChild(v);
    v->jumpToPercentVertical(50);
    renderFrame();
    // Centre line 20 points from the right edge; 32 points long around the middle.
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(380, 200)), engine::Color4B(255, 255, 255, 255), 0);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(380, 212)), engine::Color4B(255, 255, 255, 255), 0);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(380, 222)), engine::Color4B(0, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(385, 200)), engine::Color4B(0, 0, 0, 255), 0);
    v->jumpToTop();
    renderFrame();
    // At the top the bar runs from y 248 to 280, so the middle of the view is black again and the
    // new centre at 264 is white.
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(380, 200)), engine::Color4B(0, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(380, 100 + 200 - 20 - 16)), engine::Color4B(255, 255, 255, 255), 0);
}

}  // namespace
