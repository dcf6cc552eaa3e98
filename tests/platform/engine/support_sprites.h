#pragma once
// Helpers of the sprite, label, menu, nine-slice and progress tests: generated pictures and sheets
// in the driver's writable folder, and a rendering fixture that empties the frame and glyph caches
// before the context goes away.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/Image.h"
#include "engine/SpriteFrameCache.h"
#include "support_gl.h"

namespace spritetest {

using PixelFn = std::function<engine::Color4B(int x, int y)>;

// Writes a w x h RGBA PNG (top row first) at `path` (absolute); true on success.
inline bool writePng(const std::string& path, int w, int h, const PixelFn& fn) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            engine::Color4B c = fn(x, y);
            unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    engine::Image image;
    return image.initWithRawData(px.data(), px.size(), w, h, true) && image.saveToFile(path);
}

inline PixelFn solid(const engine::Color4B& c) {
    return [c](int, int) { return c; };
}

// Quadrants: top left red, top right green, bottom left blue, bottom right white (opaque).
inline PixelFn quadrants(int w, int h) {
    return [w, h](int x, int y) {
        const bool right = x >= w / 2, bottom = y >= h / 2;
        if (!right && !bottom) return engine::Color4B(255, 0, 0, 255);
        if (right && !bottom) return engine::Color4B(0, 255, 0, 255);
        if (!right) return engine::Color4B(0, 0, 255, 255);
        return engine::Color4B(255, 255, 255, 255);
    };
}

inline bool writeText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

inline const engine::Color4B kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255),
    kWhite(255, 255, 255, 255), kBlack(0, 0, 0, 255);

// Red, green and blue within `tol` (alpha ignored: the screen's alpha follows the blend factors).
inline ::testing::AssertionResult rgbNear(const engine::Color4B& a, const engine::Color4B& e, int tol) {
    if (gltest::colorDistance(gltest::rgb(a), gltest::rgb(e)) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual (" << int(a.r) << ", " << int(a.g) << ", " << int(a.b)
                                         << ") expected (" << int(e.r) << ", " << int(e.g) << ", " << int(e.b)
                                         << ") within " << tol;
}

class SpritesRenderTest : public gltest::RenderTest {
  protected:
    void TearDown() override {
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::FontAtlas::removeAllAtlases();
        gltest::RenderTest::TearDown();
    }
    // Absolute path in the driver's fresh writable folder.
    std::string path(const std::string& name) const { return driver()->writablePath() + name; }
};

}  // namespace spritetest

#define EXPECT_RGB(actual, expected, tol) EXPECT_TRUE(spritetest::rgbNear((actual), (expected), (tol)))
