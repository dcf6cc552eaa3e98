package com.vodaduzodiza.enginekit;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.Map;

import com.vodaduzodiza.camera.CameraEventHandlerBridge;
import com.vodaduzodiza.util.VolumeChecker;
import vqhost.HostState;
import vqhost.Links;

/**
 * The app's helper class as the desktop plays it. Every call is recorded in the host's call log;
 * answers that a phone gives later are queued and reach the game with the next frame.
 */
public final class EnginekitHelperExt {
    private static final String C = "EnginekitHelperExt";
    private static volatile boolean progressWheel;
    private static volatile boolean splash;

    private EnginekitHelperExt() {}

    // ---- links and device ------------------------------------------------------------------

    public static boolean openUrl(String url) {
        HostState.record(C, "openUrl", url);
        return Links.open(url);
    }

    public static boolean canOpenUrl(String url) {
        HostState.record(C, "canOpenUrl", url);
        return Links.canOpen(url);
    }

    public static String getManufacturer() {
        HostState.record(C, "getManufacturer");
        return HostState.get("manufacturer");
    }

    public static String getVersionName() {
        HostState.record(C, "getVersionName");
        return HostState.get("versionName");
    }

    /** Answers through VolumeChecker.volumeCallback with the configured mute state. */
    public static void isMuteHWButton() {
        HostState.record(C, "isMuteHWButton");
        boolean muted = HostState.getBool("muted");
        HostState.post("VolumeChecker.volumeCallback", () -> VolumeChecker.volumeCallback(muted));
    }

    public static boolean isNetworkConnected() {
        HostState.record(C, "isNetworkConnected");
        return true;
    }

    public static int getAndroidVersion() {
        HostState.record(C, "getAndroidVersion");
        return HostState.getInt("androidVersion", 0);
    }

    public static boolean removeUserDefault() {
        HostState.record(C, "removeUserDefault");
        return false;
    }

    /** The screen diagonal in inches from the frame size and the DPI. */
    public static double getInches() {
        HostState.record(C, "getInches");
        double w = HostState.getInt("frameWidth", 1366);
        double h = HostState.getInt("frameHeight", 768);
        int dpi = HostState.getInt("dpi", 160);
        return dpi <= 0 ? 0.0 : Math.sqrt(w * w + h * h) / dpi;
    }

    public static void setAutotestingText(String text) {
        HostState.record(C, "setAutotestingText", text);
    }

    // ---- keyboard, dialogs, media ----------------------------------------------------------

    public static void setKeyboardType(int type) {
        HostState.record(C, "setKeyboardType", type);
    }

    public static void closeKeyboard() {
        HostState.record(C, "closeKeyboard");
    }

    /**
     * Copies the picture into the "gallery" folder of the writable folder; answers callSuccess
     * when it was copied, callUnSuccess otherwise.
     */
    public static void saveImageToLibrary(String file) {
        HostState.record(C, "saveImageToLibrary", file);
        boolean ok = false;
        try {
            Path source = file == null || file.isEmpty() ? null : Paths.get(file);
            if (source != null && Files.isRegularFile(source)) {
                Path gallery = HostState.writableFolder().resolve("gallery");
                Files.createDirectories(gallery);
                Files.copy(source, gallery.resolve(source.getFileName()), StandardCopyOption.REPLACE_EXISTING);
                ok = true;
            }
        } catch (IOException | RuntimeException e) {
            HostState.log("cannot save the picture: " + e.getMessage());
        }
        if (ok) HostState.post("EnginekitHandlerExt.callSuccess", EnginekitHandlerExt::callSuccess);
        else HostState.post("EnginekitHandlerExt.callUnSuccess", EnginekitHandlerExt::callUnSuccess);
    }

    public static void showDialog(String title, String message, String button) {
        HostState.record(C, "showDialog", title, message, button);
        HostState.log("dialog: " + title + ": " + message + " [" + button + "]");
    }

    public static void showDialog(String title, String message, String first, String second) {
        HostState.record(C, "showDialog", title, message, first, second);
        HostState.log("dialog: " + title + ": " + message + " [" + first + "] [" + second + "]");
    }

    public static void playVideo(String name) {
        HostState.record(C, "playVideo", name);
        HostState.post("EnginekitHandlerExt.videoFinished", EnginekitHandlerExt::videoFinished);
    }

    public static void presentLocalNotification(String a, String b, String c, String d, boolean flag, int i1,
                                                int i2, int i3, String e) {
        HostState.record(C, "presentLocalNotification", a, b, c, d, flag, i1, i2, i3, e);
    }

    public static void cancelLocalNotification(String a, String b) {
        HostState.record(C, "cancelLocalNotification", a, b);
    }

    // ---- files -----------------------------------------------------------------------------

    public static boolean copyAssets(String from, String to) {
        HostState.record(C, "copyAssets", from, to);
        return false;
    }

    public static void replaceFile(String from, String to) {
        HostState.record(C, "replaceFile", from, to);
    }

    public static boolean replaceInFile(String file, Map<String, String> replacements) {
        HostState.record(C, "replaceInFile", file, replacements);
        return false;
    }

    public static void shareFile(String a, String b, String c, String d) {
        HostState.record(C, "shareFile", a, b, c, d);
    }

    // ---- debug settings --------------------------------------------------------------------

    public static boolean getTestEnvEnabled() {
        HostState.record(C, "getTestEnvEnabled");
        return HostState.getBool("testEnv");
    }

    /** True when number is in the comma list "flags". */
    public static boolean getFlagByNumber(int number) {
        HostState.record(C, "getFlagByNumber", number);
        for (String f : HostState.get("flags").split(",")) {
            try {
                if (!f.trim().isEmpty() && Integer.parseInt(f.trim()) == number) return true;
            } catch (NumberFormatException e) {
                // an entry that is not a number matches nothing
            }
        }
        return false;
    }

    public static String getValueForKey(String a, String b, String c) {
        HostState.record(C, "getValueForKey", a, b, c);
        return "";
    }

    public static boolean isLanguageOn() {
        HostState.record(C, "isLanguageOn");
        return HostState.getBool("languageOn");
    }

    public static String initLanguageDisplay() {
        HostState.record(C, "initLanguageDisplay");
        return HostState.get("languageText");
    }

    public static void initVersionNumberDisplay() {
        HostState.record(C, "initVersionNumberDisplay");
    }

    public static void initMemoryDisplay() {
        HostState.record(C, "initMemoryDisplay");
    }

    public static void initFlagsDisplay() {
        HostState.record(C, "initFlagsDisplay");
    }

    // ---- busy indicator and splash ---------------------------------------------------------

    public static void showProgressWheel(boolean modal) {
        HostState.record(C, "showProgressWheel", modal);
        if (!progressWheel) HostState.log("busy");
        progressWheel = true;
    }

    public static void hideProgressWheel() {
        HostState.record(C, "hideProgressWheel");
        if (progressWheel) HostState.log("ready");
        progressWheel = false;
    }

    /** Whether the busy indicator is shown. */
    public static boolean isProgressWheelShown() {
        return progressWheel;
    }

    public static void showSplash(boolean animated, float r, float g, float b) {
        HostState.record(C, "showSplash", animated, r, g, b);
        splash = true;
    }

    public static void hideSplash(boolean animated, float seconds) {
        HostState.record(C, "hideSplash", animated, seconds);
        splash = false;
    }

    public static boolean isSplashShown() {
        return splash;
    }

    // ---- camera ----------------------------------------------------------------------------

    public static void showCameraView(String name, int mode) {
        HostState.record(C, "showCameraView", name, mode);
        HostState.log("camera: not available on the desktop");
        HostState.post("CameraEventHandlerBridge.callCancel", CameraEventHandlerBridge::callCancel);
    }

    public static void showLibraryView() {
        HostState.record(C, "showLibraryView");
        HostState.log("photo library: not available on the desktop");
        HostState.post("CameraEventHandlerBridge.callCancel", CameraEventHandlerBridge::callCancel);
    }

    // ---- web view --------------------------------------------------------------------------

    public static void displayWebview(int x, int y, int width, int height) {
        HostState.record(C, "displayWebview", x, y, width, height);
    }

    public static void updateUrl(String url) {
        HostState.record(C, "updateUrl", url);
    }

    public static void loadHtmlFromFile(String file, long handle) {
        HostState.record(C, "loadHtmlFromFile", file, handle);
    }

    public static void removeWebview() {
        HostState.record(C, "removeWebview");
    }

    public static void callJsOnWebview(String function, Map<String, String> args, long handle) {
        HostState.record(C, "callJsOnWebview", function, args, handle);
    }
}
