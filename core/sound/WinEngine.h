#pragma once
// A back-end that plays nothing. Nothing in the game installs it.

#include <vector>

#include "SoundEngine.h"

namespace vq {
namespace SoundEngine {

class WinEngine : public Abstract_SoundEngine {
public:
    WinEngine();

    using Abstract_SoundEngine::playEffect;
    int playEffect(const char*, bool, float) override { return -1; }
    int playEffect(const char*, EndCallback, int, bool, float) override { return -1; }
    void stopEffect(unsigned int) override {}
    void pauseEffect(int) override {}
    void resumeEffect(int) override {}
    float getEffectVolume(int) override { return 0; }
    // Changes the master effects volume (not saved).
    void setEffectVolume(int, float volume) override { setEffectsVolume(volume, false); }
    void stopAllEffects() override {}
    void pauseAllEffects() override {}
    void resumeAllEffects() override {}
    void playBackgroundMusic(const char*, bool) override {}
    void stopBackgroundMusic() override {}
    void pauseBackgroundMusic() override {}
    void resumeBackgroundMusic() override {}
    bool isBackgroundMusicPlaying() override { return false; }
    void doSetEffectsVolume(float) override {}
    void doSetBackgroundMusicVolume(float) override {}

private:
    void initSpeaker() {}
    std::vector<int> _ids;  // room for 16 entries
};

}  // namespace SoundEngine
}  // namespace vq
