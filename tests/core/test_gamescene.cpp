// The level base with the play-time limit, the touchable sprite, the delayed replacement and the
// menu-scene factory.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DataStorage.h"
#include "GameScene.h"
#include "account/TovoAccountController.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "parents/GameplayTimer.h"
#include "support_core.h"

namespace {

// A level that counts its frames.
class CountingLevel : public vq::GameScene {
  public:
    // The level is handed to the autorelease pool, so the caller does not own it and has to add it
    // to a parent before the pool is drained.
    static CountingLevel* create() {
        auto* level = new CountingLevel();
        level->init();
        level->autorelease();
        return level;
    }
    // The base update has to run as well, since this class replaces it and the play-time limit is
    // tested through the same level.
    void update(float dt) override {
        ++updates;
        vq::GameScene::update(dt);
    }
    int updates = 0;
};

class Level : public coretest::CoreFixture {
  protected:
    // Runs a scene holding a new level and steps into it.
    CountingLevel* enterLevel() {
        // The step after runScene belongs to entering: the tests expect the timer and the level to
        // be in their on-screen state as soon as this returns.
        engine::Scene* scene = engine::Scene::create();
        CountingLevel* level = CountingLevel::create();
        scene->addChild(level);
        driver->runScene(scene);
        driver->step();
        return level;
    }
    // An empty scene takes the level's place, and the step carries the change out, so the level
    // has left the screen on return.
    void leaveLevel() {
        driver->runScene(engine::Scene::create());
        driver->step();
    }
    // Fetched anew on each call, because the fixture destroys the instance between tests.
    vq::GameplayTimer* timer() { return vq::GameplayTimer::getInstance(); }

    std::vector<std::string> calls;
};

// No test code sets a limit here, and the fixture starts with a fresh timer, so this covers the
// state before setTimer is called.
TEST_F(Level, LimitOffNeverOpensTheRunOutDialog) {
    CountingLevel* level = enterLevel();
    driver->step(10);
    EXPECT_GE(level->updates, 10);
    EXPECT_FALSE(timer()->isRunning());
    EXPECT_FALSE(timer()->isDialogOpened());
}

TEST_F(Level, ClockRunsOnlyWhileTheLevelIsOnScreen) {
    timer()->setTimer(true, 600000);
    enterLevel();
    EXPECT_TRUE(timer()->isRunning());
    // Overwrites the stored rest with -1, so that the value found after leaving must have been
    // written by the exit itself.
    vq::DataStorage::set("gameplayTimerCurrentVaule", -1, true);
    leaveLevel();
    EXPECT_FALSE(timer()->isRunning());
    // Leaving stored what is left of today.
    int left = vq::DataStorage::get("gameplayTimerCurrentVaule", true, -1);
    // A little time passes on screen, so the rest is not exactly 600000; the lower bound allows
    // for 10000 used up.
    EXPECT_GT(left, 590000);
    EXPECT_LE(left, 600000);
    EXPECT_FALSE(timer()->isDialogOpened());
}

TEST_F(Level, TimeOutLeadsToTheMainMenu) {
    vq::TovoAccountController::setGotoMenuCallback([this] { calls.push_back("menu"); });
    timer()->setTimer(true, 0);  // no time left today
    enterLevel();
    driver->step();
    EXPECT_TRUE(timer()->isDialogOpened());
    EXPECT_FALSE(timer()->isRunning());
    // Opening the dialog does not change the scene yet. The menu callback waits for leave, which
    // stands in for the player's answer.
    EXPECT_TRUE(calls.empty());
    timer()->leave();
    EXPECT_EQ((std::vector<std::string>{"menu"}), calls);
}

TEST_F(Level, UpdatedCallbackRunsBeforeTheWayToTheMenu) {
    vq::TovoAccountController::setGotoMenuCallback([this] { calls.push_back("menu"); });
    timer()->setTimer(true, 0);
    CountingLevel* level = enterLevel();
    // Set after entering, because entry replaces the time-out callback. The level's own callback
    // then runs while the way to the menu has not been taken yet.
    level->updateCallback([this] { calls.push_back("level"); });
    driver->step();
    timer()->leave();
    EXPECT_EQ((std::vector<std::string>{"level", "menu"}), calls);
}

// The fixture has cleared the menu callback. Calling an empty std::function would throw, so the
// missing one must be passed over without losing the level's own.
TEST_F(Level, UpdatedCallbackWithoutMenuCallbackStillRuns) {
    timer()->setTimer(true, 0);
    CountingLevel* level = enterLevel();
    level->updateCallback([this] { calls.push_back("level"); });
    driver->step();
    timer()->leave();
    EXPECT_EQ((std::vector<std::string>{"level"}), calls);
}

TEST_F(Level, EntryResetsTheTimeOutCallback) {
    vq::TovoAccountController::setGotoMenuCallback([this] { calls.push_back("menu"); });
    CountingLevel* level = enterLevel();
    level->updateCallback([this] { calls.push_back("level"); });
    // Leaves and enters by hand, without a scene change. The callback set before is gone
    // afterwards, so a level that wants its own must set it again after each entry.
    level->onExit();
    level->onEnter();
    ASSERT_TRUE(static_cast<bool>(level->getTimeoutCallback()));
    level->getTimeoutCallback()();
    EXPECT_EQ((std::vector<std::string>{"menu"}), calls);
}

TEST_F(Level, PauseStopsOnlyTheFrameUpdate) {
    CountingLevel* level = enterLevel();
    bool actionDone = false;
    level->runAction(engine::Sequence::create(engine::DelayTime::create(0.1f),
                                              engine::CallFunc::create([&] { actionDone = true; })));
    level->pause();
    const int before = level->updates;
    // The driver steps 60 frames a second, so the delay of 0.1 s takes about 6 frames and has
    // ended well within these 12. Actions therefore go on while the level is paused.
    driver->step(12);
    EXPECT_EQ(before, level->updates);
    EXPECT_TRUE(actionDone);
    level->resume();
    driver->step(3);
    // Exactly three more updates: the frames missed during the pause are not made up.
    EXPECT_EQ(before + 3, level->updates);
}

// ---- touchable sprite ---------------------------------------------------------------------------

class TouchableSprite : public coretest::CoreFixture {
  protected:
    vq::TouchableSpriteWithCallbacks* addSprite() {
        auto* sprite = vq::TouchableSpriteWithCallbacks::create();
        // With its centre at (100, 100) this size covers x from 80 to 120 and y from 90 to 110,
        // the area the touches in these tests are chosen against.
        sprite->setContentSize(engine::Size(40, 20));
        sprite->setPosition(engine::Vec2(100, 100));
        sprite->setBeganCallback([this](engine::Node*) { calls.push_back("began"); });
        sprite->setEndedCallback([this](engine::Node*) { calls.push_back("ended"); });
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(sprite);
        driver->runScene(scene);
        driver->step();
        return sprite;
    }
    std::vector<std::string> calls;
};

// The rectangle is the position minus half the content size: 100 - 20 = 80 and 100 - 10 = 90. With
// anchor 1 and scale 2 the drawn picture would span x from 20 to 100, yet the touch area stays the
// same.
TEST_F(TouchableSprite, RectIgnoresAnchorAndScale) {
    auto* sprite = vq::TouchableSpriteWithCallbacks::create();
    sprite->setContentSize(engine::Size(40, 20));
    sprite->setPosition(engine::Vec2(100, 100));
    for (float anchor : {0.0f, 0.5f, 1.0f}) {
        sprite->setAnchorPoint(engine::Vec2(anchor, anchor));
        sprite->setScale(anchor + 1);
        engine::Rect r = sprite->rect();
        EXPECT_FLOAT_EQ(80, r.origin.x);
        EXPECT_FLOAT_EQ(90, r.origin.y);
        EXPECT_FLOAT_EQ(40, r.size.width);
        EXPECT_FLOAT_EQ(20, r.size.height);
    }
}

// The finger lands 10 units right of the edge and lifts inside. The claim is decided when the
// touch begins, so neither callback runs.
TEST_F(TouchableSprite, TouchOutsideIsNotClaimed) {
    auto* sprite = addSprite();
    driver->touchDown(0, engine::Vec2(130, 100));
    driver->touchUp(0, engine::Vec2(100, 100));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(sprite->getTouchListener()->getClaimedTouches().empty());
}

// Once claimed, a touch stays with the sprite: the ended callback runs even though the finger
// lifts far outside the rectangle.
TEST_F(TouchableSprite, TouchBeganInsideEndsAnywhere) {
    addSprite();
    driver->touchDown(0, engine::Vec2(85, 95));
    driver->touchMove(0, engine::Vec2(400, 400));
    driver->touchUp(0, engine::Vec2(400, 400));
    EXPECT_EQ((std::vector<std::string>{"began", "ended"}), calls);
}

TEST_F(TouchableSprite, ListenerOnlyWhileOnScreenAndPriorityChange) {
    auto* sprite = addSprite();
    ASSERT_NE(nullptr, sprite->getTouchListener());
    sprite->setTouchPriority(-5, true);
    // The listener is asked for again after the change, since the sprite may have registered
    // another one.
    ASSERT_NE(nullptr, sprite->getTouchListener());
    EXPECT_EQ(-5, sprite->getTouchListener()->getFixedPriority());
    EXPECT_TRUE(sprite->getTouchListener()->isSwallowTouches());
    driver->tap(0, engine::Vec2(100, 100));
    EXPECT_EQ((std::vector<std::string>{"began", "ended"}), calls);

    // Keeps the sprite alive after its parent lets go of it; the release at the end balances this.
    sprite->retain();
    sprite->removeFromParent();
    EXPECT_EQ(nullptr, sprite->getTouchListener());
    engine::LogCapture log;
    // Without a listener there is nothing to change, so the call just leaves a message in the log.
    sprite->setTouchPriority(3, false);
    EXPECT_TRUE(log.contains("not on screen"));
    sprite->release();
}

TEST_F(TouchableSprite, MissingPictureGivesNull) {
    EXPECT_EQ(nullptr, vq::TouchableSpriteWithCallbacks::create("images/none.png", nullptr, nullptr));
    EXPECT_EQ(nullptr, vq::TouchableSpriteWithCallbacks::createWithSpriteFrameName("none.png"));
}

// ---- delayed replacement and the menu factory ---------------------------------------------------

TEST_F(Level, TransitionReplacesAfterItsDuration) {
    engine::Scene* first = engine::Scene::create();
    driver->runScene(first);
    driver->step();
    engine::Scene* next = engine::Scene::create();
    auto* transition = vq::TransitionReplaceScene::create(0.5f, next);
    ASSERT_NE(nullptr, transition);
    driver->runScene(transition);
    driver->step();
    EXPECT_EQ(333, transition->getTag());
    EXPECT_FALSE(next->isVisible());
    // 0.5 s is 30 frames, so 40 steps leave a margin. The next scene stays hidden while the
    // transition waits and is made visible when it takes over.
    driver->step(40);
    EXPECT_EQ(next, driver->runningScene());
    EXPECT_TRUE(next->isVisible());
    EXPECT_EQ(nullptr, vq::TransitionReplaceScene::create(0.5f, nullptr));
}

TEST(MenuSceneFactory, CallsTheStoredFactory) {
    IMenuScene::setFactory(nullptr);
    // An unset factory ends in an exception, so a factory must be stored before the first call.
    EXPECT_THROW(IMenuScene::scene(), std::bad_function_call);
    engine::Scene* made = nullptr;
    IMenuScene::setFactory([&made]() -> engine::Scene* {
        // An arbitrary address serves as a marker; it is compared but never dereferenced, so no
        // engine is needed.
        made = reinterpret_cast<engine::Scene*>(0x10);
        return made;
    });
    EXPECT_EQ(made = IMenuScene::scene(), made);
    EXPECT_EQ(reinterpret_cast<engine::Scene*>(0x10), IMenuScene::scene());
    // The stored factory refers to a local variable of this test and must not remain after it
    // returns.
    IMenuScene::setFactory(nullptr);
}

}  // namespace
