// The texture label's effects on pixels, its texture helpers, the multi-line label and the
// right-to-left shaping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "TextureLabel.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/GLStateCache.h"
#include "engine/ShaderProgram.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/ProgramState.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/TextureCache.h"
#include "testing/TestDriver.h"

namespace {

// An absolute path, so the font is still found when a test points the search paths at a folder
// that does not exist.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Powers of two map to themselves, so 64 stays 64 while 65 goes up to 128. Zero stays zero, and
// 0x80000000 is the highest power a 32-bit unsigned can hold, so that row covers the top of the
// range.
TEST(TextureHelpers, NextPowerOfTwo) {
    struct Case {
        unsigned in, out;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {65, 128}, {1000, 1024}, {0x80000000u, 0x80000000u}};
    for (const auto& c : cases) EXPECT_EQ(vq::ccNextPOT(c.in), c.out) << c.in;
}

// Angles are in degrees, and cosine 1 with sine 0 gives 360 instead of 0. A negative sine lands in
// the lower half, so (0, -1) is 270 and not -90. The last row is an angle off the axes, 35
// degrees.
TEST(TextureHelpers, AngleFromCosineAndSine) {
    struct Case {
        float c, s, degrees;
    } cases[] = {{0, -1, 270}, {1, 0, 360}, {0, 1, 90}, {-1, 0, 180}, {0.819152f, 0.5735764f, 35}};
    for (const auto& c : cases) EXPECT_NEAR(Function::calAngleFromCosAndSin(c.c, c.s), c.degrees, 1e-3) << c.c << ", " << c.s;
}

// The input letters take two bytes each in UTF-8 and the shaped forms three. "salam" goes in as
// four letters (8 bytes) and comes out as three glyphs (9 bytes), because lam and alef merge into
// one. Alef and reh do not join to the letter after them, which is why meem stands isolated in the
// first word and hah starts afresh in its initial form in the second.
TEST(Fribidi, ShapesArabicInLogicalOrder) {
    // "salam": seen, lam, alef, meem -> initial seen, the lam-alef ligature (final form), isolated meem.
    EXPECT_EQ(fribidixx::shape("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"), "\xEF\xBA\xB3\xEF\xBB\xBC\xEF\xBB\xA1");
    // "marhaba": meem initial, reh final, hah initial, beh medial, alef final.
    EXPECT_EQ(fribidixx::shape("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"),
              "\xEF\xBB\xA3\xEF\xBA\xAE\xEF\xBA\xA3\xEF\xBA\x92\xEF\xBA\x8E");
    EXPECT_EQ(fribidixx::shape("Level 3"), "Level 3") << "left-to-right text passes unchanged";
    EXPECT_EQ(fribidixx::shape("ab \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85!"), "ab \xEF\xBA\xB3\xEF\xBB\xBC\xEF\xBB\xA1!")
        << "mixed text keeps its logical order";
    EXPECT_EQ(fribidixx::shape(""), "");
}

// Does not create folders, so the caller makes the parent folder first. Binary mode keeps the
// bytes as they are given.
bool writeText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands on the left so that the file is closed after a short write too. It also
    // flushes the buffer, so a write error may show only in its result.
    return std::fclose(f) == 0 && ok;
}

// A rendering driver on a black scene, the two fragment programs as asset files under a search
// path in the writable folder.
class TextureLabelTest : public ::testing::Test {
protected:
    // The driver comes first because the writable folder is asked from it, and the program files
    // and search path are in place before a test creates its label. A skip returns from here and
    // the test body does not run, but TearDown still does.
    void SetUp() override {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        driver = std::make_unique<engine::testing::TestDriver>(o);
        if (!driver->hasGL()) GTEST_SKIP() << "no headless GL on this machine";
        if (!engine::FileUtils::getInstance()->isFileExist(kFont)) GTEST_SKIP() << "no DejaVu font";
        const std::string dir = driver->writablePath();
        auto* fu = engine::FileUtils::getInstance();
        ASSERT_TRUE(fu->createDirectory(dir + "vqother"));
        ASSERT_TRUE(writeText(dir + "vqother/stroke.fsh", vq::LabelTTF::kStrokeFragmentSource));
        ASSERT_TRUE(writeText(dir + "vqother/shade.fsh", vq::LabelTTF::kShadeFragmentSource));
        fu->setSearchPaths({dir});
        scene = engine::Scene::create();
        // The opaque black layer gives the pixel counts a known background, so bright or coloured
        // pixels come from the node under test.
        scene->addChild(engine::LayerColor::create(engine::Color4B(0, 0, 0, 255)));
        driver->runScene(scene);
        driver->step();
    }
    // Programs and atlases hold GL objects, so they are dropped while the driver and its context
    // still exist. The condition covers a set-up that skipped for want of GL.
    void TearDown() override {
        if (driver && driver->hasGL()) {
            vq::LabelTTF::purgePrograms();
            engine::FontAtlas::removeAllAtlases();
            engine::FileUtils::getInstance()->setSearchPaths({});
        }
        driver.reset();
    }

    // Shows `label` in the middle of the screen and returns the frame (owned by the test).
    std::unique_ptr<engine::Image, void (*)(engine::Image*)> show(engine::Node* label) {
        // Half of the 1366 x 768 frame in each direction.
        label->setPosition(683, 384);
        scene->addChild(label);
        driver->step();
        const std::string path = driver->writablePath() + "frame.png";
        EXPECT_TRUE(driver->screenshot(path));
        auto* image = new engine::Image();
        EXPECT_TRUE(image->initWithImageFile(path));
        // Engine objects are reference counted, so the deleter gives back the reference from new
        // with release() instead of deleting the image.
        return {image, [](engine::Image* i) { i->release(); }};
    }

    // Counts the pixels whose red, green and blue satisfy `pred`; alpha is ignored. The pointer
    // moves 4 bytes a pixel with alpha and 3 without, and rows are read as following each other
    // with no padding.
    static size_t count(const engine::Image* image, const std::function<bool(int, int, int)>& pred) {
        size_t n = 0;
        const int bpp = image->hasAlpha() ? 4 : 3;
        const unsigned char* p = image->getData();
        for (int i = 0; i < image->getWidth() * image->getHeight(); ++i, p += bpp) n += pred(p[0], p[1], p[2]) ? 1 : 0;
        return n;
    }
    // The margin below 255 accepts nearly white pixels but leaves out the darker grey ones on
    // smoothed glyph edges.
    static bool white(int r, int g, int b) { return r > 230 && g > 230 && b > 230; }

    std::unique_ptr<engine::testing::TestDriver> driver;
    engine::Scene* scene = nullptr;
};

TEST_F(TextureLabelTest, StrokeInItsColourAroundWhiteText) {
    auto* label = vq::LabelTTF::create("HI", kFont, 60, 4, 0, engine::Color4B(255, 255, 255, 255),
                                       engine::Color4B(128, 0, 0, 255), engine::Color4B(0, 0, 0, 255));
    ASSERT_NE(label->getEffectSprite()->getTexture(), nullptr);
    EXPECT_EQ(label->getTexture(), label->getEffectSprite()->getTexture()) << "the label shows the finished picture";
    const engine::Size raw = label->getRawSprite()->getContentSize();
    const engine::Size padded = label->getPaddedSprite()->getContentSize();
    // Each side gains the stroke width 4 plus a margin of 2, so the padded picture is 2 * 6 = 12
    // larger in both directions.
    EXPECT_FLOAT_EQ(padded.width, raw.width + 2 * (4 + 2));
    EXPECT_FLOAT_EQ(padded.height, raw.height + 2 * (4 + 2));
    auto frame = show(label);
    const size_t text = count(frame.get(), white);
    // Dark red: the byte colour 128 reaches the program as 128 / 255.
    const size_t stroke = count(frame.get(), [](int r, int g, int b) { return r > 100 && r < 150 && g < 20 && b < 20; });
    // An undivided 128 would be clamped to full red and be counted here. Edge pixels between dark
    // red and white are not: by the time red has risen from 128 to 200, green has reached about
    // 145, well over 60.
    const size_t bright = count(frame.get(), [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; });
    EXPECT_GT(text, 100u);
    EXPECT_GT(stroke, 100u);
    EXPECT_EQ(bright, 0u) << "colours are divided by 255 before they reach the program";
}

// The stroke width is 0 and the shade 5, so of the two effect colours only the blue one may
// appear.
TEST_F(TextureLabelTest, ShadeFallsBesideTheText) {
    auto* label = vq::LabelTTF::create("HI", kFont, 60, 0, 5, engine::Color4B(255, 255, 255, 255),
                                       engine::Color4B(0, 0, 0, 255), engine::Color4B(0, 0, 255, 255));
    auto frame = show(label);
    EXPECT_GT(count(frame.get(), white), 100u);
    EXPECT_GT(count(frame.get(), [](int r, int g, int b) { return b > 200 && r < 40 && g < 40; }), 50u);
    // Blue drawn with its red and blue channels exchanged would be red and show up in this count.
    EXPECT_EQ(count(frame.get(), [](int r, int g, int b) { return r > 100 && g < 40 && b < 40; }), 0u);
}

// Both effects have size 0 but are given strong colours, red and blue, so that one drawn by
// mistake would be seen.
TEST_F(TextureLabelTest, NoEffectsDrawThePlainText) {
    auto* label = vq::LabelTTF::create("HI", kFont, 60, 0, 0, engine::Color4B(255, 255, 255, 255),
                                       engine::Color4B(255, 0, 0, 255), engine::Color4B(0, 0, 255, 255));
    auto frame = show(label);
    EXPECT_GT(count(frame.get(), white), 100u);
    // White text smoothed against black has equal channels at every brightness; the tolerance of
    // 20 allows for small differences.
    EXPECT_EQ(count(frame.get(), [](int r, int g, int b) { return std::abs(r - g) > 20 || std::abs(g - b) > 20; }), 0u)
        << "only grey levels: no stroke, no shade";
}

TEST_F(TextureLabelTest, MissingProgramsLeaveTheirEffectOut) {
    // Drops a program that may already be built, so that creating the label has to look for the
    // file and miss it.
    vq::LabelTTF::purgePrograms();
    engine::FileUtils::getInstance()->setSearchPaths({"/nonexistent-folder"});
    // Capturing starts before the label is created, since that is when the missing program is
    // logged.
    engine::LogCapture log;
    auto* label = vq::LabelTTF::create("HI", kFont, 60, 3);
    EXPECT_TRUE(log.contains("fragment program \"vqother/stroke.fsh\" missing"));
    EXPECT_EQ(vq::LabelTTF::program_stroke.program, nullptr);
    auto frame = show(label);
    EXPECT_GT(count(frame.get(), white), 100u) << "the text is still drawn";
}

// Purges nothing between the two drivers on purpose: the static program pointer must survive the
// first context for the second makeProgram_stroke() call to meet a stale one.
TEST_F(TextureLabelTest, ProgramsOfAnEarlierContextAreRebuilt) {
    vq::LabelTTF::makeProgram_stroke();
    ASSERT_NE(vq::LabelTTF::program_stroke.program, nullptr);
    // A new driver makes a new GL context; the old program must not be used there.
    engine::ShaderProgram* old = vq::LabelTTF::program_stroke.program;
    // The extra reference keeps the old object's memory in use. Without it the new program could
    // be allocated at the same address and the comparison with `old` would fail by chance.
    old->retain();
    engine::FontAtlas::removeAllAtlases();
    // Reset explicitly, because assigning the new driver straight away would construct it while
    // the old one was still alive.
    driver.reset();
    engine::testing::TestDriver::Options o;
    o.gl = true;
    driver = std::make_unique<engine::testing::TestDriver>(o);
    ASSERT_TRUE(driver->hasGL());
    // The folder is asked from the new driver and the program file written again, so that the
    // rebuild has a source to read.
    const std::string dir = driver->writablePath();
    ASSERT_TRUE(engine::FileUtils::getInstance()->createDirectory(dir + "vqother"));
    ASSERT_TRUE(writeText(dir + "vqother/stroke.fsh", vq::LabelTTF::kStrokeFragmentSource));
    engine::FileUtils::getInstance()->setSearchPaths({dir});
    vq::LabelTTF::makeProgram_stroke();
    EXPECT_NE(vq::LabelTTF::program_stroke.program, old);
    ASSERT_NE(vq::LabelTTF::program_stroke.program, nullptr);
    // A program records the context generation it was built in, and this must now be the current
    // one.
    EXPECT_EQ(vq::LabelTTF::program_stroke.program->getGeneration(), engine::GLStateCache::contextGeneration());
    old->release();
}

TEST_F(TextureLabelTest, FilledTexture) {
    engine::Texture2D* t =
        Function::createCCTexture2DWithSize(engine::Size(3, 2), engine::Texture2D::PixelFormat::RGBA8888, 1, 0, 0.5f, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->getContentSize().width, 3);
    EXPECT_FLOAT_EQ(t->getContentSize().height, 2);
    // A size with a zero side yields no texture, even if the other side is valid.
    EXPECT_EQ(Function::createCCTexture2DWithSize(engine::Size(0, 2), engine::Texture2D::PixelFormat::RGBA8888, 1, 1,
                                                  1, 1),
              nullptr);
    engine::Sprite* s = engine::Sprite::create();
    Function::setTexAndUseTheRect(s, t);
    EXPECT_EQ(s->getTexture(), t);
    EXPECT_FLOAT_EQ(s->getTextureRect().size.width, 3);
    // 3 x 2 texels become about 60 x 40 = 2400 pixels, so the limit of 1000 below leaves room for
    // blended edges.
    s->setScale(20);
    auto frame = show(s);
    // Blue 0.5 is 127.5 in bytes and may round either way, hence the tolerance of 1. Red and green
    // sit at the ends of the range and are compared exactly.
    const size_t px = count(frame.get(), [](int r, int g, int b) { return r == 255 && g == 0 && std::abs(b - 127) <= 1; });
    EXPECT_GT(px, 1000u);
}

// Splitting at the newlines gives "one", an empty line, "two" and an empty end; only the two with
// text become children.
TEST_F(TextureLabelTest, MultiLineLabelDropsEmptyLines) {
    TovoLabelTTF* lines = TovoLabelTTF::create("one\n\ntwo\n", kFont, 24, engine::Size(300, 0),
                                               engine::TextHAlignment::LEFT, engine::Color3B(255, 0, 0), 5);
    ASSERT_EQ(lines->getChildren().size(), 2u);
    engine::Node* first = lines->getChildren().at(0);
    engine::Node* second = lines->getChildren().at(1);
    EXPECT_EQ(first->getPosition(), engine::Vec2(0, 0));
    EXPECT_EQ(first->getAnchorPoint(), engine::Vec2(0, 1));
    EXPECT_FLOAT_EQ(second->getPositionY(), -(5 + first->getContentSize().height));
    EXPECT_EQ(second->getColor().r, 255);
    EXPECT_EQ(second->getColor().g, 0);
    EXPECT_FLOAT_EQ(first->getContentSize().width, 300) << "the given width";
}

}  // namespace
