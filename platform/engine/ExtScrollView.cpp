/*
 * Scrolls a container node inside a fixed view rectangle, driven by one tracked touch, by a fling
 * or by a timed animation. Touch handlers turn finger movement into offset changes and leave the
 * last step in _scrollDistance, which update then plays out as a fling after release. Offset
 * changes pass through setOffsetNow, which moves the container and tells the delegate. Bounds are
 * derived on demand from the view size and the container's scaled size, so they follow later size
 * changes. The view holds its own reference to the container and to the tracked touch, and each
 * must be released exactly once.
 */
#include "engine/ExtScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Touch.h"

namespace engine {
namespace ext {

namespace {
const char* kTag = "engine";
}

ScrollView* ScrollView::create() {
    return create(Size(200, 200), nullptr);
}

ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    auto* view = new ScrollView();
    if (!view->initWithViewSize(viewSize, container)) {
        logPrint(LOG_ERROR, kTag, "ext::ScrollView: init failed");
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() {
    // This balances the retain in setContainer; the child list holds its own reference.
    if (_container) _container->release();
    // A touch is still held here if the view is destroyed in the middle of a drag.
    if (_trackedTouch) _trackedTouch->release();
}

bool ScrollView::init() {
    return initWithViewSize(Size(200, 200), nullptr);
}

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!Layer::init()) return false;
    if (!container) {
        container = Layer::create();
        if (!container) return false;
        container->setIgnoreAnchorForPosition(false);
        container->setAnchorPoint(Vec2::ZERO);
    }
    setContainer(container);
    setViewSize(viewSize);
    Layer::setTouchEnabled(true);
    setTouchMode(TouchMode::ONE_BY_ONE);
    return true;
}

std::string ScrollView::getDescription() const {
    return "<ext::ScrollView | tag = " + std::to_string(_tag) + ">";
}

void ScrollView::setViewSize(const Size& size) {
    _viewSize = size;
    // Node's version is named explicitly because setContentSize in this class resizes the
    // container instead of the view.
    Node::setContentSize(size);
}

void ScrollView::setContainer(Node* container) {
    if (!container) {
        logPrint(LOG_WARN, kTag, "ext::ScrollView: null container refused");
        return;
    }
    // Setting the same container again must stop here, or the code below would remove it with
    // cleanup and reset its offset.
    if (container == _container) return;
    if (_container) {
        Node::removeChild(_container, true);
        _container->release();
    }
    _container = container;
    // This extra reference keeps _container valid even if the node is taken out of the child list
    // elsewhere.
    _container->retain();
    _container->setIgnoreAnchorForPosition(false);
    _container->setAnchorPoint(Vec2::ZERO);
    _container->setPosition(Vec2::ZERO);
    // While the flag is set, both addChild overloads add to the layer itself, so the container is
    // not routed into a container.
    _addingContainer = true;
    Layer::addChild(_container, 0, _container->getName());
    _addingContainer = false;
}

void ScrollView::setContentSize(const Size& size) {
    if (_container) _container->setContentSize(size);
}

const Size& ScrollView::getContainerSize() const {
    return _container ? _container->getContentSize() : Size::ZERO;
}

void ScrollView::setTouchEnabled(bool enabled) {
    Layer::setTouchEnabled(enabled);
    if (!enabled) {
        _dragging = false;
        _touchMoved = false;
        // Dropping the touch here means its later phases no longer match _trackedTouch and are
        // ignored. A running fling or animation carries on.
        if (_trackedTouch) {
            _trackedTouch->release();
            _trackedTouch = nullptr;
        }
    }
}

void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    if (_addingContainer || !_container || child == _container) {
        Layer::addChild(child, localZOrder, tag);
        return;
    }
    _container->addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
    if (_addingContainer || !_container || child == _container) {
        Layer::addChild(child, localZOrder, name);
        return;
    }
    _container->addChild(child, localZOrder, name);
}

Vec2 ScrollView::minContainerOffset() const {
    if (!_container) return Vec2::ZERO;
    const Size& c = _container->getContentSize();
    // With a view 200 wide and a container 500 wide at scale 1, the lower bound is 200 - 500 =
    // -300. A container 100 wide gives +100, above the upper bound of 0, which clampOffset has to
    // handle.
    return Vec2(_viewSize.width - c.width * _container->getScaleX(),
                _viewSize.height - c.height * _container->getScaleY());
}

Vec2 ScrollView::maxContainerOffset() const {
    return Vec2::ZERO;
}

Vec2 ScrollView::clampOffset(const Vec2& offset) const {
    // For bounds -300 and 0, an offset of -350 becomes -300 and 20 becomes 0. For a lower bound of
    // +100, min(lo, hi) is 0, so every offset becomes 0.
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    // A container smaller than the view sits at its lower bound's side: max wins.
    return Vec2(std::max(std::min(offset.x, hi.x), std::min(lo.x, hi.x)),
                std::max(std::min(offset.y, hi.y), std::min(lo.y, hi.y)));
}

Vec2 ScrollView::getContentOffset() const {
    return _container ? _container->getPosition() : Vec2::ZERO;
}

void ScrollView::setOffsetNow(const Vec2& offset) {
    if (!_container) return;
    _container->setPosition(offset);
    // The delegate is called after the move, so getContentOffset already returns the new value
    // inside the callback.
    if (_delegate) _delegate->scrollViewDidScroll(this);
}

void ScrollView::setContentOffset(const Vec2& offset, bool animated) {
    // Clamping happens here only; setContentOffsetInDuration takes its target as given.
    Vec2 target = _bounceable ? offset : clampOffset(offset);
    if (animated) {
        setContentOffsetInDuration(target, ANIMATION_DURATION);
        return;
    }
    // A running animation is cancelled, or the next update would overwrite this offset.
    _animating = false;
    setOffsetNow(target);
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float seconds) {
    // Besides jumping at once, this keeps update from dividing by a zero duration.
    if (seconds <= 0) {
        _animating = false;
        setOffsetNow(offset);
        return;
    }
    _animating = true;
    _animFrom = getContentOffset();
    _animTo = offset;
    _animDuration = seconds;
    _animElapsed = 0;
}

void ScrollView::relocateContainer(bool animated) {
    Vec2 now = getContentOffset();
    Vec2 target = clampOffset(now);
    // The axis that does not scroll keeps its offset, even outside the bounds. NONE and BOTH
    // correct both axes.
    if (_direction == Direction::HORIZONTAL) target.y = now.y;
    if (_direction == Direction::VERTICAL) target.x = now.x;
    if (target != now) {
        if (animated)
            setContentOffsetInDuration(target, ANIMATION_DURATION);
        else
            setContentOffset(target, false);
    }
}

bool ScrollView::viewRectContains(const Vec2& worldPoint) const {
    Vec2 p;
    // The test runs in the view's own space, so its position, scale and rotation count. A point
    // that cannot be converted is treated as outside.
    if (!tryConvertToNodeSpace(worldPoint, &p)) return false;
    return Rect(Vec2::ZERO, _viewSize).containsPoint(p);
}

bool ScrollView::onTouchBegan(Touch* touch, Event*) {
    // A second finger is refused while one is tracked, so two touches cannot pull the container in
    // turn.
    if (!_visible || _trackedTouch) return false;
    // A hidden ancestor hides this view too, although _visible is still true.
    for (Node* p = getParent(); p; p = p->getParent())
        if (!p->isVisible()) return false;
    if (!viewRectContains(touch->getLocation())) return false;
    _trackedTouch = touch;
    _trackedTouch->retain();
    if (!tryConvertToNodeSpace(touch->getLocation(), &_touchPoint)) _touchPoint = Vec2::ZERO;
    _dragging = true;
    _touchMoved = false;
    // Putting a finger down catches a moving container: both the fling and the animation stop
    // where they are.
    _decelerating = false;
    _animating = false;
    _scrollDistance = Vec2::ZERO;
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*) {
    if (touch != _trackedTouch || !_dragging) return;
    Vec2 now;
    if (!tryConvertToNodeSpace(touch->getLocation(), &now)) return;
    Vec2 move = now - _touchPoint;
    // _touchPoint stays at the start until the threshold is passed, so slow movement adds up: 5
    // points are ignored, and 8 points from the start begin the drag.
    if (!_touchMoved && move.length() < MOVE_THRESHOLD) return;
    // The first counted move only starts the drag, so the container does not jump by the
    // threshold.
    if (!_touchMoved) move = Vec2::ZERO;
    _touchPoint = now;
    _touchMoved = true;
    switch (_direction) {
        case Direction::VERTICAL:
            move.x = 0;
            break;
        case Direction::HORIZONTAL:
            move.y = 0;
            break;
        case Direction::NONE:
            move = Vec2::ZERO;
            break;
        case Direction::BOTH:
            break;
    }
    // The latest step is kept as the starting speed of the fling, in points per frame.
    _scrollDistance = move;
    setContentOffset(getContentOffset() + move, false);
}

void ScrollView::onTouchEnded(Touch* touch, Event*) {
    if (touch != _trackedTouch) return;
    // _touchMoved must be read before it is reset below. Without a drag there is no fling, but the
    // touch may have stopped a bounce halfway, so the container is sent back into its bounds.
    if (_touchMoved) {
        _decelerating = true;
    } else {
        relocateContainer(true);
    }
    _dragging = false;
    _touchMoved = false;
    _trackedTouch->release();
    _trackedTouch = nullptr;
}

void ScrollView::onTouchCancelled(Touch* touch, Event*) {
    if (touch != _trackedTouch) return;
    _dragging = false;
    _touchMoved = false;
    _trackedTouch->release();
    _trackedTouch = nullptr;
    // A cancelled touch never flings; the container only returns to its bounds.
    relocateContainer(true);
}

void ScrollView::deaccelerateScrolling() {
    if (_dragging) {
        _decelerating = false;
        return;
    }
    Vec2 offset = getContentOffset() + _scrollDistance;
    if (!_bounceable) offset = clampOffset(offset);
    // A speed of 20 becomes 19, then 18.05, and falls below 1 in the 59th frame if the bounds do
    // not end the fling earlier.
    _scrollDistance = _scrollDistance * DECELERATION_RATE;
    setOffsetNow(offset);
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    // For a view 200 points high, the fling may run 40 points past a bound before it is cut off.
    float mx = _viewSize.width * BOUNCE_DISTANCE, my = _viewSize.height * BOUNCE_DISTANCE;
    bool farOut = offset.x > hi.x + mx || offset.x < lo.x - mx || offset.y > hi.y + my || offset.y < lo.y - my;
    if ((std::fabs(_scrollDistance.x) < DECELERATION_STOP && std::fabs(_scrollDistance.y) < DECELERATION_STOP) ||
        farOut) {
        _decelerating = false;
        relocateContainer(true);
    }
}

void ScrollView::onEnter() {
    Layer::onEnter();
    scheduleUpdate();
}

void ScrollView::update(float dt) {
    // The animation goes first; a fling that is still flagged waits until it has finished.
    if (_animating) {
        _animElapsed += dt;
        // The cap keeps a long frame from overshooting the target.
        float t = std::min(1.0f, _animElapsed / _animDuration);
        setOffsetNow(_animFrom + (_animTo - _animFrom) * t);
        if (t >= 1) _animating = false;
    } else if (_decelerating) {
        deaccelerateScrolling();
    }
}

void ScrollView::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Leaving before the clipper starts keeps its begin and end calls paired.
    if (!_visible) return;
    if (!_clippingToBounds || !renderer) {
        Layer::visit(renderer, parentTransform, parentFlags);
        return;
    }
    Mat4 transform = parentTransform * getNodeToParentTransform();
    _clipper.begin(renderer, transform.toAffine().applyToRect(Rect(Vec2::ZERO, _viewSize)), _globalZOrder);
    Layer::visit(renderer, parentTransform, parentFlags);
    _clipper.end(renderer, _globalZOrder);
}

}  // namespace ext
}  // namespace engine
