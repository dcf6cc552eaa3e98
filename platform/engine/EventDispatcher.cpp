/*
 * Keeps a flat list of retained listeners and works out the delivery order afresh for an event,
 * since nodes may have moved since the last one. Registration goes through checkForAdd and
 * registerListener, and removal through unregister, which keep the list, the reference count and
 * the listener's back pointers in step. dispatchEvent takes a sorted snapshot from
 * orderedListeners and asks deliverable again just before calling a listener, so changes made by
 * earlier callbacks count at once. Touches take a longer path in dispatchTouchEvent, where claims
 * stored in one-by-one listeners link a touch's beginning to its later moves and end.
 */
#include "engine/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/EventCustom.h"
#include "engine/EventKeyboard.h"
#include "engine/EventListenerCustom.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouch.h"
#include "engine/EventTouch.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"

namespace engine {

namespace {

const char* kTag = "engine";

// Draw-traversal index of every node of the running scene: children with local z below 0, the
// node, the other children; siblings by (local z, arrival).
std::vector<Node*> sortedByZ(const RefVector<Node>& nodes) {
    // Sorts a copy, so the node's own child list keeps its order. Children given as (z, arrival)
    // (1,5), (0,9), (0,2) come out as (0,2), (0,9), (1,5).
    std::vector<Node*> out;
    for (Node* child : nodes) out.push_back(child);
    std::stable_sort(out.begin(), out.end(), [](const Node* a, const Node* b) {
        if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
        return a->getOrderOfArrival() < b->getOrderOfArrival();
    });
    return out;
}

// Visit order: protected z < 0, children z < 0, the node, children z >= 0, protected z >= 0.
void collectTraversal(Node* node, std::unordered_map<const Node*, size_t>& index) {
    std::vector<Node*> children = sortedByZ(node->getChildren());
    std::vector<Node*> guarded = sortedByZ(node->getProtectedChildren());
    // Both lists are sorted, so the negative z values form a prefix. The two cursors carry on from
    // there after the node itself is numbered.
    size_t i = 0, p = 0;
    for (; p < guarded.size() && guarded[p]->getLocalZOrder() < 0; ++p) collectTraversal(guarded[p], index);
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        collectTraversal(children[i], index);
    // The map's size before insertion is the number of nodes already visited, which makes it the
    // next index. A node with children at z -1 and 2 gets index 1, between their 0 and 2.
    index.emplace(node, index.size());
    for (; i < children.size(); ++i) collectTraversal(children[i], index);
    for (; p < guarded.size(); ++p) collectTraversal(guarded[p], index);
}

Node* runningScene() {
    SceneRunner* runner = SceneRunner::getInstance();
    return runner ? runner->getRunningScene() : nullptr;
}

// The name counts for custom listeners only; callers asking for another kind pass an empty string
// that is not looked at.
bool matches(const EventListener* listener, EventListener::Type type, const std::string& eventName) {
    if (listener->getType() != type) return false;
    if (type != EventListener::Type::CUSTOM) return true;
    return static_cast<const EventListenerCustom*>(listener)->getEventName() == eventName;
}

const char* typeName(EventListener::Type type) {
    switch (type) {
        case EventListener::Type::TOUCH_ONE_BY_ONE:
            return "one-by-one touch";
        case EventListener::Type::TOUCH_ALL_AT_ONCE:
            return "all-at-once touch";
        case EventListener::Type::KEYBOARD:
            return "keyboard";
        case EventListener::Type::CUSTOM:
            return "custom";
    }
    return "?";
}

}  // namespace

// Restores the previous target rather than null, so a callback that dispatches the same event
// object again still finds its own target afterwards. It keeps its own node pointer because
// unregister may clear the listener's `_node` during the callback. The node is null for
// fixed-priority listeners.
class EventDispatcher::TargetScope {
  public:
    TargetScope(Event* event, Node* node) : _event(event), _node(node), _previous(event->getCurrentTarget()) {
        if (_node) _node->retain();
        _event->setCurrentTarget(node);
    }
    ~TargetScope() {
        _event->setCurrentTarget(_previous);
        if (_node) _node->release();
    }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;

  private:
    Event* _event;
    Node* _node;
    Node* _previous;
};

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
}

// The checks run in a fixed order: the thread first, before any listener state is read, then null,
// before the listener is dereferenced.
bool EventDispatcher::checkForAdd(EventListener* listener, const char* what) const {
    if (!isMainThread()) {
        logPrint(LOG_ERROR, kTag, "%s: called off the main thread; refused", what);
        return false;
    }
    if (!listener) {
        logPrint(LOG_ERROR, kTag, "%s: null listener refused", what);
        return false;
    }
    if (listener->_registered) {
        logPrint(LOG_ERROR, kTag, "%s: listener %p is already registered; refused", what,
                 static_cast<void*>(listener));
        return false;
    }
    if (!listener->checkAvailable()) {
        logPrint(LOG_ERROR, kTag, "%s: %s listener %p has no callback; refused", what,
                 typeName(listener->getType()), static_cast<void*>(listener));
        return false;
    }
    return true;
}

// The retain here is paired with the release in unregister. `_order` comes from a counter that
// only grows, so no two registered listeners share a value and the sorts have a definite
// tie-break.
void EventDispatcher::registerListener(EventListener* listener) {
    listener->retain();
    listener->_registered = true;
    listener->_dispatcher = this;
    listener->_order = _nextOrder++;
    _listeners.push_back(listener);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    const char* what = "addEventListenerWithSceneGraphPriority";
    if (!checkForAdd(listener, what)) return;
    if (!node) {
        logPrint(LOG_ERROR, kTag, "%s: null node refused", what);
        return;
    }
    // A node removes its listeners from its own dispatcher when it dies; a listener bound to it
    // elsewhere would outlive it.
    if (node->getEventDispatcher() != this) {
        logPrint(LOG_ERROR, kTag, "%s: node %p belongs to another dispatcher; refused", what,
                 static_cast<void*>(node));
        return;
    }
    listener->_node = node;
    listener->_fixedPriority = 0;
    // A listener added before its node starts running begins paused and hears nothing until it is
    // resumed for that node.
    listener->_paused = !node->isRunning();
    registerListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    const char* what = "addEventListenerWithFixedPriority";
    if (fixedPriority == 0) {
        logPrint(LOG_ERROR, kTag, "%s: fixed priority 0 is the scene-graph band; refused", what);
        return;
    }
    if (!checkForAdd(listener, what)) return;
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    listener->_paused = false;
    registerListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             std::function<void(EventCustom*)> callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, std::move(callback));
    if (!listener) return nullptr;
    // Priority 1 places the listener behind the scene-graph listeners and ahead of fixed
    // priorities from 2 up.
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

void EventDispatcher::unregister(EventListener* listener) {
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    // A listener not in this list is left untouched, so a repeated removal cannot release it
    // twice.
    if (it == _listeners.end()) return;
    _listeners.erase(it);
    // The fields are reset so that a listener somebody else still holds can be registered again,
    // and claims are cleared so that it does not go on receiving touches from its earlier
    // registration. The release comes last because it may destroy the listener.
    listener->_registered = false;
    listener->_dispatcher = nullptr;
    listener->_node = nullptr;
    listener->_fixedPriority = 0;
    listener->_paused = false;
    if (listener->getType() == EventListener::Type::TOUCH_ONE_BY_ONE)
        static_cast<EventListenerTouchOneByOne*>(listener)->_claimedTouches.clear();
    listener->release();
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) return;
    unregister(listener);
}

// Returns a separate list because unregister erases from `_listeners`, which would invalidate the
// iterators of a loop running over it directly.
template <class Pred>
static std::vector<EventListener*> selectListeners(const std::vector<EventListener*>& all, Pred pred) {
    std::vector<EventListener*> out;
    for (EventListener* l : all)
        if (pred(l)) out.push_back(l);
    return out;
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    if (!node) return;
    for (EventListener* l :
         selectListeners(_listeners, [node](EventListener* x) { return x->_node == node; }))
        unregister(l);
    if (recursive) {
        std::vector<Node*> children;
        for (Node* child : node->getChildren()) children.push_back(child);
        for (Node* child : children) removeEventListenersForTarget(child, true);
    }
}

void EventDispatcher::removeEventListenersForType(EventListener::Type type) {
    for (EventListener* l :
         selectListeners(_listeners, [type](EventListener* x) { return x->getType() == type; }))
        unregister(l);
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
    for (EventListener* l : selectListeners(_listeners, [&eventName](EventListener* x) {
             return matches(x, EventListener::Type::CUSTOM, eventName);
         }))
        unregister(l);
}

void EventDispatcher::removeAllEventListeners() {
    // Copied for the same reason: each unregister call shrinks `_listeners`.
    std::vector<EventListener*> all = _listeners;
    for (EventListener* l : all) unregister(l);
}

void EventDispatcher::setPausedForTarget(Node* node, bool recursive, bool paused) {
    if (!node) return;
    // Fixed-priority listeners have a null `_node` and so never match here. The flag is read
    // before each callback, so pausing also silences listeners that a running dispatch has not
    // reached yet.
    for (EventListener* l : _listeners)
        if (l->_node == node) l->_paused = paused;
    if (recursive)
        for (Node* child : node->getChildren()) setPausedForTarget(child, true, paused);
}

void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive) {
    setPausedForTarget(node, recursive, true);
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive) {
    setPausedForTarget(node, recursive, false);
}

void EventDispatcher::setPriority(EventListener* listener, int fixedPriority) {
    // The null test has to come first, since the others read the listener. The dispatcher test
    // keeps the new order number from being taken from the wrong counter.
    if (!listener || !listener->_registered || listener->_dispatcher != this) {
        logPrint(LOG_ERROR, kTag, "setPriority: listener %p is not registered here; ignored",
                 static_cast<void*>(listener));
        return;
    }
    if (listener->_node) {
        logPrint(LOG_ERROR, kTag, "setPriority: listener %p has scene-graph priority; ignored",
                 static_cast<void*>(listener));
        return;
    }
    if (fixedPriority == 0) {
        logPrint(LOG_ERROR, kTag, "setPriority: fixed priority 0 is the scene-graph band; refused");
        return;
    }
    if (listener->_fixedPriority == fixedPriority) return;
    listener->_fixedPriority = fixedPriority;
    // A fresh order number puts the listener last among its new equals. With A and B at priority 5
    // holding orders 1 and 2, a listener C moved there from 3 gets a higher number and runs after
    // both.
    listener->_order = _nextOrder++;
}

// Counts registered listeners even when they are disabled or paused, so true does not promise that
// an event would be delivered.
bool EventDispatcher::hasEventListener(EventListener::Type type, const std::string& eventName) const {
    return std::any_of(_listeners.begin(), _listeners.end(),
                       [&](const EventListener* l) { return matches(l, type, eventName); });
}

std::vector<RefPtr<EventListener>> EventDispatcher::orderedListeners(EventListener::Type type,
                                                                     const std::string& eventName) const {
    // A listener belongs to the scene-graph group because it has a node, not because its priority
    // is 0.
    std::vector<EventListener*> fixed, graph;
    for (EventListener* l : _listeners) {
        if (!matches(l, type, eventName)) continue;
        (l->_node ? graph : fixed).push_back(l);
    }
    std::sort(fixed.begin(), fixed.end(), [](const EventListener* a, const EventListener* b) {
        if (a->_fixedPriority != b->_fixedPriority) return a->_fixedPriority < b->_fixedPriority;
        return a->_order < b->_order;
    });

    std::unordered_map<const Node*, size_t> traversal;
    // The tree is walked only when a scene-graph listener matches, which spares other events the
    // cost. With no running scene the map stays empty and the filter below removes the whole
    // group.
    if (!graph.empty()) {
        if (Node* scene = runningScene()) collectTraversal(scene, traversal);
        // Listeners of nodes outside the running scene receive nothing.
        graph.erase(std::remove_if(graph.begin(), graph.end(),
                                   [&](const EventListener* l) { return traversal.count(l->_node) == 0; }),
                    graph.end());
        // Both comparisons are reversed, because what is drawn last lies in front and hears first.
        // At equal global z, a node with traversal index 7 comes before one with index 3. The
        // filter above guarantees that these map lookups find existing entries instead of
        // inserting zeros.
        std::sort(graph.begin(), graph.end(), [&](const EventListener* a, const EventListener* b) {
            float za = a->_node->getGlobalZOrder(), zb = b->_node->getGlobalZOrder();
            if (za != zb) return za > zb;
            size_t ia = traversal[a->_node], ib = traversal[b->_node];
            if (ia != ib) return ia > ib;
            return a->_order < b->_order;
        });
    }

    std::vector<RefPtr<EventListener>> out;
    out.reserve(fixed.size() + graph.size());
    // Priority 0 is refused at registration and in setPriority, so this point splits negative from
    // positive. Fixed priorities -2, -1 and 3 give -2, -1, the scene-graph listeners, then 3.
    auto firstPositive = std::find_if(fixed.begin(), fixed.end(),
                                      [](const EventListener* l) { return l->_fixedPriority > 0; });
    for (auto it = fixed.begin(); it != firstPositive; ++it) out.emplace_back(*it);
    for (EventListener* l : graph) out.emplace_back(l);
    for (auto it = firstPositive; it != fixed.end(); ++it) out.emplace_back(*it);
    return out;
}

// `_registered` is tested because the snapshot can still hold a listener that an earlier callback
// removed.
bool EventDispatcher::deliverable(const EventListener* listener) const {
    if (!listener->_registered || !listener->_enabled || listener->_paused) return false;
    return !listener->_node || listener->_node->isRunning();
}

void EventDispatcher::dropClaims(const std::vector<Touch*>& touches) {
    // Walks the registered listeners rather than a dispatch snapshot, so it also reaches those
    // added or left out since the snapshot was taken.
    for (EventListener* l : _listeners) {
        if (l->getType() != EventListener::Type::TOUCH_ONE_BY_ONE) continue;
        for (const Touch* t : touches) static_cast<EventListenerTouchOneByOne*>(l)->dropClaim(t);
    }
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!event) return;
    if (!isMainThread()) {
        logPrint(LOG_ERROR, kTag, "dispatchEvent: called off the main thread; event dropped");
        return;
    }
    if (!_enabled) {
        // Nothing is delivered, but a touch that finishes meanwhile must not stay claimed.
        if (event->getType() == Event::Type::TOUCH) {
            auto* touch = static_cast<EventTouch*>(event);
            // Skipped moves keep their claims, so a touch claimed before disabling goes on being
            // delivered if the dispatcher is enabled again before it ends.
            if (touch->getEventCode() == EventTouch::EventCode::ENDED ||
                touch->getEventCode() == EventTouch::EventCode::CANCELLED)
                dropClaims(touch->getTouches());
        }
        return;
    }
    // Keeps the dispatcher alive if a callback releases the last outside reference to it, as the
    // loops below still use its members.
    RefPtr<EventDispatcher> self(this);
    event->resetStopped();
    switch (event->getType()) {
        case Event::Type::TOUCH:
            dispatchTouchEvent(static_cast<EventTouch*>(event));
            return;
        case Event::Type::KEYBOARD: {
            auto* key = static_cast<EventKeyboard*>(event);
            for (const RefPtr<EventListener>& lp : orderedListeners(EventListener::Type::KEYBOARD, "")) {
                auto* l = static_cast<EventListenerKeyboard*>(lp.get());
                if (!deliverable(l)) continue;
                const auto& callback = key->isPressed() ? l->onKeyPressed : l->onKeyReleased;
                // A listener with only one of the two callbacks is passed over for the other key
                // direction.
                if (!callback) continue;
                TargetScope scope(event, l->_node);
                auto call = callback;  // the listener may drop its callbacks while running
                call(key->getKeyCode(), event);
                if (event->isStopped()) break;
            }
            return;
        }
        case Event::Type::CUSTOM: {
            auto* custom = static_cast<EventCustom*>(event);
            for (const RefPtr<EventListener>& lp :
                 orderedListeners(EventListener::Type::CUSTOM, custom->getEventName())) {
                auto* l = static_cast<EventListenerCustom*>(lp.get());
                if (!deliverable(l)) continue;
                TargetScope scope(event, l->_node);
                // Copied so that the function being run survives if the callback changes or clears
                // the listener's own.
                auto call = l->_callback;
                call(custom);
                if (event->isStopped()) break;
            }
            return;
        }
    }
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    // The event lives on the stack, so listeners must not keep a pointer to it after their
    // callback returns.
    EventCustom event(eventName);
    event.setUserData(userData);
    dispatchEvent(&event);
}

// Offers each touch in turn to the one-by-one listeners, then hands what nobody swallowed to the
// all-at-once listeners as a group. If touches A and B begin and a swallowing listener claims only
// A, the second group receives just B.
void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    using Code = EventTouch::EventCode;
    const Code code = event->getEventCode();
    const bool ending = code == Code::ENDED || code == Code::CANCELLED;

    // Kept alive and fixed for the whole dispatch, whatever the callbacks do to the event.
    std::vector<Touch*> raw;
    std::vector<RefPtr<Touch>> touches;
    for (Touch* t : event->getTouches()) {
        if (!t) continue;
        raw.push_back(t);
        touches.emplace_back(t);
    }
    if (touches.empty()) return;

    // Both snapshots are taken before any callback runs, so an all-at-once listener added by a
    // one-by-one callback waits for the next event.
    const auto oneByOne = orderedListeners(EventListener::Type::TOUCH_ONE_BY_ONE, "");
    const auto allAtOnce = orderedListeners(EventListener::Type::TOUCH_ALL_AT_ONCE, "");

    std::vector<Touch*> unswallowed;
    for (Touch* touch : raw) {
        if (event->isStopped()) break;
        bool swallowed = false;
        for (const RefPtr<EventListener>& lp : oneByOne) {
            auto* l = static_cast<EventListenerTouchOneByOne*>(lp.get());
            if (!deliverable(l)) continue;
            if (code == Code::BEGAN) {
                bool claimed;
                {
                    TargetScope scope(event, l->_node);
                    auto began = l->onTouchBegan;
                    // Without an onTouchBegan callback the result is false, so such a listener
                    // never claims a touch and gets no later phases of it.
                    claimed = began && began(touch, event);
                }
                if (claimed) {
                    // A listener that removed itself inside onTouchBegan has had its claims
                    // cleared, and adding one now would survive into a later registration. The
                    // hasClaim test prevents a duplicate entry if the same touch begins twice.
                    if (l->_registered && !l->hasClaim(touch)) l->_claimedTouches.emplace_back(touch);
                    if (l->_swallowTouches) swallowed = true;
                }
            } else {
                if (!l->hasClaim(touch)) continue;
                // Dropped before the callback, so an event dispatched from inside it for the same
                // touch no longer reaches this listener.
                if (ending) l->dropClaim(touch);
                EventListenerTouchOneByOne::TouchCallback callback = code == Code::MOVED ? l->onTouchMoved
                                                                     : code == Code::ENDED
                                                                         ? l->onTouchEnded
                                                                         : l->onTouchCancelled;
                if (callback) {
                    TargetScope scope(event, l->_node);
                    callback(touch, event);
                }
                // Read after the callback, so a change the callback makes to the swallow setting
                // already applies to this touch. It applies even without a callback for this
                // phase.
                if (l->_swallowTouches) swallowed = true;
            }
            if (swallowed || event->isStopped()) break;
        }
        if (!swallowed && !event->isStopped()) unswallowed.push_back(touch);
    }

    // A finished touch leaves no claim behind, also with listeners that were skipped (disabled,
    // paused, outside the scene) or never reached.
    if (ending) dropClaims(raw);

    // Stopping the event during the one-by-one pass also withholds touches already collected for
    // the second group.
    if (unswallowed.empty() || event->isStopped()) return;
    for (const RefPtr<EventListener>& lp : allAtOnce) {
        auto* l = static_cast<EventListenerTouchAllAtOnce*>(lp.get());
        if (!deliverable(l)) continue;
        EventListenerTouchAllAtOnce::TouchesCallback callback = code == Code::BEGAN   ? l->onTouchesBegan
                                                                : code == Code::MOVED ? l->onTouchesMoved
                                                                : code == Code::ENDED ? l->onTouchesEnded
                                                                                      : l->onTouchesCancelled;
        if (!callback) continue;
        TargetScope scope(event, l->_node);
        callback(unswallowed, event);
        if (event->isStopped()) break;
    }
}

}  // namespace engine
