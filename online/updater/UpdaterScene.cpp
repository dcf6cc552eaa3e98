/*
 * Holds a game id and a scene factory, runs an updater as a child when the layer enters the stage,
 * and then hands over to the factory's scene. Control passes from onEnter to the manager, whose
 * cancel callback, like a failed creation, leads to continueToGame and from there to the delayed
 * scene change. The flags _started and _continuing keep repeated calls from starting a step that
 * is already under way.
 */
#include "updater/UpdaterScene.h"

#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "updater/UpdaterManager.h"

namespace vq {

namespace {

const char* const kTag = "UpdaterScene";
const char* const kContinueKey = "vqUpdaterSceneContinue";
constexpr float kContinueDelay = 0.2f;

}  // namespace

UpdaterScene* UpdaterScene::create(const std::string& gameId, const SceneFactory& nextScene) {
    if (!nextScene) {
        engine::logPrint(engine::LOG_ERROR, kTag, "no next scene for \"%s\"", gameId.c_str());
        return nullptr;
    }
    auto* layer = new UpdaterScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    layer->_gameId = gameId;
    layer->_nextScene = nextScene;
    return layer;
}

engine::Scene* UpdaterScene::scene(const std::string& gameId, const SceneFactory& nextScene) {
    UpdaterScene* layer = create(gameId, nextScene);
    if (!layer) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    // The layer is already autoreleased, so it needs no delete when there is no scene to hold it.
    if (!scene) return nullptr;
    scene->addChild(layer);
    return scene;
}

void UpdaterScene::onEnter() {
    engine::Layer::onEnter();
    // A layer can enter the stage more than once; a second entry must not add another background
    // and updater.
    if (_started) return;
    _started = true;
    addChild(engine::LayerColor::create(engine::Color4B(255, 255, 255, 255)));
    UpdaterManager* manager = UpdaterManager::create(_gameId, this, true, false, true, "");
    if (!manager) {
        // No updater can be made (logged by the manager): the game goes on without the update.
        continueToGame();
        return;
    }
    _manager = manager;
    manager->setCallback([this, manager] {
        // Cleared before the removal, which may drop the last reference, so that manager() does
        // not return a dead object.
        if (_manager == manager) _manager = nullptr;
        removeChild(manager, true);
    });
    manager->setOnCancelCallback([this] { continueToGame(); });
    addChild(manager);
    manager->update();
}

void UpdaterScene::continueToGame() {
    if (_continuing) return;
    _continuing = true;
    scheduleOnce([this](float) { continueToGameAfterDelay(); }, kContinueDelay, kContinueKey);
}

void UpdaterScene::continueToGameAfterDelay() {
    engine::Scene* next = _nextScene ? _nextScene() : nullptr;
    if (!next) {
        engine::logPrint(engine::LOG_ERROR, kTag, "the next scene after \"%s\" could not be made", _gameId.c_str());
        // Lets a later continueToGame try the factory again; once a scene has been made the flag
        // stays set.
        _continuing = false;
        return;
    }
    if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->replaceScene(next);
}

}  // namespace vq
