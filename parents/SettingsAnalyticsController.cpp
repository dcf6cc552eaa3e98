/*
 * Describes a settings visit by comparing two readings of the stored volumes, one taken when
 * tracking starts and one when the event is built. In between, the setters only mark flags and the
 * closing reason on the single shared record. startTracking has to come first on a visit, since it
 * clears what the previous one left.
 */
#include "parents/SettingsAnalyticsController.h"

#include "Translator.h"
#include "engine/Settings.h"
#include "parents/GameplayTimer.h"
#include "platform/VqLocalytics.h"

namespace vq {

SettingsAnalyticsController* SettingsAnalyticsController::getInstance() {
    static SettingsAnalyticsController instance;
    return &instance;
}

// A volume that was never stored counts as 1.0, so as 100; a stored 0.375 gives 37.
int SettingsAnalyticsController::storedLevel(const char* key) {
    const float stored = engine::Settings::getInstance()->getFloatForKey(key, 1.0f);
    return static_cast<int>(stored * 100.0f);
}

void SettingsAnalyticsController::startTracking() {
    VqLocalytics::screenFlow("Settings");
    _hintUsed = false;
    _progressReset = false;
    _startSoundLevel = storedLevel("EffectsVolume");
    _startMusicLevel = storedLevel("BackgroundMusicVolume");
    _closedFrom = "x";
}

std::string SettingsAnalyticsController::getRangeForValue(int value) {
    static const char* const kBands[] = {"1 - 20", "21 - 40", "41 - 60", "61 - 80", "81 - 99"};
    if (value <= 0) return "0";
    if (value >= 100) return "100";
    // The guards above leave 1 to 99 here, so the index stays within 0 to 4: 20 gives 19 / 20 = 0,
    // 21 gives 1, 99 gives 4.
    return kBands[(value - 1) / 20];
}

std::map<std::string, std::string> SettingsAnalyticsController::eventAttributes() const {
    const int sound = storedLevel("EffectsVolume");
    const int music = storedLevel("BackgroundMusicVolume");
    GameplayTimer* timer = GameplayTimer::getInstance();
    const bool timerOn = timer->isActive();
    std::map<std::string, std::string> attributes;
    attributes["lang"] = tr.getLanguage();
    // Only the two end points are compared, so a level that was moved and put back reads "Not
    // changed".
    attributes["Sound level"] = sound == _startSoundLevel ? "Not changed" : getRangeForValue(sound);
    attributes["Music level"] = music == _startMusicLevel ? "Not changed" : getRangeForValue(music);
    attributes["Timer hint used"] = _hintUsed ? "yes" : "no";
    attributes["Timer on"] = timerOn ? std::to_string(GameplayTimer::getDefaultTime() / 60000) : "inactive";
    attributes["Timer off"] = timerOn ? "no" : "yes";
    attributes["Progress Reset"] = _progressReset ? "yes" : "no";
    attributes["Abbandoned by"] = _closedFrom;
    return attributes;
}

void SettingsAnalyticsController::logEvent() { VqLocalytics::tagEvent("Settings", eventAttributes()); }

}  // namespace vq
