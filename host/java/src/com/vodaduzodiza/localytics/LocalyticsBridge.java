package com.vodaduzodiza.localytics;

import java.nio.file.Path;
import java.util.Map;
import java.util.TreeMap;

import vqhost.HostState;
import vqhost.Json;

/**
 * Analytics as the desktop plays it: every screen, event and dimension change is appended as one
 * JSON line to "analytics.jsonl" in the writable folder (configuration key "analyticsLog" names
 * another file). Events carry their attributes and the custom dimensions set at that moment;
 * objects print their keys sorted, so logs compare. The file is written on a background thread:
 * the calls return at once.
 */
public final class LocalyticsBridge {
    private static final String C = "LocalyticsBridge";
    /** File name of the analytics log inside the writable folder. */
    public static final String LOG_FILE = "analytics.jsonl";
    private static final Map<Integer, String> dimensions = new TreeMap<>();

    private LocalyticsBridge() {}

    static Path logFile() {
        String configured = HostState.get("analyticsLog");
        return configured.isEmpty() ? HostState.writableFolder().resolve(LOG_FILE) : Path.of(configured);
    }

    private static void append(String json) {
        HostState.appendLine(logFile(), json);
    }

    private static String dimensionsJson() {
        synchronized (dimensions) {
            return Json.object(dimensions);
        }
    }

    private static void event(String name, Map<?, ?> attributes) {
        append("{\"type\":\"event\",\"name\":" + Json.quote(name) + ",\"attributes\":" + Json.object(attributes)
                + ",\"dimensions\":" + dimensionsJson() + "}");
    }

    private static Map<String, String> one(String key, String value) {
        Map<String, String> m = new TreeMap<>();
        m.put(key == null ? "" : key, value == null ? "" : value);
        return m;
    }

    public static void screenFlow(String screen) {
        HostState.record(C, "screenFlow", screen);
        append("{\"type\":\"screen\",\"name\":" + Json.quote(screen) + ",\"dimensions\":" + dimensionsJson() + "}");
    }

    public static void tagEvent(String event) {
        HostState.record(C, "tagEvent", event);
        event(event, null);
    }

    public static void tagEvent(String event, Map<String, String> attributes) {
        HostState.record(C, "tagEvent", event, attributes);
        event(event, attributes);
    }

    public static void tagEvent(String event, String key, int value) {
        HostState.record(C, "tagEvent", event, key, value);
        event(event, one(key, Integer.toString(value)));
    }

    public static void tagEvent(String event, String key) {
        HostState.record(C, "tagEvent", event, key);
        event(event, one(key, ""));
    }

    public static void tagEvent(String event, String key, String value) {
        HostState.record(C, "tagEvent", event, key, value);
        event(event, one(key, value));
    }

    public static void setDimension(String value, int index) {
        HostState.record(C, "setDimension", value, index);
        synchronized (dimensions) {
            dimensions.put(index, value == null ? "" : value);
        }
        append("{\"type\":\"dimension\",\"index\":" + index + ",\"value\":" + Json.quote(value) + "}");
    }

    public static void rmDimension(int index) {
        HostState.record(C, "rmDimension", index);
        synchronized (dimensions) {
            dimensions.remove(index);
        }
        append("{\"type\":\"dimension\",\"index\":" + index + ",\"value\":null}");
    }

    public static void runTimeEvent() {
        HostState.record(C, "runTimeEvent");
        append("{\"type\":\"timer\",\"name\":\"start\"}");
    }

    public static void endTimeEvent() {
        HostState.record(C, "endTimeEvent");
        append("{\"type\":\"timer\",\"name\":\"end\"}");
    }
}
