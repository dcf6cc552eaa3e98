#pragma once
// The things a run course is made of: invisible lines, stars to collect, obstacles, boost arrows,
// vehicle pick-ups, cannon bullets and particle bursts. Each trigger is a node with a contact box
// and a fire callback; the run scene tests the boxes against the main character's every frame and
// calls `doPickup` once on contact. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Node.h"
#include "runner/RunChar.h"

namespace ZIR {
class Player;
}
namespace engine {
class Action;
class ParticleSystem;
class Sprite;
}  // namespace engine

// The star patterns of the generated course: six lists of offsets from a block's base point.
extern const std::vector<std::vector<engine::Vec2>> starPos;

class Trigger : public engine::Node {
  public:
    using FireCallback = std::function<void(Trigger*)>;

    // The contact box, centred on the node position whatever the anchor: scale times content size.
    virtual engine::Rect getBoundingBox() const;
    // Calls the fire callback with this trigger when it is set.
    virtual void doPickup();

    // Storing a new callback replaces the old; an empty one clears it.
    void setFireCallback(FireCallback callback) { fireCallback = std::move(callback); }
    const FireCallback& getFireCallback() const { return fireCallback; }

  protected:
    FireCallback fireCallback;
};

// Something that pulses on the beat; the run scene keeps such objects in a list.
class BeatReactive {
  public:
    virtual ~BeatReactive() = default;
    virtual void doBeatReaction() = 0;
};

// An invisible line (the run scene hides it): a layout name, "end", "finish".
class LineTrigger : public Trigger {
  public:
    static LineTrigger* create();
    // Shows "runner/line.png"; content size = the picture's.
    void onEnter() override;

  private:
    engine::Sprite* picture = nullptr;
};

// A star with a music note, picked up once.
class Collectible : public Trigger, public BeatReactive {
  public:
    static constexpr const char* PICKUP_SOUND = "sounds/runner/sfx/levelStar.wav";

    // An autoreleased star of `tag` bound to the run speed (read live), named "collectible"; its
    // look and bobbing are made here.
    static Collectible* create(int tag, float& runSpeed);

    // The first call only: the fire callback, the pick-up sound and the vanishing star and note.
    void doPickup() override;
    // Only with a parent: scale 1.2, back to 1 in 0.25 s.
    void doBeatReaction() override;
    // For reuse (no caller in the game): placed and visible / hidden far away and reset.
    void setPrepared(const engine::Vec2& position);
    void resetState();

    bool isPrepared() const { return prepared; }
    bool isPickedUp() const { return pickedUp; }
    int getCollectibleTag() const { return tag; }
    engine::Sprite* getStar() const { return star; }
    engine::Sprite* getNote() const { return note; }
    const std::string& getPickupSound() const { return pickupSound; }
    void setPickupSound(const std::string& sound) { pickupSound = sound; }

    // Stops every action of itself, the star and the note.
    void onExit() override;
    bool init() override;

  private:
    Collectible(int tag, float& runSpeed) : tag(tag), speed(&runSpeed) {}

    bool prepared = false;
    int tag;
    float* speed;
    engine::Sprite* star = nullptr;  // a child
    engine::Sprite* note = nullptr;  // a child
    bool pickedUp = false;
    std::string pickupSound = PICKUP_SOUND;
};

// An obstacle of a level (content size 50 x 390): a shivering picture by level, hanging from
// above when flipped vertically.
class DangerTrigger : public Trigger {
  public:
    static DangerTrigger* create(int level);

    virtual bool getFlipX() const { return flipX; }
    virtual void setFlipX(bool flip) { flipX = flip; }
    virtual bool getFlipY() const { return flipY; }
    virtual void setFlipY(bool flip) { flipY = flip; }
    virtual engine::Sprite* getContentSprite() const { return contentSprite; }
    virtual void setContentSprite(engine::Sprite* sprite) { contentSprite = sprite; }
    // Contacts enabled.
    virtual bool getColliding() const { return colliding; }
    virtual void setColliding(bool on) { colliding = on; }

    // The base box while colliding, else an empty rectangle at the origin.
    engine::Rect getBoundingBox() const override;
    // The hit: sound, the picture flashes red and moves out of the way.
    void doPickup() override;
    // Builds the picture (once) from the level and the flips.
    void onEnter() override;
    bool init() override;

    int getLevel() const { return level; }

  private:
    explicit DangerTrigger(int level) : level(level) {}

    bool flipX = false;
    bool flipY = false;
    bool colliding = true;
    int level;
    engine::Sprite* contentSprite = nullptr;  // a child
};

// A bullet of the cannon: flies left by 500 per second while its per-frame update is scheduled
// (from entering; the scene unschedules and reschedules it for its pause).
class CannonBullet : public Trigger {
  public:
    static constexpr float SPEED = 500;

    static CannonBullet* create();

    // The base box shrunk to 70 % around its centre.
    engine::Rect getBoundingBox() const override;
    // Sound; the animation fades out after 0.5 s.
    void doPickup() override;
    // The animation (once), its sound, and the flight.
    void onEnter() override;
    void update(float dt) override;

    ZIR::Player* getAnimation() const { return animation; }

  private:
    CannonBullet() = default;
    ZIR::Player* animation = nullptr;  // a child
};

// A vehicle pick-up of a kind ("vehicle_" + kind names it; the scene reads the kind from the name).
class VehicleTrigger : public Trigger, public BeatReactive {
  public:
    // Null, with a log line, for a kind outside the four vehicles.
    static VehicleTrigger* create(const std::string& kind);

    // Sound; the picture fades out growing.
    void doPickup() override;
    // Only with a parent: scale 1.1, back to 1 in 0.25 s.
    void doBeatReaction() override;
    // Shows "runner/vehicle.png" (once); content size = the picture's.
    void onEnter() override;

    const std::string& getKind() const { return kind; }
    engine::Sprite* getSprite() const { return sprite; }

  private:
    explicit VehicleTrigger(const std::string& kind) : kind(kind) {}
    std::string kind;
    engine::Sprite* sprite = nullptr;  // a child
};

// A boost arrow, named "boost"; its sound plays higher the faster the run.
class BoostTrigger : public Trigger, public BeatReactive {
  public:
    static BoostTrigger* create(float& runSpeed);

    // Sound at pitch = run speed; the arrow shoots ahead and fades.
    void doPickup() override;
    // Only with a parent: scale 1.1, back to 1 in 0.25 s.
    void doBeatReaction() override;
    // The sound name and the picture "runner/speed.png" (once); content size = the picture's.
    void onEnter() override;
    bool init() override;

    engine::Sprite* getSprite() const { return sprite; }
    const std::string& getPickupSound() const { return pickupSound; }

  private:
    explicit BoostTrigger(float& runSpeed) : speed(&runSpeed) {}
    float* speed;
    engine::Sprite* sprite = nullptr;  // a child
    std::string pickupSound;
};

// A placed burst of particles that a line of the same name fires.
class ParticleTarget : public TriggerTarget {
  public:
    // Null, with a log line, unless `particleName` is a plain name (letters, digits, "-", "_").
    static ParticleTarget* create(const std::string& particleName);

    // The pick-up callback, then one burst.
    void doTriggerTarget() override;
    // The stopped particle system "particles/" + name + ".plist" (once).
    void onEnter() override;

    const std::string& getParticleName() const { return particleName; }
    engine::ParticleSystem* getParticles() const { return particles; }

  private:
    explicit ParticleTarget(const std::string& name) : particleName(name) {}
    std::string particleName;
    engine::ParticleSystem* particles = nullptr;  // a child
};
