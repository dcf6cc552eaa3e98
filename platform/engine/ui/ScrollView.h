#pragma once
// A clipping layout whose inner container the finger drags: vertical, horizontal or both, with
// bounce past the bounds, inertia after a fling, jumps and timed scrolls, and scroll bars.
//
// The inner container (a Layout, anchor (0, 0)) is at least the view's size; its position runs
// from (width - inner width, height - inner height) (content's right / top edge showing) to
// (0, 0) (left / bottom edge showing). Children added to the view go into the inner container.
//
// Drag: each move of a claimed touch (this view's or one of its items', through
// `interceptTouchEvent`) scrolls by the move in view space; past the bounds a move counts half when
// bounce is on, and is cut at the bounds when it is off. Release: out of bounds with bounce on,
// the content springs back over BOUNCE_BACK_DURATION; otherwise, with inertia on, it keeps the
// release speed (the moves of the last INERTIA_WINDOW seconds) and slows by the factor
// INERTIA_DECAY per second until below INERTIA_STOP_SPEED. Timed scrolls ease out when
// attenuated. All timing follows the scheduler's dt. Main thread only.

#include <functional>
#include <vector>

#include "engine/ui/Layout.h"

namespace engine {
namespace ui {

class ScrollViewBar;

class ScrollView : public Layout {
  public:
    enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
    enum class EventType {
        SCROLL_TO_TOP,
        SCROLL_TO_BOTTOM,
        SCROLL_TO_LEFT,
        SCROLL_TO_RIGHT,
        SCROLLING,
        BOUNCE_TOP,
        BOUNCE_BOTTOM,
        BOUNCE_LEFT,
        BOUNCE_RIGHT,
        CONTAINER_MOVED,
        SCROLLING_BEGAN,
        SCROLLING_ENDED,
        AUTOSCROLL_ENDED,
    };
    using ccScrollViewCallback = std::function<void(Ref* sender, EventType type)>;

    static constexpr float BOUNCE_BACK_DURATION = 0.3f;
    static constexpr float INERTIA_DECAY = 0.05f;  // speed factor per second
    static constexpr float INERTIA_STOP_SPEED = 10.0f;  // points per second
    static constexpr float INERTIA_WINDOW = 0.1f;  // seconds of moves that make the release speed
    static constexpr float OUT_OF_BOUNDARY_BREAKING_FACTOR = 0.5f;
    // A drag this far from the press (points) takes the touch from the item it started on.
    static constexpr float CHILD_FOCUS_CANCEL_OFFSET = 8.0f;

    // An autoreleased vertical scroll view.
    static ScrollView* create();

    ScrollView();
    ~ScrollView() override;
    bool init() override;

    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }

    Layout* getInnerContainer() const { return _innerContainer; }
    // Made at least the view's size; the top edge keeps its place.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;

    void setBounceEnabled(bool enabled) { _bounceEnabled = enabled; }
    bool isBounceEnabled() const { return _bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { _inertiaScrollEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return _inertiaScrollEnabled; }

    // Jumps (no animation).
    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    void jumpToTopLeft();
    void jumpToTopRight();
    void jumpToBottomLeft();
    void jumpToBottomRight();
    // 0 = top (or left), 100 = bottom (or right).
    void jumpToPercentVertical(float percent);
    void jumpToPercentHorizontal(float percent);
    void jumpToPercentBothDirection(const Vec2& percent);

    // Timed scrolls of `seconds`; attenuated ones ease out.
    void scrollToTop(float seconds, bool attenuated = true);
    void scrollToBottom(float seconds, bool attenuated = true);
    void scrollToLeft(float seconds, bool attenuated = true);
    void scrollToRight(float seconds, bool attenuated = true);
    void scrollToPercentVertical(float percent, float seconds, bool attenuated = true);
    void scrollToPercentHorizontal(float percent, float seconds, bool attenuated = true);
    void scrollToPercentBothDirection(const Vec2& percent, float seconds, bool attenuated = true);
    // Stops a timed scroll, a bounce-back or inertia.
    void stopAutoScroll();
    bool isAutoScrolling() const { return _autoScrolling; }
    bool isScrolling() const { return _scrolling; }

    // Lowest and highest inner container positions.
    Vec2 getMinPosition() const;
    Vec2 getMaxPosition() const;

    // ---- scroll bars --------------------------------------------------------------------------
    // On by default for the scrolling directions.
    void setScrollBarEnabled(bool enabled);
    bool isScrollBarEnabled() const { return _scrollBarEnabled; }
    void setScrollBarPositionFromCorner(const Vec2& positionFromCorner);
    void setScrollBarPositionFromCornerForVertical(const Vec2& positionFromCorner);
    void setScrollBarPositionFromCornerForHorizontal(const Vec2& positionFromCorner);
    void setScrollBarWidth(float width);
    void setScrollBarColor(const Color3B& color);
    void setScrollBarOpacity(uint8_t opacity);
    void setScrollBarAutoHideEnabled(bool enabled);
    void setScrollBarAutoHideTime(float seconds);
    ScrollViewBar* getVerticalScrollBar() const { return verticalScrollBar; }
    ScrollViewBar* getHorizontalScrollBar() const { return horizontalScrollBar; }

    void addEventListener(const ccScrollViewCallback& callback) { _eventCallback = callback; }

    // ---- children go into the inner container ----------------------------------------------
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    using Layout::addChild;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void removeAllChildren() override;

    // ---- touch hooks --------------------------------------------------------------------------
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;

    void setContentSize(const Size& size) override;
    void onEnter() override;
    void update(float dt) override;
    std::string getDescription() const override;

  protected:
    // Makes the scroll bars for the current direction.
    virtual void initScrollBar();
    virtual void handlePressLogic(Touch* touch);
    virtual void handleMoveLogic(Touch* touch);
    virtual void handleReleaseLogic(Touch* touch);
    // Moves the inner container by `delta` (view space) under the bounce rules; true when the
    // whole delta was applied.
    virtual bool scrollChildren(const Vec2& delta);
    // Records a move for the release-speed estimate.
    virtual void gatherTouchMove(const Vec2& delta);

    // How far the content is past its bounds if moved by `delta` (0 inside).
    Vec2 getHowMuchOutOfBoundary(const Vec2& delta = Vec2::ZERO) const;
    bool isOutOfBoundary() const;
    void moveInnerContainer(const Vec2& delta);
    void startAutoScrollTo(const Vec2& target, float seconds, bool attenuated);
    void startBounceBack();
    void startInertia();
    void updateScrollBars(const Vec2& outOfBoundary);
    void dispatchEvent(EventType type);
    Vec2 filterDelta(const Vec2& delta) const;
    void onSizeChanged();

    Layout* _innerContainer = nullptr;
    Direction _direction = Direction::VERTICAL;
    bool _bounceEnabled = false;
    bool _inertiaScrollEnabled = true;

    bool _pressed = false;
    bool _scrolling = false;
    Vec2 _touchPrevious;  // view space
    float _clock = 0;     // seconds since enter, from update
    float _lastMoveTime = 0;
    struct MoveSample {
        Vec2 delta;
        float time;  // seconds the move took
    };
    std::vector<MoveSample> _moves;

    bool _autoScrolling = false;
    bool _autoScrollAttenuated = true;
    bool _autoScrollIsBounce = false;
    Vec2 _autoScrollStart, _autoScrollTarget;
    float _autoScrollDuration = 0, _autoScrollElapsed = 0;
    bool _inertia = false;
    Vec2 _inertiaVelocity;

    bool _scrollBarEnabled = true;
    ScrollViewBar* verticalScrollBar = nullptr;
    ScrollViewBar* horizontalScrollBar = nullptr;
    ccScrollViewCallback _eventCallback;
};

}  // namespace ui
}  // namespace engine
