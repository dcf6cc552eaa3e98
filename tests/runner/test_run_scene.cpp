// The run scene on the demo content, stepped by the fixed clock: the factory, the first touch,
// the speed model (caps, boosts, the reserve), the touch rules, the running step and pause and
// resume by reason.

#include <gtest/gtest.h>

#include <cmath>

#include "Shared.h"
#include "VisibleRect.h"
#include "band/TransitionLayer.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "runner/ProgressBar.h"
#include "runner/RunBug.h"
#include "runner/RunConductor.h"
#include "runner/RunScene1.h"
#include "runner/RunScene2.h"
#include "runner/RunScene3.h"
#include "runner/RunScene4.h"
#include "runner/Trigger.h"
#include "runner/TutorialButton.h"
#include "support_run.h"

using runtest::RunFixture;
using runtest::TestRun;

namespace {

// Drives the run layer through simulated touches and fixed frames, then checks speed, input,
// joins, sound and pauses by reading its state. Most cases enter a level through a fixture helper,
// press to start the run and step frames; the speed cases set the speed and call the step or
// trigger handler themselves. Both helpers below read the run's own objects, so the layer has to
// exist first, which is why the tests assert it is not null before using it. Order matters within
// a test: a hold, a vehicle or a pause reason persists into the checks that follow it.
class RunSceneTest : public RunFixture {
  protected:
    // The volume of the member's loop as last set.
    float loopVolume(RunScene* run, const std::string& name) {
        const auto& loops = run->getConductor()->getLoopTracks();
        auto it = loops.find(name);
        // -1 keeps a member without a loop apart from one whose loop is silent at 0, so a missing
        // loop cannot pass a check for silence.
        if (it == loops.end()) return -1;
        return sound.sounds[it->second].volume;
    }
    // The leader is the front of the chain, so the chain must not be empty here.
    ZIz::Point* leaderPoint(RunScene* run) { return run->getChain().front()->getPoint(); }
};

TEST_F(RunSceneTest, FactoryMakesEachLevelsClassAndNothingOutsideOneToTen) {
    // 0 and 11 are the nearest levels outside the accepted range, and -1 covers negative input.
    for (int level : {0, 11, -1}) EXPECT_EQ(nullptr, RunScene::scene(level, 1)) << level;
    const struct {
        int level;
        int part;
        // A lambda without captures converts to a plain function pointer, which lets each row
        // carry its own dynamic_cast.
        bool (*is)(RunScene*);
        float bpm;  // 0: the level's own settings decide
    } cases[] = {
        {1, 1, [](RunScene* r) { return dynamic_cast<RunScene1*>(r) != nullptr; }, 120},
        {2, 0, [](RunScene* r) { return dynamic_cast<RunScene2*>(r) != nullptr; }, 136},
        {3, 1, [](RunScene* r) { return dynamic_cast<RunScene3*>(r) != nullptr; }, 130},
        {4, 1, [](RunScene* r) { return dynamic_cast<RunScene4*>(r) != nullptr; }, 0},
        {10, 0, [](RunScene* r) { return dynamic_cast<RunScene4*>(r) != nullptr; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        engine::Scene* scene = RunScene::scene(c.level, c.part);
        ASSERT_NE(nullptr, scene);
        // The factory returns an enclosing scene, not the run itself; the run is found by name
        // among the scene's children.
        auto* run = dynamic_cast<RunScene*>(scene->getChildByName("runLayer"));
        ASSERT_NE(nullptr, run);
        EXPECT_TRUE(c.is(run));
        EXPECT_EQ(c.level, run->getLevel());
        EXPECT_EQ(c.part, run->getPart());
        if (c.bpm > 0) {
            EXPECT_FLOAT_EQ(c.bpm, run->getBpm());
        }
    }
}

TEST_F(RunSceneTest, TheFirstRunGateGoesToRunLevel1WithoutTheCover) {
    vq::Shared::langString = "zh";  // no download for this language
    engine::Scene* gate = engine::Scene::create();
    gate->addChild(UpdaterScene::create());
    show(gate);
    // The checks come before the step, so the last one sees the gate after 10 frames. With the
    // 11th and the two below, 13 frames pass in all, just over the 12 that make 0.2 s at 60 a
    // second.
    for (int frame = 0; frame < 11; ++frame) {
        EXPECT_EQ(gate, driver->runningScene());
        EXPECT_EQ(nullptr, bandtest::findNode<TransitionLayer>(gate)) << "no loading cover";
        frames(1);
    }
    frames(2);
    RunScene* run = runLayer();
    ASSERT_NE(nullptr, run) << "0.2 s after the white screen";
    EXPECT_NE(nullptr, dynamic_cast<RunScene1*>(run));
    EXPECT_EQ("run 1 part 1", runningKind());
}

TEST_F(RunSceneTest, EnteringPlacesTheLeaderAndTheWaitingMembers) {
    RunScene* run = start(1);
    ASSERT_NE(nullptr, run);
    ASSERT_EQ(1u, run->getChain().size());
    RunBug* leader = run->getChain().front();
    EXPECT_EQ("voice", leader->getCharName());
    EXPECT_TRUE(leader->getMainChar());
    EXPECT_EQ(150, leader->getLocalZOrder());
    EXPECT_FLOAT_EQ(100, leader->getPoint()->mass);
    // The leader is no target of its own: a line naming it cannot join it to itself.
    EXPECT_EQ(nullptr, run->getTarget("target_char_voice"));
    for (const char* name : {"drums", "keys"}) {
        auto* member = dynamic_cast<RunBug*>(run->getTarget(std::string("target_char_") + name));
        ASSERT_NE(nullptr, member) << name;
        EXPECT_FLOAT_EQ(-1000, member->getPoint()->x);
        EXPECT_FLOAT_EQ(1, member->getPoint()->mass);
        EXPECT_EQ(run->getCharsNode(), member->getParent());
    }
    // Drums and keys were both found above, so a count of two also rules out a target under some
    // further name.
    EXPECT_EQ(2u, run->getTargetCount());
    EXPECT_NE(nullptr, run->getInteractions()) << "level 1's placed layout";
    EXPECT_FALSE(run->getTutorialButton()->getReleasedLook()->getOpacity() > 0)
        << "no hold indicator in level 1";
    EXPECT_EQ("run 1 part 1", runningKind());
}

TEST_F(RunSceneTest, TheFirstTouchStartsTheRunOnce) {
    RunScene* run = startTest(4);
    ASSERT_NE(nullptr, run);
    EXPECT_FALSE(run->isRunning());
    // A result of 0 rather than -1 shows that the loop already exists before the touch and is
    // merely silent; starting the run raises its volume.
    EXPECT_FLOAT_EQ(0, loopVolume(run, "guitar"));
    press();
    EXPECT_TRUE(run->isRunning());
    EXPECT_TRUE(run->getConductor()->isRunning());
    // The leader's place on screen depends on the visible width. At a width of 1366 it is 550 -
    // (273.2 - 20) = 296.8, and a wider view puts the leader further left.
    EXPECT_FLOAT_EQ(550 - (VisibleRect::getVisibleRect().size.width / 5 - 20), run->getLeaderScreenX());
    EXPECT_FLOAT_EQ(1, loopVolume(run, "guitar")) << "the leader's loop joins";
    EXPECT_TRUE(run->isScheduled("updateRunning"));
    EXPECT_TRUE(run->isScheduled("updateTriggers"));
    lift();
    press();
    lift();
    // The start sound is the evidence: a second press that started the run again would leave two
    // ids here.
    EXPECT_EQ(1u, sound.idsWith("levelStart").size());
}

TEST_F(RunSceneTest, SpeedCapsByLevelAndVehicleAndNegativeDeltasAlwaysApply) {
    const struct {
        int level;
        bool vehicle;
        float speed, delta, expected;
    } cases[] = {
        {2, false, 1.8f, 0.75f, 2.55f},                                   // one addition may pass the cap
        {2, false, 2.0f, 0.75f, 2.0f},                                    // levels 1 to 3: cap 2
        {1, false, 1.99f, 0.05f, 2.04f}, {4, false, 4.9f, 0.75f, 5.65f},  // above level 3: cap 5
        {4, false, 5.0f, 0.1f, 5.0f},    {4, true, 3.0f, 0.1f, 3.0f},     // in a vehicle: cap 3
        {2, true, 2.5f, 0.1f, 2.6f},                                      // riding lifts level 2's cap to 3
        {1, false, 6.0f, -0.2f, 5.8f},  // negative deltas apply above the cap
        {4, true, 4.0f, -0.5f, 3.5f},
    };
    // One scene per level: its cases on foot first, then riding.
    for (int level : {1, 2, 4}) {
        TestRun* run = startTest(level);
        ASSERT_NE(nullptr, run);
        for (bool riding : {false, true}) {
            // Nothing takes the vehicle away again, so the pass on foot has to come before this
            // one.
            if (riding) run->boardVehicle("plane");
            ASSERT_EQ(riding, run->getVehicle() != nullptr);
            for (const auto& c : cases) {
                if (c.level != level || c.vehicle != riding) continue;
                SCOPED_TRACE(::testing::Message() << "level " << c.level << (c.vehicle ? " riding" : "")
                                                  << " at " << c.speed << " + " << c.delta);
                run->setSpeed(c.speed);
                // The cap is tested against the speed before the addition. From 1.8 the whole 0.75
                // goes in and gives 2.55, past the cap of 2, while from 2.0 the same delta is
                // dropped.
                const float added = run->changeRunSpeed(c.delta);
                EXPECT_NEAR(c.expected, run->getSpeed(), 1e-5f);
                // The return value is the change really made: 0.75 in the first row, 0 at the cap,
                // -0.2 for the slowdown from 6.
                EXPECT_NEAR(c.expected - c.speed, added, 1e-5f);
            }
        }
    }
}

TEST_F(RunSceneTest, TheReserveShedsAHundredthAtLeast0004NeverMoreThanIsLeft) {
    const struct {
        // The shed is the larger of 0.004 and a hundredth of the reserve, limited to the reserve
        // itself. For 0.3 a hundredth is 0.003, so 0.004 goes; for 0.002 the whole remainder goes.
        float reserve, shed;
    } cases[] = {{0.3f, 0.004f}, {1.0f, 0.01f}, {0.5f, 0.005f}, {0.002f, 0.002f}, {0, 0}};
    TestRun* run = startTest(4);
    ASSERT_NE(nullptr, run);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reserve);
        // The previous row's shed also came off the speed, so it is set afresh for each row.
        run->setSpeed(1.5f);
        run->setSpeedReserve(c.reserve);
        // A step of zero time still sheds, so the amount is counted per call and not per second.
        run->updateRunning(0);
        EXPECT_NEAR(c.reserve - c.shed, run->getSpeedReserve(), 1e-6f);
        EXPECT_GE(run->getSpeedReserve(), 0.0f);
        EXPECT_NEAR(1.5f - c.shed, run->getSpeed(), 1e-6f);
    }
}

TEST_F(RunSceneTest, ABoostAtTheCapNeitherSpeedsUpNorSlowsTheRun) {
    TestRun* run = startTest(2);
    ASSERT_NE(nullptr, run);
    run->setSpeed(1.8f);
    auto boost = [&] {
        BoostTrigger* b = BoostTrigger::create(run->speed);
        // A fatal failure here leaves the lambda, not the test around it.
        ASSERT_NE(nullptr, b);
        run->triggerCallback(b);
    };
    boost();
    EXPECT_NEAR(2.55f, run->getSpeed(), 1e-5f);
    // Of the 0.75 gained, 0.5 is put in the reserve to be shed later, so this boost leaves a
    // lasting gain of 0.25.
    EXPECT_NEAR(0.5f, run->getSpeedReserve(), 1e-6f);
    // The particles take their speed from the run's speed before the boost: 1.8 * 1500 = 2700, not
    // 2.55 * 1500.
    EXPECT_NEAR(1.8f * 1500, run->getBoostParticles()->getSpeed(), 1e-2f);
    // A second boost while still above the cap adds nothing, so it puts nothing to shed.
    boost();
    EXPECT_NEAR(2.55f, run->getSpeed(), 1e-5f);
    EXPECT_NEAR(0.5f, run->getSpeedReserve(), 1e-6f);
    // The bound makes a reserve that never empties fail the check below instead of hanging the
    // test. The 0.5 needs well under 200 steps, as at least 0.004 goes in each until the last.
    for (int i = 0; i < 2000 && run->getSpeedReserve() > 0; ++i) run->updateRunning(0);
    // 2.55 - 0.5 = 2.05. Had the second boost filled the reserve without adding speed, another 0.5
    // would be shed and the run would end slower than before it.
    EXPECT_NEAR(2.05f, run->getSpeed(), 1e-4f) << "only the first boost's reserve is shed";
}

TEST_F(RunSceneTest, AFingerMovingMoreThan30UpHoldsAndDownReleases) {
    RunScene* run = startTest(4);
    ASSERT_NE(nullptr, run);
    engine::Vec2 at(683, 384);
    driver->touchDown(0, at);
    ASSERT_TRUE(run->isHeld());
    const struct {
        // The step from the finger's previous position, with up positive.
        float dy;
        bool held;
    } moves[] = {{-31, false}, {30, false}, {29, false}, {31, true}, {-30, true}, {-12, true}, {-40, false}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.dy);
        // The position accumulates but the limit applies to each move alone: 30 and then 29 add up
        // to 59 and still do not hold, and -30 and then -12 do not release. Exactly 30 is not
        // enough either way.
        at.y += m.dy;
        driver->touchMove(0, at);
        EXPECT_EQ(m.held, run->isHeld());
        EXPECT_EQ(m.held, run->getTutorialButton()->isTouched());
    }
}

TEST_F(RunSceneTest, TheHoldLastsWhileAnyFingerIsDown) {
    RunScene* run = startTest(4);
    ASSERT_NE(nullptr, run);
    press(0);
    press(1);
    EXPECT_EQ(2, run->getFingersDown());
    // Releasing one finger lowers the count from 2 to 1; the hold ends when the count reaches 0.
    lift(0);
    EXPECT_TRUE(run->isHeld()) << "one finger still holds";
    EXPECT_TRUE(run->getTutorialButton()->isTouched());
    lift(1);
    EXPECT_FALSE(run->isHeld());
    EXPECT_EQ(0, run->getFingersDown());
    EXPECT_FALSE(run->getTutorialButton()->isTouched());
}

TEST_F(RunSceneTest, ATouchWithInputOffHoldsButNeitherStartsNorLifts) {
    RunScene* run = startTest(4);
    ASSERT_NE(nullptr, run);
    frames(30);  // the leader lands on the floor
    const float floorY = leaderPoint(run)->y;
    run->setInputEnabled(false);
    press();
    EXPECT_FALSE(run->isRunning());
    EXPECT_TRUE(run->isHeld());
    EXPECT_TRUE(run->getTutorialButton()->isTouched());
    frames(20);
    EXPECT_NEAR(floorY, leaderPoint(run)->y, 0.01f);
    // No new press follows. The hold recorded while input was off is still in force, so switching
    // input on is enough to lift the leader.
    run->setInputEnabled(true);
    frames(20);
    EXPECT_GT(leaderPoint(run)->y, floorY + 10) << "rises once input is on";
    EXPECT_FALSE(run->isRunning()) << "only a touch starts the run";
}

TEST_F(RunSceneTest, TheRunningStepAdvancesTheLeaderWithoutSpeedOfItsOwn) {
    TestRun* run = startTest(4);
    ASSERT_NE(nullptr, run);
    press();
    const float x0 = leaderPoint(run)->x;
    run->setSpeed(2);
    frames(60);
    // One unit of speed is worth 300 in x per 60 frames, so speed 2 moves the leader 10 a frame.
    EXPECT_NEAR(x0 + 2 * 300, leaderPoint(run)->x, 0.5f);
    // The step moves prevX along with x. A gap between them would count as the point's own speed
    // and be added to the run's advance.
    EXPECT_FLOAT_EQ(leaderPoint(run)->x, leaderPoint(run)->prevX);
    // The run clock counts time multiplied by speed, so one second at speed 2 reads 2.
    EXPECT_NEAR(2.0f, run->getRunClock(), 1e-3f);
    ProgressBar* bar = run->getProgressBar();
    // The marker goes from 15 at clock 0 to 700 when the clock reaches the bar's total.
    EXPECT_NEAR((700 - 15) * 2.0f / bar->getTotal() + 15, bar->getMarker()->getPositionX(), 0.1f);
    // The divisor starts at 700 and is divided by 1.08 every frame, which leaves about 6.9 after
    // 60.
    EXPECT_NEAR(700 / std::pow(1.08f, 60.0f), run->getCameraDivisor(), 0.05f);
}

TEST_F(RunSceneTest, AJoinedMemberIsPulledInSoftlyThenHeldAtThree) {
    TestRun* run = startTest(1);
    ASSERT_NE(nullptr, run);
    press();
    TriggerTarget* drums = run->getTarget("target_char_drums");
    ASSERT_NE(nullptr, drums);
    run->addRunChar(drums);
    ASSERT_EQ(2u, run->getChain().size());
    ASSERT_EQ(1u, run->getWorld()->joins.size());
    ZIz::Join* join = run->getWorld()->joins.front();
    EXPECT_EQ(leaderPoint(run), join->a);
    EXPECT_FLOAT_EQ(70, join->restLength);
    EXPECT_FLOAT_EQ(60, join->stiffnessDivisor);
    frames(10);
    // The divisor falls by 0.93 a frame, so 10 frames take it from 60 to 50.7. A large divisor
    // means a soft pull, which keeps a distant member from being snatched in.
    EXPECT_NEAR(60 - 10 * 0.93f, join->stiffnessDivisor, 1e-3f);
    frames(60);
    // Falling from 60 to 3 takes about 62 frames; after 70 the value would be below zero without
    // the lower limit.
    EXPECT_FLOAT_EQ(3, join->stiffnessDivisor);
    // Picking the same member again changes nothing.
    run->addRunChar(drums);
    EXPECT_EQ(2u, run->getChain().size());
    EXPECT_EQ(1u, run->getWorld()->joins.size());
}

TEST_F(RunSceneTest, PauseReasonsAreKeptApartAndTheLastOneResumes) {
    RunScene* run = startTest(4);
    ASSERT_NE(nullptr, run);
    press();
    lift();
    frames(5);
    run->pauseFor(RunScene::PauseTutorial);
    EXPECT_TRUE(run->isPaused());
    EXPECT_FLOAT_EQ(0, loopVolume(run, "guitar"));
    // The in-game menu opens and closes during the tutorial's pause.
    run->pauseFor(RunScene::PauseMenu);
    // Resuming clears the menu's reason alone, and the run stays paused while another is held.
    run->resumeFor(RunScene::PauseMenu);
    EXPECT_TRUE(run->isPaused()) << "the tutorial still holds the run";
    const float x = leaderPoint(run)->x;
    frames(10);
    EXPECT_FLOAT_EQ(x, leaderPoint(run)->x);
    EXPECT_FALSE(run->getConductor()->isRunning());
    run->resumeFor(RunScene::PauseTutorial);
    EXPECT_FALSE(run->isPaused());
    EXPECT_FLOAT_EQ(1, loopVolume(run, "guitar"));
    frames(10);
    // At 5 a frame, ten frames give about 50, so 40 leaves some slack.
    EXPECT_GT(leaderPoint(run)->x, x + 40);
    // Clearing a reason that is not held changes nothing.
    run->resumeFor(RunScene::PauseCrash);
    EXPECT_FALSE(run->isPaused());
}

TEST_F(RunSceneTest, TheBeatPulsesOnlyWhatIsNearTheLeader) {
    TestRun* run = startTest(4);
    ASSERT_NE(nullptr, run);
    Collectible* near = Collectible::create(0, run->speed);
    Collectible* far = Collectible::create(0, run->speed);
    ASSERT_TRUE(near && far);
    const float x = run->getChain().front()->getPositionX();
    // After the leader's 150, this one is about 1250 ahead at the beat and the other about 1650,
    // so the limit for pulsing lies between the two.
    near->setPosition(x + 1400, 300);
    far->setPosition(x + 1800, 300);  // the leader comes 150 nearer before the first beat
    run->addToCourse(near, true);
    run->addToCourse(far, true);
    press();
    // 28 frames are about 0.47 s, just short of the beat; the four more below reach about 0.53 s,
    // soon enough after it to catch the star still enlarged.
    frames(28);  // the first beat is half a second of music in
    EXPECT_FLOAT_EQ(1, near->getScale());
    frames(4);
    EXPECT_GT(near->getScale(), 1.1f);
    EXPECT_FLOAT_EQ(1, far->getScale());
    EXPECT_FLOAT_EQ(0.5f, run->lastBeatTime);
}

}  // namespace
