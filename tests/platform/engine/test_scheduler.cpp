// The scheduler: order within a pass, entries added or removed during a pass, self-removal of a
// target inside its own callback, timer timing (delay, repeat, carry-over cap, re-scheduling),
// pause and resume of a target, time scale.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/ActionManager.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"

using namespace engine;

namespace {

// A Ref target that reports its death.
struct Target : Ref {
    // The counter is optional; targets on the stack pass none because their lifetime is plain from
    // the scope.
    explicit Target(int* deaths = nullptr) : deaths(deaths) {}
    ~Target() override {
        if (deaths) ++*deaths;
    }
    // Not an override: Ref is only the base for counting. Tests that call scheduleUpdate directly
    // get here, and lastDt shows the time step after scaling.
    void update(float dt) {
        ++updates;
        lastDt = dt;
    }
    int* deaths;
    int updates = 0;
    float lastDt = 0;
};

class SchedulerTest : public ::testing::Test {
  protected:
    // Each test gets a fresh runner, scheduler and action manager. adopt takes over the reference
    // that new created, so no release is needed. Linking the manager to the scheduler is what
    // makes a scheduler pass also advance actions.
    void SetUp() override {
        SceneRunner::setInstance(&runner);
        scheduler = RefPtr<Scheduler>::adopt(new Scheduler());
        manager = RefPtr<ActionManager>::adopt(new ActionManager());
        scheduler->setActionManager(manager.get());
    }
    // Stack targets and captured locals of the test body are already gone here, so the entries are
    // dropped without running another pass. The pool is drained while the runner is still
    // installed, and the instance is cleared last because the runner is a member about to be
    // destroyed.
    void TearDown() override {
        scheduler->unscheduleAll();
        manager->removeAllActions();
        pool.pool().drain();
        SceneRunner::setInstance(nullptr);
    }
    // Schedules an update that appends `name` to the log.
    void logUpdate(Target* t, int priority, const std::string& name) {
        scheduler->scheduleUpdateFunc([this, name](float) { log.push_back(name); }, t, priority, false);
    }
    // Interval 0 makes the timer fire in every pass. The key doubles as the logged text, so the
    // log shows directly which timer ran.
    void logTimer(Target* t, const std::string& key) {
        scheduler->schedule([this, key](float) { log.push_back(key); }, t, 0, false, key);
    }

    // Declared first and so destroyed last, after the scheduler and manager have let go of their
    // references.
    AutoreleasePoolScope pool;
    SceneRunner runner;
    RefPtr<Scheduler> scheduler;
    RefPtr<ActionManager> manager;
    std::vector<std::string> log;
};

TEST_F(SchedulerTest, OnePassRunsActionsThenUpdatesByPriorityThenTimersByTargetAndKey) {
    Target a, b, c, d, e, f, g, h;
    // create returns an autoreleased node; the RefPtr keeps it alive for the length of the test.
    RefPtr<Node> node(Node::create());
    logTimer(&h, "h1");  // first keyed registration: h, then a
    logTimer(&a, "a1");
    logTimer(&a, "a2");
    logTimer(&h, "h2");
    // Registered out of order on purpose: lower priorities must run first, and equal ones such as
    // p0b and p0d in the order they were added.
    logUpdate(&a, 3, "p3a");
    logUpdate(&b, 0, "p0b");
    logUpdate(&c, -1, "m1");
    logUpdate(&d, 0, "p0d");
    logUpdate(&e, 7, "p7");
    logUpdate(&f, -5, "m5");
    logUpdate(&g, 3, "p3g");
    manager->addAction(CallFunc::create([this] { log.push_back("action"); }), node.get(), false);

    scheduler->update(1.0f / 60);

    // The action comes even before priority -5. Timers come after every update and are grouped by
    // target: h2 was registered last, but runs ahead of a1 because h was the first target to get a
    // timer.
    std::vector<std::string> expected = {"action", "m5", "m1", "p0b", "p0d", "p3a",
                                         "p3g",    "p7", "h1", "h2",  "a1",  "a2"};
    EXPECT_EQ(log, expected);
}

TEST_F(SchedulerTest, EntriesAddedDuringAPassStartInTheNextPass) {
    Target a, b, c;
    scheduler->scheduleUpdateFunc(
        [&](float) {
            log.push_back("a");
            // The guard makes the additions happen once; without it every later pass would
            // register both entries again.
            if (!scheduler->isUpdateScheduled(&b)) {
                // Priority below a's: sorted before a, yet not run in this pass.
                scheduler->scheduleUpdateFunc([&](float) { log.push_back("b"); }, &b, -10, false);
                scheduler->schedule([&](float) { log.push_back("c"); }, &c, 0, false, "c");
            }
        },
        &a, 0, false);

    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    log.clear();
    // Now b is in its sorted place ahead of a, and c follows as a timer.
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(SchedulerTest, UnscheduleDuringAPassSkipsEntriesNotYetReached) {
    Target a, b, c, d;
    scheduler->scheduleUpdateFunc(
        [&](float) {
            log.push_back("a");
            // Neither entry has had its turn: b is an update of higher priority number and c is a
            // timer, which belongs to the later phase. d stays registered and shows that the pass
            // itself goes on.
            scheduler->unscheduleUpdate(&b);
            scheduler->unschedule("c", &c);
        },
        &a, 0, false);
    logUpdate(&b, 1, "b");
    logTimer(&c, "c");
    logTimer(&d, "d");

    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "d"}));
    EXPECT_FALSE(scheduler->isUpdateScheduled(&b));
    EXPECT_FALSE(scheduler->isScheduled("c", &c));
}

TEST_F(SchedulerTest, UnscheduleAllDuringAPassStopsTheRestOfIt) {
    Target a, b;
    scheduler->scheduleUpdateFunc(
        [&](float) {
            log.push_back("a");
            // Empties the scheduler while it is iterating over its entries; the pass must end
            // there, and both counts must be back at zero once it has.
            scheduler->unscheduleAll();
        },
        &a, 0, false);
    logUpdate(&b, 1, "b");
    logTimer(&b, "t");
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_EQ(scheduler->getUpdateCount(), 0u);
    EXPECT_EQ(scheduler->getTimerCount(), 0u);
}

TEST_F(SchedulerTest, RefTargetIsRetainedDuringItsCall) {
    auto* t = new Target();
    unsigned countInside = 0;
    scheduler->scheduleUpdateFunc([&](float) { countInside = t->getReferenceCount(); }, t, 0, false);
    scheduler->update(0.1f);
    // One reference from new and one that the scheduler holds for the length of the call.
    EXPECT_EQ(countInside, 2u);
    // The entry itself keeps no reference, so a target has to be unscheduled before its last
    // release, as the next lines do.
    EXPECT_EQ(t->getReferenceCount(), 1u);
    scheduler->unscheduleAllForTarget(t);
    t->release();
}

TEST_F(SchedulerTest, TargetMayUnscheduleAndReleaseItselfInItsOwnUpdate) {
    int deaths = 0;
    auto* t = new Target(&deaths);
    Target later;
    scheduler->scheduleUpdateFunc(
        [&, t](float) {
            // Has to come before the release: with no reference held by the entries, any left
            // behind would outlive the target. It removes the "timer" entry too, which would
            // otherwise be due later in this same pass.
            scheduler->unscheduleAllForTarget(t);
            t->release();  // the last reference: the object dies once the call returns
            EXPECT_EQ(deaths, 0);
        },
        t, 0, false);
    scheduler->schedule([&, t](float) {}, t, 0, false, "timer");
    logUpdate(&later, 1, "later");
    scheduler->update(0.1f);
    // The scheduler's temporary reference was the last one, so the target died when its call
    // ended, and the pass still went on to reach later.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"later"}));
    // Only later is left, so the log grows from one line to two and the dead target is not called
    // again.
    scheduler->update(0.1f);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(SchedulerTest, TargetMayReleaseItselfInItsOwnTimer) {
    int deaths = 0;
    auto* t = new Target(&deaths);
    scheduler->schedule(
        [&, t](float) {
            scheduler->unscheduleAllForTarget(t);
            t->release();
            EXPECT_EQ(deaths, 0);
        },
        t, 0, false, "self");
    // Shares the target with the timer above and comes after it in the same pass, so it would run
    // on a dead object if the removal did not take effect at once.
    scheduler->schedule([&](float) { log.push_back("second"); }, t, 0, false, "second");
    scheduler->update(0.1f);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(scheduler->getTimerCount(), 0u);
}

TEST_F(SchedulerTest, NodeMayRemoveAndReleaseItselfInItsOwnUpdate) {
    struct SelfRemover : Node {
        explicit SelfRemover(int* deaths) : deaths(deaths) {}
        ~SelfRemover() override { ++*deaths; }
        // Removal drops the parent's reference, the only lasting one, while the node's own update
        // is still on the stack.
        void update(float) override { removeFromParent(); }
        int* deaths;
    };
    int deaths = 0;
    RefPtr<Node> parent(Node::create());
    auto* child = new SelfRemover(&deaths);
    // Needed before scheduleUpdate so that the entry lands in the fixture's scheduler, the one
    // this test advances.
    child->setScheduler(scheduler.get());
    parent->addChild(child);
    child->release();  // the parent holds the only reference
    child->scheduleUpdate();
    scheduler->resumeTarget(child);  // the node is not running, so it registered paused
    scheduler->update(0.1f);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    // The test never unschedules the node; leaving the parent has to clear its entry as well.
    EXPECT_EQ(scheduler->getUpdateCount(), 0u);
}

TEST_F(SchedulerTest, ScheduleOnceWithDelayZeroFiresInTheNextPassNeverInline) {
    Target t, u;
    int calls = 0;
    scheduler->scheduleOnce([&](float) { ++calls; }, &t, 0, "once");
    // Even with no delay the call waits for a pass and does not run inside scheduleOnce.
    EXPECT_EQ(calls, 0);
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(scheduler->isScheduled("once", &t));

    // Scheduled from inside a pass: not in that pass.
    int inner = 0;
    scheduler->scheduleUpdateFunc(
        [&](float) {
            // Both conditions are needed. In the second pass updates run before timers, so "inner"
            // is still registered and is not added again; in the third it has fired, and inner ==
            // 0 stops another round.
            if (!scheduler->isScheduled("inner", &u) && inner == 0) {
                scheduler->scheduleOnce([&](float) { ++inner; }, &u, 0, "inner");
            }
        },
        &u, 0, false);
    scheduler->update(0.1f);
    EXPECT_EQ(inner, 0);
    scheduler->update(0.1f);
    EXPECT_EQ(inner, 1);
    scheduler->update(0.1f);
    EXPECT_EQ(inner, 1);
}

TEST_F(SchedulerTest, OneShotMayScheduleItsOwnKeyAgainFromItsCall) {
    Target t;
    int calls = 0;
    // The function captures itself by reference in order to pass itself on, so this variable has
    // to outlive every pass that may call it.
    std::function<void(float)> again = [&](float) {
        ++calls;
        scheduler->scheduleOnce(again, &t, 0.5f, "again");
    };
    scheduler->scheduleOnce(again, &t, 0.5f, "again");
    // 10 passes of 0.25 s with 0.5 s between calls: it fires in passes 2, 4, 6, 8 and 10, which
    // makes 5 calls. The entry added in the last call must survive the removal of the one-shot
    // that has just fired under the same key.
    for (int i = 0; i < 10; ++i) scheduler->update(0.25f);
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(scheduler->isScheduled("again", &t));
}

struct TimerCase {
    // Becomes part of the generated test name, so only letters, digits and underscores will do.
    const char* name;
    float interval;
    // Counts the calls after the first one: 2 gives three calls, 0 gives one. The timer is then
    // unscheduled.
    unsigned repeat;
    // When above zero it stands in for the first interval instead of adding to it: with delay 0.5
    // and interval 0.2 the first call comes at 0.5, the second at 0.7.
    float delay;
    std::vector<float> steps;
    std::vector<float> expectedDts;  // dt of each call, in order
    bool scheduledAfter;
};

// Adds a parameter to the shared fixture, so each case runs with its own scheduler.
class TimerTiming : public SchedulerTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerTiming, CallsAndTheirDts) {
    const TimerCase& c = GetParam();
    Target t;
    std::vector<float> dts;
    scheduler->schedule([&](float dt) { dts.push_back(dt); }, &t, c.interval, c.repeat, c.delay, false, "k");
    for (float s : c.steps) scheduler->update(s);
    // Has to be an ASSERT: the loop below indexes expectedDts by the size of dts and could read
    // past its end if the sizes differed.
    ASSERT_EQ(dts.size(), c.expectedDts.size());
    for (size_t i = 0; i < dts.size(); ++i) EXPECT_NEAR(dts[i], c.expectedDts[i], 1e-5) << "call " << i;
    EXPECT_EQ(scheduler->isScheduled("k", &t), c.scheduledAfter);
}

const float F = 1.0f / 60;

INSTANTIATE_TEST_SUITE_P(
    Scheduler, TimerTiming,
    ::testing::Values(
        TimerCase{"EveryPass", 0, REPEAT_FOREVER, 0, {0.1f, 0.2f, 0.05f}, {0.1f, 0.2f, 0.05f}, true},
        // Six frames of 1/60 reach 0.1 despite float drift.
        TimerCase{"IntervalAtSixtyFps",
                  0.1f,
                  REPEAT_FOREVER,
                  0,
                  {F, F, F, F, F, F, F, F, F, F, F, F},
                  {0.1f, 0.1f},
                  true},
        // A long frame fires once; the excess carried is capped at one interval.
        TimerCase{"CarryCappedAtOneInterval",
                  0.1f,
                  REPEAT_FOREVER,
                  0,
                  {0.35f, 0.01f, 0.01f, 0.08f},
                  {0.35f, 0.01f, 0.09f},
                  true},
        TimerCase{
            "RepeatIsExtraCalls", 0.1f, 2, 0, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, false},
        TimerCase{
            "DelayBeforeFirstCall", 0.2f, 1, 0.5f, {0.25f, 0.25f, 0.1f, 0.1f, 0.1f}, {0.5f, 0.2f}, false},
        TimerCase{"OnceAfterDelay", 0, 0, 0.3f, {0.1f, 0.1f, 0.1f, 0.1f}, {0.3f}, false}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return info.param.name; });

TEST_F(SchedulerTest, ReschedulingAnExistingKeyKeepsElapsedTimeAndPlace) {
    Target t;
    std::vector<std::string> calls;
    // Interval 1.0 is not reached by the 0.6 pass below, so "first" never runs; only its elapsed
    // time lives on.
    scheduler->schedule([&](float) { calls.push_back("first"); }, &t, 1.0f, false, "k");
    scheduler->schedule([&](float) { calls.push_back("other"); }, &t, 0, false, "other");
    scheduler->update(0.6f);
    calls.clear();
    // Shorter interval: elapsed 0.6 of the new 0.8 is kept, so 0.2 more fires it.
    scheduler->schedule([&](float) { calls.push_back("second"); }, &t, 0.8f, false, "k");
    // The same key replaces the entry instead of adding one. After 0.1 the elapsed time is 0.7,
    // still short of 0.8, so only "other" fires.
    EXPECT_EQ(scheduler->getTimerCount(), 2u);
    scheduler->update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"other"}));
    calls.clear();
    // 0.7 + 0.1 reaches 0.8. "second" comes ahead of "other" although it was scheduled later,
    // because it kept the place of the entry it replaced.
    scheduler->update(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "other"}));
}

TEST_F(SchedulerTest, ReschedulingAnUpdateWithAnotherPriorityMovesIt) {
    Target a, b;
    logUpdate(&a, 0, "a");
    logUpdate(&b, 0, "b");
    // A target has one update entry, so this moves a behind b instead of giving it a second call;
    // the count stays at 2.
    logUpdate(&a, 5, "a");
    scheduler->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(scheduler->getUpdateCount(), 2u);
}

TEST_F(SchedulerTest, PausedTargetIsSkippedAndItsTimeDoesNotRun) {
    Target t, other;
    std::vector<float> dts;
    scheduler->schedule([&](float dt) { dts.push_back(dt); }, &t, 1.0f, false, "k");
    scheduler->scheduleUpdate(&t, 0, false);
    scheduler->scheduleUpdate(&other, 0, false);
    scheduler->update(0.5f);
    scheduler->pauseTarget(&t);
    EXPECT_TRUE(scheduler->isTargetPaused(&t));
    EXPECT_FALSE(scheduler->isTargetPaused(&other));
    // The 10 s are lost on t, whose timer stays at 0.5, while other still gets its second update.
    scheduler->update(10.0f);
    EXPECT_EQ(t.updates, 1);
    EXPECT_EQ(other.updates, 2);
    scheduler->resumeTarget(&t);
    // 0.5 + 0.4 = 0.9 is not enough; the next 0.1 completes the interval, and the reported dt is
    // 1.0 with the paused time left out. The two passes after resuming bring t to three updates.
    scheduler->update(0.4f);
    EXPECT_TRUE(dts.empty());
    scheduler->update(0.1f);
    ASSERT_EQ(dts.size(), 1u);
    EXPECT_NEAR(dts[0], 1.0f, 1e-5);
    EXPECT_EQ(t.updates, 3);
}

TEST_F(SchedulerTest, ScheduledPausedStartsPausedAndNewEntriesFollowTheTargetState) {
    Target t;
    scheduler->scheduleUpdate(&t, 0, true);
    scheduler->update(0.1f);
    EXPECT_EQ(t.updates, 0);
    int calls = 0;
    // The target is paused: a timer asked "not paused" joins its state.
    scheduler->schedule([&](float) { ++calls; }, &t, 0, false, "k");
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 0);
    // One resume releases the update and the timer together, since the pause state belongs to the
    // target and not to the single entry.
    scheduler->resumeTarget(&t);
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.updates, 1);
}

TEST_F(SchedulerTest, TimeScaleMultipliesDtForUpdatesTimersAndActions) {
    Target t;
    RefPtr<Node> node(Node::create());
    manager->addAction(MoveBy::create(1, Vec2(10, 0)), node.get(), false);
    float timerDt = 0;
    scheduler->scheduleUpdate(&t, 0, false);
    scheduler->schedule([&](float dt) { timerDt = dt; }, &t, 0, false, "k");
    scheduler->setTimeScale(2.0f);
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 2.0f);
    // A pass of 0.1 at scale 2 counts as 0.2, so the move of 10 units in one second gets to 2.
    scheduler->update(0.1f);
    EXPECT_FLOAT_EQ(t.lastDt, 0.2f);
    EXPECT_FLOAT_EQ(timerDt, 0.2f);
    EXPECT_NEAR(node->getPositionX(), 2.0f, 1e-4);
    LogCapture capture;
    // A negative scale is refused with a log line, and the previous value stays in force.
    scheduler->setTimeScale(-1);
    EXPECT_TRUE(capture.contains("setTimeScale"));
    EXPECT_FLOAT_EQ(scheduler->getTimeScale(), 2.0f);
}

TEST_F(SchedulerTest, BadCallsAreRefusedWithALogLine) {
    Target t;
    // Has to exist before the calls below, whose log lines it counts. An empty function and a null
    // target are among the refused calls.
    LogCapture capture;
    scheduler->schedule(SchedulerFunc(), &t, 0, false, "k");
    scheduler->schedule([](float) {}, &t, 0, false, "");
    scheduler->scheduleUpdateFunc([](float) {}, static_cast<void*>(nullptr), 0, false);
    EXPECT_EQ(capture.count("refused"), 3u);
    EXPECT_EQ(scheduler->getTimerCount(), 0u);
    EXPECT_EQ(scheduler->getUpdateCount(), 0u);
    // Unknown keys and targets are ignored quietly.
    scheduler->unschedule("none", &t);
    scheduler->unscheduleUpdate(&t);
    // Pausing a target without entries leaves no trace, so it does not count as paused afterwards.
    scheduler->pauseTarget(&t);
    EXPECT_FALSE(scheduler->isTargetPaused(&t));
}

TEST_F(SchedulerTest, PlainObjectTargetsWork) {
    int object = 0;
    int calls = 0;
    // The cast to void* selects scheduling for objects that are not a Ref. The address serves only
    // as identity and nothing can be retained, so the caller must unschedule before the object
    // goes away.
    scheduler->schedule([&](float) { ++calls; }, static_cast<void*>(&object), 0, false, "k");
    scheduler->update(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(scheduler->isScheduled("k", static_cast<void*>(&object)));
    scheduler->unscheduleAllForTarget(static_cast<void*>(&object));
    EXPECT_EQ(scheduler->getTimerCount(), 0u);
}

}  // namespace
