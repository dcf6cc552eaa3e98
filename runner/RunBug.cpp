/*
 * Gives a band member its look and its crash on top of the follow step of RunChar. Each frame the
 * base class puts the node on its point, and the change in height then drives tilt, squash and the
 * choice of sequence. A crash sets `detached`, which cuts the node off from its point so that
 * engine actions can move it, while two pictures replace the animation. Join length and z-order
 * come from one table keyed by name.
 */
#include "runner/RunBug.h"

#include "MathUtils.h"
#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "sound/SoundsController.h"

namespace {

const char* const kTag = "RunBug";
const char* const kClap = "sounds/runner/sfx/clap.mp3";
const char* const kBlink = "sounds/runner/sfx/bug-blink.mp3";

struct MemberConstants {
    const char* name;
    float joinLength;
    int zOrder;
};

// "guitar" takes the values of any other name.
const MemberConstants kMembers[] = {
    {"drums", 70, 149}, {"keys", 80, 146}, {"voice", 125, 148}, {"bass", 170, 149}, {"sax", 190, 145},
    {"guitar", 125, 150},
};

const MemberConstants& constantsOf(const std::string& name) {
    for (const MemberConstants& m : kMembers)
        if (name == m.name) return m;
    // Reached by a fixed index, so "guitar" must stay the sixth row; a row put in before it would
    // change what unknown names get.
    return kMembers[5];
}

}  // namespace

bool RunBug::isMemberName(const std::string& name) {
    for (const MemberConstants& m : kMembers)
        if (name == m.name) return true;
    return false;
}

// The bug keeps a pointer to `runSpeed`, so that variable must outlive it. A bug whose init()
// fails is deleted here, before autorelease() hands the reference over.
RunBug* RunBug::create(const std::string& name, float& runSpeed) {
    auto* bug = new RunBug(name, runSpeed);
    if (!bug->init()) {
        delete bug;
        return nullptr;
    }
    bug->autorelease();
    bug->setAnchorPoint(engine::Vec2(0.5f, 0));
    return bug;
}

bool RunBug::init() {
    // Checked before RunChar::init(), which builds a file path from the name.
    if (!isMemberName(charName)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "refused member name \"%s\"", charName.c_str());
        return false;
    }
    if (!RunChar::init()) return false;
    const engine::Size size = player->getContentSize();
    const engine::Vec2 centre(size.width * 0.5f, size.height * 0.5f);
    engine::Sprite** pictures[] = {&failPicture0, &failPicture1};
    for (int i = 0; i < 2; ++i) {
        engine::Sprite* picture =
            engine::Sprite::createOrEmpty("runner/failScenario/" + charName + std::to_string(i) + ".png");
        picture->setPosition(centre);
        picture->setScale(0.25f);
        picture->setVisible(false);
        addChild(picture);
        *pictures[i] = picture;
    }
    return true;
}

float RunBug::getJoinLength() const { return constantsOf(charName).joinLength; }

int RunBug::getEnterZOrder() const { return constantsOf(charName).zOrder; }

void RunBug::switchToVehicle() {
    player->setVisible(false);
    player->stop(ZIR::Core::ANIM_SEEK_START);
}

void RunBug::switchToChar() {
    player->setScale(1);
    player->setVisible(true);
    player->resume();
}

// Moves the point, not the node, which follows at the next update(). `colliding` is the result of
// the last follow step unless setWalking() or setFlying() changed it since.
void RunBug::onTouched() { point->y += colliding ? 2.0f : 0.8f; }

// The leader flag has to be set before the node enters; setMainChar() called later does not start
// the idle animation.
void RunBug::onEnter() {
    RunChar::onEnter();
    setLocalZOrder(getEnterZOrder());
    if (mainChar) {
        player->setAnimSet("idle");
        player->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    }
}

// The base step runs first because animate() needs this frame's `lastY` and `colliding`.
void RunBug::update(float dt) {
    RunChar::update(dt);
    // A detached member is crashing: its animation stays stopped and hidden.
    if (started && !animPaused && !detached) animate();
}

void RunBug::animate() {
    const float tilt = lastY - getPositionY();
    player->setRotation(tilt);
    player->setScaleX(1 + tilt / 200);
    player->setScaleY(1 - tilt / 200);
    player->setFps(*speed * 15);
    const char* sequence = colliding ? "walk" : "fly";
    if (player->getAnimSetName() != sequence) player->setAnimSet(sequence);
    if (!player->isPlaying()) player->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
}

void RunBug::showFailPicture(int index, bool blink) {
    failPicture0->setVisible(index == 0);
    failPicture1->setVisible(index == 1);
    if (blink) vq::SoundsController::shared()->playEffect(kBlink, vq::SoundEngine::EndCallback(), 128, false);
}

void RunBug::doFailScenario(FailCallback callback) {
    // Without this the follow step would put the node back on its point each frame and override
    // the move actions.
    detached = true;
    player->stop(ZIR::Core::ANIM_SEEK_START);
    player->setVisible(false);
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    failPicture0->setVisible(true);
    const engine::Rect visible = VisibleRect::getVisibleRect();
    setPosition(visible.getMinX() + visible.size.width / 5, VisibleRect::left().y + point->y);
    if (mainChar)
        failLeader(callback);
    else
        failMember(callback);
}

// Starts several timelines at once. `callback` comes after 0.12 + 0.12 + 0.5 = 0.74 s, before the
// first blink at 1 s, and the blinking repeats every 2.1 s with no end of its own. The lambda
// copies `callback`, because the reference does not outlast doFailScenario().
void RunBug::failLeader(const FailCallback& callback) {
    using namespace engine;
    const Rect visible = VisibleRect::getVisibleRect();
    runAction(RotateBy::create(0.15f, float(Math::RandomRange(-30, 30))));
    runAction(Sequence::create(
        DelayTime::create(0.08f),
        MoveTo::create(0.1f, Vec2(visible.getMaxX() - visible.size.width * 0.28f, visible.getMidY()))));
    failPicture0->runAction(Sequence::create(
        DelayTime::create(0.12f), EaseBackOut::create(ScaleTo::create(0.12f, 1)),
        CallFunc::create([] { vq::SoundsController::playEffect(kClap, false, 0.8f); }), DelayTime::create(0.5f),
        CallFunc::create([this, callback] {
            if (callback) callback(this);
        })));
    failPicture1->runAction(ScaleTo::create(0.1f, 1));
    // Eyes blink: a pause, then five changes of picture, three with the blink sound.
    auto show = [this](int index, bool blink) { return CallFunc::create([this, index, blink] { showFailPicture(index, blink); }); };
    runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(1), show(1, false), DelayTime::create(0.2f), show(0, true), DelayTime::create(0.2f),
        show(1, false), DelayTime::create(0.2f), show(0, true), DelayTime::create(0.2f), show(1, false),
        DelayTime::create(0.3f), show(0, true))));
}

// One chain whose steps wait for each other: 0.1 s move, 0.3 s turn, 0.05 s after the clap, 1.6 s
// of blinking, 0.2 s drop, so `callback` comes after 2.25 s. The blinking outlasts the 1 s sink
// beside it, and Spawn ends with its longest part.
void RunBug::failMember(const FailCallback& callback) {
    using namespace engine;
    const Rect visible = VisibleRect::getVisibleRect();
    failPicture0->runAction(EaseBackOut::create(ScaleTo::create(0.3f, 1)));
    failPicture1->runAction(ScaleTo::create(0.3f, 1));
    auto show = [this](int index, bool blink) { return CallFunc::create([this, index, blink] { showFailPicture(index, blink); }); };
    // Picture 1 at once, then every 0.2 s picture 0 (with the sound) and picture 1 in turn, four
    // times with the sound; the last picture 0 is held 0.2 s: 1.6 s in all.
    std::vector<FiniteTimeAction*> blink = {show(1, false)};
    for (int i = 0; i < 4; ++i) {
        blink.push_back(DelayTime::create(0.2f));
        blink.push_back(show(0, true));
        blink.push_back(DelayTime::create(0.2f));
        // No change after the fourth round, so picture 0 stays up for the drop.
        if (i < 3) blink.push_back(show(1, false));
    }
    runAction(Sequence::create(
        MoveTo::create(0.1f, Vec2(visible.getMinX() + visible.size.width * 0.25f, VisibleRect::left().y - 30)),
        RotateBy::create(0.3f, float(360 + Math::RandomRange(-45, 45))),
        Sequence::create(CallFunc::create([] { vq::SoundsController::playEffect(kClap, false, 0.8f); }),
                         DelayTime::create(0.05f)),
        Spawn::create(MoveBy::create(1, Vec2(0, -50)), ScaleTo::create(1, 1, 1.05f), Sequence::create(blink)),
        Spawn::create(EaseBackIn::create(MoveBy::create(0.2f, Vec2(0, -1000))), ScaleTo::create(0.2f, 1, 1.4f)),
        CallFunc::create([this, callback] {
            if (callback) callback(this);
        })));
}
