// The main-scheduler swap: a pause freezes everything scheduled before while nodes made during
// it run; pauses nest; resume is idempotent and hands the fresh pair's entries over (after the
// restored ones, in their order) without freeing anything a node still points at.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/ActionManager.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"

using namespace engine;

namespace {

// A node that counts its updates and appends its name to a shared log, so a test can read the
// order in which one frame updated its nodes. The log may be null, and then only the count is
// kept.
struct Ticker : Node {
    static Ticker* create(const std::string& name, std::vector<std::string>* log) {
        auto* t = new Ticker();
        t->name = name;
        t->log = log;
        // The pool takes over the reference from `new`, so a caller has to give the node a parent
        // or hold it in a RefPtr before the pool drains.
        t->autorelease();
        return t;
    }
    void update(float) override {
        ++updates;
        if (log) log->push_back(name);
    }
    std::string name;
    std::vector<std::string>* log = nullptr;
    int updates = 0;
};

// Each test gets one runner installed as the instance, a running scene, and a log that its tickers
// share. The pool is the first member, so it is destroyed last, after the scene reference and the
// runner.
class SwapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneRunner::setInstance(&runner);
        scene = Scene::create();
        runner.runWithScene(scene.get());
        frame();
        ASSERT_EQ(runner.getRunningScene(), scene.get());
    }
    // Unwinds the pauses a test left open, then lets go of the scene and ends the runner. The pool
    // is drained while the runner is still the instance, so destructors that run there can still
    // reach it.
    void TearDown() override {
        while (runner.getMainSchedulerPauseDepth() > 0) runner.resumeMainScheduler();
        scene.reset();
        runner.end();
        frame();
        pool.pool().drain();
        SceneRunner::setInstance(nullptr);
    }
    // The step is fixed at 0.1 s, so a ticker moving at 10 points per second gains 1 point a frame
    // and its position counts the frames it ran.
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) runner.mainLoop(0.1f);
    }
    // A running node on the current pair, with an update and a move of 10 points per second.
    Ticker* addTicker(const std::string& name) {
        Ticker* t = Ticker::create(name, &log);
        scene->addChild(t);
        t->scheduleUpdate();
        // A relative move repeats from wherever the last one ended, and the action does not finish
        // by itself. The running-action counts of 1 in later tests rely on that.
        t->runAction(RepeatForever::create(MoveBy::create(1, Vec2(10, 0))));
        return t;
    }

    AutoreleasePoolScope pool;
    SceneRunner runner;
    RefPtr<Scene> scene;
    std::vector<std::string> log;
};

TEST_F(SwapTest, PauseFreezesEverythingBeforeWhileNewNodesRun) {
    Ticker* before = addTicker("before");
    int systemCalls = 0;
    // The system scheduler lies outside the swap: one frame before the pause and five during it
    // make 6 calls. The counter is a local, so the entry has to go before the test returns.
    runner.getSystemScheduler()->schedule([&](float) { ++systemCalls; }, this, 0, false, "system");
    frame();
    EXPECT_EQ(before->updates, 1);

    runner.pauseMainScheduler();
    EXPECT_EQ(runner.getMainSchedulerPauseDepth(), 1u);
    Ticker* during = addTicker("during");
    EXPECT_EQ(during->getScheduler(), runner.getScheduler());
    frame(5);
    EXPECT_EQ(before->updates, 1);
    // The single frame before the pause gave 1 point, as an action already advances in its first
    // frame. The five frozen frames add nothing.
    EXPECT_NEAR(before->getPositionX(), 1, 1e-4);
    EXPECT_EQ(during->updates, 5);
    EXPECT_NEAR(during->getPositionX(), 5, 1e-4);
    EXPECT_EQ(systemCalls, 6);
    runner.getSystemScheduler()->unscheduleAllForTarget(this);
}

TEST_F(SwapTest, ResumeHandsOverAfterTheRestoredEntriesAndKeepsThemRunning) {
    Ticker* before = addTicker("before");
    runner.pauseMainScheduler();
    Scheduler* fresh = runner.getScheduler();
    Ticker* during = addTicker("during");
    frame(2);
    runner.resumeMainScheduler();
    EXPECT_EQ(runner.getMainSchedulerPauseDepth(), 0u);
    EXPECT_NE(runner.getScheduler(), fresh);
    // The node still points at the fresh scheduler, which now passes its calls on to the restored
    // one, so the node needs no rebinding.
    EXPECT_TRUE(during->getScheduler()->isForwarding());
    Ticker* after = addTicker("after");
    // The ticker made in the pause has already logged its two frames there, and just the order
    // within the next frame matters.
    log.clear();
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"before", "during", "after"}));
    // No frame ran between adding this node and the pause, so its point comes from the frame after
    // the resume. The second node has that frame plus two from the pause.
    EXPECT_NEAR(before->getPositionX(), 1, 1e-4);
    EXPECT_NEAR(during->getPositionX(), 3, 1e-4);  // its move kept its progress
    EXPECT_NEAR(after->getPositionX(), 1, 1e-4);
    EXPECT_EQ(runner.getScheduler()->getUpdateCount(), 3u);
}

// Three pairs are stacked with one ticker in each. The top one runs alone at first. The first
// resume lets b and c run while a stays frozen, and the second brings all three together.
TEST_F(SwapTest, PausesNestAndResumeIsIdempotent) {
    Ticker* a = addTicker("a");
    runner.pauseMainScheduler();
    Ticker* b = addTicker("b");
    runner.pauseMainScheduler();
    Ticker* c = addTicker("c");
    EXPECT_EQ(runner.getMainSchedulerPauseDepth(), 2u);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"c"}));
    log.clear();
    runner.resumeMainScheduler();
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"b", "c"}));
    log.clear();
    runner.resumeMainScheduler();
    runner.resumeMainScheduler();  // nothing saved: nothing happens
    runner.resumeMainScheduler();
    EXPECT_EQ(runner.getMainSchedulerPauseDepth(), 0u);
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    // The pair of c was handed over twice and that of b once. A count of 1 shows that the endless
    // move was neither lost nor doubled on the way.
    EXPECT_EQ(a->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(b->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(c->getNumberOfRunningActions(), 1u);
}

TEST_F(SwapTest, NodesMadeDuringAPauseKeepWorkingAfterItAndDieCleanly) {
    int deaths = 0;
    // Counts its own destruction, so the test can tell at which statement the node dies.
    struct Mortal : Ticker {
        ~Mortal() override { ++*deaths; }
        int* deaths = nullptr;
    };
    runner.pauseMainScheduler();
    auto* m = new Mortal();
    m->deaths = &deaths;
    m->log = &log;
    m->name = "m";
    scene->addChild(m);
    // Gives up the reference from `new` at once. The scene is then the owner, and removing the
    // node destroys it on the spot, with no pool drain to wait for.
    m->release();
    m->scheduleUpdate();
    runner.resumeMainScheduler();  // the runner drops the fresh pair; the node still holds it
    frame();
    EXPECT_EQ(m->updates, 1);
    // New schedules and actions through the old pointer reach the restored pair.
    int once = 0;
    m->scheduleOnce([&](float) { ++once; }, 0, "once");
    // 0.2 s is two frames, so the move has covered its full 10 points and is finished when the
    // node is removed below.
    m->runAction(MoveBy::create(0.2f, Vec2(10, 0)));
    EXPECT_EQ(runner.getActionManager()->getNumberOfRunningActionsInTarget(m), 1u);
    frame(2);
    EXPECT_EQ(once, 1);
    EXPECT_NEAR(m->getPositionX(), 10, 1e-4);
    m->removeFromParent();
    // The node died inside removeFromParent(). Had a forwarder or the restored pair still held a
    // reference to it, the count would be 0.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(runner.getScheduler()->getUpdateCount(), 0u);
}

// The delay of 0.15 s ends in the second frame of 0.1 s, so the resume and its hand-over run while
// the fresh action manager is in the middle of its pass.
TEST_F(SwapTest, ResumeFromInsideAnActionOfTheFreshPair) {
    Ticker* before = addTicker("before");
    runner.pauseMainScheduler();
    Ticker* dialog = addTicker("dialog");
    bool closed = false;
    dialog->runAction(Sequence::create(DelayTime::create(0.15f), CallFunc::create([&] {
                                           runner.resumeMainScheduler();
                                           closed = true;
                                       })));
    frame(2);
    EXPECT_TRUE(closed);
    EXPECT_EQ(runner.getMainSchedulerPauseDepth(), 0u);
    // Read after the swap, because the test leaves open whether the restored pair already ran in
    // the frame that resumed it.
    int beforeUpdates = before->updates;
    frame(2);
    EXPECT_EQ(before->updates, beforeUpdates + 2);
    EXPECT_EQ(dialog->getNumberOfRunningActions(), 1u);  // the sequence finished; the repeat goes on
}

TEST_F(SwapTest, SceneChangeDoesNotResetTheStack) {
    runner.pauseMainScheduler();
    RefPtr<Scene> next(Scene::create());
    runner.replaceScene(next.get());
    frame();
    EXPECT_EQ(runner.getRunningScene(), next.get());
    EXPECT_EQ(runner.getMainSchedulerPauseDepth(), 1u);
    // The fixture now holds the new scene and lets go of the replaced one. TearDown closes the
    // pause that is still open.
    scene = next;
}

// The mechanics underneath, on bare schedulers.
struct Plain : Ref {};

// The same target and key in both schedulers make the timers of a collide, while b's timer, update
// and pause flag exist only in the fresh one. The steps are multiples of 0.25, exact in binary, so
// no firing depends on rounding.
TEST(SchedulerHandOver, TimersKeepElapsedTimeAndPauseStateAndMergeKeys) {
    AutoreleasePoolScope pool;
    RefPtr<Scheduler> restored(Scheduler::createWithActionManager());
    RefPtr<Scheduler> fresh(Scheduler::createWithActionManager());
    Plain a, b;
    std::vector<std::string> log;
    restored->schedule([&](float) { log.push_back("restored:a"); }, &a, 1.0f, false, "k");
    fresh->schedule([&](float) { log.push_back("fresh:a"); }, &a, 0.5f, false, "k");
    fresh->schedule([&](float dt) { log.push_back("fresh:b " + std::to_string(dt)); }, &b, 1.0f, false, "t");
    fresh->scheduleUpdateFunc([&](float) { log.push_back("b-update"); }, &b, 0, false);
    fresh->update(0.75f);  // fresh:a fires once (0.5), carries 0.25; b's timer at 0.75 of 1
    fresh->pauseTarget(&b);
    log.clear();

    fresh->handOverTo(restored.get());
    EXPECT_TRUE(fresh->isForwarding());
    EXPECT_EQ(fresh->resolve(), restored.get());
    EXPECT_EQ(fresh->getTimerCount(), 2u);  // read through the forwarder: a's key merged
    EXPECT_TRUE(fresh->isTargetPaused(&b));
    // The timer of a stands at 0 + 0.25 of 0.5. Had it taken over the 0.25 carried by the moved
    // timer, it would fire here.
    restored->update(0.25f);
    EXPECT_TRUE(log.empty());
    // a's key took the moved interval (0.5) and kept the restored timer's elapsed time.
    restored->update(0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"fresh:a"}));
    log.clear();
    // b's timer kept its 0.75 s; paused time did not count.
    restored->resumeTarget(&b);
    restored->update(0.25f);
    // The timer reports 1.0, its whole elapsed time, not the 0.25 of this pass, and the update
    // function runs ahead of it. The timer of a is at 0.25 of 0.5 again and stays silent.
    EXPECT_EQ(log, (std::vector<std::string>{"b-update", "fresh:b 1.000000"}));
    // The targets and the log are declared after the schedulers and so are destroyed before them.
    // Dropping the entries here leaves none that refers to a dead object.
    restored->unscheduleAll();
}

// The moved update replaces both function and priority: a was first in line at 0, but at 5 it now
// runs after b. The count stays 2 because nothing was added.
TEST(SchedulerHandOver, AnUpdateTheDestinationTargetHasTakesTheMovedOne) {
    AutoreleasePoolScope pool;
    RefPtr<Scheduler> restored(Scheduler::create());
    RefPtr<Scheduler> fresh(Scheduler::create());
    Plain a, b;
    std::vector<std::string> log;
    restored->scheduleUpdateFunc([&](float) { log.push_back("old a"); }, &a, 0, false);
    restored->scheduleUpdateFunc([&](float) { log.push_back("b"); }, &b, 0, false);
    fresh->scheduleUpdateFunc([&](float) { log.push_back("new a"); }, &a, 5, false);
    fresh->handOverTo(restored.get());
    restored->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "new a"}));
    EXPECT_EQ(restored->getUpdateCount(), 2u);
    restored->unscheduleAll();
}

// Of the five calls only the third is accepted. Null, self, the cycle and the second hand-over are
// each refused with a log line and leave the forwarding as it was.
TEST(SchedulerHandOver, RefusesNullSelfAndCycles) {
    AutoreleasePoolScope pool;
    RefPtr<Scheduler> a(Scheduler::create());
    RefPtr<Scheduler> b(Scheduler::create());
    LogCapture capture;
    a->handOverTo(nullptr);
    a->handOverTo(a.get());
    a->handOverTo(b.get());
    b->handOverTo(a.get());  // a forwards to b already: b would forward to itself
    a->handOverTo(b.get());  // already forwarding
    EXPECT_EQ(capture.count("handOverTo refused"), 4u);
    EXPECT_FALSE(b->isForwarding());
    EXPECT_EQ(a->resolve(), b.get());
}

TEST(SchedulerHandOver, ActionsMoveWithTheirProgressAndTargetPauseState) {
    AutoreleasePoolScope pool;
    SceneRunner runner;
    SceneRunner::setInstance(&runner);
    {
        RefPtr<ActionManager> restored(ActionManager::create());
        RefPtr<ActionManager> fresh(ActionManager::create());
        RefPtr<Node> moving(Node::create());
        RefPtr<Node> paused(Node::create());
        fresh->addAction(MoveBy::create(1, Vec2(10, 0)), moving.get(), false);
        fresh->addAction(MoveBy::create(1, Vec2(10, 0)), paused.get(), true);
        fresh->update(0.5f);
        fresh->handOverTo(restored.get());
        EXPECT_EQ(fresh->getNumberOfRunningActions(), 2u);  // forwarded
        EXPECT_TRUE(restored->isTargetPaused(paused.get()));
        restored->update(0.25f);
        // Half of the one-second move gave 5 points before the hand-over, and 0.25 s at 10 points
        // per second adds 2.5.
        EXPECT_NEAR(moving->getPositionX(), 7.5f, 1e-4);
        EXPECT_EQ(paused->getPositionX(), 0);
        // Calls through the forwarder act on the restored manager.
        fresh->removeAllActionsFromTarget(moving.get());
        EXPECT_EQ(restored->getNumberOfRunningActionsInTarget(moving.get()), 0u);
        restored->removeAllActions();
    }
    // The block above has released the managers and nodes. Autoreleased leftovers go here, while
    // the runner is still installed.
    pool.pool().drain();
    SceneRunner::setInstance(nullptr);
}

}  // namespace

// Callbacks that mutate everything at random (schedule, unschedule, pause, stop, run, remove,
// swap the main pair) must leave no dangling entry; run under the sanitizer this catches
// use-after-free in the pass and hand-over bookkeeping.
TEST_F(SwapTest, RandomMutationsFromInsideCallbacksStaySafe) {
    // The seed is fixed and the generator's output is defined by the standard, so each run draws
    // from the same number sequence.
    std::mt19937 rng(12345);
    // Gives 0 to n - 1. n must be above 0, as a remainder by 0 is undefined, hence the early
    // return below on an empty list.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Holds a reference to each ticker, so the raw pointers captured by the callbacks stay valid
    // after a ticker has left the scene.
    std::vector<RefPtr<Ticker>> nodes;
    // Declared before it is assigned, so that the lambda can capture it by reference and schedule
    // itself again.
    std::function<void(Node*)> mutate;
    int mutations = 0;
    mutate = [&](Node* self) {
        ++mutations;
        if (nodes.empty()) return;
        Ticker* other = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))].get();
        // The draw is 0 to 11, so `default` stands for 11. It stops the actions of the calling
        // node, possibly including the one that is making this call.
        switch (pick(12)) {
            case 0:
                other->unscheduleAllCallbacks();
                break;
            case 1:
                other->stopAllActions();
                break;
            case 2:
                other->pause();
                break;
            case 3:
                other->resume();
                break;
            case 4:
                // `other` is copied because the callback runs after this call has returned.
                // `mutate` belongs to the test body and can be taken by reference.
                other->scheduleOnce([&, other](float) { mutate(other); }, 0, "once");
                break;
            case 5:
                other->runAction(Sequence::create(DelayTime::create(0.05f * static_cast<float>(pick(4))),
                                                  CallFunc::create([&, other] { mutate(other); })));
                break;
            case 6:
                other->removeFromParent();
                break;
            case 7:
                if (!other->getParent()) scene->addChild(other);
                break;
            case 8:
                // Swaps the pair from inside one of its own callbacks. This needs no balance with
                // the resume below, which does nothing when no pair is saved.
                runner.pauseMainScheduler();
                break;
            case 9:
                runner.resumeMainScheduler();
                break;
            case 10:
                other->schedule([&, other](float) { mutate(other); }, 0.1f, "tick");
                break;
            default:
                self->stopAllActions();
                break;
        }
    };
    for (int i = 0; i < 24; ++i) {
        // Spreads the nodes over several pairs. The depth is 0 for nodes 0 to 5, 1 from 6, 0 from
        // 9 and 1 from 12. At 18 a pause and a resume cancel out, so the loop ends one pause deep.
        if (i % 6 == 0) runner.pauseMainScheduler();
        if (i % 9 == 0) runner.resumeMainScheduler();
        RefPtr<Ticker> t(Ticker::create("t", nullptr));
        scene->addChild(t.get());
        // The intervals cycle through 0, 0.05 and 0.1 s, none longer than a frame. `p` is a copy
        // of the raw pointer, because `t` ends with this iteration.
        t->schedule([&, p = t.get()](float) { mutate(p); }, 0.05f * static_cast<float>(i % 3), "tick");
        t->runAction(RepeatForever::create(
            Sequence::create(DelayTime::create(0.1f), CallFunc::create([&, p = t.get()] { mutate(p); }))));
        nodes.push_back(t);
    }
    for (int f = 0; f < 200; ++f) {
        // Re-arm one node per frame, and thaw every pair now and then, so the churn goes on.
        if (f % 10 == 0) {
            while (runner.getMainSchedulerPauseDepth() > 0) runner.resumeMainScheduler();
        }
        Ticker* n = nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))].get();
        if (!n->getParent()) scene->addChild(n);
        n->resume();
        n->schedule([&, n](float) { mutate(n); }, 0.05f, "tick");
        n->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&, n] { mutate(n); })));
        frame();
    }
    EXPECT_GT(mutations, 200) << "the churn died out";
    while (runner.getMainSchedulerPauseDepth() > 0) runner.resumeMainScheduler();
    for (auto& n : nodes) {
        n->removeFromParent();
        // A ticker that a callback took out of the scene and then scheduled again has no parent,
        // so removal alone could leave its entries behind.
        n->cleanup();
    }
    frame();
    // The pauses were all closed above, so the current pair holds whatever was handed over, and a
    // zero here speaks for the merged pairs as well.
    EXPECT_EQ(runner.getActionManager()->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(runner.getScheduler()->getTimerCount(), 0u);
    nodes.clear();
}
