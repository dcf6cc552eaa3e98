#pragma once
// An interval action that moves one sound effect's volume linearly through the sound controller.

#include "engine/ActionInterval.h"

namespace vq {

class EffectFade : public engine::ActionInterval {
public:
    // Autoreleased: over `duration` seconds from the effect's volume at the start to
    // `targetVolume`; with `stopAtEnd` the effect is stopped when the action stops.
    static EffectFade* create(float duration, int effectId, float targetVolume, bool stopAtEnd);

    // Takes the effect's current volume as the start volume.
    void startWithTarget(engine::Node* target) override;
    // Volume := start + t x (target - start).
    void update(float t) override;
    // Stops the effect when asked to, then the base stop.
    void stop() override;
    EffectFade* clone() const override;
    EffectFade* reverse() const override;

protected:
    EffectFade() = default;

private:
    int _effectId = -1;
    float _targetVolume = 0;
    bool _stopAtEnd = false;
    float _startVolume = 0;
};

}  // namespace vq
