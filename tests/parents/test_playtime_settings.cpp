// The play-time settings: the minute selector, the timer settings dialog's Start and chevron,
// the tablet footer switch, the help bubble, and the pages drawn by the headless renderer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Button9png.h"
#include "Debugger.h"
#include "Label.h"
#include "MMenu.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "engine/EventListenerTouch.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/NineSliceSprite.h"
#include "parents/GameplayTimerHelpDialog.h"
#include "parents/GameplayTimerSettingsComponent.h"
#include "parents/SettingsAnalyticsController.h"
#include "parents/TimerDisplay.h"
#include "parents/TimerRunoutDialog.h"
#include "parents/TimerSettingsDialog.h"
#include "parents/TimerValueSelector.h"
#include "test_playtime_fixture.h"

using vq::GameplayTimer;
using vq::GameplayTimerSettingsComponent;
using vq::TimerSettingsDialog;
using vq::TimerValueSelector;

namespace {

// A timer display that counts its refreshes.
class CountingDisplay : public vq::TimerDisplay {
  public:
    // Replaces the real redraw, so the count shows how often a closing dialog asks its display to
    // refresh.
    void refreshTimer() override { ++refreshes; }
    int refreshes = 0;
};

class PlaytimeSettings : public PlaytimeFixture {
  protected:
    // flag5 is static and adds a 1-minute choice to the selector. It is put back here, so that a
    // test that fails halfway does not leave it set for the next one.
    void TearDown() override {
        vq::Debugger::flag5 = false;
        PlaytimeFixture::TearDown();
    }
    // Null when the dialog on top is of another kind, or when none is open.
    TimerSettingsDialog* settingsOnTop() { return dynamic_cast<TimerSettingsDialog*>(top()); }
    // The translated word after the number (the key's stand-in while no language is loaded).
    static std::string minutesWord() { return vq::tr["LABEL_MINUTES"].text; }
    // The limit is kept in milliseconds: 2700000 reads as 45.
    static int minutesChosen() { return GameplayTimer::getDefaultTime() / 60000; }
    // The bar has no owner dialog and is 800 wide, which is where the 785 in the layout checks
    // comes from: 800 - 15. The scene takes it as a child and so keeps it alive.
    GameplayTimerSettingsComponent* settingsBar() {
        GameplayTimerSettingsComponent* bar = GameplayTimerSettingsComponent::create(engine::Size(800, 71), nullptr);
        scene->addChild(bar);
        return bar;
    }
};

// The choices form a ring: going up from 120 or down from 15 wraps to the other end. With flag5
// on, a 1-minute choice stands between 120 and 15.
TEST_F(PlaytimeSettings, TheSelectorStepsRoundTheChoicesAndSetsTheLimitAtOnce) {
    struct Case {
        bool flag5;
        bool up;
        std::vector<int> shown;  // starting from the default 15
    } cases[] = {
        {false, true, {30, 45, 60, 90, 120, 15}},
        {false, false, {120, 90}},
        {true, true, {30, 45, 60, 90, 120, 1, 15}},
        {true, false, {1, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag5 " << c.flag5 << (c.up ? " up" : " down"));
        vq::Debugger::flag5 = c.flag5;
        // Starts from 15 minutes with the limit off, so a timer that is active after the first
        // step was switched on by that step.
        GameplayTimer::getInstance()->setTimer(false, 900000);
        // Created after flag5 and the limit are set, because its list and its label are expected
        // to follow both from the start.
        TimerValueSelector* selector = TimerValueSelector::create();
        ASSERT_NE(nullptr, selector);
        EXPECT_EQ(c.flag5 ? 7u : 6u, selector->getValues().size());
        EXPECT_EQ("15", selector->getValueLabel()->getString());
        for (int minutes : c.shown) {
            c.up ? selector->onValueUp() : selector->onValueDown();
            EXPECT_EQ(std::to_string(minutes), selector->getValueLabel()->getString());
            EXPECT_EQ(minutes, minutesChosen());
            EXPECT_EQ(minutes * 60000, stored("gameplayTimerCurrentVaule")) << "today's time is reset";
            EXPECT_TRUE(timer()->isActive()) << "a step switches the limit on";
        }
    }
}

// 20 is not among the choices, so the label shows it as stored while the index falls back to 0,
// the place of 15. A step up then lands on index 1 and replaces the 20 by 30.
TEST_F(PlaytimeSettings, ALimitOutsideTheListIsShownAndTheIndexStartsAtTheFirstChoice) {
    GameplayTimer::getInstance()->setTimer(false, 20 * 60000);
    TimerValueSelector* selector = TimerValueSelector::create();
    ASSERT_NE(nullptr, selector);
    EXPECT_EQ("20", selector->getValueLabel()->getString());
    EXPECT_EQ(0, selector->getIndex());
    selector->onValueUp();
    EXPECT_EQ("30", selector->getValueLabel()->getString());
    EXPECT_EQ(30, minutesChosen());
}

// The arrows keep their places and swap their meaning. From 15 the left one steps up to 30, then
// the right one steps down twice, to 15 and round to 120.
TEST_F(PlaytimeSettings, RightToLeftSwapsTheArrowsActions) {
    vq::Shared::rtlActive = true;
    TimerValueSelector* selector = TimerValueSelector::create();
    ASSERT_NE(nullptr, selector);
    selector->getLeftArrow()->activate();
    EXPECT_EQ("30", selector->getValueLabel()->getString()) << "the left arrow steps up";
    selector->getRightArrow()->activate();
    selector->getRightArrow()->activate();
    EXPECT_EQ("120", selector->getValueLabel()->getString());
}

// Both ways out without Start switch the limit off, also when it was on before the dialog opened.
// Each way is tried on each device, in four passes.
TEST_F(PlaytimeSettings, TheChevronAndTheBackKeySwitchTheLimitOffEvenWhenItWasOn) {
    for (bool phone : {true, false}) {
        for (bool useBackKey : {false, true}) {
            SCOPED_TRACE(testing::Message() << (phone ? "phone" : "tablet") << (useBackKey ? ", back key" : ", chevron"));
            engine::Device::setDPI(phone ? 320 : 160);
            timer()->setTimer(true, 45 * 60000);
            // A count other than 0 is stored first, so that the reset by showing the settings can
            // be seen.
            vq::DataStorage::set("TimerDisplayCount", 7, true);
            // Closing the dialog calls refreshTimer() on this display, so it has to live until
            // then. A new one for each pass keeps the expected count at 1.
            CountingDisplay display;
            vq::StandardDialog* dialog = TimerSettingsDialog::showTimerSettings(&display);
            ASSERT_NE(nullptr, dialog);
            EXPECT_EQ(phone, dynamic_cast<vq::TimerSettingsDialogMobile*>(dialog) != nullptr);
            EXPECT_EQ(dialog, top());
            EXPECT_EQ(0, stored("TimerDisplayCount")) << "showing the settings resets the count";
            // Uses up two of the 45 minutes, so that the full 45 after closing proves a reset and
            // not just an untouched value. The stop() keeps the stopwatch from running on into
            // that reading.
            timer()->run();
            advance(120000);
            timer()->stop();
            if (useBackKey) {
                back();
            } else {
                ASSERT_NE(nullptr, dialog->getCloseButton());
                tapOn(dialog->getCloseButton());
            }
            EXPECT_TRUE(dialogs().empty());
            EXPECT_FALSE(timer()->isActive());
            EXPECT_EQ(45, minutesChosen()) << "the length is kept";
            EXPECT_EQ(45 * 60000, timer()->getTime()) << "today's time is reset to it";
            EXPECT_EQ(1, display.refreshes);
        }
    }
}

// The selector has already set the length when Start is tapped, two steps up from 15 to 45. Start
// therefore only has to close the dialog without switching the limit off.
TEST_F(PlaytimeSettings, StartKeepsTheChosenLimitOn) {
    if (!pictures()) GTEST_SKIP() << "no GL: the Start button needs its picture";
    for (bool phone : {true, false}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        engine::Device::setDPI(phone ? 320 : 160);
        timer()->setTimer(false, 900000);
        CountingDisplay display;
        vq::StandardDialog* dialog = TimerSettingsDialog::showTimerSettings(&display);
        ASSERT_NE(nullptr, dialog);
        // The phone dialog stands in the centre of the visible area and the tablet one 31 higher.
        EXPECT_EQ(VisibleRect::center() + engine::Vec2(0, phone ? 0 : 31), dialog->getPosition());
        TimerSettingsDialog* settings = settingsOnTop();
        ASSERT_NE(nullptr, settings);
        ASSERT_NE(nullptr, settings->getSelector());
        settings->getSelector()->onValueUp();
        settings->getSelector()->onValueUp();
        ASSERT_NE(nullptr, settings->getStartButton());
        EXPECT_EQ(engine::Vec2(dialog->getBody()->getContentSize().width / 2, 80), settings->getStartButton()->getPosition());
        tapOn(settings->getStartButton());
        EXPECT_TRUE(dialogs().empty());
        EXPECT_TRUE(timer()->isActive());
        EXPECT_EQ(45, minutesChosen());
        EXPECT_EQ(45 * 60000, timer()->getTime());
        EXPECT_EQ(1, display.refreshes);
    }
}

// Takes the bar through on, off by the chevron, on with Start, and off by its own switch. Index 0
// of the switch means on and 1 means off, and the minutes and the clock show only while it is on.
TEST_F(PlaytimeSettings, TheSettingsBarSwitchesOnThroughTheTimerSettings) {
    if (!pictures()) GTEST_SKIP() << "no GL: the switch needs its pictures";
    GameplayTimerSettingsComponent* bar = settingsBar();
    ASSERT_NE(nullptr, bar->getSwitch());
    EXPECT_EQ(1u, bar->getSwitch()->getSelectedIndex()) << "off";
    EXPECT_FALSE(bar->getMinutesLabel()->isVisible());
    EXPECT_FALSE(bar->getClockLabel()->isVisible());

    // Switching on sets the limit at once, before a length is chosen, and opens the timer settings
    // with this bar as the display to refresh.
    bar->getSwitch()->activate();
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ("15 " + minutesWord(), bar->getMinutesLabel()->getString());
    EXPECT_TRUE(bar->getMinutesLabel()->isVisible());
    EXPECT_TRUE(bar->getClockLabel()->isVisible());
    auto* opened = dynamic_cast<vq::TimerSettingsDialogTablet*>(top());
    ASSERT_NE(nullptr, opened);
    EXPECT_EQ(bar, opened->getTimerDisplay());

    // The chevron switches off again and rebuilds the bar.
    tapOn(opened->getCloseButton());
    EXPECT_FALSE(timer()->isActive());
    // The refresh has rebuilt the bar's contents, so the switch is fetched anew. A pointer kept
    // from before the refresh could point to a removed node.
    ASSERT_NE(nullptr, bar->getSwitch());
    EXPECT_EQ(1u, bar->getSwitch()->getSelectedIndex());
    EXPECT_FALSE(bar->getMinutesLabel()->isVisible());

    // On again, and Start keeps it: the rebuilt bar shows the minutes left.
    bar->getSwitch()->activate();
    opened = dynamic_cast<vq::TimerSettingsDialogTablet*>(top());
    ASSERT_NE(nullptr, opened);
    tapOn(opened->getStartButton());
    EXPECT_TRUE(timer()->isActive());
    EXPECT_EQ(0u, bar->getSwitch()->getSelectedIndex());
    EXPECT_TRUE(bar->getMinutesLabel()->isVisible());
    EXPECT_EQ(nullptr, bar->getOwner());

    // Off from the bar itself: no dialog to close.
    bar->getSwitch()->activate();
    EXPECT_FALSE(timer()->isActive());
    EXPECT_FALSE(bar->getMinutesLabel()->isVisible());
    EXPECT_TRUE(dialogs().empty());
}

// The footer is the same component as the settings bar, but with the dialog as its owner.
// Switching off there closes that dialog, and the display it was opened with is refreshed once.
TEST_F(PlaytimeSettings, TheTimerSettingsOwnFooterSwitchClosesThemAndRefreshesTheirDisplay) {
    if (!pictures()) GTEST_SKIP() << "no GL: the switch needs its pictures";
    timer()->setTimer(true, 30 * 60000);
    CountingDisplay display;
    auto* dialog = dynamic_cast<vq::TimerSettingsDialogTablet*>(TimerSettingsDialog::showTimerSettings(&display));
    ASSERT_NE(nullptr, dialog);
    GameplayTimerSettingsComponent* footer = dialog->getFooterComponent();
    ASSERT_NE(nullptr, footer);
    EXPECT_EQ(static_cast<TimerSettingsDialog*>(dialog), footer->getOwner());
    EXPECT_EQ(0u, footer->getSwitch()->getSelectedIndex());
    EXPECT_EQ("30 " + minutesWord(), footer->getMinutesLabel()->getString());
    footer->getSwitch()->activate();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(1, display.refreshes);
}

TEST_F(PlaytimeSettings, ADisplayThatLeavesFirstIsStillSafeToRefresh) {
    // The settings bar goes (its dialog closed beneath) while the timer settings are still open.
    GameplayTimerSettingsComponent* bar = settingsBar();
    ASSERT_NE(nullptr, TimerSettingsDialog::showTimerSettings(bar));
    bar->removeFromParent();
    // Draining the pool carries out the pending releases, so from here the bar lives on only if
    // the dialog holds a reference of its own. Without this step a bar that nobody held might
    // still be there when the back key refreshes it.
    engine::AutoreleasePool::framePool()->drain();
    back();  // refreshes the bar it holds
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(timer()->isActive());
}

// The listener is bound to the bar's time on screen: a refresh must not replace it, and leaving
// the scene must clear it.
TEST_F(PlaytimeSettings, TheBarSwallowsTouchesOnlyWhileOnScreen) {
    GameplayTimerSettingsComponent* bar = settingsBar();
    engine::EventListenerTouchOneByOne* listener = bar->getTouchListener();
    ASSERT_NE(nullptr, listener);
    EXPECT_TRUE(listener->isSwallowTouches());
    // Called with neither a touch nor an event, so the handler has to claim the touch without
    // looking at where it lies.
    EXPECT_TRUE(listener->onTouchBegan(nullptr, nullptr));
    bar->refreshTimer();
    EXPECT_EQ(listener, bar->getTouchListener()) << "a refresh keeps the listener";
    bar->removeFromParent();
    EXPECT_EQ(nullptr, bar->getTouchListener());
}

// Right-to-left text swaps the two ends of the bar: the help button moves from x 15 to 785 and the
// minutes from 785 to 15. Each keeps 15 from its edge.
TEST_F(PlaytimeSettings, RightToLeftMirrorsTheBar) {
    if (!pictures()) GTEST_SKIP() << "no GL: the switch needs its pictures";
    struct Case {
        const char* lang;
        bool rtl;
        float helpX;
        engine::Vec2 helpAnchor;
        float helpScaleX;
    } cases[] = {{"en", false, 15, {0, 0}, 1}, {"ar", true, 785, {0, 0}, -1}, {"he", true, 785, {1, 0}, 1}};
    timer()->setTimer(true, 900000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        vq::Shared::langString = c.lang;
        vq::Shared::rtlActive = c.rtl;
        GameplayTimerSettingsComponent* bar = settingsBar();
        EXPECT_EQ(engine::Vec2(c.helpX, 15), bar->getHelpButton()->getPosition());
        // Arabic flips the glyph with a scale of -1, which makes it spread to the left of its
        // anchor at 785. Hebrew keeps the glyph's shape and anchors its right edge there, so in
        // both languages it stays inside the bar.
        EXPECT_EQ(c.helpAnchor, bar->getHelpButton()->getAnchorPoint());
        EXPECT_EQ(c.helpScaleX, bar->getHelpButton()->getScaleX());
        EXPECT_EQ(c.rtl ? engine::Vec2(0, 0) : engine::Vec2(1, 0), bar->getMinutesLabel()->getAnchorPoint());
        EXPECT_EQ(c.rtl ? engine::Vec2(15, 15) : engine::Vec2(785, 15), bar->getMinutesLabel()->getPosition());
        EXPECT_EQ(c.rtl ? minutesWord() + " 15" : "15 " + minutesWord(), bar->getMinutesLabel()->getString());
        // The clock stands 10 beyond the minutes, on the inner side.
        const float w = bar->getMinutesLabel()->getContentSize().width;
        // With minutes 100 wide the clock goes to 785 - 100 - 10 = 675, or to 15 + 100 + 10 = 125
        // when mirrored.
        EXPECT_FLOAT_EQ(c.rtl ? 15 + w + 10 : 785 - w - 10, bar->getClockLabel()->getPositionX());
        // Taken off before the next pass, so that the bars of several languages do not pile up in
        // one scene.
        bar->removeFromParent();
    }
}

// A touch on the bubble leaves it open, and one 30 points beside it closes it. Creating the help
// is enough to mark the hint as used, even before it is opened.
TEST_F(PlaytimeSettings, TheHelpBubbleClosesOnlyOnATouchOutsideIt) {
    if (!pictures()) GTEST_SKIP() << "no GL: the bubble needs its picture";
    for (bool phone : {true, false}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        engine::Device::setDPI(phone ? 320 : 160);
        // Clears the mark left by the pass before, so that creating the help below has to set it
        // again.
        vq::SettingsAnalyticsController::getInstance()->startTracking();
        EXPECT_FALSE(vq::SettingsAnalyticsController::getInstance()->isHintUsed());
        vq::GameplayTimerHelpDialog* help = vq::GameplayTimerHelpDialog::create();
        ASSERT_NE(nullptr, help);
        EXPECT_TRUE(vq::SettingsAnalyticsController::getInstance()->isHintUsed());
        EXPECT_EQ(phone, dynamic_cast<vq::GameplayTimerHelpDialogMobile*>(help) != nullptr);
        // The place leaves room for the bubble and for a touch beyond it: on the phone it opens to
        // the left of the glyph, on the tablet to the right.
        help->setPosition(phone ? engine::Vec2(1200, 600) : engine::Vec2(100, 100));
        help->open();
        ASSERT_NE(nullptr, help->getBubble());
        const engine::Size bubble = help->getBubble()->getContentSize();
        EXPECT_EQ(phone ? engine::Size(786, 336) : engine::Size(451, 200), bubble);
        // Inside the bubble: it stays.
        tapOn(help->getBubble());
        EXPECT_EQ(help, top());
        // Outside: it closes.
        const engine::Rect box = help->getBubble()->getBoundingBox();
        const engine::Vec2 outside = help->convertToWorldSpace(
            phone ? engine::Vec2(box.getMinX() - 30, box.getMidY()) : engine::Vec2(box.getMaxX() + 30, box.getMidY()));
        driver->tap(0, outside);
        EXPECT_TRUE(dialogs().empty());
    }
}

// Arabic flips the glyph and Hebrew moves its anchor to the other side, while the bubble is placed
// alike for both. The glyph follows the language, the bubble only the text direction.
TEST_F(PlaytimeSettings, TheHelpBubbleMirrorsWithTheTextDirection) {
    if (!pictures()) GTEST_SKIP() << "no GL: the bubble needs its picture";
    struct Case {
        bool phone;
        const char* lang;
        bool rtl;
        engine::Vec2 glyphAnchor;
        float glyphScaleX;
        // Mirroring turns an anchor into 1 minus its value: 1.025 becomes -0.025 and 0.244 becomes
        // 0.756. On the phone the height turns too, from 0.52 to 0.48. An anchor beyond 1 leaves a
        // gap, about 20 points for a bubble 786 wide.
        engine::Vec2 bubbleAnchor;
    } cases[] = {
        {true, "en", false, {1, 0.5f}, 1, {1.025f, 0.52f}},   {true, "ar", true, {1, 0.5f}, -1, {-0.025f, 0.48f}},
        {true, "he", true, {0, 0.5f}, 1, {-0.025f, 0.48f}},    {false, "en", false, {0, 0}, 1, {0.244f, -0.15f}},
        {false, "ar", true, {0, 0}, -1, {0.756f, -0.15f}},     {false, "he", true, {1, 0}, 1, {0.756f, -0.15f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.phone ? "phone " : "tablet ") << c.lang);
        engine::Device::setDPI(c.phone ? 320 : 160);
        vq::Shared::langString = c.lang;
        vq::Shared::rtlActive = c.rtl;
        engine::RefPtr<vq::GameplayTimerHelpDialog> help(vq::GameplayTimerHelpDialog::create());
        ASSERT_TRUE(help);
        ASSERT_NE(nullptr, help->getGlyph());
        ASSERT_NE(nullptr, help->getBubble());
        EXPECT_EQ(c.glyphAnchor, help->getGlyph()->getAnchorPoint());
        EXPECT_EQ(c.glyphScaleX, help->getGlyph()->getScaleX());
        EXPECT_EQ(c.bubbleAnchor, help->getBubble()->getAnchorPoint());
        // Which side of the glyph the bubble takes follows the device and the text direction.
        const float x = help->getBubble()->getPositionX();
        // The bubble lies to the right on a phone with right-to-left text and on a tablet with
        // left-to-right text. In the other two cases x must not be above 0.
        EXPECT_EQ(c.phone == c.rtl, x > 0) << x;
    }
}

// leave() counts a closing but grants no time, so the next check runs out again and the count goes
// 1, 2, 3. Showing the timer settings sets it back to 0.
TEST_F(PlaytimeSettings, TheDisplayCountRisesWithEachRunOutAndResetsWithTheSettings) {
    vq::DataStorage::set("gameplayTimerActive", true, true);
    vq::DataStorage::set("gameplayTimerCurrentVaule", 0, true);
    GameplayTimer::destroyInstance();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(timer()->checkTimeout("Main Menu", nullptr, nullptr));
        timer()->leave();
        EXPECT_EQ(i, stored("TimerDisplayCount"));
    }
    CountingDisplay display;
    ASSERT_NE(nullptr, TimerSettingsDialog::showTimerSettings(&display));
    EXPECT_EQ(0, stored("TimerDisplayCount"));
}

// ---- drawn by the headless renderer ---------------------------------------------------------------

class PlaytimePixels : public PlaytimeFixture {
  protected:
    // Skipping here keeps the test body from running at all. The blue layer lies behind the
    // dialogs, so a spot that they leave undrawn does not pass for the green or orange looked for.
    void SetUp() override {
        PlaytimeFixture::SetUp();
        // A fatal failure in the base setup returns only from that function, so it is asked for
        // here before the scene is used.
        if (HasFatalFailure()) return;
        if (!pictures()) GTEST_SKIP() << "no headless GL context";
        scene->addChild(engine::LayerColor::create(engine::Color4B(0, 0, 255, 255)), -10);
    }
    // Draws one frame, keeps its pixels for at() and writes the screen as a PNG to look at. A
    // further call replaces the image and the size of the one before.
    void grab(const std::string& name) {
        driver->step();
        const engine::Size frame = driver->view()->getFrameSize();
        width = static_cast<int>(frame.width);
        height = static_cast<int>(frame.height);
        // The image arrives with a reference of its own and the RefPtr adds another, hence the
        // release below. It comes after the null check, which ends the helper if no pixels could
        // be read.
        image = driver->view()->readPixels(engine::Rect(0, 0, frame.width, frame.height));
        ASSERT_NE(nullptr, image.get());
        image->release();  // the RefPtr holds it
        // The pictures go to playtime-screens under VQ_BINARY_DIR, or under the working directory
        // when that is not set. A directory left by an earlier run is no error.
        const char* bin = std::getenv("VQ_BINARY_DIR");
        const std::string dir = (bin ? std::string(bin) : std::filesystem::current_path().string()) + "/playtime-screens";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(driver->screenshot(dir + "/" + name + ".png"));
    }
    // Design points, origin bottom left (frame and design size agree).
    engine::Color4B at(const engine::Vec2& p) const {
        // Image rows run from the top and design points from the bottom, so y is turned over: in a
        // frame 768 high, y 0 is row 767. The point has to lie inside the frame that grab() last
        // took.
        const int px = static_cast<int>(p.x), py = height - 1 - static_cast<int>(p.y);
        // Each pixel takes four bytes. The fourth is passed over, and the colour is returned as
        // opaque.
        const unsigned char* d = image->getData() + (static_cast<size_t>(py) * static_cast<size_t>(width) + px) * 4;
        return engine::Color4B(d[0], d[1], d[2], 255);
    }
    // Each channel may be off by tol on its own. With a tolerance of 8, a wanted green of 130
    // accepts 122 to 138.
    static bool near(const engine::Color4B& a, const engine::Color3B& b, int tol) {
        return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
    }
    // The world point a little inside the left edge of `node`, at its middle height.
    static engine::Vec2 insideLeft(engine::Node* node, float dx) {
        // dx counts from the node's own left edge, so the probe follows a button wherever the
        // layout puts it.
        const engine::Size s = node->getContentSize();
        return node->convertToWorldSpace(engine::Vec2(dx, s.height / 2));
    }
    engine::RefPtr<engine::Image> image;
    int width = 0, height = 0;
};

TEST_F(PlaytimePixels, TheTabletTimerSettingsShowTheGreenStartAndTheOrangeFooter) {
    timer()->setTimer(true, 900000);
    auto* dialog = dynamic_cast<vq::TimerSettingsDialogTablet*>(TimerSettingsDialog::showTimerSettings(nullptr));
    ASSERT_NE(nullptr, dialog);
    grab("timer-settings-tablet");
    // The Start button's face, left of its label.
    EXPECT_TRUE(near(at(insideLeft(dialog->getStartButton(), 20)), engine::Color3B(100, 167, 11), 8));
    // The footer bar below the body: orange, left of its help glyph and title.
    GameplayTimerSettingsComponent* footer = dialog->getFooterComponent();
    ASSERT_NE(nullptr, footer);
    // Half the width along and 8 up, which is below the glyph and the minutes that the bar places
    // at height 15.
    const engine::Vec2 bar = footer->convertToWorldSpace(engine::Vec2(footer->getContentSize().width / 2, 8));
    EXPECT_TRUE(near(at(bar), engine::Color3B(255, 130, 0), 8)) << int(at(bar).r) << "," << int(at(bar).g);
}

TEST_F(PlaytimePixels, TheRunOutDialogShowsTheOrangePostponeButton) {
    for (bool phone : {true, false}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        engine::Device::setDPI(phone ? 320 : 160);
        // Created and opened directly, so no used-up time has to be stored first and no leave or
        // continue action is needed.
        vq::TimerRunoutDialog* dialog = vq::TimerRunoutDialog::create("level", nullptr, nullptr);
        ASSERT_NE(nullptr, dialog);
        dialog->open();
        grab(phone ? "runout-phone" : "runout-tablet");
        ASSERT_NE(nullptr, dialog->getPostponeButton());
        // Right of the clock glyph, left of the label.
        EXPECT_TRUE(near(at(insideLeft(dialog->getPostponeButton(), 12)), engine::Color3B(255, 130, 0), 8));
        // Empties the dialog stack, so that the tablet pass is not drawn over the phone dialog.
        vq::DialogManager::getInstance()->closeAllDialogs();
    }
}

}  // namespace
