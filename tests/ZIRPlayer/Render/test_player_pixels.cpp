// Animation nodes on screen come out as the renderer drawing every command whole would draw them,
// frame after frame, while the parts of their quads where the target holds nothing are left out:
// frames of different bounds, paused, stopped and finished animations, palette and visibility
// changes, flips, scales, opacity, masks, several nodes side by side.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support_zir.h"
#include "ZIRPlayer/Render/Renderer.h"
#include "engine/Image.h"
#include "engine/Layer.h"

using namespace zirwriter;

namespace {

constexpr int16_t T = 20;

// Canvas 240 x 200, box 160 x 120; five frames at fps 30, each a small block at a place of its
// own in the box (so most of the box stays empty), at box offsets that move; a "hat" layer on
// frames 1 and 3; frame 2 has a masked layer; palettes "day" and "night".
Animation blocks() {
    Animation a;
    a.canvasWidth = 240;
    a.canvasHeight = 200;
    a.boxWidth = 160;
    a.boxHeight = 120;
    a.fps = 30;
    a.boxOffsets = {ZIR::vec2{0, 0}, ZIR::vec2{40, 10}, ZIR::vec2{80, 80}, ZIR::vec2{20, 60}, ZIR::vec2{0, 0}};
    a.matrices.push_back(ZIR::mat4());
    a.palette = {RGBA(230, 40, 40, 255), RGBA(40, 200, 60, 200), RGBA(30, 60, 220, 255), RGBA(250, 220, 30, 128)};
    a.palettes.push_back(NamedPalette{"night", {RGBA(20, 20, 90, 255), RGBA(90, 20, 120, 255),
                                                RGBA(200, 200, 250, 255), RGBA(10, 10, 10, 60)}});
    a.visibilitySets.push_back(NamedVisibility{"bare", {{"hat", false}}});
    // Polygons in canvas twentieths; each frame's box starts at its offset.
    auto at = [](int x, int y, int w, int h) { return rectangle(int16_t(x * T), int16_t(y * T), int16_t(w * T), int16_t(h * T)); };
    a.polygons.push_back(at(4, 6, 30, 24));     // 0: near the box's top left (frame 0)
    a.polygons.push_back(at(160, 90, 36, 28));  // 1: frame 1's bottom right
    a.polygons.push_back(at(100, 100, 50, 40)); // 2: frame 2
    a.polygons.push_back(at(110, 110, 20, 20)); // 3: frame 2's mask
    a.polygons.push_back(at(30, 150, 60, 20));  // 4: frame 3, its bottom left
    a.polygons.push_back(at(150, 5, 9, 9));     // 5: frame 4, the box's top right corner
    a.polygons.push_back(at(44, 12, 20, 8));    // 6: the hat of frame 1
    a.polygons.push_back(at(24, 66, 30, 10));   // 7: the hat of frame 3
    auto draw = [](uint16_t colour, uint16_t polygon) {
        return Layer::render(RenderProgram(10).matrix(0).color(colour).polygon(polygon));
    };
    a.frames.push_back(Layer::group({draw(0, 0)}));
    a.frames.push_back(Layer::group({draw(1, 1), Layer::named("hat", {draw(3, 6)})}));
    a.frames.push_back(Layer::group({draw(2, 2), Layer::masked(draw(0, 3), {draw(3, 2)})}));
    a.frames.push_back(Layer::group({draw(3, 4), Layer::named("hat", {draw(2, 7)})}));
    a.frames.push_back(Layer::group({draw(1, 5)}));
    return a;
}

class PlayerPixelsTest : public zirtest::ZirGLTest {
  protected:
    ZIR::Player* add(const std::string& file, const engine::Vec2& at) {
        ZIR::Player* p = ZIR::Player::create(file, 1.0f);
        if (!p) return nullptr;
        p->setAnchorPoint(engine::Vec2(0, 0));
        p->setPosition(at);
        scene()->addChild(p);
        return p;
    }

    // The whole frame's pixels, read back.
    std::vector<engine::Color4B> frame() {
        const engine::Size f = view()->getFrameSize();
        engine::Image* image = view()->readPixels(engine::Rect(0, 0, f.width, f.height));
        std::vector<engine::Color4B> pixels;
        if (!image) return pixels;
        pixels.reserve(size_t(image->getWidth()) * size_t(image->getHeight()));
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x) pixels.push_back(gltest::imagePixel(image, x, y));
        image->release();
        return pixels;
    }
    static void expectSame(const std::vector<engine::Color4B>& planned, const std::vector<engine::Color4B>& whole,
                           const std::string& what) {
        ASSERT_FALSE(planned.empty());
        ASSERT_EQ(planned.size(), whole.size()) << what;
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < planned.size(); ++i)
            if (planned[i] != whole[i] && differing++ == 0) first = i;
        EXPECT_EQ(differing, 0u) << what << ": first at pixel " << first << " from the top left";
    }
    // Renders the scene as it stands with the renderer's planning and drawing every command whole,
    // and compares the two pixel for pixel.
    void expectSame(const std::string& what) {
        renderer()->setCoverageEnabled(true);
        step(1, 0);
        const std::vector<engine::Color4B> planned = frame();
        renderer()->setCoverageEnabled(false);
        step(1, 0);
        const std::vector<engine::Color4B> whole = frame();
        renderer()->setCoverageEnabled(true);
        expectSame(planned, whole, what);
    }
    void step(int frames, float dt) { driver()->step(frames, dt); }
};

TEST_F(PlayerPixelsTest, NodesShowAsDrawnWholeWhileTheirEmptyPartsAreLeftOut) {
    const std::string file = save(blocks(), "blocks.zir");
    struct Case {
        const char* name;
        // Sets the nodes up (the first is playing from frame 0, repeating, at scale 1).
        std::function<void(ZIR::Player* a, ZIR::Player* b)> setUp;
        // Runs after the fourth step (none: nothing).
        std::function<void(ZIR::Player* a)> midway = nullptr;
    };
    const Case cases[] = {
        {"playing frames of different bounds", [](ZIR::Player*, ZIR::Player*) {}},
        {"paused", [](ZIR::Player* a, ZIR::Player*) { a->getCore()->pause(); }},
        {"finished", [](ZIR::Player* a, ZIR::Player*) {
             a->setRepeat(false);
             a->play(2, ZIR::Core::ANIM_SEEK_END);
         }},
        {"night palette", [](ZIR::Player* a, ZIR::Player*) { a->setColorPalette("night"); }},
        {"hat hidden", [](ZIR::Player* a, ZIR::Player*) { a->setVisibilitySet("bare"); }},
        {"hat hidden by hand, then shown", [](ZIR::Player* a, ZIR::Player*) { a->setPseudomaskVisible("hat", false); },
         [](ZIR::Player* a) { a->setPseudomaskVisible("hat", true); }},
        {"paused, then in the night palette", [](ZIR::Player* a, ZIR::Player*) { a->getCore()->pause(); },
         [](ZIR::Player* a) { a->setColorPalette("night"); }},
        {"stopped, then moved on a frame", [](ZIR::Player* a, ZIR::Player*) { a->stop(1); },
         [](ZIR::Player* a) { a->seek(3); }},
        {"flipped both ways", [](ZIR::Player* a, ZIR::Player*) {
             a->setFlippedX(true);
             a->setFlippedY(true);
         }},
        {"scaled down", [](ZIR::Player* a, ZIR::Player*) { a->setScale(0.4f); }},
        {"scaled up unevenly", [](ZIR::Player* a, ZIR::Player*) {
             a->setScaleX(2.5f);
             a->setScaleY(1.7f);
         }},
        {"half transparent", [](ZIR::Player* a, ZIR::Player*) { a->setOpacity(128); }},
        {"two nodes apart, the second stopped on frame 4", [](ZIR::Player*, ZIR::Player* b) {
             b->setVisible(true);
             b->stop(4);
         }},
        {"two nodes overlapping, both playing", [](ZIR::Player* a, ZIR::Player* b) {
             b->setVisible(true);
             b->setPosition(a->getPosition() + engine::Vec2(70, 40));
             b->setRepeat(true);
             b->play(1, ZIR::Core::ANIM_SEEK_END);
         }},
    };
    // Each case is played twice from the same start, with the renderer's planning (which keeps
    // what the last frame drew where nothing changed) and drawing every command whole.
    auto play = [&](const Case& c, bool planned, bool* mapped) {
        std::vector<std::vector<engine::Color4B>> frames;
        scene()->removeAllChildren();
        renderer()->setCoverageEnabled(planned);
        // An opaque picture-like backdrop (one the renderer reasons about) under the nodes.
        scene()->addChild(engine::LayerColor::create(engine::Color4B(120, 130, 140, 255)));
        ZIR::Player* a = add(file, engine::Vec2(200, 150));
        ZIR::Player* b = add(file, engine::Vec2(800, 300));
        if (!a || !b) return frames;
        b->setVisible(false);
        a->setRepeat(true);
        a->play(0, ZIR::Core::ANIM_SEEK_END);
        c.setUp(a, b);
        for (int k = 0; k < 8; ++k) {
            // Half the animation's frame time: every second step draws a new frame.
            step(1, 1.0f / 60);
            frames.push_back(frame());
            if (k == 3 && c.midway) c.midway(a);
        }
        // The node's target holds a map of its empty parts for the planning to leave out.
        if (mapped) *mapped = a->getMainTexture()->getTexelCoverage() != nullptr;
        renderer()->setCoverageEnabled(true);
        return frames;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool mapped = false;
        const auto planned = play(c, true, &mapped);
        const auto whole = play(c, false, nullptr);
        ASSERT_EQ(planned.size(), 8u);
        ASSERT_EQ(whole.size(), 8u);
        for (size_t k = 0; k < planned.size(); ++k) expectSame(planned[k], whole[k], "step " + std::to_string(k));
        EXPECT_TRUE(mapped);
    }
}

TEST_F(PlayerPixelsTest, TheMapFollowsTheTargetFromFrameToFrameAndAcrossTheBackground) {
    const std::string file = save(blocks(), "blocks.zir");
    scene()->addChild(engine::LayerColor::create(engine::Color4B(120, 130, 140, 255)));
    ZIR::Player* a = add(file, engine::Vec2(300, 200));
    ASSERT_NE(a, nullptr);
    a->stop(0);
    expectSame("frame 0");
    const engine::TexelCoverage* map = a->getMainTexture()->getTexelCoverage();
    ASSERT_NE(map, nullptr);
    // Frame 0's block sits at the box's top left: nothing near the bottom right of the target.
    EXPECT_TRUE(map->anyVisible(10, 10, 20, 20));
    EXPECT_FALSE(map->anyVisible(200, 160, 239, 199));
    a->stop(4);
    expectSame("frame 4");
    // Frame 4's block is in the top right corner; frame 0's is gone.
    map = a->getMainTexture()->getTexelCoverage();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->anyVisible(228, 10, 236, 20));
    EXPECT_FALSE(map->anyVisible(10, 10, 20, 20));
    a->enteredBackground();
    a->enteringForeground();
    ASSERT_NE(a->getMainTexture()->getTexelCoverage(), nullptr);
    EXPECT_TRUE(a->getMainTexture()->getTexelCoverage()->anyVisible(228, 10, 236, 20));
    expectSame("back from the background");
    a->stop(2);
    expectSame("frame 2 with its mask");
}

}  // namespace
