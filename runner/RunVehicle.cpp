/*
 * Turns touches into height and height into everything seen on the vehicle. A touch raises
 * `point`, the base's step in `update` follows, and the change in height then sets the tilt, the
 * trail and the place of the leader's point. Riders should board after `onEnter`, because the head
 * placements `addRunBug` looks up are read there. `engineSound` is shared by entering, leaving and
 * crashing, with -1 meaning that nothing is left to stop.
 */
#include "runner/RunVehicle.h"

#include "ZIRPlayer/Render/Player.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"
#include "runner/RunBug.h"
#include "sound/SoundsController.h"

namespace {

const char* const kTag = "RunVehicle";
const char* const kKinds[] = {"plane", "car", "dino", "submarine"};
// Marks the squash action, so that `onTouched` can stop that one and leave the player's other
// actions alone.
const int kSquashTag = 0x5A5A;
// Seconds in the air after which a held dino stops climbing.
const float kDinoClimbTime = 3;

}  // namespace

bool RunVehicle::isVehicleKind(const std::string& kind) {
    for (const char* k : kKinds)
        if (kind == k) return true;
    return false;
}

RunVehicle* RunVehicle::create(const std::string& kind, float& runSpeed) {
    auto* vehicle = new RunVehicle(kind, runSpeed);
    if (!vehicle->init()) {
        // Not autoreleased yet, so a plain delete is the right release here.
        delete vehicle;
        return nullptr;
    }
    vehicle->autorelease();
    vehicle->setAnchorPoint(engine::Vec2(0.5f, 0));
    return vehicle;
}

RunVehicle::~RunVehicle() = default;

bool RunVehicle::init() {
    // Checked before the base's initialisation, so a refused kind never gets as far as loading an
    // animation.
    if (!isVehicleKind(charName)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "refused vehicle kind \"%s\"", charName.c_str());
        return false;
    }
    return RunChar::init();
}

void RunVehicle::onEnter() {
    RunChar::onEnter();
    player->setRepeat(true);
    player->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    const engine::Size size = player->getContentSize();
    if (charName == "dino") player->setPositionY(-40);
    const std::string trailFile = "particles/vehicle-" + charName + ".plist";
    // Entering again keeps the trail made the first time. A kind without a particle file has none,
    // so later uses test for null.
    if (!trail && engine::FileUtils::getInstance()->isFileExist(trailFile)) {
        trail = engine::ParticleSystem::create(trailFile);
        if (trail) {
            trail->setPosition(size.width * 0.3f, size.height * 0.5f);
            addChild(trail, -1);
        }
    }
    const std::string sound = "sounds/runner/sfx/vehicle-" + charName + ".mp3";
    engineSound = vq::SoundsController::shared()->playEffect(sound.c_str(), true);
    heads = engine::FileUtils::getInstance()->getValueMapFromFile("plists/vehicle-" + charName + ".plist");
    if (heads.empty())
        engine::logPrint(engine::LOG_WARN, kTag, "no head placements for \"%s\"", charName.c_str());
}

void RunVehicle::onExit() {
    // After a crash the id is already -1, so the sound is not stopped twice.
    if (engineSound != -1) vq::SoundsController::shared()->stopEffect(unsigned(engineSound));
    engineSound = -1;
    RunChar::onExit();
}

void RunVehicle::onTouched() {
    if (charName == "plane") {
        point->y += 1;
    } else if (charName == "car") {
        // Touches in the air add nothing, so a car cannot climb by holding.
        if (colliding) point->y += 15;
    } else if (charName == "dino") {
        if (airTime < kDinoClimbTime) {
            point->y += 0.8f;
        } else {
            // Moving `prevY` up to y drops the rise held in their difference. With y 200 and
            // `prevY` 199.2 the difference goes from +0.8 to -0.1, so the dino sinks although it
            // is still held.
            point->prevY = point->y;
            point->y -= 0.1f;
        }
    } else {
        point->y += 0.8f;
    }
    // A squash still easing back from an earlier touch would pull against the scale set next.
    player->stopActionByTag(kSquashTag);
    player->setScaleX(1.03f);
    player->setScaleY(0.94f);
    engine::Action* back = engine::ScaleTo::create(0.05f, 1, 1);
    back->setTag(kSquashTag);
    player->runAction(back);
}

void RunVehicle::update(float dt) {
    RunChar::update(dt);
    if (detached) return;
    // Positive when the vehicle has dropped. From 210 to 205 it is 5: the tilt becomes 10, the
    // trail's spin 20, and with a player 100 high the trail stands at 40 + 20 = 60.
    const float fall = lastY - getPositionY();
    player->setRotation(fall * 2);
    // Only the first rider's point is placed here; the rest of the band is drawn along by the
    // joins.
    if (RunBug* leader = riders.front()) {
        leader->getPoint()->x = getPositionX();
        leader->getPoint()->y = getPositionY();
    }
    if (trail) {
        const float k = fall * 4;
        trail->setStartSpin(k);
        trail->setSpeed(*speed * trailSpeed);
        trail->setPosition(trail->getPositionX(), player->getContentSize().height * 0.4f + k);
    }
    if (charName == "dino") {
        // Touching the floor gives the dino its full climbing time back.
        if (colliding)
            airTime = 0;
        else
            airTime += dt;
        const char* sequence = colliding ? "walk" : "fly";
        // Set only on a change, so the sequence is not begun anew each frame.
        if (player->getAnimSetName() != sequence) player->setAnimSet(sequence);
        if (!player->isPlaying()) player->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    }
}

void RunVehicle::addRunBug(RunBug* member) {
    if (!member || riders.contains(member)) return;
    member->switchToVehicle();
    const std::string& name = member->getCharName();
    engine::Sprite* head = engine::Sprite::createOrEmpty("runner/vehicle-head/" + name + ".png");
    head->setAnchorPoint(engine::Vec2(0.5f, 0));
    const engine::Value& entry = engine::valueFor(heads, name);
    // A missing placement is only logged; the member still boards.
    if (entry.getType() != engine::Value::Type::MAP)
        engine::logPrint(engine::LOG_WARN, kTag, "\"%s\" has no head placement for \"%s\"", charName.c_str(),
                         name.c_str());
    const engine::ValueMap& place = entry.asValueMap();
    const float x = engine::valueFor(place, "x").asFloat(), y = engine::valueFor(place, "y").asFloat();
    // The x counts from the player's middle: with a width of 300 and x -40 the head stands at 110.
    // The move below then lifts it by 100, so a y of 20 ends at 120.
    head->setPosition(player->getContentSize().width * 0.5f + x, y);
    head->setRotation(engine::valueFor(place, "rotation").asFloat());
    player->addChild(head, engine::valueFor(place, "z").asInt());
    head->runAction(engine::Sequence::create(
        engine::EaseBackOut::create(engine::MoveBy::create(0.2f, engine::Vec2(0, 100))),
        engine::RepeatForever::create(
            engine::Sequence::create(engine::RotateBy::create(0.15f, -5), engine::RotateBy::create(0.15f, 5)))));
    // Boarding order is kept, which makes the first member on board the one `update` treats as
    // leader.
    riders.pushBack(member);
}

RunBug* RunVehicle::addRunBugOfJoin(const ZIz::Join& join, const std::vector<RunBug*>& chain) {
    for (RunBug* member : chain) {
        // Compares the points themselves, not their coordinates. A member already riding is
        // returned too, since `addRunBug` ignores the repeat.
        if (member && member->getPoint() == join.b) {
            addRunBug(member);
            return member;
        }
    }
    return nullptr;
}

void RunVehicle::doFailScenario(FailCallback callback) {
    if (engineSound != -1) vq::SoundsController::shared()->stopEffect(unsigned(engineSound));
    engineSound = -1;
    if (trail) trail->stopSystem();
    for (RunBug* rider : riders) rider->switchToChar();
    // Hides the player alone, and with it the heads, which are its children. The vehicle node
    // stays visible because the explosion is added to it.
    player->setVisible(false);
    vq::SoundsController::shared()->playEffect("sounds/runner/sfx/vehicle-explosion.mp3",
                                               vq::SoundEngine::EndCallback(), 128, false);
    ZIR::Player* explosion = ZIR::Player::create("zir/runner/explosion.zir", 1.0f);
    if (!explosion) {
        // Without its animation the explosion ends at once.
        if (callback) callback(this);
        return;
    }
    // Centres the explosion on the player's height whatever its anchor: with a height of 200,
    // anchor y 0 adds 100 and anchor y 0.5 adds nothing.
    explosion->setPosition(player->getPosition() +
                           engine::Vec2(0, player->getContentSize().height * (0.5f - player->getAnchorPoint().y)));
    addChild(explosion);
    explosion->setCallback([this, callback](ZIR::Player* self) {
        // Removed from inside its own frame: kept alive until the frame's pool drains.
        self->retain();
        self->autorelease();
        self->removeFromParent();
        if (callback) callback(this);
    });
    explosion->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
}
