#pragma once
// An older convenience interface on the animation node (frame numbers with exclusive ends).

#include "ZIRPlayer/Render/Player.h"

class zirAnimatedSprite : public ZIR::Player {
  public:
    // Null when the file cannot be read. The double and the last integer are not used.
    static zirAnimatedSprite* create(const std::string& path, double unused, float quality, int unusedToo);

    // Repeat the whole sequence / from a to the end.
    void play();
    void play(uint32_t a);
    // a == b: stop on a; else once from a to b - 1 (to the end when b = getFramesCount() + 1).
    void play(uint32_t a, uint32_t b);
    // Repeat a to b - 1 (to the end when b = getFramesCount() + 1).
    void playLoop(uint32_t a, uint32_t b);
    void playOnce();
    bool isPaused() const { return !isPlaying(); }
    // A finite value becomes the frame rate; infinity or NaN logs "invalid frequency".
    void setFrequency(float fps);
    float getFrequency() const { return getFps(); }
    void pause() override { Player::pause(); }
    void resume() override { Node::resume(); }

  private:
    zirAnimatedSprite() = default;
    uint32_t endOf(uint32_t b) const;
};
