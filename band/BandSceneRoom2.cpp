/*
 * Builds a party room in init and then runs three independent shows, each from its own touch
 * callback: the present picks a surprise, the singing member toggles the fairy lights, and the
 * disco area sends two fireflies down or up. Each show keeps its state in a member:
 * _presentChoice, _lightsOn, and _discoOn with _discoAction. The last one is also a lock, held
 * while firefly 2 is moving, and the disco touch does nothing until the move's final step clears
 * it. The spotlights have no member; they hang under the fireflies and are found by name.
 */
#include <cstdlib>
#include <string>

#include "VisibleRect.h"
#include "band/BandBug.h"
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

const char* const kTag = "BandSceneRoom2";
const char* const kBlocks = "kostky.png";
const char* const kSpotlight = "spotlight";
const char* const kSinger = "voice";
constexpr int kDiscoAreaZ = 1000;
constexpr int kDiscoAreaPriority = -99;
constexpr int kSurprises = 3;
constexpr uint8_t kSpotlightOpacity = 250;
// Used for the way down only; the way back up moves at an even speed.
constexpr float kFireflyRate = 3.0f;

const engine::Vec2 kLightOffsets[] = {{-251, -153}, {-85, -148}, {145, -155}, {332, -145}};
const engine::Vec2 kDiscoDotOffsets[] = {{-105, 195}, {-130, 395}, {175, 388}, {121, 170}};

// A duration from `low` to `high` seconds in steps of 0.01 s.
float randomSeconds(float low, float high) {
    // The added 0.5 rounds to the nearest step, since a float difference a hair below a whole
    // number would otherwise lose one. From 0.05 to 0.7 this gives 65 steps, so 66 possible values
    // with both ends included.
    const long steps = long((high - low) * 100.0f + 0.5f);
    return low + float(lrand48() % (steps + 1)) * 0.01f;
}

void playOnce(const std::string& file) {
    vq::SoundsController::playEffect(file.c_str(), false, 1.0f);
}

void logMissing(const std::string& what) {
    engine::logPrint(engine::LOG_ERROR, kTag, "level 10: %s not made", what.c_str());
}

// Bobs `node` for ever: down by (1, -5) and back, `seconds` each way.
void bob(engine::Node* node, float seconds) {
    // The two moves cancel out, so the node does not wander however long it bobs; it bobs from
    // wherever it is when this is called.
    node->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::MoveBy::create(seconds, engine::Vec2(1, -5)),
                                 engine::MoveBy::create(seconds, engine::Vec2(-1, 5)))));
}

}  // namespace

BandSceneRoom2::~BandSceneRoom2() {
    // The scene may go while firefly 2 is still moving, and the action's last step would then not
    // release the reference held here.
    clearDiscoAction();
}

// A missing picture counts as z 0. With the blocks at 20, the members (k = -1) go to 19 and the
// fairy lights (k = 1) to 21.
int BandSceneRoom2::backgroundZ(const char* file, int k) const {
    engine::Sprite* sprite = getBackground(file);
    return (sprite ? sprite->getLocalZOrder() : 0) + k;
}

bool BandSceneRoom2::init() {
    if (!BandScene::init()) return false;
    engine::Node* content = getContentNode();
    const engine::Vec2 centre = VisibleRect::center();
    const std::string& animations = getAnimationFolder();
    const std::string& effects = getEffectsFolder();
    const std::string& pictures = getPictureFolder();

    for (BandBug* member : getBandMembers()) member->setLocalZOrder(backgroundZ(kBlocks, -1));

    _car = TouchableEffect::create(animations + "car02.zir", 1.0f);
    if (_car) {
        _car->setTouchSounds({effects + "L10_02.mp3"});
        _car->setAutoPlay(true);
        _car->setPosition(centre + engine::Vec2(428, -226));
        content->addChild(_car);
    } else {
        logMissing("car");
    }

    _present = TouchableEffect::create(animations + "gift.zir", 1.0f);
    if (_present) {
        _present->setTouchSounds({effects + "L10_04.mp3"});
        // There is no auto play here, unlike for the car: onPresentTouch has to choose the
        // animation set first and starts the animation itself.
        _present->setTouchCallback([this](TouchableEffect* present) { onPresentTouch(present); });
        const engine::Vec2 at = centre + engine::Vec2(-36, -226);
        const engine::Size size = _present->getContentSize();
        // Only part of the present takes touches, and the rectangle is worked out from the
        // position set below. For a size of 300 by 400 it runs from 30 left of `at` to 90 right of
        // it, and from 0 to 180 in height.
        _present->setTouchRects(
            {engine::Rect(at.x - 0.1f * size.width, 0, 0.4f * size.width, 0.45f * size.height)});
        _present->setInternalActionLockedWhilePlaying(true);
        _present->setPosition(at);
        content->addChild(_present);
    } else {
        logMissing("present");
    }

    _drawer = TouchableEffect::create(animations + "suplik.zir", 1.0f);
    if (_drawer) {
        _drawer->setTouchSounds({effects + "L10_03.mp3"});
        _drawer->setAutoPlay(true);
        _drawer->setEndOnFirstFrame(true);
        _drawer->setPosition(centre + engine::Vec2(-403, 66));
        content->addChild(_drawer);
    } else {
        logMissing("drawer");
    }

    _teddyBear = LoopingEffect::create(animations + "teddy_bear.zir", 1.0f, 1);
    if (_teddyBear) {
        _teddyBear->setAudioFile(effects + "L10_01.mp3");
        _teddyBear->setRanged(true);
        _teddyBear->setStartRange(0, 7);
        _teddyBear->setLoopRange(9, 19);
        _teddyBear->setEndRange(18, 19);
        _teddyBear->setPosition(centre + engine::Vec2(-420, -282));
        content->addChild(_teddyBear);
        addLoopOwner(_teddyBear);
    } else {
        logMissing("teddy bear");
    }

    _discoArea = TouchableArea::create();
    if (_discoArea) {
        _discoArea->setContentSize(engine::Size(150, 250));
        _discoArea->swallows = true;
        _discoArea->setPosition(VisibleRect::top());
        _discoArea->setTouchPriority(kDiscoAreaPriority);
        _discoArea->setCallback([this] { onDiscoBallAreaTouch(); });
        content->addChild(_discoArea, kDiscoAreaZ);
    }

    // Names and offsets go by `i`, not by the length of _lights, so a missing picture leaves the
    // other lights in their places.
    for (size_t i = 0; i < 4; ++i) {
        const std::string file = "light" + std::to_string(i + 1) + ".png";
        engine::Sprite* light = engine::Sprite::create(pictures + file);
        if (!light) {
            logMissing(file);
            continue;
        }
        light->setOpacity(0);
        light->setPosition(centre + kLightOffsets[i]);
        content->addChild(light, backgroundZ(kBlocks, 1));
        _lights.push_back(light);
    }

    // `slot` points at the scene's own member, which lets one loop fill both; it stays null when
    // the firefly cannot be made.
    struct FireflySpec {
        TouchableEffect** slot;
        engine::Vec2 offset;
        bool flipped;
        const char* spotlight;
        engine::Vec2 spotlightAt;
    };
    // Both start high above the centre. The way down in onDiscoBallAreaTouch takes firefly 1 from
    // (-400, 600) to (-290, 300) and firefly 2 from (440, 570) to (300, 270).
    const FireflySpec fireflies[] = {
        {&_firefly1, {-400, 600}, false, "spotlight_1.png", {250, -180}},
        {&_firefly2, {440, 570}, true, "spotlight_2.png", {-158, -130}},
    };
    for (const FireflySpec& spec : fireflies) {
        TouchableEffect* firefly = TouchableEffect::create(animations + "firefly.zir", 1.0f);
        if (!firefly) {
            logMissing("firefly");
            continue;
        }
        firefly->setRepeat(true);
        firefly->setAnimSet("fly");
        firefly->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
        if (spec.flipped) firefly->setFlippedX(true);
        firefly->setPosition(centre + spec.offset);
        content->addChild(firefly);
        *spec.slot = firefly;
        engine::Sprite* spotlight = engine::Sprite::create(pictures + spec.spotlight);
        if (!spotlight) {
            logMissing(spec.spotlight);
            continue;
        }
        // This position is in the firefly's own space: as its child, the spotlight travels and
        // bobs with it.
        spotlight->setPosition(spec.spotlightAt);
        spotlight->setName(kSpotlight);
        spotlight->setOpacity(0);
        firefly->addChild(spotlight);
    }

    for (size_t i = 0; i < 4; ++i) {
        const std::string file = "disco" + std::to_string(i + 1) + ".png";
        engine::Sprite* dot = engine::Sprite::create(pictures + file);
        if (!dot) {
            logMissing(file);
            continue;
        }
        dot->setOpacity(0);
        dot->setPosition(centre + kDiscoDotOffsets[i]);
        content->addChild(dot);
        _discoDots.push_back(dot);
    }

    // Only the member with this name gets the switch; the others are left as the base made them.
    for (BandBug* member : getBandMembers())
        if (member->getName() == kSinger)
            member->setTouchCallback([this](TouchableEffect* singer) { switchLights(singer); });
    return true;
}

std::vector<engine::Sprite*> BandSceneRoom2::getSpotlights() const {
    std::vector<engine::Sprite*> spotlights;
    // A missing firefly, or one without a spotlight, is left out, so callers need no null check
    // but cannot tell from the index whose spotlight it is.
    for (TouchableEffect* firefly : {_firefly1, _firefly2})
        if (firefly)
            if (auto* spotlight = dynamic_cast<engine::Sprite*>(firefly->getChildByName(kSpotlight)))
                spotlights.push_back(spotlight);
    return spotlights;
}

void BandSceneRoom2::onPresentTouch(TouchableEffect* present) {
    if (!present) return;
    int k = 0;
    // Since _presentChoice starts at 0, the first touch gives 1 or 2 and Vazura can come from the
    // second touch on. The loop needs at least two surprises to end.
    do {
        k = int(lrand48() % kSurprises);
    } while (k == _presentChoice);
    _presentChoice = k;
    // Surprise 0 is Vazura coming out.
    if (k == 0) onVazuraTouch(present);
    present->setRepeat(false);
    present->setAnimSet(std::to_string(k));
    present->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
}

void BandSceneRoom2::switchLights(TouchableEffect*) {
    for (engine::Sprite* light : _lights) {
        // Needed in both directions: a blink left running would light the lamp again after its
        // opacity is set to 0.
        light->stopAllActions();
        if (_lightsOn) {
            light->setOpacity(0);
        } else {
            // The delay is drawn once per light and kept for all its rounds. One with 0.3 s
            // repeats every 0.8 s, another with 0.6 s every 1.1 s, so the lights fall out of step.
            light->runAction(engine::RepeatForever::create(engine::Sequence::create(
                engine::DelayTime::create(randomSeconds(0.05f, 0.7f)), engine::FadeIn::create(0.1f),
                engine::DelayTime::create(0.3f), engine::FadeOut::create(0.1f))));
        }
    }
    // Flipped after the loop, so that all lights are switched the same way.
    _lightsOn = !_lightsOn;
}

// The reference taken here is given back by clearDiscoAction, which is called at the end of the
// move, by the destructor or by the next call of this function.
void BandSceneRoom2::setDiscoAction(engine::Action* action) {
    clearDiscoAction();
    _discoAction = action;
    if (_discoAction) _discoAction->retain();
}

void BandSceneRoom2::clearDiscoAction() {
    if (!_discoAction) return;
    _discoAction->release();
    _discoAction = nullptr;
}

void BandSceneRoom2::onDiscoBallAreaTouch() {
    if (_discoAction) return;
    const std::vector<engine::Sprite*> spotlights = getSpotlights();
    if (!_discoOn) {
        playOnce(getEffectsFolder() + "L10_06.mp3");
        if (_firefly1) {
            TouchableEffect* firefly = _firefly1;
            firefly->runAction(engine::Sequence::create(
                engine::EaseOut::create(engine::MoveBy::create(0.5f, engine::Vec2(110, -300)), kFireflyRate),
                engine::CallFunc::create([firefly] { bob(firefly, 0.5f); })));
        }
        if (_firefly2) {
            TouchableEffect* firefly = _firefly2;
            // Firefly 2 carries the lock because its 0.6 s flight outlasts firefly 1's 0.5 s, so
            // both are down when it opens.
            setDiscoAction(firefly->runAction(engine::Sequence::create(
                engine::EaseOut::create(engine::MoveBy::create(0.6f, engine::Vec2(-140, -300)), kFireflyRate),
                engine::CallFunc::create([this, firefly] {
                    // The lock ends with the flight; the bobbing goes on for ever and must not
                    // hold it. At 0.53 s against firefly 1's 0.5 s each way, the two do not bob in
                    // step.
                    clearDiscoAction();
                    bob(firefly, 0.53f);
                }))));
        }
        // The spotlights light up once the fireflies are down; going off stops a pending one.
        for (engine::Sprite* spotlight : spotlights)
            spotlight->runAction(engine::Sequence::create(engine::DelayTime::create(0.7f),
                                                          engine::FadeTo::create(0.2f, kSpotlightOpacity)));
        // Each dot draws its own fade time and uses it both ways, so a full blink takes 0.8 to 1.2
        // s and differs from dot to dot.
        for (engine::Sprite* dot : _discoDots) {
            const float d = randomSeconds(0.4f, 0.6f);
            dot->runAction(engine::RepeatForever::create(
                engine::Sequence::create(engine::FadeIn::create(d), engine::FadeOut::create(d))));
        }
    } else {
        // The endless bobbing has to stop before the moves up start, or both would shift the
        // firefly at once.
        for (TouchableEffect* firefly : {_firefly1, _firefly2})
            if (firefly) firefly->stopAllActions();
        for (engine::Sprite* spotlight : spotlights) {
            spotlight->stopAllActions();
            spotlight->runAction(engine::FadeTo::create(0.2f, 0));
        }
        for (engine::Sprite* dot : _discoDots) {
            // Without this the endless blink would go on and bring the dot back after the
            // fade-out.
            dot->stopAllActions();
            dot->runAction(engine::FadeOut::create(0.2f));
        }
        if (_firefly1) _firefly1->runAction(engine::MoveBy::create(0.5f, engine::Vec2(-110, 300)));
        if (_firefly2)
            setDiscoAction(_firefly2->runAction(
                engine::Sequence::create(engine::MoveBy::create(0.6f, engine::Vec2(140, 300)),
                                         engine::CallFunc::create([this] { clearDiscoAction(); }))));
    }
    // Changes as soon as the moves start, not when they end, so isDiscoOn tells where the
    // fireflies are heading.
    _discoOn = !_discoOn;
}
