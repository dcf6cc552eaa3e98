#pragma once
// The debug settings of a test build: the environment (test or production), nine numbered
// switches and a language switch with its text, asked of the host at start-up; the debug log
// file of the test environment; and the crash-file writer.

#include <csignal>
#include <fstream>
#include <functional>
#include <string>

namespace vq {

class Debugger {
public:
    // The host's answers. Each defaults to the host bridge's call; tests replace them.
    struct Host {
        std::function<bool()> testEnvEnabled;
        std::function<bool(int)> flagByNumber;
        std::function<bool()> languageOn;
        std::function<std::string()> languageDisplay;
        std::function<std::string(const std::string&, const std::string&, const std::string&)> valueForKey;
        // Start the host's version, memory and switch overlays.
        std::function<void()> startOverlays;
    };
    // The answers in use (never empty members after `resetHost`).
    static Host& host();
    // Back to the host bridge's calls.
    static void resetHost();

    // Once at start-up: in the test environment reads the nine switches, the language switch and
    // its text from the host and starts its debug overlays; in production every switch stays off.
    // Marks the debugger initialised in every environment.
    static void init();
    static bool isInitialized() { return debugerInitialized; }
    // 2 test, 3 production (1, a local build, is never reported here). Asks the host when
    // `refresh` or not asked yet; a failed query looks like production.
    static int getEnviroment(bool refresh = false);
    // The host's debug value query (empty text on failure).
    static std::string getValueForKey(const std::string& text1, const std::string& text2, const std::string& text3);
    // A time-stamped line "%Y-%m-%d %H:%M:%S.<ms> :: <message>": to standard output in a local
    // build, to the log file "<writable path>/log_<%Y-%m-%d_%H-%M-%S>.txt" (opened on the first
    // line, flushed after each) in the test environment, nowhere in production. The message is
    // cut to 16,383 characters. No lock: main thread only.
    static void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

    static int _environment;
    static bool flag1, flag2, flag3, flag4, flag5, flag6, flag7, flag8, flag9;
    static bool languageOnOff;
    static std::string languageText;
    static bool debugerInitialized;
    static std::ofstream _ofstream;
};

// Installs the crash handler for SIGABRT, SIGSEGV, SIGBUS, SIGSYS, SIGINT, SIGTERM, SIGXCPU,
// SIGXFSZ and SIGILL. On a signal it writes "stack trace:" and up to 15 frames ("#<i>: <address>
// <symbol>") to "<writable path><Y>-<M>-<D>-<h>-<m>-<s>" and ends the process with the signal
// number as exit status. The writable path is taken when the handler is installed.
void registerErrorHandler();
// The handler itself (installed with extended signal information).
void errorHandler_signalHandler(int signal, siginfo_t* info, void* context);

}  // namespace vq
