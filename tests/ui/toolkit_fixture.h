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
        uitest::linkGameFonts(assetRoot, false);
        writeAssets(assetRoot + "/");
        driver = std::make_unique<engine::testing::TestDriver>(options());
        ASSERT_TRUE(uitest::startGame(assetRoot));
        scene = engine::Scene::create();
        driver->runScene(scene);
        driver->step();
    }

    void TearDown() override { uitest::endGame(driver, assetRoot); }

    // Steps the driver for `seconds` of frames.
    void run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }

    const std::string font() const { return "vqfonts/VARodEvur-Regular.ttf"; }

    std::unique_ptr<engine::testing::TestDriver> driver;
    engine::Scene* scene = nullptr;
    std::string assetRoot;
};

}  // namespace toolkittest
