// Start-up order, the lifecycle broadcast, background and foreground, the application holder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Achievements.h"
#include "AppLifeListener.h"
#include "DataStorage.h"
#include "Debugger.h"
#include "FMODAudioManager.h"
#include "GameApplication.h"
#include "LoopController.h"
#include "Shared.h"
#include "SoundsController.h"
#include "account/TovoAccountController.h"
#include "engine/Device.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "support_core.h"
#include "updater/AutoUpdateManager.h"

namespace {

using Log = std::vector<std::string>;

// Records every hook into a shared log, prefixed with its name; optional actions run in a hook.
class Recorder : public vq::AppLifeListener {
public:
    Recorder(std::string name, Log& log) : _name(std::move(name)), _log(log) {}
    void launched() override { hook("launched", onLaunched); }
    void enteredBackground() override { hook("background", onBackground); }
    void enteringForeground() override { hook("foreground", onForeground); }
    void clearGLResource() override { hook("clearGL", nullptr); }
    void reinitGLResource() override { hook("reinitGL", nullptr); }

    std::function<void()> onLaunched, onBackground, onForeground;

private:
    void hook(const char* what, const std::function<void()>& action) {
        _log.push_back(_name + ":" + what);
        if (action) action();
    }
    std::string _name;
    Log& _log;
};

TEST(AppLifeControllerTest, BroadcastsInConstructionOrderAndForgetsDestroyed) {
    Log log;
    auto a = std::make_unique<Recorder>("a", log);
    auto b = std::make_unique<Recorder>("b", log);
    auto c = std::make_unique<Recorder>("c", log);
    b.reset();
    vq::AppLifeController::launched();
    vq::AppLifeController::enteredBackground();
    vq::AppLifeController::enteringForeground();
    vq::AppLifeController::get()->sendClearGLResource();
    vq::AppLifeController::get()->sendReinitGLResource();
    EXPECT_EQ((Log{"a:launched", "c:launched", "a:background", "c:background", "a:foreground", "c:foreground",
                   "a:clearGL", "c:clearGL", "a:reinitGL", "c:reinitGL"}),
              log);
}

TEST(AppLifeControllerTest, EarlyRemovalAndCopies) {
    Log log;
    Recorder a("a", log);
    vq::AppLifeController::get()->removeListener(&a);
    EXPECT_FALSE(vq::AppLifeController::get()->isRegistered(&a));
    Recorder b("b", log);
    Recorder copy(b);  // a copy is a listener of its own
    vq::AppLifeController::launched();
    EXPECT_EQ((Log{"b:launched", "b:launched"}), log);
}

// A listener made during a broadcast first hears the next one; one destroyed during a broadcast
// is not called afterwards.
TEST(AppLifeControllerTest, ChangesDuringABroadcast) {
    Log log;
    std::unique_ptr<Recorder> late;
    auto victim = std::make_unique<Recorder>("victim", log);
    Recorder first("first", log);
    Recorder maker("maker", log);
    first.onBackground = [&] { victim.reset(); };
    maker.onBackground = [&] {
        if (!late) late = std::make_unique<Recorder>("late", log);
    };
    // victim is before first in the list: it hears the first broadcast, then first destroys it.
    vq::AppLifeController::enteredBackground();
    EXPECT_EQ((Log{"victim:background", "first:background", "maker:background"}), log);
    log.clear();
    // victim2 comes after maker in the list: destroyed before its turn, it is skipped.
    auto victim2 = std::make_unique<Recorder>("victim2", log);
    Recorder after("after", log);
    first.onBackground = nullptr;
    maker.onBackground = [&] { victim2.reset(); };
    vq::AppLifeController::enteredBackground();
    EXPECT_EQ((Log{"first:background", "maker:background", "late:background", "after:background"}), log);
    EXPECT_EQ(nullptr, victim2);
}

class StartupTest : public coretest::CoreFixture {};

// The launch in its fixed order: sound back-end and shared state before the broadcast, the
// broadcast before the first scene, then the stored effects volume.
TEST_F(StartupTest, LaunchOrder) {
    Log log;
    engine::Settings::getInstance()->setFloatForKey("EffectsVolume", 0.5f);
    Recorder early("early", log);
    std::unique_ptr<Recorder> madeByScene;
    early.onLaunched = [&] {
        // Everything of the shared state's start-up is done by now...
        EXPECT_EQ(3, vq::Shared::audioType);
        EXPECT_EQ(3, vq::SoundsController::audioType());
        EXPECT_EQ("band", vq::Shared::getGameId());
        EXPECT_EQ(10, vq::Shared::getNumberOfLevelsCount(false));
        EXPECT_EQ(0, vq::Shared::getNumberOfLevelsCount(true));
        ASSERT_NE(nullptr, vq::Shared::getAchievements());
        EXPECT_EQ(10u, vq::Shared::getAchievements()->levelAchievements.size());
        EXPECT_TRUE(vq::AutoUpdateManager::shared()->isStarted());
        EXPECT_EQ("band-key", vq::AutoUpdateManager::shared()->key());
        EXPECT_TRUE(static_cast<bool>(vq::TovoAccountController::getGotoMenuCallback()));
        EXPECT_TRUE(engine::Device::isKeepScreenOn());
        EXPECT_GT(vq::MetaDataStore::getCurrentSessionTimestamp(), 0);
        EXPECT_TRUE(vq::Debugger::isInitialized());
        EXPECT_FALSE(vq::Shared::isRetina());
        EXPECT_EQ(1, engine::Settings::getInstance()->getIntegerForKey("numberOfRuns", 0));
        // ...and the first scene is not built yet.
        EXPECT_EQ(nullptr, engine::SceneRunner::getInstance()->getRunningScene());
    };
    GameApplication::setFirstSceneFactory([&]() {
        log.push_back("firstScene");
        madeByScene = std::make_unique<Recorder>("madeByScene", log);
        return engine::Scene::create();
    });
    const int reloadsBefore = vq::TovoAccountController::reloadCount();
    GameApplication* app = GameApplication::create();
    app->initGLContextAttrs();
    EXPECT_TRUE(app->applicationDidFinishLaunching());
    EXPECT_EQ((Log{"early:launched", "firstScene"}), log);  // madeByScene did not hear the launch
    EXPECT_EQ(reloadsBefore + 1, vq::TovoAccountController::reloadCount());
    EXPECT_FLOAT_EQ(0.5f, vq::FMODAudioManager::getInstance()->getEffectsVolume());
    EXPECT_FALSE(engine::SceneRunner::getInstance()->isDisplayStats());

    const engine::GLContextAttrs attrs = engine::GLView::getGLContextAttrs();
    EXPECT_EQ(8, attrs.redBits);
    EXPECT_EQ(8, attrs.greenBits);
    EXPECT_EQ(8, attrs.blueBits);
    EXPECT_EQ(8, attrs.alphaBits);
    EXPECT_EQ(24, attrs.depthBits);
    EXPECT_EQ(8, attrs.stencilBits);

    driver->step(2);
    ASSERT_NE(nullptr, driver->runningScene());
    // The engine's view set-up.
    EXPECT_DOUBLE_EQ(1.0 / 60.0, engine::SceneRunner::getInstance()->getAnimationInterval());
    EXPECT_FLOAT_EQ(1.0f, engine::SceneRunner::getInstance()->getContentScaleFactor());
}

// The steps of the shared state's start-up, as they log, in their fixed order.
TEST_F(StartupTest, SharedStartupStepsInOrder) {
    Log log;
    Recorder probe("probe", log);
    probe.onLaunched = [] { engine::logPrint(engine::LOG_DEBUG, "probe", "launched"); };
    GameApplication::setFirstSceneFactory([] {
        engine::logPrint(engine::LOG_DEBUG, "probe", "first scene");
        return engine::Scene::create();
    });
    engine::LogCapture capture;
    GameApplication::create()->applicationDidFinishLaunching();
    struct Step {
        const char* tag;
        const char* text;
    };
    const Step steps[] = {
        {"Account", "account re-check"},       // the achievement table is stored
        {"Shared", "display: design"},         // the display set-up, while the info file is read
        {"Shared", "info file:"},
        {"Updater", "background update for"},  // after the language choice
        {"Account", "go-to-menu callback stored"},
        {"DataStorage", "launch recorded"},
        {"probe", "launched"},
        {"probe", "first scene"},
    };
    std::vector<std::string> seen;
    for (const engine::LogLine& line : capture.lines()) {
        for (const Step& step : steps) {
            if (line.tag == step.tag && line.text.find(step.text) != std::string::npos)
                seen.push_back(std::string(step.tag) + ": " + step.text);
        }
    }
    std::vector<std::string> expected;
    for (const Step& step : steps) expected.push_back(std::string(step.tag) + ": " + step.text);
    EXPECT_EQ(expected, seen);
}

TEST_F(StartupTest, StatisticsOverlayOnlyUnderDebugFlag6) {
    for (bool flag : {false, true}) {
        GameApplication::setFirstSceneFactory([] { return engine::Scene::create(); });
        GameApplication* app = GameApplication::create();
        app->applicationDidFinishLaunching();
        // The debugger is asked at start-up; the switch is set after it for the test.
        vq::Debugger::flag6 = flag;
        engine::SceneRunner::getInstance()->setDisplayStats(false);
        app->applicationDidFinishLaunching();
        EXPECT_EQ(flag, engine::SceneRunner::getInstance()->isDisplayStats()) << flag;
        vq::Debugger::flag6 = false;
    }
}

TEST_F(StartupTest, BackgroundAndForegroundAfterTheFrameLoop) {
    GameApplication::setFirstSceneFactory([] { return engine::Scene::create(); });
    GameApplication::create()->applicationDidFinishLaunching();
    driver->step();
    Log log;
    Recorder listener("l", log);
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    listener.onBackground = [&] {
        EXPECT_FALSE(runner->isAnimating());
        EXPECT_TRUE(runner->isPaused());
    };
    listener.onForeground = [&] {
        EXPECT_TRUE(runner->isAnimating());
        EXPECT_FALSE(runner->isPaused());
    };
    driver->background();
    driver->foreground();
    EXPECT_EQ((Log{"l:background", "l:foreground"}), log);
    EXPECT_EQ(1, driver->step());
}

// The sound manager is a lifecycle listener: the background pauses and suspends it.
TEST_F(StartupTest, SoundManagerHearsTheLifecycle) {
    GameApplication::setFirstSceneFactory([] { return engine::Scene::create(); });
    GameApplication::create()->applicationDidFinishLaunching();
    vq::FMODAudioManager* manager = vq::FMODAudioManager::getInstance();
    EXPECT_TRUE(vq::AppLifeController::get()->isRegistered(manager));
    vq::FMODAudioManager::destroyInstance();
    EXPECT_FALSE(vq::AppLifeController::get()->isRegistered(manager));
}

namespace {
int g_destroyed = 0;
struct Watch : vq::AppLifeListener {
    ~Watch() override { ++g_destroyed; }
};
}  // namespace

TEST_F(StartupTest, CreationHookReplacesTheApplication) {
    vq_app_create();
    GameApplication* first = GameApplication::getInstance();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, engine::Application::getInstance());
    vq_app_create();
    GameApplication* second = GameApplication::getInstance();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, engine::Application::getInstance());  // the old one's destruction kept it
    GameApplication::destroyInstance();
    EXPECT_EQ(nullptr, engine::Application::getInstance());
}

TEST_F(StartupTest, LoopControllerForwardsToTheEngine) {
    vq::LoopController* loop = vq::Shared::getLoopController();
    ASSERT_EQ(loop, vq::Shared::getLoopController());
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    ASSERT_NE(static_cast<engine::SceneRunner*>(loop), runner);
    loop->setAnimationInterval(1.0 / 30.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(static_cast<float>(1.0 / 30.0)), runner->getAnimationInterval());
    loop->stopAnimation();
    EXPECT_FALSE(runner->isAnimating());
    loop->startAnimation();
    EXPECT_TRUE(runner->isAnimating());
    engine::Scene* scene = engine::Scene::create();
    loop->runWithSplashScene(scene);
    driver->step();
    EXPECT_EQ(scene, runner->getRunningScene());
    loop->drawSplashScreen();  // no GL: presents nothing, must not fail
}

// Start-up with a broken or missing info file logs and still runs the game.
TEST_F(StartupTest, MalformedInfoFileDoesNotStopTheLaunch) {
    engine::ValueMap info;
    info["GameName"] = engine::Value(7);
    info["LevelsCount"] = engine::Value("many");
    writeAssetPlist("TovoInfo.plist", info);
    EXPECT_FALSE(vq::GamePropertiesLoader::loadProperties());
    EXPECT_EQ(0, vq::Shared::getNumberOfLevelsCount(false));
    EXPECT_EQ("", vq::Shared::getGameId());
    GameApplication::setFirstSceneFactory([] { return engine::Scene::create(); });
    EXPECT_TRUE(GameApplication::create()->applicationDidFinishLaunching());
    EXPECT_FALSE(vq::AutoUpdateManager::shared()->isStarted());
}

}  // namespace
