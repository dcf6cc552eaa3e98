/*
 * Draws a text field whose text is wider than its box through a real GL context, then checks that
 * the scissor test is off again and the field stands where it was put.
 */
#include "engine/GLView.h"
#include "toolkit_fixture.h"
#include "ui/TextField.h"

namespace {

class TextFieldGLTest : public toolkittest::ToolkitFixture {
  protected:
    engine::testing::TestDriver::Options options() override {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        return o;
    }
    void SetUp() override {
        ToolkitFixture::SetUp();
        // The base set-up has to run first, because it creates the driver asked for GL here.
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
    }
};

TEST_F(TextFieldGLTest, LongScrollingTextDrawsClippedAndRestoresScissor) {
    vq::TextField* f = vq::TextField::create("a long text that is wider than its box", font(), 30, true);
    ASSERT_NE(nullptr, f);
    f->setSize(engine::Size(120, 40));
    f->setPosition(400, 300);
    scene->addChild(f);
    driver->step(2);
    EXPECT_FALSE(driver->view()->isScissorEnabled());
    // Drawing moved the field only for the draw.
    EXPECT_FLOAT_EQ(400, f->getPositionX());
    EXPECT_GT(f->getContentSize().width, 120);
}

}  // namespace
