// Sprites rendered headless and read back: placement with anchors, z-order, flips, colour and
// opacity, premultiplied blending, the quad of a subclass, batching, and the factories' failures.

#include <gtest/gtest.h>

#include "engine/ActionInstant.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "support_sprites.h"

using namespace engine;
using namespace spritetest;

namespace {

// Fixture that adds pictures on disk and one helper to what the base class offers. Both the sprite
// positions and pixel() count y upwards, so a larger y is nearer the top of the frame, while rows
// inside a picture count down from its top.
class SpriteTest : public SpritesRenderTest {
  protected:
    void SetUp() override {
        SpritesRenderTest::SetUp();
        // A skip raised in the base SetUp returns just from that function, so without this check
        // the pictures would still be written for a test that is not going to run.
        if (IsSkipped()) return;
        ASSERT_TRUE(writePng(path("white.png"), 64, 64, solid(kWhite)));
        // Four 32 x 32 blocks: red top left, green top right, blue bottom left, white bottom
        // right. Four different colours make a turn, a mirror image or a shifted rectangle visible
        // in one or two samples.
        ASSERT_TRUE(writePng(path("quad.png"), 64, 64, quadrants(64, 64)));
        ASSERT_TRUE(writePng(path("red.png"), 64, 64, solid(kRed)));
        ASSERT_TRUE(writePng(path("green.png"), 64, 64, solid(kGreen)));
        // Red at half alpha (straight in the file; premultiplied at upload).
        ASSERT_TRUE(writePng(path("halfred.png"), 32, 32, solid(Color4B(255, 0, 0, 128))));
    }
    Sprite* add(const std::string& file, const Vec2& pos, const Vec2& anchor = Vec2(0.5f, 0.5f)) {
        Sprite* s = Sprite::create(path(file));
        // EXPECT and not ASSERT, because a failed ASSERT does a plain return, which does not
        // compile in a function that returns a pointer. The caller gets null and the failure is
        // already recorded.
        EXPECT_NE(s, nullptr) << file;
        if (!s) return nullptr;
        s->setAnchorPoint(anchor);
        s->setPosition(pos);
        scene()->addChild(s);
        return s;
    }
};

TEST_F(SpriteTest, PlacementFollowsAnchor) {
    // The picture is 64 wide, so the three anchors make it cover 168..232, 200..264 and 136..200
    // on both axes. The samples lie a few pixels either side of an edge, so an error of a few
    // pixels in the placement shows.
    struct Case {
        Vec2 anchor;
        Vec2 inside, outside;
    } cases[] = {
        {Vec2(0.5f, 0.5f), Vec2(200 - 31, 200 + 31), Vec2(200 - 34, 200)},  // centred on the position
        {Vec2(0, 0), Vec2(200 + 62, 200 + 62), Vec2(200 - 2, 200 + 10)},     // lower-left corner at it
        {Vec2(1, 1), Vec2(200 - 62, 200 - 62), Vec2(200 + 2, 200 - 10)},     // upper-right corner at it
    };
    for (const Case& c : cases) {
        // Without this the sprite of the case before would stay visible: the centred one covers
        // 168..232 and would paint (198, 210), which the second case expects to be black.
        scene()->removeAllChildren();
        Sprite* s = add("white.png", Vec2(200, 200), c.anchor);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getContentSize(), Size(64, 64));
        renderFrame();
        EXPECT_RGB(pixel((int)c.inside.x, (int)c.inside.y), kWhite, 2)
            << "anchor " << c.anchor.x << "," << c.anchor.y;
        EXPECT_RGB(pixel((int)c.outside.x, (int)c.outside.y), kBlack, 2)
            << "anchor " << c.anchor.x << "," << c.anchor.y;
    }
}

TEST_F(SpriteTest, ScaleAndRotationMoveTheQuad) {
    Sprite* s = add("quad.png", Vec2(300, 300));
    s->setScale(2);
    s->setRotation(90);  // clockwise: the top-left (red) quadrant goes to the top right
    renderFrame();
    // At scale 2 the sprite covers 236..364 and a quadrant is 64 wide, so an offset of 32 from the
    // centre hits the middle of a quadrant. The last sample, at x = 370, is just outside the right
    // edge.
    EXPECT_RGB(pixel(300 + 32, 300 + 32), kRed, 2);
    EXPECT_RGB(pixel(300 - 32, 300 + 32), kBlue, 2);
    EXPECT_RGB(pixel(300 + 32, 300 - 32), kGreen, 2);
    EXPECT_RGB(pixel(300 - 32, 300 - 32), kWhite, 2);
    EXPECT_RGB(pixel(300 + 70, 300), kBlack, 2);
}

TEST_F(SpriteTest, LocalZOrderDecidesWhatIsOnTop) {
    // Red covers x from 368 to 432 and green from 388 to 452. The sample at 410 lies in both, so
    // its colour tells which one was drawn last.
    Sprite* red = add("red.png", Vec2(400, 400));
    Sprite* green = add("green.png", Vec2(420, 400));
    renderFrame();
    EXPECT_RGB(pixel(410, 400), kGreen, 2) << "later sibling draws on top";
    red->setLocalZOrder(1);
    renderFrame();
    EXPECT_RGB(pixel(410, 400), kRed, 2);
    // Red keeps its higher local z of 1 here, so green can come back on top through the global
    // value alone.
    green->setGlobalZOrder(5);
    renderFrame();
    EXPECT_RGB(pixel(410, 400), kGreen, 2) << "global z wins over local z";
}

TEST_F(SpriteTest, FlipsSwapTextureCoordinatesOnly) {
    struct Case {
        bool x, y;
        Color4B topLeft, bottomRight;
    } cases[] = {
        {false, false, kRed, kWhite},
        {true, false, kGreen, kBlue},
        {false, true, kBlue, kGreen},
        {true, true, kWhite, kRed},
    };
    Sprite* s = add("quad.png", Vec2(500, 300), Vec2(0, 0));
    // One sprite goes through all the cases, so the step from the second to the third also checks
    // that a flip can be switched off again.
    for (const Case& c : cases) {
        s->setFlippedX(c.x);
        s->setFlippedY(c.y);
        EXPECT_EQ(s->getContentSize(), Size(64, 64));
        EXPECT_EQ(s->getBoundingBox(), Rect(500, 300, 64, 64)) << "geometry unchanged";
        renderFrame();
        // The sprite covers 500..564 by 300..364, so this is the centre of its top left quadrant
        // and (548, 316) the centre of the bottom right one. Two opposite corners are enough to
        // tell the four flip states apart.
        EXPECT_RGB(pixel(516, 348), c.topLeft, 2) << c.x << c.y;
        EXPECT_RGB(pixel(548, 316), c.bottomRight, 2) << c.x << c.y;
    }
}

TEST_F(SpriteTest, FlipActionsActThroughTheFlipInterface) {
    Sprite* s = add("quad.png", Vec2(500, 300), Vec2(0, 0));
    s->runAction(FlipX::create(true));
    // The pixel below is read without a renderFrame(), so the test relies on step() both to run
    // the action and to draw the result.
    step(2);
    EXPECT_TRUE(s->isFlippedX());
    EXPECT_RGB(pixel(516, 348), kGreen, 2);
    // The horizontal flip stays on, so the two together bring the bottom right quadrant, white, to
    // the top left.
    s->runAction(FlipY::create(true));
    step(2);
    EXPECT_TRUE(s->isFlippedY());
    EXPECT_RGB(pixel(516, 348), kWhite, 2);
}

TEST_F(SpriteTest, ColourAndOpacityTintThePicture) {
    Sprite* s = add("white.png", Vec2(300, 300));
    s->setColor(Color3B(255, 0, 0));
    renderFrame();
    EXPECT_RGB(pixel(300, 300), kRed, 2);
    s->setColor(Color3B(0, 128, 255));
    // The expected values come from multiplying by 128/255: blue 255 becomes 128 and green 128
    // becomes about 64. The tolerance of 3 leaves room for rounding in the two multiplications.
    s->setOpacity(128);
    renderFrame();
    // Over black: colour x opacity.
    EXPECT_RGB(pixel(300, 300), Color4B(0, 64, 128, 255), 3);
    s->setOpacity(0);
    renderFrame();
    EXPECT_RGB(pixel(300, 300), kBlack, 1);
}

TEST_F(SpriteTest, OpacityCascadesFromAParentThatCascades) {
    Node* parent = Node::create();
    parent->setCascadeOpacityEnabled(true);
    scene()->addChild(parent);
    Sprite* s = Sprite::create(path("white.png"));
    s->setPosition(Vec2(300, 300));
    parent->addChild(s);
    // The sprite is already a child when the opacity changes, so the new value has to travel down
    // to it. Its own opacity is never set; white at 128/255 over black gives 128 in the three
    // channels.
    parent->setOpacity(128);
    renderFrame();
    EXPECT_RGB(pixel(300, 300), Color4B(128, 128, 128, 255), 3);
}

TEST_F(SpriteTest, PremultipliedPicturesBlendWithOneOneMinusSrcAlpha) {
    // The backdrop is green because over black the destination factor would multiply zero, and a
    // wrong factor there would go unnoticed.
    scene()->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));
    Sprite* s = add("halfred.png", Vec2(300, 300));
    ASSERT_TRUE(s->getTexture()->hasPremultipliedAlpha());
    EXPECT_EQ(s->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    // Compares the raw factors too, 1 for the source and 771 for one minus source alpha, so a
    // changed constant cannot slip through the comparison above.
    EXPECT_EQ(s->getBlendFunc(), (BlendFunc{1, 771}));
    // With a source factor of 1 the alpha no longer dims the colour when blending, so the opacity
    // has to be multiplied into the RGB of the vertices as well.
    EXPECT_TRUE(s->isOpacityModifyRGB());
    renderFrame();
    // Half red over green.
    EXPECT_RGB(pixel(300, 300), Color4B(128, 127, 0, 255), 3);
    // Half opacity on top: red x 0.25 over green x 0.75 (premultiplied vertex colour).
    s->setOpacity(128);
    renderFrame();
    EXPECT_RGB(pixel(300, 300), Color4B(64, 191, 0, 255), 4);
}

TEST_F(SpriteTest, StraightTexturesUseNonPremultipliedBlending) {
    scene()->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));
    std::vector<unsigned char> px(16 * 16 * 4);
    // The vector starts out zeroed, so writing red and alpha is enough to make every pixel (255,
    // 0, 0, 128), with the red not multiplied by its alpha.
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 255;
        px[i + 3] = 128;
    }
    auto* tex = new Texture2D();
    ASSERT_TRUE(tex->initWithData(px.data(), px.size(), Texture2D::PixelFormat::RGBA8888, 16, 16, Size(16, 16)));
    Sprite* s = Sprite::createWithTexture(tex);
    // Gives up the reference that came with new. This has to wait until the sprite exists, since
    // the sprite then keeps the texture alive for the checks on tex below.
    tex->release();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(tex->hasPremultipliedAlpha());
    EXPECT_EQ(s->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(s->isOpacityModifyRGB());
    s->setPosition(Vec2(300, 300));
    scene()->addChild(s);
    renderFrame();
    // Here the blend stage does the multiplication by alpha, so the result equals that of the
    // premultiplied half red picture over the same green.
    EXPECT_RGB(pixel(300, 300), Color4B(128, 127, 0, 255), 3);
}

TEST_F(SpriteTest, CustomBlendFunctionIsUsed) {
    scene()->addChild(LayerColor::create(Color4B(0, 128, 0, 255)));
    Sprite* s = add("red.png", Vec2(300, 300));
    // The picture is opaque, so normal blending would replace the green with 0. Adding keeps it:
    // 255 + 0 for red and 0 + 128 for green.
    s->setBlendFunc(BlendFunc::ADDITIVE);
    renderFrame();
    EXPECT_RGB(pixel(300, 300), Color4B(255, 128, 0, 255), 2);
}

// A subclass that paints its quad's corners itself.
class CornerSprite : public Sprite {
  public:
    // Builds in two steps so that a failed load can be reported as null. The object is deleted
    // directly on failure because it is not yet in the autorelease pool; on success the caller
    // does not own the result and has to add or retain it.
    static CornerSprite* create(const std::string& file) {
        auto* s = new CornerSprite();
        if (!s->initWithFile(file)) {
            delete s;
            return nullptr;
        }
        s->autorelease();
        return s;
    }
    void paint(const Color4B& c) {
        // A reference to the sprite's own quad, so the writes below change it in place. The
        // texture coordinates stay as they are, which squeezes the whole picture into the narrower
        // shape.
        V3F_C4B_T2F_Quad& q = getQuad();
        q.tl.colors = q.tr.colors = q.bl.colors = q.br.colors = c;
        // Shrink the quad to its left half.
        q.tr.vertices.x = q.tl.vertices.x + 32;
        q.br.vertices.x = q.bl.vertices.x + 32;
        // The writes above bypass the setters, so the sprite has to be told that its quad has
        // changed.
        setQuadDirty();
    }
    int draws = 0;
    void draw(Renderer* r, const Mat4& t, uint32_t f) override {
        ++draws;
        // The base call does the drawing; without it the counter would rise but the sprite would
        // not appear.
        Sprite::draw(r, t, f);
    }
};

TEST_F(SpriteTest, SubclassEditsTheQuadAndOverridesDraw) {
    CornerSprite* s = CornerSprite::create(path("white.png"));
    ASSERT_NE(s, nullptr);
    s->setAnchorPoint(Vec2::ZERO);
    s->setPosition(Vec2(300, 300));
    scene()->addChild(s);
    s->paint(Color4B(0, 0, 255, 255));
    EXPECT_TRUE(s->isQuadDirty());
    renderFrame();
    // A lower bound, so the test does not depend on how often one frame visits the node.
    EXPECT_GE(s->draws, 1);
    // The sprite starts at x = 300 and the edited quad ends at 332, so 310 is inside it and 350
    // lies in the part that was cut away.
    EXPECT_RGB(pixel(310, 330), kBlue, 2);
    EXPECT_RGB(pixel(350, 330), kBlack, 2) << "right half cut off by the edited quad";
    // A colour setter recomputes the colours (not the edited geometry).
    s->setColor(Color3B(255, 0, 0));
    renderFrame();
    EXPECT_RGB(pixel(310, 330), kRed, 2);
}

TEST_F(SpriteTest, TextureRectShowsPartOfThePicture) {
    // Texture rectangles count y down from the top of the picture, unlike positions in the scene,
    // so y = 0 selects the upper row.
    Sprite* s = Sprite::create(path("quad.png"), Rect(32, 0, 32, 32));  // the green quadrant
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(32, 32));
    s->setPosition(Vec2(300, 300));
    scene()->addChild(s);
    renderFrame();
    EXPECT_RGB(pixel(300, 300), kGreen, 2);
    // The size stays 32 x 32, so the sprite does not move and the same pixel can be sampled again.
    s->setTextureRect(Rect(0, 32, 32, 32));  // blue
    renderFrame();
    EXPECT_RGB(pixel(300, 300), kBlue, 2);
}

TEST_F(SpriteTest, ConsecutiveSpritesOfOneTextureBatchIntoOneDraw) {
    // The draws of one frame by itself (a frame like the last one keeps its pixels and draws nothing).
    renderer()->setFrameReuseEnabled(false);
    // The sprites are 20 apart and 64 wide, so neighbours overlap. They share texture, blending
    // and program and follow one another in drawing order, which lets all fifty go into one draw.
    for (int i = 0; i < 50; ++i) add("white.png", Vec2(10.0f + i * 20, 100));
    renderFrame();
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
    // A different texture in between breaks the batch; an own program state breaks it too.
    add("red.png", Vec2(600, 600));
    add("white.png", Vec2(700, 600));
    renderFrame();
    // The fifty white ones, the red one and the last white one. That last one cannot join the
    // first batch, because red comes between them in drawing order.
    EXPECT_EQ(renderer()->getDrawnBatches(), 3u);
    Sprite* own = add("white.png", Vec2(800, 600));
    own->setProgramState(ProgramState::create(ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE_COLOR)));
    renderFrame();
    // The new sprite has the same texture as the one before it, so the fourth batch comes from the
    // program state alone.
    EXPECT_EQ(renderer()->getDrawnBatches(), 4u);
    EXPECT_RGB(pixel(800, 600), kWhite, 2);
}

TEST_F(SpriteTest, ContentScaleFactorTurnsPixelsIntoPoints) {
    // Has to come before the sprites are created, since their sizes in points are worked out from
    // the pixels with this factor: 64 / 2 = 32.
    runner()->setContentScaleFactor(2);
    ASSERT_TRUE(writePng(path("quad2.png"), 64, 64, quadrants(64, 64)));
    Sprite* s = Sprite::create(path("quad2.png"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(32, 32));
    // The rectangle is doubled to (32, 0, 32, 32) in pixels. Taken as pixels it would lie in the
    // red quadrant.
    Sprite* part = Sprite::create(path("quad2.png"), Rect(16, 0, 16, 16));  // points: the green quadrant
    ASSERT_NE(part, nullptr);
    s->setAnchorPoint(Vec2::ZERO);
    s->setPosition(Vec2(300, 300));
    // Brings the 32 points back to 64 on screen, so the samples at 16 and 48 from the corner hit
    // the middle of quadrants.
    s->setScale(2);
    part->setPosition(Vec2(500, 300));
    scene()->addChild(s);
    scene()->addChild(part);
    renderFrame();
    // Put back after the frame is drawn, so that the factor is still 2 during rendering.
    runner()->setContentScaleFactor(1);
    EXPECT_RGB(pixel(316, 348), kRed, 2);
    EXPECT_RGB(pixel(348, 316), kWhite, 2);
    EXPECT_RGB(pixel(500, 300), kGreen, 2);
}

TEST_F(SpriteTest, EmptySpritesDrawNothing) {
    Sprite* s = Sprite::create();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTexture(), nullptr);
    EXPECT_EQ(s->getContentSize(), Size::ZERO);
    scene()->addChild(s);
    renderFrame();
    // This sprite is the sole child the test adds, so zero batches means that it was left out of
    // drawing altogether.
    EXPECT_EQ(renderer()->getDrawnBatches(), 0u);
    s->setTexture(path("white.png"));
    EXPECT_EQ(s->getContentSize(), Size(64, 64)) << "an empty sprite takes the whole texture";
}

TEST_F(SpriteTest, FactoriesRefuseWhatTheyCannotLoad) {
    // Has to exist before the failing calls, because it is asked afterwards for what they logged.
    LogCapture log;
    EXPECT_EQ(Sprite::create(path("missing.png")), nullptr);
    EXPECT_TRUE(log.contains("missing.png"));
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("no-such-frame"), nullptr);
    // Unlike create(), this variant answers a missing file with a usable sprite without a texture,
    // so its caller need not handle null.
    Sprite* empty = Sprite::createOrEmpty(path("missing.png"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getTexture(), nullptr);
    // Not a picture at all.
    ASSERT_TRUE(writeText(path("junk.png"), "not a png"));
    // The file exists this time, so the failure comes from decoding and not from the lookup that
    // fails for missing.png.
    EXPECT_EQ(Sprite::create(path("junk.png")), nullptr);
}

TEST_F(SpriteTest, SpriteFrameRoundTrip) {
    Sprite* s = add("quad.png", Vec2(300, 300));
    // No frame was ever set on this sprite, so the call has to supply one that describes the whole
    // texture.
    SpriteFrame* f = s->getSpriteFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getRect(), Rect(0, 0, 64, 64));
    EXPECT_TRUE(s->isFrameDisplayed(f));
    SpriteFrame* part = SpriteFrame::createWithTexture(s->getTexture(), Rect(0, 0, 32, 32));
    // The texture is the same and just the rectangle differs, so the comparison has to include the
    // rectangle.
    EXPECT_FALSE(s->isFrameDisplayed(part));
    s->setSpriteFrame(part);
    EXPECT_TRUE(s->isFrameDisplayed(part));
    EXPECT_EQ(s->getSpriteFrame(), part);
    renderFrame();
    // The sprite now shows a 32 x 32 red block centred on this point. Before the change the four
    // colours met here.
    EXPECT_RGB(pixel(300, 300), kRed, 2);
}

}  // namespace
