// The point-and-joint world: the point step (damping, dead zone, clamp, the pinned point), the
// world step (mass-scaled gravity, bounds), the join correction (divisors, shares, coincident
// points, reseat and break) and the relaxation count, as tables of cases on hand-made points.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/ZIz.h"

using ZIz::Join;
using ZIz::Point;
using ZIz::World;

namespace {

// A point at (x, y) that moved by (vx, vy) in its last step.
Point moving(float x, float y, float vx, float vy, float mass = 100, float friction = 1) {
    Point p;
    p.x = x;
    p.y = y;
    p.prevX = x - vx;
    p.prevY = y - vy;
    p.mass = mass;
    p.friction = friction;
    return p;
}

Point resting(float x, float y, float mass = 100) { return moving(x, y, 0, 0, mass); }

// The world of a run level.
World runWorld() {
    World w;
    w.gravity = 0.25f;
    w.gravityAngle = 4.712389f;
    w.minY = 60;
    w.maxY = 580;
    return w;
}

// A join of a picked-up member with the run's values.
Join memberJoin(Point* leader, Point* member, float restLength, float divisor = 60) {
    Join j;
    j.a = leader;
    j.b = member;
    j.stiffnessDivisor = divisor;
    j.restLength = restLength;
    j.scale = 1;
    j.reseatTolerance = Join::NEVER;
    j.breakThreshold = Join::NEVER;
    return j;
}

}  // namespace

// ---- the point step ----------------------------------------------------------------------------

TEST(ChainPoint, StepDampsDeadZonesAndClamps) {
    struct Case {
        const char* what;
        float mass, friction, vx, vy;
        float wantVx, wantVy;
    };
    const Case cases[] = {
        {"a member keeps half of its speed", 1, 1, 10, -6, 5, -3},
        {"the leader keeps 99 %", 100, 1, 10, -6, 10 / 1.01f, -6 / 1.01f},
        {"no friction keeps all of it", 100, 0, 7, 3, 7, 3},
        {"0.0009 per step is the dead zone", 100, 0, 0.0009f, -0.0009f, 0, 0},
        {"0.0011 per step is kept", 100, 0, 0.0011f, -0.0011f, 0.0011f, -0.0011f},
        {"250 per step is clamped to 200", 100, 0, 250, -250, 200, -200},
        {"clamped after damping", 1, 1, 500, -300, 200, -150},
    };
    for (const Case& c : cases) {
        Point p = moving(100, 200, c.vx, c.vy, c.mass, c.friction);
        p.update(1 / 60.0f);
        // Positions near 100 hold about 1e-5 of precision.
        EXPECT_NEAR(p.velocityX, c.wantVx, 1e-5) << c.what;
        EXPECT_NEAR(p.velocityY, c.wantVy, 1e-5) << c.what;
        EXPECT_FLOAT_EQ(p.prevX, 100) << c.what;
        EXPECT_FLOAT_EQ(p.prevY, 200) << c.what;
        EXPECT_NEAR(p.x, 100 + c.wantVx, 1e-5) << c.what;
        EXPECT_NEAR(p.y, 200 + c.wantVy, 1e-5) << c.what;
    }
}

TEST(ChainPoint, PinnedPointRecordsItsVelocityUndampedAndStays) {
    // Mass -1 with friction 1 makes the step's divisor 1 / (-1) + 1 = 0: the velocity follows the
    // position change as it is, and the point does not move.
    for (float friction : {1.0f, 0.0f, 3.0f}) {
        Point p = moving(50, 70, 12, -4, Point::PINNED, friction);
        p.update(0);
        EXPECT_FLOAT_EQ(p.velocityX, 12) << friction;
        EXPECT_FLOAT_EQ(p.velocityY, -4) << friction;
        EXPECT_FLOAT_EQ(p.x, 50) << friction;
        EXPECT_FLOAT_EQ(p.y, 70) << friction;
        EXPECT_TRUE(std::isfinite(p.velocityX));
    }
}

TEST(ChainPoint, FrameTimeIsIgnored) {
    Point a = moving(0, 0, 3, 3), b = a;
    a.update(1 / 60.0f);
    b.update(5.0f);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.velocityY, b.velocityY);
}

// ---- the world step ----------------------------------------------------------------------------

TEST(ChainWorld, GravityScalesWithMassAndLandsOnTheFloor) {
    struct Case {
        const char* what;
        float mass, y;
        float wantY;  // after one step
    };
    const Case cases[] = {
        {"the leader falls 0.25", 100, 300, 300 - 0.25f},
        {"a member falls a hundredth of that", 1, 300, 300 - 0.0025f},
        {"below the floor lands on it", 100, 60.1f, 60},
        {"above the ceiling is put under it", 100, 700, 580},
        {"a pinned point feels no gravity", Point::PINNED, 300, 300},
        {"a pinned point ignores the bounds", Point::PINNED, 10, 10},
    };
    for (const Case& c : cases) {
        World w = runWorld();
        Point p = resting(400, c.y, c.mass);
        w.addPoint(&p);
        w.update(0);
        EXPECT_NEAR(p.y, c.wantY, 1e-4) << c.what;
    }
}

TEST(ChainWorld, HorizontalGravityTermIsAppliedAsComputed) {
    World w = runWorld();
    Point p = resting(1000, 300);
    w.addPoint(&p);
    w.update(0);
    const double dx = 0.25 * std::cos(double(4.712389f));
    EXPECT_NE(dx, 0.0);
    EXPECT_FLOAT_EQ(p.x, float(1000 + dx));
}

TEST(ChainWorld, LandingRemovesVerticalSpeed) {
    World w = runWorld();
    Point p = moving(400, 61, 5, -20);
    w.addPoint(&p);
    w.update(0);
    EXPECT_FLOAT_EQ(p.y, 60);
    EXPECT_FLOAT_EQ(p.prevY, 60);
    w.update(0);  // only gravity moves it, and the floor holds it
    EXPECT_FLOAT_EQ(p.velocityY, 0);
    EXPECT_FLOAT_EQ(p.y, 60);
    EXPECT_GT(p.velocityX, 4.9f);  // the other axis keeps its speed
}

TEST(ChainWorld, BoundsOnEachSideOnlyWhenSet) {
    struct Case {
        const char* what;
        float minX, maxX, x;
        float wantX;
    };
    const Case cases[] = {
        {"no x bounds, far right", -1, -1, 50000, 50000},
        {"no x bounds, negative x", -1, -1, -3000, -3000},
        {"left bound", 0, -1, -5, 0},
        {"right bound", -1, 800, 900, 800},
        {"inside both", 0, 800, 400, 400},
    };
    for (const Case& c : cases) {
        World w;
        w.minX = c.minX;
        w.maxX = c.maxX;
        Point p = moving(c.x, 100, 0, 0);
        w.addPoint(&p);
        w.update(0);
        EXPECT_FLOAT_EQ(p.x, c.wantX) << c.what;
        EXPECT_FLOAT_EQ(p.prevX, c.wantX) << c.what;
    }
}

TEST(ChainWorld, StepsOnlyWhileRunningAndStopZeroesSpeed) {
    World w = runWorld();
    Point p = moving(400, 300, 4, 4);
    w.addPoint(&p);
    w.stop();
    EXPECT_FALSE(w.running);
    EXPECT_EQ(p.prevX, p.x);
    EXPECT_EQ(p.prevY, p.y);
    w.update(0);
    EXPECT_FLOAT_EQ(p.x, 400);
    EXPECT_FLOAT_EQ(p.y, 300);
    w.running = true;
    w.update(0);
    EXPECT_FLOAT_EQ(p.velocityX, 0);
    EXPECT_LT(p.y, 300);
}

TEST(ChainWorld, NewWorldHasNoBoundsAndRuns) {
    World w;
    EXPECT_TRUE(w.points.empty());
    EXPECT_TRUE(w.joins.empty());
    EXPECT_EQ(w.gravity, 0);
    EXPECT_EQ(w.minX, -1);
    EXPECT_EQ(w.maxX, -1);
    EXPECT_EQ(w.minY, -1);
    EXPECT_EQ(w.maxY, -1);
    EXPECT_FALSE(w.relaxJoins);
    EXPECT_TRUE(w.running);
}

// ---- the join correction -----------------------------------------------------------------------

TEST(ChainJoin, DivisorSetsTheShareOfTheStretchCorrected) {
    struct Case {
        float divisor;
        float wantGap;  // distance after one update: 100 stretched by 30 towards 70
    };
    const Case cases[] = {{60, 100 - 30 / 60.0f}, {3, 90}, {1, 70}};
    for (const Case& c : cases) {
        // Both pinned-free and of equal mass: each takes half of the correction.
        Point a = resting(100, 0, 50), b = resting(0, 0, 50);
        Join j = memberJoin(&a, &b, 70, c.divisor);
        j.update(0);
        EXPECT_FLOAT_EQ(j.stretch, 30) << c.divisor;
        EXPECT_FLOAT_EQ(a.x - b.x, c.wantGap) << c.divisor;
        EXPECT_FLOAT_EQ(a.x, 100 - (100 - c.wantGap) / 2) << c.divisor;
        EXPECT_FLOAT_EQ(a.prevX, 100) << "only positions change";
    }
}

TEST(ChainJoin, SharesFollowPinsFollowersAndMass) {
    struct Case {
        const char* what;
        float massA, massB;
        bool followerA, followerB;
        float wantMoveA, wantMoveB;  // towards each other, of a correction of 12 (stretch 12, divisor 1)
    };
    const float P = Point::PINNED;
    const Case cases[] = {
        {"both pinned", P, P, false, false, 0, 0},
        {"both followers", 100, 1, true, true, 0, 0},
        {"b pinned: a takes all", 100, P, false, false, 12, 0},
        {"a follower: a takes all", 1, 100, true, false, 12, 0},
        {"a pinned: b takes all", P, 100, false, false, 0, 12},
        {"b follower: b takes all", 100, 1, false, true, 0, 12},
        {"a pinned follower takes all and stays", P, 1, true, false, 0, 0},
        {"the lighter point moves more", 100, 1, false, false, 12 * 1 / 101.0f, 12 * 100 / 101.0f},
        {"equal masses halve it", 5, 5, false, false, 6, 6},
    };
    for (const Case& c : cases) {
        Point a = resting(0, 42, c.massA), b = resting(0, 0, c.massB);
        a.follower = c.followerA;
        b.follower = c.followerB;
        Join j = memberJoin(&a, &b, 30, 1);  // distance 42 along +y: stretch 12
        j.update(0);
        EXPECT_FLOAT_EQ(j.angle, float(M_PI / 2)) << c.what;
        EXPECT_NEAR(42 - a.y, c.wantMoveA, 1e-4) << c.what;
        EXPECT_NEAR(b.y, c.wantMoveB, 1e-4) << c.what;
        EXPECT_NEAR(a.x, 0, 1e-5) << c.what;
    }
}

TEST(ChainJoin, CompressedJoinPushesApart) {
    Point a = resting(0, 0, 1), b = resting(-20, 0, 1);
    Join j = memberJoin(&a, &b, 50, 1);
    j.update(0);
    EXPECT_FLOAT_EQ(j.stretch, -30);
    EXPECT_FLOAT_EQ(j.angle, 0);
    EXPECT_FLOAT_EQ(a.x, 15);
    EXPECT_FLOAT_EQ(b.x, -35);
}

TEST(ChainJoin, CoincidentPointsFollowTheStepFormula) {
    // Distance 0 gives angle atan2(0, 0) = 0 and stretch -rest. The share of `a` moves it against
    // the angle by a negative amount, that of `b` along it: a goes towards +x, b towards -x.
    Point a = resting(10, 10, 1), b = resting(10, 10, 1);
    Join j = memberJoin(&a, &b, 40, 2);
    j.update(0);
    EXPECT_FLOAT_EQ(j.angle, 0);
    EXPECT_FLOAT_EQ(j.stretch, -40);
    const float c = -40 / 2.0f, share = c * 0.5f;
    EXPECT_FLOAT_EQ(a.x, 10 - share * std::cos(0.0f));
    EXPECT_FLOAT_EQ(b.x, 10 + share * std::cos(0.0f));
    EXPECT_GT(a.x, 10);
    EXPECT_LT(b.x, 10);
    EXPECT_FLOAT_EQ(a.y, 10);
    EXPECT_FLOAT_EQ(b.y, 10);
}

TEST(ChainJoin, ScaleDividesTheRestLength) {
    Point a = resting(0, 0, 1), b = resting(-100, 0, 1);
    Join j = memberJoin(&a, &b, 100, 1);
    j.scale = 2;  // wants 50
    j.update(0);
    EXPECT_FLOAT_EQ(j.stretch, 50);
}

TEST(ChainJoin, ReseatAndBreak) {
    struct Case {
        const char* what;
        float reseat, breakAt;
        float wantRest;
        float wantGap;  // distance after the update (100 before, rest 70, stretch 30, divisor 1)
    };
    const Case cases[] = {
        {"neither set: pulls back", -1, -1, 70, 70},
        {"under the tolerance: pulls back", 40, -1, 70, 70},
        {"reseated: gives way", 20, -1, 100, 100},
        {"under the threshold: pulls back", -1, 40, 70, 70},
        {"broken: nothing moves", -1, 20, -1, 100},
        {"reseat and break in one step: broken", 20, 25, -1, 100},
        {"reseated but under the threshold", 20, 40, 100, 100},
    };
    for (const Case& c : cases) {
        Point a = resting(100, 0, 1), b = resting(0, 0, 1);
        Join j = memberJoin(&a, &b, 70, 1);
        j.reseatTolerance = c.reseat;
        j.breakThreshold = c.breakAt;
        j.update(0);
        EXPECT_FLOAT_EQ(j.restLength, c.wantRest) << c.what;
        EXPECT_FLOAT_EQ(a.x - b.x, c.wantGap) << c.what;
    }
}

TEST(ChainJoin, ReseatAtAScaleStillCorrects) {
    // Reseated, the correction is distance - distance / scale.
    Point a = resting(100, 0, 1), b = resting(0, 0, 1);
    Join j = memberJoin(&a, &b, 10, 1);
    j.scale = 2;
    j.reseatTolerance = 5;
    j.update(0);
    EXPECT_FLOAT_EQ(j.restLength, 100);
    EXPECT_FLOAT_EQ(a.x - b.x, 50);
}

TEST(ChainJoin, BrokenJoinStaysInert) {
    Point a = resting(100, 0, 1), b = resting(0, 0, 1);
    Join j = memberJoin(&a, &b, 70, 1);
    j.breakThreshold = 5;
    j.update(0);
    ASSERT_TRUE(j.isBroken());
    j.breakThreshold = -1;
    j.update(0);
    EXPECT_FLOAT_EQ(a.x, 100);
    EXPECT_FLOAT_EQ(b.x, 0);
}

// ---- joins in the world ------------------------------------------------------------------------

TEST(ChainWorld, RelaxationSolvesEachJoinNTimesNPlusOne) {
    // A rigid join halves its stretch per update between equal masses when the divisor is 2: after
    // k updates of one join alone its stretch is 30 / 2^k (the gap was 100, the rest 70). With n
    // joins on separate pairs, relaxation updates each join n + 1 times.
    for (size_t n : {1u, 2u, 3u}) {
        for (bool relax : {false, true}) {
            std::vector<Point> pts(2 * n);
            std::vector<Join> js(n);
            World w;
            w.relaxJoins = relax;
            for (size_t i = 0; i < n; ++i) {
                pts[2 * i] = resting(100, float(i) * 1000, 1);
                pts[2 * i + 1] = resting(0, float(i) * 1000, 1);
                js[i] = memberJoin(&pts[2 * i], &pts[2 * i + 1], 70, 2);
                w.joins.push_back(&js[i]);
            }
            w.update(0);
            const int updates = relax ? int(n + 1) : 1;
            for (size_t i = 0; i < n; ++i) {
                const float gap = pts[2 * i].x - pts[2 * i + 1].x;
                EXPECT_FLOAT_EQ(gap, 70 + 30 / std::pow(2.0f, float(updates)))
                    << "n " << n << (relax ? " relaxed" : " plain") << " join " << i;
            }
        }
    }
}

TEST(ChainWorld, MemberTrailsTheLeaderAtItsJoinLength) {
    // The run's set-up: the leader (mass 100) pushed right, a member (mass 1) joined at 125 with
    // the divisor eased from 60 down to 3; after a few seconds the member hangs at about its join
    // length behind and below the leader, on the floor or above it.
    World w = runWorld();
    auto* leader = new Point(resting(800, 300));
    auto* member = new Point(resting(600, 130, 1));
    w.addPoint(leader);
    w.addPoint(member);
    auto* j = new Join(memberJoin(leader, member, 125));
    w.joins.push_back(j);
    for (int frame = 0; frame < 600; ++frame) {
        leader->x += 5;
        leader->prevX = leader->x;
        leader->y = leader->prevY = 300;
        w.update(1 / 60.0f);
        if (j->stiffnessDivisor > 3) j->stiffnessDivisor -= 0.93f;
        if (j->stiffnessDivisor < 3) j->stiffnessDivisor = 3;
    }
    const float dx = leader->x - member->x, dy = leader->y - member->y;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 125, 6);
    EXPECT_GT(dx, 0) << "behind";
    EXPECT_GE(dy, 0) << "not above";
    EXPECT_GE(member->y, 60);
    ZIz::World* owned = new World(w);
    ZIz::deleteWorld(owned);
}
