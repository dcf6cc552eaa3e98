#pragma once
// The two small interfaces through which the band level reaches the music loops and the
// animation speed of its objects.

// An object that owns one music loop of the level's synchronised group.
class Timestretchable {
  public:
    virtual ~Timestretchable() = default;
    // Queues the loop (muted) in the sound controller's synchronised group; it starts with the
    // group's flush.
    virtual void playAudioLoop() = 0;
    virtual void stopAudio() = 0;
    // Volume 0..1 of the loop.
    virtual void setAudioVolume(float volume) = 0;
    // Playback speed factor (1 = normal).
    virtual void setAudioSpeed(float speed) = 0;
    // Seeks the loop to `time` milliseconds.
    virtual void setAudioTime(float time) = 0;
    virtual float getAudioVolume() = 0;
};

// An animation whose frame rate can follow a speed change.
class AnimationOnSpeed {
  public:
    virtual ~AnimationOnSpeed() = default;
    // Frames per second the animation had when it came on screen.
    virtual float getOriginalFps() = 0;
    virtual void setFpsOnSpeed(float fps) = 0;
};
