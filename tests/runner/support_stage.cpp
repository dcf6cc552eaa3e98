/*
 * Extends the shell fixture for tests that look at pictures and listen for sounds. Tests either
 * write small assets of their own or switch to the demo content, show a node in a fresh scene and
 * read pixels back. SetUp swaps in the recording sound engine once the driver exists, and TearDown
 * drops the driver before the earlier engine returns.
 */
#include "support_stage.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "MathUtils.h"
#include "SoundsController.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Scene.h"
#include "engine/TextureCache.h"

namespace stagetest {

engine::testing::TestDriver::Options StageFixture::options() {
    engine::testing::TestDriver::Options o;
    o.gl = true;  // pictures and animations need GL
    return o;
}

void StageFixture::SetUp() {
    bandtest::ShellFixture::SetUp();
    if (HasFatalFailure()) return;
    // Only options that ask for GL lead to a skip.
    if (options().gl && !driver->hasGL()) GTEST_SKIP() << "no GL context";
    previousSound = vq::SoundsController::shared()->getAudioEngine();
    vq::SoundsController::shared()->setAudioEngine(&sound);
    Math::Seed(7);
}

void StageFixture::TearDown() {
    driver.reset();
    if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
    bandtest::ShellFixture::TearDown();
}

void StageFixture::writePicture(const std::string& name, int w, int h, engine::Color3B colour) {
    // Four bytes a pixel, so 2 x 3 needs 24. Widening each factor first keeps the product out of
    // int range limits.
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = colour.r;
        px[i + 1] = colour.g;
        px[i + 2] = colour.b;
        px[i + 3] = 255;
    }
    const std::string path = assetRoot + "/" + name;
    // The name may hold folders, which must exist before the file is saved.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    engine::Image image;
    ASSERT_TRUE(image.initWithRawData(px.data(), px.size(), w, h, true)) << name;
    ASSERT_TRUE(image.saveToFile(path)) << name;
}

void StageFixture::writeSound(const std::string& name, double seconds, float value, const std::vector<long>& impulses,
                              float peak) {
    const uint32_t rate = 22050;
    // Rounded to whole samples: 0.1 s gives 2205.
    const uint32_t frames = static_cast<uint32_t>(seconds * rate + 0.5);
    // Value is a fraction of full scale and has to stay within -1 to 1 to fit 16 bits; 0.5 becomes
    // 16383.
    std::vector<int16_t> samples(frames, static_cast<int16_t>(value * 32767));
    // Impulses are sample indices, not times, and those outside the sound are ignored.
    for (long i : impulses)
        if (i >= 0 && size_t(i) < samples.size()) samples[size_t(i)] = static_cast<int16_t>(peak * 32767);
    writeAssetText(name, bandtest::wavBytes(samples, rate));
}

bool StageFixture::useDemoContent() {
    const std::string assets = bandtest::demoBinaryDir() + "/assets";
    // One file stands for the whole content. The fixture's assetRoot is left as it was, so written
    // pictures do not go into the demo assets.
    if (!std::filesystem::exists(assets + "/runner-levels/layers.plist")) return false;
    return engine::FileUtils::getInstance()->setAssetRoot(assets);
}

engine::Scene* StageFixture::stage(engine::Node* node) {
    engine::Scene* scene = engine::Scene::create();
    if (node) scene->addChild(node);
    show(scene);
    return scene;
}

engine::Color4B StageFixture::pixelAt(const engine::Vec2& p) {
    engine::Image* image = driver->view()->readPixels(engine::Rect(p.x, p.y, 1, 1));
    // Alpha 0 marks a failed read, unlike an opaque black pixel.
    if (!image) return engine::Color4B(0, 0, 0, 0);
    const unsigned char* d = image->getData();
    // Copied out before the release, since the data belongs to the image.
    const engine::Color4B c(d[0], d[1], d[2], d[3]);
    image->release();
    return c;
}

void StageFixture::shot(const std::string& name) {
    const std::string dir = bandtest::demoBinaryDir() + "/screenshots/runner";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(driver->screenshot(dir + "/" + name));
}

bool near(const engine::Color4B& a, const engine::Color4B& b, int tolerance) {
    // Alpha is not compared. The limit is inclusive: with a tolerance of 8, 40 matches 48 but not
    // 49.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string describe(const engine::Color4B& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

}  // namespace stagetest
