// Draw nodes rendered headless and read back: dots, segments (thickness, round ends, soft edge),
// lines and rectangles, convex polygons with borders, premultiplied colours and opacity.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>

#include "engine/DrawNode.h"
#include "engine/Log.h"
#include "support_gl.h"

namespace {

using engine::Color4B;
using engine::Color4F;
using engine::DrawNode;
using engine::Vec2;

const Color4B BLACK(0, 0, 0, 255);
const Color4B RED(255, 0, 0, 255);
const Color4B GREEN(0, 255, 0, 255);

class DrawNodeTest : public gltest::RenderTest {
  protected:
    // The node stays at its default position in the scene, so the numbers given to a draw call are
    // the same ones passed to at(). The scene is given the node; tests keep only a plain pointer.
    DrawNode* add() {
        DrawNode* d = DrawNode::create();
        scene()->addChild(d);
        return d;
    }
    Color4B at(int x, int y) const { return gltest::rgb(pixel(x, y)); }
};

// A pixel n is sampled at its centre, n + 0.5. Offsets +17 and -18 are therefore both 17.5 from
// the centre, inside radius 20, and +22 is outside. The pixel at (+17, +17) is about 24.7 away, so
// a plain square would fill it and a disc must not.
TEST_F(DrawNodeTest, DotIsARoundDiscOfTheRadius) {
    add()->drawDot(Vec2(400, 400), 20, Color4F::RED);
    renderFrame();
    EXPECT_PIXEL_NEAR(at(400, 400), RED, 0);
    EXPECT_PIXEL_NEAR(at(400 + 17, 400), RED, 0);
    EXPECT_PIXEL_NEAR(at(400, 400 - 18), RED, 0);
    EXPECT_PIXEL_NEAR(at(400 + 22, 400), BLACK, 0);
    // The square's corner lies outside the disc.
    EXPECT_PIXEL_NEAR(at(400 + 17, 400 + 17), BLACK, 0);
}

TEST_F(DrawNodeTest, SegmentHasThicknessTwiceTheRadiusAndRoundEnds) {
    add()->drawSegment(Vec2(100, 100), Vec2(300, 100), 10, Color4F::GREEN);
    renderFrame();
    // The rows are symmetric around y = 100 when measured at pixel centres: 107 and 92 are both
    // 7.5 away and inside radius 10, 111 and 88 are both 11.5 away and outside.
    for (int x : {100, 200, 299}) {
        { SCOPED_TRACE(x); EXPECT_PIXEL_NEAR(at(x, 100), GREEN, 0); }
        { SCOPED_TRACE(x); EXPECT_PIXEL_NEAR(at(x, 107), GREEN, 0); }
        { SCOPED_TRACE(x); EXPECT_PIXEL_NEAR(at(x, 92), GREEN, 0); }
        { SCOPED_TRACE(x); EXPECT_PIXEL_NEAR(at(x, 111), BLACK, 0); }
        { SCOPED_TRACE(x); EXPECT_PIXEL_NEAR(at(x, 88), BLACK, 0); }
    }
    // Round ends: ink straight past the end, none in the corners of the end's square.
    EXPECT_PIXEL_NEAR(at(306, 100), GREEN, 0);
    EXPECT_PIXEL_NEAR(at(93, 100), GREEN, 0);
    // The centre of this pixel is 7.5 past the end and 8.5 to the side, about 11.3 from the end
    // point. That is beyond radius 10, although a square end would cover it. The next check
    // mirrors it at the other end.
    EXPECT_PIXEL_NEAR(at(307, 108), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(92, 91), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(312, 100), BLACK, 0);
}

TEST_F(DrawNodeTest, SegmentEdgeIsSoftenedOverTheLastPixel) {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!ext || !std::strstr(ext, "GL_OES_standard_derivatives"))
        GTEST_SKIP() << "no GL_OES_standard_derivatives: edges are hard";
    // Rows 90..109 lie inside the band around y = 100; the outermost rows are partly covered.
    add()->drawSegment(Vec2(100, 100), Vec2(300, 100), 10, Color4F::WHITE);
    renderFrame();
    // Row 108 has its centre 8.5 from the line and keeps full ink. Row 109 lies at 9.5, within the
    // last pixel before the edge at 10, and row 110 at 10.5 is outside.
    EXPECT_EQ(at(200, 108).r, 255);
    int edge = at(200, 109).r;
    // Wide bounds on purpose: they require partial cover and do not pin the exact shade.
    EXPECT_GT(edge, 40);
    EXPECT_LT(edge, 230);
    EXPECT_EQ(at(200, 110).r, 0);
    // Diagonal segments stay one piece: the centre line has full ink.
    DrawNode* d = add();
    d->drawSegment(Vec2(500, 100), Vec2(700, 300), 6, Color4F::WHITE);
    renderFrame();
    EXPECT_EQ(at(600, 200).r, 255);
    // 15 rows above the diagonal is about 10.6 measured at a right angle to it, well outside
    // radius 6.
    EXPECT_EQ(at(600, 215).r, 0);
}

TEST_F(DrawNodeTest, RectanglesOutlineAndSolid) {
    DrawNode* d = add();
    d->drawRect(Vec2(500, 500), Vec2(600, 560), Color4F::BLUE);
    d->drawSolidRect(Vec2(700, 100), Vec2(800, 200), Color4F::YELLOW);
    d->drawLine(Vec2(100, 700), Vec2(300, 700), Color4F::WHITE);
    renderFrame();
    const Color4B BLUE(0, 0, 255, 255);
    EXPECT_PIXEL_NEAR(at(550, 500), BLUE, 0);
    EXPECT_PIXEL_NEAR(at(550, 560), BLUE, 0);
    EXPECT_PIXEL_NEAR(at(500, 530), BLUE, 0);
    EXPECT_PIXEL_NEAR(at(600, 530), BLUE, 0);
    { SCOPED_TRACE("an outline leaves the inside empty"); EXPECT_PIXEL_NEAR(at(550, 530), BLACK, 0); }
    // Five rows in from the edge is already empty, so the outline is a thin line and not a wide
    // band.
    EXPECT_PIXEL_NEAR(at(550, 505), BLACK, 0);

    const Color4B YELLOW(255, 255, 0, 255);
    EXPECT_PIXEL_NEAR(at(700, 100), YELLOW, 0);
    EXPECT_PIXEL_NEAR(at(799, 199), YELLOW, 0);
    EXPECT_PIXEL_NEAR(at(750, 150), YELLOW, 0);
    // The rectangle ends at x = 800, so 799 is the last column with its centre inside and 800 is
    // already empty. The same holds for row 200.
    EXPECT_PIXEL_NEAR(at(800, 150), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(750, 200), BLACK, 0);

    EXPECT_PIXEL_NEAR(at(200, 700), Color4B(255, 255, 255, 255), 0);
    EXPECT_PIXEL_NEAR(at(200, 705), BLACK, 0);
}

// A convex polygon, in either winding, fills and gets a border centred on its outline.
class PolygonWinding : public DrawNodeTest, public ::testing::WithParamInterface<bool> {};

// The parameter decides whether the points are reversed. Every expected pixel is the same for
// both, so the fill and the side the border lies on must not depend on the winding.
TEST_P(PolygonWinding, FillAndBorder) {
    std::vector<Vec2> pts = {Vec2(900, 100), Vec2(1100, 100), Vec2(1100, 300), Vec2(900, 300)};
    if (GetParam()) std::reverse(pts.begin(), pts.end());
    add()->drawPolygon(pts.data(), static_cast<int>(pts.size()), Color4F::RED, 4, Color4F::WHITE);
    renderFrame();
    const Color4B WHITE(255, 255, 255, 255);
    EXPECT_PIXEL_NEAR(at(1000, 200), RED, 0);
    // The border runs 4 points to each side of each edge.
    EXPECT_PIXEL_NEAR(at(1000, 101), WHITE, 0);
    EXPECT_PIXEL_NEAR(at(1000, 98), WHITE, 0);
    // This centre is 5.5 outside the edge, past the border's 4, while row 106 is 6.5 inside and
    // shows the fill again.
    EXPECT_PIXEL_NEAR(at(1000, 94), BLACK, 0);
    EXPECT_PIXEL_NEAR(at(1000, 106), RED, 0);
    EXPECT_PIXEL_NEAR(at(1102, 200), WHITE, 0);
    EXPECT_PIXEL_NEAR(at(1106, 200), BLACK, 0);
    // Mitred corners: the border reaches the corner's diagonal.
    EXPECT_PIXEL_NEAR(at(897, 302), WHITE, 0);
}

INSTANTIATE_TEST_SUITE_P(BothWindings, PolygonWinding, ::testing::Bool());

TEST_F(DrawNodeTest, ColoursArePremultipliedAndFollowTheNode) {
    DrawNode* half = add();
    half->drawSolidRect(Vec2(100, 100), Vec2(200, 200), Color4F(1, 0, 0, 0.5f));
    DrawNode* faded = add();
    faded->drawSolidRect(Vec2(300, 100), Vec2(400, 200), Color4F(0, 1, 0, 1));
    faded->setOpacity(128);
    DrawNode* moved = add();
    moved->drawDot(Vec2::ZERO, 5, Color4F::WHITE);
    moved->setPosition(600, 600);
    moved->setScale(2);
    renderFrame();
    // Red 1 at alpha 0.5 over black gives about 128. The opacity of 128 dims the opaque green by
    // the same share; the tolerance of 2 absorbs rounding.
    EXPECT_PIXEL_NEAR(at(150, 150), Color4B(128, 0, 0, 255), 2);
    EXPECT_PIXEL_NEAR(at(350, 150), Color4B(0, 128, 0, 255), 2);
    { SCOPED_TRACE("radius 5 scaled by 2"); EXPECT_PIXEL_NEAR(at(608, 600), Color4B(255, 255, 255, 255), 0); }
    EXPECT_PIXEL_NEAR(at(612, 600), BLACK, 0);

    // Over a colour: blended, not replaced.
    half->clear();
    moved->clear();
    faded->clear();
    // Opacity belongs to the node and survives clear(), so it is put back to make the blue fully
    // opaque.
    faded->setOpacity(255);
    faded->drawSolidRect(Vec2(100, 100), Vec2(200, 200), Color4F(0, 0, 1, 1));
    // half was added before faded and would lie under the opaque blue. Local z 1 lifts it on top,
    // giving 0.5 red plus half of the blue: (128, 0, 127).
    half->setLocalZOrder(1);
    half->drawSolidRect(Vec2(100, 100), Vec2(200, 200), Color4F(1, 0, 0, 0.5f));
    renderFrame();
    EXPECT_PIXEL_NEAR(at(150, 150), Color4B(128, 0, 127, 255), 2);
    { SCOPED_TRACE("cleared"); EXPECT_PIXEL_NEAR(at(608, 600), BLACK, 0); }
}

TEST_F(DrawNodeTest, DrawsAgainAfterTheContextIsMadeAgain) {
    DrawNode* d = add();
    d->drawSolidRect(Vec2(100, 100), Vec2(200, 200), Color4F::RED);
    renderFrame();
    EXPECT_PIXEL_NEAR(at(150, 150), RED, 0);
    ASSERT_TRUE(view()->recreateContext());
    // The rectangle is not drawn again by the test. The node has to bring it back in the new
    // context from the geometry it kept.
    renderFrame();
    EXPECT_PIXEL_NEAR(at(150, 150), RED, 0);
    d->drawDot(Vec2(400, 400), 10, Color4F::GREEN);
    renderFrame();
    EXPECT_PIXEL_NEAR(at(400, 400), GREEN, 0);
}

TEST_F(DrawNodeTest, GeometryCountsAndBadPolygons) {
    DrawNode* d = add();
    engine::LogCapture log;
    Vec2 two[2] = {Vec2(0, 0), Vec2(1, 1)};
    // Two points are too few, and the next call passes a null array with a count of 5. Both must
    // log the same message and add no vertices.
    d->drawPolygon(two, 2, Color4F::RED, 0, Color4F::RED);
    d->drawPolygon(nullptr, 5, Color4F::RED, 0, Color4F::RED);
    EXPECT_EQ(log.count("at least 3 points"), 2u);
    EXPECT_EQ(d->getTriangleVertexCount(), 0u);
    d->drawDot(Vec2(10, 10), 3, Color4F::RED);
    // A dot is one quad of two triangles, hence 6 vertices. A segment adds 18, which is six
    // triangles, even when both ends coincide.
    EXPECT_EQ(d->getTriangleVertexCount(), 6u);
    d->drawSegment(Vec2(10, 10), Vec2(10, 10), 3, Color4F::RED);  // zero length: still a dot
    EXPECT_EQ(d->getTriangleVertexCount(), 6u + 18u);
    d->drawPoint(Vec2(50, 50), 4, Color4F::RED);
    // Points are counted apart from the triangles, also with 6 vertices each.
    EXPECT_EQ(d->getPointVertexCount(), 6u);
    // Buffers grow past their starting capacity.
    for (int i = 0; i < 600; ++i) d->drawDot(Vec2(20 + i, 400), 1, Color4F::WHITE);
    renderFrame();
    // The 600 dots add 3600 vertices. The point and the first dot were drawn before that, so
    // finding them shows that growing kept the earlier contents.
    EXPECT_PIXEL_NEAR(at(50, 50), RED, 0);
    EXPECT_PIXEL_NEAR(at(10, 10), RED, 0);
    EXPECT_GE(renderer()->getDrawnBatches(), 2u);
}

}  // namespace
