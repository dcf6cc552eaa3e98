#pragma once

// An invisible touch area with begin and end callbacks. Only one touchable node holds a touch at
// a time: the first to take a touch blocks the others until that touch ends or is cancelled.
// Main thread only.

#include <functional>

#include "engine/Layer.h"

namespace engine {
class EventListenerTouchOneByOne;
}

namespace vq {

class TouchableNode : public engine::Layer {
  public:
    using Callback = std::function<void(TouchableNode* sender)>;

    // The touchable node that holds the current touch, or null.
    static TouchableNode* touchDisabled;

    // Autoreleased; either callback may be empty. Null when the set-up fails.
    static TouchableNode* create(Callback begin = nullptr, Callback end = nullptr);
    ~TouchableNode() override;

    // (x - w/2 * scaleX, y - h/2 * scaleY, w * scaleX, h * scaleY) in the parent's space.
    engine::Rect rect() const;
    // Null node: the zero rectangle.
    static engine::Rect rect(const TouchableNode* node) { return node ? node->rect() : engine::Rect(); }
    // The touch, in the parent's space, lies in `rect()`.
    bool containsTouchLocation(engine::Touch* touch) const;
    // true: adds a translucent red layer of the node's size (for laying out areas); false: nothing.
    void showArea(bool show);

    void callCloseCallbackBegin(TouchableNode* sender) {
        if (_begin) _begin(sender);
    }
    void callCloseCallbackEnd(TouchableNode* sender) {
        if (_end) _end(sender);
    }

    // Whether a taken touch is hidden from later listeners (default true).
    void setSwallowsTouches(bool swallows) override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) override;
    void onEnter() override;
    void onExit() override;

  protected:
    TouchableNode() = default;

    Callback _begin, _end;
    bool _swallow = true;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while entered
};

}  // namespace vq
