// The player's runs: it reads the course ahead of the band (obstacles, stars, boosts, vehicles)
// and holds the screen to rise or lets go to fall, as a child following the course would.

#include <algorithm>
#include <cmath>

#include "Player.h"
#include "engine/Scene.h"
#include "runner/RunChar.h"
#include "runner/RunScene.h"
#include "runner/Trigger.h"
#include "runner/ZIz.h"

namespace play {
namespace {

// How far ahead of the band the course is read, in course points per unit of speed.
constexpr float kLookAhead = 520;
// Clearance kept from an obstacle, above or below.
constexpr float kClearance = 70;
// Within this band around the height aimed at, the touch stays as it is.
constexpr float kDeadZone = 18;

// The height to aim at: clear of the nearest obstacle ahead, else the nearest star, boost or
// vehicle ahead, else `rest`.
float aimFor(const RunScene& run, const engine::Rect& band, float rest, float low, float high) {
    const float reach = band.getMaxX() + kLookAhead * std::max(1.0f, run.getSpeed());
    const Trigger* danger = nullptr;
    const Trigger* pickup = nullptr;
    float dangerX = 1e9f, pickupX = 1e9f;
    for (Trigger* t : run.getTriggers()) {
        const engine::Rect b = t->getBoundingBox();
        if (b.size.width <= 0 || b.size.height <= 0) continue;
        if (b.getMaxX() < band.getMinX() - 10 || b.getMinX() > reach) continue;
        if (dynamic_cast<DangerTrigger*>(t) || dynamic_cast<CannonBullet*>(t)) {
            if (b.getMinX() < dangerX) dangerX = b.getMinX(), danger = t;
        } else if (dynamic_cast<Collectible*>(t) || dynamic_cast<BoostTrigger*>(t) ||
                   dynamic_cast<VehicleTrigger*>(t)) {
            if (b.getMinX() < pickupX && b.getMinX() > band.getMinX() - 10) pickupX = b.getMinX(), pickup = t;
        }
    }
    if (danger) {
        const engine::Rect b = danger->getBoundingBox();
        const float half = band.size.height / 2;
        const float above = b.getMaxY() + half + kClearance;
        const float below = b.getMinY() - half - kClearance;
        const bool roomAbove = above <= high;
        const bool roomBelow = below >= low;
        // A pickup before the obstacle is still taken when it lies on the side the band passes.
        if (roomAbove && (!roomBelow || std::fabs(band.getMidY() - above) <= std::fabs(band.getMidY() - below)))
            return above;
        if (roomBelow) return below;
        return std::fabs(band.getMidY() - b.getMaxY()) < std::fabs(band.getMidY() - b.getMinY()) ? high : low;
    }
    if (pickup) return pickup->getBoundingBox().getMidY();
    return rest;
}

}  // namespace

// A run: the first touch starts it; then the band aims at the height the course asks for, and
// the screenshot is taken a few seconds into the run.
void Player::actRun(engine::Scene* scene, long frame) {
    auto* run = dynamic_cast<RunScene*>(scene->getChildByName("runLayer"));
    if (!run || settledSeconds(frame) < 0.5) return;
    if (!run->isRunning()) {
        if (run->isInputEnabled() && !run->isInputLocked() && !touchesPending() && frame >= _nextActFrame) {
            tap(engine::Vec2(400, 400), frame);
            _nextActFrame = frame + 30;
        }
        return;
    }
    if (!_shotTaken && run->getRunClock() > 6.0f) _wantShot = true;
    if (run->isPausedFor(RunScene::PauseTutorial)) {
        // A lesson waits for the child: it holds for half a second and lets go for half a
        // second, over and over, until the lesson goes on (whether it asked to hold or to let go).
        if (_lessonFrame < 0) _lessonFrame = frame;
        hold((frame - _lessonFrame) % 60 < 30, frame);
        return;
    }
    _lessonFrame = -1;
    if (run->isInputLocked() || run->isPaused() || !run->isInputEnabled()) {
        hold(false, frame);
        return;
    }
    RunChar* main = run->getMainChar();
    if (!main) return;
    const engine::Rect band = main->getBoundingBox();
    const ZIz::World* world = run->getWorld();
    const float low = world && world->minY >= 0 ? world->minY + band.size.height / 2 : band.size.height / 2;
    const float high = world && world->maxY > 0 ? world->maxY - band.size.height / 2 : 700;
    const float rest = (low + high) / 2;
    const float aim = std::min(high, std::max(low, aimFor(*run, band, rest, low, high)));
    // Where the band will be in a few frames at its present pace.
    const ZIz::Point* p = main->getPoint();
    const float vy = p ? p->y - p->prevY : 0;
    const float y = band.getMidY() + vy * 6;
    if (y < aim - kDeadZone)
        hold(true, frame);
    else if (y > aim + kDeadZone)
        hold(false, frame);
}

}  // namespace play
