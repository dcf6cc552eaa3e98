#include "runner/RunScene.h"

#include "Shared.h"
#include "band/AppCommon.h"
#include "band/MenuScene.h"
#include "engine/EventDispatcher.h"
#include "engine/EventKeyboard.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouch.h"
#include "engine/Label.h"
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
    const engine::Size size = engine::SceneRunner::getInstance()->getVisibleSize();
    const engine::Vec2 origin = engine::SceneRunner::getInstance()->getVisibleOrigin();
    const engine::Vec2 centre(origin.x + size.width / 2, origin.y + size.height / 2);
    layer->addChild(engine::LayerColor::create(engine::Color4B(30, 36, 48, 255)));
    if (engine::Label* title = engine::Label::createWithSystemFont("Run level " + std::to_string(level), "Bold", 64)) {
        title->setPosition(centre + engine::Vec2(0, 40));
        layer->addChild(title);
    }
    if (engine::Label* hint = engine::Label::createWithSystemFont("Tap to go back to the menu", "", 32)) {
        hint->setPosition(centre - engine::Vec2(0, 50));
        hint->setColor(engine::Color3B(170, 180, 200));
        layer->addChild(hint);
    }
    return layer;
}

void RunScene::onEnter() {
    vq::GameScene::onEnter();
    auto* touch = engine::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    touch->onTouchEnded = [this](engine::Touch*, engine::Event*) { leaveToMenu(); };
    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](engine::EventKeyboard::KeyCode code, engine::Event*) {
        if (code == engine::EventKeyboard::KeyCode::KEY_BACK) leaveToMenu();
    };
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    dispatcher->addEventListenerWithSceneGraphPriority(touch, this);
    dispatcher->addEventListenerWithSceneGraphPriority(keys, this);
    _touchListener = touch;
    _keyListener = keys;
}

void RunScene::onExit() {
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (_touchListener) dispatcher->removeEventListener(_touchListener);
    if (_keyListener) dispatcher->removeEventListener(_keyListener);
    _touchListener = _keyListener = nullptr;
    vq::GameScene::onExit();
}

void RunScene::leaveToMenu() {
    if (_leaving) return;
    _leaving = true;
    AppCommon::replaceScene([] { return MenuScene::scene(true); });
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
