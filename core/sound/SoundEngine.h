#pragma once
// The interface of a sound back-end, and the filter description every back-end takes.

#include <functional>
#include <string>

namespace vq {
namespace SoundEngine {

// Filter kinds. 2 to 6 are kinds that no back-end supports: such a filter adds nothing.
using FilterType = int;
constexpr FilterType FILTER_LOWPASS = 0;
constexpr FilterType FILTER_HIGHPASS = 1;
constexpr FilterType FILTER_PITCH_SHIFT = 7;
constexpr FilterType FILTER_ECHO = 8;
constexpr FilterType FILTER_REVERB = 9;

// A filter request, passed by value. How the two parameters are read depends on the kind (the
// FMOD back-end: cut-off Hz and resonance for the passes, delay ms and feedback % for echo, decay
// ms and early delay ms for reverb, the pitch factor for pitch shift); the third is never used.
struct SoundFilter {
    FilterType type = FILTER_LOWPASS;
    double param1 = 0;
    double param2 = 0;
    double param3 = 0;
};

// End callback of an effect: runs once, on the main thread, when the effect ended by itself.
using EndCallback = std::function<void()>;

// A sound back-end. Effect ids are ints handed out by the back-end; -1 means the file could not be
// opened. Operations on an unknown id do nothing. Main thread only.
class Abstract_SoundEngine {
public:
    Abstract_SoundEngine() = default;
    virtual ~Abstract_SoundEngine() = default;
    Abstract_SoundEngine(const Abstract_SoundEngine&) = delete;
    Abstract_SoundEngine& operator=(const Abstract_SoundEngine&) = delete;

    // Plays `file` (a name resolved through the search paths) at `volume` (0..1, times the master
    // effects volume); returns its id or -1.
    virtual int playEffect(const char* file, bool loop, float volume) = 0;
    // The same with an end callback (may be empty); `tag` is ignored.
    virtual int playEffect(const char* file, EndCallback endCallback, int tag, bool loop, float volume) = 0;
    virtual void stopEffect(unsigned int id) = 0;
    virtual void pauseEffect(int id) = 0;
    virtual void resumeEffect(int id) = 0;
    // The effect's own volume, on the scale `setEffectVolume` takes.
    virtual float getEffectVolume(int id) = 0;
    virtual void setEffectVolume(int id, float volume) = 0;
    virtual void stopAllEffects() = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    // One music channel: starting music stops the music that was playing.
    virtual void playBackgroundMusic(const char* file, bool loop) = 0;
    virtual void stopBackgroundMusic() = 0;
    virtual void pauseBackgroundMusic() = 0;
    virtual void resumeBackgroundMusic() = 0;
    virtual bool isBackgroundMusicPlaying() = 0;
    // Id of the music for back-ends that give music an id; -1 otherwise.
    virtual int getMusicId() { return -1; }
    virtual void playBackgroundMusicWithCallback(const char* file, EndCallback endCallback, bool loop, float volume) {
        (void)file, (void)endCallback, (void)loop, (void)volume;
    }
    // `pitch` is a playback-rate factor, `pan` -1 (left) to 1 (right).
    virtual int playEffect(const std::string& file, bool loop, float pitch, float pan, float volume) {
        (void)file, (void)loop, (void)pitch, (void)pan, (void)volume;
        return -1;
    }
    virtual void setPitch(int id, float pitch) { (void)id, (void)pitch; }
    // Seeks to `milliseconds`.
    virtual void setCurrentTime(int id, float milliseconds) { (void)id, (void)milliseconds; }
    virtual void setSoundFilter(int id, SoundFilter filter) { (void)id, (void)filter; }
    virtual void removeAllFilters(int id) { (void)id; }
    virtual void uncacheAllExcept(int id) { (void)id; }
    // Synchronised group: effects requested here start together after `syncFlush`, as soon as all
    // have loaded. A back-end without groups starts them at once.
    virtual int playEffectSync(const char* file, bool loop, float volume) { return playEffect(file, loop, volume); }
    virtual int playEffectSync(const char* file, EndCallback endCallback, int tag, bool loop, float volume) {
        return playEffect(file, std::move(endCallback), tag, loop, volume);
    }
    virtual void syncFlush() {}
    virtual void doSetEffectsVolume(float volume) = 0;
    virtual void doSetBackgroundMusicVolume(float volume) = 0;
    // Duration of `file` in milliseconds; 0 when unknown.
    virtual float getLength(const char* file) {
        (void)file;
        return 0;
    }
    virtual int playReverse(const char* file, EndCallback endCallback) {
        (void)file, (void)endCallback;
        return 0;
    }
    virtual void loadBank(const char* name) { (void)name; }
    virtual void clearBanks() {}
    virtual int playBankEffect(const char* eventName) {
        (void)eventName;
        return 0;
    }

    // When `save`, stores "EffectsVolume" in the settings store and flushes it; then applies it.
    void setEffectsVolume(float volume, bool save);
    // The same with "BackgroundMusicVolume".
    void setBackgroundMusicVolume(float volume, bool save);
    // The stored "BackgroundMusicVolume", default 1.0.
    float getBackgroundMusicVolume();
    // The file name unchanged (a hook for platforms whose players want other paths).
    std::string getPlatformCorrectPath(const std::string& file);

protected:
    // Used by the simple back-end only: the file of its last effect with an end callback.
    std::string _lastFile;
};

}  // namespace SoundEngine
}  // namespace vq
