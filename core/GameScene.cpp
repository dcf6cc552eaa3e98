/*
 * Implements a level layer with a play-time limit, a touchable sprite and a delayed scene change.
 * The layer starts the shared timer on entry, asks it on each update whether time is up, passing
 * the stored callback, and stops it on exit. The sprite registers a touch listener on entry, drops
 * it on exit and rebuilds it when its priority is set. The transition hides the incoming scene,
 * waits for its duration and then finishes. In the create functions an object whose init fails is
 * released and null is returned, while a good one is autoreleased.
 */
#include "GameScene.h"

#include <utility>

#include "account/TovoAccountController.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Touch.h"
#include "parents/GameplayTimer.h"

// Empty until `setFactory` stores a function, which must happen before `IMenuScene::scene` is
// called.
std::function<engine::Scene*()> IMenuScene::factory;

namespace vq {

namespace {
const char* const kTag = "GameScene";

// Calls `first`, then `second`, each only when set.
std::function<void()> chainSkippingEmpty(std::function<void()> first, std::function<void()> second) {
    // The closure owns both functions, so it does not depend on the caller's copies. The tests
    // matter because calling an empty `std::function` throws. The result itself is always
    // callable, even when both parts are empty.
    return [first = std::move(first), second = std::move(second)]() {
        if (first) first();
        if (second) second();
    };
}
}  // namespace

// ---- GameScene ----------------------------------------------------------------------------------

GameScene* GameScene::create() {
    auto* scene = new GameScene();
    if (!scene->init()) {
        scene->release();
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

GameScene::~GameScene() {
    _timeoutCallback = nullptr;
}

void GameScene::updateCallback(std::function<void()> callback) {
    // The go-to-menu callback is fetched now and kept in the chain; a later change of it is not
    // seen until this method or `onEnter` runs again.
    _timeoutCallback = chainSkippingEmpty(std::move(callback), TovoAccountController::getGotoMenuCallback());
}

void GameScene::onEnter() {
    engine::Layer::onEnter();
    // Overwrites any callback set earlier, so a level must call `updateCallback` after this entry.
    // It is set before the timer runs and updates are scheduled, so the first check already has a
    // way out.
    _timeoutCallback = TovoAccountController::getGotoMenuCallback();
    GameplayTimer::getInstance()->run();
    scheduleUpdate();
}

void GameScene::onExit() {
    // Undoes the steps of `onEnter` in reverse order, so no check is made after the clock has
    // stopped.
    unscheduleUpdate();
    GameplayTimer::getInstance()->stop();
    engine::Layer::onExit();
}

void GameScene::update(float) {
    GameplayTimer* timer = GameplayTimer::getInstance();
    // Only the time-out callback is supplied; the last argument is an empty function.
    if (timer->isActive()) timer->checkTimeout("level", _timeoutCallback, std::function<void()>());
}

void GameScene::pause() {
    // The base version is not called and the timer is left alone, so only the time-out checks
    // stop.
    unscheduleUpdate();
}

void GameScene::resume() {
    // Unscheduling first keeps a resume without an earlier pause from scheduling the update on top
    // of an existing one.
    unscheduleUpdate();
    scheduleUpdate();
}

// ---- TouchableSpriteWithCallbacks ---------------------------------------------------------------

TouchableSpriteWithCallbacks::TouchableSpriteWithCallbacks() = default;

TouchableSpriteWithCallbacks::~TouchableSpriteWithCallbacks() {
    // The listener's closures hold a plain `this`, so it has to be unregistered before the
    // sprite's memory goes.
    dropListener();
}

TouchableSpriteWithCallbacks* TouchableSpriteWithCallbacks::create(const std::string& file, Callback began,
                                                                   Callback ended) {
    auto* sprite = new TouchableSpriteWithCallbacks();
    if (!sprite->initWithFile(file)) {
        sprite->release();
        return nullptr;
    }
    sprite->_began = std::move(began);
    sprite->_ended = std::move(ended);
    sprite->autorelease();
    return sprite;
}

TouchableSpriteWithCallbacks* TouchableSpriteWithCallbacks::createWithSpriteFrameName(
    const std::string& frameName) {
    // Looked up here so that a missing frame is logged by name and never reaches the sprite's
    // init.
    engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        engine::logPrint(engine::LOG_ERROR, kTag, "TouchableSpriteWithCallbacks: no sprite frame \"%s\"",
                         frameName.c_str());
        return nullptr;
    }
    auto* sprite = new TouchableSpriteWithCallbacks();
    if (!sprite->initWithSpriteFrame(frame)) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

TouchableSpriteWithCallbacks* TouchableSpriteWithCallbacks::create() {
    auto* sprite = new TouchableSpriteWithCallbacks();
    if (!sprite->init()) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

engine::Rect TouchableSpriteWithCallbacks::rect() const {
    const engine::Size& s = getContentSize();
    const engine::Vec2& p = getPosition();
    // Position (100, 50) and size 40 x 20 give origin (80, 40), so the area spans x 80 to 120 and
    // y 40 to 60.
    return engine::Rect(p.x - s.width / 2, p.y - s.height / 2, s.width, s.height);
}

bool TouchableSpriteWithCallbacks::containsTouchLocation(engine::Touch* touch) const {
    if (!touch) return false;
    // `rect()` is in the parent's space, so the touch is converted to it. Without a parent the
    // touch's own location is used.
    engine::Vec2 location = getParent() ? getParent()->convertTouchToNodeSpace(touch) : touch->getLocation();
    return rect().containsPoint(location);
}

// Builds the listener without registering it. Call `dropListener` first: the pointer is
// overwritten here without releasing an older listener.
void TouchableSpriteWithCallbacks::makeListener() {
    _listener = engine::EventListenerTouchOneByOne::create();
    _listener->retain();
    _listener->setSwallowTouches(false);
    _listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        // Returning false turns the touch down. The ended callback makes no position test of its
        // own, so it also runs when an accepted touch lifts outside the sprite.
        if (!containsTouchLocation(touch)) return false;
        Callback began = _began;  // the callback may replace itself
        if (began) began(this);
        return true;
    };
    _listener->onTouchEnded = [this](engine::Touch*, engine::Event*) {
        // Copied because the callback may call `setEndedCallback`, which would otherwise destroy
        // the function while it is running.
        Callback ended = _ended;
        if (ended) ended(this);
    };
    // A cancelled touch ends the press as a lift does: a press must never outlive its finger.
    _listener->onTouchCancelled = _listener->onTouchEnded;
}

void TouchableSpriteWithCallbacks::dropListener() {
    if (!_listener) return;
    if (getEventDispatcher()) getEventDispatcher()->removeEventListener(_listener);
    _listener->release();
    // Clearing the pointer makes a repeated call do nothing, as when the destructor follows
    // `onExit`.
    _listener = nullptr;
}

void TouchableSpriteWithCallbacks::onEnter() {
    engine::Sprite::onEnter();
    // Drops a listener left from an earlier entry, so the sprite never has two registered at once.
    dropListener();
    makeListener();
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
}

void TouchableSpriteWithCallbacks::onExit() {
    engine::Sprite::onExit();
    dropListener();
}

void TouchableSpriteWithCallbacks::setTouchPriority(int priority, bool swallow) {
    if (!_listener || !isRunning()) {
        engine::logPrint(engine::LOG_WARN, kTag, "setTouchPriority: the sprite is not on screen; ignored");
        return;
    }
    // The listener is rebuilt, so a pointer taken earlier from `getTouchListener` is out of date.
    // The setting lasts until the next entry, where `onEnter` registers a fresh, non-swallowing
    // listener at scene-graph priority.
    dropListener();
    makeListener();
    _listener->setSwallowTouches(swallow);
    // Fixed priority 0 is the scene-graph band of the dispatcher.
    if (priority == 0) {
        getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
    } else {
        getEventDispatcher()->addEventListenerWithFixedPriority(_listener, priority);
    }
}

// ---- TransitionReplaceScene ---------------------------------------------------------------------

TransitionReplaceScene* TransitionReplaceScene::create(float duration, engine::Scene* scene) {
    auto* t = new TransitionReplaceScene();
    if (!t->initWithDuration(duration, scene)) {
        t->release();
        return nullptr;
    }
    t->autorelease();
    return t;
}

void TransitionReplaceScene::onEnter() {
    engine::TransitionScene::onEnter();
    setTag(TAG);
    if (_outScene) _outScene->onExitTransitionDidStart();
    // Keeps the incoming scene out of sight during the wait, leaving the outgoing one on view.
    _inScene->setVisible(false);
    engine::Scene* in = _inScene;
    // The steps run in order: with a duration of 0.5 the incoming scene appears after 0.5 seconds,
    // and `finish` follows.
    runAction(engine::Sequence::create(engine::Show::create(), engine::DelayTime::create(_duration),
                                       engine::CallFunc::create([in]() { in->setVisible(true); }),
                                       engine::CallFunc::create([this]() { finish(); })));
}

void TransitionReplaceScene::finish() {
    // Once the transition is marked finished, a further call has no effect.
    if (_finished) return;
    // Needed when `finish` is called before the sequence has shown the incoming scene.
    _inScene->setVisible(true);
    engine::TransitionScene::finish();
    // The closure captures this scene pointer, so it does not read the transition's fields when it
    // runs later.
    engine::Scene* out = _outScene;
    if (out) scheduleOnce([out](float) { out->setVisible(true); }, 0.0f, "TransitionReplaceScene.showOut");
}

}  // namespace vq
