#include "band/BandScene.h"

#include "band/TransitionLayer.h"
#include "engine/Log.h"
#include "engine/Scene.h"

BandScene* BandScene::create(int level) {
    if (level < 1 || level > 10) return nullptr;
    auto* layer = new BandScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    layer->_level = level;
    return layer;
}

engine::Scene* BandScene::scene(int level) {
    BandScene* layer = create(level);
    if (!layer) {
        engine::logPrint(engine::LOG_ERROR, "BandScene", "no band level %d", level);
        return nullptr;
    }
    engine::logPrint(engine::LOG_INFO, "BandScene", "band level %d is a placeholder", level);
    engine::Scene* scene = engine::Scene::create();
    layer->setName("bandLayer");
    scene->addChild(layer);
    return scene;
}

void BandScene::onEnter() {
    engine::Layer::onEnter();
    if (TransitionLayer* cover = TransitionLayer::create()) {
        addChild(cover);
        cover->fadeOut();
    }
}
