#pragma once
// What a parent did while the settings dialog was open, sent as one analytics event "Settings"
// when the dialog leaves the screen. Main thread only.

#include <map>
#include <string>

namespace vq {

class SettingsAnalyticsController {
public:
    // The one record, made on first use with an empty `closedFrom`; lives until the process ends.
    static SettingsAnalyticsController* getInstance();

    // Starts a record: the analytics screen "Settings", both flags cleared, the stored effects and
    // music volumes (0..100, truncated) remembered, `closedFrom` := "x".
    void startTracking();
    // The play-time help bubble was opened.
    void hintUsed() { _hintUsed = true; }
    // The progress was reset.
    void progressReset() { _progressReset = true; }
    // How the dialog was left: "x", "reset", "logout", "language" or "login".
    void setClosedFrom(const std::string& closedFrom) { _closedFrom = closedFrom; }

    // The attributes of the "Settings" event as `logEvent` sends them now.
    std::map<std::string, std::string> eventAttributes() const;
    // Sends the event "Settings" with `eventAttributes`.
    void logEvent();

    // "0", "100", or the band "1 - 20" ... "81 - 99" holding `value`; values outside 0..100 are
    // clamped into the nearest end band.
    static std::string getRangeForValue(int value);
    // A stored volume (float 0..1) as an int percentage, truncated in single precision.
    static int storedLevel(const char* key);

    bool isHintUsed() const { return _hintUsed; }
    bool isProgressReset() const { return _progressReset; }
    const std::string& getClosedFrom() const { return _closedFrom; }
    int getStartSoundLevel() const { return _startSoundLevel; }
    int getStartMusicLevel() const { return _startMusicLevel; }

private:
    SettingsAnalyticsController() = default;

    bool _hintUsed = false;
    bool _progressReset = false;
    std::string _closedFrom;
    int _startSoundLevel = 100;
    int _startMusicLevel = 100;
};

}  // namespace vq
