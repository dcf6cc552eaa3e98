/*
 * Routes the game's sound calls to whichever back-end is installed, filling in default volumes,
 * loop flags and tags for the shorter overloads. Effect ids belong to the back-end that issued
 * them, so an id kept across setAudioEngine must not be used with the new one. Replacing the
 * back-end only swaps a pointer: nothing is stopped and no volume is carried over. The installed
 * pointer is used without a null check, so it must always be valid. Bank and preload calls also
 * depend on the audio type, which is read separately from the installed back-end.
 */
#include "SoundsController.h"

#include "AudioPlayers.h"
#include "SimpleEngine.h"
#include "engine/Settings.h"

namespace vq {

namespace {
// A plain function pointer shared by the whole process, so a reader cannot be a lambda with
// captures.
SoundsController::AudioTypeReader g_audioTypeReader = nullptr;
}  // namespace

// _engine is declared before _defaultEngine and so is initialised first. Setting it in the body
// ensures that the unique_ptr already holds the back-end when get() is called.
SoundsController::SoundsController() : _defaultEngine(new SoundEngine::SimpleEngine()) {
    _engine = _defaultEngine.get();
}

SoundsController* SoundsController::shared() {
    static SoundsController* controller = new SoundsController();
    return controller;
}

void SoundsController::setAudioTypeReader(AudioTypeReader reader) { g_audioTypeReader = reader; }

// The reader is asked on every call and its answer is not cached, so a changed type takes effect
// at the next bank or preload call.
int SoundsController::audioType() { return g_audioTypeReader ? g_audioTypeReader() : 0; }

int SoundsController::playEffect(const char* file, bool loop) { return _engine->playEffect(file, loop, 1.0f); }

// Static, so it has no _engine of its own and goes through shared(), which creates the controller
// if this is the first use.
int SoundsController::playEffect(const char* file, bool loop, float volume) {
    return shared()->_engine->playEffect(file, loop, volume);
}

int SoundsController::playEffect(const char* file, SoundEngine::EndCallback endCallback, int tag, bool loop) {
    return _engine->playEffect(file, std::move(endCallback), tag, loop, 1.0f);
}

// Supplies tag 0 and otherwise matches the callback overload of playEffect, with the volume chosen
// by the caller.
int SoundsController::playWithCallback(const char* file, SoundEngine::EndCallback endCallback, bool loop,
                                       float volume) {
    return _engine->playEffect(file, std::move(endCallback), 0, loop, volume);
}

// A back-end that does not override this overload, such as SimpleEngine, plays nothing and returns
// -1.
int SoundsController::playEffect(const std::string& file, bool loop, float pitch, float pan, float volume) {
    return _engine->playEffect(file, loop, pitch, pan, volume);
}

int SoundsController::playEffectSync(const char* file, bool loop, float volume) {
    return _engine->playEffectSync(file, loop, volume);
}

int SoundsController::playEffectSync(const char* file, SoundEngine::EndCallback endCallback, int tag, bool loop,
                                     float volume) {
    return _engine->playEffectSync(file, std::move(endCallback), tag, loop, volume);
}

void SoundsController::syncFlush() { _engine->syncFlush(); }
void SoundsController::stopEffect(unsigned int id) { _engine->stopEffect(id); }
void SoundsController::pauseEffect(int id) { _engine->pauseEffect(id); }
void SoundsController::resumeEffect(int id) { _engine->resumeEffect(id); }
float SoundsController::getEffectVolume(int id) { return _engine->getEffectVolume(id); }
void SoundsController::setEffectVolume(int id, float volume) { _engine->setEffectVolume(id, volume); }
void SoundsController::stopAllEffects() { _engine->stopAllEffects(); }
void SoundsController::pauseAllEffects() { _engine->pauseAllEffects(); }
void SoundsController::resumeAllEffects() { _engine->resumeAllEffects(); }

void SoundsController::playBackgroundMusic(const char* file, bool loop) { _engine->playBackgroundMusic(file, loop); }
void SoundsController::playBackgroundMusic(const char* file) { _engine->playBackgroundMusic(file, true); }
void SoundsController::stopBackgroundMusic() { _engine->stopBackgroundMusic(); }
void SoundsController::pauseBackgroundMusic() { _engine->pauseBackgroundMusic(); }
void SoundsController::resumeBackgroundMusic() { _engine->resumeBackgroundMusic(); }
bool SoundsController::isBackgroundMusicPlaying() { return _engine->isBackgroundMusicPlaying(); }
// FMODEngine and SimpleEngine both inherit the base version, so with either of them the result is
// -1.
int SoundsController::getMusicId() { return _engine->getMusicId(); }

// Plays once, without looping, so that the music can reach its end. The 1.0 is an explicit volume,
// not the stored master value.
void SoundsController::playBackgroundMusicWithCallback(const char* file, SoundEngine::EndCallback endCallback) {
    _engine->playBackgroundMusicWithCallback(file, std::move(endCallback), false, 1.0f);
}

void SoundsController::setPitch(int id, float pitch) { _engine->setPitch(id, pitch); }
void SoundsController::setCurrentTime(int id, float milliseconds) { _engine->setCurrentTime(id, milliseconds); }
void SoundsController::setSoundFilter(int id, SoundEngine::SoundFilter filter) { _engine->setSoundFilter(id, filter); }
void SoundsController::removeAllFilters(int id) { _engine->removeAllFilters(id); }
// Has no effect with FMODEngine or SimpleEngine, which both inherit the empty base version.
void SoundsController::uncacheAllExcept(int id) { _engine->uncacheAllExcept(id); }
float SoundsController::getLength(const char* file) { return _engine->getLength(file); }

int SoundsController::playReverse(const char* file, SoundEngine::EndCallback endCallback) {
    return _engine->playReverse(file, std::move(endCallback));
}

void SoundsController::loadBank(const char* name) {
    // Tests the audio type, not the back-end. At type 3 with SimpleEngine installed, the call
    // still goes through and ends in the empty base method.
    if (audioType() == 3) _engine->loadBank(name);
}

void SoundsController::clearBanks() {
    if (audioType() == 3) _engine->clearBanks();
}

int SoundsController::playBankEffect(const char* name) { return audioType() == 3 ? _engine->playBankEffect(name) : 0; }

void SoundsController::setEffectsVolume(float volume, bool save) { _engine->setEffectsVolume(volume, save); }

void SoundsController::setBackgroundMusicVolume(float volume, bool save) {
    _engine->setBackgroundMusicVolume(volume, save);
}

// The key must match the one written by Abstract_SoundEngine::setEffectsVolume. With 0.8 stored, a
// call with 0.3 and save false makes effects play at 0.3 while this still returns 0.8.
float SoundsController::getEffectsVolume() {
    return engine::Settings::getInstance()->getFloatForKey("EffectsVolume", 1.0f);
}

float SoundsController::getBackgroundMusicVolume() {
    return engine::Settings::getInstance()->getFloatForKey("BackgroundMusicVolume", 1.0f);
}

void SoundsController::preloadBackgroundMusic(const char* file) {
    if (audioType() == 0) {
        // Talks to the player directly, because the back-end interface has no preload. The name
        // passes through getPlatformCorrectPath as it does in SimpleEngine::playBackgroundMusic,
        // so both give the player the same path.
        SoundEngine::SimplePlayer::shared()->preloadBackgroundMusic(_engine->getPlatformCorrectPath(file ? file : ""));
    }
}

// Addresses SimplePlayer whatever back-end is installed, so it does not release sounds held by the
// FMOD manager.
void SoundsController::unloadEffect(const char* file) {
    SoundEngine::SimplePlayer::shared()->unloadEffect(_engine->getPlatformCorrectPath(file ? file : ""));
}

}  // namespace vq
