#pragma once
// The host program: folders, the embedded Java VM, the application-creation hook, the GL view (an
// SDL window or the headless EGL view), launch, the frame loop with input, lifecycle, script
// replay and screenshots, and an orderly shut-down.
//
// Host order: creation hook; GL context attributes; view made and installed; launch; then
// background/foreground pairs. Without a display (or when no window opens and none was asked for
// explicitly) the host runs headless and says so on standard output.

#include <string>
#include <vector>

#include "HostOptions.h"

namespace engine {
class GLView;
}

namespace host {

class HostInput;

// Exit codes of `run`.
constexpr int kExitOk = 0;
// Set-up or launch failed, or a screenshot could not be written.
constexpr int kExitFailure = 1;
// Bad command line or script.
constexpr int kExitUsage = 2;

struct RunResult {
    int exitCode = kExitOk;
    bool headless = false;
    // Frame steps the loop went through (counting those while the frame loop was stopped).
    long frames = 0;
    // Absolute paths of the screenshots written, in order.
    std::vector<std::string> screenshots;
    int screenshotsFailed = 0;
    // Absolute folder the screenshots went to.
    std::string outDir;
};

// A program built on the host can take part in every frame: `beforeStep` runs after the script's
// events of the frame and before its step, and may deliver input as the host does; `afterStep`
// runs after the frame is drawn and its screenshots are written (headless, the view still holds
// the frame); returning false ends the run after that frame. Both run on the main thread.
class FrameHook {
  public:
    virtual ~FrameHook() = default;
    virtual void beforeStep(long frame, HostInput& input) = 0;
    virtual bool afterStep(long frame, engine::GLView* view) = 0;
};

class Host {
  public:
    // `executableDir` is the folder of the program (for the default asset root).
    Host(const Options& options, const std::string& executableDir);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Takes part in every frame from the first (not owned; null: none). Before `run`.
    void setFrameHook(FrameHook* hook);
    // Runs the whole program once; returns the exit code (also in `result()`).
    int run();
    const RunResult& result() const { return _result; }

  private:
    struct Impl;
    Impl* _impl;
    RunResult _result;
};

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY non-empty).
bool hasDisplayEnvironment();

// Screenshot file name of frame `frame`: "frame-NNNNN.png" (at least five digits).
std::string frameShotName(long frame);

// The program's entry: parses the command line and runs the host.
int hostMain(int argc, char** argv);
// The same for a program with its own frame hook (not owned; null: none); `args` without the
// program name.
int hostMain(const std::vector<std::string>& args, FrameHook* hook);

}  // namespace host

// Destroys the application made by `vq_app_create`, at exit before the Java VM goes. The host's
// default destroys only the demo application it made itself; a game whose application lives in a
// holder of its own defines this hook to empty that holder (or leaves it, and the holder goes at
// process exit).
extern "C" void vq_app_destroy();
