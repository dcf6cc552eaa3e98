#pragma once
// Touch listeners: one touch at a time with claims (EventListenerTouchOneByOne), or every
// unswallowed touch of an event at once (EventListenerTouchAllAtOnce).

#include <functional>
#include <vector>

#include "engine/EventListener.h"
#include "engine/Touch.h"

namespace engine {

class Event;

class EventListenerTouchOneByOne : public EventListener {
  public:
    using TouchBeganCallback = std::function<bool(Touch*, Event*)>;
    using TouchCallback = std::function<void(Touch*, Event*)>;

    // An autoreleased listener without callbacks, not swallowing.
    static EventListenerTouchOneByOne* create();

    // Required. Returning true claims the touch: its moved, ended and cancelled phases then come
    // to this listener.
    TouchBeganCallback onTouchBegan;
    TouchCallback onTouchMoved;
    TouchCallback onTouchEnded;
    TouchCallback onTouchCancelled;

    // A swallowing listener that claims a touch hides it from every later listener, and ends
    // the dispatch of that touch's later phases. Default false.
    void setSwallowTouches(bool swallow) { _swallowTouches = swallow; }
    bool isSwallowTouches() const { return _swallowTouches; }

    // The touches this listener holds a claim on, in claim order.
    const std::vector<RefPtr<Touch>>& getClaimedTouches() const { return _claimedTouches; }

    bool checkAvailable() const override;
    EventListenerTouchOneByOne* clone() const override;

    EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE) {}

  private:
    friend class EventDispatcher;
    bool hasClaim(const Touch* touch) const;
    void dropClaim(const Touch* touch);

    bool _swallowTouches = false;
    std::vector<RefPtr<Touch>> _claimedTouches;
};

class EventListenerTouchAllAtOnce : public EventListener {
  public:
    using TouchesCallback = std::function<void(const std::vector<Touch*>&, Event*)>;

    // An autoreleased listener without callbacks.
    static EventListenerTouchAllAtOnce* create();

    // At least one is required. Called with the touches of the phase that no one-by-one listener
    // swallowed, never with an empty set.
    TouchesCallback onTouchesBegan;
    TouchesCallback onTouchesMoved;
    TouchesCallback onTouchesEnded;
    TouchesCallback onTouchesCancelled;

    bool checkAvailable() const override;
    EventListenerTouchAllAtOnce* clone() const override;

    EventListenerTouchAllAtOnce() : EventListener(Type::TOUCH_ALL_AT_ONCE) {}
};

}  // namespace engine
