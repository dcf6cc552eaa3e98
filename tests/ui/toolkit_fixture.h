#pragma once
// Fixture of the text field, small widget, picker and second level map tests: a test driver
// running an empty scene (geometry only, no GL) and a temporary asset root with DejaVu fonts
// under the game's font names and small generated pictures.

#include <gtest/gtest.h>

#include "ui_assets.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "testing/TestDriver.h"
#include "core/KeyController.h"
#include "core/Shared.h"
#include "ui/BackKeyController.h"
#include "ui/DialogSystem.h"

namespace toolkittest {

using uitest::linkFont;
using uitest::writePng;
using uitest::writeText;

class ToolkitFixture : public ::testing::Test {
  protected:
    // Driver options of one test file (default: geometry only, no GL).
    virtual engine::testing::TestDriver::Options options() { return {}; }
    // Extra assets of one test file, written before the driver starts.
    virtual void writeAssets(const std::string& root) { (void)root; }

    void SetUp() override {
        char templ[] = "/tmp/vq-ui-toolkit-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        assetRoot = templ;
        const std::string dv = "/usr/share/fonts/truetype/dejavu/";
        linkFont(assetRoot, "vqfonts/VARodEvur-Regular.ttf", dv + "DejaVuSans.ttf");
        linkFont(assetRoot, "vqfonts/VARodEvur-Bold.ttf", dv + "DejaVuSans-Bold.ttf");
        linkFont(assetRoot, "vqfonts/NotoSans-Regular.ttf", dv + "DejaVuSans.ttf");
        linkFont(assetRoot, "vqfonts/NotoSans-Bold.ttf", dv + "DejaVuSans-Bold.ttf");
        writeAssets(assetRoot + "/");
        driver = std::make_unique<engine::testing::TestDriver>(options());
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assetRoot));
        engine::FileUtils::getInstance()->setSearchPaths({});
        vq::Shared::rtlActive = false;
        vq::Shared::langString = "en";
        vq::BackKeyController::shared();
        vq::KeyController::shared();
        scene = engine::Scene::create();
        driver->runScene(scene);
        driver->step();
    }

    void TearDown() override {
        vq::DialogManager::getInstance()->closeAllDialogs();
        driver.reset();
        engine::AutoreleasePool::framePool()->drain();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::FontAtlas::removeAllAtlases();
        std::error_code ec;
        std::filesystem::remove_all(assetRoot, ec);
    }

    // Steps the driver for `seconds` of frames.
    void run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }

    const std::string font() const { return "vqfonts/VARodEvur-Regular.ttf"; }

    std::unique_ptr<engine::testing::TestDriver> driver;
    engine::Scene* scene = nullptr;
    std::string assetRoot;
};

}  // namespace toolkittest
