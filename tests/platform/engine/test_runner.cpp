/*
 * Drives the scene runner frame by frame through a test driver, so that time advances only when a
 * test calls step. The fixture runs a fresh scene, steps once to make it current, and after the
 * test checks that no counted object outlived the driver. Nodes that record their dt show which
 * frames reached the schedulers and with what time. The tests use this to follow pausing,
 * stopping, swapping the main scheduler, queued main-thread work and the end of the run. Many
 * expected counts depend on the step made in the set-up and on the order of pause, step and
 * resume.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/ActionInterval.h"
#include "engine/ActionManager.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"
#include "testing/TestDriver.h"

using namespace engine;

namespace {

// Records the dt of every update.
class DtNode : public Node {
  public:
    // The node is autoreleased, so it must get a parent before the next step drains the pool.
    static DtNode* make() {
        auto* n = new DtNode();
        n->autorelease();
        return n;
    }
    // One entry per update: the size tells how many frames reached the node, the values what dt
    // they had.
    void update(float dt) override { dts.push_back(dt); }
    std::vector<float> dts;
};

class RunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = Scene::create();
        driver->runScene(scene);
        // The scene becomes the running one in this step. It also counts as a frame in the
        // driver's total.
        driver->step();
    }
    void TearDown() override {
        delete driver;
        driver = nullptr;
        EXPECT_EQ(engine::testing::liveRefs(), liveBefore) << "objects leaked";
    }
    SceneRunner* runner() { return driver->runner(); }
    DtNode* addTicker() {
        DtNode* n = DtNode::make();
        scene->addChild(n);
        n->scheduleUpdate();
        return n;
    }

    // Must stay declared above driver: members are initialised in order, so the count is taken
    // before the driver creates its objects and can be compared after it is deleted.
    long liveBefore = engine::testing::liveRefs();
    engine::testing::TestDriver* driver = new engine::testing::TestDriver();
    Scene* scene = nullptr;
};

TEST_F(RunnerTest, InstalledInstanceAndDefaults) {
    EXPECT_EQ(SceneRunner::getInstance(), runner());
    EXPECT_DOUBLE_EQ(runner()->getAnimationInterval(), 1.0 / 60);
    EXPECT_FALSE(runner()->isDisplayStats());
    EXPECT_EQ(runner()->getWinSize(), Size(1366, 768));
    EXPECT_EQ(runner()->getContentScaleFactor(), 1);
    // The driver sets no renderer, so these tests check the frame logic without drawing.
    EXPECT_EQ(runner()->getRenderer(), nullptr);
    EXPECT_NE(runner()->getSystemScheduler(), runner()->getScheduler());
    // Scheduler and action manager form a pair, which the scheduler swap tests below rely on.
    EXPECT_EQ(runner()->getScheduler()->getActionManager(), runner()->getActionManager());
}

TEST_F(RunnerTest, SecondInstanceChangesNoGlobalState) {
    {
        SceneRunner facade;
        EXPECT_EQ(SceneRunner::getInstance(), runner());
        EXPECT_NE(facade.getScheduler(), runner()->getScheduler());
        // Nodes still take the installed runner's pair.
        Node* n = Node::create();
        EXPECT_EQ(n->getScheduler(), runner()->getScheduler());
    }
    // Destroying the second runner must not clear the installed instance either.
    EXPECT_EQ(SceneRunner::getInstance(), runner());
}

TEST_F(RunnerTest, FrameCountAndDeltaTime) {
    uint64_t before = runner()->getTotalFrames();
    driver->step(3, 0.02f);
    EXPECT_EQ(runner()->getTotalFrames(), before + 3);
    EXPECT_FLOAT_EQ(runner()->getDeltaTime(), 0.02f);
    // The three steps above plus the one in SetUp.
    EXPECT_EQ(driver->frames(), 4u);
}

TEST_F(RunnerTest, PauseStopsSchedulersAndResumeGivesDtZero) {
    DtNode* n = addTicker();
    driver->step(2);
    runner()->pause();
    EXPECT_TRUE(runner()->isPaused());
    uint64_t frames = runner()->getTotalFrames();
    driver->step(3);
    EXPECT_EQ(runner()->getTotalFrames(), frames + 3);  // frames still run (and draw)
    EXPECT_EQ(n->dts.size(), 2u);
    runner()->resume();
    driver->step(2);
    ASSERT_EQ(n->dts.size(), 4u);
    // Entries 0 and 1 come from before the pause, and the three paused frames add none. Entry 2 is
    // the first frame after resume: its dt is 0, so the paused time does not reach the nodes as
    // one big jump.
    EXPECT_FLOAT_EQ(n->dts[2], 0.0f);
    EXPECT_FLOAT_EQ(n->dts[3], 1.0f / 60);
}

TEST_F(RunnerTest, PauseAlsoStopsTheSystemScheduler) {
    int calls = 0;
    runner()->getSystemScheduler()->schedule([&](float) { ++calls; }, this, 0, false, "sys");
    driver->step();
    EXPECT_EQ(calls, 1);
    runner()->pause();
    driver->step(2);
    EXPECT_EQ(calls, 1);
    runner()->resume();
    driver->step();
    EXPECT_EQ(calls, 2);
    // The callback holds a reference to the local counter, so it is removed before the test
    // returns.
    runner()->getSystemScheduler()->unscheduleAllForTarget(this);
}

TEST_F(RunnerTest, StopAndStartAnimation) {
    DtNode* n = addTicker();
    driver->step();
    runner()->stopAnimation();
    EXPECT_FALSE(runner()->isAnimating());
    EXPECT_EQ(driver->step(5), 0);  // the host does not call the loop
    runner()->startAnimation();
    // One entry exists from before the stop, so these two frames are entries 1 and 2. As after a
    // pause, the first has dt 0.
    driver->step(2);
    ASSERT_EQ(n->dts.size(), 3u);
    EXPECT_FLOAT_EQ(n->dts[1], 0.0f);
    EXPECT_FLOAT_EQ(n->dts[2], 1.0f / 60);
}

TEST_F(RunnerTest, RefusesBadSettings) {
    LogCapture capture;
    runner()->setAnimationInterval(0);
    runner()->setAnimationInterval(-1);
    EXPECT_DOUBLE_EQ(runner()->getAnimationInterval(), 1.0 / 60);
    runner()->setAnimationInterval(1.0 / 30);
    EXPECT_DOUBLE_EQ(runner()->getAnimationInterval(), 1.0 / 30);
    runner()->setContentScaleFactor(0);
    EXPECT_EQ(runner()->getContentScaleFactor(), 1);
    runner()->setContentScaleFactor(2);
    EXPECT_EQ(runner()->getWinSizeInPixels(), Size(2732, 1536));
    // One refusal each for the intervals 0 and -1 and for the scale 0. A refused value leaves the
    // old setting in place.
    EXPECT_EQ(capture.count("refused"), 3u);
    runner()->setDisplayStats(true);
    EXPECT_TRUE(runner()->isDisplayStats());
}

TEST_F(RunnerTest, PerformOnMainThreadFromAnotherThread) {
    std::vector<int> order;
    std::atomic<bool> onMain{true};
    std::thread worker([&] {
        // i is captured by value because the callbacks run long after the loop has moved on. The
        // vector needs no lock: the worker only queues, and the callbacks that fill it run in the
        // step on the main thread.
        for (int i = 0; i < 100; ++i)
            runner()->performOnMainThread([&, i] {
                if (!isMainThread()) onMain = false;
                order.push_back(i);
            });
    });
    worker.join();
    EXPECT_TRUE(order.empty());  // nothing runs before the next frame step
    EXPECT_EQ(runner()->getPendingMainThreadCount(), 100u);
    driver->step();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onMain);
}

TEST_F(RunnerTest, MainThreadQueueDrainsWhilePausedAndBeforeUpdates) {
    std::vector<std::string> log;
    struct Logger : Node {
        std::vector<std::string>* log;
        void update(float) override { log->push_back("update"); }
    };
    auto* n = new Logger();
    n->log = &log;
    scene->addChild(n);
    n->scheduleUpdate();
    runner()->performOnMainThread([&] {
        log.push_back("queued");
        // Queued while draining: next frame.
        runner()->performOnMainThread([&] { log.push_back("queued later"); });
    });
    driver->step();
    // If the queue were drained until empty, "queued later" would stand between these two entries.
    EXPECT_EQ(log, (std::vector<std::string>{"queued", "update"}));
    runner()->pause();
    // With both pauses in force no update is logged, so the last entry can only come from the
    // queue, which the frame drains regardless.
    runner()->pauseMainScheduler();
    driver->step();
    EXPECT_EQ(log.back(), "queued later");
    runner()->resumeMainScheduler();
    runner()->resume();
    // Gives up the reference from new; the scene still holds its own.
    n->release();
}

TEST_F(RunnerTest, MainSchedulerSwapFreezesEarlierAndRunsLaterNodes) {
    DtNode* before = addTicker();
    Node* mover = Node::create();
    scene->addChild(mover);
    mover->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    driver->step(10);
    // After 10 frames the mover is about 10 units along its 60. Both values are kept to show that
    // nothing moves during the swap.
    size_t beforeCount = before->dts.size();
    float moverX = mover->getPositionX();
    Scheduler* mainBefore = runner()->getScheduler();

    // Sets the current scheduler and action manager aside and installs a fresh pair. Nodes that
    // already exist stay with the old pair and freeze, while nodes made from now on take the new
    // one and run.
    runner()->pauseMainScheduler();
    EXPECT_EQ(runner()->getMainSchedulerPauseDepth(), 1u);
    EXPECT_NE(runner()->getScheduler(), mainBefore);
    DtNode* during = DtNode::make();  // takes the fresh pair
    EXPECT_EQ(during->getScheduler(), runner()->getScheduler());
    scene->addChild(during);
    during->scheduleUpdate();
    Node* dialogMover = Node::create();
    scene->addChild(dialogMover);
    dialogMover->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    driver->step(10);
    EXPECT_EQ(before->dts.size(), beforeCount);    // frozen
    EXPECT_EQ(mover->getPositionX(), moverX);      // frozen
    EXPECT_EQ(during->dts.size(), 10u);            // runs
    EXPECT_GT(dialogMover->getPositionX(), 0.0f);  // runs

    // Nesting, then resume twice per pause plus an extra one: the extra is harmless.
    runner()->pauseMainScheduler();
    EXPECT_EQ(runner()->getMainSchedulerPauseDepth(), 2u);
    runner()->resumeMainScheduler();
    runner()->resumeMainScheduler();
    // The depth goes from 2 to 1 to 0, and this call finds nothing left to restore.
    runner()->resumeMainScheduler();
    EXPECT_EQ(runner()->getMainSchedulerPauseDepth(), 0u);
    EXPECT_EQ(runner()->getScheduler(), mainBefore);

    driver->step(5);
    EXPECT_EQ(before->dts.size(), beforeCount + 5);  // running again
    // 10 updates during the pause and 5 after it: the handover neither drops nor doubles any.
    EXPECT_EQ(during->dts.size(), 15u);              // handed over, still running
    EXPECT_GT(mover->getPositionX(), moverX);
    // The node made during the pause keeps its pointer, which now forwards.
    EXPECT_TRUE(during->getScheduler()->isForwarding());
}

TEST_F(RunnerTest, SceneChangeKeepsTheSavedStack) {
    runner()->pauseMainScheduler();
    runner()->replaceScene(Scene::create());
    // The new scene takes over in this step, and the saved scheduler must survive the change, or
    // the resume below would have nothing to go back to.
    driver->step();
    EXPECT_EQ(runner()->getMainSchedulerPauseDepth(), 1u);
    // A scene built during the pause is not frozen after it.
    Scene* s = runner()->getRunningScene();
    DtNode* t = DtNode::make();
    s->addChild(t);
    t->scheduleUpdate();
    runner()->resumeMainScheduler();
    driver->step(3);
    // The ticker took the temporary scheduler, so it gets its three updates only if the resume
    // hands it over to the restored one.
    EXPECT_EQ(t->dts.size(), 3u);
}

TEST_F(RunnerTest, MatrixStacks) {
    using T = MatrixStackType;
    EXPECT_TRUE(runner()->getMatrix(T::MATRIX_STACK_MODELVIEW).isIdentity());
    runner()->pushMatrix(T::MATRIX_STACK_MODELVIEW);
    runner()->loadMatrix(T::MATRIX_STACK_MODELVIEW, Mat4::createTranslation(5, 0));
    runner()->multiplyMatrix(T::MATRIX_STACK_MODELVIEW, Mat4::createScale(2, 2));
    // The multiplied matrix acts on the point first: (1, 1) is scaled to (2, 2) and then moved by
    // 5 to (7, 2). The other order would give (12, 2).
    EXPECT_EQ(runner()->getMatrix(T::MATRIX_STACK_MODELVIEW).transformPoint({1, 1}), Vec2(7, 2));
    EXPECT_TRUE(runner()->getMatrix(T::MATRIX_STACK_PROJECTION).isIdentity());
    runner()->popMatrix(T::MATRIX_STACK_MODELVIEW);
    EXPECT_TRUE(runner()->getMatrix(T::MATRIX_STACK_MODELVIEW).isIdentity());
    LogCapture capture;
    // The push above is already undone, so only the bottom entry is left. Popping that is refused
    // with a log message.
    runner()->popMatrix(T::MATRIX_STACK_MODELVIEW);
    EXPECT_TRUE(capture.contains("cannot be popped"));
}

TEST_F(RunnerTest, EndTakesTheSceneDownAfterTheFrame) {
    struct Watch : Scene {
        bool* exited;
        void onExit() override {
            *exited = true;
            Scene::onExit();
        }
    };
    bool exited = false;
    auto* w = new Watch();
    w->exited = &exited;
    w->init();
    runner()->replaceScene(w);
    // The runner keeps the scene alive from here on, so the reference from new can go.
    w->release();
    driver->step();
    runner()->end();
    // end only makes a request. The scene is still up until the next frame has run, so code that
    // calls it in the middle of a frame does not lose its scene at once.
    EXPECT_FALSE(exited);
    EXPECT_FALSE(runner()->isEnded());
    EXPECT_EQ(driver->step(3), 1);  // the frame that ends it, then nothing
    EXPECT_TRUE(exited);
    EXPECT_TRUE(runner()->isEnded());
    EXPECT_EQ(runner()->getRunningScene(), nullptr);
}

TEST_F(RunnerTest, PurgeHandlersRunInOrder) {
    std::vector<int> order;
    runner()->addPurgeHandler([&] { order.push_back(1); });
    runner()->addPurgeHandler([&] { order.push_back(2); });
    runner()->purgeCachedData();
    // The second handler does not replace the first, and both run inside the purge call, without a
    // step.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(RunnerTest, FramePoolIsDrainedEveryFrame) {
    long live = engine::testing::liveRefs();
    Node::create();
    Node::create();
    // Neither node has a parent or another owner, so only the pool keeps them until the step
    // drains it.
    EXPECT_EQ(engine::testing::liveRefs(), live + 2);
    driver->step();
    EXPECT_EQ(engine::testing::liveRefs(), live);
}

}  // namespace
