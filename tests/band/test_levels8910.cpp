// Band levels 8 (the kitchen), 9 (the room at night) and 10 (the party room) driven headless on the
// demo content: a scripted run of each that finds every member, shows them playing on screen and
// finishes on three objects; objects whose animation cannot be read; level 8's window and masks
// with their synchronised loop and its toaster; level 9's globe, lamp and Mrs. Moon; level 10's
// present, fairy lights and disco.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DataStorage.h"
#include "DialogSystem.h"
#include "Shared.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/BandBug.h"
#include "band/BandSceneKitchen2.h"
#include "band/BandSceneRoom.h"
#include "band/DictionaryValueLoader.h"
#include "band/LoopingEffect.h"
#include "band/PListCache.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "band/YATouchableSprite.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "sound/SoundEngine.h"
#include "sound/SoundsController.h"
#include "support_band.h"
#include "testing/TestDriver.h"
#include "ui/BackKeyController.h"

using namespace engine;

namespace {

// Frames of 1/24 s: the 24 frames per second of most demo animations, one drawn per frame.
constexpr float kDt = 1.0f / 24.0f;

// The middle of the node's content box, converted through its transform, so the anchor point and
// the scaling of its parents are taken into account. The result is in world coordinates and can go
// straight to tap().
Vec2 centreOf(const Node* node) {
    return node->convertToWorldSpace(
        Vec2(node->getContentSize().width / 2, node->getContentSize().height / 2));
}

// The bounds are exclusive and alpha is ignored: (240, 150, 10) passes, while a yellow such as
// (240, 220, 10) fails because its green is not below 215.
bool isOrange(const Color4B& c) {
    return c.r > 230 && c.b < 30 && c.g > 100 && c.g < 215;
}

// Gives a test its own driver, empty overlay folder and recording sound back-end, and resets the
// process-wide state on both sides of the test, so that one level's saved counters, caches and
// overlay files do not reach the next test.
class LateBandLevels : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string bin = bandtest::demoBinaryDir();
        // Two files stand for the whole demo content. Without them the test is skipped, not
        // failed; the test body is then left out, but TearDown() still runs, with no driver and no
        // overlay.
        if (!std::filesystem::exists(bin + "/assets/plists/Level10.plist") ||
            !std::filesystem::exists(bin + "/assets/zir/levels/10/gift.zir"))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
        // mkdtemp() writes the final name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char templ[] = "/tmp/vq-band-late-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        // The slash at the end matters: writeOverlay() and the tests append relative names
        // directly to this string.
        overlay = std::string(templ) + "/";
        engine::testing::TestDriver::Options options;
        options.gl = true;  // pictures and animations need GL
        options.frameSize = frameSize();
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
        // The overlay is still empty here, so files come from the packaged assets until
        // writeOverlay() puts one with the same name in front of them.
        FileUtils::getInstance()->setSearchPaths({overlay});
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        vq::Shared::setNumberOfLevelsCount(10, 0);
        vq::Shared::langString = "en";
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(bin + "/assets/lang");
        vq::tr.setLanguage("en");
        // Both caches are shared by the whole process. They are emptied before a level is built,
        // so that data read by an earlier test is not used again.
        PListCache::shared()->purge();
        DictionaryValueLoader::shared()->removeAllSequences();
        vq::BackKeyController::shared();
        vq::KeyController::shared();
        // Kept so that TearDown() can put it back. The recording engine is a member of the fixture
        // and dies with it, and the controller must not go on pointing at it.
        previousSound = vq::SoundsController::shared()->getAudioEngine();
        // The virtual call reaches a derived fixture's override here, because SetUp() runs after
        // the whole object, including the derived engine member, has been constructed.
        vq::SoundsController::shared()->setAudioEngine(soundEngine());
        // A fixed seed makes choices drawn with the rand48 functions the same on every run. Tests
        // that need a particular draw seed again themselves.
        srand48(8);
    }

    // The order matters. Dialogs close while the driver still exists, then the driver goes, then
    // the pool releases what was waiting in it. Only after that is the sound back-end swapped, so
    // a sound call made while nodes are destroyed still reaches the recording engine, which is
    // alive until the fixture ends.
    void TearDown() override {
        if (driver) vq::DialogManager::getInstance()->closeAllDialogs();
        driver.reset();
        AutoreleasePool::framePool()->drain();
        // Null when SetUp() stopped before it replaced the back-end; there is then nothing to
        // restore.
        if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        FontAtlas::removeAllAtlases();
        PListCache::shared()->purge();
        DictionaryValueLoader::shared()->removeAllSequences();
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        // An empty name means that no folder was created. The error_code overload keeps a failed
        // removal from throwing out of the teardown.
        if (!overlay.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(overlay, ec);
        }
    }

    // The sound back-end the level plays on.
    virtual bandtest::RecordingSound* soundEngine() { return &sound; }
    // The view's frame: half the design size, which draws four times faster, unless a test reads
    // the pixels of the design's points.
    virtual Size frameSize() const { return Size(683, 384); }

    // Rounds to the nearest whole number of frames, so the time that passes can differ a little
    // from the argument: run(0.1f) gives 2.4 + 0.5, cut to 2 frames or 0.083 s, and run(2.3f)
    // gives 55 frames.
    void run(float seconds) { driver->step(static_cast<int>(seconds / kDt + 0.5f), kDt); }
    // The extra frame lets actions started by the touch take their first step, so checks made
    // after a tap see the level one frame later, not at the instant of the touch.
    void tap(const Vec2& p) {
        driver->tap(0, p);
        driver->step(1, kDt);
    }

    // Band level `n` through the game's factory, running; after the zoom when `settle`.
    BandScene* showLevel(int n, bool settle = true) {
        Scene* scene = BandScene::scene(n);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that has a result. The caller checks the pointer.
        EXPECT_NE(scene, nullptr) << n;
        if (!scene) return nullptr;
        driver->runScene(scene);
        // One frame is the least a level gets, even without settling; tests that look at objects
        // or loops directly after entry rely on it.
        driver->step(1, kDt);
        if (settle) run(2.3f);
        return dynamic_cast<BandScene*>(scene->getChildByName("bandLayer"));
    }
    // The cast gives null both for a level of another class and for a level that could not be
    // made, so one failure message covers the two. Callers still have to ASSERT on the result
    // before using it.
    template <class T>
    T* show(int n, bool settle = true) {
        auto* level = dynamic_cast<T*>(showLevel(n, settle));
        EXPECT_NE(level, nullptr) << "level " << n << " is not its own class";
        return level;
    }

    // A file of the overlay (first on the search paths) that hides the packaged one.
    void writeOverlay(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = overlay + name;
        // Names such as "zir/levels/8/bottle.zir" need their folders first, as opening a stream
        // does not create them.
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anything can read the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        // Drops remembered lookups, so that a name already resolved to the packaged file is
        // searched for again and found in the overlay.
        FileUtils::getInstance()->purgeCachedEntries();
    }

    // Reads one frame pixel at `p`. World points and frame pixels agree only when the frame has
    // the design size, so tests that use this belong on LateBandLevelsOnScreen. A failed read
    // gives transparent black, which isOrange() rejects.
    Color4B pixelAt(const Vec2& p) {
        Image* image = driver->view()->readPixels(Rect(p.x, p.y, 1, 1));
        if (!image) return Color4B(0, 0, 0, 0);
        const unsigned char* d = image->getData();
        // The bytes are copied out before the release, since `d` points into the image.
        const Color4B c(d[0], d[1], d[2], d[3]);
        image->release();
        return c;
    }
    // How many pixels of `rect` (frame pixels, every fourth pixel on every fourth row) `test` holds.
    int countPixels(const Rect& rect, const std::function<bool(const Color4B&)>& test) {
        Image* image = driver->view()->readPixels(rect);
        if (!image) return 0;
        const unsigned char* d = image->getData();
        int n = 0;
        for (int y = 0; y < image->getHeight(); y += 4)
            for (int x = 0; x < image->getWidth(); x += 4) {
                // Four bytes per pixel, rows one after another from the start of the buffer. The
                // product is formed in size_t so that a large frame does not overflow int.
                const unsigned char* p = d + (size_t(y) * size_t(image->getWidth()) + size_t(x)) * 4;
                if (test(Color4B(p[0], p[1], p[2], p[3]))) ++n;
            }
        image->release();
        return n;
    }
    // Whether the member's instrument (drawn only while it plays) shows on the frame: an orange
    // pixel on the instrument's column, which its bounce moves up and down.
    bool instrumentShows(BandBug* member) {
        // Probes one column at three quarters of the member's width, from 18% to about 44% of its
        // height in steps of 2%, and stops at the first orange pixel. Every probe is a read-back
        // of its own, so a member at rest costs the most.
        const Size s = member->getContentSize();
        for (float f = 0.18f; f <= 0.44f; f += 0.02f)
            if (isOrange(pixelAt(member->convertToWorldSpace(Vec2(0.75f * s.width, f * s.height)))))
                return true;
        return false;
    }

    // The scripted run shows that found members are part of this counter too: eggs() - bugs() is
    // what the objects alone contributed.
    static int eggs() { return vq::DataStorage::get("easterEggsClicked", false, 0); }
    static int bugs() { return vq::DataStorage::get("bandBugsClicked", false, 0); }

    // Owned here but destroyed by hand in TearDown(), because the pool and the shared caches have
    // to be cleared after it.
    std::unique_ptr<engine::testing::TestDriver> driver;
    // Stays empty until the temporary folder exists, which is how TearDown() knows whether there
    // is anything to delete.
    std::string overlay;
    bandtest::RecordingSound sound;
    // Borrowed from the controller for the length of the test, not owned.
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
};

// Tests that read pixels at design points, on a frame of the design size.
class LateBandLevelsOnScreen : public LateBandLevels {
  protected:
    // One design point is then one frame pixel. On the smaller frame of the base class a pixel
    // covers two points each way, and the same coordinates would read the wrong place.
    Size frameSize() const override { return Size(1366, 768); }
};

// ---- every level ----------------------------------------------------------------------------------

TEST_F(LateBandLevels, EachLevelIsItsOwnClass) {
    // A null level fails these checks as well, since dynamic_cast passes null through. Each call
    // replaces the scene that ran before, after a single frame.
    EXPECT_NE(dynamic_cast<BandSceneKitchen2*>(showLevel(8, false)), nullptr);
    EXPECT_NE(dynamic_cast<BandSceneRoom1*>(showLevel(9, false)), nullptr);
    EXPECT_NE(dynamic_cast<BandSceneRoom2*>(showLevel(10, false)), nullptr);
}

// A child's run of each level, as a script of taps on the screen where the demo content puts
// things: every member first (they play, but do not finish the level), then three objects.
struct LevelScript {
    int level;
    // World points to touch, one for every band member; runScript() compares the count with the
    // level's own list before it uses them.
    std::vector<Vec2> members;
    // Touched in this order, and the last one has to be what finishes the level, so there must be
    // exactly as many as the level needs: three.
    std::vector<Vec2> objects;
};

// The points are absolute on the 1366 x 768 design, whose centre is (683, 384). For level 8 the
// objects are the mortar at (683 - 400, 384 - 60) = (283, 324), the bottle at (683 + 350, 384 +
// 60) = (1033, 444) and the mask at (867, 661), so moving one of these in the level means changing
// its point here.
const LevelScript kScripts[] = {
    {8, {{353, 134}, {643, 134}, {913, 134}}, {{283, 324}, {1033, 444}, {867, 661}}},
    {9, {{623, 234}, {863, 234}, {1103, 234}}, {{1013, 644}, {333, 354}, {763, 624}}},
    {10, {{533, 368}, {833, 368}, {1053, 368}}, {{1111, 158}, {263, 102}, {683, 700}}},
};

// Runs the script of each level: every member is found and plays, on screen too, without finishing
// the level; three objects then do. Each level's screenshot with the band playing goes to
// $VQ_SCREENSHOT_DIR when it is set.
class ScriptedRun : public LateBandLevelsOnScreen {
  protected:
    void runScript(const LevelScript& script) {
        BandScene* level = showLevel(script.level);
        ASSERT_NE(level, nullptr);
        const std::vector<BandBug*>& members = level->getBandMembers();
        // Fatal, because with different counts the checks on the number of found members would say
        // nothing about the script.
        ASSERT_EQ(members.size(), script.members.size());
        // The baseline for the same probe further down: if orange already showed at rest, finding
        // it later would not prove that the member plays.
        for (BandBug* member : members)
            EXPECT_FALSE(instrumentShows(member)) << member->getName() << " at rest";

        for (const Vec2& p : script.members) {
            tap(p);
            run(0.1f);
        }
        // With the taps' own frames the last member has now had 1 + 2 + 14 = 17 frames, about 0.7
        // s, to get through its start and reach Playing.
        run(0.6f);
        EXPECT_EQ(bugs(), int(members.size()));
        for (BandBug* member : members) {
            EXPECT_EQ(member->getState(), BandBug::Playing) << member->getName();
            // The loop id is the key of the recorded sound, so this reads the volume last set for
            // this very member.
            EXPECT_FLOAT_EQ(sound.sounds[member->getLoopId()].volume, 0.75f) << member->getName();
        }
        EXPECT_FALSE(level->getNextButton()->isVisible()) << "members never finish a level";

        // Every member plays on screen.
        if (const char* dir = std::getenv("VQ_SCREENSHOT_DIR"))
            driver->screenshot(std::string(dir) + "/band-level-" + std::to_string(script.level) + ".png");
        for (BandBug* member : members) EXPECT_TRUE(instrumentShows(member)) << member->getName();

        // The button is checked before each touch, so it has to be hidden after none, one and two
        // objects. Together with the check after the loop, this ties its appearance to the third
        // object.
        for (size_t i = 0; i < script.objects.size(); ++i) {
            EXPECT_FALSE(level->getNextButton()->isVisible()) << i;
            tap(script.objects[i]);
            run(0.3f);
        }
        // Members were counted in both counters, so the difference leaves just the three objects.
        EXPECT_EQ(eggs() - bugs(), 3);
        EXPECT_TRUE(level->getNextButton()->isVisible());
    }
};

TEST_F(ScriptedRun, Kitchen) {
    runScript(kScripts[0]);
}
TEST_F(ScriptedRun, RoomAtNight) {
    runScript(kScripts[1]);
}
TEST_F(ScriptedRun, PartyRoom) {
    runScript(kScripts[2]);
}

// Replaces one animation at a time with bytes that cannot be parsed and expects a log message, a
// missing object and an otherwise working level, whose loops still start as one group.
TEST_F(LateBandLevels, AnObjectWhoseAnimationCannotBeReadIsLeftOut) {
    struct Case {
        int level;
        const char* file;
        // A fragment of the message, not the whole line; it is searched for in the captured log.
        const char* logged;
        // Gets the object that should be missing. Left null for the mask, which lives in a list
        // and not behind a getter of its own; the list is checked after the loop.
        std::function<Node*(BandScene*)> object;
    };
    const Case cases[] = {
        {8, "zir/levels/8/bottle.zir", "bottle not made",
         [](BandScene* l) { return static_cast<Node*>(static_cast<BandSceneKitchen2*>(l)->getBottle()); }},
        {8, "zir/levels/8/mask1.zir", "mask 1 not made", nullptr},
        {9, "zir/levels/9/train.zir", "train not made",
         [](BandScene* l) { return static_cast<Node*>(static_cast<BandSceneRoom1*>(l)->getTrain()); }},
        {10, "zir/levels/10/gift.zir", "present not made",
         [](BandScene* l) { return static_cast<Node*>(static_cast<BandSceneRoom2*>(l)->getPresent()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeOverlay(c.file, "not an animation");
        // Has to exist before the level is built, since the message is logged while the objects
        // are being made.
        LogCapture log;
        // The recording engine lasts for the whole test, so flushes of the earlier cases must go
        // before the count of one below can refer to this level.
        sound.flushes.clear();
        BandScene* level = showLevel(c.level, false);
        ASSERT_NE(level, nullptr) << "the level still plays";
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
        if (c.object) {
            EXPECT_EQ(c.object(level), nullptr);
        }
        EXPECT_FALSE(level->getBandMembers().empty());
        run(0.2f);
        ASSERT_EQ(sound.flushes.size(), 1u) << "the loops start";
        // Takes the broken file away and forgets its lookup, so that the next case starts from
        // good content with only its own file spoiled.
        std::filesystem::remove(overlay + c.file);
        FileUtils::getInstance()->purgeCachedEntries();
    }
    // Level 8 with two dancers: the window still opens and they dance.
    writeOverlay("zir/levels/8/mask1.zir", "not an animation");
    auto* kitchen = show<BandSceneKitchen2>(8, false);
    ASSERT_NE(kitchen, nullptr);
    ASSERT_EQ(kitchen->getMasks().size(), 2u);
    // Called directly and not through a tap, because the level has run a single frame and the zoom
    // has not finished moving things to their final place.
    kitchen->onWindowAreaTouch();
    for (ZIR::Player* dancer : kitchen->getMasks()) EXPECT_TRUE(dancer->isPlaying());
}

// ---- level 8: the kitchen -------------------------------------------------------------------------

TEST_F(LateBandLevels, KitchenObjectsSitWhereTheLevelPutsThem) {
    // No need to wait for the zoom: the positions checked here are relative to the content node.
    auto* level = show<BandSceneKitchen2>(8, false);
    ASSERT_NE(level, nullptr);
    Sprite* toast = level->getBackground("toast.png");
    ASSERT_NE(toast, nullptr);
    // Depths are given relative to this background picture. The curtain is two below it and the
    // dancers three below, which is what lets a closed curtain hide the masks.
    const int tz = toast->getLocalZOrder();
    ASSERT_TRUE(level->getMortar() && level->getToaster() && level->getBottle() && level->getMask() &&
                level->getWindowArea() && level->getCurtain());
    ASSERT_EQ(level->getMasks().size(), 3u);
    struct Placed {
        const char* name;
        Node* node;
        Vec2 offset;
        int z;
        int priority;  // 0: none of its own
    };
    const int curtainZ = tz - 2;
    const Placed placed[] = {
        {"mortar", level->getMortar(), {-400, -60}, tz - 1, 1},
        {"toaster", level->getToaster(), {425, -60}, tz - 1, -2},
        {"bottle", level->getBottle(), {350, 60}, tz - 2, 1},
        {"mask", level->getMask(), {184, 277}, -91, 1},
        {"window area", level->getWindowArea(), {-200, 220}, 1, 1},
        {"curtain", level->getCurtain(), {-186, 353}, curtainZ, 0},
        {"mask 0", level->getMasks()[0], {-300, 75}, curtainZ - 1, 0},
        {"mask 1", level->getMasks()[1], {-190, 75}, curtainZ - 1, 0},
        {"mask 2", level->getMasks()[2], {-80, 75}, curtainZ - 1, 0},
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.node->getParent(), level->getContentNode());
        // For example the mortar belongs at (683, 384) + (-400, -60) = (283, 324), and the dancers
        // stand 110 points apart.
        EXPECT_EQ(p.node->getPosition(), VisibleRect::center() + p.offset);
        EXPECT_EQ(p.node->getLocalZOrder(), p.z);
        // The three touchable classes have separate getters, so the node is tried as each of them.
        // A plain sprite or player matches none and keeps 0.
        int priority = 0;
        if (auto* effect = dynamic_cast<TouchableEffect*>(p.node)) priority = effect->getTouchPriority();
        if (auto* sprite = dynamic_cast<YATouchableSprite*>(p.node)) priority = sprite->getTouchPriority();
        if (auto* area = dynamic_cast<TouchableArea*>(p.node)) priority = area->getTouchPriority();
        EXPECT_EQ(priority, p.priority);
    }
    for (ZIR::Player* dancer : level->getMasks()) {
        // Anchored at the middle of the bottom edge, so the y of 75 in the table is where the
        // dancers' lower edge is, not their middle.
        EXPECT_EQ(dancer->getAnchorPoint(), Vec2(0.5f, 0.0f));
        EXPECT_TRUE(dancer->getRepeat());
        EXPECT_FALSE(dancer->isPlaying());
    }
    EXPECT_EQ(level->getWindowArea()->getContentSize(), Size(330, 320));
    EXPECT_TRUE(level->getWindowArea()->swallows);
    // The mortar's and the bottle's loops follow the members'.
    const std::vector<Timestretchable*>& loops = level->getLoopOwners();
    const size_t m = level->getBandMembers().size();
    ASSERT_EQ(loops.size(), m + 2);
    EXPECT_EQ(loops[m], static_cast<Timestretchable*>(level->getMortar()));
    EXPECT_EQ(loops[m + 1], static_cast<Timestretchable*>(level->getBottle()));
    EXPECT_EQ(level->getMortar()->getAudioFile(), "sounds/levels/8/effects/mortar.mp3");
    EXPECT_EQ(level->getBottle()->getAudioFile(), "sounds/levels/8/effects/bottle.mp3");
}

TEST_F(LateBandLevelsOnScreen, TheWindowMakesTheMasksDanceWithTheirSynchronisedLoop) {
    auto* level = show<BandSceneKitchen2>(8);
    ASSERT_NE(level, nullptr);
    const int loop = level->getMasksSoundId();
    ASSERT_GT(loop, 0);
    EXPECT_EQ(sound.sounds[loop].file, "sounds/levels/8/effects/masks.mp3");
    EXPECT_TRUE(sound.sounds[loop].sync && sound.sounds[loop].loop);
    // The loop is queued silent together with the band. Opening the window then only raises its
    // volume, and the masks' music comes in already in time.
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    // One group with the backing track and every other loop.
    ASSERT_EQ(sound.flushes.size(), 1u);
    const std::vector<int>& group = sound.flushes[0];
    EXPECT_NE(std::find(group.begin(), group.end(), loop), group.end());
    EXPECT_NE(std::find(group.begin(), group.end(), level->getBackingTrackId()), group.end());
    EXPECT_NE(std::find(level->getExtraEffectIds().begin(), level->getExtraEffectIds().end(), loop),
              level->getExtraEffectIds().end());

    // On the screen: the curtain covers the window; open, the sky and the masks show through.
    const Rect glass(340, 470, 290, 270);
    // A closed curtain must fill at least nine tenths of the glass with this red; with the window
    // open less than a twentieth may remain, which leaves room for red parts of the masks.
    auto curtainRed = [](const Color4B& c) { return c.r > 140 && c.g < 80 && c.b < 90; };
    auto sky = [](const Color4B& c) { return c.b > 240 && c.r < 220 && c.g > 180; };
    // Matches three face colours, a yellow, a light blue and a green. A pixel such as (90, 200,
    // 250) also passes as sky, so the two counts may overlap and need not add up to the number of
    // samples.
    auto maskFace = [](const Color4B& c) {
        return (c.r > 230 && c.g > 190 && c.b < 70) || (c.r < 100 && c.g > 150 && c.b > 220) ||
               (c.r > 100 && c.r < 140 && c.g > 190 && c.b < 90);
    };
    // A test that accepts everything gives the number of sampled points: for 290 x 270 pixels that
    // is 73 columns by 68 rows, or 4964. The limits below are fractions of it, so the curtain
    // needs more than 4467 and the sky more than 2482.
    const int samples = countPixels(glass, [](const Color4B&) { return true; });
    EXPECT_GT(countPixels(glass, curtainRed), samples * 9 / 10);
    EXPECT_EQ(countPixels(glass, maskFace), 0);

    const Vec2 window = centreOf(level->getWindowArea());
    tap(window);
    EXPECT_TRUE(level->isWindowOpen());
    EXPECT_FALSE(level->getCurtain()->isVisible());
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 1.0f);
    EXPECT_EQ(eggs(), 1);
    for (ZIR::Player* dancer : level->getMasks()) EXPECT_TRUE(dancer->isPlaying());
    // 22 frames plus the one from the tap make 23, more than the 16 of the animation, so a dancer
    // that did not repeat would have stopped by now.
    run(0.9f);  // past the end of their 16 frames: they repeat
    for (ZIR::Player* dancer : level->getMasks()) EXPECT_TRUE(dancer->isPlaying());
    EXPECT_LT(countPixels(glass, curtainRed), samples / 20) << "only a mask's red feathers";
    EXPECT_GT(countPixels(glass, sky), samples / 2);
    EXPECT_GT(countPixels(glass, maskFace), samples / 20);

    tap(window);
    EXPECT_FALSE(level->isWindowOpen());
    EXPECT_TRUE(level->getCurtain()->isVisible());
    // Closing mutes the loop and leaves it running. Stopping it would lose its place against the
    // backing track, and the next opening could not bring it back in time.
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    ZIR::Player* middle = level->getMasks()[1];
    // Read after the tap's own frame, so the dancers have to be paused already for the value to
    // hold over the next 0.3 s.
    const int still = middle->getCurrentFrame();
    for (ZIR::Player* dancer : level->getMasks()) EXPECT_FALSE(dancer->isPlaying());
    run(0.3f);
    EXPECT_EQ(middle->getCurrentFrame(), still) << "paused where they were";
    EXPECT_EQ(eggs(), 1) << "the window counts once";

    tap(window);
    EXPECT_TRUE(middle->isPlaying());
    // The whole history of volume changes: open, close, open. The silent start was an argument of
    // the play call and is not in the list.
    EXPECT_EQ(sound.sounds[loop].volumes, (std::vector<float>{1.0f, 0.0f, 1.0f}));

    // Leaving the level stops the masks' loop.
    driver->runScene(Scene::create());
    driver->step(1, kDt);
    EXPECT_TRUE(sound.sounds[loop].stopped);
}

// A sound back-end that cannot queue the masks' loop (the sound library answers -1) and keeps the
// ids of every volume call.
class NoMasksSound : public bandtest::RecordingSound {
  public:
    int playEffectSync(const char* file, bool loop, float volume) override {
        // Only the masks' loop fails. Other files go to the base class and get real ids, so the
        // rest of the level sounds as usual.
        if (std::string(file).find("masks.mp3") != std::string::npos) return -1;
        return RecordingSound::playEffectSync(file, loop, volume);
    }
    // Notes the id before passing the call on, so even a call for an id that belongs to no sound
    // leaves a trace.
    void setEffectVolume(int id, float volume) override {
        volumeIds.push_back(id);
        RecordingSound::setEffectVolume(id, volume);
    }
    std::vector<int> volumeIds;
};

class LateBandLevelsWithoutMasksLoop : public LateBandLevels {
  protected:
    // Chooses the failing engine for SetUp() to install; the base fixture's `sound` stays unused
    // and records nothing here.
    bandtest::RecordingSound* soundEngine() override { return &noMasks; }
    NoMasksSound noMasks;
};

TEST_F(LateBandLevelsWithoutMasksLoop, AMasksLoopThatCannotStartIsNeverAddressed) {
    auto* level = show<BandSceneKitchen2>(8, false);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getMasksSoundId(), -1);
    // The -1 must not be kept with the ids the level looks after, or later calls for the whole
    // list would include it.
    for (int id : level->getExtraEffectIds()) EXPECT_GE(id, 0);
    // Volume calls made while the level was being built do not count; only the two window touches
    // are watched.
    noMasks.volumeIds.clear();
    level->onWindowAreaTouch();
    level->onWindowAreaTouch();
    // The front() in the message is evaluated only when the expectation fails, and then the list
    // is not empty.
    EXPECT_TRUE(noMasks.volumeIds.empty()) << "id " << noMasks.volumeIds.front();
    EXPECT_TRUE(level->getCurtain()->isVisible());
}

TEST_F(LateBandLevels, TheToasterAnswersOnItsLowerHalfAndEndsVazurasCall) {
    auto* level = show<BandSceneKitchen2>(8);
    ASSERT_NE(level, nullptr);
    TouchableEffect* toaster = level->getToaster();
    // A precondition: without Vazura's call running, the later check that the toaster ended it
    // would pass for no reason.
    ASSERT_TRUE(level->hasVazuraAction());
    const Vec2 c = toaster->getPosition();
    // A quarter of the height up or down from the position lands in the middle of the upper or
    // lower half.
    const float h = toaster->getContentSize().height;
    tap(c + Vec2(0, h / 4));  // upper half
    EXPECT_FALSE(toaster->isCounted());
    EXPECT_TRUE(level->hasVazuraAction());
    tap(c - Vec2(0, h / 4));  // lower half
    EXPECT_TRUE(toaster->isCounted());
    EXPECT_FALSE(level->hasVazuraAction());
    EXPECT_TRUE(sound.sounds[level->getVazuraSoundId()].stopped);
    EXPECT_TRUE(toaster->isPlaying());
    ASSERT_EQ(sound.idsWith("effects/toaster.mp3").size(), 1u);
    // The touch has to be swallowed by the running animation: the count of toaster sounds stays at
    // one.
    tap(c - Vec2(0, h / 4));  // locked while Vazura pops out
    EXPECT_EQ(sound.idsWith("effects/toaster.mp3").size(), 1u);
    run(1.1f);
    EXPECT_FALSE(toaster->isPlaying());
    // This number is one more than the frame index, so 1 means that frame 0 was drawn last.
    EXPECT_EQ(toaster->getCore()->getRealLastRenderedFrame(), 1u) << "frame 0 again: back in the toaster";
}

// ---- level 9: the room at night -------------------------------------------------------------------

TEST_F(LateBandLevels, RoomObjectsAreMadeOnEntryAndMrsMoonSingsInTheBandsGroup) {
    // Built by hand and not through showLevel(), because the level has to be looked at before it
    // runs; showLevel() would already have entered it.
    Scene* scene = BandScene::scene(9);
    ASSERT_NE(scene, nullptr);
    auto* level = dynamic_cast<BandSceneRoom1*>(scene->getChildByName("bandLayer"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getMoon(), nullptr) << "nothing before entry";
    EXPECT_TRUE(level->getGlobePictures().empty());
    driver->runScene(scene);
    driver->step(1, kDt);
    ASSERT_NE(level->getMoon(), nullptr);
    ASSERT_EQ(level->getStars().size(), 3u);
    ASSERT_EQ(level->getGlobePictures().size(), 7u);
    EXPECT_EQ(level->getGlobePictures()[6], static_cast<Node*>(level->getVazuraGlobe()));
    EXPECT_EQ(level->getCurrentGlobePicture(), level->getGlobePictures()[0]);
    // Just the first picture is opaque. The other six exist from the start with opacity 0, and a
    // touch changes opacities instead of making nodes.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(level->getGlobePictures()[i]->getOpacity(), i == 0 ? 255 : 0) << i;
    const float rotations[] = {20, 10, -10};
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(level->getStars()[i]->getRotation(), rotations[i]);
    EXPECT_EQ(level->getDrawer()->getTouchPriority(), 8);
    EXPECT_EQ(level->getTrain()->getTouchPriority(), 9);
    EXPECT_EQ(level->getGlobeArea()->getTouchPriority(), 5);
    EXPECT_EQ(level->getLampArea()->getTouchPriority(), 5);
    EXPECT_EQ(level->getLampLight()->getLocalZOrder(), 11);

    // Time for the loops to be flushed; the flush count and the ids are meaningless before that.
    run(0.2f);
    ASSERT_EQ(sound.flushes.size(), 1u);
    const int loop = level->getMoon()->getLoopId();
    ASSERT_GT(loop, 0);
    EXPECT_EQ(sound.sounds[loop].file, "sounds/levels/9/effects/moon.mp3");
    const std::vector<int>& group = sound.flushes[0];
    EXPECT_NE(std::find(group.begin(), group.end(), loop), group.end()) << "in the band's group";
    EXPECT_EQ(group.size(), level->getBandMembers().size() + 2);  // the backing track and the moon

    // She wakes (frames 0 to 6), then sings audibly; a touch puts her to sleep.
    run(2.5f);
    // Needs the settling time above, since the point is taken from where the moon is on screen
    // after the zoom.
    tap(centreOf(level->getMoon()));
    EXPECT_EQ(level->getMoon()->getState(), LoopingEffect::Starting);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
    // 14 frames and the tap's own one are enough to pass the seven waking frames and go over to
    // Looping, where the volume is raised.
    run(0.6f);
    EXPECT_EQ(level->getMoon()->getState(), LoopingEffect::Looping);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.75f);
    tap(centreOf(level->getMoon()));
    EXPECT_EQ(level->getMoon()->getCurrentFrame(), 29);
    EXPECT_FLOAT_EQ(sound.sounds[loop].volume, 0.0f);
}

TEST_F(LateBandLevels, TheGlobeNeverShowsTheSamePictureTwiceInARow) {
    auto* level = show<BandSceneRoom1>(9);
    ASSERT_NE(level, nullptr);
    const std::vector<Node*>& pictures = level->getGlobePictures();
    ASSERT_EQ(pictures.size(), 7u);
    const Vec2 globe = centreOf(level->getGlobeArea());
    std::set<Node*> seen;
    int vazuraChoices = 0;
    // 24 touches with the fixed seed are enough for all seven pictures to come up and for Vazura
    // to be chosen at least twice; another seed or another order of random draws could change
    // that.
    for (int i = 0; i < 24; ++i) {
        Node* before = level->getCurrentGlobePicture();
        tap(globe);
        Node* now = level->getCurrentGlobePicture();
        ASSERT_NE(now, before) << "touch " << i;
        seen.insert(now);
        // Vazura's globe is the one animated picture. Choosing it must start the animation and end
        // her call, and the call must still be over at later choices.
        if (now == level->getVazuraGlobe()) {
            ++vazuraChoices;
            EXPECT_TRUE(level->getVazuraGlobe()->isPlaying());
            EXPECT_FALSE(level->hasVazuraAction());
        }
        // Eight frames after the tap's own one, or 0.375 s, by which time the change of pictures
        // has to be complete.
        run(0.35f);
        // One picture shows, full size; the others are gone.
        for (Node* p : pictures) EXPECT_EQ(p->getOpacity(), p == now ? 255 : 0) << "touch " << i;
        EXPECT_FLOAT_EQ(now->getScaleX(), 1.0f);
        EXPECT_FLOAT_EQ(now->getScaleY(), 1.0f);
    }
    EXPECT_EQ(seen.size(), pictures.size()) << "every picture comes up";
    // At least two, otherwise "every time" would be tested on her first appearance only.
    ASSERT_GE(vazuraChoices, 2);
    run(0.8f);  // the last laugh comes 0.75 s after its globe
    // One sound for each of the 24 touches, whichever picture it brought.
    EXPECT_EQ(sound.idsWith("L09_06a.mp3").size(), 24u);
    EXPECT_EQ(int(sound.idsWith("L09_06b.mp3").size()), vazuraChoices) << "Vazura laughs every time";
    EXPECT_TRUE(level->getGlobeArea()->isCounted());
}

// The second touch falls while one picture is fading out and another fading in. Both changes have
// to be resolved in favour of the newest choice, or two pictures, or none, would be left visible.
TEST_F(LateBandLevels, TwoQuickGlobeTouchesLeaveOnePictureShowing) {
    auto* level = show<BandSceneRoom1>(9);
    ASSERT_NE(level, nullptr);
    // Repeated because the choice is random. Only the current picture is excluded, so the second
    // touch may go back to the one that has just begun to fade out, which must then be brought
    // back to full opacity.
    for (int round = 0; round < 5; ++round) {
        level->onGlobusAreaTouch();
        driver->step(1, 1.0f / 120.0f);  // the first picture is still fading in
        level->onGlobusAreaTouch();
        driver->step(12, 1.0f / 120.0f);
        run(0.4f);
        int showing = 0;
        for (Node* p : level->getGlobePictures()) showing += p->getOpacity() > 0 ? 1 : 0;
        EXPECT_EQ(showing, 1) << "round " << round;
        EXPECT_EQ(level->getCurrentGlobePicture()->getOpacity(), 255);
    }
}

TEST_F(LateBandLevels, AGlobeWithOnePictureLeftDoesNotHang) {
    // Spoils five pictures, and the next line the animated one, so of the seven a single picture
    // is left.
    for (int i = 1; i < 6; ++i) writeOverlay("levels/9/" + std::to_string(i) + ".png", "not a picture");
    writeOverlay("zir/levels/9/globus-vazura.zir", "not an animation");
    auto* level = show<BandSceneRoom1>(9, false);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->getGlobePictures().size(), 1u);
    Node* only = level->getCurrentGlobePicture();
    // There is no different picture to choose, so a search that insists on one would not end. The
    // current picture has to stay, fully visible, and the touch still makes its sound.
    level->onGlobusAreaTouch();
    EXPECT_EQ(level->getCurrentGlobePicture(), only);
    EXPECT_EQ(only->getOpacity(), 255);
    EXPECT_EQ(sound.idsWith("L09_06a.mp3").size(), 1u);
}

TEST_F(LateBandLevels, TheLampFlickersOnAndGoesOff) {
    auto* level = show<BandSceneRoom1>(9);
    ASSERT_NE(level, nullptr);
    Sprite* light = level->getLampLight();
    // Seeds that make the lamp flicker 0 and 3 times (the touch draws one number).
    for (long flickers : {0L, 3L}) {
        SCOPED_TRACE(flickers);
        // Looks for the smallest seed whose first draw, taken modulo 4, gives the wanted number of
        // flickers. This copies the lamp's own way of drawing, and the two have to change
        // together.
        long seed = 1;
        for (;; ++seed) {
            srand48(seed);
            if (lrand48() % 4 == flickers) break;
        }
        // The search has used up the first draw, so the seed is set again. Nothing else may draw a
        // random number between here and the touch, or the lamp would get a different one.
        srand48(seed);
        ASSERT_EQ(light->getOpacity(), 0);
        // The sound record covers both rounds, so the click is counted from this point and not
        // from zero.
        const size_t clicks = sound.idsWith("L09_03.mp3").size();
        tap(centreOf(level->getLampArea()));
        EXPECT_EQ(sound.idsWith("L09_03.mp3").size(), clicks + 1);
        // Count how often the light comes on until it stays on.
        int lightings = 0;
        // The tap has already run a frame and the light may be on by now; that first lighting
        // would be missed if only changes inside the loop were counted.
        bool lit = light->getOpacity() > 0;
        lightings += lit ? 1 : 0;
        // 70 steps of 1/120 s cover about 0.58 s. The short step is needed to see the brief dark
        // gaps between flashes, which frames of 1/24 s could jump over.
        for (int f = 0; f < 70; ++f) {
            driver->step(1, 1.0f / 120.0f);
            const bool now = light->getOpacity() > 0;
            if (now && !lit) ++lightings;
            lit = now;
        }
        // Each flicker goes dark again and the last lighting stays: 0 flickers give one lighting,
        // 3 give four.
        EXPECT_EQ(lightings, flickers + 1);
        run(0.3f);
        EXPECT_EQ(light->getOpacity(), 255) << "it stays on";
        // This also puts the light back to opacity 0, which the next round asserts at its start.
        tap(centreOf(level->getLampArea()));
        run(0.1f);
        EXPECT_EQ(light->getOpacity(), 0) << "a touch puts it out";
    }
}

TEST_F(LateBandLevels, ATouchDuringTheFlickerPutsTheLampOut) {
    auto* level = show<BandSceneRoom1>(9);
    ASSERT_NE(level, nullptr);
    long seed = 1;
    // Three flickers, the most that modulo 4 allows, leave the longest sequence for the second
    // touch to interrupt.
    for (;; ++seed) {
        srand48(seed);
        if (lrand48() % 4 == 3) break;
    }
    srand48(seed);
    level->onLampAreaTouch();
    driver->step(1, 1.0f / 60.0f);  // the first flash is coming on
    // Makes sure that the second touch really falls into the flicker and not before it.
    ASSERT_GT(level->getLampLight()->getOpacity(), 0);
    level->onLampAreaTouch();
    // Longer than the whole flicker, so a flash still waiting in the sequence would have come on
    // and stayed on.
    run(1.0f);
    EXPECT_EQ(level->getLampLight()->getOpacity(), 0);
}

// ---- level 10: the party room ---------------------------------------------------------------------

TEST_F(LateBandLevels, PartyObjectsSitWhereTheLevelPutsThem) {
    auto* level = show<BandSceneRoom2>(10, false);
    ASSERT_NE(level, nullptr);
    Sprite* blocks = level->getBackground("kostky.png");
    ASSERT_NE(blocks, nullptr);
    const int kz = blocks->getLocalZOrder();
    // One below the blocks, so the members are drawn behind them, while the fairy lights at kz + 1
    // are in front.
    for (BandBug* member : level->getBandMembers())
        EXPECT_EQ(member->getLocalZOrder(), kz - 1) << member->getName();
    ASSERT_TRUE(level->getCar() && level->getPresent() && level->getDrawer() && level->getTeddyBear() &&
                level->getDiscoArea() && level->getFirefly1() && level->getFirefly2());
    ASSERT_EQ(level->getLights().size(), 4u);
    ASSERT_EQ(level->getDiscoDots().size(), 4u);
    ASSERT_EQ(level->getSpotlights().size(), 2u);
    const Vec2 c = VisibleRect::center();
    EXPECT_EQ(level->getDiscoArea()->getPosition(), VisibleRect::top());
    EXPECT_EQ(level->getDiscoArea()->getLocalZOrder(), 1000);
    EXPECT_EQ(level->getDiscoArea()->getTouchPriority(), -99);
    const Vec2 lights[] = {{-251, -153}, {-85, -148}, {145, -155}, {332, -145}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(level->getLights()[i]->getPosition(), c + lights[i]);
        EXPECT_EQ(level->getLights()[i]->getLocalZOrder(), kz + 1);
        EXPECT_EQ(level->getLights()[i]->getOpacity(), 0);
    }
    // 384 + 600 = 984 is above the 768 points of the screen, so the fireflies wait out of sight.
    // The disco brings them 300 lower, to 684, where they show.
    EXPECT_EQ(level->getFirefly1()->getPosition(), c + Vec2(-400, 600));
    EXPECT_EQ(level->getFirefly2()->getPosition(), c + Vec2(440, 570));
    EXPECT_TRUE(level->getFirefly2()->isFlippedX());
    for (TouchableEffect* firefly : {level->getFirefly1(), level->getFirefly2()}) {
        EXPECT_EQ(firefly->getAnimSetName(), "fly");
        EXPECT_TRUE(firefly->isPlaying());
    }
    // Compared without adding the centre, unlike the lights and fireflies above.
    EXPECT_EQ(level->getSpotlights()[0]->getPosition(), Vec2(250, -180));
    EXPECT_EQ(level->getSpotlights()[1]->getPosition(), Vec2(-158, -130));
    EXPECT_TRUE(level->getDrawer()->getEndOnFirstFrame());
    EXPECT_FALSE(level->getDrawer()->getEndOnFirstFrameEnabled()) << "the stored flag only";
    const std::vector<Timestretchable*>& loops = level->getLoopOwners();
    ASSERT_EQ(loops.size(), level->getBandMembers().size() + 1);
    EXPECT_EQ(loops.back(), static_cast<Timestretchable*>(level->getTeddyBear()));
}

TEST_F(LateBandLevels, ThePresentsThreeSurprisesNeverRepeat) {
    auto* level = show<BandSceneRoom2>(10);
    ASSERT_NE(level, nullptr);
    TouchableEffect* present = level->getPresent();
    const Vec2 at = present->getPosition();
    const Size size = present->getContentSize();
    // Both touch heights are world y values counted from 0 and leave out the present's own y. 0.2
    // of its height is inside the part that answers, 0.6 is above it.
    const Vec2 inside(at.x + 0.1f * size.width, 0.2f * size.height);
    // Above the answering part of the box, nothing happens.
    tap(Vec2(at.x, 0.6f * size.height));
    EXPECT_FALSE(present->isCounted());

    // Starting at 0 makes the first comparison in the loop refuse 0 as well, in line with the rule
    // that Vazura does not come first.
    int previous = 0;
    std::set<int> shown;
    bool vazuraSeen = false;
    for (int i = 0; i < 8; ++i) {
        // Noted before the touch, so that a surprise without her can be shown to leave her call as
        // it was.
        const bool calling = level->hasVazuraAction();
        tap(inside);
        const int k = level->getPresentChoice();
        ASSERT_NE(k, previous) << "touch " << i;
        if (i == 0) {
            EXPECT_NE(k, 0) << "Vazura cannot come out first";
        }
        EXPECT_EQ(present->getAnimSetName(), std::to_string(k));
        EXPECT_TRUE(present->isPlaying());
        if (k == 0) {
            vazuraSeen = true;
            EXPECT_FALSE(level->hasVazuraAction());
        } else if (!vazuraSeen) {
            EXPECT_EQ(level->hasVazuraAction(), calling);
        }
        // Locked while the surprise plays.
        const size_t rustles = sound.idsWith("L10_04.mp3").size();
        // Must change neither the choice nor the number of rustles, which shows that the lock
        // stops the touch before a new surprise is drawn.
        tap(inside);
        EXPECT_EQ(level->getPresentChoice(), k);
        EXPECT_EQ(sound.idsWith("L10_04.mp3").size(), rustles);
        // Long enough for the surprise to finish and release the lock; otherwise the next turn's
        // touch would be ignored and the choice would look repeated.
        run(0.8f);
        EXPECT_FALSE(present->isPlaying());
        EXPECT_EQ(present->getCore()->getRealLastRenderedFrame(), 1u) << "frame 0 again: closed";
        shown.insert(k);
        previous = k;
    }
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_TRUE(vazuraSeen);
}

TEST_F(LateBandLevels, TheVoiceMemberSwitchesTheFairyLights) {
    auto* level = show<BandSceneRoom2>(10);
    ASSERT_NE(level, nullptr);
    BandBug* voice = nullptr;
    BandBug* other = nullptr;
    // The conditional picks which of the two pointers is assigned, so `other` ends up as the last
    // member that is not the voice.
    for (BandBug* member : level->getBandMembers()) (member->getName() == "voice" ? voice : other) = member;
    ASSERT_TRUE(voice && other);
    const std::vector<Sprite*>& lights = level->getLights();

    tap(centreOf(other));
    EXPECT_FALSE(level->areLightsOn()) << "only the singer switches them";

    tap(centreOf(voice));
    EXPECT_EQ(voice->getState(), BandBug::Starting) << "the member's own touch runs too";
    EXPECT_TRUE(level->areLightsOn());
    // The starting values are the opposite extremes, so the first sample replaces them and a light
    // that does not blink fails one of the two checks.
    std::vector<int> brightest(lights.size(), 0);
    std::vector<int> darkest(lights.size(), 255);
    for (int f = 0; f < 60; ++f) {
        driver->step(1, kDt);
        for (size_t i = 0; i < lights.size(); ++i) {
            brightest[i] = std::max(brightest[i], int(lights[i]->getOpacity()));
            darkest[i] = std::min(darkest[i], int(lights[i]->getOpacity()));
        }
    }
    for (size_t i = 0; i < lights.size(); ++i) {
        // Above 200 and not exactly 255, because the opacity is sampled once a frame and the peak
        // can fall between two samples.
        EXPECT_GT(brightest[i], 200) << "light " << i << " blinks on";
        EXPECT_EQ(darkest[i], 0) << "light " << i << " blinks off";
    }

    tap(centreOf(voice));
    EXPECT_EQ(voice->getState(), BandBug::Ending);
    EXPECT_FALSE(level->areLightsOn());
    // Checked on every frame and not just at the end: a blink left running would be dark at some
    // moments and could pass a single look.
    for (int f = 0; f < 40; ++f) {
        driver->step(1, kDt);
        for (Sprite* light : lights) ASSERT_EQ(light->getOpacity(), 0) << "frame " << f;
    }
}

TEST_F(LateBandLevels, TheDiscoBallBringsTheFirefliesDownAndSendsThemBack) {
    auto* level = show<BandSceneRoom2>(10);
    ASSERT_NE(level, nullptr);
    TouchableEffect* f1 = level->getFirefly1();
    TouchableEffect* f2 = level->getFirefly2();
    // Copies, because the fireflies are about to move and their return is measured against these
    // points.
    const Vec2 home1 = f1->getPosition(), home2 = f2->getPosition();
    // The area's position is on the top edge of the screen, so the touch goes 60 points below it,
    // to (683, 708).
    const Vec2 ball = level->getDiscoArea()->getPosition() + Vec2(0, -60);
    const std::vector<Sprite*> spotlights = level->getSpotlights();
    ASSERT_EQ(spotlights.size(), 2u);

    tap(ball);
    EXPECT_TRUE(level->isDiscoOn());
    // The action is the fireflies' flight. While it runs, touches on the ball are ignored, which
    // the second tap relies on.
    EXPECT_TRUE(level->hasDiscoAction());
    EXPECT_EQ(sound.idsWith("L10_06.mp3").size(), 1u);
    run(0.3f);
    tap(ball);  // firefly 2 is still on its way: ignored
    EXPECT_TRUE(level->isDiscoOn());
    EXPECT_EQ(sound.idsWith("L10_06.mp3").size(), 1u);
    run(0.3f);  // 0.625 s: both down, the spotlights still dark
    EXPECT_FALSE(level->hasDiscoAction());
    // Across, the flight ends 110 to the right for the first and 140 to the left for the second.
    // The height gets a wider tolerance because the bobbing may already have moved them a few
    // points.
    EXPECT_NEAR(f1->getPositionX(), home1.x + 110, 2.0f);
    EXPECT_NEAR(f1->getPositionY(), home1.y - 300, 6.0f);
    EXPECT_NEAR(f2->getPositionX(), home2.x - 140, 2.0f);
    EXPECT_NEAR(f2->getPositionY(), home2.y - 300, 6.0f);
    for (Sprite* s : spotlights) EXPECT_EQ(s->getOpacity(), 0) << "not yet";
    run(0.35f);
    for (Sprite* s : spotlights) EXPECT_EQ(s->getOpacity(), 250);
    // The fireflies bob; the dots blink.
    std::vector<int> brightest(level->getDiscoDots().size(), 0);
    // Both limits start at the present height, so their difference is the range of the bobbing
    // alone and not of the flight down.
    float lowest = f1->getPositionY(), highest = lowest;
    for (int f = 0; f < 45; ++f) {
        driver->step(1, kDt);
        lowest = std::min(lowest, f1->getPositionY());
        highest = std::max(highest, f1->getPositionY());
        for (size_t i = 0; i < brightest.size(); ++i)
            brightest[i] = std::max(brightest[i], int(level->getDiscoDots()[i]->getOpacity()));
    }
    EXPECT_GT(highest - lowest, 3.0f);
    for (int b : brightest) EXPECT_GT(b, 200);

    tap(ball);
    EXPECT_FALSE(level->isDiscoOn());
    // Time for the flight home. After it the spotlights and dots must be dark and the action gone,
    // so that the ball would answer again.
    run(0.7f);
    EXPECT_FALSE(level->hasDiscoAction());
    for (Sprite* s : spotlights) EXPECT_EQ(s->getOpacity(), 0);
    for (Sprite* dot : level->getDiscoDots()) EXPECT_EQ(dot->getOpacity(), 0);
    EXPECT_NEAR(f1->getPositionX(), home1.x, 2.0f);
    EXPECT_NEAR(f1->getPositionY(), home1.y, 6.0f);
    EXPECT_NEAR(f2->getPositionX(), home2.x, 2.0f);
    EXPECT_NEAR(f2->getPositionY(), home2.y, 6.0f);
    EXPECT_EQ(eggs(), 1) << "the area counts once";
}

// The fireflies arrive before the spotlights light, so for a moment the ball can be touched while
// the lighting is still pending. Switching off in that gap has to cancel it.
TEST_F(LateBandLevels, TheDiscoGoingOffBeforeTheSpotlightsLightKeepsThemDark) {
    auto* level = show<BandSceneRoom2>(10);
    ASSERT_NE(level, nullptr);
    level->onDiscoBallAreaTouch();
    // 0.64 s rounds to 15 frames, or 0.625 s, which falls short of the 0.7 s; one or two frames
    // more could miss the gap.
    run(0.64f);  // firefly 2 has arrived; the spotlights wait until 0.7 s
    // If the flight were still going on, the next touch would be ignored and the disco would stay
    // on.
    ASSERT_FALSE(level->hasDiscoAction());
    level->onDiscoBallAreaTouch();
    // Goes well past the moment at which the spotlights would have lit, so a delayed step that
    // survived the second touch would show here.
    run(1.0f);
    for (Sprite* s : level->getSpotlights()) EXPECT_EQ(s->getOpacity(), 0);
}

}  // namespace
