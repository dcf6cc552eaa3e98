/*
 * Turns a touch on a picture into a run of its actions, a random sound, a counter raised once and
 * a callback, and builds a bell on top of that. The listener exists from onEnter to onExit and
 * sends touches to onTouchBegan, which filters them and hands the accepted ones to react;
 * simulateTouchBegan goes to react directly. setTouchActions fills the list that react runs, and
 * the two share _actionsStarted. The bell's swing is in that list but its idle sway is not: react
 * stops the sway, and the swing's last step starts it again.
 */
#include "band/YATouchableSprite.h"

#include <cstdlib>

#include "SoundsController.h"
#include "band/TouchableEffect.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Touch.h"

namespace {
const char* const kTag = "YATouchableSprite";
}

YATouchableSprite* YATouchableSprite::create() {
    auto* sprite = new YATouchableSprite();
    if (!sprite->init()) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

YATouchableSprite::~YATouchableSprite() {
    unregisterListener();
    for (engine::Action* action : _touchActions) action->release();
}

void YATouchableSprite::setTouchPriority(int priority) {
    if (priority == _touchPriority) return;
    if (priority == 0) {
        engine::logPrint(engine::LOG_ERROR, kTag, "touch priority 0 refused; keeping %d", _touchPriority);
        return;
    }
    _touchPriority = priority;
    // Off screen only the field changes, and onEnter registers the next listener with it.
    if (_listener && isRunning() && getEventDispatcher())
        getEventDispatcher()->setPriority(_listener, priority);
}

void YATouchableSprite::setTouchActions(const std::vector<engine::Action*>& actions) {
    for (engine::Action* action : _touchActions) {
        if (!action->isDone()) stopAction(action);
        action->release();
    }
    _touchActions.clear();
    // The list is already empty when the callback runs, and the callback is made even if no action
    // was held.
    if (_resetCallback) _resetCallback(this);
    for (engine::Action* action : actions) {
        // Null entries are dropped here, so the loops over _touchActions can use each held action
        // unchecked.
        if (!action) continue;
        action->retain();
        _touchActions.push_back(action);
    }
    _actionsStarted = false;
}

bool YATouchableSprite::hitTest(engine::Touch* touch) const {
    // The two cases use different coordinates: the sprite's own bounds are tested in node space
    // and so follow its position and rotation, while the rectangles are compared with the raw
    // touch location and stay put when the sprite moves.
    if (_touchRects.empty()) {
        const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
        return engine::Rect(0, 0, getContentSize().width, getContentSize().height).containsPoint(p);
    }
    const engine::Vec2 p = touch->getLocation();
    for (const engine::Rect& r : _touchRects)
        if (r.containsPoint(p)) return true;
    return false;
}

bool YATouchableSprite::react() {
    hideGlow();
    if (_internalAction) {
        bool running = false;
        for (engine::Action* action : _touchActions) running = running || !action->isDone();
        // An action that has never run need not report itself done, so `running` alone could make
        // the first touch on a new list look like one during a run. _actionsStarted rules that
        // out; setTouchActions clears it for each new list.
        const bool skip = _blocks && running && _actionsStarted;
        if (!skip) {
            if (!_blocks) {
                // Without blocking, every touch restarts the list: what still runs is stopped and
                // the reset callback restores the starting state before the actions run again. In
                // blocking mode react does not call the reset callback.
                for (engine::Action* action : _touchActions)
                    if (!action->isDone()) stopAction(action);
                if (_resetCallback) _resetCallback(this);
            }
            _actionsStarted = true;
            // This also ends actions outside the list, such as the bell's sway, which would
            // otherwise go on turning the sprite during the new run.
            stopAllActions();
            for (engine::Action* action : _touchActions) runAction(action);
            if (!_touchSounds.empty()) {
                // lrand48 is never negative, so the remainder is a valid index; the check for an
                // empty list above also prevents a division by zero.
                const std::string& file = _touchSounds[size_t(lrand48()) % _touchSounds.size()];
                vq::SoundsController* sounds = vq::SoundsController::shared();
                if (_randomPitch) {
                    _touchSoundId = vq::SoundsController::playEffect(file.c_str(), false, 1.0f);
                    if (_touchSoundId >= 0)
                        sounds->setPitch(_touchSoundId, 1.0f + float(lrand48() % 4) / 10.0f);
                } else {
                    _touchSoundId = sounds->playEffect(file.c_str(), nullptr, 128, false);
                }
            }
        }
    }
    // Reached for a skipped run and with internal actions off too: such a touch still counts,
    // calls the callback and is taken.
    if (!_counted) {
        _counted = true;
        raiseMemoryCounter("easterEggsClicked");
    }
    if (_touchCallback) _touchCallback(this);
    return true;
}

bool YATouchableSprite::onTouchBegan(engine::Touch* touch, engine::Event*) {
    if (!_touchEnabled || !touch || !isShownOnScreen(this) || !hitTest(touch)) return false;
    return react();
}

bool YATouchableSprite::simulateTouchBegan() {
    // Visibility on screen is not checked here either, only the enabled flag.
    if (!_touchEnabled) return false;
    return react();
}

void YATouchableSprite::unregisterListener() {
    if (!_listener) return;
    if (engine::EventDispatcher* dispatcher = getEventDispatcher())
        dispatcher->removeEventListener(_listener);
    _listener->release();
    _listener = nullptr;
}

void YATouchableSprite::onEnter() {
    engine::Sprite::onEnter();
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (_listener || !dispatcher) return;
    _listener = engine::EventListenerTouchOneByOne::create();
    _listener->retain();
    _listener->setSwallowTouches(true);
    // The handlers are virtual, so a subclass's override receives the touch. They capture this,
    // which is why both onExit and the destructor remove the listener.
    _listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    _listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    _listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    _listener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    dispatcher->addEventListenerWithFixedPriority(_listener, _touchPriority);
}

void YATouchableSprite::onExit() {
    unregisterListener();
    engine::Sprite::onExit();
}

// ---- Dingalidong ----------------------------------------------------------------------------------

Dingalidong* Dingalidong::create(const std::string& picture, float angle) {
    auto* bell = new Dingalidong();
    if (!bell->init(picture, angle)) {
        delete bell;
        return nullptr;
    }
    bell->autorelease();
    return bell;
}

bool Dingalidong::init(const std::string& picture, float angle) {
    if (!engine::Sprite::init() || !initWithFile(picture)) return false;
    // Each turn is undone by the next, so the swing ends where it began: an angle of 20 gives +20,
    // -20, +10, -10, +5, -5 in 0.3 s.
    engine::Action* swing = engine::Sequence::create(
        engine::RotateBy::create(0.05f, angle), engine::RotateBy::create(0.05f, -angle),
        engine::RotateBy::create(0.05f, angle / 2), engine::RotateBy::create(0.05f, -angle / 2),
        engine::RotateBy::create(0.05f, angle / 4), engine::RotateBy::create(0.05f, -angle / 4),
        engine::CallFunc::create([this] { setIdle(); }));
    // No reset callback is set yet, so this call cannot turn the bell before _originalRotation has
    // been read.
    setTouchActions({swing});
    _originalRotation = getRotation();
    setinternalActionBlocksTouches(true);
    setResetCallback([this](engine::Node*) { setRotation(_originalRotation); });
    return true;
}

void Dingalidong::setRotation(float degrees) {
    YATouchableSprite::setRotation(degrees);
}

void Dingalidong::onEnter() {
    YATouchableSprite::onEnter();
    setIdle();
}

bool Dingalidong::onTouchBegan(engine::Touch* touch, engine::Event* event) {
    return YATouchableSprite::onTouchBegan(touch, event);
}

void Dingalidong::setIdle() {
    const float d = 0.9f + float(lrand48() % 5) / 10.0f;
    // The targets are absolute, so an offset left by an interrupted sway does not add up. They are
    // fixed when the action is built: a new original rotation takes effect at the next setIdle. A
    // draw of 2 gives d = 1.1, a cycle of 2.2 s.
    runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::RotateTo::create(d, _originalRotation + 2), engine::RotateTo::create(d, _originalRotation))));
}
