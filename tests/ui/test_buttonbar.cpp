// The button bar: layout size by screen shape, the placement rule and slide mode, ids that are no
// buttons, next/restart placement, the mute toggle's volumes, the play-time check of the play
// button and the for-parents flow through the parental gate.

#include <set>

#include "core/Shared.h"
#include "core/sound/SoundsController.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "parents/GameplayTimer.h"
#include "ui/ParentAreaServices.h"
#include "ui/ParentalLock.h"
#include "ui/StandardButtons.h"
#include "widgets_fixture.h"

#if defined(VQ_UI_TEST_JVM)
#include "support_jvm.h"
#endif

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
        // This frame gives a layout of 1365 x 768, on which the positions expected below rest.
        o.frameSize = Size(1920, 1080);
        o.gl = true;
        return o;
    }
    void SetUp() override {
        WidgetFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // The count is static and would otherwise carry over from the test before.
        FakeParentArea::forParents = 0;
        vq::ParentAreaServices::set(new FakeParentArea());
        bar = vq::StandardButtons::create();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override {
        vq::ParentAreaServices::set(nullptr);
        // The timer is a singleton, so a limit or an open-dialog mark left by one test would hold
        // back the play button in the next.
        vq::GameplayTimer::getInstance()->setTimer(false, 0);
        vq::GameplayTimer::getInstance()->setDialogOpened(false);
        WidgetFixture::TearDown();
    }
    // Separate from SetUp, so that a test can place buttons or switch slide mode before the bar
    // enters the scene.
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
    // The origin is the centre and y points up: 60 in from the left and top edges gives (-622.5,
    // 324).
    EXPECT_EQ(home->getPosition(), Vec2(-(1365.0f / 2 - 40 - 20), 384 - 40 - 20));

    // Switched on before addButton(), because the button takes its starting place when it is
    // added: 60 beyond the left edge, at x = -742.5.
    bar->setSlideMode(true);
    MenuItem* pause = bar->addButton(3017, nullptr);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->getPosition(), Vec2(-(1365.0f / 2 + 40 + 20), 384 - 40 - 20)) << "outside the left edge";
    enter();
    bar->moveIn();
    // Long enough for the slide to end; the position is compared exactly, so a shorter run would
    // catch the button on its way.
    run(0.6f);
    EXPECT_EQ(pause->getPosition(), Vec2(-(1365.0f / 2 - 40 - 20), 384 - 40 - 20));
}

TEST_F(ButtonBarTest, IdsThatAreNoButtonsAddNothing) {
    for (int id : {3008, 3012, 3000, 3018, 0, -1}) {
        // Counted as well, because a null result alone would not show that a child had been left
        // behind in the menu.
        const size_t before = bar->getMenu()->getChildrenCount();
        EXPECT_EQ(bar->addButton(id, nullptr), nullptr) << id;
        EXPECT_EQ(bar->getMenu()->getChildrenCount(), before) << id;
    }
    // 3010 is a real button, but it has not been added to this bar, so its place and size are
    // zero.
    EXPECT_EQ(bar->getButtonPosition(3010), Vec2::ZERO);
    EXPECT_EQ(bar->getButtonSize(3010), Size::ZERO);
}

TEST_F(ButtonBarTest, RestartMakesRoomForNext) {
    MenuItem* restart = bar->addButton(3013, nullptr);
    ASSERT_NE(restart, nullptr);
    // The top right corner spot, (622.5, 324), which both buttons want.
    const Vec2 corner(1365.0f / 2 - 60, 384 - 60);
    EXPECT_EQ(restart->getPosition(), corner);
    MenuItem* next = bar->addButton(3010, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getPosition(), corner);
    bar->setButtonVisible(3010, false);
    // The target of the slide is read, not the current position. With next hidden, restart owns
    // the corner; with next shown, it moves 121 to the left, from 622.5 to 501.5.
    EXPECT_EQ(dynamic_cast<vq::MoveInOutProtocol*>(restart)->getMovedInPos(), corner);
    bar->setButtonVisible(3010, true);
    EXPECT_EQ(dynamic_cast<vq::MoveInOutProtocol*>(restart)->getMovedInPos(), Vec2(corner.x - 121, corner.y));
}

TEST_F(ButtonBarTest, MuteToggleKeepsTheMusicVolume) {
    vq::Shared::audioType = 3;
    vq::SoundsController::shared()->setBackgroundMusicVolume(0.5f, true);
    int own = 0;
    // Counts the caller's callback, which runs in addition to the toggle's own work on the volume.
    auto* toggle = dynamic_cast<MenuItemToggle*>(bar->addButton(3005, [&own](Ref*) { ++own; }));
    ASSERT_NE(toggle, nullptr);
    toggle->activate();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    // Muting stores the old volume so that the second click can bring it back; the stored value is
    // then set to 0 again.
    EXPECT_FLOAT_EQ(Settings::getInstance()->getFloatForKey("BackgroundMusicVolumeAtMute", -1), 0.5f);
    EXPECT_FLOAT_EQ(vq::SoundsController::shared()->getBackgroundMusicVolume(), 0);
    // The default is the opposite of the expected value, so a key that was not written fails the
    // check. The same holds for the final check with false.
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
    // The first click left the menu disabled, so it is opened again by hand before the next case.
    bar->enableMenu();
    // A limit that is on with nothing left means the time is up.
    vq::GameplayTimer::getInstance()->setTimer(true, 0);
    play->activate();
    EXPECT_EQ(plays, 1) << "time is up: the run-out dialog takes over";
    // The refused click did not run the play callback, so leaving has to hand the menu back or the
    // bar would stay dead.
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
    // Failing the gate must free the menu without opening the parent area.
    back();  // the gate fails
    driver->step();
    EXPECT_TRUE(bar->getMenu()->isEnabled());
    EXPECT_EQ(FakeParentArea::forParents, 0);

    // Reports a passed gate directly, so the test need not solve one.
    bar->onParentalLockForParents(true);
    EXPECT_EQ(FakeParentArea::forParents, 1);
}

TEST_F(ButtonBarTest, BarsInASceneAreListedNewestFirst) {
    enter();
    vq::StandardButtons* second = vq::StandardButtons::create();
    // The first bar stays in the scene, so two are listed at the same time.
    scene->addChild(second);
    driver->step();
    ASSERT_GE(vq::StandardButtons::instances.size(), 2u);
    EXPECT_EQ(vq::StandardButtons::instances.front(), second);
    second->removeFromParent();
    // Read without a step in between: a bar leaves the list as soon as it leaves the scene.
    EXPECT_EQ(vq::StandardButtons::instances.front(), bar);
    bar->removeFromParent();
    EXPECT_TRUE(vq::StandardButtons::instances.empty());
}

TEST_F(ButtonBarTest, StoreAndWebOpenersWaitForTheGate) {
    vq::StandardButtons::webLink = "https://example.org/";
    // The gate is recognised by the scene gaining a child, as the call is static and returns
    // nothing to look at.
    const size_t before = scene->getChildrenCount();
    vq::StandardButtons::forParentsWin();
    driver->step();
    EXPECT_GT(scene->getChildrenCount(), before) << "the gate opened in place of the link";
    // The link is static and must not stay set for later tests.
    vq::StandardButtons::webLink.clear();
}

TEST_F(ButtonBarTest, RightToLeftSwapsTheBottomCorners) {
    for (bool rtl : {false, true}) {
        vq::Shared::rtlActive = rtl;
        // A new bar for each direction, because the buttons are placed as they are added.
        vq::StandardButtons* b = vq::StandardButtons::create();
        MenuItem* parents = b->addButton(3004, nullptr);
        MenuItem* more = b->addButton(3003, nullptr);
        ASSERT_TRUE(parents && more);
        // Left to right, for-parents is on the left (x < 0) and more-games on the right; right to
        // left, both signs flip. A negative y means the lower half either way.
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
    // The indicator comes along with button 3015 and carries 3018, a number that addButton()
    // itself refuses.
    EXPECT_EQ(indicator->getTag(), 3018);
    EXPECT_FALSE(indicator->isVisible());
    enter();
    // Called directly in place of a change of the device's mute state. It shows the indicator and
    // starts its pulse, and false hides it again.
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
        // The test framework sets the parameter before it builds the fixture, so it can be read
        // here, before the driver exists.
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

// Shape decides, not resolution: both 4:3 screens give 1024 x 768. At 16:9 the height stays 768
// and the width is 768 x 16 / 9, about 1365. On the wider screen the width stops at 1366 and the
// height shrinks instead, 1366 x 1080 / 2560 being about 576.
INSTANTIATE_TEST_SUITE_P(Screens, ButtonBarLayout,
                         ::testing::Values(LayoutCase{Size(1920, 1080), Size(1365, 768)},
                                           LayoutCase{Size(1024, 768), Size(1024, 768)},
                                           LayoutCase{Size(2048, 1536), Size(1024, 768)},
                                           LayoutCase{Size(2560, 1080), Size(1366, 577)}));

TEST_F(ButtonBarTest, PromotionDownloadShowsThenRedressesThePromotionItem) {
    // Copies of the static picture table, which the last loop writes back.
    const std::string saved[2][2] = {{vq::StandardButtons::promoPictures[0][0], vq::StandardButtons::promoPictures[0][1]},
                                     {vq::StandardButtons::promoPictures[1][0], vq::StandardButtons::promoPictures[1][1]}};
    // Row 0 belongs to code 1 and row 1 to code 2. Borrowing pictures of ordinary buttons gives
    // each code a texture that can be told apart.
    vq::StandardButtons::promoPictures[0][0] = "mainmenu/play.png";
    vq::StandardButtons::promoPictures[0][1] = "mainmenu/play_hover.png";
    vq::StandardButtons::promoPictures[1][0] = "mainmenu/settings.png";
    vq::StandardButtons::promoPictures[1][1] = "mainmenu/more_games.png";
    vq::StandardButtons::promoCode = 1;
    enter();
    const struct {
        bool succeeded;
        // Refused in turn: a failed download even with a good text, an empty text, a code beyond
        // the two rows, a number with something after it, and a web page. Each must leave both the
        // menu and the code as they were.
        const char* text;
    } refused[] = {{false, "2"}, {true, ""}, {true, "3"}, {true, "2x"}, {true, "<html>"}};
    for (const auto& c : refused) {
        bar->promoAnimation(c.succeeded, c.text);
        EXPECT_EQ(bar->getMenu()->getChildByTag(vq::StandardButtons::kPromoItemTag), nullptr) << c.text;
        EXPECT_EQ(vq::StandardButtons::promoCode, 1) << c.text;
    }
    // Textures are compared by pointer, which works because the cache hands back the same texture
    // for the same path.
    auto texture = [](const char* file) { return TextureCache::getInstance()->addImage(file); };
    auto normalTexture = [](MenuItemSprite* item) {
        auto* sprite = dynamic_cast<Sprite*>(item->getNormalImage());
        return sprite ? sprite->getTexture() : nullptr;
    };

    // A line break after the number is accepted, while the letter in "2x" was not.
    bar->promoAnimation(true, "2\n");
    EXPECT_EQ(vq::StandardButtons::promoCode, 2);
    auto* item = dynamic_cast<MenuItemSprite*>(bar->getMenu()->getChildByTag(vq::StandardButtons::kPromoItemTag));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(normalTexture(item), texture("mainmenu/settings.png"));
    EXPECT_GT(item->getNumberOfRunningActions(), 0u) << "it pulses";
    // Bottom right, one button above the corner (layout 1365 x 768, item 80 x 80).
    EXPECT_EQ(item->getPosition(), Vec2(1365.0f / 2 - 60, -(384 - 121 - 60)));

    // The item is already there, so a new code must change its pictures; adding another would
    // leave two under one tag.
    bar->promoAnimation(true, "1");
    EXPECT_EQ(vq::StandardButtons::promoCode, 1);
    EXPECT_EQ(bar->getMenu()->getChildByTag(vq::StandardButtons::kPromoItemTag), item) << "re-dressed, not added";
    EXPECT_EQ(normalTexture(item), texture("mainmenu/play.png"));

    item->activate();
    EXPECT_FALSE(bar->getMenu()->isEnabled());
    driver->step();
    bool gate = false;
    // Held in a std::function and captured by reference so that it can call itself; it walks the
    // whole tree because the gate may hang below another node.
    std::function<void(Node*)> find = [&](Node* n) {
        if (dynamic_cast<vq::ParentalLock*>(n)) gate = true;
        for (Node* c : n->getChildren()) find(c);
    };
    find(driver->runningScene());
    EXPECT_TRUE(gate) << "the cross-promotion waits for the parental gate";

    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) vq::StandardButtons::promoPictures[i][j] = saved[i][j];
}

TEST(AppStorePopUp, IsOneObjectThatOpensNothingHere) {
    vq::AppStorePopUpManager* manager = vq::AppStorePopUpManager::shared();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(vq::AppStorePopUpManager::shared(), manager);
    // The call gives no result to compare, so the test shows no more than that it returns.
    manager->openAppStoreInPopUp(42);
}

// The more-games icon: a game of the family that is not installed, else a promoted one, else any
// not installed, else a promoted one whatever its state.
class MoreGamesIconTest : public ButtonBarTest {
  protected:
    void writeAssets(const std::string& r) override {
        std::string entries;
        // One group for each stage of the choice: the first three become the family in the test,
        // the next two are promoted, and the last is neither.
        const struct {
            const char* key;
            bool promo;
        } games[] = {{"runner", false}, {"zoo", false}, {"piano", false},
                     {"other", true},   {"other2", true}, {"extra", false}};
        for (const auto& g : games) {
            widgettest::writePng(r + "icons/" + g.key + ".png", 20, 20, 10, 20, 30);
            // The icon is named after the key, which lets the test tell from a sprite's name which
            // game was picked.
            entries += std::string("<key>") + g.key + "</key><dict><key>promo</key>" + (g.promo ? "<true/>" : "<false/>") +
                       "<key>icon</key><string>" + g.key + "</string><key>urlscheme</key><string>" + g.key +
                       "://</string></dict>";
        }
        widgettest::writeText(r + "vqlists/Promo.plist",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
                                  "</dict></plist>\n");
    }
};

TEST_F(MoreGamesIconTest, PrefersAGameThatIsNotInstalled) {
#if !defined(VQ_UI_TEST_JVM)
    GTEST_SKIP() << "whether a game is installed is asked of the host: needs the test VM";
#else
    if (!vqtest::jvm()) GTEST_SKIP() << "no test VM";
    // The family and the game id are static, so both are kept here and put back at the end.
    const std::vector<std::string> family = vq::StandardButtons::familyKeys;
    vq::StandardButtons::familyKeys = {"band", "runner", "zoo", "piano"};
    const std::string gameId = vq::Shared::getGameId();
    // Each row takes away the candidates of the stage before. In the last one "solo" skips the
    // family stage, both promoted games are installed, and so the four that are not installed
    // remain.
    const struct {
        const char* game;
        const char* installed;
        std::set<std::string> expected;
    } cases[] = {
        {"band", "http://,runner://,piano://", {"zoo"}},                            // the family's missing game
        {"band", "http://,runner://,piano://,zoo://", {"other", "other2"}},         // then the promoted ones
        {"band", "http://,runner://,piano://,zoo://,other://,other2://", {"extra"}},  // then any not installed
        {"band", "http://,runner://,piano://,zoo://,other://,other2://,extra://", {"other", "other2"}},
        {"solo", "http://,other://,other2://", {"runner", "zoo", "piano", "extra"}},  // outside the family
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.game) + ": " + c.installed);
        vq::Shared::setGameId(c.game);
        vqtest::hostSet("installedSchemes", c.installed);
        // A fixed seed makes the picks the same on every run.
        srand48(7);
        std::set<std::string> seen;
        // Enough draws to meet each candidate: with four equally likely ones, the chance of
        // missing some is about 4 x 0.75^24, or 0.4 percent.
        for (int i = 0; i < 24; ++i) {
            Sprite* icon = bar->pickMoreGamesIcon();
            ASSERT_NE(icon, nullptr);
            seen.insert(icon->getName());
        }
        // Comparing whole sets catches both a game that should not be offered and one that is
        // never picked.
        EXPECT_EQ(seen, c.expected);
    }
    vqtest::hostUnset("installedSchemes");
    vq::Shared::setGameId(gameId);
    vq::StandardButtons::familyKeys = family;
#endif
}

}  // namespace
