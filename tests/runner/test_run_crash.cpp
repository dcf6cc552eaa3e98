// Crashes on the fixed clock: a vehicle is lost first, then the last member picked up (its loop
// silenced for good); the leader alone is a fatal crash that restarts the level with part 0.

#include <gtest/gtest.h>

#include <string>

#include "DataStorage.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/AppCommon.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "runner/RunBug.h"
#include "runner/RunConductor.h"
#include "runner/RunScene4.h"
#include "runner/RunVehicle.h"
#include "runner/Trigger.h"
#include "runner/TutorialButton.h"
#include "support_run.h"

using runtest::RunFixture;
using runtest::TestRun;

namespace {

// Seconds of the crash's shake (15 moves of 0.03 s).
constexpr float kShake = 15 * 0.03f;

// Calls the crash directly instead of steering into an obstacle. Time is then stepped frame by
// frame, so each test can look at the run in the middle of the shake, during the fall and after
// it.
class RunCrash : public RunFixture {
  protected:
    // A started run of `level` with the members `names` picked up after the leader.
    TestRun* band(int level, std::initializer_list<const char*> names) {
        TestRun* run = startTest(level);
        if (!run) return nullptr;
        press();
        lift();
        // Members are added without their lines, straight from the waiting targets, in the order
        // of the list. The last name is therefore the first to be lost.
        for (const char* name : names) run->addRunChar(run->getTarget(std::string("target_char_") + name));
        EXPECT_EQ(names.size() + 1, run->getChain().size());
        return run;
    }
    int loopId(RunScene* run, const std::string& name) {
        // Throws when the loop is not listed, so ids are fetched before a crash takes the lost
        // member's loop off the list.
        return run->getConductor()->getLoopTracks().at(name);
    }
    // Rounded to the nearest frame: kShake + 0.05 is 0.5 s and gives 30 frames, of which the shake
    // takes 27.
    void seconds(float s) { frames(int(s * 60 + 0.5f)); }
};

TEST_F(RunCrash, WithMembersTheLastOneIsLostAndItsLoopSilenced) {
    TestRun* run = band(4, {"bass", "drums"});
    ASSERT_NE(nullptr, run);
    frames(5);
    run->setSpeed(1.5f);
    RunBug* drums = run->getChain().back();
    // The lost member is removed from the scene at the end of its fall and is still examined after
    // that.
    engine::RefPtr<RunBug> hold(drums);
    const int drumsLoop = loopId(run, "drums"), bassLoop = loopId(run, "bass");
    analytics();
    run->doFailScenario();
    EXPECT_TRUE(run->isFailRunning());
    EXPECT_TRUE(run->isPaused());
    EXPECT_TRUE(run->getFlashLayer()->isVisible());
    // A resume asked meanwhile (the menu closing) does not end the crash's pause.
    run->pauseFor(RunScene::PauseMenu);
    run->resumeFor(RunScene::PauseMenu);
    EXPECT_TRUE(run->isPaused());
    seconds(kShake + 0.05f);
    // The crash takes 0.2 off: 1.5 becomes 1.3.
    EXPECT_NEAR(1.3f, run->getSpeed(), 1e-5f) << "a crash above 1.2 slows the run";
    // The member has left the band's node and falls on its own among the effects.
    EXPECT_EQ(run->getEffectsNode(), drums->getParent());
    EXPECT_TRUE(drums->isDetached());
    EXPECT_TRUE(sound.sounds[drumsLoop].stopped);
    EXPECT_FALSE(sound.sounds[bassLoop].stopped);
    EXPECT_EQ(1u, sound.idsWith("rewind0").size());
    EXPECT_FLOAT_EQ(0.2f, sound.sounds[sound.idsWith("rewind0").front()].volume);
    EXPECT_FALSE(run->isInputLocked());
    EXPECT_TRUE(run->getBrokenGlass()->isVisible());
    if (haveAnalytics()) {
        const std::string calls = analytics();
        EXPECT_NE(std::string::npos, calls.find("tagEvent(Crash Normal, {part=Run Level 4})")) << calls;
        EXPECT_EQ(std::string::npos, calls.find("Crash Fatal")) << calls;
    }
    seconds(2.5f);  // the member's fall
    EXPECT_EQ(2u, run->getChain().size());
    EXPECT_EQ(nullptr, drums->getParent());
    EXPECT_FALSE(run->isFailRunning());
    EXPECT_FALSE(run->isPaused());
    EXPECT_FALSE(run->getBrokenGlass()->isVisible());
    EXPECT_EQ(1.0f, sound.sounds[bassLoop].volume);
    EXPECT_TRUE(sound.sounds[drumsLoop].stopped) << "a lost member's loop stays silent";
    EXPECT_EQ(0u, run->getConductor()->getLoopTracks().count("drums"));
    // With members left, a crash is not added to this count; the fatal one below is.
    EXPECT_EQ(0, vq::DataStorage::get(RunScene::kCurrentRunCrashesKey, false, 0));
}

TEST_F(RunCrash, ASlowRunIsNotSlowedFurther) {
    TestRun* run = band(4, {"bass"});
    ASSERT_NE(nullptr, run);
    // Exactly at the limit: a run is slowed only above 1.2.
    run->setSpeed(1.2f);
    run->doFailScenario();
    seconds(kShake + 0.05f);
    EXPECT_FLOAT_EQ(1.2f, run->getSpeed());
}

TEST_F(RunCrash, InAVehicleTheVehicleIsLostFirst) {
    TestRun* run = band(4, {"bass", "drums"});
    ASSERT_NE(nullptr, run);
    run->boardVehicle("plane");
    // Longer than the 1.1 s of flash and pause that boarding takes.
    seconds(1.2f);
    ASSERT_FALSE(run->isVehicleBoarding());
    run->setSpeed(2);
    run->setSpeedReserve(0);
    // Switched off to show that losing the vehicle gives the input back.
    run->setInputEnabled(false);
    RunVehicle* plane = run->getVehicle();
    ASSERT_NE(nullptr, plane);
    engine::RefPtr<RunVehicle> hold(plane);
    run->doFailScenario();
    EXPECT_EQ(1u, sound.idsWith("vehicle-explosion").size());
    for (RunBug* member : run->getChain()) EXPECT_TRUE(member->getPlayer()->isVisible()) << "back on foot";
    seconds(kShake + 0.05f);
    EXPECT_EQ(nullptr, run->getVehicle());
    EXPECT_EQ(nullptr, plane->getParent());
    EXPECT_EQ(3u, run->getChain().size()) << "no member lost";
    // The loss in a vehicle does not cut the speed at once. It puts 0.3 in the reserve, which is
    // worked off once play goes on, from 2 down to 1.7.
    EXPECT_NEAR(0.3f, run->getSpeedReserve(), 1e-5f);
    EXPECT_TRUE(run->isInputEnabled());
    EXPECT_TRUE(run->isFailRunning());
    // Makes 1.35 s since the crash. There is no fall of a member to wait for, so this crash ends
    // sooner than one on foot.
    seconds(0.85f);
    EXPECT_FALSE(run->isFailRunning());
    EXPECT_FALSE(run->isPaused());
    // The leader is the main character again, in place of the vehicle.
    EXPECT_EQ(run->getChain().front(), run->getMainChar());
    seconds(4);
    EXPECT_NEAR(1.7f, run->getSpeed(), 0.02f) << "the reserve is shed";
}

TEST_F(RunCrash, TheLeaderAloneIsFatalAndTheLevelRestartsWithPart0) {
    // No names, so the chain holds the leader alone.
    TestRun* run = band(4, {});
    ASSERT_NE(nullptr, run);
    AppCommon::setRepeatOfLevel(4, 0);
    analytics();
    run->doFailScenario();
    seconds(kShake + 0.05f);
    EXPECT_TRUE(run->isInputLocked());
    EXPECT_EQ(1, vq::DataStorage::get(RunScene::kCurrentRunCrashesKey, false, 0));
    // The run and its background stop for good here, while the fall and the fail animation go on.
    EXPECT_FALSE(run->isScheduled("updateRunning"));
    EXPECT_FALSE(run->isScheduled("updateParalax"));
    EXPECT_TRUE(run->getFailAnimation()->isVisible());
    EXPECT_TRUE(run->getFailAnimation()->isPlaying());
    EXPECT_EQ(1u, sound.idsWith("levelFailSwish").size());
    if (haveAnalytics()) {
        const std::string calls = analytics();
        EXPECT_NE(std::string::npos, calls.find("tagEvent(Crash Fatal, {part=Run Level 4})")) << calls;
    }
    // The leader's fall ends; the chain is empty; 1.5 s later the voice and the restart.
    int wait = 0;
    while (!run->getChain().empty() && wait++ < 120) frames(1);
    // The loop above gives up after 120 frames, so a fall that does not end fails here instead of
    // hanging the test.
    ASSERT_TRUE(run->getChain().empty());
    EXPECT_EQ(0, run->getPart());
    EXPECT_EQ(1u, sound.idsWith("levelFail.mp3").size());
    // Just short of the 1.5 s. The next 0.15 s crosses it, which pins the voice and the raised
    // repeat count to that moment.
    seconds(1.4f);
    EXPECT_TRUE(sound.idsWith("tutorial-run/F").empty());
    EXPECT_EQ("0", AppCommon::getRepeatOfLevel(4));
    seconds(0.15f);
    EXPECT_EQ(1u, sound.idsWith("tutorial-run/F").size());
    EXPECT_EQ("1", AppCommon::getRepeatOfLevel(4));
    EXPECT_EQ(run, runLayer()) << "behind the cover first";
    seconds(0.5f);
    RunScene* next = runLayer();
    ASSERT_NE(nullptr, next);
    // A different layer of the same level: the restart builds a new run and does not reset the old
    // one.
    EXPECT_NE(run, next);
    EXPECT_NE(nullptr, dynamic_cast<RunScene4*>(next));
    EXPECT_EQ("run 4 part 0", runningKind());
}

}  // namespace
