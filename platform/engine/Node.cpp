/*
 * Maintains a tree of nodes, each holding its own geometry, colour, order and lifecycle state, and
 * walks that tree to enter, exit and draw it. Setters store a value and mark the cached transform
 * or size stale; visit later folds those marks into flags, multiplies transforms from parent to
 * child and draws siblings in sorted order. Adding a child links it, then gives it displayed
 * colour and opacity, then enters it if the parent runs; removal runs the exit hooks while the
 * link still stands. Hooks may change the tree, so the hook loops walk a snapshot and recheck each
 * child before calling it.
 */
#include "engine/Node.h"

#include <cassert>
#include <cmath>

#include "engine/Action.h"
#include "engine/ActionManager.h"
#include "engine/EventDispatcher.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"
#include "engine/Touch.h"

namespace engine {
namespace {

// Raised before use in insertChild, so the first child added gets 1 and 0 is left for nodes that
// were never added.
uint64_t g_orderOfArrival = 0;

constexpr float kPi = 3.14159265358979323846f;
float radians(float degrees) {
    return degrees * kPi / 180.0f;
}

// Scales one 0..255 channel by another, rounding down. 255 is neutral, so mul255(200, 255) stays
// 200, while mul255(200, 128) is 25600 / 255 = 100.
uint8_t mul255(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(static_cast<unsigned>(a) * b / 255u);
}

}  // namespace

Node* Node::create() {
    auto* n = new Node();
    if (n->init()) {
        n->autorelease();
        return n;
    }
    logPrint(LOG_ERROR, "engine", "Node::create: init failed");
    n->release();
    return nullptr;
}

Node::Node() {
    SceneRunner* runner = SceneRunner::getInstance();
    _scheduler = runner->getScheduler();
    _actionManager = runner->getActionManager();
    _eventDispatcher = runner->getEventDispatcher();
    // Each pointer may be null. Those that are set are retained because the destructor still calls
    // them to drop this node's registrations.
    if (_scheduler) _scheduler->retain();
    if (_actionManager) _actionManager->retain();
    if (_eventDispatcher) _eventDispatcher->retain();
}

Node::~Node() {
    // Registrations are removed first, while the three helpers are still held, so that none of
    // them keeps this node as a target after it is gone.
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
    if (_eventDispatcher) _eventDispatcher->removeEventListenersForTarget(this);
    // A child that somebody else also retains outlives this node; clearing its link keeps it from
    // following a dangling parent pointer.
    for (Node* child : _children) child->_parent = nullptr;
    _children.clear();
    if (_userObject) _userObject->release();
    if (_scheduler) _scheduler->release();
    if (_actionManager) _actionManager->release();
    if (_eventDispatcher) _eventDispatcher->release();
}

bool Node::init() {
    return true;
}

std::string Node::getDescription() const {
    return "<Node | tag = " + std::to_string(_tag) + ">";
}

// ---- geometry ------------------------------------------------------------------------------

void Node::setTransformDirty() {
    _transformDirty = true;
}

void Node::setPosition(const Vec2& position) {
    // An unchanged position returns early and leaves the cached transform valid.
    if (_position == position) return;
    _position = position;
    setTransformDirty();
}

void Node::setPosition(float x, float y) {
    setPosition(Vec2(x, y));
}

void Node::getPosition(float* x, float* y) const {
    if (x) *x = _position.x;
    if (y) *y = _position.y;
}

void Node::setPositionX(float x) {
    // Goes through the virtual Vec2 overload, so a subclass that overrides it also sees changes to
    // a single axis.
    setPosition(Vec2(x, _position.y));
}
void Node::setPositionY(float y) {
    setPosition(Vec2(_position.x, y));
}

void Node::setAnchorPoint(const Vec2& anchor) {
    if (anchor == _anchorPoint) return;
    _anchorPoint = anchor;
    // Derived from anchor and size, so setContentSize must recompute it too. For a size of 200 x
    // 100 and anchor (0.5, 0.5) it is (100, 50).
    _anchorPointInPoints = Vec2(_contentSize.width * anchor.x, _contentSize.height * anchor.y);
    setTransformDirty();
}

void Node::setIgnoreAnchorForPosition(bool ignore) {
    if (ignore == _ignoreAnchorForPosition) return;
    _ignoreAnchorForPosition = ignore;
    setTransformDirty();
}

void Node::setContentSize(const Size& size) {
    if (size == _contentSize) return;
    _contentSize = size;
    _anchorPointInPoints = Vec2(size.width * _anchorPoint.x, size.height * _anchorPoint.y);
    // Stays set until the next visit of this node while visible, which passes it to draw and to
    // the whole subtree.
    _contentSizeDirtyFlags = FLAGS_DIRTY_MASK;
    setTransformDirty();
}

void Node::setScale(float scale) {
    // Writes both fields directly, so unlike the two-argument form it does not reach overrides of
    // setScaleX and setScaleY.
    _scaleX = _scaleY = scale;
    setTransformDirty();
}

void Node::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}

void Node::setScaleX(float scaleX) {
    _scaleX = scaleX;
    setTransformDirty();
}

void Node::setScaleY(float scaleY) {
    _scaleY = scaleY;
    setTransformDirty();
}

void Node::setRotation(float degrees) {
    _rotationSkewX = _rotationSkewY = degrees;
    setTransformDirty();
}

void Node::setRotationSkewX(float degrees) {
    _rotationSkewX = degrees;
    setTransformDirty();
}

void Node::setRotationSkewY(float degrees) {
    _rotationSkewY = degrees;
    setTransformDirty();
}

void Node::setSkewX(float degrees) {
    _skewX = degrees;
    setTransformDirty();
}

void Node::setSkewY(float degrees) {
    _skewY = degrees;
    setTransformDirty();
}

void Node::setVisible(bool visible) {
    _visible = visible;
}

// ---- order ---------------------------------------------------------------------------------

bool Node::childLess(const Node* a, const Node* b) {
    // Lower z comes first and arrival breaks ties: z -1 with arrival 9 sorts before z 0 with
    // arrival 2, which sorts before z 0 with arrival 5.
    if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
    return a->_orderOfArrival < b->_orderOfArrival;
}

void Node::setLocalZOrder(int z) {
    if (z == _localZOrder) return;
    _localZOrder = z;
    if (_parent) {
        // The flag must be set first, because sortAllChildren returns at once when the order is
        // not dirty.
        _parent->_reorderChildDirty = true;
        _parent->sortAllChildren();
    }
}

void Node::setGlobalZOrder(float z) {
    // Stored only; sibling order depends on the local z and arrival, so nothing is re-sorted.
    _globalZOrder = z;
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->_parent != this) {
        logPrint(LOG_WARN, "engine", "reorderChild: not a child of this node");
        return;
    }
    // Shares the path of a direct setLocalZOrder call, so an equal z changes nothing and any other
    // value re-sorts this node's list.
    child->setLocalZOrder(localZOrder);
}

void Node::sortAllChildren() {
    if (!_reorderChildDirty) return;
    _children.stableSort(childLess);
    _reorderChildDirty = false;
}

const RefVector<Node>& Node::getChildren() const {
    // Sorting changes only the order in the list, not its members, so a const getter may do it on
    // demand.
    if (_reorderChildDirty) const_cast<Node*>(this)->sortAllChildren();
    return _children;
}

Node* Node::getChildByTag(int tag) const {
    for (Node* c : getChildren())
        if (c->_tag == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* c : getChildren())
        if (c->_name == name) return c;
    return nullptr;
}

// ---- identity and colour -------------------------------------------------------------------

void Node::setUserObject(Ref* object) {
    if (object == _userObject) return;
    // The new object is retained before the old one is released, since releasing the old one could
    // otherwise destroy the new one if it held the last reference.
    if (object) object->retain();
    Ref* old = _userObject;
    _userObject = object;
    if (old) old->release();
}

void Node::setColor(const Color3B& color) {
    // The own colour is kept apart from the displayed one, so a later change of the parent's
    // colour can be applied again without accumulating loss.
    _realColor = color;
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->_cascadeColorEnabled) parentColor = _parent->_displayedColor;
    updateDisplayedColor(parentColor);
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor = Color3B(mul255(_realColor.r, parentColor.r), mul255(_realColor.g, parentColor.g),
                              mul255(_realColor.b, parentColor.b));
    updateColor();
    // Children are updated even without cascading. They then receive white, which leaves their
    // displayed colour equal to their own.
    Color3B passOn = _cascadeColorEnabled ? _displayedColor : Color3B::WHITE;
    for (Node* c : _children) c->updateDisplayedColor(passOn);
}

void Node::setOpacity(uint8_t opacity) {
    _realOpacity = opacity;
    uint8_t parentOpacity = 255;
    if (_parent && _parent->_cascadeOpacityEnabled) parentOpacity = _parent->_displayedOpacity;
    updateDisplayedOpacity(parentOpacity);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    // Opacity multiplies down a cascading chain: own 128 under a parent displayed at 128 gives
    // 16384 / 255 = 64.
    _displayedOpacity = mul255(_realOpacity, parentOpacity);
    updateColor();
    uint8_t passOn = _cascadeOpacityEnabled ? _displayedOpacity : 255;
    for (Node* c : _children) c->updateDisplayedOpacity(passOn);
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (enabled == _cascadeColorEnabled) return;
    _cascadeColorEnabled = enabled;
    // This node's displayed colour does not change; only what its children receive does, so just
    // they are recomputed.
    Color3B passOn = enabled ? _displayedColor : Color3B::WHITE;
    for (Node* c : _children) c->updateDisplayedColor(passOn);
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (enabled == _cascadeOpacityEnabled) return;
    _cascadeOpacityEnabled = enabled;
    uint8_t passOn = enabled ? _displayedOpacity : 255;
    for (Node* c : _children) c->updateDisplayedOpacity(passOn);
}

// ---- tree ----------------------------------------------------------------------------------

void Node::addChild(Node* child) {
    // Keeps the child's own z and name. A null child is passed on, so the last overload logs and
    // refuses it.
    addChild(child, child ? child->_localZOrder : 0, child ? child->_name : "");
}

void Node::addChild(Node* child, int localZOrder) {
    addChild(child, localZOrder, child ? child->_name : "");
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    // Checked here as well because the tag is written through the pointer before the last overload
    // runs.
    if (!child) {
        logPrint(LOG_ERROR, "engine", "addChild: null child refused");
        return;
    }
    child->_tag = tag;
    addChild(child, localZOrder, child->_name);
}

// The other overloads end here, so the refusals, the insertion and the enter hooks exist only
// once. An override of this overload also sees their calls.
void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) {
        logPrint(LOG_ERROR, "engine", "addChild: null child refused");
        return;
    }
    if (child == this) {
        logPrint(LOG_ERROR, "engine", "addChild: a node cannot be its own child");
        return;
    }
    if (child->_parent) {
        logPrint(LOG_ERROR, "engine", "addChild: child %s already has a parent; refused",
                 child->getDescription().c_str());
        return;
    }
    // The child has no parent at this point, so the only ancestor it can be is the root of this
    // node's tree. Linking it would make every walk up the parent chain endless.
    for (const Node* p = this; p; p = p->_parent) {
        if (p == child) {
            logPrint(LOG_ERROR, "engine", "addChild: adding an ancestor would make a cycle; refused");
            return;
        }
    }
    child->_name = name;
    insertChild(child, localZOrder);

    // Displayed values are set before the enter hooks, so onEnter already sees the inherited
    // colour and opacity.
    child->updateDisplayedColor(_cascadeColorEnabled ? _displayedColor : Color3B::WHITE);
    child->updateDisplayedOpacity(_cascadeOpacityEnabled ? _displayedOpacity : 255);

    if (_running) {
        // onEnter may remove the child again and drop its last reference; this keeps the pointer
        // valid for the checks that follow.
        RefPtr<Node> hold(child);
        child->onEnter();
        if (_transitionFinished && child->_parent == this && child->_running)
            child->onEnterTransitionDidFinish();
    }
}

void Node::insertChild(Node* child, int localZOrder) {
    child->_localZOrder = localZOrder;
    // Each add gives a new stamp, so a child that is removed and added again goes behind its
    // siblings of equal z.
    child->_orderOfArrival = ++g_orderOfArrival;
    child->_parent = this;
    // Keep the list sorted: the newcomer arrived last, so it goes after every sibling with z <= its.
    const auto& raw = _children.raw();
    // The search runs from the back. With siblings at z 0, 0, 5 and a newcomer at z 0, it steps
    // over the 5, stops at the second 0 and inserts at index 2.
    size_t at = raw.size();
    while (at > 0 && childLess(child, raw[at - 1])) --at;
    _children.insert(at, child);
    child->setTransformDirty();
}

void Node::setParent(Node* parent) {
    // Neither the old nor the new parent's child list is touched, and no reference is taken.
    _parent = parent;
    setTransformDirty();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->_parent != this) return;
    detachChild(child, cleanup);
}

void Node::detachChild(Node* child, bool doCleanup) {
    // visit walks the child list by index, so erasing an entry under it would skip a sibling.
    assert(!_insideVisit && "nodes must not be removed during visit or draw");
    // A hook of the child asking for its own removal again: the removal under way finishes it.
    if (child->_beingRemoved) return;
    // Erasing from the list may drop the last reference, yet the child is still used after that.
    RefPtr<Node> hold(child);
    child->_beingRemoved = true;
    // The hooks run while the parent link is intact, in the reverse sense of entering: transition
    // start first, then exit.
    if (child->_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    // Without cleanup, onExit has only paused the actions and schedules, so they continue when the
    // node is added and entered again.
    if (doCleanup) child->cleanup();
    child->_beingRemoved = false;
    // A hook may have re-parented the child elsewhere (remove plus add); then it is not ours now.
    if (child->_parent != this) return;
    child->_parent = nullptr;
    child->setTransformDirty();
    _children.eraseObject(child);
    // With no parent left to inherit from, the neutral values make the displayed colour and
    // opacity equal to the child's own.
    child->updateDisplayedColor(Color3B::WHITE);
    child->updateDisplayedOpacity(255);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    // Only the first match in draw order is removed; further children with the same tag stay.
    Node* c = getChildByTag(tag);
    if (!c) {
        logPrint(LOG_DEBUG, "engine", "removeChildByTag: no child with tag %d", tag);
        return;
    }
    removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    Node* c = getChildByName(name);
    if (!c) {
        logPrint(LOG_DEBUG, "engine", "removeChildByName: no child named \"%s\"", name.c_str());
        return;
    }
    removeChild(c, cleanup);
}

void Node::removeFromParent() {
    removeFromParentAndCleanup(true);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // removeChild erases from _children, so the loop needs its own list. The parent check skips
    // children that an earlier child's hook has already removed or moved.
    RefVector<Node> snapshot = _children;
    for (Node* c : snapshot)
        if (c->_parent == this) removeChild(c, cleanup);
}

Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent) n = n->_parent;
    // The topmost node is tested, which is this node itself when it has no parent. A detached
    // subtree whose root is not a Scene gives null.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// ---- hooks ---------------------------------------------------------------------------------

void Node::onEnter() {
    // Set before the loop, so a child added by a hook is entered at once by addChild. The running
    // check below then keeps any child from being entered twice.
    _running = true;
    resumeSchedulesActionsListeners();
    RefVector<Node> snapshot = _children;
    for (Node* c : snapshot) {
        if (c->_parent != this || c->_running) continue;
        c->onEnter();
    }
}

void Node::onEnterTransitionDidFinish() {
    // Set first for the same reason: addChild passes this hook to newcomers, and the loop skips
    // children that already had it.
    _transitionFinished = true;
    RefVector<Node> snapshot = _children;
    for (Node* c : snapshot) {
        if (c->_parent != this || !c->_running || c->_transitionFinished) continue;
        c->onEnterTransitionDidFinish();
    }
}

void Node::onExitTransitionDidStart() {
    // Cleared before the children are told, so a child added by one of their hooks does not get
    // the transition-end hook.
    _transitionFinished = false;
    RefVector<Node> snapshot = _children;
    for (Node* c : snapshot) {
        if (c->_parent != this || !c->_running) continue;
        c->onExitTransitionDidStart();
    }
}

void Node::onExit() {
    pauseSchedulesActionsListeners();
    // Cleared before the children exit, so a child added by one of their hooks is linked but not
    // entered.
    _running = false;
    RefVector<Node> snapshot = _children;
    for (Node* c : snapshot) {
        if (c->_parent != this || !c->_running) continue;
        c->onExit();
    }
}

void Node::cleanup() {
    // Does not depend on the running state, so actions and schedules of a subtree that was never
    // entered are dropped as well.
    stopAllActions();
    unscheduleAllCallbacks();
    RefVector<Node> snapshot = _children;
    for (Node* c : snapshot) {
        if (c->_parent != this) continue;
        c->cleanup();
    }
}

void Node::update(float) {}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Returning here leaves the size flags set, so a size change made while hidden is still
    // reported on the first visible visit.
    if (!_visible) return;
    uint32_t flags = parentFlags | _contentSizeDirtyFlags;
    // Must be read before getNodeToParentTransform, which clears the dirty mark. The flags also
    // carry the ancestors' changes, since a moved parent moves this node too.
    if (_transformDirty) flags |= FLAGS_TRANSFORM_DIRTY;
    Mat4 transform = parentTransform * getNodeToParentTransform();
    _contentSizeDirtyFlags = 0;

    sortAllChildren();
    // Keeps the node alive if code run from draw or from a child drops the last outside reference.
    RefPtr<Node> hold(this);
    _insideVisit = true;
    const auto& raw = _children.raw();
    size_t i = 0;
    // The list is sorted, so this stops at the first z >= 0 and the second loop goes on from
    // there. With z -1, 0, 3 the first child is drawn behind this node and the other two in front.
    for (; i < raw.size() && raw[i]->_localZOrder < 0; ++i) raw[i]->visit(renderer, transform, flags);
    draw(renderer, transform, flags);
    for (; i < raw.size(); ++i) raw[i]->visit(renderer, transform, flags);
    _insideVisit = false;
}

void Node::draw(Renderer*, const Mat4&, uint32_t) {}

// ---- transforms ----------------------------------------------------------------------------

const Mat4& Node::getNodeToParentTransform() const {
    // The result is cached in mutable members, so every setter that feeds the calculation has to
    // mark it dirty.
    if (!_transformDirty) return _transform;
    const Vec2 a = _anchorPointInPoints;
    Vec2 p = _position;
    // Cancels the -A at the end when there is no rotation, skew or scale, which puts the
    // lower-left corner exactly at the position.
    if (_ignoreAnchorForPosition) p += a;

    // Rotation turns clockwise on screen: the x axis goes to (cos, -sin), the y axis to (sin, cos).
    float rx = radians(_rotationSkewX), ry = radians(_rotationSkewY);
    // Equal angles give a pure rotation: at 90 degrees the x axis goes to (0, -1) and the y axis
    // to (1, 0). Different angles shear the node.
    AffineTransform rot(std::cos(rx), -std::sin(rx), std::sin(ry), std::cos(ry), 0, 0);
    // Skew Y tilts the x axis and skew X the y axis; a skew Y of 45 degrees sends the x axis to
    // (1, 1).
    AffineTransform skew(1, std::tan(radians(_skewY)), std::tan(radians(_skewX)), 1, 0, 0);
    AffineTransform scale(_scaleX, 0, 0, _scaleY, 0, 0);
    // Points pass through the factors from last to first, so scaling and turning happen about the
    // anchor. For size 100 x 50, anchor (0.5, 0.5), scale 2 and position (200, 100), the corner
    // (0, 0) goes to (-50, -25), then (-100, -50), then (100, 50).
    AffineTransform t = AffineTransform(1, 0, 0, 1, p.x, p.y)
                            .concat(rot)
                            .concat(skew)
                            .concat(scale)
                            .concat(AffineTransform(1, 0, 0, 1, -a.x, -a.y));
    _transform = Mat4(t);
    _transformDirty = false;
    return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const {
    return getNodeToParentTransform().toAffine();
}

Mat4 Node::getParentToNodeTransform() const {
    return getNodeToParentTransform().getInversed();
}

AffineTransform Node::getParentToNodeAffineTransform() const {
    return getParentToNodeTransform().toAffine();
}

Mat4 Node::getNodeToWorldTransform() const {
    Mat4 t = getNodeToParentTransform();
    // Each ancestor is multiplied on the left, so a point passes through the nearest parent first
    // and the root last. The product is rebuilt on every call; only the local transforms are
    // cached.
    for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getNodeToWorldAffineTransform() const {
    return getNodeToWorldTransform().toAffine();
}

Mat4 Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().getInversed();
}

AffineTransform Node::getWorldToNodeAffineTransform() const {
    return getWorldToNodeTransform().toAffine();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().transformPoint(worldPoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    // The anchor itself becomes (0, 0): with an anchor at (50, 25) points, the node-space point
    // (60, 25) gives (10, 0).
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().transformPoint(nodePoint);
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    // The anchor offset is added in node space before the transform, so it is scaled and turned
    // with the node.
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    // A null touch gives (0, 0), which a caller cannot tell from a touch at the node's origin.
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const {
    return touch ? convertToNodeSpaceAR(touch->getLocation()) : Vec2();
}

bool Node::tryConvertToNodeSpace(const Vec2& worldPoint, Vec2* out) const {
    bool ok = false;
    Mat4 inv = getNodeToWorldTransform().getInversed(&ok);
    if (!ok) return false;
    Vec2 p = inv.transformPoint(worldPoint);
    // An inverse can exist and still map the point to infinity or NaN when values are extreme, so
    // the result is checked as well.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (out) *out = p;
    return true;
}

Rect Node::getBoundingBox() const {
    // Covers only this node's content size, not its children. A 100 x 50 node turned by 90 degrees
    // reports a box 50 wide and 100 high.
    Rect r(0, 0, _contentSize.width, _contentSize.height);
    return getNodeToParentAffineTransform().applyToRect(r);
}

// ---- actions -------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) {
        logPrint(LOG_ERROR, "engine", "runAction: null action refused");
        return nullptr;
    }
    if (!_actionManager) return nullptr;
    // An action started before the node runs is added paused; onEnter resumes it.
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAction(Action* action) {
    if (_actionManager && action) _actionManager->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    if (_actionManager) _actionManager->removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag) {
    if (_actionManager) _actionManager->removeAllActionsByTag(tag, this);
}

Action* Node::getActionByTag(int tag) {
    return _actionManager ? _actionManager->getActionByTag(tag, this) : nullptr;
}

void Node::stopAllActions() {
    if (_actionManager) _actionManager->removeAllActionsFromTarget(this);
}

size_t Node::getNumberOfRunningActions() const {
    return _actionManager ? _actionManager->getNumberOfRunningActionsInTarget(this) : 0;
}

// ---- schedules -----------------------------------------------------------------------------

void Node::scheduleUpdate() {
    scheduleUpdateWithPriority(0);
}

void Node::scheduleUpdateWithPriority(int priority) {
    // Uses the same rule as runAction: registered paused while the node is not running, and
    // resumed by onEnter.
    if (_scheduler) _scheduler->scheduleUpdate(this, priority, !_running);
}

void Node::unscheduleUpdate() {
    if (_scheduler) _scheduler->unscheduleUpdate(this);
}

void Node::schedule(const std::function<void(float)>& callback, const std::string& key) {
    schedule(callback, 0.0f, REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, const std::string& key) {
    schedule(callback, interval, REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                    float delay, const std::string& key) {
    // The shorter overloads and scheduleOnce end here. The node is the timer's target, which lets
    // pausing, cleanup and the destructor find the timer without its key.
    if (_scheduler) _scheduler->schedule(callback, this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key) {
    // Interval and repeat are both zero, so the delay is the only timing value left.
    schedule(callback, 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    if (_scheduler) _scheduler->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return _scheduler && _scheduler->isScheduled(key, const_cast<Node*>(this));
}

void Node::unscheduleAllCallbacks() {
    if (_scheduler) _scheduler->unscheduleAllForTarget(this);
}

void Node::pauseSchedulesActionsListeners() {
    // Schedules, actions and listeners are handled together, so a node that has exited neither
    // ticks, animates nor receives events until it is resumed.
    if (_scheduler) _scheduler->pauseTarget(this);
    if (_actionManager) _actionManager->pauseTarget(this);
    if (_eventDispatcher) _eventDispatcher->pauseEventListenersForTarget(this);
}

void Node::resumeSchedulesActionsListeners() {
    if (_scheduler) _scheduler->resumeTarget(this);
    if (_actionManager) _actionManager->resumeTarget(this);
    if (_eventDispatcher) _eventDispatcher->resumeEventListenersForTarget(this);
}

void Node::pause() {
    pauseSchedulesActionsListeners();
}
void Node::resume() {
    resumeSchedulesActionsListeners();
}

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == _scheduler) return;
    if (_scheduler) {
        // Callbacks on the old scheduler are dropped, not moved; the caller has to schedule them
        // again after the switch.
        _scheduler->unscheduleAllForTarget(this);
        _scheduler->release();
    }
    _scheduler = scheduler;
    if (_scheduler) _scheduler->retain();
}

void Node::setActionManager(ActionManager* manager) {
    if (manager == _actionManager) return;
    if (_actionManager) {
        // Running actions end with the old manager and do not continue on the new one. A null
        // manager is allowed, and runAction then returns null.
        _actionManager->removeAllActionsFromTarget(this);
        _actionManager->release();
    }
    _actionManager = manager;
    if (_actionManager) _actionManager->retain();
}

}  // namespace engine
