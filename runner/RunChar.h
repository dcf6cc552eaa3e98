#pragma once
// The actors of a run: a node that shows one vector animation and follows one point of the run's
// point-and-joint world. Each frame the node is put where its point is; the look (tilt, squash,
// walk or fly) follows from how the point moved. The run scene creates the characters, places and
// weighs their points, and calls the rise (`onTouched`) every frame while the screen is held.
// Main thread only.

#include <functional>
#include <string>

#include "engine/Mat4.h"
#include "engine/Node.h"
#include "runner/ZIz.h"

namespace ZIR {
class Player;
}
namespace engine {
class ParticleSystem;
}

// Something on the course that the run fires when the leader reaches it (a waiting member, a
// particle burst).
class TriggerTarget : public engine::Node {
  public:
    using PickupCallback = std::function<void(TriggerTarget*)>;

    // Runs the pick-up callback with this target when it is set.
    virtual void doTriggerTarget();

    // Storing a new callback replaces the old; an empty one clears it.
    void setPickupCallback(PickupCallback callback) { pickupCallback = std::move(callback); }
    const PickupCallback& getPickupCallback() const { return pickupCallback; }

  protected:
    PickupCallback pickupCallback;
};

class RunChar : public TriggerTarget {
  public:
    using FailCallback = std::function<void(RunChar*)>;

    // Where a new character's point starts (the run scene then places it).
    static constexpr float START_X = 384;
    static constexpr float START_Y = 1000;
    // Floor y of the on-floor test.
    static constexpr float FLOOR_HEIGHT = 60;

    // The crash animation; `callback` (may be empty) receives the character when it has ended.
    virtual void doFailScenario(FailCallback callback) = 0;
    // The rise: called every frame while the child holds the screen (main character only).
    virtual void onTouched() = 0;
    // On the floor (set by the follow step).
    virtual bool getColliding() const { return colliding; }
    virtual float getFloorHeight() const { return floorHeight; }
    virtual void setFloorHeight(float height) { floorHeight = height; }
    virtual const std::string& getCharName() const { return charName; }

    // The contact box the run tests triggers against, from the node position and content size:
    // origin (x - width / 8, y + height / 8), size (width, height).
    engine::Rect getBoundingBox() const;

    // Sets `started`; members animate only once started.
    void startRun() { started = true; }
    void stopRun() {}
    // Pauses or resumes the animation's frames (the scene's pause).
    void pauseAnim();
    void resumeAnim();

    // The point the character follows: owned by whoever owns the world it is listed in (the run
    // scene); the character never deletes it.
    ZIz::Point* getPoint() const { return point; }
    ZIR::Player* getPlayer() const { return player; }
    engine::ParticleSystem* getTrail() const { return trail; }
    bool isStarted() const { return started; }
    bool isDetached() const { return detached; }
    bool isAnimPaused() const { return animPaused; }
    // The run speed factor the character reads live.
    float getSpeed() const { return *speed; }
    float getTrailSpeed() const { return trailSpeed; }
    const engine::Mat4& getDrawTransform() const { return drawTransform; }
    // The node position before this frame's follow step.
    float getLastX() const { return lastX; }
    float getLastY() const { return lastY; }

    // Schedules the follow step (priority 100) while in the running scene.
    void onEnter() override;
    void onExit() override;
    // Stores the transform, then draws.
    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;
    // The follow step: unless detached, remember the position, move to the point, set `colliding`.
    void update(float dt) override;
    // Makes the point and the animation "zir/runner/" + name + ".zir"; false when the animation
    // cannot be made.
    bool init() override;

  protected:
    RunChar(const std::string& name, float& runSpeed);
    ~RunChar() override;

    bool colliding = true;
    float floorHeight = FLOOR_HEIGHT;
    float trailSpeed = 350;
    ZIz::Point* point = nullptr;
    ZIR::Player* player = nullptr;  // a child
    engine::ParticleSystem* trail = nullptr;  // a child, vehicles only
    bool started = false;
    bool detached = false;
    bool animPaused = false;
    std::string charName;
    float* speed;
    engine::Mat4 drawTransform;
    float lastX = 0, lastY = 0;
};
