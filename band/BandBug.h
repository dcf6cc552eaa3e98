#pragma once
// BandBug: a band member. Its music loop runs muted in the level's synchronised group, and touches
// step it through named frame ranges that bring the loop in and out: idle, "startPlaying", then
// "playing" repeated with the loop audible, and "endPlaying" back to idle. The loop itself never
// stops or restarts, so it stays aligned with the backing track. Main thread only.

#include <map>
#include <string>
#include <vector>

#include "band/TouchableEffect.h"

namespace engine {
class Action;
class Dictionary;
}  // namespace engine

class BandBug : public TouchableEffect, public Timestretchable {
  public:
    enum State : int { Idle = 0, IdleAnimation = 1, Starting = 2, Ending = 3, Playing = 4 };
    // A named range of animation frames, first to last inclusive.
    struct FrameRange {
        std::string name;
        int first = 0;
        int last = 0;
    };

    // An autoreleased member of level `level` built from the level file's dictionary and the
    // member's entry of the band animation file; null when its animation cannot be made.
    static BandBug* create(int level, engine::Dictionary* levelDictionary, engine::Dictionary* animationEntry,
                           float quality);
    // Stops the loop.
    ~BandBug() override;

    engine::Vec2 getOriginalPosition() const override { return _bugOriginalPosition; }
    void setOriginalPosition(const engine::Vec2& p) override { _bugOriginalPosition = p; }
    bool simulateTouchBegan() override;
    bool touchBegan(engine::Touch* touch, engine::Event* event) override;
    void setFpsOnSpeed(float fps) override;

    virtual State getState() const { return _state; }
    virtual void setState(State state) { _state = state; }
    // Loop volume while the member plays (0..1).
    virtual float getOriginalVolume() const { return _originalVolume; }
    virtual void setOriginalVolume(float volume) { _originalVolume = volume; }
    virtual bool init(int level, engine::Dictionary* levelDictionary, engine::Dictionary* animationEntry,
                      float quality);
    void playAudioLoop() override;
    void stopAudio() override;
    // Does nothing: the loops keep the backing track's speed.
    void setAudioSpeed(float speed) override;
    void setAudioTime(float time) override;
    void setAudioVolume(float volume) override;
    float getAudioVolume() override;

    // Plays the named range once (first to last frame); false, and nothing played, when unknown.
    bool playNamedFrameRange(const std::string& name);
    // After a delay of 2, 3 or 4 s, one idle range picked at random (when there are any).
    void playIdleAnimAfterDelay();
    void playIdleAnim();
    // Per-frame hook; nothing to do.
    void audioUpdate(float dt);

    int getLevel() const { return _level; }
    int getLoopId() const { return _loopId; }
    const std::string& getLoopFile() const { return _loopFile; }
    const std::map<std::string, FrameRange>& getFrameRanges() const { return _frameRanges; }
    const std::vector<std::string>& getIdleRanges() const { return _idleRanges; }
    bool hasIdleAction() const { return _idleAction != nullptr; }

    // Entry of the touchable animation; idle after a delay; the shadow (levels 1 to 9).
    void onEnter() override;
    // Idle action stopped and released; exit of the touchable animation.
    void onExit() override;

  protected:
    BandBug() = default;
    // The state machine after an accepted touch.
    void onAcceptedTouch();
    void onPlaybackFinished();

  private:
    void stopIdleAction();
    void addShadow();

    engine::Vec2 _bugOriginalPosition;
    State _state = Idle;
    float _originalVolume = 0.75f;
    bool _notYetCounted = true;
    int _level = 0;
    int _loopId = -1;
    std::string _loopFile;
    engine::Action* _idleAction = nullptr;  // retained
    std::map<std::string, FrameRange> _frameRanges;
    std::vector<std::string> _idleRanges;            // names in _frameRanges
    engine::Dictionary* _levelDictionary = nullptr;  // retained
    engine::Dictionary* _levelEntry = nullptr;       // retained
    engine::Dictionary* _animationEntry = nullptr;   // retained
    bool _shadowMade = false;
};
