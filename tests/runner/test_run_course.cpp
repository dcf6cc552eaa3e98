// The run's course: placed layout nodes become triggers by their names, the main character's box
// fires them once, the course behind is dropped, and what each fired name does to the run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataStorage.h"
#include "VisibleRect.h"
#include "engine/Layer.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "runner/FanLayer.h"
#include "runner/ProgressBar.h"
#include "runner/RunBug.h"
#include "runner/RunConductor.h"
#include "runner/RunVehicle.h"
#include "runner/Trigger.h"
#include "runner/TutorialButton.h"
#include "studio/NodeTreeLoader.h"
#include "support_run.h"
#include "ui/ContextMenu.h"

using runtest::RunFixture;
using runtest::TestRun;

namespace {

// A small layout in the hand-made levels' file form: one node of each kind.
const char* const kLayout =
    R"({"format": "vq-node-tree", "version": 1, "root": {"type": "Node", "name": "Scene",
  "children": [
    {"type": "Node", "name": "speed", "x": 1500, "y": 300},
    {"type": "Sprite", "name": "danger_root", "x": 1800, "y": 768, "scaleX": 1.2, "scaleY": 0.8,
     "rotationSkewX": 5, "rotationSkewY": -4, "flipX": true, "flipY": true},
    {"type": "Node", "name": "vehicle_plane", "x": 2100, "y": 250, "scaleX": 0.5, "scaleY": 0.75},
    {"type": "Node", "name": "vehicle_rocket", "x": 2150, "y": 250},
    {"type": "Node", "name": "note2c", "x": 2400, "y": 200, "tag": 3},
    {"type": "Node", "name": "char_keys", "x": 2700, "y": 0},
    {"type": "Node", "name": "input_0", "x": 2900, "y": 0},
    {"type": "Node", "name": "end", "x": 4000, "y": 0}
  ]}})";

// The ten stars before the stage, from (end x + 600, 384).
const engine::Vec2 kEndStars[] = {{12, 250}, {1, 143},     {110, 196},  {6, 32},     {162, 103},
                                  {13, -76}, {-160, -191}, {-68, -150}, {-65, -253}, {25, -196}};

// Offers two ways to set off a trigger. fire() goes straight to the dispatch by name and skips
// position and contact, while onTheLeader() puts a real trigger on the course and leaves it to the
// next frame's contact test.
class RunCourse : public RunFixture {
  protected:
    // Gives -1 when the conductor has no loop of that name, which keeps a missing loop apart from
    // a silent one at volume 0.
    float loopVolume(RunScene* run, const std::string& name) {
        const auto& loops = run->getConductor()->getLoopTracks();
        auto it = loops.find(name);
        return it == loops.end() ? -1 : sound.sounds[it->second].volume;
    }
    // An invisible line named `name` handed to the scene's dispatch, as a fired line is.
    void fire(RunScene* run, const std::string& name) {
        // The line is not added to the course, so it is neither in the trigger list nor tested for
        // contact; its name is what decides the outcome.
        LineTrigger* line = LineTrigger::create();
        ASSERT_NE(nullptr, line);
        line->setName(name);
        run->triggerCallback(line);
    }
    // A trigger right on the main character, tested for contact from the next frame.
    template <class T>
    T* onTheLeader(TestRun* run, T* trigger) {
        // A fatal assertion needs a function returning void, so this helper records the failure
        // and hands back null instead.
        EXPECT_NE(nullptr, trigger);
        if (!trigger) return nullptr;
        RunChar* main = run->getMainChar();
        const engine::Rect box = main->getBoundingBox();
        // The middle of the box is used so that the contact does not depend on the size of the
        // trigger or on the few units the leader moves in one frame.
        trigger->setPosition(box.getMidX(), box.getMidY());
        run->addToCourse(trigger, false);
        return trigger;
    }
};

TEST_F(RunCourse, PlacedNodesBecomeTriggersByTheirNames) {
    TestRun* run = startTest(1);
    ASSERT_NE(nullptr, run);
    ASSERT_TRUE(run->useLayout(kLayout));
    // Lays out the whole course at once, without waiting for the leader to come near the nodes.
    run->layOutAll();
    EXPECT_TRUE(run->getInteractions()->getChildren().empty()) << "placed nodes are removed";

    const auto& list = run->getTriggers().raw();
    // Of the eight placed nodes, six turn into one trigger each, "vehicle_rocket" into none, and
    // "end" into ten stars and two lines, which makes 18.
    ASSERT_EQ(6u + 12u, list.size()) << "the refused vehicle kind makes nothing; the end adds 12";
    // The triggers keep the order of the nodes in the layout, and the checks below rely on that.
    // The star is at index 3, not 4, because the rocket before it left no gap.
    auto* boost = dynamic_cast<BoostTrigger*>(list[0]);
    ASSERT_NE(nullptr, boost);
    EXPECT_EQ(engine::Vec2(1500, 300), boost->getPosition());

    auto* danger = dynamic_cast<DangerTrigger*>(list[1]);
    ASSERT_NE(nullptr, danger);
    // The full node name is kept, as are position, scale, skew and flips, so a designer's changes
    // to a placed obstacle carry over to the trigger.
    EXPECT_EQ("danger_root", danger->getName());
    EXPECT_EQ(engine::Vec2(1800, 768), danger->getPosition());
    EXPECT_FLOAT_EQ(1.2f, danger->getScaleX());
    EXPECT_FLOAT_EQ(0.8f, danger->getScaleY());
    EXPECT_FLOAT_EQ(5, danger->getRotationSkewX());
    EXPECT_FLOAT_EQ(-4, danger->getRotationSkewY());
    EXPECT_TRUE(danger->getFlipX());
    EXPECT_TRUE(danger->getFlipY());
    // The layout says nothing of a level, so this 1 comes from the run.
    EXPECT_EQ(1, danger->getLevel());

    auto* vehicle = dynamic_cast<VehicleTrigger*>(list[2]);
    ASSERT_NE(nullptr, vehicle);
    // The kind is the part of the name after "vehicle_", while the trigger itself keeps the whole
    // name.
    EXPECT_EQ("plane", vehicle->getKind());
    EXPECT_EQ("vehicle_plane", vehicle->getName());
    EXPECT_FLOAT_EQ(0.5f, vehicle->getScaleX());
    EXPECT_FLOAT_EQ(0.75f, vehicle->getScaleY());

    auto* star = dynamic_cast<Collectible*>(list[3]);
    ASSERT_NE(nullptr, star);
    // The node's tag is passed on to the star. The stars of the course end have tag 0.
    EXPECT_EQ(3, star->getCollectibleTag());
    EXPECT_EQ(engine::Vec2(2400, 200), star->getPosition());

    // Lines are found by contact and not by sight, so both are invisible.
    for (size_t i : {4u, 5u}) {
        auto* line = dynamic_cast<LineTrigger*>(list[i]);
        ASSERT_NE(nullptr, line) << i;
        EXPECT_FALSE(line->isVisible());
    }
    EXPECT_EQ("char_keys", list[4]->getName());
    EXPECT_EQ("input_0", list[5]->getName());
    // The member of a "char" line waits a quarter screen before it.
    auto* keys = dynamic_cast<RunBug*>(run->getTarget("target_char_keys"));
    // The line "char_keys" is tied to its member by name: the target is looked up as "target_"
    // followed by the name of the line.
    ASSERT_NE(nullptr, keys);
    // On a screen 1366 wide the member waits at 2700 - 341.5 = 2358.5.
    EXPECT_FLOAT_EQ(2700 - 0.25f * VisibleRect::getVisibleRect().size.width, keys->getPoint()->x);
    // The previous x has to move along with x; a difference between the two would count as motion.
    EXPECT_FLOAT_EQ(keys->getPoint()->x, keys->getPoint()->prevX) << "moved without speed";

    // Boosts, vehicles and stars react to the beat; obstacles and lines do not.
    EXPECT_TRUE(run->getBeatReactives().contains(boost));
    EXPECT_TRUE(run->getBeatReactives().contains(vehicle));
    EXPECT_TRUE(run->getBeatReactives().contains(star));
    EXPECT_FALSE(run->getBeatReactives().contains(danger));
    // One star from the layout and ten from the course end.
    EXPECT_EQ(11, run->getStarsTotal());
    for (Trigger* t : list) EXPECT_EQ(run->getTriggersNode(), t->getParent());
}

TEST_F(RunCourse, PlacedTargetsWaitUntilTheLineOfTheirNameFires) {
    TestRun* run = startTest(4);
    ASSERT_NE(nullptr, run);
    // The first touch starts the run, and the finger stays down.
    press();
    engine::Node* tree = studio::NodeTreeLoader::loadFromString(R"({"format": "vq-node-tree", "version": 1,
      "root": {"type": "Node", "name": "targets", "children": [
        {"type": "Node", "name": "target_char_sax", "x": 3000, "y": 200},
        {"type": "Node", "name": "target_particles_boost", "x": 3100, "y": 300},
        {"type": "Node", "name": "note2c", "x": 3200, "y": 300}]}})",
                                                                "targets");
    ASSERT_NE(nullptr, tree);
    // The tree stands at x 0, so the drop-off behind the leader takes it off the course once the
    // run moves; kept here so the targets under test stay alive.
    engine::RefPtr<engine::Node> keepTree(tree);
    run->getTriggersNode()->addChild(tree);
    // Takes the nodes named "target_..." out of the tree and registers what it makes of them under
    // the same names. A member moves to the triggers node, but a particle burst stays inside the
    // tree.
    run->initTargets(tree);
    auto* sax = dynamic_cast<RunBug*>(run->getTarget("target_char_sax"));
    ASSERT_NE(nullptr, sax);
    EXPECT_EQ(run->getTriggersNode(), sax->getParent());
    EXPECT_EQ(149, sax->getLocalZOrder());
    EXPECT_FLOAT_EQ(3000, sax->getPoint()->x);
    EXPECT_FLOAT_EQ(200, sax->getPoint()->y);
    EXPECT_FLOAT_EQ(1, sax->getPoint()->mass);
    auto* burst = dynamic_cast<ParticleTarget*>(run->getTarget("target_particles_boost"));
    ASSERT_NE(nullptr, burst);
    EXPECT_EQ(tree, burst->getParent());
    EXPECT_EQ(nullptr, tree->getChildByName("target_char_sax")) << "the placeholders go";
    EXPECT_NE(nullptr, tree->getChildByName("note2c")) << "other nodes stay";
    // The particles are read after one frame has passed; from then on they exist but stay inactive
    // until their line fires.
    frames(1);
    ASSERT_NE(nullptr, burst->getParticles());
    EXPECT_FALSE(burst->getParticles()->isActive());
    fire(run, "particles_boost");
    EXPECT_TRUE(burst->getParticles()->isActive());
    // A target is used up by its line: once fired, it can no longer be looked up by name.
    EXPECT_EQ(nullptr, run->getTarget("target_particles_boost"));
    fire(run, "char_sax");
    // The sax joins at the end of the chain, behind the members already there.
    EXPECT_EQ(sax, run->getChain().back());
}

TEST_F(RunCourse, TheCourseEndPlacesTheStageTenStarsAndTwoLines) {
    TestRun* run = startTest(4);
    ASSERT_NE(nullptr, run);
    const float e = 5000;
    // With the end at 5000 the stars gather around (5600, 384), the first at (5612, 634), and the
    // two lines stand at 6300 and 7000.
    run->placeCourseEnd(e);
    EXPECT_EQ(10, run->getStarsTotal()) << "a course without stars of its own still has ten";
    const auto& list = run->getTriggers().raw();
    ASSERT_EQ(12u, list.size());
    // The stars come first in the list and the lines after them, at 10 and 11. The order matters
    // to callers that pick a trigger by index.
    for (size_t i = 0; i < 10; ++i) {
        auto* star = dynamic_cast<Collectible*>(list[i]);
        ASSERT_NE(nullptr, star) << i;
        EXPECT_EQ(0, star->getCollectibleTag());
        EXPECT_EQ(engine::Vec2(e + 600, 384) + kEndStars[i], star->getPosition()) << i;
    }
    EXPECT_EQ("end", list[10]->getName());
    EXPECT_FLOAT_EQ(e + 1300, list[10]->getPositionX());
    EXPECT_EQ("finish", list[11]->getName());
    EXPECT_FLOAT_EQ(e + 2000, list[11]->getPositionX());
    RunEndNode* stage = run->getRunEndNode();
    ASSERT_NE(nullptr, stage);
    EXPECT_EQ(run->getCharsNode(), stage->getParent());
    EXPECT_EQ(engine::Vec2(e, 0), stage->getPosition());
    // The stage is drawn above the main character, though both are in the same node.
    EXPECT_EQ(run->getMainChar()->getLocalZOrder() + 10, stage->getLocalZOrder());
    EXPECT_EQ(21u, stage->getFans().size());
    frames(10);
    EXPECT_NE(0, stage->getFans().front()->getRotation()) << "the fans rock";
}

TEST_F(RunCourse, AContactFiresOnceAndTheCourseBehindIsDropped) {
    TestRun* run = startTest(1);
    ASSERT_NE(nullptr, run);
    // Pressed to start the run, then lifted so that no finger is held while the course moves.
    press();
    lift();
    LineTrigger* line = LineTrigger::create();
    ASSERT_NE(nullptr, line);
    line->setName("track_drums");
    onTheLeader(run, line);
    // The drum loop already exists but is silent; a track line turns it up instead of starting it.
    EXPECT_FLOAT_EQ(0, loopVolume(run, "drums"));
    frames(1);
    EXPECT_FLOAT_EQ(1, loopVolume(run, "drums")) << "fired";
    // A fired trigger leaves the list that is tested for contact, but its node stays in the scene,
    // so it can still be seen as it passes.
    EXPECT_FALSE(run->getTriggers().contains(line));
    EXPECT_EQ(run->getTriggersNode(), line->getParent()) << "stays until it is left behind";
    // Silenced by hand so that a second firing would show: it would put the volume back to 1.
    sound.sounds[run->getConductor()->getLoopTracks().at("drums")].volume = 0;
    frames(30);
    EXPECT_FLOAT_EQ(0, loopVolume(run, "drums")) << "fires once";
    // 350 behind the leader's box it goes.
    engine::RefPtr<LineTrigger> hold(line);
    // The leader's x at which the line goes. The eighth of the content width stands for the back
    // edge of the box: with the line at 1000 and a width of 80 that is 1000 + 350 + 10 = 1360.
    const float dropAt = line->getPositionX() + 350 + run->getMainChar()->getContentSize().width / 8;
    // The leader moves 5 units a frame here. With 300 units to go that is 60 - 2 = 58 frames, just
    // short of the drop, and the four frames after the check carry it past.
    frames(int((dropAt - run->getMainChar()->getPositionX()) / 5) - 2);
    EXPECT_EQ(run->getTriggersNode(), line->getParent());
    frames(4);
    EXPECT_EQ(nullptr, line->getParent());
}

TEST_F(RunCourse, TheEndLineLocksTheInputAndEndsTheMusic) {
    TestRun* run = startTest(4);
    ASSERT_NE(nullptr, run);
    press();
    // The finger from press() is still down at this point, so the end line also has to let go of a
    // hold in progress.
    fire(run, "end");
    EXPECT_TRUE(run->isInputLocked());
    EXPECT_FALSE(run->isInputEnabled());
    EXPECT_FALSE(run->isHeld());
    EXPECT_FLOAT_EQ(2000, run->getCameraDivisor());
    // A value of -1 stands for no crowd sound, so anything else means it has been started.
    EXPECT_NE(-1, run->getConductor()->getCrowdEffect()) << "the music turns into the crowd";
    EXPECT_FALSE(run->getContextMenu()->getMainButton()->isEnabled());
    // Locked: touches no longer hold, the camera no longer catches up, progress stops.
    const float marker = run->getProgressBar()->getMarker()->getPositionX();
    // A new touch is needed here, since the earlier finger lost its hold when the line fired.
    lift();
    press();
    EXPECT_FALSE(run->isHeld());
    frames(30);
    EXPECT_FLOAT_EQ(2000, run->getCameraDivisor());
    EXPECT_FLOAT_EQ(marker, run->getProgressBar()->getMarker()->getPositionX());
}

TEST_F(RunCourse, InputLinesSwitchTheInput) {
    TestRun* run = startTest(4);
    ASSERT_NE(nullptr, run);
    // The hold is there so that the first switching-off line has something to release.
    press();
    const struct {
        const char* name;
        bool enabled;
    } lines[] = {{"input_0", false}, {"input_1", true}, {"input_false", false}, {"input_true", true}};
    // Off and on alternate, so each line has to change the state left by the one before it. Both
    // spellings, the digit and the word, must work.
    for (const auto& l : lines) {
        SCOPED_TRACE(l.name);
        fire(run, l.name);
        EXPECT_EQ(l.enabled, run->isInputEnabled());
        if (!l.enabled) {
            EXPECT_FALSE(run->isHeld());
        }
    }
}

TEST_F(RunCourse, AMemberJoinsOnceAtItsLineAndNeverAtTheLeaders) {
    TestRun* run = startTest(1);
    ASSERT_NE(nullptr, run);
    press();
    lift();
    fire(run, "char_voice");  // the leader's own line
    // The voice already leads level 1, so its line adds no member, starts no cheer and records no
    // join.
    EXPECT_EQ(1u, run->getChain().size());
    EXPECT_FALSE(run->getFans()->isShowing());
    EXPECT_TRUE(run->getWorld()->joins.empty());

    fire(run, "char_keys");
    ASSERT_EQ(2u, run->getChain().size());
    EXPECT_EQ("keys", run->getChain().back()->getCharName());
    EXPECT_TRUE(run->getChain().back()->isStarted());
    EXPECT_FLOAT_EQ(1, loopVolume(run, "keys"));
    EXPECT_TRUE(run->getFans()->isShowing());
    // The target is gone after the join, but a later line of the same name must still be harmless,
    // as checked below.
    EXPECT_EQ(nullptr, run->getTarget("target_char_keys"));
    // The fans must be quiet again first, or a wrong second cheer could not be told from the rest
    // of the first one.
    frames(120);  // the cheer is over
    ASSERT_FALSE(run->getFans()->isShowing());
    fire(run, "char_keys");  // a second line for a member already in the band
    EXPECT_EQ(2u, run->getChain().size());
    EXPECT_EQ(1u, run->getWorld()->joins.size());
    EXPECT_FALSE(run->getFans()->isShowing());

    fire(run, "track_drums");  // a track line brings the loop in without the member
    EXPECT_FLOAT_EQ(1, loopVolume(run, "drums"));
    EXPECT_EQ(2u, run->getChain().size());
}

TEST_F(RunCourse, AVehicleTakesTheBandAfterAFlashAndAPause) {
    TestRun* run = startTest(3);
    ASSERT_NE(nullptr, run);
    press();
    lift();
    // With the drums picked up the band has two members, which are the two riders expected in the
    // car.
    fire(run, "char_drums");
    fire(run, "vehicle_car");
    RunVehicle* car = run->getVehicle();
    ASSERT_NE(nullptr, car);
    EXPECT_EQ("car", car->getCharName());
    // The vehicle takes over as main character, so contacts and camera follow it while the band
    // rides.
    EXPECT_EQ(car, run->getMainChar());
    EXPECT_EQ(2u, car->getRiders().size());
    EXPECT_TRUE(run->isVehicleBoarding());
    EXPECT_TRUE(run->isPaused());
    EXPECT_TRUE(run->getFlashLayer()->isVisible());
    EXPECT_EQ(255, run->getFlashLayer()->getOpacity());
    EXPECT_EQ(160, car->getLocalZOrder());
    fire(run, "vehicle_plane");  // a vehicle is already there
    EXPECT_EQ(car, run->getVehicle());
    // Boarding takes 0.4 + 0.7 = 1.1 s. After 60 frames (1 s) the run must still be paused, and
    // after 70 (about 1.17 s) it must have gone on.
    frames(60);
    EXPECT_TRUE(run->isPaused()) << "the flash fades in 0.4 s, then 0.7 s more";
    frames(10);
    EXPECT_FALSE(run->isVehicleBoarding());
    EXPECT_FALSE(run->isPaused());
    EXPECT_FALSE(run->getFlashLayer()->isVisible());
    // A member picked up while riding boards once its join has settled.
    fire(run, "char_keys");
    // The new member is not a rider at once; it first joins the chain on foot.
    EXPECT_EQ(2u, car->getRiders().size());
    frames(70);
    EXPECT_EQ(3u, car->getRiders().size());
}

TEST_F(RunCourse, ACollectedStarFliesToTheProgressBar) {
    TestRun* run = startTest(2);
    ASSERT_NE(nullptr, run);
    press();
    Collectible* star = onTheLeader(run, Collectible::create(0, run->speed));
    // Counted before the contact, so the flying star shows up as exactly one more child.
    const size_t hud = run->getHudNode()->getChildrenCount();
    frames(1);
    EXPECT_TRUE(star->isPickedUp());
    EXPECT_EQ(1, run->getStarsCollected());
    ASSERT_EQ(hud + 1, run->getHudNode()->getChildrenCount()) << "a flying star";
    engine::Node* flying = run->getHudNode()->getChildren().back();
    // It starts where the star was met on the screen, 80 to the right of the leader, because the
    // HUD does not scroll with the course.
    EXPECT_FLOAT_EQ(run->getLeaderScreenX() + 80, flying->getPositionX());
    frames(32);
    EXPECT_EQ(hud, run->getHudNode()->getChildrenCount()) << "gone at the bar";
    EXPECT_NE(0, run->getProgressBar()->getFinishFlag()->getRotation()) << "the flag wobbles";
}

// The chain of three makes the outcome readable: one crash leaves two members, while two crashes
// would leave the leader alone.
TEST_F(RunCourse, TwoHitsInOneFrameMakeOneCrash) {
    TestRun* run = startTest(4);
    ASSERT_NE(nullptr, run);
    press();
    lift();
    fire(run, "char_bass");
    fire(run, "char_drums");
    ASSERT_EQ(3u, run->getChain().size());
    DangerTrigger* danger = DangerTrigger::create(4);
    ASSERT_NE(nullptr, danger);
    danger->setName("danger");
    // Added before the bullet, so the obstacle's contact comes first and begins the crash; from
    // then on further hits are ignored.
    onTheLeader(run, danger);
    CannonBullet* bullet = CannonBullet::create();
    ASSERT_NE(nullptr, bullet);
    bullet->setName("bullet");
    onTheLeader(run, bullet);
    frames(1);
    EXPECT_TRUE(run->isFailRunning());
    EXPECT_EQ(1u, sound.idsWith("m22").size()) << "only the obstacle was hit";
    EXPECT_TRUE(run->getTriggers().contains(bullet)) << "the bullet's contact was ignored";
    // Still in the list and still touching the leader, the bullet could set off a second crash
    // once this one is over.
    run->triggers.eraseObject(bullet);  // out of the way for the rest of the crash
    bullet->removeFromParent();
    // Four seconds, enough for the shake, the lost member's fall and the return to play.
    frames(60 * 4);
    EXPECT_EQ(2u, run->getChain().size()) << "one member lost, not two";
}

}  // namespace
