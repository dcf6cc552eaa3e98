/*
 * Sets up a picnic level whose cake and dancing toilet react to the state of their own loops.
 * init() creates the objects, stacks them by z-order and registers the two loop owners with the
 * base. The touch callbacks run before the loop state steps, so both handlers read the old state
 * to learn what is about to happen: off or ending means a start, starting or looping means an end.
 * The cake answers with a sound, the toilet by moving and stretching, after which its touch is
 * passed on to the base.
 */
#include "band/BandScenePicnic2.h"

#include <cstdlib>
#include <string>

#include "SoundsController.h"
#include "VisibleRect.h"
#include "band/BandLevelHelpers.h"
#include "band/LoopingEffect.h"
#include "band/TouchableEffect.h"
#include "band/YATouchableSprite.h"
#include "engine/ActionInterval.h"
#include "engine/Sprite.h"

namespace {

// The toilet sits low in the basket (squashed) and rises 90 above it while it dances.
const engine::Vec2 kToiletDown(420, -280);
const engine::Vec2 kToiletUp(420, -190);
// Vertical scale of the toilet at rest; the width stays at 1. init() sets it and onVazuraTouch()
// returns to it when the toilet sinks.
constexpr float kToiletSquash = 0.8f;
constexpr int kCloudPriority = -99;
constexpr int kFartSounds = 12;  // level 2's

// Every field is applied as it stands, so a row needs a real scale: 0 would shrink its cloud to
// nothing.
struct CloudSpec {
    float quality;
    float scale;
    bool flipped;
    engine::Vec2 offset;
    int priority;
};

const CloudSpec kClouds[] = {
    {1.0f, 0.8f, false, {50, 310}, kCloudPriority},
    {0.75f, 0.65f, true, {370, 340}, 1},
    {0.5f, 0.55f, true, {-125, 339}, 1},
};

}  // namespace

// Order matters further down: the glass takes its depth from the cake, and the basket halves take
// theirs from the toilet's z.
bool BandScenePicnic2::init() {
    if (!BandScene::init()) return false;
    engine::Node* content = getContentNode();
    const engine::Vec2 centre = VisibleRect::center();
    const std::string& animations = getAnimationFolder();
    const std::string& effects = getEffectsFolder();

    _flags = YATouchableSprite::create();
    if (_flags && _flags->initWithFile(getPictureFolder() + "vlajky.png")) {
        _flags->setTouchSounds({effects + "flag1.mp3", effects + "flag2.mp3", effects + "flag3.mp3"});
        _flags->setPosition(centre + engine::Vec2(-26, 225));
        _flags->setTouchPriority(-1);
        content->addChild(_flags, -50);
    } else {
        // Reached when creation fails and also when only the picture fails to load; the reset
        // makes getFlags() return null in both cases.
        _flags = nullptr;
        bandlevel::logMissing(this, "flags");
    }

    _cake = LoopingEffect::create(animations + "dort03.zir", 1.0f, 1);
    if (_cake) {
        _cake->setTouchCallback([this](TouchableEffect* cake) { onCakeTouch(cake); });
        _cake->setAudioFile(effects + "percussion.mp3");
        _cake->setRanged(true);
        // The phases share their border frames: 0 to 9 leads in, 9 to 10 repeats while the
        // percussion plays, 10 to 19 leads out.
        _cake->setStartRange(0, 9);
        _cake->setLoopRange(9, 10);
        _cake->setEndRange(10, 19);
        addLoopOwner(_cake);
        _cake->setPosition(centre + engine::Vec2(378.5f, -91.5f));
        _cake->setTouchPriority(2);
        content->addChild(_cake, -80);
    } else {
        bandlevel::logMissing(this, "cake");
    }

    _smoke = TouchableEffect::create(animations + "kour-dymka.zir", 1.0f);
    if (_smoke) {
        _smoke->setTouchRects({engine::Rect(150, 50, 320, 550)});
        _smoke->setTouchSounds({effects + "smoke1.mp3", effects + "smoke2.mp3", effects + "smoke3.mp3"});
        _smoke->setAutoPlay(true);
        _smoke->setEndOnFirstFrameEnabled(true);
        _smoke->setPosition(centre + engine::Vec2(-170, 161));
        _smoke->setTouchPriority(4);
        content->addChild(_smoke);
    } else {
        bandlevel::logMissing(this, "smoke");
    }

    _glass = TouchableEffect::create(animations + "sklinka.zir", 1.0f);
    if (_glass) {
        // Slows the animation to 40 percent of the rate it came with; 25 frames per second would
        // become 10.
        _glass->setFps(_glass->getFps() * 0.4f);
        _glass->setTouchSounds({effects + "sucker.mp3"});
        _glass->setAutoPlay(true);
        _glass->setPosition(centre + engine::Vec2(320, 11));
        _glass->setTouchPriority(3);
        // One step behind the cake, which gives -81. The fallback repeats the cake's own z, so the
        // glass keeps its depth when the cake is missing.
        content->addChild(_glass, (_cake ? _cake->getLocalZOrder() : -80) - 1);
    } else {
        bandlevel::logMissing(this, "glass");
    }

    // The toilet is sandwiched between the basket halves: with placky.png at z 0 it gets -5, the
    // back -6 and the front -4. That lets it rise from inside the basket.
    int toiletZ = bandlevel::backgroundZ(this, "placky.png", -5);
    _dancingToilet = LoopingEffect::create(animations + "srac-tanecnik.zir", 1.0f, 1);
    if (_dancingToilet) {
        _dancingToilet->setRanged(true);
        _dancingToilet->setStartRange(5, 7);
        _dancingToilet->setLoopRange(7, 21);
        _dancingToilet->setEndRange(22, 24);
        _dancingToilet->setAudioFile(effects + "whistling.mp3");
        // Matches the resting pose, as the loop is off at first and the toilet starts down in the
        // basket.
        _dancingToilet->setScaleY(kToiletSquash);
        _dancingToilet->setTouchCallback([this](TouchableEffect* toilet) { onVazuraTouch(toilet); });
        addLoopOwner(_dancingToilet);
        _dancingToilet->setPosition(centre + kToiletDown);
        content->addChild(_dancingToilet, toiletZ);
    } else {
        bandlevel::logMissing(this, "dancing toilet");
    }
    // Both halves use this one point so that they line up as a single basket.
    const engine::Vec2 basket = centre + engine::Vec2(420, -282);
    _basketBack =
        bandlevel::addPicture(this, content, getPictureFolder() + "basket_back.png", basket, toiletZ - 1);
    _basketFront =
        bandlevel::addPicture(this, content, getPictureFolder() + "basket_front.png", basket, toiletZ + 1);

    const int cloudZ = bandlevel::backgroundZ(this, "bg.png", 1);
    // The random index runs from 0 to 11. All the clouds share one z, just in front of the
    // background.
    for (const CloudSpec& spec : kClouds) {
        TouchableEffect* cloud = TouchableEffect::create(animations + "mrak.zir", spec.quality);
        if (!cloud) {
            bandlevel::logMissing(this, "cloud");
            continue;
        }
        // Each cloud draws its own sound, so two clouds may share one.
        cloud->setTouchSounds(
            {"sounds/levels/2/effects/fart" + std::to_string(lrand48() % kFartSounds) + ".mp3"});
        cloud->setEndOnFirstFrameEnabled(true);
        cloud->setScale(spec.scale);
        cloud->setFlippedX(spec.flipped);
        cloud->setAutoPlay(true);
        cloud->setPosition(centre + spec.offset);
        cloud->setTouchPriority(spec.priority);
        content->addChild(cloud, cloudZ);
        _clouds.push_back(cloud);
    }
    return true;
}

// The argument is ignored in favour of the stored cake. A first touch finds the loop off and plays
// the "on" sound; a touch while it loops plays the "off" sound.
void BandScenePicnic2::onCakeTouch(TouchableEffect*) {
    if (!_cake) return;
    const LoopingEffect::State state = _cake->getState();
    const bool starts = state == LoopingEffect::Off || state == LoopingEffect::Ending;
    vq::SoundsController::shared()->playEffect(
        (getEffectsFolder() + (starts ? "cake-on.mp3" : "cake-off.mp3")).c_str(), false);
}

void BandScenePicnic2::onVazuraTouch(engine::Node* node) {
    if (_dancingToilet) {
        // Ends any move or scaling still running, which would otherwise pull against the new one.
        _dancingToilet->stopAllActions();
        const engine::Vec2 centre = VisibleRect::center();
        const LoopingEffect::State state = _dancingToilet->getState();
        if (state == LoopingEffect::Starting || state == LoopingEffect::Looping) {
            // Move and scale run side by side towards absolute targets. A toilet caught halfway,
            // say 230 below the centre, still lands exactly at 280 below and at scale 0.8.
            _dancingToilet->runAction(engine::MoveTo::create(0.4f, centre + kToiletDown));
            _dancingToilet->runAction(engine::ScaleTo::create(1.0f, 1.0f, kToiletSquash));
        } else {
            // Rising is the slower move, 1 s against 0.4 s, while the stretch to full height is
            // done after half of it.
            _dancingToilet->runAction(engine::MoveTo::create(1.0f, centre + kToiletUp));
            _dancingToilet->runAction(engine::ScaleTo::create(0.5f, 1.0f, 1.0f));
        }
    }
    // Called for both directions, and even when the toilet could not be made.
    BandScene::onVazuraTouch(node);
}
