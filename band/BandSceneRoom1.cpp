/*
 * Builds a night room on the first entry and then answers touches on two plain areas laid over the
 * globe and the lamp. The globe keeps its pictures stacked in one place in _globePictures, with
 * only _currentGlobePicture showing, and a touch swaps it for a random other one; the animated
 * Vazura globe is one of the stack and also sets off the base's Vazura handling. The lamp has no
 * flag of its own: the opacity of _lampLight tells whether it is on. The other toys are set up
 * once and left to play themselves.
 */
#include <cstdlib>
#include <string>

#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/BandSceneRoom.h"
#include "band/LoopingEffect.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "sound/SoundsController.h"

namespace {

const char* const kTag = "BandSceneRoom1";
constexpr int kObjectZ = 10;
constexpr int kLampLightZ = 11;
constexpr int kAreaZ = 0;
constexpr int kAreaPriority = 5;
constexpr int kDrawerPriority = 8;
constexpr int kTrainPriority = 9;
constexpr int kGlobePictures = 6;
// A globe picture waiting behind the current one is squeezed like this.
constexpr float kHiddenScaleX = 1.1f;
// Wider than normal and flatter, so that the scaling to (1, 1) in onGlobusAreaTouch shows as a
// bounce when the picture appears.
constexpr float kHiddenScaleY = 0.85f;
constexpr int kMaxFlickers = 3;

struct StarSpec {
    const char* sound;
    float rotation;
    engine::Vec2 offset;
};

const StarSpec kStars[] = {
    {"star0.mp3", 20, {330, 260}},
    {"star1.mp3", 10, {290, 320}},
    {"star2.mp3", -10, {230, 270}},
};

void playOnce(const std::string& file) {
    vq::SoundsController::playEffect(file.c_str(), false, 1.0f);
}

void logMissing(const std::string& what) {
    engine::logPrint(engine::LOG_ERROR, kTag, "level 9: %s not made", what.c_str());
}

}  // namespace

void BandSceneRoom1::onEnter() {
    BandScene::onEnter();
    // A scene can enter more than once; without the flag each entry would add a second set of
    // objects and register another moon.
    if (!_made) {
        _made = true;
        makeObjects();
    }
}

void BandSceneRoom1::makeObjects() {
    engine::Node* content = getContentNode();
    const engine::Vec2 centre = VisibleRect::center();
    const std::string& animations = getAnimationFolder();
    const std::string& effects = getEffectsFolder();
    const std::string& pictures = getPictureFolder();

    _moon = LoopingEffect::create(animations + "mrsmoon.zir", 1.0f, 1);
    if (_moon) {
        _moon->setRanged(true);
        _moon->setStartRange(0, 6);
        // The loop takes over on the frame after the start range; frames 21 to 28 belong to none
        // of the three ranges.
        _moon->setLoopRange(7, 20);
        _moon->setEndRange(29, 31);
        _moon->setAudioFile(effects + "moon.mp3");
        _moon->setPosition(centre + engine::Vec2(-200, 280));
        content->addChild(_moon);
        // The base queues the loops in the next frame, so the moon's joins the band's group.
        addLoopOwner(_moon);
    } else {
        logMissing("Mrs. Moon");
    }

    // A star that cannot be made is skipped, so an index into _stars is not necessarily the number
    // in its sound's name.
    for (const StarSpec& spec : kStars) {
        TouchableEffect* star = TouchableEffect::create(animations + "star.zir", 1.0f);
        if (!star) {
            logMissing("star");
            continue;
        }
        star->setTouchSounds({effects + spec.sound});
        star->setRotation(spec.rotation);
        star->setAutoPlay(true);
        star->setPosition(centre + spec.offset);
        content->addChild(star, kObjectZ);
        _stars.push_back(star);
    }

    _drawer = TouchableEffect::create(animations + "drawer.zir", 1.0f);
    if (_drawer) {
        _drawer->setTouchSounds({effects + "L09_05a.mp3"});
        _drawer->setInternalActionLockedWhilePlaying(true);
        _drawer->setAutoPlay(true);
        _drawer->setEndOnFirstFrameEnabled(true);
        _drawer->setTouchPriority(kDrawerPriority);
        _drawer->setPosition(centre + engine::Vec2(-350, -30));
        content->addChild(_drawer);
    } else {
        logMissing("drawer");
    }

    _train = TouchableEffect::create(animations + "train.zir", 1.0f);
    if (_train) {
        _train->setTouchSounds({effects + "L09_04.mp3"});
        _train->setAutoPlay(true);
        _train->setInternalActionLockedWhilePlaying(true);
        _train->setTouchPriority(kTrainPriority);
        _train->setPosition(centre + engine::Vec2(-500, -160));
        content->addChild(_train, kObjectZ);
    } else {
        logMissing("train");
    }

    for (int i = 0; i < kGlobePictures; ++i) {
        engine::Sprite* picture = engine::Sprite::create(pictures + std::to_string(i) + ".png");
        if (!picture) {
            logMissing("globe picture " + std::to_string(i));
            continue;
        }
        // Picture 0 is the one showing at first. If it is missing, the current picture stays null,
        // nothing shows, and the first touch may draw any of the others.
        if (i == 0) {
            picture->setScale(1.0f);
            picture->setOpacity(255);
        } else {
            picture->setScaleX(kHiddenScaleX);
            picture->setScaleY(kHiddenScaleY);
            picture->setOpacity(0);
        }
        picture->setPosition(centre + engine::Vec2(-406, 203));
        content->addChild(picture, kObjectZ);
        _globePictures.push_back(picture);
        if (i == 0) _currentGlobePicture = picture;
    }
    // Waits hidden and squeezed like the still pictures and joins the same list, so the draw
    // treats it as one more picture. With all seven present, a touch on a still picture brings it
    // about one time in six.
    _vazuraGlobe = ZIR::Player::create(animations + "globus-vazura.zir", 1.0f);
    if (_vazuraGlobe) {
        _vazuraGlobe->setOpacity(0);
        _vazuraGlobe->setScaleX(kHiddenScaleX);
        _vazuraGlobe->setScaleY(kHiddenScaleY);
        _vazuraGlobe->setPosition(centre + engine::Vec2(-406, 233));
        content->addChild(_vazuraGlobe, kObjectZ);
        _globePictures.push_back(_vazuraGlobe);
    } else {
        logMissing("Vazura's globe");
    }

    _globeArea = TouchableArea::create();
    if (_globeArea) {
        _globeArea->setContentSize(engine::Size(200, 300));
        _globeArea->swallows = true;
        _globeArea->setPosition(centre + engine::Vec2(-407, 240));
        _globeArea->setTouchPriority(kAreaPriority);
        _globeArea->setCallback([this] { onGlobusAreaTouch(); });
        content->addChild(_globeArea, kAreaZ);
    }
    _lampArea = TouchableArea::create();
    if (_lampArea) {
        _lampArea->setContentSize(engine::Size(200, 200));
        _lampArea->swallows = true;
        _lampArea->setPosition(centre + engine::Vec2(80, 240));
        _lampArea->setTouchPriority(kAreaPriority);
        _lampArea->setCallback([this] { onLampAreaTouch(); });
        content->addChild(_lampArea, kAreaZ);
    }

    _lampLight = engine::Sprite::create(pictures + "lamp-light.png");
    if (_lampLight) {
        // Opacity 0 is the unlit state that onLampAreaTouch tests for.
        _lampLight->setOpacity(0);
        _lampLight->setPosition(centre + engine::Vec2(100, 255));
        content->addChild(_lampLight, kLampLightZ);
    } else {
        logMissing("lamp light");
    }
}

// The sound comes before the checks, so a touch is heard even when there is nothing to swap.
void BandSceneRoom1::onGlobusAreaTouch() {
    const std::string& effects = getEffectsFolder();
    playOnce(effects + "L09_06a.mp3");
    // With fewer than two pictures there is no other one to draw (the draw below would not end).
    if (_globePictures.size() < 2) return;
    engine::Node* next = nullptr;
    do {
        next = _globePictures[size_t(lrand48()) % _globePictures.size()];
    } while (next == _currentGlobePicture);

    // A picture still fading in from a quick touch before is stopped first, or its fade-in would
    // outlast the fade-out and leave two pictures showing.
    if (_currentGlobePicture) {
        _currentGlobePicture->stopAllActions();
        // The old picture is gone after 0.02 s, before the new one has finished its 0.05 s
        // fade-in, and is squeezed again for its next turn.
        _currentGlobePicture->runAction(engine::Spawn::create(
            engine::FadeOut::create(0.02f), engine::ScaleTo::create(0.02f, kHiddenScaleX, kHiddenScaleY)));
    }
    next->runAction(
        engine::Spawn::create(engine::FadeIn::create(0.05f),
                              engine::EaseBounceOut::create(engine::ScaleTo::create(0.3f, 1.0f, 1.0f))));
    _currentGlobePicture = next;

    // The list holds no null entries, so this cannot match when Vazura's globe was not made.
    if (next == _vazuraGlobe) {
        _vazuraGlobe->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
        onVazuraTouch(_vazuraGlobe);
        // The delay runs on the scene, not on the globe: another touch within 0.75 s stops all the
        // globe's actions and would take the laugh with it. `effects` is captured as a copy of the
        // string, so the call does not depend on this function's reference.
        runAction(engine::Sequence::create(
            engine::DelayTime::create(0.75f),
            engine::CallFunc::create([effects] { playOnce(effects + "L09_06b.mp3"); })));
    }
}

void BandSceneRoom1::onLampAreaTouch() {
    playOnce(getEffectsFolder() + "L09_03.mp3");
    if (!_lampLight) return;
    // A flicker still running is stopped, so the lamp ends the way the touch asked.
    _lampLight->stopAllActions();
    // Any light at all counts as lit. A touch in the bright part of a flicker therefore turns the
    // lamp off, while one in a fully dark moment starts a new flicker.
    if (_lampLight->getOpacity() != 0) {
        _lampLight->runAction(engine::FadeOut::create(0.05f));
        return;
    }
    // A draw of 10 gives 10 % 4 = 2 flickers: four fades of 0.05 s, then the pause of 0.1 s and
    // the last fade-in, 0.35 s in all.
    const long flickers = lrand48() % (kMaxFlickers + 1);
    std::vector<engine::FiniteTimeAction*> steps;
    for (long i = 0; i < flickers; ++i) {
        steps.push_back(engine::FadeIn::create(0.05f));
        steps.push_back(engine::FadeOut::create(0.05f));
    }
    // Added whatever the draw, so the sequence is not empty with 0 flickers and ends with the lamp
    // lit.
    steps.push_back(engine::DelayTime::create(0.1f));
    steps.push_back(engine::FadeIn::create(0.05f));
    _lampLight->runAction(engine::Sequence::create(steps));
}
