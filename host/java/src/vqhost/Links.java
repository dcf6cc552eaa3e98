package vqhost;

import java.io.File;
import java.io.IOException;
import java.util.Locale;

/**
 * Opening links on the desktop: only http, https and the companion app's scheme (when it is
 * installed), handed as one argument to the opener program (default xdg-open) without a shell.
 */
public final class Links {
    private Links() {}

    private static boolean startsWithIgnoreCase(String s, String prefix) {
        return s.regionMatches(true, 0, prefix, 0, prefix.length());
    }

    /** True when the url starts with one of the installed schemes (comma list). */
    public static boolean canOpen(String url) {
        if (url == null || url.isEmpty()) return false;
        for (String scheme : HostState.get("installedSchemes").split(",")) {
            String s = scheme.trim();
            if (!s.isEmpty() && startsWithIgnoreCase(url, s)) return true;
        }
        return false;
    }

    /** True when the desktop may hand this url to the opener. */
    public static boolean mayOpen(String url) {
        if (url == null || url.isEmpty()) return false;
        for (int i = 0; i < url.length(); ++i) {
            if (Character.isISOControl(url.charAt(i))) return false;
        }
        String lower = url.toLowerCase(Locale.ROOT);
        if (lower.startsWith("http://") || lower.startsWith("https://")) return true;
        String companion = HostState.get("companionScheme");
        return !companion.isEmpty() && startsWithIgnoreCase(url, companion) && canOpen(url);
    }

    /**
     * Opens the url. False when its scheme is refused or the opener cannot be started; with the
     * opener set to "" nothing is started. Otherwise the answer is openUrlResult.
     */
    public static boolean open(String url) {
        if (!mayOpen(url)) {
            HostState.log("refused to open a link of this scheme");
            return false;
        }
        String opener = HostState.get("opener");
        if (!opener.isEmpty()) {
            String program = findProgram(opener);
            if (program == null) {
                HostState.log("no " + opener + " to open links with");
                return false;
            }
            try {
                new ProcessBuilder(program, url)
                        .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                        .redirectOutput(ProcessBuilder.Redirect.DISCARD)
                        .redirectError(ProcessBuilder.Redirect.DISCARD)
                        .start();
            } catch (IOException | SecurityException e) {
                HostState.log("cannot start " + program + ": " + e.getMessage());
                return false;
            }
        }
        return HostState.getBool("openUrlResult");
    }

    /** An absolute program path as given, else the first executable of that name on PATH. */
    static String findProgram(String name) {
        if (name.contains("/")) return new File(name).canExecute() ? name : null;
        String path = System.getenv("PATH");
        if (path == null) return null;
        for (String dir : path.split(File.pathSeparator)) {
            if (dir.isEmpty()) continue;
            File f = new File(dir, name);
            if (f.isFile() && f.canExecute()) return f.getPath();
        }
        return null;
    }
}
