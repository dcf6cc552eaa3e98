package com.vodaduzodiza.audiorecord;

import vqhost.HostState;

/** Audio recording: the desktop records nothing and says so in its answers. */
public final class AudioRecordManager {
    private static final String C = "AudioRecordManager";

    private AudioRecordManager() {}

    public static boolean startRecordingWithFilename_(float seconds, String file) {
        HostState.record(C, "startRecordingWithFilename_", seconds, file);
        HostState.log("microphone: not available on the desktop");
        return false;
    }

    public static void stopRecording_() {
        HostState.record(C, "stopRecording_");
    }

    public static boolean startRecording_(float seconds) {
        HostState.record(C, "startRecording_", seconds);
        HostState.log("microphone: not available on the desktop");
        return false;
    }

    public static int playRecord_(int id) {
        HostState.record(C, "playRecord_", id);
        return -1;
    }

    public static void stopRecord_(int id) {
        HostState.record(C, "stopRecord_", id);
    }

    public static boolean deleteRecord_(int id) {
        HostState.record(C, "deleteRecord_", id);
        return false;
    }

    public static void setVolume_(float volume) {
        HostState.record(C, "setVolume_", volume);
    }

    public static float getVolume_() {
        HostState.record(C, "getVolume_");
        return 1.0f;
    }
}
