/*
 * Turns ranges with exclusive ends into the inclusive ones that Player::play takes. Each method
 * that starts playback sets the repeat mode first, so it never inherits the mode of an earlier
 * call.
 */
#include "ZIRPlayer/Render/zirAnimatedSprite.h"

#include <cmath>

zirAnimatedSprite* zirAnimatedSprite::create(const std::string& path, double, float quality, int) {
    auto* s = new zirAnimatedSprite();
    if (!s->init(path, quality)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

uint32_t zirAnimatedSprite::endOf(uint32_t b) const {
    // With 10 frames, b = 5 gives 4, b = 10 gives 9 and b = 11 gives the seek-to-end constant.
    // Zero stays 0, since subtracting would wrap the unsigned value.
    if (b == getFramesCount() + 1) return ZIR::Core::ANIM_SEEK_END;
    return b > 0 ? b - 1 : 0;
}

void zirAnimatedSprite::play() {
    setRepeat(true);
    Player::play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
}

void zirAnimatedSprite::play(uint32_t a) {
    setRepeat(true);
    Player::play(a, ZIR::Core::ANIM_SEEK_END);
}

void zirAnimatedSprite::play(uint32_t a, uint32_t b) {
    if (a == b) {
        stop(a);
        return;
    }
    setRepeat(false);
    Player::play(a, endOf(b));
}

void zirAnimatedSprite::playLoop(uint32_t a, uint32_t b) {
    setRepeat(true);
    Player::play(a, endOf(b));
}

void zirAnimatedSprite::playOnce() {
    setRepeat(false);
    Player::play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
}

void zirAnimatedSprite::setFrequency(float fps) {
    // A rejected value leaves the current rate as it was.
    if (!std::isfinite(fps)) {
        ZIR::Log(2, "invalid frequency");
        return;
    }
    setFps(fps);
}
