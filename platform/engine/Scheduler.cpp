/*
 * Runs per-frame functions and keyed timers for many targets, one pass per call to `update`.
 * Scheduling calls find or create the target's shared state, attach an entry to it and put the
 * entry where `update` later finds it. A pass walks copies of the vectors, so callbacks may add,
 * remove or pause entries: removed ones carry a dead flag, and new ones carry the current pass
 * number, which holds them back until a later pass. After `handOverTo` the entries live in another
 * scheduler and scheduling calls are redirected there, while `update` does nothing.
 */
#include "engine/Scheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/ActionManager.h"
#include "engine/Log.h"

namespace engine {

namespace {
const char* const kTag = "Scheduler";
// Incremented before it is returned, so the first pass is number 1 and entries made before it
// carry 0.
uint64_t g_passCounter = 0;
// Accumulated float time drifts below exact multiples of an interval (six steps of 1/60 may sum
// to a hair under 0.1); this much is treated as reached.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

namespace detail {
uint64_t currentPass() {
    return g_passCounter;
}
uint64_t beginPass() {
    return ++g_passCounter;
}
}  // namespace detail

// One per scheduled target, shared by its update and its timers, so a single pause flag covers
// both.
struct Scheduler::TargetState {
    const void* key = nullptr;
    Ref* ref = nullptr;
    bool paused = false;
    // Weak: entries own their state (they outlive removal while a pass snapshot holds them).
    std::weak_ptr<UpdateEntry> update;
    std::weak_ptr<TimerList> timers;
};

// Pass copies hold entries too, so removal has to set `dead` as well as erase from the vector.
struct Scheduler::UpdateEntry {
    std::shared_ptr<SchedulerFunc> fn;
    std::shared_ptr<TargetState> state;
    int priority = 0;
    uint64_t registration = 0;
    uint64_t startPass = 0;
    bool dead = false;
};

// Two clocks run side by side: `sinceCall` is what the callback receives, while `phase` decides
// when it is due and may start above zero after a late call.
struct Scheduler::Timer {
    std::shared_ptr<SchedulerFunc> fn;
    std::shared_ptr<TargetState> state;
    std::string key;
    float interval = 0;
    float delay = 0;
    bool forever = false;
    unsigned int remaining = 0;  // calls left after the next one
    bool fired = false;
    double sinceCall = 0;  // time since the previous call (or since scheduling)
    double phase = 0;      // progress toward the next call, carried excess included
    uint64_t startPass = 0;
    bool dead = false;
};

// Keeps a target's timers together in a pass. An emptied list is not kept: `unschedule` drops it
// with its last timer.
struct Scheduler::TimerList {
    std::shared_ptr<TargetState> state;
    std::vector<std::shared_ptr<Timer>> timers;
    bool dead = false;
};

Scheduler* Scheduler::create() {
    auto* s = new Scheduler();
    s->autorelease();
    return s;
}

Scheduler* Scheduler::createWithActionManager() {
    auto* s = new Scheduler();
    auto* manager = new ActionManager();
    s->setActionManager(manager);
    // The scheduler holds its own reference by now, so the one from `new` is given up.
    manager->release();
    s->autorelease();
    return s;
}

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    for (auto& e : _updates) e->dead = true;
    for (auto& l : _timerLists) {
        l->dead = true;
        for (auto& t : l->timers) t->dead = true;
    }
}

void Scheduler::setActionManager(ActionManager* manager) {
    if (_forward) return resolve()->setActionManager(manager);
    _actionManager = manager;
}

ActionManager* Scheduler::getActionManager() const {
    return resolve()->_actionManager.get();
}

// Follows the whole chain, for example A to B to C. It ends because `handOverTo` refuses a
// destination that resolves back to the caller.
Scheduler* Scheduler::resolve() {
    Scheduler* s = this;
    while (s->_forward) s = s->_forward.get();
    return s;
}

const Scheduler* Scheduler::resolve() const {
    const Scheduler* s = this;
    while (s->_forward) s = s->_forward.get();
    return s;
}

// Returns an owning pointer, so callers can go on using the state after its map slot is erased.
std::shared_ptr<Scheduler::TargetState> Scheduler::findState(const void* key) const {
    auto it = _targets.find(key);
    return it == _targets.end() ? nullptr : it->second;
}

// Inserts a slot for an unknown key, so callers check their arguments first and then attach an
// entry; a slot without one would linger in the map.
std::shared_ptr<Scheduler::TargetState> Scheduler::stateFor(const SchedulerTarget& target, bool paused) {
    auto& slot = _targets[target.key()];
    if (!slot) {
        slot = std::make_shared<TargetState>();
        slot->key = target.key();
        slot->ref = target.ref();
        slot->paused = paused;
    } else if (!slot->ref && target.ref()) {
        slot->ref = target.ref();
    }
    return slot;
}

// Erasing the slot also forgets the pause flag, so the target's next schedule sets it afresh.
void Scheduler::releaseStateIfUnused(const void* key) {
    auto it = _targets.find(key);
    if (it == _targets.end()) return;
    if (it->second->update.expired() && it->second->timers.expired()) _targets.erase(it);
}

void Scheduler::insertUpdate(const std::shared_ptr<UpdateEntry>& entry) {
    // With priorities -1, 0, 0, 5 in place, a new entry of priority 0 with the highest
    // registration goes to index 3, just before the 5.
    auto pos =
        std::upper_bound(_updates.begin(), _updates.end(), entry,
                         [](const std::shared_ptr<UpdateEntry>& a, const std::shared_ptr<UpdateEntry>& b) {
                             if (a->priority != b->priority) return a->priority < b->priority;
                             return a->registration < b->registration;
                         });
    _updates.insert(pos, entry);
}

void Scheduler::scheduleUpdateFunc(SchedulerFunc fn, SchedulerTarget target, int priority, bool paused) {
    if (_forward) return resolve()->scheduleUpdateFunc(std::move(fn), target, priority, paused);
    if (!fn || !target.key()) {
        logPrint(LOG_ERROR, kTag, "scheduleUpdate refused: null target or empty function");
        return;
    }
    auto state = stateFor(target, paused);
    // A live entry keeps its `startPass`, so if it predates the running pass and has not been
    // reached yet, the new function already runs in this pass.
    if (auto entry = state->update.lock()) {
        entry->fn = std::make_shared<SchedulerFunc>(std::move(fn));
        if (entry->priority == priority) return;
        // Taken out before its sort fields change, because the binary search in `insertUpdate`
        // needs the vector to be in order.
        _updates.erase(std::find(_updates.begin(), _updates.end(), entry));
        entry->priority = priority;
        entry->registration = ++_registrationCounter;
        insertUpdate(entry);
        return;
    }
    auto entry = std::make_shared<UpdateEntry>();
    entry->fn = std::make_shared<SchedulerFunc>(std::move(fn));
    entry->state = state;
    entry->priority = priority;
    entry->registration = ++_registrationCounter;
    entry->startPass = detail::currentPass();
    state->update = entry;
    insertUpdate(entry);
}

void Scheduler::schedule(SchedulerFunc fn, SchedulerTarget target, float interval, unsigned int repeat,
                         float delay, bool paused, const std::string& key) {
    if (_forward) return resolve()->schedule(std::move(fn), target, interval, repeat, delay, paused, key);
    if (!fn || !target.key() || key.empty()) {
        logPrint(LOG_ERROR, kTag, "schedule refused: null target, empty function or empty key \"%s\"",
                 key.c_str());
        return;
    }
    // Negated so that NaN, for which `>=` is false, is caught too.
    if (!(interval >= 0) || !std::isfinite(interval)) {
        logPrint(LOG_WARN, kTag, "schedule \"%s\": interval %f taken as 0", key.c_str(),
                 static_cast<double>(interval));
        interval = 0;
    }
    if (!(delay >= 0) || !std::isfinite(delay)) {
        logPrint(LOG_WARN, kTag, "schedule \"%s\": delay %f taken as 0", key.c_str(),
                 static_cast<double>(delay));
        delay = 0;
    }
    auto state = stateFor(target, paused);
    auto list = state->timers.lock();
    // The first timer of a target opens a list at the back, which fixes the target's place in the
    // timer order.
    if (!list) {
        list = std::make_shared<TimerList>();
        list->state = state;
        state->timers = list;
        _timerLists.push_back(list);
    }
    auto& timers = list->timers;
    for (auto& t : timers) {
        if (t->key != key) continue;
        t->fn = std::make_shared<SchedulerFunc>(std::move(fn));
        // Elapsed time stays: a timer 0.6 s into an interval of 1 that gets an interval of 0.5 is
        // due in its next pass.
        t->interval = interval;
        t->forever = repeat == REPEAT_FOREVER;
        t->remaining = t->forever ? 0 : repeat;
        // After the first call the delay no longer plays a part.
        if (!t->fired) t->delay = delay;
        return;
    }
    auto t = std::make_shared<Timer>();
    t->fn = std::make_shared<SchedulerFunc>(std::move(fn));
    t->state = state;
    t->key = key;
    t->interval = interval;
    t->delay = delay;
    t->forever = repeat == REPEAT_FOREVER;
    // With `repeat` 3 the timer makes four calls: three count down to 0, and the fourth finds 0
    // and is the last.
    t->remaining = t->forever ? 0 : repeat;
    t->startPass = detail::currentPass();
    timers.push_back(t);
}

void Scheduler::schedule(SchedulerFunc fn, SchedulerTarget target, float interval, bool paused,
                         const std::string& key) {
    schedule(std::move(fn), target, interval, REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::scheduleOnce(SchedulerFunc fn, SchedulerTarget target, float delay, const std::string& key) {
    // Redirected before the lookup, so the pause state is read where the target's entries live.
    if (_forward) return resolve()->scheduleOnce(std::move(fn), target, delay, key);
    auto state = findState(target.key());
    bool paused = state ? state->paused : false;
    // Interval 0 and repeat 0 make the first call the last; with delay 0 the threshold is 0 and
    // the timer's first pass fires it.
    schedule(std::move(fn), target, 0.0f, 0, delay, paused, key);
}

void Scheduler::removeUpdateEntry(const void* key) {
    auto state = findState(key);
    auto entry = state ? state->update.lock() : nullptr;
    if (!entry) return;
    entry->dead = true;
    _updates.erase(std::find(_updates.begin(), _updates.end(), entry));
    // The local `entry`, and perhaps a running pass, still owns the object, so the weak pointer
    // would not expire by itself and the state would not be released.
    state->update.reset();
    releaseStateIfUnused(key);
}

void Scheduler::removeTimerList(const void* key) {
    auto state = findState(key);
    auto list = state ? state->timers.lock() : nullptr;
    if (!list) return;
    list->dead = true;
    // A running pass may already be walking its copy of these timers, where the list's own flag is
    // not looked at again.
    for (auto& t : list->timers) t->dead = true;
    _timerLists.erase(std::find(_timerLists.begin(), _timerLists.end(), list));
    state->timers.reset();
    releaseStateIfUnused(key);
}

void Scheduler::unschedule(const std::string& key, SchedulerTarget target) {
    if (_forward) return resolve()->unschedule(key, target);
    auto state = findState(target.key());
    auto list = state ? state->timers.lock() : nullptr;
    if (!list) return;
    auto& timers = list->timers;
    for (size_t i = 0; i < timers.size(); ++i) {
        if (timers[i]->key != key) continue;
        timers[i]->dead = true;
        timers.erase(timers.begin() + static_cast<std::ptrdiff_t>(i));
        // `schedule` keeps a key unique within a target, so there is no second match to look for.
        break;
    }
    // Dropping the empty list gives up the target's place in the order; its next timer starts a
    // new list at the back.
    if (timers.empty()) removeTimerList(target.key());
}

void Scheduler::unscheduleUpdate(SchedulerTarget target) {
    if (_forward) return resolve()->unscheduleUpdate(target);
    removeUpdateEntry(target.key());
}

void Scheduler::unscheduleAllForTarget(SchedulerTarget target) {
    if (_forward) return resolve()->unscheduleAllForTarget(target);
    removeUpdateEntry(target.key());
    removeTimerList(target.key());
}

void Scheduler::unscheduleAll() {
    if (_forward) return resolve()->unscheduleAll();
    // Clearing alone would not stop a pass in progress, which holds its own references to the
    // entries.
    for (auto& e : _updates) e->dead = true;
    for (auto& l : _timerLists) {
        l->dead = true;
        for (auto& t : l->timers) t->dead = true;
    }
    _updates.clear();
    _timerLists.clear();
    _targets.clear();
}

void Scheduler::pauseTarget(SchedulerTarget target) {
    if (_forward) return resolve()->pauseTarget(target);
    // Takes effect within a running pass, because `update` reads the flag right before each call.
    if (auto state = findState(target.key())) state->paused = true;
}

void Scheduler::resumeTarget(SchedulerTarget target) {
    if (_forward) return resolve()->resumeTarget(target);
    if (auto state = findState(target.key())) state->paused = false;
}

bool Scheduler::isTargetPaused(SchedulerTarget target) const {
    if (_forward) return resolve()->isTargetPaused(target);
    auto state = findState(target.key());
    return state && state->paused;
}

// A timer inside its last call is already removed, so its key reports false unless the callback
// schedules it again.
bool Scheduler::isScheduled(const std::string& key, SchedulerTarget target) const {
    if (_forward) return resolve()->isScheduled(key, target);
    auto state = findState(target.key());
    auto list = state ? state->timers.lock() : nullptr;
    if (!list) return false;
    for (auto& t : list->timers)
        if (t->key == key) return true;
    return false;
}

bool Scheduler::isUpdateScheduled(SchedulerTarget target) const {
    if (_forward) return resolve()->isUpdateScheduled(target);
    auto state = findState(target.key());
    return state && !state->update.expired();
}

void Scheduler::setTimeScale(float scale) {
    if (_forward) return resolve()->setTimeScale(scale);
    // Zero is allowed: updates are still called, with a dt of 0. A refused value leaves the old
    // scale in force.
    if (!(scale >= 0) || !std::isfinite(scale)) {
        logPrint(LOG_ERROR, kTag, "setTimeScale refused: %f", static_cast<double>(scale));
        return;
    }
    _timeScale = scale;
}

float Scheduler::getTimeScale() const {
    return resolve()->_timeScale;
}

size_t Scheduler::getUpdateCount() const {
    return resolve()->_updates.size();
}

size_t Scheduler::getTimerCount() const {
    size_t n = 0;
    for (auto& l : resolve()->_timerLists) n += l->timers.size();
    return n;
}

// Makes at most one call, however large `dt` is. The reference stays valid when the callback
// unschedules the timer, because `update` holds it in its own copy.
bool Scheduler::runTimer(Timer& t, float dt) {
    t.sinceCall += dt;
    t.phase += dt;
    double threshold = (!t.fired && t.delay > 0) ? t.delay : t.interval;
    if (t.phase + kTimeEpsilon < threshold) return false;
    float callDt = static_cast<float>(t.sinceCall);
    t.sinceCall = 0;
    // With interval 0.1 and dt 0.25 the callback gets 0.25 and the excess of 0.15 is cut to 0.1,
    // so after a long stall at most one call is owed. The lower bound matters when the epsilon let
    // a phase just under the threshold through.
    t.phase = std::min(std::max(t.phase - threshold, 0.0), static_cast<double>(t.interval));
    t.fired = true;
    bool last = !t.forever && t.remaining == 0;
    if (!t.forever && !last) --t.remaining;
    // Keep the function alive through the call: the callback may re-schedule or unschedule it.
    std::shared_ptr<SchedulerFunc> fn = t.fn;
    // Taken before the timer is removed, so the target outlives the call even if the callback
    // drops the last other reference.
    RefPtr<Ref> hold(t.state->ref);
    const void* key = t.state->key;
    // Removal comes first, because doing it after the call would also delete a timer that the
    // callback had just scheduled under the same key.
    if (last) unschedule(t.key, SchedulerTarget(const_cast<void*>(key)));
    (*fn)(callDt);
    return true;
}

void Scheduler::update(float dt) {
    if (_forward) return;
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;  // time never runs backwards
    dt *= _timeScale;
    // Numbered before the action manager runs, so that schedules made by actions wait too. In pass
    // 8, entries carrying 7 or less run, while those made now carry 8 and are skipped.
    const uint64_t pass = detail::beginPass();
    // A callback may drop the last outside reference, and members are still read after it returns.
    RefPtr<Scheduler> self(this);

    if (_actionManager) {
        // Held locally in case `setActionManager` replaces the member during the step.
        RefPtr<ActionManager> manager(_actionManager);
        manager->update(dt);
        if (_forward) return;
    }

    // Callbacks may insert into or erase from `_updates`, which would invalidate iterators. A
    // priority changed during the pass alters the order only from the next one.
    std::vector<std::shared_ptr<UpdateEntry>> updates = _updates;
    for (auto& e : updates) {
        if (e->dead || e->startPass >= pass || e->state->paused) continue;
        // Keeps the running function alive if the callback schedules its own update again and so
        // replaces it.
        std::shared_ptr<SchedulerFunc> fn = e->fn;
        RefPtr<Ref> hold(e->state->ref);
        (*fn)(dt);
        // A hand-over during the pass gave the rest to the restored scheduler.
        if (_forward) return;
    }

    std::vector<std::shared_ptr<TimerList>> lists = _timerLists;
    for (auto& list : lists) {
        if (list->dead) continue;
        // Copied per list, because a callback may add or remove keys of its own target.
        std::vector<std::shared_ptr<Timer>> timers = list->timers;
        for (auto& t : timers) {
            if (t->dead || t->startPass >= pass || t->state->paused) continue;
            runTimer(*t, dt);
            if (_forward) return;
        }
    }
}

void Scheduler::moveEntriesTo(Scheduler* other) {
    std::vector<std::shared_ptr<UpdateEntry>> updates;
    updates.swap(_updates);
    std::vector<std::shared_ptr<TimerList>> lists;
    lists.swap(_timerLists);
    std::unordered_map<const void*, std::shared_ptr<TargetState>> targets;
    targets.swap(_targets);

    for (auto& e : updates) {
        const TargetState& src = *e->state;
        SchedulerTarget target =
            src.ref ? SchedulerTarget(src.ref) : SchedulerTarget(const_cast<void*>(src.key));
        // The source's pause flag counts only when the destination does not know the target yet.
        auto dst = other->stateFor(target, src.paused);
        if (auto existing = dst->update.lock()) {
            // As if the update were scheduled again on the destination.
            e->dead = true;
            existing->fn = e->fn;
            if (existing->priority != e->priority) {
                other->_updates.erase(std::find(other->_updates.begin(), other->_updates.end(), existing));
                existing->priority = e->priority;
                existing->registration = ++other->_registrationCounter;
                other->insertUpdate(existing);
            }
            continue;
        }
        e->state = dst;
        // The loop goes in sorted order, so fresh numbers keep the relative order and place moved
        // entries behind their equals: A and B moved to a scheduler holding C give C, A, B.
        e->registration = ++other->_registrationCounter;
        dst->update = e;
        other->insertUpdate(e);
    }

    for (auto& list : lists) {
        const TargetState& src = *list->state;
        SchedulerTarget target =
            src.ref ? SchedulerTarget(src.ref) : SchedulerTarget(const_cast<void*>(src.key));
        auto dst = other->stateFor(target, src.paused);
        auto dstList = dst->timers.lock();
        if (!dstList) {
            dstList = std::make_shared<TimerList>();
            dstList->state = dst;
            dst->timers = dstList;
            other->_timerLists.push_back(dstList);
        }
        for (auto& t : list->timers) {
            bool merged = false;
            for (auto& existing : dstList->timers) {
                if (existing->key != t->key) continue;
                // Same as scheduling the key again on the destination.
                existing->fn = t->fn;
                existing->interval = t->interval;
                existing->forever = t->forever;
                existing->remaining = t->remaining;
                t->dead = true;
                merged = true;
                break;
            }
            if (merged) continue;
            // The same object moves, so elapsed time, remaining calls and the first-call flag come
            // along.
            t->state = dst;
            dstList->timers.push_back(t);
        }
        list->dead = true;
    }
}

void Scheduler::handOverTo(Scheduler* other) {
    if (!other) {
        logPrint(LOG_ERROR, kTag, "handOverTo refused: null scheduler");
        return;
    }
    // Points straight at the end of a chain, which also exposes a loop back to this scheduler.
    Scheduler* to = other->resolve();
    if (to == this || _forward) {
        logPrint(LOG_ERROR, kTag, "handOverTo refused: %s",
                 _forward ? "already forwarding" : "would forward to itself");
        return;
    }
    RefPtr<Scheduler> keep(to);
    moveEntriesTo(to);
    if (_actionManager) {
        if (to->_actionManager) {
            // A manager shared by both schedulers stays as it is and is not handed over to itself.
            if (to->_actionManager.get() != _actionManager.get())
                _actionManager->handOverTo(to->_actionManager.get());
        } else {
            to->_actionManager = _actionManager;
        }
    }
    // Set last: from here calls are redirected, and a running `update` of this scheduler stops at
    // its next check. The destination keeps its own time scale.
    _forward = keep;
}

}  // namespace engine
