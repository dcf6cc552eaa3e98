/*
 * Adapts the sound back-end interface to the FMOD audio manager: calls are passed to the manager
 * singleton, with arguments reordered or filled in where the two signatures differ. The class
 * holds no playback state, so an effect id returned here is the manager's own and goes back to it
 * unchanged. Synchronised effects are requested one by one and then released by a flush. Filters
 * take one extra step, a lookup that turns the filter kind into a DSP type.
 */
#include "FMODEngine.h"

#include "FMODAudioManager.h"
#include "fmod/Common.h"

namespace vq {
namespace SoundEngine {

namespace {
FMODAudioManager* manager() { return FMODAudioManager::getInstance(); }
}  // namespace

// The map is const, so it has to be read with find; operator[] would not compile. Kinds 2 to 6
// have entries of their own, so they pass the lookup in setSoundFilter and reach the manager as
// DSP_TYPE_UNKNOWN.
const std::map<FilterType, int> FMODEngine::_typeMap = {
    {0, soundlib::DSP_TYPE_LOWPASS},    {1, soundlib::DSP_TYPE_HIGHPASS},   {2, soundlib::DSP_TYPE_UNKNOWN},
    {3, soundlib::DSP_TYPE_UNKNOWN},    {4, soundlib::DSP_TYPE_UNKNOWN},    {5, soundlib::DSP_TYPE_UNKNOWN},
    {6, soundlib::DSP_TYPE_UNKNOWN},    {7, soundlib::DSP_TYPE_PITCHSHIFT}, {8, soundlib::DSP_TYPE_ECHO},
    {9, soundlib::DSP_TYPE_SFXREVERB},
};

FMODEngine* FMODEngine::getInstance() {
    static FMODEngine* instance = new FMODEngine();
    return instance;
}

// The interface has no pitch or pan here, so the neutral values are filled in: rate factor 1 and
// centre 0.
int FMODEngine::playEffect(const char* file, bool loop, float volume) {
    return manager()->playEffect(file, loop, volume, 1.0f, 0.0f);
}

int FMODEngine::playEffect(const char* file, EndCallback endCallback, int tag, bool loop, float volume) {
    return manager()->playEffect(file, std::move(endCallback), tag, loop, volume, 1.0f, 0.0f);
}

// The manager wants volume before pitch and pan, while this signature has it last. For example,
// pitch 1.5, pan -1, volume 0.8 is passed on as 0.8, 1.5, -1. All three are floats, so the
// compiler would not notice a swap.
int FMODEngine::playEffect(const std::string& file, bool loop, float pitch, float pan, float volume) {
    return manager()->playEffect(file.c_str(), loop, volume, pitch, pan);
}

int FMODEngine::playEffectSync(const char* file, bool loop, float volume) {
    return manager()->playEffectSync(file, loop, volume, 1.0f, 0.0f);
}

int FMODEngine::playEffectSync(const char* file, EndCallback endCallback, int tag, bool loop, float volume) {
    return manager()->playEffectSync(file, std::move(endCallback), tag, loop, volume, 1.0f, 0.0f);
}

void FMODEngine::syncFlush() { manager()->syncFlush(); }
// The interface takes an unsigned id but the manager uses int. A caller that passes on the -1 of a
// failed play sends 4294967295 with a 32-bit int, and the cast turns it back into -1.
void FMODEngine::stopEffect(unsigned int id) { manager()->stopEffect(int(id)); }
void FMODEngine::pauseEffect(int id) { manager()->pauseEffect(id); }
void FMODEngine::resumeEffect(int id) { manager()->resumeEffect(id); }
float FMODEngine::getEffectVolume(int id) { return manager()->getEffectVolume(id); }
void FMODEngine::setEffectVolume(int id, float volume) { manager()->setEffectVolume(id, volume); }
void FMODEngine::stopAllEffects() { manager()->stopAllEffects(); }
void FMODEngine::pauseAllEffects() { manager()->pauseAllEffects(); }
void FMODEngine::resumeAllEffects() { manager()->resumeAllEffects(); }
// Passes no end callback and leaves the music volume as it was, unlike
// playBackgroundMusicWithCallback.
void FMODEngine::playBackgroundMusic(const char* file, bool loop) { manager()->playBackgroundMusic(file, loop, nullptr); }
void FMODEngine::stopBackgroundMusic() { manager()->stopBackgroundMusic(); }
void FMODEngine::pauseBackgroundMusic() { manager()->pauseBackgroundMusic(); }
void FMODEngine::resumeBackgroundMusic() { manager()->resumeBackgroundMusic(); }
bool FMODEngine::isBackgroundMusicPlaying() { return manager()->isBackgroundMusicPlaying(); }

// The volume goes through the same manager call as doSetBackgroundMusicVolume, so it replaces the
// master music volume in force. It is not written to the settings, so the stored value can differ
// from it afterwards.
void FMODEngine::playBackgroundMusicWithCallback(const char* file, EndCallback endCallback, bool loop, float volume) {
    manager()->playBackgroundMusic(file, loop, std::move(endCallback));
    manager()->setBackgroundMusicVolume(volume);
}

void FMODEngine::setPitch(int id, float pitch) { manager()->setPitch(id, pitch); }
void FMODEngine::setCurrentTime(int id, float milliseconds) { manager()->setCurrentTime(id, milliseconds); }

// A filter of kind 8 with parameters 250 and 50 becomes DSP_TYPE_ECHO with 250.0f and 50.0f;
// param3 is dropped. Kind 12 is not in the map, so the method returns before it touches the
// manager.
void FMODEngine::setSoundFilter(int id, SoundFilter filter) {
    auto it = _typeMap.find(filter.type);
    if (it == _typeMap.end()) return;
    manager()->addSoundEffect(id, it->second, float(filter.param1), float(filter.param2));
}

void FMODEngine::removeAllFilters(int id) { manager()->removeAllEffects(id); }
// Reached from the base class's setEffectsVolume, which has already done any saving, so this hook
// only applies the value.
void FMODEngine::doSetEffectsVolume(float volume) { manager()->setEffectsVolume(volume); }
void FMODEngine::doSetBackgroundMusicVolume(float volume) { manager()->setBackgroundMusicVolume(volume); }
float FMODEngine::getLength(const char* file) { return manager()->getLength(file); }
int FMODEngine::playReverse(const char* file, EndCallback endCallback) {
    return manager()->playReverse(file, std::move(endCallback));
}
void FMODEngine::loadBank(const char* name) { manager()->loadBank(name); }
void FMODEngine::clearBanks() { manager()->clearBanks(); }
int FMODEngine::playBankEffect(const char* eventName) { return manager()->playBankEffect(eventName); }

}  // namespace SoundEngine
}  // namespace vq
