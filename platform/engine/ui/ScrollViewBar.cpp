/*
 * Draws the position indicator of a scroll view and keeps its length, place and fade in step with
 * the content. Margin changes, size changes and scrolls all meet in relayout, which turns the
 * inner container's position into a ratio from 0 to 1 and hands it to updatePosition; that sizes
 * the bar through setLength and then places it. A scroll also refills the auto-hide countdown,
 * which update runs down frame by frame. The wanted opacity is stored apart from the node's own
 * opacity, because the latter carries the fade.
 */
#include "engine/ui/ScrollViewBar.h"

#include <algorithm>
#include <cmath>

#include "engine/DrawNode.h"
#include "engine/Log.h"
#include "engine/ui/ScrollView.h"

namespace engine {
namespace ui {

const Color3B ScrollViewBar::DEFAULT_COLOR(52, 65, 87);

ScrollViewBar* ScrollViewBar::create(ScrollView* parent, Direction direction) {
    auto* bar = new ScrollViewBar();
    if (!bar->init(parent, direction)) {
        logPrint(LOG_ERROR, "engine", "ScrollViewBar: init failed");
        // Not autoreleased yet, so a failed bar is deleted directly.
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

ScrollViewBar::ScrollViewBar() = default;
ScrollViewBar::~ScrollViewBar() = default;

bool ScrollViewBar::init() {
    logPrint(LOG_ERROR, "engine", "ScrollViewBar: a bar is made for a scroll view (init(parent, direction))");
    return false;
}

bool ScrollViewBar::init(ScrollView* parent, Direction direction) {
    if (!Node::init() || !parent) return false;
    _parentScroll = parent;
    _direction = direction;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    if (!setUpBar()) return false;
    setColor(DEFAULT_COLOR);
    // The bar is built upright for both directions; turning it about its centre lays the long side
    // along x.
    if (direction == Direction::HORIZONTAL) setRotation(90);
    // Node's version is called because the override would store a hidden bar's 0 as _barOpacity
    // and lose the opacity to show later.
    Node::setOpacity(_autoHideEnabled ? 0 : _barOpacity);
    return true;
}

bool ScrollViewBar::setUpBar() {
    _picture = DrawNode::create();
    if (!_picture) return false;
    addChild(_picture);
    return true;
}

void ScrollViewBar::setLength(float length) {
    _length = length;
    setContentSize(Size(_width, length));
    if (!_picture) return;
    _picture->clear();
    float r = _width / 2;
    if (length <= 0 || r <= 0) return;
    // A rounded bar: a segment whose round ends stay inside the bar's rectangle.
    float y0 = std::min(r, length / 2), y1 = std::max(length - r, length / 2);
    // Width 4 and length 80 give r = 2 and a segment from y = 2 to y = 78, whose round ends reach
    // 0 and 80.
    _picture->drawSegment(Vec2(r, y0), Vec2(r, y1), r, Color4F::WHITE);
}

void ScrollViewBar::setPositionFromCorner(const Vec2& positionFromCorner) {
    _marginFromBoundary = positionFromCorner;
    relayout(Vec2::ZERO);
}

Vec2 ScrollViewBar::getPositionFromCorner() const {
    return _marginFromBoundary;
}

void ScrollViewBar::setWidth(float width) {
    _width = width;
    setLength(_length);
}

void ScrollViewBar::updateLength(float length) {
    // Sizes changing is not a scroll: no flash of an auto-hiding bar.
    _maxLength = length;
    relayout(Vec2::ZERO);
}

void ScrollViewBar::setAutoHideEnabled(bool enabled) {
    _autoHideEnabled = enabled;
    _autoHideRemaining = 0;
    Node::setOpacity(enabled ? 0 : _barOpacity);
}

void ScrollViewBar::setOpacity(uint8_t opacity) {
    _barOpacity = opacity;
    // While the bar is hidden the value is only stored; the next scroll shows it.
    if (!_autoHideEnabled || _autoHideRemaining > 0) Node::setOpacity(opacity);
}

void ScrollViewBar::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ScrollViewBar::update(float dt) {
    if (!_autoHideEnabled || _autoHideRemaining <= 0) return;
    _autoHideRemaining = std::max(0.0f, _autoHideRemaining - dt);
    // With _barOpacity 100, a time of 0.2 and 0.1 left, f is 0.5 and the node gets 50. A zero time
    // hides the bar at the first update after a scroll.
    float f = _autoHideTime > 0 ? _autoHideRemaining / _autoHideTime : 0;
    Node::setOpacity(static_cast<uint8_t>(_barOpacity * f + 0.5f));
}

void ScrollViewBar::updatePosition(float ratio, float shrink) {
    const Size& view = _parentScroll->getContentSize();
    bool vertical = _direction == Direction::VERTICAL;
    float extent = vertical ? view.height : view.width;
    // Until updateLength has given a positive length, the view's own extent stands in for it. An
    // extent of 200 with a margin of 20 leaves a track of 160; content 400 long then gives a bar
    // of 80.
    float track = std::max(0.0f, (_maxLength > 0 ? _maxLength : extent) - 2 * _marginFromBoundary.y);
    const Size& inner = _parentScroll->getInnerContainerSize();
    float innerExtent = vertical ? inner.height : inner.width;
    float length = innerExtent > 0 ? track * std::min(1.0f, extent / innerExtent) : track;
    // Overscroll shortens the bar, but not below twice its width, or the whole track if that is
    // shorter.
    length = std::max(std::min(track, 2 * _width), length - shrink);
    setLength(length);
    ratio = std::min(1.0f, std::max(0.0f, ratio));
    if (vertical) {
        float top = view.height - _marginFromBoundary.y;
        // The place is the bar's centre, so half the length is taken off. With the track from 20
        // to 180 and length 80, ratio 0 gives y = 140 and ratio 1 gives y = 60, flush with either
        // end.
        setPosition(view.width - _marginFromBoundary.x, top - length / 2 - ratio * (track - length));
    } else {
        float left = _marginFromBoundary.y;
        setPosition(left + length / 2 + ratio * (track - length), _marginFromBoundary.x);
    }
}

void ScrollViewBar::onScrolled(const Vec2& outOfBoundary) {
    relayout(outOfBoundary);
    if (_autoHideEnabled) {
        _autoHideRemaining = _autoHideTime;
        Node::setOpacity(_barOpacity);
    }
}

void ScrollViewBar::relayout(const Vec2& outOfBoundary) {
    // Only while the bar is on its view (a bar kept after its view went away is left alone).
    if (!_parentScroll || getParent() != _parentScroll) return;
    Vec2 pos = _parentScroll->getInnerContainerPosition();
    Vec2 lo = _parentScroll->getMinPosition(), hi = _parentScroll->getMaxPosition();
    float ratio, shrink;
    if (_direction == Direction::VERTICAL) {
        // 0 with the content's top showing, 1 with its bottom showing.
        ratio = hi.y > lo.y ? (pos.y - lo.y) / (hi.y - lo.y) : 0;
        shrink = std::fabs(outOfBoundary.y);
    } else {
        // Reversed against the vertical case: the container moves from hi.x down to lo.x as the
        // content's right end comes into view.
        ratio = hi.x > lo.x ? (hi.x - pos.x) / (hi.x - lo.x) : 0;
        shrink = std::fabs(outOfBoundary.x);
    }
    updatePosition(ratio, shrink);
}

}  // namespace ui
}  // namespace engine
