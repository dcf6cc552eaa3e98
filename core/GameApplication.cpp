/*
 * Owns the single application object and carries out its launch and lifecycle steps. The host
 * enters through the two C functions, which fill and empty a static holder. Launch sets up sound
 * first, then the shared game state, then the first scene, and applies the stored effects volume
 * after that. On both background and foreground events the frame loop is switched before the
 * lifecycle listeners are told.
 */
#include "GameApplication.h"

#include <memory>

#include "Achievements.h"
#include "AppLifeListener.h"
#include "Debugger.h"
#include "LoopController.h"
#include "Shared.h"
#include "band/SplashScene.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "sound/FMODAudioManager.h"
#include "sound/FMODEngine.h"
#include "sound/SoundsController.h"

namespace {

// Sole owner of the application. Pointers handed out by `getInstance` go stale after the next
// `create` or `destroyInstance`.
std::unique_ptr<GameApplication> g_holder;
GameApplication::SceneFactory g_firstSceneFactory;

// Reads the shared value at each call, so a later change of the audio type is seen through the
// same function pointer.
int readAudioType() { return vq::Shared::audioType; }

}  // namespace

GameApplication* GameApplication::getInstance() { return g_holder.get(); }

GameApplication* GameApplication::create() {
    // The constructor is private, so `std::make_unique` could not reach it; a member function may
    // use `new`.
    std::unique_ptr<GameApplication> fresh(new GameApplication());
    // Store first, then destroy the old one: the old destructor must not clear the engine's
    // instance pointer, which now names the new application.
    std::unique_ptr<GameApplication> old = std::move(g_holder);
    g_holder = std::move(fresh);
    old.reset();
    return g_holder.get();
}

void GameApplication::destroyInstance() { g_holder.reset(); }

// Must be called before launch to have an effect there. An empty factory brings the splash scene
// back.
void GameApplication::setFirstSceneFactory(SceneFactory factory) { g_firstSceneFactory = std::move(factory); }

void GameApplication::initGLContextAttrs() {
    engine::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    engine::GLView::setGLContextAttrs(attrs);
}

bool GameApplication::applicationDidFinishLaunching() {
    // Set before the reader is registered, so a call through the reader finds this value from the
    // start.
    vq::Shared::audioType = 3;
    vq::SoundsController::setAudioTypeReader(&readAudioType);
    vq::SoundsController::shared()->setAudioEngine(vq::SoundEngine::FMODEngine::getInstance());

    // `goToMenu` is passed as a function and is not called at this point.
    vq::Shared::initGame(new MyAchievements(), &SplashScene::goToMenu);
    vq::Shared::setAllowRetina(false);
    vq::AppLifeController::launched();

    // A factory that is set but returns null does not fall back to the splash scene: the error is
    // logged and launch goes on.
    engine::Scene* first = g_firstSceneFactory ? g_firstSceneFactory() : SplashScene::scene();
    if (first)
        vq::Shared::getLoopController()->runWithSplashScene(first);
    else
        engine::logPrint(engine::LOG_ERROR, "main", "no first scene");

    // 1.0 is used when no volume has been stored under the key.
    vq::SoundsController::shared()->setEffectsVolume(
        engine::Settings::getInstance()->getFloatForKey("EffectsVolume", 1.0f), true);
    if (vq::Debugger::flag6) engine::SceneRunner::getInstance()->setDisplayStats(true);
    return true;
}

void GameApplication::applicationDidEnterBackground() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    runner->stopAnimation();
    runner->pause();
    vq::AppLifeController::enteredBackground();
}

void GameApplication::applicationWillEnterForeground() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    runner->startAnimation();
    runner->resume();
    vq::AppLifeController::enteringForeground();
}

// A second call replaces the held application, since `create` destroys the earlier one.
extern "C" void vq_app_create() {
    engine::logPrint(engine::LOG_DEBUG, "main", "vq_app_create: creating the application");
    GameApplication::create();
}

extern "C" void vq_app_destroy() {
    engine::logPrint(engine::LOG_DEBUG, "main", "vq_app_destroy: destroying the application");
    // The application goes first, so its destructor runs before the audio manager is destroyed.
    GameApplication::destroyInstance();
    // Closes the mixer and its output while the scene runner still exists: the audio device is
    // let go and a WAV file gets its final header.
    vq::FMODAudioManager::destroyInstance();
}
