// The neighbouring subsystems' classes that the core starts and calls: the play-time limit, the
// run level factory and the first-launch update layer, the splash scene.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AppLifeListener.h"
#include "DataStorage.h"
#include "Shared.h"
#include "band/SplashScene.h"
#include "engine/EventKeyboard.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "parents/GameplayTimer.h"
#include "runner/RunScene.h"
#include "support_core.h"

using vq::DataStorage;
using vq::GameplayTimer;

namespace {

class TimerTest : public coretest::CoreFixture {
protected:
    // Sleeps in real time, since the timer has no clock that a test can set. The sleep may last
    // longer than asked but not shorter, so checks on it need slack on one side only.
    static void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

TEST_F(TimerTest, OffByDefaultAndDoesNothing) {
    GameplayTimer* timer = GameplayTimer::getInstance();
    EXPECT_FALSE(timer->isActive());
    timer->run();
    EXPECT_FALSE(timer->isRunning());
    // The callback fails the test if it is called, so this checks the silence of an inactive timer
    // as well as its return value.
    EXPECT_FALSE(timer->checkTimeout("level", [] { FAIL(); }, nullptr));
    EXPECT_EQ(900000, GameplayTimer::getDefaultTime());
}

TEST_F(TimerTest, TimeoutOnlyWhenNoTimeIsLeft) {
    struct Case {
        int remainingMs;
        bool timedOut;
    };
    for (const Case& c : {Case{60000, false}, Case{1000, false}, Case{1, false}, Case{0, true}, Case{-500, true}}) {
        // A fresh object per case keeps an already opened run-out state from answering for the
        // next one: after the 0 case, checkTimeout would return true whatever time is left.
        GameplayTimer::destroyInstance();
        GameplayTimer* timer = GameplayTimer::getInstance();
        timer->setTimer(true, c.remainingMs);
        EXPECT_EQ(c.timedOut, timer->checkTimeout("level", nullptr, nullptr)) << c.remainingMs;
    }
}

TEST_F(TimerTest, RunStopCountsDownAndStores) {
    GameplayTimer* timer = GameplayTimer::getInstance();
    timer->setTimer(true, 60000);
    EXPECT_EQ(60000, DataStorage::get("gameplayTimerDefaultValue", true, 0));
    EXPECT_TRUE(DataStorage::get("gameplayTimerActive", true, false));
    timer->run();
    sleepMs(30);
    timer->stop();
    // The fallback 0 cannot pass for a real result, because the check against 50000 below would
    // fail if the key were missing.
    const int left = DataStorage::get("gameplayTimerCurrentVaule", true, 0);
    // At least 30 ms have passed, so at most 59970 may be left. The lower bound of 50000 allows a
    // loaded machine almost ten seconds.
    EXPECT_LE(left, 60000 - 30);
    EXPECT_GT(left, 50000);
    EXPECT_EQ(left, timer->getTime());
    // A second stop counts nothing.
    timer->stop();
    EXPECT_EQ(left, DataStorage::get("gameplayTimerCurrentVaule", true, 0));
}

TEST_F(TimerTest, TimeoutOpensTheRunOutStateOnceAndContinues) {
    GameplayTimer* timer = GameplayTimer::getInstance();
    timer->setTimer(true, 1);
    timer->run();
    sleepMs(5);
    int left = 0, continued = 0;
    // The timer keeps these callbacks beyond the call: continuePlaying() below runs the second
    // one. The counters they capture by reference must live until then.
    EXPECT_TRUE(timer->checkTimeout("level", [&] { ++left; }, [&] { ++continued; }));
    EXPECT_FALSE(timer->isRunning());
    EXPECT_TRUE(timer->isDialogOpened());
    // Passing null here does not replace the callbacks kept from the first call, as `continued`
    // still reaches 1.
    EXPECT_TRUE(timer->checkTimeout("level", nullptr, nullptr));  // already open
    // A parent postpones: 15 more minutes and the clock runs again.
    timer->continuePlaying();
    EXPECT_EQ(1, continued);
    EXPECT_EQ(0, left);
    EXPECT_TRUE(timer->isRunning());
    EXPECT_FALSE(timer->checkTimeout("level", nullptr, nullptr));
    // The new allowance is the default 900000 ms, not the 1 ms set above; 10 seconds are left as
    // slack for the time already running.
    EXPECT_GT(timer->getTime(), 890000);
}

TEST_F(TimerTest, StateSurvivesANewObject) {
    GameplayTimer::getInstance()->setTimer(true, 120000);
    GameplayTimer::destroyInstance();
    // The new object has nothing but the stored values to start from, so setTimer must have
    // written them at once, without a run or stop.
    GameplayTimer* timer = GameplayTimer::getInstance();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(120000, timer->getTime());
}

TEST_F(TimerTest, BackgroundTimeIsNotPlayTime) {
    GameplayTimer* timer = GameplayTimer::getInstance();
    timer->setTimer(true, 60000);
    timer->run();
    vq::AppLifeController::enteredBackground();
    const int atBackground = DataStorage::get("gameplayTimerCurrentVaule", true, 0);
    sleepMs(40);
    vq::AppLifeController::enteringForeground();
    timer->stop();
    const int atStop = DataStorage::get("gameplayTimerCurrentVaule", true, 0);
    // If the 40 ms in the background were counted, the difference would be at least 40. The limit
    // of 30 leaves room for the short play time between the return to the foreground and the stop.
    EXPECT_LT(atBackground - atStop, 30);
}

class SceneFactoryTest : public coretest::CoreFixture {};

TEST_F(SceneFactoryTest, RunLevelsOneToTen) {
    for (int level : {0, 11, -1}) EXPECT_EQ(nullptr, RunScene::scene(level, 1)) << level;
    for (int level : {1, 10}) {
        engine::Scene* scene = RunScene::scene(level, 0);
        ASSERT_NE(nullptr, scene) << level;
        // The cast gives null both when no child has that name and when the child is of another
        // type, so one check covers both.
        auto* layer = dynamic_cast<RunScene*>(scene->getChildByName("runLayer"));
        ASSERT_NE(nullptr, layer) << level;
        EXPECT_EQ(level, layer->getLevel());
        EXPECT_EQ(0, layer->getPart());
    }
}

// One language per run, each from a fresh scene: the update layer shows first, then run level 1.
class UpdateLayerTest : public coretest::CoreFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(UpdateLayerTest, GoesToRunLevelOne) {
    // No content server answers: "zh" skips the update, the others go on after the failure.
    engine::Settings::getInstance()->setStringForKey("UpdaterServerApi", "http://127.0.0.1:1/asset/application");
    vq::Shared::langString = GetParam();
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(UpdaterScene::create());
    driver->runScene(scene);
    driver->step();
    // The running scene is tested for null first, so the lambda can be called in any frame, even
    // while no scene is running.
    const auto atRunLevel = [&] {
        engine::Scene* running = driver->runningScene();
        return running && running->getChildByName("runLayer");
    };
    ASSERT_EQ(scene, driver->runningScene());
    EXPECT_FALSE(atRunLevel());
    // Frames until the updater thread's refused connection is seen, up to 30 s of real time
    // (a loaded machine runs few frames a second).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!atRunLevel() && std::chrono::steady_clock::now() < deadline) {
        driver->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine::Scene* running = driver->runningScene();
    ASSERT_NE(nullptr, running);
    // The whole scene has to be replaced; a run layer added to the starting scene would not do.
    EXPECT_NE(scene, running);
    EXPECT_NE(nullptr, dynamic_cast<RunScene*>(running->getChildByName("runLayer")));
    engine::Settings::getInstance()->setStringForKey("UpdaterServerApi", "");
}

// The language becomes the last part of the test's name. Such names may hold only letters, digits
// and underscores, so a value like "pt-BR" would need converting here.
INSTANTIATE_TEST_SUITE_P(Languages, UpdateLayerTest, ::testing::Values("zh", "en", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(SceneFactoryTest, SplashAndMenu) {
    driver->runScene(SplashScene::scene());
    driver->step();
    ASSERT_NE(nullptr, driver->runningScene());
    EXPECT_EQ("splash", driver->runningScene()->getName());
    // Set beforehand so that the last check proves the flag is cleared on the way to the menu and
    // was not simply false from the start.
    vq::Shared::shouldResetLevels = true;
    SplashScene::goToMenu();
    driver->step();
    EXPECT_EQ("menu", driver->runningScene()->getName());
    EXPECT_FALSE(vq::Shared::shouldResetLevels);
}

}  // namespace
