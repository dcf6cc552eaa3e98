// The nine-slice button: measured insets, images by state, colours, labels and new text, and
// missing pictures.

#include "ui/Button9png.h"
#include "widgets_fixture.h"

using namespace engine;

namespace {

// Checks how the nine-slice button works out its stretch area, its size, the picture and colour
// for its state, and the place of its label. The buttons are not put into a scene: the tests call
// the state methods directly and read the inner images. The three pictures share the size 61 x 41,
// from which the expected insets are worked out. Buttons name them by paths relative to the asset
// root, while the font is given by its full path.
class Button9Test : public widgettest::WidgetFixture {
  protected:
    void writeAssets(const std::string& r) override {
        widgettest::writePng(r + "b/n.png", 61, 41, 255, 255, 255);
        widgettest::writePng(r + "b/p.png", 61, 41, 128, 128, 128);
        widgettest::writePng(r + "b/d.png", 61, 41, 60, 60, 60);
    }
};

TEST_F(Button9Test, MeasuredInsetsRepeatLeftAndTop) {
    // A right or bottom inset of -1 repeats the left or top one. For 10 and 8 the middle is 61 -
    // 10 - 10 = 41 wide and 41 - 8 - 8 = 25 high; with 20 and 4 given it is 61 - 10 - 20 = 31 by
    // 41 - 8 - 4 = 29. Zero insets leave the whole picture to stretch.
    struct Case {
        float l, t, r, b;
        Rect expected;
    } cases[] = {{10, 8, -1, -1, Rect(10, 8, 41, 25)}, {10, 8, 20, 4, Rect(10, 8, 31, 29)},
                 {0, 0, -1, -1, Rect(0, 0, 61, 41)}};
    for (const Case& c : cases) {
        vq::Button9png* b = vq::Button9png::create("b/n.png", "b/p.png", Size(203, 77), nullptr, c.l, c.t, c.r, c.b);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getNormalImage()->getCapInsets(), c.expected);
        // The halves of 203 and 77 are not whole numbers, so rounding in the layout would show up
        // here.
        EXPECT_EQ(b->getContentSize(), Size(203, 77)) << "odd size";
        EXPECT_EQ(b->getNormalImage()->getContentSize(), Size(203, 77));
        EXPECT_EQ(b->getPressedImage()->getContentSize(), Size(203, 77));
    }
}

TEST_F(Button9Test, ImagesFollowTheState) {
    vq::Button9png* b = vq::Button9png::create("b/n.png", "b/p.png", "b/d.png", nullptr, Rect::ZERO, Rect(10, 10, 41, 21));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->getNormalImage()->isVisible());
    EXPECT_FALSE(b->getPressedImage()->isVisible());
    EXPECT_FALSE(b->getDisabledImage()->isVisible());
    b->selected();
    EXPECT_FALSE(b->getNormalImage()->isVisible());
    EXPECT_TRUE(b->getPressedImage()->isVisible());
    // Back to the normal state first, so that the next step tests normal against disabled.
    b->unselected();
    b->setEnabled(false);
    EXPECT_TRUE(b->getDisabledImage()->isVisible());
    EXPECT_FALSE(b->getNormalImage()->isVisible());

    vq::Button9png* plain = vq::Button9png::create("b/n.png", "b/p.png", nullptr, Rect::ZERO, Rect(10, 10, 41, 21));
    ASSERT_NE(plain, nullptr);
    plain->setEnabled(false);
    EXPECT_TRUE(plain->getNormalImage()->isVisible()) << "no disabled picture: the normal one shows";
    // Hidden by hand as a marker: if setting the same state again refreshed the images, this one
    // would come back.
    plain->getNormalImage()->setVisible(false);
    plain->setEnabled(false);
    EXPECT_FALSE(plain->getNormalImage()->isVisible()) << "an unchanged state changes nothing";
}

TEST_F(Button9Test, ColoursAndClick) {
    int clicks = 0;
    vq::Button9png* b =
        vq::Button9png::create("b/n.png", "b/p.png", [&clicks](Ref*) { ++clicks; }, Rect::ZERO, Rect(10, 10, 41, 21));
    ASSERT_NE(b, nullptr);
    // With true, the pressed colour is derived as half of the normal one: 255 / 2, cut to 127. A
    // hover colour set afterwards replaces it.
    b->setNormalColor(Color3B(255, 255, 255), true);
    EXPECT_EQ(b->getPressedImage()->getColor(), Color3B(127, 127, 127));
    b->setHoverColor(Color3B(1, 2, 3));
    EXPECT_EQ(b->getPressedImage()->getColor(), Color3B(1, 2, 3));
    b->setDisabledColor(Color3B(1, 2, 3));  // no disabled image: nothing happens
    b->activate();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Button9Test, LabelCentresAndResizes) {
    vq::Button9png* b = vq::Button9png::create("b/n.png", "b/p.png", nullptr, Rect::ZERO, Rect(10, 10, 41, 21));
    ASSERT_NE(b, nullptr);
    engine::Label* label = engine::Label::createWithTTF("OK", assetRoot + "/vqfonts/VARodEvur-Bold.ttf", 30);
    ASSERT_NE(label, nullptr);
    b->setLabel(label, 15, 5, true);
    const Size s = label->getContentSize();
    // The padding counts on both sides: 2 x 15 in width and 2 x 5 in height, so a text of 50 x 30
    // gives a button of 80 x 40.
    EXPECT_EQ(b->getContentSize(), Size(s.width + 30, s.height + 10));
    EXPECT_EQ(label->getPosition(), Vec2(b->getContentSize().width / 2, b->getContentSize().height / 2));
}

TEST_F(Button9Test, NewTextResizesTheButtonOnlyWhenAsked) {
    vq::Button9png* b = vq::Button9png::create("b/n.png", "b/p.png", nullptr, Rect::ZERO, Rect(10, 10, 41, 21));
    ASSERT_NE(b, nullptr);
    engine::Label* label = engine::Label::createWithTTF("OK", assetRoot + "/vqfonts/VARodEvur-Bold.ttf", 30);
    ASSERT_NE(label, nullptr);
    b->setLabel(label, 15, 5, true);
    const Size before = b->getContentSize();

    b->setText("A much longer text", false);
    EXPECT_EQ(label->getString(), "A much longer text");
    EXPECT_EQ(b->getContentSize(), before) << "without resize the size stays";

    b->setText("A much longer text", true);
    const Size s = label->getContentSize();
    // Makes sure the new text is wider than the old button, so that the resize below is real
    // growth.
    ASSERT_GT(s.width, before.width);
    // setText() does not reuse the padding given to setLabel(): it adds 20 to the width and
    // nothing to the height, so a text of 300 x 36 gives 320 x 36.
    EXPECT_EQ(b->getContentSize(), Size(s.width + 20, s.height));
    // The images are nodes with sizes of their own and have to be resized along with the button,
    // or the picture would no longer fill it.
    EXPECT_EQ(b->getNormalImage()->getContentSize(), b->getContentSize());
    EXPECT_EQ(b->getPressedImage()->getContentSize(), b->getContentSize());
    EXPECT_EQ(label->getPosition(), Vec2(b->getContentSize().width / 2, b->getContentSize().height / 2));
}

TEST_F(Button9Test, MissingPicturesGiveNull) {
    EXPECT_EQ(vq::Button9png::create("b/none.png", "b/p.png", nullptr, Rect::ZERO, Rect::ZERO), nullptr);
    EXPECT_EQ(vq::Button9png::create("b/n.png", "b/none.png", nullptr, Rect::ZERO, Rect::ZERO), nullptr);
    // A disabled picture may be left out, but once named it must load, or the whole creation
    // fails.
    EXPECT_EQ(vq::Button9png::create("b/n.png", "b/p.png", "b/none.png", nullptr, Rect::ZERO, Rect::ZERO), nullptr);
    EXPECT_EQ(vq::Button9png::create("b/none.png", "b/p.png", Size(10, 10), nullptr, 1, 1), nullptr);
}

}  // namespace
