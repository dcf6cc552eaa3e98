/*
 * Forwards analytics calls to static methods of one Java bridge class. A forwarding function
 * passes the shared lookup, the Java method name, its JNI signature and the arguments to
 * callStatic or callStaticVoid, which find the method anew and convert the arguments. The
 * signature has to agree with the Java method and with the argument list in number, order and
 * type, because the variadic JNI call cannot check them. A void call that fails gives its caller
 * no sign of it.
 */
#include "FlurryJni.h"

#include <exception>

namespace vq {
namespace flurryjni {

namespace {
// Written with slashes, as FindClass expects; the lookup keeps just the pointer, which a literal
// allows.
const char* const kClass = "com/vodaduzodiza/flurry/FlurryBridge";
}  // namespace

const JniStaticMethodLookup& lookup() {
    // Built on first use and then shared. It holds names only, so building it needs no Java
    // environment.
    static const JniStaticMethodLookup helper(kClass, "FlurryJNI");
    return helper;
}

bool setAppVersion(const std::string& version) {
    // False stands both for a Java false and for a call that could not be made.
    return callStatic(lookup(), "setAppVersion", "(Ljava/lang/String;)Z", false, version);
}

std::string getFlurryAgentVersion() {
    return callStatic(lookup(), "getFlurryAgentVersion", "()Ljava/lang/String;", std::string());
}

void setShowErrorInLogEnabled(bool on) { callStaticVoid(lookup(), "setShowErrorInLogEnabled", "(Z)V", on); }

void setDebugLogEnabled(bool on) { callStaticVoid(lookup(), "setDebugLogEnabled", "(Z)V", on); }

void setLogLevel(int level) { callStaticVoid(lookup(), "setLogLevel", "(I)V", level); }

void startSession(const std::string& key) { callStaticVoid(lookup(), "startSession", "(Ljava/lang/String;)V", key); }

void logEvent(const std::string& event) { callStaticVoid(lookup(), "logEvent", "(Ljava/lang/String;)V", event); }

void logEvent(const std::string& event, bool timed) {
    callStaticVoid(lookup(), "logEvent", "(Ljava/lang/String;Z)V", event, timed);
}

void logEvent(const std::string& event, const JniStringMap& parameters) {
    // The map crosses as a new HashMap, but the signature names the Map interface, since JNI
    // matches the declared parameter type exactly.
    callStaticVoid(lookup(), "logEvent", "(Ljava/lang/String;Ljava/util/Map;)V", event, parameters);
}

void logEvent(const std::string& event, const JniStringMap& parameters, bool timed) {
    callStaticVoid(lookup(), "logEvent", "(Ljava/lang/String;Ljava/util/Map;Z)V", event, parameters, timed);
}

void endTimedEvent(const std::string& event) {
    callStaticVoid(lookup(), "endTimedEvent", "(Ljava/lang/String;)V", event);
}

void endTimedEvent(const std::string& event, const JniStringMap& parameters) {
    callStaticVoid(lookup(), "endTimedEvent", "(Ljava/lang/String;Ljava/util/Map;)V", event, parameters);
}

void setUserID(const std::string& id) { callStaticVoid(lookup(), "setUserID", "(Ljava/lang/String;)V", id); }

void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy) {
    // D and F describe the Java parameters; the two floats still travel as doubles through the
    // variadic call.
    callStaticVoid(lookup(), "setLatitude", "(DDFF)V", latitude, longitude, horizontalAccuracy, verticalAccuracy);
}

void logError(const std::string& name, const std::string& message, const std::string& detail) {
    callStaticVoid(lookup(), "logError", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", name, message,
                   detail);
}

void logError(const std::string& name, const std::string& message, const std::exception& error) {
    // Only the what() text crosses to Java; the exception's type is lost.
    logError(name, message, std::string(error.what()));
}

void setEventLoggingEnabled(bool on) { callStaticVoid(lookup(), "setEventLoggingEnabled", "(Z)V", on); }

void setSessionContinueSeconds(int seconds) {
    callStaticVoid(lookup(), "setSessionContinueSeconds", "(I)V", seconds);
}

void setSecureTransportEnabled(bool on) { callStaticVoid(lookup(), "setSecureTransportEnabled", "(Z)V", on); }

void setCrashReportingEnabled(bool on) { callStaticVoid(lookup(), "setCrashReportingEnabled", "(Z)V", on); }

void setAge(int age) { callStaticVoid(lookup(), "setAge", "(I)V", age); }

void setGender(const std::string& gender) {
    callStaticVoid(lookup(), "setGender", "(Ljava/lang/String;)V", gender);
}

void setSessionReportsOnCloseEnabled(bool) {}
void setSessionReportsOnPauseEnabled(bool) {}
void setBackgroundSessionEnabled(bool) {}
void setPushToken(const std::string&) {}

}  // namespace flurryjni
}  // namespace vq
