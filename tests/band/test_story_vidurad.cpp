// The certificate page and the score board on the packaged demo content: the page's pictures
// checked on pixels (the profile colour's tint), the age text, the photo flow with its one photo at
// a time, the next and back actions, the next-game link, and the board's rows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BackKeyController.h"
#include "DataStorage.h"
#include "DialogSystem.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "StandardButtons.h"
#include "Translator.h"
#include "band/ScoreBoard.h"
#include "band/ViduradScene.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/PropertyList.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Touch.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "parents/GameplayTimer.h"
#include "platform/NativeManager.h"
#include "sound/SoundEngine.h"
#include "sound/SoundsController.h"
#include "testing/TestDriver.h"
#include "support_band.h"
#if defined(VQ_BAND_TEST_JVM)
#include "support_jvm.h"
#endif

using namespace engine;

namespace {

using bandtest::findNode;

// A back-end that plays nothing and lists the effects asked for.
class CertificateSound : public bandtest::SilentSound {
public:
    // A null name is recorded as an empty string, so the list keeps one entry for each call. The
    // returned id is the length of the list after the call: the first effect gets 1, the second 2,
    // and 0 is not handed out.
    int playEffect(const char* file, bool, float) override {
        effects.emplace_back(file ? file : "");
        return static_cast<int>(effects.size());
    }
    // Both overloads end in the same list, so count() sees an effect whichever way it was asked
    // for. The end callback is dropped: code that waits for the end of an effect is not told here.
    int playEffect(const char* file, vq::SoundEngine::EndCallback, int, bool loop, float volume) override {
        return playEffect(file, loop, volume);
    }
    // The comparison is on the whole path as it was passed, so a test has to give the folder too,
    // as in "vqsounds/photo.mp3".
    int count(const std::string& file) const {
        int n = 0;
        for (const auto& e : effects) n += e == file ? 1 : 0;
        return n;
    }
    std::vector<std::string> effects;
};

// std::tm counts years from 1900 and months from 0, so date(2026, 6, 15) stores 126, 5 and 15. The
// other fields stay zero and nothing is normalised, so the weekday is not filled in.
std::tm date(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return t;
}

// Each test gets its own driver, recording sound back-end and temporary overlay folder, while the
// game's singletons are shared by the whole process. That is why SetUp and TearDown both reset
// them: a test must not see the profile, language or data left by the one before.
class CertificateFixture : public ::testing::Test {
protected:
    // A skip or a failed assertion here leaves SetUp early, and GoogleTest still runs TearDown, so
    // what is created below may be absent there.
    void SetUp() override {
        const std::string bin = bandtest::demoBinaryDir();
        if (!std::filesystem::exists(bin + "/assets/vqlists/ViduradData.plist"))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
        // mkdtemp writes the final name over the X characters, so it needs a writable array and
        // not a string literal. The slash added below lets paths be made by plain concatenation.
        char templ[] = "/tmp/vq-band-vidurad-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        overlay = std::string(templ) + "/";
        engine::testing::TestDriver::Options options;
        options.gl = true;
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        // The overlay is a search path beside the asset root, so a ViduradData.plist written there
        // by writeData is used in place of the packaged one, while the pictures still come from
        // the demo assets.
        ASSERT_TRUE(FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
        FileUtils::getInstance()->setSearchPaths({overlay});
        // Stored values and shared state are cleared first, and the game id and language are set
        // after that, so the reset cannot undo them. The id "bugband" is also the key writeData
        // uses for its entry.
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        vq::Shared::setGameId("bugband");
        vq::Shared::langString = "en";
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(bin + "/assets/lang");
        vq::tr.setLanguage("en");
        vq::BackKeyController::shared();
        // The engine in use is remembered because the sound member dies with the fixture: the
        // controller must not keep a pointer to it after the test.
        previousSound = vq::SoundsController::shared()->getAudioEngine();
        vq::SoundsController::shared()->setAudioEngine(&sound);
    }

    // This also runs after a skip, hence the tests of driver, previousSound and overlay. The order
    // matters: dialogs are closed while the driver still exists, the page reference is dropped
    // before the driver goes, and the pool is drained before the sound engine is put back, so
    // nodes released late still find this fixture's engine.
    void TearDown() override {
        if (driver) vq::DialogManager::getInstance()->closeAllDialogs();
        page = nullptr;
        driver.reset();
        AutoreleasePool::framePool()->drain();
        if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
        vq::GameplayTimer::destroyInstance();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        FontAtlas::removeAllAtlases();
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        if (!overlay.empty()) {
            // The overload with an error code does not throw, so a folder that cannot be removed
            // does not fail the test.
            std::error_code ec;
            std::filesystem::remove_all(overlay, ec);
        }
    }

    // Builds the scene, runs it for two frames and then looks the page up inside it. The result is
    // null when there is no scene or no page in it, so callers assert on it before they use the
    // page member. A further call in the same test replaces both the running scene and that
    // member.
    vq::ViduradScene* showPage(const vq::ViduradScene::NextCallback& next = nullptr) {
        Scene* scene = vq::ViduradScene::scene(next);
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // a pointer; the expectation and the explicit return do the same work.
        EXPECT_NE(nullptr, scene);
        if (!scene) return nullptr;
        driver->runScene(scene);
        driver->step(2);
        page = findNode<vq::ViduradScene>(scene);
        return page.get();
    }

    // The frame's pixel at a design point (one pixel per point), origin bottom left.
    Color4B pixelAt(const Vec2& p) {
        // The caller owns the image that was read, so it is released once the four bytes are
        // copied. Without an image the answer is transparent black, which the colour checks then
        // report as a mismatch.
        Image* image = driver->view()->readPixels(Rect(p.x, p.y, 1, 1));
        if (!image) return Color4B(0, 0, 0, 0);
        const unsigned char* d = image->getData();
        const Color4B c(d[0], d[1], d[2], d[3]);
        image->release();
        return c;
    }

    // Writes a data file with a single entry, for the game id set in SetUp, holding a skill
    // picture and the given next game. It must run before showPage so that the new page is built
    // from it.
    void writeData(const ValueMap& nextGame) {
        ValueMap entry;
        entry["skill_image"] = "skill_music.png";
        entry["next_game"] = Value(nextGame);
        ValueMap all;
        all["bugband"] = Value(entry);
        std::string xml;
        // A failed assertion returns from this helper alone; the calling test goes on, though it
        // is marked as failed.
        ASSERT_TRUE(plist::write(Value(all), xml));
        std::filesystem::create_directories(overlay + "vqlists");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before FileUtils forgets its cached entries and the file is looked up again.
        std::ofstream(overlay + "vqlists/ViduradData.plist", std::ios::binary | std::ios::trunc) << xml;
        FileUtils::getInstance()->purgeCachedEntries();
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string overlay;
    CertificateSound sound;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
    // A counted reference, so the page stays valid for a test even when its scene is replaced.
    // TearDown clears it before the driver is destroyed.
    RefPtr<vq::ViduradScene> page;
};

// Alpha is not compared. The default tolerance allows each channel to be off by 3 of 255.
void expectNear(const Color4B& expected, const Color4B& actual, int tolerance = 3) {
    EXPECT_NEAR(expected.r, actual.r, tolerance);
    EXPECT_NEAR(expected.g, actual.g, tolerance);
    EXPECT_NEAR(expected.b, actual.b, tolerance);
}

// ---- the page -------------------------------------------------------------------------------------

TEST(CertificateAge, WholeYearsUntilToday) {
    // Today is fixed, so the results do not depend on the clock. For 2019-06-16 the years differ
    // by 7, but the day is not reached yet, which leaves 6. A result of -1 stands for "no age" and
    // covers unreadable text as well as an age below one year.
    const std::tm today = date(2026, 6, 15);
    const struct {
        const char* birthday;
        int years;
    } cases[] = {
        {"2019-06-15", 7},          // birthday today
        {"2019-06-16", 6},          // tomorrow
        {"2019-07-01", 6},          // next month
        {"2019-05-30", 7},          // last month
        {"2019/06/15", 7},          // other separators
        {"2019-06-15T08:00:00", 7}, // a time after the day
        {"2026-01-01", -1},         // born this year: no age
        {"2027-03-01", -1},         // a date ahead: no age rather than a negative one
        {"", -1},
        {"soon", -1},
        {"2019-13-01", -1},
        {"2019-06", -1},
        {"2019-06/15", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.birthday);
        EXPECT_EQ(c.years, vq::ViduradScene::ageInYears(c.birthday, today));
    }
}

TEST_F(CertificateFixture, PageIsDrawnWithTheProfileColour) {
    ASSERT_NE(nullptr, showPage());
    ASSERT_NE(nullptr, page->getDiploma());
    ASSERT_NE(nullptr, page->getColoured());
    ASSERT_NE(nullptr, page->getAppIcon());
    ASSERT_NE(nullptr, page->getSkill());
    ASSERT_NE(nullptr, page->getMedal());
    ASSERT_NE(nullptr, page->getNextGameButton());
    EXPECT_EQ(1, page->getColoured()->getLocalZOrder());
    EXPECT_EQ(10, page->getMedal()->getLocalZOrder());
    EXPECT_FLOAT_EQ(0.4f, page->getAppIcon()->getScale());
    ASSERT_NE(nullptr, page->getButtonBar());
    EXPECT_EQ(vq::ViduradScene::kButtonBarZ, page->getButtonBar()->getLocalZOrder());
    EXPECT_NE(nullptr, page->getButtonBar()->getButton(vq::StandardButtons::kNext));
    EXPECT_NE(nullptr, page->getButtonBar()->getButton(vq::StandardButtons::kPhoto));

    // The expected tint is asked from Shared and not written as numbers, so the check holds for
    // whatever the default profile colour is. The ribbon point at y 688 lies 80 below the top of
    // the 768 point high page.
    const Color3B tint = vq::Shared::getSelectedProfileColorAsColor3B();
    EXPECT_EQ(tint, page->getProfileColor());
    // The ribbon across the top is the profile colour; the sheet and its frame keep theirs.
    expectNear(Color4B(tint.r, tint.g, tint.b, 255), pixelAt(Vec2(300, 768 - 80)));
    expectNear(Color4B(252, 246, 228, 255), pixelAt(Vec2(100, 420)));
    expectNear(Color4B(200, 165, 80, 255), pixelAt(Vec2(10, 10)));
    // The medal's gold below the text, the app icon's teal at the icon's place.
    const Color4B medal = pixelAt(Vec2(683, 384 - 300 - 7));
    // Here a range is enough: strong red and green with little blue. The other points are compared
    // with an exact colour and the small tolerance.
    EXPECT_GT(medal.r, 220);
    EXPECT_GT(medal.g, 170);
    EXPECT_LT(medal.b, 100);
    // The point is (443, 524): the place 200 left of and 100 above the page centre (683, 384),
    // moved another 40 left and up to land on the icon's own surface.
    expectNear(Color4B(40, 170, 180, 255), pixelAt(Vec2(683 - 200 - 40, 384 + 100 + 40)));
}

TEST_F(CertificateFixture, AnotherProfileColourTintsTheRibbon) {
    // Logged in: the stored colour of the selected profile applies.
    vq::DataStorage::set("profileLoginEmail", "parent@example.org", false);
    // The login values and the colour are all stored before showPage, so the page is built with
    // them.
    vq::DataStorage::set("profileLoginPassword", "test-only", false);
    vq::Shared::setSelectedProfileColor(0xFF2040E0u);
    const Color3B tint = vq::Shared::getSelectedProfileColorAsColor3B();
    ASSERT_NE(nullptr, showPage());
    expectNear(Color4B(tint.r, tint.g, tint.b, 255), pixelAt(Vec2(300, 768 - 80)));
}

TEST_F(CertificateFixture, NameWithoutAProfileHasNoAge) {
    // No page is shown: these texts come from static functions. With the store just cleared there
    // is no profile, so the name text is empty, while the two icon texts still consist of a
    // prefix, one space and a value.
    EXPECT_EQ("", vq::ViduradScene::getNameAndAgeLabel());
    EXPECT_EQ(vq::tr["VIDURAD_LABEL_GAME_PREFIX"].str() + " " + vq::Shared::getGameName(),
              vq::ViduradScene::getGameIconLabel());
    EXPECT_EQ(vq::tr["VIDURAD_LABEL_SKILL_PREFIX"].str() + " " + vq::tr["FP2_TEACHES_VALUE"].str(),
              vq::ViduradScene::getSkillIconLabel());
}

// ---- photo ----------------------------------------------------------------------------------------

TEST_F(CertificateFixture, PhotoIsSavedOneAtATime) {
    ASSERT_NE(nullptr, showPage());
    const std::string shot = FileUtils::getInstance()->getWritablePath() + vq::ViduradScene::kScreenshotFile;
    // The writable folder is not part of the overlay and can hold a picture from an earlier run.
    // Without the removal the exists check below could pass on that old file.
    std::filesystem::remove(shot);
    page->takePhoto(nullptr);
    EXPECT_TRUE(page->isPhotoInProgress());
    EXPECT_FALSE(page->getButtonBar()->isVisible());
    page->takePhoto(nullptr);  // a second tap while the first is being saved
    driver->step(2);           // drawn and captured, then reported
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(1, sound.count("vqsounds/photo.mp3"));
    page->takePhoto(nullptr);
    driver->step(2);
    EXPECT_EQ(1, sound.count("vqsounds/photo.mp3")) << "still saving: no second photo";

    // The captured picture has the page, not the hidden bar.
    Image image;
    ASSERT_TRUE(image.initWithImageFile(shot));
    // The picture is as wide as the whole page, 1366 points at one pixel each.
    EXPECT_EQ(1366, image.getWidth());

    // The test plays the platform's part and reports a finished save. That alone does not end the
    // photo: the flag and the hidden bar last until the dialog is confirmed.
    vq::NativeManager::shared()->callSave(true);
    EXPECT_TRUE(page->isPhotoInProgress()) << "the dialog is still open";
    vq::NativeManager::shared()->dialogOkClick();
    EXPECT_FALSE(page->isPhotoInProgress());
    EXPECT_TRUE(page->getButtonBar()->isVisible());
    page->takePhoto(nullptr);
    // No frame is stepped since the call, so the shutter sound comes from takePhoto itself and
    // shows that the new photo was accepted.
    EXPECT_EQ(2, sound.count("vqsounds/photo.mp3"));
}

// The result of the capture is handed to afterCapture by hand. No frame is stepped after
// takePhoto, so the driver's own capture does not get in between. Both ways of failing must end in
// a dialog whose confirmation clears the flag and shows the bar.
TEST_F(CertificateFixture, FailedCaptureOrSaveStillGivesTheBarBack) {
    ASSERT_NE(nullptr, showPage());
    page->takePhoto(nullptr);
    page->afterCapture(false, "/nonexistent/screenshot.png");
    vq::NativeManager::shared()->dialogOkClick();
    EXPECT_FALSE(page->isPhotoInProgress());
    page->takePhoto(nullptr);
    page->afterCapture(true, overlay + "missing.png");  // reported as made but unreadable
    vq::NativeManager::shared()->dialogOkClick();
    EXPECT_FALSE(page->isPhotoInProgress());
    EXPECT_TRUE(page->getButtonBar()->isVisible());
}

// ---- next, back, next game --------------------------------------------------------------------------

TEST_F(CertificateFixture, NextAndBackCallTheNextCallback) {
    std::vector<Node*> senders;
    ASSERT_NE(nullptr, showPage([&](Node* sender) { senders.push_back(sender); }));
    MenuItem* next = page->getNextButton();
    ASSERT_NE(nullptr, next);
    MenuItem* photo = page->getButtonBar()->getButton(vq::StandardButtons::kPhoto);
    // The handler tells the buttons apart by the sender, so passing the photo button checks that
    // only the next button leads to the callback.
    page->menuHandler(photo);  // another tag does nothing
    EXPECT_TRUE(senders.empty());
    page->menuHandler(next);
    ASSERT_EQ(1u, senders.size());
    EXPECT_EQ(next, senders[0]);
    // The button is switched off once it has fired, so a second tap on it cannot ask for the next
    // scene again. Back is a separate way in and still calls.
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(page->backPressed());
    ASSERT_EQ(2u, senders.size());
    // Back has no menu item to pass on, so a null sender is what tells the two apart in the
    // callback.
    EXPECT_EQ(nullptr, senders[1]);
}

TEST_F(CertificateFixture, NextWithoutCallbackDoesNothing) {
    ASSERT_NE(nullptr, showPage());
    page->menuHandler(page->getNextButton());
    // With nobody to call, the button is left usable. Back still reports the key as handled.
    EXPECT_TRUE(page->getNextButton()->isEnabled());
    EXPECT_TRUE(page->backPressed());
}

TEST_F(CertificateFixture, NextGameLinkFollowsTheData) {
    const struct {
        const char* id;
        const char* link;
    } cases[] = {
        {"0", nullptr},  // no other game: the default link
        {"", nullptr},
        {"42", "market://details?id=example.other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ValueMap game;
        game["icon"] = "next_game_icon.png";
        game["id"] = c.id;
        game["and_store"] = "market://details?id=example.other";
        game["amz_store"] = "amzn://apps/android?p=example.other";
        game["urlscheme"] = "othergame://";
        game["name"] = "Other";
        // The file is written anew for each case and before the page is made; the link is then
        // read from the fresh page. An id of "0" or an empty one gives the default link even
        // though store links are present, while the name is still taken from the entry.
        writeData(game);
        ASSERT_NE(nullptr, showPage());
        EXPECT_EQ(c.link ? c.link : vq::ViduradScene::getDefaultLink(), page->getLink());
        EXPECT_FALSE(page->isNextGameInstalled());
        EXPECT_EQ("Other", page->getNextGameName());
    }
}

#if defined(VQ_BAND_TEST_JVM)
// Three sources compete for the link. An app whose scheme is installed wins with that scheme;
// otherwise the manufacturer "Amazon" selects amz_store and the other one and_store.
TEST_F(CertificateFixture, InstalledOrAmazonNextGameChangesTheLink) {
    if (!vqtest::jvm()) GTEST_SKIP() << "no test VM";
    ValueMap game;
    game["icon"] = "next_game_icon.png";
    game["id"] = "42";
    game["and_store"] = "market://details?id=example.other";
    game["amz_store"] = "amzn://apps/android?p=example.other";
    game["urlscheme"] = "othergame://";
    game["name"] = "Other";
    writeData(game);
    const struct {
        const char* manufacturer;
        const char* schemes;
        const char* link;
        bool installed;
    } cases[] = {
        {"Desktop", "http://", "market://details?id=example.other", false},
        {"Amazon", "http://", "amzn://apps/android?p=example.other", false},
        {"Desktop", "http://,othergame://", "othergame://", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.manufacturer) + " " + c.schemes);
        vqtest::hostSet("manufacturer", c.manufacturer);
        vqtest::hostSet("installedSchemes", c.schemes);
        ASSERT_NE(nullptr, showPage());
        EXPECT_EQ(c.link, page->getLink());
        EXPECT_EQ(c.installed, page->isNextGameInstalled());
    }
    // The host values belong to the VM and outlive this test, so they are unset for the tests that
    // follow.
    vqtest::hostUnset("manufacturer");
    vqtest::hostUnset("installedSchemes");
}
#endif

TEST_F(CertificateFixture, NextGameOpensTheParentalGate) {
    ASSERT_NE(nullptr, showPage());
    page->onNextGameCallback(nullptr);
    driver->step();
    EXPECT_NE(nullptr, findNode<vq::ParentalLock>(driver->runningScene()));
    // The gate's answer is given directly, so the test does not have to solve the lock.
    page->goToStoreCallbackParentalLock(false);  // a failed gate opens nothing and keeps the page
    EXPECT_EQ(page.get(), findNode<vq::ViduradScene>(driver->runningScene()));
}

TEST_F(CertificateFixture, TouchesAreAlwaysClaimed) {
    ASSERT_NE(nullptr, showPage());
    Touch touch;
    touch.setTouchInfo(0, Vec2(10, 10), Vec2(10, 10));
    EXPECT_TRUE(page->touchBegan(&touch, nullptr));
    // Even a null touch is claimed, so the answer cannot depend on where the touch is.
    EXPECT_TRUE(page->touchBegan(nullptr, nullptr));
}

// ---- score board ----------------------------------------------------------------------------------

TEST_F(CertificateFixture, ScoreBoardListsRowsInNameOrder) {
    ScoreBoard* board = ScoreBoard::shared();
    ASSERT_EQ(board, ScoreBoard::shared());
    board->setAnchorPoint(Vec2::ZERO);
    // The call is made for its effect: shared() puts the anchor back to the top centre, (0.5, 1),
    // after it was moved to zero above.
    ScoreBoard::shared();
    EXPECT_EQ(Vec2(0.5f, 1.0f), board->getAnchorPoint());
    // The rows go in against the order of their names. Once frames have run, "coins" is at height
    // 0 and "speed" one line of 24 points above it.
    board->row("speed", "3");
    board->row("coins", "10");
    Scene* scene = Scene::create();
    scene->addChild(board);
    driver->runScene(scene);
    driver->step(2);
    ASSERT_NE(nullptr, board->getLabel("coins"));
    ASSERT_NE(nullptr, board->getLabel("speed"));
    EXPECT_EQ("coins: 10", board->getLabel("coins")->getString());
    EXPECT_FLOAT_EQ(0.0f, board->getLabel("coins")->getPositionY());
    EXPECT_FLOAT_EQ(24.0f, board->getLabel("speed")->getPositionY());
    EXPECT_EQ(Color3B(0, 0, 0), board->getLabel("speed")->getColor());

    board->row("coins", "11");
    // "alpha" sorts first, yet it gets the third place, 2 * 24 = 48, because existing labels are
    // not moved. The row "coins" is known already, so just its text changes.
    board->row("alpha", "x");
    driver->step();
    EXPECT_EQ("coins: 11", board->getLabel("coins")->getString());
    ASSERT_NE(nullptr, board->getLabel("alpha"));
    EXPECT_FLOAT_EQ(48.0f, board->getLabel("alpha")->getPositionY()) << "placed after the labels made before it";
    // The board is shared and can outlive this scene, so it is taken out and has no parent when it
    // is next added somewhere.
    board->removeFromParent();
}

}  // namespace
