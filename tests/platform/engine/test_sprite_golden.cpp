// One composed picture compared with a golden PNG: sprites (anchored, rotated, flipped, tinted), an
// outlined label, a nine-slice sprite and a radial progress timer over a colour layer, 320 x 240.

#include <gtest/gtest.h>

#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/NineSliceSprite.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "support_sprites.h"

using namespace engine;
using namespace spritetest;

namespace {

// Fixture for a small frame. Frame and design size are equal, so one unit in the scene is one
// pixel in the golden picture.
class SpriteGolden : public SpritesRenderTest {
  public:
    SpriteGolden() {
        // Set in the constructor because gtest runs it before SetUp(), so the sizes are in place
        // when the base class sets up.
        options.frameSize = Size(320, 240);
        options.designSize = Size(320, 240);
    }
};

TEST_F(SpriteGolden, ComposedSceneMatchesTheGolden) {
    // The label's glyphs are part of the picture, so without the font the comparison could not
    // match.
    if (!FileUtils::getInstance()->isFileExist(Label::SYSTEM_FONT_FILE)) GTEST_SKIP() << "DejaVu Sans missing";
    ASSERT_TRUE(writePng(path("quad.png"), 32, 32, quadrants(32, 32)));
    ASSERT_TRUE(writePng(path("ring.png"), 24, 24, [](int x, int y) {
        // Squared distance from the centre of the 24 x 24 picture, compared with 11 x 11 and 7 x 7
        // to avoid a square root. Pixel (11, 11) gives 0.5 and is translucent, (2, 11) gives 90.5
        // and is opaque, (0, 0) gives 264.5 and is transparent.
        const float dx = x - 11.5f, dy = y - 11.5f, d = dx * dx + dy * dy;
        return d < 121 ? Color4B(255, 200, 0, d < 49 ? 96 : 255) : Color4B(0, 0, 0, 0);
    }));
    scene()->addChild(LayerColor::create(Color4B(20, 30, 60, 255)));

    Sprite* a = Sprite::create(path("quad.png"));
    a->setPosition(Vec2(40, 200));
    scene()->addChild(a);
    Sprite* b = Sprite::create(path("quad.png"));
    b->setPosition(Vec2(100, 200));
    b->setRotation(30);
    b->setScale(1.5f);
    b->setFlippedX(true);
    scene()->addChild(b);
    Sprite* c = Sprite::create(path("ring.png"));
    c->setAnchorPoint(Vec2::ZERO);
    c->setPosition(Vec2(150, 180));
    // Halves the red of the ring and keeps its green and blue, on top of the picture's own alpha
    // and the opacity below.
    c->setColor(Color3B(128, 255, 255));
    c->setOpacity(200);
    scene()->addChild(c);

    Label* l = Label::createWithSystemFont("Hi! gy", "Sans-Bold", 28);
    l->setPosition(Vec2(240, 200));
    l->setTextColor(Color4B(255, 255, 255, 255));
    l->enableOutline(Color4B(1, 101, 124, 255), 3);
    scene()->addChild(l);

    // The inner rectangle leaves a border of 8 on each side. At 120 x 50 the corners keep their
    // size and the middle stretches from 16 x 16 to 104 x 34.
    NineSliceSprite* n = NineSliceSprite::create(path("quad.png"), Rect(8, 8, 16, 16));
    n->setPreferredSize(Size(120, 50));
    n->setPosition(Vec2(80, 80));
    scene()->addChild(n);

    ProgressTimer* p = ProgressTimer::create(Sprite::create(path("ring.png")));
    p->setScale(3);
    // 30 percent of a full turn is 108 degrees of the ring.
    p->setPercentage(30);
    p->setPosition(Vec2(240, 80));
    scene()->addChild(p);

    renderFrame();
    EXPECT_TRUE(gltest::matchesGolden(grab(), gltest::goldenDir() + "sprites_scene.png", 3, 16));
}

}  // namespace
