// The band level base driven headless on the demo level files: building from the level file, the
// synchronised start of the backing track and the member loops, members coming in and out by
// volume, the discovery count that finishes the level, the Vazura sound and intro, the ways out
// (Next, home, repeat, back, going to the background), what leaving stops, and a rendered frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ContextMenu.h"
#include "DataStorage.h"
#include "DialogSystem.h"
#include "Shared.h"
#include "StandardButtons.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "ZIRPlayer/Render/GLP.h"
#include "ZIRPlayer/Render/GLState.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/BandBug.h"
#include "band/BandScene.h"
#include "band/DictionaryValueLoader.h"
#include "band/PListCache.h"
#include "band/StoryScene.h"
#include "band/TouchableArea.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/MenuItem.h"
#include "engine/ParticleSystem.h"
#include "engine/PropertyList.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Settings.h"
#include "engine/SpriteFrameCache.h"
#include "runner/RunScene.h"
#include "sound/SoundEngine.h"
#include "sound/SoundsController.h"
#include "testing/TestDriver.h"
#include "ui/BackKeyController.h"
#include "support_band.h"
#if defined(VQ_BAND_TEST_JVM)
#include "support_jvm.h"
#endif

using namespace engine;

namespace {

using bandtest::countNodes;
using bandtest::findNode;

// Gives a test a GL driver on the demo content, a temporary overlay folder for files of its own,
// emptied stores and a recording sound engine. A test builds a level with showLevel or showBase,
// moves time on with run, then checks the layer, the recorded sounds and the stored counters.
class BandLevelFixture : public ::testing::Test {
  protected:
    // The skips come before the things they guard, and gtest runs TearDown even after a skip, so
    // TearDown has to cope with a null driver and an empty overlay.
    void SetUp() override {
        const std::string bin = bandtest::demoBinaryDir();
        if (!std::filesystem::exists(bin + "/assets/plists/Level1.plist") ||
            !std::filesystem::exists(bin + "/assets/zir/band/bandmember.zir"))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
        // mkdtemp writes the folder's final name over the X's, so this must be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/vq-band-level-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        overlay = std::string(templ) + "/";
        engine::testing::TestDriver::Options options;
        options.gl = true;  // pictures and animations need GL
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        // The animation renderer looks at GL afresh after another test's context.
        ZIR::GLP::ShaderCache::getInstance()->clear();
        ZIR::GL::get().forgot();
        ASSERT_TRUE(FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
        FileUtils::getInstance()->setSearchPaths({overlay});
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        // Ten levels are the starting point; NextSceneFollowsTheFinishedLevel changes the count,
        // because the last level leads somewhere else than the levels before it.
        vq::Shared::setNumberOfLevelsCount(10, 0);
        vq::Shared::langString = "en";
        vq::Shared::rtlActive = false;
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(bin + "/assets/lang");
        vq::tr.setLanguage("en");
        // Both stores outlive a test. A sequence left registered for a level would win over the
        // level file the next test writes, as ReenteringKeepsTheFirstLevelFileAndResetsTheCounters
        // shows.
        PListCache::shared()->purge();
        DictionaryValueLoader::shared()->removeAllSequences();
        vq::BackKeyController::shared();
        vq::KeyController::shared();
        // The recorder is a member of the fixture and dies with it, so the engine in place before
        // is kept and put back in TearDown.
        previousSound = vq::SoundsController::shared()->getAudioEngine();
        vq::SoundsController::shared()->setAudioEngine(&sound);
        // A fixed seed makes draws from the drand48 family come out the same in each run.
        srand48(11);
#if defined(VQ_BAND_TEST_JVM)
        // Throws away bridge calls recorded so far, so a test's first look at the analytics holds
        // its own calls.
        if (vqtest::jvm()) vqtest::takeCalls();
#endif
    }

    // Works from the scene outwards: the level is replaced by an empty scene and released while
    // driver, GL context and recorder still exist, then the GL objects go, then the driver, and
    // the shared stores last.
    void TearDown() override {
        if (driver) vq::DialogManager::getInstance()->closeAllDialogs();
        if (driver && driver->hasGL()) {
            driver->runScene(Scene::create());
            driver->step();
            AutoreleasePool::framePool()->drain();
            // GL objects can be deleted only while their context is current, so this comes before
            // the driver is reset.
            ZIR::GLP::ShaderCache::getInstance()->clear();
            ZIR::Player::clearGLResources();
        }
        // The driver goes while the recorder is still installed, so a sound stopped during its
        // teardown reaches the recorder and not the engine that is put back afterwards.
        driver.reset();
        AutoreleasePool::framePool()->drain();
        if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        FontAtlas::removeAllAtlases();
        PListCache::shared()->purge();
        DictionaryValueLoader::shared()->removeAllSequences();
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        // The overlay is empty when SetUp skipped before making the folder. With an error code
        // remove_all reports a failure there and does not throw out of TearDown.
        if (!overlay.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(overlay, ec);
        }
    }

    // Turns seconds into whole steps at 60 per second, rounded to the nearest: 0.1 s gives 6 steps
    // and 0.27 s gives 16 (16.2 rounded down).
    void run(float seconds) {
        driver->step(static_cast<int>(seconds * 60.0f + 0.5f));
    }

    // Writes `text` as the overlay file `name` (found before the demo content's).
    void writeOverlay(const std::string& name, const std::string& text) {
        // An ofstream does not create missing folders, so the parent has to exist before the file
        // is opened.
        std::filesystem::create_directories(std::filesystem::path(overlay + name).parent_path());
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before anything looks it up.
        std::ofstream(overlay + name, std::ios::binary | std::ios::trunc) << text;
        // A lookup remembered from before the write could still lead to the demo content's file of
        // that name.
        FileUtils::getInstance()->purgeCachedEntries();
    }

    // The fixture level file of level `level`: the level's demo background "bg.png" at z -10 and
    // two members playing the level's drums and keys loops.
    void writeFixtureLevel(int level, const std::string& name) {
        // Builds one entry of the "bugs" map. The x and y are offsets from the centre of the
        // visible area, so -300, -120 puts the member left of and below the centre; the track is a
        // bare name that becomes "drums.mp3" in the level's tracks folder.
        auto member = [](const char* track, double x, double y, int priority) {
            ValueMap m;
            m["audioFile"] = track;
            m["touchPriority"] = priority;
            m["zOrder"] = 10;
            m["x"] = x;
            m["y"] = y;
            return Value(std::move(m));
        };
        ValueMap background;
        background["file"] = "bg.png";
        background["x"] = 0;
        background["y"] = 0;
        background["zOrder"] = -10;
        ValueMap bugsMap;
        // The key becomes the member's node name and the end of its sequence name: on level 3 this
        // one is registered as "level3bandmember".
        bugsMap["bandmember"] = member("drums", -300, -120, 20);
        bugsMap["singer"] = member("keys", 280, -100, 21);
        ValueMap file;
        file["name"] = name;
        // The backgrounds are a list of dictionaries, even for a single picture, while the members
        // are a map by name.
        file["background"] = Value(ValueVector{Value(std::move(background))});
        file["bugs"] = Value(std::move(bugsMap));
        std::string xml;
        ASSERT_TRUE(plist::write(Value(file), xml));
        writeOverlay("plists/Level" + std::to_string(level) + ".plist", xml);
    }

    // Runs the band level base of level `level` (without the level's own class and objects) on
    // the fixture level file, and steps once; the level layer.
    BandScene* showLevel(int level) {
        // The file has to be on disk before the layer's init runs, since that is where the level
        // is built from it.
        writeFixtureLevel(level, "Demo band level " + std::to_string(level));
        return showBase(level);
    }
    // The same on whatever level file is there.
    BandScene* showBase(int level) {
        // The layer belongs to this function until autorelease, so a failed init deletes it
        // directly. Afterwards the scene holds it, and the returned pointer is good only as long
        // as that scene lives.
        auto* layer = new BandScene(level);
        if (!layer->init()) {
            delete layer;
            ADD_FAILURE() << "the base of level " << level << " did not initialise";
            return nullptr;
        }
        layer->autorelease();
        layer->setName("bandLayer");
        Scene* scene = Scene::create();
        scene->addChild(layer);
        driver->runScene(scene);
        // The step lets the driver take up the new scene; the check below confirms that it is the
        // running one.
        driver->step();
        EXPECT_EQ(scene, driver->runningScene());
        return layer;
    }

    // Calls made to the analytics bridge since the last call ("" without the test VM).
    static std::string analytics() {
#if defined(VQ_BAND_TEST_JVM)
        // Taking the calls also empties the record, so a bare analytics() call in a test discards
        // what came before the action under test.
        if (vqtest::jvm()) return vqtest::takeCalls();
#endif
        return std::string();
    }
    // Tests ask this before checking report texts; without the test VM analytics() returns an
    // empty string and those checks would fail.
    static bool haveAnalytics() {
#if defined(VQ_BAND_TEST_JVM)
        return vqtest::jvm() != nullptr;
#else
        return false;
#endif
    }

    // A touch area of the level's objects, counted as a discovery when touched.
    static TouchableArea* addArea(BandScene* level, const Vec2& at) {
        // Adds an object that is not a band member, 80 by 80 and above the members' z-order of 10.
        // The content node keeps it alive after the autorelease pool lets go.
        TouchableArea* area = TouchableArea::create();
        area->setContentSize(Size(80, 80));
        area->setPosition(at);
        area->setTouchPriority(30);
        area->swallows = true;
        level->getContentNode()->addChild(area, 20);
        return area;
    }

    // Discoveries in the present level: members and other objects both count, with their first
    // touch. Building a level sets it back to 0.
    static int eggs() {
        return vq::DataStorage::get("easterEggsClicked", false, 0);
    }
    // The members' share of the discoveries; a member's first touch raises this and eggs()
    // together.
    static int bugs() {
        return vq::DataStorage::get("bandBugsClicked", false, 0);
    }

    // Reads one pixel back from GL, with y counted upwards from the bottom. The colour is copied
    // out before the image is released, as its bytes go with it. A failed read gives zeros, which
    // the sky check in the render test rejects.
    Color4B pixelAt(const Vec2& p) {
        Image* image = driver->view()->readPixels(Rect(p.x, p.y, 1, 1));
        if (!image) return Color4B(0, 0, 0, 0);
        const unsigned char* d = image->getData();
        const Color4B c(d[0], d[1], d[2], d[3]);
        image->release();
        return c;
    }

    // Stays null when SetUp skips for missing demo content, so TearDown tests it before use.
    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string overlay;
    // Declared after the driver, so it would be destroyed first; TearDown therefore resets the
    // driver by hand while the recorder is still there.
    bandtest::RecordingSound sound;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
};

// ---- building the level ---------------------------------------------------------------------------

TEST_F(BandLevelFixture, OnlyLevelsOneToTenExist) {
    // Takes both edges of the range, 1 and 10, and the values just outside, 0 and 11. Outside the
    // range the factory returns null and builds nothing to run.
    struct Case {
        int level;
        bool exists;
    } cases[] = {{0, false}, {11, false}, {-3, false}, {1, true}, {10, true}};
    for (const Case& c : cases) {
        Scene* scene = BandScene::scene(c.level);
        EXPECT_EQ(scene != nullptr, c.exists) << c.level;
        if (!scene) continue;
        // The factory's layer is found by its node name, the same one showBase gives its own
        // layers.
        auto* layer = dynamic_cast<BandScene*>(scene->getChildByName("bandLayer"));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getLevelNum(), c.level);
    }
}

TEST_F(BandLevelFixture, BuildsBackgroundsAndMembersFromTheLevelFile) {
    BandScene* level = showLevel(3);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getLevelName(), "Demo band level 3");
    EXPECT_EQ(level->getPictureFolder(), "levels/3/");
    EXPECT_EQ(level->getAnimationFolder(), "zir/levels/3/");
    EXPECT_EQ(level->getSoundFolder(), "sounds/levels/3/");
    EXPECT_EQ(level->getEffectsFolder(), "sounds/levels/3/effects/");
    EXPECT_EQ(level->getTracksFolder(), "sounds/levels/3/tracks/");
    Sprite* bg = level->getBackground("bg.png");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->getParent(), level->getContentNode());
    // The file's 0, 0 means the centre of the visible area and not its corner.
    EXPECT_EQ(bg->getPosition(), VisibleRect::center());
    EXPECT_EQ(bg->getLocalZOrder(), -10);

    const std::vector<BandBug*>& members = level->getBandMembers();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->getName(), "bandmember");
    EXPECT_EQ(members[1]->getName(), "singer");
    EXPECT_EQ(members[0]->getParent(), level->getContentNode());
    EXPECT_EQ(members[0]->getPosition(), VisibleRect::center() + Vec2(-300, -120));
    // The members own the first loops and glows (a level's own objects follow them).
    ASSERT_EQ(level->getLoopOwners().size(), 2u);
    // A member has several base classes, so its address as a Timestretchable may differ from its
    // address as a BandBug; the cast makes both sides the same pointer type.
    EXPECT_EQ(level->getLoopOwners()[0], static_cast<Timestretchable*>(members[0]));
    EXPECT_EQ(level->getLoopOwners()[1], static_cast<Timestretchable*>(members[1]));
    ASSERT_EQ(level->getGlowOwners().size(), 2u);
    EXPECT_EQ(level->getGlowOwners()[0], static_cast<Glowable*>(members[0]));
    EXPECT_TRUE(DictionaryValueLoader::shared()->containsSequence("level3bandmember"));

    // The Next button waits hidden and disabled; the scene touch listener sits at 199.
    ASSERT_NE(level->getNextButton(), nullptr);
    EXPECT_FALSE(level->getNextButton()->isVisible());
    EXPECT_FALSE(level->getNextButton()->isEnabled());
    ASSERT_NE(level->getSceneTouchListener(), nullptr);
    // Building the level also stores its number as the last one opened.
    EXPECT_EQ(vq::Shared::getLastOpenedLevel(false), 3);
    // The content zooms in from 1.2 when the level appears.
    EXPECT_GT(level->getContentNode()->getScale(), 1.1f);
    // 150 steps outlast the zoom, which has to end at exactly 1 and not merely near it.
    run(2.5f);
    EXPECT_FLOAT_EQ(level->getContentNode()->getScale(), 1.0f);
}

TEST_F(BandLevelFixture, BackingTrackAndLoopsStartInOneFlush) {
    BandScene* level = showLevel(7);
    ASSERT_NE(level, nullptr);
    run(0.1f);
    // A flush is one synchronised start. One flush holding three ids means that the backing track
    // and both loops began together; two flushes would let them drift apart.
    ASSERT_EQ(sound.flushes.size(), 1u);
    const std::vector<int>& group = sound.flushes[0];
    ASSERT_EQ(group.size(), 3u);  // the backing track and two members
    // The order in the group is fixed: the backing track first, then the loops in the members'
    // order.
    EXPECT_EQ(group[0], level->getBackingTrackId());
    EXPECT_EQ(sound.sounds[group[0]].file, "sounds/levels/7/tracks/backing-track.mp3");
    EXPECT_FLOAT_EQ(sound.sounds[group[0]].volume, 0.8f);
    EXPECT_EQ(group[1], level->getBandMembers()[0]->getLoopId());
    EXPECT_EQ(group[2], level->getBandMembers()[1]->getLoopId());
    EXPECT_EQ(sound.sounds[group[1]].file, "sounds/levels/7/tracks/drums.mp3");
    EXPECT_EQ(sound.sounds[group[2]].file, "sounds/levels/7/tracks/keys.mp3");
    // The loops already run, but at volume 0. Bringing a member in later is just a change of
    // volume, which keeps it in time with the backing track.
    for (int id : group) {
        EXPECT_TRUE(sound.sounds[id].sync && sound.sounds[id].loop && sound.sounds[id].started) << id;
        if (id != group[0]) {
            EXPECT_FLOAT_EQ(sound.sounds[id].volume, 0.0f);
        }
    }
    // Nothing prepared for a synchronised start was left behind by the flush.
    EXPECT_TRUE(sound.pending.empty());
    run(1.0f);
    EXPECT_EQ(sound.flushes.size(), 1u);  // once only
}

TEST_F(BandLevelFixture, MembersComeInAndOutByVolumeAndDuckTogether) {
    BandScene* level = showLevel(6);
    ASSERT_NE(level, nullptr);
    run(2.5f);  // cover gone, zoom over
    BandBug* drums = level->getBandMembers()[0];
    const int loop = drums->getLoopId();
    const int other = level->getBandMembers()[1]->getLoopId();
    // Touches are given in world coordinates, so the middle of the member's own box is converted
    // first.
    const Vec2 at = drums->convertToWorldSpace(
        Vec2(drums->getContentSize().width / 2, drums->getContentSize().height / 2));
    driver->tap(0, at);
    // 36 steps give the member time to reach Playing and its loop the full member volume of 0.75.
    run(0.6f);
    EXPECT_EQ(drums->getState(), BandBug::Playing);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);
    EXPECT_FLOAT_EQ(sound.sounds[other].volume, 0.0f);

    // Sets the backing track and the loops that are heard now to one volume. A muted loop has to
    // be passed over, or lowering the music would bring in a member nobody touched.
    level->setLoopingAudioVolume(0.3f);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.3f);
    EXPECT_FLOAT_EQ(sound.sounds[other].volume, 0.0f);  // muted loops stay muted
    EXPECT_FLOAT_EQ(sound.sounds[level->getBackingTrackId()].volume, 0.3f);

    driver->tap(0, at);
    driver->step();
    // One step after the second tap the loop is silent but not stopped, so a third tap could bring
    // it back still in time.
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    EXPECT_FALSE(sound.sounds[loop].stopped);
    // Two taps on the same member make one discovery in both counters.
    EXPECT_EQ(bugs(), 1);
    EXPECT_EQ(eggs(), 1);
}

// ---- discoveries ----------------------------------------------------------------------------------

TEST_F(BandLevelFixture, ThreeObjectsFinishTheLevelOnce) {
    // Starts from three finished levels, so that finishing level 4 is seen as a step from 3 to 4.
    vq::Shared::resetNumberOfFinishLevelTo(3, false);
    BandScene* level = showLevel(4);
    ASSERT_NE(level, nullptr);
    std::vector<TouchableArea*> areas;
    // The areas are centred at x 200, 350 and 500 and are 80 wide, so they do not overlap.
    for (int i = 0; i < 3; ++i) areas.push_back(addArea(level, Vec2(200 + 150 * i, 650)));
    run(0.1f);
    // Calls the touch handler directly, without a hit test, so the positions on screen play no
    // part in the counting.
    for (BandBug* bug : level->getBandMembers()) EXPECT_TRUE(bug->simulateTouchBegan());
    areas[0]->simulateTouchBegan();
    areas[1]->simulateTouchBegan();
    areas[1]->simulateTouchBegan();
    // Two members and the first two areas make 4; the second touch on areas[1] adds nothing.
    EXPECT_EQ(eggs(), 4);
    EXPECT_EQ(bugs(), 2);
    run(0.6f);
    // Four discoveries are stored and the button still waits, because the members do not count
    // towards the three objects that finish a level.
    EXPECT_FALSE(level->getNextButton()->isVisible());
    EXPECT_EQ(vq::Shared::getNumberOfFinishedLevel(false), 3);

    areas[2]->simulateTouchBegan();
    // 16 steps after the third object the button shows and the finish is stored, but the button
    // cannot be pressed until it has flown in.
    run(0.27f);
    ASSERT_TRUE(level->getNextButton()->isVisible());
    EXPECT_FALSE(level->getNextButton()->isEnabled());
    EXPECT_EQ(vq::Shared::getNumberOfFinishedLevel(false), 4);
    ASSERT_EQ(level->getFocusList().size(), 1u);
    level->showNextButton();  // visible: nothing more
    EXPECT_EQ(level->getFocusList().size(), 1u);

    // The button flies to the top right, then pulses, enabled, with its sparks.
    run(2.2f);
    MenuItem* next = level->getNextButton();
    EXPECT_TRUE(next->isEnabled());
    // The button's position is relative to the centre, so the centre is taken off the corner. With
    // a visible area of 1366 by 768 the target is 683 - 80 = 603 and 384 - 80 = 304.
    const Vec2 target = VisibleRect::rightTop() + Vec2(-80, -80) - VisibleRect::center();
    EXPECT_NEAR(next->getPosition().x, target.x, 1.0f);
    EXPECT_NEAR(next->getPosition().y, target.y, 1.0f);
    EXPECT_EQ(countNodes<ParticleSystem>(level), 1);
}

TEST_F(BandLevelFixture, ReenteringKeepsTheFirstLevelFileAndResetsTheCounters) {
    BandScene* first = showLevel(6);
    ASSERT_NE(first, nullptr);
    // Raises the counter above 0 first, or the check for a reset at the end would pass without
    // one.
    addArea(first, Vec2(300, 600))->simulateTouchBegan();
    EXPECT_EQ(eggs(), 1);

    // A different file on disk, read into the cache: the registered sequence stays the first one.
    ValueMap changed;
    // This file has no members and no background, so a level built from it would differ in its
    // name and in its member count.
    changed["name"] = "changed";
    std::string xml;
    ASSERT_TRUE(plist::write(Value(changed), xml));
    std::filesystem::create_directories(overlay + "plists");
    std::ofstream(overlay + "plists/Level6.plist", std::ios::binary | std::ios::trunc) << xml;
    FileUtils::getInstance()->purgeCachedEntries();
    // Reading it here proves that the new file parses and that the cache holds it, which leaves
    // the registered sequence as the source of the old contents.
    ASSERT_NE(PListCache::shared()->getDictionary("plists/Level6.plist", true), nullptr);

    // Uses showBase because showLevel would write the fixture file over the changed one.
    BandScene* again = showBase(6);
    ASSERT_NE(again, nullptr);
    // The second layer is made while the first is still running, so the two addresses cannot be
    // the same by reuse.
    EXPECT_NE(again, first);
    EXPECT_EQ(again->getLevelName(), "Demo band level 6");
    EXPECT_EQ(again->getBandMembers().size(), 2u);
    EXPECT_EQ(eggs(), 0);
    EXPECT_EQ(bugs(), 0);
}

TEST_F(BandLevelFixture, MissingLevelFileGivesAnEmptyLevel) {
    // The overlay file hides the demo content's level 7 and does not parse as a property list, so
    // the level has nothing to build from; init must succeed all the same.
    writeOverlay("plists/Level7.plist", "not a property list");
    BandScene* level = showBase(7);
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(level->getBandMembers().empty());
    EXPECT_TRUE(level->getBackgrounds().empty());
    run(0.1f);
    ASSERT_EQ(sound.flushes.size(), 1u);
    EXPECT_EQ(sound.flushes[0].size(), 1u);  // the backing track alone, at the default volume
    EXPECT_FLOAT_EQ(sound.sounds[level->getBackingTrackId()].volume, 0.8f);
}

// ---- Vazura ---------------------------------------------------------------------------------------

TEST_F(BandLevelFixture, VazuraCallsAndIntroFromLevelTwoOn) {
    for (int n : {1, 2}) {
        // Forgets the sounds of the pass before, so the counts below belong to this level alone.
        sound.sounds.clear();
        sound.order.clear();
        BandScene* level = showLevel(n);
        ASSERT_NE(level, nullptr);
        ZIR::Player* intro = level->getVazuraIntro();
        ASSERT_NE(intro, nullptr);
        EXPECT_FALSE(intro->isVisible());
        // The first call is already made by the time the level has had its first step.
        const size_t calls = sound.idsWith("mega-super-defecator-ultra-").size();
        EXPECT_EQ(calls, n == 1 ? 0u : 1u) << n;
        EXPECT_EQ(level->hasVazuraAction(), n != 1);
        run(1.1f);
        EXPECT_EQ(intro->isVisible(), n != 1) << n;
        EXPECT_EQ(sound.idsWith("vazuraIntro.mp3").size(), n == 1 ? 0u : 1u) << n;
        // Level 1 has neither call nor intro to follow, so its pass ends here.
        if (n == 1) {
            EXPECT_TRUE(level->getSceneTouchListener()->isEnabled());
            continue;
        }
        // The call repeats every 2.5 to 4.5 s until the level's Vazura is touched.
        run(4.5f);
        EXPECT_GE(sound.idsWith("mega-super-defecator-ultra-").size(), 2u);
        // Read before the touch, since this is the sound the touch has to stop.
        const int last = level->getVazuraSoundId();
        level->onVazuraTouch(nullptr);
        EXPECT_FALSE(level->hasVazuraAction());
        EXPECT_TRUE(sound.sounds[last].stopped);
        const size_t after = sound.idsWith("mega-super-defecator-ultra-").size();
        // Five seconds are longer than the longest gap of 4.5 s, so a repeat that was still
        // scheduled would be heard in this time.
        run(5.0f);
        EXPECT_EQ(sound.idsWith("mega-super-defecator-ultra-").size(), after);
        // The intro has ended: hidden, and the scene no longer takes every touch.
        EXPECT_FALSE(intro->isVisible());
        EXPECT_FALSE(level->getSceneTouchListener()->isEnabled());
    }
}

// ---- the ways out ---------------------------------------------------------------------------------

TEST_F(BandLevelFixture, NextSceneFollowsTheFinishedLevel) {
    // With ten levels a story follows levels 2, 4, 6 and 10. The last two rows shorten the game:
    // level 6 leads to "timmy" out of ten levels but to "outro" out of six, so being the last
    // level takes precedence.
    struct Case {
        int levels;
        int finished;
        const char* story;  // "" for the run level after it
    } cases[] = {
        {10, 2, "buffer"}, {10, 4, "andy"}, {10, 6, "timmy"}, {10, 10, "outro"},
        {10, 3, ""},       {10, 9, ""},     {5, 5, "outro"},  {6, 6, "outro"},
    };
    for (const Case& c : cases) {
        vq::Shared::setNumberOfLevelsCount(c.levels, 0);
        Scene* scene = BandScene::nextSceneAfter(c.finished);
        ASSERT_NE(scene, nullptr) << c.finished;
        if (*c.story) {
            auto* story = findNode<StoryScene>(scene);
            ASSERT_NE(story, nullptr) << c.finished;
            EXPECT_EQ(story->getKind(), c.story) << c.finished;
        } else {
            auto* runLayer = dynamic_cast<RunScene*>(scene->getChildByName("runLayer"));
            ASSERT_NE(runLayer, nullptr) << c.finished;
            // Without a story the way leads to the run level one higher: 3 gives 4, and 9 gives
            // 10.
            EXPECT_EQ(runLayer->getLevel(), c.finished + 1);
        }
    }
}

TEST_F(BandLevelFixture, NextButtonLeavesForTheRunLevelAfter) {
    BandScene* level = showLevel(3);
    ASSERT_NE(level, nullptr);
    // Brings the button in directly instead of touching three objects; the 2.2 s after it cover
    // the flight, since a press counts only once the button is enabled.
    level->showNextButton();
    run(2.2f);
    analytics();
    MenuItem* next = level->getNextButton();
    ASSERT_TRUE(next->isEnabled());
    level->onStandardButtonsTouch(next);
    // Disabled with the first press, so a second one during the scene change cannot count the
    // finish again.
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(vq::DataStorage::get("freePlaysFinished", true, 0), 1);
    if (haveAnalytics()) {
        const std::string calls = analytics();
        EXPECT_NE(calls.find("Free Play Level 3 Finished"), std::string::npos) << calls;
        EXPECT_NE(calls.find("Band clicked=0"), std::string::npos) << calls;
    }
    // The scene changes through a transition, so the run scene is looked for only after it has had
    // time to end.
    run(1.5f);
    auto* runLayer = dynamic_cast<RunScene*>(driver->runningScene()->getChildByName("runLayer"));
    ASSERT_NE(runLayer, nullptr);
    EXPECT_EQ(runLayer->getLevel(), 4);
}

TEST_F(BandLevelFixture, RemoteFocusPressesTheNextButtonOnceEnabled) {
    BandScene* level = showLevel(3);
    ASSERT_NE(level, nullptr);
    // An empty focus list answers -1, whatever the direction.
    EXPECT_EQ(level->nextIndex(0, -2), -1);  // nothing to focus yet
    level->showNextButton();
    ASSERT_EQ(level->getFocusList().size(), 1u);
    // With a single entry the focus stays on index 0 in each of the four directions.
    for (int direction : {-1, -2, -3, -4}) EXPECT_EQ(level->nextIndex(0, direction), 0) << direction;
    level->setFocus(0);
    level->simulatePressButton(0);  // still flying in, disabled: nothing happens
    EXPECT_EQ(level->getFocusList().size(), 1u);
    run(2.2f);
    level->simulatePressButton(0);
    // An accepted press empties the focus list, so the remote has nothing left to press while the
    // scene changes.
    EXPECT_TRUE(level->getFocusList().empty());
    EXPECT_EQ(vq::DataStorage::get("freePlaysFinished", true, 0), 1);
}

TEST_F(BandLevelFixture, HomeCountsAnAbandonmentAndReportsWhetherVazuraWasFound) {
    for (bool finished : {false, true}) {
        BandScene* level = showLevel(8);
        ASSERT_NE(level, nullptr);
        // Showing the Next button is what makes the report say that Vazura was found; the 0.3 s
        // after it let the finish be stored before home is pressed.
        if (finished) level->showNextButton();
        run(0.3f);
        analytics();
        // The stored count carries over from the first pass to the second, so the test compares
        // against the value just before the press.
        const int before = vq::DataStorage::get("freePlaysAbandoned", true, 0);
        MenuItem* home = level->getContextMenu()->getButton(vq::ContextMenu::Home);
        ASSERT_NE(home, nullptr);
        level->onMenuCallbacks(home);
        EXPECT_FALSE(home->isEnabled());
        EXPECT_EQ(vq::DataStorage::get("freePlaysAbandoned", true, 0), before + 1);
        if (haveAnalytics()) {
            const std::string calls = analytics();
            EXPECT_NE(calls.find("Free Play Level 8 Abbandoned"), std::string::npos) << calls;
            EXPECT_NE(calls.find(finished ? "Vazura found=yes" : "Vazura found=no"), std::string::npos)
                << calls;
            EXPECT_NE(calls.find("How=Back Button"), std::string::npos) << calls;
        }
        run(1.5f);
        EXPECT_EQ(findNode<BandScene>(driver->runningScene()), nullptr);
        // Leaving by home keeps a finish already stored.
        if (finished) {
            // The stored number counts finishes and is not the level's own number: finishing level
            // 8 from a fresh store gives 1.
            EXPECT_EQ(vq::Shared::getNumberOfFinishedLevel(false), 1);
        }
    }
}

TEST_F(BandLevelFixture, RepeatBuildsTheSameLevelAgain) {
    BandScene* level = showLevel(9);
    ASSERT_NE(level, nullptr);
    MenuItem* repeat = level->getContextMenu()->getButton(vq::ContextMenu::Repeat);
    ASSERT_NE(repeat, nullptr);
    level->onMenuCallbacks(repeat);
    run(1.0f);
    BandScene* again = findNode<BandScene>(driver->runningScene());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, level);
    EXPECT_EQ(again->getLevelNum(), 9);
    // A repeat is not an abandonment, unlike leaving by home.
    EXPECT_EQ(vq::DataStorage::get("freePlaysAbandoned", true, 0), 0);
}

TEST_F(BandLevelFixture, BackKeyGoesToTheContextMenuNotTheLevel) {
    BandScene* level = showLevel(2);
    ASSERT_NE(level, nullptr);
    // The level layer leaves the back key to the context menu; the direct backPressed call below
    // shows what it would do if it took the key itself.
    EXPECT_FALSE(level->isBackKeyEnabled());
    EXPECT_FALSE(level->keyPressed(vq::KeyController::KEY_ENTER));
    // Enabled again, the back key leads to the level map.
    EXPECT_TRUE(level->backPressed());
    run(1.5f);
    EXPECT_EQ(findNode<BandScene>(driver->runningScene()), nullptr);
}

TEST_F(BandLevelFixture, GoingToTheBackgroundReportsARageQuitAndStays) {
    BandScene* level = showLevel(5);
    ASSERT_NE(level, nullptr);
    run(0.2f);
    analytics();
    vq::AppLifeController::enteredBackground();
    vq::AppLifeController::enteringForeground();
    // A scene change asked for by the background call would take effect in this step, so the level
    // still being there means that none was asked for.
    driver->step();
    EXPECT_EQ(findNode<BandScene>(driver->runningScene()), level);
    // The quit is only reported; the stored count stays at 0 because the player can return to the
    // level.
    EXPECT_EQ(vq::DataStorage::get("freePlaysAbandoned", true, 0), 0);
    if (haveAnalytics()) {
        const std::string calls = analytics();
        EXPECT_NE(calls.find("Free Play Level 5 Abbandoned"), std::string::npos) << calls;
        EXPECT_NE(calls.find("How=Rage Quit"), std::string::npos) << calls;
    }
}

TEST_F(BandLevelFixture, LeavingStopsEverySoundAndListener) {
    BandScene* level = showLevel(10);
    ASSERT_NE(level, nullptr);
    run(0.2f);
    // Stands in for a sound started by a level's own object. The level knows of it only through
    // this list, so leaving has to go through the list to stop it.
    level->addExtraEffectId(sound.add("sounds/levels/10/effects/bell.mp3", true, 1.0f, false));
    const int extra = sound.lastId;
    // The ids are collected before the scene changes, because the layer may be released with its
    // scene.
    std::vector<int> ids = {level->getBackingTrackId(), level->getVazuraSoundId(), extra};
    for (BandBug* bug : level->getBandMembers()) ids.push_back(bug->getLoopId());
    Scene* other = Scene::create();
    driver->runScene(other);
    driver->step();
    for (int id : ids) EXPECT_TRUE(sound.sounds[id].stopped) << sound.sounds[id].file;
    // A layer still registered here would get background and foreground calls after its release.
    EXPECT_FALSE(vq::AppLifeController::get()->isRegistered(level));
}

// ---- a rendered frame -----------------------------------------------------------------------------

TEST_F(BandLevelFixture, RendersTheBackgroundAndTheMembers) {
    // The background: a vertical gradient from (148, 136, 130) at the top to (90, 82, 114) at
    // the bottom, darker below two thirds of the height.
    {
        const int w = 1366, h = 768;
        std::vector<unsigned char> px(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            // Row 0 is the top. f runs from 0 there to 1 in row 767, and from row 513 on (above
            // 768 * 2 / 3 = 512) the colour is multiplied by 0.7.
            const float f = float(y) / float(h - 1), g = y > h * 2 / 3 ? 0.7f : 1.0f;
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &px[(size_t(y) * w + size_t(x)) * 4];
                p[0] = static_cast<unsigned char>((148 + (90 - 148) * f) * g);
                p[1] = static_cast<unsigned char>((136 + (82 - 136) * f) * g);
                p[2] = static_cast<unsigned char>((130 + (114 - 130) * f) * g);
                p[3] = 255;
            }
        }
        Image picture;
        ASSERT_TRUE(picture.initWithRawData(px.data(), px.size(), w, h, true));
        // The level's picture folder is "levels/6/", so this path in the overlay takes the place
        // of the demo background.
        std::filesystem::create_directories(overlay + "levels/6");
        ASSERT_TRUE(picture.saveToFile(overlay + "levels/6/bg.png"));
        FileUtils::getInstance()->purgeCachedEntries();
    }
    BandScene* level = showLevel(6);
    ASSERT_NE(level, nullptr);
    run(3.0f);  // cover faded, zoom over
    // A screenshot is written only when the environment names a folder for it; the checks do not
    // depend on it.
    if (const char* dir = std::getenv("VQ_SCREENSHOT_DIR"))
        driver->screenshot(std::string(dir) + "/band-level-base.png");
    // 140 rows down lies well above the darker part. There f is 140 / 767, about 0.18, which gives
    // the colour (137, 126, 127).
    const float yFromTop = 140;
    const float f = yFromTop / 767.0f;
    const Color4B expected(static_cast<uint8_t>(148 + (90 - 148) * f),
                           static_cast<uint8_t>(136 + (82 - 136) * f),
                           static_cast<uint8_t>(130 + (114 - 130) * f), 255);
    // The picture counts rows from the top and the screen from the bottom, so row 140 is read at y
    // 628. The tolerance of 4 leaves room for rounding and filtering.
    const Color4B sky = pixelAt(Vec2(400, 768 - yFromTop));
    EXPECT_NEAR(sky.r, expected.r, 4);
    EXPECT_NEAR(sky.g, expected.g, 4);
    EXPECT_NEAR(sky.b, expected.b, 4);
    // A member is drawn over its part of the background: across a grid over its box, many
    // pixels differ from the gradient below.
    BandBug* member = level->getBandMembers()[0];
    const Size size = member->getContentSize();
    int differing = 0;
    for (int gy = 1; gy <= 5; ++gy)
        for (int gx = 1; gx <= 5; ++gx) {
            // The 25 points lie at one to five sixths of the box, so none falls on its edge.
            const Vec2 p = member->convertToWorldSpace(Vec2(size.width * gx / 6, size.height * gy / 6));
            const Color4B c = pixelAt(p);
            // Works out what the background alone would show at this point, with the same gradient
            // and the same limit of 512 rows as the picture.
            const float fy = (768 - p.y) / 767.0f;
            const float shade = (768 - p.y) > 768 * 2 / 3 ? 0.7f : 1.0f;
            const int bgR = int((148 + (90 - 148) * fy) * shade), bgG = int((136 + (82 - 136) * fy) * shade);
            if (std::abs(c.r - bgR) + std::abs(c.g - bgG) > 30) ++differing;
        }
    // The member need not fill its box, so 8 of the 25 points are enough to show that it was
    // drawn.
    EXPECT_GE(differing, 8);
}

}  // namespace
