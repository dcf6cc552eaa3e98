/*
 * Gives each widget test its own throwaway asset folder and a driver that renders an empty scene.
 * SetUp writes the files first, then creates the driver, then points the game at the folder, so
 * that lookups find everything in place. A derived fixture changes this through options() and
 * writeAssets(), which SetUp calls on the way. Tests then work through `scene`, back() and run(),
 * and TearDown hands the driver and the folder to endGame.
 */
#pragma once
// Fixture of the widget tests (labels, scissor, nine-slice button, button bar, context menu,
// level map): a test driver running an empty scene and a temporary asset root with small
// generated pictures and DejaVu fonts under the names the widgets ask for.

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
#include "engine/Settings.h"
#include "engine/SpriteFrameCache.h"
#include "testing/TestDriver.h"
#include "ui/BackKeyController.h"
#include "ui/DialogSystem.h"
#include "core/KeyController.h"
#include "core/Shared.h"

namespace widgettest {

using uitest::writePng;
using uitest::writeText;

class WidgetFixture : public ::testing::Test {
  protected:
    // Pictures need the texture cache, so the driver renders (headless GL).
    virtual engine::testing::TestDriver::Options options() {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        return o;
    }
    // Extra assets of one test file, written before the driver starts.
    virtual void writeAssets(const std::string& root) { (void)root; }

    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so this has to be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/vq-ui-widgets-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        assetRoot = templ;
        const std::string r = assetRoot + "/";
        const char* buttons[] = {"contextmenu/home_button.png",    "contextmenu/main_button.png",
                                 "contextmenu/repeat_button.png",  "contextmenu/help_button.png",
                                 "contextmenu/sound_button.png",   "contextmenu/sound_disabled_button.png",
                                 "contextmenu/settings_button.png", "contextmenu/pause_button.png",
                                 "contextmenu/photo_button.png",   "contextmenu/mute_button.png",
                                 "mainmenu/play.png",              "mainmenu/play_hover.png",
                                 "mainmenu/more_games.png",        "mainmenu/more_games_hover.png",
                                 "mainmenu/settings.png",          "images/characters.png",
                                 "images/skip_button.png",         "images/skip_button_hover.png",
                                 "images/mute/mute-disable.png"};
        // Only names and sizes matter here, so one plain 80 x 80 picture serves for each of the
        // loose files.
        for (const char* b : buttons) writePng(r + b, 80, 80, 200, 100, 50);
        // The bar's sprite sheet: one 80 x 80 frame per button picture.
        const char* frames[] = {"buttons/playNext.png", "buttons/playNext-hover.png", "buttons/restart.png",
                                "buttons/restart-hover.png", "buttons/help.png", "buttons/help-hover.png",
                                "buttons/mute.png", "buttons/mute-hover.png", "buttons/mute-x.png",
                                "buttons/mute-x-hover.png", "buttons/pause.png", "buttons/pause_hover.png",
                                "buttons/foto2.png", "buttons/foto2-hover.png", "buttons/btn_blue.png",
                                "buttons/btn_blue_hover.png"};
        std::string plist =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>";
        for (const char* f : frames) {
            // Each name maps to the same rectangle, which is the whole 80 x 80 sheet, so one
            // picture serves all 16 frames. Zero offset and an equal source size mean that nothing
            // was trimmed.
            plist += std::string("<key>") + f +
                     "</key><dict><key>frame</key><string>{{0,0},{80,80}}</string><key>offset</key>"
                     "<string>{0,0}</string><key>rotated</key><false/><key>sourceSize</key>"
                     "<string>{80,80}</string></dict>";
        }
        // The texture is named without a folder, so the picture is written next to the plist in
        // images/.
        plist += "</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key>"
                 "<string>general1.png</string></dict></dict></plist>\n";
        writeText(r + "images/general1.plist", plist);
        // Red and blue are the reverse of the loose pictures, so a pixel shows which of the two a
        // widget drew.
        writePng(r + "images/general1.png", 80, 80, 50, 100, 200);
        uitest::linkGameFonts(assetRoot);
        // Called after the default files are written, so a test can replace one of them as well as
        // add its own.
        writeAssets(r);

        driver = std::make_unique<engine::testing::TestDriver>(options());
        ASSERT_TRUE(uitest::startGame(assetRoot));
        // The skip ends SetUp before a scene exists, but TearDown still runs and removes the
        // temporary folder.
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        scene = engine::Scene::create();
        driver->runScene(scene);
        // One frame is run so that the scene is active before the test adds widgets to it.
        driver->step();
    }

    void TearDown() override { uitest::endGame(driver, assetRoot); }

    void back() { driver->key(engine::EventKeyboard::KeyCode::KEY_BACK); }
    // Steps the driver for `seconds` of frames.
    void run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }

    std::unique_ptr<engine::testing::TestDriver> driver;
    // Remains null when SetUp fails or skips before the scene is created, and must not be used
    // once the driver is reset.
    engine::Scene* scene = nullptr;
    std::string assetRoot;
};

}  // namespace widgettest
