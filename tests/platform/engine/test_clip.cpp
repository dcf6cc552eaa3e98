// Scissor clipping in design points: rounding to pixels, nested clippers intersecting and
// restoring, clipping layouts and scroll views, and the scissor switched off after the frame.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "engine/Camera.h"
#include "engine/ClippingRectangleNode.h"
#include "engine/RenderCommand.h"
#include "engine/Renderer.h"
#include "engine/Layer.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "support_gl.h"

namespace {

using engine::ClippingRectangleNode;
using engine::Color4B;
using engine::LayerColor;
using engine::Rect;
using engine::Size;
using engine::Vec2;

// Draws solid coloured squares under clipping nodes, layouts and scroll views, renders a frame and
// reads single pixels back to find where the scissor cut. Probes sit just inside and just outside
// an expected edge, so black at a spot the content covers means that it was clipped. Rectangles
// are given in design points, and the scaled fixture checks how they become whole pixels. The
// later tests rely on draw order: a sibling drawn after a clipper shows which scissor state the
// clipper left behind.
const Color4B BLACK(0, 0, 0, 255);
const Color4B RED(255, 0, 0, 255);
const Color4B GREEN(0, 255, 0, 255);
const Color4B BLUE(0, 0, 255, 255);
const Color4B YELLOW(255, 255, 0, 255);

// The position is the lower-left corner, so a square at (350, 350) of size 100 covers 350 to 450
// on both axes.
LayerColor* square(const Color4B& c, float x, float y, float w, float h) {
    LayerColor* l = LayerColor::create(c, w, h);
    l->setPosition(x, y);
    return l;
}

// Runs `fn` from a custom command at its place in the queue, as game GL code does.
class GLCodeNode : public engine::Node {
  public:
    // The node comes back autoreleased, so adding it to a parent is what keeps it alive until the
    // frame is drawn.
    static GLCodeNode* create(std::function<void()> fn) {
        auto* n = new GLCodeNode();
        n->init();
        n->_fn = std::move(fn);
        n->autorelease();
        return n;
    }
    // Drawing just queues the command. The renderer is handed a pointer to it and runs the
    // function later, so the command has to be a member and not a local of this method.
    void draw(engine::Renderer* renderer, const engine::Mat4&, uint32_t) override {
        _command.init(_globalZOrder);
        _command.func = _fn;
        renderer->addCommand(&_command);
    }

  private:
    std::function<void()> _fn;
    engine::CustomCommand _command;
};

class ClipTest : public gltest::RenderTest {
  protected:
    Color4B at(int x, int y) const { return gltest::rgb(pixel(x, y)); }
};

TEST_F(ClipTest, ChildrenShowOnlyInsideTheRegion) {
    // Covers pixels 100 to 299 across and 100 to 199 up; the far edges are exclusive, hence red at
    // (299, 199) and black at x 300 or y 200.
    ClippingRectangleNode* clip = ClippingRectangleNode::create(Rect(100, 100, 200, 100));
    clip->addChild(square(RED, 0, 0, 1366, 768));
    scene()->addChild(clip);
    renderFrame();
    EXPECT_PIXEL_NEAR(at(100, 100), RED, 0);
    EXPECT_PIXEL_NEAR(at(299, 199), RED, 0);
    EXPECT_PIXEL_NEAR(at(99, 150), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(300, 150), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(200, 200), BLACK, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the end of render switches scissor off";

    // The region is in the clipper's space: it moves with the node.
    clip->setPosition(500, 0);
    // The region now spans x 600 to 799, so 650 is inside and the old spot at 150 is not.
    renderFrame();
    EXPECT_PIXEL_NEAR(at(150, 150), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(650, 150), RED, 0);

    clip->setClippingEnabled(false);
    renderFrame();
    // y 300 is above the region but on the red square, so red here proves that the clip is off.
    EXPECT_PIXEL_NEAR(at(650, 300), RED, 0);
}

TEST_F(ClipTest, NestedClippersIntersectAndRestore) {
    // Outer spans 100 to 400 and inner 250 to 550 on both axes, which leaves 250 to 400 for the
    // red child.
    ClippingRectangleNode* outer = ClippingRectangleNode::create(Rect(100, 100, 300, 300));
    ClippingRectangleNode* inner = ClippingRectangleNode::create(Rect(250, 250, 300, 300));
    inner->addChild(square(RED, 0, 0, 1366, 768));
    outer->addChild(inner);
    // Drawn after the inner clipper: only the outer rectangle applies again.
    outer->addChild(square(GREEN, 100, 100, 100, 100), 1);
    outer->addChild(square(BLUE, 350, 350, 100, 100), 1);
    scene()->addChild(outer);
    // After the outer clipper: no scissor at all.
    scene()->addChild(square(YELLOW, 600, 600, 50, 50), 1);
    renderFrame();
    EXPECT_PIXEL_NEAR(at(260, 260), RED, 0);
    // Blue is drawn after red and overlaps it from 350 up to the outer edge at 400, so the last
    // visible pixel is blue.
    EXPECT_PIXEL_NEAR(at(399, 399), BLUE, 0);
    EXPECT_PIXEL_NEAR(at(330, 330), RED, 0);
    { SCOPED_TRACE("outside the inner rectangle"); EXPECT_PIXEL_NEAR(at(240, 260), BLACK, 0); }
    // Inside the inner rectangle but beyond the outer one: black shows that the two intersect and
    // the inner does not replace the outer.
    EXPECT_PIXEL_NEAR(at(450, 300), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(150, 150), GREEN, 0);
    EXPECT_PIXEL_NEAR(at(375, 375), BLUE, 0);
    { SCOPED_TRACE("blue cut at the outer edge"); EXPECT_PIXEL_NEAR(at(425, 425), BLACK, 0); }
    EXPECT_PIXEL_NEAR(at(620, 620), YELLOW, 0);
}

TEST_F(ClipTest, FollowsTheCamera) {
    // The camera looks 100 points further right: the picture, clip included, shifts left.
    engine::Camera* camera = scene()->getDefaultCamera();
    // (683, 384) is the centre of the 1366 x 768 design, so this is a shift of 100 points and the
    // clip at x 200 to 300 appears at 100 to 200.
    camera->setPosition(Vec2(683 + 100, 384));
    ClippingRectangleNode* clip = ClippingRectangleNode::create(Rect(200, 100, 100, 100));
    clip->addChild(square(RED, 0, 0, 1366, 768));
    scene()->addChild(clip);
    renderFrame();
    EXPECT_PIXEL_NEAR(at(150, 150), RED, 0);
    EXPECT_PIXEL_NEAR(at(250, 150), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(95, 150), BLACK, 0);
}

// Frame 1280 x 720 over the 1366 x 768 design: scale 0.9375, viewport x -0.3125.
class ScaledClipTest : public ClipTest {
  protected:
    // googletest runs the constructor before SetUp, so the frame size is already in the options by
    // then.
    ScaledClipTest() { options.frameSize = Size(1280, 720); }
};

TEST_F(ScaledClipTest, OriginRoundsDownAndFarEdgeUp) {
    view()->setScissorInPoints(10.3f, 20.7f, 100.2f, 50.1f);
    Rect px = view()->getScissorPixels();
    // Left is 10.3 * 0.9375 - 0.3125 = 9.34, down to 9; right is 110.5 * 0.9375 - 0.3125 = 103.28,
    // up to 104, so the width is 95. Vertically 19.41 goes down to 19 and 66.375 up to 67, so the
    // height is 48.
    EXPECT_EQ(px, Rect(9, 19, 95, 48));
    EXPECT_EQ(view()->getScissorRect(), Rect(10.3f, 20.7f, 100.2f, 50.1f));

    ClippingRectangleNode* clip = ClippingRectangleNode::create(Rect(10.3f, 20.7f, 100.2f, 50.1f));
    clip->addChild(square(RED, 0, 0, 1366, 768));
    scene()->addChild(clip);
    renderFrame();
    EXPECT_PIXEL_NEAR(at(9, 19), RED, 0);
    // The last column is 9 + 95 - 1 = 103 and the last row 19 + 48 - 1 = 66; one further on either
    // axis is black.
    EXPECT_PIXEL_NEAR(at(103, 66), RED, 0);
    EXPECT_PIXEL_NEAR(at(8, 30), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(50, 18), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(104, 30), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(50, 67), BLACK, 0);
}

TEST_F(ClipTest, ClippingLayoutsAndScrollViewsCutTheirContent) {
    auto* layout = engine::ui::Layout::create();
    layout->setContentSize(Size(100, 100));
    layout->setPosition(700, 100);
    // The child covers x 650 to 950 and y 50 to 350, well past the layout's own 700 to 800 by 100
    // to 200, so (660, 60) tells clipped from unclipped.
    layout->addChild(square(RED, -50, -50, 300, 300));
    scene()->addChild(layout);

    auto* sv = engine::ui::ScrollView::create();
    sv->setContentSize(Size(200, 100));
    sv->setPosition(100, 400);
    // The view shows 100 of the 400 points. Scrolled to the top, the inner container starts at y
    // 100, so blue would reach from 100 to 400 if it were not cut.
    sv->setInnerContainerSize(Size(200, 400));
    sv->setScrollBarEnabled(false);
    // Content bands of 100 points from the bottom of the inner container: green at the top.
    sv->addChild(square(BLUE, 0, 0, 200, 300));
    sv->addChild(square(GREEN, 0, 300, 200, 100));
    scene()->addChild(sv);
    renderFrame();
    // Unclipped layout first.
    EXPECT_PIXEL_NEAR(at(660, 60), RED, 0);
    layout->setClippingEnabled(true);
    renderFrame();
    EXPECT_PIXEL_NEAR(at(750, 150), RED, 0);
    EXPECT_PIXEL_NEAR(at(660, 60), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(810, 150), BLACK, 0);

    { SCOPED_TRACE("the top of the content shows first"); EXPECT_PIXEL_NEAR(at(200, 450), GREEN, 0); }
    { SCOPED_TRACE("the rest is cut below the view"); EXPECT_PIXEL_NEAR(at(200, 390), BLACK, 0); }
    EXPECT_PIXEL_NEAR(at(200, 510), BLACK, 0);
    // The bottom of the inner container now meets the bottom of the view at y 400, which brings
    // blue to y 450.
    sv->jumpToBottom();
    renderFrame();
    EXPECT_PIXEL_NEAR(at(200, 450), BLUE, 0);
}

TEST_F(ClipTest, GameScissorEnclosesTheEngineClipper) {
    // Game code switches the scissor on itself; the engine's clipper intersects with it and
    // leaves it on afterwards.
    auto* before = GLCodeNode::create([this]() {
        glEnable(GL_SCISSOR_TEST);
        // Leaves x 0 to 400 open at full height. It runs from the queue ahead of the clipper
        // because its node has the lower z order.
        engine::ScissorClipper::applyScissor(view(), Rect(0, 0, 400, 768));
    });
    scene()->addChild(before, 0);
    // Reaches from x 300 to 600, so the game's limit at 400 leaves 300 to 400 visible.
    ClippingRectangleNode* clip = ClippingRectangleNode::create(Rect(300, 100, 300, 100));
    clip->addChild(square(RED, 0, 0, 1366, 768));
    scene()->addChild(clip, 1);
    // Spans the full width after the clipper, so black at x 450 means the scissor was restored and
    // not switched off.
    scene()->addChild(square(GREEN, 0, 300, 1366, 100), 2);
    renderFrame();
    EXPECT_PIXEL_NEAR(at(350, 150), RED, 0);
    EXPECT_PIXEL_NEAR(at(450, 150), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(350, 350), GREEN, 0);
    { SCOPED_TRACE("the game's scissor is back after the clipper"); EXPECT_PIXEL_NEAR(at(450, 350), BLACK, 0); }
}

}  // namespace
