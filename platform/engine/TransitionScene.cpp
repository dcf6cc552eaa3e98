/*
 * Runs a timed change from the running scene to an incoming one, holding a reference to both.
 * Entering starts the incoming scene and a timer; the timer calls `finish`, which schedules the
 * replacement. On the way out, `onExit` and `cleanup` compare the runner's switch target with the
 * incoming scene to tell a normal hand-over from an interruption.
 */
#include "engine/TransitionScene.h"

#include "engine/Log.h"
#include "engine/SceneRunner.h"

namespace engine {
namespace {
const char* kFinishKey = "TransitionScene.finish";
const char* kReplaceKey = "TransitionScene.replace";
}  // namespace

TransitionScene* TransitionScene::create(float duration, Scene* in) {
    auto* t = new TransitionScene();
    if (t->initWithDuration(duration, in)) {
        t->autorelease();
        return t;
    }
    t->release();
    return nullptr;
}

TransitionScene::~TransitionScene() {
    if (_inScene) _inScene->release();
    if (_outScene) _outScene->release();
}

bool TransitionScene::initWithDuration(float duration, Scene* in) {
    if (!in) {
        logPrint(LOG_ERROR, "engine", "TransitionScene: null incoming scene refused");
        return false;
    }
    if (!Scene::init()) return false;
    Scene* out = SceneRunner::getInstance()->getRunningScene();
    if (out == in) {
        logPrint(LOG_ERROR, "engine", "TransitionScene: incoming and outgoing scene are the same");
        return false;
    }
    // A negative duration becomes 0.
    _duration = duration > 0 ? duration : 0;
    in->retain();
    _inScene = in;
    // No scene may be running yet, so `_outScene` can be null; `_inScene` cannot after a
    // successful init.
    if (out) out->retain();
    _outScene = out;
    return true;
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    // A scene already running must not be entered twice.
    if (!_inScene->isRunning()) _inScene->onEnter();
    scheduleOnce([this](float) { finish(); }, _duration, kFinishKey);
}

void TransitionScene::onEnterTransitionDidFinish() {
    Scene::onEnterTransitionDidFinish();
}

void TransitionScene::onExitTransitionDidStart() {
    Scene::onExitTransitionDidStart();
}

void TransitionScene::onExit() {
    Scene::onExit();
    // Handing over to the incoming scene keeps it running; any other replacement takes it down.
    if (SceneRunner::getInstance()->getSwitchTarget() != _inScene && _inScene->isRunning()) {
        _inScene->onExitTransitionDidStart();
        _inScene->onExit();
    }
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    // An incoming scene that is about to take over must not be cleaned up.
    if (SceneRunner::getInstance()->getSwitchTarget() != _inScene) _inScene->cleanup();
}

void TransitionScene::finish() {
    // Later calls do nothing, so the replacement is scheduled once.
    if (_finished) return;
    _finished = true;
    for (Scene* s : {_inScene, _outScene}) {
        if (!s) continue;
        s->setPosition(Vec2(0, 0));
        s->setScale(1.0f);
        s->setRotation(0.0f);
    }
    scheduleOnce([this](float) { SceneRunner::getInstance()->replaceScene(_inScene); }, 0.0f, kReplaceKey);
}

void TransitionScene::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    // The outgoing scene is visited first, then the incoming one, then the transition's own
    // children.
    if (_outScene) _outScene->visit(renderer, parentTransform, parentFlags);
    _inScene->visit(renderer, parentTransform, parentFlags);
    Scene::visit(renderer, parentTransform, parentFlags);
}

std::string TransitionScene::getDescription() const {
    return "<TransitionScene | tag = " + std::to_string(_tag) + ">";
}

}  // namespace engine
