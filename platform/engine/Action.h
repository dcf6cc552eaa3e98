#pragma once
// Actions: timed changes of a node, run by the node's action manager.
//
// Timing: every step adds dt to the elapsed time, the first step included; an interval action
// calls `update(min(1, elapsed / duration))`, and a duration of 0 calls `update(1)` on its first
// step and is done. Instances are re-runnable: `startWithTarget` resets all progress (of every
// child of a composite too), so a held action can be run again after it finished or was stopped.
// Every action has `clone()`; the "by" actions (and those with an obvious inverse) `reverse()`.

#include "engine/Ref.h"

namespace engine {

class ActionManager;
class Node;

class Action : public Ref {
  public:
    enum { INVALID_TAG = -1 };

    // An autoreleased copy in its initial (not running) state.
    virtual Action* clone() const = 0;
    // An autoreleased action doing the opposite; null (logged) when the kind has none.
    virtual Action* reverse() const;

    // Binds the action to `target` and resets its progress. Overrides call the base first.
    virtual void startWithTarget(Node* target);
    // Ends the run: the target link is cleared. Overrides call the base last.
    virtual void stop();
    // Advances by `dt` seconds; called once per pass by the action manager.
    virtual void step(float dt);
    // Applies progress `t`, 0 at start and 1 at the end (easings may leave [0, 1]).
    virtual void update(float t);
    // True once the run is over; the base says true (a kind without timing ends after one step).
    virtual bool isDone() const;

    // The node being changed, null when not running.
    Node* getTarget() const { return _target; }
    // The node the action was last started on (kept after stop).
    Node* getOriginalTarget() const { return _originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

    // Asks the current run to end at the end of the current step: composites check it between
    // their children so the rest of a sequence does not run. Reset by `startWithTarget`.
    virtual void requestStop();
    bool isStopRequested() const { return _stopRequested; }

  protected:
    Action() = default;

    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;
    bool _stopRequested = false;

  private:
    friend class ActionManager;
    // The manager running this instance as a top-level action, or null.
    ActionManager* _runningIn = nullptr;
};

// An action with a duration in seconds.
class FiniteTimeAction : public Action {
  public:
    float getDuration() const { return _duration; }
    void setDuration(float seconds) { _duration = seconds; }

    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override;

  protected:
    FiniteTimeAction() = default;
    float _duration = 0;
};

}  // namespace engine
