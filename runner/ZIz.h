#pragma once
// ZIz: the fixed-step world of point masses and distance joins that moves every character of a
// run. Position based (Verlet): a point's velocity is its position minus its previous position, so
// setting a position also gives speed, and setting both moves a point without speed. One update
// call is one step; the frame time passed in is ignored. Pure logic, no engine; single thread.

#include <vector>

namespace ZIz {

// A point mass. Units are scene units (y up) and steps.
struct Point {
    float x = 0;
    float prevX = 0;
    float y = 0;
    float prevY = 0;
    // -1 pins the point: no step, gravity, bound or join moves it.
    float mass = 100;
    // Damping weight: a step divides the velocity by 1 + friction / mass.
    float friction = 1;
    // Output of the last step: velocity after the dead zone and the clamp.
    float velocityX = 0;
    float velocityY = 0;
    // Largest absolute velocity per step.
    float maxSpeedX = 200;
    float maxSpeedY = 200;
    // A follower takes the whole correction of its joins.
    bool follower = false;

    static constexpr float PINNED = -1;
    // Velocity components below this (absolute) become 0.
    static constexpr double DEAD_ZONE = 0.001;

    bool isPinned() const { return mass == PINNED; }
    // One Verlet step: records the damped, clamped velocity and moves by it (a pinned point only
    // records it, undamped).
    void update(float ignored);
};

// A distance join between two points (not owned).
struct Join {
    Point* a = nullptr;
    Point* b = nullptr;
    // One step corrects the stretch divided by this (1 = rigid; large = soft).
    float stiffnessDivisor = 1;
    // Wanted distance; -1 marks a broken join, which does nothing any more.
    float restLength = 0;
    // The wanted distance is restLength / scale.
    float scale = 1;
    // Output: distance minus wanted distance at the last update (positive = too long).
    float stretch = 0;
    // Above this absolute stretch the join takes the current distance as its rest length; -1 = never.
    float reseatTolerance = -1;
    // Above this absolute stretch the join breaks; -1 = never.
    float breakThreshold = -1;
    // Output: direction from b to a in radians.
    float angle = 0;

    static constexpr float BROKEN = -1;
    static constexpr float NEVER = -1;

    bool isBroken() const { return restLength == BROKEN; }
    // One correction: moves a and b (positions only) towards their wanted distance.
    void update(float ignored);
};

// The world: the points and joins it steps (not owned: its owner deletes them with the world).
struct World {
    std::vector<Point*> points;  // stepped in list order
    std::vector<Join*> joins;    // solved in list order
    // Gravity strength per step at mass 100, and its direction (4.712389 = straight down).
    float gravity = 0;
    float gravityAngle = 0;
    // Bounds; -1 = no bound on that side.
    float minX = -1, maxX = -1;
    float minY = -1, maxY = -1;
    // Solve the joins n x (n + 1) times per step instead of once each.
    bool relaxJoins = false;
    // The world steps only while set.
    bool running = true;

    static constexpr float NO_BOUND = -1;

    // One step while running: every point (step, gravity, bounds), then the joins.
    void update(float ignored);
    // Appends the point (no duplicate check).
    void addPoint(Point* point);
    // Clears `running` and zeroes every point's speed (previous position := position).
    void stop();
};

// Deletes every point and join listed in `world`, then the world; null is allowed. For the owner
// of a world, which the world's lists do not own.
void deleteWorld(World* world);

}  // namespace ZIz
