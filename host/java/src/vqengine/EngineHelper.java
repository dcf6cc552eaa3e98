package vqengine;

import android.content.res.AssetManager;
import vqhost.HostState;
import vqhost.Links;

/** The engine's own host calls. */
public final class EngineHelper {
    private EngineHelper() {}

    /** An asset manager for the asset root (configuration key "assets"). */
    public static AssetManager getAssetManager() {
        return new AssetManager(HostState.get("assets"));
    }

    public static boolean openURL(String url) {
        HostState.record("EngineHelper", "openURL", url);
        return Links.open(url);
    }

    public static void setKeepScreenOn(boolean on) {
        HostState.record("EngineHelper", "setKeepScreenOn", on);
    }
}
