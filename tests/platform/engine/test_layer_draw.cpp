// Colour and gradient layers drawn headless and read back.
#include <gtest/gtest.h>

#include "engine/Layer.h"
#include "support_gl.h"

using namespace engine;

namespace {

// Draws solid and gradient layers into a headless frame and checks single pixels of the result.
// Each test builds its layers, adds them to scene(), calls renderFrame() and then samples with
// pixel(), so a change shows up only after another renderFrame(). Frame y runs upward from the
// bottom row. Plain fills are compared exactly, while blended or interpolated colours get a small
// tolerance for rounding.
class LayerDrawTest : public gltest::RenderTest {};

TEST_F(LayerDrawTest, OpaqueLayerFillsItsRectangleOnly) {
    // The position is the layer's bottom-left corner, so it covers x 200 to 299 and y 300 to 349.
    auto* layer = LayerColor::create(Color4B(255, 0, 0, 255), 100, 50);
    layer->setPosition(200, 300);
    scene()->addChild(layer);
    renderFrame();
    EXPECT_PIXEL_NEAR(pixel(250, 325), Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(pixel(200, 300), Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(pixel(299, 349), Color4B(255, 0, 0, 255), 0);
    // Outside: the clear colour.
    EXPECT_PIXEL_NEAR(pixel(199, 325), Color4B(0, 0, 0, 255), 0);
    // The right and top borders are exclusive: 200 + 100 = 300 is the first column outside and 300
    // + 50 = 350 the first row.
    EXPECT_PIXEL_NEAR(pixel(300, 325), Color4B(0, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(pixel(250, 350), Color4B(0, 0, 0, 255), 0);
}

TEST_F(LayerDrawTest, DefaultSizeCoversTheDesign) {
    // With no size given the layer must reach both opposite corners of the 1366 x 768 design.
    scene()->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
    renderFrame();
    EXPECT_PIXEL_NEAR(pixel(0, 0), Color4B(0, 0, 255, 255), 0);
    EXPECT_PIXEL_NEAR(pixel(1365, 767), Color4B(0, 0, 255, 255), 0);
}

TEST_F(LayerDrawTest, OpacityBlendsOverWhatIsBelow) {
    struct Case {
        uint8_t opacity;
        Color4B expected;
    };
    // Red over blue at 128 gives red 255 * 128 / 255 = 128 and leaves blue 255 - 128 = 127.
    // Opacity 0 must leave the blue untouched.
    const Case cases[] = {
        {255, Color4B(255, 0, 0, 255)},
        {128, Color4B(128, 0, 127, 255)},
        {0, Color4B(0, 0, 255, 255)},
    };
    for (const Case& c : cases) {
        // Clearing first keeps the layers of the previous case out of this one's blend.
        scene()->removeAllChildren();
        scene()->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
        auto* top = LayerColor::create(Color4B(255, 0, 0, 255), 100, 100);
        top->setOpacity(c.opacity);
        scene()->addChild(top);
        renderFrame();
        // The cast makes the trace print a number, since a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int(c.opacity));
        EXPECT_PIXEL_NEAR(gltest::rgb(pixel(50, 50)), c.expected, 1);
    }
}

TEST_F(LayerDrawTest, CascadedOpacityAndColour) {
    auto* parent = LayerColor::create(Color4B(0, 0, 0, 0), 200, 200);
    parent->setCascadeOpacityEnabled(true);
    // The parent's own black over the black clear colour stays black, so the grey at (50, 50)
    // comes from the white child alone: 255 * 128 / 255 = 128.
    parent->setOpacity(128);
    auto* child = LayerColor::create(Color4B(255, 255, 255, 255), 100, 100);
    parent->addChild(child);
    scene()->addChild(parent);
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(50, 50)), Color4B(128, 128, 128, 255), 1);
}

TEST_F(LayerDrawTest, GradientDefaultRunsTopToBottom) {
    auto* g = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    scene()->addChild(g);
    renderFrame();
    Color4B top = pixel(683, 767), bottom = pixel(683, 0), mid = pixel(683, 384);
    // The outermost pixel centres lie half a pixel inside the layer, so the colours there are only
    // nearly pure.
    EXPECT_GE(top.r, 253);
    EXPECT_LE(top.b, 2);
    EXPECT_LE(bottom.r, 2);
    EXPECT_GE(bottom.b, 253);
    EXPECT_NEAR(mid.r, 127, 3);
    EXPECT_NEAR(mid.b, 127, 3);
}

TEST_F(LayerDrawTest, GradientVectorPointsFromStartToEnd) {
    struct Case {
        Vec2 v;
        Vec2 startAt, endAt;  // frame pixels showing the start and end colours
    };
    // Because y points up, (0, 1) starts at the bottom row. Pixel 199 is the last one of a
    // 200-wide layer.
    const Case cases[] = {
        {Vec2(1, 0), Vec2(0, 100), Vec2(199, 100)},
        {Vec2(-1, 0), Vec2(199, 100), Vec2(0, 100)},
        {Vec2(0, 1), Vec2(100, 0), Vec2(100, 199)},
    };
    for (const Case& c : cases) {
        scene()->removeAllChildren();
        scene()->addChild(LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 255, 0, 255), c.v));
        // The layer was handed straight to addChild(), and the scene was emptied before, so the
        // last child is this one.
        auto* g = static_cast<LayerGradient*>(scene()->getChildren().back());
        g->changeWidthAndHeight(200, 200);
        renderFrame();
        SCOPED_TRACE(::testing::Message() << "v = (" << c.v.x << ", " << c.v.y << ")");
        Color4B s = pixel(int(c.startAt.x), int(c.startAt.y)), e = pixel(int(c.endAt.x), int(c.endAt.y));
        EXPECT_GE(s.r, 250);
        EXPECT_LE(s.g, 5);
        EXPECT_GE(e.g, 250);
        EXPECT_LE(e.r, 5);
    }
}

TEST_F(LayerDrawTest, CompressedInterpolationReachesThePureColoursAtTheEdges) {
    auto* g = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255), Vec2(0, -1));
    g->changeWidthAndHeight(200, 200);
    scene()->addChild(g);
    renderFrame();
    // Compressed (default): pure start along the top, pure end along the bottom.
    EXPECT_PIXEL_NEAR(pixel(0, 199), Color4B(255, 0, 0, 255), 3);
    EXPECT_PIXEL_NEAR(pixel(0, 0), Color4B(0, 0, 255, 255), 3);

    // The half height is 100 and the circle's radius 100 * sqrt(2) = 141.4, so the top edge sits
    // at 0.5 + 100 / 282.8 = 0.854 of the way, or 218 of 255.
    g->setCompressedInterpolation(false);
    renderFrame();
    // Over the circumscribed circle the edges stop short of the pure colours (0.854 / 0.146).
    Color4B top = pixel(0, 199), bottom = pixel(0, 0);
    EXPECT_NEAR(top.r, 218, 4);
    EXPECT_NEAR(top.b, 37, 4);
    EXPECT_NEAR(bottom.r, 37, 4);
    EXPECT_NEAR(bottom.b, 218, 4);
}

TEST_F(LayerDrawTest, GradientOpacities) {
    // Both ends are white over black, so the red channel reads directly as the opacity at that
    // row.
    auto* g = LayerGradient::create(Color4B(255, 255, 255, 255), Color4B(255, 255, 255, 0));
    g->changeWidthAndHeight(100, 100);
    scene()->addChild(g);
    renderFrame();
    EXPECT_GE(pixel(50, 99).r, 250);
    EXPECT_LE(pixel(50, 0).r, 5);
    g->setEndOpacity(255);
    g->setStartOpacity(0);
    renderFrame();
    EXPECT_LE(pixel(50, 99).r, 5);
    EXPECT_GE(pixel(50, 0).r, 250);
}

}  // namespace
