/*
 * Sets up the root node at the runner's design size and gives it a camera that it owns from
 * construction to destruction.
 */
#include "engine/Scene.h"

#include "engine/Log.h"
#include "engine/SceneRunner.h"

namespace engine {

Scene* Scene::create() {
    auto* s = new Scene();
    if (s->init()) {
        // The frame pool now holds the reference from `new`; the failure path below gives it back
        // itself.
        s->autorelease();
        return s;
    }
    logPrint(LOG_ERROR, "engine", "Scene::create: init failed");
    s->release();
    return nullptr;
}

Scene::Scene() {
    _ignoreAnchorForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(SceneRunner::getInstance()->getWinSize());
    _defaultCamera = new Camera();
    _defaultCamera->resetToDefault();
}

Scene::~Scene() {
    if (_defaultCamera) _defaultCamera->release();
}

bool Scene::init() {
    setContentSize(SceneRunner::getInstance()->getWinSize());
    return Node::init();
}

std::string Scene::getDescription() const {
    return "<Scene | tag = " + std::to_string(_tag) + ">";
}

}  // namespace engine
