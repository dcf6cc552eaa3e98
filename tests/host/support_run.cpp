/*
 * Starts child programs and collects their output through a pipe, brings up a virtual X display in
 * a similar way, and gives tests temporary folders, screenshot pixels and text lookups. Both
 * process starters fork, exec in the child, and let the parent read the pipe until it ends or a
 * deadline passes. The map from gameEnv is shaped for runProgram, which lays it over the inherited
 * environment. A failed start comes back as false or exit code -1, so callers have to check the
 * result.
 */
#include "support_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/Image.h"

extern char** environ;

namespace hosttest {

std::string demoHostPath() {
    return VQ_BUGBAND_DEMO_PATH;
}

std::string gameHostPath() {
    return VQ_BUGBAND_PATH;
}

std::string tourHostPath() {
#if defined(VQ_BUGBAND_TOUR_PATH)
    return VQ_BUGBAND_TOUR_PATH;
#else
    return "";
#endif
}

RunOutput runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env, double timeoutSeconds,
                     const std::function<bool()>& terminateWhen) {
    RunOutput out;
    // Close-on-exec: a program another thread starts meanwhile must not keep this pipe open (a
    // write end held elsewhere means the read below never sees the end of the output).
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return out;

    // Environment: ours with the overrides applied.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        // Splits at the first '=' only, so a value that itself contains '=' stays whole.
        const char* eq = std::strchr(*e, '=');
        if (eq) vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& kv : env) {
        if (kv.second.empty())
            vars.erase(kv.first);
        else
            vars[kv.first] = kv.second;
    }
    // The strings are all stored before any pointer is taken, because growing the vector could
    // move them and leave envp dangling. Building this before fork also keeps allocation out of
    // the child, where another thread's heap lock could be held forever.
    std::vector<std::string> envText;
    for (const auto& kv : vars) envText.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp;
    for (std::string& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argText) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return out;
    }
    if (pid == 0) {
        // The copies made by dup2 do not inherit close-on-exec, so descriptors 1 and 2 stay open
        // across execve.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the parent's exit handlers and buffered
        // output, which the forked copy would otherwise run and flush a second time; the caller
        // sees exit code 127.
        _exit(127);
    }
    // While the parent held its own write end, read could never report end of output.
    close(fds[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    char buf[4096];
    bool terminated = false;
    for (;;) {
        if (terminateWhen && !terminated && terminateWhen()) {
            kill(pid, SIGTERM);
            terminated = true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than one millisecond left already counts as expired.
        if (left.count() <= 0) {
            out.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // Waits at most 100 ms at a time so that terminateWhen and the deadline are checked even
        // for a silent program: 5000 ms left waits 100, 40 ms left waits 40.
        int r = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (r < 0) break;
        if (r == 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        // Zero means that every write end is closed, which normally happens when the program
        // exits.
        if (n <= 0) break;
        out.output.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // After a timeout the code stays -1 even if the program managed to exit just before the kill.
    // A program that catches SIGTERM and exits normally still reports its own status.
    if (!out.timedOut && WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
    return out;
}

std::string findInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With "/a:/b" (size 5) start goes 0, 3, 6, and 6 ends the loop after the last entry was
    // tried.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

bool VirtualDisplay::start() {
    std::string xvfb = findInPath("Xvfb");
    if (xvfb.empty()) return false;
    // Xvfb picks a free display number itself and writes it to the pipe once it accepts clients.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    _pid = fork();
    if (_pid == 0) {
        close(fds[0]);
        fcntl(fds[1], F_SETFD, 0);  // the one end Xvfb keeps
        int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        // Descriptor numbers survive exec, so the number itself can be passed as an argument.
        std::string fd = std::to_string(fds[1]);
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x900x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (_pid < 0) {
        close(fds[0]);
        return false;
    }
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        // If Xvfb exits early its write end closes, read returns 0 and the loop ends without
        // waiting out the ten seconds.
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        // Ends and reaps the child, so a failed start leaves no process behind.
        stop();
        return false;
    }
    _display = ":" + number;
    return true;
}

void VirtualDisplay::stop() {
    // The guard matters: kill with -1 would signal every process this user may signal. Resetting
    // _pid below makes a second call, such as the destructor's, do nothing.
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
    _pid = -1;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vq-host-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer. If it fails, _path stays empty and the destructor removes nothing.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) _path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    if (!_path.empty()) std::filesystem::remove_all(_path, ec);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
    std::string p = file(name);
    // The temporary stream is closed at the end of this statement, so the text is flushed before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

bool Shot::load(const std::string& path) {
    auto* image = new engine::Image();
    bool ok = image->initWithImageFile(path);
    if (ok) {
        _w = image->getWidth();
        _h = image->getHeight();
        _bpp = image->hasAlpha() ? 4 : 3;
        // Copies the pixels, since the image is released below.
        _data.assign(image->getData(), image->getData() + image->getDataLen());
    }
    image->release();
    // Guarantees that every pixel inside the width and height has its bytes in _data, which at()
    // relies on when indexing.
    return ok && _data.size() >= static_cast<size_t>(_w) * _h * _bpp;
}

Rgb Shot::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= _w || y >= _h) return Rgb{-1, -1, -1};
    // Image rows run top to bottom.
    const unsigned char* p = &_data[(static_cast<size_t>(_h - 1 - y) * _w + x) * _bpp];
    return Rgb{p[0], p[1], p[2]};
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string toString(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

std::map<std::string, std::string> gameEnv(const std::string& debug) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Inherited options come first, and the sanitizer lets a later setting win. The colon is added
    // only after a non-empty value: "a=1" becomes "a=1:handle_segv=0:...".
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
    return {{"ASAN_OPTIONS", options}, {"VQHOST_DEBUG", debug}};
}

std::string tourScript(const std::string& name) {
    const char* source = std::getenv("VQ_SOURCE_DIR");
    return std::string(source ? source : "../..") + "/host/tour/" + name + ".script";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string storedValue(const std::string& text, const std::string& key) {
    const size_t at = text.find("<key>" + key + "</key>");
    if (at == std::string::npos) return "";
    // 11 is the length of "<key>" plus "</key>", so the search starts just past the key element.
    // For "<key>a</key><integer>5</integer>" it starts at 12, finds the '>' of the integer tag at
    // 20, and returns "5". A missing tag carries npos through to the check below.
    const size_t open = text.find('>', text.find('<', at + key.size() + 11));
    const size_t close = text.find("</", open);
    if (open == std::string::npos || close == std::string::npos) return "";
    return text.substr(open + 1, close - open - 1);
}

}  // namespace hosttest
