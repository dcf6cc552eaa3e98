#pragma once
// TouchableArea: an invisible rectangle (its content size, anchored at its centre) that calls a
// callback when touched and counts its first touch as a discovery. Main thread only.

#include <functional>

#include "band/Glowable.h"
#include "engine/Color.h"
#include "engine/Node.h"

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class Touch;
}  // namespace engine

class TouchableArea : public engine::Node, public Glowable {
  public:
    using Callback = std::function<void()>;

    // An autoreleased area; the caller sets its size, position, callback and priority.
    static TouchableArea* create();
    ~TouchableArea() override;
    // Node initialisation with anchor (0.5, 0.5).
    bool init() override;

    virtual int getTouchPriority() const { return _touchPriority; }
    // Stores `priority` and, while on screen, moves the listener to it (0 is refused, logged).
    virtual void setTouchPriority(int priority);
    virtual Callback getCallback() const { return _callback; }
    virtual void setCallback(const Callback& callback) { _callback = callback; }
    // The drawing properties are stored only; the area draws nothing.
    virtual bool getShouldDrawRect() const { return _shouldDrawRect; }
    virtual void setShouldDrawRect(bool on) { _shouldDrawRect = on; }
    virtual engine::Color4B getRectColor() const { return _rectColor; }
    virtual void setRectColor(const engine::Color4B& colour) { _rectColor = colour; }
    virtual float getRectLineWidth() const { return _rectLineWidth; }
    virtual void setRectLineWidth(float width) { _rectLineWidth = width; }
    virtual bool getRectSolid() const { return _rectSolid; }
    virtual void setRectSolid(bool on) { _rectSolid = on; }
    // True when the touch lies inside the area (then glow hidden, first touch counted, callback).
    virtual bool touchBegan(engine::Touch* touch, engine::Event* event);
    // The reaction without the test; always true.
    bool simulateTouchBegan();
    bool isCounted() const { return _counted; }
    engine::EventListenerTouchOneByOne* getTouchListener() const { return _listener; }

    void onEnter() override;
    void onExit() override;

    // Whether the listener swallows the touches it takes; read when the area comes on screen.
    bool swallows = false;

  protected:
    TouchableArea() = default;

  private:
    void react();
    void unregisterListener();

    int _touchPriority = 1;
    Callback _callback;
    bool _shouldDrawRect = false;
    engine::Color4B _rectColor{255, 255, 255, 255};
    float _rectLineWidth = 4.0f;
    bool _rectSolid = false;
    bool _counted = false;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while on screen
};
