#include "runner/RunScene.h"

#include "Shared.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "updater/UpdaterManager.h"

RunScene* RunScene::create(int level, int part) {
    if (level < 1 || level > 10) return nullptr;
    auto* layer = new RunScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    layer->_level = level;
    layer->_part = part;
    return layer;
}

engine::Scene* RunScene::scene(int level, int part) {
    RunScene* layer = create(level, part);
    if (!layer) {
        engine::logPrint(engine::LOG_ERROR, "RunScene", "no run level %d", level);
        return nullptr;
    }
    engine::Scene* scene = engine::Scene::create();
    layer->setName("runLayer");
    scene->addChild(layer);
    return scene;
}

void RunScene::onTransitionExitSoon() {
    unscheduleUpdate();
    unscheduleAllCallbacks();
}

UpdaterScene* UpdaterScene::create() {
    auto* layer = new UpdaterScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

void UpdaterScene::onEnter() {
    engine::Layer::onEnter();
    addChild(engine::LayerColor::create(engine::Color4B(255, 255, 255, 255)));
    if (vq::Shared::langString == "zh") {
        continueToGame();
        return;
    }
    vq::UpdaterManager* updater = vq::UpdaterManager::create("band", this, true, false, true, "");
    if (!updater) {
        continueToGame();
        return;
    }
    // Run level 1 follows the update whichever way it ends (the key keeps it to one scene change).
    updater->setCallback([this, updater]() {
        removeChild(updater, true);
        continueToGame();
    });
    updater->setOnCancelCallback([this]() { continueToGame(); });
    addChild(updater);
    updater->update();
}

void UpdaterScene::continueToGame() {
    scheduleOnce(
        [](float) {
            if (engine::Scene* next = RunScene::scene(1, 1)) engine::SceneRunner::getInstance()->replaceScene(next);
        },
        0.2f, "continueToGame");
}
