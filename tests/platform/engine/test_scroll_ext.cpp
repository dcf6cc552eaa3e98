// The older scroll view: offsets and their bounds, drags past a threshold, deceleration by 0.95 a
// frame, relocation into the bounds, the delegate, and clipping to the view rectangle.

#include <gtest/gtest.h>

#include "engine/ExtScrollView.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "support_gl.h"
#include "testing/TestDriver.h"

namespace {

using engine::Size;
using engine::Vec2;
using engine::ext::ScrollView;
using engine::testing::TestDriver;

// Counts the scroll notices, so a test can check that the view reports its moves.
struct CountingDelegate : engine::ext::ScrollViewDelegate {
    int scrolls = 0;
    void scrollViewDidScroll(ScrollView*) override { ++scrolls; }
};

// A 300 x 200 view at (100, 100) over a 300 x 1000 container, vertical.
class ExtScroll : public ::testing::Test {
  protected:
    // In this class setContentSize() sizes the container, not the view. The scene owns the view
    // after addChild(), so the fixture keeps a plain pointer.
    void SetUp() override {
        scene = engine::Scene::create();
        driver.runScene(scene);
        driver.step();
        view = ScrollView::create(Size(300, 200));
        view->setContentSize(Size(300, 1000));
        view->setDirection(ScrollView::Direction::VERTICAL);
        view->setPosition(100, 100);
        view->setDelegate(&delegate);
        scene->addChild(view);
        driver.step();
    }
    // Runs from -800, with the top of the content in view, to 0, with its bottom in view.
    float y() const { return view->getContentOffset().y; }

    TestDriver driver;
    engine::Scene* scene = nullptr;
    ScrollView* view = nullptr;
    CountingDelegate delegate;
};

TEST_F(ExtScroll, OffsetsAndBounds) {
    EXPECT_EQ(view->getViewSize(), Size(300, 200));
    EXPECT_EQ(view->getContentSize(), Size(300, 200)) << "the node's own size is the view's";
    EXPECT_EQ(view->getContainerSize(), Size(300, 1000));
    // View height minus container height: 200 - 1000 = -800. The widths are equal, so x has no
    // room to move.
    EXPECT_EQ(view->minContainerOffset(), Vec2(0, -800));
    EXPECT_EQ(view->maxContainerOffset(), Vec2(0, 0));
    view->setContentOffset(Vec2(0, 50));
    EXPECT_FLOAT_EQ(y(), 50) << "bounceable: may be placed past the bounds";
    view->relocateContainer(false);
    EXPECT_FLOAT_EQ(y(), 0);
    view->setBounceable(false);
    // Without bouncing the offset is cut as it is set: -900 becomes -800, and no relocation is
    // needed.
    view->setContentOffset(Vec2(0, -900));
    EXPECT_FLOAT_EQ(y(), -800);
    EXPECT_GT(delegate.scrolls, 0);

    // The animated form gets there over several frames: strictly between the two offsets after 5,
    // and on the target after 10.
    view->setContentOffset(Vec2(0, -400), true);
    EXPECT_TRUE(view->isAnimating());
    driver.step(5);
    EXPECT_GT(y(), -800);
    EXPECT_LT(y(), -400);
    driver.step(5);
    EXPECT_FLOAT_EQ(y(), -400);

    // Children go into the container.
    engine::Node* child = engine::Node::create();
    view->addChild(child);
    EXPECT_EQ(child->getParent(), view->getContainer());
}

// Starts at -400, far from both bounds, so neither cuts the drag or the glide. The moves to 205
// and 215 leave the offset alone, then 220 and 225 add 5 points each: -395, -390.
TEST_F(ExtScroll, DragThenDecelerateByTheRatePerFrame) {
    view->setContentOffset(Vec2(0, -400));
    driver.touchDown(0, {250, 200});
    EXPECT_TRUE(view->isDragging());
    driver.step();
    driver.touchMove(0, {250, 205});
    EXPECT_FLOAT_EQ(y(), -400) << "below the threshold nothing moves";
    EXPECT_FALSE(view->isTouchMoved());
    driver.touchMove(0, {250, 215});
    EXPECT_FLOAT_EQ(y(), -400) << "the first counted move only starts the drag";
    EXPECT_TRUE(view->isTouchMoved());
    driver.step();
    driver.touchMove(0, {250, 220});
    driver.step();
    driver.touchMove(0, {250, 225});
    EXPECT_FLOAT_EQ(y(), -390);
    driver.touchUp(0, {250, 225});
    EXPECT_FALSE(view->isDragging());
    EXPECT_TRUE(view->isDecelerating());
    driver.step();
    // The last move of 5 points becomes the first step of the glide, and each later step is 0.95
    // of the one before: 5, then 4.75.
    EXPECT_FLOAT_EQ(y(), -385);
    driver.step();
    EXPECT_FLOAT_EQ(y(), -385 + 5 * 0.95f);
    driver.step(60);
    EXPECT_FALSE(view->isDecelerating());
    // 5 x (1 + 0.95 + ...) until the step is below one point.
    float expected = -390;
    // With a stop at one point, 5 x 0.95^n falls below it after 32 steps, which sum to about 81
    // points. The tolerance of 1 allows for one step more or less at the end.
    for (float d = 5; d >= ScrollView::DECELERATION_STOP; d *= ScrollView::DECELERATION_RATE) expected += d;
    EXPECT_NEAR(y(), expected, 1.0f);
}

TEST_F(ExtScroll, FlingPastTheBoundSpringsBackAndOutsideTouchesPass) {
    view->setContentOffset(Vec2(0, -20));
    driver.touchDown(0, {250, 150});
    driver.step();
    driver.touchMove(0, {250, 160});
    driver.step();
    // The first move of 10 only starts the drag, so just the 30 points from 160 to 190 count: -20
    // + 30 = 10.
    driver.touchMove(0, {250, 190});
    EXPECT_FLOAT_EQ(y(), 10) << "bounceable: dragged past the top bound";
    driver.touchUp(0, {250, 190});
    driver.step(120);
    EXPECT_FLOAT_EQ(y(), 0) << "relocated into the bounds";

    // A touch outside the view rectangle is not claimed.
    driver.touchDown(0, {50, 50});
    EXPECT_FALSE(view->isDragging());
    driver.touchUp(0, {50, 50});
    view->setVisible(false);
    driver.touchDown(0, {250, 150});
    EXPECT_FALSE(view->isDragging());
    driver.touchUp(0, {250, 150});
}

class ExtScrollDraw : public gltest::RenderTest {};

// The view covers x 100 to 300 and y 100 to 200, while the red layer reaches 400 points each way.
// The three samples lie inside, to the right and above.
TEST_F(ExtScrollDraw, ClipsToTheViewRectangle) {
    ScrollView* view = ScrollView::create(Size(200, 100));
    view->setPosition(100, 100);
    view->setContentSize(Size(400, 400));
    view->addChild(engine::LayerColor::create(engine::Color4B(255, 0, 0, 255), 400, 400));
    scene()->addChild(view);
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(150, 150)), engine::Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(350, 150)), engine::Color4B(0, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(150, 250)), engine::Color4B(0, 0, 0, 255), 0);
    // The same outside pixel now turns red, which proves that the layer covers it and that
    // clipping alone kept it black.
    view->setClippingToBounds(false);
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(350, 150)), engine::Color4B(255, 0, 0, 255), 0);
}

}  // namespace
