// The settings dialog: the twin for the device, the parental gate in front of it, its content by
// account and progress, the reset and its answers, the analytics record of one visit (also the
// volume bands and the play-time attributes), and the tablet dialog rendered headless.

#include <gtest/gtest.h>

#include <cstdio>

#include "AlertDialog2.h"
#include "Button9png.h"
#include "Label.h"
#include "MMenu.h"
#include "engine/EventListenerTouch.h"
#include "engine/MenuItem.h"
#include "account/AccountRequest.h"
#include "account/TovoAccountController.h"
#include "engine/Settings.h"
#include "parents/LanguagePicker.h"
#include "parents/TimerSettingsDialog.h"
#include "parents/Settings.h"
#include "parents/Slider.h"
#if defined(VQ_PARENTS_TEST_JVM)
#include "support_jvm.h"
#endif

#include "test_settings_fixture.h"

using namespace engine;

namespace {

// Adds to the base fixture a started driver and helpers for one visit: `openSettings` builds the
// dialog and passes the gate, `closeSettings` leaves it by its close button, and `record` reads
// what the visit left for analytics.
class SettingsDialog : public SettingsTestBase {
protected:
    void SetUp() override {
        SettingsTestBase::SetUp();
        // A skip in the base returns only from the base's own function, so without this check
        // `start` would run with no demo content or GL context.
        if (IsSkipped()) return;
        start();
        // This has to come after `start`, which sets the callback to nullptr. The lambda holds
        // `this`, so the base's `TearDown` clears it before the fixture is destroyed.
        vq::TovoAccountController::setGotoMenuCallback([this] { ++menusBuilt; });
    }

    // Creates the dialog, shows it and passes the gate.
    vq::Settings* openSettings() {
        vq::Settings* settings = vq::Settings::create();
        // An ASSERT can't be used in a function that returns a value, so the failure is recorded
        // and null is returned. Callers need their own null check.
        EXPECT_NE(settings, nullptr);
        if (!settings) return nullptr;
        settings->show();
        // The gate must be in the running scene before it can be answered; `answerGate` searches
        // that scene for it.
        driver->step();
        answerGate(true);
        EXPECT_EQ(vq::DialogManager::getInstance()->getTopDialog(), settings->asDialog());
        return settings;
    }
    // Takes the close button's path, which the record reports as "x". `closeAllDialogs` is a
    // different way out and leaves another recorded reason in place.
    void closeSettings(vq::Settings* settings) {
        settings->asDialog()->onCloseButton();
        driver->step();
    }
    static std::map<std::string, std::string> record() {
        // The map is returned by value, so a copy kept in a test doesn't follow later changes.
        // Reading a key with `at` throws when the key is absent, which fails the test instead of
        // comparing against an empty entry.
        return vq::SettingsAnalyticsController::getInstance()->eventAttributes();
    }
    static bool onStack(vq::Settings* settings) {
        // The stack holds dialogs, while `vq::Settings` is a separate type, so the comparison goes
        // through `asDialog`.
        for (vq::Abstract_Dialog* d : vq::DialogManager::getInstance()->getStack())
            if (d == settings->asDialog()) return true;
        return false;
    }

    // Runs of the go-to-menu callback. The reset and logout tests expect exactly one after a yes,
    // and the logout test also checks for none after a no.
    int menusBuilt = 0;
};

// Follows one tablet visit from creation to its record. Before the gate is answered the dialog
// already counts as shown but isn't on the dialog stack, and both halves of that state are
// checked.
TEST_F(SettingsDialog, TabletGetsTheTabletTwinBehindTheGate) {
    vq::Settings* settings = vq::Settings::create();
    ASSERT_NE(dynamic_cast<vq::SettingsDialogTablet*>(settings), nullptr);
    settings->show();
    driver->step();
    EXPECT_FALSE(onStack(settings)) << "only the gate is on screen";
    EXPECT_EQ(vq::Settings::shownCount(), 1);
    answerGate(true);
    EXPECT_TRUE(onStack(settings));
    auto* tablet = dynamic_cast<vq::SettingsDialogTablet*>(settings);
    EXPECT_NE(tablet->getPicker(), nullptr);
    EXPECT_NE(settings->getMusicSlider(), nullptr);
    EXPECT_NE(settings->getEffectsSlider(), nullptr);
    EXPECT_FALSE(tablet->getDialogTouchListener()->isSwallowTouches()) << "touches pass through";

    // A language change from the grid is what the visit reports when the dialog leaves.
    vq::LanguagePicker::setLanguage("de");
    // Closing everything from outside gives no reason of its own, so the language change made just
    // before is still the reason found in the record.
    vq::DialogManager::getInstance()->closeAllDialogs();
    driver->step();
    EXPECT_EQ(record().at("Abbandoned by"), "language");
    EXPECT_EQ(record().at("lang"), "de");
}

// Sends real touches through the driver instead of calling handlers, so it fails if the dialog or
// a parent node swallows them before they reach the flags or the slider.
TEST_F(SettingsDialog, TouchesReachTheLanguageGridAndTheSliders) {
    auto* tablet = dynamic_cast<vq::SettingsDialogTablet*>(openSettings());
    ASSERT_NE(tablet, nullptr);
    run(0.3f);  // the grid is laid out
    vq::LanguagePicker* picker = tablet->getPicker();
    ASSERT_NE(picker, nullptr);
    Node* german = nullptr;
    // Each flag's tag is its index in the picker's code list. Looking it up by tag keeps the test
    // independent of the order of the menu's children.
    for (size_t i = 0; i < picker->getCodes().size(); ++i)
        if (picker->getCodes()[i] == "de") german = picker->getFlagMenu()->getChildByTag(static_cast<int>(i));
    ASSERT_NE(german, nullptr);
    tapAt(centreOf(german));
    run(0.2f);
    EXPECT_NE(findNode<vq::LanguageConfirmDialog>(driver->runningScene()), nullptr) << "a tapped flag asks";
    // Backing out leaves the language alone. The picker must accept touches again afterwards, or
    // the grid would stay dead for the rest of the visit.
    findNode<vq::LanguageConfirmDialog>(driver->runningScene())->backPressed();
    run(0.3f);
    EXPECT_TRUE(picker->isEnabled());

    vq::Slider* effects = tablet->getEffectsSlider();
    // The slider's local origin is the middle of its track, so the left end is -w/2. A touch at
    // -w/2 + 0.3w = -0.2w therefore means 30 on the 0 to 100 scale, which is stored as 0.3.
    const float w = effects->getTrackSize().width;
    driver->touchDown(0, effects->convertToWorldSpace(Vec2(-w / 2 + w * 0.3f, 0)));
    driver->touchUp(0, effects->convertToWorldSpace(Vec2(-w / 2 + w * 0.3f, 0)));
    driver->step();
    EXPECT_NEAR(effects->getValue(), 30, 1);
    // The default of -1 lies far outside the tolerance, so a volume that was never stored fails
    // here. The 0.011 leaves room for the value to be off by one step of 0.01.
    EXPECT_NEAR(engine::Settings::getInstance()->getFloatForKey("EffectsVolume", -1), 0.3f, 0.011f);
}

// The caller of the dialog still has to hear that it is over, even though it never reached the
// stack. The check asks for at least one call, so a repeated callback passes.
TEST_F(SettingsDialog, FailedGateLeavesTheDialogClosedAndRunsTheCloseCallback) {
    vq::Settings* settings = vq::Settings::create();
    ASSERT_NE(settings, nullptr);
    int closed = 0;
    settings->asDialog()->setCloseButtonCallback([&] { ++closed; });
    settings->show();
    driver->step();
    answerGate(false);
    run(0.2f);
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
    EXPECT_GE(closed, 1);
}

// The button is decided when the dialog is built, so the count is set before `create` and nothing
// needs to be shown. With 0 finished levels the getter gives null, with 3 it gives a button.
TEST_F(SettingsDialog, ResetButtonOnlyAfterAFinishedLevel) {
    for (int finished : {0, 3}) {
        vq::Shared::resetNumberOfFinishLevelTo(finished, false);
        vq::Settings* settings = vq::Settings::create();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->getResetButton() != nullptr, finished > 0) << finished;
    }
}

// Asks the reset question twice in one visit, first answering no and then yes, to show that a
// refusal changes nothing and doesn't block a second attempt.
TEST_F(SettingsDialog, ResetYesClearsProgressAndRecordsIt) {
    vq::Shared::resetNumberOfFinishLevelTo(4, false);
    vq::Settings* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->getResetButton(), nullptr);
    settings->getResetButton()->activate();
    driver->step();
    vq::AlertDialog2* alert = settings->getResetAlert();
    ASSERT_NE(alert, nullptr);
    // The alert doesn't close itself when a button is pressed; the handlers for the answers decide
    // what closes. A yes has to close the settings too, not just the question.
    EXPECT_TRUE(alert->getKeepOpen());

    // No: the question closes, the settings stay.
    alert->getNegativeButton()->activate();
    driver->step();
    EXPECT_EQ(vq::DialogManager::getInstance()->getTopDialog(), settings->asDialog());
    EXPECT_EQ(vq::Shared::getNumberOfFinishedLevel(false), 4);

    settings->getResetButton()->activate();
    driver->step();
    // The alert is fetched again because the second press opens a new question; the pointer from
    // the first one must not be used after its no.
    settings->getResetAlert()->getPositiveButton()->activate();
    driver->step();
    EXPECT_EQ(vq::Shared::getNumberOfFinishedLevel(false), 0);
    EXPECT_EQ(menusBuilt, 1);
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty()) << "every dialog closes";
    // One copy serves both checks, so they describe the same state of the record.
    const auto sent = record();
    EXPECT_EQ(sent.at("Progress Reset"), "yes");
    EXPECT_EQ(sent.at("Abbandoned by"), "reset");
}

TEST_F(SettingsDialog, LogoutAnswers) {
    vq::Settings* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    // Calls the handler directly so the test doesn't depend on the account button, which is hidden
    // and disabled unless the account is offered.
    settings->logoutButtonCallback();
    driver->step();
    vq::AlertDialog2* alert = settings->getLogoutAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->getKeepOpen());
    alert->getNegativeButton()->activate();
    driver->step();
    EXPECT_EQ(vq::DialogManager::getInstance()->getTopDialog(), settings->asDialog()) << "no closes the question";
    EXPECT_EQ(menusBuilt, 0);

    settings->logoutButtonCallback();
    driver->step();
    // As with the reset, the alert is read anew after the question has been asked a second time.
    settings->getLogoutAlert()->getPositiveButton()->activate();
    driver->step();
    EXPECT_EQ(menusBuilt, 1);
    EXPECT_EQ(vq::SettingsAnalyticsController::getInstance()->getClosedFrom(), "logout");
    EXPECT_FALSE(vq::AccountRequest::isLoggedIn());
}

// Runs all six combinations of setting and login. The button follows the setting alone, and the
// email label and glyph follow the login alone, so neither may affect the other.
TEST_F(SettingsDialog, AccountRowShowsOnlyALoggedInEmailUnlessTheAccountIsOffered) {
    // Unset, the setting hides the login and logout buttons as the released game does.
    for (int setting : {-1, 0, 1})
    for (bool loggedIn : {false, true}) {
        const bool offered = setting == 1;
        SCOPED_TRACE(std::string(setting < 0 ? "unset, " : offered ? "offered, " : "not offered, ") +
                     (loggedIn ? "logged in" : "logged out"));
        engine::Settings* store = engine::Settings::getInstance();
        // Deleting the key is different from storing false: it exercises the default used when
        // nothing was ever saved. Both must hide the button.
        if (setting < 0)
            store->deleteValueForKey(vq::TovoAccountController::kShowFamilyAccountKey);
        else
            store->setBoolForKey(vq::TovoAccountController::kShowFamilyAccountKey, offered);
        vq::DataStorage::set("profileLoginEmail", loggedIn ? "parent@example.org" : "", false);
        vq::DataStorage::set("profileLoginPassword", loggedIn ? "secret" : "", false);
        // The row is laid out during creation, so the setting and the login data have to be in
        // place before this call.
        vq::Settings* settings = vq::Settings::create();
        ASSERT_NE(settings, nullptr);
        vq::Button9png* button = settings->getAccountButton();
        // The button exists in every combination; hiding is done by its visible and enabled flags,
        // so callers of the getter needn't expect null.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(offered, button->isVisible());
        EXPECT_EQ(offered, button->isEnabled()) << "a hidden button takes no touches";
        if (loggedIn) {
            ASSERT_NE(settings->getEmailLabel(), nullptr);
            EXPECT_EQ(settings->getEmailLabel()->getString(), "parent@example.org");
            EXPECT_NE(settings->getUserGlyph(), nullptr);
        } else {
            EXPECT_EQ(settings->getEmailLabel(), nullptr);
            EXPECT_EQ(settings->getUserGlyph(), nullptr);
        }
    }
}

TEST_F(SettingsDialog, UntouchedVisitRecordsNothingChanged) {
    // The volumes are stored before the dialog opens, because a visit counts as unchanged only
    // when it ends with the values it started from. Two different values also keep the sound and
    // music channels apart.
    engine::Settings::getInstance()->setFloatForKey("EffectsVolume", 0.4f);
    engine::Settings::getInstance()->setFloatForKey("BackgroundMusicVolume", 0.7f);
#if defined(VQ_PARENTS_TEST_JVM)
    const bool vm = vqtest::jvm() != nullptr;
    // Empties the call log so that the count below covers this visit only and not what the set-up
    // logged.
    if (vm) vqtest::takeCalls();
#endif
    vq::Settings* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    closeSettings(settings);
    const auto sent = record();
    EXPECT_EQ(sent.at("Sound level"), "Not changed");
    EXPECT_EQ(sent.at("Music level"), "Not changed");
    EXPECT_EQ(sent.at("Timer hint used"), "no");
    EXPECT_EQ(sent.at("Progress Reset"), "no");
    EXPECT_EQ(sent.at("Abbandoned by"), "x");
    EXPECT_EQ(sent.at("lang"), "en");
#if defined(VQ_PARENTS_TEST_JVM)
    if (vm) {
        const std::string calls = vqtest::takeCalls();
        size_t events = 0;
        // Steps from one match to the next, starting one character past the last, to count every
        // Settings event in the log. A visit must send exactly one.
        for (size_t at = calls.find("tagEvent(Settings"); at != std::string::npos;
             at = calls.find("tagEvent(Settings", at + 1))
            ++events;
        EXPECT_EQ(events, 1u) << calls;
        EXPECT_NE(calls.find("LocalyticsBridge.screenFlow(Settings)"), std::string::npos) << calls;
        EXPECT_NE(calls.find("Abbandoned by=x"), std::string::npos) << calls;
    } else {
        std::printf("no test VM: the sent event itself is not checked\n");
    }
#endif
}

// Checks the bands twice: through whole visits, where the starting volume matters, and then
// directly on `getRangeForValue`, where it doesn't. That is why 70 gives "Not changed" here
// although it would fall into a band by itself.
TEST_F(SettingsDialog, ChangedVolumesAreReportedInBands) {
    const struct {
        int value;
        const char* band;
    } cases[] = {{0, "0"}, {100, "100"}, {20, "1 - 20"}, {21, "21 - 40"}, {99, "81 - 99"}, {70, "Not changed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Every case starts again from 0.7, since the case before it left its own value in the
        // store. Without this, "Not changed" for 70 would be judged against 99, the case before
        // it.
        engine::Settings::getInstance()->setFloatForKey("BackgroundMusicVolume", 0.7f);
        vq::Settings* settings = openSettings();
        ASSERT_NE(settings, nullptr);
        // Runs the slider's event as well as setting the value, so the new volume takes the same
        // way as a player's change. Going from 70 to 20 gives "1 - 20", and 21 is the first value
        // of the next band.
        settings->getMusicSlider()->changeValueAndExecuteEvent(c.value);
        closeSettings(settings);
        EXPECT_EQ(record().at("Music level"), c.band);
        EXPECT_EQ(record().at("Sound level"), "Not changed");
    }
    const struct {
        int value;
        const char* band;
    } edges[] = {{1, "1 - 20"},   {40, "21 - 40"}, {41, "41 - 60"}, {60, "41 - 60"}, {61, "61 - 80"},
                 {80, "61 - 80"}, {81, "81 - 99"}, {150, "100"},    {-5, "0"}};  // a corrupt store never indexes out
    for (const auto& e : edges) EXPECT_EQ(vq::SettingsAnalyticsController::getRangeForValue(e.value), e.band) << e.value;
}

// Needs no dialog: the play-time attributes are worked out from the timer at the moment the record
// is read.
TEST_F(SettingsDialog, PlayTimeAttributesFollowTheLimit) {
    // Limits are in milliseconds and are reported in whole minutes: 45 * 60000 = 2700000 is
    // recorded as "45".
    vq::GameplayTimer::getInstance()->setTimer(true, 45 * 60000);
    auto sent = record();
    EXPECT_EQ(sent.at("Timer on"), "45");
    EXPECT_EQ(sent.at("Timer off"), "no");
    // The same limit is passed with the timer off, so the record must go by the active flag and
    // not by the stored length.
    vq::GameplayTimer::getInstance()->setTimer(false, 45 * 60000);
    sent = record();
    EXPECT_EQ(sent.at("Timer on"), "inactive");
    EXPECT_EQ(sent.at("Timer off"), "yes");
}

TEST_F(SettingsDialog, TabletDialogIsDrawn) {
    // Without a finished level there is no reset button, and the tint check further down would
    // have nothing to sample.
    vq::Shared::resetNumberOfFinishLevelTo(2, false);
    vq::Settings* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    // Gives the dialog 30 steps to settle before any pixel is read.
    run(0.5f);
    driver->step();
    const std::string shots = std::filesystem::current_path().string() + "/screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(driver->screenshot(shots + "/settings_tablet.png"));
    vq::StandardDialog* dialog = settings->asDialog();
    // The header bar, left of the title and right of the info button.
    Node* header = dialog->getHeader();
    const Vec2 inHeader = header->convertToWorldSpace(Vec2(120, header->getContentSize().height / 2));
    // Compares with roughly (0, 167, 181). The margin of 30 per channel absorbs shading and
    // blending, yet a black or transparent result still fails on green and blue.
    const Color4B h = pixelAt(inHeader);
    EXPECT_NEAR(h.r, 0, 30);
    EXPECT_NEAR(h.g, 167, 30);
    EXPECT_NEAR(h.b, 181, 30);
    // The reset button's tint, near its left end.
    vq::Button9png* reset = settings->getResetButton();
    ASSERT_NE(reset, nullptr);
    const Vec2 inReset = reset->convertToWorldSpace(Vec2(12, reset->getContentSize().height / 2));
    const Color4B r = pixelAt(inReset);
    // Only the red dominance is checked, by a floor on red and a ceiling on green, as the button
    // image's shading changes the exact tint.
    EXPECT_GT(r.r, 150);
    EXPECT_LT(r.g, 110);
    // The music slider's track is grey (0.6).
    vq::Slider* music = settings->getMusicSlider();
    // Local x = -w/4 is halfway along the left half of the track, the place of value 25. Grey 0.6
    // is 0.6 * 255 = 153 in a pixel.
    const Vec2 onTrack = music->convertToWorldSpace(Vec2(-music->getTrackSize().width / 4, 0));
    const Color4B t = pixelAt(onTrack);
    EXPECT_NEAR(t.r, 153, 40);
    EXPECT_NEAR(t.g, 153, 40);
}

// Runs the same set-up with a phone's screen density, which makes `vq::Settings::create` return
// the mobile dialog.
class PhoneSettingsDialog : public SettingsDialog {
protected:
    void SetUp() override {
        // Must be set before the base call, because `start` reads it there to choose the density
        // and later changes have no effect.
        phone = true;
        SettingsDialog::SetUp();
    }
};

// Walks the phone layout with the limit off and then on, and checks that rebuilding the row
// replaces its two items instead of adding to them.
TEST_F(PhoneSettingsDialog, PhoneTwinHasTheLanguagesButtonAndThePlayTimeRow) {
    vq::Shared::resetNumberOfFinishLevelTo(1, false);
    vq::Settings* settings = openSettings();
    run(0.3f);
    const std::string shots = std::filesystem::current_path().string() + "/screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(driver->screenshot(shots + "/settings_phone.png"));
    auto* mobile = dynamic_cast<vq::SettingsDialogMobile*>(settings);
    ASSERT_NE(mobile, nullptr);
    ASSERT_NE(mobile->getLanguagesButton(), nullptr);
    ASSERT_NE(mobile->getTimerButton(), nullptr);
    ASSERT_NE(mobile->getTimerHelpButton(), nullptr);
    vq::Button9png* offButton = mobile->getTimerButton();
    // A button may carry its text in a TTF label or in a plain one, so the test reads whichever is
    // present. With the limit off the text is the bare timer caption.
    EXPECT_EQ(offButton->getTTFLabel() ? offButton->getTTFLabel()->getString() : offButton->getLabel()->getString(),
              vq::tr["LABEL_TIMER"].str());
    // Taken before the rebuild. The same total afterwards, together with both new items found in
    // the menu, proves that the old pair is gone.
    const size_t menuItems = mobile->getButtonMenu()->getChildren().size();

    // Switched on from outside: the rebuilt row shows the remaining minutes.
    vq::GameplayTimer::getInstance()->setTimer(true, 30 * 60000);
    // The row is built from the timer's state at that moment, so after a change from outside it
    // has to be rebuilt explicitly.
    mobile->refreshTimer();
    // The rebuild replaces the button. Pointers fetched earlier, such as `offButton`, must not be
    // used from here on.
    vq::Button9png* onButton = mobile->getTimerButton();
    ASSERT_NE(onButton, nullptr);
    engine::Label* label = onButton->getTTFLabel() ? onButton->getTTFLabel() : onButton->getLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "30 " + vq::tr["LABEL_MINUTES"].str());
    int rowItems = 0;
    for (Node* child : mobile->getButtonMenu()->getChildren())
        if (child == mobile->getTimerButton() || child == mobile->getTimerHelpButton()) ++rowItems;
    EXPECT_EQ(rowItems, 2);
    EXPECT_EQ(mobile->getButtonMenu()->getChildren().size(), menuItems) << "the old row was removed";

    mobile->getLanguagesButton()->activate();
    driver->step();
    EXPECT_NE(findNode<vq::LanguageDialogMobile>(driver->runningScene()), nullptr);
}

// Covers the path where the timer changes inside a dialog stacked on the settings: closing that
// dialog has to rebuild the row without the test calling `refreshTimer`.
TEST_F(PhoneSettingsDialog, TimerSettingsRebuildThePlayTimeRowWhenTheyClose) {
    // Switched on before opening, so the row starts in its active form and the caption at the end
    // can only come from a rebuild.
    vq::GameplayTimer::getInstance()->setTimer(true, 30 * 60000);
    vq::Settings* settings = openSettings();
    auto* mobile = dynamic_cast<vq::SettingsDialogMobile*>(settings);
    ASSERT_NE(mobile, nullptr);
    ASSERT_NE(mobile->getTimerButton(), nullptr);
    mobile->getTimerButton()->activate();
    driver->step();
    auto* timerDialog = dynamic_cast<vq::StandardDialog*>(vq::DialogManager::getInstance()->getTopDialog());
    ASSERT_NE(timerDialog, nullptr);
    ASSERT_NE(dynamic_cast<vq::TimerSettingsDialog*>(timerDialog), nullptr) << "the timer settings are on top";
    // The back chevron switches the limit off; the settings' row follows.
    timerDialog->onCloseButton();
    driver->step();
    EXPECT_FALSE(vq::GameplayTimer::getInstance()->isActive());
    // Fetched again after the close, since the rebuilt row has a new button.
    vq::Button9png* button = mobile->getTimerButton();
    ASSERT_NE(button, nullptr);
    engine::Label* label = button->getTTFLabel() ? button->getTTFLabel() : button->getLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), vq::tr["LABEL_TIMER"].str());
}

// Both languages mirror the positions, but only Arabic also flips the help glyph. Nothing is
// shown: positions are fixed during creation, so the gate isn't involved.
TEST_F(PhoneSettingsDialog, RightToLeftMirrorsTheRows) {
    const struct {
        const char* lang;
        float helpScaleX;
        float helpAnchorX;
    } cases[] = {{"ar", -1, 1}, {"he", 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // Set after `start`, which resets both values, and before `create`, which reads them for
        // the layout.
        vq::Shared::rtlActive = true;
        vq::Shared::langString = c.lang;
        auto* mobile = dynamic_cast<vq::SettingsDialogMobile*>(vq::Settings::create());
        ASSERT_NE(mobile, nullptr);
        const float W = mobile->getBody()->getContentSize().width;
        vq::MenuItemText* help = mobile->getTimerHelpButton();
        ASSERT_NE(help, nullptr);
        EXPECT_FLOAT_EQ(help->getPositionX(), 87);
        EXPECT_FLOAT_EQ(help->getScaleX(), c.helpScaleX);
        EXPECT_FLOAT_EQ(help->getAnchorPoint().x, c.helpAnchorX);
        // The timer button stands 100 right of the help glyph, growing to the right.
        EXPECT_FLOAT_EQ(mobile->getTimerButton()->getAnchorPoint().x, 0);
        // For a glyph 60 wide this gives 87 + 60 + 100 = 247.
        EXPECT_FLOAT_EQ(mobile->getTimerButton()->getPositionX(), 87 + help->getContentSize().width + 100);
        EXPECT_FLOAT_EQ(mobile->getLanguagesButton()->getPositionX(), W - 87);
        EXPECT_FLOAT_EQ(mobile->getLanguagesButton()->getAnchorPoint().x, 1);
        EXPECT_FLOAT_EQ(mobile->getInfoButton()->getPositionX(), mobile->getContentSize().width - 40);
        EXPECT_FLOAT_EQ(mobile->getMusicSlider()->getPositionX(), W / 2 + 360);
    }
}

// The hint mark belongs to one visit: it survives the close, so the closing record can report it,
// and is cleared when the next visit opens.
TEST_F(PhoneSettingsDialog, HelpBubbleMarksTheHintUntilTheNextVisit) {
    vq::Settings* settings = openSettings();
    auto* mobile = dynamic_cast<vq::SettingsDialogMobile*>(settings);
    ASSERT_NE(mobile, nullptr);
    mobile->showHelp();
    driver->step();
    // A second call must not turn the mark back to "no", whatever it does to the bubble itself.
    mobile->showHelp();
    driver->step();
    EXPECT_EQ(record().at("Timer hint used"), "yes");
    vq::DialogManager::getInstance()->closeAllDialogs();
    driver->step();
    EXPECT_EQ(record().at("Timer hint used"), "yes") << "the closing visit reports it";
    vq::Settings* again = openSettings();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(record().at("Timer hint used"), "no");
}

}  // namespace
