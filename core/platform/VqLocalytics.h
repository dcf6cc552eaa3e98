#pragma once
// Analytics: screens, events and custom dimensions go to the host's analytics bridge
// ("com/vodaduzodiza/localytics/LocalyticsBridge"), looked up at every call through the engine's
// JNI support; a failed lookup makes the call do nothing. The host takes each call without
// waiting for its delivery, so calls never hold up the frame. One duration timer counts whole
// 10-second units. Main thread only.

#include <exception>
#include <map>
#include <string>
#include <vector>

#include "engine/Ref.h"

namespace engine {
class Dictionary;
class Scheduler;
}  // namespace engine

// The host analytics bridge class.
extern const char* LocalyticsPakageName;

namespace vq {

// Scope of a profile value (not used on this platform).
enum class Localytics_Scope { Application = 0, Organization = 1 };

class VqLocalytics : public engine::Ref {
public:
    // The singleton; holds nothing (every operation is static).
    static VqLocalytics* shared();

    static void screenFlow(const std::string& screen);
    static void tagEvent(const std::string& event);
    static void tagEvent(const std::string& event, const std::string& key, const std::string& text);
    // One attribute with the empty text.
    static void tagEvent(const std::string& event, const std::string& key);
    // One attribute, the value as decimal text.
    static void tagEvent(const std::string& event, const std::string& key, int value);
    static void tagEvent(const std::string& event, const std::map<std::string, std::string>& attributes);
    // The dictionary's String values, and Integer values as decimal text; other values are
    // skipped. Null sends the event without attributes.
    static void tagEvent(const std::string& event, const engine::Dictionary* attributes);
    static void setDimension(const std::string& value, int index);
    static void rmDimension(int index);
    // Starts (or restarts from zero) the duration timer.
    static void runTimeEvent();
    // Stops the timer; the whole 10-second units as decimal text.
    static std::string endTimeEvent();
    // Stops the timer and, when at least one unit passed, sends `event` with `key` and the units.
    static void NonendTimeEvent(const std::string& event, const std::string& key);
    // tagEvent("Splash screen started").
    static void splashScreenStarted();
    // Nothing on this platform.
    static void incrementValue(const std::string& name, Localytics_Scope scope);
    static void setValues(const std::string& name, const std::vector<std::string>& values);

private:
    VqLocalytics() = default;
};

// Wrappers of further bridge methods that nothing in the game calls; each does nothing when the
// lookup fails.
namespace localyticsjni {
void tagEvent(const std::string& event, const std::string& key);
void tagEvent(const std::string& event, const std::string& key, const std::string& text);
void runTimeEvent();
void endTimeEvent();
}  // namespace localyticsjni

class Analytics {
public:
    // The advertising identifier: always "" on this platform.
    static std::string getIDFA() { return std::string(); }
};

}  // namespace vq

// The duration timer: scheduled every frame (priority 0) while it runs.
class LocalyticsUpdater : public engine::Ref {
public:
    static LocalyticsUpdater* shared();

    // Adds `seconds`; above 10 seconds one unit is counted and the rest is dropped.
    void update(float seconds);
    // Resets to zero and schedules the updater on the scene runner's current scheduler.
    void _runTimeEvent();
    // Unschedules; the units stay readable until the next start.
    void _endTimeEvent();
    // Whole units counted since the start.
    int _resTime() const { return _units; }
    bool isRunning() const { return _scheduler != nullptr; }

private:
    LocalyticsUpdater() = default;
    float _total = 0;
    int _units = 0;
    engine::Scheduler* _scheduler = nullptr;  // retained while scheduled
};

// The second analytics service: no effect on this platform beyond its debug print.
class FlurryAnalytics {
public:
    static void setAppVersion(const std::string&) {}
    static std::string getFlurryAgentVersion() { return std::string(); }
    static void setShowErrorInLogEnabled(bool) {}
    static void setDebugLogEnabled(bool) {}
    static void setLogLevel(int) {}
    static void setSessionContinueSeconds(int) {}
    static void setSecureTransportEnabled(bool) {}
    static void setCrashReportingEnabled(bool) {}
    static void startSession(const std::string&) {}
    static void startSession(const std::string&, engine::Dictionary*) {}
    static void startSession(const std::string&, const std::string&) {}
    static void startSession(const std::string&, const std::string&, engine::Dictionary*) {}
    static void pauseBackgroundSession() {}
    static void logEvent(const std::string&) {}
    static void logEvent(const std::string&, bool) {}
    static void logEvent(const std::string&, engine::Dictionary*) {}
    static void logEvent(const std::string&, engine::Dictionary*, bool) {}
    // Builds {key: text} and passes it to the timed or untimed dictionary form.
    static void logEvent(const std::string& event, const std::string& key, const std::string& text, bool timed);
    static void endTimedEvent(const std::string&) {}
    static void endTimedEvent(const std::string&, engine::Dictionary*) {}
    static void endTimedEvent(const std::string& event, const std::string& key, const std::string& text);
    static void logError(const std::string&, const std::string&, const std::string&) {}
    static void logError(const std::string&, const std::string&, const std::exception&) {}
    static void setUserID(const std::string&) {}
    static void setAge(int) {}
    static void setGender(const std::string&) {}
    static void setLatitude(double, double, float, float) {}
    static void setSessionReportsOnCloseEnabled(bool) {}
    static void setSessionReportsOnPauseEnabled(bool) {}
    static void setBackgroundSessionEnabled(bool) {}
    static void setEventLoggingEnabled(bool) {}
    static void setPushToken(const std::string&) {}
    // Logs "Flurry::debugPrintParameters: NULL" for null, else one line per entry in key order.
    static void debugPrintParameters(const engine::Dictionary* parameters);
};
