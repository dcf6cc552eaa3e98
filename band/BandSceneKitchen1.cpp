/*
 * Builds the kitchen level and handles its two large touch areas. init places the objects with the
 * trombone hidden and the frost transparent, and onEnter queues the trombone's loop and schedules
 * its muffling. From then on the touch handlers read their state from the objects themselves: the
 * trombone's visibility and the name of the fridge's animation set decide which way a touch goes.
 * _tromboneAction doubles as the lock on the trombone, being set for as long as a move runs and
 * cleared by the move's last step.
 */
#include "band/BandSceneKitchen1.h"

#include <string>

#include "SoundsController.h"
#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/BandLevelHelpers.h"
#include "band/LoopingEffect.h"
#include "band/TouchableArea.h"
#include "band/TouchableEffect.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Sprite.h"

namespace {

const char* const kTromboneSound = "sounds/levels/7/effects/trombone.mp3";
// The trombone rests hidden at its place and shows this far above it.
constexpr float kTromboneRise = 90;
// Applied when the trombone goes down; the way up scales back to 1.0.
constexpr float kTromboneHiddenScale = 0.8f;
constexpr float kFilterDelay = 0.5f;
constexpr int kFrostZ = 100;
constexpr int kGlasses = 4;

// The anchor is the picture's own corner that sits on the matching screen corner, so {0, 1} pins
// its top left to the top left of the screen. init pairs this table with its corners array by
// index, so the two have to keep the same order.
struct FrostSpec {
    const char* picture;
    engine::Vec2 anchor;
};

// Top-left, top-right, bottom-right, bottom-left.
const FrostSpec kFrost[] = {
    {"levels/7/vlocky3.png", {0, 1}},
    {"levels/7/vlocky1.png", {1, 1}},
    {"levels/7/vlocky4.png", {1, 0}},
    {"levels/7/vlocky2.png", {0, 0}},
};

}  // namespace

// The filter is filled in once, as the same settings serve both the muffling after entry and each
// later hiding.
BandSceneKitchen1::BandSceneKitchen1(int level) : BandScene(level) {
    // A 400 Hz low-pass; the FMOD back-end applies the first parameter as the cut-off.
    _tromboneFilter.type = vq::SoundEngine::FILTER_LOWPASS;
    _tromboneFilter.param1 = 400.0;
    _tromboneFilter.param2 = 0.7071;
    _tromboneFilter.param3 = 0.0;
}

BandSceneKitchen1::~BandSceneKitchen1() {
    // Needed when the level goes away in the middle of a move: tromboneMoved has not run then, and
    // the reference taken in onTromboneAreaTouch is still held.
    if (_tromboneAction) _tromboneAction->release();
}

bool BandSceneKitchen1::init() {
    if (!BandScene::init()) return false;
    engine::Node* content = getContentNode();
    const engine::Vec2 centre = VisibleRect::center();
    const std::string& animations = getAnimationFolder();
    const std::string& effects = getEffectsFolder();

    const engine::Vec2 corners[] = {VisibleRect::leftTop(), VisibleRect::rightTop(),
                                    VisibleRect::rightBottom(), VisibleRect::leftBottom()};
    for (size_t i = 0; i < 4; ++i) {
        engine::Sprite* frost = bandlevel::addPicture(this, content, kFrost[i].picture, corners[i], kFrostZ);
        if (frost) {
            frost->setAnchorPoint(kFrost[i].anchor);
            // Opacity 0 keeps the frost unseen until the fridge is first opened.
            frost->setOpacity(0);
        }
        // A missing picture is stored as null too, so that an index still names the same corner;
        // onFridgeAreaTouch skips the nulls.
        _frost.push_back(frost);
    }

    _kettle = TouchableEffect::create(animations + "konvice.zir", 1.0f);
    if (_kettle) {
        _kettle->setTouchSounds({effects + "vazura.mp3"});
        _kettle->setInternalActionLockedWhilePlaying(true);
        _kettle->setAutoPlay(true);
        // The qualified name calls the base's handler directly, without virtual dispatch.
        _kettle->setTouchCallback([this](TouchableEffect* kettle) { BandScene::onVazuraTouch(kettle); });
        _kettle->setPosition(centre + engine::Vec2(416, -62));
        content->addChild(_kettle, -70);
    } else {
        bandlevel::logMissing(this, "kettle");
    }

    for (int i = 0; i < kGlasses; ++i) {
        TouchableEffect* glass = TouchableEffect::create(animations + "glass.zir", 1.0f);
        if (!glass) {
            bandlevel::logMissing(this, "glass " + std::to_string(i));
            // A glass that fails is skipped, so _glasses can be shorter than kGlasses and an index
            // in it need not be the glass's number.
            continue;
        }
        glass->setColorPalette(std::to_string(i));
        glass->setAutoPlay(true);
        glass->setTouchSounds({"sounds/levels/7/effects/glass" + std::to_string(i) + ".mp3"});
        // The x offsets run -350, -270, -190, -110. The same i picks the colour palette and the
        // sound file, so each glass keeps its own look and note.
        glass->setPosition(centre + engine::Vec2(80.0f * float(i) - 350.0f, 300));
        content->addChild(glass, -70);
        _glasses.push_back(glass);
    }

    // The touch target is a separate node that stays put while the trombone moves between y
    // offsets 20 and 20 + 90 = 110, so the same spot both brings it out and sends it back.
    _tromboneArea = TouchableArea::create();
    if (_tromboneArea) {
        _tromboneArea->setContentSize(engine::Size(250, 450));
        _tromboneArea->swallows = true;
        _tromboneArea->setPosition(centre + engine::Vec2(-400, 30));
        _tromboneArea->setTouchPriority(1);
        _tromboneArea->setCallback([this] { onTromboneAreaTouch(); });
        content->addChild(_tromboneArea, -50);
    }

    // The trombone's own loop is the trombone sound (queued on entry): the animation owns none, so
    // the volume steps of its loop state reach no sound.
    _trombone = LoopingEffect::create(animations + "pozoun.zir", 1.0f, 1);
    if (_trombone) {
        // Visibility is the state that onTromboneAreaTouch reads, so this line makes the first
        // touch a show.
        _trombone->setVisible(false);
        _trombone->setPosition(centre + engine::Vec2(-400, 20));
        content->addChild(_trombone, bandlevel::backgroundZ(this, "plechovka.png", -1));
    } else {
        bandlevel::logMissing(this, "trombone");
    }

    _fridge = ZIR::Player::create(animations + "fridge.zir", 1.0f);
    if (_fridge) {
        _fridge->setPosition(centre + engine::Vec2(340, 65));
        content->addChild(_fridge, -90);
    } else {
        bandlevel::logMissing(this, "fridge");
    }

    _fridgeArea = TouchableArea::create();
    if (_fridgeArea) {
        _fridgeArea->setContentSize(engine::Size(450, 350));
        _fridgeArea->swallows = true;
        _fridgeArea->setPosition(centre + engine::Vec2(340, 250));
        _fridgeArea->setTouchPriority(2);
        _fridgeArea->setCallback([this] { onFridgeAreaTouch(); });
        content->addChild(_fridgeArea, 50);
    }
    return true;
}

void BandSceneKitchen1::onEnter() {
    BandScene::onEnter();
    // Queued here rather than when the level is made, so that a level made and never shown leaves
    // nothing in the synchronised group; the base's start flushes it with the other loops.
    if (_tromboneSoundId < 0) {
        // The id is kept, so entering again finds it set and does not queue a second copy of the
        // loop.
        _tromboneSoundId = vq::SoundsController::shared()->playEffectSync(kTromboneSound, true, 1.0f);
        addExtraEffectId(_tromboneSoundId);
    }
    runAction(engine::Sequence::create(engine::DelayTime::create(kFilterDelay),
                                       engine::CallFunc::create([this] { muffleHiddenTrombone(); })));
}

// Visibility alone would not do: a touch just before the half second is up clears the filter at
// once, while setVisible(true) waits for the first step of the sequence. The set _tromboneAction
// tells that case apart.
void BandSceneKitchen1::muffleHiddenTrombone() {
    // Only while it is still hidden: a trombone brought out in the first half second stays clear.
    const bool hidden = _trombone && !_trombone->isVisible() && !_tromboneAction;
    if (_tromboneSoundId >= 0 && hidden)
        vq::SoundsController::shared()->setSoundFilter(_tromboneSoundId, _tromboneFilter);
}

// Runs as the last step of both sequences. Clearing the pointer lifts the lock and also keeps the
// destructor from releasing the action a second time.
void BandSceneKitchen1::tromboneMoved() {
    if (_tromboneAction) _tromboneAction->release();
    _tromboneAction = nullptr;
}

void BandSceneKitchen1::onTromboneAreaTouch() {
    // Refusing touches during a move also protects the position: the moves are relative, +90 and
    // -90, and return to the same place only if each one runs to its end.
    if (_tromboneAction || !_trombone) return;
    vq::SoundsController* sounds = vq::SoundsController::shared();
    LoopingEffect* trombone = _trombone;
    engine::Action* move = nullptr;
    if (trombone->isVisible()) {
        if (_tromboneSoundId >= 0) sounds->setSoundFilter(_tromboneSoundId, _tromboneFilter);
        // The spawn lasts as long as its longer part, 0.3 s, so the trombone has finished both
        // sinking and shrinking before it is made invisible.
        move = engine::Sequence::create(
            engine::Spawn::create(
                engine::EaseBackIn::create(engine::MoveBy::create(0.2f, engine::Vec2(0, -kTromboneRise))),
                engine::ScaleTo::create(0.3f, kTromboneHiddenScale)),
            engine::CallFunc::create([this, trombone] {
                trombone->setVisible(false);
                trombone->onTouchBegan();
                tromboneMoved();
            }));
    } else {
        if (_tromboneSoundId >= 0) sounds->removeAllFilters(_tromboneSoundId);
        // Here visibility comes first, or the rise would happen unseen. onTouchBegan is called by
        // hand because the area, not the trombone, took the touch.
        move = engine::Sequence::create(
            engine::CallFunc::create([trombone] {
                trombone->setVisible(true);
                trombone->onTouchBegan();
            }),
            engine::Spawn::create(
                engine::EaseBackOut::create(engine::MoveBy::create(0.2f, engine::Vec2(0, kTromboneRise))),
                engine::ScaleTo::create(0.1f, 1.0f)),
            engine::CallFunc::create([this] { tromboneMoved(); }));
    }
    _tromboneAction = trombone->runAction(move);
    if (_tromboneAction) _tromboneAction->retain();
}

void BandSceneKitchen1::onFridgeAreaTouch() {
    if (!_fridge || _fridge->isPlaying()) return;
    // Read once before the set is changed, as frost, animation and sound all depend on the old
    // state. Any name other than "open" counts as closed.
    const bool open = _fridge->getAnimSetName() == "open";
    for (engine::Sprite* frost : _frost) {
        if (!frost) continue;
        // A fade still running from the last touch gives way to the new one.
        frost->stopAllActions();
        // Frost comes quickly, in 0.3 s, and leaves slowly, in 1.2 s.
        frost->runAction(open ? engine::EaseIn::create(engine::FadeOut::create(1.2f), 3.0f)
                              : engine::EaseIn::create(engine::FadeIn::create(0.3f), 3.0f));
    }
    _fridge->setAnimSet(open ? "close" : "open");
    _fridge->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    vq::SoundsController::shared()->playEffect(
        (getEffectsFolder() + (open ? "L07_01b.mp3" : "L07_01a.mp3")).c_str(), false);
}
