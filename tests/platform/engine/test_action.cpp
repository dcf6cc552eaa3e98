// Actions and the action manager: timing rules, values at sample times, composites crossing
// several children, re-running an instance, stops from inside callbacks, additive moves.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/ActionManager.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"

using namespace engine;

namespace {

// A node that can flip and has a percentage, standing in for sprites and progress timers.
struct FakeSprite : Node, Flippable, ProgressTarget {
    static FakeSprite* create() {
        auto* s = new FakeSprite();
        s->autorelease();
        return s;
    }
    void setFlippedX(bool f) override { flippedX = f; }
    void setFlippedY(bool f) override { flippedY = f; }
    bool isFlippedX() const override { return flippedX; }
    bool isFlippedY() const override { return flippedY; }
    void setPercentage(float p) override { percentage = p; }
    float getPercentage() const override { return percentage; }
    bool flippedX = false, flippedY = false;
    float percentage = 0;
};

// A user interval action: records every t it gets.
struct Probe : ActionInterval {
    // The samples go to the caller's vector through a raw pointer, so the vector must outlive
    // every step of the action.
    static Probe* create(float d, std::vector<float>* out) {
        auto* p = new Probe();
        p->initWithDuration(d);
        p->out = out;
        p->autorelease();
        return p;
    }
    void update(float t) override { out->push_back(t); }
    Probe* clone() const override { return create(_duration, out); }
    // Copies and reversed copies write to the same vector as the source, and the reverse does not
    // mirror t.
    Probe* reverse() const override { return create(_duration, out); }
    std::vector<float>* out = nullptr;
};

// Runs actions on a manager of its own, with no scene or main loop. A test adds actions through
// run, moves time with step and then reads the node. The node is not part of a running scene, so
// actions are added straight to the manager as unpaused instead of through runAction.
class ActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The runner is a plain member made the global instance here, before the node is created,
        // so code that asks for the instance gets this one.
        SceneRunner::setInstance(&runner);
        manager = RefPtr<ActionManager>::adopt(new ActionManager());
        node = FakeSprite::create();
    }
    void TearDown() override {
        // Order matters: the actions leave first, then the fixture's hold on the node, and the
        // pool is drained while the runner is still the installed instance. Objects that die here
        // can therefore still reach it.
        manager->removeAllActions();
        node.reset();
        pool.pool().drain();
        SceneRunner::setInstance(nullptr);
    }
    Action* run(Action* a, Node* target = nullptr) {
        // The last argument says the target does not start paused. It does not wake a target that
        // is already paused, as the pause test below shows.
        manager->addAction(a, target ? target : node.get(), false);
        return a;
    }
    void step(float dt, int times = 1) {
        // Each round is a separate pass: step(0.25f, 4) gives four updates of a quarter second,
        // which is not the same test as step(1).
        for (int i = 0; i < times; ++i) manager->update(dt);
    }

    // Members are destroyed in reverse order, so being declared first keeps the pool alive until
    // the runner, manager and node are gone.
    AutoreleasePoolScope pool;
    SceneRunner runner;
    RefPtr<ActionManager> manager;
    RefPtr<FakeSprite> node;
};

// At 60 units a second the first pass already moves the node by 1, so no frame is lost to
// starting. After 59 passes the action still runs, and pass 60 must land on exactly 60, hence the
// exact comparison.
TEST_F(ActionTest, FirstStepCountsItsDtAndTheLastLandsExactly) {
    run(MoveBy::create(1.0f, Vec2(60, 0)));
    step(1.0f / 60);
    EXPECT_NEAR(node->getPositionX(), 1.0f, 1e-4);
    step(1.0f / 60, 58);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node.get()), 1u);
    step(1.0f / 60);  // frame 60 of a 1 s action ends it despite float drift
    EXPECT_EQ(node->getPositionX(), 60.0f);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node.get()), 0u);
}

TEST_F(ActionTest, DurationZeroFinishesOnTheFirstStep) {
    std::vector<float> ts;
    Action* probe = run(Probe::create(0, &ts));
    // The extra reference keeps the probe readable after the manager has dropped the finished
    // action; it is given back at the end of the test.
    probe->retain();
    run(MoveTo::create(0, Vec2(7, 8)));
    // Even a step of 0 seconds finishes both actions. The probe must see a single t of 1, not the
    // result of dividing 0 by 0.
    step(0.0f);
    EXPECT_EQ(ts, (std::vector<float>{1.0f}));
    EXPECT_EQ(node->getPosition(), Vec2(7, 8));
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(probe->isDone());
    EXPECT_EQ(probe->getTarget(), nullptr);  // stopped
    probe->release();
}

// One row of the value table: prepare the node, run an action for some time, read one number. The
// action is made by a function because the table is built before any fixture exists, so it has to
// be created inside the running test.
struct ValueCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    std::function<Action*()> make;
    std::function<void(FakeSprite*)> prepare;
    float at;  // seconds run
    std::function<float(FakeSprite*)> read;
    // Colour and opacity values are rounded to whole numbers: fading 255 out halfway gives 127.5,
    // expected as 128, and a quarter of a fade in gives 63.75, expected as 64.
    float expected;
};

class ActionValues : public ActionTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ActionValues, AtSampleTime) {
    const ValueCase& c = GetParam();
    // Must come before the action's first step, because relative and "to" actions take their start
    // value from the node. A null function leaves the node at its defaults.
    if (c.prepare) c.prepare(node.get());
    run(c.make());
    // The whole time is given in one step, so rows longer than one run also check that leftover
    // time is carried on: three and a half runs of 10 units in 1.75 s give 35.
    step(c.at);
    EXPECT_NEAR(c.read(node.get()), c.expected, 1e-3);
}

auto posX = [](FakeSprite* n) { return n->getPositionX(); };
auto posY = [](FakeSprite* n) { return n->getPositionY(); };
auto scaleX = [](FakeSprite* n) { return n->getScaleX(); };
auto scaleY = [](FakeSprite* n) { return n->getScaleY(); };
auto rotation = [](FakeSprite* n) { return n->getRotation(); };
auto opacity = [](FakeSprite* n) { return static_cast<float>(n->getOpacity()); };
auto red = [](FakeSprite* n) { return static_cast<float>(n->getColor().r); };
auto green = [](FakeSprite* n) { return static_cast<float>(n->getColor().g); };
auto percent = [](FakeSprite* n) { return n->getPercentage(); };
// Copies x and y into the returned function, which is called long after this one has returned.
auto at = [](float x, float y) { return [=](FakeSprite* n) { n->setPosition(x, y); }; };

INSTANTIATE_TEST_SUITE_P(
    Action, ActionValues,
    ::testing::Values(
        ValueCase{"MoveByQuarter", [] { return MoveBy::create(2, Vec2(100, -40)); }, at(10, 10), 0.5f, posY,
                  0},
        ValueCase{"MoveToHalf", [] { return MoveTo::create(1, Vec2(100, 0)); }, at(20, 0), 0.5f, posX, 60},
        ValueCase{"MoveToEnd", [] { return MoveTo::create(1, Vec2(100, 0)); }, at(20, 0), 1.5f, posX, 100},
        ValueCase{"BezierByHalf",
                  [] {
                      // The points are first control, second control, end, relative to the start.
                      // Halfway, y is 0.375 * 100 + 0.375 * 100 + 0.125 * 0 = 75.
                      return BezierBy::create(1, BezierConfig{Vec2(0, 100), Vec2(100, 100), Vec2(100, 0)});
                  },
                  at(10, 0), 0.5f, posY, 75},
        ValueCase{"BezierByHalfX",
                  [] {
                      // Same curve along x: 0.375 * 0 + 0.375 * 100 + 0.125 * 100 = 50, plus the
                      // start at 10.
                      return BezierBy::create(1, BezierConfig{Vec2(0, 100), Vec2(100, 100), Vec2(100, 0)});
                  },
                  at(10, 0), 0.5f, posX, 60},
        ValueCase{"BezierToEnd",
                  [] {
                      // Here the end point is absolute: x finishes at 300, not at 310.
                      return BezierTo::create(1, BezierConfig{Vec2(0, 100), Vec2(100, 100), Vec2(300, 5)});
                  },
                  at(10, 0), 1.0f, posX, 300},
        ValueCase{"ScaleToHalf", [] { return ScaleTo::create(1, 3); }, nullptr, 0.5f, scaleX, 2},
        ValueCase{"ScaleToKeepsMirroredAxis", [] { return ScaleTo::create(1, -2, 2); },
                  [](FakeSprite* n) { n->setScale(-1, 1); }, 0.5f, scaleX, -1.5f},
        ValueCase{"ScaleByMultipliesStart", [] { return ScaleBy::create(1, 2, 3); },
                  [](FakeSprite* n) { n->setScale(2, 2); }, 1.0f, scaleY, 6},
        ValueCase{"RotateByHalf", [] { return RotateBy::create(1, 90); }, nullptr, 0.5f, rotation, 45},
        ValueCase{"RotateToShortWayDown", [] { return RotateTo::create(1, 10); },
                  [](FakeSprite* n) { n->setRotation(350); }, 0.5f, rotation, 0},
        ValueCase{"RotateToShortWayUp", [] { return RotateTo::create(1, 350); },
                  [](FakeSprite* n) { n->setRotation(10); }, 0.5f, rotation, 360},
        ValueCase{"RotateToEndsOnTarget", [] { return RotateTo::create(1, 350); },
                  [](FakeSprite* n) { n->setRotation(10); }, 1.0f, rotation, 350},
        ValueCase{"RotateToFromManyTurns", [] { return RotateTo::create(1, 10); },
                  [](FakeSprite* n) { n->setRotation(720); }, 0.5f, rotation, 5},
        ValueCase{"RotateToHalfTurnIsClockwise", [] { return RotateTo::create(1, -180); }, nullptr, 0.5f,
                  rotation, -270},
        ValueCase{"FadeOutHalf", [] { return FadeOut::create(1); }, nullptr, 0.5f, opacity, 128},
        ValueCase{"FadeInFromZero", [] { return FadeIn::create(1); }, [](FakeSprite* n) { n->setOpacity(0); },
                  0.25f, opacity, 64},
        ValueCase{"FadeToFromCurrent", [] { return FadeTo::create(1, 100); },
                  [](FakeSprite* n) { n->setOpacity(200); }, 0.5f, opacity, 150},
        ValueCase{"TintToHalf", [] { return TintTo::create(1, 0, 100, 255); }, nullptr, 0.5f, red, 128},
        ValueCase{"TintByClamps", [] { return TintBy::create(1, -300, 0, 0); }, nullptr, 1.0f, red, 0},
        ValueCase{"TintByHalf", [] { return TintBy::create(1, 0, -100, 0); }, nullptr, 0.5f, green, 205},
        ValueCase{"ProgressFromToHalf", [] { return ProgressFromTo::create(1, 20, 80); }, nullptr, 0.5f,
                  percent, 50},
        ValueCase{"ProgressToFromCurrent", [] { return ProgressTo::create(2, 100); },
                  [](FakeSprite* n) { n->setPercentage(50); }, 1.0f, percent, 75},
        ValueCase{"SpawnLongest",
                  [] { return Spawn::create(MoveBy::create(1, Vec2(100, 0)), ScaleTo::create(0.5f, 2)); },
                  nullptr, 0.25f, posX, 25},
        ValueCase{"SpawnShorterHalfway",
                  [] { return Spawn::create(MoveBy::create(1, Vec2(100, 0)), ScaleTo::create(0.5f, 2)); },
                  nullptr, 0.25f, scaleX, 1.5f},
        ValueCase{"SpawnShorterEndsAtOne",
                  [] { return Spawn::create(MoveBy::create(1, Vec2(100, 0)), ScaleTo::create(0.5f, 2)); },
                  nullptr, 0.75f, scaleX, 2},
        ValueCase{"RepeatCarriesLeftover",
                  [] { return Repeat::create(MoveBy::create(0.5f, Vec2(10, 0)), 3); }, nullptr, 0.75f, posX,
                  15},
        ValueCase{"RepeatEnds", [] { return Repeat::create(MoveBy::create(0.5f, Vec2(10, 0)), 3); }, nullptr,
                  5.0f, posX, 30},
        ValueCase{"RepeatForeverCarriesLeftover",
                  [] { return RepeatForever::create(MoveBy::create(1, Vec2(10, 0))); }, nullptr, 1.25f, posX,
                  12.5f},
        ValueCase{"RepeatForeverSeveralRunsInOneStep",
                  [] { return RepeatForever::create(MoveBy::create(0.5f, Vec2(10, 0))); }, nullptr, 1.75f,
                  posX, 35},
        ValueCase{
            "SequenceSecondChild",
            [] { return Sequence::create(MoveBy::create(1, Vec2(10, 0)), MoveBy::create(1, Vec2(0, 10))); },
            nullptr, 1.5f, posY, 5},
        ValueCase{"EasedMove", [] { return EaseIn::create(MoveBy::create(1, Vec2(100, 0)), 2); }, nullptr,
                  0.5f, posX, 25}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// Instant actions need no time, so a step of 0 seconds is enough to apply them.
TEST_F(ActionTest, InstantActionsApplyTheirChange) {
    node->setVisible(true);
    run(Hide::create());
    step(0);
    EXPECT_FALSE(node->isVisible());
    run(Show::create());
    step(0);
    EXPECT_TRUE(node->isVisible());
    run(ToggleVisibility::create());
    step(0);
    EXPECT_FALSE(node->isVisible());
    run(Place::create(Vec2(3, 4)));
    run(FlipX::create(true));
    run(FlipY::create(true));
    step(0);
    EXPECT_EQ(node->getPosition(), Vec2(3, 4));
    EXPECT_TRUE(node->flippedX);
    EXPECT_TRUE(node->flippedY);
    int calls = 0;
    Node* seen = nullptr;
    run(CallFunc::create([&] { ++calls; }));
    run(CallFuncN::create([&](Node* n) { seen = n; }));
    step(0);
    // A second pass shows that a finished callback has left the manager: the count stays at 1.
    step(0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, node.get());
}

TEST_F(ActionTest, FlipAndProgressLeaveOtherNodesAloneWithALogLine) {
    RefPtr<Node> plain(Node::create());
    LogCapture capture;
    // A plain Node is neither Flippable nor a ProgressTarget. The actions must report that and
    // still run to their end, so that nothing is left in the manager.
    run(FlipX::create(true), plain.get());
    run(ProgressTo::create(1, 50), plain.get());
    step(1);
    EXPECT_TRUE(capture.contains("FlipX"));
    EXPECT_TRUE(capture.contains("ProgressTo"));
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, MovesAreAdditive) {
    // Each move adds its own share per step instead of writing start plus delta. Halfway the node
    // is at (50, 25), with x from the first move and y from the second.
    run(MoveBy::create(1, Vec2(100, 0)));
    run(MoveTo::create(1, Vec2(0, 50)));  // delta (0, 50) taken at start
    step(0.5f);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-4);
    EXPECT_NEAR(node->getPositionY(), 25, 1e-4);
    node->setPosition(node->getPosition() + Vec2(1000, 0));  // set by code during the move: kept
    step(0.5f);
    // 50 from the first half, 1000 set by the test and 50 from the second half.
    EXPECT_NEAR(node->getPositionX(), 1100, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 50, 1e-4);
}

// Both turns add up to 120. If each wrote its own start plus delta, the later one would overwrite
// the other and leave 30.
TEST_F(ActionTest, RotateByIsAdditive) {
    run(RotateBy::create(1, 90));
    run(RotateBy::create(1, 30));
    step(1);
    EXPECT_NEAR(node->getRotation(), 120, 1e-4);
}

TEST_F(ActionTest, SequenceCrossingSeveralChildrenFiresEachInstantOnce) {
    std::vector<std::string> log;
    auto mark = [&](const char* s) { return CallFunc::create([&log, s] { log.push_back(s); }); };
    std::vector<float> probeTs;
    // The boundaries lie at 0 (a), 0.1 (b), 0.2 (probe ends), 0.3 (move ends, c) and 1.3 (d).
    run(Sequence::create(mark("a"), DelayTime::create(0.1f), mark("b"), Probe::create(0.1f, &probeTs),
                         MoveBy::create(0.1f, Vec2(10, 0)), mark("c"), DelayTime::create(1.0f), mark("d")));
    // A single step to 0.5 s jumps over everything up to "c" and stops inside the long delay.
    step(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(probeTs, (std::vector<float>{1.0f}));  // crossed: update(1) once
    EXPECT_EQ(node->getPositionX(), 10.0f);
    // The total is 1.0 s, still short of 1.3, so nothing new fires and the crossed callbacks are
    // not repeated.
    step(0.5f);
    EXPECT_EQ(log.size(), 3u);
    step(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SequenceOfInstantsRunsAllOnTheFirstStep) {
    int calls = 0;
    auto count = [&] { return CallFunc::create([&] { ++calls; }); };
    // A closing nullptr is accepted as the end of the list; between children it is refused, as the
    // bad-argument test shows.
    run(Sequence::create(count(), count(), count(), nullptr));
    step(0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SequenceGivesChildrenExactBoundaries) {
    std::vector<float> first, second;
    run(Sequence::create(Probe::create(0.5f, &first), Probe::create(0.5f, &second)));
    // The second pass ends exactly at 0.5 s: the first child gets its 1 and the second its opening
    // 0 in the same pass. Quarters and halves are exact in float, so the vectors can be compared
    // for equality.
    step(0.25f, 4);
    EXPECT_EQ(first, (std::vector<float>{0.5f, 1.0f}));
    // The second child starts exactly at the boundary, with update(0).
    EXPECT_EQ(second, (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

TEST_F(ActionTest, RepeatedInstanceRunsTwiceTheSameWay) {
    int calls = 0;
    // Held by the test because the same instance is run again after the manager has let go of it.
    // A run lasts 0.5 + 2 * 0.1 = 0.7 s, which three steps of 0.25 s cover, and moves the node by
    // 10 + 2 * 1 = 12.
    RefPtr<Action> seq(Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create([&] { ++calls; }),
                                        Repeat::create(MoveBy::create(0.1f, Vec2(1, 0)), 2)));
    for (int run_ = 1; run_ <= 2; ++run_) {
        run(seq.get());
        step(0.25f, 3);
        EXPECT_EQ(calls, run_);
        EXPECT_NEAR(node->getPositionX(), 12.0f * static_cast<float>(run_), 1e-4);
        EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
        EXPECT_TRUE(seq->isDone());
    }
}

TEST_F(ActionTest, RunningAStillRunningInstanceStopsThatRunFirst) {
    RefPtr<Node> other(FakeSprite::create());
    RefPtr<Action> move(MoveBy::create(1, Vec2(10, 0)));
    run(move.get());
    step(0.5f);
    LogCapture capture;
    // An action instance has one target at a time, so adding it to another node ends the first run
    // where it stands, at x = 5. It then starts afresh on the other node and covers the full 10.
    run(move.get(), other.get());
    EXPECT_TRUE(capture.contains("still running"));
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node.get()), 0u);
    EXPECT_EQ(move->getTarget(), other.get());
    step(1);
    EXPECT_NEAR(node->getPositionX(), 5, 1e-4);
    EXPECT_NEAR(other->getPositionX(), 10, 1e-4);
}

TEST_F(ActionTest, StopFromInsideASequenceCallbackEndsItThere) {
    bool after = false;
    node->setPosition(0, 0);
    // The callback removes its own sequence while that sequence is being stepped. The one big step
    // that follows would otherwise cross the move and the last callback, so the sequence has to
    // notice the stop between children.
    run(Sequence::create(CallFunc::create([&] {
                             manager->removeAllActionsFromTarget(node.get());
                             EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node.get()), 0u);
                         }),
                         MoveBy::create(0.1f, Vec2(100, 0)), CallFunc::create([&] { after = true; })));
    run(MoveBy::create(1, Vec2(0, 10)));
    step(1);
    EXPECT_FALSE(after);
    EXPECT_EQ(node->getPositionX(), 0);
    EXPECT_EQ(node->getPositionY(), 0);  // stopped at once: never stepped
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, StopOfTheStepOwnActionByTagIsDeferred) {
    bool after = false;
    // Both callbacks are instant and would run in the same pass. The stop by tag comes from within
    // the first, so the sequence must end before it reaches the second.
    Action* seq = Sequence::create(CallFunc::create([&] { manager->removeActionByTag(7, node.get()); }),
                                   CallFunc::create([&] { after = true; }));
    seq->setTag(7);
    run(seq);
    step(0);
    EXPECT_FALSE(after);
    EXPECT_EQ(manager->getActionByTag(7, node.get()), nullptr);
}

TEST_F(ActionTest, RemoveSelfInsideASequenceIsSafe) {
    // Counts its destructions, so the test can tell that the node died exactly once.
    struct Counted : Node {
        explicit Counted(int* d) : deaths(d) {}
        ~Counted() override { ++*deaths; }
        int* deaths;
    };
    int deaths = 0;
    bool after = false;
    RefPtr<Node> parent(Node::create());
    auto* child = new Counted(&deaths);
    // Must be set before runAction, so that the action goes to the manager this test steps.
    child->setActionManager(manager.get());
    parent->addChild(child);
    child->release();  // the parent holds the only reference
    // RemoveSelf takes away the parent's reference in the middle of the step, so the node must be
    // kept alive by something else until the pass is done with it. The callback after it must not
    // run, because leaving the parent stops the node's actions.
    child->runAction(Sequence::create(RemoveSelf::create(), CallFunc::create([&] { after = true; })));
    manager->resumeTarget(child);  // not running: the action started paused
    step(0.1f);
    EXPECT_FALSE(after);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(deaths, 1);  // released after the step
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

// The callback adds the move while the manager is walking its actions. The move gets none of that
// pass's 0.5 s, so x is still 0, and the next pass brings it to 5.
TEST_F(ActionTest, ActionAddedDuringAPassStepsInTheNextPass) {
    run(CallFunc::create([&] { run(MoveBy::create(1, Vec2(10, 0))); }));
    step(0.5f);
    EXPECT_EQ(node->getPositionX(), 0);
    step(0.5f);
    EXPECT_NEAR(node->getPositionX(), 5, 1e-4);
}

TEST_F(ActionTest, PausedTargetDoesNotStepAndNewActionsJoinItsState) {
    run(MoveBy::create(1, Vec2(10, 0)));
    manager->pauseTarget(node.get());
    // Added as unpaused, yet it joins the paused state its target already has. After the resume
    // both moves start from their beginning and reach 5 together.
    manager->addAction(MoveBy::create(1, Vec2(0, 10)), node.get(), false);
    step(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
    manager->resumeTarget(node.get());
    step(0.5f);
    EXPECT_NEAR(node->getPositionX(), 5, 1e-4);
    EXPECT_NEAR(node->getPositionY(), 5, 1e-4);
}

TEST_F(ActionTest, NodeNotRunningStartsItsActionsPaused) {
    RefPtr<Node> n(Node::create());
    n->setActionManager(manager.get());
    // The node has never entered a running scene, so runAction registers the action as paused; it
    // is counted as running all the same.
    n->runAction(MoveBy::create(1, Vec2(10, 0)));
    EXPECT_TRUE(manager->isTargetPaused(n.get()));
    EXPECT_EQ(n->getNumberOfRunningActions(), 1u);
    n->stopAllActions();
}

// Actions are grouped by target, not by the order in which they were added. The second node got
// its first action before the fixture's node did, so both of its callbacks come first.
TEST_F(ActionTest, TargetsStepInOrderOfFirstActionAndActionsInRunOrder) {
    std::vector<std::string> log;
    RefPtr<Node> b(FakeSprite::create());
    auto mark = [&](const char* s) { return CallFunc::create([&log, s] { log.push_back(s); }); };
    run(mark("b1"), b.get());
    run(mark("a1"));
    run(mark("b2"), b.get());
    run(mark("a2"));
    step(0);
    EXPECT_EQ(log, (std::vector<std::string>{"b1", "b2", "a1", "a2"}));
}

TEST_F(ActionTest, TagsFindAndStop) {
    Action* a = run(MoveBy::create(1, Vec2(1, 0)));
    a->setTag(3);
    Action* b = run(MoveBy::create(1, Vec2(1, 0)));
    b->setTag(3);
    EXPECT_EQ(manager->getActionByTag(3, node.get()), a);
    // Removes a single match, the one that was run first; the other action with the same tag stays
    // until removeAllActionsByTag.
    manager->removeActionByTag(3, node.get());
    EXPECT_EQ(manager->getActionByTag(3, node.get()), b);
    manager->removeAllActionsByTag(3, node.get());
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CloneAndReverse) {
    RefPtr<Action> r(MoveBy::create(1, Vec2(10, 5))->reverse());
    run(r.get());
    step(1);
    EXPECT_EQ(node->getPosition(), Vec2(-10, -5));

    node->setPosition(0, 0);
    // Reversing a sequence reverses each child and their order: scale by 1/2, then move by (-10,
    // 0).
    run(Sequence::create(MoveBy::create(1, Vec2(10, 0)), ScaleBy::create(1, 2))->reverse());
    step(1);  // reversed order: the scale comes back first
    EXPECT_NEAR(node->getScaleX(), 0.5f, 1e-5);
    EXPECT_EQ(node->getPositionX(), 0);
    step(1);
    EXPECT_NEAR(node->getPositionX(), -10, 1e-4);

    LogCapture capture;
    // MoveTo knows its end but no start to go back to, so it has no reverse and returns null.
    EXPECT_EQ(MoveTo::create(1, Vec2())->reverse(), nullptr);
    // One child without a reverse makes the whole sequence return null, not a shorter sequence.
    EXPECT_EQ(Sequence::create(MoveTo::create(1, Vec2()), DelayTime::create(1))->reverse(), nullptr);
    EXPECT_TRUE(capture.contains("no reverse"));

    // The easing overshoots on the way but ends at 1, so the cloned turn still finishes at 90
    // degrees.
    RefPtr<Action> c(EaseBackOut::create(RotateBy::create(1, 90))->clone());
    run(c.get());
    step(1);
    EXPECT_NEAR(node->getRotation(), 90, 1e-3);
}

TEST_F(ActionTest, BadArgumentsAreRefusedWithALogLine) {
    LogCapture capture;
    // A null between two valid children refuses the whole list instead of silently cutting it
    // short.
    EXPECT_EQ(Sequence::create(MoveBy::create(1, Vec2()), static_cast<FiniteTimeAction*>(nullptr),
                               MoveBy::create(1, Vec2())),
              nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(EaseIn::create(nullptr, 2), nullptr);
    EXPECT_EQ(CallFunc::create(nullptr), nullptr);
    manager->addAction(nullptr, node.get(), false);
    manager->addAction(DelayTime::create(1), nullptr, false);
    // One line for each of the five failed create calls and the two addAction calls above; further
    // lines are allowed.
    EXPECT_GE(capture.count("refused"), 7u);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);
    // A negative duration becomes 0.
    EXPECT_EQ(MoveBy::create(-1, Vec2())->getDuration(), 0);
    // An empty list is a sequence that does nothing.
    Action* empty = run(Sequence::create(std::vector<FiniteTimeAction*>{}));
    step(0);
    EXPECT_TRUE(empty->isDone());
}

TEST_F(ActionTest, RepeatForeverOfASequenceCarriesTimeAcrossRuns) {
    int calls = 0;
    run(RepeatForever::create(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { ++calls; }))));
    // 1.6 s holds three runs of 0.5 s with 0.1 s left over. The next 0.4 s completes the fourth
    // run only if that rest was carried along. The action never finishes, so it still counts as
    // running.
    step(1.6f);
    EXPECT_EQ(calls, 3);
    step(0.4f);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, RepeatOfAnInstantRunsItTimesTimes) {
    int calls = 0;
    // The child lasts 0 seconds, so elapsed time can't tell how many runs are due; the repeat has
    // to go by its count.
    run(Repeat::create(CallFunc::create([&] { ++calls; }), 4));
    step(0);
    EXPECT_EQ(calls, 4);
}

// A game-side instant action, as the toolkit's callback action derives one.
struct Counter : ActionInstant {
    static Counter* create(int* calls) {
        auto* c = new Counter();
        c->calls = calls;
        c->autorelease();
        return c;
    }
    void update(float t) override {
        // An instant action gets t = 1 exactly, also when a composite steps it.
        EXPECT_EQ(t, 1.0f);
        ++*calls;
    }
    // The copy counts into the same integer, which has to outlive both.
    Counter* clone() const override { return create(calls); }
    int* calls = nullptr;
};

TEST_F(ActionTest, UserInstantSubclassRunsOncePerRunInsideComposites) {
    int calls = 0;
    RefPtr<Action> seq(
        Sequence::create(Counter::create(&calls), DelayTime::create(0.1f), Counter::create(&calls)));
    run(seq.get());
    // 0.2 s in four steps passes the 0.1 s delay, and each counter fires once however many steps
    // there are.
    step(0.05f, 4);
    EXPECT_EQ(calls, 2);
    // The delay keeps the spawn running over several passes, in which the finished counter must
    // not fire again.
    run(Spawn::create(Counter::create(&calls), DelayTime::create(0.5f)));
    step(0.1f, 10);
    EXPECT_EQ(calls, 3);
    // The clone brings two counters of its own, both tied to the same total: 3 + 2 = 5.
    run(seq->clone());
    step(1);
    EXPECT_EQ(calls, 5);
}

TEST_F(ActionTest, RunsOnTheSchedulerItIsRegisteredOn) {
    RefPtr<Scheduler> scheduler(Scheduler::createWithActionManager());
    RefPtr<Node> n(FakeSprite::create());
    scheduler->getActionManager()->addAction(MoveBy::create(1, Vec2(10, 0)), n.get(), false);
    // Updating the scheduler steps the manager it was created with; the fixture's manager takes no
    // part.
    scheduler->update(0.5f);
    EXPECT_NEAR(n->getPositionX(), 5, 1e-4);
    // TearDown clears the fixture's manager but does not reach this one, so the unfinished move is
    // removed here.
    scheduler->getActionManager()->removeAllActions();
}

}  // namespace
