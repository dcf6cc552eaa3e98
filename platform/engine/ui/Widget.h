#pragma once
// The base of the ui widgets: touch handling with a hit test, touch and click callbacks, touch
// propagation to the enclosing widgets (a scroll view sees the drags that start on its items),
// and protected children (drawn around the ordinary ones, not listed by getChildren).
//
// Visit order: protected children with z < 0, children with z < 0, the widget, children with
// z >= 0, protected children with z >= 0. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Node.h"

namespace engine {

class Event;
class EventListenerTouchOneByOne;
class Touch;

namespace ui {

class Widget : public Node {
  public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    using ccWidgetTouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
    using ccWidgetClickCallback = std::function<void(Ref* sender)>;

    // An autoreleased widget of content size zero.
    static Widget* create();

    Widget();
    ~Widget() override;
    bool init() override;

    // ---- state --------------------------------------------------------------------------------
    // A disabled widget claims no touch. Default enabled.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    // Pressed look while a touch is held inside.
    virtual void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }
    // Whether the content size follows the widget's picture (true) or is set by hand (false).
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }

    // ---- touches ------------------------------------------------------------------------------
    // When on (and while running), a one-by-one listener with scene-graph priority on this widget
    // calls the touch handlers below. Default off.
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // A claiming widget hides the touch from the listeners behind it. Default true.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    // Whether touch phases go on to the enclosing widgets' `interceptTouchEvent`. Default true.
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }

    // Called with every phase of the touches this widget claims.
    void addTouchEventListener(const ccWidgetTouchCallback& callback) { _touchEventCallback = callback; }
    // Called when a claimed touch ends inside the widget (highlighted).
    void addClickEventListener(const ccWidgetClickCallback& callback) { _clickEventCallback = callback; }

    // True when `worldPoint` lies in the content rectangle (0, 0, content size) in this widget's
    // space; false when the conversion fails (a scale of 0).
    virtual bool hitTest(const Vec2& worldPoint) const;
    // True when this widget and every ancestor are visible.
    bool isAncestorsVisible() const;
    // True when every clipping ancestor (clipping layouts and scroll views, clipping rectangle
    // nodes, older scroll views) holds `worldPoint` in its clipping rectangle.
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    // A phase of a touch claimed by `sender` (this widget or a descendant). The base passes it on
    // to the enclosing widget when propagation is on.
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
    // Hands the phase to the enclosing widget's `interceptTouchEvent`.
    void propagateTouchEvent(TouchEventType type, Widget* sender, Touch* touch);

    // World points of the current claimed touch.
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    // The parent when it is a widget, else null.
    Widget* getWidgetParent() const;
    // The touch listener, or null while touches are off.
    EventListenerTouchOneByOne* getTouchListener() const { return _touchListener; }

    // ---- protected children -------------------------------------------------------------------
    // Refused with a log line for null, this widget, or a child that already has a parent. Enters
    // the child at once when this widget is running.
    virtual void addProtectedChild(Node* child);
    virtual void addProtectedChild(Node* child, int localZOrder);
    virtual void addProtectedChild(Node* child, int localZOrder, int tag);
    // Exit hooks when running, cleanup when asked, then unlinked and released. Others ignored.
    virtual void removeProtectedChild(Node* child, bool cleanup = true);
    void removeProtectedChildByTag(int tag, bool cleanup = true);
    virtual void removeAllProtectedChildren();
    virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
    virtual void reorderProtectedChild(Node* child, int localZOrder);
    // In draw order (local z, order of arrival).
    const RefVector<Node>& getProtectedChildren() const override;
    Node* getProtectedChildByTag(int tag) const;

    // ---- node overrides -----------------------------------------------------------------------
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void cleanup() override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    std::string getDescription() const override;

  protected:
    // Hooks of the highlight state for subclasses with pictures.
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    // Sorts the protected children when their order may have changed.
    void sortProtectedChildren() const;

    void fireTouchEvent(TouchEventType type);

    bool _enabled = true;
    bool _highlighted = false;
    bool _touchEnabled = false;
    bool _swallowTouches = true;
    bool _propagateTouchEvents = true;
    bool _ignoreSize = false;
    bool _hitted = false;
    Vec2 _touchBeganPosition, _touchMovePosition, _touchEndPosition;
    ccWidgetTouchCallback _touchEventCallback;
    ccWidgetClickCallback _clickEventCallback;
    EventListenerTouchOneByOne* _touchListener = nullptr;

  private:
    struct ProtectedEntry {
        Node* node;
        uint64_t arrival;
    };
    void detachProtectedChild(Node* child, bool cleanup);

    mutable RefVector<Node> _protected;
    mutable std::vector<ProtectedEntry> _protectedArrival;
};

}  // namespace ui
}  // namespace engine
