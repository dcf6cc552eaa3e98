// The first-run intro: when it is due, its slides and arrows, the touches outside the panel, the
// back key, its buttons and the companion-app gate, on the packaged demo content.

#include <gtest/gtest.h>

#include <string>

#include "AlertDialog2.h"
#include "Button9png.h"
#include "BackKeyController.h"
#include "MMenu.h"
#include "VisibleRect.h"
#include "parents/IntroDialog.h"
#if defined(VQ_PARENTS_TEST_JVM)
#include "support_jvm.h"
#endif

#include "test_settings_fixture.h"

namespace {

// One row for the offset test: the text as given and the number it has to yield. The text is also
// printed when the row fails.
struct OffsetCase {
    const char* text;
    float expected;
};

class IntroTextOffset : public ::testing::TestWithParam<OffsetCase> {};

// The number has to span the whole text, fractions and a minus sign included: "12.5" gives 12.5,
// but "12px" gives 0 and not 12.
TEST_P(IntroTextOffset, OnlyAWholeNumberCounts) {
    EXPECT_FLOAT_EQ(vq::IntroDialog::textOffset(GetParam().text), GetParam().expected) << GetParam().text;
}

// Besides plain words and the empty text, two inputs that a number parser may accept also have to
// end as 0: "nan" is not a usable offset, and 1e50 is beyond the largest float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(Texts, IntroTextOffset,
                         ::testing::Values(OffsetCase{"12.5", 12.5f}, OffsetCase{"-30", -30}, OffsetCase{"0", 0},
                                           OffsetCase{"", 0}, OffsetCase{"intro_page_2_text_offset", 0},
                                           OffsetCase{"12px", 0}, OffsetCase{"nan", 0}, OffsetCase{"1e50", 0}));

// A back-key delegate below the intro that records whether it was asked.
class BackProbe : public vq::BackKeyDelegate {
  public:
    bool backPressed() override {
        ++asked;
        return true;
    }
    // Stays 0 as long as a delegate above takes the key press.
    int asked = 0;
};

// Runs the intro on a driven scene and records its two callbacks in counters and sender pointers.
// Tests usually call open(), then call the intro's handlers directly or tap the screen, and let
// frames pass before they look at the scene. With a test VM, host properties choose the device and
// the log of host calls shows which URL was opened.
class Intro : public SettingsTestBase {
  protected:
    void SetUp() override {
        SettingsTestBase::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself.
        if (IsSkipped()) return;
        // The flag is static and forces the intro to appear, so a value left by another test would
        // change when it is due.
        vq::Debugger::flag2 = false;
#if defined(VQ_PARENTS_TEST_JVM)
        // Stays false without a VM, and the tests that depend on host properties then skip
        // themselves.
        vm = vqtest::jvm() != nullptr;
        if (vm) {
            vqtest::hostSet("opener", "");
            vqtest::hostSet("manufacturer", "Desktop");
            // Drops what was logged so far, so a test starts with an empty log.
            vqtest::takeCalls();
        }
#endif
    }
    // Also runs after a skipped SetUp; vm is still false then, so the host is left alone.
    // Unsetting the properties keeps an Amazon device or an installed app from reaching the next
    // test.
    void TearDown() override {
        vq::Debugger::flag2 = false;
#if defined(VQ_PARENTS_TEST_JVM)
        if (vm) {
            vqtest::hostUnset("manufacturer");
            vqtest::hostUnset("installedSchemes");
        }
#endif
        SettingsTestBase::TearDown();
    }

    // Starts the driver and opens the intro on the scene, run until it is visible.
    vq::IntroDialog* open() {
        start();
        // Both callbacks write to the fixture's members, so the counts and senders can be read
        // after the intro has gone.
        vq::IntroDialog* intro = vq::IntroDialog::show(
            scene, [this](engine::Node* sender) { shownWith = sender; ++shown; },
            [this](engine::Node* sender) { dismissedWith = sender; ++dismissed; });
        // The intro is still hidden after 1.0 s and visible by 1.3 s, so this wait ends with slide
        // 0 on screen.
        if (intro) run(1.3f);
        return intro;
    }
    // The final check for null matters: with no intro on the scene, a null argument would
    // otherwise compare equal and count as present.
    bool onScene(vq::IntroDialog* intro) { return findNode<vq::IntroDialog>(scene) == intro && intro; }
    // "none" marks that no exit has been recorded.
    std::string exitAction() { return vq::DataStorage::get("introExitAction", false, std::string("none")); }
    // Takes the log away as it reads it, so tests also call it just to discard earlier entries.
    // Without a VM the result is empty, and a search for an expected URL would fail.
    std::string calls() {
#if defined(VQ_PARENTS_TEST_JVM)
        return vm ? vqtest::takeCalls() : std::string();
#else
        return std::string();
#endif
    }
    // Expects to start on slide 0: two steps lead to slide 2, and a further one would close the
    // intro. Each wait lets the slide change finish before the next.
    void toLastSlide(vq::IntroDialog* intro) {
        intro->nextSlide(intro->getNextButton());
        run(0.3f);
        intro->nextSlide(intro->getNextButton());
        run(0.3f);
    }
    // A point on the screen outside the panel (the top-left corner).
    static engine::Vec2 outside() { return VisibleRect::leftTop() + engine::Vec2(10, -10); }

    bool vm = false;
    // Address 1 is a marker that is compared but never dereferenced. It tells a callback that
    // passed nullptr from one that has not run.
    engine::Node* shownWith = reinterpret_cast<engine::Node*>(1);
    engine::Node* dismissedWith = reinterpret_cast<engine::Node*>(1);
    int shown = 0;
    int dismissed = 0;
};

TEST_F(Intro, DueOnceThenTheEntryPointShowsTheUpdateAlertInstead) {
    start();
    vq::IntroDialog* intro = vq::IntroDialog::show(scene, [this](engine::Node* s) { shownWith = s; ++shown; },
                                                   vq::IntroDialog::Callback());
    ASSERT_NE(intro, nullptr);
    EXPECT_TRUE(vq::DataStorage::get("gameIntroShowed", true, false)) << "stored as soon as it is built";
    EXPECT_TRUE(engine::Settings::getInstance()->getBoolForKey("gameIntroShowed", false)) << "persistently";
    EXPECT_EQ(intro->getParent(), scene);
    EXPECT_EQ(intro->getLocalZOrder(), 9999);
    EXPECT_FALSE(intro->isVisible());
    // Brackets the delay: nothing has happened after 1.0 s, and by 1.3 s the callback has run once
    // and the intro is visible.
    run(1.0f);
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(intro->isVisible());
    run(0.3f);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownWith, intro);
    EXPECT_TRUE(intro->isVisible());
    intro->onGoToGame(nullptr);
    driver->step();
    EXPECT_EQ(findNode<vq::IntroDialog>(scene), nullptr);

    // Shown already: no intro; with a newer known build the game-updated alert appears instead.
    engine::Settings::getInstance()->setIntegerForKey("lastNotificatedBuildNumber", 100);
    // 101 is above the last announced build, 100, which makes the update alert due.
    engine::Settings::getInstance()->setIntegerForKey("currentBuildNumber", 101);
    // Null means that no intro was made, although the call has put an alert on the same scene.
    // Empty callbacks are allowed.
    EXPECT_EQ(vq::IntroDialog::show(scene, vq::IntroDialog::Callback(), vq::IntroDialog::Callback()), nullptr);
    EXPECT_EQ(findNode<vq::IntroDialog>(scene), nullptr);
    auto* alert = findNode<vq::AlertDialog2>(scene);
    ASSERT_NE(alert, nullptr);
    // One above the intro's 9999, so the alert would be drawn over it.
    EXPECT_EQ(alert->getLocalZOrder(), 10000);
    alert->removeFromParent();

    // Debug flag 2 brings it back every time.
    vq::Debugger::flag2 = true;
    vq::IntroDialog* again = vq::IntroDialog::show(scene, vq::IntroDialog::Callback(), vq::IntroDialog::Callback());
    ASSERT_NE(again, nullptr);
    again->dismiss();
    driver->step();
}

// Walks 0, 1, 2, 1, 0 and tries to go below 0, then goes forward again to 2 and once more to
// close. Each arrow's visibility is checked on the way, since it depends on the slide reached.
TEST_F(Intro, ArrowsWalkTheSlidesAndTheLastNextCloses) {
    vq::IntroDialog* intro = open();
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->getCurrentSlide(), 0);
    EXPECT_FALSE(intro->getPreviousButton()->isVisible());
    EXPECT_TRUE(intro->getNextButton()->isVisible());
    EXPECT_TRUE(intro->getNextButton()->isEnabled()) << "the first fade re-enables the next arrow";
    EXPECT_FALSE(intro->getCloseButton()->isVisible());
    EXPECT_TRUE(intro->getSlide(0)->isVisible());
    EXPECT_FALSE(intro->getSlide(1)->isVisible());
    ASSERT_NE(intro->getPicture(1), nullptr) << "the slide-1 picture falls back to the .png form";

    intro->nextSlide(intro->getNextButton());
    // Each change of slide starts the fade from 0 again; after 0.3 s it is over and the next arrow
    // is enabled and opaque.
    EXPECT_FLOAT_EQ(intro->getFadeTime(), 0);
    run(0.3f);
    EXPECT_EQ(intro->getCurrentSlide(), 1);
    EXPECT_EQ(intro->getSlide(1)->getPosition(), engine::Vec2::ZERO);
    // Slides stand 817 apart: the current one at 0, one already passed at -817 and one still to
    // come at 817. Going back from slide 2 to 1 therefore puts slide 2 at 817.
    EXPECT_EQ(intro->getSlide(0)->getPosition(), engine::Vec2(-817, 0));
    EXPECT_EQ(intro->getActiveDot()->getPosition(), intro->getDot(1)->getPosition());
    EXPECT_TRUE(intro->getPreviousButton()->isVisible());
    EXPECT_TRUE(intro->getNextButton()->isEnabled());
    EXPECT_EQ(intro->getNextButton()->getOpacity(), 255);

    intro->nextSlide(intro->getNextButton());
    run(0.3f);
    EXPECT_EQ(intro->getCurrentSlide(), 2);
    EXPECT_TRUE(intro->getCloseButton()->isVisible());
    EXPECT_TRUE(intro->getCloseButton()->isEnabled());
    EXPECT_FALSE(intro->getNextButton()->isVisible());
    ASSERT_NE(intro->getGameButton(), nullptr);
    ASSERT_NE(intro->getGatewayButton(), nullptr);
    // The y axis points up, so the smaller y puts the game button below the other.
    EXPECT_LT(intro->getGameButton()->getPosition().y, intro->getGatewayButton()->getPosition().y);
    EXPECT_FLOAT_EQ(intro->getGameButton()->getPosition().x, intro->getGatewayButton()->getPosition().x);

    intro->previousSlide(intro->getPreviousButton());
    run(0.3f);
    EXPECT_EQ(intro->getCurrentSlide(), 1);
    EXPECT_FALSE(intro->getCloseButton()->isVisible());
    EXPECT_TRUE(intro->getNextButton()->isVisible());
    EXPECT_EQ(intro->getSlide(2)->getPosition(), engine::Vec2(817, 0));
    // The handlers accept a null sender, so tests may call them without a button.
    intro->previousSlide(nullptr);
    run(0.3f);
    EXPECT_EQ(intro->getCurrentSlide(), 0);
    EXPECT_FALSE(intro->getPreviousButton()->isVisible());
    intro->previousSlide(nullptr);
    EXPECT_EQ(intro->getCurrentSlide(), 0) << "nothing before the first slide";

    toLastSlide(intro);
    EXPECT_EQ(dismissed, 0);
    intro->nextSlide(nullptr);
    // The callback runs inside the call itself, while the intro's absence from the scene is
    // checked after a further frame.
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(dismissedWith, nullptr);
    driver->step();
    EXPECT_EQ(findNode<vq::IntroDialog>(scene), nullptr);
}

TEST_F(Intro, TouchOutsideThePanelClosesOnlyOnTheLastSlide) {
    vq::IntroDialog* intro = open();
    ASSERT_NE(intro, nullptr);
    // Keeps the intro alive after it leaves the scene, because isDismissed() is still called on it
    // at the end.
    engine::RefPtr<vq::IntroDialog> keep(intro);
    for (int slide = 0; slide < 2; ++slide) {
        tapAt(outside());
        EXPECT_TRUE(onScene(intro)) << "slide " << slide;
        EXPECT_FALSE(intro->isDismissed());
        // Each round ends by moving on, so the loop tries slides 0 and 1 and leaves the intro on
        // slide 2.
        intro->nextSlide(nullptr);
        run(0.3f);
    }
    ASSERT_EQ(intro->getCurrentSlide(), 2);
    tapAt(VisibleRect::center());  // inside the panel: stays
    EXPECT_TRUE(onScene(intro));
    // A second finger, outside while the first rests inside, is refused.
    driver->touchDown(0, VisibleRect::center());
    // Lets the first touch arrive by itself, so the finger outside is clearly the second.
    driver->step();
    driver->tap(1, outside());
    driver->step();
    EXPECT_TRUE(onScene(intro));
    // Lifting the first finger inside must not close the intro either, even after the refused tap.
    driver->touchUp(0, VisibleRect::center());
    driver->step();
    EXPECT_TRUE(onScene(intro));
    tapAt(outside());
    EXPECT_TRUE(intro->isDismissed());
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(findNode<vq::IntroDialog>(scene), nullptr);
}

TEST_F(Intro, BackKeyIsSwallowedWhileTheIntroIsUp) {
    BackProbe below;
    // Registered before the intro opens, so the test shows that the later intro gets the key
    // first.
    vq::BackKeyController::shared()->addDelegate(&below, 0);
    vq::IntroDialog* intro = open();
    ASSERT_NE(intro, nullptr);
    vq::BackKeyController::shared()->gotoBack();
    driver->step();
    EXPECT_EQ(below.asked, 0);
    EXPECT_TRUE(onScene(intro));
    intro->dismiss();
    // The intro gives up its place when it leaves the scene, so a frame has to pass before the key
    // is pressed again.
    driver->step();
    vq::BackKeyController::shared()->gotoBack();
    EXPECT_EQ(below.asked, 1) << "the intro unregisters when it leaves";
    vq::BackKeyController::shared()->removeDelegate(&below);
}

TEST_F(Intro, ButtonsRecordHowTheIntroWasLeft) {
    struct Case {
        const char* name;
        void (vq::IntroDialog::*handler)(engine::Ref*);
        const char* exit;
    };
    const Case cases[] = {
        {"close", &vq::IntroDialog::closeCallback, "X"},
        {"game", &vq::IntroDialog::onGoToGame, "Go to Game button"},
    };
    start();
    for (const Case& c : cases) {
        // The first round stores that the intro was shown, so without the flag show() would return
        // null in the second.
        vq::Debugger::flag2 = true;
        int gone = 0;
        vq::IntroDialog* intro = vq::IntroDialog::show(scene, vq::IntroDialog::Callback(),
                                                       [&gone](engine::Node*) { ++gone; });
        ASSERT_NE(intro, nullptr) << c.name;
        run(1.3f);
        (intro->*c.handler)(nullptr);
        driver->step();
        driver->step();
        // Each round overwrites the same stored entry, so "X" from the first must have become "Go
        // to Game button" after the second.
        EXPECT_EQ(exitAction(), c.exit) << c.name;
        EXPECT_EQ(gone, 1) << c.name;
        EXPECT_EQ(findNode<vq::IntroDialog>(scene), nullptr) << c.name;
    }
}

TEST_F(Intro, CompanionAppButtonWithoutTheAppOpensItsStorePage) {
    vq::IntroDialog* intro = open();
    ASSERT_NE(intro, nullptr);
    toLastSlide(intro);
    // The button's class tells the two forms apart: a MenuItemSprite for the store badge, a
    // Button9png when the app is installed.
    EXPECT_NE(dynamic_cast<vq::MenuItemSprite*>(intro->getGatewayButton()), nullptr) << "the store badge";
    calls();
    intro->onClickGtw(intro->getGatewayButton());
    driver->step();
    // The exit is recorded on the click, before the parental gate has been answered.
    EXPECT_EQ(exitAction(), "Gateway Download");
    auto* gate = findNode<vq::ParentalLock>(driver->runningScene());
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->getSection(), vq::ParentalLock::SectionGateway);
    // A failed gate must open nothing. The second click then brings up a new gate, and passing
    // that one opens the store page.
    answerGate(false);
    EXPECT_EQ(calls().find("openUrl("), std::string::npos);
    intro->onClickGtw(nullptr);
    driver->step();
    answerGate(true);
    EXPECT_TRUE(onScene(intro)) << "the intro stays open";
    // Without a VM there is no log to search, so the expected URL is checked just with one.
    if (vm) {
        const std::string log = calls();
        EXPECT_NE(log.find(std::string("openUrl(") + vq::IntroDialog::kDefaultGooglePlayLink + ")"), std::string::npos)
            << log;
    }
}

TEST_F(Intro, CompanionAppInstalledOpensIt) {
    if (!vm) GTEST_SKIP() << "needs the test VM to install the companion app";
#if defined(VQ_PARENTS_TEST_JVM)
    // Set before open(), so that the intro already finds the app's scheme when it picks its
    // button.
    vqtest::hostSet("installedSchemes", "http://,https://,vodaduzodiza://");
#endif
    vq::IntroDialog* intro = open();
    ASSERT_NE(intro, nullptr);
    toLastSlide(intro);
    EXPECT_NE(dynamic_cast<vq::Button9png*>(intro->getGatewayButton()), nullptr) << "the nine-slice button";
    intro->onClickGtw(nullptr);
    driver->step();
    EXPECT_EQ(exitAction(), "Gateway Open");
    // Empties the log after the click, so the URL found below must come from passing the gate.
    calls();
    answerGate(true);
    EXPECT_NE(calls().find("openUrl(vodaduzodiza://)"), std::string::npos);
    EXPECT_TRUE(onScene(intro));
}

TEST_F(Intro, AmazonDeviceShowsTheAmazonBadgeAndStore) {
    if (!vm) GTEST_SKIP() << "needs the test VM to report the device maker";
#if defined(VQ_PARENTS_TEST_JVM)
    // Replaces the "Desktop" that SetUp reports, again before the intro is opened.
    vqtest::hostSet("manufacturer", "Amazon");
#endif
    vq::IntroDialog* intro = open();
    ASSERT_NE(intro, nullptr);
    auto* badge = dynamic_cast<vq::MenuItemSprite*>(intro->getGatewayButton());
    ASSERT_NE(badge, nullptr);
    auto* picture = dynamic_cast<engine::Sprite*>(badge->getNormalImage());
    ASSERT_NE(picture, nullptr);
    engine::Sprite* amazon = engine::Sprite::create("images/store/btn_amazonstore_normal.png");
    ASSERT_NE(amazon, nullptr);
    // Sprites made from the same image file share one cached texture, so equal pointers show that
    // the badge uses the Amazon picture.
    EXPECT_EQ(picture->getTexture(), amazon->getTexture());
    intro->onClickGtw(nullptr);
    driver->step();
    calls();
    answerGate(true);
    EXPECT_NE(calls().find(std::string("openUrl(") + vq::IntroDialog::kDefaultAmazonLink + ")"), std::string::npos);
}

TEST_F(Intro, DismissedIntroIgnoresLateCalls) {
    vq::IntroDialog* intro = open();
    ASSERT_NE(intro, nullptr);
    // The later calls reach an intro that may already have left the scene, so the test holds its
    // own reference.
    engine::RefPtr<vq::IntroDialog> keep(intro);
    intro->dismiss();
    intro->dismiss();
    intro->nextSlide(nullptr);
    intro->previousSlide(nullptr);
    // The second dismiss() and both slide calls must do nothing: a repeated callback would make
    // this 2.
    EXPECT_EQ(dismissed, 1);
    driver->step();
    EXPECT_EQ(findNode<vq::IntroDialog>(scene), nullptr);
}

}  // namespace
