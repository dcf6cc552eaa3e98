#pragma once
// The cannon of the generated course. Idle it waits out of sight (its animation to the right of
// the cannon's place); shooting, it slides in, flashes a warning and fires 3 to 5 shots: aimed at
// a target node it tracks the target between shots, faster with every shot; at a fixed height it
// fires at double frame rate. The owner makes a bullet at each shot's height in its shot callback.
// Main thread only.

#include <functional>

#include "engine/Node.h"

namespace ZIR {
class Player;
}
namespace engine {
class Action;
}

class Cannon : public engine::Node {
  public:
    using ShotCallback = std::function<void(float y)>;

    // The animation frame at which a shot leaves the barrel.
    static constexpr unsigned SHOT_FRAME = 16;

    static Cannon* create();
    ~Cannon() override;

    // After a random 0.3 to 0.8 s, shoots 3 to 5 shots at height `y` (no target).
    void startShootingAtY(float y);
    // Shoots 3 to 5 shots at `target` at once, following it (retained while it is the target).
    // Both starts are ignored while the cannon is shooting.
    void startShootingAtTarget(engine::Node* target);
    // Ends the shooting (also a delayed start not yet begun) and slides out.
    void stopShooting();
    // Suspends the shooting where it is (frames and moves); resuming goes on from there.
    void pauseAnim();
    void resumeAnim();

    // Called with the y of each shot; only when set.
    void setShotCallback(ShotCallback callback) { shotCallback = std::move(callback); }
    bool isShooting() const { return shotsLeft != 0; }
    int getShotsLeft() const { return shotsLeft; }
    float getAimY() const { return aimY; }
    bool isPaused() const { return paused; }
    float getSpeedFactor() const { return speedFactor; }
    ZIR::Player* getAnimation() const { return animation; }
    engine::Node* getTarget() const { return target; }
    engine::Action* getCurrentMove() const { return currentMove; }

    // Makes the animation (once) with its shot and after-shot steps.
    void onEnter() override;

  private:
    Cannon() = default;
    // `count` 0 draws 3 to 5; nothing while shooting.
    void startShooting(int count);
    void shootStep();
    void shot();
    void afterShot();
    // Runs `move` (may be null) on the animation as the current move; a move still running is
    // stopped.
    void setCurrentMove(engine::Action* move);

    int shotsLeft = 0;
    ShotCallback shotCallback;
    float aimY = 384;
    bool paused = false;
    engine::Action* currentMove = nullptr;  // retained while set
    float speedFactor = 1.0f;
    ZIR::Player* animation = nullptr;       // a child
    engine::Node* target = nullptr;         // retained while set
    bool firing = false;                    // the frames of a shot are playing
};
