#pragma once
// The sound back-end the game runs on: forwards every operation to the sound manager.

#include <map>

#include "SoundEngine.h"

namespace vq {
namespace SoundEngine {

class FMODEngine : public Abstract_SoundEngine {
public:
    // The singleton, made on first use (the manager is made on its first use).
    static FMODEngine* getInstance();

    // Filter kind to DSP type: 0 low-pass 3, 1 high-pass 5, 2..6 none (0), 7 pitch shift 13,
    // 8 echo 6, 9 reverb 19.
    static const std::map<FilterType, int> _typeMap;

    using Abstract_SoundEngine::playEffect;
    int playEffect(const char* file, bool loop, float volume) override;
    int playEffect(const char* file, EndCallback endCallback, int tag, bool loop, float volume) override;
    int playEffect(const std::string& file, bool loop, float pitch, float pan, float volume) override;
    int playEffectSync(const char* file, bool loop, float volume) override;
    int playEffectSync(const char* file, EndCallback endCallback, int tag, bool loop, float volume) override;
    void syncFlush() override;
    void stopEffect(unsigned int id) override;
    void pauseEffect(int id) override;
    void resumeEffect(int id) override;
    float getEffectVolume(int id) override;
    void setEffectVolume(int id, float volume) override;
    void stopAllEffects() override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void playBackgroundMusic(const char* file, bool loop) override;
    void stopBackgroundMusic() override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    bool isBackgroundMusicPlaying() override;
    void playBackgroundMusicWithCallback(const char* file, EndCallback endCallback, bool loop, float volume) override;
    void setPitch(int id, float pitch) override;
    void setCurrentTime(int id, float milliseconds) override;
    // A kind outside the map is ignored like the kinds without a DSP.
    void setSoundFilter(int id, SoundFilter filter) override;
    void removeAllFilters(int id) override;
    void doSetEffectsVolume(float volume) override;
    void doSetBackgroundMusicVolume(float volume) override;
    float getLength(const char* file) override;
    int playReverse(const char* file, EndCallback endCallback) override;
    void loadBank(const char* name) override;
    void clearBanks() override;
    int playBankEffect(const char* eventName) override;
};

}  // namespace SoundEngine
}  // namespace vq
