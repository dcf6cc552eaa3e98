/*
 * Runs the shooting as a loop driven by callbacks: a start method draws the count and queues the
 * slide and warning, whose last step calls shootStep to play the frames. A frame callback reports
 * the shot, and the end callback runs afterShot, which counts down and either goes round again or
 * calls stopShooting. A non-zero shotsLeft means shooting; currentMove and firing tell resumeAnim
 * which half of the loop a pause interrupted.
 */
#include "runner/Cannon.h"

#include "MathUtils.h"
#include "ZIRPlayer/Callback.h"
#include "ZIRPlayer/Render/Player.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/ActionManager.h"
#include "sound/SoundsController.h"

namespace {

const char* const kStartKey = "startShooting";
const float kFramesPerSecond = 15;

void playOnce(const char* file) {
    vq::SoundsController::shared()->playEffect(file, vq::SoundEngine::EndCallback(), 128, false);
}

}  // namespace

Cannon* Cannon::create() {
    auto* cannon = new Cannon();
    if (!cannon->init()) {
        delete cannon;
        return nullptr;
    }
    cannon->autorelease();
    return cannon;
}

Cannon::~Cannon() {
    if (currentMove) currentMove->release();
    if (target) target->release();
}

void Cannon::onEnter() {
    engine::Node::onEnter();
    if (animation) return;
    animation = ZIR::Player::create("zir/runner/cannon.zir", 1.0f);
    if (!animation) return;
    animation->setRepeat(false);
    animation->setPosition(animation->getContentSize().width * 0.5f, aimY);
    animation->setCallback([this](ZIR::Player*) { afterShot(); });
    animation->addCallback(new ZIR::Callback(SHOT_FRAME, [this](ZIR::Callback*) { shot(); }));
    addChild(animation);
}

void Cannon::startShootingAtY(float y) {
    if (isShooting() || !animation) return;
    if (target) target->release();
    target = nullptr;
    animation->setPositionY(y);
    // shotsLeft stays 0 until the delay runs out, so isShooting() is still false during the wait;
    // kStartKey lets stopShooting cancel it.
    scheduleOnce([this](float) { startShooting(0); }, Math::RandomRangeF(0.3f, 0.8f), kStartKey);
}

void Cannon::startShootingAtTarget(engine::Node* node) {
    if (isShooting() || !animation || !node) return;
    // Retained before the old target is released, so passing the node that is already the target
    // cannot free it in between.
    node->retain();
    if (target) target->release();
    target = node;
    animation->setPositionY(node->getPositionY() + node->getContentSize().height * 0.5f);
    startShooting(0);
}

void Cannon::startShooting(int count) {
    // A delayed start can come due after startShootingAtTarget has begun a run; this check drops
    // it.
    if (shotsLeft != 0) return;
    if (count == 0) count = Math::RandomRange(3, 5);
    using namespace engine;
    runAction(Sequence::create(DelayTime::create(0.25f), CallFunc::create([] { playOnce("sounds/runner/sfx/m23a.mp3"); })));
    shotsLeft = count;
    // Aimed fire starts at 1 and gains 10% in shootStep before each shot: 16.5 frames per second,
    // then 18.15. Fire at a fixed height stays at 2, so 30.
    speedFactor = target ? 1.0f : 2.0f;
    const float w = animation->getContentSize().width;
    std::vector<FiniteTimeAction*> steps = {
        EaseBackOut::create(MoveTo::create(0.3f, Vec2(-w * 0.35f, animation->getPositionY())))};
    // The warning: three red flashes.
    for (int i = 0; i < 3; ++i) {
        steps.push_back(TintTo::create(0.15f, 255, 50, 50));
        steps.push_back(TintTo::create(0.15f, 255, 255, 255));
    }
    // The slide takes 0.3 s and the six tints 0.9 s, so the first shot's frames start about 1.2 s
    // after this sequence.
    steps.push_back(CallFunc::create([this] { shootStep(); }));
    setCurrentMove(Sequence::create(steps));
}

void Cannon::shootStep() {
    // Reached from the end of the current move (or with none): let it finish by itself.
    if (currentMove) currentMove->release();
    // A null currentMove is what tells resumeAnim that no slide will call shootStep by itself.
    currentMove = nullptr;
    if (shotsLeft == 0 || paused) return;
    firing = true;
    animation->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    if (target) speedFactor *= 1.1f;
    animation->setFps(speedFactor * kFramesPerSecond);
    playOnce("sounds/runner/sfx/m23b.mp3");
}

void Cannon::shot() {
    playOnce("sounds/runner/sfx/m23c.mp3");
    if (shotCallback) shotCallback(animation->getPositionY());
}

void Cannon::afterShot() {
    firing = false;
    if (shotsLeft <= 0) return;
    if (--shotsLeft == 0) {
        stopShooting();
        return;
    }
    aimY = getPositionY();
    if (!target) {
        shootStep();
        return;
    }
    aimY = target->getPositionY() + target->getContentSize().height * 0.5f;
    using namespace engine;
    // The slide shortens as speedFactor grows: 0.6 / 1.1 is about 0.55 s after the first shot, 0.6
    // / 1.21 about 0.50 s after the second.
    setCurrentMove(Sequence::create(
        EaseBackInOut::create(MoveTo::create(0.6f / speedFactor, Vec2(animation->getPositionX(), aimY))),
        CallFunc::create([this] { shootStep(); })));
}

void Cannon::stopShooting() {
    unschedule(kStartKey);
    if (target) target->release();
    target = nullptr;
    shotsLeft = 0;
    firing = false;
    if (!animation) return;
    animation->stop(ZIR::Core::ANIM_SEEK_START);
    animation->setFps(kFramesPerSecond);
    using namespace engine;
    setCurrentMove(EaseBackIn::create(MoveTo::create(
        0.3f, Vec2(animation->getContentSize().width * 0.5f, animation->getPositionY()))));
}

void Cannon::pauseAnim() {
    paused = true;
    if (!animation) return;
    animation->pause();
    animation->getActionManager()->pauseTarget(animation);
}

void Cannon::resumeAnim() {
    paused = false;
    if (!animation) return;
    animation->getActionManager()->resumeTarget(animation);
    // A current move reaches shootStep on its own once its target resumes, so acting here too
    // would fire twice.
    if (!isShooting() || currentMove) return;
    if (firing)
        animation->resumeAnimation();
    else
        shootStep();  // the pause came at the shoot step: fire now
}

void Cannon::setCurrentMove(engine::Action* move) {
    if (currentMove) {
        if (!currentMove->isDone()) animation->stopAction(currentMove);
        currentMove->release();
    }
    currentMove = move;
    if (!move) return;
    move->retain();
    animation->runAction(move);
}
