/*
 * Turns a one-by-one touch listener into a begin and an end callback, with one static pointer
 * shared by all touchable nodes as the lock. Entering the scene registers the listener and leaving
 * removes it. A touch inside the node's rectangle takes the lock when no node has it, and its end
 * frees it again.
 */
#include "ui/TouchableNode.h"

#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Touch.h"

namespace vq {

TouchableNode* TouchableNode::touchDisabled = nullptr;

TouchableNode* TouchableNode::create(Callback begin, Callback end) {
    auto* node = new TouchableNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->_begin = std::move(begin);
    node->_end = std::move(end);
    node->autorelease();
    return node;
}

TouchableNode::~TouchableNode() {
    // A destroyed holder must not stay in the static pointer: it would dangle, and onTouchBegan
    // would keep refusing touches.
    if (touchDisabled == this) touchDisabled = nullptr;
    if (_listener) {
        _eventDispatcher->removeEventListener(_listener);
        _listener->release();
    }
}

engine::Rect TouchableNode::rect() const {
    const engine::Size s = getContentSize();
    // Centred on the position, whatever the anchor point: a 100 x 40 node at (200, 100) with scale
    // 2 gives (100, 60, 200, 80).
    return engine::Rect(_position.x - s.width / 2 * _scaleX, _position.y - s.height / 2 * _scaleY, s.width * _scaleX,
                        s.height * _scaleY);
}

bool TouchableNode::containsTouchLocation(engine::Touch* touch) const {
    if (!touch) return false;
    const engine::Vec2 p = _parent ? _parent->convertTouchToNodeSpace(touch) : touch->getLocation();
    return rect().containsPoint(p);
}

void TouchableNode::showArea(bool show) {
    if (!show) return;
    engine::logPrint(engine::LOG_DEBUG, "TouchableNode", "visit arrea");
    const engine::Size s = getContentSize();
    addChild(engine::LayerColor::create(engine::Color4B(125, 0, 0, 150), s.width, s.height));
}

void TouchableNode::setSwallowsTouches(bool swallows) {
    engine::Layer::setSwallowsTouches(swallows);
    // Kept as well as passed on, since onEnter builds a new listener and sets it up from this
    // field.
    _swallow = swallows;
    if (_listener) _listener->setSwallowTouches(swallows);
}

bool TouchableNode::onTouchBegan(engine::Touch* touch, engine::Event*) {
    if (touchDisabled || !containsTouchLocation(touch)) return false;
    callCloseCallbackBegin(this);
    touchDisabled = this;
    return true;
}

void TouchableNode::onTouchEnded(engine::Touch*, engine::Event*) {
    if (touchDisabled != this) return;
    // Freed before the callback runs, so code called from there already finds no holder.
    touchDisabled = nullptr;
    callCloseCallbackEnd(this);
}

void TouchableNode::onTouchCancelled(engine::Touch*, engine::Event*) {
    touchDisabled = nullptr;
}

void TouchableNode::onEnter() {
    engine::Layer::onEnter();
    touchDisabled = nullptr;
    if (_listener) return;
    _listener = engine::EventListenerTouchOneByOne::create();
    // This reference keeps the pointer usable until onExit or the destructor gives it up.
    _listener->retain();
    _listener->setSwallowTouches(_swallow);
    _listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    _listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    _listener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_listener, this);
}

void TouchableNode::onExit() {
    if (_listener) {
        _eventDispatcher->removeEventListener(_listener);
        _listener->release();
        _listener = nullptr;
    }
    if (touchDisabled == this) touchDisabled = nullptr;
    engine::Layer::onExit();
}

}  // namespace vq
