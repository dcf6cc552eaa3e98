// The button bar: layout size by screen shape, the placement rule and slide mode, ids that are no
// buttons, next/restart placement, the mute toggle's volumes, the play-time check of the play
// button and the for-parents flow through the parental gate.

#include "core/sound/SoundsController.h"
#include "parents/GameplayTimer.h"
#include "ui/ParentAreaServices.h"
#include "ui/ParentalLock.h"
#include "ui/StandardButtons.h"
#include "widgets_fixture.h"

using namespace engine;

namespace {

struct FakeParentArea : vq::ParentAreaServices {
    static int forParents;
    static std::string moreGamesKey;
    void showForParents(std::function<void()> onClose) override {
        ++forParents;
        if (onClose) onClose();
    }
    void showMoreGames(const std::string& key, std::function<void()>) override { moreGamesKey = key; }
};
int FakeParentArea::forParents = 0;
std::string FakeParentArea::moreGamesKey;

class ButtonBarTest : public widgettest::WidgetFixture {
  protected:
    engine::testing::TestDriver::Options options() override {
        engine::testing::TestDriver::Options o;
        o.frameSize = Size(1920, 1080);
        o.gl = true;
        return o;
    }
    void SetUp() override {
        WidgetFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        FakeParentArea::forParents = 0;
        vq::ParentAreaServices::set(new FakeParentArea());
        bar = vq::StandardButtons::create();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        vq::ParentAreaServices::set(nullptr);
        vq::GameplayTimer::getInstance()->setTimer(false, 0);
        vq::GameplayTimer::getInstance()->setDialogOpened(false);
        WidgetFixture::TearDown();
    }
    void enter() {
        scene->addChild(bar);
        driver->step();
    }
    vq::StandardButtons* bar = nullptr;
};

TEST_F(ButtonBarTest, HomeSitsInTheTopLeftCornerAndSlidesFromOutside) {
    EXPECT_EQ(bar->getLayoutSize(), Size(1365, 768));
    MenuItem* home = bar->addButton(3001, nullptr);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->getPosition(), Vec2(-(1365.0f / 2 - 40 - 20), 384 - 40 - 20));

    bar->setSlideMode(true);
    MenuItem* pause = bar->addButton(3017, nullptr);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->getPosition(), Vec2(-(1365.0f / 2 + 40 + 20), 384 - 40 - 20)) << "outside the left edge";
    enter();
    bar->moveIn();
    run(0.6f);
    EXPECT_EQ(pause->getPosition(), Vec2(-(1365.0f / 2 - 40 - 20), 384 - 40 - 20));
}

TEST_F(ButtonBarTest, IdsThatAreNoButtonsAddNothing) {
    for (int id : {3008, 3012, 3000, 3018, 0, -1}) {
        const size_t before = bar->getMenu()->getChildrenCount();
        EXPECT_EQ(bar->addButton(id, nullptr), nullptr) << id;
        EXPECT_EQ(bar->getMenu()->getChildrenCount(), before) << id;
    }
    EXPECT_EQ(bar->getButtonPosition(3010), Vec2::ZERO);
    EXPECT_EQ(bar->getButtonSize(3010), Size::ZERO);
}

TEST_F(ButtonBarTest, RestartMakesRoomForNext) {
    MenuItem* restart = bar->addButton(3013, nullptr);
    ASSERT_NE(restart, nullptr);
    const Vec2 corner(1365.0f / 2 - 60, 384 - 60);
    EXPECT_EQ(restart->getPosition(), corner);
    MenuItem* next = bar->addButton(3010, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getPosition(), corner);
    bar->setButtonVisible(3010, false);
    EXPECT_EQ(dynamic_cast<vq::MoveInOutProtocol*>(restart)->getMovedInPos(), corner);
    bar->setButtonVisible(3010, true);
    EXPECT_EQ(dynamic_cast<vq::MoveInOutProtocol*>(restart)->getMovedInPos(), Vec2(corner.x - 121, corner.y));
}

TEST_F(ButtonBarTest, MuteToggleKeepsTheMusicVolume) {
    vq::Shared::audioType = 3;
    vq::SoundsController::shared()->setBackgroundMusicVolume(0.5f, true);
    int own = 0;
    auto* toggle = dynamic_cast<MenuItemToggle*>(bar->addButton(3005, [&own](Ref*) { ++own; }));
    ASSERT_NE(toggle, nullptr);
    toggle->activate();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    EXPECT_FLOAT_EQ(Settings::getInstance()->getFloatForKey("BackgroundMusicVolumeAtMute", -1), 0.5f);
    EXPECT_FLOAT_EQ(vq::SoundsController::shared()->getBackgroundMusicVolume(), 0);
    EXPECT_FALSE(Settings::getInstance()->getBoolForKey("soundEnabled", true));
    toggle->activate();
    EXPECT_FLOAT_EQ(vq::SoundsController::shared()->getBackgroundMusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(Settings::getInstance()->getFloatForKey("BackgroundMusicVolumeAtMute", -1), 0);
    EXPECT_TRUE(Settings::getInstance()->getBoolForKey("soundEnabled", false));
}

TEST_F(ButtonBarTest, PlayWaitsForThePlayTimeCheck) {
    int plays = 0;
    MenuItem* play = bar->addButton(3002, [&plays](Ref*) { ++plays; });
    ASSERT_NE(play, nullptr);
    enter();
    vq::GameplayTimer::getInstance()->setTimer(false, 0);
    play->activate();
    EXPECT_EQ(plays, 1) << "no limit: plays at once";
    EXPECT_FALSE(bar->getMenu()->isEnabled()) << "the pre-click hook disabled the menu";
    bar->enableMenu();
    vq::GameplayTimer::getInstance()->setTimer(true, 0);
    play->activate();
    EXPECT_EQ(plays, 1) << "time is up: the run-out dialog takes over";
    vq::GameplayTimer::getInstance()->leave();
    EXPECT_TRUE(bar->getMenu()->isEnabled()) << "leaving re-enables the bar";
}

TEST_F(ButtonBarTest, ForParentsGoesThroughTheGate) {
    MenuItem* parents = bar->addButton(3004, nullptr);
    ASSERT_NE(parents, nullptr);
    enter();
    parents->activate();
    driver->step();
    EXPECT_FALSE(bar->getMenu()->isEnabled());
    EXPECT_EQ(FakeParentArea::forParents, 0) << "nothing opens before the gate";
    back();  // the gate fails
    driver->step();
    EXPECT_TRUE(bar->getMenu()->isEnabled());
    EXPECT_EQ(FakeParentArea::forParents, 0);

    bar->onParentalLockForParents(true);
    EXPECT_EQ(FakeParentArea::forParents, 1);
}

TEST_F(ButtonBarTest, BarsInASceneAreListedNewestFirst) {
    enter();
    vq::StandardButtons* second = vq::StandardButtons::create();
    scene->addChild(second);
    driver->step();
    ASSERT_GE(vq::StandardButtons::instances.size(), 2u);
    EXPECT_EQ(vq::StandardButtons::instances.front(), second);
    second->removeFromParent();
    EXPECT_EQ(vq::StandardButtons::instances.front(), bar);
    bar->removeFromParent();
    EXPECT_TRUE(vq::StandardButtons::instances.empty());
}

TEST_F(ButtonBarTest, StoreAndWebOpenersWaitForTheGate) {
    vq::StandardButtons::webLink = "https://example.org/";
    const size_t before = scene->getChildrenCount();
    vq::StandardButtons::forParentsWin();
    driver->step();
    EXPECT_GT(scene->getChildrenCount(), before) << "the gate opened in place of the link";
    vq::StandardButtons::webLink.clear();
}

TEST_F(ButtonBarTest, RightToLeftSwapsTheBottomCorners) {
    for (bool rtl : {false, true}) {
        vq::Shared::rtlActive = rtl;
        vq::StandardButtons* b = vq::StandardButtons::create();
        MenuItem* parents = b->addButton(3004, nullptr);
        MenuItem* more = b->addButton(3003, nullptr);
        ASSERT_TRUE(parents && more);
        EXPECT_EQ(parents->getPositionX() > 0, rtl) << "for parents, rtl " << rtl;
        EXPECT_EQ(more->getPositionX() < 0, rtl) << "more games, rtl " << rtl;
        EXPECT_LT(parents->getPositionY(), 0);
        EXPECT_LT(more->getPositionY(), 0);
    }
    vq::Shared::rtlActive = false;
}

TEST_F(ButtonBarTest, NoSoundIndicatorFollowsTheDeviceMute) {
    ASSERT_NE(bar->addButton(3015, nullptr), nullptr);
    MenuItem* indicator = bar->getNoSoundIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->getTag(), 3018);
    EXPECT_FALSE(indicator->isVisible());
    enter();
    bar->muteCallback(true);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_GT(indicator->getNumberOfRunningActions(), 0u) << "pulsing";
    bar->muteCallback(false);
    EXPECT_FALSE(indicator->isVisible());
}

struct LayoutCase {
    Size frame;
    Size expected;
};

class ButtonBarLayout : public widgettest::WidgetFixture, public ::testing::WithParamInterface<LayoutCase> {
  protected:
    engine::testing::TestDriver::Options options() override {
        engine::testing::TestDriver::Options o;
        o.frameSize = GetParam().frame;
        o.gl = true;
        return o;
    }
};

TEST_P(ButtonBarLayout, SizeFollowsTheScreenShape) {
    vq::StandardButtons* bar = vq::StandardButtons::create();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getLayoutSize(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Screens, ButtonBarLayout,
                         ::testing::Values(LayoutCase{Size(1920, 1080), Size(1365, 768)},
                                           LayoutCase{Size(1024, 768), Size(1024, 768)},
                                           LayoutCase{Size(2048, 1536), Size(1024, 768)},
                                           LayoutCase{Size(2560, 1080), Size(1366, 577)}));

}  // namespace
