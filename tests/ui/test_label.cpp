// Translated labels (metadata order, offsets that do not accumulate, the offset in parent units)
// and scissor nodes (nested clips intersect and restore the outer clip).

#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/SceneRunner.h"
#include "ui/Label.h"
#include "ui/ScissorNode.h"
#include "widgets_fixture.h"

using namespace engine;

namespace {

// Checks label geometry and clip rectangles on live nodes. The label tests build a translation
// result by hand, pass it to create or setString and read back size, scale and offset; one visits
// the label with a probe child to see the transform that reaches it. The scissor tests add nodes
// to the scene, since the rectangles are in world coordinates, and nest enable and disable calls
// around the view's clip. The last one renders a frame and reads pixels.
class LabelTest : public widgettest::WidgetFixture {
  protected:
    std::string font() const { return assetRoot + "/vqfonts/VARodEvur-Bold.ttf"; }
    static vq::Translator::Result result(float fontSize, float scale, float ox, float oy) {
        vq::Translator::Result r;
        r.text = "Hello";
        r.fontSize = fontSize;
        r.scale = scale;
        r.offsetX = ox;
        r.offsetY = oy;
        return r;
    }
};

TEST_F(LabelTest, ResultMetadataOverridesTheCaller) {
    struct Case {
        // A value of -1 means the translation sets nothing: {-1, 2} keeps the caller's size 20 and
        // takes scale 2, while {24, -1} takes size 24 and falls back to scale 1.
        float fontSize, scale, expectedSize, expectedScale;
    } cases[] = {{-1, -1, 20, 1}, {24, -1, 24, 1}, {-1, 2, 20, 2}, {12, 0.5f, 12, 0.5f}};
    for (const Case& c : cases) {
        vq::Label* label = vq::Label::create(result(c.fontSize, c.scale, 0, 0), font(), 20);
        ASSERT_NE(label, nullptr);
        EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, c.expectedSize) << c.fontSize;
        EXPECT_FLOAT_EQ(label->getScale(), c.expectedScale) << c.scale;
    }
}

TEST_F(LabelTest, OffsetIsSetNotAccumulated) {
    vq::Label* label = vq::Label::create(result(-1, -1, 5, -3), font(), 20);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getOffset(), Vec2(5, -3));
    // If offsets were added up, creation and these two calls would end at (15, -9) instead of (5,
    // -3).
    label->setString(result(-1, -1, 5, -3));
    label->setString(result(-1, -1, 5, -3));
    EXPECT_EQ(label->getOffset(), Vec2(5, -3)) << "setting the same result again does not move the label";
    // A plain string carries no offset, so the one from the last result stays in force.
    label->setString(std::string("plain"));
    EXPECT_EQ(label->getOffset(), Vec2(5, -3));
    EXPECT_EQ(label->getString(), "plain");

    vq::Label* plain = vq::Label::create(std::string("text"), font(), 20);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getOffset(), Vec2::ZERO);
}

// Records the transform it is drawn with.
struct Probe : Node {
    Mat4 seen;
    void draw(Renderer*, const Mat4& transform, uint32_t) override { seen = transform; }
};

TEST_F(LabelTest, OffsetMovesInParentUnitsWhateverTheScale) {
    vq::Label* label = vq::Label::create(result(-1, 3, 5, -3), font(), 20);
    ASSERT_NE(label, nullptr);
    // With a zero anchor the label's origin sits at its position, so the size of the text does not
    // enter the expected numbers.
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(Vec2(100, 100));
    auto* probe = new Probe();
    probe->init();
    probe->autorelease();
    label->addChild(probe);
    scene->addChild(label);
    label->visit(nullptr, Mat4::IDENTITY, 0);
    const AffineTransform t = probe->seen.toAffine();
    // The offset joins the position after scaling: 100 + 5 = 105 and 100 - 3 = 97. Multiplied by
    // the scale of 3 it would give 115 and 91.
    EXPECT_FLOAT_EQ(t.tx, 105);
    EXPECT_FLOAT_EQ(t.ty, 97);
    EXPECT_FLOAT_EQ(t.a, 3);
}

TEST_F(LabelTest, ResizeForLength) {
    vq::Label* label = vq::Label::create(std::string("abcdef"), font(), 20);
    ASSERT_NE(label, nullptr);
    // The text has to be longer than the limit to shrink: six characters against 6 keep size 20,
    // against 5 they get size 10.
    EXPECT_FALSE(label->resizeForLength(6, 10));
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 20);
    EXPECT_TRUE(label->resizeForLength(5, 10));
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 10);
}

using ScissorTest = widgettest::WidgetFixture;

TEST_F(ScissorTest, NestedNodesIntersectAndRestoreTheOuterClip) {
    GLView* view = driver->runner()->getGLView();
    vq::ScissorNode* outer = vq::ScissorNode::create();
    vq::ScissorNode* inner = vq::ScissorNode::create();
    outer->setContentSize(Size(400, 300));
    outer->setPosition(Vec2(100, 100));
    inner->setContentSize(Size(400, 100));
    inner->setPosition(Vec2(200, 50));
    outer->addChild(inner);
    scene->addChild(outer);
    view->setScissorEnabled(false);

    outer->enableScissorTest();
    EXPECT_TRUE(view->isScissorEnabled());
    EXPECT_EQ(view->getScissorRect(), Rect(100, 100, 400, 300));
    inner->enableScissorTest();
    // The inner node spans world x 300 to 700 and the outer one ends at 500, so 200 points of
    // width remain; its y range, 150 to 250, fits whole.
    EXPECT_EQ(view->getScissorRect(), Rect(300, 150, 200, 100)) << "inside the outer clip";
    inner->disableScissorTest();
    EXPECT_TRUE(view->isScissorEnabled()) << "the outer node's later children stay clipped";
    EXPECT_EQ(view->getScissorRect(), Rect(100, 100, 400, 300));
    outer->disableScissorTest();
    EXPECT_FALSE(view->isScissorEnabled());
}

TEST_F(ScissorTest, RectangleFollowsStartPointAndRotation) {
    vq::ScissorNode* node = vq::ScissorNode::create();
    node->setContentSize(Size(100, 50));
    node->setScissorStartPoint(Vec2(10, 0));
    node->setPosition(Vec2(300, 300));
    scene->addChild(node);
    EXPECT_EQ(node->getWorldScissorRect(), Rect(310, 300, 100, 50));
    node->setRotation(90);
    const Rect r = node->getWorldScissorRect();
    // A quarter turn swaps the sides of the 100 by 50 box; the tolerance takes up rounding in the
    // rotation.
    EXPECT_NEAR(r.size.width, 50, 1e-3);
    EXPECT_NEAR(r.size.height, 100, 1e-3);
}

// Drawn: a scissor node inside another clips its own children to the intersection, and the
// outer node's later children stay clipped to the outer rectangle.
TEST_F(ScissorTest, NestedClipsOnScreen) {
    auto pixel = [this](float x, float y) {
        Image* image = driver->view()->readPixels(Rect(x, y, 1, 1));
        // A fatal assertion cannot be used in a lambda that returns a value, so a failed read is
        // recorded here and transparent black is returned.
        EXPECT_NE(image, nullptr);
        if (!image) return Color4B(0, 0, 0, 0);
        Color4B c(image->getData()[0], image->getData()[1], image->getData()[2], 255);
        image->release();
        return c;
    };
    vq::ScissorNode* outer = vq::ScissorNode::create();
    outer->setContentSize(Size(400, 300));
    outer->setPosition(Vec2(100, 100));
    vq::ScissorNode* inner = vq::ScissorNode::create();
    inner->setContentSize(Size(100, 100));
    inner->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 1366, 768));
    outer->addChild(inner, 0);
    // Drawn after the inner node. It reaches (450, 350) if the outer clip came back, and without a
    // clip it would also cover (700, 600).
    outer->addChild(LayerColor::create(Color4B(0, 255, 0, 255), 1366, 768), 1);
    vq::ScissorNode* empty = vq::ScissorNode::create();
    empty->setPosition(Vec2(800, 100));
    empty->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 1366, 768));
    scene->addChild(outer);
    scene->addChild(empty);
    driver->step();
    EXPECT_EQ(pixel(450, 350).g, 255) << "later child of the outer node: clipped to the outer rectangle";
    EXPECT_EQ(pixel(450, 350).r, 0);
    EXPECT_EQ(pixel(50, 50).g, 0) << "outside the outer rectangle";
    EXPECT_EQ(pixel(700, 600).g, 0);
    EXPECT_EQ(pixel(900, 300).b, 0) << "zero content size hides every child";
}

}  // namespace
