#pragma once
// The engine's two audio players as the simple and standard back-ends see them. On this platform
// both are null players (construction succeeds, every play returns -1, every state query "not
// playing", volumes are stored and read back, no callback ever runs); tests install recording
// players.

#include <functional>
#include <string>

namespace vq {
namespace SoundEngine {

// The engine's simple audio player: one effects volume for all effects, one music.
class SimplePlayer {
public:
    virtual ~SimplePlayer() = default;
    // Effect id, or 0 when nothing plays (the null player).
    virtual unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain);
    virtual void stopEffect(unsigned int id) { (void)id; }
    virtual void pauseEffect(unsigned int id) { (void)id; }
    virtual void resumeEffect(unsigned int id) { (void)id; }
    virtual void stopAllEffects() {}
    virtual void pauseAllEffects() {}
    virtual void resumeAllEffects() {}
    virtual float getEffectsVolume() { return _effectsVolume; }
    virtual void setEffectsVolume(float volume) { _effectsVolume = volume; }
    virtual void playBackgroundMusic(const std::string& file, bool loop) { (void)file, (void)loop; }
    virtual void stopBackgroundMusic() {}
    virtual void pauseBackgroundMusic() {}
    virtual void resumeBackgroundMusic() {}
    virtual bool isBackgroundMusicPlaying() { return false; }
    virtual float getBackgroundMusicVolume() { return _musicVolume; }
    virtual void setBackgroundMusicVolume(float volume) { _musicVolume = volume; }
    virtual void preloadBackgroundMusic(const std::string& file) { (void)file; }
    virtual void unloadEffect(const std::string& file) { (void)file; }

    // The installed player (a null player unless `install` replaced it). Not owned by callers.
    static SimplePlayer* shared();
    // Installs `player` (not owned; null restores the null player).
    static void install(SimplePlayer* player);

private:
    float _effectsVolume = 1.0f;
    float _musicVolume = 1.0f;
};

// The engine's newer audio player: ids per play, per-id volume, state and finish callback.
class AudioPlayer {
public:
    enum State : int { ERROR = -1, INITIALIZING = 0, PLAYING = 1, PAUSED = 2 };
    using FinishCallback = std::function<void(int id, const std::string& file)>;

    virtual ~AudioPlayer() = default;
    // Id, or -1 when it cannot play (the null player always).
    virtual int play2d(const std::string& file, bool loop, float volume);
    virtual void stop(int id) { (void)id; }
    virtual void pause(int id) { (void)id; }
    virtual void resume(int id) { (void)id; }
    virtual void stopAll() {}
    virtual void pauseAll() {}
    virtual void resumeAll() {}
    virtual float getVolume(int id);
    virtual void setVolume(int id, float volume);
    virtual State getState(int id) { (void)id; return ERROR; }
    // Seconds, as the caller gives it.
    virtual bool setCurrentTime(int id, float time) { (void)id, (void)time; return false; }
    virtual void setFinishCallback(int id, FinishCallback callback) { (void)id, (void)callback; }
    // Asks for the default profile (nothing to configure on this platform).
    virtual void getDefaultProfile() {}

    static AudioPlayer* shared();
    static void install(AudioPlayer* player);

private:
    float _lastVolume = 1.0f;
};

}  // namespace SoundEngine
}  // namespace vq
