// The run-out dialog: opening in a level and in the menu, the frozen game behind it, leaving by
// the cross and the back key, postponing behind the parental gate, the background while it is
// shown, its analytics and its layout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Button9png.h"
#include "AppLifeListener.h"
#include "GameScene.h"
#include "Label.h"
#include "MMenu.h"
#include "parents/TimerRunoutDialog.h"
#include "test_playtime_fixture.h"

using vq::GameplayTimer;
using vq::TimerRunoutDialog;

namespace {

// A level that counts its frames.
class CountingLevel : public vq::GameScene {
  public:
    // Hands the level back autoreleased, so a scene has to take it as a child before the pool
    // drains, as enterLevel() does.
    static CountingLevel* create() {
        auto* level = new CountingLevel();
        level->init();
        level->autorelease();
        return level;
    }
    // The counter rises only when the scheduler delivers a frame, so two equal readings show that
    // the level was paused in between.
    void update(float dt) override {
        ++updates;
        vq::GameScene::update(dt);
    }
    int updates = 0;
};

class PlaytimeRunout : public PlaytimeFixture {
  protected:
    // Today's time is used up with the limit on, as stored on an earlier visit of the same day.
    void timeUsedUp(int remainingMs = 0, int limitMs = 900000) {
        // The timer takes these values in when it is constructed. The instance is therefore
        // destroyed after the writes, and the next timer() call builds a new one from them.
        vq::DataStorage::set("gameplayTimerActive", true, true);
        vq::DataStorage::set("gameplayTimerDefaultValue", limitMs, true);
        vq::DataStorage::set("gameplayTimerCurrentVaule", remainingMs, true);
        GameplayTimer::destroyInstance();
    }
    // Runs a fresh scene with the level in it and points the fixture's scene at it. The first time
    // check comes one step later, so a test that wants the dialog steps once more.
    CountingLevel* enterLevel() {
        engine::Scene* s = engine::Scene::create();
        CountingLevel* level = CountingLevel::create();
        s->addChild(level);
        driver->runScene(s);
        driver->step();
        scene = s;
        return level;
    }
    // Null when no dialog is open or when another one, such as the parental gate, lies on top.
    TimerRunoutDialog* runout() { return dynamic_cast<TimerRunoutDialog*>(top()); }
    // A menu-side check as the button bar makes it.
    bool menuCheck() {
        // The two actions are recorded and not carried out. Comparing events with a one-element
        // list then shows which action ran and that it ran once.
        return timer()->checkTimeout("Main Menu", [this] { events.push_back("leave"); },
                                     [this] { events.push_back("continue"); });
    }
    void tapClose() {
        ASSERT_NE(nullptr, runout());
        ASSERT_NE(nullptr, runout()->getCloseButton());
        tapOn(runout()->getCloseButton());
    }

    std::vector<std::string> events;
};

// The level makes the time check itself, so leaving is observed through the menu callback, which
// is set before the level starts.
TEST_F(PlaytimeRunout, ALevelStandsStillBehindItAndTheCrossLeavesForTheMenu) {
    vq::TovoAccountController::setGotoMenuCallback([this] { events.push_back("menu"); });
    // The remainder goes below zero when play overran the limit, here by five seconds, and that
    // counts as run out just like zero.
    timeUsedUp(-5000);
    CountingLevel* level = enterLevel();
    driver->step();  // the first check of the level
    ASSERT_EQ(1u, dialogs().size());
    TimerRunoutDialog* dialog = runout();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("level", dialog->getWhere());
    EXPECT_EQ("closeDialog", dialog->getHow());
    EXPECT_TRUE(timer()->isDialogOpened());
    EXPECT_FALSE(timer()->isRunning());
    EXPECT_EQ(1u, pauseDepth());
    // Read after the dialog has paused the scheduler. Ten more driver steps must leave it
    // unchanged.
    const int frozen = level->updates;
    driver->step(10);
    EXPECT_EQ(frozen, level->updates) << "the level's updates stand still";
    // Another check while it is shown opens nothing more.
    EXPECT_TRUE(timer()->checkTimeout("level", nullptr, nullptr));
    EXPECT_EQ(1u, dialogs().size());
    EXPECT_TRUE(events.empty());

    tapClose();
    EXPECT_EQ((std::vector<std::string>{"menu"}), events);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(timer()->isDialogOpened());
    EXPECT_EQ(0u, pauseDepth());
    EXPECT_EQ(1, stored("TimerDisplayCount"));
    driver->step(3);
    EXPECT_GT(level->updates, frozen) << "the scheduler was resumed";
}

TEST_F(PlaytimeRunout, TheBackKeyLeavesLikeTheCross) {
    timeUsedUp();
    ASSERT_TRUE(menuCheck());
    ASSERT_NE(nullptr, runout());
    back();
    EXPECT_EQ((std::vector<std::string>{"leave"}), events);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(timer()->isDialogOpened());
    // In the menu the time is still out: the next guarded action opens it again.
    EXPECT_TRUE(menuCheck());
    EXPECT_NE(nullptr, runout());
}

// The gate stands between the button and the postponement: failing it changes nothing, and passing
// it runs the continue action. The 120-minute limit keeps the granted 15 minutes apart from the
// chosen length.
TEST_F(PlaytimeRunout, PostponingNeedsTheGateAndGrantsFifteenMinutesWhateverTheLimit) {
    if (!pictures()) GTEST_SKIP() << "no GL: the postpone button needs its picture";
    timeUsedUp(0, 7200000);  // a 120-minute limit, used up
    ASSERT_TRUE(menuCheck());
    // Holds the dialog beyond its closing, because getHow() is read after it has left the dialog
    // manager.
    engine::RefPtr<TimerRunoutDialog> dialog(runout());
    ASSERT_TRUE(dialog);
    ASSERT_NE(nullptr, dialog->getPostponeButton());

    // A wrong picture: the gate closes, the run-out dialog and the time-out stay.
    tapOn(dialog->getPostponeButton());
    ASSERT_NE(nullptr, gate());
    EXPECT_EQ(vq::ParentalLock::SectionTimerPostpone, gate()->getSection());
    // The result is fed in directly in place of a held touch: 2 is a wrong picture here and 1 the
    // named one. The pause depth must still be 1 afterwards.
    gate()->timerFinished(2);
    EXPECT_EQ(dialog.get(), top());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(0, timer()->getTime());
    EXPECT_EQ(1u, pauseDepth());

    // The named animal: 15 minutes, the continue action, and the timer counts again.
    tapOn(dialog->getPostponeButton());
    ASSERT_NE(nullptr, gate());
    gate()->timerFinished(1);
    EXPECT_EQ((std::vector<std::string>{"continue"}), events) << "the leave action was dropped";
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ("postpone", dialog->getHow());
    EXPECT_EQ(900000, stored("gameplayTimerCurrentVaule"));
    EXPECT_EQ(7200000, GameplayTimer::getDefaultTime());
    EXPECT_TRUE(timer()->isRunning());
    EXPECT_FALSE(timer()->isDialogOpened());
    EXPECT_EQ(0u, pauseDepth());
    EXPECT_EQ(1, stored("TimerDisplayCount"));
    // One minute off the grant: 900000 - 60000 = 840000.
    advance(60000);
    EXPECT_EQ(840000, timer()->getTime());
}

// Passes the gate with a touch held over driver steps, where the test above reports the result by
// hand. The gate has to be updated although the main scheduler is paused.
TEST_F(PlaytimeRunout, AParentHoldingTheAnimalLetsTheLevelGoOn) {
    if (!pictures()) GTEST_SKIP() << "no GL: the postpone button needs its picture";
    vq::TovoAccountController::setGotoMenuCallback([this] { events.push_back("menu"); });
    timeUsedUp();
    CountingLevel* level = enterLevel();
    driver->step();
    engine::RefPtr<TimerRunoutDialog> held(runout());
    TimerRunoutDialog* dialog = held.get();
    ASSERT_NE(nullptr, dialog);
    const int frozen = level->updates;
    tapOn(dialog->getPostponeButton());
    vq::ParentalLock* lock = gate();
    ASSERT_NE(nullptr, lock);
    // The gate was made during the pause, so its ring fills while the level stands still.
    engine::Node* named = lock->getAnimalPicture(1);
    ASSERT_NE(nullptr, named);
    const engine::Size s = named->getContentSize();
    const engine::Vec2 at = named->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
    driver->touchDown(0, at);
    driver->step(30);  // half the hold
    EXPECT_EQ(frozen, level->updates) << "no level frame runs behind the dialog";
    // The gate lies on top now, so the run-out dialog is looked for at the bottom of the stack.
    EXPECT_EQ(dialog, dialogs().front());
    driver->step(42);  // past the 1.1 s hold
    driver->touchUp(0, at);
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(events.empty()) << "no way to the menu";
    EXPECT_EQ(0u, pauseDepth());
    EXPECT_TRUE(timer()->isRunning());
    EXPECT_GT(level->updates, frozen) << "the level goes on";
    EXPECT_EQ("postpone", dialog->getHow());
    advance(1000);
    EXPECT_EQ(899000, timer()->getTime());
}

// Menu time after a postponement is measured by the stopwatch but not yet stored. The level's
// run() starts the stopwatch anew, so that minute is never charged and the full 900000 is back.
TEST_F(PlaytimeRunout, MenuTimeAfterAPostponementIsDroppedByTheNextLevel) {
    timeUsedUp();
    ASSERT_TRUE(menuCheck());
    engine::Scene* menu = driver->runningScene();
    timer()->continuePlaying();  // the gate was passed
    EXPECT_EQ((std::vector<std::string>{"continue"}), events);
    EXPECT_TRUE(timer()->isRunning());
    EXPECT_EQ(menu, driver->runningScene()) << "the menu stays";
    advance(60000);
    EXPECT_EQ(840000, timer()->getTime()) << "counting while the menu is shown";
    enterLevel();
    EXPECT_EQ(900000, timer()->getTime()) << "the level's run restarted the stopwatch";
    advance(1000);
    EXPECT_EQ(899000, timer()->getTime());
}

// Two steps are given after leaving, so that a scene change would show if one had been asked for.
TEST_F(PlaytimeRunout, ClosingInTheMenuKeepsTheScene) {
    timeUsedUp();
    ASSERT_TRUE(menuCheck());
    engine::Scene* menu = driver->runningScene();
    timer()->leave();
    driver->step(2);
    EXPECT_EQ(menu, driver->runningScene());
    EXPECT_EQ((std::vector<std::string>{"leave"}), events);
    EXPECT_FALSE(timer()->isRunning());
}

// Pauses are counted: one from outside and one from the dialog make 2, and closing may take back
// only its own. One resume too many would set the game going behind the outer menu.
TEST_F(PlaytimeRunout, AnOuterPauseSurvivesTheDialog) {
    // Someone else (an in-game menu) already holds the scheduler paused.
    driver->runner()->pauseMainScheduler();
    timeUsedUp();
    ASSERT_TRUE(menuCheck());
    EXPECT_EQ(2u, pauseDepth());
    timer()->continuePlaying();
    EXPECT_EQ(1u, pauseDepth()) << "the postponement and the exit resume once, not twice";
    EXPECT_FALSE(menuCheck());
    driver->runner()->resumeMainScheduler();
}

// Going to the background counts and reports a closing though the dialog stays open. One showing
// can so raise the count twice: 4 becomes 5 on the way out and 6 when it is left.
TEST_F(PlaytimeRunout, TheBackgroundCountsAClosingButKeepsTheDialog) {
    timeUsedUp();
    vq::DataStorage::set("TimerDisplayCount", 4, true);
    ASSERT_TRUE(menuCheck());
    // The calls made so far are read off and dropped, so that inBackground below holds those of
    // the background step.
    calls();
    vq::AppLifeController::enteredBackground();
    EXPECT_EQ(5, stored("TimerDisplayCount"));
    vq::AppLifeController::enteringForeground();
    EXPECT_NE(nullptr, runout()) << "still open";
    const std::string inBackground = calls();
    timer()->leave();
    EXPECT_EQ(6, stored("TimerDisplayCount"));
    const std::string onClose = calls();
    // The skip comes after the counters, so these are checked even where no analytics can be
    // recorded.
    if (!analytics()) GTEST_SKIP() << "counts checked; the analytics need the test VM";
    EXPECT_NE(std::string::npos, inBackground.find("Timer Closed")) << inBackground;
    EXPECT_NE(std::string::npos, inBackground.find("how=closeGame")) << inBackground;
    EXPECT_NE(std::string::npos, inBackground.find("Count=5")) << inBackground;
    EXPECT_NE(std::string::npos, onClose.find("how=closeDialog")) << onClose;
    EXPECT_NE(std::string::npos, onClose.find("Count=6")) << onClose;
}

// Time Set names the chosen limit in minutes, 2700000 / 60000 = 45, and not the 15 minutes that
// the postponement grants.
TEST_F(PlaytimeRunout, AnalyticsNameThePlaceAndTheChosenLimit) {
    if (!analytics()) GTEST_SKIP() << "needs the test VM";
    timeUsedUp(0, 2700000);  // 45 minutes chosen
    ASSERT_TRUE(menuCheck());
    EXPECT_NE(std::string::npos, calls().find("screenFlow(Timer)"));
    timer()->continuePlaying();
    const std::string sent = calls();
    EXPECT_NE(std::string::npos, sent.find("tagEvent(Timer Closed")) << sent;
    for (const char* part : {"Count=1", "Where=Main Menu", "Time Set=45", "how=postpone"})
        EXPECT_NE(std::string::npos, sent.find(part)) << part << " in " << sent;
}

TEST_F(PlaytimeRunout, ThePostponeButtonFollowsTheDeviceAndTheTextDirection) {
    if (!pictures()) GTEST_SKIP() << "no GL: the postpone button needs its picture";
    struct Case {
        bool phone;
        bool rtl;
    } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.phone ? "phone" : "tablet") << (c.rtl ? ", right to left" : ""));
        // A density of 320 gives the phone layout and 160 the tablet one. Both this and the text
        // direction have to be set before create() lays the dialog out.
        engine::Device::setDPI(c.phone ? 320 : 160);
        vq::Shared::rtlActive = c.rtl;
        engine::RefPtr<TimerRunoutDialog> dialog(TimerRunoutDialog::create("level", nullptr, nullptr));
        ASSERT_TRUE(dialog);
        vq::Button9png* button = dialog->getPostponeButton();
        ASSERT_NE(nullptr, button);
        const engine::Size body = dialog->getBody()->getContentSize();
        EXPECT_EQ(engine::Vec2(0.5f, 1), button->getAnchorPoint());
        // With the anchor at the top middle, y tells how far the button's top edge lies below the
        // body's: 434 on the phone, 202.5 on the tablet.
        EXPECT_EQ(c.phone ? engine::Vec2(347, body.height - 434) : engine::Vec2(body.width / 2, body.height - 202.5f),
                  button->getPosition());
        EXPECT_EQ(dialog->getButtonMenu(), button->getParent());
        const engine::Size size = button->getContentSize();
        vq::Label* clock = nullptr;
        for (engine::Node* child : button->getChildren())
            if (auto* l = dynamic_cast<vq::Label*>(child))
                if (l->getString() == "\xEF\x80\x97") clock = l;
        ASSERT_NE(nullptr, clock);
        // The glyph keeps 25 from the edge where the text begins, and its anchor sits on that side
        // so that it grows inwards. On a button 300 wide that is x 25, or 275 when mirrored.
        EXPECT_EQ(c.rtl ? engine::Vec2(size.width - 25, size.height / 2) : engine::Vec2(25, size.height / 2),
                  clock->getPosition());
        EXPECT_EQ(c.rtl ? engine::Vec2(1, 0.5f) : engine::Vec2(0, 0.5f), clock->getAnchorPoint());
    }
}

}  // namespace
