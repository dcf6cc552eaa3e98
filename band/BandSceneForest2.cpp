/*
 * Builds a forest band level and runs its spoken hints. init makes the toys, animations and
 * particles, and leaves out an object that cannot be created; onEnter starts the motion that
 * depends on the level being shown. The hints form a chain: afterVazuraIntro plays a first line
 * and arms setHint, whose timer calls playGameplayHint, which speaks and arms the timer again or
 * lets the chain end. A touch on the sign breaks into that chain and restarts it with a shorter
 * wait. _hintAction holds the one pending hint and _voiceOverId the last line started, so a new
 * hint or line first stops the one before it.
 */
#include <cstdio>
#include <cstdlib>

#include "SoundsController.h"
#include "VisibleRect.h"
#include "band/AppCommon.h"
#include "band/BandBug.h"
#include "band/BandSceneForest.h"
#include "band/LoopingEffect.h"
#include "band/TouchableEffect.h"
#include "band/YATouchableSprite.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"

namespace {

// The light ray sways for ever: to 8 degrees over 9 s and back, sine eased. Started on entry, so
// that a level made but never shown holds no running action.
void swayLightRay(engine::Sprite* ray) {
    // onEnter may run more than once for the same level, so a ray that is already swaying is left
    // alone; a second RepeatForever would fight the first over the same rotation.
    if (!ray || ray->getNumberOfRunningActions() > 0) return;
    ray->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::EaseSineInOut::create(engine::RotateTo::create(9.0f, 8.0f)),
                                 engine::EaseSineInOut::create(engine::RotateTo::create(9.0f, 0.0f)))));
}

const char* const kTag = "BandSceneForest2";
const char* const kVoiceOvers = "sounds/voiceover/tutorial-band/";

std::string voiceOver(const char* name) {
    return std::string(kVoiceOvers) + name + ".mp3";
}

// Layers are placed relative to a background picture instead of by fixed numbers. A missing
// picture counts as z 0, so an object asked for at zOf - 7 still gets added, at -7.
int zOf(const BandScene* level, const std::string& file) {
    engine::Sprite* sprite = level->getBackground(file);
    if (!sprite) engine::logPrint(engine::LOG_ERROR, kTag, "no background \"%s\"", file.c_str());
    return sprite ? sprite->getLocalZOrder() : 0;
}

// An offset from the middle of the node's own box, in the node's coordinates: for a 200 by 100
// node, (7, -4) gives (107, 46). It reads the size at the time of the call, so any change of
// content size has to come first.
engine::Vec2 glowAt(engine::Node* node, float dx, float dy) {
    return engine::Vec2(node->getContentSize().width / 2 + dx, node->getContentSize().height / 2 + dy);
}

// With withZ false the z argument is ignored and the parent's one-argument addChild settles the
// order.
void addParticles(engine::Node* parent, const char* file, const engine::Vec2& at, int z, bool withZ = true) {
    engine::ParticleSystem* p = engine::ParticleSystem::create(file);
    if (!p) {
        engine::logPrint(engine::LOG_ERROR, kTag, "no particle system \"%s\"", file);
        return;
    }
    p->setPosition(at);
    if (withZ)
        parent->addChild(p, z);
    else
        parent->addChild(p);
}

// A sprite toy of `picture`; null (logged) when the picture is missing.
YATouchableSprite* spriteToy(const std::string& picture) {
    // A toy whose picture fails to load is reported as null and never reaches the scene, so init
    // tests each result before setting it up.
    YATouchableSprite* toy = YATouchableSprite::create();
    if (!toy || !toy->initWithFile(picture)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "no picture \"%s\"", picture.c_str());
        return nullptr;
    }
    return toy;
}

// The file name is captured by value because the action runs long after the caller's string, often
// a temporary, has gone.
engine::FiniteTimeAction* playSound(const std::string& file) {
    return engine::CallFunc::create(
        [file] { vq::SoundsController::shared()->playEffect(file.c_str(), false); });
}

}  // namespace

// The flag is cleared first, while the members still exist, so that a voice-over callback arriving
// from here on returns before it touches the level. Stopping the hint also gives back the
// reference that setHint took.
BandSceneForest2::~BandSceneForest2() {
    *_alive = false;
    AppCommon::stopAndReleaseAction(this, _hintAction);
}

bool BandSceneForest2::init() {
    if (!BandScene::init()) return false;
    engine::Node* content = getContentNode();
    const engine::Vec2 centre = VisibleRect::center();
    const std::string effects = "sounds/levels/2/effects/";

    _flowerA = spriteToy("levels/2/kytka.png");
    if (_flowerA) {
        _flowerA->setScale(0.75f);
        _flowerA->setTouchSounds({effects + "laughter.mp3"});
        addGlowOwner(_flowerA);
        _flowerA->createGlow(_flowerA, "levels/2/outlines/flower.png", glowAt(_flowerA, 0, 0), 1.0f, -1);
        std::vector<engine::FiniteTimeAction*> hops;
        // Four hops one way and four with the x values mirrored, so the sideways travel cancels
        // out and the flower ends in the column where it began, after 8 x 0.25 = 2 s.
        for (int i = 0; i < 4; ++i)
            hops.push_back(engine::BezierBy::create(
                0.25f, {engine::Vec2(-60, 20), engine::Vec2(-60, 20), engine::Vec2(-40, 0)}));
        for (int i = 0; i < 4; ++i)
            hops.push_back(engine::BezierBy::create(
                0.25f, {engine::Vec2(60, 20), engine::Vec2(60, 20), engine::Vec2(40, 0)}));
        _flowerA->setTouchActions({engine::Sequence::create(hops)});
        _flowerA->setPosition(centre + engine::Vec2(-400, -110));
        content->addChild(_flowerA);
    }
    _flowerB = spriteToy("levels/2/kytka.png");
    if (_flowerB) {
        addGlowOwner(_flowerB);
        _flowerB->createGlow(_flowerB, "levels/2/outlines/flower.png", glowAt(_flowerB, 0, 0), 1.0f, -1);
        // The four moves add up to zero and last 4 x 0.4 = 1.6 s, the same time as the growth to
        // scale 1.6 that is handed over beside this sequence. The pop sound and the quick return
        // to scale 1.0 come after them, so changing one duration means changing the other.
        engine::Action* wobble = engine::Sequence::create(
            playSound(effects + "balloon-blow-up.mp3"), engine::MoveBy::create(0.4f, engine::Vec2(4, 0)),
            engine::MoveBy::create(0.4f, engine::Vec2(-4, 0)),
            engine::MoveBy::create(0.4f, engine::Vec2(4, 0)),
            engine::MoveBy::create(0.4f, engine::Vec2(-4, 0)), playSound(effects + "balloon-pop.mp3"),
            engine::ScaleTo::create(0.05f, 1.0f));
        _flowerB->setTouchActions({wobble, engine::ScaleTo::create(1.6f, 1.6f)});
        _flowerB->setPosition(centre + engine::Vec2(-325, -75));
        content->addChild(_flowerB);
    }

    if (engine::Sprite* ray = engine::Sprite::create(getPictureFolder() + "paprsek.png")) {
        // The anchor is the top-left corner, which makes it the pivot of the sway: the ray swings
        // from its upper end instead of turning about its middle.
        ray->setAnchorPoint(engine::Vec2(0, 1));
        ray->setScale(1.2f);
        ray->setPosition(engine::Vec2(340, 770));
        // The ray goes 7 below the middleground and the dust 6 below, so the dust is drawn over
        // the ray and both stay behind the middleground.
        content->addChild(ray, zOf(this, "middleground.png") - 7);
        _lightRay = ray;
    }
    addParticles(content, "particles/light-dust.plist", centre + engine::Vec2(-80, 80),
                 zOf(this, "middleground.png") - 6);
    addParticles(content, "particles/pollen.plist", centre + engine::Vec2(-350, -60), 0, false);

    _spider = LoopingEffect::create(getAnimationFolder() + "pavouk.zir", 1.0f, 1);
    if (_spider) {
        _spider->setAudioFile(effects + "fiddle.mp3");
        addLoopOwner(_spider);
        addGlowOwner(_spider);
        _spider->createGlow(_spider, "levels/2/outlines/spider.png", glowAt(_spider, 7, -4), 1.0f, -1);
        _spider->setPosition(centre + engine::Vec2(-350, 200));
        content->addChild(_spider);
    }

    _bigMushroom = TouchableEffect::create(getAnimationFolder() + "houba1.zir", 1.0f);
    if (_bigMushroom) {
        _bigMushroom->setTouchSounds({effects + "shroom-big.mp3"});
        const engine::Size s = _bigMushroom->getContentSize();
        // The box is narrowed to 80% of its width before the glow is placed, and glowAt then works
        // from the narrowed size: a width of 200 becomes 160 and the glow's x is 80 + 24 = 104.
        // Swapping the two steps would shift the glow sideways.
        _bigMushroom->setContentSize(engine::Size(s.width * 0.8f, s.height));
        _bigMushroom->setAutoPlay(true);
        addGlowOwner(_bigMushroom);
        _bigMushroom->createGlow(_bigMushroom, "levels/2/outlines/mushroom2.png",
                                 glowAt(_bigMushroom, 24, -8), 1.0f, -1);
        _bigMushroom->setPosition(centre + engine::Vec2(-100, 25));
        _bigMushroom->setTouchPriority(-3);
        content->addChild(_bigMushroom, -91);
    }
    _smallMushroom = TouchableEffect::create(getAnimationFolder() + "houba2.zir", 1.0f);
    if (_smallMushroom) {
        _smallMushroom->setTouchSounds({effects + "shroom-small.mp3"});
        _smallMushroom->setAutoPlay(true);
        addGlowOwner(_smallMushroom);
        _smallMushroom->createGlow(_smallMushroom, "levels/2/outlines/mushroom1.png",
                                   glowAt(_smallMushroom, 5, -10), 1.0f, -1);
        _smallMushroom->setPosition(centre + engine::Vec2(25, 0));
        _smallMushroom->setTouchPriority(1);
        content->addChild(_smallMushroom, -92);
    }
    _fartingMushrooms = TouchableEffect::create(getAnimationFolder() + "houba2x.zir", 1.0f);
    if (_fartingMushrooms) {
        _fartingMushrooms->setEndOnFirstFrameEnabled(true);
        _fartingMushrooms->setAutoPlay(true);
        std::vector<std::string> farts;
        // Names run from fart0.mp3 to fart11.mp3, so the loop bound has to match the number of
        // files.
        for (int k = 0; k < 12; ++k) farts.push_back(effects + "fart" + std::to_string(k) + ".mp3");
        _fartingMushrooms->setTouchSounds(farts);
        addGlowOwner(_fartingMushrooms);
        _fartingMushrooms->createGlow(_fartingMushrooms, "levels/2/outlines/mushrooms.png",
                                      glowAt(_fartingMushrooms, -23, 0), 1.0f, -1);
        _fartingMushrooms->setPosition(centre + engine::Vec2(275, -90));
        _fartingMushrooms->setTouchPriority(-1);
        content->addChild(_fartingMushrooms, 101);
    }
    _sign = TouchableEffect::create(getAnimationFolder() + "sipka.zir", 1.0f);
    if (_sign) {
        std::vector<std::string> calls;
        // The choice is made once, when the level is made, and not at each touch. 1 + lrand48() %
        // 3 lies between 1 and 3, so a remainder of 2 picks file 3; the draws are independent and
        // may repeat a file.
        for (int i = 0; i < 3; ++i) {
            char file[80];
            std::snprintf(file, sizeof file, "sounds/levels/1/effects/mega-super-defecator-ultra-%d.mp3",
                          int(1 + lrand48() % 3));
            calls.push_back(file);
        }
        _sign->setTouchSounds(calls);
        _sign->setInternalActionLockedWhilePlaying(true);
        _sign->setEndOnFirstFrameEnabled(true);
        _sign->setAutoPlay(true);
        addGlowOwner(_sign);
        _sign->createGlow(_sign, "levels/2/outlines/sign.png", glowAt(_sign, -20, -19), 1.0f, -1);
        // The sign is this level's way into onVazuraTouch, so a touch on it also resets the hints.
        _sign->setTouchCallback([this](TouchableEffect* e) { onVazuraTouch(e); });
        _sign->setPosition(centre + engine::Vec2(270, 311));
        content->addChild(_sign, 101);
    }
    _stump = spriteToy("levels/2/parez.png");
    if (_stump) {
        _stump->setAnchorPoint(engine::Vec2(0, 0.5f));
        _stump->setRandomPitchSound(true);
        _stump->setTouchSounds({effects + "stump1.mp3", effects + "stump2.mp3"});
        // A shake of 0.04 s whose steps cancel, (-4,-4) + (4,-4) + (-4,4) + (4,4) = (0,0), so
        // repeated touches do not make the stump drift.
        _stump->setTouchActions(
            {engine::Sequence::create(engine::MoveBy::create(0.01f, engine::Vec2(-4, -4)),
                                      engine::MoveBy::create(0.01f, engine::Vec2(4, -4)),
                                      engine::MoveBy::create(0.01f, engine::Vec2(-4, 4)),
                                      engine::MoveBy::create(0.01f, engine::Vec2(4, 4)))});
        _stump->setPosition(centre + engine::Vec2(-699, -238));
        content->addChild(_stump);
    }
    _sunflower = TouchableEffect::create(getAnimationFolder() + "kytka.zir", 1.0f);
    if (_sunflower) {
        // Unlike the mushrooms, the sunflower is given neither auto-play nor touch sounds:
        // onSunflowerTouch chooses the animation and plays the sound itself.
        _sunflower->setTouchCallback([this](TouchableEffect* e) { onSunflowerTouch(e); });
        _sunflower->setPosition(centre + engine::Vec2(325, 0));
        content->addChild(_sunflower, zOf(this, "middleground.png") - 1);
    }
    addParticles(content, "particles/green-leafs.plist", VisibleRect::leftTop() + engine::Vec2(110, 0), 500);
    return true;
}

void BandSceneForest2::onEnter() {
    BandScene::onEnter();
    swayLightRay(_lightRay);
    // A member that already has a glow is skipped, so entering the level again does not create a
    // second one.
    for (BandBug* member : getBandMembers())
        if (!member->getGlow()) member->createGlow(member, "glow.png", glowAt(member, 0, -50), 1.5f, -1);
    for (const char* file : {"foreground.png", "foreground1.png", "foreground2.png"})
        loopScale(file, 1.3f, 1.01f);
}

// The pending hint is stopped so that it cannot start speaking once the level has been left, and
// the last voice line is cut off. A negative id means that there is no line to stop.
void BandSceneForest2::onExit() {
    BandScene::onExit();
    AppCommon::stopAndReleaseAction(this, _hintAction);
    if (_voiceOverId >= 0) vq::SoundsController::shared()->stopEffect(unsigned(_voiceOverId));
}

void BandSceneForest2::afterVazuraIntro(engine::Node* sender) {
    BandScene::afterVazuraIntro(sender);
    const std::vector<Glowable*>& owners = getGlowOwners();
    // The glows appear one after another, half a second apart: owner 0 after 0.5 s, owner 2 after
    // 1.5 s. Each step keeps a raw pointer, so an owner has to outlive its delay.
    for (size_t k = 0; k < owners.size(); ++k) {
        Glowable* owner = owners[k];
        runAction(engine::Sequence::create(engine::DelayTime::create(0.5f * float(k + 1)),
                                           engine::CallFunc::create([owner] { owner->showGlow(); })));
    }
    runAction(engine::Sequence::create(engine::DelayTime::create(1.0f), engine::CallFunc::create([this] {
                                           playTutorialAudio(voiceOver("FP2a"), nullptr);
                                       })));
    // The 10 s count from now, not from the end of the line that starts at 1 s.
    setHint(10.0f);
}

// Restarts the wait: any earlier hint is dropped first, so at most one is pending however often
// this is called.
void BandSceneForest2::setHint(float seconds) {
    AppCommon::stopAndReleaseAction(this, _hintAction);
    _hintAction = runAction(engine::Sequence::create(
        engine::DelayTime::create(seconds), engine::CallFunc::create([this] { playGameplayHint(); })));
    // _hintAction is kept after the action has finished, so it needs a reference of its own;
    // stopAndReleaseAction gives it back.
    if (_hintAction) _hintAction->retain();
}

// Lowers the band's loops to 0.3 while the voice speaks and raises them to 1.0 in the completion
// callback, before the caller's own callback runs. The earlier line is stopped first, so two
// voices do not overlap.
void BandSceneForest2::playTutorialAudio(const std::string& file, const std::function<void()>& callback) {
    setLoopingAudioVolume(0.3f);
    vq::SoundsController* sounds = vq::SoundsController::shared();
    if (_voiceOverId >= 0) sounds->stopEffect(unsigned(_voiceOverId));
    std::weak_ptr<bool> alive = _alive;
    _voiceOverId = sounds->playWithCallback(
        AppCommon::getFileByLang(file).c_str(),
        [this, alive, callback] {
            // The callback belongs to the sound system and may outlive the level. lock() fails
            // once the flag itself is gone, and a false flag covers the time when the destructor
            // is already running; only after both tests may `this` be used.
            const auto token = alive.lock();
            if (!token || !*token) return;
            setLoopingAudioVolume(1.0f);
            if (callback) callback();
        },
        false, 1.0f);
}

void BandSceneForest2::playGameplayHint() {
    AppCommon::stopAndReleaseAction(this, _hintAction);
    // The order of the tests matters: while hasVazuraAction() holds, FP2c is spoken even if the
    // next button is visible. Otherwise a visible button ends the chain, as the return skips
    // setHint, and without it FP2b is spoken and the next hint follows 15 s later.
    if (hasVazuraAction()) {
        playTutorialAudio(voiceOver("FP2c"), nullptr);
    } else if (getNextButton() && getNextButton()->isVisible()) {
        return;
    } else {
        playTutorialAudio(voiceOver("FP2b"), nullptr);
    }
    setHint(15.0f);
}

void BandSceneForest2::onVazuraTouch(TouchableEffect* effect) {
    BandScene::onVazuraTouch(effect);
    AppCommon::stopAndReleaseAction(this, _hintAction);
    // The next hint is armed from the completion callback, so its 5 s begin when the line has
    // ended and the hint does not cut into it.
    playTutorialAudio(voiceOver("FP2d"), [this] { setHint(5.0f); });
}

void BandSceneForest2::onSunflowerTouch(TouchableEffect* effect) {
    if (!effect || effect->isPlaying()) return;
    vq::SoundsController::shared()->playEffect((getEffectsFolder() + "sunflower.mp3").c_str(), false);
    // The set is switched before play, which then runs the newly chosen one. Any name other than
    // "up" leads to "up", so the first touch raises the flower and later ones alternate.
    effect->setAnimSet(effect->getAnimSetName() != "up" ? "up" : "down");
    effect->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
}
