/*
 * Turns a touch inside a node's rectangle into a callback. onEnter registers a fixed-priority
 * listener that leads through touchBegan to react, and onExit or the destructor removes it.
 * simulateTouchBegan joins at react, past the visibility and bounds tests.
 */
#include "band/TouchableArea.h"

#include "band/TouchableEffect.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Touch.h"

TouchableArea* TouchableArea::create() {
    auto* area = new TouchableArea();
    if (!area->init()) {
        delete area;
        return nullptr;
    }
    area->autorelease();
    return area;
}

TouchableArea::~TouchableArea() {
    unregisterListener();
}

bool TouchableArea::init() {
    if (!engine::Node::init()) return false;
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    return true;
}

void TouchableArea::setTouchPriority(int priority) {
    if (priority == _touchPriority) return;
    if (priority == 0) {
        engine::logPrint(engine::LOG_ERROR, "TouchableArea", "touch priority 0 refused; keeping %d",
                         _touchPriority);
        return;
    }
    _touchPriority = priority;
    // Off screen there is no listener to move; the stored number is used by the next onEnter.
    if (_listener && isRunning() && getEventDispatcher())
        getEventDispatcher()->setPriority(_listener, priority);
}

void TouchableArea::react() {
    hideGlow();
    // The flag belongs to the object and outlives leaving the screen, so one area raises the
    // counter once.
    if (!_counted) {
        _counted = true;
        raiseMemoryCounter("easterEggsClicked");
    }
    if (_callback) _callback();
}

bool TouchableArea::touchBegan(engine::Touch* touch, engine::Event*) {
    if (!touch || !isShownOnScreen(this)) return false;
    // Node space starts at the lower left corner whatever the anchor: in a 100 by 40 area the
    // centre is (50, 20).
    const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
    if (!engine::Rect(0, 0, getContentSize().width, getContentSize().height).containsPoint(p)) return false;
    react();
    return true;
}

bool TouchableArea::simulateTouchBegan() {
    react();
    return true;
}

void TouchableArea::unregisterListener() {
    // The null test lets the destructor follow onExit without a second release.
    if (!_listener) return;
    if (engine::EventDispatcher* dispatcher = getEventDispatcher())
        dispatcher->removeEventListener(_listener);
    _listener->release();
    _listener = nullptr;
}

void TouchableArea::onEnter() {
    engine::Node::onEnter();
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (_listener || !dispatcher) return;
    _listener = engine::EventListenerTouchOneByOne::create();
    _listener->retain();
    // Read at registration, so changing swallows later has no effect until the area enters again.
    _listener->setSwallowTouches(swallows);
    _listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return touchBegan(t, e); };
    dispatcher->addEventListenerWithFixedPriority(_listener, _touchPriority);
}

void TouchableArea::onExit() {
    unregisterListener();
    engine::Node::onExit();
}
