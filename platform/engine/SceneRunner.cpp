/*
 * Drives the frame: queued functions run first, then the schedulers tick, a pending scene is
 * switched in, the scene is visited and rendered, and the result is presented. Requests such as
 * `replaceScene` and `end` only record state that a later point of `mainLoop(dt)` acts on, so the
 * running scene isn't swapped while schedulers tick or the graph is visited. Scenes, the view and
 * the schedulers are held by manual retain and release, and several functions move a reference
 * from one field to another. Only the main-thread queue is guarded by a lock.
 */
#include "engine/SceneRunner.h"

#include <chrono>

#include "engine/ActionManager.h"
#include "engine/EventDispatcher.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/Settings.h"
#include "engine/TransitionScene.h"

namespace engine {
namespace {

const char* kTag = "engine";

SceneRunner* g_instance = nullptr;
// The runner `getInstance` made itself (destroyed by `destroyInstance`).
SceneRunner* g_ownInstance = nullptr;

// Steady time has no fixed origin, so only differences between two readings mean something.
double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SceneRunner* SceneRunner::getInstance() {
    if (!g_instance) {
        setMainThread();
        g_ownInstance = new SceneRunner();
        g_instance = g_ownInstance;
    }
    return g_instance;
}

void SceneRunner::setInstance(SceneRunner* runner) {
    g_instance = runner;
    if (runner) setMainThread();
}

void SceneRunner::destroyInstance() {
    // The own runner is deleted even when `setInstance` has put another one in its place; that
    // other one stays installed.
    SceneRunner* own = g_ownInstance;
    g_ownInstance = nullptr;
    if (own && g_instance == own) g_instance = nullptr;
    delete own;
}

SceneRunner::SceneRunner() {
    _eventDispatcher = new EventDispatcher();
    {
        // The factory autoreleases; a local pool keeps that out of the frame pool.
        AutoreleasePoolScope scope;
        _scheduler = Scheduler::createWithActionManager();
        // Must happen before the scope closes, because the local pool then drops the factory's
        // reference.
        _scheduler->retain();
    }
    _systemScheduler = new Scheduler();
}

SceneRunner::~SceneRunner() {
    // Goes first: the scene's exit and cleanup hooks run while the schedulers and the dispatcher
    // still exist. The renderer and the texture cache are not released here, since the runner
    // doesn't own them.
    purgeRunningScene();
    for (Scheduler* s : _savedSchedulers) s->release();
    _savedSchedulers.clear();
    if (_glView) _glView->release();
    _glView = nullptr;
    _scheduler->release();
    _systemScheduler->release();
    _eventDispatcher->release();
    if (g_instance == this) g_instance = nullptr;
    if (g_ownInstance == this) g_ownInstance = nullptr;
}

// ---- scenes ---------------------------------------------------------------------------------

void SceneRunner::runWithScene(Scene* scene) {
    if (!scene) {
        logPrint(LOG_ERROR, kTag, "runWithScene: null scene refused");
        return;
    }
    if (_runningScene) logPrint(LOG_WARN, kTag, "runWithScene: a scene is already running; replacing it");
    replaceScene(scene);
}

void SceneRunner::replaceScene(Scene* scene) {
    if (!scene) {
        logPrint(LOG_ERROR, kTag, "replaceScene: null scene refused");
        return;
    }
    // The pending scene already holds its one reference; asking for it again must not add a
    // second.
    if (scene == _nextScene) return;
    scene->retain();
    Scene* earlier = _nextScene;
    _nextScene = scene;
    if (earlier) earlier->release();
}

// The reference taken by `replaceScene` passes from `_nextScene` to `_runningScene` without
// another retain. `_nextScene` is emptied before any hook runs, so a hook that calls
// `replaceScene` queues a scene for a later frame step instead of disturbing this switch.
void SceneRunner::setNextScene() {
    Scene* next = _nextScene;
    _nextScene = nullptr;
    Scene* old = _runningScene;
    _switchTarget = next;

    // A transition handing over to its incoming scene: that scene is already running.
    auto* oldTransition = dynamic_cast<TransitionScene*>(old);
    // Worked out before the old scene's exit hooks, which may change the running state it depends
    // on.
    bool handOver = oldTransition && oldTransition->getInScene() == next && next->isRunning();

    if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    // Installed before the old scene is released, so `getRunningScene` doesn't return a scene that
    // may just have been destroyed.
    _runningScene = next;
    if (old) old->release();
    if (handOver) {
        // The incoming scene was entered during the transition, so `onEnter` is not repeated; only
        // the finish hook is sent, if it is still due.
        if (!next->isTransitionFinished()) next->onEnterTransitionDidFinish();
    } else {
        next->onEnter();
        next->onEnterTransitionDidFinish();
    }
    _switchTarget = nullptr;
}

void SceneRunner::purgeRunningScene() {
    if (_nextScene) {
        Scene* pending = _nextScene;
        _nextScene = nullptr;
        pending->release();
    }
    if (_runningScene) {
        Scene* old = _runningScene;
        // A scene that isn't running gets no exit hooks, but it is still cleaned up and released.
        if (old->isRunning()) {
            old->onExitTransitionDidStart();
            old->onExit();
        }
        old->cleanup();
        _runningScene = nullptr;
        old->release();
    }
}

// ---- frame loop -----------------------------------------------------------------------------

void SceneRunner::mainLoop(float dt) {
    if (_ended) return;
    // Written as a negation so that NaN ends up as 0 too, along with negative values.
    if (_nextDeltaTimeZero || !(dt > 0)) {
        dt = 0;
        _nextDeltaTimeZero = false;
    }
    _deltaTime = dt;

    drainMainThreadQueue();

    if (!_paused) {
        // Update prologue: scheduled updates (animation renderers among them) find GL at rest.
        if (_renderer) Renderer::restoreRestingState();
        // The local reference keeps the scheduler alive through its own `update`. This matters
        // most for the main one below: a callback may call `resumeMainScheduler`, which releases
        // the current scheduler. `_scheduler` is read after the system tick, so a swap made there
        // takes effect in this same frame.
        RefPtr<Scheduler> system(_systemScheduler);
        system->update(dt);
        if (_renderer) Renderer::restoreRestingState();
        RefPtr<Scheduler> main(_scheduler);
        main->update(dt);
    }

    // Outside the pause check, so scenes switch even while the runner is paused.
    if (_nextScene) setNextScene();

    if (_renderer && _runningScene) {
        Camera* camera = _runningScene->getDefaultCamera();
        Mat4 view = camera ? camera->getViewMatrix() : Mat4();
        pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
        loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, view);
        _runningScene->visit(_renderer, view, 0);
        popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    }
    // Prologue and clear, the queue, the statistics overlay; GL at rest afterwards.
    if (_renderer) _renderer->renderFrame();
    if (_afterVisit) _afterVisit();

    // Drained after rendering, so objects autoreleased during the updates or the visit live until
    // the queue has drawn.
    AutoreleasePool::framePool()->drain();
    if (_glView) _glView->swapBuffers();
    ++_totalFrames;

    if (_endRequested) {
        _endRequested = false;
        purgeRunningScene();
        // Second drain, for what the exit and cleanup hooks of the purge have autoreleased.
        AutoreleasePool::framePool()->drain();
        if (!Settings::getInstance()->flush()) logPrint(LOG_ERROR, kTag, "end: settings flush failed");
        if (_glView) _glView->end();
        _ended = true;
    }
}

void SceneRunner::mainLoop() {
    double now = nowSeconds();
    float dt = 0;
    // `_lastUpdate` is 0 until the first call, which therefore gets dt 0. A stall of 2 s is passed
    // on as 0.25 s, so animations don't leap. The zero flag is only read here; `mainLoop(dt)`
    // clears it.
    if (!_nextDeltaTimeZero && _lastUpdate > 0) {
        dt = static_cast<float>(now - _lastUpdate);
        if (dt > 0.25f) dt = 0.25f;
        if (dt < 0) dt = 0;
    }
    _lastUpdate = now;
    mainLoop(dt);
}

void SceneRunner::pause() {
    _paused = true;
}

void SceneRunner::resume() {
    // Without a preceding pause the next frame keeps its measured dt.
    if (!_paused) return;
    _paused = false;
    _nextDeltaTimeZero = true;
}

void SceneRunner::stopAnimation() {
    _invalid = true;
}

void SceneRunner::startAnimation() {
    _invalid = false;
    _nextDeltaTimeZero = true;
}

void SceneRunner::setAnimationInterval(double seconds) {
    if (!(seconds > 0)) {
        logPrint(LOG_ERROR, kTag, "setAnimationInterval: %g refused (must be positive)", seconds);
        return;
    }
    _animationInterval = seconds;
}

void SceneRunner::end() {
    _endRequested = true;
}

// ---- view -----------------------------------------------------------------------------------

void SceneRunner::setGLView(GLView* view) {
    if (view == _glView) return;
    // The new view is retained before the old one is let go.
    if (view) view->retain();
    GLView* old = _glView;
    _glView = view;
    if (old) old->release();
}

Size SceneRunner::getWinSize() const {
    return _glView ? _glView->getDesignResolutionSize() : Size(GLView::DESIGN_WIDTH, GLView::DESIGN_HEIGHT);
}

Size SceneRunner::getWinSizeInPixels() const {
    return getWinSize() * _contentScaleFactor;
}

Size SceneRunner::getVisibleSize() const {
    return _glView ? _glView->getVisibleSize() : getWinSize();
}

Vec2 SceneRunner::getVisibleOrigin() const {
    return _glView ? _glView->getVisibleOrigin() : Vec2();
}

void SceneRunner::setContentScaleFactor(float factor) {
    if (!(factor > 0)) {
        logPrint(LOG_ERROR, kTag, "setContentScaleFactor: %g refused (must be positive)", factor);
        return;
    }
    _contentScaleFactor = factor;
}

// ---- schedulers -----------------------------------------------------------------------------

Scheduler* SceneRunner::getScheduler() const {
    return _scheduler;
}

ActionManager* SceneRunner::getActionManager() const {
    return _scheduler->getActionManager();
}

void SceneRunner::pauseMainScheduler() {
    // The saved stack takes over the runner's reference, so there is no retain here; the fresh
    // scheduler gets its own below.
    _savedSchedulers.push_back(_scheduler);
    AutoreleasePoolScope scope;
    _scheduler = Scheduler::createWithActionManager();
    _scheduler->retain();
}

// Undoes the latest pause only: with A saved, then B, and C current, one call makes B current and
// leaves A saved.
void SceneRunner::resumeMainScheduler() {
    if (_savedSchedulers.empty()) return;
    Scheduler* fresh = _scheduler;
    Scheduler* restored = _savedSchedulers.back();
    _savedSchedulers.pop_back();
    fresh->handOverTo(restored);
    _scheduler = restored;
    // Nodes made during the pause still hold the fresh pair, which now forwards.
    fresh->release();
}

// ---- services -------------------------------------------------------------------------------

std::vector<Mat4>& SceneRunner::stack(MatrixStackType type) {
    switch (type) {
        case MatrixStackType::MATRIX_STACK_PROJECTION:
            return _projectionStack;
        case MatrixStackType::MATRIX_STACK_TEXTURE:
            return _textureStack;
        default:
            return _modelViewStack;
    }
}

const std::vector<Mat4>& SceneRunner::stack(MatrixStackType type) const {
    return const_cast<SceneRunner*>(this)->stack(type);
}

void SceneRunner::pushMatrix(MatrixStackType type) {
    auto& s = stack(type);
    // The argument refers into the vector that is growing; `push_back` has to cope with that even
    // when it reallocates.
    s.push_back(s.back());
}

void SceneRunner::popMatrix(MatrixStackType type) {
    auto& s = stack(type);
    // Keeps at least one matrix in each stack, which the unchecked `back()` calls here rely on.
    if (s.size() <= 1) {
        logPrint(LOG_ERROR, kTag, "popMatrix: the last matrix of a stack cannot be popped");
        return;
    }
    s.pop_back();
}

void SceneRunner::loadIdentityMatrix(MatrixStackType type) {
    stack(type).back().setIdentity();
}

void SceneRunner::loadMatrix(MatrixStackType type, const Mat4& mat) {
    stack(type).back() = mat;
}

void SceneRunner::multiplyMatrix(MatrixStackType type, const Mat4& mat) {
    auto& s = stack(type);
    // The new matrix goes on the right; swapping the operands would give a different transform.
    s.back() = s.back() * mat;
}

// The reference points into the stack's vector, so it must not be kept across a `pushMatrix`,
// which may reallocate.
const Mat4& SceneRunner::getMatrix(MatrixStackType type) const {
    return stack(type).back();
}

void SceneRunner::performOnMainThread(std::function<void()> fn) {
    // An empty function would throw when the queue is drained.
    if (!fn) return;
    std::lock_guard<std::mutex> lock(_queueMutex);
    _mainThreadQueue.push_back(std::move(fn));
}

size_t SceneRunner::getPendingMainThreadCount() const {
    std::lock_guard<std::mutex> lock(_queueMutex);
    return _mainThreadQueue.size();
}

void SceneRunner::drainMainThreadQueue() {
    std::vector<std::function<void()>> batch;
    {
        // The lock covers only the swap. The functions run without it, so they can call
        // `performOnMainThread` themselves without deadlocking on the non-recursive mutex.
        std::lock_guard<std::mutex> lock(_queueMutex);
        batch.swap(_mainThreadQueue);
    }
    // Functions queued by these run in the next frame step.
    for (auto& fn : batch) fn();
}

void SceneRunner::addPurgeHandler(std::function<void()> handler) {
    if (handler) _purgeHandlers.push_back(std::move(handler));
}

void SceneRunner::purgeCachedData() {
    // Iterates over a copy, so a handler may register another one without invalidating the loop;
    // the addition first runs in the next purge.
    auto handlers = _purgeHandlers;
    for (auto& h : handlers) h();
}

}  // namespace engine
