#pragma once
// Touchable animations of the band levels that answer a touch with more than one sound:
// TrumpetFish (a brass phrase and its animation, then back to idle), TouchableShroom (six pops in a
// row) and ShowerWindow (opens, then shows a running shower whose synchronised loop is audible
// while it runs). Main thread only.

#include <string>

#include "band/TouchableEffect.h"

class TrumpetFish : public TouchableEffect {
  public:
    // An autoreleased fish of the animation `path`, idle; null when it cannot be made. The
    // animation holds the sequences "idle", "play0", "play1" and "play2".
    static TrumpetFish* create(const std::string& path, float quality);

    bool init(const std::string& path, float quality) override;
    // On an accepted touch: one of three brass phrases with its "play" sequence, then idle.
    bool touchBegan(engine::Touch* touch, engine::Event* event) override;
    bool simulateTouchBegan() override;
    // Repeats "idle" unless it is already the current sequence.
    void setIdle();

  protected:
    TrumpetFish() = default;

  private:
    void playPhrase();
};

class TouchableShroom : public TouchableEffect {
  public:
    // An autoreleased toadstool of the animation `path`; null when it cannot be made.
    static TouchableShroom* create(const std::string& path, float quality);

    // On an accepted touch: after 0.2 s, six pops 0.18 s apart.
    bool touchBegan(engine::Touch* touch, engine::Event* event) override;
    bool simulateTouchBegan() override;
    // Plays one of the six pop sounds at random.
    void popMore();

  protected:
    TouchableShroom() = default;

  private:
    void startPopping();
};

class ShowerWindow : public TouchableEffect, public Timestretchable {
  public:
    // An autoreleased window of the animation `path` (frames 0 to 2 open it, 3 to the end show the
    // shower); null when it cannot be made.
    static ShowerWindow* create(const std::string& path, float quality);
    // Stops the loop.
    ~ShowerWindow() override;

    bool init(const std::string& path, float quality) override;
    // On an accepted touch: a closed window opens, a running shower stops; touches while it
    // opens change nothing.
    bool touchBegan(engine::Touch* touch, engine::Event* event) override;
    bool simulateTouchBegan() override;
    // End of the opening frames: the shower runs (repeated) with its loop at the original volume.
    void onShowerWindowOpen();

    // Queues the shower loop muted in the synchronised group.
    void playAudioLoop() override;
    void stopAudio() override;
    void setAudioVolume(float volume) override;
    // Does nothing.
    void setAudioSpeed(float speed) override;
    void setAudioTime(float time) override;
    float getAudioVolume() override;

    float getOriginalVolume() const { return _originalVolume; }
    int getLoopId() const { return _loopId; }
    const std::string& getLoopFile() const { return _loopFile; }
    bool isOpening() const { return _opening; }

  protected:
    ShowerWindow() = default;

  private:
    void onAcceptedTouch();

    float _originalVolume = 0.75f;
    int _loopId = -1;
    std::string _loopFile = "sounds/levels/1/effects/shower.mp3";
    bool _opening = false;
};
