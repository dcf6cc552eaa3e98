#pragma once
// Key listener: presses and releases (auto-repeat is dropped by the host).

#include <functional>

#include "engine/EventKeyboard.h"
#include "engine/EventListener.h"

namespace engine {

class EventListenerKeyboard : public EventListener {
  public:
    using KeyCallback = std::function<void(EventKeyboard::KeyCode, Event*)>;

    // An autoreleased listener without callbacks.
    static EventListenerKeyboard* create();

    // At least one is required.
    KeyCallback onKeyPressed;
    KeyCallback onKeyReleased;

    bool checkAvailable() const override;
    EventListenerKeyboard* clone() const override;

    EventListenerKeyboard() : EventListener(Type::KEYBOARD) {}
};

}  // namespace engine
