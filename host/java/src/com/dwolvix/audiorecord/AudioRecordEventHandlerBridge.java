package com.dwolvix.audiorecord;

/** Audio recording results, implemented by the game. */
public final class AudioRecordEventHandlerBridge {
    private AudioRecordEventHandlerBridge() {}

    public static native void callRecordingEnd(int id);
}
