// The game-updated notices: the build-number rule, the release-notes dialog and the game-updated
// alert, on the packaged demo content.

#include <gtest/gtest.h>

#include <string>

#include "AlertDialog2.h"
#include "BackKeyController.h"
#include "Button9png.h"
#include "engine/Menu.h"
#include "parents/ReleaseNotesDialog.h"
#if defined(VQ_PARENTS_TEST_JVM)
#include "support_jvm.h"
#endif

#include "test_settings_fixture.h"

namespace {

// Checks how a build number is read from text, and when the release-notes dialog and the
// game-updated alert appear. Both compare the stored current number with the last announced one,
// and showing either stores the current number, so a repeated call finds nothing new. Tests
// therefore write the numbers, and the versions file where it matters, before they call
// checkUpdate or showGameUpdatedAlert. When the test VM runs, the host's call log also proves the
// analytics events and the opened store links.
struct BuildCase {
    const char* text;
    int expected;
};

class NoticeBuildLine : public ::testing::TestWithParam<BuildCase> {};

// The last line that yields a number wins, so 5 followed by 7 gives 7. A later line without a
// number does not erase it: 8 followed by "nope" stays 8. Text without a match gives 0.
TEST_P(NoticeBuildLine, ReadsTheLastMatchingBuildLine) {
    EXPECT_EQ(vq::ReleaseNotesDialog::parseBuildNumber(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NoticeBuildLine,
    ::testing::Values(BuildCase{"build: 120", 120}, BuildCase{"version: 1.0\nbuild: 5\nbuild: 7\n", 7},
                      BuildCase{"  build: 9\n", 0},  // first character is not "b"
                      BuildCase{"\r\nbuild: 3\r", 3}, BuildCase{"build: 4\r\nbuilder\nbanana", 4},
                      BuildCase{"build: x\n", 0}, BuildCase{"", 0}, BuildCase{"content: demo", 0},
                      BuildCase{"build: 8\nbuild: nope", 8}));

class Notices : public SettingsTestBase {
  protected:
    void SetUp() override {
        SettingsTestBase::SetUp();
        if (IsSkipped()) return;
#if defined(VQ_PARENTS_TEST_JVM)
        // Without a running VM this stays false, and the tests skip their checks of expected log
        // entries.
        vm = vqtest::jvm() != nullptr;
        if (vm) {
            vqtest::hostSet("opener", "");
            vqtest::hostSet("manufacturer", "Desktop");
            // Empties the log, so that calls made during setup are not counted for the test.
            vqtest::takeCalls();
        }
#endif
    }
    void TearDown() override {
#if defined(VQ_PARENTS_TEST_JVM)
        // The host's value outlives this object, so the "Amazon" set by the store link test would
        // otherwise reach later tests.
        if (vm) vqtest::hostUnset("manufacturer");
#endif
        SettingsTestBase::TearDown();
    }

    // Replaces the whole file, so a second call in one test leaves nothing of the first text. The
    // purge keeps an earlier cached lookup from hiding the new file.
    void writeVersions(const std::string& text) {
        std::filesystem::create_directories(overlay + "vqother");
        std::ofstream(overlay + "vqother/versions.txt", std::ios::binary | std::ios::trunc) << text;
        engine::FileUtils::getInstance()->purgeCachedEntries();
    }
    void numbers(int lastNotified, int current) {
        engine::Settings::getInstance()->setIntegerForKey("lastNotificatedBuildNumber", lastNotified);
        engine::Settings::getInstance()->setIntegerForKey("currentBuildNumber", current);
    }
    static int stored() {
        // The default -1 tells a missing key from a stored 0.
        return engine::Settings::getInstance()->getIntegerForKey("lastNotificatedBuildNumber", -1);
    }
    // Null means either that no dialog is open or that the top one has another type, so one null
    // check covers both.
    template <class T>
    T* top() {
        return dynamic_cast<T*>(vq::DialogManager::getInstance()->getTopDialog());
    }
    // Reading also empties the log: each call returns only what happened since the one before, and
    // a bare calls() drops everything up to that point.
    std::string calls() {
#if defined(VQ_PARENTS_TEST_JVM)
        return vm ? vqtest::takeCalls() : std::string();
#else
        return std::string();
#endif
    }

    bool vm = false;
};

TEST_F(Notices, ReleaseNotesOpenOnceForANewerBuild) {
    start();
    writeVersions("version: 1.0\nbuild: 120\n");
    numbers(0, 125);
    vq::ReleaseNotesDialog::checkUpdate();
    driver->step();
    auto* dialog = top<vq::ReleaseNotesTablet>();
    ASSERT_NE(dialog, nullptr) << "the tablet twin opens on a tablet";
    // The number is stored as soon as the dialog opens, not when it is closed.
    EXPECT_EQ(stored(), 125);
    EXPECT_EQ(vq::DialogManager::getInstance()->getStack().size(), 1u);
    if (vm) {
        const std::string log = calls();
        EXPECT_NE(log.find("screenFlow(Game Updater)"), std::string::npos) << log;
        EXPECT_NE(log.find("tagEvent(Game Updater Started)"), std::string::npos) << log;
    }
    dialog->onCloseButton();
    driver->step();
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
    if (vm) {
        EXPECT_NE(calls().find("tagEvent(Game Updater Abbandoned)"), std::string::npos);
    }

    // The stored number is now 125, the same as the current one, so nothing is newer.
    vq::ReleaseNotesDialog::checkUpdate();
    driver->step();
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty()) << "the same build is announced once";
}

TEST_F(Notices, NothingDueShowsNothing) {
    struct Case {
        int last, current;
        bool releaseNotes, alert;
    };
    // The dialog needs a current number above the last one, while the alert needs only a different
    // one: 130 against 125 gives an alert but no dialog. A current number of 0 gives neither, even
    // though it differs from 120.
    const Case cases[] = {
        {130, 125, false, true},  // not above, but different
        {125, 125, false, false},
        {120, 0, false, false},   // the updater never wrote a number
        {0, 0, false, false},
    };
    start();
    writeVersions("content: none\n");  // no build line: the packaged number is 0
    for (const Case& c : cases) {
        numbers(c.last, c.current);
        vq::ReleaseNotesDialog::checkUpdate();
        driver->step();
        EXPECT_EQ(!vq::DialogManager::getInstance()->getStack().empty(), c.releaseNotes) << c.last << "/" << c.current;
        // Clears the stack, so that the check below that it is empty speaks only for the alert.
        vq::DialogManager::getInstance()->closeAllDialogs();

        vq::AlertDialog2* alert = vq::ReleaseNotesDialog::showGameUpdatedAlert(scene);
        EXPECT_EQ(alert != nullptr, c.alert) << c.last << "/" << c.current;
        if (alert) {
            EXPECT_EQ(alert->getParent(), scene);
            EXPECT_EQ(alert->getLocalZOrder(), 10000);
            EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty()) << "the alert is not on the stack";
            EXPECT_EQ(stored(), c.current);
            // The alert hangs on the scene and not on the dialog stack, so closeAllDialogs would
            // not take it away before the next case.
            alert->removeFromParent();
        } else {
            EXPECT_EQ(stored(), c.last);
        }
    }
}

TEST_F(Notices, AlertNeedsAKnownLastNumber) {
    start();
    writeVersions("version: 2\n");
    numbers(0, 125);  // no stored and no packaged number
    EXPECT_EQ(vq::ReleaseNotesDialog::showGameUpdatedAlert(scene), nullptr);
    // With no stored number, the packaged 100 serves as the last known one. It differs from 125,
    // so the alert appears and stores 125, and the repeated call below finds 125 against 125.
    writeVersions("build: 100\n");
    vq::AlertDialog2* alert = vq::ReleaseNotesDialog::showGameUpdatedAlert(scene);
    ASSERT_NE(alert, nullptr);
    ASSERT_NE(alert->getOKButton(), nullptr);
    EXPECT_TRUE(alert->getOKButton()->isVisible());
    EXPECT_EQ(vq::ReleaseNotesDialog::showGameUpdatedAlert(scene), nullptr) << "announced once";

    // Its button opens the game's store page; leaving it any other way opens nothing.
    vq::Shared::setGameId("bugband");
    calls();
    alert->onClose(nullptr);
    driver->step();
    EXPECT_EQ(calls().find("openUrl("), std::string::npos);
    // Build 125 has been announced already, so a new difference is needed to get a second alert.
    numbers(100, 102);
    alert = vq::ReleaseNotesDialog::showGameUpdatedAlert(scene);
    ASSERT_NE(alert, nullptr);
    alert->onClick(alert->getOKButton());
    driver->step();
    if (vm) {
        const std::string log = calls();
        EXPECT_NE(log.find("openUrl(" + vq::ReleaseNotesDialog::storeLink() + ")"), std::string::npos) << log;
    }
}

TEST_F(Notices, StoreLinkPerDeviceAndMissingEntry) {
    start();
    // The entry is found by game id and holds one link for each store. The manufacturer "Amazon"
    // selects "amz_store", and the plain host value of the fixture selects "and_store".
    engine::ValueMap entry;
    entry["and_store"] = "market://details?id=test.game";
    entry["amz_store"] = "amzn://apps/android?p=test.game";
    engine::ValueMap data;
    data["bugband"] = engine::Value(entry);
    writeOverlayPlist("vqlists/ViduradData.plist", engine::Value(data));
    vq::Shared::setGameId("bugband");
    EXPECT_EQ(vq::ReleaseNotesDialog::storeLink(), "market://details?id=test.game");
    if (vm) {
        vqtest::hostSet("manufacturer", "Amazon");
        // The manufacturer is read again on each call, so the change takes effect without a
        // restart.
        EXPECT_EQ(vq::ReleaseNotesDialog::storeLink(), "amzn://apps/android?p=test.game");
        calls();
        EXPECT_TRUE(vq::ReleaseNotesDialog::openStoreLink());
        EXPECT_NE(calls().find("openUrl(amzn://apps/android?p=test.game)"), std::string::npos);
    }
    vq::Shared::setGameId("someothergame");
    EXPECT_EQ(vq::ReleaseNotesDialog::storeLink(), "");
    // A game without an entry has an empty link, and the false result tells the caller that no
    // page was opened.
    EXPECT_FALSE(vq::ReleaseNotesDialog::openStoreLink());
}

TEST_F(Notices, UpdateButtonOpensTheStoreBehindTheGate) {
    start();
    vq::Shared::setGameId("bugband");
    numbers(100, 101);
    vq::ReleaseNotesDialog::checkUpdate();
    driver->step();
    auto* dialog = top<vq::ReleaseNotesTablet>();
    ASSERT_NE(dialog, nullptr);
    calls();
    // The failed answer comes first, because it must leave the dialog open and usable for the
    // round that passes.
    for (bool passed : {false, true}) {
        dialog->updateButtonCallback();
        driver->step();
        // The gate lies above the dialog on the stack, so the dialog is on top again only after
        // the gate has been answered.
        auto* gate = top<vq::ParentalLock>();
        ASSERT_NE(gate, nullptr);
        EXPECT_EQ(gate->getSection(), vq::ParentalLock::SectionStore);
        answerGate(passed);
        EXPECT_EQ(top<vq::ReleaseNotesTablet>(), dialog) << "the dialog stays open";
        // Taken in both rounds, so the second one starts with an empty log. A failed gate must
        // show neither the event nor the link, a passed one both.
        const std::string log = calls();
        if (vm) {
            EXPECT_EQ(log.find("Game Updater Finished") != std::string::npos, passed) << log;
            EXPECT_EQ(log.find("openUrl(") != std::string::npos, passed) << log;
        }
    }
}

// The update button sits centred under the illustration in the dialog's button menu.
void checkTwin(vq::StandardDialog* dialog, bool isPhone) {
    ASSERT_NE(dialog, nullptr);
    // isPhone has to match the twin that was created, because the static casts below do not check
    // the type.
    EXPECT_EQ(dynamic_cast<vq::ReleaseNotesMobile*>(dialog) != nullptr, isPhone);
    vq::Button9png* button = isPhone ? static_cast<vq::ReleaseNotesMobile*>(dialog)->getUpdateButton()
                                     : static_cast<vq::ReleaseNotesTablet*>(dialog)->getUpdateButton();
    engine::Node* picture = isPhone ? static_cast<vq::ReleaseNotesMobile*>(dialog)->getIllustration()
                                    : static_cast<vq::ReleaseNotesTablet*>(dialog)->getIllustration();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(picture, nullptr);
    const engine::Size body = dialog->getBody()->getContentSize();
    EXPECT_FLOAT_EQ(picture->getPosition().x, body.width - 20);
    EXPECT_FLOAT_EQ(picture->getPosition().y, body.height - 30);
    // The picture's right edge lies 20 from the body's right side, so half its width further left
    // is its centre. A picture 300 wide puts the button 170 from that side.
    EXPECT_FLOAT_EQ(button->getPosition().x, body.width - 20 - picture->getContentSize().width / 2);
    EXPECT_FLOAT_EQ(button->getPosition().y, isPhone ? 60 : 40);
    // Anchored at its bottom centre, the button has its middle at the x above and its lower edge
    // at y 60 or 40.
    EXPECT_EQ(button->getAnchorPoint(), engine::Vec2(0.5f, 0));
    EXPECT_EQ(button->getParent(), static_cast<engine::Node*>(dialog->getButtonMenu()));
}

TEST_F(Notices, PhoneTwinPlacesTheButtonUnderTheIllustration) {
    // Has to be set before start(), so that create() picks the phone twin.
    phone = true;
    start();
    checkTwin(vq::ReleaseNotesDialog::create(), true);
}

TEST_F(Notices, TabletTwinPlacesTheButtonUnderTheIllustration) {
    start();
    checkTwin(vq::ReleaseNotesDialog::create(), false);
}

TEST_F(Notices, BackKeyClosesWithoutTheExitEvent) {
    start();
    numbers(100, 101);
    vq::ReleaseNotesDialog::checkUpdate();
    driver->step();
    ASSERT_NE(top<vq::ReleaseNotesTablet>(), nullptr);
    // Drops the entries written while opening, leaving only those of the back key to be read.
    calls();
    vq::BackKeyController::shared()->gotoBack();
    driver->step();
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
    if (vm) {
        // onCloseButton logs this event, while the back key closes the dialog by another path that
        // leaves it out.
        EXPECT_EQ(calls().find("Game Updater Abbandoned"), std::string::npos);
    }
}

}  // namespace
