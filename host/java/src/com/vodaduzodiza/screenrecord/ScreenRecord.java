package com.vodaduzodiza.screenrecord;

import vqhost.HostState;

/** Screen recording: calls are only recorded on the desktop. */
public final class ScreenRecord {
    private static final String C = "ScreenRecord";

    private ScreenRecord() {}

    public static void init(int width, int height) {
        HostState.record(C, "init", width, height);
    }

    public static void start(String file) {
        HostState.record(C, "start", file);
    }

    public static void setPresentationTime(long nanos) {
        HostState.record(C, "setPresentationTime", nanos);
    }

    public static void beforeFrame() {
        HostState.record(C, "beforeFrame");
    }

    public static void afterFrame() {
        HostState.record(C, "afterFrame");
    }

    public static void stop() {
        HostState.record(C, "stop");
    }

    public static void pause() {
        HostState.record(C, "pause");
    }

    public static void resume() {
        HostState.record(C, "resume");
    }
}
