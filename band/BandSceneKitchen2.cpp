/*
 * Builds a kitchen level with looping instruments, a toaster that plays Vazura's part and a window
 * with dancing masks behind a curtain. init creates everything and queues the masks' loop silently
 * alongside the others. A touch on the window area then flips _windowOpen, and curtain, volume and
 * dancers are all set from that one flag. Objects that cannot be made are left out, so later code
 * tests the pointers it keeps or walks a list without gaps.
 */
#include "band/BandSceneKitchen2.h"

#include <string>

#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/LoopingEffect.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "band/YATouchableSprite.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "sound/SoundsController.h"

namespace {

const char* const kTag = "BandSceneKitchen2";
const char* const kToast = "toast.png";
constexpr int kMasks = 3;
constexpr int kToasterPriority = -2;
constexpr int kMaskZ = -91;
constexpr int kWindowAreaZ = 1;
constexpr float kMaskSwing = 20;

void logMissing(const std::string& what) {
    engine::logPrint(engine::LOG_ERROR, kTag, "level 8: %s not made", what.c_str());
}

}  // namespace

// Gives a z relative to a background picture: with the picture at 10 and k = -1 the result is 9.
// Without the picture k alone is used, which keeps the objects in order among themselves.
int BandSceneKitchen2::backgroundZ(const char* file, int k) const {
    engine::Sprite* sprite = getBackground(file);
    return (sprite ? sprite->getLocalZOrder() : 0) + k;
}

bool BandSceneKitchen2::init() {
    if (!BandScene::init()) return false;
    engine::Node* content = getContentNode();
    const engine::Vec2 centre = VisibleRect::center();
    const std::string& animations = getAnimationFolder();
    const std::string& effects = getEffectsFolder();

    _mortar = LoopingEffect::create(animations + "hmozdir.zir", 1.0f, 1);
    if (_mortar) {
        _mortar->setAudioFile(effects + "mortar.mp3");
        _mortar->setPosition(centre + engine::Vec2(-400, -60));
        content->addChild(_mortar, backgroundZ(kToast, -1));
        addLoopOwner(_mortar);
    } else {
        logMissing("mortar");
    }

    _toaster = TouchableEffect::create(animations + "toaster.zir", 1.0f);
    if (_toaster) {
        _toaster->setTouchSounds({effects + "toaster.mp3"});
        _toaster->setTouchCallback([this](TouchableEffect* toaster) { onVazuraTouch(toaster); });
        _toaster->setEndOnFirstFrameEnabled(true);
        _toaster->setAutoPlay(true);
        // Shared by the touch rectangle and the position, because the rectangle is given in the
        // same coordinates as the position and not relative to the toaster. With a 200 by 100 box
        // it spans at.x - 100 to at.x + 100 and at.y - 50 to at.y. Moving the toaster means moving
        // both.
        const engine::Vec2 at = centre + engine::Vec2(425, -60);
        const engine::Size size = _toaster->getContentSize();
        // Only the lower half of its box answers.
        _toaster->setTouchRects(
            {engine::Rect(at.x - size.width / 2, at.y - size.height / 2, size.width, size.height / 2)});
        _toaster->setInternalActionLockedWhilePlaying(true);
        _toaster->setTouchPriority(kToasterPriority);
        _toaster->setPosition(at);
        content->addChild(_toaster, backgroundZ(kToast, -1));
    } else {
        logMissing("toaster");
    }

    _bottle = LoopingEffect::create(animations + "bottle.zir", 1.0f, 1);
    if (_bottle) {
        _bottle->setAudioFile(effects + "bottle.mp3");
        _bottle->setPosition(centre + engine::Vec2(350, 60));
        // One step lower than the mortar and the toaster, so the bottle is drawn behind them where
        // they overlap.
        content->addChild(_bottle, backgroundZ(kToast, -2));
        addLoopOwner(_bottle);
    } else {
        logMissing("bottle");
    }

    _mask = Dingalidong::create(getPictureFolder() + "maska.png", kMaskSwing);
    if (_mask) {
        _mask->setTouchSounds({effects + "mask.mp3"});
        _mask->setRandomPitchSound(true);
        _mask->setPosition(centre + engine::Vec2(184, 277));
        content->addChild(_mask, kMaskZ);
    } else {
        logMissing("mask");
    }

    _windowArea = TouchableArea::create();
    if (_windowArea) {
        _windowArea->setContentSize(engine::Size(330, 320));
        _windowArea->swallows = true;
        _windowArea->setPosition(centre + engine::Vec2(-200, 220));
        _windowArea->setCallback([this] { onWindowAreaTouch(); });
        content->addChild(_windowArea, kWindowAreaZ);
    }

    _curtain = engine::Sprite::create(getPictureFolder() + "curtain.png");
    if (_curtain) {
        _curtain->setPosition(centre + engine::Vec2(-186, 353));
        content->addChild(_curtain, backgroundZ(kToast, -2));
    } else {
        logMissing("curtain");
    }
    // The dancers have to stay behind the curtain, or it could not hide them. With the toast
    // picture at 10 the curtain is at 8 and the dancers at 7; a missing curtain gives the same 7.
    const int masksZ = (_curtain ? _curtain->getLocalZOrder() : backgroundZ(kToast, -2)) - 1;
    for (int i = 0; i < kMasks; ++i) {
        ZIR::Player* dancer = ZIR::Player::create(animations + "mask" + std::to_string(i) + ".zir", 1.0f);
        if (!dancer) {
            logMissing("mask " + std::to_string(i));
            continue;
        }
        // The anchor is the middle of the lower edge, so dancers of different heights stand on one
        // line at y offset 75. Their x offsets are -300, -190 and -80.
        dancer->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
        dancer->setRepeat(true);
        dancer->setPosition(centre + engine::Vec2(110.0f * float(i) - 300.0f, 75.0f));
        content->addChild(dancer, masksZ);
        _masks.push_back(dancer);
    }

    // The masks' loop joins the group that the base starts with the backing track.
    _masksSoundId =
        vq::SoundsController::shared()->playEffectSync((effects + "masks.mp3").c_str(), true, 0.0f);
    // The loop is queued at volume 0 instead of being started when the window opens, so it keeps
    // time with the backing track and only its volume has to change. A negative id is not
    // registered, and onWindowAreaTouch tests for it again.
    if (_masksSoundId >= 0) addExtraEffectId(_masksSoundId);
    return true;
}

void BandSceneKitchen2::onWindowAreaTouch() {
    vq::SoundsController* sounds = vq::SoundsController::shared();
    // The flag is flipped first and everything below follows the new value. init's setup, curtain
    // visible and loop silent, matches a closed window.
    _windowOpen = !_windowOpen;
    if (_curtain) _curtain->setVisible(!_windowOpen);
    if (_masksSoundId >= 0) sounds->setEffectVolume(_masksSoundId, _windowOpen ? 1.0f : 0.0f);
    // No null test is needed, since init stores only dancers that were made. Opening plays them
    // from the start of their animation, while the loop, which never stopped, is heard from
    // wherever it has got to.
    for (ZIR::Player* dancer : _masks) {
        if (_windowOpen)
            dancer->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
        else
            dancer->pause();
    }
}
