package android.content.res;

/** The desktop stand-in of the app's asset manager: it names the folder holding the packaged assets. */
public final class AssetManager {
    private final String rootPath;

    public AssetManager(String rootPath) {
        this.rootPath = rootPath == null ? "" : rootPath;
    }

    /** The asset root folder on disk. */
    public String getRootPath() {
        return rootPath;
    }
}
