/*
 * Keeps one key-release listener registered with the current runner's dispatcher and holds a
 * reference to both until they are detached. Attaching can be repeated freely, as it acts only
 * when the dispatcher differs from the stored one.
 */
#include "KeyReleaseListener.h"

#include "engine/EventDispatcher.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/SceneRunner.h"

namespace vq {

KeyReleaseListener::~KeyReleaseListener() { detach(); }

void KeyReleaseListener::detach() {
    // Removal comes before the releases, while both references are still held.
    if (_dispatcher && _listener) _dispatcher->removeEventListener(_listener);
    if (_listener) _listener->release();
    if (_dispatcher) _dispatcher->release();
    _listener = nullptr;
    _dispatcher = nullptr;
}

void KeyReleaseListener::attach() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    engine::EventDispatcher* dispatcher = runner ? runner->getEventDispatcher() : nullptr;
    if (!dispatcher || dispatcher == _dispatcher) return;
    detach();
    _listener = engine::EventListenerKeyboard::create();
    _listener->retain();
    // The closure holds a plain `this`, so the destructor must detach the listener.
    _listener->onKeyReleased = [this](engine::EventKeyboard::KeyCode code, engine::Event* event) {
        _handler(code, event);
    };
    dispatcher->retain();
    _dispatcher = dispatcher;
    _dispatcher->addEventListenerWithFixedPriority(_listener, _priority);
}

}  // namespace vq
