// The main menu, the level map and the half chooser driven headless on the packaged demo content:
// where play leads, which half a level button starts, the intro switch, the background update by
// language, the menu music, the exit question, the chooser's touch and back-key rules, and the
// run, band and home flows that end in a scene change behind the loading cover.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AlertDialog2.h"
#include "Button9png.h"
#include "DataStorage.h"
#include "Debugger.h"
#include "DialogSystem.h"
#include "Label.h"
#include "Shared.h"
#include "Translator.h"
#include "StandardButtons.h"
#include "VisibleRect.h"
#include "band/BandScene.h"
#include "band/MenuScene.h"
#include "band/SelectLevelDialog.h"
#include "band/SelectLevelScene.h"
#include "band/TransitionLayer.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/LayerDraw.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/PropertyList.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "parents/GameplayTimer.h"
#include "parents/IntroDialog.h"
#include "parents/Settings.h"
#include "runner/RunScene.h"
#include "sound/SoundEngine.h"
#include "sound/SoundsController.h"
#include "testing/TestDriver.h"
#include "ui/MMenu.h"
#include "account/TovoAccountController.h"
#include "updater/UpdaterManager.h"
#include "support_band.h"
#if defined(VQ_BAND_TEST_JVM)
#include "support_jvm.h"
#endif

using namespace engine;

namespace {

using bandtest::countNodes;
using bandtest::findNode;

// A sound back-end that plays nothing and remembers the music and effects it was asked for.
class MusicSound : public bandtest::SilentSound {
public:
    int playEffect(const char* file, bool, float) override {
        // A null name is stored as an empty string, since building a std::string from a null
        // pointer is undefined.
        effects.emplace_back(file ? file : "");
        // The id is the number of effects so far, so the first one gets 1 and no effect gets 0.
        return static_cast<int>(effects.size());
    }
    // Forwards to the simpler overload and drops the end callback, so code waiting for an effect
    // to end is never called back in these tests.
    int playEffect(const char* file, vq::SoundEngine::EndCallback, int, bool loop, float volume) override {
        return playEffect(file, loop, volume);
    }
    // Each start adds an entry, even when music is already playing. The tests rely on this to tell
    // a restart from music that simply goes on.
    void playBackgroundMusic(const char* file, bool loop) override {
        music.emplace_back(file ? file : "");
        musicLoops = loop;
        playing = true;
    }
    // Only the flag changes; the list of started tracks stays. Tests also write this flag
    // themselves to pretend that music is or is not playing.
    void stopBackgroundMusic() override { playing = false; }
    bool isBackgroundMusicPlaying() override { return playing; }
    void doSetBackgroundMusicVolume(float volume) override { musicVolume = volume; }

    std::vector<std::string> music;
    std::vector<std::string> effects;
    bool musicLoops = false;
    bool playing = false;
    // A negative start value cannot be mistaken for a volume that was really set.
    float musicVolume = -1;
};

// Gives each test a fresh headless driver, a private overlay folder and a recording sound engine,
// and resets the static state that menus, settings and dialogs share. Tests put a scene on with
// showMenu or showMap, let time pass with run and then ask screen() where they ended up.
class MenuFixture : public ::testing::Test {
protected:
    // The skips and failed assertions return at once, so a test can reach TearDown with no driver,
    // no overlay or no replaced sound engine. The checks in TearDown exist for these cases.
    void SetUp() override {
        const std::string bin = bandtest::demoBinaryDir();
        if (!std::filesystem::exists(bin + "/assets/main_menu/bg.png") ||
            !std::filesystem::exists(bin + "/assets/plists/selectscene.plist"))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char templ[] = "/tmp/vq-band-menu-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        // The trailing slash lets file names be appended directly, as setShowIntro does.
        overlay = std::string(templ) + "/";
        engine::testing::TestDriver::Options options;
        options.gl = true;  // pictures need the texture cache
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
        // The overlay folder is searched before the packaged content (per-test configuration).
        FileUtils::getInstance()->setSearchPaths({overlay});
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        // Ten levels is the upper limit that the music and map tables below count on, for instance
        // when 14 finished levels still give track 10.
        vq::Shared::setNumberOfLevelsCount(10, 0);
        vq::Shared::langString = "en";
        vq::Shared::rtlActive = false;
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(bin + "/assets/lang");
        vq::tr.setLanguage("en");
        vq::Debugger::flag2 = false;
        vq::Debugger::flag6 = false;
        MenuScene::lastLanguage.clear();
        vq::IntroDialog::resetShownCount();
        vq::Settings::resetShownCount();
        vq::BackKeyController::shared();
        vq::KeyController::shared();
        // The engine in use is remembered before it is replaced, so that TearDown can put it back.
        previousSound = vq::SoundsController::shared()->getAudioEngine();
        vq::SoundsController::shared()->setAudioEngine(&sound);
        // Comes after the search path is set, because it writes its file into the overlay and the
        // menu then has to find it there.
        setShowIntro(false);
    }

    // The order matters: dialogs close while the driver still lives, then the driver goes and the
    // pool is drained. Only then is the former sound engine restored, so nodes destroyed on the
    // way still talk to the recording one, which lives as long as the fixture.
    void TearDown() override {
        if (driver) vq::DialogManager::getInstance()->closeAllDialogs();
        driver.reset();
        AutoreleasePool::framePool()->drain();
        // Null when SetUp left before the swap; the engine in use then stays as it is.
        if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
        vq::GameplayTimer::destroyInstance();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        FontAtlas::removeAllAtlases();
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        vq::Debugger::flag2 = false;
        vq::Debugger::flag6 = false;
        MenuScene::lastLanguage.clear();
        if (!overlay.empty()) {
            // The error_code overload reports failure without throwing, so a leftover folder does
            // not fail the test.
            std::error_code ec;
            std::filesystem::remove_all(overlay, ec);
        }
    }

    // Writes the switch as a property list into the overlay. A menu that is already showing is not
    // touched, so call this before showMenu.
    void setShowIntro(bool on) {
        ValueMap ab;
        ab["ShowIntro"] = on;
        std::string xml;
        ASSERT_TRUE(plist::write(Value(ab), xml));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the cached lookups are purged and the next read finds it.
        std::ofstream(overlay + "ABTestingConfig.plist", std::ios::binary | std::ios::trunc) << xml;
        FileUtils::getInstance()->purgeCachedEntries();
    }

    // Turns seconds into whole frames at 60 per second. The added half rounds to the nearest
    // frame: 0.3 s gives 18.5, cut to 18.
    void run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }

    // Runs `scene` and steps once, so it is the running scene.
    void show(Scene* scene) {
        // A failed assertion leaves only this helper, not the test, so callers still check the
        // node they get from showMenu or showMap.
        ASSERT_NE(scene, nullptr);
        driver->runScene(scene);
        driver->step();
        ASSERT_EQ(scene, driver->runningScene());
    }

    MenuScene* showMenu(bool fade = false) {
        show(MenuScene::scene(fade));
        return findNode<MenuScene>(driver->runningScene());
    }

    ::SelectLevelScene* showMap() {
        show(MenuScene::createSelectLevelScene());
        return findNode<::SelectLevelScene>(driver->runningScene());
    }

    // What the running scene is, by its game layer.
    std::string screen() {
        // The run and band layers are found by name among the scene's direct children, the map and
        // the menu by type. A null scene or a layer of another type gives a null cast and falls
        // through to the next question.
        Scene* s = driver->runningScene();
        if (auto* runLayer = dynamic_cast<RunScene*>(s ? s->getChildByName("runLayer") : nullptr))
            return "run " + std::to_string(runLayer->getLevel());
        if (auto* band = dynamic_cast<BandScene*>(s ? s->getChildByName("bandLayer") : nullptr))
            return "band " + std::to_string(band->level());
        if (findNode<::SelectLevelScene>(s)) return "map";
        if (findNode<MenuScene>(s)) return "menu";
        return "other";
    }

    void tapAt(Node* node) {
        ASSERT_NE(node, nullptr);
        // The zero vector in anchor-relative space is the node's anchor point, so the tap lands
        // there wherever the node's parents stand. The extra step lets the scene react before the
        // caller checks.
        driver->tap(0, node->convertToWorldSpaceAR(Vec2::ZERO));
        driver->step();
    }

    // The frame's pixel at a design point (one pixel per point), origin bottom left.
    Color4B pixelAt(const Vec2& p) {
        // Reads a single pixel. When no image comes back the result is transparent black, which
        // fails the colour checks that ask for a bright channel.
        Image* image = driver->view()->readPixels(Rect(p.x, p.y, 1, 1));
        if (!image) return Color4B(0, 0, 0, 0);
        const unsigned char* d = image->getData();
        const Color4B c(d[0], d[1], d[2], d[3]);
        // The bytes belong to the image, so the colour is copied out before the release.
        image->release();
        return c;
    }
    void shot(const std::string& name) {
        const std::string dir = bandtest::demoBinaryDir() + "/screenshots";
        // Does nothing when the folder already exists, so each test can call this without
        // preparing anything.
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(driver->screenshot(dir + "/" + name));
    }

    // Null when no chooser is in the running scene; the tests use this both to fetch the dialog
    // and to prove that it has gone.
    SelectLevelDialog* chooser() { return findNode<SelectLevelDialog>(driver->runningScene()); }
    vq::AlertDialog2* alert() { return findNode<vq::AlertDialog2>(driver->runningScene()); }

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string overlay;
    MusicSound sound;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
};

// ---- the main menu --------------------------------------------------------------------------------

TEST_F(MenuFixture, PlayLeadsToRunOneUntilALevelIsFinished) {
    struct Case {
        int finished;
        bool flag6;
        const char* expected;
    } cases[] = {
        {0, false, "run 1"},
        {1, false, "map"},
        {7, false, "map"},
        {0, true, "map"},  // debug flag 6 opens the map at once
    };
    for (const Case& c : cases) {
        vq::Shared::resetNumberOfFinishLevelTo(c.finished, false);
        vq::Debugger::flag6 = c.flag6;
        // A value other than zero is planted first, so that reading 0 after the run has started
        // proves a reset.
        vq::DataStorage::set("currentRunCrashes", 5, false);
        MenuScene* menu = showMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu->getButtonBar(), nullptr);
        driver->tap(0, menu->getButtonBar()->getButtonPosition(vq::StandardButtons::kPlay));
        // 0.2 s is still inside the cover's 0.4 s delay, so the menu must be there; another 0.4 s
        // makes 0.6 s in all and the new scene must be running.
        run(0.2f);
        EXPECT_EQ(screen(), "menu") << "the scene changes only after the cover's delay";
        run(0.4f);
        EXPECT_EQ(screen(), c.expected) << "finished " << c.finished << " flag6 " << c.flag6;
        // Wrapped in a std::string to compare the text; two plain character pointers would be
        // compared by address.
        if (std::string(c.expected) == "run 1") {
            // The default of -1 keeps a missing value apart from a stored 0.
            EXPECT_EQ(vq::DataStorage::get("currentRunCrashes", false, -1), 0);
            EXPECT_FALSE(sound.playing) << "the menu music stops for the run";
        }
    }
}

TEST_F(MenuFixture, SecondPlayTapDuringTheCoverDelayChangesSceneOnce) {
    vq::Shared::resetNumberOfFinishLevelTo(2, false);
    MenuScene* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    const Vec2 play = menu->getButtonBar()->getButtonPosition(vq::StandardButtons::kPlay);
    driver->tap(0, play);
    // The first tap changes the scene at about 0.4 s. A change set off by the second tap would
    // come at about 0.6 s, after the map is noted at 0.5 s and before the last check at 1.0 s.
    run(0.2f);  // past the menu's 0.1 s click lock, inside the cover's 0.4 s
    driver->tap(0, play);
    run(0.3f);
    ASSERT_EQ(screen(), "map");
    // The scenes are compared by pointer, because a second map would also answer "map" to
    // screen().
    Scene* first = driver->runningScene();
    run(0.5f);
    EXPECT_EQ(driver->runningScene(), first) << "a second map replaced the first";
}

TEST_F(MenuFixture, LogoPlaysUnlessThePlayTimeIsOver) {
    vq::Shared::resetNumberOfFinishLevelTo(1, false);
    for (bool timeOver : {false, true}) {
        // Each pass starts with a new timer, so the one that has run out cannot affect another
        // pass.
        vq::GameplayTimer::destroyInstance();
        // A timer switched on with zero time is over from the start.
        if (timeOver) vq::GameplayTimer::getInstance()->setTimer(true, 0);
        MenuScene* menu = showMenu();
        ASSERT_NE(menu, nullptr);
        menu->onLogoClicked();
        run(0.6f);
        EXPECT_EQ(screen(), timeOver ? "menu" : "map") << "time over " << timeOver;
        // Dialogs opened during the pass are closed, and the step lets them go before another menu
        // is shown.
        vq::DialogManager::getInstance()->closeAllDialogs();
        driver->step();
    }
}

TEST_F(MenuFixture, MenuPicturesAndButtonsAreInPlace) {
    MenuScene* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    int pictures = 0;
    // Only direct children count, so pictures nested inside the button bar do not disturb the
    // total.
    for (Node* child : menu->getChildren())
        if (dynamic_cast<Sprite*>(child)) ++pictures;
    EXPECT_EQ(pictures, 4) << "background, foreground, bee and genie";
    vq::StandardButtons* bar = menu->getButtonBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getLocalZOrder(), MenuScene::kButtonBarZ);
    for (int id : {vq::StandardButtons::kPlay, vq::StandardButtons::kSettings, vq::StandardButtons::kMoreGames,
                   vq::StandardButtons::kForParents})
        EXPECT_NE(bar->getButton(id), nullptr) << id;
    EXPECT_FALSE(bar->getSlideWithTransitions());
    EXPECT_EQ(bar->getButtonPosition(vq::StandardButtons::kPlay), VisibleRect::center() + Vec2(0, -90));

    // activate() presses the item without a touch, so this checks what the button does and not
    // where it stands.
    bar->getButton(vq::StandardButtons::kSettings)->activate();
    EXPECT_EQ(vq::Settings::shownCount(), 1);
    EXPECT_EQ(screen(), "menu");
}

TEST_F(MenuFixture, TheProfilePickerShowsOnlyWhereTheFamilyAccountIsOffered) {
    // Unset, the setting keeps the picker away as the released game does.
    for (int setting : {-1, 0, 1}) {
        const bool offered = setting == 1;
        engine::Settings* store = engine::Settings::getInstance();
        // -1 stands for a key that is absent, which is not the same as one stored as false; both
        // must keep the picker away.
        if (setting < 0)
            store->deleteValueForKey(vq::TovoAccountController::kShowFamilyAccountKey);
        else
            store->setBoolForKey(vq::TovoAccountController::kShowFamilyAccountKey, offered);
        MenuScene* menu = showMenu();
        ASSERT_NE(menu, nullptr);
        auto* picker = dynamic_cast<vq::TovoAccountController*>(
            menu->getChildByTag(vq::TovoAccountController::kPickerTag));
        EXPECT_EQ(offered, picker != nullptr) << setting;
        // Also covers the passes without a picker: both sides are then null, so no picker from an
        // earlier menu may still be alive.
        EXPECT_EQ(picker, vq::TovoAccountController::liveInstance());
    }
}

TEST_F(MenuFixture, IntroFollowsTheTestingSwitch) {
#if defined(VQ_BAND_TEST_JVM)
    const bool vm = vqtest::jvm() != nullptr;
    // Takes the calls recorded so far out of the way, so the first pass looks only at what its own
    // menu reports.
    if (vm) vqtest::takeCalls();
#else
    const bool vm = false;
#endif
    for (bool on : {false, true}) {
        setShowIntro(on);
        // Reset in each pass, so the expected count is exactly 1 or 0 and not a running total.
        vq::IntroDialog::resetShownCount();
        showMenu();
        EXPECT_EQ(vq::IntroDialog::shownCount(), on ? 1 : 0) << "ShowIntro " << on;
#if defined(VQ_BAND_TEST_JVM)
        if (vm) {
            const std::string calls = vqtest::takeCalls();
            const std::string dimension = on ? "setDimension(True, 6)" : "setDimension(False, 6)";
            EXPECT_NE(calls.find(dimension), std::string::npos) << calls;
            EXPECT_NE(calls.find("screenFlow(Main Menu)"), std::string::npos) << calls;
        }
#endif
    }
    // Skipping only here, after the loop, means that the intro checks have already run even
    // without the VM.
    if (!vm) GTEST_SKIP() << "intro checked; the analytics dimension needs the test VM";
}

TEST_F(MenuFixture, BackgroundUpdateStartsOutsideEnglishAndChinese) {
    struct Case {
        const char* lang;
        bool update;
    } cases[] = {{"en", false}, {"zh", false}, {"de", true}, {"es_MX", true}};
    for (const Case& c : cases) {
        // The language has to be set before the menu is built, because the menu decides on the
        // update as it comes up.
        vq::Shared::langString = c.lang;
        // One capture per language, so a log line from an earlier menu cannot answer for this one.
        LogCapture log;
        MenuScene* menu = showMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(log.contains("update of \"band\"", "Updater"), c.update) << c.lang;
        EXPECT_EQ(MenuScene::lastLanguage, c.lang);
        EXPECT_EQ(countNodes<vq::UpdaterManager>(menu), c.update ? 1 : 0) << "the running updater is the menu's child";
    }
}

TEST_F(MenuFixture, MusicIsTheBackingTrackOfTheNextLevel) {
    // The track is the finished count plus one, held between 1 and 10: 3 gives 4, 10 and 14 both
    // give 10, and -2 gives 1.
    struct Case {
        int finished;
        int track;
    } cases[] = {{0, 1}, {3, 4}, {9, 10}, {10, 10}, {14, 10}, {-2, 1}};
    // This is the engine's key-value store, not the vq::Settings dialog. The volume must be stored
    // before a menu starts its music.
    Settings::getInstance()->setFloatForKey("BackgroundMusicVolume", 0.4f);
    for (const Case& c : cases) {
        vq::Shared::resetNumberOfFinishLevelTo(c.finished, false);
        // With the flag left on, the next menu would take the music as playing and start none, and
        // the size check below would find an empty list.
        sound.playing = false;
        sound.music.clear();
        showMenu();
        ASSERT_EQ(sound.music.size(), 1u) << "finished " << c.finished;
        EXPECT_EQ(sound.music[0], "sounds/levels/" + std::to_string(c.track) + "/tracks/backing-track.mp3");
        EXPECT_TRUE(sound.musicLoops);
        EXPECT_FLOAT_EQ(sound.musicVolume, 0.4f);
    }
}

TEST_F(MenuFixture, MusicGoesOnFromTheMenuToTheMap) {
    vq::Shared::resetNumberOfFinishLevelTo(2, false);
    showMenu();
    ASSERT_EQ(sound.music.size(), 1u);
    showMap();
    EXPECT_EQ(sound.music.size(), 1u) << "the map does not restart the playing music";
    // Pretends that the music has stopped. The map then has to start it, with track 3 because two
    // levels are finished.
    sound.playing = false;
    showMap();
    ASSERT_EQ(sound.music.size(), 2u) << "the map starts the music when none plays";
    EXPECT_EQ(sound.music[1], "sounds/levels/3/tracks/backing-track.mp3");
}

TEST_F(MenuFixture, BackKeyAsksBeforeLeaving) {
    MenuScene* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    driver->key(EventKeyboard::KeyCode::KEY_BACK);
    driver->step();
    vq::AlertDialog2* question = alert();
    ASSERT_NE(question, nullptr) << "the back key opens the exit question";
    ASSERT_NE(question->getTitleLabel(), nullptr);
    EXPECT_TRUE(question->getPositiveButton()->isVisible());
    EXPECT_TRUE(question->getNegativeButton()->isVisible());

    // No (the back key answers no): the menu stays and the runner goes on.
    driver->key(EventKeyboard::KeyCode::KEY_BACK);
    // One second gives the question time to leave the scene before the test checks that it has
    // gone.
    run(1.0f);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(screen(), "menu");
    // step() returns a positive number while the runner goes on and 0 once it has ended; the last
    // check of this test relies on the difference.
    EXPECT_GT(driver->step(), 0);

    // No by its button, then yes: the runner ends.
    menu->backPressed();
    driver->step();
    ASSERT_NE(alert(), nullptr);
    alert()->onClose(alert()->getNegativeButton());
    run(1.0f);
    EXPECT_EQ(screen(), "menu");
    EXPECT_GT(driver->step(), 0);
    menu->backPressed();
    driver->step();
    ASSERT_NE(alert(), nullptr);
    alert()->onClick(alert()->getPositiveButton());
    // The first step lets the answer take effect, and the one after it must report that the runner
    // has ended.
    driver->step();
    EXPECT_EQ(driver->step(), 0) << "yes ends the scene runner";
}

TEST_F(MenuFixture, MenuLeavesItsDelegatesWhenItLeaves) {
    MenuScene* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    const auto& backs = vq::BackKeyController::shared()->getDelegates();
    // The list holds pointers to the delegate base, so the menu is converted to that type before
    // the search.
    EXPECT_NE(std::find(backs.begin(), backs.end(), static_cast<vq::BackKeyDelegate*>(menu)), backs.end());
    showMap();
    const auto& after = vq::BackKeyController::shared()->getDelegates();
    // Checked by type, which also rules out a menu other than the one shown above; the old pointer
    // is not used again.
    for (vq::BackKeyDelegate* d : after) EXPECT_EQ(dynamic_cast<MenuScene*>(d), nullptr);
    const auto& keys = vq::KeyController::shared()->getDelegates();
    for (vq::KeyDelegate* d : keys) EXPECT_EQ(dynamic_cast<MenuScene*>(d), nullptr);
}

TEST_F(MenuFixture, FadingMenuCoversItselfOnEntry) {
    MenuScene* plain = showMenu(false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(countNodes<TransitionLayer>(plain), 0);
    MenuScene* fading = showMenu(true);
    ASSERT_NE(fading, nullptr);
    EXPECT_EQ(countNodes<TransitionLayer>(fading), 1);
    // The cover needs time to fade, so it must be there right after entry and gone one second
    // later.
    run(1.0f);
    EXPECT_EQ(countNodes<TransitionLayer>(fading), 0) << "the cover removes itself after fading out";
}

// ---- the level map --------------------------------------------------------------------------------

TEST_F(MenuFixture, LevelButtonChoosesTheHalf) {
    // The table follows one rule: the chooser opens when the level is at most the finished count
    // or equals the last half done. With 3 finished, level 4 starts its run at once, but with 4
    // stored as the last half it opens the chooser.
    struct Case {
        int finished;
        int lastHalf;  // "highestHalfCompletedLevel"
        int level;
        bool chooser;
    } cases[] = {
        {3, 0, 4, false},  // next level, nothing half done: its run half
        {3, 4, 4, true},   // its run half was completed last: choose
        {3, 0, 2, true},   // finished levels always choose
        {3, 2, 2, true},   {3, 0, 3, true},
        {0, 0, 1, false},  {0, 1, 1, true},
        {10, 0, 10, true},
    };
    for (const Case& c : cases) {
        vq::Shared::resetNumberOfFinishLevelTo(c.finished, false);
        // Written in each pass, since the value stays in storage and would otherwise decide the
        // next case too.
        vq::DataStorage::set("highestHalfCompletedLevel", c.lastHalf, true);
        ASSERT_NE(showMap(), nullptr);
        MenuScene::levelButtonCallback("button" + std::to_string(c.level));
        driver->step();
        SelectLevelDialog* dialog = chooser();
        EXPECT_EQ(dialog != nullptr, c.chooser)
            << "finished " << c.finished << " last half " << c.lastHalf << " level " << c.level;
        if (dialog) {
            EXPECT_EQ(dialog->getLevel(), c.level);
        }
        // Longer than the cover's delay, so a run that should not have started would show up here
        // as well.
        run(0.6f);
        EXPECT_EQ(screen(), c.chooser ? "map" : "run " + std::to_string(c.level));
    }
}

TEST_F(MenuFixture, MapButtonsReachTheLevelCallback) {
    vq::Shared::resetNumberOfFinishLevelTo(3, false);
    ::SelectLevelScene* map = showMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getHighestOpenLevel(), 4u);
    // The map's buttons carry their level number as their tag, so tag 4 is the button of level 4.
    auto* four = dynamic_cast<MenuItem*>(map->getLevelMenu()->getChildByTag(4));
    ASSERT_NE(four, nullptr);
    four->activate();
    run(0.6f);
    EXPECT_EQ(screen(), "run 4");
}

TEST_F(MenuFixture, LevelTextWithoutANumberDoesNothing) {
    // Covers empty text, a missing number, a letter, a minus sign and zero. "level1" is refused
    // although it ends in a digit.
    for (const char* text : {"", "button", "buttonX", "level1", "button-3", "button0"}) {
        ASSERT_NE(showMap(), nullptr);
        LogCapture log;
        MenuScene::levelButtonCallback(text);
        run(0.6f);
        EXPECT_EQ(screen(), "map") << text;
        EXPECT_EQ(chooser(), nullptr) << text;
        EXPECT_TRUE(log.contains("names no level")) << text;
    }
    // Both accepted texts have six characters before the number, while the refused "level1" is
    // only six characters long in all.
    EXPECT_EQ(MenuScene::levelFromButtonText("button12"), 12);
    EXPECT_EQ(MenuScene::levelFromButtonText("level_7"), 7);
}

TEST_F(MenuFixture, MapOpensOneLevelPastTheFinishedOnes) {
    // One more than the finished count, at most 10: 4 gives 5, while 10 and 12 both give 10. With
    // flag2 set, all ten are open even with one level finished.
    struct Case {
        int finished;
        bool flag2;
        unsigned open;
    } cases[] = {{0, false, 1}, {4, false, 5}, {10, false, 10}, {12, false, 10}, {1, true, 10}};
    for (const Case& c : cases) {
        vq::Shared::resetNumberOfFinishLevelTo(c.finished, false);
        vq::Debugger::flag2 = c.flag2;
        ::SelectLevelScene* map = showMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getHighestOpenLevel(), c.open) << "finished " << c.finished;
    }
}

TEST_F(MenuFixture, MapBackKeyReturnsToAFadingMenu) {
    vq::Shared::resetNumberOfFinishLevelTo(2, false);
    ::SelectLevelScene* map = showMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(countNodes<TransitionLayer>(map), 1) << "the map fades its own cover out";
    // The same key means different things on the two screens: here it leads back to the menu
    // without a question. The menu it opens must be a fading one, as the map is left behind a
    // cover.
    driver->key(EventKeyboard::KeyCode::KEY_BACK);
    run(0.5f);
    ASSERT_EQ(screen(), "menu");
    MenuScene* menu = findNode<MenuScene>(driver->runningScene());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->hasFade());
    EXPECT_EQ(alert(), nullptr) << "the map's back key is not the menu's exit question";
}

// ---- the half chooser -----------------------------------------------------------------------------

class ChooserTest : public MenuFixture {
protected:
    SelectLevelDialog* open(int level) {
        // Five finished levels make the chooser open for levels 1 to 5. For level 6 the button
        // would start a run instead, and this helper would return null.
        vq::Shared::resetNumberOfFinishLevelTo(5, false);
        if (!showMap()) return nullptr;
        MenuScene::levelButtonCallback("button" + std::to_string(level));
        run(0.5f);  // the panel's entry animation is over
        return chooser();
    }
};

TEST_F(ChooserTest, LaysOutThePanelOverTheDimmedMap) {
    SelectLevelDialog* dialog = open(3);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->getDimLayer(), nullptr);
    EXPECT_EQ(dialog->getDimLayer()->getOpacity(), SelectLevelDialog::kDimAlpha);
    // These are the resting values, valid only because open() has waited for the entry animation
    // to end.
    EXPECT_FLOAT_EQ(dialog->getPanel()->getScale(), 1.0f);
    EXPECT_EQ(dialog->getPanel()->getOpacity(), 255);
    EXPECT_EQ(dialog->getPanel()->getPosition(), VisibleRect::center());
    struct Item {
        MenuItem* item;
        // Offsets from the centre of the screen, in points: the close item sits 320 to the right
        // and 120 up, the run item to the left and the band item to the right, both below the
        // centre.
        Vec2 offset;
    } items[] = {{dialog->getCloseItem(), {320, 120}}, {dialog->getRunItem(), {-123, -95}},
                 {dialog->getBandItem(), {130, -60}}};
    for (const Item& i : items) {
        ASSERT_NE(i.item, nullptr);
        EXPECT_FLOAT_EQ(i.item->getScale(), 1.0f);
        // The items hang in a menu inside the dialog, so their own positions are relative; world
        // space makes them comparable with the screen centre.
        const Vec2 world = i.item->convertToWorldSpaceAR(Vec2::ZERO);
        EXPECT_NEAR(world.x, VisibleRect::center().x + i.offset.x, 0.5);
        EXPECT_NEAR(world.y, VisibleRect::center().y + i.offset.y, 0.5);
    }
}

TEST_F(ChooserTest, TouchOutsideTheInnerPanelCloses) {
    struct Case {
        const char* where;
        // Values below 0 or above 1 lie outside the panel: -0.3 is left of it and 1.4 above it.
        // Across the panel, 0.05 is still on the rim and closes, while 0.15 is inside and does
        // not.
        float fx, fy;  // fraction of the panel's box from its lower-left corner
        bool closes;
    } cases[] = {
        {"dim area left", -0.3f, 0.5f, true},  {"dim area above", 0.5f, 1.4f, true},
        {"panel rim", 0.05f, 0.5f, true},      {"panel rim top", 0.5f, 0.95f, true},
        {"inner, no item", 0.5f, 0.62f, false}, {"inner corner", 0.15f, 0.85f, false},
    };
    for (const Case& c : cases) {
        SelectLevelDialog* dialog = open(2);
        ASSERT_NE(dialog, nullptr);
        // The box is given in the space of the panel's parent, so the point is converted from the
        // dialog's space to the world before the tap.
        const Rect box = dialog->getPanel()->getBoundingBox();
        const Vec2 p(box.origin.x + box.size.width * c.fx, box.origin.y + box.size.height * c.fy);
        driver->tap(0, dialog->convertToWorldSpace(p));
        run(0.5f);
        EXPECT_EQ(chooser() == nullptr, c.closes) << c.where;
        EXPECT_EQ(screen(), "map") << c.where;
    }
}

TEST_F(ChooserTest, SwallowsTouchesMeantForTheMap) {
    // Not done through open(), because the button's place on the map has to be read before the
    // chooser is shown.
    vq::Shared::resetNumberOfFinishLevelTo(5, false);
    ::SelectLevelScene* map = showMap();
    ASSERT_NE(map, nullptr);
    run(3.0f);  // the map has centred the open level
    // With five levels finished, level 6 is the open one. A touch that got through would start
    // "run 6", so staying on the map proves that the chooser took it.
    Node* button = map->getLevelMenu()->getChildByTag(6);
    ASSERT_NE(button, nullptr);
    const Vec2 at = button->convertToWorldSpaceAR(Vec2::ZERO);
    MenuScene::levelButtonCallback("button2");
    run(0.5f);
    ASSERT_NE(chooser(), nullptr);
    driver->tap(0, at);  // under the chooser: the map's button must not react
    run(0.6f);
    EXPECT_EQ(screen(), "map");
}

TEST_F(ChooserTest, BackKeyHidesOnlyTheChooser) {
    SelectLevelDialog* dialog = open(4);
    ASSERT_NE(dialog, nullptr);
    driver->key(EventKeyboard::KeyCode::KEY_BACK);
    driver->step();
    // Hiding starts with the key, but the dialog leaves the scene only after its exit animation,
    // hence the wait before the next check.
    EXPECT_TRUE(dialog->isHiding());
    run(0.5f);
    EXPECT_EQ(chooser(), nullptr);
    // Extra time for a scene change to show, in case the key had reached the map as well, whose
    // own answer is to go back to the menu.
    run(0.5f);
    EXPECT_EQ(screen(), "map") << "the back key stayed with the chooser";
    const auto& backs = vq::BackKeyController::shared()->getDelegates();
    for (vq::BackKeyDelegate* d : backs) EXPECT_EQ(dynamic_cast<SelectLevelDialog*>(d), nullptr);
}

TEST_F(ChooserTest, CloseButtonHides) {
    SelectLevelDialog* dialog = open(4);
    ASSERT_NE(dialog, nullptr);
    tapAt(dialog->getCloseItem());
    run(0.5f);
    EXPECT_EQ(chooser(), nullptr);
    EXPECT_EQ(screen(), "map");
}

TEST_F(ChooserTest, HalfButtonsStartTheirHalf) {
    struct Case {
        bool band;
        const char* expected;
    } cases[] = {{false, "run 3"}, {true, "band 3"}};
    for (const Case& c : cases) {
        SelectLevelDialog* dialog = open(3);
        ASSERT_NE(dialog, nullptr);
        // Set by hand so that finding it false after the tap proves that the button stopped the
        // music.
        sound.playing = true;
        tapAt(c.band ? dialog->getBandItem() : dialog->getRunItem());
        // Checked right after the tap, before the scene changes: a second press during the cover's
        // delay must find the menu disabled.
        EXPECT_FALSE(dialog->getItemMenu()->isEnabled()) << "one half per chooser";
        EXPECT_FALSE(sound.playing) << "the menu music stops";
        run(0.6f);
        EXPECT_EQ(screen(), c.expected);
    }
}

TEST_F(ChooserTest, RemoteFocusMovesAndPresses) {
    SelectLevelDialog* dialog = open(3);
    ASSERT_NE(dialog, nullptr);
    dialog->setFocus(0);  // no marker yet: nothing to move
    dialog->enableController();
    dialog->setFocus(1);
    run(0.2f);
    Node* marker = nullptr;
    for (Node* child : dialog->getChildren())
        if (child->getLocalZOrder() == 10000000) marker = child;
    ASSERT_NE(marker, nullptr);
    // The band item's position is relative to the menu that holds it, so the menu's own position
    // is added. The marker is expected 380 to the left of this sum and 210 below it.
    const Vec2 band = dialog->getBandItem()->getPosition() + dialog->getItemMenu()->getPosition();
    EXPECT_EQ(marker->getPosition(), band - Vec2(380, 210));
    dialog->setFocus(7);  // outside the list
    // An index outside the list must be ignored, just as focus 7 above. The wait that follows
    // would reveal a scene change started by either.
    dialog->simulatePressButton(-1);
    run(0.6f);
    EXPECT_EQ(screen(), "map");
    // Indexes start at 0, so 1 is the band half.
    dialog->simulatePressButton(1);
    run(0.6f);
    EXPECT_EQ(screen(), "band 3");
}

TEST_F(MenuFixture, MapRemotePressSkipsLockedLevels) {
    vq::Shared::resetNumberOfFinishLevelTo(1, false);
    ::SelectLevelScene* map = showMap();
    ASSERT_NE(map, nullptr);
    map->setFocus(1);
    // The index is the level minus one. With one level finished, only levels 1 and 2 are open, so
    // index 4 must do nothing and index 1 must start level 2.
    map->simulatePressButton(4);  // level 5 is locked
    run(0.6f);
    EXPECT_EQ(screen(), "map");
    map->simulatePressButton(1);  // level 2, the open one
    run(0.6f);
    EXPECT_EQ(screen(), "run 2");
}

// ---- analytics of the flows ----------------------------------------------------------------------

TEST_F(MenuFixture, FlowsReportTheirEvents) {
#if defined(VQ_BAND_TEST_JVM)
    if (!vqtest::jvm()) GTEST_SKIP() << "no test VM";
    vq::Shared::resetNumberOfFinishLevelTo(3, false);
    MenuScene* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    // Drops the calls made while the menu was being shown, so the checks below see only those of
    // the play click and the map after it.
    vqtest::takeCalls();
    menu->keyPlayClicked();
    run(0.6f);
    ASSERT_EQ(screen(), "map");
    std::string calls = vqtest::takeCalls();
    for (const char* expected : {"tagEvent(Main Menu Click, {action=Play Button Click})",
                                 "tagEvent(Main Menu Duration, {Duration=0})", "screenFlow(Level Select Screen)"})
        EXPECT_NE(calls.find(expected), std::string::npos) << expected << " in\n" << calls;

    // Three levels are finished, so level 4 goes straight to its run without the chooser.
    MenuScene::levelButtonCallback("button4");
    run(0.6f);
    ASSERT_EQ(screen(), "run 4");
    calls = vqtest::takeCalls();
    // The second text stops after the equals sign, because the time spent on the map is not fixed.
    for (const char* expected : {"tagEvent(Level Select Run, {part=Level 4})", "tagEvent(Level Select Screen, {Duration="})
        EXPECT_NE(calls.find(expected), std::string::npos) << expected << " in\n" << calls;

    showMap();
    // Calls the band flow directly, as the button for a finished level would open the chooser
    // first.
    MenuScene::goToBandScene(2);
    run(0.6f);
    ASSERT_EQ(screen(), "band 2");
    calls = vqtest::takeCalls();
    EXPECT_NE(calls.find("tagEvent(Level Select Free Play, {part=Level 2})"), std::string::npos) << calls;
#else
    GTEST_SKIP() << "built without the test VM";
#endif
}

// ---- rendered screens -----------------------------------------------------------------------------

using MenuScreens = MenuFixture;

// MenuScreens is only another name for the fixture, which puts the picture tests in a suite of
// their own. They compare pixels at fixed points with colour ranges, so moving or recolouring a
// picture means changing the numbers here.
TEST_F(MenuScreens, MainMenuShowsItsPictures) {
    struct Case {
        const char* lang;
        const char* file;
        // The two logos differ by 110 in green, far more than the tolerance of 20, so showing the
        // wrong language's logo fails the check.
        Color3B logo;
    } cases[] = {{"en", "band_menu.png", {255, 140, 0}}, {"zh", "band_menu_zh.png", {220, 30, 40}}};
    for (const Case& c : cases) {
        vq::Shared::langString = c.lang;
        ASSERT_NE(showMenu(), nullptr);
        run(1.0f);
        shot(c.file);
        const Vec2 centre = VisibleRect::center();
        // The points are offsets from the centre of the screen. Channels are compared with limits
        // or with each other, not with exact values, so small shading changes do not matter.
        const Color4B bee = pixelAt(centre + Vec2(-300, -105));
        EXPECT_GT(bee.r, 200) << c.lang << " the yellow bee";
        EXPECT_GT(bee.g, 160);
        EXPECT_LT(bee.b, 90);
        const Color4B genie = pixelAt(centre + Vec2(330, -184));
        EXPECT_GT(genie.b, genie.r) << c.lang << " the purple genie";
        EXPECT_GT(genie.r, genie.g + 40);
        const Color4B logo = pixelAt(centre + Vec2(0, 240));
        EXPECT_NEAR(logo.r, c.logo.r, 20) << c.lang << " logo";
        EXPECT_NEAR(logo.g, c.logo.g, 20) << c.lang << " logo";
        EXPECT_NEAR(logo.b, c.logo.b, 20) << c.lang << " logo";
        const Color4B sky = pixelAt(Vec2(400, 450));
        EXPECT_GT(sky.b, sky.g + 40) << c.lang << " the night sky";
        EXPECT_LT(sky.r, 140);
        const Color4B meadow = pixelAt(Vec2(683, 20));
        EXPECT_GT(meadow.g, meadow.r + 60) << c.lang << " the foreground meadow";
    }
}

TEST_F(MenuScreens, ChooserPanelOverTheDimmedMap) {
    vq::Shared::resetNumberOfFinishLevelTo(5, false);
    ASSERT_NE(showMap(), nullptr);
    // The map must have finished scrolling and fading, because the pixels read before and after
    // the chooser opens have to show the same spot of the same still picture.
    run(3.0f);
    shot("band_levelmap.png");
    const Vec2 outside(100, 700);
    const Color4B before = pixelAt(outside);
    MenuScene::levelButtonCallback("button2");
    run(0.5f);
    SelectLevelDialog* dialog = chooser();
    ASSERT_NE(dialog, nullptr);
    shot("band_chooser.png");
    const Color4B after = pixelAt(outside);
    // Black at 180 / 255 over the map leaves about 29 % of it.
    EXPECT_NEAR(after.r, before.r * 75 / 255, 8);
    EXPECT_NEAR(after.b, before.b * 75 / 255, 8);
    const Vec2 centre = VisibleRect::center();
    // Sampled on the panel itself, which lies above the dim layer and therefore keeps its full
    // brightness.
    const Color4B panel = pixelAt(centre + Vec2(-250, 150));
    EXPECT_GT(panel.r, 235) << "the cream panel, not dimmed";
    EXPECT_GT(panel.g, 205);
    EXPECT_NEAR(panel.b, 150, 20);
    // The same centre offset as in the layout test for this item, moved 60 points down.
    const Color4B runButton = pixelAt(centre + Vec2(-123, -95 - 60));
    EXPECT_GT(runButton.g, runButton.r + 60) << "the green run button";
    const Color4B bandButton = pixelAt(centre + Vec2(130, -60 - 60));
    EXPECT_GT(bandButton.b, bandButton.r + 100) << "the blue band button";
}

TEST_F(MenuScreens, ExitQuestionOverTheMenu) {
    ASSERT_NE(showMenu(), nullptr);
    run(1.0f);
    const Vec2 corner(60, 450);
    // Taken after the one-second wait and before the key, so the only change between the two
    // readings is the question and its dimming.
    const Color4B before = pixelAt(corner);
    driver->key(EventKeyboard::KeyCode::KEY_BACK);
    run(0.6f);
    ASSERT_NE(alert(), nullptr);
    ASSERT_NE(alert()->getTitleLabel(), nullptr);
    // The title is the English text, as SetUp selects "en" for the translator.
    EXPECT_EQ(alert()->getTitleLabel()->getString(), "Leave");
    shot("band_exit.png");
    const Color4B after = pixelAt(corner);
    // Compares the sum of the channels: a spot that summed to 400 has to fall below 300.
    EXPECT_LT(after.r + after.g + after.b, (before.r + before.g + before.b) * 3 / 4) << "the question dims the menu";
}

}  // namespace
