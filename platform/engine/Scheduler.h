#pragma once
// The scheduler: per-frame updates with priorities and keyed timers, ticked once per frame.
//
// Order of one pass (`update(dt)`):
//   1. the registered action manager steps all actions;
//   2. updates with priority below 0, ascending;
//   3. priority 0 in registration order;
//   4. above 0 ascending, ties in registration order;
//   5. keyed timers: targets in the order of their first keyed registration, keys in
//      registration order.
// Entries added during a pass start in the next pass. Removal is immediate: an entry not yet
// reached in the current pass is skipped. A Ref target is retained for the duration of each of
// its calls, so it may unschedule itself, leave the scene and drop its last reference from inside
// its own callback. A Ref target must be unscheduled before it dies (nodes do so in `cleanup` and
// their destructor). Main thread only.
//
// Main-scheduler swap: `createWithActionManager()` makes a fresh (scheduler, action manager) pair;
// `handOverTo(other)` moves its schedules and actions over to another pair and turns it into a
// forwarder, so objects that hold its pointer keep working.

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class ActionManager;

// Callback of a keyed timer; `dt` is the time in seconds since its previous call (since it was
// scheduled, for the first call), already multiplied by the time scale.
using SchedulerFunc = std::function<void(float dt)>;

// Repeat count meaning "until unscheduled".
constexpr unsigned int REPEAT_FOREVER = UINT_MAX - 1;

// What a schedule belongs to: any object. A Ref target (chosen automatically for pointers to
// Ref-derived classes) is retained during each of its calls; a plain pointer is only a key. The
// class must be complete where the call is made, or the pointer converts as a plain one.
class SchedulerTarget {
  public:
    SchedulerTarget(Ref* ref) : _key(ref), _ref(ref) {}
    SchedulerTarget(void* object) : _key(object), _ref(nullptr) {}
    const void* key() const { return _key; }
    Ref* ref() const { return _ref; }

  private:
    const void* _key;
    Ref* _ref;
};

class Scheduler : public Ref {
  public:
    // Same value as the free constant, for code that spells it on the class.
    static constexpr unsigned int REPEAT_FOREVER = engine::REPEAT_FOREVER;

    // An autoreleased scheduler with no action manager.
    static Scheduler* create();
    // An autoreleased scheduler with a fresh action manager registered on it (the pair installed
    // by a main-scheduler pause). The manager is reached through `getActionManager()`.
    static Scheduler* createWithActionManager();

    Scheduler();
    ~Scheduler() override;

    // The action manager stepped first in every pass; retained. Null for none.
    void setActionManager(ActionManager* manager);
    ActionManager* getActionManager() const;

    // Runs one pass with `dt` seconds (multiplied by the time scale first). A forwarder does
    // nothing here: its owner ticks the scheduler it forwards to.
    void update(float dt);

    // Calls `target->update(dt)` in every pass; lower priority first, ties in registration
    // order. A target that already has an update keeps it (a different priority moves it to the
    // new priority, behind the entries already there). `paused` applies when the target has no
    // schedule yet; otherwise the target's pause state stands.
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused) {
        scheduleUpdateFunc([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    // Same, with an explicit function.
    void scheduleUpdateFunc(SchedulerFunc fn, SchedulerTarget target, int priority, bool paused);

    // Keyed timer. `interval` seconds between calls (0: every pass); `repeat` extra calls after the
    // first (REPEAT_FOREVER: until unscheduled); `delay` seconds before the first call (0: the
    // first call comes after one interval). Scheduling a key the target already has replaces its
    // function, interval and repeat (the remaining calls count from now) and keeps its elapsed
    // time and its place in the order. A timer is removed just before its last call, so that
    // call may schedule its key again. An empty function or empty key is refused with a log line;
    // a negative or non-finite interval or delay counts as 0 (logged).
    void schedule(SchedulerFunc fn, SchedulerTarget target, float interval, unsigned int repeat, float delay,
                  bool paused, const std::string& key);
    // Every pass (interval), until unscheduled.
    void schedule(SchedulerFunc fn, SchedulerTarget target, float interval, bool paused,
                  const std::string& key);
    // One call after `delay` seconds; delay 0 fires in the next pass, never inside the current one.
    void scheduleOnce(SchedulerFunc fn, SchedulerTarget target, float delay, const std::string& key);

    // Removal is immediate; unknown keys and targets are ignored.
    void unschedule(const std::string& key, SchedulerTarget target);
    void unscheduleUpdate(SchedulerTarget target);
    void unscheduleAllForTarget(SchedulerTarget target);
    // Every update and timer of every target (the action manager stays registered).
    void unscheduleAll();

    // A paused target's updates and timers are skipped and their time does not accumulate.
    // Targets without any schedule are ignored (and report not paused).
    void pauseTarget(SchedulerTarget target);
    void resumeTarget(SchedulerTarget target);
    bool isTargetPaused(SchedulerTarget target) const;

    bool isScheduled(const std::string& key, SchedulerTarget target) const;
    bool isUpdateScheduled(SchedulerTarget target) const;

    // Multiplies every dt given to `update` (default 1; negative values are refused).
    void setTimeScale(float scale);
    float getTimeScale() const;

    // Moves every update and timer of this scheduler, and every action of its action manager, to
    // `other` and other's action manager, appended after their entries in their order (elapsed
    // times and pause states kept), then makes this scheduler and its action manager forward
    // every later call to `other`'s. Retains `other`. Safe during a pass of either scheduler: the
    // rest of this scheduler's pass is skipped and the moved entries run from other's next pass.
    // A key or update the destination target already has keeps its place and elapsed time and
    // takes the moved function and timing. Refused (logged) for null, when this scheduler already
    // forwards, and when `other` forwards (possibly through others) to this one.
    void handOverTo(Scheduler* other);
    // The scheduler calls are passed to (after forwarding is resolved); this one when it does not
    // forward.
    Scheduler* resolve();
    const Scheduler* resolve() const;
    bool isForwarding() const { return static_cast<bool>(_forward); }

    // Counts, for tests and statistics.
    size_t getUpdateCount() const;
    size_t getTimerCount() const;

  private:
    struct TargetState;
    struct UpdateEntry;
    struct Timer;
    struct TimerList;

    std::shared_ptr<TargetState> stateFor(const SchedulerTarget& target, bool paused);
    std::shared_ptr<TargetState> findState(const void* key) const;
    void releaseStateIfUnused(const void* key);
    void insertUpdate(const std::shared_ptr<UpdateEntry>& entry);
    void removeUpdateEntry(const void* key);
    void removeTimerList(const void* key);
    bool runTimer(Timer& timer, float dt);
    void moveEntriesTo(Scheduler* other);

    RefPtr<Scheduler> _forward;
    RefPtr<ActionManager> _actionManager;
    float _timeScale = 1.0f;
    uint64_t _registrationCounter = 0;
    std::vector<std::shared_ptr<UpdateEntry>> _updates;   // sorted by (priority, registration)
    std::vector<std::shared_ptr<TimerList>> _timerLists;  // order of first keyed registration
    std::unordered_map<const void*, std::shared_ptr<TargetState>> _targets;
};

namespace detail {
// Process-wide pass counter shared by schedulers and action managers: an entry created when the
// counter reads N runs only in passes numbered above N, so entries added during a pass start in
// the next one, also after being moved to another scheduler.
uint64_t currentPass();
uint64_t beginPass();
}  // namespace detail

}  // namespace engine
