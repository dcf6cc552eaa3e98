#pragma once
// The facade every sound of the game goes through. It plays nothing itself: it forwards to the
// back-end in use and keeps the two master volumes in the settings store. Main thread only.

#include <memory>
#include <string>

#include "SoundEngine.h"
#include "engine/Ref.h"

namespace vq {

class SoundsController : public engine::Ref {
public:
    // The one controller, made on first use (with the simple back-end installed); lives until the
    // process ends.
    static SoundsController* shared();

    // Replaces the back-end pointer (not owned; the replaced back-end is not destroyed).
    void setAudioEngine(SoundEngine::Abstract_SoundEngine* engine) { _engine = engine; }
    SoundEngine::Abstract_SoundEngine* getAudioEngine() const { return _engine; }

    // Where the facade reads the application's audio type (0 the simple player, 3 FMOD): bank
    // calls are forwarded only at 3, music is preloaded only at 0. The application core installs
    // its reader at start-up; until then the type is 0.
    using AudioTypeReader = int (*)();
    static void setAudioTypeReader(AudioTypeReader reader);
    static int audioType();

    // Effects. Ids as the back-end gives them (-1: the file could not be opened).
    int playEffect(const char* file, bool loop);  // volume 1.0
    static int playEffect(const char* file, bool loop, float volume);
    int playEffect(const char* file, SoundEngine::EndCallback endCallback, int tag, bool loop);  // volume 1.0
    int playWithCallback(const char* file, SoundEngine::EndCallback endCallback, bool loop, float volume);
    int playEffect(const std::string& file, bool loop, float pitch, float pan, float volume);
    int playEffectSync(const char* file, bool loop, float volume);
    int playEffectSync(const char* file, SoundEngine::EndCallback endCallback, int tag, bool loop, float volume);
    void syncFlush();
    void stopEffect(unsigned int id);
    void pauseEffect(int id);
    void resumeEffect(int id);
    float getEffectVolume(int id);
    void setEffectVolume(int id, float volume);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();

    // Music: one channel; starting music stops the old one.
    void playBackgroundMusic(const char* file, bool loop);
    void playBackgroundMusic(const char* file);  // looping
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying();
    int getMusicId();
    void playBackgroundMusicWithCallback(const char* file, SoundEngine::EndCallback endCallback);

    void setPitch(int id, float pitch);
    void setCurrentTime(int id, float milliseconds);
    void setSoundFilter(int id, SoundEngine::SoundFilter filter);
    void removeAllFilters(int id);
    void uncacheAllExcept(int id);
    float getLength(const char* file);
    int playReverse(const char* file, SoundEngine::EndCallback endCallback);

    // Only when the audio type is 3; otherwise nothing happens and `playBankEffect` returns 0.
    void loadBank(const char* name);
    void clearBanks();
    int playBankEffect(const char* name);

    // Master volumes (0..1). With `save` the value is stored (and flushed) before it is applied.
    void setEffectsVolume(float volume, bool save);
    void setBackgroundMusicVolume(float volume, bool save);
    // The stored values (default 1.0); a change with save false is not reported here.
    float getEffectsVolume();
    float getBackgroundMusicVolume();

    // Through the engine's simple audio player: preload only at audio type 0; unload always.
    void preloadBackgroundMusic(const char* file);
    void unloadEffect(const char* file);

private:
    SoundsController();
    SoundEngine::Abstract_SoundEngine* _engine;
    // The simple back-end made with the controller; kept (not destroyed) when replaced.
    std::unique_ptr<SoundEngine::Abstract_SoundEngine> _defaultEngine;
};

}  // namespace vq
