#pragma once
// The older scroll view (the library picker kit uses it): a view rectangle of `viewSize` showing a
// container that the finger drags, with bounce, deceleration after a fling and clipping to the view
// rectangle. The container's position is the content offset; it ranges from
// `minContainerOffset()` (view size - scaled container size) to `maxContainerOffset()` (0, 0).
//
// Deceleration: after a drag ends, the last move keeps going, multiplied by 0.95 every frame, until
// it is below 1 point on both axes (or runs too far past the bounds); then the container relocates
// into the bounds. Main thread only.

#include "engine/ClippingRectangleNode.h"
#include "engine/Layer.h"

namespace engine {
namespace ext {

class ScrollView;

// Told about every offset change.
class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) = 0;
    virtual void scrollViewDidZoom(ScrollView* /*view*/) {}
};

class ScrollView : public Layer {
  public:
    enum class Direction { NONE = -1, HORIZONTAL = 0, VERTICAL = 1, BOTH = 2 };
    // Per-frame factor of the fling speed, and the speed (points per frame) below which it stops.
    static constexpr float DECELERATION_RATE = 0.95f;
    static constexpr float DECELERATION_STOP = 1.0f;
    // Past the bounds, deceleration stops at this fraction of the view size.
    static constexpr float BOUNCE_DISTANCE = 0.2f;
    // Seconds of an animated offset change.
    static constexpr float ANIMATION_DURATION = 0.15f;
    // Points a touch moves before it counts as a drag.
    static constexpr float MOVE_THRESHOLD = 7.0f;

    // An autoreleased view of 200 x 200 points with an empty container.
    static ScrollView* create();
    // `container` (may be null: an empty layer) is retained as a child at (0, 0).
    static ScrollView* create(const Size& viewSize, Node* container = nullptr);

    ScrollView();
    ~ScrollView() override;
    bool init() override;
    virtual bool initWithViewSize(const Size& viewSize, Node* container = nullptr);

    // The visible rectangle's size; also this node's content size.
    virtual void setViewSize(const Size& size);
    const Size& getViewSize() const { return _viewSize; }
    // Replaces the container (retained; the old one is removed with cleanup). Null is refused.
    void setContainer(Node* container);
    Node* getContainer() const { return _container; }
    // The container's content size (what scrolls); the view size is set by `setViewSize`.
    void setContentSize(const Size& size) override;
    const Size& getContainerSize() const;

    void setDirection(Direction direction) { _direction = direction; }
    Direction getDirection() const { return _direction; }
    // Whether the container may go past its bounds while dragged (and springs back). Default true.
    void setBounceable(bool bounceable) { _bounceable = bounceable; }
    bool isBounceable() const { return _bounceable; }
    void setTouchEnabled(bool enabled) override;

    // Moves the container. Not bounceable: clamped into the bounds. Animated: over
    // ANIMATION_DURATION seconds.
    void setContentOffset(const Vec2& offset, bool animated = false);
    void setContentOffsetInDuration(const Vec2& offset, float seconds);
    Vec2 getContentOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    // Moves the container back into the bounds.
    void relocateContainer(bool animated);

    // True between a touch's began and its end.
    bool isDragging() const { return _dragging; }
    bool isTouchMoved() const { return _touchMoved; }
    // True while a fling decelerates.
    bool isDecelerating() const { return _decelerating; }
    // True while an animated offset change runs.
    bool isAnimating() const { return _animating; }

    // Children are clipped to the view rectangle. Default true.
    void setClippingToBounds(bool clipping) { _clippingToBounds = clipping; }
    bool isClippingToBounds() const { return _clippingToBounds; }
    // True when `worldPoint` lies inside the view rectangle.
    bool viewRectContains(const Vec2& worldPoint) const;

    // Not owned.
    void setDelegate(ScrollViewDelegate* delegate) { _delegate = delegate; }
    ScrollViewDelegate* getDelegate() const { return _delegate; }

    // One touch at a time: began claims a touch inside the visible view rectangle.
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // Children go into the container.
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    using Layer::addChild;

    void onEnter() override;
    void update(float dt) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    std::string getDescription() const override;

  protected:
    // One frame of the fling.
    virtual void deaccelerateScrolling();
    void setOffsetNow(const Vec2& offset);
    Vec2 clampOffset(const Vec2& offset) const;

    Size _viewSize{200, 200};
    Node* _container = nullptr;
    Direction _direction = Direction::BOTH;
    bool _bounceable = true;
    bool _dragging = false;
    bool _touchMoved = false;
    bool _decelerating = false;
    bool _clippingToBounds = true;
    Touch* _trackedTouch = nullptr;
    Vec2 _touchPoint;
    Vec2 _scrollDistance;
    bool _animating = false;
    Vec2 _animFrom, _animTo;
    float _animDuration = 0, _animElapsed = 0;
    ScrollViewDelegate* _delegate = nullptr;
    ScissorClipper _clipper;
    bool _addingContainer = false;
};

}  // namespace ext
}  // namespace engine
