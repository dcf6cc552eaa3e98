package com.vodaduzodiza.flurry;

import java.util.Map;

import vqhost.HostState;

/** The second analytics service: calls are only recorded on the desktop. */
public final class FlurryBridge {
    private static final String C = "FlurryBridge";

    private FlurryBridge() {}

    public static boolean setAppVersion(String version) {
        HostState.record(C, "setAppVersion", version);
        return true;
    }

    public static String getFlurryAgentVersion() {
        HostState.record(C, "getFlurryAgentVersion");
        return "";
    }

    public static void setShowErrorInLogEnabled(boolean on) {
        HostState.record(C, "setShowErrorInLogEnabled", on);
    }

    public static void setDebugLogEnabled(boolean on) {
        HostState.record(C, "setDebugLogEnabled", on);
    }

    public static void setLogLevel(int level) {
        HostState.record(C, "setLogLevel", level);
    }

    public static void startSession(String key) {
        HostState.record(C, "startSession", key);
    }

    public static void logEvent(String event) {
        HostState.record(C, "logEvent", event);
    }

    public static void logEvent(String event, boolean timed) {
        HostState.record(C, "logEvent", event, timed);
    }

    public static void logEvent(String event, Map<String, String> parameters) {
        HostState.record(C, "logEvent", event, parameters);
    }

    public static void logEvent(String event, Map<String, String> parameters, boolean timed) {
        HostState.record(C, "logEvent", event, parameters, timed);
    }

    public static void endTimedEvent(String event) {
        HostState.record(C, "endTimedEvent", event);
    }

    public static void endTimedEvent(String event, Map<String, String> parameters) {
        HostState.record(C, "endTimedEvent", event, parameters);
    }

    public static void setUserID(String id) {
        HostState.record(C, "setUserID", id);
    }

    public static void setLatitude(double latitude, double longitude, float horizontal, float vertical) {
        HostState.record(C, "setLatitude", latitude, longitude, horizontal, vertical);
    }

    public static void logError(String name, String message, String detail) {
        HostState.record(C, "logError", name, message, detail);
    }

    public static void setEventLoggingEnabled(boolean on) {
        HostState.record(C, "setEventLoggingEnabled", on);
    }

    public static void setSessionContinueSeconds(int seconds) {
        HostState.record(C, "setSessionContinueSeconds", seconds);
    }

    public static void setSecureTransportEnabled(boolean on) {
        HostState.record(C, "setSecureTransportEnabled", on);
    }

    public static void setCrashReportingEnabled(boolean on) {
        HostState.record(C, "setCrashReportingEnabled", on);
    }

    public static void setAge(int age) {
        HostState.record(C, "setAge", age);
    }

    public static void setGender(String gender) {
        HostState.record(C, "setGender", gender);
    }
}
