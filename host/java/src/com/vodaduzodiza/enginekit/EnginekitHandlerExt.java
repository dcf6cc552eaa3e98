package com.vodaduzodiza.enginekit;

/** Answers of the helper's asynchronous calls, implemented by the game. */
public final class EnginekitHandlerExt {
    private EnginekitHandlerExt() {}

    public static native void callSuccess();

    public static native void callUnSuccess();

    public static native void videoFinished();

    public static native void dialogClick(int index);

    public static native void dialogOkClick();

    public static native void changeRect(int height);

    public static native void callbackJS(String url, long handle);
}
