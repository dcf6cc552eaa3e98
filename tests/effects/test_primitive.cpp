// Glowing primitives: vertex counts, offsets and colours of lines, quads and discs, and a glowing
// line drawn on Mesa.
#include <gtest/gtest.h>

#include "../platform/engine/support_gl.h"
#include "core/CustomRenderCommand.h"
#include "effects/Primitives.h"
#include "engine/GLStateCache.h"
#include "engine/Node.h"
#include "engine/ProgramCache.h"
#include "engine/ShaderProgram.h"

using engine::Color4F;
using engine::Vec2;
namespace P = vq::Primitives;

TEST(PrimitiveLine, VertexCountFollowsThePoints) {
    const Vec2 pts[5] = {{0, 0}, {10, 0}, {20, 5}, {30, 0}, {40, 0}};
    std::vector<float> pos, col;
    for (int n : {0, 1, 2, 5}) {
        const int v = P::calculateLineData(3, 2, 0, n, pts, Color4F(1, 1, 1, 1), pos, col);
        EXPECT_EQ(v, n < 2 ? 0 : 18 * (n - 1)) << n;
        EXPECT_EQ(pos.size(), size_t(v) * 2);
        EXPECT_EQ(col.size(), size_t(v) * 4);
    }
    // A start index takes the run from there.
    EXPECT_EQ(P::calculateLineData(3, 2, 3, 2, pts, Color4F(1, 1, 1, 1), pos, col), 18);
    EXPECT_FLOAT_EQ(pos[0], 30);
}

TEST(PrimitiveLine, OffsetsAreTruncatedAndOuterVerticesTransparent) {
    const Vec2 pts[2] = {{0, 0}, {10, 0}};
    std::vector<float> pos, col;
    ASSERT_EQ(P::calculateLineData(2.7f, 1.5f, 0, 2, pts, Color4F(1, 0.5f, 0, 1), pos, col), 18);
    // Vertex 0 is the start's outer+ (offset 3), vertex 1 its inner+ (offset 2); the raw inverse
    // square root leaves the direction a few percent off unit length.
    EXPECT_NEAR(pos[1], -3, 0.15);
    EXPECT_NEAR(pos[3], -2, 0.1);
    for (int v = 0; v < 18; ++v) {
        const float f = vq::PrimitiveLineGlowColorsPatern[v];
        EXPECT_FLOAT_EQ(col[size_t(v) * 4 + 0], 1 * f) << v;
        EXPECT_FLOAT_EQ(col[size_t(v) * 4 + 1], 0.5f * f) << v;
        EXPECT_FLOAT_EQ(col[size_t(v) * 4 + 3], f) << v;
    }
}

TEST(PrimitiveShapes, TrapezoidAndCircleCounts) {
    const Vec2 q[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    P::Trapezoid t(q, Color4F(1, 1, 1, 1), 4);
    EXPECT_EQ(t.getPositions().size(), 84u);
    EXPECT_EQ(t.getColors().size(), 168u);
    for (float radius : {0.0f, 1.0f, 250.0f}) {
        P::Circle c(Vec2(5, 5), radius, 3, Color4F(1, 1, 1, 1));
        EXPECT_EQ(c.getPositions().size(), 360u) << radius;
        EXPECT_EQ(c.getColors().size(), 720u) << radius;
    }
}

TEST(PrimitiveShapes, GlowPointsLieGlowBeyondTheCorner) {
    const Vec2 g = P::getGlowPoint(Vec2(0, 0), Vec2(3, 4), 5);
    EXPECT_NEAR(g.x, 6, 1e-5);
    EXPECT_NEAR(g.y, 8, 1e-5);
    const Vec2 c = P::getCirclePointByAngleAndRadius(1.5707964f, 2);
    EXPECT_NEAR(c.x, 0, 1e-5);
    EXPECT_NEAR(c.y, -2, 1e-5);
}

namespace {

// Draws a horizontal glowing line with the engine's position-colour program.
class LineNode : public vq::CustomDrawInterface, public engine::Node {
  public:
    static LineNode* create() {
        auto* n = new LineNode();
        n->init();
        n->autorelease();
        return n;
    }
    void draw(engine::Renderer* r, const engine::Mat4& t, uint32_t f) override { vq::CustomDrawInterface::draw(r, t, f); }
    void customDraw(const engine::Mat4&) override {
        engine::ShaderProgram* p = engine::ProgramCache::getInstance()->getProgram(engine::SHADER_POSITION_COLOR);
        ASSERT_NE(p, nullptr);
        p->use();
        p->setUniformsForBuiltins();
        engine::GLStateCache::getInstance()->blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const Vec2 pts[3] = {{300, 384}, {683, 384}, {1000, 384}};
        P::drawLine(4, 6, 0, 3, pts, Color4F(1, 1, 1, 1));
    }
};

class PrimitiveRender : public gltest::RenderTest {};

}  // namespace

TEST_F(PrimitiveRender, LineHasASolidCoreAndAFadingGlow) {
    scene()->addChild(LineNode::create());
    renderFrame();
    EXPECT_GT(pixel(500, 384).r, 250);
    EXPECT_GT(pixel(500, 384 + 3).r, 240);  // inside the half width
    const int glow = pixel(500, 384 + 7).r;  // 3 of the 6 glow units out
    EXPECT_GT(glow, 60);
    EXPECT_LT(glow, 200);
    EXPECT_GT(pixel(500, 384 - 7).r, 60);  // both sides
    EXPECT_EQ(pixel(500, 384 + 13).r, 0);
    EXPECT_EQ(pixel(1100, 384).r, 0);  // beyond the last point
}
