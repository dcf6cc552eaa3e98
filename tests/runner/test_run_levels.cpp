// The hand-made run levels on the demo content, stepped by the fixed clock: level 1's spoken
// intro and its "go up" and "go down" lessons with the hold check, level 2's root lesson (and a
// lesson without a root, a root left behind, the menu during the lesson), level 3's water (the
// band waiting above it, slowed in it, the splash once per entry, a vehicle that rises only in
// it); from the third play on the lessons are skipped.

#include <gtest/gtest.h>

#include "band/AppCommon.h"
#include "engine/Layer.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "runner/RunBug.h"
#include "runner/RunScene1.h"
#include "runner/RunScene2.h"
#include "runner/RunScene3.h"
#include "runner/Trigger.h"
#include "runner/TutorialButton.h"
#include "runner/TutorialWindow.h"
#include "support_run.h"
#include "ui/ContextMenu.h"

using runtest::RunFixture;

namespace {

// A level class with the course's inner operations in reach.
template <class Level>
class Open : public Level {
  public:
    static engine::Scene* make(int level) { return RunScene::sceneWith(new Open(level, 1)); }
    using RunScene::placeLayoutUpTo;
    using RunScene::world;

  protected:
    using Level::Level;
};

class Levels : public RunFixture {
  protected:
    template <class Level>
    Open<Level>* begin(int level) {
        engine::Scene* scene = Open<Level>::make(level);
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        show(scene);
        // Nothing here is checked on pixels: the scene is not drawn, which keeps the steps fast.
        scene->setVisible(false);
        frames(kCoverFrames);
        return dynamic_cast<Open<Level>*>(runLayer());
    }
    // Starts the run with a tap and steps once.
    void startRunning(RunScene* run) {
        press();
        frames(1);
        lift();
        frames(1);
        ASSERT_TRUE(run->isRunning());
    }
    // Level 1 on its second play, so with its lessons: the intro said to its end, the run started.
    // Null once any of it fails.
    Open<RunScene1>* beginLessons() {
        AppCommon::setRepeatOfLevel(1, 1);
        auto* run = begin<RunScene1>(1);
        if (!run) return nullptr;
        frames(60);
        endVoice("G0");
        if (HasFatalFailure()) return nullptr;
        startRunning(run);
        return HasFatalFailure() ? nullptr : run;
    }
    // The line `name` fires.
    static void fire(RunScene* run, const std::string& name) {
        LineTrigger* line = LineTrigger::create();
        line->setName(name);
        run->triggerCallback(line);
    }
    // Ids of the tutorial voice-over `name` ("G0" ...) played so far.
    std::vector<int> voice(const std::string& name) { return sound.idsWith("tutorial-run/" + name + ".mp3"); }
    // Ends the last playing of voice-over `name`, as the sound library would.
    void endVoice(const std::string& name) {
        const std::vector<int> ids = voice(name);
        ASSERT_FALSE(ids.empty()) << name << " was not played";
        sound.finish(ids.back());
    }
    static float leaderY(RunScene* run) { return run->getChain().front()->getPoint()->y; }
    // Puts the main character's point (and node) at height `y`, without speed.
    static void putAt(RunScene* run, float y) {
        RunChar* main = run->getMainChar();
        main->getPoint()->y = main->getPoint()->prevY = y;
        main->setPositionY(y);
    }
};

TEST_F(Levels, Level1StartsOnlyOnceTheGenieHasSpokenItsIntro) {
    auto* run = begin<RunScene1>(1);
    ASSERT_NE(run, nullptr);
    EXPECT_FALSE(run->isInputEnabled());
    press();
    frames(2);
    lift();
    EXPECT_FALSE(run->isRunning()) << "a touch before the intro starts nothing";
    frames(60);
    ASSERT_EQ(voice("G0").size(), 1u) << "the intro, one second in";
    EXPECT_TRUE(voice("G1").empty());
    endVoice("G0");
    EXPECT_EQ(voice("G1").size(), 1u) << "then the can-start words";
    EXPECT_TRUE(run->isInputEnabled());
    EXPECT_FALSE(run->isHeld());
    frames(10);
    EXPECT_GT(run->getTutorialButton()->getHand()->getOpacity(), 0) << "the hand shows how to hold";
    press();
    frames(1);
    EXPECT_TRUE(run->isRunning());
    frames(10);
    EXPECT_EQ(run->getTutorialButton()->getHand()->getOpacity(), 0) << "the hand goes once the run starts";
}

TEST_F(Levels, FromTheThirdPlayTheRunStartsAtOnceAndTheLessonsAreSkipped) {
    AppCommon::setRepeatOfLevel(1, 2);
    auto* run = begin<RunScene1>(1);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isInputEnabled());
    startRunning(run);
    for (const char* line : {"tutorial_goUp", "tutorial_goDown"}) {
        fire(run, line);
        frames(2);
        EXPECT_FALSE(run->isPaused()) << line;
    }
    frames(90);
    EXPECT_TRUE(voice("G0").empty());
    EXPECT_TRUE(voice("G2").empty());
    EXPECT_TRUE(voice("G3").empty());

    AppCommon::setRepeatOfLevel(2, 2);
    auto* two = begin<RunScene2>(2);
    ASSERT_NE(two, nullptr);
    startRunning(two);
    two->placeLayoutUpTo(3500);
    fire(two, "tutorial_root");
    frames(3);
    EXPECT_FALSE(two->isPaused());
    EXPECT_EQ(two->getRootDanger(), nullptr);
    EXPECT_EQ(two->getTouchCheckHeight(), 0);
}

TEST_F(Levels, TheHoldCheckEndsAfterThirteenFramesAndStartsAgainWhenLetGoEarly) {
    auto* run = beginLessons();
    ASSERT_NE(run, nullptr);
    press();
    frames(1);
    fire(run, "tutorial_goUp");
    EXPECT_FALSE(run->isHeld()) << "the lesson asks for a new hold";
    EXPECT_TRUE(run->isCheckingForTouch());
    EXPECT_TRUE(run->isPausedFor(RunScene::PauseTutorial));
    EXPECT_EQ(voice("G2").size(), 1u);
    frames(10);
    EXPECT_EQ(run->getDimLayer()->getOpacity(), TutorialRunScene::kDimOpacity);
    lift();
    const float y = leaderY(run);

    // Let go after five frames: the count starts again and the screen dims again.
    press();
    frames(5);
    EXPECT_NEAR(run->getHoldProgress(), 5 * TutorialRunScene::kHoldStep, 1e-4);
    EXPECT_LT(run->getDimLayer()->getOpacity(), TutorialRunScene::kDimOpacity);
    lift();
    frames(1);
    EXPECT_EQ(run->getHoldProgress(), 0);
    EXPECT_EQ(run->getDimLayer()->getOpacity(), TutorialRunScene::kDimOpacity);
    EXPECT_TRUE(run->isPaused());
    EXPECT_FLOAT_EQ(leaderY(run), y) << "nothing moves while the game waits";

    // Twelve frames are not enough; the thirteenth ends the wait.
    press();
    frames(12);
    EXPECT_TRUE(run->isPaused());
    frames(1);
    EXPECT_FALSE(run->isPaused());
    EXPECT_FALSE(run->isCheckingForTouch());
    EXPECT_EQ(run->getDimLayer()->getOpacity(), 0);
    frames(20);
    EXPECT_GT(leaderY(run), y + 5) << "the hold lifts the band";
}

TEST_F(Levels, GoDownWaitsForItsWordsAndThenForTheFingerToLift) {
    auto* run = beginLessons();
    ASSERT_NE(run, nullptr);
    struct Case {
        bool holding;  // the finger is down when the words end
    };
    for (const Case c : {Case{true}, Case{false}}) {
        if (c.holding) press();
        frames(1);
        fire(run, "tutorial_goDown");
        EXPECT_TRUE(run->isPausedFor(RunScene::PauseTutorial));
        EXPECT_TRUE(run->isTutorialActive());
        frames(5);
        EXPECT_EQ(run->getDimLayer()->getOpacity(), TutorialRunScene::kDimOpacity);
        frames(30);
        EXPECT_TRUE(run->isPaused()) << "the words are still being said";
        endVoice("G3");
        frames(3);
        if (c.holding) {
            EXPECT_TRUE(run->isPaused()) << "waiting for the finger to lift";
            EXPECT_TRUE(run->isCheckingForNoTouch());
            lift();
            frames(1);
        }
        EXPECT_FALSE(run->isPaused()) << "holding: " << c.holding;
        EXPECT_FALSE(run->isTutorialActive());
        frames(10);
        EXPECT_EQ(run->getDimLayer()->getOpacity(), 0);
    }
    fire(run, "tutorial_end");
    EXPECT_TRUE(run->isTutorialDone());
}

TEST_F(Levels, TheMenuDuringALessonKeepsTheGameWaitingForTheHold) {
    auto* run = beginLessons();
    ASSERT_NE(run, nullptr);
    fire(run, "tutorial_goUp");
    vq::ContextMenu* menu = run->getContextMenu();
    // The menu opens and closes over its animations.
    menu->showMenu();
    frames(60);
    menu->hideMenu();
    frames(60);
    EXPECT_TRUE(run->isPaused()) << "the lesson still waits";
    press();
    frames(13);
    EXPECT_FALSE(run->isPaused());
}

TEST_F(Levels, TheRootLessonMakesTheNearestObstacleHarmlessAndWaitsBelow360) {
    AppCommon::setRepeatOfLevel(2, 0);
    auto* run = begin<RunScene2>(2);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->getBpm(), 136);
    startRunning(run);
    // The root and the next obstacle are on the course.
    run->placeLayoutUpTo(6100);
    std::vector<DangerTrigger*> obstacles;
    for (Trigger* t : run->getTriggers())
        if (auto* d = dynamic_cast<DangerTrigger*>(t)) obstacles.push_back(d);
    ASSERT_GE(obstacles.size(), 2u);
    fire(run, "tutorial_root");
    DangerTrigger* root = run->getRootDanger();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "danger_root");
    for (DangerTrigger* d : obstacles) EXPECT_LE(root->getPositionX(), d->getPositionX());
    EXPECT_FALSE(root->getColliding()) << "the lesson's obstacle cannot hurt";
    EXPECT_TRUE(obstacles.back()->getColliding());
    EXPECT_EQ(sound.idsWith("L01_01v1").size(), 1u);
    EXPECT_EQ(run->getTouchCheckHeight(), RunScene2::kRootCheckHeight);
    // The band is on the floor and nobody holds: the game waits at once.
    frames(1);
    EXPECT_TRUE(run->isPausedFor(RunScene::PauseTutorial));
    frames(60);
    EXPECT_EQ(voice("G4").size(), 1u) << "the genie explains the root after a second";
    EXPECT_GT(root->getContentSprite()->getNumberOfRunningActions(), 2u) << "shivering, bobbing and pulsing";
    press();
    frames(13);
    EXPECT_FALSE(run->isPaused());
    // Held up above 360 the run goes on; sinking below it without a hold, it waits again.
    putAt(run, 420);
    frames(20);
    EXPECT_FALSE(run->isPaused());
    lift();
    for (int i = 0; i < 240 && !run->isPaused(); ++i) frames(1);
    EXPECT_TRUE(run->isPaused());
    EXPECT_LT(run->getMainChar()->getPositionY(), RunScene2::kRootCheckHeight);
    press();
    frames(13);
    fire(run, "tutorial_end");
    EXPECT_EQ(run->getTouchCheckHeight(), 0);
    EXPECT_EQ(run->getRootDanger(), nullptr);
    lift();
    frames(120);
    EXPECT_FALSE(run->isPaused()) << "after the lesson the band may sink";
}

TEST_F(Levels, ARootLessonWithoutAnObstacleOrWithTheRootLeftBehindKeepsNothing) {
    AppCommon::setRepeatOfLevel(2, 0);
    auto* run = begin<RunScene2>(2);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    // No obstacle on the course yet: the lesson has nothing to teach.
    fire(run, "tutorial_root");
    frames(70);
    EXPECT_EQ(run->getRootDanger(), nullptr);
    EXPECT_EQ(run->getTouchCheckHeight(), 0);
    EXPECT_FALSE(run->isPaused());
    EXPECT_TRUE(sound.idsWith("L01_01v1").empty());
    EXPECT_TRUE(voice("G4").empty());

    // With the root: once the course has left it behind, the level lets it go.
    run->placeLayoutUpTo(3500);
    fire(run, "tutorial_root");
    ASSERT_NE(run->getRootDanger(), nullptr);
    press();
    frames(14);
    engine::RefPtr<DangerTrigger> root(run->getRootDanger());
    root->setPositionX(run->getMainChar()->getBoundingBox().getMinX() - 400);
    frames(20);
    EXPECT_EQ(root->getParent(), nullptr) << "dropped by the course";
    EXPECT_EQ(run->getRootDanger(), nullptr);
}

TEST_F(Levels, TheMenuDuringTheRootLessonDoesNotStopTheRun) {
    AppCommon::setRepeatOfLevel(2, 0);
    auto* run = begin<RunScene2>(2);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    run->placeLayoutUpTo(3500);
    putAt(run, 450);
    press();
    fire(run, "tutorial_root");
    frames(5);
    ASSERT_FALSE(run->isPaused()) << "held above 360";
    vq::ContextMenu* menu = run->getContextMenu();
    menu->showMenu();
    frames(60);
    EXPECT_TRUE(run->isPaused());
    menu->hideMenu();
    frames(60);
    EXPECT_FALSE(run->isPaused()) << "the menu's pause ends with the menu";
    const float x = run->getMainChar()->getPositionX();
    frames(10);
    EXPECT_GT(run->getMainChar()->getPositionX(), x);
}

TEST_F(Levels, Level2KeepsTheRunsGravityWhenAVehicleComes) {
    AppCommon::setRepeatOfLevel(2, 2);
    auto* run = begin<RunScene2>(2);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    run->world->gravity = 0.2f;
    run->world->gravityAngle = 4.0f;
    fire(run, "vehicle_plane");
    EXPECT_FLOAT_EQ(run->world->gravity, 0.25f);
    EXPECT_FLOAT_EQ(run->world->gravityAngle, 4.712389f);
    EXPECT_NE(run->getVehicle(), nullptr) << "then the base boards the plane";
}

TEST_F(Levels, Level3WaitsAboveTheWaterAndRunsOnTheRiverBed) {
    auto* run = begin<RunScene3>(3);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->getBpm(), 130);
    frames(30);
    EXPECT_NEAR(leaderY(run), RunScene3::kWaitingFloor, 0.01f) << "the band stands above the water";
    EXPECT_EQ(run->world->minY, RunScene3::kWaitingFloor);
    startRunning(run);
    EXPECT_EQ(run->world->minY, 60);
    EXPECT_EQ(run->world->maxY, 580);
    frames(120);
    EXPECT_LT(leaderY(run), RunScene3::kWaterLine) << "down into the water";
}

TEST_F(Levels, WaterSlowsTheBandAndTheSurfaceSplashesOncePerEntry) {
    auto* run = begin<RunScene3>(3);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    struct Case {
        float y;
        float friction;
        size_t splashes;  // splash sounds so far
    };
    const Case cases[] = {
        {285, 6, 0},  // in the water, above the surface band: slowed, no splash
        {295, 1, 0},  // out of the water
        {260, 6, 1},  // at the surface: a splash
        {265, 6, 1},  // still at the surface: no second splash
        {200, 6, 1},  // deeper: ready again
        {250, 6, 2},  // back at the surface: the next splash
        {300, 1, 2},
    };
    for (const Case& c : cases) {
        putAt(run, c.y);
        run->checkWaterContact(0);
        for (RunBug* m : run->getChain()) EXPECT_EQ(m->getPoint()->friction, c.friction) << "at " << c.y;
        EXPECT_EQ(sound.idsWith("L03_02").size(), c.splashes) << "at " << c.y;
    }
}

TEST_F(Levels, InLevel3AVehicleRisesOnlyInTheWater) {
    auto* run = begin<RunScene3>(3);
    ASSERT_NE(run, nullptr);
    startRunning(run);
    fire(run, "vehicle_submarine");
    ASSERT_NE(run->getVehicle(), nullptr);
    frames(80);
    ASSERT_FALSE(run->isPaused()) << "boarded";
    for (const float y : {200.0f, 400.0f, 250.0f}) {
        putAt(run, y);
        run->checkWaterContact(0);
        EXPECT_EQ(run->isInputEnabled(), y < RunScene3::kWaterLine) << "at " << y;
        for (RunBug* m : run->getChain()) EXPECT_EQ(m->getPoint()->friction, 1) << "riding, at " << y;
    }
}

}  // namespace
