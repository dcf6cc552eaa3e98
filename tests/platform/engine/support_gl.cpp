/*
 * Reads rendered pixels back and judges them against expected colours, another image or a stored
 * golden PNG. The comparisons go through imagePixel, which turns RGB and RGBA data into one colour
 * form, and the golden check then measures each pair with colorDistance. RenderTest supplies the
 * pictures: its set-up builds a driver with a GL view and a running scene, and pixel and grab read
 * that view's frame. Tear-down runs in the reverse direction, dropping the grabbed images and the
 * driver before it compares the count of live objects with the one taken at set-up.
 */
#include "support_gl.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/HeadlessGLView.h"

using namespace engine;

namespace gltest {

bool glAvailable() {
    return HeadlessGLView::isAvailable();
}

Color4B imagePixel(const Image* image, int x, int y) {
    // A null image or a point outside it gives transparent black, which a caller can't tell from a
    // stored pixel of that colour.
    if (!image || x < 0 || y < 0 || x >= image->getWidth() || y >= image->getHeight()) return Color4B(0, 0, 0, 0);
    const int bpp = image->hasAlpha() ? 4 : 3;
    // Rows are tightly packed. In an RGB image 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 3
    // = 27.
    const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * bpp;
    return Color4B(p[0], p[1], p[2], bpp == 4 ? p[3] : 255);
}

int colorDistance(const Color4B& a, const Color4B& b) {
    // The result is the maximum, not the sum: (10, 0, 0, 255) against (7, 5, 0, 255) gives 5.
    int d = std::abs(a.r - b.r);
    d = std::max(d, std::abs(a.g - b.g));
    d = std::max(d, std::abs(a.b - b.b));
    return std::max(d, std::abs(a.a - b.a));
}

size_t countPixels(const Image* image, const std::function<bool(const Color4B&)>& pred) {
    size_t n = 0;
    if (!image) return 0;
    for (int y = 0; y < image->getHeight(); ++y)
        for (int x = 0; x < image->getWidth(); ++x) n += pred(imagePixel(image, x, y)) ? 1 : 0;
    return n;
}

::testing::AssertionResult sameImage(const Image* a, const Image* b) {
    if (!a || !b) return ::testing::AssertionFailure() << "no image";
    if (a->getWidth() != b->getWidth() || a->getHeight() != b->getHeight())
        return ::testing::AssertionFailure() << "sizes " << a->getWidth() << " x " << a->getHeight() << " and "
                                             << b->getWidth() << " x " << b->getHeight();
    size_t differing = 0;
    int firstX = -1, firstY = -1;
    // The counter goes up only when the pixels differ, since && stops before it otherwise, so the
    // first position is stored once. An RGB image can equal an RGBA one, because imagePixel fills
    // in alpha 255.
    for (int y = 0; y < a->getHeight(); ++y)
        for (int x = 0; x < a->getWidth(); ++x)
            if (imagePixel(a, x, y) != imagePixel(b, x, y) && differing++ == 0) firstX = x, firstY = y;
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << firstX << ", " << firstY
                                         << ") from the top left";
}

std::string goldenDir() {
    if (const char* src = std::getenv("VQ_SOURCE_DIR")) return std::string(src) + "/tests/platform/engine/golden/";
    // Run by hand: next to this file.
    std::string here = __FILE__;
    // Without a slash, npos + 1 wraps to 0 and the result is the relative "golden/".
    return here.substr(0, here.find_last_of('/') + 1) + "golden/";
}

::testing::AssertionResult matchesGolden(const Image* image, const std::string& goldenPath, int tolerance,
                                         size_t maxBadPixels) {
    if (!image) return ::testing::AssertionFailure() << "no image";
    std::string name = goldenPath.substr(goldenPath.find_last_of('/') + 1);
    const char* bin = std::getenv("VQ_BINARY_DIR");
    std::string actualPath = (bin ? std::string(bin) : std::filesystem::current_path().string()) + "/" + name + ".actual.png";
    std::vector<unsigned char> bytes;
    Image golden;
    // An unreadable golden and one that can't be decoded end the same way, as missing.
    if (!FileUtils::getInstance()->readFile(goldenPath, bytes) || !golden.initWithImageData(bytes.data(), bytes.size())) {
        image->saveToFile(actualPath);
        return ::testing::AssertionFailure() << "golden " << goldenPath << " missing; actual written to " << actualPath;
    }
    if (golden.getWidth() != image->getWidth() || golden.getHeight() != image->getHeight()) {
        image->saveToFile(actualPath);
        return ::testing::AssertionFailure() << "size " << image->getWidth() << "x" << image->getHeight()
                                             << " != golden " << golden.getWidth() << "x" << golden.getHeight();
    }
    size_t bad = 0;
    for (int y = 0; y < image->getHeight(); ++y)
        for (int x = 0; x < image->getWidth(); ++x)
            bad += colorDistance(imagePixel(image, x, y), imagePixel(&golden, x, y)) > tolerance ? 1 : 0;
    // A pixel counts as bad only above the tolerance, so with 2 a difference of 2 passes.
    if (bad > maxBadPixels) {
        image->saveToFile(actualPath);
        return ::testing::AssertionFailure() << bad << " pixels differ by more than " << tolerance
                                             << "; actual written to " << actualPath;
    }
    return ::testing::AssertionSuccess();
}

void RenderTest::SetUp() {
    // The skip returns from SetUp at once and leaves _driver null, which TearDown relies on.
    if (!glAvailable()) GTEST_SKIP() << "no EGL display (surfaceless GL ES 2): rendering tests skipped";
    // Counted before the driver exists, to match the count taken after it is destroyed.
    _liveBefore = engine::testing::liveRefs();
    options.gl = true;
    _driver.reset(new engine::testing::TestDriver(options));
    if (!_driver->hasGL()) GTEST_SKIP() << "no GL context could be made: rendering tests skipped";
    _scene = Scene::create();
    _driver->runScene(_scene);
    _driver->step();
}

void RenderTest::TearDown() {
    // Kept images must go before the live count, or they would be reported as leaks.
    _grabs.clear();
    // A set-up that skipped before making the driver has nothing to take down or count.
    if (!_driver) return;
    _driver.reset();
    EXPECT_EQ(engine::testing::liveRefs(), _liveBefore) << "objects leaked";
}

Color4B RenderTest::pixel(int x, int y) const {
    // readPixels hands over a reference, so the image is released once its colour is copied out.
    Image* image = view()->readPixels(Rect(static_cast<float>(x), static_cast<float>(y), 1, 1));
    if (!image) return Color4B(0, 0, 0, 0);
    Color4B c = imagePixel(image, 0, 0);
    image->release();
    return c;
}

Color4B RenderTest::pixelAt(const Vec2& designPoint) const {
    Vec2 px = view()->designToFrame(designPoint);
    // The casts cut off the fraction: 10.7 reads pixel 10.
    return pixel(static_cast<int>(px.x), static_cast<int>(px.y));
}

Image* RenderTest::grab() {
    Size f = view()->getFrameSize();
    Image* image = view()->readPixels(Rect(0, 0, f.width, f.height));
    if (image) {
        // The list takes its own reference, so the one from readPixels can be dropped and the
        // returned pointer stays valid until TearDown.
        _grabs.pushBack(image);
        image->release();
    }
    return image;
}

}  // namespace gltest
