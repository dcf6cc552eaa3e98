// The cannon on the demo content, rendered headless: the number of shots and the slide out, the
// tracking of a target faster with every shot, pause and resume, a start while shooting, stopping,
// and a cannon without a shot callback.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ZIRPlayer/Render/Player.h"
#include "runner/Cannon.h"
#include "support_runner.h"

using runnertest::RunnerFixture;

namespace {

// Steps real cannons through the test driver and checks their shots, slides, frame rate and
// sounds. makeCannon puts a cannon at x 1366 and installs a callback that logs the height and
// frame rate of each shot into a Watched record. runUntilDone then advances frames until each
// record has seen its cannon start and stop, and the tests compare the logs with the drawn count.
// The callback holds the record's address, so a record must neither move nor die while its cannon
// can still fire.
class CannonTest : public RunnerFixture {
  protected:
    struct Watched {
        Cannon* cannon = nullptr;
        // Zero doubles as "not seen shooting yet", so runUntilDone fills it in once and leaves a
        // value set by a test alone.
        int drawn = 0;  // shots left when the shooting began
        std::vector<float> shots;
        std::vector<float> fps;  // at each shot
    };

    Cannon* makeCannon(Watched* w) {
        Cannon* c = Cannon::create();
        c->setPosition(1366, 0);
        layer->addChild(c);
        if (w) {
            w->cannon = c;
            // The lambda keeps the raw pointer w. Tests size their vector of records before this
            // call, as growing it later would leave the pointer dangling.
            c->setShotCallback([w](float y) {
                w->shots.push_back(y);
                w->fps.push_back(w->cannon->getAnimation()->getFps());
            });
        }
        return c;
    }

    // Steps until every watched cannon started and finished shooting (at most `limit` seconds).
    void runUntilDone(std::vector<Watched>& ws, float limit) {
        // Counts frames at 60 per second, so a limit of 15 gives 900 steps. Running out of frames
        // returns silently, and the checks that follow in the caller have to notice it.
        for (int frame = 0; frame < int(limit * 60); ++frame) {
            driver->step();
            bool done = true;
            for (Watched& w : ws) {
                if (w.drawn == 0 && w.cannon->isShooting()) w.drawn = w.cannon->getShotsLeft();
                // isShooting() is false both before a delayed start and after the last shot; the
                // zero count tells the two apart, so a waiting cannon does not pass as finished.
                if (w.drawn == 0 || w.cannon->isShooting()) done = false;
            }
            if (done) return;
        }
    }

    // Out of sight is half a width to the right of the cannon's own origin; the slide in ends at
    // -0.35 of the width.
    static float outX(Cannon* c) { return c->getAnimation()->getContentSize().width * 0.5f; }
};

}  // namespace

TEST_F(CannonTest, FiresItsDrawnCountFromOneHeightThenSlidesOut) {
    // Twelve draws give 3, 4 and 5 a good chance to all turn up, which the exact set comparison
    // below needs.
    std::vector<Watched> ws(12);
    for (Watched& w : ws) makeCannon(&w);
    for (Watched& w : ws) {
        EXPECT_FLOAT_EQ(w.cannon->getAnimation()->getPositionX(), outX(w.cannon)) << "idle out of sight";
        w.cannon->startShootingAtY(300);
        EXPECT_FALSE(w.cannon->isShooting()) << "starts after a delay";
    }
    run(0.25f);
    for (Watched& w : ws) EXPECT_FALSE(w.cannon->isShooting()) << "not before 0.3 s";
    runUntilDone(ws, 15);
    std::set<int> counts;
    for (Watched& w : ws) {
        counts.insert(w.drawn);
        EXPECT_EQ(int(w.shots.size()), w.drawn);
        for (float y : w.shots) EXPECT_FLOAT_EQ(y, 300);
        for (float f : w.fps) EXPECT_FLOAT_EQ(f, 30) << "double frame rate without a target";
    }
    EXPECT_EQ(counts, (std::set<int>{3, 4, 5}));
    int total = 0;
    for (Watched& w : ws) total += w.drawn;
    // One m23a per cannon, but one m23b and one m23c per shot, hence the sum over all drawn
    // counts.
    EXPECT_EQ(played("m23a.mp3"), ws.size());
    EXPECT_EQ(played("m23b.mp3"), size_t(total));
    EXPECT_EQ(played("m23c.mp3"), size_t(total));
    // runUntilDone returns as soon as the last cannon stops shooting, so the slide out needs this
    // extra time before its end position can be checked.
    run(0.35f);
    for (Watched& w : ws) {
        EXPECT_FLOAT_EQ(w.cannon->getAnimation()->getPositionX(), outX(w.cannon)) << "slid out";
        EXPECT_FLOAT_EQ(w.cannon->getAnimation()->getFps(), 15);
    }
}

TEST_F(CannonTest, TracksItsTargetFasterWithEveryShot) {
    std::vector<Watched> ws(1);
    Cannon* cannon = makeCannon(&ws[0]);
    engine::Node* target = engine::Node::create();
    target->setContentSize(engine::Size(60, 100));
    target->setPosition(300, 200);
    layer->addChild(target);
    // Replaces the callback from makeCannon, so it has to do the logging itself.
    cannon->setShotCallback([&](float y) {
        ws[0].shots.push_back(y);
        ws[0].fps.push_back(cannon->getAnimation()->getFps());
        // Moves the target after the height is logged: shot 0 reads 250, shot 1 reads 310 and shot
        // 2 reads 370.
        target->setPositionY(target->getPositionY() + 60);  // the band moves between shots
    });
    cannon->startShootingAtTarget(target);
    ASSERT_TRUE(cannon->isShooting()) << "at once";
    // The target's lower edge is at 200 and its height is 100, so the middle is 200 + 50.
    EXPECT_FLOAT_EQ(cannon->getAnimation()->getPositionY(), 250) << "aims at the target's middle";
    run(0.35f);
    EXPECT_FLOAT_EQ(cannon->getAnimation()->getPositionX(), -cannon->getAnimation()->getContentSize().width * 0.35f)
        << "slid in";
    runUntilDone(ws, 20);
    // This count was first read after the 0.35 s slide, so it equals the full draw just as long as
    // no shot leaves before then.
    const int n = ws[0].drawn;
    ASSERT_GE(n, 3);
    ASSERT_EQ(int(ws[0].shots.size()), n);
    float factor = 1;
    for (int i = 0; i < n; ++i) {
        // Multiplied before the comparison because the first shot is already sped up: 16.5, then
        // 18.15, then about 19.97.
        factor *= 1.1f;
        EXPECT_NEAR(ws[0].fps[i], factor * 15, 1e-3) << "shot " << i;
        // Each shot leaves at the height the target had when the previous one was done.
        EXPECT_NEAR(ws[0].shots[i], 250 + 60 * i, 0.5f) << "shot " << i;
    }
    EXPECT_EQ(cannon->getTarget(), nullptr);
}

TEST_F(CannonTest, PauseHoldsTheSlideAndTheFrames) {
    std::vector<Watched> ws(1);
    Cannon* cannon = makeCannon(&ws[0]);
    engine::Node* target = engine::Node::create();
    layer->addChild(target);
    target->setPosition(300, 300);
    cannon->startShootingAtTarget(target);
    // A start at a target shoots at once, so the full count can be read here, before a shot uses
    // any of it.
    ws[0].drawn = cannon->getShotsLeft();
    run(0.15f);
    // Paused in the slide.
    cannon->pauseAnim();
    const engine::Vec2 at = cannon->getAnimation()->getPosition();
    run(2);
    EXPECT_EQ(cannon->getAnimation()->getPosition(), at);
    EXPECT_TRUE(ws[0].shots.empty());
    cannon->resumeAnim();
    // Paused while firing (frames playing, before the shot frame).
    for (int frame = 0; frame < 600 && !cannon->getAnimation()->isPlaying(); ++frame) driver->step();
    // Catches the wait above ending at its 600-frame limit instead of at a playing animation.
    ASSERT_TRUE(cannon->getAnimation()->isPlaying());
    cannon->pauseAnim();
    const int frameAt = cannon->getAnimation()->getCurrentFrame();
    run(2);
    EXPECT_EQ(cannon->getAnimation()->getCurrentFrame(), frameAt);
    EXPECT_TRUE(ws[0].shots.empty());
    cannon->resumeAnim();
    runUntilDone(ws, 20);
    EXPECT_EQ(int(ws[0].shots.size()), ws[0].drawn) << "the full count after resuming";
}

TEST_F(CannonTest, StartWhileShootingIsIgnored) {
    std::vector<Watched> ws(1);
    Cannon* cannon = makeCannon(&ws[0]);
    engine::Node* target = engine::Node::create();
    layer->addChild(target);
    target->setPosition(300, 100);
    cannon->startShootingAtTarget(target);
    ws[0].drawn = cannon->getShotsLeft();
    run(0.5f);
    cannon->startShootingAtY(600);
    engine::Node* other = engine::Node::create();
    layer->addChild(other);
    other->setPosition(0, 700);
    cannon->startShootingAtTarget(other);
    EXPECT_EQ(cannon->getTarget(), target);
    // Neither ignored start may draw a new count, and no shot has left in the first 0.5 s.
    EXPECT_EQ(cannon->getShotsLeft(), ws[0].drawn);
    runUntilDone(ws, 20);
    EXPECT_EQ(int(ws[0].shots.size()), ws[0].drawn);
    // The target has no size, so its middle is its position, 100. A height of 600 or 700 here
    // would mean that one of the later starts had taken over.
    for (float y : ws[0].shots) EXPECT_FLOAT_EQ(y, 100);
}

TEST_F(CannonTest, StopEndsTheShootingAndADelayedStart) {
    std::vector<Watched> ws(1);
    Cannon* cannon = makeCannon(&ws[0]);
    cannon->startShootingAtY(400);
    run(1.5f);
    ASSERT_TRUE(cannon->isShooting());
    cannon->stopShooting();
    EXPECT_FALSE(cannon->isShooting());
    // Shots may already have left within the 1.5 s, so later checks compare with this count and
    // not with zero.
    const size_t shots = ws[0].shots.size();
    run(0.35f);
    EXPECT_FLOAT_EQ(cannon->getAnimation()->getPositionX(), outX(cannon));
    // A start still waiting for its delay is dropped too.
    cannon->startShootingAtY(200);
    // Comes before any frame is stepped, so the start is certain to be still waiting.
    cannon->stopShooting();
    run(3);
    EXPECT_FALSE(cannon->isShooting());
    EXPECT_EQ(ws[0].shots.size(), shots);
}

TEST_F(CannonTest, ShootsWithoutACallback) {
    Cannon* cannon = makeCannon(nullptr);
    // Without a callback nothing is logged, so this hand-made record lets runUntilDone watch the
    // cannon, and the sounds stand in for the shot log.
    std::vector<Watched> ws(1);
    ws[0].cannon = cannon;
    cannon->startShootingAtY(250);
    runUntilDone(ws, 15);
    ASSERT_GE(ws[0].drawn, 3);
    EXPECT_FALSE(cannon->isShooting());
    EXPECT_EQ(played("m23c.mp3"), size_t(ws[0].drawn)) << "every shot still sounds";
}
