/*
 * Shows seven stairs that dip and turn green in time with a looping sound, and lets a touch on any
 * stair switch sound and movement on or off together. The stairs are keys of a PianoKeyboard,
 * found by MIDI note on each beat. The loop and the beat timer start together in playAudioLoop and
 * both run on while muted, so they are still in step when the sound returns.
 */
#include "band/PlayingStairs.h"

#include <cstdio>

#include "SoundsController.h"
#include "VisibleRect.h"
#include "band/PianoKeyboard.h"
#include "band/TouchableEffect.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"

// One entry per beat of 0.25 s, so a pass of 96 takes 24 s. A 0 is a rest, because no stair
// carries that note.
const int notes[96] = {
    55, 0,  55, 0,  50, 0,  52, 54,  //
    55, 0,  50, 0,  55, 0,  50, 0,   //
    55, 0,  55, 0,  55, 0,  55, 0,   //
    54, 0,  0,  57, 55, 0,  54, 0,   //
    55, 0,  55, 0,  53, 0,  53, 0,   //
    52, 0,  52, 0,  51, 0,  51, 0,   //
    50, 0,  50, 0,  50, 0,  52, 54,  //
    55, 0,  55, 0,  55, 0,  55, 0,   //
    55, 0,  55, 0,  55, 0,  55, 0,   //
    55, 0,  55, 0,  55, 0,  55, 0,   //
    55, 0,  55, 0,  55, 0,  50, 52,  //
    54, 55, 0,  0,  50, 55, 0,  0,   //
};

namespace {

const char* const kTag = "PlayingStairs";
constexpr int kStairs = 7;
constexpr int kFirstNote = 50;
constexpr int kKeyboardZ = 10;
// Lower-left corner of each stair picture relative to the keyboard; half the picture's size is
// added wherever a stair is placed.
const engine::Vec2 kOffsets[kStairs] = {{-655, -56}, {-625, -35}, {-592, -12}, {-552, 5},
                                        {-525, 23},  {-504, 40},  {-494, 56}};

}  // namespace

PlayingStairs* PlayingStairs::create() {
    auto* stairs = new PlayingStairs();
    if (!stairs->init()) {
        delete stairs;
        return nullptr;
    }
    stairs->autorelease();
    return stairs;
}

PlayingStairs::~PlayingStairs() {
    stopAudio();
}

engine::Vec2 PlayingStairs::getStairOffset(int index) const {
    return index >= 0 && index < kStairs ? _stairOffsets[size_t(index)] : engine::Vec2();
}

bool PlayingStairs::init() {
    if (!engine::Layer::init()) return false;
    for (int i = 0; i < kStairs; ++i) _stairOffsets[size_t(i)] = kOffsets[i];
    std::vector<PianoKey*> keys;
    for (int i = 0; i < kStairs; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "levels/1/schod%d.png", i + 1);
        PianoKey* key = PianoKey::create();
        if (!key || !key->initWithFile(file)) {
            // A missing picture costs only its own stair: the others take note and offset from
            // `i`, not from their place in the list.
            engine::logPrint(engine::LOG_ERROR, kTag, "no stair picture \"%s\"", file);
            continue;
        }
        const engine::Size size = key->getContentSize();
        key->setPosition(_stairOffsets[size_t(i)] + engine::Vec2(size.width / 2, size.height / 2));
        key->setMidiNote(kFirstNote + i);
        key->setCallback([this](PianoKey* k, bool pressed) { onStairTouch(k, pressed); });
        // The tag is the stair's index. It finds the resting place again in onStairTouch, and
        // tells below whether the last key really is the top stair, whose 50 + 6 = 56 becomes 57.
        key->setTag(i);
        keys.push_back(key);
    }
    // There is no 56: the top stair plays 57.
    if (!keys.empty() && keys.back()->getTag() == kStairs - 1)
        keys.back()->setMidiNote(keys.back()->getMidiNote() + 1);
    _keyboard = new PianoKeyboard();
    if (!_keyboard->initWithPianoKeyList(keys)) {
        delete _keyboard;
        _keyboard = nullptr;
        return false;
    }
    // From here the parent layer keeps the keyboard alive and `_keyboard` only points to it.
    _keyboard->autorelease();
    _keyboard->setPosition(VisibleRect::center() - engine::Vec2(512, 384));
    addChild(_keyboard, kKeyboardZ);
    return true;
}

// Call it once: each call adds another endless timer, and two of them would step through the notes
// at double speed.
void PlayingStairs::playAudioLoop() {
    _loopId = vq::SoundsController::shared()->playEffectSync(_loopFile.c_str(), true, 0.0f);
    runAction(engine::RepeatForever::create(engine::Sequence::create(
        engine::DelayTime::create(0.25f), engine::CallFunc::create([this] { onBeat(); }))));
}

void PlayingStairs::stopAudio() {
    if (_loopId >= 0) vq::SoundsController::shared()->stopEffect(unsigned(_loopId));
}

void PlayingStairs::setAudioSpeed(float) {}

void PlayingStairs::setAudioTime(float time) {
    if (_loopId >= 0) vq::SoundsController::shared()->setCurrentTime(_loopId, time);
}

void PlayingStairs::setAudioVolume(float volume) {
    if (_loopId >= 0) vq::SoundsController::shared()->setEffectVolume(_loopId, volume);
}

float PlayingStairs::getAudioVolume() {
    return _loopId >= 0 ? vq::SoundsController::shared()->getEffectVolume(_loopId) : 0.0f;
}

void PlayingStairs::onBeat() {
    // Advances before the mute check, so the position in the table keeps up with the silent loop;
    // 95 wraps to 0.
    _beatIndex = (_beatIndex + 1) % 96;
    if (_muted || !_keyboard) return;
    PianoKey* key = _keyboard->getKeyForMidiNote(notes[_beatIndex]);
    if (!key) return;
    // A dip lasts 0.1 + 0.2 = 0.3 s, longer than a beat, but the table never has the same note on
    // neighbouring beats. Each stair is therefore back in place before its next relative move
    // begins.
    key->runAction(
        engine::Sequence::create(engine::Spawn::create(engine::MoveBy::create(0.1f, engine::Vec2(0, -7)),
                                                       engine::TintTo::create(0.05f, 0, 255, 0)),
                                 engine::Spawn::create(engine::MoveBy::create(0.2f, engine::Vec2(0, 7)),
                                                       engine::TintTo::create(0.2f, 255, 255, 255))));
    _lastKey = key;
}

void PlayingStairs::onStairTouch(PianoKey*, bool pressed) {
    if (!_stairsTouchEnabled || !pressed) return;
    if (_muted) {
        // The counter goes up at the first unmuting only, however often this object is switched
        // afterwards.
        if (!_counted) {
            _counted = true;
            raiseMemoryCounter("easterEggsClicked");
        }
        setAudioVolume(_originalVolume);
        _muted = false;
        return;
    }
    setAudioVolume(0);
    _muted = true;
    if (_lastKey) {
        // Stopping the actions can leave the stair partly lowered and green, so position and
        // colour are restored by hand. A dip still running on an earlier stair finishes by itself.
        _lastKey->stopAllActions();
        const engine::Size size = _lastKey->getContentSize();
        _lastKey->setPosition(getStairOffset(_lastKey->getTag()) +
                              engine::Vec2(size.width / 2, size.height / 2));
        _lastKey->setColor(engine::Color3B(255, 255, 255));
    }
}
