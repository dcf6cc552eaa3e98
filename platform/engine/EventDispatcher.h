#pragma once
// Delivers touch, key and custom events to registered listeners.
//
// Order for every event kind: fixed priorities below 0 (ascending), then the scene-graph listeners
// with the front-most node first, then fixed priorities above 0 (ascending). Equal fixed
// priorities go in registration order. Front-most: higher global z first, then later in the draw
// traversal of the running scene (children with local z below 0, the node, the other children;
// siblings by (local z, arrival)); invisible nodes count; several listeners on one node go in
// registration order. Scene-graph listeners whose node is not in the running scene, not running
// or paused receive nothing.
//
// Each dispatch walks a snapshot of the listeners and retains the listener and its node during
// each callback, so callbacks may register, remove, re-prioritise listeners and change the tree:
// a removed listener gets nothing more; a listener added during a dispatch first hears the next
// event; a priority change takes effect from the next event.
//
// Main thread only: registrations and dispatches from another thread are refused with a log line.

#include <functional>
#include <string>
#include <vector>

#include "engine/EventListener.h"
#include "engine/Ref.h"

namespace engine {

class Event;
class EventCustom;
class EventListenerCustom;
class EventTouch;
class Node;
class Touch;

class EventDispatcher : public Ref {
  public:
    EventDispatcher();
    ~EventDispatcher() override;

    // Registers `listener` ordered by `node`'s place in the running scene. The listener is paused
    // while the node is not running (the node resumes and pauses it on enter and exit, and removes
    // it when it dies). Refused with a log line for a null or unavailable listener, a null node,
    // a node of another dispatcher, or a listener already registered.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Registers `listener` at a fixed priority. Refused with a log line for priority 0 (the
    // scene-graph band), a null or unavailable listener, or one already registered.
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // Creates and registers a custom listener at fixed priority 1; returns it (owned by the
    // dispatcher while registered), or null when refused.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                std::function<void(EventCustom*)> callback);

    // Unregisters and releases the listener. Safe during a dispatch; unknown listeners are ignored.
    void removeEventListener(EventListener* listener);
    // Removes the scene-graph listeners of `node` (and of its descendants when recursive).
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeEventListenersForType(EventListener::Type type);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();

    // Pause or resume the scene-graph listeners of `node` (and its descendants when recursive).
    void pauseEventListenersForTarget(Node* node, bool recursive = false);
    void resumeEventListenersForTarget(Node* node, bool recursive = false);

    // Fixed-priority listeners only: moves the listener to `fixedPriority`, behind the listeners
    // already there, as if registered now; takes effect from the next event. Refused with a log
    // line for priority 0, scene-graph or unregistered listeners. Same priority: no change.
    void setPriority(EventListener* listener, int fixedPriority);

    // A disabled dispatcher delivers nothing. Default enabled.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    // Delivers `event` to the listeners of its kind (touch events: one-by-one listeners per touch,
    // then all-at-once listeners with the unswallowed touches). Resets the event's stopped flag
    // first. Not owned.
    void dispatchEvent(Event* event);
    // Builds an EventCustom named `eventName` carrying `userData` and dispatches it.
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

    // True when any listener of the type (and, for custom listeners, of the name) is registered.
    bool hasEventListener(EventListener::Type type, const std::string& eventName = "") const;
    // Registered listeners, in registration order (for tests and tools).
    const std::vector<EventListener*>& getEventListeners() const { return _listeners; }

  private:
    bool checkForAdd(EventListener* listener, const char* what) const;
    void registerListener(EventListener* listener);
    void unregister(EventListener* listener);
    // The listeners of the kind in delivery order, retained.
    std::vector<RefPtr<EventListener>> orderedListeners(EventListener::Type type,
                                                        const std::string& eventName) const;
    void dispatchTouchEvent(EventTouch* event);
    // Drops every claim on `touches` (they ended or were cancelled).
    void dropClaims(const std::vector<Touch*>& touches);
    // Registered, enabled, not paused, and its node (if any) running.
    bool deliverable(const EventListener* listener) const;
    // Sets the event's current target and retains the node for the length of one callback.
    class TargetScope;
    void setPausedForTarget(Node* node, bool recursive, bool paused);

    std::vector<EventListener*> _listeners;  // retained
    uint64_t _nextOrder = 1;
    bool _enabled = true;
};

}  // namespace engine
