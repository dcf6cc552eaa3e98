/*
 * Runs a river bank that a touch on the sky switches between day and night. init() prepares the
 * day: the moon lowered, the night sky transparent and the crickets looping at volume 0, so that a
 * switch only has to move, fade and change volume. onMoonSunTouch() reads the day flag to choose
 * directions, locks itself, starts the actions and flips the flag; a timer then calls
 * onMoonSunActionDone() to unlock. The cricket sound's id is kept from init() on, because the
 * volume change and both places that stop the sound need it.
 */
#include "SoundsController.h"
#include "VisibleRect.h"
#include "band/BandBug.h"
#include "band/BandLevelHelpers.h"
#include "band/BandSceneRiver.h"
#include "band/LoopingEffect.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/LegacyObjects.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"

namespace {

// Names used to look up the level's pictures. The code here checks the sprites it gets, so a
// missing sun, moon or sky just drops out of the switch.
const char* const kForeground = "foreground.png";
const char* const kForeground2 = "foreground2.png";
const char* const kSun = "sun.png";
const char* const kMoon = "moon.png";
const char* const kDaySky = "daysky.png";
const char* const kNightSky = "nightsky.png";
// The members stand a little further left than the level file puts them.
const engine::Vec2 kMemberShift(-75, 0);
// The moon waits this far below its night place; sun and moon travel it when they set and rise.
constexpr float kSkyTravel = 200;
// Height of the hop before setting and of the overshoot after rising. Setting moves +20 then -200,
// rising +200 then -20: 180 each way, so repeated switches do not drift.
constexpr float kSkyBounce = 20;
constexpr float kFadeSeconds = 0.3f;
// Must outlast every part of a switch. The longest is rising(), 0.3 + 0.3 + 0.08 = 0.68 s;
// setting() takes 0.38 s and the fades 0.3 s.
constexpr float kSwitchSeconds = 1.0f;

const engine::Vec2 kLanterns[] = {{-100, 177}, {50, 175}, {175, 205}};

// The sun or moon going down: a little hop up, then down out of the sky.
engine::FiniteTimeAction* setting() {
    return engine::Sequence::create(
        engine::EaseIn::create(engine::MoveBy::create(0.08f, engine::Vec2(0, kSkyBounce)), 0.5f),
        engine::EaseOut::create(engine::MoveBy::create(0.3f, engine::Vec2(0, -kSkyTravel)), 0.5f));
}

// The other one coming up once the first is gone, overshooting a little.
engine::FiniteTimeAction* rising() {
    // The wait ends 0.08 s before setting() has finished, so the last bit of the descent overlaps
    // the start of the climb.
    return engine::Sequence::create(
        engine::DelayTime::create(0.3f),
        engine::EaseIn::create(engine::MoveBy::create(0.3f, engine::Vec2(0, kSkyTravel)), 0.5f),
        engine::EaseOut::create(engine::MoveBy::create(0.08f, engine::Vec2(0, -kSkyBounce)), 0.5f));
}

// A missing sky is accepted and skipped. The casts give both branches of the conditional one type.
void fade(engine::Sprite* sprite, bool in) {
    if (!sprite) return;
    sprite->runAction(in ? static_cast<engine::Action*>(engine::FadeIn::create(kFadeSeconds))
                         : static_cast<engine::Action*>(engine::FadeOut::create(kFadeSeconds)));
}

// `to` takes over `from`'s parameters of both emitter modes (gravity and radius); its own mode,
// rate, life, looks and texture stay.
void copyEmitterModeParameters(const engine::ParticleSystem* from, engine::ParticleSystem* to) {
    to->setGravity(from->getGravity());
    to->setSpeed(from->getSpeed());
    to->setSpeedVar(from->getSpeedVar());
    to->setRadialAccel(from->getRadialAccel());
    to->setRadialAccelVar(from->getRadialAccelVar());
    to->setTangentialAccel(from->getTangentialAccel());
    to->setTangentialAccelVar(from->getTangentialAccelVar());
    to->setRotationIsDir(from->getRotationIsDir());
    // The radius mode's values start here; those above, apart from the gravity mode's direction
    // flag just before, describe forces and speed.
    to->setStartRadius(from->getStartRadius());
    to->setStartRadiusVar(from->getStartRadiusVar());
    to->setEndRadius(from->getEndRadius());
    to->setEndRadiusVar(from->getEndRadiusVar());
    to->setRotatePerSecond(from->getRotatePerSecond());
    to->setRotatePerSecondVar(from->getRotatePerSecondVar());
}

}  // namespace

BandSceneRiver1::~BandSceneRiver1() {
    // An id of -1 means the sound never started; cast to unsigned it would turn into a huge,
    // unrelated id.
    if (_cricketEffectId >= 0) vq::SoundsController::shared()->stopEffect(unsigned(_cricketEffectId));
}

bool BandSceneRiver1::init() {
    if (!BandScene::init()) return false;
    engine::Node* content = getContentNode();
    const engine::Vec2 centre = VisibleRect::center();
    const std::string& animations = getAnimationFolder();
    const std::string& effects = getEffectsFolder();

    // Shifts each member from the place the base gave it, so this has to follow the base's init().
    for (BandBug* bug : getBandMembers()) {
        bug->setPosition(bug->getPosition() + kMemberShift);
        // The cast gives null when a member has no user object or one of another type; such a
        // member keeps its z. Only the guitar player is moved, to just behind the foreground.
        auto* name = dynamic_cast<engine::String*>(bug->getUserObject());
        if (name && name->getString() == "guitar")
            bug->setLocalZOrder(bandlevel::backgroundZ(this, kForeground, -1));
    }
    if (engine::Sprite* moon = getBackground(kMoon))
        moon->setPosition(moon->getPosition() + engine::Vec2(0, -kSkyTravel));
    // Together with the lowered moon this matches the day flag's initial value of true; the first
    // switch relies on that agreement.
    if (engine::Sprite* night = getBackground(kNightSky)) night->setOpacity(0);

    _reed = LoopingEffect::create(animations + "orobinec.zir", 1.0f, 1);
    if (_reed) {
        _reed->setAudioFile(effects + "reed.mp3");
        _reed->setOriginalVolume(1.0f);
        addLoopOwner(_reed);
        _reed->setPosition(centre + engine::Vec2(-250, -50));
        _reed->setTouchPriority(1);
        content->addChild(_reed, bandlevel::backgroundZ(this, kForeground2, -1));
    } else {
        bandlevel::logMissing(this, "reed");
    }

    _snail = LoopingEffect::create(animations + "snek.zir", 1.0f, 1);
    if (_snail) {
        _snail->setRanged(true);
        // The three phases follow on without sharing frames: 0 to 25, 26 to 55, 56 to 62.
        _snail->setStartRange(0, 25);
        _snail->setLoopRange(26, 55);
        _snail->setEndRange(56, 62);
        _snail->setAudioFile(effects + "aliquote-singing.mp3");
        addLoopOwner(_snail);
        _snail->setPosition(centre + engine::Vec2(350, -175));
        _snail->setTouchPriority(2);
        content->addChild(_snail, bandlevel::backgroundZ(this, "bush.png", -1));
    } else {
        bandlevel::logMissing(this, "snail");
    }

    // The crickets loop outside the synchronised group, silent until night falls.
    _cricketEffectId = vq::SoundsController::playEffect((effects + "crickets.mp3").c_str(), true, 0.0f);

    // The three arrays are matched by index, and the pointers to members let one loop fill both
    // fields. A waterfall that cannot be made leaves its field null.
    ZIR::Player** waterfalls[] = {&_waterfall1, &_waterfall2};
    const char* waterfallFiles[] = {"waterfal1.zir", "waterfal2.zir"};
    const engine::Vec2 waterfallOffsets[] = {{-152, 10}, {135, 10}};
    for (int i = 0; i < 2; ++i) {
        ZIR::Player* waterfall = ZIR::Player::create(animations + waterfallFiles[i], 1.0f);
        if (!waterfall) {
            bandlevel::logMissing(this, std::string("waterfall ") + waterfallFiles[i]);
            continue;
        }
        // Repeating is only switched on here; onEnter() starts the playback.
        waterfall->setRepeat(true);
        waterfall->setPosition(centre + waterfallOffsets[i]);
        content->addChild(waterfall, -79);
        *waterfalls[i] = waterfall;
    }

    _bellMushrooms = TouchableEffect::create(animations + "hribky.zir", 1.0f);
    if (_bellMushrooms) {
        _bellMushrooms->setTouchSounds({effects + "bellshrooms.mp3"});
        _bellMushrooms->setAutoPlay(true);
        _bellMushrooms->setPosition(centre + engine::Vec2(300, -50));
        _bellMushrooms->setTouchPriority(-1);
        content->addChild(_bellMushrooms, -61);
    } else {
        bandlevel::logMissing(this, "bell mushrooms");
    }

    for (const engine::Vec2& offset : kLanterns) {
        TouchableEffect* lantern = TouchableEffect::create(animations + "lampion.zir", 1.0f);
        if (!lantern) {
            bandlevel::logMissing(this, "lantern");
            // A lantern that fails is skipped, so a position in the list need not match the row in
            // kLanterns.
            continue;
        }
        lantern->setTouchSounds({effects + "lanterns.mp3"});
        lantern->setAutoPlay(true);
        lantern->setPosition(centre + offset);
        lantern->setTouchPriority(1);
        content->addChild(lantern, -69);
        _lanterns.push_back(lantern);
    }

    _toilet = TouchableEffect::create(animations + "srac.zir", 1.0f);
    if (_toilet) {
        std::vector<std::string> calls;
        // Builds the three names ending in 1, 2 and 3; these sounds come from level 1's folder.
        for (int k = 1; k <= 3; ++k)
            calls.push_back("sounds/levels/1/effects/mega-super-defecator-ultra-" + std::to_string(k) +
                            ".mp3");
        _toilet->setTouchSounds(calls);
        _toilet->setEndOnFirstFrameEnabled(true);
        _toilet->setAutoPlay(true);
        _toilet->setInternalActionLockedWhilePlaying(true);
        // The qualified name calls the base's version directly, without virtual dispatch.
        _toilet->setTouchCallback([this](TouchableEffect* toilet) { BandScene::onVazuraTouch(toilet); });
        _toilet->setPosition(centre + engine::Vec2(-400, -50));
        _toilet->setTouchPriority(1);
        content->addChild(_toilet, 0);
    } else {
        bandlevel::logMissing(this, "toilet");
    }

    // One area serves both sun and moon, since onMoonSunTouch() decides by the day flag which of
    // them goes down.
    _skyArea = TouchableArea::create();
    if (_skyArea) {
        _skyArea->setContentSize(engine::Size(100, 125));
        _skyArea->setPosition(centre + engine::Vec2(-265, 255));
        _skyArea->setCallback([this] { onMoonSunTouch(); });
        content->addChild(_skyArea, 1000);
    }

    // The emitters sit 40 above the top left corner of the visible area, so the petals and leaves
    // come in from outside the picture.
    const engine::Vec2 top = VisibleRect::leftTop() + engine::Vec2(0, 40);
    _blossom = bandlevel::addParticles(this, content, "particles/sakura-blossom.plist", top,
                                       bandlevel::backgroundZ(this, "middleground.png", -1));
    _leaves = bandlevel::addParticles(this, content, "particles/green-leafs.plist", top, 500);
    // Needs both systems; if either is missing, the other keeps the settings from its own file.
    if (_blossom && _leaves) copyEmitterModeParameters(_blossom, _leaves);
    return true;
}

void BandSceneRiver1::onEnter() {
    BandScene::onEnter();
    introScale(kForeground2, 1.05f);
    loopScale(kForeground, 1.3f, 1.01f);
    // Either pointer may be null after init(), hence the check inside the loop.
    for (ZIR::Player* waterfall : {_waterfall1, _waterfall2})
        if (waterfall) waterfall->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
}

void BandSceneRiver1::onExit() {
    // Stopped by id because this loop was started apart from the synchronised group.
    if (_cricketEffectId >= 0) vq::SoundsController::shared()->stopEffect(unsigned(_cricketEffectId));
    BandScene::onExit();
}

void BandSceneRiver1::onMoonSunTouch() {
    // The moves are relative, so a second switch started midway would add to the first and leave
    // sun and moon in the wrong place. Touches within the 1 s lock are dropped.
    if (_switching) return;
    _switching = true;
    vq::SoundsController::shared()->playEffect((getEffectsFolder() + "skyswitch.mp3").c_str(), false);
    engine::Sprite* sun = getBackground(kSun);
    engine::Sprite* moon = getBackground(kMoon);
    // Everything from here to the flip reads the old value of the flag. On the first touch it is
    // true: the sun sets, the moon rises, the day sky fades out, the night sky fades in and the
    // crickets go to full volume.
    engine::Sprite* goingDown = _day ? sun : moon;
    engine::Sprite* comingUp = _day ? moon : sun;
    if (goingDown) goingDown->runAction(setting());
    if (comingUp) comingUp->runAction(rising());
    fade(getBackground(kDaySky), !_day);
    fade(getBackground(kNightSky), _day);
    if (_cricketEffectId >= 0)
        vq::SoundsController::shared()->setEffectVolume(_cricketEffectId, _day ? 1.0f : 0.0f);
    // The timer runs on the scene rather than on a sprite, so the lock is lifted even when the sun
    // or moon is missing.
    runAction(engine::Sequence::create(engine::DelayTime::create(kSwitchSeconds),
                                       engine::CallFunc::create([this] { onMoonSunActionDone(); })));
    // Flipped at once, not at the end: during the switch isDay() already gives the new time of day
    // while isSwitching() is still true.
    _day = !_day;
}

void BandSceneRiver1::onMoonSunActionDone() {
    // Only lifts the lock; the flag, skies and volume were already dealt with when the switch
    // began.
    _switching = false;
}
