// Sprite sheets: formats 1, 2 and 3, trimmed and rotated frames rendered and read back, aliases,
// loading once, removal and re-loading, and malformed sheets.

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Texture2D.h"
#include "support_sprites.h"

using namespace engine;
using namespace spritetest;

namespace {

// The sheet picture, 128 x 64:
//   (0, 0, 32, 32)   solid red                  "red.png"
//   (32, 0, 32, 32)  quadrants                  "quad.png"
//   (64, 0, 16, 32)  quadrants of a 32 x 16 picture stored turned 90 degrees clockwise "rot.png"
//   (96, 0, 16, 16)  solid green, trimmed from 48 x 48 with offset (8, -8)            "trim.png"
Color4B sheetPixel(int x, int y) {
    // Coordinates count from the top left of the picture, as in the frame rectangles of the
    // sheets, so the two can be compared directly.
    if (y < 32 && x < 32) return kRed;
    if (y < 32 && x >= 32 && x < 64) return quadrants(32, 32)(x - 32, y);
    if (y < 32 && x >= 64 && x < 80) {
        // stored (sx, sy) shows original column sy, row (16 - 1 - sx)
        const int sx = x - 64, sy = y;
        // Undoes the quarter turn. The stored top right (15, 0) reads original (0, 0), red, and
        // the stored top left (0, 0) reads original (0, 15), the blue bottom left corner, which is
        // where a clockwise turn puts them.
        return quadrants(32, 16)(sy, 15 - sx);
    }
    if (y < 16 && x >= 96 && x < 112) return kGreen;
    // Transparent everywhere else, so a frame cut from the wrong place shows the black background
    // instead of a plausible colour.
    return Color4B(0, 0, 0, 0);
}

// Wraps ready-made frame entries in a complete property list. The strings go in unescaped, so
// names must not contain XML special characters. An empty texture name leaves the key out
// altogether.
std::string plistOf(const std::string& framesXml, int format, const std::string& textureName) {
    std::string meta = "<key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) + "</integer>";
    if (!textureName.empty()) meta += "<key>textureFileName</key><string>" + textureName + "</string>";
    meta += "</dict>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>" +
           framesXml + "</dict>" + meta + "</dict></plist>\n";
}

// One frame entry in the layout shared by formats 1 and 2. The key for rotation can be left out
// completely, which is different from writing false; the format 1 sheet is built without it.
std::string frame12(const std::string& name, const std::string& rect, const std::string& offset,
                    const std::string& source, bool rotated, bool withRotatedKey) {
    std::string s = "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
                    "</string><key>offset</key><string>" + offset + "</string>";
    if (withRotatedKey) s += std::string("<key>rotated</key>") + (rotated ? "<true/>" : "<false/>");
    // The source colour rectangle is a fixed dummy that fits none of the frames, so a loader that
    // took sizes or offsets from it would fail the geometry checks.
    s += "<key>sourceColorRect</key><string>{{0,0},{1,1}}</string><key>sourceSize</key><string>" + source +
         "</string></dict>";
    return s;
}

// Format 3 carries the same facts under other key names and adds a list of aliases, which is
// written as an empty array when there are none.
std::string frame3(const std::string& name, const std::string& rect, const std::string& offset,
                   const std::string& source, bool rotated, const std::vector<std::string>& aliases) {
    std::string s = "<key>" + name + "</key><dict><key>aliases</key><array>";
    for (const auto& a : aliases) s += "<string>" + a + "</string>";
    // The sprite size is again a dummy of 1 x 1; the real size has to come from the texture
    // rectangle.
    s += "</array><key>spriteOffset</key><string>" + offset + "</string><key>spriteSize</key><string>{1,1}</string>" +
         "<key>spriteSourceSize</key><string>" + source + "</string><key>textureRect</key><string>" + rect +
         "</string><key>textureRotated</key>" + (rotated ? "<true/>" : "<false/>") + "</dict>";
    return s;
}

// Builds the same sheet in the requested format, so that one set of expectations fits all three.
// Values other than 1 and 2 give format 3.
std::string sheetXml(int format) {
    // The turned frame is left out here, because a format 1 entry has no way to say that it is
    // rotated.
    if (format == 1) {
        return plistOf(frame12("red.png", "{{0,0},{32,32}}", "{0,0}", "{32,32}", false, false) +
                           frame12("quad.png", "{{32,0},{32,32}}", "{0,0}", "{32,32}", false, false) +
                           frame12("trim.png", "{{96,0},{16,16}}", "{8,-8}", "{48,48}", false, false),
                       1, "sheet.png");
    }
    // The rectangle of rot.png says 32 x 16, its upright size, although the stored block is 16
    // wide and 32 high. The loader has to swap the two sides when it reads the texture.
    if (format == 2) {
        return plistOf(frame12("red.png", "{{0,0},{32,32}}", "{0,0}", "{32,32}", false, true) +
                           frame12("quad.png", "{{32,0},{32,32}}", "{0,0}", "{32,32}", false, true) +
                           frame12("rot.png", "{{64,0},{32,16}}", "{0,0}", "{32,16}", true, true) +
                           frame12("trim.png", "{{96,0},{16,16}}", "{8,-8}", "{48,48}", false, true),
                       2, "sheet.png");
    }
    return plistOf(frame3("red.png", "{{0,0},{32,32}}", "{0,0}", "{32,32}", false, {"crimson", "scarlet"}) +
                       frame3("quad.png", "{{32,0},{32,32}}", "{0,0}", "{32,32}", false, {}) +
                       frame3("rot.png", "{{64,0},{32,16}}", "{0,0}", "{32,16}", true, {}) +
                       frame3("trim.png", "{{96,0},{16,16}}", "{8,-8}", "{48,48}", false, {}),
                   3, "sheet.png");
}

// Fixture that puts one picture and its three property lists on disk. The parameter interface is
// mixed in separately because the gtest base already comes through SpritesRenderTest; the
// parameter is the sheet format.
class SheetTest : public SpritesRenderTest, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        SpritesRenderTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(writePng(path("sheet.png"), 128, 64, sheetPixel));
        // All three formats are written whatever the parameter is, because tests without a
        // parameter use this fixture too and name their format directly.
        for (int f = 1; f <= 3; ++f)
            ASSERT_TRUE(writeText(path("sheet" + std::to_string(f) + ".plist"), sheetXml(f)));
    }
    SpriteFrameCache* cache() const { return SpriteFrameCache::getInstance(); }
    std::string sheet(int format) const { return path("sheet" + std::to_string(format) + ".plist"); }
    // Looks the frame up by name, so a sheet must have been loaded first. The anchor is the lower
    // left corner, so pos stays fixed and scaling grows the sprite up and to the right.
    Sprite* add(const std::string& frame, const Vec2& pos, float scale = 1) {
        Sprite* s = Sprite::createWithSpriteFrameName(frame);
        EXPECT_NE(s, nullptr) << frame;
        if (!s) return nullptr;
        s->setAnchorPoint(Vec2::ZERO);
        s->setPosition(pos);
        s->setScale(scale);
        scene()->addChild(s);
        return s;
    }
};

TEST_P(SheetTest, FramesRenderFromTheSheet) {
    const int format = GetParam();
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(format)));
    SpriteFrame* red = cache()->getSpriteFrameByName("red.png");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->getRect(), Rect(0, 0, 32, 32));
    // In format 1 the entry has no rotation key, so this also checks that a missing key counts as
    // not rotated.
    EXPECT_FALSE(red->isRotated());

    Sprite* r = add("red.png", Vec2(100, 100));
    // Scaled to 64 x 64, the sprite covers 200..264 by 100..164 and the four samples below hit the
    // centres of its quadrants.
    Sprite* q = add("quad.png", Vec2(200, 100), 2);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(r->getContentSize(), Size(32, 32));
    renderFrame();
    EXPECT_RGB(pixel(116, 116), kRed, 2);
    EXPECT_RGB(pixel(216, 148), kRed, 2);    // top left of the quadrants
    EXPECT_RGB(pixel(248, 148), kGreen, 2);  // top right
    EXPECT_RGB(pixel(216, 116), kBlue, 2);
    EXPECT_RGB(pixel(248, 116), kWhite, 2);
}

TEST_P(SheetTest, TrimmedFrameSitsAtItsOffsetInsideTheUntrimmedSize) {
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(GetParam())));
    SpriteFrame* f = cache()->getSpriteFrameByName("trim.png");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getOriginalSize(), Size(48, 48));
    EXPECT_EQ(f->getOffset(), Vec2(8, -8));
    Sprite* s = add("trim.png", Vec2(300, 300));
    ASSERT_NE(s, nullptr);
    // The content size is that of the picture before trimming, so anchors and layout behave as if
    // the transparent border were still there.
    EXPECT_EQ(s->getContentSize(), Size(48, 48));
    // Centred 16 x 16 would cover 316..331; the offset moves it right 8 and down 8.
    EXPECT_EQ(s->getOffsetPosition(), Vec2(24, 8));
    renderFrame();
    // The green block covers 324..339 by 308..323. The next two samples lie inside the place it
    // would have without the offset, one to the left and one above, so ignoring either part of the
    // offset fails.
    EXPECT_RGB(pixel(332, 315), kGreen, 2);
    EXPECT_RGB(pixel(318, 315), kBlack, 2);
    EXPECT_RGB(pixel(332, 328), kBlack, 2);
}

TEST_P(SheetTest, RotatedFrameShowsUpright) {
    if (GetParam() == 1) GTEST_SKIP() << "format 1 has no rotated frames";
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(GetParam())));
    SpriteFrame* f = cache()->getSpriteFrameByName("rot.png");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isRotated());
    EXPECT_EQ(f->getRect().size, Size(32, 16)) << "the rectangle gives the unrotated size";
    Sprite* s = add("rot.png", Vec2(400, 300), 4);  // 128 x 64 on screen
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getContentSize(), Size(32, 16));
    renderFrame();
    // The sprite covers 400..528 by 300..364, so a quadrant is 64 x 32 and the samples are in the
    // centres. A missing or reversed turn would put other colours here.
    EXPECT_RGB(pixel(432, 348), kRed, 2);
    EXPECT_RGB(pixel(496, 348), kGreen, 2);
    EXPECT_RGB(pixel(432, 316), kBlue, 2);
    EXPECT_RGB(pixel(496, 316), kWhite, 2);
    // Flips work on rotated frames as well.
    s->setFlippedX(true);
    renderFrame();
    // Left and right of the upright picture are swapped, which is the vertical direction in the
    // stored block. Flipping along the wrong axis would give blue here and green in the other
    // corner.
    EXPECT_RGB(pixel(432, 348), kGreen, 2);
    EXPECT_RGB(pixel(496, 316), kBlue, 2);
}

// Runs each TEST_P above three times, once for each sheet format.
INSTANTIATE_TEST_SUITE_P(Formats, SheetTest, ::testing::Values(1, 2, 3));

using SheetCacheTest = SheetTest;

// TEST_F on the alias makes a separate suite that runs once and not per format. These tests have
// no parameter, so they must name their format and must not call GetParam().
TEST_F(SheetCacheTest, AliasesNameTheSameFrame) {
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(3)));
    SpriteFrame* red = cache()->getSpriteFrameByName("red.png");
    ASSERT_NE(red, nullptr);
    // Compares pointers: an alias leads to the same frame object and not to a copy with equal
    // values.
    EXPECT_EQ(cache()->getSpriteFrameByName("crimson"), red);
    EXPECT_EQ(cache()->getSpriteFrameByName("scarlet"), red);
    Sprite* s = add("scarlet", Vec2(100, 100));
    ASSERT_NE(s, nullptr);
    renderFrame();
    EXPECT_RGB(pixel(116, 116), kRed, 2);
    cache()->removeSpriteFrameByName("red.png");
    // Starts after the removal, so the line about crimson can come from the failed lookup below
    // and from nothing earlier.
    LogCapture log;
    EXPECT_EQ(cache()->getSpriteFrameByName("crimson"), nullptr) << "aliases go with their frame";
    EXPECT_TRUE(log.contains("crimson"));
}

TEST_F(SheetCacheTest, SheetLoadsOnceWhileItsFramesArePresent) {
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(2)));
    SpriteFrame* before = cache()->getSpriteFrameByName("quad.png");
    EXPECT_TRUE(cache()->isSpriteFramesWithFileLoaded(sheet(2)));
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(2)));
    // A repeated load that parsed the file again would have put a new frame object under this
    // name.
    EXPECT_EQ(cache()->getSpriteFrameByName("quad.png"), before) << "second load did nothing";

    // Unused frames go; the sheet then counts as unloaded and loads again.
    Sprite* keep = Sprite::createWithSpriteFrameName("red.png");
    // The sprite is in no scene, so this reference is what keeps it, and through it the red frame,
    // alive until the release below.
    keep->retain();
    cache()->removeUnusedSpriteFrames();
    // Three of the four frames have no user besides the cache and go; the red one is held by the
    // sprite.
    EXPECT_EQ(cache()->getSpriteFrameCount(), 1u);
    // One frame left is not enough for the sheet to count as loaded. Otherwise the next load would
    // return early and quad.png would stay missing.
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded(sheet(2)));
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(2)));
    EXPECT_NE(cache()->getSpriteFrameByName("quad.png"), nullptr);
    // The three missing frames return and red.png is still counted once.
    EXPECT_EQ(cache()->getSpriteFrameCount(), 4u);
    keep->release();

    cache()->removeSpriteFramesFromFile(sheet(2));
    EXPECT_EQ(cache()->getSpriteFrameCount(), 0u);
}

TEST_F(SheetCacheTest, RunnerPurgeDropsUnusedFrames) {
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(2)));
    Sprite* s = add("red.png", Vec2(100, 100));
    ASSERT_NE(s, nullptr);
    runner()->purgeCachedData();
    // Being shown by a sprite in the scene is enough to keep a frame, even though the test holds
    // no reference of its own.
    EXPECT_EQ(cache()->getSpriteFrameCount(), 1u);
    EXPECT_NE(cache()->getSpriteFrameByName("red.png"), nullptr);
    renderFrame();
    EXPECT_RGB(pixel(116, 116), kRed, 2) << "the frame in use and its texture survive the purge";
    // With the sprite gone, the last frame goes and the sheet loads again.
    s->removeFromParent();
    // Taking the sprite out of the scene dropped the last user of the frame, so the same purge
    // that spared it before now removes it.
    runner()->purgeCachedData();
    EXPECT_EQ(cache()->getSpriteFrameCount(), 0u);
    // Loading has to work from an empty cache as well, so the purge may leave no record that the
    // sheet is still loaded.
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(2)));
    EXPECT_EQ(cache()->getSpriteFrameCount(), 4u);
}

TEST_F(SheetCacheTest, LaterDefinitionOfANameWinsAndIsLogged) {
    // Format 1 goes first because it lacks rot.png, which makes that name a sign that the second
    // sheet was really read.
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(1)));
    // sheet 2 has the same names; its quad.png replaces the first.
    LogCapture log;
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(sheet(2)));
    EXPECT_TRUE(log.contains("quad.png"));
    // This name exists in the second sheet alone, so the clash over the other names did not stop
    // the rest from loading.
    EXPECT_NE(cache()->getSpriteFrameByName("rot.png"), nullptr);
}

TEST_F(SheetCacheTest, TexturePathDefaultsAndOverrides) {
    // No texture name in the metadata: the sheet's name with ".png".
    std::string xml = sheetXml(2);
    // Has to match the text written by plistOf() character for character. If it did not, find()
    // would return npos and the erase below would throw.
    const std::string key = "<key>textureFileName</key><string>sheet.png</string>";
    xml.erase(xml.find(key), key.size());
    ASSERT_TRUE(writeText(path("sheet.plist"), xml));
    // The sheet is called sheet.plist here so that the derived name, sheet.png, is the picture
    // that SetUp() wrote.
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(path("sheet.plist")));
    ASSERT_NE(cache()->getSpriteFrameByName("red.png"), nullptr);
    // Empties the cache so that the lookups after the next load cannot be answered by frames from
    // this one.
    cache()->removeSpriteFrames();

    // realTextureFileName wins over textureFileName; the picture is relative to the sheet's folder.
    std::string dir = path("sub");
    ASSERT_TRUE(FileUtils::getInstance()->createDirectory(dir));
    ASSERT_TRUE(writePng(dir + "/real.png", 128, 64, sheetPixel));
    std::string xml2 = sheetXml(2);
    // The ordinary key now names a picture that does not exist, so the load can succeed only if
    // the other key wins.
    xml2.replace(xml2.find(key), key.size(),
                 "<key>textureFileName</key><string>nothere.png</string><key>realTextureFileName</key>"
                 "<string>real.png</string>");
    ASSERT_TRUE(writeText(dir + "/s.plist", xml2));
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(dir + "/s.plist"));
    SpriteFrame* f = cache()->getSpriteFrameByName("red.png");
    ASSERT_NE(f, nullptr);
    // Looks for the file name inside the path, since the folder in front of it depends on where
    // the test runs.
    EXPECT_NE(f->getTexture()->getFilePath().find("real.png"), std::string::npos) << f->getTexture()->getFilePath();
    cache()->removeSpriteFrames();

    // An explicit picture.
    ASSERT_TRUE(cache()->addSpriteFramesWithFile(dir + "/s.plist", path("sheet.png")));
    EXPECT_NE(cache()->getSpriteFrameByName("red.png"), nullptr);
}

TEST_F(SheetCacheTest, BadSheetsFailWithALogLine) {
    LogCapture log;
    EXPECT_FALSE(cache()->addSpriteFramesWithFile(path("absent.plist")));
    EXPECT_TRUE(log.contains("absent.plist"));
    // Cut off in the middle of an element, so the parser itself fails before any frame is looked
    // at.
    ASSERT_TRUE(writeText(path("broken.plist"), "<plist><dict><key>frames"));
    EXPECT_FALSE(cache()->addSpriteFramesWithFile(path("broken.plist")));
    // The picture is missing.
    std::string xml = sheetXml(2);
    // The 9 is the length of sheet.png. The first match is the texture name in the metadata,
    // because no frame name contains that text.
    xml.replace(xml.find("sheet.png"), 9, "gone.png");
    ASSERT_TRUE(writeText(path("nopic.plist"), xml));
    EXPECT_FALSE(cache()->addSpriteFramesWithFile(path("nopic.plist")));
    EXPECT_TRUE(log.contains("gone.png"));
    // A malformed frame is skipped, the others load.
    std::string bad = plistOf(frame12("ok.png", "{{0,0},{32,32}}", "{0,0}", "{32,32}", false, true) +
                                  frame12("bad.png", "{{0,0},{32}}", "{0,0}", "{32,32}", false, true),
                              2, "sheet.png");
    ASSERT_TRUE(writeText(path("bad.plist"), bad));
    // One unusable entry does not make the whole call fail. The caller gets true, so the log line
    // is what tells it about the skipped frame.
    EXPECT_TRUE(cache()->addSpriteFramesWithFile(path("bad.plist")));
    EXPECT_NE(cache()->getSpriteFrameByName("ok.png"), nullptr);
    EXPECT_EQ(cache()->getSpriteFrameByName("bad.png"), nullptr);
    EXPECT_TRUE(log.contains("bad.png"));
}

TEST(SheetStrings, ParseTheSheetNotation) {
    // Each call below overwrites this flag, so it has to be checked before the next call.
    bool ok = false;
    EXPECT_EQ(rectFromString("{{1,2},{3,4}}", &ok), Rect(1, 2, 3, 4));
    EXPECT_TRUE(ok);
    // Spaces after commas, minus signs and fractions are all accepted.
    EXPECT_EQ(rectFromString("{{-1.5, 2}, {3.25, 4}}", &ok), Rect(-1.5f, 2, 3.25f, 4));
    EXPECT_EQ(pointFromString("{8,-8}", &ok), Vec2(8, -8));
    EXPECT_TRUE(ok);
    EXPECT_EQ(sizeFromString("{48,48}", &ok), Size(48, 48));
    // The bad forms are an empty string, a point where a rectangle is needed, a size with one
    // number, plain text and a size with three numbers. The returned rectangle is ignored, because
    // the flag is what reports the failure.
    for (const char* bad : {"", "{1,2}", "{{1,2},{3}}", "garbage", "{{1,2},{3,4,5}}"}) {
        rectFromString(bad, &ok);
        EXPECT_FALSE(ok) << bad;
    }
    pointFromString("{1}", &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
