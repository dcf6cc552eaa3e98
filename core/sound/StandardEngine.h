#pragma once
// Back-end over the engine's newer audio player: per-id volumes and finish callbacks, one music
// id. Nothing in the game installs it.

#include "SoundEngine.h"

namespace vq {
namespace SoundEngine {

class StandardEngine : public Abstract_SoundEngine {
public:
    static StandardEngine* getInstance();
    // Asks the player for its default profile.
    StandardEngine();

    using Abstract_SoundEngine::playEffect;
    // Plays with volume x the stored "EffectsVolume" (default 1.0).
    int playEffect(const char* file, bool loop, float volume) override;
    // The same; a non-empty end callback runs when the player reports the id finished.
    int playEffect(const char* file, EndCallback endCallback, int tag, bool loop, float volume) override;
    // Volume as given; pitch and pan are not used.
    int playEffect(const std::string& file, bool loop, float pitch, float pan, float volume) override;
    void stopEffect(unsigned int id) override;
    void pauseEffect(int id) override;
    void resumeEffect(int id) override;
    float getEffectVolume(int id) override;
    void setEffectVolume(int id, float volume) override;
    // The player's operations (the music included).
    void stopAllEffects() override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    // Stops the old music; the new one always loops at volume 1.0; paused at once when the
    // settings bool "soundEnabled" is false.
    void playBackgroundMusic(const char* file, bool loop) override;
    void playBackgroundMusicWithCallback(const char* file, EndCallback endCallback, bool loop, float volume) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    // Resumes and re-applies the stored music volume.
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() override;
    int getMusicId() override { return _musicId; }
    void setPitch(int id, float pitch) override;
    // Passes the value to the player as given.
    void setCurrentTime(int id, float value) override;
    void setSoundFilter(int id, SoundFilter filter) override;
    void removeAllFilters(int id) override;
    void uncacheAllExcept(int id) override;
    // Nothing: the stored master applies to later plays.
    void doSetEffectsVolume(float volume) override;
    void doSetBackgroundMusicVolume(float volume) override;

private:
    int _musicId = -1;
};

}  // namespace SoundEngine
}  // namespace vq
