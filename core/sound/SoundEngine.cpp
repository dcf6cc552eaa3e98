/*
 * Holds the volume logic shared by the back-ends: optionally store the value, then hand it to the
 * virtual hook that applies it.
 */
#include "SoundEngine.h"

#include "engine/Settings.h"

namespace vq {
namespace SoundEngine {

void Abstract_SoundEngine::setEffectsVolume(float volume, bool save) {
    if (save) {
        auto* settings = engine::Settings::getInstance();
        settings->setFloatForKey("EffectsVolume", volume);
        // Flushed before the value is applied, so the setting is written out whatever the back-end
        // then does.
        settings->flush();
    }
    doSetEffectsVolume(volume);
}

void Abstract_SoundEngine::setBackgroundMusicVolume(float volume, bool save) {
    if (save) {
        auto* settings = engine::Settings::getInstance();
        settings->setFloatForKey("BackgroundMusicVolume", volume);
        settings->flush();
    }
    doSetBackgroundMusicVolume(volume);
}

// Reads the store and does not ask the back-end.
float Abstract_SoundEngine::getBackgroundMusicVolume() {
    return engine::Settings::getInstance()->getFloatForKey("BackgroundMusicVolume", 1.0f);
}

std::string Abstract_SoundEngine::getPlatformCorrectPath(const std::string& file) { return file; }

}  // namespace SoundEngine
}  // namespace vq
