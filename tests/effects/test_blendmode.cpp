// Blend-mode pixels against their formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "../platform/engine/support_gl.h"
#include "effects/BlendMode.h"
#include "engine/Texture2D.h"

namespace {

// Checks blend modes by working out the expected colour on the CPU and comparing it with a pixel
// read back from a rendered frame. The free functions take straight colour; draw() premultiplies a
// colour into a texture and renders it, and expect() brings a formula's result into the same
// screen form, so the two can be compared within a small tolerance. The gradient and null-frame
// tests check returned data without rendering. The menu item test takes one item through idle,
// pressed and disabled, with the same formulas as its reference.
struct C {
    float r, g, b, a;
};

// The formulas, on straight colour in 0..1.
C desaturate(C c, float p) {
    // The grey is the mean of the smallest and largest channel, and the source is added on top at
    // weight 1 - p. Dark (0.2, 0.3, 0.1) has grey 0.2, so p = 0.8 gives (0.24, 0.26, 0.22) and p =
    // 0 gives (0.4, 0.5, 0.3), brighter than the source.
    const float g = (std::min({c.r, c.g, c.b}) + std::max({c.r, c.g, c.b})) * 0.5f, f = 1 - p;
    return {g + c.r * f, g + c.g * f, g + c.b * f, c.a};
}
C overlay(C c, C b) {
    // Below alpha 0.95 the colour passes through unchanged, which the half-transparent case relies
    // on.
    if (c.a < 0.95f) return c;
    // Luma picks one branch for the whole pixel, not one per channel: dark is about 0.25 and is
    // multiplied, light is about 0.77 and is screened. The blend colour's alpha plays no part.
    if (0.299f * c.r + 0.587f * c.g + 0.114f * c.b < 0.5f) {
        return {std::min(2 * c.r * b.r, 1.f), std::min(2 * c.g * b.g, 1.f), std::min(2 * c.b * b.b, 1.f), std::min(2 * c.a, 1.f)};
    }
    // Light over grey 0.2 gives red 1 - 2 * 0.1 * 0.8 = 0.84.
    return {1 - 2 * (1 - c.r) * (1 - b.r), 1 - 2 * (1 - c.g) * (1 - b.g), 1 - 2 * (1 - c.b) * (1 - b.b), c.a};
}
C screen(C c, C b) { return {1 - (1 - c.r) * (1 - b.r), 1 - (1 - c.g) * (1 - b.g), 1 - (1 - c.b) * (1 - b.b), c.a * b.a}; }
C multiply(C c, C b) { return {c.r * b.r, c.g * b.g, c.b * b.b, c.a * b.a}; }
C negativ(C c) { return {1 - c.r, 1 - c.g, 1 - c.b, c.a}; }

class BlendPixels : public gltest::RenderTest {
  protected:
    // A 16 x 16 sprite of colour `c` (straight) drawn through `mode` over black; the screen pixel.
    engine::Color4B draw(const C& c, const vq::BlendMode& mode) {
        std::vector<uint8_t> px(16 * 16 * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            // The engine keeps premultiplied colour in textures.
            px[i] = uint8_t(std::lround(c.r * c.a * 255));
            px[i + 1] = uint8_t(std::lround(c.g * c.a * 255));
            px[i + 2] = uint8_t(std::lround(c.b * c.a * 255));
            px[i + 3] = uint8_t(std::lround(c.a * 255));
        }
        auto* t = new engine::Texture2D();
        t->initWithData(px.data(), px.size(), engine::Texture2D::PixelFormat::RGBA8888, 16, 16, engine::Size(16, 16));
        // The bytes above are already multiplied by alpha, so the flag has to say so for blending
        // to match expect().
        t->setPremultipliedAlpha(true);
        auto* s = vq::SpriteWithBlend::createWithTexture(t);
        // Drops the reference held since new; from here on the texture depends on the sprite's
        // hold on it.
        t->release();
        s->setBlendMode(mode);
        s->setPosition(engine::Vec2(100, 100));
        scene()->addChild(s);
        renderFrame();
        engine::Color4B out = pixelAt(engine::Vec2(100, 100));
        // Cases share one scene and one position, so the sprite must go before the next one is
        // drawn there.
        s->removeFromParent();
        return out;
    }
    // The expected screen colour of straight result `r` over black.
    static engine::Color4B expect(C r) {
        // Clamps before scaling by alpha, because a formula may leave 0..1: light at p = 0 would
        // give a red above 1. Over black only colour times alpha remains, so 0.3 at alpha 0.5
        // becomes 38.
        auto ch = [&](float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * std::clamp(r.a, 0.f, 1.f) * 255)); };
        return engine::Color4B(ch(r.r), ch(r.g), ch(r.b), 255);
    }
};

TEST_F(BlendPixels, EachFormMatchesItsFormula) {
    const C dark{0.2f, 0.3f, 0.1f, 1}, light{0.9f, 0.7f, 0.8f, 1}, halfAlpha{0.2f, 0.3f, 0.1f, 0.5f};
    const C grey{0.2f, 0.2f, 0.2f, 0.5f}, blend{0.6f, 0.5f, 0.4f, 1};
    struct Case {
        const char* name;
        C colour;
        // A factory, so that the mode is built inside the loop, under the trace that names its
        // case.
        std::function<vq::BlendMode()> mode;
        C expected;
    };
    const std::vector<Case> cases = {
        {"overlay dark", dark, [&] { return vq::BlendOverlay(engine::Color4F(grey.r, grey.g, grey.b, grey.a)); }, overlay(dark, grey)},
        {"overlay light", light, [&] { return vq::BlendOverlay(engine::Color4F(grey.r, grey.g, grey.b, grey.a)); }, overlay(light, grey)},
        {"overlay leaves translucent", halfAlpha, [&] { return vq::BlendOverlay(engine::Color4F(grey.r, grey.g, grey.b, 1)); }, halfAlpha},
        {"desaturate 0.8", dark, [] { return vq::BlendDesaturate(0.8f); }, desaturate(dark, 0.8f)},
        {"desaturate 1 is the grey", light, [] { return vq::BlendDesaturate(1.0f); }, desaturate(light, 1.0f)},
        {"desaturate 0 brightens", dark, [] { return vq::BlendDesaturate(0.0f); }, desaturate(dark, 0.0f)},
        {"multiply", light, [&] { return vq::BlendMultiply(engine::Color4F(blend.r, blend.g, blend.b, blend.a)); }, multiply(light, blend)},
        {"screen", dark, [&] { return vq::BlendScreen(engine::Color4F(blend.r, blend.g, blend.b, blend.a)); }, screen(dark, blend)},
        {"negative", light, [] { return vq::BlendNegativ(); }, negativ(light)},
        {"desaturate overlay", dark, [&] { return vq::BlendDesaturateOverlay(0.5f, engine::Color4F(grey.r, grey.g, grey.b, grey.a)); },
         overlay(desaturate(dark, 0.5f), grey)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vq::BlendMode mode = c.mode();
        // A mode without a program state has nothing to draw with, so the test stops here instead
        // of comparing pixels.
        ASSERT_NE(mode.getGLProgramState(), nullptr);
        EXPECT_PIXEL_NEAR(gltest::rgb(draw(c.colour, mode)), expect(c.expected), 3);
    }
}

TEST_F(BlendPixels, ColourFormTakesHueAndSaturationOfTheBlendColour) {
    // Pure red value 0.8 coloured blue: blue at value 0.8.
    vq::BlendColor mode(engine::Color4F(0, 0, 1, 1));
    EXPECT_PIXEL_NEAR(gltest::rgb(draw(C{0.8f, 0, 0, 1}, mode)), engine::Color4B(0, 0, 204, 255), 3);
    // Intensity 0.5 lands halfway between the source (204, 0, 0) and the fully coloured (0, 0,
    // 204).
    vq::BlendColorWithIntensity half(engine::Color4F(0, 0, 1, 1), 0.5f);
    EXPECT_PIXEL_NEAR(gltest::rgb(draw(C{0.8f, 0, 0, 1}, half)), engine::Color4B(102, 0, 102, 255), 3);
}

TEST(Gradient, LinearAndRadialPixelsRunFromTheFirstColourToTheSecond) {
    vq::Gradient g;
    g.first[0] = 1;
    g.second[2] = 1;
    g.first[3] = g.second[3] = 1;
    int w = 0, h = 0;
    auto px = vq::gradientPixels(g, &w, &h);
    ASSERT_EQ(w, 256);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 0);
    // Four bytes per pixel: this is the blue byte of the last of the 256 pixels, where the second
    // colour must be reached in full.
    EXPECT_EQ(px[255 * 4 + 2], 255);
    g.kind = 1;
    px = vq::gradientPixels(g, &w, &h);
    ASSERT_EQ(w, 64);
    // Row 0 is y = 32, column 0 x = 32: the corner, past radius 32 -> the second colour.
    EXPECT_EQ(px[2], 255);
    const size_t centre = (size_t(32) * 64 + 32) * 4;  // x = 0, y = 0
    EXPECT_EQ(px[centre], 255);
    // A kind that is neither of the gradients tested above yields an empty buffer.
    g.kind = 7;
    EXPECT_TRUE(vq::gradientPixels(g, &w, &h).empty());
}

TEST(SpriteWithBlend, ANullFrameGivesNull) { EXPECT_EQ(vq::SpriteWithBlend::createWithSpriteFrame(nullptr), nullptr); }

}  // namespace

#include "effects/MenuItemSpriteBlended.h"

namespace {

TEST_F(BlendPixels, MenuItemShowsPlainIdleFirstLookPressedSecondDisabled) {
    std::vector<uint8_t> px(16 * 16 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 51;  // (0.2, 0.3, 0.1) opaque: dark
        px[i + 1] = 77;
        px[i + 2] = 26;
        px[i + 3] = 255;
    }
    auto* t = new engine::Texture2D();
    t->initWithData(px.data(), px.size(), engine::Texture2D::PixelFormat::RGBA8888, 16, 16, engine::Size(16, 16));
    auto* sprite = engine::Sprite::createWithTexture(t);
    t->release();
    int clicks = 0;
    auto* item = vq::MenuItemSpriteBlended::create(sprite, [&](engine::Ref*) { ++clicks; },
                                                    vq::BlendOverlay(engine::Color4F(0.2f, 0.2f, 0.2f, 0.5f)),
                                                    vq::BlendDesaturate(0.8f));
    ASSERT_NE(item, nullptr);
    item->setPosition(engine::Vec2(100, 100));
    scene()->addChild(item);
    // Rebuilt from the stored bytes, so rounding 76.5 to 77 does not count against the tolerance.
    const C c{51 / 255.f, 77 / 255.f, 26 / 255.f, 1};
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixelAt(engine::Vec2(100, 100))), expect(c), 2);
    item->selected();
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixelAt(engine::Vec2(100, 100))), expect(overlay(c, C{0.2f, 0.2f, 0.2f, 0.5f})), 3);
    // Leaves the pressed state first, so the next frame shows the disabled look on its own.
    item->unselected();
    item->setEnabled(false);
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixelAt(engine::Vec2(100, 100))), expect(desaturate(c, 0.8f)), 3);
    item->setEnabled(true);
    item->activate();
    // Exactly one click also proves that selecting, unselecting and disabling did not run the
    // callback.
    EXPECT_EQ(clicks, 1);
}

}  // namespace
