/*
 * Builds the nodes of a run course and plays what is seen and heard when they are touched.
 * Creation goes through `made`, which runs init and autoreleases. Most pictures wait for onEnter,
 * where a null test keeps a second entering from adding another, while Collectible builds its own
 * in init. A pick-up goes to the base doPickup first, so the fire callback runs before the sound
 * and the animation. Beat pulses scale the trigger itself, whereas pick-up animations work on its
 * children, so the two do not overwrite each other.
 */
#include "runner/Trigger.h"

#include <cctype>

#include "MathUtils.h"
#include "ZIRPlayer/Render/Player.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"
#include "runner/RunVehicle.h"
#include "sound/SoundsController.h"

using engine::Vec2;

namespace {

const char* const kTag = "Trigger";
const char* const kHitSound = "sounds/runner/sfx/m22.mp3";
const int kBeatTag = 0xBEA7;

// A one-shot sound with no end callback.
void playOnce(const char* file) {
    vq::SoundsController::shared()->playEffect(file, vq::SoundEngine::EndCallback(), 128, false);
}

// A beat's pulse: `scale` at once, back to 1 in 0.25 s (a pulse still running is replaced).
void pulse(engine::Node* node, float scale) {
    if (!node->getParent()) return;
    // The tag cancels the earlier ScaleTo alone; two at once would set the scale against each
    // other. The contact box follows the scale, so a star pulsed to 1.2 is also 20 % larger to
    // touch until it shrinks back.
    node->stopActionByTag(kBeatTag);
    node->setScale(scale);
    engine::Action* back = engine::ScaleTo::create(0.25f, 1);
    back->setTag(kBeatTag);
    node->runAction(back);
}

// A child picture at (0, 0) that gives its size to `owner`.
engine::Sprite* addPicture(engine::Node* owner, const std::string& file, int z = 0) {
    engine::Sprite* picture = engine::Sprite::createOrEmpty(file);
    picture->setPosition(0, 0);
    owner->addChild(picture, z);
    // Trigger::getBoundingBox works from the owner's content size, so the contact box gets its
    // size here.
    owner->setContentSize(picture->getContentSize());
    return picture;
}

std::vector<Vec2> grid(std::initializer_list<float> xs, std::initializer_list<float> ys) {
    std::vector<Vec2> v;
    // Goes row by row: grid({-90, 0, 90}, {60, -50}) gives (-90, 60), (0, 60), (90, 60), then the
    // same three x at y -50.
    for (float y : ys)
        for (float x : xs) v.emplace_back(x, y);
    return v;
}

}  // namespace

// The header's extern declaration gives this const external linkage. It is filled at start-up by
// running code, so initialisers of globals in other sources must not read it. The last list is the
// one before it with y negated.
const std::vector<std::vector<Vec2>> starPos = {
    grid({-180, -60, 60, 180}, {130, 8, -115}),
    {{70, 170}, {-239, 60}, {-120, 60}, {0, 60}, {120, 60}, {-239, -50}, {-120, -50}, {0, -50}, {120, -50},
     {240, 3}, {70, -170}},
    {{-200, 170}, {-10, 165}, {-90, 80}, {100, 80}, {10, 10}, {200, 10}, {-90, -70}, {100, -70}, {-200, -160},
     {-10, -160}},
    grid({-90, 0, 90}, {60, -50}),
    {{-270, 100}, {-160, 60}, {-50, 20}, {60, 20}, {170, 60}, {280, 100}},
    {{-270, -100}, {-160, -60}, {-50, -20}, {60, -20}, {170, -60}, {280, -100}},
};

// ---- Trigger -----------------------------------------------------------------------------------

engine::Rect Trigger::getBoundingBox() const {
    // In the parent's coordinates, ignoring rotation. A width of 100 at scale 1.2 and x = 300
    // gives a box from 240 to 360.
    const float w = getScaleX() * getContentSize().width, h = getScaleY() * getContentSize().height;
    return engine::Rect(getPositionX() - w * 0.5f, getPositionY() - h * 0.5f, w, h);
}

void Trigger::doPickup() {
    // Keeps no memory of earlier calls: a second call fires again unless the subclass guards
    // against it, as Collectible does.
    if (fireCallback) fireCallback(this);
}

// Initialises `object` and hands it to the autorelease pool; null (and deleted) when init fails.
template <class T>
static T* made(T* object) {
    if (!object->init()) {
        delete object;
        return nullptr;
    }
    // From here the pool owns the object, so the caller has to add it to a parent or retain it
    // before the pool is drained.
    object->autorelease();
    return object;
}

// ---- LineTrigger -------------------------------------------------------------------------------

LineTrigger* LineTrigger::create() { return made(new LineTrigger()); }

void LineTrigger::onEnter() {
    Trigger::onEnter();
    if (!picture) picture = addPicture(this, "runner/line.png");
}

// ---- Collectible -------------------------------------------------------------------------------

Collectible* Collectible::create(int collectibleTag, float& runSpeed) {
    return made(new Collectible(collectibleTag, runSpeed));
}

bool Collectible::init() {
    if (!Trigger::init()) return false;
    setName("collectible");
    // Both children are made in init, not onEnter, so resetState and onExit can use them without a
    // null test.
    star = addPicture(this, "runner/star.png", 0);
    note = engine::Sprite::createOrEmpty("runner/note" + std::to_string(Math::RandomRange(0, 2)) + ".png");
    note->setPosition(0, -1);
    addChild(note, 5);
    using namespace engine;
    // Each move is undone by its opposite, so the loop does not drift. The star's cycle takes 0.8
    // s and the note's 0.4 s, which keeps them bobbing apart.
    star->runAction(RepeatForever::create(
        Sequence::create(MoveBy::create(0.4f, Vec2(0, 10)), MoveBy::create(0.4f, Vec2(0, -10)))));
    note->runAction(RepeatForever::create(
        Sequence::create(MoveBy::create(0.2f, Vec2(0, 8)), MoveBy::create(0.2f, Vec2(0, -8)))));
    return true;
}

void Collectible::doPickup() {
    if (pickedUp) return;
    // Set before the callback runs, so a callback that leads back here finds the star already
    // taken.
    pickedUp = true;
    Trigger::doPickup();
    if (!pickupSound.empty()) vq::SoundsController::shared()->playEffect(pickupSound, false, 1, 0, 1);
    using namespace engine;
    // ScaleBy multiplies: from 1 the star reaches 2 after 0.1 s and 0 after 0.2 s. No later
    // ScaleBy could bring it back from 0, so resetState sets the scale outright.
    star->runAction(Spawn::create(RotateBy::create(0.2f, 100),
                                  Sequence::create(ScaleBy::create(0.1f, 2), ScaleBy::create(0.1f, 0))));
    note->runAction(Spawn::create(ScaleBy::create(0.2f, 5), FadeOut::create(0.25f)));
}

void Collectible::doBeatReaction() { pulse(this, 1.2f); }

void Collectible::setPrepared(const Vec2& position) {
    setPosition(position);
    setVisible(true);
    prepared = true;
}

void Collectible::resetState() {
    pickedUp = false;
    prepared = false;
    setVisible(false);
    // Hiding is not enough, because getBoundingBox ignores visibility; the distance keeps the
    // contact box off the course.
    setPosition(-10000, -10000);
    // Undoes what doPickup leaves behind: the star turned by 100 degrees at scale 0, the note
    // transparent at scale 5.
    star->setRotation(0);
    star->setScale(1);
    note->setOpacity(255);
    note->setScale(1);
}

void Collectible::onExit() {
    stopAllActions();
    star->stopAllActions();
    note->stopAllActions();
    Trigger::onExit();
}

// ---- DangerTrigger -----------------------------------------------------------------------------

DangerTrigger* DangerTrigger::create(int obstacleLevel) { return made(new DangerTrigger(obstacleLevel)); }

bool DangerTrigger::init() {
    if (!Trigger::init()) return false;
    // A fixed size keeps the contact box the same whichever picture the level brings. onEnter also
    // places the picture by this height.
    setContentSize(engine::Size(50, 390));
    return true;
}

engine::Rect DangerTrigger::getBoundingBox() const { return colliding ? Trigger::getBoundingBox() : engine::Rect(); }

void DangerTrigger::onEnter() {
    Trigger::onEnter();
    // Level and flips are read once, when the picture is built, so the flips have to be set before
    // the first entering.
    if (contentSprite) return;
    using namespace engine;
    float x = 0;
    if (level <= 6) {
        const int n = Math::RandomRange(0, 1);
        contentSprite = Sprite::createOrEmpty("runner/fail" + std::to_string(n) + ".png");
        // Of the pictures, fail1 alone is shifted to the left.
        if (n == 1) x = -30;
    } else if (level <= 8) {
        contentSprite = Sprite::createOrEmpty("runner/fail" + std::to_string(Math::RandomRange(2, 3)) + ".png");
    } else {
        // A crackling cable: the two pictures take turns every 0.2 s.
        contentSprite = Sprite::createOrEmpty("runner/cable0.png");
        Sprite* spark = Sprite::createOrEmpty("runner/cable1.png");
        const Size s = contentSprite->getContentSize();
        // A child's position counts from its parent's lower left corner, so half the size centres
        // the spark on the cable.
        spark->setPosition(s.width * 0.5f, s.height * 0.5f);
        spark->setOpacity(0);
        spark->setFlippedY(flipY);
        contentSprite->addChild(spark);
        // A local copy lets the callbacks capture the two sprites without `this`. The action runs
        // on the cable and the spark is its child, so both are there while it runs.
        Sprite* cable = contentSprite;
        contentSprite->runAction(RepeatForever::create(Sequence::create(
            DelayTime::create(0.2f), CallFunc::create([cable, spark] {
                cable->setOpacity(0);
                spark->setOpacity(255);
            }),
            DelayTime::create(0.2f), CallFunc::create([cable, spark] {
                cable->setOpacity(255);
                spark->setOpacity(0);
            }))));
    }
    // The lift is 390 * 0.55 = 214.5. Upright, a picture 300 high has its bottom anchor at -85.5
    // and its top at 214.5. Flipped, the top anchor is at 85.5 and the bottom at -214.5.
    const float h = contentSprite->getContentSize().height, lift = getContentSize().height * 0.55f;
    contentSprite->setPosition(x, flipY ? h - lift : lift - h);
    contentSprite->setFlippedX(flipX);
    contentSprite->setFlippedY(flipY);
    contentSprite->setAnchorPoint(Vec2(0.5f, flipY ? 1.0f : 0.0f));
    addChild(contentSprite);
    // Two loops run side by side, one turning and one moving, and both return to their start. The
    // turn is about the anchor set above, so the far end shakes most.
    contentSprite->runAction(RepeatForever::create(
        Sequence::create(RotateBy::create(0.05f, 2), RotateBy::create(0.05f, -2))));
    contentSprite->runAction(RepeatForever::create(
        Sequence::create(MoveBy::create(0.1f, Vec2(0, 2)), MoveBy::create(0.1f, Vec2(0, -2)))));
}

void DangerTrigger::doPickup() {
    Trigger::doPickup();
    playOnce(kHitSound);
    if (!contentSprite) return;
    using namespace engine;
    // Twice the height of 390 is 780: downwards for an upright obstacle, upwards for a flipped
    // one.
    const float away = 2 * getContentSize().height * (flipY ? 1 : -1);
    // Ends the shivering, which would otherwise go on under the flash and the move. The move
    // begins after 0.1 + 0.8 + 0.05 = 0.95 s and shifts the picture alone; the trigger and its box
    // stay.
    contentSprite->stopAllActions();
    contentSprite->runAction(Sequence::create(TintTo::create(0.1f, 200, 0, 0), DelayTime::create(0.8f),
                                              TintTo::create(0.05f, 255, 255, 255),
                                              MoveBy::create(0.2f, Vec2(0, away))));
}

// ---- CannonBullet ------------------------------------------------------------------------------

CannonBullet* CannonBullet::create() { return made(new CannonBullet()); }

engine::Rect CannonBullet::getBoundingBox() const {
    engine::Rect box = Trigger::getBoundingBox();
    // The origin moves before the size shrinks, since both shifts need the full size. A 100 x 100
    // box at (0, 0) becomes 70 x 70 at (15, 15).
    box.origin.x += box.size.width * 0.15f;
    box.origin.y += box.size.height * 0.15f;
    box.size.width *= 0.7f;
    box.size.height *= 0.7f;
    return box;
}

void CannonBullet::onEnter() {
    Trigger::onEnter();
    // If the animation cannot be created the bullet still flies and sounds, but its content size
    // is not set here, and the next entering tries again.
    if (!animation) {
        animation = ZIR::Player::create("zir/runner/cannon-bullet.zir", 1.0f);
        if (animation) {
            animation->setPosition(0, 0);
            animation->setRepeat(true);
            setContentSize(animation->getContentSize());
            addChild(animation);
            animation->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
        }
        playOnce("sounds/runner/sfx/m23d.mp3");
    }
    // Outside the test above, so the flight is scheduled at every entering, not just the first.
    scheduleUpdate();
}

void CannonBullet::update(float dt) {
    Trigger::update(dt);
    // Scaling by `dt` makes the speed independent of the frame rate: at 60 frames a second a step
    // is about 8.3.
    setPositionX(getPositionX() - SPEED * dt);
}

void CannonBullet::doPickup() {
    Trigger::doPickup();
    // Nothing here stops the per-frame update, so the bullet can go on flying while it fades.
    playOnce(kHitSound);
    if (animation)
        animation->runAction(engine::Sequence::create(engine::DelayTime::create(0.5f), engine::FadeOut::create(0.2f)));
}

// ---- VehicleTrigger ----------------------------------------------------------------------------

VehicleTrigger* VehicleTrigger::create(const std::string& vehicleKind) {
    // Checked before anything is allocated; callers have to expect null.
    if (!RunVehicle::isVehicleKind(vehicleKind)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "refused vehicle kind \"%s\"", vehicleKind.c_str());
        return nullptr;
    }
    return made(new VehicleTrigger(vehicleKind));
}

void VehicleTrigger::onEnter() {
    Trigger::onEnter();
    if (!sprite) sprite = addPicture(this, "runner/vehicle.png");
}

void VehicleTrigger::doPickup() {
    Trigger::doPickup();
    playOnce("sounds/runner/sfx/vehicle-pickup.mp3");
    // Null until the trigger has first entered, so an earlier pick-up just fires the callback and
    // sounds.
    if (sprite)
        sprite->runAction(engine::Spawn::create(engine::FadeOut::create(0.12f), engine::ScaleBy::create(0.15f, 5)));
}

void VehicleTrigger::doBeatReaction() { pulse(this, 1.1f); }

// ---- BoostTrigger ------------------------------------------------------------------------------

BoostTrigger* BoostTrigger::create(float& runSpeed) { return made(new BoostTrigger(runSpeed)); }

bool BoostTrigger::init() {
    if (!Trigger::init()) return false;
    setName("boost");
    return true;
}

void BoostTrigger::onEnter() {
    Trigger::onEnter();
    // The sound name is empty until now, so a pick-up before the first entering is silent.
    pickupSound = "sounds/runner/sfx/boost.mp3";
    if (!sprite) sprite = addPicture(this, "runner/speed.png", 0);
    setName("boost");
}

void BoostTrigger::doPickup() {
    Trigger::doPickup();
    // The speed is read through the pointer after the callback has run, so a callback that changes
    // it also changes this pitch. The float given to `create` has to outlive the trigger.
    if (!pickupSound.empty()) vq::SoundsController::shared()->playEffect(pickupSound, false, *speed, 0, 1);
    if (sprite)
        sprite->runAction(engine::Spawn::create(engine::MoveBy::create(0.2f, Vec2(300, 0)),
                                                engine::FadeOut::create(0.22f), engine::ScaleBy::create(0.2f, 4)));
}

void BoostTrigger::doBeatReaction() { pulse(this, 1.1f); }

// ---- ParticleTarget ----------------------------------------------------------------------------

ParticleTarget* ParticleTarget::create(const std::string& name) {
    bool plain = !name.empty();
    // The name becomes part of a file path, so "burst-2" passes while "a/b", "a.b" and the empty
    // name are refused. The cast is needed because isalnum is undefined for negative char values.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') plain = false;
    if (!plain) {
        engine::logPrint(engine::LOG_ERROR, kTag, "refused particle name \"%s\"", name.c_str());
        return nullptr;
    }
    return made(new ParticleTarget(name));
}

void ParticleTarget::onEnter() {
    TriggerTarget::onEnter();
    if (particles) return;
    particles = engine::ParticleSystem::create("particles/" + particleName + ".plist");
    if (!particles) return;
    addChild(particles);
    // Stopped at once, so that nothing is emitted until doTriggerTarget restarts it.
    particles->stopSystem();
}

void ParticleTarget::doTriggerTarget() {
    TriggerTarget::doTriggerTarget();
    // Restarting makes the burst repeatable; without a loaded system just the base's part happens.
    if (particles) particles->resetSystem();
}
