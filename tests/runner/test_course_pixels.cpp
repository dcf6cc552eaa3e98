// A small course on the demo content, stepped like a run and rendered headless: the leader rises
// while held and falls back when let go, two members trail it on their joins, and the leader,
// the members, the stars, the obstacle, the vehicle pick-up and a vehicle each show in their own
// colours where they stand. Writes <build>/screenshots/runner-course.png.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "ZIRPlayer/Render/Player.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "runner/RunBug.h"
#include "runner/RunVehicle.h"
#include "runner/Trigger.h"
#include "support_runner.h"

using runnertest::RunnerFixture;

namespace {

class CoursePixels : public RunnerFixture {
  protected:
    engine::Color4B pixelAt(const engine::Vec2& p) {
        engine::Image* image = driver->view()->readPixels(engine::Rect(p.x, p.y, 1, 1));
        if (!image) return engine::Color4B(0, 0, 0, 0);
        const unsigned char* d = image->getData();
        const engine::Color4B c(d[0], d[1], d[2], d[3]);
        image->release();
        return c;
    }
    // Within 40 of (r, g, b) on every channel.
    ::testing::AssertionResult looks(const engine::Vec2& p, int r, int g, int b) {
        const engine::Color4B c = pixelAt(p);
        if (std::abs(c.r - r) <= 40 && std::abs(c.g - g) <= 40 && std::abs(c.b - b) <= 40)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "at (" << p.x << ", " << p.y << ") " << int(c.r) << "," << int(c.g)
                                             << "," << int(c.b) << " instead of " << r << "," << g << "," << b;
    }
    // A point of a member's body: its animation's canvas point (cx, cy from the top left).
    static engine::Vec2 onCanvas(RunChar* c, float cx, float cy) {
        const engine::Size canvas = c->getPlayer()->getContentSize();
        return c->getPlayer()->convertToWorldSpace(engine::Vec2(cx, canvas.height - cy));
    }
    ZIz::Join* join(RunBug* leader, RunBug* m) {
        auto* j = new ZIz::Join();
        j->a = leader->getPoint();
        j->b = m->getPoint();
        j->stiffnessDivisor = 60;
        j->restLength = m->getJoinLength();
        world->joins.push_back(j);
        return j;
    }
    // The share of the pixels of `node`'s content box (on screen) within 40 of (r, g, b).
    float share(engine::Node* node, int r, int g, int b) {
        const engine::Vec2 a = node->convertToWorldSpace(engine::Vec2(0, 0));
        const engine::Size s = node->getContentSize();
        engine::Image* image = driver->view()->readPixels(engine::Rect(a.x, a.y, s.width, s.height));
        if (!image) return 0;
        const size_t n = size_t(image->getWidth()) * size_t(image->getHeight());
        size_t hits = 0;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char* d = image->getData() + 4 * i;
            if (std::abs(d[0] - r) <= 40 && std::abs(d[1] - g) <= 40 && std::abs(d[2] - b) <= 40) ++hits;
        }
        image->release();
        return n ? float(hits) / float(n) : 0;
    }
    // Whether some pixel of the row from `from` across `width` is within 40 of (r, g, b).
    bool rowHas(const engine::Vec2& from, int width, int r, int g, int b) {
        for (int dx = 0; dx < width; ++dx)
            if (looks(from + engine::Vec2(float(dx), 0), r, g, b)) return true;
        return false;
    }
    // One run frame: the world steps, joins ease in, the leader runs on at 300 per second with
    // the camera on it; held, it rises.
    void frame(RunBug* leader, bool held) {
        world->update(1 / 60.0f);
        for (ZIz::Join* j : world->joins) j->stiffnessDivisor = std::max(3.0f, j->stiffnessDivisor - 0.93f);
        leader->getPoint()->x += 5;
        leader->getPoint()->prevX = leader->getPoint()->x;
        if (held) leader->onTouched();
        driver->step();
        layer->setPositionX(kLeaderScreenX - leader->getPositionX());
    }
    static constexpr float kLeaderScreenX = 520;
    // Frames of the course; the objects stand where the camera ends.
    static constexpr int kFrames = 330;
    static constexpr float kEnd = kLeaderScreenX + 5 * kFrames;
};

}  // namespace

TEST_F(CoursePixels, LeaderRisesAndFallsWithTheBandBehindAndEveryObjectShows) {
    world->gravity = 0.25f;
    world->gravityAngle = 4.712389f;
    world->minY = 60;
    world->maxY = 580;
    layer->getParent()->addChild(engine::LayerColor::create(engine::Color4B(150, 210, 250, 255)), -10);

    RunBug* leader = member("guitar");
    leader->setMainChar(true);
    leader->getPoint()->x = leader->getPoint()->prevX = 520;
    leader->getPoint()->y = leader->getPoint()->prevY = 90;
    leader->startRun();
    RunBug* voice = member("voice");
    RunBug* drums = member("drums");
    int i = 0;
    for (RunBug* m : {voice, drums}) {
        m->getPoint()->mass = 1;
        m->getPoint()->x = m->getPoint()->prevX = 380 - 60 * i++;
        m->getPoint()->y = m->getPoint()->prevY = 130;
        m->startRun();
        join(leader, m);
    }
    Collectible* stars[6];
    for (int k = 0; k < 6; ++k) {
        stars[k] = Collectible::create(0, speed);
        stars[k]->setPosition(engine::Vec2(kEnd + 380, 560) + starPos[3][size_t(k)]);
        layer->addChild(stars[k], 5);
    }
    DangerTrigger* obstacle = DangerTrigger::create(7);
    obstacle->setAnchorPoint(engine::Vec2(0, 0));
    obstacle->setPosition(kEnd + 660, 120);
    layer->addChild(obstacle, 5);
    VehicleTrigger* pickup = VehicleTrigger::create("car");
    pickup->setPosition(kEnd + 480, 300);
    layer->addChild(pickup, 5);
    RunVehicle* car = vehicle("submarine");
    car->getPoint()->x = car->getPoint()->prevX = kEnd - 370;
    car->getPoint()->y = car->getPoint()->prevY = 500;
    car->getPoint()->mass = ZIz::Point::PINNED;

    // Held for a second: the leader climbs, and the members follow it up.
    float lowest = 1e9f;
    for (int f = 0; f < 60; ++f) frame(leader, true);
    const float top = leader->getPoint()->y;
    EXPECT_GT(top, 200) << "rose while held";
    EXPECT_EQ(leader->getPlayer()->getAnimSetName(), "fly");
    // Let go: it falls back onto the floor.
    for (int f = 0; f < 240; ++f) {
        frame(leader, false);
        lowest = std::min(lowest, leader->getPoint()->y);
    }
    // The floor holds every point; the joins, solved after it, may pull a little below.
    EXPECT_NEAR(lowest, 60, 0.1f) << "landed on the floor";
    EXPECT_TRUE(leader->getColliding());
    EXPECT_EQ(leader->getPlayer()->getAnimSetName(), "walk");
    for (RunBug* m : {voice, drums}) {
        const ZIz::Point* p = m->getPoint();
        const float d = std::hypot(leader->getPoint()->x - p->x, leader->getPoint()->y - p->y);
        EXPECT_LT(p->x, leader->getPoint()->x) << m->getCharName() << " trails behind";
        EXPECT_NEAR(d, m->getJoinLength(), 20) << m->getCharName();
    }
    // Still, so the pictures stand upright for the pixels.
    for (int f = 0; f < kFrames - 300; ++f) frame(leader, false);
    ASSERT_NEAR(leader->getPositionX(), kEnd, 50) << "the joins hold the leader back a little";

    const std::string dir = bandtest::demoBinaryDir() + "/screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(driver->screenshot(dir + "/runner-course.png"));

    // The members' bodies, left of the belly (canvas point (48, 100)): orange, purple, red.
    EXPECT_TRUE(looks(onCanvas(leader, 46, 100), 245, 140, 30)) << "the leader";
    EXPECT_TRUE(looks(onCanvas(voice, 46, 100), 150, 70, 200)) << "voice";
    EXPECT_TRUE(looks(onCanvas(drums, 46, 100), 220, 50, 60)) << "drums";
    // The leader's crown and the drums' drum.
    EXPECT_TRUE(looks(onCanvas(leader, 80, 42), 255, 210, 40)) << "the crown";
    EXPECT_TRUE(looks(onCanvas(drums, 80, 135), 240, 240, 250)) << "the drum";
    // Stars are yellow with an orange rim; the pick-up a blue badge in a golden ring.
    for (Collectible* s : stars) {
        EXPECT_GT(share(s->getStar(), 255, 220, 40), 0.08f);
        EXPECT_GT(share(s->getStar(), 240, 140, 20), 0.05f);
    }
    EXPECT_GT(share(pickup->getSprite(), 255, 200, 40), 0.1f) << "pick-up ring";
    EXPECT_GT(share(pickup->getSprite(), 40, 110, 220), 0.2f) << "pick-up badge";
    EXPECT_TRUE(looks(onCanvas(car, 80, 115), 250, 210, 40)) << "submarine hull";
    EXPECT_TRUE(looks(onCanvas(car, 170, 115), 140, 210, 250)) << "porthole";
    // The obstacle of level 7 is the grey pillar or the purple bramble, never the sky.
    engine::Sprite* picture = obstacle->getContentSprite();
    const engine::Vec2 row = picture->convertToWorldSpace(engine::Vec2(0, picture->getContentSize().height * 0.7f));
    const int width = int(picture->getContentSize().width);
    EXPECT_TRUE(rowHas(row, width, 140, 140, 150) || rowHas(row, width, 130, 40, 160)) << "obstacle";
    EXPECT_TRUE(looks(engine::Vec2(700, 740), 150, 210, 250)) << "sky";
}
