// TTF labels: layout (wrapping at spaces, hyphens, CJK and inside long words; alignment; line
// height; outline widening; U+FFFD for invalid UTF-8), and ink rendered headless inside the box.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/FontAtlas.h"
#include "engine/HeadlessGLView.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "support_sprites.h"

using namespace engine;
using namespace spritetest;

namespace {

// The path is absolute, so the tests depend on a font installed on the machine and skip themselves
// without it.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool fontPresent() { return FileUtils::getInstance()->isFileExist(kFont); }

// This has to be a macro. GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would carry on.
#define REQUIRE_FONT() \
    if (!fontPresent()) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is not installed"

// Members are destroyed in reverse order, so the pool lets go of its labels while the driver still
// exists. Keep the pool declared after the driver.
class LabelLayout : public ::testing::Test {
  protected:
    // This runs before the members are destroyed, so labels held by the pool may still be alive
    // when the atlas cache is emptied.
    void TearDown() override { FontAtlas::removeAllAtlases(); }
    // Its own runner (geometry-only view), so nothing outlives the test.
    engine::testing::TestDriver driver;
    // Width 0 turns wrapping off, and the height is always left to the text. A null label fails
    // the test here but is still returned, so the table loops assert again before using it.
    Label* make(const std::string& text, float width = 0, float size = 20) {
        Label* l = Label::createWithTTF(text, kFont, size, Size(width, 0));
        EXPECT_NE(l, nullptr);
        return l;
    }
    AutoreleasePoolScope pool;
};

TEST_F(LabelLayout, WrapsAtSpacesHyphensCjkAndInsideLongWords) {
    REQUIRE_FONT();
    // Measures the text unwrapped in the same font and size. Box widths are derived from this, so
    // the cases don't depend on exact glyph widths.
    auto w = [this](const char* t) { return make(t)->getContentSize().width; };
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"one two three", 0, {"one two three"}},  // width 0: no wrapping
        {"one\ntwo", 0, {"one", "two"}},          // explicit breaks
        // the space is dropped at the break
        {"one two three four", std::max(w("one two"), w("three four")) + 1, {"one two", "three four"}},
        // after the hyphen, then at the space
        {"well-known fact", w("known") + 1, {"well-", "known", "fact"}},
        // a word wider than the box breaks between characters
        {"abcdeabcdeabcde", w("abcde") + 0.5f, {"abcde", "abcde", "abcde"}},
        {"a\n\nb", 0, {"a", "", "b"}},
    };
    // The box widths leave little slack. For "one two three four" the box is one unit wider than
    // the wider half, so either pair fits but a third word does not. For "abcde" repeated, half a
    // unit of slack keeps the sixth letter out.
    for (const Case& c : cases) {
        Label* l = make(c.text, c.width);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getLines(), c.lines) << c.text;
        EXPECT_EQ(l->getStringNumLines(), static_cast<int>(c.lines.size())) << c.text;
        if (c.width > 0) {
            // With a box the width is the box's own, even if the longest line is narrower.
            EXPECT_EQ(l->getContentSize().width, c.width) << "the box width";
        }
    }
    // Ideographs break between any two of them (DejaVu draws its fallback box for each).
    Label* one = make("\xe6\xbc\xa2");
    const float ideograph = one->getContentSize().width;
    // Each character is three bytes. A box of 2.5 characters has room for two but not three, so
    // four characters make two lines of two, and no character is cut between its bytes.
    Label* cjk = make("\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97", ideograph * 2.5f);
    EXPECT_EQ(cjk->getLines(), (std::vector<std::string>{"\xe6\xbc\xa2\xe5\xad\x97", "\xe6\xbc\xa2\xe5\xad\x97"}));
}

TEST_F(LabelLayout, ContentSizeFollowsBoxLinesAndOutline) {
    REQUIRE_FONT();
    Label* l = make("Hello\nWorld");
    const float lh = l->getLineHeight();
    // The bounds are loose, 1 to 1.5 times the font size of 20, because the exact height comes
    // from the font.
    EXPECT_GT(lh, 20.0f);
    EXPECT_LT(lh, 30.0f);
    EXPECT_FLOAT_EQ(l->getContentSize().height, 2 * lh);
    const float w = l->getContentSize().width;
    EXPECT_GT(w, 40.0f);
    // A box gives both sizes.
    l->setDimensions(300, 120);
    EXPECT_EQ(l->getContentSize(), Size(300, 120));
    // Line height 1.3 times.
    l->setDimensions(0, 0);
    // The dimensions were just set back to 0, so the size is measured again. With two lines the
    // height becomes 2 x 1.3 times the original line height.
    l->setLineHeight(l->getLineHeight() * 1.3f);
    EXPECT_NEAR(l->getContentSize().height, 2 * lh * 1.3f, 0.01f);
    // An outline widens both by twice its size.
    Label* o = make("Hello\nWorld");
    o->enableOutline(Color4B(1, 101, 124, 255), 6);
    EXPECT_EQ(o->getTTFConfig().outlineSize, 6);
    // The outline of 6 adds 6 on each side, 12 in all. The height grows by 12 once for the whole
    // text, not once per line.
    EXPECT_NEAR(o->getContentSize().width, w + 12, 1.0f);
    EXPECT_NEAR(o->getContentSize().height, 2 * lh + 12, 0.01f);
    o->disableEffect();
    // Removing the effect must give back the original width, so the widening is not left behind.
    EXPECT_NEAR(o->getContentSize().width, w, 0.01f);
}

TEST_F(LabelLayout, KerningTightensPairs) {
    REQUIRE_FONT();
    const float a = make("A", 0, 40)->getContentSize().width;
    const float v = make("V", 0, 40)->getContentSize().width;
    const float av = make("AV", 0, 40)->getContentSize().width;
    // The margin of 1 keeps rounding of the widths from passing as kerning.
    EXPECT_LT(av, a + v - 1) << "DejaVu kerns A and V";
}

TEST_F(LabelLayout, AlignmentPlacesLinesInTheBox) {
    REQUIRE_FONT();
    Label* l = make("Hi");
    // Taken before the box is set, since afterwards the content width is 400 whatever the text.
    const float textW = l->getContentSize().width;
    l->setDimensions(400, 200);
    // Joins the glyph rectangles into one horizontal extent. Without glyphs lo stays at 1e9 and hi
    // at -1e9, which fails the checks below instead of passing unnoticed.
    auto inkX = [l] {
        float lo = 1e9f, hi = -1e9f;
        for (const Rect& r : l->getGlyphRects()) {
            lo = std::min(lo, r.getMinX());
            hi = std::max(hi, r.getMaxX());
        }
        return std::make_pair(lo, hi);
    };
    auto inkY = [l] {
        float lo = 1e9f, hi = -1e9f;
        for (const Rect& r : l->getGlyphRects()) {
            lo = std::min(lo, r.getMinY());
            hi = std::max(hi, r.getMaxY());
        }
        return std::make_pair(lo, hi);
    };
    l->setAlignment(TextHAlignment::LEFT, TextVAlignment::TOP);
    EXPECT_LT(inkX().first, 5.0f);
    // y grows upwards, so top alignment puts the upper edge of the ink within one line height of
    // 200.
    EXPECT_GT(inkY().second, 200 - l->getLineHeight());
    l->setAlignment(TextHAlignment::CENTER, TextVAlignment::CENTER);
    EXPECT_NEAR((inkX().first + inkX().second) / 2, 200, 4.0f);
    // "Hi" has no descenders, so its ink is not centred within its line. Half a line height of
    // tolerance allows for that.
    EXPECT_NEAR((inkY().first + inkY().second) / 2, 100, l->getLineHeight() / 2);
    l->setAlignment(TextHAlignment::RIGHT, TextVAlignment::BOTTOM);
    EXPECT_NEAR(inkX().second, 400, 4.0f);
    // Checks the left edge too, so the text must have moved as a whole and not been stretched to
    // the right side.
    EXPECT_GT(inkX().first, 400 - textW - 4);
    EXPECT_LT(inkY().first, l->getLineHeight());
}

TEST_F(LabelLayout, InvalidUtf8ShowsReplacementCharacters) {
    REQUIRE_FONT();
    // In "a\xff" "b" the literal is split because a hex escape takes every hex digit that follows,
    // and b is one. A bad sequence does not always give one mark per byte: the overlong pair gives
    // two, the three surrogate bytes give one.
    struct Case {
        std::string text;
        std::u32string expect;
    } cases[] = {
        {"ab", U"ab"},
        {"a\xff" "b", U"a\uFFFDb"},
        {"\xc3\xa9", U"\u00e9"},
        {"\xc3", U"\uFFFD"},                  // truncated
        {"\xe2\x82" "x", U"\uFFFDx"},         // truncated three-byte form
        {"\xc0\xaf", U"\uFFFD\uFFFD"},        // overlong
        {"\xed\xa0\x80", U"\uFFFD"},          // surrogate
        {"\xf0\x9f\x98\x80", U"\U0001F600"},  // four bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToUtf32(c.text), c.expect) << c.text;
        Label* l = make(c.text);
        ASSERT_NE(l, nullptr);
        // The length counts code points, not bytes: the four-byte case has length 1.
        EXPECT_EQ(l->getStringLength(), static_cast<int>(c.expect.size())) << c.text;
        // The replacement affects only what is shown; the stored string keeps its original bytes,
        // valid or not.
        EXPECT_EQ(l->getString(), c.text);
    }
}

// The missing file and size 0 are tested before the font check, because neither needs the font to
// be installed.
TEST_F(LabelLayout, FontsThatCannotLoadGiveNull) {
    LogCapture log;
    EXPECT_EQ(Label::createWithTTF("x", "/no/such/font.ttf", 20), nullptr);
    EXPECT_TRUE(log.contains("font.ttf"));
    EXPECT_EQ(Label::createWithTTF("x", kFont, 0), nullptr) << "size 0";
    REQUIRE_FONT();
    Label* l = make("x");
    // A failed change is all or nothing: it returns false and the label keeps its working font.
    EXPECT_FALSE(l->setTTFConfig(TTFConfig("/no/such/font.ttf", 20)));
    EXPECT_EQ(l->getTTFConfig().fontFilePath, kFont) << "unchanged";
}

// The argument is a font name, not a path, and it selects one of two files. Comparing widths shows
// that the bold file is really used for layout and not merely recorded.
TEST_F(LabelLayout, SystemFontPicksTheBoldFaceByName) {
    REQUIRE_FONT();
    Label* regular = Label::createWithSystemFont("Wide", "Arial", 20);
    Label* bold = Label::createWithSystemFont("Wide", "Arial-BoldMT", 20);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(regular->getTTFConfig().fontFilePath, std::string(Label::SYSTEM_FONT_FILE));
    EXPECT_EQ(bold->getTTFConfig().fontFilePath, std::string(Label::SYSTEM_BOLD_FONT_FILE));
    EXPECT_GT(bold->getContentSize().width, regular->getContentSize().width);
    // Atlases are shared per (file, size, outline).
    Label* again = Label::createWithSystemFont("Other", "Arial", 20);
    ASSERT_NE(again, nullptr);
    // Three labels need two atlases, as "again" has the same file, size and outline as "regular".
    // The count covers the whole cache, so atlases left by an earlier test would break it.
    EXPECT_EQ(FontAtlas::getCachedAtlasCount(), 2u);
}

// ---- rendered ---------------------------------------------------------------------------------

class LabelRender : public SpritesRenderTest {};

TEST_F(LabelRender, InkStaysInsideTheLabelBox) {
    REQUIRE_FONT();
    Label* l = Label::createWithTTF("Ag Wy\nqpj", kFont, 40);
    ASSERT_NE(l, nullptr);
    l->setPosition(Vec2(400, 300));
    scene()->addChild(l);
    renderFrame();
    const Rect box = l->getBoundingBox();
    Image* frame = grab();
    ASSERT_NE(frame, nullptr);
    size_t inside = 0, outside = 0;
    const int H = frame->getHeight();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < frame->getWidth(); ++x) {
            Color4B c = gltest::imagePixel(frame, x, y);
            // The text is white on black, so red serves as brightness. Values under 40 are treated
            // as background, which drops the faintest antialiased edges.
            if (c.r < 40) continue;
            // Image rows run downwards and world y upwards, and half a pixel gives the centre.
            // With H = 600, row 0 is at y = 599.5. The box is grown by one unit on each side for
            // edge pixels.
            const Vec2 p(x + 0.5f, H - y - 0.5f);
            (Rect(box.origin.x - 1, box.origin.y - 1, box.size.width + 2, box.size.height + 2).containsPoint(p)
                 ? inside
                 : outside)++;
        }
    // Without this minimum, an empty frame would pass the check that nothing lies outside.
    EXPECT_GT(inside, 500u);
    EXPECT_EQ(outside, 0u);
}

TEST_F(LabelRender, AlignedInkLandsWhereTheAlignmentSays) {
    REQUIRE_FONT();
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        float xFrom, xTo, yFrom, yTo;  // where the ink's centre must be, in the 400 x 200 box
    } cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0, 80, 150, 200},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, 160, 240, 75, 125},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 320, 400, 0, 50},
    };
    for (const Case& c : cases) {
        // The frame is scanned whole, so the previous case's label must go or its ink would shift
        // the centre.
        scene()->removeAllChildren();
        Label* l = Label::createWithTTF("Hi", kFont, 30, Size(400, 200), c.h, c.v);
        ASSERT_NE(l, nullptr);
        l->setAnchorPoint(Vec2::ZERO);
        l->setPosition(Vec2(100, 100));
        scene()->addChild(l);
        renderFrame();
        Image* frame = grab();
        ASSERT_NE(frame, nullptr);
        double sx = 0, sy = 0;
        size_t n = 0;
        const int H = frame->getHeight();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < frame->getWidth(); ++x)
                if (gltest::imagePixel(frame, x, y).r > 128) {
                    // The label's lower left corner is at (100, 100). Subtracting it gives the
                    // ink's centre in box coordinates, which the ranges in the table use.
                    sx += x + 0.5 - 100;
                    sy += H - y - 0.5 - 100;
                    ++n;
                }
        // Rejects a blank frame and also guards the divisions by n below.
        ASSERT_GT(n, 50u);
        EXPECT_GT(sx / n, c.xFrom);
        EXPECT_LT(sx / n, c.xTo);
        EXPECT_GT(sy / n, c.yFrom);
        EXPECT_LT(sy / n, c.yTo);
    }
}

TEST_F(LabelRender, TextColourTintAndOpacity) {
    REQUIRE_FONT();
    // A block glyph fills its cell, so its middle is solid text colour (one block: neighbours overlap).
    Label* l = Label::createWithTTF("\xe2\x96\x88", kFont, 60);
    ASSERT_NE(l, nullptr);
    l->setPosition(Vec2(300, 300));
    l->setTextColor(Color4B(255, 128, 0, 255));
    scene()->addChild(l);
    renderFrame();
    EXPECT_RGB(pixel(300, 300), Color4B(255, 128, 0, 255), 3);
    l->setColor(Color3B(0, 255, 255));  // tint: (255,128,0) x (0,1,1)
    renderFrame();
    EXPECT_RGB(pixel(300, 300), Color4B(0, 128, 0, 255), 3);
    l->setOpacity(128);
    renderFrame();
    // Setting the same opacity again must not fade the label twice. 128 x 128 / 255 is about 64,
    // while applying it twice would give about 32.
    l->setOpacity(128);
    renderFrame();
    EXPECT_RGB(pixel(300, 300), Color4B(0, 64, 0, 255), 3);
}

TEST_F(LabelRender, OutlineDrawsAroundTheFillAndShadowIsOffset) {
    REQUIRE_FONT();
    Label* l = Label::createWithTTF("\xe2\x96\x88", kFont, 60);
    ASSERT_NE(l, nullptr);
    // With the anchor at the lower left, a glyph rectangle can be turned into screen coordinates
    // by adding the position.
    l->setAnchorPoint(Vec2::ZERO);
    l->setPosition(Vec2(300, 300));
    l->setTextColor(Color4B(255, 255, 255, 255));
    l->enableOutline(Color4B(1, 101, 124, 255), 6);
    scene()->addChild(l);
    renderFrame();
    // The block's ink rectangle (fill) and a point just left of it (outline).
    Rect ink = l->getGlyphRects().at(0);
    const Vec2 centre(300 + ink.getMidX(), 300 + ink.getMidY());
    EXPECT_RGB(pixel((int)centre.x, (int)centre.y), kWhite, 3);
    // The rectangle includes the outline, so 3 units in from its left edge is halfway across the
    // outline of 6.
    EXPECT_RGB(pixel((int)(300 + ink.getMinX() + 3), (int)centre.y), Color4B(1, 101, 124, 255), 6);

    Label* s = Label::createWithTTF("\xe2\x96\x88", kFont, 60);
    ASSERT_NE(s, nullptr);
    s->setAnchorPoint(Vec2::ZERO);
    s->setPosition(Vec2(600, 300));
    s->setTextColor(Color4B(255, 0, 0, 255));
    s->enableShadow(Color4B(0, 0, 255, 255), Size(20, -20));
    scene()->addChild(s);
    renderFrame();
    Rect r = s->getGlyphRects().at(0);
    EXPECT_RGB(pixel((int)(600 + r.getMidX()), (int)(300 + r.getMidY())), kRed, 3) << "fill over shadow";
    // The shadow lies 20 to the right and 20 down. A point 10 beyond the fill's lower right corner
    // is therefore outside the fill but well inside the shadow.
    EXPECT_RGB(pixel((int)(600 + r.getMaxX() + 10), (int)(300 + r.getMinY() - 10)), kBlue, 3) << "shadow";
}

TEST_F(LabelRender, UnusedAtlasesArePurgedAndUsedOnesSurviveContextLoss) {
    REQUIRE_FONT();
    // The large size makes the ring of the "o" thick enough to sample, and the different sizes
    // force two atlases.
    Label* kept = Label::createWithTTF("o", kFont, 120);
    Label* dropped = Label::createWithTTF("x", kFont, 17);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    kept->setAnchorPoint(Vec2::ZERO);
    kept->setPosition(Vec2(300, 300));
    scene()->addChild(kept);
    scene()->addChild(dropped);
    renderFrame();
    EXPECT_EQ(FontAtlas::getCachedAtlasCount(), 2u);
    // Once this label is gone nothing uses the size 17 atlas, so the purge may take it. The other
    // must stay because its label is still in the scene.
    dropped->removeFromParent();
    runner()->purgeCachedData();
    EXPECT_EQ(FontAtlas::getCachedAtlasCount(), 1u);

    // The ring of the "o" is ink, its hole is not: a page without its pixels would fill the quad.
    const Rect o = kept->getGlyphRects().at(0);
    // At mid height the ring's left side is upright, so 8% of the width lands inside the stroke.
    // The centre falls in the hole.
    const int ringX = (int)(300 + o.getMinX() + o.size.width * 0.08f), midY = (int)(300 + o.getMidY());
    const int holeX = (int)(300 + o.getMidX());
    auto expectGlyph = [&](const char* when) {
        // The ring is allowed 40 because the sample may touch an antialiased edge; the hole must
        // be nearly pure black.
        EXPECT_RGB(pixel(ringX, midY), kWhite, 40) << when;
        EXPECT_RGB(pixel(holeX, midY), kBlack, 3) << when;
    };
    renderFrame();
    expectGlyph("before");
    auto* headless = dynamic_cast<HeadlessGLView*>(view());
    ASSERT_NE(headless, nullptr);
    // The textures are lost with the old context, so the next frame can be right only if the atlas
    // pixels are uploaded again.
    ASSERT_TRUE(headless->recreateContext());
    renderFrame();
    expectGlyph("after the context was made again");
    // A glyph added after the re-creation shows too.
    kept->setString("oo");
    renderFrame();
    // The label grows to the right from its lower left anchor, so the first "o" stays put and the
    // old sample points still hold.
    expectGlyph("second glyph added");
    const Rect o2 = kept->getGlyphRects().at(1);
    EXPECT_RGB(pixel((int)(300 + o2.getMidX()), midY), kBlack, 3);
    EXPECT_RGB(pixel((int)(300 + o2.getMinX() + o2.size.width * 0.08f), midY), kWhite, 40);
}

TEST_F(LabelRender, LabelsOfOneFontBatch) {
    REQUIRE_FONT();
    for (int i = 0; i < 10; ++i) {
        Label* l = Label::createWithTTF("Label " + std::to_string(i), kFont, 24);
        ASSERT_NE(l, nullptr);
        l->setPosition(Vec2(100, 50.0f + i * 40));
        scene()->addChild(l);
    }
    renderFrame();
    // The ten labels use the same file and size, hence one atlas texture, and must merge into a
    // single draw.
    EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
}

}  // namespace
