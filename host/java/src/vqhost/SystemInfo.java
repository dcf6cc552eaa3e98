package vqhost;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/** What the desktop reports about itself where a phone would name its maker and app version. */
final class SystemInfo {
    private SystemInfo() {}

    /** The machine's vendor from the firmware tables, else "Desktop". */
    static String manufacturer() {
        Path vendor = Paths.get("/sys/class/dmi/id/sys_vendor");
        try {
            if (Files.isReadable(vendor)) {
                String v = new String(Files.readAllBytes(vendor), StandardCharsets.UTF_8).trim();
                if (!v.isEmpty()) return v;
            }
        } catch (IOException | SecurityException e) {
            // fall through to the default
        }
        return "Desktop";
    }

    /** The build's version from the jar manifest, else "1.0". */
    static String versionName() {
        Package p = SystemInfo.class.getPackage();
        String v = p == null ? null : p.getImplementationVersion();
        return v == null || v.isEmpty() ? "1.0" : v;
    }
}
