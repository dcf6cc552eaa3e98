#pragma once
// The host's configuration: the command line of `bugband`, parsed and checked before anything
// starts.
//
//   --assets DIR            asset root (default <executable dir>/assets); also the working folder
//   --writable DIR          writable folder (default $XDG_DATA_HOME/bugband/, created 0700)
//   --frame WxH             frame size in pixels (1366x768)
//   --dpi N                 device DPI (160)
//   --lang CODE             device language code ("en")
//   --headless / --window   view kind (default: a window when a display exists)
//   --audio SINK            "null", "wav:PATH" or "device" (device in a window, null headless)
//   --frames N              frames to run, then quit (window: until closed; headless: 600)
//   --out DIR               where screenshots go (./out)
//   --screenshot-every K    DIR/frame-NNNNN.png after every K-th frame
//   --screenshot-at F       DIR/frame-NNNNN.png after frame F (repeatable)
//   --script FILE           replay input and lifecycle events at given frames (HostScript.h)
//   --clock SECONDS         headless: the device's clock starts at SECONDS since 1970 and
//                           advances with the frames (default: the system clock)
//   --no-jvm                do not start the embedded Java VM
//   --host-prop k=v         host-class answer, passed to the VM as -Dvqhost.k=v (repeatable)
//   --setting k=v           a text stored under k in the game's settings before it starts
//                           (repeatable; it stays stored, as if the game had set it)
//
// Each option also takes the form --name=value.

#include <string>
#include <utility>
#include <vector>

namespace host {

enum class ViewKind {
    // A window when a display exists, else headless.
    AUTO,
    WINDOW,
    HEADLESS,
};

struct Options {
    // Empty: `<executable dir>/assets`.
    std::string assetsDir;
    // Empty: `defaultWritableDir()`.
    std::string writableDir;
    int frameWidth = 1366;
    int frameHeight = 768;
    int dpi = 160;
    std::string language = "en";
    ViewKind view = ViewKind::AUTO;
    // Empty: "device" in a window, "null" headless (`audioSinkFor`).
    std::string audio;
    // Negative: the default of the view kind (`framesFor`).
    long frames = -1;
    std::string outDir = "./out";
    // 0: none.
    long screenshotEvery = 0;
    // Frames after which a screenshot is written, ascending, without duplicates.
    std::vector<long> screenshotAt;
    std::string scriptFile;
    // Negative: the system clock. Headless only: where the device's clock starts (seconds since
    // 1970), advanced by each frame's fixed step, so two runs see the same times.
    long long clockStart = -1;
    bool jvm = true;
    // In command-line order; a repeated key keeps its last value when applied.
    std::vector<std::pair<std::string, std::string>> hostProperties;
    // Settings stored before launch, in command-line order (a repeated key: the last value).
    std::vector<std::pair<std::string, std::string>> settings;
    // --help was given.
    bool help = false;

    // The sink for the view kind actually used.
    std::string audioSinkFor(bool headless) const;
    // Frames to run for the view kind actually used; -1 means until the window is closed.
    long framesFor(bool headless) const;
};

// Frames a headless run takes when --frames is not given.
constexpr long kDefaultHeadlessFrames = 600;

// Parses `args` (without the program name) into `out`. False with a one-line `error` (naming the
// option and the bad value) on an unknown option, a missing or malformed value; `out` is then
// partly filled and must not be used.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

// The usage text printed by --help.
std::string usageText();

// "$XDG_DATA_HOME/bugband/", or "$HOME/.local/share/bugband/" when XDG_DATA_HOME is unset or not
// absolute; "" when neither gives an absolute folder.
std::string defaultWritableDir();

// Parses "WxH" with both sides 1..16384. False on anything else.
bool parseFrameSize(const std::string& text, int& width, int& height);

// Whether `text` is a sink the sound library accepts ("null", "device", "wav:" + a non-empty path).
bool isValidAudioSink(const std::string& text);

}  // namespace host
