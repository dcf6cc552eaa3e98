package vqhost;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Properties;
import java.util.TreeMap;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ConcurrentLinkedQueue;

import com.vodaduzodiza.enginekit.EnginekitHandlerExt;

/**
 * The desktop host's shared state: its configuration, the log of host calls and the queue of
 * answers that reach the game on its main thread.
 *
 * <p>A configuration value is, in this order: one set with {@link #set}, the system property
 * {@code vqhost.<key>}, for the debug keys (testEnv, flags, languageOn, languageText) the
 * environment variable {@code VQHOST_DEBUG} ("key=value;key=value") and then the file
 * {@code vqhost-debug.properties} in the writable folder, and last the built-in default.
 *
 * <p>Answers are never delivered inside the call that asked: {@link #post} queues them and the
 * native frame step runs them with {@link #pump}. Thread-safe.
 */
public final class HostState {
    /** Name of the debug settings file inside the writable folder. */
    public static final String DEBUG_FILE = "vqhost-debug.properties";
    /** Environment variable with debug settings. */
    public static final String DEBUG_ENV = "VQHOST_DEBUG";

    private static final Map<String, String> overrides = new ConcurrentHashMap<>();
    private static final ConcurrentLinkedQueue<Answer> answers = new ConcurrentLinkedQueue<>();
    private static final StringBuilder calls = new StringBuilder();
    private static final Map<String, String> defaults = new TreeMap<>();

    static {
        defaults.put("testEnv", "false");
        defaults.put("flags", "");
        defaults.put("languageOn", "false");
        defaults.put("languageText", "");
        defaults.put("installedSchemes", "http://,https://,mailto:");
        defaults.put("companionScheme", "vodaduzodiza://");
        defaults.put("openUrlResult", "true");
        defaults.put("opener", "xdg-open");
        defaults.put("muted", "false");
        defaults.put("androidVersion", "0");
        defaults.put("frameWidth", "1366");
        defaults.put("frameHeight", "768");
        defaults.put("dpi", "160");
        defaults.put("assets", "assets");
    }

    private HostState() {}

    private static final class Answer {
        final String what;
        final Runnable run;

        Answer(String what, Runnable run) {
            this.what = what;
            this.run = run;
        }
    }

    private static boolean isDebugKey(String key) {
        return key.equals("testEnv") || key.equals("flags") || key.equals("languageOn")
                || key.equals("languageText");
    }

    /** Sets a configuration value for the rest of the run; null removes the override. */
    public static void set(String key, String value) {
        if (key == null) return;
        if (value == null) overrides.remove(key);
        else overrides.put(key, value);
    }

    /** The configuration value of key, or "" when it has none. */
    public static String get(String key) {
        if (key == null) return "";
        String v = overrides.get(key);
        if (v != null) return v;
        v = System.getProperty("vqhost." + key);
        if (v != null) return v;
        if (isDebugKey(key)) {
            v = debugFromEnvironment(key);
            if (v != null) return v;
            v = debugFromFile(key);
            if (v != null) return v;
        }
        if (key.equals("writable")) return defaultWritableFolder();
        if (key.equals("manufacturer")) return SystemInfo.manufacturer();
        if (key.equals("versionName")) return SystemInfo.versionName();
        v = defaults.get(key);
        return v == null ? "" : v;
    }

    public static boolean getBool(String key) {
        String v = get(key).trim();
        return v.equalsIgnoreCase("true") || v.equals("1") || v.equalsIgnoreCase("yes") || v.equalsIgnoreCase("on");
    }

    public static int getInt(String key, int def) {
        try {
            return Integer.parseInt(get(key).trim());
        } catch (NumberFormatException e) {
            return def;
        }
    }

    private static String debugFromEnvironment(String key) {
        String env = System.getenv(DEBUG_ENV);
        if (env == null) return null;
        for (String part : env.split(";")) {
            int eq = part.indexOf('=');
            if (eq > 0 && part.substring(0, eq).trim().equals(key)) return part.substring(eq + 1).trim();
        }
        return null;
    }

    private static String debugFromFile(String key) {
        Path file = writableFolder().resolve(DEBUG_FILE);
        if (!Files.isRegularFile(file)) return null;
        Properties p = new Properties();
        try (var in = Files.newBufferedReader(file, StandardCharsets.UTF_8)) {
            p.load(in);
        } catch (IOException | IllegalArgumentException e) {
            log("cannot read " + file + ": " + e.getMessage());
            return null;
        }
        String v = p.getProperty(key);
        return v == null ? null : v.trim();
    }

    private static String defaultWritableFolder() {
        String base = System.getenv("XDG_DATA_HOME");
        if (base == null || base.isEmpty()) base = System.getProperty("user.home") + "/.local/share";
        return base + "/bugband/";
    }

    /** The writable folder as a path. */
    public static Path writableFolder() {
        return Paths.get(get("writable"));
    }

    // ---- call log --------------------------------------------------------------------------

    /** Records one host call as "Class.method(arg, ...)". Maps print sorted by key. */
    public static void record(String cls, String method, Object... args) {
        StringBuilder line = new StringBuilder();
        line.append(cls).append('.').append(method).append('(');
        for (int i = 0; i < args.length; ++i) {
            if (i > 0) line.append(", ");
            line.append(format(args[i]));
        }
        line.append(')');
        String text = line.toString();
        synchronized (calls) {
            calls.append(text).append('\n');
        }
        String file = get("callLog");
        if (!file.isEmpty()) Writer.append(Paths.get(file), text + "\n");
    }

    static String format(Object o) {
        if (o instanceof Map) {
            Map<String, String> sorted = new TreeMap<>();
            for (Map.Entry<?, ?> e : ((Map<?, ?>) o).entrySet())
                sorted.put(String.valueOf(e.getKey()), String.valueOf(e.getValue()));
            return sorted.toString();
        }
        if (o instanceof byte[]) return "byte[" + ((byte[]) o).length + "]";
        return String.valueOf(o);
    }

    /** Returns the call log, one line per call each ending in '\n', and empties it. */
    public static String takeCalls() {
        synchronized (calls) {
            String s = calls.toString();
            calls.setLength(0);
            return s;
        }
    }

    // ---- answers ---------------------------------------------------------------------------

    /** Queues an answer for the next {@link #pump}; what names it in log lines. */
    public static void post(String what, Runnable run) {
        answers.add(new Answer(what, run));
    }

    /** Number of answers waiting. */
    public static int pending() {
        return answers.size();
    }

    /**
     * Runs the answers queued before this call, in order, on the calling thread (the game's main
     * thread). An answer that throws (a native method the program does not export) is logged and
     * dropped.
     */
    public static void pump() {
        List<Answer> batch = new ArrayList<>();
        for (int n = answers.size(); n > 0; --n) {
            Answer a = answers.poll();
            if (a == null) break;
            batch.add(a);
        }
        for (Answer a : batch) {
            try {
                a.run.run();
            } catch (Throwable t) {
                log("answer " + a.what + " failed: " + t);
            }
        }
    }

    public static void setMuted(boolean muted) {
        set("muted", muted ? "true" : "false");
    }

    public static void clickDialog(int index) {
        post("EnginekitHandlerExt.dialogClick", () -> EnginekitHandlerExt.dialogClick(index));
    }

    public static void clickOk() {
        post("EnginekitHandlerExt.dialogOkClick", EnginekitHandlerExt::dialogOkClick);
    }

    public static void sendKeyboardHeight(int height) {
        post("EnginekitHandlerExt.changeRect", () -> EnginekitHandlerExt.changeRect(height));
    }

    public static void sendJS(String url, long handle) {
        post("EnginekitHandlerExt.callbackJS", () -> EnginekitHandlerExt.callbackJS(url, handle));
    }

    /** Appends one line (a '\n' is added) to file on the background writer. */
    public static void appendLine(Path file, String line) {
        Writer.append(file, line + "\n");
    }

    /** Waits until every file write queued so far (analytics, call log) is on disk. */
    public static void flush() {
        Writer.flush();
    }

    /** One line on standard error under the host's tag. */
    public static void log(String text) {
        System.err.println("D/vqhost: " + text);
    }
}
