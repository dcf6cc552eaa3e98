/*
 * Builds the extra objects of the first level and runs its tutorial as a chain of touch callbacks.
 * init() creates the objects, and onEnter() leaves one band member touchable. The count of touched
 * members then drives onBugTouch(); the third touch opens the way to flower 2, whose touch starts
 * the base's intro, and afterVazuraIntro() continues with a row of timed steps. These steps share
 * one voice-over id, one pending repeat action and one hand, so a new line of speech replaces the
 * one before it. The lantern and the mosquito run beside this as a small state machine with a busy
 * flag.
 */
#include <cstdlib>

#include "SoundsController.h"
#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/AppCommon.h"
#include "band/BandBug.h"
#include "band/BandSceneForest.h"
#include "band/MusicalTouchables.h"
#include "band/PlayingStairs.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "band/YATouchableSprite.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventListenerTouch.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"

namespace {

// The light ray sways for ever: to 8 degrees over 9 s and back, sine eased. Started on entry, so
// that a level made but never shown holds no running action.
void swayLightRay(engine::Sprite* ray) {
    // The test for running actions keeps a second entry from stacking another sway on the same
    // ray.
    if (!ray || ray->getNumberOfRunningActions() > 0) return;
    ray->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::EaseSineInOut::create(engine::RotateTo::create(9.0f, 8.0f)),
                                 engine::EaseSineInOut::create(engine::RotateTo::create(9.0f, 0.0f)))));
}

const char* const kTag = "BandSceneForest1";
const char* const kVoiceOvers = "sounds/voiceover/tutorial-band/";
const char* const kVazuraCall = "sounds/levels/1/effects/mega-super-defecator-ultra-";
// Lies between the dim layer at 150 and the hand at 210, so whatever the tutorial raises to it
// shows undimmed with the hand still in front.
constexpr int kTutorialZ = 200;
// Start priority of the beetle, both flowers, the lantern, the toadstool and the shower window.
// Flower 2 alone is moved to the value below, at the third member touch.
constexpr int kLockedPriority = 200;
constexpr int kFlowerUnlockedPriority = 99;
const engine::Vec2 kMemberHand(-15, 210);

std::string voiceOver(const char* name) {
    return std::string(kVoiceOvers) + name + ".mp3";
}

// Lets scene objects be layered relative to a background picture instead of by fixed numbers. A
// missing picture is logged and counts as 0, so the object is still added, though perhaps at the
// wrong depth.
int zOf(const BandScene* level, const std::string& file) {
    engine::Sprite* sprite = level->getBackground(file);
    if (!sprite) engine::logPrint(engine::LOG_ERROR, kTag, "no background \"%s\"", file.c_str());
    return sprite ? sprite->getLocalZOrder() : 0;
}

// Offsets count from the middle of the node's content, not from its corner: a 200 x 160 node with
// (-9, -54) gives (91, 26).
engine::Vec2 glowAt(engine::Node* node, float dx, float dy) {
    return engine::Vec2(node->getContentSize().width / 2 + dx, node->getContentSize().height / 2 + dy);
}

void addParticles(engine::Node* parent, const char* file, const engine::Vec2& at, int z) {
    if (engine::ParticleSystem* p = engine::ParticleSystem::create(file)) {
        p->setPosition(at);
        parent->addChild(p, z);
    } else {
        engine::logPrint(engine::LOG_ERROR, kTag, "no particle system \"%s\"", file);
    }
}

}  // namespace

BandSceneForest1::~BandSceneForest1() {
    *_alive = false;
    // The level holds its own reference to the repeat action, so it has to be given back here as
    // well.
    AppCommon::stopAndReleaseAction(this, _repeatAction);
}

// The x offset is drawn afresh on each call, from -112 to 87 around the centre, so two calls in a
// row usually give different places.
engine::Vec2 BandSceneForest1::mosquitoHome() const {
    return VisibleRect::center() + engine::Vec2(float(lrand48() % 200) - 112.0f, 466.0f);
}

// The delay runs as an action of this layer, and several may be pending at once because they are
// not chained.
void BandSceneForest1::after(float seconds, const std::function<void()>& step) {
    runAction(engine::Sequence::create(engine::DelayTime::create(seconds), engine::CallFunc::create(step)));
}

bool BandSceneForest1::init() {
    // Must come first: the folders, the content node and the background z orders used below come
    // from the base.
    if (!BandScene::init()) return false;
    engine::Node* content = getContentNode();
    const engine::Vec2 centre = VisibleRect::center();

    _dim = engine::LayerColor::create(engine::Color4B(0, 0, 0, 150));
    if (_dim) content->addChild(_dim, 150);

    _hand = engine::Sprite::create("tutorial/hand.png");
    // An empty sprite stands in for a missing picture, so the lines below and the tutorial still
    // have a hand to work on.
    if (!_hand) _hand = engine::Sprite::create();
    _hand->setOpacity(0);
    content->addChild(_hand, 210);

    if (engine::Sprite* ray = engine::Sprite::create(getPictureFolder() + "paprsek.png")) {
        ray->setFlippedX(true);
        // Anchored at its top right corner, the ray swings around that point when swayLightRay()
        // turns it.
        ray->setAnchorPoint(engine::Vec2(1, 1));
        ray->setPosition(engine::Vec2(950, 760));
        // Depths around strom2.png: the ray at -5, the dust at -4 and the toadstool at -1 lie
        // behind it, flower 2 at +5 in front.
        content->addChild(ray, zOf(this, "strom2.png") - 5);
        _lightRay = ray;
    }
    const engine::Size visible = VisibleRect::getVisibleRect().size;
    addParticles(content, "particles/light-dust.plist",
                 engine::Vec2(visible.width * 2 / 5, visible.height * 3 / 4), zOf(this, "strom2.png") - 4);

    _toiletBeetle = TouchableEffect::create(getAnimationFolder() + "wc-brouk.zir", 1.0f);
    if (_toiletBeetle) {
        std::vector<std::string> sounds;
        for (int k = 0; k < 3; ++k) sounds.push_back(kVazuraCall + std::to_string(k) + ".mp3");
        _toiletBeetle->setTouchSounds(sounds);
        _toiletBeetle->createGlow(_toiletBeetle, "levels/1/outlines/leaf.png", glowAt(_toiletBeetle, -9, -54),
                                  1.0f, -1);
        const engine::Vec2 at = centre + engine::Vec2(-225, 25);
        _toiletBeetle->setPosition(at);
        // The rectangle is built from the beetle's position, not from its own corner, so moving
        // the beetle means setting it again. With the centre at (512, 384) the beetle is at (287,
        // 409) and the rectangle spans x 207 to 367 and y 289 to 439.
        _toiletBeetle->setTouchRects({engine::Rect(at.x - 80, at.y - 120, 160, 150)});
        _toiletBeetle->setTouchPriority(kLockedPriority);
        _toiletBeetle->setInternalActionLockedWhilePlaying(true);
        _toiletBeetle->setAutoPlay(true);
        _toiletBeetle->setTouchCallback([this](TouchableEffect* e) { onVazuraTouch(e); });
        content->addChild(_toiletBeetle, 100);
    }

    _stairs = PlayingStairs::create();
    if (_stairs) {
        _stairs->setContentSize(visible);
        _stairs->setPosition(centre);
        content->addChild(_stairs);
        // Registered during init() so that the stairs are already in the list when the base starts
        // the loops together.
        addLoopOwner(_stairs);
    }

    const std::vector<std::string> bellSounds = {"sounds/levels/1/effects/bellflowers.mp3"};
    _flower1 = Dingalidong::create("levels/1/kytka.png", 10);
    if (_flower1) {
        _flower1->setTouchSounds(bellSounds);
        _flower1->setFlippedX(true);
        _flower1->setAnchorPoint(engine::Vec2(0, 0));
        _flower1->setOriginalRotationAngle(15);
        _flower1->setRandomPitchSound(true);
        _flower1->createGlow(_flower1, "levels/1/outlines/bell_flower.png", glowAt(_flower1, 0, 0), 1.0f, -1);
        // The glow is a sprite of its own and does not follow the flower's flip, so it is mirrored
        // separately.
        if (_flower1->getGlow()) _flower1->getGlow()->setFlippedX(true);
        _flower1->setPosition(centre + engine::Vec2(-312, 66));
        _flower1->setTouchPriority(kLockedPriority);
        content->addChild(_flower1, -81);
    }
    _flower2 = Dingalidong::create("levels/1/kytka.png", -10);
    if (_flower2) {
        _flower2->setTouchSounds(bellSounds);
        _flower2->setAnchorPoint(engine::Vec2(1, 0));
        _flower2->setRandomPitchSound(true);
        _flower2->createGlow(_flower2, "levels/1/outlines/bell_flower.png", glowAt(_flower2, 0, 0), 1.0f, -1);
        _flower2->setPosition(centre + engine::Vec2(258, -54));
        _flower2->setTouchPriority(kLockedPriority);
        _flower2->setTouchCallback([this](engine::Node* sender) { onFlowerTouch(sender); });
        content->addChild(_flower2, zOf(this, "strom2.png") + 5);
    }

    _lanternArea = TouchableArea::create();
    if (_lanternArea) {
        _lanternArea->setContentSize(engine::Size(100, 100));
        _lanternArea->createGlow(_lanternArea, "levels/1/outlines/lantern.png", glowAt(_lanternArea, -1, 3),
                                 1.05f, -1);
        _lanternArea->setPosition(centre + engine::Vec2(-244, 329));
        _lanternArea->setTouchPriority(kLockedPriority);
        _lanternArea->setCallback([this] { onLanternTouch(); });
        content->addChild(_lanternArea, zOf(this, "strom1.png") - 1);
    }

    _mosquito = ZIR::Player::create(getAnimationFolder() + "komar.zir", 0.5f);
    if (_mosquito) {
        // The animation is not started here. onLanternTouch() reads a player that is not playing
        // as a mosquito still waiting at home.
        _mosquito->setRepeat(true);
        _mosquito->setScale(0.5f);
        _mosquito->setPosition(mosquitoHome());
        content->addChild(_mosquito, 1000);
    }

    _toadstool = TouchableShroom::create(getAnimationFolder() + "muchomurka.zir", 1.0f);
    if (_toadstool) {
        _toadstool->setEndOnFirstFrameEnabled(true);
        _toadstool->setAutoPlay(true);
        _toadstool->createGlow(_toadstool, "levels/1/outlines/mushroom.png", glowAt(_toadstool, 0, -2), 1.04f,
                               -1);
        _toadstool->setPosition(centre + engine::Vec2(50, 75));
        _toadstool->setTouchPriority(kLockedPriority);
        content->addChild(_toadstool, zOf(this, "strom2.png") - 1);
    }

    _showerWindow = ShowerWindow::create(getAnimationFolder() + "okno.zir", 1.0f);
    if (_showerWindow) {
        addLoopOwner(_showerWindow);
        _showerWindow->createGlow(_showerWindow, "levels/1/outlines/shower.png", glowAt(_showerWindow, -4, 0),
                                  1.0f, -1);
        _showerWindow->setPosition(centre + engine::Vec2(-393, 215));
        _showerWindow->setTouchPriority(kLockedPriority);
        content->addChild(_showerWindow, 100);
    }

    addParticles(content, "particles/green-leafs.plist", VisibleRect::leftTop() + engine::Vec2(110, 0), 500);
    // Objects that could not be created stay null without failing the level, which is why later
    // code tests the pointers before use.
    return true;
}

void BandSceneForest1::onEnter() {
    BandScene::onEnter();
    swayLightRay(_lightRay);
    for (const char* file : {"foreground.png", "foreground1.png", "foreground2.png"})
        loopScale(file, 1.3f, 1.01f);
    // Stays off until 7 s after the intro, when afterVazuraIntro() switches it on.
    if (_stairs) _stairs->setTouchEnabled(false);
    for (BandBug* member : getBandMembers()) {
        // Made on the first entry and kept, so entering again does not add a second glow.
        if (!member->getGlow()) member->createGlow(member, "glow.png", glowAt(member, 0, -50), 1.5f, -1);
        // The tutorial relies on the level having a member of this name; without one, every member
        // would stay disabled.
        if (member->getName() != "voice") {
            member->setTouchEnabled(false);
            continue;
        }
        member->setLocalZOrder(kTutorialZ);
        member->setTouchEnabled(true);
        member->setTouchCallback([this](TouchableEffect* e) { onBugTouch(dynamic_cast<BandBug*>(e)); });
        member->animGlow();
        showHand(member, kMemberHand);
    }
    after(1.0f, [this] { playRepeatingTutorial(voiceOver("FP1a"), false); });
}

void BandSceneForest1::onExit() {
    AppCommon::stopAndReleaseAction(this, _repeatAction);
    vq::SoundsController* sounds = vq::SoundsController::shared();
    // The two ids mark "no sound" differently: 0 for the mosquito, -1 for the voice-over.
    if (_mosquitoSoundId != 0) sounds->stopEffect(unsigned(_mosquitoSoundId));
    if (_voiceOverId >= 0) sounds->stopEffect(unsigned(_voiceOverId));
    BandScene::onExit();
}

// ---- voice-overs and the hand ---------------------------------------------------------------------

void BandSceneForest1::playTutorialAudio(const std::string& file) {
    setLoopingAudioVolume(0.3f);
    vq::SoundsController* sounds = vq::SoundsController::shared();
    if (_voiceOverId >= 0) sounds->stopEffect(unsigned(_voiceOverId));
    // A weak reference does not keep the flag alive: once the level is gone lock() gives null, and
    // while it is being destroyed the flag already reads false.
    std::weak_ptr<bool> alive = _alive;
    _voiceOverId = sounds->playWithCallback(
        AppCommon::getFileByLang(file).c_str(),
        [this, alive] {
            const auto token = alive.lock();
            if (token && *token) setLoopingAudioVolume(1.0f);
        },
        false, 1.0f);
}

void BandSceneForest1::playRepeatingTutorial(const std::string& file, bool restart) {
    if (restart) {
        _repeatCount = 0;
        AppCommon::stopAndReleaseAction(this, _repeatAction);
    }
    // The count includes the play that follows, so 1 means the first one and selects the 10 s
    // pause; from 2 on it is 15 s.
    ++_repeatCount;
    playTutorialAudio(file);
    // Leaves one pending repeat at most, also when the call did not ask for a restart.
    AppCommon::stopAndReleaseAction(this, _repeatAction);
    _repeatAction = runAction(engine::Sequence::create(
        engine::DelayTime::create(_repeatCount == 1 ? 10.0f : 15.0f),
        engine::CallFunc::create([this, file] { playRepeatingTutorial(file, false); })));
    // Keeps the pointer valid after the sequence has finished, until stopAndReleaseAction() gives
    // the reference back.
    if (_repeatAction) _repeatAction->retain();
}

void BandSceneForest1::showHand(engine::Node* node, const engine::Vec2& offset) {
    if (!_hand || !node) return;
    // The fade takes 0.1 s and the new sequence waits 5 s, so the hand is out of sight before it
    // jumps to the next place.
    if (_hand->getOpacity() != 0) hideHand();
    engine::Sprite* hand = _hand;
    // The node's position is read when the wait ends, so a move in between is taken into account.
    // The node is held by plain pointer and must live that long.
    _hand->runAction(engine::Sequence::create(
        engine::DelayTime::create(5.0f),
        engine::CallFunc::create([hand, node, offset] { hand->setPosition(node->getPosition() + offset); }),
        engine::FadeIn::create(0.2f), engine::CallFunc::create([hand] {
            // An endless action cannot be a step of a sequence, so it is started from a callback.
            // Down 40 and up 40 cancel out, and the hand does not drift.
            hand->runAction(engine::RepeatForever::create(engine::Sequence::create(
                engine::MoveBy::create(1.3f, engine::Vec2(0, -40)),
                engine::EaseBackOut::create(engine::MoveBy::create(0.25f, engine::Vec2(0, 40))))));
        })));
}

void BandSceneForest1::hideHand() {
    if (!_hand) return;
    // Also cancels a hand still waiting out its 5 s, which would otherwise appear after the touch
    // it was meant to prompt.
    _hand->stopAllActions();
    _hand->runAction(engine::FadeOut::create(0.1f));
}

// ---- the tutorial ---------------------------------------------------------------------------------

void BandSceneForest1::onBugTouch(BandBug* member) {
    if (!member) return;
    ++_membersTouched;
    hideHand();
    // A touched member stops answering until the third touch, so touching it twice cannot count as
    // two.
    member->setTouchEnabled(false);
    if (_membersTouched == 1) {
        playRepeatingTutorial(voiceOver("FP1b"), true);
        // The first touch, on "voice", opens the other members to the same callback, which takes
        // the count to 2 and 3.
        for (BandBug* other : getBandMembers()) {
            if (other == member) continue;
            other->setLocalZOrder(kTutorialZ);
            other->setTouchEnabled(true);
            other->setTouchCallback([this](TouchableEffect* e) { onBugTouch(dynamic_cast<BandBug*>(e)); });
            other->animGlow();
            showHand(other, kMemberHand);
        }
    } else if (_membersTouched == 2) {
        // The members still enabled are the ones not touched yet, so the hand moves on to what is
        // left.
        for (BandBug* other : getBandMembers())
            if (other->getTouchEnabled()) showHand(other, kMemberHand);
    } else if (_membersTouched == 3) {
        playRepeatingTutorial(voiceOver("FP1c"), true);
        if (_flower2) {
            showHand(_flower2, engine::Vec2(-50, 300));
            _flower2->setLocalZOrder(kTutorialZ);
            _flower2->setTouchPriority(kFlowerUnlockedPriority);
        }
        // The members become ordinary again: without the callback further touches no longer reach
        // the count, which stays at 3.
        for (BandBug* other : getBandMembers()) {
            other->setTouchCallback(nullptr);
            other->setTouchEnabled(true);
        }
        if (_flower2) _flower2->animGlow();
    }
}

void BandSceneForest1::onFlowerTouch(engine::Node*) {
    hideHand();
    if (_voiceOverId >= 0) vq::SoundsController::shared()->stopEffect(unsigned(_voiceOverId));
    // Without this the flower's prompt would be spoken again during the intro.
    AppCommon::stopAndReleaseAction(this, _repeatAction);
    // A second touch must not start the intro again.
    if (_flower2) _flower2->setTouchCallback(nullptr);
    if (_dim) _dim->runAction(engine::FadeOut::create(0.3f));
    // Enabled for the length of the intro; the base's afterVazuraIntro() switches it off again.
    if (getSceneTouchListener()) getSceneTouchListener()->setEnabled(true);
    doVazuraIntro();
}

void BandSceneForest1::afterVazuraIntro(engine::Node* sender) {
    BandScene::afterVazuraIntro(sender);
    if (_toiletBeetle) _toiletBeetle->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    vq::SoundsController::shared()->playEffect((std::string(kVazuraCall) + "1.mp3").c_str(), false);
    // These delays all count from the end of the intro, not from one another: speech at 1.5 s,
    // then a glow every half second from 7 s to 9 s.
    after(1.5f, [this] { playTutorialAudio(voiceOver("FP2c")); });
    after(7.0f, [this] {
        if (_stairs) _stairs->setTouchEnabled(true);
        if (_showerWindow) _showerWindow->showGlow();
    });
    after(7.5f, [this] {
        if (_toiletBeetle) _toiletBeetle->showGlow();
    });
    after(8.0f, [this] {
        if (_lanternArea) _lanternArea->showGlow();
    });
    after(8.5f, [this] {
        if (_toadstool) _toadstool->showGlow();
    });
    after(9.0f, [this] {
        if (_flower1) _flower1->showGlow();
        doVazuraSound();
        // No restart, so the count carries on from the flower's prompt: it is already above 1 and
        // the first pause here is 15 s, not 10 s.
        playRepeatingTutorial(voiceOver("FP1d"), false);
    });
}

void BandSceneForest1::showNextButton() {
    // The closing words once, when the button first shows.
    const bool first = getNextButton() && !getNextButton()->isVisible();
    // The base makes the button visible, so `first` has to be read before this call; read
    // afterwards it would be false and the closing words would not play.
    BandScene::showNextButton();
    if (!first) return;
    AppCommon::stopAndReleaseAction(this, _repeatAction);
    playTutorialAudio(voiceOver("FP1e"));
}

void BandSceneForest1::onVazuraTouch(TouchableEffect* effect) {
    // The base method takes a Node and is hidden by this overload, not overridden. The qualified
    // name is needed, as a plain call would come back to this method without end.
    BandScene::onVazuraTouch(effect);
}

// ---- lantern and mosquito -------------------------------------------------------------------------

void BandSceneForest1::onLanternTouch() {
    // Touches during the 1 s flight are ignored; unlockMosquito() clears the flag when the flight
    // ends.
    if (_mosquitoBusy || !_mosquito) return;
    _mosquitoBusy = true;
    // A playing animation means the mosquito is at the lantern, so this touch sends it away.
    // Animation and buzzing go on during the flight and end in unlockMosquito().
    if (_mosquito->isPlaying()) {
        _mosquitoLeaving = true;
        _mosquito->runAction(
            engine::Sequence::create(engine::MoveTo::create(1.0f, mosquitoHome()),
                                     engine::CallFunc::create([this] { unlockMosquito(); })));
        return;
    }
    _mosquitoLeaving = false;
    const engine::Vec2 lantern = _lanternArea ? _lanternArea->getPosition() : _mosquito->getPosition();
    _mosquito->runAction(engine::Sequence::create(engine::MoveTo::create(1.0f, lantern),
                                                  engine::CallFunc::create([this] { unlockMosquito(); })));
    _mosquito->setRepeat(true);
    _mosquito->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    _mosquitoSoundId =
        vq::SoundsController::shared()->playEffect("sounds/levels/1/effects/mosquito.mp3", true);
}

void BandSceneForest1::unlockMosquito() {
    // Both flights end here, and this flag tells them apart: after an arrival the block is
    // skipped, so the mosquito goes on playing and buzzing.
    if (_mosquitoLeaving && _mosquito) {
        _mosquitoLeaving = false;
        // Besides ending the animation, this makes isPlaying() false, so the next lantern touch
        // calls the mosquito back.
        _mosquito->stop(0);
        if (_mosquitoSoundId != 0) vq::SoundsController::shared()->stopEffect(unsigned(_mosquitoSoundId));
        _mosquitoSoundId = 0;
        // Draws a new place above the screen, so the next flight need not start where this one
        // ended.
        _mosquito->setPosition(mosquitoHome());
    }
    _mosquitoBusy = false;
}
