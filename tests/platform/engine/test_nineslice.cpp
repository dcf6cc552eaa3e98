// Nine-slice sprites: corners keep their size, edges and centre stretch, borders shrink in
// proportion when the size is smaller than they are; fractional and zero insets; colour and
// opacity on all parts; rotated sheet frames.

#include <gtest/gtest.h>

#include "engine/NineSliceSprite.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "support_sprites.h"

using namespace engine;
using namespace spritetest;

namespace {

// 30 x 30: 10-pixel corners red (the top-left one white), edges green, centre blue.
Color4B ninePixel(int x, int y) {
    // Each axis is cut into bands 0, 1 and 2 at 10 and 20, with y counted from the top of the
    // picture. Pixel (15, 5) is in column 1 and row 0, so it belongs to an edge and is green.
    const int cx = x < 10 ? 0 : (x < 20 ? 1 : 2);
    const int cy = y < 10 ? 0 : (y < 20 ? 1 : 2);
    // The centre has to be tested first, because it also satisfies the edge test on the next line.
    if (cx == 1 && cy == 1) return kBlue;
    if (cx == 1 || cy == 1) return kGreen;
    if (cx == 0 && cy == 0) return kWhite;
    return kRed;
}

// Supplies the test picture and the placing and sampling shared by the tests. add() puts a
// sprite's lower-left corner at (300, 300), and expectStretched() relies on that position and on a
// size of 200 x 100.
class NineSliceTest : public SpritesRenderTest {
  protected:
    void SetUp() override {
        SpritesRenderTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(writePng(path("nine.png"), 30, 30, ninePixel));
    }
    NineSliceSprite* add(NineSliceSprite* s, const Size& size) {
        EXPECT_NE(s, nullptr);
        // The expectation above records a failure but does not stop, so a null sprite has to leave
        // here before it is used. Callers that go on to use the result check it again.
        if (!s) return nullptr;
        s->setAnchorPoint(Vec2::ZERO);
        s->setPosition(Vec2(300, 300));
        s->setPreferredSize(size);
        scene()->addChild(s);
        return s;
    }
    // Expected colours at the nine parts' centres of a 200 x 100 sprite at (300, 300).
    void expectStretched(const char* what) {
        // The frame's y runs upward, so 395 lies near the top of the sprite and 305 near its
        // bottom.
        EXPECT_RGB(pixel(305, 395), kWhite, 2) << what;  // top-left corner
        EXPECT_RGB(pixel(495, 395), kRed, 2) << what;
        EXPECT_RGB(pixel(305, 305), kRed, 2) << what;
        EXPECT_RGB(pixel(495, 305), kRed, 2) << what;
        EXPECT_RGB(pixel(400, 305), kGreen, 2) << what;  // bottom edge
        EXPECT_RGB(pixel(400, 395), kGreen, 2) << what;
        EXPECT_RGB(pixel(305, 350), kGreen, 2) << what;  // left edge
        EXPECT_RGB(pixel(495, 350), kGreen, 2) << what;
        EXPECT_RGB(pixel(400, 350), kBlue, 2) << what;
        // Corners keep their 10 points (edges sampled past the half texel that filtering blends).
        EXPECT_RGB(pixel(308, 392), kWhite, 2) << what;
        // Across, 10 texels spread over 180 points, so half a texel blends up to 310 + 9 = 319 and
        // 322 is pure green. Downward it is 80 points, and the blend ends at 390 - 4 = 386.
        EXPECT_RGB(pixel(322, 395), kGreen, 2) << what;
        EXPECT_RGB(pixel(305, 380), kGreen, 2) << what;
        // Just beyond the right edge at 500, so the clear colour shows.
        EXPECT_RGB(pixel(502, 350), kBlack, 2) << what;
    }
};

TEST_F(NineSliceTest, CornersKeepTheirSizeWhileTheRestStretches) {
    // The inset rectangle gives the left and top borders and then the size of the middle part, so
    // the right border is 30 - 10 - 10 = 10. At 200 x 100 the middle grows to 180 x 80.
    NineSliceSprite* s = add(NineSliceSprite::create(path("nine.png"), Rect::ZERO, Rect(10, 10, 10, 10)), Size(200, 100));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getOriginalSize(), Size(30, 30));
    EXPECT_EQ(s->getContentSize(), Size(200, 100));
    renderFrame();
    expectStretched("insets 10");
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u) << "nine parts in one draw";
}

TEST_F(NineSliceTest, ZeroInsetsMeanTheMiddleThird) {
    // A third of 30 is 10, so this must look the same as explicit insets of 10.
    add(NineSliceSprite::create(path("nine.png")), Size(200, 100));
    renderFrame();
    expectStretched("zero insets");
}

TEST_F(NineSliceTest, BordersShrinkInProportionWhenTooSmall) {
    struct Case {
        Rect insets;
        Size size;
        float xs[4], ys[4];  // output splits, left to right and bottom to top
    } cases[] = {
        {Rect(10, 10, 10, 10), Size(10, 10), {0, 5, 5, 10}, {0, 5, 5, 10}},
        {Rect(10, 10, 10, 10), Size(100, 12), {0, 10, 90, 100}, {0, 6, 6, 12}},
        // left 5, right 10 (30 - 5 - 15); top 5, bottom 10
        {Rect(5, 5, 15, 15), Size(9, 60), {0, 3, 3, 9}, {0, 10, 55, 60}},
        // fractional insets: left 9, right 16.5, top 9, bottom 18.5
        {Rect(9, 9, 4.5f, 2.5f), Size(100, 100), {0, 9, 83.5f, 100}, {0, 18.5f, 91, 100}},
    };
    for (const Case& c : cases) {
        NineSliceSprite* s = NineSliceSprite::create(path("nine.png"), c.insets);
        ASSERT_NE(s, nullptr);
        s->setPreferredSize(c.size);
        // The quads are stored row by row from the bottom, three to a row, so q[col] walks the
        // bottom row and q[row * 3] the left column. They can be read without adding the sprite to
        // a scene.
        const V3F_C4B_T2F_Quad* q = s->getQuads();
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR(q[col].bl.vertices.x, c.xs[col], 1e-4f) << c.insets.origin.x << " col " << col;
            // A part's right edge and the next part's left edge are checked against the same
            // split, so there can be no gap or overlap between them.
            EXPECT_NEAR(q[col].br.vertices.x, c.xs[col + 1], 1e-4f) << c.insets.origin.x << " col " << col;
        }
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(q[row * 3].bl.vertices.y, c.ys[row], 1e-4f) << c.insets.origin.x << " row " << row;
            EXPECT_NEAR(q[row * 3].tl.vertices.y, c.ys[row + 1], 1e-4f) << c.insets.origin.x << " row " << row;
        }
    }
    // Rendered: a 20 x 20 sprite of 10-point borders is four corners only.
    add(NineSliceSprite::create(path("nine.png"), Rect(10, 10, 10, 10)), Size(10, 10));
    renderFrame();
    // With the split at 305, (302, 307) lies in the top-left corner and (307, 302) in the
    // bottom-right one. At 312 the sprite has already ended.
    EXPECT_RGB(pixel(302, 307), kWhite, 2);
    EXPECT_RGB(pixel(307, 302), kRed, 2);
    EXPECT_RGB(pixel(312, 305), kBlack, 2);
}

TEST_F(NineSliceTest, ColourAndOpacityApplyToAllParts) {
    NineSliceSprite* s = add(NineSliceSprite::create(path("nine.png")), Size(200, 100));
    s->setOpacity(128);
    renderFrame();
    // Over black, half opacity scales each part's colour to 255 * 128 / 255 = 128. A corner, the
    // centre and an edge are sampled.
    EXPECT_RGB(pixel(305, 305), Color4B(128, 0, 0, 255), 3);
    EXPECT_RGB(pixel(400, 350), Color4B(0, 0, 128, 255), 3);
    EXPECT_RGB(pixel(400, 305), Color4B(0, 128, 0, 255), 3);
    // Full opacity is restored so that the tint below is measured undimmed.
    s->setOpacity(255);
    // The tint multiplies the picture: white becomes magenta, green loses its only channel and
    // turns black, and blue is unchanged.
    s->setColor(Color3B(255, 0, 255));
    renderFrame();
    EXPECT_RGB(pixel(305, 395), Color4B(255, 0, 255, 255), 3);
    EXPECT_RGB(pixel(400, 305), kBlack, 3);
    EXPECT_RGB(pixel(400, 350), kBlue, 3);
}

TEST_F(NineSliceTest, AnchorAndRotationWorkAsOnAnyNode) {
    NineSliceSprite* s = add(NineSliceSprite::create(path("nine.png")), Size(200, 100));
    s->setAnchorPoint(Vec2(0.5f, 0.5f));
    // Anchored at its middle, the sprite covers the same 200 x 100 area as before, so the half
    // turn just swaps opposite corners: (305, 395) goes to (495, 305).
    s->setPosition(Vec2(400, 350));
    s->setRotation(180);
    renderFrame();
    EXPECT_RGB(pixel(495, 305), kWhite, 2) << "the white corner turned to the bottom right";
    EXPECT_RGB(pixel(400, 350), kBlue, 2);
}

TEST_F(NineSliceTest, RotatedSheetFrameWorks) {
    // The 30 x 30 picture stored turned 90 degrees clockwise at (2, 2) of a 64 x 64 sheet.
    ASSERT_TRUE(writePng(path("nsheet.png"), 64, 64, [](int x, int y) {
        if (x < 2 || y < 2 || x >= 32 || y >= 32) return Color4B(0, 0, 0, 0);
        const int sx = x - 2, sy = y - 2;
        // Undoes the clockwise turn to find the source pixel. The stored picture's top-right pixel
        // (29, 0) maps to (0, 0), the white corner.
        return ninePixel(sy, 29 - sx);
    }));
    ASSERT_TRUE(writeText(path("nsheet.plist"),
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>"
                          "<key>nine</key><dict><key>frame</key><string>{{2,2},{30,30}}</string>"
                          "<key>offset</key><string>{0,0}</string><key>rotated</key><true/>"
                          "<key>sourceSize</key><string>{30,30}</string></dict></dict>"
                          "<key>metadata</key><dict><key>format</key><integer>2</integer>"
                          "<key>textureFileName</key><string>nsheet.png</string></dict></dict></plist>"));
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path("nsheet.plist")));
    // The expectations are those of the upright picture, so the sprite has to turn the parts back
    // and stretch them along the right axes.
    add(NineSliceSprite::createWithSpriteFrameName("nine", Rect(10, 10, 10, 10)), Size(200, 100));
    renderFrame();
    expectStretched("rotated frame");
}

TEST_F(NineSliceTest, ResizableCopySharesTheTexture) {
    NineSliceSprite* s = add(NineSliceSprite::create(path("nine.png")), Size(200, 100));
    // The copy takes over the texture and the current size of 200 x 100, and only the insets
    // differ.
    NineSliceSprite* copy = s->resizableSpriteWithCapInsets(Rect(5, 5, 20, 20));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSpriteFrame()->getTexture(), s->getSpriteFrame()->getTexture());
    EXPECT_EQ(copy->getContentSize(), Size(200, 100));
    EXPECT_EQ(copy->getCapInsets(), Rect(5, 5, 20, 20));
}

TEST_F(NineSliceTest, FactoriesRefuseWhatIsMissing) {
    EXPECT_EQ(NineSliceSprite::create(path("missing.png")), nullptr);
    EXPECT_EQ(NineSliceSprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(NineSliceSprite::createWithSpriteFrameName("nothing"), nullptr);
    // Without a picture the factory still returns a usable sprite, which adds no batch to the
    // frame when rendered.
    NineSliceSprite* empty = NineSliceSprite::create();
    ASSERT_NE(empty, nullptr);
    scene()->addChild(empty);
    renderFrame();
    EXPECT_EQ(renderer()->getDrawnBatches(), 0u);
}

}  // namespace
