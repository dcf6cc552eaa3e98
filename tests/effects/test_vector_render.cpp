// Vector shapes drawn on Mesa: the gradient, the soft outline band, opacity in both programs,
// textures, and the node's failures and queries.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../platform/engine/support_gl.h"
#include "ZIRPlayer/Render/GLP/EffectSources.h"
#include "effects/TriSprite.h"
#include "engine/FileUtils.h"
#include "tools/triwriter/TriWriter.h"

using engine::Color4B;
using engine::Vec2;

namespace {

// Renders vector shapes from files written on the spot and checks single screen pixels. place()
// saves a shape under a temporary asset root, loads it back as a TriSprite and puts it at (683,
// 384), so a test covers writing, parsing and drawing together. SetUp must have written the effect
// sources and set the asset root before a sprite is made. Shapes are built symmetric about their
// origin where pixels are sampled, which puts the sides of the 200 x 100 rectangle at x 583 and
// 783.
constexpr float kTwoPi = 6.2831853f;  // a non-zero angle (full program) whose gradient runs along x

class TriRender : public gltest::RenderTest {
  protected:
    void SetUp() override {
        gltest::RenderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        root = std::filesystem::temp_directory_path() / ("tri-assets-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        std::string error;
        // The effect sources go into the same root as the shapes, because one asset root serves
        // both.
        ASSERT_TRUE(ZIR::GLP::writeEffectGLP(root.string(), &error)) << error;
        engine::FileUtils::getInstance()->setAssetRoot(root.string());
    }
    void TearDown() override {
        // The programs are released before the base fixture is taken down, then the directory is
        // deleted.
        TriSprite::releasePrograms();
        gltest::RenderTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Writes `shape` as NAME under the asset root and makes a node of it at the screen centre.
    TriSprite* place(const triwriter::Shape& shape, const std::string& name = "shape.tri", float scale = 1) {
        EXPECT_TRUE(triwriter::save((root / name).string(), triwriter::write(shape)));
        TriSprite* s = TriSprite::create(name, scale);
        // A failed load is handed back as null and left to the caller, since some tests must stop
        // on it.
        if (s) {
            s->setPosition(Vec2(683, 384));
            scene()->addChild(s);
        }
        return s;
    }
    static triwriter::Shape redToBlue() {
        triwriter::Shape s = triwriter::rectangle(-100, -50, 100, 50);
        // A full turn has cosine 1 and sine near 0, so the gradient runs along x while the angle
        // still counts as non-zero.
        s.angle = kTwoPi;
        const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
        std::copy(red, red + 4, s.color1);
        std::copy(blue, blue + 4, s.color2);
        return s;
    }
    std::filesystem::path root;
};

TEST_F(TriRender, GradientRunsFromFirstToSecondColour) {
    TriSprite* s = place(redToBlue());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->usesFullProgram());
    renderFrame();
    // The side samples lie 5 units inside the edges. A linear run over 200 units is 0.025 of the
    // way there, about 249 of one colour and 6 of the other.
    const Color4B left = pixel(683 - 95, 384), mid = pixel(683, 384), right = pixel(683 + 95, 384);
    EXPECT_GT(left.r, 230);
    EXPECT_LT(left.b, 25);
    EXPECT_GT(right.b, 230);
    EXPECT_LT(right.r, 25);
    EXPECT_NEAR(mid.r, 128, 12);
    EXPECT_NEAR(mid.b, 128, 12);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(683, 384 + 70)), Color4B(0, 0, 0, 255), 0);  // outside
}

TEST_F(TriRender, SoftEdgeFadesOverTwoUnitsOutsideTheOutline) {
    triwriter::Shape shape = redToBlue();
    // With a single colour, the red channel measures only how far the edge has faded.
    std::copy(shape.color1, shape.color1 + 4, shape.color2);  // all red
    ASSERT_NE(place(shape), nullptr);
    renderFrame();
    // The left side is at x = 583; the band covers 581..583.
    EXPECT_GT(pixel(584, 384).r, 240);
    // Pixel centres are at 582.5 and 581.5, so a linear fade over two units would leave about 0.75
    // and 0.25, or 191 and 64. The bounds are wide enough for other smooth curves.
    const int near = pixel(582, 384).r, far = pixel(581, 384).r;
    EXPECT_GT(near, far);
    EXPECT_GT(near, 120);
    EXPECT_LT(near, 240);
    EXPECT_GT(far, 20);
    EXPECT_LT(far, 120);
    EXPECT_EQ(pixel(578, 384).r, 0);
}

TEST_F(TriRender, SoftEdgeKeepsTwoPixelsAtAnyScale) {
    triwriter::Shape shape = triwriter::rectangle(-25, -10, 25, 10);
    ASSERT_NE(place(shape, "small.tri", 4), nullptr);  // drawn 200 x 80, left side at x = 583
    renderFrame();
    EXPECT_GT(pixel(584, 384).r, 240);
    EXPECT_GT(pixel(582, 384).r, 100);
    // If the band grew with the scale it would be 8 units wide, reach x = 575 and colour this
    // pixel.
    EXPECT_EQ(pixel(578, 384).r, 0);
}

TEST_F(TriRender, OpacityScalesBothPrograms) {
    triwriter::Shape full = redToBlue();
    std::copy(full.color1, full.color1 + 4, full.color2);
    TriSprite* f = place(full, "full.tri");
    triwriter::Shape simple = triwriter::rectangle(-100, -50, 100, 50);  // angle 0: simple program
    const float green[4] = {0, 1, 0, 1};
    // Only the second colour is set here, and the green check below depends on the simple program
    // drawing it.
    std::copy(green, green + 4, simple.color2);
    TriSprite* s = place(simple, "simple.tri");
    ASSERT_TRUE(f && s);
    EXPECT_FALSE(s->usesFullProgram());
    f->setPosition(Vec2(400, 384));
    s->setPosition(Vec2(900, 384));
    f->setOpacity(128);
    s->setOpacity(128);
    renderFrame();
    EXPECT_NEAR(pixel(400, 384).r, 128, 3);
    EXPECT_NEAR(pixel(900, 384).g, 128, 3);
    // The second frame shows that a later opacity change takes effect, down to nothing drawn.
    f->setOpacity(0);
    renderFrame();
    EXPECT_EQ(pixel(400, 384).r, 0);
}

TEST_F(TriRender, TexturesModulateTheColourAndAbsentOnesDoNot) {
    triwriter::Shape shape = triwriter::rectangle(-100, -50, 100, 50);
    // One opaque green pixel: 1 * 1 * 4 matches the four bytes given. Over the shape's white it
    // shows as green, and without the texture the white remains.
    shape.texture2.width = 1;
    shape.texture2.height = 1;
    shape.texture2.channels = 4;
    shape.texture2.pixels = {0, 255, 0, 255};
    TriSprite* textured = place(shape, "tex.tri");
    shape.texture2 = triwriter::Texture();  // byte count 0: colour alone
    TriSprite* plain = place(shape, "plain.tri");
    ASSERT_TRUE(textured && plain);
    EXPECT_NE(textured->getTexture2(), nullptr);
    EXPECT_EQ(plain->getTexture2(), nullptr);
    textured->setPosition(Vec2(400, 384));
    plain->setPosition(Vec2(900, 384));
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(400, 384)), Color4B(0, 255, 0, 255), 2);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(900, 384)), Color4B(255, 255, 255, 255), 2);
}

TEST_F(TriRender, MissingAndDamagedFilesGiveNull) {
    EXPECT_EQ(TriSprite::create("nowhere.tri", 1), nullptr);
    triwriter::Shape bad = triwriter::rectangle(0, 0, 10, 10);
    // Eight floats are two whole vertices of four, against six positions. The count is therefore
    // well formed by itself and fails only when compared with the positions.
    bad.styles.resize(8);  // style count against positions
    ASSERT_TRUE(triwriter::save((root / "bad.tri").string(), triwriter::write(bad)));
    EXPECT_EQ(TriSprite::create("bad.tri", 1), nullptr);
}

TEST_F(TriRender, QueriesInParentSpace) {
    TriSprite* s = place(triwriter::rectangle(0, 0, 100, 50), "q.tri", 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getVertexCount(), 6 + 6 * 4);
    // File y points down, so at scale 2 the shape covers x 683..883 and y 284..384. The same
    // offset taken upwards, in the next check, falls outside.
    EXPECT_TRUE(s->isInside(MathOperations::XY{683 + 150, 384 - 50}));
    EXPECT_FALSE(s->isInside(MathOperations::XY{683 + 150, 384 + 50}));
    // Index 7 wraps over the 5 outline points to point 2, (100, 50), which scales and flips to
    // (200, -100) from the node.
    const MathOperations::XY p = s->getPointWithIndexGlobal(2 + 5);  // index modulo n
    EXPECT_FLOAT_EQ(p.x, 683 + 200);
    EXPECT_FLOAT_EQ(p.y, 384 - 100);
    std::vector<MathOperations::Collision> hits;
    // The segment passes through at half height and crosses the left side at x = 683 and the right
    // side at x = 883.
    s->updateCollisionPoints(hits, MathOperations::XY{600, 334}, MathOperations::XY{1000, 334});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].sprite, s);
}

}  // namespace
