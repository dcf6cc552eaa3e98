#pragma once
// A named event with optional user data, for EventListenerCustom.

#include <string>

#include "engine/Event.h"

namespace engine {

class EventCustom : public Event {
  public:
    explicit EventCustom(std::string eventName) : Event(Type::CUSTOM), _eventName(std::move(eventName)) {}

    const std::string& getEventName() const { return _eventName; }

    // Not owned.
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

  private:
    std::string _eventName;
    void* _userData = nullptr;
};

// Names of the custom events the engine sends.
// After the GL context was made again (built-in programs and cached textures are back).
inline constexpr const char* EVENT_RENDERER_RECREATED = "event_renderer_recreated";
// After the application's background hook.
inline constexpr const char* EVENT_COME_TO_BACKGROUND = "event_come_to_background";
// After the application's foreground hook.
inline constexpr const char* EVENT_COME_TO_FOREGROUND = "event_come_to_foreground";

}  // namespace engine
