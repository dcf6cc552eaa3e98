#pragma once
// Fixture of the dialog tests: a test driver running an empty scene, a temporary asset root with
// small generated pictures and DejaVu fonts under the names the dialogs ask for.

#include <gtest/gtest.h>

#include "ui_assets.h"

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
#include "engine/TextureCache.h"
#include "testing/TestDriver.h"
#include "BackKeyController.h"
#include "DataStorage.h"
#include "DialogSystem.h"
#include "KeyController.h"
#include "MMenu.h"
#include "Shared.h"

namespace dialogtest {

using uitest::writePng;
using uitest::writeText;

class DialogFixture : public ::testing::Test {
  protected:
    // Pictures load only with rendering installed, so the driver renders when it can.
    virtual engine::testing::TestDriver::Options options() {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        return o;
    }
    // Tests that read pictures skip without a GL context.
    bool pictures() const { return driver && driver->hasGL(); }

    void SetUp() override {
        char templ[] = "/tmp/vq-ui-dialogs-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        assetRoot = templ;
        const std::string r = assetRoot + "/";
        writePng(r + "images/dialogs/top_bar.png", 24, 24, 255, 255, 255);
        writePng(r + "images/dialogs/lineart/1.png", 40, 40, 200, 200, 200);
        writePng(r + "images/settings/button_phone.png", 81, 81, 255, 255, 255);
        writePng(r + "images/settings/button_tablet.png", 67, 67, 255, 255, 255);
        writePng(r + "images/parental_lock/circleForeground.png", 200, 200, 255, 255, 255, 0);
        writePng(r + "images/parental_lock/circleBackground.png", 200, 200, 0, 167, 181);
        const char* animals[] = {"bear", "bird", "cat", "dog", "dolphine", "elephant", "frog", "horse"};
        for (const char* a : animals) writePng(r + "images/parental_lock/animals/" + a + ".png", 160, 160, 120, 80, 40);
        uitest::linkGameFonts(assetRoot);

        driver = std::make_unique<engine::testing::TestDriver>(options());
        ASSERT_TRUE(uitest::startGame(assetRoot));
        scene = engine::Scene::create();
        driver->runScene(scene);
        driver->step();
    }

    void TearDown() override { uitest::endGame(driver, assetRoot); }

    // A fresh running scene (switches in one step).
    engine::Scene* newScene() {
        scene = engine::Scene::create();
        driver->runScene(scene);
        driver->step();
        return scene;
    }

    void back() { driver->key(engine::EventKeyboard::KeyCode::KEY_BACK); }

    std::unique_ptr<engine::testing::TestDriver> driver;
    engine::Scene* scene = nullptr;
    std::string assetRoot;
};

}  // namespace dialogtest
