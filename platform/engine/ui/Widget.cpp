/*
 * Gives a scene node press handling and a second, separate list of protected children. A touch
 * listener feeds the onTouch methods, which test the point, update the highlight, report to the
 * parent widget and then run the callbacks, so a parent can withdraw the highlight before the
 * outcome is decided. Protected children have this widget as parent but are missing from the
 * node's ordinary child list, so drawing, enter and exit, cleanup and the colour and opacity
 * cascade are each overridden to pass them on. Their list and the record of their arrival order
 * must change together.
 */
#include "engine/ui/Widget.h"

#include <algorithm>

#include "engine/ClippingRectangleNode.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/ExtScrollView.h"
#include "engine/Log.h"
#include "engine/Touch.h"
#include "engine/ui/Layout.h"

namespace engine {
namespace ui {

namespace {

const char* kTag = "engine";
// Shared by all widgets and raised before use, so arrival numbers start at 1 and 0 stays free for
// "not found".
uint64_t gProtectedArrival = 0;

}  // namespace

Widget* Widget::create() {
    auto* w = new Widget();
    if (!w->init()) {
        logPrint(LOG_ERROR, kTag, "Widget: init failed");
        delete w;
        return nullptr;
    }
    w->autorelease();
    return w;
}

Widget::Widget() = default;

Widget::~Widget() {
    // The listener's callbacks capture this, so it leaves the dispatcher before the widget is
    // gone. The release on the next line pairs with the retain in setTouchEnabled.
    if (_touchListener && _eventDispatcher) _eventDispatcher->removeEventListener(_touchListener);
    if (_touchListener) _touchListener->release();
    // A child retained elsewhere survives the list and must not keep a pointer to a dead parent.
    for (Node* child : _protected) child->setParent(nullptr);
    _protected.clear();
}

bool Widget::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

std::string Widget::getDescription() const {
    return "<Widget | tag = " + std::to_string(_tag) + ">";
}

// ---- state ----------------------------------------------------------------------------------------

void Widget::setEnabled(bool enabled) {
    _enabled = enabled;
    if (!enabled) {
        // Written directly, not through setHighlighted, so that the disabled hook runs once
        // instead of twice.
        _highlighted = false;
        onPressStateChangedToDisabled();
    } else {
        onPressStateChangedToNormal();
    }
}

void Widget::setHighlighted(bool highlighted) {
    // The hooks run only on a real change, which matters because onTouchMoved calls this for every
    // move.
    if (highlighted == _highlighted) return;
    _highlighted = highlighted;
    // A disabled widget records the flag but keeps its disabled look.
    if (!_enabled) {
        onPressStateChangedToDisabled();
    } else if (highlighted) {
        onPressStateChangedToPressed();
    } else {
        onPressStateChangedToNormal();
    }
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
    _ignoreSize = ignore;
}

// ---- touches --------------------------------------------------------------------------------------

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    if (enabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        // Keeps the listener alive for as long as _touchListener points to it, whatever the
        // dispatcher does with its own reference.
        _touchListener->retain();
        // Carries over a choice made while touch was off; later changes are passed on by
        // setSwallowTouches.
        _touchListener->setSwallowTouches(_swallowTouches);
        _touchListener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        _touchListener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        _touchListener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        _touchListener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        // Scene-graph listeners are paused by the dispatcher while the widget is not running.
        if (_eventDispatcher) _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else if (_touchListener) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
}

void Widget::setSwallowTouches(bool swallow) {
    _swallowTouches = swallow;
    if (_touchListener) _touchListener->setSwallowTouches(swallow);
}

bool Widget::isSwallowTouches() const {
    return _swallowTouches;
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    Vec2 p;
    // The point is tested in the widget's own space, so rotation and scale are accounted for. A
    // point that cannot be converted is a miss.
    if (!tryConvertToNodeSpace(worldPoint, &p)) return false;
    return Rect(Vec2::ZERO, _contentSize).containsPoint(p);
}

bool Widget::isAncestorsVisible() const {
    // Starts at the widget itself, so its own visibility counts too.
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

// Walks up the parents and refuses a point that one of them clips away. Without it, a button
// scrolled partly out of its list would still react where it is not drawn, since its own rectangle
// contains the point.
bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
    for (Node* p = getParent(); p; p = p->getParent()) {
        if (auto* layout = dynamic_cast<Layout*>(p)) {
            if (layout->isClippingEnabled() && !layout->hitTest(worldPoint)) return false;
        } else if (auto* clip = dynamic_cast<ClippingRectangleNode*>(p)) {
            if (!clip->isClippingEnabled()) continue;
            Vec2 local;
            if (!clip->tryConvertToNodeSpace(worldPoint, &local)) return false;
            Rect region = clip->getClippingRegion();
            // A zero region stands for the clip node's whole content rectangle.
            if (region.size == Size::ZERO) region = Rect(Vec2::ZERO, clip->getContentSize());
            if (!region.containsPoint(local)) return false;
        } else if (auto* older = dynamic_cast<ext::ScrollView*>(p)) {
            if (older->isClippingToBounds() && !older->viewRectContains(worldPoint)) return false;
        }
    }
    return true;
}

void Widget::fireTouchEvent(TouchEventType type) {
    // Either callback may release the widget, and the click callback is read after the touch
    // callback has run.
    RefPtr<Widget> hold(this);
    if (_touchEventCallback) _touchEventCallback(this, type);
    if (type == TouchEventType::ENDED && _clickEventCallback) _clickEventCallback(this);
}

bool Widget::onTouchBegan(Touch* touch, Event*) {
    // Reset first, because subclasses read _hitted after this method to tell a miss from a hit.
    _hitted = false;
    _touchBeganPosition = touch->getLocation();
    if (_visible && _enabled && isAncestorsVisible() && hitTest(_touchBeganPosition) &&
        isClippingParentContainsPoint(_touchBeganPosition))
        _hitted = true;
    if (!_hitted) return false;
    // Highlighted before the parent is told, so that a parent that takes the touch over can clear
    // the highlight again.
    setHighlighted(true);
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    fireTouchEvent(TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    _touchMovePosition = touch->getLocation();
    // The highlight follows the finger: sliding off clears it and sliding back restores it.
    // Clipping parents are consulted only when the touch begins.
    setHighlighted(hitTest(_touchMovePosition));
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::MOVED, this, touch);
    if (_touchEventCallback) {
        RefPtr<Widget> hold(this);
        _touchEventCallback(this, TouchEventType::MOVED);
    }
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    _touchEndPosition = touch->getLocation();
    RefPtr<Widget> hold(this);
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::ENDED, this, touch);
    // An enclosing scroll view may have taken the touch over (un-highlighting this widget).
    bool inside = _highlighted;
    setHighlighted(false);
    // The highlight decides the result. Press, slide off and lift gives CANCELED and no click;
    // press and lift inside gives ENDED, then the click. By now the highlight is cleared, so
    // callbacks see the widget unpressed.
    fireTouchEvent(inside ? TouchEventType::ENDED : TouchEventType::CANCELED);
}

void Widget::onTouchCancelled(Touch* touch, Event*) {
    RefPtr<Widget> hold(this);
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::CANCELED, this, touch);
    setHighlighted(false);
    fireTouchEvent(TouchEventType::CANCELED);
}

void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    // By default the event climbs on with its original sender; a container overrides this to react
    // to touches on its descendants. A widget with propagation off stops it here.
    if (_propagateTouchEvents) propagateTouchEvent(type, sender, touch);
}

void Widget::propagateTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(type, sender, touch);
}

Widget* Widget::getWidgetParent() const {
    // Looks only at the direct parent, so a plain node between two widgets ends the propagation.
    return dynamic_cast<Widget*>(getParent());
}

// ---- protected children -------------------------------------------------------------------------

void Widget::addProtectedChild(Node* child) {
    // A null child gets placeholder values here and is refused, with a log line, by the full
    // overload.
    addProtectedChild(child, child ? child->getLocalZOrder() : 0, child ? child->getTag() : INVALID_TAG);
}

void Widget::addProtectedChild(Node* child, int localZOrder) {
    addProtectedChild(child, localZOrder, child ? child->getTag() : INVALID_TAG);
}

void Widget::addProtectedChild(Node* child, int localZOrder, int tag) {
    // A node has one parent at a time; accepting one that already has a parent would leave it in
    // two child lists.
    if (!child || child == this || child->getParent()) {
        logPrint(LOG_WARN, kTag, "addProtectedChild: refused (%s)",
                 !child ? "null child" : child == this ? "the node itself" : "child already has a parent");
        return;
    }
    _protected.pushBack(child);
    _protectedArrival.push_back({child, ++gProtectedArrival});
    child->setTag(tag);
    child->setLocalZOrder(localZOrder);
    // The parent is set before the child enters, because the enter and exit passes skip nodes
    // whose parent is not this widget.
    child->setParent(this);
    if (_cascadeColorEnabled) child->updateDisplayedColor(_displayedColor);
    if (_cascadeOpacityEnabled) child->updateDisplayedOpacity(_displayedOpacity);
    // The widget's own onEnter has already passed, so a late child is brought up to the same stage
    // here.
    if (_running) {
        child->onEnter();
        if (_transitionFinished) child->onEnterTransitionDidFinish();
    }
}

void Widget::detachProtectedChild(Node* child, bool cleanup) {
    // Keeps the child alive through its exit callbacks and past the erase below, which drops the
    // list's reference. Callers must already have checked that it is a protected child.
    RefPtr<Node> hold(child);
    if (_running && child->isRunning()) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    _protectedArrival.erase(std::remove_if(_protectedArrival.begin(), _protectedArrival.end(),
                                           [child](const ProtectedEntry& e) { return e.node == child; }),
                            _protectedArrival.end());
    _protected.eraseObject(child);
}

void Widget::removeProtectedChild(Node* child, bool cleanup) {
    if (!child || !_protected.contains(child)) return;
    detachProtectedChild(child, cleanup);
}

void Widget::removeProtectedChildByTag(int tag, bool cleanup) {
    if (Node* child = getProtectedChildByTag(tag)) removeProtectedChild(child, cleanup);
}

void Widget::removeAllProtectedChildren() {
    removeAllProtectedChildrenWithCleanup(true);
}

void Widget::removeAllProtectedChildrenWithCleanup(bool cleanup) {
    // Removal edits _protected, so the loop runs over a copy. A child that an earlier one's exit
    // callback has removed fails the contains check and is skipped.
    RefVector<Node> snapshot = _protected;
    for (Node* child : snapshot) removeProtectedChild(child, cleanup);
}

void Widget::reorderProtectedChild(Node* child, int localZOrder) {
    if (!child || !_protected.contains(child)) {
        logPrint(LOG_WARN, kTag, "reorderProtectedChild: not a protected child of this node");
        return;
    }
    // Only the number changes here; the list is sorted when next read or drawn. The arrival number
    // stays, so among equal z orders the child keeps its place by age.
    child->setLocalZOrder(localZOrder);
}

void Widget::sortProtectedChildren() const {
    auto arrival = [this](const Node* n) {
        for (const ProtectedEntry& e : _protectedArrival)
            if (e.node == n) return e.arrival;
        return uint64_t(0);
    };
    // Sorts by z order, then by arrival. Adding A at 0, B at -1 and C at 0 gives B, A, C; moving C
    // to -1 then gives B, C, A.
    _protected.stableSort([&](const Node* a, const Node* b) {
        if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
        return arrival(a) < arrival(b);
    });
}

const RefVector<Node>& Widget::getProtectedChildren() const {
    // The reference is to the live list, so callers must not add or remove protected children
    // while iterating over it.
    sortProtectedChildren();
    return _protected;
}

Node* Widget::getProtectedChildByTag(int tag) const {
    // If several share the tag, the one lowest in drawing order is returned.
    for (Node* child : getProtectedChildren())
        if (child->getTag() == tag) return child;
    return nullptr;
}

// ---- node overrides -------------------------------------------------------------------------------

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    if (_protected.empty()) {
        Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    uint32_t flags = parentFlags | _contentSizeDirtyFlags;
    if (_transformDirty) flags |= FLAGS_TRANSFORM_DIRTY;
    // Protected children need this widget's transform and flags, so both are worked out here,
    // while Node::visit below still takes the parent's.
    Mat4 transform = parentTransform * getNodeToParentTransform();
    RefPtr<Node> hold(this);
    sortProtectedChildren();
    // A snapshot: nothing may remove nodes between visit and render, but stay safe anyway.
    RefVector<Node> prot = _protected;
    const auto& raw = prot.raw();
    size_t i = 0;
    // Negative z orders are drawn before the widget and its ordinary children, the rest after. A
    // protected child at 0 therefore covers an ordinary child at 5.
    for (; i < raw.size() && raw[i]->getLocalZOrder() < 0; ++i) raw[i]->visit(renderer, transform, flags);
    // The ordinary children and this widget's own drawing, as a plain node does them.
    Node::visit(renderer, parentTransform, parentFlags);
    for (; i < raw.size(); ++i) raw[i]->visit(renderer, transform, flags);
}

void Widget::onEnter() {
    Node::onEnter();
    // Copied because an onEnter may add or remove protected children. The parent test skips those
    // removed meanwhile, and the running test skips those that addProtectedChild has already
    // entered.
    RefVector<Node> snapshot = _protected;
    for (Node* c : snapshot)
        if (c->getParent() == this && !c->isRunning()) c->onEnter();
}

void Widget::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    RefVector<Node> snapshot = _protected;
    for (Node* c : snapshot)
        if (c->getParent() == this) c->onEnterTransitionDidFinish();
}

void Widget::onExitTransitionDidStart() {
    Node::onExitTransitionDidStart();
    RefVector<Node> snapshot = _protected;
    for (Node* c : snapshot)
        if (c->getParent() == this) c->onExitTransitionDidStart();
}

void Widget::onExit() {
    Node::onExit();
    // Mirrors onEnter: a child removed during the loop has already been taken through its exit by
    // detachProtectedChild and must not exit twice.
    RefVector<Node> snapshot = _protected;
    for (Node* c : snapshot)
        if (c->getParent() == this && c->isRunning()) c->onExit();
}

void Widget::cleanup() {
    Node::cleanup();
    // A child removed by an earlier child's cleanup no longer has this parent and is passed over.
    RefVector<Node> snapshot = _protected;
    for (Node* c : snapshot)
        if (c->getParent() == this) c->cleanup();
}

void Widget::updateDisplayedColor(const Color3B& parentColor) {
    Node::updateDisplayedColor(parentColor);
    if (!_cascadeColorEnabled) return;
    // Children receive the combined colour, not the parent's. The live list is walked here, so an
    // override of this method must not add or remove protected children.
    for (Node* c : _protected) c->updateDisplayedColor(_displayedColor);
}

void Widget::updateDisplayedOpacity(uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    // Without cascading, children keep the displayed opacity they have.
    if (!_cascadeOpacityEnabled) return;
    for (Node* c : _protected) c->updateDisplayedOpacity(_displayedOpacity);
}

}  // namespace ui
}  // namespace engine
