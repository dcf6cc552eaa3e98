/*
 * Runs actions on nodes by grouping them into one entry per target, each with a slot per action. A
 * pass walks copies of the entry and slot lists, so an action may add, remove or pause others
 * while it steps; flags on the shared entries and slots tell the walk what to skip. Removal works
 * in a fixed order: detach the slot, call `stop()`, and only then let go of the references. After
 * a handover the manager is an empty shell that passes calls on to its successor, except `update`,
 * which returns at once.
 */
#include "engine/ActionManager.h"

#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scheduler.h"

namespace engine {

namespace {
const char* const kTag = "ActionManager";
// The top-level action whose step is running (any manager), so stops of it are deferred even
// after it moved to another manager during that step.
Action* g_stepping = nullptr;
}  // namespace

// Held by shared_ptr so that the copy a running pass walks outlives the slot's erasure; `dead`
// then tells that pass to skip it. `startPass` delays the first step: a slot stamped 7 is skipped
// by pass 7 and stepped by pass 8.
struct ActionManager::Slot {
    RefPtr<Action> action;
    uint64_t startPass = 0;
    bool dead = false;
};

struct ActionManager::TargetEntry {
    Node* target = nullptr;
    // Keeps the node alive as long as it has a slot here, so the raw `target` stays valid.
    RefPtr<Node> hold;
    bool paused = false;
    bool dead = false;
    std::vector<std::shared_ptr<Slot>> slots;
};

ActionManager* ActionManager::create() {
    auto* m = new ActionManager();
    m->autorelease();
    return m;
}

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    // Holders of targets and actions go with the containers; detach the running marks first.
    for (auto& e : _entries) {
        e->dead = true;
        for (auto& s : e->slots) {
            s->dead = true;
            // An action still pointing here would make a later `addAction` call into a destroyed
            // manager. The comparison spares actions that meanwhile run elsewhere.
            if (s->action && s->action->_runningIn == this) s->action->_runningIn = nullptr;
        }
    }
}

// Follows the chain to its end: with A forwarding to B and B to C, A resolves to C. The loop ends
// because `handOverTo` refuses a link that would close a circle.
ActionManager* ActionManager::resolve() {
    ActionManager* m = this;
    while (m->_forward) m = m->_forward.get();
    return m;
}

const ActionManager* ActionManager::resolve() const {
    const ActionManager* m = this;
    while (m->_forward) m = m->_forward.get();
    return m;
}

// Uses the pointer as a key only and never reads the node, so null or an unknown node just gives
// null.
ActionManager::TargetEntry* ActionManager::findEntry(const Node* target) const {
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second.get();
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (_forward) return resolve()->addAction(action, target, paused);
    if (!action || !target) {
        logPrint(LOG_ERROR, kTag, "addAction refused: null %s", action ? "target" : "action");
        return;
    }
    // Restarting it here would run `startWithTarget` in the middle of its own step.
    if (action == g_stepping) {
        logPrint(LOG_ERROR, kTag, "addAction refused: the action is in its own step; run a clone instead");
        return;
    }
    // Both references are taken before the old run is removed, since that removal may drop the
    // last other reference to the action or the node.
    RefPtr<Action> keepAction(action);
    RefPtr<Node> keepTarget(target);
    if (ActionManager* running = action->_runningIn) {
        logPrint(LOG_WARN, kTag, "addAction: the action is still running; stopping that run first");
        running->removeAction(action);
    }
    // Looked up only after the removal above, which may have erased this target's entry or,
    // through `stop()`, added a new one.
    auto& entry = _byTarget[target];
    if (!entry) {
        entry = std::make_shared<TargetEntry>();
        entry->target = target;
        entry->hold = RefPtr<Node>(target);
        entry->paused = paused;
        _entries.push_back(entry);
    }
    auto slot = std::make_shared<Slot>();
    slot->action = keepAction;
    slot->startPass = detail::currentPass();
    entry->slots.push_back(slot);
    action->_runningIn = this;
    // Comes last, with the slot and `_runningIn` in place, so a start that calls back into the
    // manager finds the action registered.
    action->startWithTarget(target);
}

// Unlinks one slot without calling `stop()`; that is left to the caller. The action's reference
// moves to `dropped`, so a destructor it may trigger runs when the caller's list goes away and not
// halfway through the erasing.
void ActionManager::detachSlot(TargetEntry& entry, size_t index, std::vector<RefPtr<Ref>>& dropped) {
    std::shared_ptr<Slot> slot = entry.slots[index];
    slot->dead = true;
    entry.slots.erase(entry.slots.begin() + static_cast<std::ptrdiff_t>(index));
    if (slot->action->_runningIn == this) slot->action->_runningIn = nullptr;
    dropped.push_back(RefPtr<Ref>(slot->action.get()));
}

// Does nothing while the target still has slots. An entry must be in `_entries` and `_byTarget`
// alike, so both are erased together; the local shared_ptr keeps it usable after that.
void ActionManager::dropEmptyEntry(const Node* target, std::vector<RefPtr<Ref>>& dropped) {
    auto it = _byTarget.find(target);
    if (it == _byTarget.end() || !it->second->slots.empty()) return;
    std::shared_ptr<TargetEntry> entry = it->second;
    entry->dead = true;
    _byTarget.erase(it);
    _entries.erase(std::find(_entries.begin(), _entries.end(), entry));
    dropped.push_back(RefPtr<Ref>(entry->hold.get()));
    entry->hold.reset();
}

// Detaches matching actions, then calls their `stop()` with the manager consistent again (a
// `stop` override may call back in), then releases. The action in its own step only gets a stop
// request; its step's end finishes it.
void ActionManager::removeSlotsWhere(Node* target, bool all, int tag, const Action* action,
                                     std::vector<RefPtr<Ref>>& dropped) {
    std::vector<RefPtr<Action>> toStop;
    auto sweep = [&](TargetEntry& entry) {
        for (size_t i = 0; i < entry.slots.size();) {
            Action* a = entry.slots[i]->action.get();
            // `all` wins over `action`, and `action` over `tag`; the tag counts only when `action`
            // is null.
            bool match = all || (action ? a == action : a->getTag() == tag);
            if (!match) {
                ++i;
                continue;
            }
            if (a == g_stepping) {
                a->requestStop();
                ++i;
            } else {
                toStop.push_back(RefPtr<Action>(a));
                // The index stays put because the next slot moves into its place: with A, B, C and
                // A removed at 0, B is now at 0.
                detachSlot(entry, i, dropped);
            }
        }
    };
    if (target) {
        if (TargetEntry* entry = findEntry(target)) {
            sweep(*entry);
            dropEmptyEntry(target, dropped);
        }
    } else {
        // Walks a copy, as `dropEmptyEntry` erases from `_entries` during the loop.
        std::vector<std::shared_ptr<TargetEntry>> entries = _entries;
        for (auto& e : entries) {
            sweep(*e);
            dropEmptyEntry(e->target, dropped);
        }
    }
    for (auto& a : toStop) a->stop();
}

void ActionManager::removeAllActions() {
    if (_forward) return resolve()->removeAllActions();
    std::vector<RefPtr<Ref>> dropped;
    removeSlotsWhere(nullptr, true, Action::INVALID_TAG, nullptr, dropped);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (_forward) return resolve()->removeAllActionsFromTarget(target);
    // Needed because a null target means every target to `removeSlotsWhere`; without this check a
    // null node would clear the whole manager.
    if (!target) return;
    std::vector<RefPtr<Ref>> dropped;
    removeSlotsWhere(target, true, Action::INVALID_TAG, nullptr, dropped);
}

void ActionManager::removeAction(Action* action) {
    if (_forward) return resolve()->removeAction(action);
    if (!action) return;
    RefPtr<Action> keep(action);
    for (auto& e : _entries) {
        for (auto& s : e->slots) {
            if (s->action.get() != action) continue;
            Node* target = e->target;
            std::vector<RefPtr<Ref>> dropped;
            removeSlotsWhere(target, false, Action::INVALID_TAG, action, dropped);
            // Leaves both loops at once, since the removal may have erased the elements they stand
            // on.
            return;
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (_forward) return resolve()->removeActionByTag(tag, target);
    // The lookup skips actions already asked to stop, so a second call during the same step
    // reaches the next action with the tag.
    if (Action* a = getActionByTag(tag, target)) removeAction(a);
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    if (_forward) return resolve()->removeAllActionsByTag(tag, target);
    if (!target) return;
    std::vector<RefPtr<Ref>> dropped;
    removeSlotsWhere(target, false, tag, nullptr, dropped);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (_forward) return resolve()->getActionByTag(tag, target);
    TargetEntry* entry = findEntry(target);
    if (!entry) return nullptr;
    for (auto& s : entry->slots) {
        Action* a = s->action.get();
        if (a->getTag() == tag && !a->isStopRequested()) return a;
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    if (_forward) return resolve()->getNumberOfRunningActionsInTarget(target);
    TargetEntry* entry = findEntry(target);
    if (!entry) return 0;
    size_t n = 0;
    for (auto& s : entry->slots)
        if (!s->action->isStopRequested()) ++n;
    return n;
}

size_t ActionManager::getNumberOfRunningActions() const {
    if (_forward) return resolve()->getNumberOfRunningActions();
    size_t n = 0;
    for (auto& e : _entries)
        for (auto& s : e->slots)
            if (!s->action->isStopRequested()) ++n;
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (_forward) return resolve()->pauseTarget(target);
    // A target without actions has no entry, so the pause is not remembered for actions added
    // later.
    if (TargetEntry* e = findEntry(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (_forward) return resolve()->resumeTarget(target);
    if (TargetEntry* e = findEntry(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    if (_forward) return resolve()->isTargetPaused(target);
    TargetEntry* e = findEntry(target);
    return e && e->paused;
}

std::vector<Node*> ActionManager::pauseAllRunningActions() {
    if (_forward) return resolve()->pauseAllRunningActions();
    std::vector<Node*> paused;
    for (auto& e : _entries) {
        // Targets already paused are left out of the result, so handing it to `resumeTargets` does
        // not wake them.
        if (e->paused) continue;
        e->paused = true;
        paused.push_back(e->target);
    }
    return paused;
}

void ActionManager::resumeTargets(const std::vector<Node*>& targets) {
    if (_forward) return resolve()->resumeTargets(targets);
    for (Node* t : targets) resumeTarget(t);
}

void ActionManager::update(float dt) {
    if (_forward) return;
    // Written as a negation so that NaN is caught as well. The step still takes place, with 0
    // seconds.
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;  // time never runs backwards
    const uint64_t pass = detail::beginPass();
    // A step may release the last outside reference to this manager.
    RefPtr<ActionManager> self(this);
    std::vector<std::shared_ptr<TargetEntry>> entries = _entries;
    for (auto& e : entries) {
        if (e->dead) continue;
        std::vector<std::shared_ptr<Slot>> slots = e->slots;
        for (auto& s : slots) {
            // Checked before each step and not once per target, because an earlier action in this
            // pass may have removed or paused this one.
            if (s->dead || e->dead || e->paused || s->startPass >= pass) continue;
            RefPtr<Node> holdTarget(e->target);
            RefPtr<Action> action = s->action;
            // Saved and restored because a step may run another `update` inside it; the outer
            // action must be the marked one again afterwards.
            Action* outer = g_stepping;
            g_stepping = action.get();
            action->step(dt);
            g_stepping = outer;
            // Already detached during the step, so there is nothing left to finish.
            if (s->dead) continue;
            if (action->isStopRequested() || action->isDone()) {
                // The slot may have moved to another manager during the step.
                ActionManager* owner = action->_runningIn ? action->_runningIn : this;
                owner->finishAction(action.get());
            }
            if (_forward) return;
        }
    }
}

// The slot is gone before `stop()` runs, so a callback from there no longer finds the action.
// Returns right away because the loops' positions may be invalid by then.
void ActionManager::finishAction(Action* action) {
    for (auto& e : _entries) {
        for (size_t i = 0; i < e->slots.size(); ++i) {
            if (e->slots[i]->action.get() != action) continue;
            RefPtr<Action> keep(action);
            std::vector<RefPtr<Ref>> dropped;
            Node* target = e->target;
            detachSlot(*e, i, dropped);
            dropEmptyEntry(target, dropped);
            action->stop();
            return;
        }
    }
}

void ActionManager::handOverTo(ActionManager* other) {
    if (!other) {
        logPrint(LOG_ERROR, kTag, "handOverTo refused: null manager");
        return;
    }
    // Resolving first exposes circles: if A forwards to B, then B handing over to A resolves to B
    // itself and is refused.
    ActionManager* to = other->resolve();
    if (to == this || _forward) {
        logPrint(LOG_ERROR, kTag, "handOverTo refused: %s",
                 _forward ? "already forwarding" : "would forward to itself");
        return;
    }
    RefPtr<ActionManager> keep(to);
    std::vector<std::shared_ptr<TargetEntry>> entries;
    entries.swap(_entries);
    _byTarget.clear();
    for (auto& e : entries) {
        // Makes a pass of this manager that is under way skip the entries left in its copy.
        e->dead = true;
        auto& dst = to->_byTarget[e->target];
        if (!dst) {
            dst = std::make_shared<TargetEntry>();
            dst->target = e->target;
            dst->hold = e->hold;
            dst->paused = e->paused;
            to->_entries.push_back(dst);
        }
        for (auto& s : e->slots) {
            if (s->action->_runningIn == this) s->action->_runningIn = to;
            // The same slot object moves over, so progress is kept and a pass still holding it
            // sees a later `dead` mark.
            dst->slots.push_back(s);
        }
        e->slots.clear();
        e->hold.reset();
    }
    _forward = keep;
}

}  // namespace engine
