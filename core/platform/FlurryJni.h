#pragma once
// Wrappers of the second analytics service's host bridge ("com/vodaduzodiza/flurry/FlurryBridge",
// tag "FlurryJNI"). Nothing in the game calls them; each fails softly like the other wrappers.

#include <string>

#include "JniCall.h"

namespace vq {
namespace flurryjni {

const JniStaticMethodLookup& lookup();

bool setAppVersion(const std::string& version);  // false on failure
std::string getFlurryAgentVersion();             // ""
void setShowErrorInLogEnabled(bool on);
void setDebugLogEnabled(bool on);
void setLogLevel(int level);
void startSession(const std::string& key);
void logEvent(const std::string& event);
void logEvent(const std::string& event, bool timed);
// Only the string values of the map are passed.
void logEvent(const std::string& event, const JniStringMap& parameters);
void logEvent(const std::string& event, const JniStringMap& parameters, bool timed);
void endTimedEvent(const std::string& event);
void endTimedEvent(const std::string& event, const JniStringMap& parameters);
void setUserID(const std::string& id);
void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);
void logError(const std::string& name, const std::string& message, const std::string& detail);
// The error record's text is passed as the third text.
void logError(const std::string& name, const std::string& message, const std::exception& error);
void setEventLoggingEnabled(bool on);
void setSessionContinueSeconds(int seconds);
void setSecureTransportEnabled(bool on);
void setCrashReportingEnabled(bool on);
void setAge(int age);
void setGender(const std::string& gender);
// Without effect: they call nothing.
void setSessionReportsOnCloseEnabled(bool on);
void setSessionReportsOnPauseEnabled(bool on);
void setBackgroundSessionEnabled(bool on);
void setPushToken(const std::string& token);

}  // namespace flurryjni
}  // namespace vq
