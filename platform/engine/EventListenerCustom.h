#pragma once
// Listener of the custom events of one name.

#include <functional>
#include <string>

#include "engine/EventCustom.h"
#include "engine/EventListener.h"

namespace engine {

class EventListenerCustom : public EventListener {
  public:
    using Callback = std::function<void(EventCustom*)>;

    // An autoreleased listener for the events named `eventName`; null (logged) when the name is
    // empty or the callback is missing.
    static EventListenerCustom* create(const std::string& eventName, Callback callback);

    const std::string& getEventName() const { return _eventName; }

    bool checkAvailable() const override;
    EventListenerCustom* clone() const override;

    EventListenerCustom() : EventListener(Type::CUSTOM) {}
    bool init(const std::string& eventName, Callback callback);

  private:
    friend class EventDispatcher;
    std::string _eventName;
    Callback _callback;
};

}  // namespace engine
