#pragma once
// Fixture of the play-time tests: a test driver running an empty scene (rendering when it can, so
// pictures load), a temporary asset root with small pictures and DejaVu fonts under the names the
// dialogs ask for, a fresh settings store, and the play-time limit on a hand-driven clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "../ui/ui_assets.h"
#include "BackKeyController.h"
#include "DataStorage.h"
#include "DialogSystem.h"
#include "KeyController.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "account/TovoAccountController.h"
#include "engine/Device.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "parents/GameplayTimer.h"
#include "testing/TestDriver.h"

#if defined(VQ_PARENTS_TEST_JVM)
#include "support_jvm.h"
#endif

namespace {

// The hand-driven clock behind the limit: monotonic milliseconds and the local day of the year.
int64_t g_clockMs = 0;
int g_day = 100;

class PlaytimeFixture : public ::testing::Test {
  protected:
    // Tablet by default; phone fixtures report a dense screen.
    virtual bool phone() const { return false; }
    virtual bool gl() const { return true; }

    void SetUp() override {
        char templ[] = "/tmp/vq-playtime-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        assetRoot = templ;
        writeAssets(assetRoot + "/");
        // 1366 x 768 px: 320 dpi is a phone (about 10 square inches), 160 dpi a tablet.
        engine::Device::setDPI(phone() ? 320 : 160);
        engine::testing::TestDriver::Options o;
        o.gl = gl();
        driver = std::make_unique<engine::testing::TestDriver>(o);
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assetRoot));
        engine::FileUtils::getInstance()->setSearchPaths({});
        vq::DataStorage::resetMemory();
        vq::Shared::rtlActive = false;
        vq::Shared::langString = "en";
        vq::TovoAccountController::setGotoMenuCallback(nullptr);
        vq::BackKeyController::shared();
        vq::KeyController::shared();
        g_clockMs = 1000000;
        g_day = 100;
        vq::GameplayTimer::setClock([] { return g_clockMs; }, [] { return g_day; });
        vq::DataStorage::set("gameplayTimerCurrentDay", g_day, true);
        vq::GameplayTimer::destroyInstance();
        scene = engine::Scene::create();
        driver->runScene(scene);
        driver->step();
#if defined(VQ_PARENTS_TEST_JVM)
        if (vqtest::jvm()) vqtest::takeCalls();
#endif
    }

    void TearDown() override {
        vq::DialogManager::getInstance()->closeAllDialogs();
        vq::GameplayTimer::destroyInstance();
        driver.reset();
        engine::AutoreleasePool::framePool()->drain();
        engine::FontAtlas::removeAllAtlases();
        vq::GameplayTimer::setClock(nullptr, nullptr);
        vq::GameplayTimer::destroyInstance();
        engine::Device::setDPI(160);
        vq::Shared::rtlActive = false;
        vq::Shared::langString = "en";
        std::error_code ec;
        std::filesystem::remove_all(assetRoot, ec);
    }

    static void writeAssets(const std::string& r) {
        using uitest::linkFont;
        using uitest::writePng;
        writePng(r + "images/dialogs/top_bar.png", 24, 24, 255, 255, 255);
        writePng(r + "images/dialogs/lineart/1.png", 40, 40, 200, 200, 200);
        writePng(r + "images/settings/button_phone.png", 81, 81, 255, 255, 255);
        writePng(r + "images/settings/button_tablet.png", 67, 67, 255, 255, 255);
        writePng(r + "images/dialogs/timeout/illustration_mobile.png", 300, 200, 90, 160, 60);
        writePng(r + "images/dialogs/timeout/illustration_tablet.png", 400, 150, 90, 160, 60);
        writePng(r + "images/settings/switch_timer_on.png", 90, 44, 100, 167, 11);
        writePng(r + "images/settings/switch_timer_off.png", 90, 44, 153, 153, 153);
        writePng(r + "images/settings/bubble_text.png", 320, 320, 255, 255, 255);
        writePng(r + "images/settings/bubble_arrow.png", 30, 20, 255, 255, 255);
        writePng(r + "images/parental_lock/circleForeground.png", 200, 200, 255, 255, 255, 0);
        writePng(r + "images/parental_lock/circleBackground.png", 200, 200, 0, 167, 181);
        const char* animals[] = {"bear", "bird", "cat", "dog", "dolphine", "elephant", "frog", "horse"};
        for (const char* a : animals) writePng(r + "images/parental_lock/animals/" + a + ".png", 160, 160, 120, 80, 40);
        const std::string dv = "/usr/share/fonts/truetype/dejavu/";
        linkFont(r, "vqfonts/VARodEvur-Bold.ttf", dv + "DejaVuSans-Bold.ttf");
        linkFont(r, "vqfonts/NotoSans-Bold.ttf", dv + "DejaVuSans-Bold.ttf");
        linkFont(r, "vqfonts/NotoSans-Regular.ttf", dv + "DejaVuSans.ttf");
        linkFont(r, "vqfonts/fontawesome-webfont.ttf", dv + "DejaVuSans.ttf");
    }

    // Pictures load only with rendering; tests that need them skip without it.
    bool pictures() const { return driver && driver->hasGL(); }

    vq::GameplayTimer* timer() { return vq::GameplayTimer::getInstance(); }
    static void advance(int64_t ms) { g_clockMs += ms; }
    static int stored(const char* key, int def = -12345) { return vq::DataStorage::get(key, true, def); }

    std::vector<vq::Abstract_Dialog*> dialogs() { return vq::DialogManager::getInstance()->getStack(); }
    vq::Abstract_Dialog* top() { return vq::DialogManager::getInstance()->getTopDialog(); }
    vq::ParentalLock* gate() { return dynamic_cast<vq::ParentalLock*>(top()); }
    size_t pauseDepth() const { return driver->runner()->getMainSchedulerPauseDepth(); }
    void back() { driver->key(engine::EventKeyboard::KeyCode::KEY_BACK); }
    // A tap at the world centre of `node`.
    void tapOn(engine::Node* node) {
        const engine::Size s = node->getContentSize();
        driver->tap(0, node->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2)));
    }

    // Whether the host's analytics log can be read (the test VM runs).
    static bool analytics() {
#if defined(VQ_PARENTS_TEST_JVM)
        return vqtest::jvm() != nullptr;
#else
        return false;
#endif
    }
    // The host calls since the last read ("" without the VM).
    static std::string calls() {
#if defined(VQ_PARENTS_TEST_JVM)
        return vqtest::jvm() ? vqtest::takeCalls() : std::string();
#else
        return std::string();
#endif
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    engine::Scene* scene = nullptr;
    std::string assetRoot;
};

}  // namespace
