#pragma once
// Headless rendering fixture for pixel tests: a test driver with a real GL view (EGL surfaceless,
// 1366 x 768 unless a test sets `options` in its constructor), a running scene, and helpers that
// read pixels back. Tests skip with a message when no EGL display can be made.
//
//   class MyTest : public gltest::RenderTest {};
//   TEST_F(MyTest, RedLayer) {
//       scene()->addChild(LayerColor::create(Color4B(255, 0, 0, 255)));
//       renderFrame();
//       EXPECT_PIXEL_NEAR(pixel(10, 10), Color4B(255, 0, 0, 255), 1);
//   }

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/Color.h"
#include "engine/GLView.h"
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "testing/TestDriver.h"

namespace gltest {

// True when a GL ES 2 context can be made headless on this machine.
bool glAvailable();

// An image's pixel (x, y in image pixels, origin top left as stored).
engine::Color4B imagePixel(const engine::Image* image, int x, int y);

// The colour with alpha set to 255 (the screen's alpha follows the blend factors and is not shown).
inline engine::Color4B rgb(const engine::Color4B& c) { return engine::Color4B(c.r, c.g, c.b, 255); }

// Largest per-channel difference between two colours.
int colorDistance(const engine::Color4B& a, const engine::Color4B& b);

// Pixels of `image` (all of it, or `rect` in image pixels from the top left) matching `pred`.
size_t countPixels(const engine::Image* image, const std::function<bool(const engine::Color4B&)>& pred);

// Whether two images are the same size and the same pixel for pixel; the message gives how many
// pixels differ and where the first is.
::testing::AssertionResult sameImage(const engine::Image* a, const engine::Image* b);

// Compares `image` with the PNG `goldenPath`: same size and every channel within `tolerance`,
// allowing up to `maxBadPixels` outliers. On a mismatch (or a missing golden) the image is written
// next to the build as "<name>.actual.png" and the message says where.
::testing::AssertionResult matchesGolden(const engine::Image* image, const std::string& goldenPath, int tolerance = 2,
                                         size_t maxBadPixels = 0);

// Folder of the goldens: tests/platform/engine/golden/ in the source tree.
std::string goldenDir();

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    engine::testing::TestDriver* driver() const { return _driver.get(); }
    engine::SceneRunner* runner() const { return _driver->runner(); }
    engine::GLView* view() const { return _driver->view(); }
    engine::Renderer* renderer() const { return _driver->runner()->getRenderer(); }
    engine::Scene* scene() const { return _scene; }

    // Runs frame steps (each renders); default one.
    void step(int frames = 1) { _driver->step(frames); }
    void renderFrame() { _driver->step(1); }

    // The default framebuffer's pixel at frame pixel (x, y), origin bottom left.
    engine::Color4B pixel(int x, int y) const;
    // The pixel at a design point (mapped through the view's scale and viewport).
    engine::Color4B pixelAt(const engine::Vec2& designPoint) const;
    // The whole frame (top row first); released with the fixture.
    engine::Image* grab();

    // Set in a subclass constructor to change the frame or design size.
    engine::testing::TestDriver::Options options;

  private:
    std::unique_ptr<engine::testing::TestDriver> _driver;
    engine::Scene* _scene = nullptr;
    engine::RefVector<engine::Image> _grabs;
    long _liveBefore = 0;
};

}  // namespace gltest

// Colour equality within `tol` per channel, printing both colours.
#define EXPECT_PIXEL_NEAR(actual, expected, tol)                                                            \
    do {                                                                                                     \
        engine::Color4B a_ = (actual), e_ = (expected);                                                      \
        EXPECT_LE(gltest::colorDistance(a_, e_), (tol))                                                      \
            << "actual (" << int(a_.r) << ", " << int(a_.g) << ", " << int(a_.b) << ", " << int(a_.a)        \
            << ") expected (" << int(e_.r) << ", " << int(e_.g) << ", " << int(e_.b) << ", " << int(e_.a) << ")"; \
    } while (0)
