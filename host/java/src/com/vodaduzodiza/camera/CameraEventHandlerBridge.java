package com.vodaduzodiza.camera;

/** Camera and photo-library results, implemented by the game. */
public final class CameraEventHandlerBridge {
    private CameraEventHandlerBridge() {}

    public static native void callSuccess(byte[] pixels, int width, int height);

    public static native void callCancel();
}
