// The library's nine-slice sprite: parts drawn around fixed corners (read back from GL), a frame
// turned in its atlas drawn like the upright picture, the layout of the parts for a size, the
// inset setters, and colour and opacity reaching every part.

#include <functional>

#include "engine/Sprite.h"
#include "engine/SpriteBatchNode.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "ui/CScale9Sprite.h"
#include "widgets_fixture.h"

using namespace engine;

namespace {

// A 30 x 24 picture of nine blocks, 10 x 8 each; block (column, row) from the top left.
constexpr int kW = 30, kH = 24;
// Red tells the column (30, 130, 230) and green the row in the same steps, with blue set in the
// centre alone. Block (2, 1) is (230, 130, 0), so one pixel is enough to name its block.
Color4B block(int col, int row) {
    return Color4B(uint8_t(30 + 100 * col), uint8_t(30 + 100 * row), uint8_t(col == 1 && row == 1 ? 250 : 0), 255);
}
// Integer division finds the block: pixel (12, 17) gives column 1, row 2. Valid for x below 30 and
// y below 24.
Color4B picture(int x, int y) { return block(x / 10, y / 8); }

// Fills a tightly packed RGBA buffer row by row from the top, calling `at` once per pixel. A
// failed ASSERT in here leaves this function only, so the caller carries on.
void writePicture(const std::string& path, int w, int h, const std::function<Color4B(int, int)>& at) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Color4B c = at(x, y);
            unsigned char* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    // RefPtr takes its own reference. Releasing the one from `new` makes it the sole owner, so the
    // image is freed even when an ASSERT below returns early.
    RefPtr<Image> image(new Image());
    image->release();
    ASSERT_TRUE(image->initWithRawData(px.data(), px.size(), w, h, true));
    ASSERT_TRUE(image->saveToFile(path));
}

class Scale9Test : public widgettest::WidgetFixture {
  protected:
    void writeAssets(const std::string& r) override {
        // The directory has to exist before the pictures and the plist are written into it.
        std::filesystem::create_directories(r + "s9");
        writePicture(r + "s9/grid.png", kW, kH, picture);
        // A sheet holding the picture upright at x 0 and turned 90 degrees clockwise at x 30: the
        // picture's top-left corner is the turned region's top right.
        writePicture(r + "s9/sheet.png", kW + kH, kW, [](int x, int y) {
            // The turned copy is 24 wide and 30 tall, so the sheet is 54 x 30 and the upright copy
            // leaves six transparent rows beneath it.
            if (x < kW) return y < kH ? picture(x, y) : Color4B(0, 0, 0, 0);
            // Undoes the turn. Sheet pixel (53, 0) has rx 23 and ry 0 and reads picture (0, 0),
            // the top left; sheet pixel (30, 0) reads picture (0, 23), the bottom left.
            const int rx = x - kW, ry = y;
            return picture(ry, kH - 1 - rx);
        });
        // Builds one plist entry. The rect gives the size before turning, {30,24}, even for the
        // rotated frame that covers 24 x 30 in the sheet. A zero offset and an equal source size
        // mean that nothing was trimmed.
        auto frame = [](const char* name, const char* rect, bool rotated) {
            return std::string("<key>") + name + "</key><dict><key>frame</key><string>" + rect +
                   "</string><key>offset</key><string>{0,0}</string><key>rotated</key>" +
                   (rotated ? "<true/>" : "<false/>") + "<key>sourceSize</key><string>{30,24}</string></dict>";
        };
        widgettest::writeText(r + "s9/sheet.plist",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key>"
                              "<dict>" +
                                  frame("upright.png", "{{0,0},{30,24}}", false) +
                                  frame("turned.png", "{{30,0},{30,24}}", true) +
                                  "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                                  "<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>\n");
    }
    // The frame's pixel at a design point (one pixel per point), origin bottom left.
    Color4B pixelAt(float x, float y) {
        Image* image = driver->view()->readPixels(Rect(x, y, 1, 1));
        // Transparent black cannot match a block, because near() wants equal alpha and the blocks
        // are opaque. A failed read therefore shows up as a mismatch.
        if (!image) return Color4B(0, 0, 0, 0);
        const unsigned char* d = image->getData();
        // The colour is copied out before the release, as `d` points into the image's own memory.
        Color4B c(d[0], d[1], d[2], d[3]);
        image->release();
        return c;
    }
    // Adds `s` with its lower-left corner at `origin`, at `size`.
    void place(vq::CScale9Sprite* s, const Vec2& origin, const Size& size) {
        // The default anchor is the middle; zero makes the position mean the lower-left corner.
        s->setAnchorPoint(Vec2::ZERO);
        s->setPosition(origin);
        s->setPreferredSize(size);
        scene->addChild(s);
    }
    // Colour may be off by 3 to allow for filtering and rounding, far less than the 100 between
    // blocks. The bytes are promoted to int before subtracting, so a negative difference does not
    // wrap.
    static bool near(const Color4B& a, const Color4B& b) {
        return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3 && a.a == b.a;
    }
};

std::string str(const Color4B& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

TEST_F(Scale9Test, CornersKeepTheirSizeWhileEdgesAndCentreStretch) {
    vq::CScale9Sprite* s = vq::CScale9Sprite::create("s9/grid.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getOriginalSize(), Size(kW, kH));
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    place(s, Vec2(200, 200), Size(150, 96));
    driver->step();
    // Zero insets: corners 10 x 8, the rest stretched over 130 x 80. Points from the lower left.
    // Zero insets: corners 10 x 8, the middle stretched over 130 x 80. Points from the lower left,
    // away from the part edges, where linear filtering mixes neighbouring blocks.
    struct Case {
        // Offsets count from the lower left but rows from the top, so a small y expects row 2. For
        // (145, 82), x is past 140, giving column 2, and y lies between 8 and 88, giving row 1.
        float x, y;
        int col, row;
    } cases[] = {
        {2, 2, 0, 2},   {8, 6, 0, 2},     {30, 2, 1, 2},   {120, 2, 1, 2},  {145, 2, 2, 2},   {148, 94, 2, 0},
        {2, 94, 0, 0},  {75, 94, 1, 0},   {75, 48, 1, 1},  {30, 48, 1, 1},  {125, 48, 1, 1},  {75, 20, 1, 1},
        {75, 5, 1, 2},  {2, 48, 0, 1},    {148, 48, 2, 1}, {148, 20, 2, 1}, {145, 82, 2, 1},  {145, 91, 2, 0},
    };
    for (const Case& c : cases) {
        const Color4B got = pixelAt(200 + c.x, 200 + c.y);
        EXPECT_TRUE(near(got, block(c.col, c.row)))
            << "at (" << c.x << ", " << c.y << ") got " << str(got) << " want block " << c.col << "," << c.row;
    }
}

TEST_F(Scale9Test, AFrameTurnedInItsAtlasDrawsLikeTheUprightPicture) {
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("s9/sheet.plist"));
    // Insets that differ on every side, so a turned cut shows.
    const Rect insets(4, 2, 14, 16);
    // The inset rect is the stretchable middle measured from the top left. In a 30 x 24 picture it
    // leaves borders of left 4, top 2, right 30 - 4 - 14 = 12 and bottom 24 - 2 - 16 = 6.
    vq::CScale9Sprite* upright = vq::CScale9Sprite::createWithSpriteFrameName("upright.png", insets);
    vq::CScale9Sprite* turned = vq::CScale9Sprite::createWithSpriteFrameName("turned.png", insets);
    ASSERT_TRUE(upright && turned);
    EXPECT_TRUE(turned->isSpriteFrameRotated());
    // The size is reported as the upright picture, not as the 24 x 30 region in the sheet.
    EXPECT_EQ(turned->getOriginalSize(), Size(kW, kH));
    place(upright, Vec2(100, 400), Size(90, 70));
    // Same height and 200 to the right of a 90 wide sprite: both fit in one drawn frame without
    // overlapping.
    place(turned, Vec2(300, 400), Size(90, 70));
    driver->step();
    int differ = 0;
    // Starts at pixel centres and takes every third point, 30 across and 24 up, 720 pairs in all.
    for (float y = 0.5f; y < 70; y += 3) {
        for (float x = 0.5f; x < 90; x += 3) {
            const Color4B a = pixelAt(100 + x, 400 + y), b = pixelAt(300 + x, 400 + y);
            // Mismatches are counted and checked once after the loops, so a wrong cut gives one
            // failure and not hundreds.
            if (!near(a, b)) ++differ;
            // Two empty areas would also agree with each other; full alpha proves that something
            // was drawn here.
            EXPECT_EQ(a.a, 255);
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST_F(Scale9Test, PartsAreLaidOutEdgeToEdgeForTheSize) {
    // The zero first rect takes the whole picture. The insets leave borders of left 5, top 4,
    // right 5 and bottom 8.
    vq::CScale9Sprite* s = vq::CScale9Sprite::create("s9/grid.png", Rect::ZERO, Rect(5, 4, 20, 12));
    ASSERT_NE(s, nullptr);
    // Each round removes the sprite from the scene, which drops the scene's reference. This one
    // keeps it alive for the next round.
    RefPtr<vq::CScale9Sprite> keep(s);
    using P = vq::CScale9Sprite;
    struct Case {
        // Worked for 105 x 48: the centre scales by (105 - 10) / 20 = 4.75 and (48 - 12) / 12 = 3,
        // the right column starts at 105 - 5 = 100 and the top row at 48 - 4 = 44. For 6 x 6 the
        // room left is negative and the scale stops at 0, so the right column sits directly after
        // the left one at 5 and the top row at 8.
        Size size;
        float sx, sy;     // centre scale
        float midX, midY;  // lower-left corner of the centre part
        float rightX, topY;
    } cases[] = {
        {Size(30, 24), 1, 1, 5, 8, 25, 20},
        {Size(105, 48), 4.75f, 3, 5, 8, 100, 44},
        {Size(6, 6), 0, 0, 5, 8, 5, 8},  // smaller than the corners: the middle gets no room
    };
    for (const Case& c : cases) {
        s->setPreferredSize(c.size);
        EXPECT_EQ(s->getPreferredSize(), c.size);
        EXPECT_EQ(s->getContentSize(), c.size);
        scene->addChild(s);
        driver->step();
        // A node has one parent at a time, so it must be detached before the next round adds it
        // again.
        scene->removeChild(s, false);
        const std::string at = std::to_string(c.size.width) + " x " + std::to_string(c.size.height);
        EXPECT_FLOAT_EQ(s->getPart(P::CENTRE)->getScaleX(), c.sx) << at;
        EXPECT_FLOAT_EQ(s->getPart(P::CENTRE)->getScaleY(), c.sy) << at;
        EXPECT_FLOAT_EQ(s->getPart(P::TOP)->getScaleX(), c.sx) << at;
        // An edge stretches along its own direction only: the top keeps its height and the left
        // its width.
        EXPECT_FLOAT_EQ(s->getPart(P::TOP)->getScaleY(), 1) << at;
        EXPECT_FLOAT_EQ(s->getPart(P::LEFT)->getScaleX(), 1) << at;
        EXPECT_FLOAT_EQ(s->getPart(P::LEFT)->getScaleY(), c.sy) << at;
        EXPECT_EQ(s->getPart(P::BOTTOM_LEFT)->getPosition(), Vec2(0, 0)) << at;
        EXPECT_EQ(s->getPart(P::CENTRE)->getPosition(), Vec2(c.midX, c.midY)) << at;
        EXPECT_EQ(s->getPart(P::TOP_RIGHT)->getPosition(), Vec2(c.rightX, c.topY)) << at;
        EXPECT_EQ(s->getPart(P::TOP_LEFT)->getContentSize(), Size(5, 4)) << "corners keep their size";
        EXPECT_EQ(s->getPart(P::BOTTOM_RIGHT)->getContentSize(), Size(5, 8));
    }
    // Still nine after three sizes, so resizing reuses the parts and does not add new ones.
    EXPECT_EQ(s->getBatchNode()->getChildrenCount(), 9u);
}

TEST_F(Scale9Test, InsetSettersCutThePictureAndKeepTheSize) {
    vq::CScale9Sprite* s = vq::CScale9Sprite::create("s9/grid.png");
    ASSERT_NE(s, nullptr);
    s->setPreferredSize(Size(200, 100));
    s->setInsetLeft(6);
    // Setting one side gives a full rect with the other sides at 0: x 6 and width 30 - 6 = 24.
    // With all four set below, it becomes 30 - 6 - 7 = 17 by 24 - 3 - 5 = 16.
    EXPECT_EQ(s->getCapInsets(), Rect(6, 0, kW - 6, kH));
    s->setInsetTop(3);
    s->setInsetRight(7);
    s->setInsetBottom(5);
    EXPECT_EQ(s->getCapInsets(), Rect(6, 3, kW - 13, kH - 8));
    EXPECT_EQ(s->getPart(vq::CScale9Sprite::TOP_LEFT)->getContentSize(), Size(6, 3));
    EXPECT_EQ(s->getPart(vq::CScale9Sprite::BOTTOM_RIGHT)->getContentSize(), Size(7, 5));
    EXPECT_EQ(s->getContentSize(), Size(200, 100)) << "new insets keep the size";
    // The four setters share one signature, which lets the list deduce a single member pointer
    // type. Only the state after the last call is checked.
    for (auto set : {&vq::CScale9Sprite::setInsetLeft, &vq::CScale9Sprite::setInsetTop,
                     &vq::CScale9Sprite::setInsetRight, &vq::CScale9Sprite::setInsetBottom})
        (s->*set)(0);
    EXPECT_EQ(s->getCapInsets(), Rect::ZERO) << "all four at 0: the middle third";
    EXPECT_EQ(s->getPart(vq::CScale9Sprite::TOP_LEFT)->getContentSize(), Size(10, 8));

    // The new sprite shares the texture and the source region but takes its own insets, and it
    // starts at the picture's size, not at the 200 x 100 of the sprite it came from.
    vq::CScale9Sprite* other = s->resizableSpriteWithCapInsets(Rect(1, 1, 28, 22));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getSpriteRect(), s->getSpriteRect());
    EXPECT_EQ(other->getBatchNode()->getTexture(), s->getBatchNode()->getTexture());
    EXPECT_EQ(other->getPart(vq::CScale9Sprite::TOP_LEFT)->getContentSize(), Size(1, 1));
    EXPECT_EQ(other->getContentSize(), Size(kW, kH));
}

TEST_F(Scale9Test, SourcesAndMissingOnes) {
    Texture2D* texture = TextureCache::getInstance()->addImage("s9/grid.png");
    ASSERT_NE(texture, nullptr);
    vq::CScale9Sprite* part = vq::CScale9Sprite::createWithTexture(texture, Rect(10, 8, 20, 16));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getOriginalSize(), Size(20, 16));
    // Without insets a corner is a third of the region, not of the whole texture, and its rect is
    // offset by the region's origin (10, 8).
    EXPECT_EQ(part->getPart(vq::CScale9Sprite::TOP_LEFT)->getTextureRect(), Rect(10, 8, 20.0f / 3, 16.0f / 3));

    vq::CScale9Sprite* empty = vq::CScale9Sprite::create();
    ASSERT_NE(empty, nullptr);
    // A sprite made without a source has no batch node or parts. setTexture supplies them later
    // and takes the whole texture.
    EXPECT_EQ(empty->getBatchNode(), nullptr);
    empty->setPreferredSize(Size(40, 40));  // no parts: nothing to lay out
    empty->setTexture(texture);
    EXPECT_EQ(empty->getOriginalSize(), Size(kW, kH));
    EXPECT_EQ(empty->getCapInsets(), Rect::ZERO);

    // A missing source makes the factories return null, unlike the call without arguments, so
    // callers have to check the result.
    EXPECT_EQ(vq::CScale9Sprite::create("s9/none.png"), nullptr);
    EXPECT_EQ(vq::CScale9Sprite::createWithSpriteFrameName("none.png"), nullptr);
    EXPECT_EQ(vq::CScale9Sprite::createWithSpriteFrame(nullptr), nullptr);
    EXPECT_EQ(vq::CScale9Sprite::createWithTexture(nullptr), nullptr);
}

TEST_F(Scale9Test, ColourAndOpacityReachEveryPart) {
    vq::CScale9Sprite* s = vq::CScale9Sprite::create("s9/grid.png");
    ASSERT_NE(s, nullptr);
    Node* parent = Node::create();
    // Without cascading, the parent's opacity would not reach its children and the displayed
    // values below would stay at 200.
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    parent->addChild(s);
    s->setColor(Color3B(10, 20, 30));
    s->setOpacity(200);
    EXPECT_EQ(s->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(s->getOpacity(), 200);
    EXPECT_TRUE(s->isOpacityModifyRGB()) << "pictures are premultiplied";
    s->setOpacityModifyRGB(false);
    for (int i = 0; i < vq::CScale9Sprite::PART_COUNT; ++i) {
        // The cast walks the parts by number, relying on the enum counting up from 0 to
        // PART_COUNT.
        Sprite* p = s->getPart(vq::CScale9Sprite::Part(i));
        EXPECT_EQ(p->getColor(), Color3B(10, 20, 30)) << i;
        EXPECT_EQ(p->getOpacity(), 200) << i;
        EXPECT_EQ(p->getDisplayedOpacity(), s->getDisplayedOpacity()) << "the parent's fade reaches part " << i;
        EXPECT_FALSE(p->isOpacityModifyRGB()) << i;
    }
    // Own opacity times the parent's: 200 * 128 / 255 is 100.4, cut to 100.
    EXPECT_EQ(s->getDisplayedOpacity(), 100);
    // A new source keeps colour and opacity.
    s->setCapInsets(Rect(2, 2, 26, 20));
    EXPECT_EQ(s->getPart(vq::CScale9Sprite::CENTRE)->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(s->getPart(vq::CScale9Sprite::CENTRE)->getDisplayedOpacity(), 100);
}

}  // namespace
