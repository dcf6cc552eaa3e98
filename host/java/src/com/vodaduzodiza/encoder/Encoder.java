package com.vodaduzodiza.encoder;

import vqhost.HostState;

/** Video encoder: calls are only recorded on the desktop. */
public final class Encoder {
    private static final String C = "Encoder";

    public Encoder(int width, int height) {
        HostState.record(C, "<init>", width, height);
    }

    public void startRecording(String file) {
        HostState.record(C, "startRecording", file);
    }

    public void writeFrame(long time, byte[] frame) {
        HostState.record(C, "writeFrame", time, frame);
    }

    public int getColorFormat() {
        HostState.record(C, "getColorFormat");
        return 0;
    }

    public void stopRecording() {
        HostState.record(C, "stopRecording");
    }
}
