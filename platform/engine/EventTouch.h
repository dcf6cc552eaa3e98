#pragma once
// A touch event: one phase for a set of touches.

#include <vector>

#include "engine/Event.h"
#include "engine/Touch.h"

namespace engine {

class EventTouch : public Event {
  public:
    // At most this many touches are down at once.
    static constexpr int MAX_TOUCHES = 10;

    enum class EventCode {
        BEGAN,
        MOVED,
        ENDED,
        CANCELLED,
    };

    EventTouch() : Event(Type::TOUCH) {}
    EventTouch(EventCode code, std::vector<Touch*> touches)
        : Event(Type::TOUCH), _eventCode(code), _touches(std::move(touches)) {}

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode code) { _eventCode = code; }

    // The touches of this phase, not owned: the sender keeps them alive during the dispatch.
    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(std::vector<Touch*> touches) { _touches = std::move(touches); }

  private:
    EventCode _eventCode = EventCode::BEGAN;
    std::vector<Touch*> _touches;
};

}  // namespace engine
