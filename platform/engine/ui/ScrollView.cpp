/*
 * Scrolls content by shifting one inner container inside a clipped view: y runs from a negative
 * minimum (top edge showing) up to 0 (bottom edge showing), and x likewise from right to left.
 * Touches reach the press, move and release handlers either directly or through
 * `interceptTouchEvent` for items. A release may hand over to a bounce-back or to inertia, which
 * `update` then advances frame by frame alongside timed scrolls. Drags, jumps and animations all
 * go through `moveInnerContainer`, which keeps the bars and the listener informed. Apart from
 * construction and a few null checks, methods expect `init` to have succeeded.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Touch.h"
#include "engine/ui/ScrollViewBar.h"

namespace engine {
namespace ui {

namespace {

const char* kTag = "engine";
constexpr int kScrollBarZ = 2;

float sign(float v) {
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

}  // namespace

// Until `autorelease` is called nothing else owns the view, so a failed `init` is cleaned up with
// a plain delete. Callers must expect null.
ScrollView* ScrollView::create() {
    auto* view = new ScrollView();
    if (!view->init()) {
        logPrint(LOG_ERROR, kTag, "ui::ScrollView: init failed");
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

ScrollView::ScrollView() = default;
ScrollView::~ScrollView() = default;

// The container has to exist before anything that measures or moves it, and the scroll bars come
// last because they are built for a view that already has its content.
bool ScrollView::init() {
    if (!Layout::init()) return false;
    _innerContainer = Layout::create();
    if (!_innerContainer) return false;
    // A plain child (not protected), so the event dispatcher orders the items' listeners.
    Layout::addChild(_innerContainer, 1, std::string());
    setClippingEnabled(true);
    setTouchEnabled(true);
    initScrollBar();
    return true;
}

std::string ScrollView::getDescription() const {
    return "<ui::ScrollView | tag = " + std::to_string(_tag) + ">";
}

// The clock, timed scrolls, bounce-backs and inertia advance only in `update`, so without this
// scheduling a fling or `scrollToTop` would never move.
void ScrollView::onEnter() {
    Layout::onEnter();
    scheduleUpdate();
}

// ---- geometry -------------------------------------------------------------------------------------

void ScrollView::setDirection(Direction direction) {
    if (direction == _direction) return;
    // Only later drags and flings follow the new direction. The container stays where it is, and
    // jumps are not filtered by direction.
    _direction = direction;
    if (_scrollBarEnabled) initScrollBar();
}

void ScrollView::setContentSize(const Size& size) {
    Layout::setContentSize(size);
    onSizeChanged();
}

void ScrollView::onSizeChanged() {
    // A size may be set before `init` has made the container. `setInnerContainerSize` starts with
    // the same check.
    if (!_innerContainer) return;
    setInnerContainerSize(_innerContainer->getContentSize());
}

// Resizes and clamps in one step, without sending events or stopping a running scroll. With a view
// 100 high and a container growing from 100 to 300 at y = 0, y becomes 0 + 100 - 300 = -200, so
// the top edge stays at 100.
void ScrollView::setInnerContainerSize(const Size& size) {
    if (!_innerContainer) return;
    Size fitted(std::max(size.width, _contentSize.width), std::max(size.height, _contentSize.height));
    const Size old = _innerContainer->getContentSize();
    Vec2 pos = _innerContainer->getPosition();
    // Keep the top edge where it was.
    pos.y += old.height - fitted.height;
    _innerContainer->setContentSize(fitted);
    // The bounds depend on the container's size, so they are read only after the new size is set.
    // The clamp also pulls in content that a drag had left past a bound.
    Vec2 lo = getMinPosition(), hi = getMaxPosition();
    pos.x = std::min(hi.x, std::max(lo.x, pos.x));
    pos.y = std::min(hi.y, std::max(lo.y, pos.y));
    _innerContainer->setPosition(pos);
    if (verticalScrollBar) verticalScrollBar->updateLength(_contentSize.height);
    if (horizontalScrollBar) horizontalScrollBar->updateLength(_contentSize.width);
}

const Size& ScrollView::getInnerContainerSize() const {
    return _innerContainer->getContentSize();
}

// Turns a position into a delta so that bars and listeners hear of it. Nothing is clamped here,
// and a position equal to the current one sends no event.
void ScrollView::setInnerContainerPosition(const Vec2& position) {
    moveInnerContainer(position - _innerContainer->getPosition());
}

const Vec2& ScrollView::getInnerContainerPosition() const {
    return _innerContainer->getPosition();
}

// Never above 0: for content that fits exactly, minimum and maximum coincide and that axis has no
// room to scroll. A view 100 high over a container 300 high gives y = -200.
Vec2 ScrollView::getMinPosition() const {
    const Size& inner = _innerContainer->getContentSize();
    return Vec2(std::min(0.0f, _contentSize.width - inner.width), std::min(0.0f, _contentSize.height - inner.height));
}

Vec2 ScrollView::getMaxPosition() const {
    return Vec2::ZERO;
}

// Returns the correction that would bring the content back, not the overshoot itself. With y
// allowed from -200 to 0, a position of 30 gives -30 and a position of -230 gives +30. Callers
// rely on that sign to tell which edge was passed.
Vec2 ScrollView::getHowMuchOutOfBoundary(const Vec2& delta) const {
    Vec2 p = _innerContainer->getPosition() + delta;
    Vec2 lo = getMinPosition(), hi = getMaxPosition();
    Vec2 out;
    if (p.x > hi.x) out.x = hi.x - p.x;
    if (p.x < lo.x) out.x = lo.x - p.x;
    if (p.y > hi.y) out.y = hi.y - p.y;
    if (p.y < lo.y) out.y = lo.y - p.y;
    return out;
}

bool ScrollView::isOutOfBoundary() const {
    Vec2 out = getHowMuchOutOfBoundary();
    return out.x != 0 || out.y != 0;
}

Vec2 ScrollView::filterDelta(const Vec2& delta) const {
    switch (_direction) {
        case Direction::VERTICAL:
            return Vec2(0, delta.y);
        case Direction::HORIZONTAL:
            return Vec2(delta.x, 0);
        case Direction::BOTH:
            return delta;
        case Direction::NONE:
            break;
    }
    return Vec2::ZERO;
}

// Applies the delta as given, so callers must cut or damp it first. The listener is called after
// the position and the bars are up to date, and gets two events for each move.
void ScrollView::moveInnerContainer(const Vec2& delta) {
    if (delta.isZero()) return;
    _innerContainer->setPosition(_innerContainer->getPosition() + delta);
    updateScrollBars(getHowMuchOutOfBoundary());
    dispatchEvent(EventType::CONTAINER_MOVED);
    dispatchEvent(EventType::SCROLLING);
}

bool ScrollView::scrollChildren(const Vec2& rawDelta) {
    Vec2 delta = filterDelta(rawDelta);
    // A move wholly across the scrolling direction reports false, since none of it was applied; an
    // empty move counts as done.
    if (delta.isZero()) return rawDelta.isZero();
    if (_bounceEnabled) {
        // Past a bound, moves further out count only in part.
        Vec2 out = getHowMuchOutOfBoundary();
        // The correction points inwards, so a delta of opposite sign leads further out. At y = 30
        // with a maximum of 0, out.y is -30: a move of +10 shrinks to 5, while -10 returns at full
        // size. The move that first crosses the bound is not damped, because `out` is measured
        // before it.
        if (out.x != 0 && sign(delta.x) == -sign(out.x)) delta.x *= OUT_OF_BOUNDARY_BREAKING_FACTOR;
        if (out.y != 0 && sign(delta.y) == -sign(out.y)) delta.y *= OUT_OF_BOUNDARY_BREAKING_FACTOR;
        moveInnerContainer(delta);
        return true;
    }
    // Adding the correction lands exactly on the bound. At y = -5 with a maximum of 0, a delta of
    // 20 gives out.y = -20 + 5 = -15, so the content moves 5 and the bottom event follows.
    Vec2 out = getHowMuchOutOfBoundary(delta);
    moveInnerContainer(delta + out);
    if (out.y > 0) dispatchEvent(EventType::SCROLL_TO_TOP);
    if (out.y < 0) dispatchEvent(EventType::SCROLL_TO_BOTTOM);
    if (out.x < 0) dispatchEvent(EventType::SCROLL_TO_LEFT);
    if (out.x > 0) dispatchEvent(EventType::SCROLL_TO_RIGHT);
    return out.isZero();
}

// ---- jumps and timed scrolls ----------------------------------------------------------------------

void ScrollView::jumpToTop() {
    // A running scroll or fling would overwrite the jump on the next `update`, so each jump stops
    // it first.
    stopAutoScroll();
    setInnerContainerPosition(Vec2(_innerContainer->getPositionX(), getMinPosition().y));
}

void ScrollView::jumpToBottom() {
    stopAutoScroll();
    setInnerContainerPosition(Vec2(_innerContainer->getPositionX(), getMaxPosition().y));
}

void ScrollView::jumpToLeft() {
    stopAutoScroll();
    setInnerContainerPosition(Vec2(getMaxPosition().x, _innerContainer->getPositionY()));
}

void ScrollView::jumpToRight() {
    stopAutoScroll();
    setInnerContainerPosition(Vec2(getMinPosition().x, _innerContainer->getPositionY()));
}

void ScrollView::jumpToTopLeft() {
    stopAutoScroll();
    setInnerContainerPosition(Vec2(getMaxPosition().x, getMinPosition().y));
}

void ScrollView::jumpToTopRight() {
    stopAutoScroll();
    // The minimum on both axes is the top right corner, as the maximum on both is the bottom left.
    setInnerContainerPosition(getMinPosition());
}

void ScrollView::jumpToBottomLeft() {
    stopAutoScroll();
    setInnerContainerPosition(getMaxPosition());
}

void ScrollView::jumpToBottomRight() {
    stopAutoScroll();
    setInnerContainerPosition(Vec2(getMinPosition().x, getMaxPosition().y));
}

void ScrollView::jumpToPercentVertical(float percent) {
    stopAutoScroll();
    float p = std::min(100.0f, std::max(0.0f, percent)) / 100;
    // Percentages count down from the top, while y rises towards the bottom, hence 1 - p. With a
    // minimum of -200, 25 percent gives -200 * 0.75 = -150.
    setInnerContainerPosition(Vec2(_innerContainer->getPositionX(), getMinPosition().y * (1 - p)));
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    stopAutoScroll();
    float p = std::min(100.0f, std::max(0.0f, percent)) / 100;
    // No inversion here: x falls from 0 at the left to the minimum at the right, so 25 percent of
    // a minimum of -200 is -50.
    setInnerContainerPosition(Vec2(getMinPosition().x * p, _innerContainer->getPositionY()));
}

void ScrollView::jumpToPercentBothDirection(const Vec2& percent) {
    stopAutoScroll();
    float px = std::min(100.0f, std::max(0.0f, percent.x)) / 100;
    float py = std::min(100.0f, std::max(0.0f, percent.y)) / 100;
    setInnerContainerPosition(Vec2(getMinPosition().x * px, getMinPosition().y * (1 - py)));
}

// Shared start for timed scrolls and bounce-backs. It replaces whatever was running, inertia
// included, so at most one of the two modes is active. Start and target are fixed now, and the
// target is not clamped.
void ScrollView::startAutoScrollTo(const Vec2& target, float seconds, bool attenuated) {
    _inertia = false;
    _autoScrollStart = _innerContainer->getPosition();
    _autoScrollTarget = target;
    _autoScrollAttenuated = attenuated;
    _autoScrollIsBounce = false;
    _autoScrollElapsed = 0;
    _autoScrollDuration = seconds;
    // With no time to spend, the move and its end event happen inside this call, before the caller
    // gets control back.
    if (seconds <= 0) {
        _autoScrolling = false;
        setInnerContainerPosition(target);
        dispatchEvent(EventType::AUTOSCROLL_ENDED);
        return;
    }
    _autoScrolling = true;
}

void ScrollView::scrollToTop(float seconds, bool attenuated) {
    // The target is computed from the container's size at this moment, so the inner size should be
    // set before the scroll is started.
    startAutoScrollTo(Vec2(_innerContainer->getPositionX(), getMinPosition().y), seconds, attenuated);
}

void ScrollView::scrollToBottom(float seconds, bool attenuated) {
    startAutoScrollTo(Vec2(_innerContainer->getPositionX(), getMaxPosition().y), seconds, attenuated);
}

void ScrollView::scrollToLeft(float seconds, bool attenuated) {
    startAutoScrollTo(Vec2(getMaxPosition().x, _innerContainer->getPositionY()), seconds, attenuated);
}

void ScrollView::scrollToRight(float seconds, bool attenuated) {
    startAutoScrollTo(Vec2(getMinPosition().x, _innerContainer->getPositionY()), seconds, attenuated);
}

void ScrollView::scrollToPercentVertical(float percent, float seconds, bool attenuated) {
    float p = std::min(100.0f, std::max(0.0f, percent)) / 100;
    startAutoScrollTo(Vec2(_innerContainer->getPositionX(), getMinPosition().y * (1 - p)), seconds, attenuated);
}

void ScrollView::scrollToPercentHorizontal(float percent, float seconds, bool attenuated) {
    float p = std::min(100.0f, std::max(0.0f, percent)) / 100;
    startAutoScrollTo(Vec2(getMinPosition().x * p, _innerContainer->getPositionY()), seconds, attenuated);
}

void ScrollView::scrollToPercentBothDirection(const Vec2& percent, float seconds, bool attenuated) {
    float px = std::min(100.0f, std::max(0.0f, percent.x)) / 100;
    float py = std::min(100.0f, std::max(0.0f, percent.y)) / 100;
    startAutoScrollTo(Vec2(getMinPosition().x * px, getMinPosition().y * (1 - py)), seconds, attenuated);
}

void ScrollView::stopAutoScroll() {
    _autoScrolling = false;
    _inertia = false;
}

// Adding the correction to the current position gives the nearest place within bounds, on both
// axes at once. An axis that is inside has a correction of 0 and keeps its coordinate.
void ScrollView::startBounceBack() {
    Vec2 out = getHowMuchOutOfBoundary();
    // A positive correction moves the content up (or right): its top (or right) edge was pulled in.
    if (out.y > 0) dispatchEvent(EventType::BOUNCE_TOP);
    if (out.y < 0) dispatchEvent(EventType::BOUNCE_BOTTOM);
    if (out.x < 0) dispatchEvent(EventType::BOUNCE_LEFT);
    if (out.x > 0) dispatchEvent(EventType::BOUNCE_RIGHT);
    startAutoScrollTo(_innerContainer->getPosition() + out, BOUNCE_BACK_DURATION, true);
    _autoScrollIsBounce = true;
}

void ScrollView::startInertia() {
    // Release speed: the moves of the last INERTIA_WINDOW seconds (at least the last one).
    Vec2 sum;
    float time = 0;
    for (auto it = _moves.rbegin(); it != _moves.rend(); ++it) {
        // Walks from the newest sample back. The `time > 0` test lets the newest one in even if it
        // alone exceeds the window. With samples of 0.016 s, six fit (0.096 s) and the seventh
        // would make 0.112 s, so it ends the loop.
        if (time > 0 && time + it->time > INERTIA_WINDOW) break;
        sum += it->delta;
        time += it->time;
    }
    // Moves delivered within one frame count as one frame.
    time = std::max(time, 1.0f / 60.0f);
    Vec2 velocity = filterDelta(sum / time);
    // Too slow to be worth a fling. `_inertia` stays false, which lets `handleReleaseLogic` end
    // the scroll at once.
    if (velocity.length() < INERTIA_STOP_SPEED) return;
    _inertiaVelocity = velocity;
    _inertia = true;
    _autoScrolling = false;
}

// ---- touches --------------------------------------------------------------------------------------

void ScrollView::gatherTouchMove(const Vec2& delta) {
    // Time is measured on the clock that `update` advances, so the second of two moves within one
    // frame records 0 seconds. The list keeps the latest 16 samples and drops the oldest.
    _moves.push_back({delta, _clock - _lastMoveTime});
    _lastMoveTime = _clock;
    if (_moves.size() > 16) _moves.erase(_moves.begin());
}

// A touch catches moving content: it halts a fling or bounce-back, yet leaves `_scrolling` set, so
// the scroll is reported as ended on release rather than here. Old samples are dropped so they
// cannot feed the next fling.
void ScrollView::handlePressLogic(Touch* touch) {
    stopAutoScroll();
    _pressed = true;
    _moves.clear();
    _lastMoveTime = _clock;
    if (touch) tryConvertToNodeSpace(touch->getLocation(), &_touchPrevious);
}

void ScrollView::handleMoveLogic(Touch* touch) {
    if (!touch) return;
    Vec2 now, previous;
    // A failed conversion (a scale of 0 somewhere above) skips the move.
    if (!tryConvertToNodeSpace(touch->getLocation(), &now)) return;
    if (!tryConvertToNodeSpace(touch->getPreviousLocation(), &previous)) return;
    // Both points are converted into the view's own space, not the container's, so the content's
    // movement under the finger does not distort the delta.
    Vec2 delta = now - previous;
    _touchPrevious = now;
    if (!_scrolling) {
        _scrolling = true;
        dispatchEvent(EventType::SCROLLING_BEGAN);
    }
    scrollChildren(delta);
    // Records the finger's move along the scrolling direction before any damping or cutting, so
    // the release speed reflects the finger.
    gatherTouchMove(filterDelta(delta));
}

void ScrollView::handleReleaseLogic(Touch* touch) {
    (void)touch;
    // The finger may have rested before lifting: that time counts against the speed.
    if (_clock > _lastMoveTime) gatherTouchMove(Vec2::ZERO);
    _pressed = false;
    // Springing back takes precedence over inertia. This also resumes a bounce-back that the press
    // had interrupted.
    if (_bounceEnabled && isOutOfBoundary()) {
        startBounceBack();
    } else if (_inertiaScrollEnabled) {
        startInertia();
    }
    // If a bounce-back or fling has just started, the end event is left to `update`, so listeners
    // get one end for the whole gesture.
    if (_scrolling && !_autoScrolling && !_inertia) {
        _scrolling = false;
        dispatchEvent(EventType::SCROLLING_ENDED);
    }
}

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    bool claimed = Layout::onTouchBegan(touch, event);
    // `_hitted` is read after the base handler has run, and the handler's own result is returned
    // unchanged.
    if (_hitted) handlePressLogic(touch);
    return claimed;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    Layout::onTouchMoved(touch, event);
    handleMoveLogic(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    Layout::onTouchEnded(touch, event);
    handleReleaseLogic(touch);
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    Layout::onTouchCancelled(touch, event);
    handleReleaseLogic(touch);
}

void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    // The view's own touches already reach the handlers through the `onTouch` methods; running
    // them here too would apply each move twice.
    if (sender == this) {
        Layout::interceptTouchEvent(type, sender, touch);
        return;
    }
    if (!_touchEnabled) {
        Layout::interceptTouchEvent(type, sender, touch);
        return;
    }
    switch (type) {
        case TouchEventType::BEGAN:
            handlePressLogic(touch);
            break;
        case TouchEventType::MOVED: {
            // Far enough from the press, the drag belongs to the view: the item lets go.
            float offset = (sender->getTouchBeganPosition() - touch->getLocation()).length();
            // Straight-line distance in any direction: a drag of (6, 6) is about 8.5 and passes,
            // exactly 8 does not. Until then the item keeps its highlight and the content stays
            // still; the distance covered so far is not made up later.
            if (offset > CHILD_FOCUS_CANCEL_OFFSET) {
                sender->setHighlighted(false);
                handleMoveLogic(touch);
            }
            break;
        }
        case TouchEventType::ENDED:
        case TouchEventType::CANCELED:
            handleReleaseLogic(touch);
            break;
    }
    Layout::interceptTouchEvent(type, sender, touch);
}

// ---- per frame ------------------------------------------------------------------------------------

void ScrollView::update(float dt) {
    _clock += dt;
    if (_autoScrolling) {
        _autoScrollElapsed += dt;
        float t = _autoScrollDuration > 0 ? std::min(1.0f, _autoScrollElapsed / _autoScrollDuration) : 1.0f;
        // Cubic ease-out: at half the time, 1 - 0.5 * 0.5 * 0.5 = 0.875 of the way is done. The
        // last step uses the target itself, so rounding cannot leave the content slightly off.
        float f = _autoScrollAttenuated ? 1 - (1 - t) * (1 - t) * (1 - t) : t;
        Vec2 target = t >= 1 ? _autoScrollTarget : _autoScrollStart + (_autoScrollTarget - _autoScrollStart) * f;
        setInnerContainerPosition(target);
        if (t >= 1) {
            // Cleared before the event, so a listener may start another scroll from its callback
            // without having it switched off here.
            _autoScrolling = false;
            dispatchEvent(EventType::AUTOSCROLL_ENDED);
            // With a finger still down the gesture goes on, and the release reports its end.
            if (_scrolling && !_pressed) {
                _scrolling = false;
                dispatchEvent(EventType::SCROLLING_ENDED);
            }
        }
    } else if (_inertia && !_pressed) {
        // The power of dt makes the slowing independent of frame rate: one step of 1 s, or two of
        // 0.5 s, leaves 5 percent of the speed. A fling of 600 points per second falls below 10
        // after about 1.4 s.
        _inertiaVelocity = _inertiaVelocity * std::pow(INERTIA_DECAY, dt);
        Vec2 delta = _inertiaVelocity * dt;
        if (_bounceEnabled) {
            moveInnerContainer(delta);
            if (isOutOfBoundary()) {
                _inertia = false;
                startBounceBack();
                // Returns with `_scrolling` still set; the end event comes when the bounce-back
                // finishes.
                return;
            }
        } else {
            Vec2 out = getHowMuchOutOfBoundary(delta);
            moveInnerContainer(delta + out);
            // Reaching a bound on either axis ends the fling on both.
            if (!out.isZero()) _inertia = false;
        }
        if (_inertiaVelocity.length() < INERTIA_STOP_SPEED) _inertia = false;
        if (!_inertia && _scrolling) {
            _scrolling = false;
            dispatchEvent(EventType::SCROLLING_ENDED);
        }
    }
}

// ---- scroll bars ----------------------------------------------------------------------------------

void ScrollView::initScrollBar() {
    if (verticalScrollBar) {
        removeProtectedChild(verticalScrollBar);
        verticalScrollBar = nullptr;
    }
    if (horizontalScrollBar) {
        removeProtectedChild(horizontalScrollBar);
        horizontalScrollBar = nullptr;
    }
    if (!_scrollBarEnabled) return;
    if (_direction == Direction::VERTICAL || _direction == Direction::BOTH) {
        verticalScrollBar = ScrollViewBar::create(this, ScrollViewBar::Direction::VERTICAL);
        if (verticalScrollBar) {
            addProtectedChild(verticalScrollBar, kScrollBarZ);
            verticalScrollBar->updateLength(_contentSize.height);
        }
    }
    if (_direction == Direction::HORIZONTAL || _direction == Direction::BOTH) {
        horizontalScrollBar = ScrollViewBar::create(this, ScrollViewBar::Direction::HORIZONTAL);
        if (horizontalScrollBar) {
            addProtectedChild(horizontalScrollBar, kScrollBarZ);
            horizontalScrollBar->updateLength(_contentSize.width);
        }
    }
}

void ScrollView::updateScrollBars(const Vec2& outOfBoundary) {
    if (verticalScrollBar) verticalScrollBar->onScrolled(outOfBoundary);
    if (horizontalScrollBar) horizontalScrollBar->onScrolled(outOfBoundary);
}

void ScrollView::setScrollBarEnabled(bool enabled) {
    if (enabled == _scrollBarEnabled) return;
    _scrollBarEnabled = enabled;
    initScrollBar();
}

// Like the other bar setters, this reaches only bars that exist now; with bars disabled the call
// has no effect.
void ScrollView::setScrollBarPositionFromCorner(const Vec2& positionFromCorner) {
    setScrollBarPositionFromCornerForVertical(positionFromCorner);
    setScrollBarPositionFromCornerForHorizontal(positionFromCorner);
}

void ScrollView::setScrollBarPositionFromCornerForVertical(const Vec2& positionFromCorner) {
    if (verticalScrollBar) verticalScrollBar->setPositionFromCorner(positionFromCorner);
}

void ScrollView::setScrollBarPositionFromCornerForHorizontal(const Vec2& positionFromCorner) {
    if (horizontalScrollBar) horizontalScrollBar->setPositionFromCorner(positionFromCorner);
}

void ScrollView::setScrollBarWidth(float width) {
    if (verticalScrollBar) verticalScrollBar->setWidth(width);
    if (horizontalScrollBar) horizontalScrollBar->setWidth(width);
}

void ScrollView::setScrollBarColor(const Color3B& color) {
    if (verticalScrollBar) verticalScrollBar->setColor(color);
    if (horizontalScrollBar) horizontalScrollBar->setColor(color);
}

void ScrollView::setScrollBarOpacity(uint8_t opacity) {
    if (verticalScrollBar) verticalScrollBar->setOpacity(opacity);
    if (horizontalScrollBar) horizontalScrollBar->setOpacity(opacity);
}

void ScrollView::setScrollBarAutoHideEnabled(bool enabled) {
    if (verticalScrollBar) verticalScrollBar->setAutoHideEnabled(enabled);
    if (horizontalScrollBar) horizontalScrollBar->setAutoHideEnabled(enabled);
}

void ScrollView::setScrollBarAutoHideTime(float seconds) {
    if (verticalScrollBar) verticalScrollBar->setAutoHideTime(seconds);
    if (horizontalScrollBar) horizontalScrollBar->setAutoHideTime(seconds);
}

void ScrollView::dispatchEvent(EventType type) {
    if (!_eventCallback) return;
    // The callback may drop the last outside reference to the view; this one keeps it alive until
    // the callback returns.
    RefPtr<ScrollView> hold(this);
    _eventCallback(this, type);
}

// ---- children -------------------------------------------------------------------------------------

void ScrollView::addChild(Node* child, int localZOrder, int tag) {
    // Children go straight to the view only while there is no container yet, or when the child is
    // the container itself, which would otherwise be added to itself.
    if (!_innerContainer || child == _innerContainer) {
        Layout::addChild(child, localZOrder, tag);
        return;
    }
    _innerContainer->addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!_innerContainer || child == _innerContainer) {
        Layout::addChild(child, localZOrder, name);
        return;
    }
    _innerContainer->addChild(child, localZOrder, name);
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    // Other methods use `_innerContainer` without checking it, so it has to stay in place as long
    // as the view does.
    if (child && child == _innerContainer) {
        logPrint(LOG_WARN, kTag, "ui::ScrollView: the inner container cannot be removed");
        return;
    }
    // Covers children attached to the view itself. Everything else, null included, is passed to
    // the container.
    if (child && child->getParent() == this) {
        Layout::removeChild(child, cleanup);
        return;
    }
    _innerContainer->removeChild(child, cleanup);
}

void ScrollView::removeAllChildren() {
    removeAllChildrenWithCleanup(true);
}

// Empties the container but keeps it and the scroll bars. Its size and position are not touched,
// so the scroll range stays as it was.
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    _innerContainer->removeAllChildrenWithCleanup(cleanup);
}

}  // namespace ui
}  // namespace engine
