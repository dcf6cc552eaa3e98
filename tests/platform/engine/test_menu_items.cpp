// Menu items with pictures and labels, rendered headless: the image of each state, image items
// from files and sprite-frame names, label items (zoom on selection, disabled colour).

#include <gtest/gtest.h>

#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "support_sprites.h"

using namespace engine;
using namespace spritetest;

namespace {

// Renders menu items and reads the pixel at the screen centre, where the menu puts its only item,
// so the colour found there tells which image is showing. The fixture writes three solid 80 x 40
// pictures: red for normal, green for selected and blue for disabled. Tests change the item's
// state by touch or by direct call and must render again before each colour check.
const Vec2 kCentre(683, 384);

class MenuItemRender : public SpritesRenderTest {
  protected:
    void SetUp() override {
        SpritesRenderTest::SetUp();
        // A skip in the base SetUp() returns only from that function, so this one has to stop by
        // itself before it writes any files.
        if (IsSkipped()) return;
        ASSERT_TRUE(writePng(path("n.png"), 80, 40, solid(kRed)));
        ASSERT_TRUE(writePng(path("s.png"), 80, 40, solid(kGreen)));
        ASSERT_TRUE(writePng(path("d.png"), 80, 40, solid(kBlue)));
    }
    Color4B centre() const { return pixel(683, 384); }
};

TEST_F(MenuItemRender, ImageItemShowsTheStateImage) {
    int calls = 0;
    MenuItemImage* item =
        MenuItemImage::create(path("n.png"), path("s.png"), path("d.png"), [&calls](Ref*) { ++calls; });
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentSize(), Size(80, 40));
    scene()->addChild(Menu::create(item));
    renderFrame();
    EXPECT_RGB(centre(), kRed, 2);
    driver()->touchDown(0, kCentre);
    // Rendered while the finger is still down, as the release would bring back the normal image.
    renderFrame();
    EXPECT_RGB(centre(), kGreen, 2) << "selected";
    driver()->touchUp(0, kCentre);
    renderFrame();
    EXPECT_RGB(centre(), kRed, 2);
    EXPECT_EQ(calls, 1);
    item->setEnabled(false);
    renderFrame();
    EXPECT_RGB(centre(), kBlue, 2) << "disabled";
    driver()->tap(0, kCentre);
    EXPECT_EQ(calls, 1);
}

TEST_F(MenuItemRender, ImageItemFromSpriteFrameNames) {
    Texture2D* tex = TextureCache::getInstance()->addImage(path("s.png"));
    ASSERT_NE(tex, nullptr);
    // The names must be in the frame cache before the item is created, because the factory looks
    // them up there.
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(tex, Rect(0, 0, 80, 40)), "sel");
    Texture2D* ntex = TextureCache::getInstance()->addImage(path("n.png"));
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::createWithTexture(ntex, Rect(0, 0, 80, 40)), "nor");
    MenuItemImage* item = MenuItemImage::createWithSpriteFrameNames("nor", "sel");
    ASSERT_NE(item, nullptr);
    scene()->addChild(Menu::create(item));
    renderFrame();
    EXPECT_RGB(centre(), kRed, 2);
    item->selected();
    renderFrame();
    EXPECT_RGB(centre(), kGreen, 2);
    LogCapture log;
    // An unknown frame name or an unreadable normal picture yields null instead of an item without
    // an image.
    EXPECT_EQ(MenuItemImage::createWithSpriteFrameNames("nothing", "sel"), nullptr);
    EXPECT_EQ(MenuItemImage::create(path("missing.png"), path("s.png")), nullptr);
    EXPECT_TRUE(log.contains("missing.png"));
}

TEST_F(MenuItemRender, LabelItemZoomsWhenSelectedAndGreysWhenDisabled) {
    Label* label = Label::createWithSystemFont("\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88", "Sans", 40);
    ASSERT_NE(label, nullptr);
    int calls = 0;
    MenuItemLabel* item = MenuItemLabel::create(label, [&calls](Ref*) { ++calls; });
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentSize(), label->getContentSize());
    scene()->addChild(Menu::create(item));
    renderFrame();
    EXPECT_RGB(centre(), kWhite, 3);
    driver()->touchDown(0, kCentre);
    // The zoom applies within the touch call itself, so no frame is rendered before the scale is
    // read.
    EXPECT_FLOAT_EQ(item->getScale(), 1.2f);
    driver()->touchUp(0, kCentre);
    EXPECT_FLOAT_EQ(item->getScale(), 1.0f);
    EXPECT_EQ(calls, 1);
    item->setEnabled(false);
    renderFrame();
    // Disabling tints the white text grey, and enabling it again has to bring back the earlier
    // colour.
    EXPECT_RGB(centre(), Color4B(126, 126, 126, 255), 3);
    item->setEnabled(true);
    renderFrame();
    EXPECT_RGB(centre(), kWhite, 3);
}

}  // namespace
