#pragma once
// Base of every event listener. Listeners are Refs; the dispatcher retains a listener while it is
// registered. A listener is registered with one dispatcher at most once at a time.

#include <cstdint>
#include <string>

#include "engine/Ref.h"

namespace engine {

class Event;
class EventDispatcher;
class Node;

class EventListener : public Ref {
  public:
    enum class Type {
        TOUCH_ONE_BY_ONE,
        TOUCH_ALL_AT_ONCE,
        KEYBOARD,
        CUSTOM,
    };

    Type getType() const { return _type; }

    // A disabled listener receives nothing; touch claims it holds are kept. Default enabled.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    // True while registered with a dispatcher.
    bool isRegistered() const { return _registered; }
    // The node of a scene-graph listener; null for fixed-priority or unregistered listeners.
    Node* getAssociatedNode() const { return _node; }
    // The fixed priority; 0 for scene-graph and unregistered listeners.
    int getFixedPriority() const { return _fixedPriority; }
    // True while the listener's node is paused or not running (scene-graph listeners only).
    bool isPaused() const { return _paused; }

    // True when the callbacks the dispatcher needs are set; registration is refused otherwise.
    virtual bool checkAvailable() const = 0;
    // A new autoreleased listener with the same callbacks and flags, unregistered.
    virtual EventListener* clone() const = 0;

  protected:
    explicit EventListener(Type type) : _type(type) {}
    void copyFlagsFrom(const EventListener& other) { _enabled = other._enabled; }

  private:
    friend class EventDispatcher;

    Type _type;
    bool _enabled = true;
    bool _registered = false;
    bool _paused = false;
    Node* _node = nullptr;
    int _fixedPriority = 0;
    // Registration sequence; a priority change takes a new one ("as if registered now").
    uint64_t _order = 0;
    EventDispatcher* _dispatcher = nullptr;
};

}  // namespace engine
