#pragma once
// Running the real `bugband` program from tests: arguments, environment changes, captured output,
// a time limit; and reading its screenshots.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hosttest {

struct RunOutput {
    // Exit status; -1 when the program did not exit normally (signal, time limit).
    int exitCode = -1;
    bool timedOut = false;
    // Standard output and standard error together.
    std::string output;
};

// Paths of the host with only the engine demo, and of the game's program (which may not be built).
std::string demoHostPath();
std::string gameHostPath();
// The game's host whose random source starts from a fixed seed (bugband-tour); "" when the game
// is not in the build.
std::string tourHostPath();

// Runs `program` with `args`; `env` entries override the environment (an empty value unsets the
// variable). Killed after `timeoutSeconds`.
// When `terminateWhen` is given it is polled while the program runs; once it returns true the
// program gets SIGTERM (once).
RunOutput runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {}, double timeoutSeconds = 60,
                     const std::function<bool()>& terminateWhen = nullptr);
// The demo host.
inline RunOutput runBugband(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                            double timeoutSeconds = 60) {
    return runProgram(demoHostPath(), args, env, timeoutSeconds);
}

// The environment changes for running a program that starts the embedded JVM (the game's program,
// or the demo host with a VM): the VM handles SIGSEGV itself and keeps its allocations to exit, so
// under the sanitizers the child leaves both to it. `debug` becomes VQHOST_DEBUG; empty unsets it,
// so that the caller's own setting never reaches a test's run.
std::map<std::string, std::string> gameEnv(const std::string& debug = "");

// The replay script host/tour/`name`.script of the source tree (VQ_SOURCE_DIR, which the test
// runner sets; else two folders up from the build folder).
std::string tourScript(const std::string& name);

// The whole file at `path` ("" when it does not open).
std::string readFile(const std::string& path);

// The value stored under `key` in settings file text `text` ("" when there is none): the data
// store keeps its numbers as text, the settings store as integers.
std::string storedValue(const std::string& text, const std::string& key);

// The first executable `name` on PATH, or "".
std::string findInPath(const std::string& name);

// A private Xvfb server (1600 x 900, 24 bits) on a free display number, stopped by the destructor.
class VirtualDisplay {
  public:
    // False when Xvfb is missing or does not come up.
    bool start();
    void stop();
    ~VirtualDisplay() { stop(); }
    // ":N" once started.
    const std::string& display() const { return _display; }

  private:
    int _pid = -1;
    std::string _display;
};

// A fresh temporary folder (removed by the destructor).
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }
    // Writes `text` to `name` inside the folder; returns the full path.
    std::string write(const std::string& name, const std::string& text) const;

  private:
    std::string _path;
};

struct Rgb {
    int r, g, b;
};

// A PNG read back: pixel lookups in design points of a 1366 x 768 frame (origin bottom left).
class Shot {
  public:
    // False when the file does not load.
    bool load(const std::string& path);
    int width() const { return _w; }
    int height() const { return _h; }
    // The pixel at frame pixel (x, y), origin bottom left.
    Rgb at(int x, int y) const;

  private:
    int _w = 0, _h = 0, _bpp = 0;
    std::vector<unsigned char> _data;
};

// Whether each channel of `a` is within `tolerance` of `b`.
bool near(const Rgb& a, const Rgb& b, int tolerance = 3);
std::string toString(const Rgb& c);

}  // namespace hosttest
