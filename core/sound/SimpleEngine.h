#pragma once
// Back-end over the engine's simple audio player: one effects volume for all effects, no
// synchronised groups, and end callbacks that never run.

#include "SoundEngine.h"

namespace engine {
class Node;
}

namespace vq {
namespace SoundEngine {

class SimpleEngine : public Abstract_SoundEngine {
public:
    // The singleton (the sound controller also makes one instance of its own).
    static SimpleEngine* getInstance();
    SimpleEngine();
    ~SimpleEngine() override;

    using Abstract_SoundEngine::playEffect;
    // Plays with pitch 1, pan 0, gain 1; `volume` is not used.
    int playEffect(const char* file, bool loop, float volume) override;
    // The same; keeps the file and tag and passes the end callback to `setCallback`.
    int playEffect(const char* file, EndCallback endCallback, int tag, bool loop, float volume) override;
    void stopEffect(unsigned int id) override;
    void pauseEffect(int id) override;
    void resumeEffect(int id) override;
    // The player's effects volume (one value for all effects).
    float getEffectVolume(int id) override;
    // Sets the player's effects volume, for all effects.
    void setEffectVolume(int id, float volume) override;
    void stopAllEffects() override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    // Plays the music; pauses it at once when the settings bool "soundEnabled" (default true) is
    // false.
    void playBackgroundMusic(const char* file, bool loop) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() override;
    void doSetEffectsVolume(float volume) override;
    void doSetBackgroundMusicVolume(float volume) override;

    // A non-empty callback is stored and the timer set; an empty one clears the stored callback.
    void setCallback(EndCallback callback);
    // Runs, after the duration of the last file, `callCallback` on the engine's action manager.
    void setTimer();
    // Does nothing: this back-end never runs end callbacks.
    void callCallback();
    // Duration in seconds of the last file given with an end callback; 0 when it cannot be read.
    float getLengthOfMP3();

    int lastTag() const { return _lastTag; }
    const std::string& lastFile() const { return _lastFile; }
    bool hasCallback() const { return static_cast<bool>(_callback); }

private:
    int _lastTag = 0;
    EndCallback _callback;
    engine::Node* _node = nullptr;  // retained; runs the timer action
};

}  // namespace SoundEngine
}  // namespace vq
