// A whole small picture compared with its golden PNG: a gradient, overlapping translucent colour
// layers with three blend functions, and a render texture shown through its sprite.
// VQ_UPDATE_GOLDEN=1 rewrites the golden from the current output.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/Layer.h"
#include "engine/RenderTexture.h"
#include "support_gl.h"

using namespace engine;

namespace {

class GoldenTest : public gltest::RenderTest {
  protected:
    GoldenTest() {
        options.frameSize = Size(240, 160);
        options.designSize = Size(240, 160);
    }
};

TEST_F(GoldenTest, LayersAndBlending) {
    scene()->addChild(LayerGradient::create(Color4B(30, 60, 200, 255), Color4B(250, 200, 40, 255), Vec2(1, -1)));
    const BlendFunc blends[] = {BlendFunc::ALPHA_NON_PREMULTIPLIED, BlendFunc::ADDITIVE, BlendFunc::ALPHA_PREMULTIPLIED};
    const Color4B colors[] = {Color4B(255, 0, 0, 160), Color4B(0, 255, 0, 120), Color4B(0, 0, 255, 200)};
    for (int i = 0; i < 3; ++i) {
        auto* l = LayerColor::create(colors[i], 90, 70);
        l->setPosition(20.0f + i * 45, 20.0f + i * 25);
        l->setBlendFunc(blends[i]);
        scene()->addChild(l);
    }
    auto* rt = RenderTexture::create(40, 40);
    ASSERT_NE(rt, nullptr);
    rt->setPosition(200, 130);
    RefPtr<LayerColor> inner(LayerColor::create(Color4B(255, 255, 255, 255), 20, 20));
    rt->beginWithClear(0.5f, 0, 0.5f, 1);
    inner->visit(renderer(), Mat4::IDENTITY, 0);
    rt->end();
    scene()->addChild(rt);
    renderFrame();
    Image* frame = grab();
    ASSERT_NE(frame, nullptr);
    const std::string golden = gltest::goldenDir() + "render_layers.png";
    if (std::getenv("VQ_UPDATE_GOLDEN")) {
        ASSERT_TRUE(frame->saveToFile(golden));
    }
    EXPECT_TRUE(gltest::matchesGolden(frame, golden, 2));
}

}  // namespace
