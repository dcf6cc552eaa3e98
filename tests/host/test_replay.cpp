// Script replay through the host's input delivery, on the test driver's runner: touches arrive in
// design points, keys with their engine codes, and nothing reaches the game while in the
// background; the lifecycle runs the application's hooks once per change.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostInput.h"
#include "HostScript.h"
#include "engine/Application.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerCustom.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouch.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Touch.h"
#include "testing/TestDriver.h"

using namespace engine;

namespace {

// Collects what reaches the scene, one string per event in order of arrival, so a test can compare
// a whole run with one expected list. The listeners of recordingScene hold a plain pointer to it,
// so it must outlive any input that is delivered.
struct Seen {
    std::vector<std::string> log;
};

// Counts the lifecycle hooks. The background test constructs one and passes it to nothing, so its
// counts rely on the Application base making the new object the one whose hooks are run.
class CountingApp : public Application {
  public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { ++backgrounds; }
    void applicationWillEnterForeground() override { ++foregrounds; }
    int backgrounds = 0;
    int foregrounds = 0;
};

// Rounds to whole points, so small float errors from the pixel-to-design scaling do not break the
// string comparisons.
std::string point(const char* what, const Vec2& p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %.0f %.0f", what, p.x, p.y);
    return buf;
}

// Builds a scene whose touch and key listeners write to the given log. Both are registered against
// the scene itself, so the scene has to be running before they hear anything; the tests call
// runScene and one step before replaying.
Scene* recordingScene(Seen* seen) {
    Scene* scene = Scene::create();
    auto* touches = EventListenerTouchOneByOne::create();
    // Returning true claims the touch. A one-by-one listener that declines it gets no moved, ended
    // or cancelled call for that touch, and the log would stop after "began".
    touches->onTouchBegan = [seen](Touch* t, Event*) {
        seen->log.push_back(point(("began " + std::to_string(t->getID())).c_str(), t->getLocation()));
        return true;
    };
    touches->onTouchMoved = [seen](Touch* t, Event*) { seen->log.push_back(point("moved", t->getLocation())); };
    touches->onTouchEnded = [seen](Touch* t, Event*) { seen->log.push_back(point("ended", t->getLocation())); };
    touches->onTouchCancelled = [seen](Touch* t, Event*) {
        seen->log.push_back(point("cancelled", t->getLocation()));
    };
    scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, scene);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [seen](EventKeyboard::KeyCode c, Event*) {
        seen->log.push_back("press " + std::to_string(static_cast<int>(c)));
    };
    keys->onKeyReleased = [seen](EventKeyboard::KeyCode c, Event*) {
        seen->log.push_back("release " + std::to_string(static_cast<int>(c)));
    };
    scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
    return scene;
}

// Replays `text` for frames 1..lastFrame as the host loop does: events before each step.
void replay(engine::testing::TestDriver& driver, host::HostInput& input, const std::string& text) {
    host::Script script;
    std::string error;
    // A failed ASSERT leaves this helper but not the calling test, which then goes on to compare
    // an empty log.
    ASSERT_TRUE(script.parse(text, error)) << error;
    // Frames without events are stepped too, so the gaps in a script pass as real frames.
    for (long f = 1; f <= script.lastFrame(); ++f) {
        for (const host::ScriptEvent* e : script.eventsAt(f, true)) input.deliver(*e);
        driver.step();
    }
}

}  // namespace

TEST(HostReplay, TouchesAndKeysReachTheSceneInDesignPoints) {
    engine::testing::TestDriver driver;
    Seen seen;
    driver.runScene(recordingScene(&seen));
    driver.step();
    host::HostInput input(driver.view());
    // Frame pixels have the origin at the top left: y 668 is design y 100.
    replay(driver, input,
           "1 touch-down 0 100 668\n"
           "1 touch-move 0 110 658\n"
           "2 touch-up 0 120 648\n"
           "2 touch-down 5 10 758\n"
           "2 touch-cancel 5 10 758\n"
           "3 key enter\n"
           "3 key-down left\n"
           "4 key-up left\n");
    // Frame and design size are equal here, so just y flips: 768 - 668 = 100, then 110 and 120.
    // Script touch 5 arrives with ID 0, because the first touch was already lifted and its ID is
    // free again.
    EXPECT_EQ(seen.log, (std::vector<std::string>{"began 0 100 100", "moved 110 110", "ended 120 120",
                                                  "began 0 10 10", "cancelled 10 10", "press 164", "release 164",
                                                  "press 159", "release 159"}));
    // Five touch events, two for "key enter" (a press and a release) and one each for key-down and
    // key-up make 9.
    EXPECT_EQ(input.delivered(), 9);
    EXPECT_EQ(input.dropped(), 0);
}

TEST(HostReplay, PixelsAreScaledByTheView) {
    engine::testing::TestDriver::Options options;
    // Twice the design size of 1366 x 768. Pixel (200, 1336) lies 1536 - 1336 = 200 above the
    // bottom, and halving both gives design (100, 100).
    options.frameSize = Size(2732, 1536);
    engine::testing::TestDriver driver(options);
    Seen seen;
    driver.runScene(recordingScene(&seen));
    driver.step();
    host::HostInput input(driver.view());
    replay(driver, input, "1 touch-down 0 200 1336\n1 touch-up 0 200 1336\n");
    EXPECT_EQ(seen.log, (std::vector<std::string>{"began 0 100 100", "ended 100 100"}));
}

TEST(HostReplay, BackgroundStopsInputAndRunsTheHooksOnce) {
    engine::testing::TestDriver driver;
    CountingApp app;
    Seen seen;
    driver.runScene(recordingScene(&seen));
    driver.step();
    int backgroundEvents = 0, foregroundEvents = 0;
    EventDispatcher* dispatcher = driver.runner()->getEventDispatcher();
    auto* bg = EventListenerCustom::create("event_come_to_background", [&](EventCustom*) { ++backgroundEvents; });
    auto* fg = EventListenerCustom::create("event_come_to_foreground", [&](EventCustom*) { ++foregroundEvents; });
    dispatcher->addEventListenerWithFixedPriority(bg, 1);
    dispatcher->addEventListenerWithFixedPriority(fg, 1);

    host::HostInput input(driver.view());
    replay(driver, input,
           "1 background\n"
           "1 background\n"  // a second background changes nothing
           "2 touch-down 0 100 668\n"
           "2 key back\n"
           "3 foreground\n"
           "3 foreground\n"
           "4 key back\n");
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(app.foregrounds, 1);
    EXPECT_EQ(backgroundEvents, 1);
    EXPECT_EQ(foregroundEvents, 1);
    // The touch and both halves of the key were dropped while in the background.
    EXPECT_EQ(seen.log, (std::vector<std::string>{"press 6", "release 6"}));
    // A "key" line counts as two, so the touch-down and the back key make 3. The back key of frame
    // 4 comes after the return to the foreground and is the one logged, as code 6.
    EXPECT_EQ(input.dropped(), 3);
    EXPECT_FALSE(input.isInBackground());
    // These listeners have a fixed priority and belong to no scene. Their lambdas refer to the
    // local counters, so they are removed before those go out of scope.
    dispatcher->removeEventListener(bg);
    dispatcher->removeEventListener(fg);
}
