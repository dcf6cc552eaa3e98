/*
 * Forwards sound calls to one shared audio player, which hands out an integer id for each sound it
 * starts. Effect calls pass such an id straight on. The music is one more id from the same player,
 * remembered in _musicId, where -1 means none, so the music methods test it before they use it.
 * The music calls stop the old track before they store a new id, since only one can be remembered.
 */
#include "StandardEngine.h"

#include "AudioPlayers.h"
#include "engine/Settings.h"

namespace vq {
namespace SoundEngine {

namespace {
AudioPlayer* player() { return AudioPlayer::shared(); }
// Building a std::string from a null pointer is undefined, so null becomes an empty name.
std::string nameOf(const char* file) { return file ? file : ""; }
}  // namespace

StandardEngine* StandardEngine::getInstance() {
    static StandardEngine* instance = new StandardEngine();
    return instance;
}

StandardEngine::StandardEngine() { player()->getDefaultProfile(); }

int StandardEngine::playEffect(const char* file, bool loop, float volume) {
    // Read at each play, so a changed setting reaches the next effect and not one already
    // sounding. Volume 0.5 with a stored 0.4 plays at 0.2.
    const float master = engine::Settings::getInstance()->getFloatForKey("EffectsVolume", 1.0f);
    return player()->play2d(nameOf(file), loop, volume * master);
}

int StandardEngine::playEffect(const char* file, EndCallback endCallback, int tag, bool loop, float volume) {
    (void)tag;
    const int id = playEffect(file, loop, volume);
    if (id >= 0 && endCallback) {
        // The lambda holds its own copy of the callback, because the parameter is gone by the time
        // the sound finishes.
        player()->setFinishCallback(id, [endCallback](int, const std::string&) { endCallback(); });
    }
    return id;
}

int StandardEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float volume) {
    (void)pitch, (void)pan;
    return player()->play2d(file, loop, volume);
}

void StandardEngine::stopEffect(unsigned int id) { player()->stop(int(id)); }
void StandardEngine::pauseEffect(int id) { player()->pause(id); }
void StandardEngine::resumeEffect(int id) { player()->resume(id); }
float StandardEngine::getEffectVolume(int id) { return player()->getVolume(id); }
void StandardEngine::setEffectVolume(int id, float volume) { player()->setVolume(id, volume); }
void StandardEngine::stopAllEffects() { player()->stopAll(); }
void StandardEngine::pauseAllEffects() { player()->pauseAll(); }
void StandardEngine::resumeAllEffects() { player()->resumeAll(); }

void StandardEngine::playBackgroundMusic(const char* file, bool loop) {
    (void)loop;  // music always loops with this back-end
    if (_musicId >= 0) stopEffect(unsigned(_musicId));
    _musicId = player()->play2d(nameOf(file), true, 1.0f);
    // The track is started first and then paused, so _musicId is valid and resumeBackgroundMusic
    // can pick it up later.
    if (!engine::Settings::getInstance()->getBoolForKey("soundEnabled", true)) pauseBackgroundMusic();
}

void StandardEngine::playBackgroundMusicWithCallback(const char* file, EndCallback endCallback, bool loop,
                                                     float volume) {
    stopBackgroundMusic();
    _musicId = player()->play2d(nameOf(file), loop, volume);
    if (_musicId >= 0 && endCallback) {
        player()->setFinishCallback(_musicId, [endCallback](int, const std::string&) { endCallback(); });
    }
}

void StandardEngine::stopBackgroundMusic() {
    if (_musicId >= 0) {
        stopEffect(unsigned(_musicId));
        // With the id cleared, a second stop does nothing, and pause, resume and volume calls skip
        // the player.
        _musicId = -1;
    }
}

void StandardEngine::pauseBackgroundMusic() {
    if (_musicId >= 0) player()->pause(_musicId);
}

void StandardEngine::resumeBackgroundMusic() {
    if (_musicId >= 0) {
        player()->resume(_musicId);
        doSetBackgroundMusicVolume(getBackgroundMusicVolume());
    }
}

bool StandardEngine::isBackgroundMusicPlaying() {
    // The id stays set while the track is paused or after it ended by itself, so the player's
    // state has to decide.
    return _musicId >= 0 && player()->getState(_musicId) == AudioPlayer::PLAYING;
}

void StandardEngine::setPitch(int, float) {}
void StandardEngine::setCurrentTime(int id, float value) { player()->setCurrentTime(id, value); }
void StandardEngine::setSoundFilter(int, SoundFilter) {}
void StandardEngine::removeAllFilters(int) {}
void StandardEngine::uncacheAllExcept(int) {}
void StandardEngine::doSetEffectsVolume(float) {}

void StandardEngine::doSetBackgroundMusicVolume(float volume) {
    if (_musicId >= 0) player()->setVolume(_musicId, volume);
}

}  // namespace SoundEngine
}  // namespace vq
