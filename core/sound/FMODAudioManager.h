#pragma once
// The sound manager over the sound library: one record per effect and per music, effects opened
// as non-blocking streams and started in the per-frame update once loaded, synchronised groups
// started in one frame, end callbacks on the main thread, filters as DSP effects, and pause and
// suspend while the application is in the background. Main thread only.

#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AppLifeListener.h"
#include "fmod/Studio.h"

namespace vq {

// The record of one effect or of the music.
struct SoundInfo {
    soundlib::Sound* sound = nullptr;
    soundlib::Channel* channel = nullptr;  // none until started; always none for the music
    soundlib::DSP* dsp = nullptr;          // a filter waiting for the start
    std::function<void()> endCallback;
    int id = 0;
    bool notify = true;  // cleared by a stop; the end callback is queued only while set
    float volume = 1.0f;  // the effect's own volume, without the master
    float pitch = 1.0f;
    float pan = 0.0f;
};

// A lifecycle listener (registered on construction): pauses and suspends in the background.
class FMODAudioManager : public AppLifeListener {
public:
    // Record key of the music.
    static constexpr int MUSIC_ID = -2;

    // The one manager, made on first use: opens the sound system and schedules `update` on the
    // engine's main scheduler every frame.
    static FMODAudioManager* getInstance();
    // Releases the manager and its sound system (tests and orderly exit); the next
    // `getInstance` makes a fresh one. End callbacks of channels stopped here do not run.
    static void destroyInstance();

    ~FMODAudioManager() override;
    void launched() override {}
    // Pauses the music and every started effect that is not paused, remembers them, and suspends
    // the mixer.
    void enteredBackground() override;
    // Resumes the mixer and unpauses the remembered channels.
    void enteringForeground() override;
    void clearGLResource() override {}
    void reinitGLResource() override {}
    // Once a frame: the library's update (natural ends are reported in it), releases, end
    // callbacks, pending starts, the synchronised group.
    virtual void update(float seconds);

    // Requests an effect (`volume` 0..1 before the master, `pitch` rate factor, `pan` -1..1); it
    // starts in a later `update` once loaded. Returns its id (counting up from 1) or -1 when the
    // file cannot be opened (no id is used then).
    int playEffect(const char* file, bool loop, float volume, float pitch, float pan);
    int playEffect(const char* file, std::function<void()> endCallback, int tag, bool loop, float volume, float pitch,
                   float pan);
    // The same, into the synchronised group: started with the whole group after `syncFlush`.
    int playEffectSync(const char* file, bool loop, float volume, float pitch, float pan);
    int playEffectSync(const char* file, std::function<void()> endCallback, int tag, bool loop, float volume,
                       float pitch, float pan);
    // Arms the group: it starts in the first update in which every member is loaded.
    void syncFlush();

    // Stops an effect without its end callback; one not started yet never starts.
    void stopEffect(int id);
    void pauseEffect(int id);
    void resumeEffect(int id);
    // The effect's own volume (as given to `setEffectVolume`, without the master); 0 when the id
    // is unknown or the effect has not started.
    float getEffectVolume(int id);
    // Channel volume := volume x master; before the start the volume is kept for the start.
    void setEffectVolume(int id, float volume);
    // Stops every effect (the music keeps playing, but loses its end callback) and drops every
    // pending and grouped effect.
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();
    // Master effects volume: used by every later start and rescales every started effect.
    void setEffectsVolume(float volume);

    // Starts music (a blocking stream), stopping the old music first without its end callback.
    // A file that cannot be opened leaves no music.
    void playBackgroundMusic(const char* file, bool loop, std::function<void()> endCallback);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying();
    void setBackgroundMusicVolume(float volume);

    // Applied at once to a started effect, else at its start.
    void setPitch(int id, float pitch);
    // Seeks a started effect to `milliseconds` (negative: 0).
    void setCurrentTime(int id, float milliseconds);
    // Creates a DSP of `dspType` with parameter 0 = first (and 1 = second for echo and reverb);
    // added at once to a started effect, else kept for its start. A type that makes no DSP adds
    // nothing.
    void addSoundEffect(int id, int dspType, float first, float second);
    // Removes (and releases) the filter added last to a started effect.
    void removeAllEffects(int id);
    // Duration of `file` in milliseconds; 0 when it cannot be opened.
    float getLength(const char* file);
    // Plays `file` backwards from its end; id or -1.
    int playReverse(const char* file, std::function<void()> endCallback);

    void loadBank(const char* name);
    void clearBanks();
    int playBankEffect(const char* eventPath);

    // The end report of a channel (its callback): queues the record's end callback when it should
    // run, erases the record and queues the sound for release.
    void soundCallbackEnd(soundlib::Channel* channel);

    // State for tests and diagnostics.
    float getEffectsVolume() const { return _effectsVolume; }
    float getMusicVolume() const { return _musicVolume; }
    bool hasRecord(int id) const { return _records.count(id) != 0; }
    const SoundInfo* record(int id) const;
    size_t pendingCount() const { return _pending.size(); }
    size_t groupCount() const { return _group.size(); }
    bool isArmed() const { return _armed; }
    soundlib::Studio::System* studioSystem() const { return _studio; }

    // The name the sound library is given for `file`: a packaged file ("assets/" + path under
    // the search paths) as "file:///android_asset/" + that path, a writable file as its full
    // path; "" when not found.
    static std::string resolvePath(const char* file);

private:
    FMODAudioManager();
    int request(const char* file, std::function<void()> endCallback, bool loop, float volume, float pitch, float pan,
                bool sync);
    // Starts a loaded effect; false (record dropped) when the library refuses it.
    bool startEffect(SoundInfo& info);
    // Drops an effect that never started: releases its sound and DSP and erases its record.
    void dropUnstarted(int id);
    void checkGroup();

    soundlib::System* _lowLevel = nullptr;
    soundlib::Studio::System* _studio = nullptr;
    int _idCounter = 0;
    std::map<int, SoundInfo> _records;
    std::vector<soundlib::Sound*> _releaseQueue;
    std::list<int> _pending;
    std::vector<std::pair<int, bool>> _group;  // (id, ready)
    std::vector<std::function<void()>> _endQueue;
    int _readyCount = 0;
    bool _armed = false;
    soundlib::Channel* _musicChannel = nullptr;
    float _effectsVolume = 1.0f;
    float _musicVolume = 1.0f;
    std::vector<soundlib::Channel*> _pausedList;
};

}  // namespace vq
