#pragma once
// LoopingEffect: a touchable animation with its own synchronised music loop, which a touch brings
// in and out like a band member's. Ranged objects play a start range, a repeated loop range and an
// end range; unranged ones loop their whole animation and rest on frame 0 when turned off. Main
// thread only.

#include <string>

#include "band/TouchableEffect.h"

class LoopingEffect : public TouchableEffect, public Timestretchable {
  public:
    enum State : int { Starting = 0, Looping = 1, Ending = 2, Off = 3 };
    // First and last frame of a range.
    struct Range {
        int first = 0;
        int last = 0;
    };

    // An autoreleased object of the animation `path`; null when it cannot be made. `unused` is
    // kept for the callers' signature and ignored.
    static LoopingEffect* create(const std::string& path, float quality, int unused);
    // Stops the loop.
    ~LoopingEffect() override;

    float getOriginalFps() override { return _loopOriginalFps; }
    void setOriginalFps(float fps) override { _loopOriginalFps = fps; }
    bool simulateTouchBegan() override;
    bool touchBegan(engine::Touch* touch, engine::Event* event) override;
    void setFpsOnSpeed(float fps) override;

    // Loop volume while audible (default 0.75).
    virtual float getOriginalVolume() const { return _originalVolume; }
    virtual void setOriginalVolume(float volume) { _originalVolume = volume; }
    virtual bool init(const std::string& path, float quality, int unused);
    // The state machine after an accepted touch.
    virtual void onTouchBegan();
    void playAudioLoop() override;
    void stopAudio() override;
    void setAudioVolume(float volume) override;
    // Does nothing.
    void setAudioSpeed(float speed) override;
    void setAudioTime(float time) override;
    float getAudioVolume() override;

    void setAudioFile(const std::string& file) { _loopFile = file; }
    const std::string& getAudioFile() const { return _loopFile; }
    void setStartRange(int first, int last) { _start = {first, last}; }
    void setLoopRange(int first, int last) { _loop = {first, last}; }
    void setEndRange(int first, int last) { _end = {first, last}; }
    void setRanged(bool on) { _ranged = on; }
    bool getRanged() const { return _ranged; }
    // Locked: touches during the start or end range change nothing.
    void setTransitionsLocked(bool on) { _transitionsLocked = on; }
    bool getTransitionsLocked() const { return _transitionsLocked; }
    State getState() const { return _state; }
    int getLoopId() const { return _loopId; }

    // End of a played range: start range -> loop audibly; end range -> off.
    void onAnimEnd();

  protected:
    LoopingEffect() = default;

  private:
    void playRange(const Range& r);

    float _originalVolume = 0.75f;
    float _loopOriginalFps = 0;
    Range _start, _loop, _end;
    int _loopId = -1;
    std::string _loopFile;
    bool _transitionsLocked = false;
    bool _ranged = false;
    State _state = Off;
};
