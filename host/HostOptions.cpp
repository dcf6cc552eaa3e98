/*
 * Turns the command line into an `Options` value and supplies the defaults that depend on the
 * environment or on whether the run is headless. `parseOptions` walks the arguments once, splits
 * off each value, checks it with the small validators and stores it; the first bad argument ends
 * the parse with a message. The defaults for sound and frame count are resolved later, through
 * `audioSinkFor` and `framesFor`, because the kind of view may not be settled while parsing.
 */
#include "HostOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace host {
namespace {

// Whole-string decimal integer in [lo, hi].
bool parseLong(const std::string& text, long lo, long hi, long& value) {
    // strtol skips leading white space by itself, so " 5" has to be refused here for the
    // whole-string rule to hold.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // errno catches numbers too large for a long, which strtol clamps instead of refusing; the end
    // pointer catches trailing text such as "12px". `value` is written only on success, so callers
    // keep their old number after a failure.
    if (errno != 0 || !end || *end != '\0' || v < lo || v > hi) return false;
    value = v;
    return true;
}

// Accepts 1 to 16 characters, the first a letter: "en" and "es_MX" pass, "_en" and "1a" do not.
// The casts to unsigned char matter, since the character tests are undefined for negative values.
bool isLanguageCode(const std::string& code) {
    if (code.empty() || code.size() > 16 || !std::isalpha(static_cast<unsigned char>(code[0]))) return false;
    return std::all_of(code.begin(), code.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// Property keys become part of a JVM option name: a plain identifier-like word.
bool isPropertyKey(const std::string& key) {
    // '=' is not in the accepted set, so a key cannot blur the border between key and value once
    // the two are joined.
    if (key.empty() || key.size() > 64) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
    });
}

}  // namespace

// An explicit choice wins for either kind of view; an empty `audio` means none was given.
std::string Options::audioSinkFor(bool headless) const {
    if (!audio.empty()) return audio;
    return headless ? "null" : "device";
}

// A negative `frames` means the option was not given, while 0 is a real request for no frames. The
// result -1 stands for no limit, so a windowed run goes on until closed.
long Options::framesFor(bool headless) const {
    if (frames >= 0) return frames;
    return headless ? kDefaultHeadlessFrames : -1;
}

// Splits at the first x: "1366x768" gives 1366 and 768, while "1x2x3" fails because "2x3" is not a
// whole number. Both halves are checked before either output is written, so a failure leaves the
// caller's size unchanged.
bool parseFrameSize(const std::string& text, int& width, int& height) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    long w = 0, h = 0;
    if (!parseLong(text.substr(0, x), 1, 16384, w) || !parseLong(text.substr(x + 1), 1, 16384, h)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool isValidAudioSink(const std::string& text) {
    if (text == "null" || text == "device") return true;
    // The length test demands at least one character of path, so a bare "wav:" is refused.
    return text.size() > 4 && text.compare(0, 4, "wav:") == 0;
}

// Only absolute folders count: a relative or empty XDG_DATA_HOME falls back to HOME, and without a
// usable HOME the result is empty, which the caller must handle. Otherwise the path ends in a
// slash, so "/data//" becomes "/data/bugband/".
std::string defaultWritableDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return "";
        base = std::string(home) + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/bugband/";
}

// The defaults quoted here are plain text, so a change to `audioSinkFor`, `framesFor` or
// `defaultWritableDir` must be repeated here by hand.
std::string usageText() {
    return "usage: bugband [options]\n"
           "  --assets DIR            asset root (default: <executable dir>/assets)\n"
           "  --writable DIR          writable folder (default: $XDG_DATA_HOME/bugband/)\n"
           "  --frame WxH             frame size in pixels (default: 1366x768)\n"
           "  --dpi N                 device DPI (default: 160)\n"
           "  --lang CODE             device language code (default: en)\n"
           "  --headless, --window    view kind (default: a window when a display exists)\n"
           "  --audio SINK            null, wav:PATH or device (default: device; null headless)\n"
           "  --frames N              frames to run, then quit (default: until closed; 600 headless)\n"
           "  --out DIR               screenshot folder (default: ./out)\n"
           "  --screenshot-every K    write DIR/frame-NNNNN.png after every K-th frame\n"
           "  --screenshot-at F       write DIR/frame-NNNNN.png after frame F (repeatable)\n"
           "  --script FILE           replay touches, keys and lifecycle events at given frames\n"
           "  --clock SECONDS         headless: the device's clock starts at SECONDS since 1970\n"
           "                          and advances with the frames (default: the system clock)\n"
           "  --no-jvm                do not start the embedded Java VM\n"
           "  --host-prop KEY=VALUE   host-class answer (repeatable)\n"
           "  --setting KEY=VALUE     store a setting before the game starts (repeatable)\n"
           "  --help                  this text\n";
}

// On failure `error` is set and `out` keeps whatever earlier arguments stored. A repeated
// single-valued option overwrites the earlier one, and help does not stop the parse, so a later
// mistake is still reported.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        if (name.compare(0, 2, "--") == 0) {
            // Splits at the first '=' only, so "--setting=volume=3" leaves "volume=3" as the
            // value, to be split again below.
            size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
                inlineValue = true;
            }
        }
        // Flags take no value.
        if (name == "--headless" || name == "--window" || name == "--no-jvm" || name == "--help" || name == "-h") {
            if (inlineValue) {
                error = name + " takes no value";
                return false;
            }
            if (name == "--headless")
                out.view = ViewKind::HEADLESS;
            else if (name == "--window")
                out.view = ViewKind::WINDOW;
            else if (name == "--no-jvm")
                out.jvm = false;
            else
                out.help = true;
            continue;
        }
        static const char* const kValued[] = {"--assets", "--writable", "--frame", "--dpi", "--lang",
                                              "--audio", "--frames", "--out", "--screenshot-every",
                                              "--screenshot-at", "--script", "--clock", "--host-prop",
                                              "--setting"};
        // Checking the name before fetching a value makes a misspelt last option report as unknown
        // rather than as lacking a value. It also lets the final else below stand for --host-prop
        // alone, so a new valued option needs both an entry in this table and its own branch.
        if (std::find_if(std::begin(kValued), std::end(kValued), [&](const char* n) { return name == n; }) ==
            std::end(kValued)) {
            error = "unknown option \"" + args[i] + "\"";
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "--dpi -5" reaches the range
            // check instead of being read as an option. Advancing `i` keeps the loop from parsing
            // it again.
            value = args[++i];
        }
        const std::string bad = "bad value \"" + value + "\" for " + name;
        long n = 0;
        if (name == "--assets" || name == "--writable" || name == "--out" || name == "--script") {
            if (value.empty()) {
                error = name + " needs a non-empty folder or file";
                return false;
            }
            if (name == "--assets")
                out.assetsDir = value;
            else if (name == "--writable")
                out.writableDir = value;
            else if (name == "--out")
                out.outDir = value;
            else
                out.scriptFile = value;
        } else if (name == "--frame") {
            if (!parseFrameSize(value, out.frameWidth, out.frameHeight)) {
                error = bad + " (expected WxH, each 1..16384)";
                return false;
            }
        } else if (name == "--dpi") {
            if (!parseLong(value, 1, 10000, n)) {
                error = bad + " (expected 1..10000)";
                return false;
            }
            out.dpi = static_cast<int>(n);
        } else if (name == "--lang") {
            if (!isLanguageCode(value)) {
                error = bad + " (expected a code such as en or es_MX)";
                return false;
            }
            out.language = value;
        } else if (name == "--audio") {
            if (!isValidAudioSink(value)) {
                error = bad + " (expected null, device or wav:PATH)";
                return false;
            }
            out.audio = value;
        } else if (name == "--frames") {
            if (!parseLong(value, 0, LONG_MAX, n)) {
                error = bad + " (expected a count of frames)";
                return false;
            }
            out.frames = n;
        } else if (name == "--screenshot-every") {
            if (!parseLong(value, 1, LONG_MAX, n)) {
                error = bad + " (expected a positive count of frames)";
                return false;
            }
            out.screenshotEvery = n;
        } else if (name == "--screenshot-at") {
            if (!parseLong(value, 1, LONG_MAX, n)) {
                error = bad + " (expected a frame number from 1)";
                return false;
            }
            // Keeps the list sorted and free of duplicates as it grows: frames 5, 2, 5 end up as
            // 2, 5.
            auto at = std::lower_bound(out.screenshotAt.begin(), out.screenshotAt.end(), n);
            if (at == out.screenshotAt.end() || *at != n) out.screenshotAt.insert(at, n);
        } else if (name == "--setting") {
            const size_t eq = value.find('=');
            const std::string key = eq == std::string::npos ? std::string() : value.substr(0, eq);
            // A missing '=' leaves the key empty and is refused here, before `eq + 1` is used. The
            // scan covers key and text alike; bytes from 0x80 up pass, so UTF-8 text is accepted.
            // The part after '=' may be empty.
            if (key.empty() || std::any_of(value.begin(), value.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                })) {
                error = bad + " (expected KEY=VALUE without control characters)";
                return false;
            }
            out.settings.emplace_back(key, value.substr(eq + 1));
        } else if (name == "--clock") {
            // Up to the year 9999.
            if (!parseLong(value, 0, 253402300799L, n)) {
                error = bad + " (expected seconds since 1970)";
                return false;
            }
            out.clockStart = n;
        } else {  // --host-prop
            size_t eq = value.find('=');
            if (eq == std::string::npos || !isPropertyKey(value.substr(0, eq))) {
                error = bad + " (expected KEY=VALUE, KEY of letters, digits, '_', '.', '-')";
                return false;
            }
            // Just the key is checked; the rest is stored as given, further '=' signs included.
            // Repeated keys are appended in command-line order, not merged.
            out.hostProperties.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        }
    }
    return true;
}

}  // namespace host
