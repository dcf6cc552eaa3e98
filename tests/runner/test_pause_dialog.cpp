// The pause dialog over a run level: its dimmed screen and bar of buttons on the demo content, the
// touch rules (only the first finger, outside the bar closes, nothing reaches the run), home,
// restart, help, close and the back key.

#include <gtest/gtest.h>

#include <string>

#include "DataStorage.h"
#include "TimestampTimer.h"
#include "band/AppCommon.h"
#include "engine/Layer.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "runner/PauseDialog.h"
#include "runner/TutorialWindow.h"
#include "support_run.h"

using runtest::RunFixture;
using stagetest::describe;
using stagetest::near;

namespace {

// Design points of the bar's buttons (the bar stands at the centre of the 1366 x 768 screen).
const engine::Vec2 kCentre(683, 384);
// On the 1366 x 768 screen this is (488, 384). The other three work out the same way: restart at
// (638, 384), help at (798, 384) and close at (928, 384).
const engine::Vec2 kHome = kCentre + engine::Vec2(-195, 0);
const engine::Vec2 kRestart = kCentre + engine::Vec2(-45, 0);
const engine::Vec2 kHelp = kCentre + engine::Vec2(115, 0);
const engine::Vec2 kClose = kCentre + engine::Vec2(245, 0);
// On the bar, between the restart and the help buttons.
const engine::Vec2 kBarGap = kCentre + engine::Vec2(41, 0);

// Works the dialog from outside, through simulated fingers and rendered pixels. The dialog is
// built with callbacks that do nothing but raise the two counters, so a test reads from them how
// often the dialog asked to close or to restart.
class PauseDialogTest : public RunFixture {
  protected:
    // A run of level 2 (not started, unless `run` is already there) with the dialog over it,
    // faded in.
    PauseDialog* open() {
        // The run is kept between calls, so a test that opens several dialogs in a loop starts the
        // level once and puts each new dialog over that same run.
        if (!run) run = startTest(2);
        if (!run) return nullptr;
        PauseDialog* dialog = PauseDialog::create([this]() { ++closes; }, [this]() { ++restarts; });
        if (!dialog) return nullptr;
        dialog->setLevelNum(2);
        // The dialog becomes a sibling of the run, not its child, and the order of 1000 is there
        // to draw it above the run.
        run->getParent()->addChild(dialog, 1000);
        frames(8);
        return dialog;
    }
    // A tap, then the 0.1 s in which the menu takes no second click.
    void tap(const engine::Vec2& at, int id = 0) {
        // Down and up fall in different frames, so the press is seen as held for one frame before
        // it ends. The ten frames after it are about 0.17 s at 60 frames a second, which is longer
        // than the menu's 0.1 s.
        driver->touchDown(id, at);
        frames(1);
        driver->touchUp(id, at);
        frames(10);
    }

    // Set by the first open() or by the test itself; null until then.
    RunScene* run = nullptr;
    int closes = 0;
    int restarts = 0;
};

TEST_F(PauseDialogTest, DimsTheRunAndShowsItsBarOfButtons) {
    // The run is left unstarted here, so the picture under the dialog should stay the same between
    // the two readings of the sky pixel.
    run = startTest(2);
    ASSERT_NE(nullptr, run);
    frames(1);
    const engine::Vec2 sky(300, 700);
    const engine::Color4B before = pixelAt(sky);
    // Both callbacks may be empty when no button is pressed, as in this test.
    PauseDialog* dialog = PauseDialog::create(nullptr, nullptr);
    ASSERT_NE(nullptr, dialog);
    run->getParent()->addChild(dialog, 1000);
    frames(12);
    shot("pause-dialog.png");

    // Black at 140 of 255 over the run.
    const auto dimmed = [](int c) { return c * (255 - PauseDialog::kDimAlpha) / 255; };
    const engine::Color4B after = pixelAt(sky);
    // A channel of 200 under an alpha of 140 becomes 200 * 115 / 255 = 90. The tolerance of 6
    // allows for rounding in the blending.
    EXPECT_TRUE(near(after, engine::Color4B(dimmed(before.r), dimmed(before.g), dimmed(before.b), 255), 6))
        << describe(before) << " dimmed is " << describe(after);
    // The home button is probed twice because its white house covers the middle: 40 to the left of
    // the centre the green plate still shows, and 5 above the centre the house does.
    const struct {
        engine::Vec2 at;
        engine::Color4B colour;
        const char* what;
    } probes[] = {
        {kBarGap, {40, 60, 120, 255}, "the bar"},
        {kHome + engine::Vec2(-40, 0), {60, 170, 80, 255}, "the home button's plate"},
        {kHome + engine::Vec2(0, 5), {255, 255, 255, 255}, "the home button's house"},
        {kRestart, {240, 170, 40, 255}, "the restart button"},
        {kHelp, {70, 170, 90, 255}, "the help button"},
        {kClose, {230, 80, 60, 255}, "the close button"},
    };
    for (const auto& p : probes) {
        const engine::Color4B got = pixelAt(p.at);
        EXPECT_TRUE(near(got, p.colour, 10)) << p.what << ": " << describe(got) << ", expected " << describe(p.colour);
    }
}

TEST_F(PauseDialogTest, OnlyTheFirstFingerActsAndNoTouchReachesTheRun) {
    // A second finger taps while the first stays on the bar.
    const struct {
        engine::Vec2 at;
        bool secondFinger;
        bool closes;
        const char* what;
    } cases[] = {
        {engine::Vec2(200, 650), false, true, "outside the bar"},
        {engine::Vec2(200, 650), true, false, "a second finger outside the bar"},
        {kBarGap, false, false, "on the bar between buttons"},
        {kClose, true, false, "a second finger on close"},
        {kClose, false, true, "on close"},
    };
    for (const auto& c : cases) {
        // The counter belongs to the fixture and would carry over from the case before.
        closes = 0;
        PauseDialog* dialog = open();
        ASSERT_NE(nullptr, dialog) << c.what;
        // A closed dialog leaves its parent, which could free it while the checks below still read
        // it. This reference is given back by the release at the end of the loop.
        dialog->retain();
        // Finger 0 goes down on a spot of the bar without a button and stays there, so the tap
        // that follows with id 1 really is the second finger.
        if (c.secondFinger) driver->touchDown(0, kBarGap);
        tap(c.at, c.secondFinger ? 1 : 0);
        if (c.secondFinger) driver->touchUp(0, kBarGap);
        frames(4);
        // A close is checked from three sides: the dialog's own state, one call of the callback,
        // and its removal from the parent. In the cases that must not close, all three have to
        // stay untouched.
        EXPECT_EQ(c.closes, dialog->isHiding()) << c.what;
        EXPECT_EQ(c.closes ? 1 : 0, closes) << c.what;
        EXPECT_EQ(c.closes, dialog->getParent() == nullptr) << c.what << ": the dialog leaves when closed";
        // A touch is what starts a waiting run, so a run still not running shows that the dialog
        // swallowed the tap.
        EXPECT_FALSE(run->isRunning()) << c.what << ": the touch reached the run";
        // Cases that do not close leave their dialog on the screen, where it would take the
        // touches meant for the next one.
        if (dialog->getParent()) dialog->removeFromParentAndCleanup(true);
        dialog->release();
    }
}

TEST_F(PauseDialogTest, HomeCountsTheAbandonOnceAndLeadsToTheMap) {
    PauseDialog* dialog = open();
    ASSERT_NE(nullptr, dialog);
    // The count of 3 must be reported with the abandon and then be back at "0", so the report has
    // to read it before the reset.
    AppCommon::setRepeatOfLevel(2, 3);
    vq::DataStorage::set(RunScene::kCurrentRunCrashesKey, 1, false);
    // The duration is reported in whole tens of seconds: 31 s gives 3. Starting just past 30
    // leaves almost nine seconds for a slow machine before the value would turn to 4.
    vq::TimestampTimer::timers[RunScene::kDurationTimer] = vq::TimestampTimer::getCurrentTimestamp() - 31;
    // Takes out what was logged up to here, so the text read later is about the press on home.
    analytics();
    tap(kHome);
    tap(kHome);  // the dialog takes no second press
    EXPECT_EQ(1, vq::DataStorage::get(RunScene::kRunsAbandonedKey, true, 0));
    EXPECT_EQ("0", AppCommon::getRepeatOfLevel(2));
    if (haveAnalytics()) {
        const std::string calls = analytics();
        for (const char* part : {"tagEvent(Run Level 2 Abbandoned, {", "Duration=3", "How=Back Button",
                                 "Number of crashes=1", "Repeated till Went Back=3"})
            EXPECT_NE(std::string::npos, calls.find(part)) << part << " in\n" << calls;
    }
    frames(40);
    EXPECT_EQ("map", runningKind());
}

TEST_F(PauseDialogTest, RestartRunsItsCallbackOnce) {
    PauseDialog* dialog = open();
    ASSERT_NE(nullptr, dialog);
    tap(kRestart);
    tap(kRestart);
    EXPECT_EQ(1, restarts);
    // The pressed button is also switched off, which is a second sign that further presses have
    // nothing to act on.
    EXPECT_FALSE(dialog->getButton(PauseDialog::kButtonRestart)->isEnabled());
    // A restart is not counted as an abandoned run, unlike the way home.
    EXPECT_EQ(0, vq::DataStorage::get(RunScene::kRunsAbandonedKey, true, 0));
}

TEST_F(PauseDialogTest, HelpSaysHowToPlayAndASecondPressPutsTheGenieAway) {
    PauseDialog* dialog = open();
    ASSERT_NE(nullptr, dialog);
    // The tutorial window does not exist until help is pressed for the first time.
    EXPECT_EQ(nullptr, dialog->getTutorialWindow());
    tap(kHelp);
    TutorialWindow* window = dialog->getTutorialWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(window->isTutorialRunning());
    EXPECT_EQ(1u, sound.idsWith("tutorial-run/G2").size());
    tap(kHelp);
    EXPECT_FALSE(window->isTutorialRunning());
    // Stopping the help is immediate, but the window needs time to move off the screen, hence half
    // a second before its position is compared.
    frames(30);
    EXPECT_EQ(window->outsidePosition(), window->getPosition());
    // The count is still one, so the second press did not start the voice again.
    EXPECT_EQ(1u, sound.idsWith("tutorial-run/G2").size());
    EXPECT_FALSE(dialog->isHiding());
}

TEST_F(PauseDialogTest, TheBackKeyClosesIt) {
    PauseDialog* dialog = PauseDialog::create([this]() { ++closes; }, nullptr);
    ASSERT_NE(nullptr, dialog);
    engine::RefPtr<PauseDialog> keep(dialog);  // it leaves its parent when closed
    // A plain layer stands in the place of the run, so the key's effect comes from the dialog
    // alone.
    engine::Layer* below = engine::Layer::create();
    below->addChild(dialog);
    stage(below);
    frames(12);
    driver->key(engine::EventKeyboard::KeyCode::KEY_BACK);
    frames(20);
    EXPECT_EQ(1, closes);
    EXPECT_EQ(nullptr, dialog->getParent());
}

}  // namespace
