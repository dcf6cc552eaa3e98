// The loading cover, the covered scene change, the splash's choices and the sound fade.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Debugger.h"
#include "FMODEngine.h"
#include "Shared.h"
#include "SimpleEngine.h"
#include "SoundsController.h"
#include "band/AppCommon.h"
#include "band/EffectFade.h"
#include "band/MenuScene.h"
#include "band/SplashScene.h"
#include "band/TransitionLayer.h"
#include "engine/EventListenerTouch.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "fmod/Testing.h"
#include "runner/RunScene.h"
#include "support_band.h"

namespace {

using bandtest::ShellFixture;

// Finds the first cover among the scene's direct children. Null means there is no cover (or no
// scene), which is how the tests see that a cover has removed itself.
TransitionLayer* coverOf(engine::Scene* scene) {
    if (!scene) return nullptr;
    for (engine::Node* child : scene->getChildren())
        if (auto* layer = dynamic_cast<TransitionLayer*>(child)) return layer;
    return nullptr;
}

// The middle of the 1366 x 768 design area.
const engine::Vec2 kCentre(683, 384);

// ---- the cover --------------------------------------------------------------------------------

// Rendering installed, so the cover pictures load (skipped without an EGL display).
class GlFixture : public ShellFixture {
protected:
    engine::testing::TestDriver::Options options() override {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        return o;
    }
    // A failed base SetUp is ruled out before the driver is asked about rendering, because the
    // driver may then not be usable.
    void SetUp() override {
        ShellFixture::SetUp();
        if (!HasFatalFailure() && !driver->hasGL()) GTEST_SKIP() << "no EGL display";
    }
};

using ShellCover = GlFixture;

// Only the exact code "zh" selects the other picture; "zh_TW" gets the same one as English. The
// language is set before each layer is created.
TEST_F(ShellCover, PictureDependsOnTheLanguage) {
    const struct {
        const char* lang;
        engine::Size size;
    } cases[] = {{"en", bandtest::kCoverSize}, {"zh", bandtest::kCoverSizeZh}, {"zh_TW", bandtest::kCoverSize}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        vq::Shared::langString = c.lang;
        engine::Scene* scene = engine::Scene::create();
        show(scene);
        TransitionLayer* layer = TransitionLayer::create();
        scene->addChild(layer);
        ASSERT_NE(nullptr, layer->cover());
        EXPECT_EQ(c.size.width, layer->cover()->getContentSize().width);
        EXPECT_EQ(c.size.height, layer->cover()->getContentSize().height);
        EXPECT_EQ(0, layer->cover()->getOpacity()) << "hidden until a fade";
        EXPECT_EQ(kCentre, layer->cover()->getPosition());
        EXPECT_EQ(TransitionLayer::kZOrder, layer->getLocalZOrder());
    }
}

TEST_F(ShellCover, FadeInSwallowsEveryTouchWhileInTheScene) {
    int touches = 0;
    engine::Scene* scene = countingScene("old", &touches);
    show(scene);
    // Shows that the scene does count touches before the cover arrives, so that a count that stays
    // at 1 later means something.
    driver->tap(0, kCentre);
    ASSERT_EQ(1, touches);

    TransitionLayer* layer = TransitionLayer::create();
    scene->addChild(layer);
    layer->fadeIn();
    // Part way through the fade the opacity must lie between the ends; the wide bounds avoid
    // depending on the exact frame. After a further 0.2 s it must be full.
    run(0.1f);
    EXPECT_GT(layer->cover()->getOpacity(), 60);
    EXPECT_LT(layer->cover()->getOpacity(), 200);
    // The centre and two opposite corners: the whole design area is blocked, and already while the
    // cover is half transparent.
    for (const engine::Vec2& p : {kCentre, engine::Vec2(1, 1), engine::Vec2(1365, 767)}) driver->tap(0, p);
    run(0.2f);
    EXPECT_EQ(255, layer->cover()->getOpacity());
    driver->tap(1, kCentre);
    EXPECT_EQ(1, touches) << "the cover swallows";

    // Leaving the scene unregisters the listener: the scene takes touches again.
    layer->removeFromParent();
    driver->tap(0, kCentre);
    EXPECT_EQ(2, touches);
}

// fadeOut is called while the arriving scene is not running yet. The cover must show opaque from
// the scene's first frame, fade while it still swallows touches, and then take itself out of the
// scene so that touches get through.
TEST_F(ShellCover, FadeOutBeforeEntryStartsOpaqueThenRemovesItself) {
    int oldTouches = 0, newTouches = 0;
    show(countingScene("old", &oldTouches));
    // An arriving scene adds its cover before it runs.
    engine::Scene* arriving = countingScene("new", &newTouches);
    TransitionLayer* layer = TransitionLayer::create();
    arriving->addChild(layer);
    layer->fadeOut();
    driver->runScene(arriving);
    driver->step();
    ASSERT_EQ(arriving, driver->runningScene());
    ASSERT_EQ(layer, coverOf(arriving));
    ASSERT_NE(nullptr, layer->cover());
    // The bound is below 255 because the step just taken may already have advanced the fade a
    // little.
    EXPECT_GE(layer->cover()->getOpacity(), 230) << "opaque as the new scene appears";
    driver->tap(0, kCentre);
    EXPECT_EQ(0, newTouches) << "swallowed while the cover fades";
    run(0.1f);
    EXPECT_LT(layer->cover()->getOpacity(), 200);
    run(0.15f);
    EXPECT_EQ(nullptr, coverOf(arriving)) << "removed itself after the fade";
    driver->tap(0, kCentre);
    EXPECT_EQ(1, newTouches);
    EXPECT_EQ(0, oldTouches);
}

// Blocking touches and leaving after the fade must not depend on the picture. Without it cover()
// is null, yet the layer still swallows the tap during fadeIn and removes itself after fadeOut.
TEST_F(ShellCover, MissingPictureStillBlocksTouches) {
    // The picture has to go before the layer is created, since cover() is checked straight after.
    removeAsset("loading.png");
    int touches = 0;
    engine::Scene* scene = countingScene("old", &touches);
    show(scene);
    TransitionLayer* layer = TransitionLayer::create();
    scene->addChild(layer);
    EXPECT_EQ(nullptr, layer->cover());
    layer->fadeIn();
    driver->tap(0, kCentre);
    EXPECT_EQ(0, touches);
    layer->fadeOut();
    run(0.25f);
    EXPECT_EQ(nullptr, coverOf(scene));
    driver->tap(0, kCentre);
    EXPECT_EQ(1, touches);
}

// The colour of the frame's pixel at a design point (origin bottom left), through a screenshot.
engine::Color3B pixelAt(engine::testing::TestDriver& driver, const std::string& dir, const engine::Vec2& p) {
    const std::string path = dir + "/frame.png";
    if (!driver.screenshot(path)) {
        // gtest's fatal assertions cannot be used in a function that returns a value, so a failure
        // is recorded here and a default colour returned.
        ADD_FAILURE() << "no screenshot";
        return {};
    }
    engine::Image image;
    if (!image.initWithImageFile(path)) {
        ADD_FAILURE() << "screenshot does not load";
        return {};
    }
    const engine::Vec2 px = driver.designToHostPixel(p);
    // Pixels take four bytes with alpha and three without. The offset is (row * width + column) *
    // bytes: row 1, column 2 of an RGBA image 100 pixels wide starts at (100 + 2) * 4 = 408.
    const int bpp = image.hasAlpha() ? 4 : 3;
    const unsigned char* d =
        image.getData() + (static_cast<size_t>(px.y) * static_cast<size_t>(image.getWidth()) + static_cast<size_t>(px.x)) * bpp;
    return engine::Color3B(d[0], d[1], d[2]);
}

TEST_F(ShellCover, ArrivingSceneShowsTheCoverOnTopAtFirst) {
    show(engine::Scene::create());
    engine::Scene* arriving = engine::Scene::create();
    TransitionLayer* layer = TransitionLayer::create();
    arriving->addChild(layer);
    // Content added after the cover and above it in insertion order still draws beneath.
    arriving->addChild(engine::LayerColor::create(engine::Color4B(0, 0, 255, 255)), 10);
    layer->fadeOut();
    driver->runScene(arriving);
    driver->step();
    const engine::Color3B first = pixelAt(*driver, assetRoot, kCentre);
    // The cover's own colour, with tolerances: once the fade starts, the blue below mixes in,
    // lowering red and green and raising blue.
    EXPECT_NEAR(250, first.r, 20);
    EXPECT_NEAR(200, first.g, 20);
    EXPECT_NEAR(80, first.b, 30);
    run(0.3f);
    const engine::Color3B after = pixelAt(*driver, assetRoot, kCentre);
    // With the cover gone the blue layer must show unmixed, so this comparison is exact.
    EXPECT_EQ(engine::Color3B(0, 0, 255), after);
}

// ---- the covered scene change -------------------------------------------------------------------

using ShellReplace = GlFixture;

// Follows one covered change from start to end. replaceScene puts a cover on the old scene at
// once, calls the factory after a delay of about 0.4 s, and then switches. The arriving scene
// brings a cover of its own that fades out, so touches are blocked on both sides of the switch and
// neither scene counts one until the end.
TEST_F(ShellReplace, NewSceneIsBuiltAfterTheDelayUnderTheOpaqueCover) {
    int oldTouches = 0, newTouches = 0;
    engine::Scene* old = countingScene("old", &oldTouches);
    show(old);
    int made = 0;
    // Stays -1 if the factory finds no cover on the running scene, which cannot be mistaken for an
    // opacity.
    int coverOpacityWhenMade = -1;
    engine::Scene* arriving = nullptr;
    AppCommon::replaceScene([&]() -> engine::Scene* {
        ++made;
        // The old scene is still the running one while the factory works, so this reads the cover
        // over the old scene.
        if (TransitionLayer* cover = coverOf(driver->runningScene()))
            coverOpacityWhenMade = cover->cover()->getOpacity();
        arriving = countingScene("new", &newTouches);
        TransitionLayer* layer = TransitionLayer::create();
        arriving->addChild(layer);
        layer->fadeOut();
        return arriving;
    });
    ASSERT_NE(nullptr, coverOf(old));
    driver->tap(0, kCentre);
    EXPECT_EQ(0, oldTouches) << "touches during the change are swallowed";
    // At 60 frames a second, 23 steps are just short of the 0.4 s delay and two more pass it, so
    // the factory call is pinned to that gap.
    driver->step(23);  // 0.383 s
    EXPECT_EQ(0, made);
    EXPECT_EQ(old, driver->runningScene());
    driver->step(2);  // 0.417 s
    EXPECT_EQ(1, made);
    EXPECT_EQ(255, coverOpacityWhenMade);
    // The new scene takes over in the step after the factory returned it.
    driver->step();
    EXPECT_EQ(arriving, driver->runningScene());
    driver->tap(0, kCentre);
    EXPECT_EQ(0, newTouches);
    run(0.3f);
    EXPECT_EQ(1, made) << "the factory runs once";
    EXPECT_EQ(nullptr, coverOf(arriving));
    driver->tap(0, kCentre);
    EXPECT_EQ(1, newTouches);
    EXPECT_EQ(0, oldTouches);
}

// When no scene comes back, the change is called off: the old scene keeps running and its cover
// must go, or it would swallow touches for good. The tap at the end checks exactly that.
TEST_F(ShellReplace, FactoryWithoutASceneLeavesTheRunningSceneUsable) {
    int touches = 0;
    engine::Scene* old = countingScene("old", &touches);
    show(old);
    int calls = 0;
    AppCommon::replaceScene([&]() -> engine::Scene* {
        ++calls;
        return nullptr;
    });
    run(0.5f);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(old, driver->runningScene());
    EXPECT_EQ(nullptr, coverOf(old));
    driver->tap(0, kCentre);
    EXPECT_EQ(1, touches);
    // An empty factory is treated the same.
    AppCommon::replaceScene(AppCommon::SceneFactory());
    run(0.5f);
    EXPECT_EQ(nullptr, coverOf(old));
    EXPECT_EQ(old, driver->runningScene());
}

TEST_F(ShellReplace, RunLevelStopsItsSchedulesAtOnce) {
    engine::Scene* level = RunScene::scene(2, 1);
    ASSERT_NE(nullptr, level);
    show(level);
    auto* run = dynamic_cast<RunScene*>(level->getChildByName("runLayer"));
    ASSERT_NE(nullptr, run);
    driver->step(3);
    // The schedule must be active first; otherwise finding it gone after the call would prove
    // nothing.
    ASSERT_TRUE(run->isScheduled("updateParalax"));
    AppCommon::replaceScene([] { return engine::Scene::create(); });
    // Checked without a step in between, so the stop has to happen inside replaceScene itself and
    // not when the old scene is finally left.
    EXPECT_FALSE(run->isScheduled("updateParalax")) << "the run stops while the cover fades in";
}

// ---- the splash -------------------------------------------------------------------------------

using ShellSplash = ShellFixture;

// Returns the first direct child that the given test accepts, or null for a null scene or no
// match. The three functions below supply the tests by dynamic type.
engine::Node* childOfType(engine::Scene* scene, bool (*is)(engine::Node*)) {
    if (!scene) return nullptr;
    for (engine::Node* child : scene->getChildren())
        if (is(child)) return child;
    return nullptr;
}
bool isUpdater(engine::Node* n) { return dynamic_cast<UpdaterScene*>(n) != nullptr; }
bool isSplash(engine::Node* n) { return dynamic_cast<SplashScene*>(n) != nullptr; }
bool isMenu(engine::Node* n) { return dynamic_cast<MenuScene*>(n) != nullptr; }

// Opens the settings file again in a second object, so the answer comes from disk and not from the
// values the shared instance holds in memory. A missing key reads as true, so false proves that
// the flag was written.
bool firstTimeOnDisk() {
    engine::Settings reread(engine::Settings::getInstance()->getFilePath());
    return reread.getBoolForKey(SplashScene::kFirstTimeKey, true);
}

// The first launch leads to level 1, part 1, directly for "en" and "es_MX" and by way of the
// update layer for "zh". On both ways the first-time flag must be cleared and saved.
TEST_F(ShellSplash, WhiteForHalfASecondThenTheFirstLaunchScene) {
    const struct {
        const char* lang;
        bool runLevel;  // else the update layer
    } cases[] = {{"en", true}, {"es_MX", true}, {"zh", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // The round before has cleared the flag, so it is removed to make this a first launch
        // again.
        engine::Settings::getInstance()->deleteValueForKey(SplashScene::kFirstTimeKey);
        vq::Shared::langString = c.lang;
        engine::Scene* splash = SplashScene::scene();
        show(splash);
        auto* layer = static_cast<SplashScene*>(childOfType(splash, isSplash));
        ASSERT_NE(nullptr, layer);
        EXPECT_TRUE(layer->isFirstTime());
        EXPECT_EQ(engine::Color3B(255, 255, 255), layer->getColor());
        EXPECT_EQ(255, layer->getOpacity());
        // The two runs lie on either side of the half second: still the splash at 0.45 s, the next
        // scene at 0.55 s.
        run(0.45f);
        EXPECT_EQ(splash, driver->runningScene());
        run(0.1f);
        engine::Scene* next = driver->runningScene();
        ASSERT_NE(splash, next);
        if (c.runLevel) {
            auto* level = dynamic_cast<RunScene*>(next->getChildByName("runLayer"));
            ASSERT_NE(nullptr, level);
            EXPECT_EQ(1, level->getLevel());
            EXPECT_EQ(1, level->getPart());
        } else {
            EXPECT_NE(nullptr, childOfType(next, isUpdater));
            // The update layer goes on to run level 1 by itself.
            run(0.5f);
            EXPECT_NE(nullptr, driver->runningScene()->getChildByName("runLayer"));
        }
        EXPECT_FALSE(engine::Settings::getInstance()->getBoolForKey(SplashScene::kFirstTimeKey, true));
        EXPECT_FALSE(firstTimeOnDisk()) << "flushed";
    }
}

// With the flag already false the splash leads to the menu, with neither a run level nor the
// update layer, and the flag stays false.
TEST_F(ShellSplash, LaterLaunchGoesToTheMenu) {
    engine::Settings::getInstance()->setBoolForKey(SplashScene::kFirstTimeKey, false);
    engine::Scene* splash = SplashScene::scene();
    show(splash);
    auto* layer = static_cast<SplashScene*>(childOfType(splash, isSplash));
    ASSERT_NE(nullptr, layer);
    EXPECT_FALSE(layer->isFirstTime());
    run(1.0f);
    engine::Scene* now = driver->runningScene();
    ASSERT_NE(nullptr, now);
    EXPECT_NE(nullptr, childOfType(now, isMenu));
    EXPECT_EQ(nullptr, now->getChildByName("runLayer"));
    EXPECT_EQ(nullptr, childOfType(now, isUpdater));
    EXPECT_FALSE(engine::Settings::getInstance()->getBoolForKey(SplashScene::kFirstTimeKey, true));
}

TEST_F(ShellSplash, DebugSwitches) {
    // Switch 6 opens the story "andy" at once.
    vq::Debugger::flag6 = true;
    // Switch 2 counts all ten levels as finished.
    vq::Debugger::flag2 = true;
    // Sets the counter to 1 so that the 10 checked below can only come from the switch.
    vq::Shared::resetNumberOfFinishLevelTo(1, false);
    show(SplashScene::scene());
    EXPECT_EQ(10, vq::Shared::getNumberOfFinishedLevel(false));
    run(0.6f);
    EXPECT_EQ("story", driver->runningScene()->getName());
}

TEST_F(ShellSplash, GoToMenuClearsTheLevelReset) {
    vq::Shared::shouldResetLevels = true;
    int touches = 0;
    show(countingScene("account", &touches));
    SplashScene::goToMenu();
    EXPECT_FALSE(vq::Shared::shouldResetLevels);
    // One step is enough here, while a covered change would still be waiting out its delay.
    driver->step();
    ASSERT_NE(nullptr, driver->runningScene());
    EXPECT_NE(nullptr, childOfType(driver->runningScene(), isMenu));
    EXPECT_EQ(nullptr, coverOf(driver->runningScene())) << "a direct replace, no cover";
}

// ---- sounds -------------------------------------------------------------------------------------

class ShellSound : public ShellFixture {
protected:
    // The sound controller is shared, so the engine it had is remembered before the FMOD one is
    // installed, and TearDown puts it back for later tests.
    void SetUp() override {
        ShellFixture::SetUp();
        controller = vq::SoundsController::shared();
        previous = controller->getAudioEngine();
        controller->setAudioEngine(vq::SoundEngine::FMODEngine::getInstance());
    }
    void TearDown() override {
        // The engine is restored before the base fixture takes down its part.
        controller->setAudioEngine(previous);
        ShellFixture::TearDown();
    }
    vq::SoundsController* controller = nullptr;
    vq::SoundEngine::Abstract_SoundEngine* previous = nullptr;
};

TEST_F(ShellSound, EffectFadeWithAndWithoutStop) {
    writeAssetSound("sounds/loop.mp3", 0.5);
    // Both effects loop, so neither ends by itself during the one-second fade and a missing
    // channel can only mean that the fade stopped it.
    const int keep = controller->playEffect("sounds/loop.mp3", true);
    const int stop = controller->playEffect("sounds/loop.mp3", true);
    driver->step();
    ASSERT_EQ(2u, soundlib::testing::channels().size());
    engine::Scene* scene = engine::Scene::create();
    show(scene);
    scene->runAction(EffectFade::create(1.0f, keep, 0.0f, false));
    scene->runAction(EffectFade::create(1.0f, stop, 0.0f, true));
    run(0.5f);
    // The fade is linear: half of one second takes the volume from 1 to 0.5. A frame changes it by
    // about 0.017, so the tolerance allows for a frame or so.
    EXPECT_NEAR(0.5f, controller->getEffectVolume(keep), 0.03f);
    EXPECT_NEAR(0.5f, controller->getEffectVolume(stop), 0.03f);
    // Brings the total to 1.05 s, just past the end of the fade.
    run(0.55f);
    EXPECT_FLOAT_EQ(0.0f, controller->getEffectVolume(keep));
    const auto left = soundlib::testing::channels();
    ASSERT_EQ(1u, left.size()) << "the stop-at-end effect is stopped";
    EXPECT_FALSE(left[0].paused);
    EXPECT_FLOAT_EQ(0.0f, left[0].volume) << "the other keeps playing at volume 0";
}

// Records the five-argument effect call and plays nothing.
class ClickRecorder : public vq::SoundEngine::SimpleEngine {
public:
    using SimpleEngine::playEffect;
    // Writes a call as file|callback|tag|loop|volume. The volume text is cut to four characters,
    // so 1.0, printed as "1.000000", is recorded as "1.00". Overriding this overload would hide
    // the inherited ones with the same name, hence the using declaration above.
    int playEffect(const char* file, vq::SoundEngine::EndCallback endCallback, int tag, bool loop, float volume) override {
        calls.push_back(std::string(file) + "|" + (endCallback ? "callback" : "none") + "|" + std::to_string(tag) + "|" +
                        (loop ? "loop" : "once") + "|" + std::to_string(volume).substr(0, 4));
        return 1;
    }
    std::vector<std::string> calls;
};

TEST_F(ShellSound, ClickIsTheTaggedEffectWithoutCallback) {
    ClickRecorder recorder;
    controller->setAudioEngine(&recorder);
    AppCommon::playClick();
    // The recorder is a local object that is destroyed before TearDown runs, so the controller
    // must stop pointing to it while it still exists.
    controller->setAudioEngine(vq::SoundEngine::FMODEngine::getInstance());
    EXPECT_EQ(std::vector<std::string>{"vqsounds/click.mp3|none|128|once|1.00"}, recorder.calls);
}

TEST_F(ShellSound, ClickPlaysOnce) {
    writeAssetSound("vqsounds/click.mp3", 0.1);
    AppCommon::playClick();
    driver->step();
    const auto playing = soundlib::testing::channels();
    ASSERT_EQ(1u, playing.size());
    // Looks for the path within the name, so a leading asset directory does not matter.
    EXPECT_NE(std::string::npos, playing[0].soundName.find("vqsounds/click.mp3"));
    // Long enough for the click to end; a looping one would still have a channel.
    run(0.5f);
    EXPECT_TRUE(soundlib::testing::channels().empty()) << "no loop";
}

}  // namespace
