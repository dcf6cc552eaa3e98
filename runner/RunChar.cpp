/*
 * Ties a node with a vector animation to a point that is moved from outside: update() copies the
 * point's position to the node and derives `colliding` from the height. init() must succeed before
 * update() runs, since it makes both `player` and `point`. Once `detached` is set, the copying
 * ends.
 */
#include "runner/RunChar.h"

#include "ZIRPlayer/Render/Player.h"
#include "engine/Log.h"

void TriggerTarget::doTriggerTarget() {
    if (pickupCallback) pickupCallback(this);
}

RunChar::RunChar(const std::string& name, float& runSpeed) : charName(name), speed(&runSpeed) {}

RunChar::~RunChar() = default;

bool RunChar::init() {
    if (!engine::Node::init()) return false;
    player = ZIR::Player::create("zir/runner/" + charName + ".zir", 1.0f);
    if (!player) {
        engine::logPrint(engine::LOG_ERROR, "RunChar", "no animation for \"%s\"", charName.c_str());
        return false;
    }
    const engine::Size size = player->getContentSize();
    setContentSize(engine::Size(size.width * 0.5f, size.height * 0.7f));
    player->setAnchorPoint(engine::Vec2(0.5f, 0));
    player->setPosition(size.width * 0.5f, 0);
    addChild(player);

    // Made after the last failing return, so a failed init() leaves no point behind; the
    // destructor does not delete it.
    point = new ZIz::Point();
    point->x = point->prevX = START_X;
    point->y = point->prevY = START_Y;
    point->mass = 100;
    point->friction = 1;
    point->velocityX = point->velocityY = 0;
    point->maxSpeedX = point->maxSpeedY = 200;
    point->follower = false;
    return true;
}

// A node of size 200 x 420 at (400, 60) gives the origin (375, 112.5) and the same size.
engine::Rect RunChar::getBoundingBox() const {
    const engine::Size& size = getContentSize();
    const engine::Vec2& p = getPosition();
    return engine::Rect(p.x - size.width * 0.125f, p.y + size.height * 0.125f, size.width, size.height);
}

void RunChar::pauseAnim() {
    // The flag also keeps RunBug::update() from calling animate(), which plays an animation that
    // is not running.
    animPaused = true;
    if (player) player->pause();
}

void RunChar::resumeAnim() {
    animPaused = false;
    if (player) player->resumeAnimation();
}

void RunChar::onEnter() {
    TriggerTarget::onEnter();
    scheduleUpdateWithPriority(100);
}

void RunChar::onExit() {
    unscheduleUpdate();
    TriggerTarget::onExit();
}

void RunChar::draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) {
    drawTransform = transform;
    TriggerTarget::draw(renderer, transform, flags);
}

void RunChar::update(float dt) {
    TriggerTarget::update(dt);
    if (detached) return;
    lastX = getPositionX();
    lastY = getPositionY();
    setPosition(point->x, point->y);
    // The floor test allows 1 percent: at floor height 60 a y of 60.5 counts as floor, 61 as air.
    colliding = getPositionY() <= floorHeight + floorHeight / 100;
}
