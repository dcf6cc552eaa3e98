// The run characters on the demo content, rendered headless: names accepted and refused, the
// member constants, the follow step and the on-floor test, the rise of every kind and the dino's
// air time, the members' walk and fly, boarding and the riders, and the crash scenarios.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZIRPlayer/Render/Player.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"
#include "runner/RunBug.h"
#include "runner/RunVehicle.h"
#include "runner/Trigger.h"
#include "support_runner.h"

using runnertest::RunnerFixture;

namespace {

// Puts the character's point at y (no speed) and runs its follow step.
void placeAt(RunChar* c, float x, float y) {
    // Speed is the difference between a point's current and previous position, so setting both to
    // the same value leaves the point at rest.
    c->getPoint()->x = c->getPoint()->prevX = x;
    c->getPoint()->y = c->getPoint()->prevY = y;
    // Runs the follow step directly, without a frame of the driver, so it also works for
    // characters that are not in the layer.
    c->update(0);
}

}  // namespace

using Characters = RunnerFixture;

TEST_F(Characters, OnlyTheSixMembersAndFourVehiclesAreMade) {
    // Has to exist before the refused calls below, whose messages are checked at the end.
    engine::LogCapture log;
    for (const char* name : {"voice", "guitar", "bass", "drums", "sax", "keys"}) {
        // The second argument false leaves the character out of the layer, so a test can inspect
        // it or set it up before it enters.
        RunBug* bug = member(name, false);
        ASSERT_NE(bug, nullptr);
        EXPECT_EQ(bug->getCharName(), name);
        // Bottom middle: the character stands on its point, so a point at floor height puts its
        // feet on the floor.
        EXPECT_EQ(bug->getAnchorPoint(), engine::Vec2(0.5f, 0));
    }
    for (const char* kind : {"plane", "car", "dino", "submarine"}) EXPECT_NE(vehicle(kind, false), nullptr);
    // Names from layout and property-list files become file paths: anything else is refused.
    for (const char* bad : {"piano", "", "../guitar", "guitar/../../x", "Guitar", "boat"}) {
        // The same names go to all three factories, so "Guitar" shows that case counts, and the
        // two with ".." that a path around a good name is refused as well.
        EXPECT_EQ(RunBug::create(bad, speed), nullptr) << bad;
        EXPECT_EQ(RunVehicle::create(bad, speed), nullptr) << bad;
        EXPECT_EQ(VehicleTrigger::create(bad), nullptr) << bad;
    }
    // Members and vehicles have separate lists: a name that is good for one factory is refused by
    // the other.
    EXPECT_EQ(RunVehicle::create("voice", speed), nullptr);
    EXPECT_EQ(RunBug::create("plane", speed), nullptr);
    EXPECT_TRUE(log.contains("refused member name \"../guitar\"", "RunBug"));
    EXPECT_TRUE(log.contains("refused vehicle kind \"boat\"", "RunVehicle"));
    EXPECT_TRUE(log.contains("refused vehicle kind \"piano\"", "Trigger"));
}

TEST_F(Characters, MemberConstantsAndShape) {
    struct Case {
        const char* name;
        float joinLength;
        int zOrder;
    };
    // These values are fixed per member, and drums and bass share a z-order while voice and guitar
    // share a join length, so neither identifies a member.
    const Case cases[] = {{"drums", 70, 149}, {"keys", 80, 146}, {"voice", 125, 148},
                          {"bass", 170, 149}, {"sax", 190, 145},  {"guitar", 125, 150}};
    for (const Case& c : cases) {
        RunBug* bug = member(c.name, false);
        ASSERT_NE(bug, nullptr);
        EXPECT_EQ(bug->getJoinLength(), c.joinLength) << c.name;
        // A value that no member uses, so the z-order read after addChild can only have been set
        // on entering.
        bug->setLocalZOrder(1);
        layer->addChild(bug);
        EXPECT_EQ(bug->getLocalZOrder(), c.zOrder) << c.name << " takes its z-order on entering";
        // Half the animation's width by 0.7 of its height; the animation at (width / 2, 0).
        const engine::Size anim = bug->getPlayer()->getContentSize();
        // An animation of 200 by 300 would give a content size of 100 by 210, with the animation
        // placed at x 100.
        EXPECT_FLOAT_EQ(bug->getContentSize().width, anim.width * 0.5f) << c.name;
        EXPECT_FLOAT_EQ(bug->getContentSize().height, anim.height * 0.7f) << c.name;
        EXPECT_EQ(bug->getPlayer()->getPosition(), engine::Vec2(anim.width * 0.5f, 0)) << c.name;
        // The point starts high above the course until the run places it.
        EXPECT_EQ(bug->getPoint()->x, 384);
        EXPECT_EQ(bug->getPoint()->y, 1000);
        // A new member has the mass that the chain tests give to a leader, not the 1 of a trailing
        // member.
        EXPECT_EQ(bug->getPoint()->mass, 100);
        EXPECT_EQ(bug->getPoint()->maxSpeedY, 200);
    }
}

TEST_F(Characters, FollowsItsPointAndTestsTheFloor) {
    RunBug* bug = member("voice");
    struct Case {
        float floor, y;
        bool onFloor;
    };
    // The tolerance grows with the floor height: the limit is 1 % above it, 60.6 for a floor of 60
    // and 101 for a floor of 100.
    const Case cases[] = {{60, 60, true}, {60, 60.6f, true}, {60, 60.7f, false}, {60, 300, false},
                          {100, 101, true}, {100, 101.1f, false}};
    for (const Case& c : cases) {
        bug->setFloorHeight(c.floor);
        // The floor height has to be set first, since the follow step inside placeAt is what
        // refreshes the on-floor flag.
        placeAt(bug, 500, c.y);
        EXPECT_EQ(bug->getPosition(), engine::Vec2(500, c.y));
        EXPECT_EQ(bug->getColliding(), c.onFloor) << "floor " << c.floor << " y " << c.y;
    }
    // In the running scene the follow step runs every frame and remembers the last position.
    bug->getPoint()->x = 640;
    bug->getPoint()->y = 200;
    driver->step();
    EXPECT_EQ(bug->getPosition(), engine::Vec2(640, 200));
    // Still the x from the last table row, because the last position is saved before the character
    // moves to its point.
    EXPECT_EQ(bug->getLastX(), 500);
    bug->getPoint()->y = 250;
    driver->step();
    // One frame behind: the character is now at 250 and remembers the 200 of the frame before.
    EXPECT_EQ(bug->getLastY(), 200);
    EXPECT_EQ(bug->getPositionY(), 250);
    // The contact box: (x - w / 8, y + h / 8) by the content size.
    const engine::Rect box = bug->getBoundingBox();
    const engine::Size size = bug->getContentSize();
    EXPECT_FLOAT_EQ(box.origin.x, 640 - size.width * 0.125f);
    EXPECT_FLOAT_EQ(box.origin.y, 250 + size.height * 0.125f);
    // The contact box is shifted but keeps the full content size.
    EXPECT_EQ(box.size, size);
}

TEST_F(Characters, RiseTablePerKind) {
    struct Case {
        const char* name;
        float y;      // 60 is on the floor
        float rise;   // of the point's y per call
    };
    // Members push off harder from the floor than in the air, the car jumps by 15 from the floor
    // and cannot rise in the air, and the plane, dino and submarine rise the same anywhere.
    const Case cases[] = {
        {"guitar", 60, 2.0f},   {"guitar", 300, 0.8f}, {"sax", 60, 2.0f},   {"sax", 300, 0.8f},
        {"plane", 60, 1},       {"plane", 300, 1},     {"car", 60, 15},     {"car", 300, 0},
        {"dino", 60, 0.8f},     {"dino", 300, 0.8f},   {"submarine", 60, 0.8f}, {"submarine", 300, 0.8f},
    };
    for (const Case& c : cases) {
        // Both branches are cast to the shared base so that one loop can drive members and
        // vehicles through the same onTouched call.
        RunChar* ch = RunBug::isMemberName(c.name) ? static_cast<RunChar*>(member(c.name, false))
                                                   : static_cast<RunChar*>(vehicle(c.name, false));
        ASSERT_NE(ch, nullptr);
        // Sets the on-floor flag through the follow step, which the guitar, sax and car rows
        // depend on.
        placeAt(ch, 400, c.y);
        ch->onTouched();
        EXPECT_NEAR(ch->getPoint()->y - c.y, c.rise, 1e-4) << c.name << " at " << c.y;
        // onTouched moves y and leaves prevY alone, so the next point step reads the difference as
        // speed: the car goes from 60 to 75 and leaves with 15 per step before damping.
        EXPECT_FLOAT_EQ(ch->getPoint()->prevY, c.y) << c.name << ": the rise becomes speed";
    }
}

TEST_F(Characters, VehicleSquashesOnEveryRise) {
    RunVehicle* plane = vehicle("plane");
    placeAt(plane, 400, 300);
    plane->onTouched();
    // The squash is set at once, 3 % wider and 6 % lower, and has eased back to 1 within the 0.1 s
    // below.
    EXPECT_FLOAT_EQ(plane->getPlayer()->getScaleX(), 1.03f);
    EXPECT_FLOAT_EQ(plane->getPlayer()->getScaleY(), 0.94f);
    run(0.1f);
    EXPECT_FLOAT_EQ(plane->getPlayer()->getScaleX(), 1);
    EXPECT_FLOAT_EQ(plane->getPlayer()->getScaleY(), 1);
}

TEST_F(Characters, DinoStopsClimbingAfterThreeSecondsInTheAir) {
    RunVehicle* dino = vehicle("dino");
    ZIz::Point* p = dino->getPoint();
    p->x = p->prevX = 400;
    p->y = p->prevY = 400;
    // Nothing moves the point during these frames, so the dino hangs at 400 and its air time
    // simply adds up.
    run(2.9f);
    EXPECT_NEAR(dino->getAirTime(), 2.9f, 0.01f);
    EXPECT_EQ(dino->getPlayer()->getAnimSetName(), "fly");
    dino->onTouched();
    EXPECT_FLOAT_EQ(p->y, 400.8f) << "still climbing";
    // Takes back the 0.8 just gained, so the next part starts from 400 without speed.
    p->y = p->prevY = 400;
    // Brings the total to about 3.1 s, just over the limit of 3.
    run(0.2f);
    ASSERT_GE(dino->getAirTime(), 3.0f);
    p->y = 400;
    p->prevY = 390;  // rising
    dino->onTouched();
    EXPECT_FLOAT_EQ(p->y, 399.9f) << "sinks while held";
    // prevY moves up from 390 to the 400 held before the touch, so the upward speed of 10 is gone
    // and just the 0.1 of sinking remains.
    EXPECT_FLOAT_EQ(p->prevY, 400) << "and loses its vertical speed";
    // Touching the floor resets the air time.
    p->y = p->prevY = 60;
    // The air time is cleared by the follow step, not by moving the point, so a frame has to pass.
    driver->step();
    EXPECT_EQ(dino->getAirTime(), 0);
    EXPECT_EQ(dino->getPlayer()->getAnimSetName(), "walk");
    dino->onTouched();
    // With the air time back at zero the full rise of 0.8 works again.
    EXPECT_FLOAT_EQ(p->y, 60.8f);
}

TEST_F(Characters, StartedMembersWalkOnTheFloorAndFlyInTheAir) {
    RunBug* bug = member("bass");
    ZIR::Player* anim = bug->getPlayer();
    // The sequence shown before the start is not fixed here, so it is stored and compared instead
    // of named.
    const std::string before = anim->getAnimSetName();
    // Not started: the point moves, the sequence does not change.
    placeAt(bug, 400, 300);
    bug->getPoint()->y = 200;
    run(0.2f);
    EXPECT_EQ(anim->getAnimSetName(), before);
    // The point has dropped by 100, yet there is no tilt: tilting, like the change of sequence,
    // waits for startRun.
    EXPECT_EQ(anim->getRotation(), 0);

    bug->startRun();
    // The characters were created with this variable and read its current value, so a change here
    // reaches them in the next frame.
    speed = 1.5f;
    bug->getPoint()->y = bug->getPoint()->prevY = 300;
    driver->step();
    EXPECT_EQ(anim->getAnimSetName(), "fly");
    EXPECT_TRUE(anim->isPlaying());
    EXPECT_FLOAT_EQ(anim->getFps(), 22.5f) << "run speed x 15";
    // Falling by 10 in a frame tilts it by 10 degrees and squashes it.
    bug->getPoint()->y = bug->getPoint()->prevY = 290;
    driver->step();
    // The tilt is the height lost since the last frame, 300 - 290, taken as degrees.
    EXPECT_FLOAT_EQ(anim->getRotation(), 10);
    EXPECT_FLOAT_EQ(anim->getScaleX(), 1.05f);
    EXPECT_FLOAT_EQ(anim->getScaleY(), 0.95f);
    bug->getPoint()->y = bug->getPoint()->prevY = 60;
    driver->step();
    EXPECT_EQ(anim->getAnimSetName(), "walk");
    // Paused, it keeps its look.
    bug->pauseAnim();
    EXPECT_FALSE(anim->isPlaying());
    bug->getPoint()->y = bug->getPoint()->prevY = 400;
    // The height of 400 would call for "fly", but a paused member skips the change of sequence.
    driver->step();
    EXPECT_EQ(anim->getAnimSetName(), "walk");
    bug->resumeAnim();
    // The sequence is chosen in the follow step, so a frame has to pass after resuming before
    // "fly" can show.
    driver->step();
    EXPECT_EQ(anim->getAnimSetName(), "fly");
}

TEST_F(Characters, TheLeaderIdlesUntilTheRunStarts) {
    RunBug* leader = member("guitar", false);
    // Set before addChild, so the member already counts as the leader when it enters.
    leader->setMainChar(true);
    layer->addChild(leader);
    EXPECT_EQ(leader->getPlayer()->getAnimSetName(), "idle");
    EXPECT_TRUE(leader->getPlayer()->isPlaying());
    RunBug* other = member("keys");
    EXPECT_NE(other->getPlayer()->getAnimSetName(), "idle");
}

// ---- vehicles and riders -----------------------------------------------------------------------

TEST_F(Characters, VehicleEngineTrailAndPlacement) {
    struct Case {
        const char* kind;
        bool trail;
        float animY;
    };
    const Case cases[] = {{"plane", true, 0}, {"car", true, 0}, {"dino", false, -40}, {"submarine", true, 0}};
    for (const Case& c : cases) {
        RunVehicle* v = vehicle(c.kind);
        const std::string engineFile = std::string("sounds/runner/sfx/vehicle-") + c.kind + ".mp3";
        // The recorder keeps sounds of removed vehicles too; each kind has its own file, so one id
        // here means that the engine was started once.
        ASSERT_EQ(sound.idsOf(engineFile).size(), 1u) << c.kind;
        const int id = sound.idsOf(engineFile)[0];
        EXPECT_TRUE(sound.sounds[id].loop) << c.kind;
        EXPECT_EQ(v->getEngineSound(), id);
        EXPECT_EQ(v->getTrail() != nullptr, c.trail) << c.kind;
        EXPECT_EQ(v->getPlayer()->getPositionY(), c.animY) << c.kind;
        EXPECT_TRUE(v->getPlayer()->isPlaying()) << c.kind;
        EXPECT_EQ(v->getHeads().size(), 6u) << c.kind << " places every member's head";
        // Shared by all characters of the test, hence the reset to 1 before the next vehicle is
        // made.
        speed = 2;
        placeAt(v, 400, 300);
        // placeAt left the vehicle at 300, so this is a fall of 10 in one frame, which gives a
        // tilt of 20 degrees where a member would tilt by 10.
        v->getPoint()->y = v->getPoint()->prevY = 290;
        driver->step();
        EXPECT_FLOAT_EQ(v->getPlayer()->getRotation(), 20) << c.kind << ": tilts twice the fall";
        if (c.trail) {
            EXPECT_FLOAT_EQ(v->getTrail()->getSpeed(), 700) << c.kind;
            EXPECT_FLOAT_EQ(v->getTrail()->getStartSpin(), 40) << c.kind;
        }
        speed = 1;
        // The vehicle may be freed here, so the check below uses the id copied earlier and v is
        // not touched again, except as text in c.kind.
        v->removeFromParent();
        EXPECT_TRUE(sound.sounds[id].stopped) << c.kind << ": leaving stops the engine";
    }
}

TEST_F(Characters, BoardingTakesEachMemberOnceAndTheLeaderCarriesTheBand) {
    RunVehicle* car = vehicle("car");
    RunBug* leader = member("guitar");
    RunBug* voice = member("voice");
    RunBug* bass = member("bass");
    // The animation may have children of its own, so heads are counted as an increase.
    const size_t headsBefore = car->getPlayer()->getChildrenCount();
    // The order matters: the first to board takes slot 0, and its point is the one that travels
    // with the car.
    for (RunBug* b : {leader, voice, bass}) car->addRunBug(b);
    // A member picked up shortly before boarding settles afterwards: it does not ride twice.
    car->addRunBug(bass);
    car->addRunBug(leader);
    ASSERT_EQ(car->getRiders().size(), 3u);
    EXPECT_EQ(car->getRiders().at(0), leader);
    // Five calls were made, but the two repeats must add neither a rider nor a head.
    EXPECT_EQ(car->getPlayer()->getChildrenCount(), headsBefore + 3) << "one head each";
    EXPECT_FALSE(voice->getPlayer()->isVisible());
    EXPECT_FALSE(voice->getPlayer()->isPlaying());

    // The heads sit where the vehicle's file says, then rise by 100.
    const engine::ValueMap& place = car->getHeads().at("voice").asValueMap();
    // The heads are unnamed children of the animation, so the voice's head is found by the z-order
    // and rotation that the vehicle's file gives it.
    engine::Sprite* head = nullptr;
    for (engine::Node* child : car->getPlayer()->getChildren())
        if (child->getLocalZOrder() == place.at("z").asInt() && child->getRotation() == place.at("rotation").asFloat())
            head = dynamic_cast<engine::Sprite*>(child);
    ASSERT_NE(head, nullptr);
    // The x in the file counts from the middle of the animation: with a width of 400, an x of -30
    // would put the head at 170.
    const float x = car->getPlayer()->getContentSize().width * 0.5f + place.at("x").asFloat();
    EXPECT_FLOAT_EQ(head->getPositionX(), x);
    // Has to be read before any frame runs, because the rise by 100 starts from this height.
    EXPECT_FLOAT_EQ(head->getPositionY(), place.at("y").asFloat());
    EXPECT_EQ(head->getAnchorPoint(), engine::Vec2(0.5f, 0));
    run(0.3f);
    EXPECT_NEAR(head->getPositionY(), place.at("y").asFloat() + 100, 0.5f);

    // The leader's point travels with the vehicle.
    placeAt(car, 900, 240);
    driver->step();
    EXPECT_EQ(leader->getPoint()->x, 900);
    EXPECT_EQ(leader->getPoint()->y, 240);
    // Riders other than the leader keep their own points; only the leader's is moved along.
    EXPECT_NE(voice->getPoint()->x, 900);
}

TEST_F(Characters, ASettledJoinBoardsItsOwnMember) {
    RunVehicle* plane = vehicle("plane");
    RunBug* leader = member("guitar");
    RunBug* drums = member("drums");
    RunBug* sax = member("sax");
    // The candidates among which the join's end b is looked up; the order of pick-up must not
    // decide who boards.
    const std::vector<RunBug*> chain = {leader, drums, sax};
    plane->addRunBug(leader);
    // Two members picked up close together while riding: the first join settles first.
    ZIz::Join drumsJoin, saxJoin;
    // Both joins share the leader as end a, so end b is what tells the two members apart.
    drumsJoin.a = saxJoin.a = leader->getPoint();
    drumsJoin.b = drums->getPoint();
    saxJoin.b = sax->getPoint();
    EXPECT_EQ(plane->addRunBugOfJoin(drumsJoin, chain), drums);
    ASSERT_EQ(plane->getRiders().size(), 2u);
    EXPECT_EQ(plane->getRiders().at(1), drums) << "not the last picked up";
    EXPECT_TRUE(sax->getPlayer()->isVisible());
    // A repeat still returns the member it found, so a result other than null does not mean that
    // someone new has boarded.
    EXPECT_EQ(plane->addRunBugOfJoin(drumsJoin, chain), drums);
    EXPECT_EQ(plane->getRiders().size(), 2u) << "already riding";
    EXPECT_EQ(plane->addRunBugOfJoin(saxJoin, chain), sax);
    EXPECT_EQ(plane->getRiders().size(), 3u);
    ZIz::Point stranger;
    ZIz::Join other;
    // This point belongs to no one in the chain, so the lookup returns null and the riders stay as
    // they were.
    other.b = &stranger;
    EXPECT_EQ(plane->addRunBugOfJoin(other, chain), nullptr);
    EXPECT_EQ(plane->getRiders().size(), 3u);
}

// ---- crashes -----------------------------------------------------------------------------------

TEST_F(Characters, VehicleCrashPutsTheBandBackOnFootAndExplodes) {
    for (bool withCallback : {false, true}) {
        RunVehicle* dino = vehicle("dino");
        RunBug* leader = member("voice");
        RunBug* keys = member("keys");
        dino->addRunBug(leader);
        dino->addRunBug(keys);
        // Copied before the crash, so that the check does not depend on what the vehicle reports
        // once its engine has stopped.
        const int engineId = dino->getEngineSound();
        int calls = 0;
        RunChar* got = nullptr;
        RunChar::FailCallback callback;
        // In the first round the callback stays an empty std::function, which the crash has to
        // accept.
        if (withCallback) callback = [&](RunChar* c) { ++calls, got = c; };
        const size_t children = dino->getChildrenCount();
        dino->doFailScenario(callback);
        EXPECT_TRUE(sound.sounds[engineId].stopped);
        // Sounds are counted over the whole test, so the second round expects 2 and the order
        // false, true matters.
        EXPECT_EQ(played("vehicle-explosion.mp3"), withCallback ? 2u : 1u);
        EXPECT_FALSE(dino->getPlayer()->isVisible());
        EXPECT_TRUE(leader->getPlayer()->isVisible());
        EXPECT_TRUE(keys->getPlayer()->isVisible());
        EXPECT_EQ(dino->getChildrenCount(), children + 1) << "the explosion";
        run(1.5f);
        EXPECT_EQ(dino->getChildrenCount(), children) << "the explosion removed itself";
        EXPECT_EQ(calls, withCallback ? 1 : 0);
        if (withCallback) {
            EXPECT_EQ(got, dino);
        }
        // Each round makes a new dino; removing this one stops it from running on beside the next.
        dino->removeFromParent();
    }
}

TEST_F(Characters, LeaderCrashStaysOnScreenBlinking) {
    RunBug* leader = member("guitar");
    leader->setMainChar(true);
    leader->startRun();
    // Must come before the crash: once detached, the leader no longer follows its point.
    placeAt(leader, 800, 200);
    int calls = 0;
    leader->doFailScenario([&](RunChar* c) {
        EXPECT_EQ(c, leader);
        ++calls;
    });
    EXPECT_TRUE(leader->isDetached());
    EXPECT_FALSE(leader->getPlayer()->isVisible());
    EXPECT_TRUE(leader->getFailPicture0()->isVisible());
    // Moves from the bottom middle to the centre, so any turning or scaling of the crashed leader
    // is around its middle.
    EXPECT_EQ(leader->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    // The callback is due after 0.74 s: not yet at 0.7, but called by 0.8.
    run(0.7f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(played("clap.mp3"), 1u);
    ASSERT_EQ(sound.idsWith("clap.mp3").size(), 1u);
    EXPECT_FLOAT_EQ(sound.sounds[sound.idsWith("clap.mp3")[0]].volume, 0.8f);
    run(0.1f);
    EXPECT_EQ(calls, 1) << "0.12 + 0.12 + 0.5 s";
    // Detached: it stays where the crash put it, whatever its point does.
    const engine::Vec2 at = leader->getPosition();
    // A follow step that was still active would pull the leader up to 500 in the next frame.
    leader->getPoint()->y = 500;
    run(1.5f);
    EXPECT_EQ(leader->getPosition(), at);
    // The blinking repeats without end, but the callback must not be called again with it.
    EXPECT_EQ(calls, 1);
    // One blink loop of 2.1 s plays the blink sound three times; it goes on.
    EXPECT_EQ(played("bug-blink.mp3"), 3u);
    // Exactly one loop longer, so it adds three blink sounds wherever in the loop it begins.
    run(2.1f);
    EXPECT_EQ(played("bug-blink.mp3"), 6u);
}

TEST_F(Characters, MemberCrashSpinsBlinksAndDrops) {
    RunBug* bug = member("sax");
    bug->startRun();
    placeAt(bug, 700, 150);
    int calls = 0;
    bug->doFailScenario([&](RunChar*) { ++calls; });
    // The steps add up to 2.25 s, so the checks sit on either side of it, at 2.2 and 2.3.
    run(2.2f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(played("clap.mp3"), 1u);
    // A member blinks a fixed four times and then drops, unlike the leader, whose blinking goes
    // on.
    EXPECT_EQ(played("bug-blink.mp3"), 4u);
    // Read just before the end, so the comparison below covers the last 0.1 s alone, in which the
    // member falls by more than 500.
    const float beforeDrop = bug->getPositionY();
    run(0.1f);
    EXPECT_EQ(calls, 1) << "0.1 + 0.3 + 0.05 + 1.6 + 0.2 s";
    EXPECT_LT(bug->getPositionY(), beforeDrop - 500) << "dropped off the screen";
    EXPECT_FALSE(bug->getPlayer()->isVisible());
    // Whatever scaling the crash applied to the picture has to be back at 1 by the end.
    EXPECT_FLOAT_EQ(bug->getFailPicture0()->getScale(), 1);
}
