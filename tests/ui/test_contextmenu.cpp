// The in-game context menu: the fan's layout and timing, pausing and resuming the level, the back
// key while closed, open and animating, home, the sound switch, and taps during the animation.

#include <cmath>

#include "core/sound/SoundsController.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Layer.h"
#include "engine/SceneRunner.h"
#include "ui/ContextMenu.h"
#include "widgets_fixture.h"

using namespace engine;

namespace {

// Counts the back presses that get past the menu. It claims a press by returning true, so a count
// that stays put after back() means something ahead of it took the key.
struct ScreenBack : vq::BackKeyDelegate {
    int presses = 0;
    bool backPressed() override {
        ++presses;
        return true;
    }
};

// Puts a touch-counting layer under the menu, which sits above it at z-order 10, so a tap the menu
// lets through shows up in levelTouches. The test framework builds a new fixture object per test,
// so the counters start from zero.
class ContextMenuTest : public widgettest::WidgetFixture {
  protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // A fatal failure or a skip in the base SetUp ends just that function. Without this check
        // the lines below would run on a scene that was not built.
        if (HasFatalFailure() || IsSkipped()) return;
        // The two volumes differ, so a mix-up between music and effects would show in the sound
        // test.
        Settings::getInstance()->setFloatForKey("EffectsVolume", 0.4f);
        Settings::getInstance()->setFloatForKey("BackgroundMusicVolume", 0.5f);
        Settings::getInstance()->setBoolForKey("soundEnabled", true);
        // A level below that counts every touch it gets.
        level = Layer::create();
        auto* listener = EventListenerTouchOneByOne::create();
        // With swallowing on and true returned from onTouchBegan, the level claims a touch that
        // gets to it, and a tap is counted once, when it begins.
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [this](Touch*, Event*) {
            ++levelTouches;
            return true;
        };
        level->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, level);
        scene->addChild(level);
        menu = vq::ContextMenu::create();
        ASSERT_NE(menu, nullptr);
        // Home is added first, yet the fan test finds Repeat at angle 0 and Home at the next
        // angle, so positions must not be expected to follow the order of these calls.
        menu->addButton(vq::ContextMenu::Home, [this](Ref*) { ++homeCalls; });
        menu->addButton(vq::ContextMenu::Repeat, [this](Ref*) { ++repeatCalls; });
        scene->addChild(menu, 10);
        vq::BackKeyController::shared()->addDelegate(&screen, 0);
        driver->step();
    }
    void TearDown() override {
        vq::BackKeyController::shared()->removeDelegate(&screen);
        WidgetFixture::TearDown();
    }
    // The position is relative to the button's parent but is tapped as a screen point, which holds
    // as long as the nodes above the button are not offset.
    Vec2 mainButton() const { return menu->getMainButton()->getPosition(); }
    size_t pauseDepth() const { return driver->runner()->getMainSchedulerPauseDepth(); }
    // Expects a closed menu. The fan is open and the level paused by 0.6 s, so 0.7 s leaves a
    // small margin.
    void open() {
        driver->tap(0, mainButton());
        run(0.7f);
    }

    Layer* level = nullptr;
    vq::ContextMenu* menu = nullptr;
    ScreenBack screen;
    int levelTouches = 0, homeCalls = 0, repeatCalls = 0;
};

TEST_F(ContextMenuTest, FanOpensToTheRightAndDownwardsThenPausesTheLevel) {
    EXPECT_EQ(mainButton(), Vec2(80, 688));
    driver->tap(0, mainButton());
    EXPECT_TRUE(menu->isBusy());
    // The two runs bracket the pause, due at 0.5 s: at 0.4 s the level still runs, at 0.6 s it is
    // paused.
    run(0.4f);
    EXPECT_EQ(pauseDepth(), 0u) << "not paused before 0.2 + 0.3 s";
    run(0.2f);
    EXPECT_EQ(pauseDepth(), 1u);
    EXPECT_TRUE(menu->isOpen());
    EXPECT_FALSE(menu->isBusy());
    const Vec2 repeat = menu->getButton(vq::ContextMenu::Repeat)->getPosition();
    const Vec2 home = menu->getButton(vq::ContextMenu::Home)->getPosition();
    // The fan is a circle of radius 187 around (80, 688). Repeat lies at angle 0, so x = 267. Home
    // lies 0.5235988 rad (30 degrees) lower: x is about 80 + 162 = 242 and y = 688 - 93.5 = 594.5.
    // The sine is subtracted because y grows upwards.
    EXPECT_NEAR(repeat.x, 80 + 187, 0.5);
    EXPECT_NEAR(repeat.y, 688, 0.5);
    EXPECT_NEAR(home.x, 80 + 187 * std::cos(0.5235988), 0.5);
    EXPECT_NEAR(home.y, 688 - 187 * std::sin(0.5235988), 0.5);
    EXPECT_NEAR(menu->getIconPhase(), 1.0f, 1e-4) << "the icon became a cross";
}

TEST_F(ContextMenuTest, BackKeyClosedOpenAndDuringAnimation) {
    back();
    EXPECT_EQ(screen.presses, 1) << "closed: the back key goes on to the level";

    driver->tap(0, mainButton());
    run(0.2f);
    // The press falls in the middle of the opening. It must neither reach the level nor turn the
    // animation back: 0.5 s later the menu is open as usual.
    back();
    EXPECT_EQ(screen.presses, 1) << "animating: swallowed";
    EXPECT_TRUE(menu->isBusy());
    run(0.5f);
    ASSERT_TRUE(menu->isOpen());

    back();
    EXPECT_EQ(screen.presses, 1);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(pauseDepth(), 0u) << "closing resumes the level at once";
    EXPECT_EQ(menu->getLocalyticsValue(), "close");
    // The closing animation goes on after the level has resumed. At its end the grey layer has to
    // be gone, as it would otherwise keep taking taps meant for the level.
    run(0.7f);
    EXPECT_FALSE(menu->isBusy());
    EXPECT_EQ(menu->getGreyLayer(), nullptr);
}

TEST_F(ContextMenuTest, HomeClosesStaysDisabledAndCallsBackAfterTheDelay) {
    open();
    driver->tap(0, menu->getButton(vq::ContextMenu::Home)->getPosition());
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(homeCalls, 0);
    // The callback comes between 0.6 and 0.8 s after the tap, although the menu counts as closed
    // right away.
    run(0.6f);
    EXPECT_EQ(homeCalls, 0);
    run(0.2f);
    EXPECT_EQ(homeCalls, 1);
    run(0.5f);
    EXPECT_FALSE(menu->getMenu()->isEnabled()) << "after home the menu stays disabled";
    EXPECT_EQ(menu->getLocalyticsValue(), "home");
}

TEST_F(ContextMenuTest, TapsDuringTheAnimationNeverReachTheLevel) {
    // This point lies far outside the fan's radius of 187 around the main button, so the taps here
    // test the level and the grey layer, not a button.
    driver->tap(0, Vec2(700, 300));
    EXPECT_EQ(levelTouches, 1) << "closed: the level gets its taps";
    driver->tap(0, mainButton());
    run(0.1f);
    ASSERT_TRUE(menu->isBusy());
    driver->tap(0, Vec2(700, 300));
    EXPECT_EQ(levelTouches, 1) << "opening";
    run(0.6f);
    driver->tap(0, Vec2(700, 300));
    EXPECT_EQ(levelTouches, 1) << "open: the grey layer takes the tap and closes";
    EXPECT_FALSE(menu->isOpen());
    run(0.1f);
    driver->tap(0, Vec2(700, 300));
    EXPECT_EQ(levelTouches, 1) << "closing";
    // Once the closing has run out, the level gets its taps again: the count goes from 1 to 2.
    run(0.7f);
    driver->tap(0, Vec2(700, 300));
    EXPECT_EQ(levelTouches, 2);
}

TEST_F(ContextMenuTest, GreyLayerHasTwoImages) {
    open();
    auto* grey = dynamic_cast<vq::MenuItemSprite*>(menu->getGreyLayer());
    ASSERT_NE(grey, nullptr);
    EXPECT_NE(grey->getNormalImage(), nullptr);
    // Compared by pointer: the two states need separate image objects, not one shared by both.
    EXPECT_NE(grey->getNormalImage(), grey->getSelectedImage());
    EXPECT_EQ(grey->getTag(), vq::ContextMenu::kGreyLayerTag);
}

TEST_F(ContextMenuTest, SoundOffThenOnRestoresBothVolumes) {
    vq::SoundsController* sound = vq::SoundsController::shared();
    // The controller is shared and keeps its state between tests, so both volumes are set here.
    sound->setBackgroundMusicVolume(0.5f, true);
    sound->setEffectsVolume(0.4f, true);
    menu->addButton(vq::ContextMenu::Sound, nullptr);
    vq::MenuItemSprite* button = menu->getButton(vq::ContextMenu::Sound);
    ASSERT_NE(button, nullptr);

    menu->musicCallback(nullptr, button);
    // The default passed to the getter is the opposite of the expected value, so a key that was
    // never written fails the check. The -1 below does the same for the stored volume.
    EXPECT_FALSE(Settings::getInstance()->getBoolForKey("soundEnabled", true));
    EXPECT_FLOAT_EQ(sound->getBackgroundMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(Settings::getInstance()->getFloatForKey("BackgroundMusicVolumeAtMute", -1), 0.5f);
    run(1.0f);

    menu->musicCallback(nullptr, button);
    EXPECT_TRUE(Settings::getInstance()->getBoolForKey("soundEnabled", false));
    EXPECT_FLOAT_EQ(sound->getBackgroundMusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(sound->getEffectsVolume(), 0.4f) << "the effects volume is the one before muting";
    // Unmuting puts the stored music volume back to 0 after using it.
    EXPECT_FLOAT_EQ(Settings::getInstance()->getFloatForKey("BackgroundMusicVolumeAtMute", -1), 0.0f);
}

TEST_F(ContextMenuTest, ButtonHiddenWhileOpenLeavesTheFan) {
    open();
    menu->setButtonVisible(vq::ContextMenu::Home, false);
    run(0.7f);
    EXPECT_FALSE(menu->getButton(vq::ContextMenu::Home)->isVisible());
    EXPECT_TRUE(menu->getButton(vq::ContextMenu::Repeat)->isVisible());
}

TEST_F(ContextMenuTest, UnknownTypeAddsNothing) {
    // The fixture's own buttons are already children, so the count is compared with its value
    // before the calls.
    const size_t before = menu->getMenu()->getChildrenCount();
    menu->addButton(0, nullptr);
    menu->addButton(9, nullptr);
    menu->addButton(42, nullptr);
    EXPECT_EQ(menu->getMenu()->getChildrenCount(), before);
}

TEST_F(ContextMenuTest, LeavingTheSceneWhileOpenResumesTheLevel) {
    open();
    ASSERT_EQ(pauseDepth(), 1u);
    // The menu may be freed by this call, so the pointer is not used afterwards. The pause has to
    // end here too, or the level would stay frozen with no menu left to resume it.
    menu->removeFromParent();
    EXPECT_EQ(pauseDepth(), 0u);
    back();
    EXPECT_EQ(screen.presses, 1) << "the back-key registration went with it";
}

}  // namespace
