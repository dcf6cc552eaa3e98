#pragma once
// A keyboard listener on key release at a fixed priority, kept registered with the dispatcher of
// the current scene runner (tests and the host may replace the runner). Main thread only.

#include <functional>

#include "engine/EventKeyboard.h"

namespace engine {
class Event;
class EventDispatcher;
class EventListenerKeyboard;
}  // namespace engine

namespace vq {

class KeyReleaseListener {
public:
    using Handler = std::function<void(engine::EventKeyboard::KeyCode, engine::Event*)>;

    KeyReleaseListener(int priority, Handler handler) : _priority(priority), _handler(std::move(handler)) {}
    ~KeyReleaseListener();
    KeyReleaseListener(const KeyReleaseListener&) = delete;
    KeyReleaseListener& operator=(const KeyReleaseListener&) = delete;

    // Registers with the running scene runner's dispatcher, moving the listener when the runner was
    // replaced since the last call. Does nothing without a runner or when already registered there.
    void attach();
    // The registered listener (null before the first attach).
    engine::EventListenerKeyboard* listener() const { return _listener; }

private:
    void detach();

    int _priority;
    Handler _handler;
    engine::EventListenerKeyboard* _listener = nullptr;  // retained
    engine::EventDispatcher* _dispatcher = nullptr;      // retained
};

}  // namespace vq
