/*
 * Creates, validates and copies the touch, key and custom-event listeners. Each create function
 * returns an autoreleased object, and clone goes through create, so a copy starts unregistered and
 * receives only the callbacks and settings assigned to it afterwards. The dispatcher relies on
 * checkAvailable before registration and on the private claim helpers while it delivers touches.
 */
#include <algorithm>

#include "engine/EventListenerCustom.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"

namespace engine {

namespace {
template <class T>
T* autoreleased(T* listener) {
    // The reference from new passes to the autorelease pool here, so a caller that keeps an
    // unregistered listener must retain it.
    listener->autorelease();
    return listener;
}
}  // namespace

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return autoreleased(new EventListenerTouchOneByOne());
}

bool EventListenerTouchOneByOne::checkAvailable() const {
    // Only the began callback counts, because a claim comes from its return value and the later
    // phases need a claim.
    return static_cast<bool>(onTouchBegan);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() const {
    auto* copy = create();
    copy->copyFlagsFrom(*this);
    copy->onTouchBegan = onTouchBegan;
    copy->onTouchMoved = onTouchMoved;
    copy->onTouchEnded = onTouchEnded;
    copy->onTouchCancelled = onTouchCancelled;
    // Claims are left out on purpose of the copy: it starts with none, even when the source is in
    // the middle of a touch.
    copy->_swallowTouches = _swallowTouches;
    return copy;
}

bool EventListenerTouchOneByOne::hasClaim(const Touch* touch) const {
    // Touches are matched by object identity, not by their id or position.
    return std::any_of(_claimedTouches.begin(), _claimedTouches.end(),
                       [touch](const RefPtr<Touch>& t) { return t.get() == touch; });
}

void EventListenerTouchOneByOne::dropClaim(const Touch* touch) {
    // Erasing the RefPtr gives up this listener's reference to the touch. The remaining claims
    // keep their order, and an unclaimed touch changes nothing.
    _claimedTouches.erase(std::remove_if(_claimedTouches.begin(), _claimedTouches.end(),
                                         [touch](const RefPtr<Touch>& t) { return t.get() == touch; }),
                          _claimedTouches.end());
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    return autoreleased(new EventListenerTouchAllAtOnce());
}

bool EventListenerTouchAllAtOnce::checkAvailable() const {
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() const {
    auto* copy = create();
    copy->copyFlagsFrom(*this);
    copy->onTouchesBegan = onTouchesBegan;
    copy->onTouchesMoved = onTouchesMoved;
    copy->onTouchesEnded = onTouchesEnded;
    copy->onTouchesCancelled = onTouchesCancelled;
    return copy;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return autoreleased(new EventListenerKeyboard());
}

bool EventListenerKeyboard::checkAvailable() const {
    return onKeyPressed || onKeyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone() const {
    auto* copy = create();
    copy->copyFlagsFrom(*this);
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    return copy;
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName, Callback callback) {
    auto* listener = new EventListenerCustom();
    if (!listener->init(eventName, std::move(callback))) {
        // Plain delete is right here because the object has not reached the autorelease pool yet.
        delete listener;
        return nullptr;
    }
    return autoreleased(listener);
}

bool EventListenerCustom::init(const std::string& eventName, Callback callback) {
    if (eventName.empty()) {
        logPrint(LOG_ERROR, "engine", "EventListenerCustom: empty event name refused");
        return false;
    }
    if (!callback) {
        logPrint(LOG_ERROR, "engine", "EventListenerCustom: no callback for \"%s\"", eventName.c_str());
        return false;
    }
    _eventName = eventName;
    _callback = std::move(callback);
    return true;
}

bool EventListenerCustom::checkAvailable() const {
    return !_eventName.empty() && static_cast<bool>(_callback);
}

EventListenerCustom* EventListenerCustom::clone() const {
    auto* copy = create(_eventName, _callback);
    // create returns null when the source was constructed directly and never passed init, so the
    // copy is tested before use.
    if (copy) copy->copyFlagsFrom(*this);
    return copy;
}

}  // namespace engine
