/*
 * Draws smooth lines and dots, plain and textured, in a real GL context and checks that two frames
 * pass without a GL error. The fixture asks for GL in its options, and its tests are skipped where
 * no context can be had.
 */
#include "toolkit_fixture.h"
#include "engine/Texture2D.h"
#include "ui/SmoothDrawNode.h"

namespace {

class SmoothDrawTest : public toolkittest::ToolkitFixture {
  protected:
    engine::testing::TestDriver::Options options() override {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        return o;
    }
    void writeAssets(const std::string& r) override { toolkittest::writePng(r + "images/stripes.png", 16, 16, 255, 0, 0); }
    void SetUp() override {
        ToolkitFixture::SetUp();
        // A skip in SetUp keeps the test body from running, so it may rely on GL.
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
    }
};

TEST_F(SmoothDrawTest, BuildsProgramsAndDraws) {
    vq::SmoothDrawNode* plain = vq::SmoothDrawNode::create(3);
    ASSERT_NE(nullptr, plain);
    plain->drawSegment({100, 100}, {400, 100}, 10, engine::Color4F(1, 1, 1, 1));
    plain->drawDot({200, 300}, 20, engine::Color4F(0, 1, 0, 1));
    scene->addChild(plain);
    vq::SmoothDrawNodeWithTexture* textured = vq::SmoothDrawNodeWithTexture::create("images/stripes.png", 3);
    ASSERT_NE(nullptr, textured);
    ASSERT_NE(nullptr, textured->getTexture());
    // Repeat wrapping lets texture coordinates beyond 1 tile the picture instead of smearing its
    // edge.
    EXPECT_EQ(static_cast<GLuint>(GL_REPEAT), textured->getTexture()->getTexParameters().wrapS);
    textured->drawDot({600, 300}, 30, engine::Color4F(1, 1, 1, 1));
    scene->addChild(textured);
    driver->step(2);
    // GL keeps an error until it is read, so one check after the frames covers both nodes.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ(nullptr, vq::SmoothDrawNodeWithTexture::create("images/missing.png", 3));
}

}  // namespace
