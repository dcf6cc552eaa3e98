#pragma once
// The scroll bar of a ui::ScrollView: a rounded bar along one edge of the view whose length shows
// the visible part of the content and whose place shows the scroll position. Vertical bars sit at
// the right edge, horizontal ones at the bottom (a horizontal bar is the vertical one turned 90
// degrees). With auto-hide on, the bar shows at its opacity on every scroll and fades out over
// the auto-hide time after the last one. Opacity and colour cascade to its pictures.

#include "engine/Node.h"

namespace engine {

class DrawNode;

namespace ui {

class ScrollView;

class ScrollViewBar : public Node {
  public:
    enum class Direction { VERTICAL, HORIZONTAL };

    static constexpr float DEFAULT_MARGIN = 20;
    static constexpr float DEFAULT_AUTO_HIDE_TIME = 0.2f;
    static constexpr float DEFAULT_WIDTH = 4;
    static constexpr uint8_t DEFAULT_OPACITY = 100;
    static const Color3B DEFAULT_COLOR;

    // An autoreleased bar for `parent` (not retained: the view owns the bar).
    static ScrollViewBar* create(ScrollView* parent, Direction direction);

    ScrollViewBar();
    ~ScrollViewBar() override;
    virtual bool init(ScrollView* parent, Direction direction);
    // A bar needs its view: refused (logged).
    bool init() override;

    Direction getDirection() const { return _direction; }

    // Distance of the bar's centre line from the view's edge (x) and of its end from the view's
    // corner (y), in points.
    void setPositionFromCorner(const Vec2& positionFromCorner);
    Vec2 getPositionFromCorner() const;
    // Thickness in points.
    virtual void setWidth(float width);
    float getWidth() const { return _width; }
    // The longest the bar can be (the view's extent along it minus the corner margins) scaled
    // by the visible fraction; `updateLength` is called by the view when its sizes change.
    void updateLength(float length);
    float getLength() const { return _length; }

    // Called by the view after each scroll with how far the content is past its bounds (points,
    // along the bar; 0 inside): places and shortens the bar and, with auto-hide, shows it.
    void onScrolled(const Vec2& outOfBoundary);

    void setAutoHideEnabled(bool enabled);
    bool isAutoHideEnabled() const { return _autoHideEnabled; }
    void setAutoHideTime(float seconds) { _autoHideTime = seconds; }
    float getAutoHideTime() const { return _autoHideTime; }

    // The bar's opacity when shown (the node's displayed opacity follows the fade).
    void setOpacity(uint8_t opacity) override;
    uint8_t getBarOpacity() const { return _barOpacity; }

    void onEnter() override;
    void update(float dt) override;

  protected:
    // Builds the pictures; false when they cannot be made. A subclass may use its own.
    virtual bool setUpBar();
    // Redraws the pictures for the current width and `length`.
    virtual void setLength(float length);
    // Places the bar (node space of the view) along its track.
    void updatePosition(float ratio, float shrink);
    // Length and place from the view's inner container, without showing the bar.
    void relayout(const Vec2& outOfBoundary);

    ScrollView* _parentScroll = nullptr;
    Direction _direction = Direction::VERTICAL;
    DrawNode* _picture = nullptr;
    Vec2 _marginFromBoundary{DEFAULT_MARGIN, DEFAULT_MARGIN};
    float _width = DEFAULT_WIDTH;
    float _length = 0;
    float _maxLength = 0;
    uint8_t _barOpacity = DEFAULT_OPACITY;
    bool _autoHideEnabled = true;
    float _autoHideTime = DEFAULT_AUTO_HIDE_TIME;
    float _autoHideRemaining = 0;
};

}  // namespace ui
}  // namespace engine
