// Render textures: begin with a clear colour, draw, end, read back; inside the frame's visit and
// by hand for nodes outside the scene; saving into the writable folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/RenderTexture.h"
#include "engine/Sprite.h"
#include "support_gl.h"

using namespace engine;

namespace {

class RenderTextureTest : public gltest::RenderTest {
  protected:
    static Color4B at(Image* image, int x, int yFromBottom) {
        // imagePixel is given a row counted from the top, while the tests think in scene
        // coordinates with y going up. For an image 32 pixels high, yFromBottom 0 becomes row 31
        // and yFromBottom 31 becomes row 0.
        return gltest::imagePixel(image, x, image->getHeight() - 1 - yFromBottom);
    }
};

TEST_F(RenderTextureTest, ClearDrawEndAndReadBackOutsideTheScene) {
    RefPtr<RenderTexture> rt(RenderTexture::create(64, 32));
    ASSERT_NE(rt.get(), nullptr);
    EXPECT_EQ(rt->getTexture()->getPixelsWide(), 64);
    // A layer that is in no scene, drawn by hand.
    RefPtr<LayerColor> layer(LayerColor::create(Color4B(0, 255, 0, 255), 10, 10));
    // With its size of 10 by 10 the layer covers x 5 to 14 and y 20 to 29 of the target. So (10,
    // 25) below is inside it, and (4, 25) is the first column to its left, which must still show
    // the red clear.
    layer->setPosition(5, 20);
    rt->beginWithClear(1, 0, 0, 1);
    layer->visit(renderer(), Mat4::IDENTITY, 0);
    rt->end();
    // No frame runs in this test, so the recorded work has to be rendered by hand before the
    // pixels are read back.
    renderer()->render();
    Image* image = rt->newImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 64);
    EXPECT_EQ(image->getHeight(), 32);
    EXPECT_PIXEL_NEAR(at(image, 0, 0), Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(at(image, 63, 31), Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(at(image, 10, 25), Color4B(0, 255, 0, 255), 0);
    EXPECT_PIXEL_NEAR(at(image, 4, 25), Color4B(255, 0, 0, 255), 0);
    // The caller owns the image returned by newImage and must release it.
    image->release();
    // The screen was not touched by the off-screen work, and GL is back at rest.
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    EXPECT_EQ(static_cast<GLuint>(fbo), view()->getDefaultFramebuffer());
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // The viewport width is the screen's again, not the 64 of the render texture.
    EXPECT_EQ(vp[2], 1366);
}

TEST_F(RenderTextureTest, RenderCalledByHandBetweenBeginAndEnd) {
    RefPtr<RenderTexture> rt(RenderTexture::create(40, 20));
    RefPtr<LayerColor> left(LayerColor::create(Color4B(255, 0, 0, 255), 10, 10));
    RefPtr<LayerColor> right(LayerColor::create(Color4B(0, 0, 255, 255), 10, 10));
    right->setPosition(30, 0);
    // Taken before begin, so that the comparison at the end shows that begin and end leave the
    // projection stack as they found it.
    const Mat4 projection = runner()->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    rt->beginWithClear(0, 1, 0, 1);
    left->visit(renderer(), Mat4::IDENTITY, 0);
    // This draws the clear and the left layer while the target is still open. The right layer is
    // drawn by the second render, which must go on in the same target without clearing it again,
    // or the red at (5, 5) would be lost.
    renderer()->render();
    // GL is back at rest while the target stays open.
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    EXPECT_EQ(static_cast<GLuint>(fbo), view()->getDefaultFramebuffer());
    right->visit(renderer(), Mat4::IDENTITY, 0);
    rt->end();
    renderer()->render();
    Image* image = rt->newImage();
    ASSERT_NE(image, nullptr);
    EXPECT_PIXEL_NEAR(at(image, 5, 5), Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(at(image, 35, 5), Color4B(0, 0, 255, 255), 0);
    // The layers cover x 0 to 9 and 30 to 39, both only up to y 9, so this point still has the
    // clear colour.
    EXPECT_PIXEL_NEAR(at(image, 20, 15), Color4B(0, 255, 0, 255), 0);
    image->release();
    EXPECT_EQ(runner()->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION), projection);
    EXPECT_EQ(renderer()->getCurrentRenderQueueID(), 0);
    // The next frames draw the screen as usual.
    scene()->addChild(LayerColor::create(Color4B(255, 255, 255, 255), 10, 10));
    renderFrame();
    EXPECT_PIXEL_NEAR(pixel(5, 5), Color4B(255, 255, 255, 255), 0);
}

TEST_F(RenderTextureTest, TransparentClearKeepsAlpha) {
    RefPtr<RenderTexture> rt(RenderTexture::create(8, 8));
    rt->beginWithClear(0, 0, 0, 0);
    rt->end();
    renderer()->render();
    Image* image = rt->newImage();
    EXPECT_PIXEL_NEAR(at(image, 3, 3), Color4B(0, 0, 0, 0), 0);
    image->release();
}

// A node that renders its child into a render texture during the frame's visit and shows it.
class Mirror : public Node {
  public:
    // The two children are not added to the node tree, so nothing else keeps them alive: each is
    // retained here and released in the destructor. The node itself is autoreleased and needs a
    // parent before the pool is drained.
    static Mirror* create() {
        auto* m = new Mirror();
        m->init();
        m->rt = RenderTexture::create(100, 100);
        m->rt->retain();
        m->content = LayerColor::create(Color4B(0, 0, 255, 255), 50, 50);
        m->content->retain();
        m->autorelease();
        return m;
    }
    ~Mirror() override {
        rt->release();
        content->release();
    }
    // The order matters: the content goes between begin and end, and only then is the texture
    // visited for the screen. The content gets the identity matrix because it is placed in the
    // target's own coordinates, while the texture gets the parent's transform.
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t flags) override {
        rt->beginWithClear(1, 1, 0, 1);
        content->visit(renderer, Mat4::IDENTITY, flags);
        rt->end();
        // Its sprite (centred on the render texture's position) shows the result.
        rt->visit(renderer, parentTransform, flags);
    }
    RenderTexture* rt = nullptr;
    LayerColor* content = nullptr;
};

TEST_F(RenderTextureTest, UsedDuringTheFrameVisitAndShownByItsSprite) {
    auto* mirror = Mirror::create();
    if (!mirror->rt->getSprite()) GTEST_SKIP() << "no sprites";
    mirror->rt->setPosition(300, 300);
    scene()->addChild(mirror);
    renderFrame();
    // The sprite is the target flipped back upright: blue in its lower-left quarter, yellow elsewhere.
    EXPECT_PIXEL_NEAR(pixel(260, 260), Color4B(0, 0, 255, 255), 1);
    // The 100 by 100 sprite centred on (300, 300) spans 250 to 350 both ways, and the blue layer
    // fills 250 to 300 of it. The point (200, 200) lies outside and keeps the black background.
    EXPECT_PIXEL_NEAR(pixel(340, 340), Color4B(255, 255, 0, 255), 1);
    EXPECT_PIXEL_NEAR(pixel(260, 340), Color4B(255, 255, 0, 255), 1);
    EXPECT_PIXEL_NEAR(pixel(200, 200), Color4B(0, 0, 0, 255), 0);
    EXPECT_EQ(mirror->rt->getSprite()->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
}

TEST_F(RenderTextureTest, SaveToFileAfterTheNextRender) {
    RefPtr<RenderTexture> rt(RenderTexture::create(16, 16));
    rt->beginWithClear(0, 0, 1, 1);
    rt->end();
    std::string saved = "unset";
    // The save is only requested here. The callback runs during the next rendered frame and writes
    // to a local by reference, so that local has to live until then.
    ASSERT_TRUE(rt->saveToFile("shot.png", true, [&](RenderTexture*, const std::string& path) { saved = path; }));
    EXPECT_EQ(saved, "unset");
    renderFrame();
    std::string expected = FileUtils::getInstance()->getWritablePath() + "shot.png";
    EXPECT_EQ(saved, expected);
    Image back;
    ASSERT_TRUE(back.initWithImageFile(expected));
    EXPECT_PIXEL_NEAR(gltest::imagePixel(&back, 5, 5), Color4B(0, 0, 255, 255), 0);

    LogCapture capture;
    // A name that climbs out of the writable folder and an absolute path are both turned down at
    // once with false.
    EXPECT_FALSE(rt->saveToFile("../escape.png"));
    EXPECT_FALSE(rt->saveToFile("/tmp/abs.png"));
}

TEST_F(RenderTextureTest, BadSizesAndUnbalancedCallsAreRefused) {
    LogCapture capture;
    EXPECT_EQ(RenderTexture::create(0, 10), nullptr);
    EXPECT_EQ(RenderTexture::create(10, -1), nullptr);
    RefPtr<RenderTexture> rt(RenderTexture::create(4, 4, Texture2D::PixelFormat::RGBA8888,
                                                   RenderTexture::DepthStencil::D24S8));
    ASSERT_NE(rt.get(), nullptr);
    // An end with no begin must only log. If it took a queue off the renderer anyway, the current
    // queue would not be 0 after the render below.
    rt->end();
    EXPECT_TRUE(capture.contains("without begin"));
    renderer()->render();
    EXPECT_EQ(renderer()->getCurrentRenderQueueID(), 0);
}

}  // namespace
