/*
 * Shows a white layer for a moment and then replaces it with the first real scene. The stored
 * first-launch flag is read once at initialisation, decides the target in next(), and is cleared
 * only after a regular target has been handed to the scene runner. A failure to make that target
 * therefore leaves both the splash and the flag as they were.
 */
#include "band/SplashScene.h"

#include "Debugger.h"
#include "Shared.h"
#include "band/MenuScene.h"
#include "band/StoryScene.h"
#include "core/platform/VqLocalytics.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "runner/RunScene.h"

namespace {

const char* const kTag = "SplashScene";

// The first scene of a first launch for the current language.
engine::Scene* firstLaunchScene() {
    const std::string& lang = vq::Shared::langString;
    // Only these two exact language strings lead straight into the run; other values, including
    // other regional variants, get the update layer.
    if (lang == "en" || lang == "es_MX") return RunScene::scene(1, 1);
    UpdaterScene* updater = UpdaterScene::create();
    if (!updater) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(updater);
    return scene;
}

}  // namespace

const char* const SplashScene::kFirstTimeKey = "firstTimeSplashScreen";

engine::Scene* SplashScene::scene() {
    engine::Scene* scene = engine::Scene::create();
    scene->setName("splash");
    if (SplashScene* layer = create()) scene->addChild(layer);
    return scene;
}

SplashScene* SplashScene::create() {
    auto* layer = new SplashScene();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool SplashScene::init() {
    if (!engine::LayerColor::initWithColor(engine::Color4B(255, 255, 255, 255))) return false;
    // The default of true makes a missing entry count as a first launch.
    _firstTime = engine::Settings::getInstance()->getBoolForKey(kFirstTimeKey, true);
    // Done here so that the scenes built later in next() already see the changed progress.
    if (vq::Debugger::flag2) vq::Shared::resetNumberOfFinishLevelTo(10, false);
    vq::VqLocalytics::tagEvent("Splash Screen Started");
    runAction(engine::Sequence::create(engine::DelayTime::create(kDelay),
                                       engine::CallFunc::create([this]() { next(false); })));
    return true;
}

void SplashScene::next(bool skip) {
    vq::VqLocalytics::tagEvent("Splash Screen Finished", "skip", skip ? "yes" : "no");
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    if (vq::Debugger::flag6) {
        // Returning from here skips the flag update below, so a first launch stays pending after
        // the debug story. If the story scene cannot be made, the normal choice follows.
        if (engine::Scene* story = StoryScene::scene("andy")) {
            runner->replaceScene(story);
            return;
        }
    }
    engine::Scene* nextScene = _firstTime ? firstLaunchScene() : MenuScene::scene(false);
    if (!nextScene) {
        // The flag stays, so the next launch tries the same first scene again.
        engine::logPrint(engine::LOG_ERROR, kTag, "no %s scene, the splash stays", _firstTime ? "first-launch" : "menu");
        return;
    }
    runner->replaceScene(nextScene);
    engine::Settings* settings = engine::Settings::getInstance();
    // Written on later launches as well, where it is already false.
    settings->setBoolForKey(kFirstTimeKey, false);
    settings->flush();
}

void SplashScene::goToMenu() {
    if (vq::Shared::shouldResetLevels) vq::Shared::shouldResetLevels = false;
    // Being static, this works without a splash layer, and it leaves the first-launch flag
    // untouched.
    engine::Scene* menu = MenuScene::scene(false);
    if (!menu) {
        engine::logPrint(engine::LOG_ERROR, kTag, "goToMenu: no menu scene, the running scene stays");
        return;
    }
    engine::SceneRunner::getInstance()->replaceScene(menu);
}
