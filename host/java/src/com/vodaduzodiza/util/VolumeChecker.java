package com.vodaduzodiza.util;

/** Reports the hardware mute state to the game (implemented by the game). */
public final class VolumeChecker {
    private VolumeChecker() {}

    public static native void volumeCallback(boolean muted);
}
