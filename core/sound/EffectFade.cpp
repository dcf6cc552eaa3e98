/*
 * Fades one effect by its id, asking the shared sound controller on each step and holding no
 * channel itself. The start volume is read when the action starts, not when it is created.
 */
#include "EffectFade.h"

#include "SoundsController.h"

namespace vq {

EffectFade* EffectFade::create(float duration, int effectId, float targetVolume, bool stopAtEnd) {
    auto* action = new EffectFade();
    action->initWithDuration(duration);
    action->_effectId = effectId;
    action->_targetVolume = targetVolume;
    action->_stopAtEnd = stopAtEnd;
    action->autorelease();
    return action;
}

void EffectFade::startWithTarget(engine::Node* target) {
    ActionInterval::startWithTarget(target);
    _startVolume = SoundsController::shared()->getEffectVolume(_effectId);
}

// From 0.8 to 0.2, t = 0.5 gives 0.8 + 0.5 x (-0.6) = 0.5.
void EffectFade::update(float t) {
    SoundsController::shared()->setEffectVolume(_effectId, _startVolume + t * (_targetVolume - _startVolume));
}

// With `_stopAtEnd` set, any stop ends the effect, even one before the target volume is reached.
void EffectFade::stop() {
    if (_stopAtEnd) SoundsController::shared()->stopEffect(unsigned(_effectId));
    ActionInterval::stop();
}

EffectFade* EffectFade::clone() const { return create(getDuration(), _effectId, _targetVolume, _stopAtEnd); }

EffectFade* EffectFade::reverse() const { return create(getDuration(), _effectId, _startVolume, _stopAtEnd); }

}  // namespace vq
