// How a run is left: the finish with its statistics, progress and the concert screen's next
// scene; the in-game menu's home, repeat and help; the back key; the trip to the background.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "AppLifeListener.h"
#include "DataStorage.h"
#include "Shared.h"
#include "TimestampTimer.h"
#include "band/AppCommon.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "runner/RunBug.h"
#include "runner/RunConductor.h"
#include "runner/TutorialWindow.h"
#include "runner/YWLS.h"
#include "support_run.h"
#include "ui/ContextMenu.h"

using runtest::RunFixture;
using runtest::TestRun;

namespace {

class RunEnd : public RunFixture {
  protected:
    // Every one of `parts` is in `calls`.
    static ::testing::AssertionResult sent(const std::string& calls,
                                           std::initializer_list<const char*> parts) {
        // Stops at the first missing part and names it together with the whole log, so a failure
        // can be read without running the test again.
        for (const char* part : parts)
            if (calls.find(part) == std::string::npos)
                return ::testing::AssertionFailure() << "no \"" << part << "\" in\n" << calls;
        return ::testing::AssertionSuccess();
    }
    // Presses the in-game menu's button `type` as the child would: the main button, then the item.
    void pressMenu(RunScene* run, int type) {
        vq::ContextMenu* menu = run->getContextMenu();
        menu->mainButtonClicked();
        // The buttons need time to come out; before that the menu does not count as open.
        frames(60);
        ASSERT_TRUE(menu->isOpen());
        engine::MenuItem* item = menu->getButton(type);
        ASSERT_NE(nullptr, item);
        ASSERT_TRUE(item->isEnabled());
        item->activate();
    }
    void startDurationAgo(int seconds) {
        // Moves the start of the timer into the past, which gives a long duration without waiting
        // for it.
        vq::TimestampTimer::timers[RunScene::kDurationTimer] =
            vq::TimestampTimer::getCurrentTimestamp() - seconds;
    }
};

TEST_F(RunEnd, TheFinishStoresTheRunAndRaisesTheProgressOnlyWhenAhead) {
    // The stored progress counts halves, two for a level. A run of level 3 is its first half, so
    // it stands for 2 * 3 - 1 = 5: ahead of 4, but behind 6 and 12, which must stay.
    const struct {
        int finished;  // whole levels finished before
        bool raised;
    } cases[] = {{2, true}, {3, false}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finished);
        vq::Shared::resetNumberOfFinishLevelTo(c.finished, false);
        engine::Settings::getInstance()->setIntegerForKey("band-finishedLevel", 2 * c.finished);
        vq::DataStorage::set(RunScene::kHighestHalfCompletedLevelKey, 9, true);
        // Starts at 4 so that the finish has to add to the stored number, giving 5 in each case.
        vq::DataStorage::set(RunScene::kRunsFinishedKey, 4, true);
        TestRun* run = startTest(3);
        ASSERT_NE(nullptr, run);
        press();
        analytics();
        run->runEnd();
        EXPECT_EQ(5, vq::DataStorage::get(RunScene::kRunsFinishedKey, true, 0));
        EXPECT_FALSE(run->getContextMenu()->isVisible());
        if (haveAnalytics()) {
            EXPECT_TRUE(sent(analytics(), {"tagEvent(Run Level 3 Finished, {", "Number of bugs=1",
                                           "Vehicle Persisted=no", "Repeated till finish=0", "Duration=0"}));
        }
        // 47 frames are 0.78 s and two more make 0.82 s, one check on each side of the 0.8 s.
        frames(47);
        EXPECT_FALSE(run->getConcertScreen()->isShown()) << "after 0.8 s";
        frames(2);
        EXPECT_TRUE(run->getConcertScreen()->isShown());
        EXPECT_EQ(c.raised ? 5 : 2 * c.finished,
                  engine::Settings::getInstance()->getIntegerForKey("band-finishedLevel"));
        // The key is written along with the progress. The 9 is a marker: it stays when nothing was
        // raised and gives way to the level's 3 when it was.
        EXPECT_EQ(c.raised ? 3 : 9, vq::DataStorage::get(RunScene::kHighestHalfCompletedLevelKey, true, 0));
    }
}

TEST_F(RunEnd, TheConcertIsGivenTheBandTheStarsAndTheRunsSpeed) {
    TestRun* run = startTest(4);
    ASSERT_NE(nullptr, run);
    press();
    run->addRunChar(run->getTarget("target_char_drums"));
    run->placeCourseEnd(3000);                       // ten stars
    // The stars come first in the list, so index 0 is one of them. One of ten gives the score of
    // 0.1 below.
    run->triggerCallback(run->getTriggers().at(0));  // one collected
    run->setSpeed(1.4f);
    run->runEnd();
    frames(50);
    YWLS* concert = run->getConcertScreen();
    ASSERT_TRUE(concert->isShown());
    // The leader comes first, then the members in the order they joined.
    EXPECT_EQ((std::vector<std::string>{"guitar", "drums"}), concert->getNames());
    EXPECT_FLOAT_EQ(0.1f, concert->getScore());
    EXPECT_FLOAT_EQ(1.4f, concert->getSpeed());
    // Covered: the run below goes.
    frames(120);
    EXPECT_TRUE(run->getChain().empty());
    EXPECT_TRUE(run->getCharsNode()->getChildren().empty());
    EXPECT_TRUE(run->getTriggersNode()->getChildren().empty());
    // With the listener gone, touches on the concert cannot reach the run underneath.
    EXPECT_EQ(nullptr, run->getTouchListener());
    EXPECT_FALSE(run->isRunning());
}

TEST_F(RunEnd, TheConcertLeadsLevel1ToTheIntroAndOthersToTheirBandHalf) {
    const struct {
        int level;
        const char* next;
    } cases[] = {{1, "story intro"}, {5, "band 5"}, {2, "band 2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        RunScene* run = start(c.level);
        ASSERT_NE(nullptr, run);
        // The sender may be null; the next scene is chosen by the level alone.
        run->goToBandScene(nullptr);
        run->goToBandScene(nullptr);  // a second press changes nothing
        frames(40);
        EXPECT_EQ(c.next, runningKind());
    }
}

TEST_F(RunEnd, HomeCountsTheAbandonResetsTheRepeatsAndLeadsToTheMap) {
    RunScene* run = start(2);
    ASSERT_NE(nullptr, run);
    press();
    lift();
    AppCommon::setRepeatOfLevel(2, 3);
    vq::DataStorage::set(RunScene::kCurrentRunCrashesKey, 2, false);
    analytics();
    // The wall-clock timer read at once (the menu's own way to its buttons is the repeat test's).
    startDurationAgo(25);
    // Calls the menu's handler directly. Opening the menu would take a second of frames while the
    // wall clock runs on, and the duration must still come out as 2, from 25 s in whole tens.
    run->onMenuCallbacks(run->getContextMenu()->getButton(vq::ContextMenu::Home));
    EXPECT_EQ(1, vq::DataStorage::get(RunScene::kRunsAbandonedKey, true, 0));
    EXPECT_EQ("0", AppCommon::getRepeatOfLevel(2));
    if (haveAnalytics()) {
        EXPECT_TRUE(sent(analytics(), {"tagEvent(Run Level 2 Abbandoned, {", "Duration=2", "How=Back Button",
                                       "Number of crashes=2", "Repeated till Went Back=3"}));
    }
    frames(40);
    EXPECT_EQ("map", runningKind());
}

TEST_F(RunEnd, RepeatRestartsWithTheSamePartAndCountsTheRepeat) {
    // Part 0 is asked for here to see that the restart keeps it, where start() without a part
    // gives part 1.
    RunScene* run = start(3, 0);
    ASSERT_NE(nullptr, run);
    press();
    lift();
    AppCommon::setRepeatOfLevel(3, 1);
    analytics();
    pressMenu(run, vq::ContextMenu::Repeat);
    frames(60);
    // The band game's counter: both halves count under one key.
    EXPECT_EQ(2, engine::Settings::getInstance()->getIntegerForKey("RepeatingLevel3", -1));
    if (haveAnalytics()) {
        EXPECT_TRUE(sent(analytics(), {"tagEvent(Reset Button Click, {part=Run Level 3})"}));
    }
    frames(30);
    EXPECT_NE(run, runLayer());
    EXPECT_EQ("run 3 part 0", runningKind());
    // A restart from the menu does not count as an abandoned run.
    EXPECT_EQ(0, vq::DataStorage::get(RunScene::kRunsAbandonedKey, true, 0));
}

TEST_F(RunEnd, HelpPlaysThePauseHelpUnlessAnInstructionRuns) {
    RunScene* run = start(4);
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(nullptr, run->getTutorialWindow());
    pressMenu(run, vq::ContextMenu::Help);
    ASSERT_NE(nullptr, run->getTutorialWindow());
    EXPECT_TRUE(run->getTutorialWindow()->isTutorialRunning());
    EXPECT_EQ(1u, sound.idsWith("tutorial-run/G2").size());
    // The handler is called again while the voice is still playing. Unlike in the pause dialog, a
    // second press here neither stops the help nor starts it anew.
    run->onMenuCallbacks(run->getContextMenu()->getButton(vq::ContextMenu::Help));
    EXPECT_EQ(1u, sound.idsWith("tutorial-run/G2").size()) << "the running help goes on";
}

TEST_F(RunEnd, TheBackKeyIsNotOfferedToTheRun) {
    RunScene* run = start(4);
    ASSERT_NE(nullptr, run);
    press();
    lift();
    EXPECT_FALSE(run->isBackKeyEnabled());
    // The key is sent to the whole scene and must change nothing: the menu stays closed and the
    // same run stays on.
    driver->key(engine::EventKeyboard::KeyCode::KEY_BACK);
    frames(30);
    EXPECT_FALSE(run->getContextMenu()->isOpen());
    EXPECT_EQ("run 4 part 1", runningKind());
    // Offered, it would open the in-game menu.
    EXPECT_TRUE(run->backPressed());
    EXPECT_TRUE(run->getContextMenu()->isOpen());
}

TEST_F(RunEnd, TheBackgroundKeepsThePauseAndTheAbandonWaitsUntilTheRunIsLeft) {
    RunScene* run = start(4);
    ASSERT_NE(nullptr, run);
    press();
    lift();
    run->pauseFor(RunScene::PauseMenu);
    analytics();
    // Going to the background only makes a note of the abandon. It is not sent yet, since the
    // player may come back.
    vq::AppLifeController::enteredBackground();
    EXPECT_TRUE(run->isPaused()) << "the open menu keeps the run paused";
    EXPECT_TRUE(run->isAbandonNoted());
    vq::AppLifeController::enteringForeground();
    EXPECT_FALSE(run->isAbandonNoted()) << "play goes on";
    EXPECT_TRUE(run->isPaused());
    if (haveAnalytics()) {
        EXPECT_EQ(std::string::npos, analytics().find("Abbandoned"));
    }

    // Away again, and the run is left from there.
    startDurationAgo(31);
    vq::AppLifeController::enteredBackground();
    // Replacing the scene takes the run off while the note still stands, and that is when the
    // event goes out, with "Rage Quit" in place of "Back Button".
    driver->runScene(engine::Scene::create());
    frames(2);
    if (haveAnalytics()) {
        EXPECT_TRUE(sent(analytics(), {"tagEvent(Run Level 4 Abbandoned, {", "How=Rage Quit", "Duration=3"}));
    }
    EXPECT_EQ(0, vq::DataStorage::get(RunScene::kRunsAbandonedKey, true, 0)) << "nothing stored";
}

TEST_F(RunEnd, EachRunMeasuresItsOwnDuration) {
    // Left in the shared timers before the run exists; the new run has to start the timer afresh
    // instead of going on from 500.
    startDurationAgo(500);  // an earlier run's timer left running
    RunScene* run = start(4);
    ASSERT_NE(nullptr, run);
    // Far below the earlier run's 500 s, however long a loaded machine takes to start the run.
    EXPECT_LT(vq::TimestampTimer::getTimer(RunScene::kDurationTimer, false), 120);
    vq::AppLifeController::enteredBackground();
    vq::AppLifeController::enteringForeground();
    // Checks that a trip to the background and back does not delete the timer, which the event at
    // the end of the run needs for its duration.
    EXPECT_NE(0u, vq::TimestampTimer::timers.count(RunScene::kDurationTimer)) << "the trip away keeps it";
}

}  // namespace
