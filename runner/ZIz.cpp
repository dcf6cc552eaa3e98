/*
 * Moves points by inertia, gravity and bounds, then shifts joined points towards their wanted
 * distances. The steps work through shared positions: gravity and joins change x and y but leave
 * prevX and prevY, so their effect returns as velocity in the next step. Points go first, so the
 * joins correct positions that already include gravity and bounds.
 */
#include "runner/ZIz.h"

#include <algorithm>
#include <cmath>

namespace ZIz {

void Point::update(float) {
    const double dx = double(x) - double(prevX);
    const double dy = double(y) - double(prevY);
    // Stored before the move, so the next difference holds this move plus whatever gravity and
    // joins add after it.
    prevX = x;
    prevY = y;
    // 1 + friction / mass, from the mass-to-friction ratio. A pinned point's mass of -1 would make
    // it 0 with friction 1 (a division by zero): its velocity follows its position changes
    // undamped instead.
    double divisor = 1;
    if (!isPinned()) {
        const double ratio = double(mass) / double(friction);
        divisor = 1 / ratio + 1;
    }
    // With mass 100 and friction 1 the divisor is 1.01, so a change of 10 gives about 9.9.
    double vx = dx / divisor;
    double vy = dy / divisor;
    if (std::fabs(vx) < DEAD_ZONE) vx = 0;
    if (std::fabs(vy) < DEAD_ZONE) vy = 0;
    velocityX = std::max(-maxSpeedX, std::min(float(vx), maxSpeedX));
    velocityY = std::max(-maxSpeedY, std::min(float(vy), maxSpeedY));
    if (isPinned()) return;
    x += velocityX;
    y += velocityY;
}

void Join::update(float) {
    if (isBroken()) return;
    const float dx = a->x - b->x;
    const float dy = a->y - b->y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Two points at the same place give angle 0, so they are pushed apart along x without dividing
    // by the distance.
    angle = std::atan2(dy, dx);
    stretch = distance - restLength / scale;
    float c = stretch;
    const float magnitude = std::fabs(stretch);
    if (reseatTolerance != NEVER && magnitude > reseatTolerance) {
        // With scale 1 this makes c 0 and nothing moves; with scale 2 and distance 30, c is 15.
        // The break test below still uses the old stretch.
        restLength = distance;
        c = distance - distance / scale;
    }
    if (breakThreshold != NEVER && magnitude > breakThreshold) {
        restLength = BROKEN;
        return;
    }
    c /= stiffnessDivisor;

    const bool aPinned = a->isPinned(), bPinned = b->isPinned();
    double shareA = 0, shareB = 0;
    if ((aPinned && bPinned) || (a->follower && b->follower)) {
        return;
    } else if (bPinned || a->follower) {
        shareA = c;
    } else if (aPinned || b->follower) {
        shareB = c;
    } else {
        const double total = double(a->mass) + double(b->mass);
        // The lighter point moves further: masses 100 and 300 with c = 8 move a by 6 and b by 2.
        shareA = double(c) * double(b->mass) / total;
        shareB = double(c) * double(a->mass) / total;
    }
    const double cosA = std::cos(double(angle)), sinA = std::sin(double(angle));
    if (!aPinned) {
        a->x = float(double(a->x) - shareA * cosA);
        a->y = float(double(a->y) - shareA * sinA);
    }
    if (!bPinned) {
        b->x = float(double(b->x) + shareB * cosA);
        b->y = float(double(b->y) + shareB * sinA);
    }
}

void World::update(float dt) {
    if (!running) return;
    const double gx = double(gravity) * std::cos(double(gravityAngle));
    const double gy = double(gravity) * std::sin(double(gravityAngle));
    for (Point* p : points) {
        p->update(dt);
        if (p->isPinned()) continue;
        p->x = float(double(p->x) + gx * double(p->mass) / 100.0);
        p->y = float(double(p->y) + gy * double(p->mass) / 100.0);
        // Hitting a bound removes all speed on that axis (no bounce).
        if (maxX != NO_BOUND && p->x > maxX) p->prevX = p->x = maxX;
        if (minX != NO_BOUND && p->x < minX) p->prevX = p->x = minX;
        if (maxY != NO_BOUND && p->y > maxY) p->prevY = p->y = maxY;
        if (minY != NO_BOUND && p->y < minY) p->prevY = p->y = minY;
    }
    if (!relaxJoins) {
        for (Join* j : joins) j->update(dt);
        return;
    }
    for (Join* j : joins) {
        j->update(dt);
        for (Join* k : joins) k->update(dt);
    }
}

void World::addPoint(Point* point) { points.push_back(point); }

void World::stop() {
    running = false;
    for (Point* p : points) {
        // Without this, the last movement would carry on as speed once the world runs again.
        p->prevX = p->x;
        p->prevY = p->y;
    }
}

void deleteWorld(World* world) {
    if (!world) return;
    // An entry must be listed only once, or it would be deleted twice.
    for (Join* j : world->joins) delete j;
    for (Point* p : world->points) delete p;
    delete world;
}

}  // namespace ZIz
