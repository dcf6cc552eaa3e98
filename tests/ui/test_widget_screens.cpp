// The widgets rendered on the packaged demo content: the level map with its current level, the
// context menu open over a level (dimmed by its grey layer), the button bar of a main menu. Each
// test writes a screenshot to <build>/screenshots/ and checks a few pixels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Shared.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "testing/TestDriver.h"
#include "ui/BackKeyController.h"
#include "ui/ContextMenu.h"
#include "ui/DialogSystem.h"
#include "ui/SelectLevelScene.h"
#include "ui/StandardButtons.h"

using namespace engine;

namespace {

class WidgetScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        // The build folder (ctest runs the tests there).
        const char* env = std::getenv("VQ_BINARY_DIR");
        // Without the variable the working directory is taken as the build folder.
        const std::string bin = env ? env : std::filesystem::current_path().string();
        // One file stands for the whole demo content. The check comes before the driver is
        // created, so TearDown has to cope with an empty `driver`.
        if (!std::filesystem::exists(bin + "/assets/plists/selectscene.plist"))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
        outDir = bin + "/screenshots";
        std::filesystem::create_directories(outDir);
        engine::testing::TestDriver::Options o;
        o.gl = true;
        driver = std::make_unique<engine::testing::TestDriver>(o);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
        FileUtils::getInstance()->setSearchPaths({});
        // Static settings outlast a test, so they are set anew each time. Ten levels leave room
        // for the current level 3 and a locked level 4.
        vq::Shared::setNumberOfLevelsCount(10, 0);
        vq::Shared::rtlActive = false;
        vq::BackKeyController::shared();
        scene = Scene::create();
        driver->runScene(scene);
        driver->step();
    }
    // Dialogs are closed while the driver still runs. The pool is drained after the driver has
    // gone and before the frame and font caches are emptied, so objects awaiting release go ahead
    // of the caches they may use.
    void TearDown() override {
        if (driver) vq::DialogManager::getInstance()->closeAllDialogs();
        driver.reset();
        AutoreleasePool::framePool()->drain();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        FontAtlas::removeAllAtlases();
    }
    // The frame's pixel at a design point (1366 x 768 frame: one pixel per point), origin bottom left.
    Color4B pixelAt(const Vec2& p) {
        Image* image = driver->view()->readPixels(Rect(p.x, p.y, 1, 1));
        // A failed read gives zero in every channel, which the checks for a bright colour reject.
        if (!image) return Color4B(0, 0, 0, 0);
        const unsigned char* d = image->getData();
        Color4B c(d[0], d[1], d[2], d[3]);
        // The colour has been copied out by now; `d` points into the image and must not be used
        // after this.
        image->release();
        return c;
    }
    void shot(const std::string& name) { EXPECT_TRUE(driver->screenshot(outDir + "/" + name)); }

    std::unique_ptr<engine::testing::TestDriver> driver;
    Scene* scene = nullptr;
    std::string outDir;
};

TEST_F(WidgetScreens, LevelMapShowsTheCurrentLevel) {
    auto* map = vq::SelectLevelScene::create("plists/selectscene.plist", 3, nullptr, nullptr);
    ASSERT_NE(map, nullptr);
    scene->addChild(map);
    // 240 frames, four seconds at 60 frames a second, give the map time to come to rest before
    // positions and pixels are read.
    driver->step(60 * 4);
    shot("levelmap.png");
    // The level buttons are tagged with their level numbers.
    Node* b = map->getLevelMenu()->getChildByTag(3);
    ASSERT_NE(b, nullptr);
    const Vec2 centre = b->convertToWorldSpaceAR(Vec2::ZERO);
    EXPECT_NEAR(centre.x, 683, 2) << "the current level is centred";
    const Color4B c = pixelAt(centre + Vec2(0, 30));
    EXPECT_GT(c.r, 200);
    EXPECT_LT(c.b, 120) << "the orange open-level button";
    const Vec2 locked = map->getLevelMenu()->getChildByTag(4)->convertToWorldSpaceAR(Vec2::ZERO);
    const Color4B l = pixelAt(locked + Vec2(0, 30));
    // Grey has nearly equal red and blue. The orange checked above has red over 200 and blue under
    // 120, more than 80 apart, so it could not pass as grey.
    EXPECT_NEAR(l.r, l.b, 30) << "the grey locked button";
}

TEST_F(WidgetScreens, ContextMenuDimsTheLevel) {
    // A white backdrop makes the dimmed value easy to work out.
    scene->addChild(LayerColor::create(Color4B(255, 255, 255, 255)));
    vq::ContextMenu* menu = vq::ContextMenu::create();
    ASSERT_NE(menu, nullptr);
    menu->addButton(vq::ContextMenu::Home, nullptr);
    menu->addButton(vq::ContextMenu::Help, nullptr);
    menu->addButton(vq::ContextMenu::Repeat, nullptr);
    scene->addChild(menu);
    driver->step(2);
    // Still white before the tap, so the darkening measured later comes from opening the menu.
    EXPECT_GT(pixelAt(Vec2(900, 300)).r, 250);
    driver->tap(0, menu->getMainButton()->getPosition());
    // One second of frames lets the menu finish opening before the pixel is read.
    driver->step(60);
    shot("contextmenu.png");
    // The expected value is 0.4 * 255 + 0.6 * 63 = 102 + 37.8, or 139.8, in each channel.
    const Color4B dim = pixelAt(Vec2(900, 300));
    // White under the grey layer (63, 63, 63) at 60 %: about 140.
    EXPECT_NEAR(dim.r, 140, 12);
    EXPECT_NEAR(dim.g, 140, 12);
}

TEST_F(WidgetScreens, MainMenuButtonBar) {
    scene->addChild(LayerColor::create(Color4B(40, 90, 140, 255)));
    vq::StandardButtons* bar = vq::StandardButtons::create();
    ASSERT_NE(bar, nullptr);
    // The offset is static and shared by all bars, so it is set before the buttons are added and
    // put back to zero below for later tests.
    vq::StandardButtons::setPlayButtonOffset(Vec2(0, -90));
    ASSERT_NE(bar->addButton(3002, nullptr), nullptr);
    ASSERT_NE(bar->addButton(3015, nullptr), nullptr);
    ASSERT_NE(bar->addButton(3003, nullptr), nullptr);
    ASSERT_NE(bar->addButton(3004, nullptr), nullptr);
    scene->addChild(bar);
    driver->step(30);
    shot("buttonbar.png");
    vq::StandardButtons::setPlayButtonOffset(Vec2::ZERO);
    // Asked after the offset has gone back to zero, yet expected at 384 - 90 = 294: a button keeps
    // the place it was given earlier.
    const Vec2 play = bar->getButtonPosition(3002);
    EXPECT_EQ(play, Vec2(683, 384 - 90));
    // The backdrop has a red of only 40, so a value above 200 must come from the button.
    const Color4B c = pixelAt(play + Vec2(0, 60));
    EXPECT_GT(c.r, 200) << "the play button is drawn";
}

}  // namespace
