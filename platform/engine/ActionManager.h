#pragma once
// The action manager: runs actions on nodes, stepped once per pass by its scheduler.
//
// Each pass steps targets in the order of their first action and actions in run order; a finished
// action gets `stop()` and is removed. Target and action are retained while the action runs.
// Stopping an action during its own step (also from a callback inside a sequence) is deferred to
// the end of that step and the rest of the sequence does not run; stopping any other action is
// immediate. An action added to a paused target starts paused; one added during a pass gets its
// first step in the next pass. Main thread only.

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class Action;
class Node;

class ActionManager : public Ref {
  public:
    // An autoreleased, empty manager.
    static ActionManager* create();

    ActionManager();
    ~ActionManager() override;

    // Calls `action->startWithTarget(target)` at once and runs it from the next pass. `paused`
    // applies when the target has no running action yet; otherwise the target's pause state
    // stands. An instance already running (here or in another manager) is stopped first (logged).
    // Null action or target: refused with a log line.
    void addAction(Action* action, Node* target, bool paused);

    // Stops (calls `stop()`) and removes. Unknown actions, tags and targets are ignored.
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    // The first action of the target with the tag, in run order.
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);

    // The first running action of the target with the tag, or null (not retained).
    Action* getActionByTag(int tag, const Node* target) const;
    // Actions of the target that run and are not asked to stop.
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;

    // A paused target's actions are not stepped (their time does not run).
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;
    // Pauses every target that is not paused and returns them (not retained).
    std::vector<Node*> pauseAllRunningActions();
    void resumeTargets(const std::vector<Node*>& targets);

    // Steps every running action by `dt` seconds. A forwarder does nothing here.
    void update(float dt);

    // Moves every action (with its progress and its target's pause state) to `other`, appended
    // after other's targets and actions in their order, then forwards every later call to
    // `other`. Retains `other`. Safe during a pass of either manager: the rest of this manager's
    // pass is skipped and the moved actions step from other's next pass. Refused (logged) for
    // null, when this manager already forwards, and when `other` forwards to this one.
    void handOverTo(ActionManager* other);
    ActionManager* resolve();
    const ActionManager* resolve() const;
    bool isForwarding() const { return static_cast<bool>(_forward); }

  private:
    struct Slot;
    struct TargetEntry;

    TargetEntry* findEntry(const Node* target) const;
    void detachSlot(TargetEntry& entry, size_t index, std::vector<RefPtr<Ref>>& dropped);
    void removeSlotsWhere(Node* target, bool all, int tag, const Action* action,
                          std::vector<RefPtr<Ref>>& dropped);
    void dropEmptyEntry(const Node* target, std::vector<RefPtr<Ref>>& dropped);
    // Removes a finished (or stop-requested) action after its step and calls its `stop()`.
    void finishAction(Action* action);

    RefPtr<ActionManager> _forward;
    std::vector<std::shared_ptr<TargetEntry>> _entries;  // order of first action
    std::unordered_map<const Node*, std::shared_ptr<TargetEntry>> _byTarget;
    // The action being stepped, whose stop is deferred to the end of its step.
    Action* _stepping = nullptr;
};

}  // namespace engine
