/*
 * Couples touches and animation ends to a music loop that is faded in and out by volume.
 * onTouchBegan and onAnimEnd share _state: a ranged object goes Off, Starting, Looping, Ending and
 * back to Off, while an unranged one toggles between Off and Looping. The volume is raised only on
 * entering Looping. Audio calls other than playAudioLoop need the id it stores and do nothing
 * while that id is negative.
 */
#include "band/LoopingEffect.h"

#include "SoundsController.h"

LoopingEffect* LoopingEffect::create(const std::string& path, float quality, int unused) {
    auto* effect = new LoopingEffect();
    if (!effect->init(path, quality, unused)) {
        delete effect;
        return nullptr;
    }
    effect->autorelease();
    return effect;
}

LoopingEffect::~LoopingEffect() {
    stopAudio();
}

bool LoopingEffect::init(const std::string& path, float quality, int) {
    if (!TouchableEffect::init(path, quality)) return false;
    _loopOriginalFps = getFps();
    // This callback is what moves Starting on to Looping and Ending on to Off; without it a ranged
    // object would stay in its start range.
    setCallback([this](ZIR::Player*) { onAnimEnd(); });
    return true;
}

void LoopingEffect::setFpsOnSpeed(float fps) {
    setFps(fps);
}

bool LoopingEffect::touchBegan(engine::Touch* touch, engine::Event* event) {
    // The base class decides whether the touch counts; a refused one leaves the state as it is.
    if (!TouchableEffect::touchBegan(touch, event)) return false;
    onTouchBegan();
    return true;
}

bool LoopingEffect::simulateTouchBegan() {
    if (!TouchableEffect::simulateTouchBegan()) return false;
    onTouchBegan();
    return true;
}

void LoopingEffect::playRange(const Range& r) {
    // Negative frames become 0 because the unsigned cast would turn -1 into 4294967295.
    play(uint32_t(r.first < 0 ? 0 : r.first), uint32_t(r.last < 0 ? 0 : r.last));
}

void LoopingEffect::onTouchBegan() {
    switch (_state) {
        case Starting:
            if (_transitionsLocked) return;
            // Cuts the start range short and skips the loop; the volume has not been raised yet,
            // so there is nothing to mute.
            playRange(_end);
            _state = Ending;
            break;
        case Looping:
            // The loop is only muted and keeps its id, so a later touch can make it audible again
            // without starting another effect.
            setAudioVolume(0);
            // Repeat was switched on for the loop and must be off here, since the end range is
            // meant to play once and then report its end.
            setRepeat(false);
            if (_ranged) {
                playRange(_end);
                _state = Ending;
            } else {
                stop(0);
                _state = Off;
            }
            break;
        case Ending:
            if (_transitionsLocked) return;
            playRange(_start);
            _state = Starting;
            break;
        case Off:
            if (_ranged) {
                playRange(_start);
                _state = Starting;
            } else {
                setRepeat(true);
                play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
                setAudioVolume(_originalVolume);
                _state = Looping;
            }
            break;
    }
}

void LoopingEffect::onAnimEnd() {
    // An end reported while Looping or Off matches neither branch and changes nothing.
    if (_state == Starting) {
        setRepeat(true);
        playRange(_loop);
        setAudioVolume(_originalVolume);
        _state = Looping;
    } else if (_state == Ending) {
        _state = Off;
    }
}

void LoopingEffect::playAudioLoop() {
    _loopId = vq::SoundsController::shared()->playEffectSync(_loopFile.c_str(), true, 0.0f);
}

void LoopingEffect::stopAudio() {
    if (_loopId >= 0) vq::SoundsController::shared()->stopEffect(unsigned(_loopId));
}

void LoopingEffect::setAudioVolume(float volume) {
    if (_loopId >= 0) vq::SoundsController::shared()->setEffectVolume(_loopId, volume);
}

void LoopingEffect::setAudioSpeed(float) {}

void LoopingEffect::setAudioTime(float time) {
    if (_loopId >= 0) vq::SoundsController::shared()->setCurrentTime(_loopId, time);
}

float LoopingEffect::getAudioVolume() {
    return _loopId >= 0 ? vq::SoundsController::shared()->getEffectVolume(_loopId) : 0.0f;
}
