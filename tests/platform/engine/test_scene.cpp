/*
 * Drives scenes through a TestDriver one frame at a time and compares the resulting lifecycle
 * calls with an expected list. ProbeScene appends a line to the fixture's log from each hook, so a
 * single vector comparison checks both which hooks ran and their order across several scenes. A
 * request to run or replace a scene only makes it pending; the switch happens in a later step,
 * which is why tests look at the state before and after stepping. The fixture also compares the
 * live object count around every test, so a scene that is retained must be released by the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Camera.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/TransitionScene.h"
#include "testing/TestDriver.h"

using namespace engine;

namespace {

using Log = std::vector<std::string>;

// A scene that records its hooks, its updates and its destruction.
class ProbeScene : public Scene {
  public:
    // Returns an autoreleased scene: the caller owns no reference and must hand it to the runner
    // or retain it before the pool drains. Name and log are set before init so that anything
    // recorded from then on carries the right name.
    static ProbeScene* make(const std::string& name, Log* log) {
        auto* s = new ProbeScene();
        s->setName(name);
        s->log = log;
        s->init();
        s->autorelease();
        return s;
    }
    // The name is still readable here because it belongs to the Scene base, which is destroyed
    // after this body.
    ~ProbeScene() override {
        if (log) log->push_back(getName() + ":destroyed");
    }
    void onEnter() override {
        // Recorded before forwarding, here and in the other hooks, so a scene's own line comes
        // ahead of whatever the base call triggers.
        rec("enter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        rec("enterDone");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        rec("exitStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override {
        rec("exit");
        Scene::onExit();
    }
    void cleanup() override {
        rec("cleanup");
        Scene::cleanup();
    }
    // Runs only after scheduleUpdate, so tests that never schedule it see no update lines in their
    // logs.
    void update(float) override {
        ++updates;
        rec("update");
    }
    void rec(const char* what) {
        if (log) log->push_back(getName() + ":" + what);
    }
    Log* log = nullptr;
    int updates = 0;
};

class SceneTest : public ::testing::Test {
  protected:
    // The driver goes first because it still holds the running scene; counting before that would
    // report live scenes as leaks. The log is still alive here, so destructors can write to it.
    void TearDown() override {
        delete driver;
        driver = nullptr;
        EXPECT_EQ(engine::testing::liveRefs(), liveBefore) << "objects leaked";
    }
    // Must stay declared above driver: members initialise in declaration order, and the baseline
    // has to be taken before the driver creates its own objects.
    long liveBefore = engine::testing::liveRefs();
    engine::testing::TestDriver* driver = new engine::testing::TestDriver();
    Log log;
};

TEST_F(SceneTest, FirstRunEntersOnTheNextStep) {
    ProbeScene* a = ProbeScene::make("a", &log);
    driver->runScene(a);
    // runScene has only stored the scene as pending, so no hook has run yet.
    EXPECT_EQ(driver->runningScene(), nullptr);
    EXPECT_EQ(driver->runner()->getPendingScene(), a);
    EXPECT_TRUE(log.empty());
    driver->step();
    EXPECT_EQ(driver->runningScene(), a);
    EXPECT_EQ(log, (Log{"a:enter", "a:enterDone"}));
    EXPECT_TRUE(a->isRunning());
}

TEST_F(SceneTest, PlainReplaceHookOrder) {
    ProbeScene* a = ProbeScene::make("a", &log);
    driver->runScene(a);
    driver->step();
    a->scheduleUpdate();
    log.clear();

    ProbeScene* b = ProbeScene::make("b", &log);
    b->scheduleUpdate();  // not running yet: paused until it enters
    driver->runner()->replaceScene(b);
    EXPECT_EQ(driver->runningScene(), a);  // still the old one until the switch
    driver->step();
    // The updates of the frame run first (the old scene's), then the switch.
    EXPECT_EQ(log, (Log{"a:update", "a:exitStart", "a:exit", "a:cleanup", "a:destroyed", "b:enter",
                        "b:enterDone"}));
    EXPECT_EQ(driver->runningScene(), b);
    log.clear();
    // The switch came after the updates of the previous frame, so this is the first one in which b
    // is updated.
    driver->step();
    EXPECT_EQ(log, (Log{"b:update"}));
}

TEST_F(SceneTest, SeveralReplacesBeforeTheSwitchLastWins) {
    ProbeScene* a = ProbeScene::make("a", &log);
    driver->runScene(a);
    driver->step();
    log.clear();
    {
        // Hold nothing ourselves: the runner's pending reference is the only one after the pool.
        AutoreleasePoolScope pool;
        // Each new request drops the runner's reference to the previous pending scene, leaving b
        // and c to the pool alone. They die at the closing brace, while d survives on the runner's
        // reference.
        driver->runner()->replaceScene(ProbeScene::make("b", &log));
        driver->runner()->replaceScene(ProbeScene::make("c", &log));
        driver->runner()->replaceScene(ProbeScene::make("d", &log));
    }
    // b and c were released unentered.
    EXPECT_EQ(log, (Log{"b:destroyed", "c:destroyed"}));
    log.clear();
    driver->step();
    EXPECT_EQ(log, (Log{"a:exitStart", "a:exit", "a:cleanup", "a:destroyed", "d:enter", "d:enterDone"}));
}

TEST_F(SceneTest, ReplacingWithThePendingSceneAgainIsHarmless) {
    ProbeScene* a = ProbeScene::make("a", &log);
    driver->runScene(a);
    // Asking again for the scene that is already pending must neither release it nor make it enter
    // twice.
    driver->runScene(a);
    driver->step();
    EXPECT_EQ(log, (Log{"a:enter", "a:enterDone"}));
}

TEST_F(SceneTest, NullSceneIsRefused) {
    LogCapture capture;
    driver->runner()->runWithScene(nullptr);
    driver->runner()->replaceScene(nullptr);
    // Both entry points log their own refusal, hence two lines, and the pending slot stays empty
    // so the next step has nothing to switch to.
    EXPECT_EQ(capture.count("null scene"), 2u);
    EXPECT_EQ(driver->runner()->getPendingScene(), nullptr);
    driver->step();
    EXPECT_EQ(driver->runningScene(), nullptr);
}

TEST_F(SceneTest, ReplaceFromAnActionCallbackShowsInTheSameFrame) {
    ProbeScene* a = ProbeScene::make("a", &log);
    driver->runScene(a);
    driver->step();
    ProbeScene* b = ProbeScene::make("b", &log);
    // b is used only two frames later, inside the callback, so it needs a reference of its own
    // until then. The release at the end balances it; without that the leak check would fail.
    b->retain();
    // Two frames of delay, then the callback replaces the scene and stops its own node's actions.
    a->runAction(Sequence::create(DelayTime::create(2.0f / 60), CallFunc::create([a, b] {
                                      SceneRunner::getInstance()->replaceScene(b);
                                      a->stopAllActions();
                                  }),
                                  CallFunc::create([this] { log.push_back("never"); }), nullptr));
    log.clear();
    // The delay is 2/60 s, so the first step leaves a running. The second ends the delay, runs the
    // callback and performs the switch, because actions run before the switch within a frame.
    driver->step();
    EXPECT_EQ(driver->runningScene(), a);
    driver->step();
    EXPECT_EQ(driver->runningScene(), b);
    // No "never" line: stopping the actions from inside the callback also keeps the rest of the
    // running sequence from starting.
    EXPECT_EQ(log, (Log{"a:exitStart", "a:exit", "a:cleanup", "a:destroyed", "b:enter", "b:enterDone"}));
    b->release();
}

TEST_F(SceneTest, ReplaceFromATouchHandlerAfterOneMoreUpdate) {
    ProbeScene* a = ProbeScene::make("a", &log);
    driver->runScene(a);
    driver->step();
    a->scheduleUpdate();
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](Touch*, Event*) {
        log.push_back("touch");
        SceneRunner::getInstance()->replaceScene(ProbeScene::make("b", &log));
        return true;
    };
    driver->runner()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, a);
    // This step logs an update of a; clearing afterwards makes the touch the first recorded line.
    driver->step();
    log.clear();

    driver->touchDown(0, {100, 100});
    // The handler has already run inside touchDown, yet a stays the running scene and gets one
    // more update before the switch.
    EXPECT_EQ(driver->runningScene(), a);
    driver->step();
    EXPECT_EQ(log, (Log{"touch", "a:update", "a:exitStart", "a:exit", "a:cleanup", "a:destroyed", "b:enter",
                        "b:enterDone"}));
    driver->touchUp(0, {100, 100});  // the claimer is gone: harmless
}

TEST_F(SceneTest, SceneCanRunActionsAndSchedules) {
    ProbeScene* a = ProbeScene::make("a", &log);
    driver->runScene(a);
    driver->step();
    a->runAction(MoveBy::create(0.5f, Vec2(30, 0)));
    // 30 frames of 1/60 s cover the 0.5 s move; the tolerance absorbs the rounding of the summed
    // frame times.
    driver->step(30);
    EXPECT_NEAR(a->getPositionX(), 30, 1e-3);
}

TEST_F(SceneTest, CameraOffsetsScreenAgainstWorld) {
    ProbeScene* a = ProbeScene::make("a", &log);
    driver->runScene(a);
    driver->step();
    Camera* cam = a->getDefaultCamera();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(Camera::getDefaultCamera(), cam);
    // Default: at the visible centre, no offset.
    EXPECT_EQ(cam->getPosition(), Vec2(683, 384));
    EXPECT_TRUE(cam->isDefaultPosition());
    EXPECT_EQ(cam->worldToScreen({10, 20}), Vec2(10, 20));
    // The offset is the position minus the default centre: 783 - 683 = 100. Going to the screen
    // subtracts it (110 becomes 10), coming back adds it, and the view matrix must agree with
    // both.
    cam->setPosition(Vec2(783, 384));
    EXPECT_EQ(cam->getOffset(), Vec2(100, 0));
    EXPECT_EQ(cam->worldToScreen({110, 20}), Vec2(10, 20));
    EXPECT_EQ(cam->screenToWorld({10, 20}), Vec2(110, 20));
    EXPECT_EQ(cam->getViewMatrix().transformPoint({110, 20}), Vec2(10, 20));

    // Touches are converted back through the camera, so a hit test matches the picture.
    Vec2 seen;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch* t, Event*) {
        seen = t->getLocation();
        return false;
    };
    driver->runner()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, a);
    // The handler runs before touchDown returns, so seen can be checked without a step. Screen x
    // 10 plus the offset 100 gives world x 110.
    driver->touchDown(0, {10, 20});
    EXPECT_NEAR(seen.x, 110, 1e-3);
    EXPECT_NEAR(seen.y, 20, 1e-3);
    cam->resetToDefault();
    EXPECT_EQ(cam->getOffset(), Vec2(0, 0));
}

TEST_F(SceneTest, TransitionHandsOverToTheIncomingScene) {
    ProbeScene* a = ProbeScene::make("a", &log);
    driver->runScene(a);
    driver->step();
    ProbeScene* b = ProbeScene::make("b", &log);
    b->setPosition(50, 50);
    // The out scene is taken from the runner at creation, so a has to be running already.
    TransitionScene* t = TransitionScene::create(0.5f, b);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getInScene(), b);
    EXPECT_EQ(t->getOutScene(), a);
    log.clear();
    driver->runner()->replaceScene(t);
    driver->step();
    // While it lasts, the transition itself is the running scene and b is entered beneath it. The
    // out scene is cleaned up but not destroyed, since the transition still refers to it.
    EXPECT_EQ(driver->runningScene(), t);
    // The out scene leaves; the in scene enters but its transition has not finished.
    EXPECT_EQ(log, (Log{"a:exitStart", "a:exit", "a:cleanup", "b:enter"}));
    EXPECT_TRUE(b->isRunning());
    log.clear();
    // 0.5 s: finish fires, then the replacement happens in the following pass.
    driver->step(32);
    EXPECT_EQ(driver->runningScene(), b);
    EXPECT_EQ(b->getPosition(), Vec2(0, 0));
    // b gets neither an exit nor a second enter when it takes over, only the missing enterDone.
    // Its starting position of (50, 50) has been reset to the origin.
    EXPECT_EQ(log, (Log{"a:destroyed", "b:enterDone"}));
    EXPECT_TRUE(b->isRunning());
    EXPECT_TRUE(b->isTransitionFinished());
}

TEST_F(SceneTest, TransitionReplacedByAnotherSceneTakesItsInSceneDown) {
    ProbeScene* b = ProbeScene::make("b", &log);
    // Nothing is running yet, so this transition has no scene to leave. Its 5 s are far from over
    // when c replaces it, so b has to exit without ever having logged enterDone.
    TransitionScene* t = TransitionScene::create(5.0f, b);
    driver->runScene(t);
    driver->step();
    EXPECT_TRUE(b->isRunning());
    log.clear();
    driver->runner()->replaceScene(ProbeScene::make("c", &log));
    driver->step();
    EXPECT_EQ(log, (Log{"b:exitStart", "b:exit", "b:cleanup", "b:destroyed", "c:enter", "c:enterDone"}));
}

TEST_F(SceneTest, TransitionRefusesNull) {
    LogCapture capture;
    EXPECT_EQ(TransitionScene::create(1.0f, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("null incoming scene"));
}

}  // namespace
