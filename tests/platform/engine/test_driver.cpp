/*
 * Exercises the driver that the engine's tests use to run without a device, along with the
 * application and device singletons. A driver sets up the scene runner, a view and a writable
 * folder, then advances frames by a fixed time step and feeds in taps, keys and background
 * changes, which arrive at ordinary listeners. Destroying it releases the engine objects and
 * deletes the folder, so several tests use an inner block to check what is left. Language, URL
 * opener and DPI are static state outside the driver, and the tests that change them put them
 * back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/EventCustom.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerCustom.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "testing/TestDriver.h"

using namespace engine;
using engine::testing::TestDriver;

namespace {

using Log = std::vector<std::string>;

// Constructing one makes it the current Application until it is destroyed. The log is borrowed,
// not owned, and must outlive the app.
class RecordingApp : public Application {
  public:
    explicit RecordingApp(Log* log) : log(log) {}
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {
        log->push_back("app:background");
        // Changes a setting just before the flush, so that the background listener in the
        // lifecycle test can look for the saved settings.plist.
        Settings::getInstance()->setStringForKey("phase", "background");
    }
    void applicationWillEnterForeground() override { log->push_back("app:foreground"); }
    Log* log;
};

TEST(TestDriver, StepsTheFixedClock) {
    // Taken before the driver exists and compared after its block has ended, so any engine object
    // left alive by the driver or the scene shows up as a difference.
    long live = engine::testing::liveRefs();
    {
        TestDriver driver;
        EXPECT_EQ(SceneRunner::getInstance(), driver.runner());
        EXPECT_EQ(driver.runner()->getGLView(), driver.view());
        Scene* s = Scene::create();
        driver.runScene(s);
        EXPECT_EQ(driver.step(), 1);
        EXPECT_EQ(driver.runningScene(), s);
        EXPECT_EQ(driver.step(9, 0.1f), 9);
        EXPECT_EQ(driver.frames(), 10u);
        // The default step lasts 1/60 s, and nine more of 0.1 s add 0.9. Time is the sum of the
        // steps and does not follow the real clock.
        EXPECT_NEAR(driver.time(), 1.0 / 60 + 0.9, 1e-6);
        EXPECT_EQ(driver.view()->getSwapCount(), 10u);
    }
    EXPECT_EQ(engine::testing::liveRefs(), live);
}

TEST(TestDriver, FreshWritableFolderPerDriver) {
    std::string first;
    {
        TestDriver driver;
        first = driver.writablePath();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.back(), '/');
        EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), first);
        EXPECT_TRUE(std::filesystem::is_directory(first));
        EXPECT_TRUE(std::filesystem::is_empty(first));
        EXPECT_TRUE(FileUtils::getInstance()->writeStringToFile("x", first + "note.txt"));
    }
    // The driver's destructor has run by now and must have removed the folder together with the
    // note written into it.
    EXPECT_FALSE(std::filesystem::exists(first));
    TestDriver second;
    EXPECT_NE(second.writablePath(), first);
    EXPECT_FALSE(std::filesystem::exists(second.writablePath() + "note.txt"));
}

TEST(TestDriver, BackgroundAndForegroundRunTheLifecycle) {
    TestDriver driver;
    Log log;
    RecordingApp app(&log);
    Scene* s = Scene::create();
    driver.runScene(s);
    driver.step();
    auto* dispatcher = driver.runner()->getEventDispatcher();
    dispatcher->addCustomEventListener("event_come_to_background", [&](EventCustom*) {
        log.push_back("event:background");
        // The settings were flushed before the event.
        log.push_back(std::filesystem::exists(driver.writablePath() + "settings.plist") ? "flushed"
                                                                                        : "not flushed");
    });
    dispatcher->addCustomEventListener("event_come_to_foreground",
                                       [&](EventCustom*) { log.push_back("event:foreground"); });
    int touches = 0;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        ++touches;
        return true;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(l, s);

    // The listener above looks for the settings file at the moment the event arrives, which proves
    // the order and not just that a file is written at some point.
    driver.background();
    driver.background();  // already there: ignored
    EXPECT_TRUE(driver.isInBackground());
    {
        LogCapture capture;
        driver.tap(0, {5, 5});  // no input while in the background
        EXPECT_TRUE(capture.contains("background"));
    }
    EXPECT_EQ(touches, 0);
    driver.foreground();
    driver.tap(0, {5, 5});
    EXPECT_EQ(touches, 1);
    // Each entry appears once although background() was called twice. The app callback comes
    // before the event in both directions.
    EXPECT_EQ(log,
              (Log{"app:background", "event:background", "flushed", "app:foreground", "event:foreground"}));
    // log is declared after driver and so is destroyed first. The listeners that capture it are
    // removed before that, while the dispatcher still lives.
    dispatcher->removeCustomEventListeners("event_come_to_background");
    dispatcher->removeCustomEventListeners("event_come_to_foreground");
}

TEST(TestDriver, KeysArriveAsPressThenRelease) {
    TestDriver driver;
    Scene* s = Scene::create();
    driver.runScene(s);
    driver.step();
    Log log;
    auto* k = EventListenerKeyboard::create();
    k->onKeyPressed = [&](EventKeyboard::KeyCode c, Event*) {
        log.push_back("press " + std::to_string(int(c)));
    };
    k->onKeyReleased = [&](EventKeyboard::KeyCode c, Event*) {
        log.push_back("release " + std::to_string(int(c)));
    };
    driver.runner()->getEventDispatcher()->addEventListenerWithFixedPriority(k, 1);
    driver.key(EventKeyboard::KeyCode::KEY_BACK);
    driver.key(66);
    // One key() call produces both events. KEY_BACK arrives as 6, and a plain number such as 66 is
    // passed through as the same code.
    EXPECT_EQ(log, (Log{"press 6", "release 6", "press 66", "release 66"}));
    driver.runner()->getEventDispatcher()->removeEventListener(k);
}

TEST(TestDriver, NoFramesWhileTheLoopIsStopped) {
    TestDriver driver;
    driver.runner()->stopAnimation();
    // step() returns the frames that really ran, not the number asked for, so a stopped loop gives
    // 0 and leaves the frame counter alone.
    EXPECT_EQ(driver.step(4), 0);
    EXPECT_EQ(driver.frames(), 0u);
    driver.runner()->startAnimation();
    EXPECT_EQ(driver.step(4), 4);
}

TEST(TestDriver, OptionsSetTheView) {
    TestDriver::Options options;
    options.frameSize = Size(2048, 1536);
    options.freshWritableFolder = false;
    TestDriver driver(options);
    EXPECT_EQ(driver.writablePath(), "");
    // The frame of 2048 by 1536 pixels at scale 2 shows 1024 by 768 design units, which is the
    // visible size checked next.
    EXPECT_FLOAT_EQ(driver.view()->getScaleX(), 2);
    EXPECT_EQ(driver.runner()->getVisibleSize(), Size(1024, 768));
    EXPECT_EQ(driver.runner()->getVisibleOrigin(), Vec2(171, 0));
    // host pixel of a design point: origin top left
    Vec2 px = driver.designToHostPixel({171, 768});
    // The point is the top left corner of the visible area: x is the visible origin 171, y the
    // full visible height 768. It must therefore land on host pixel (0, 0).
    EXPECT_NEAR(px.x, 0, 1e-3);
    EXPECT_NEAR(px.y, 0, 1e-3);
}

TEST(Application, InstanceLanguageAndUrl) {
    Log log;
    EXPECT_EQ(Application::getInstance(), nullptr);
    {
        RecordingApp app(&log);
        EXPECT_EQ(Application::getInstance(), &app);
        EXPECT_EQ(app.getCurrentLanguageCode(), "en");
        Application::setCurrentLanguageCode("es_MX");
        EXPECT_EQ(app.getCurrentLanguageCode(), "es_MX");
        // The language is static and would stay "es_MX" for later tests.
        Application::setCurrentLanguageCode("en");
        LogCapture capture;
        EXPECT_FALSE(app.openURL("https://example.invalid/"));  // no opener installed
        std::string opened;
        Application::setUrlOpener([&](const std::string& url) {
            opened = url;
            return true;
        });
        EXPECT_TRUE(app.openURL("https://example.invalid/x"));
        EXPECT_EQ(opened, "https://example.invalid/x");
        // An opener that accepts everything is still installed here, so the refusal of an empty
        // address comes from openURL itself.
        EXPECT_FALSE(app.openURL(""));
        // The opener captures the local string by reference, so it is removed before that string
        // goes out of scope.
        Application::setUrlOpener(nullptr);
    }
    EXPECT_EQ(Application::getInstance(), nullptr);
}

TEST(Device, DpiAndKeepScreenOn) {
    EXPECT_EQ(Device::getDPI(), 160);
    Device::setDPI(320);
    EXPECT_EQ(Device::getDPI(), 320);
    // Back to the value this test expects at its start, because the DPI is static and outlives the
    // test.
    Device::setDPI(160);
    // Static so that the lambda can use it without a capture.
    static bool seen = false;
    Device::setKeepScreenOnHandler([](bool on) { seen = on; });
    Device::setKeepScreenOn(true);
    EXPECT_TRUE(Device::isKeepScreenOn());
    // Checked right after the call: the handler has to run within setKeepScreenOn, not at a later
    // frame.
    EXPECT_TRUE(seen);
    Device::setKeepScreenOn(false);
    Device::setKeepScreenOnHandler(nullptr);
    EXPECT_FALSE(Device::isKeepScreenOn());
}

}  // namespace
