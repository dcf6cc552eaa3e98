/*
 * Holds the debug switches of the process, writes its debug log and leaves a stack trace when a
 * registered signal arrives. Questions to the host go through one replaceable table of functions;
 * `init` copies the answers into the static switches, and the environment is cached in
 * `_environment`. `log` reads only that cached number, so it writes nothing while it is still 0.
 * The crash part stands apart: `registerErrorHandler` stores a path prefix and installs the
 * handler, which later reads it.
 */
#include "Debugger.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "DataStorage.h"
#include "engine/FileUtils.h"
#include "platform/NativeBridgeJni.h"

namespace vq {

// 0 means not asked yet: `getEnviroment` then queries the host, and `log` stays silent.
int Debugger::_environment = 0;
bool Debugger::flag1 = false;
bool Debugger::flag2 = false;
bool Debugger::flag3 = false;
bool Debugger::flag4 = false;
bool Debugger::flag5 = false;
bool Debugger::flag6 = false;
bool Debugger::flag7 = false;
bool Debugger::flag8 = false;
bool Debugger::flag9 = false;
bool Debugger::languageOnOff = false;
std::string Debugger::languageText;
bool Debugger::debugerInitialized = false;
std::ofstream Debugger::_ofstream;

namespace {

Debugger::Host bridgeHost() {
    Debugger::Host h;
    h.testEnvEnabled = [] { return getTestEnvEnabledJNI(); };
    h.flagByNumber = [](int n) { return getFlagByNumberJNI(n); };
    h.languageOn = [] { return isLanguageOnJNI(); };
    h.languageDisplay = [] { return initLanguageDisplayJNI(); };
    h.valueForKey = [](const std::string& a, const std::string& b, const std::string& c) {
        return getValueForKeyJNI(a, b, c);
    };
    h.startOverlays = [] {
        initVersionNumberDisplayJNI();
        initMemoryDisplayJNI();
        initFlagsDisplayJNI();
    };
    return h;
}

// `n` must be 1 to 9 and is not checked: switch 1 is slot 0, switch 9 is slot 8.
bool* flagSlot(int n) {
    static bool* const slots[9] = {&Debugger::flag1, &Debugger::flag2, &Debugger::flag3,
                                   &Debugger::flag4, &Debugger::flag5, &Debugger::flag6,
                                   &Debugger::flag7, &Debugger::flag8, &Debugger::flag9};
    return slots[n - 1];
}

// "%Y-%m-%d %H:%M:%S.<ms>" of now, local time.
std::string timeStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf) + "." + std::to_string(ms);
}

}  // namespace

Debugger::Host& Debugger::host() {
    static Host h = bridgeHost();
    return h;
}

// A cached environment survives this; `getEnviroment(true)` makes the restored host answer again.
void Debugger::resetHost() { host() = bridgeHost(); }

int Debugger::getEnviroment(bool refresh) {
    if (refresh || _environment == 0) {
        const Host& h = host();
        // A missing function counts as "no" and gives 3. It is tested first because calling an
        // empty std::function throws.
        _environment = (h.testEnvEnabled && h.testEnvEnabled()) ? 2 : 3;
    }
    return _environment;
}

void Debugger::init() {
    const int env = getEnviroment(false);
    // In other environments the host is not asked and the switches keep the values they had.
    if (env == 1 || env == 2) {
        const Host& h = host();
        for (int n = 1; n <= 9; ++n) *flagSlot(n) = h.flagByNumber && h.flagByNumber(n);
        languageOnOff = h.languageOn && h.languageOn();
        languageText = h.languageDisplay ? h.languageDisplay() : std::string();
        if (h.startOverlays) h.startOverlays();
    }
    debugerInitialized = true;
}

std::string Debugger::getValueForKey(const std::string& text1, const std::string& text2, const std::string& text3) {
    const Host& h = host();
    return h.valueForKey ? h.valueForKey(text1, text2, text3) : std::string();
}

void Debugger::log(const char* format, ...) {
    const int env = _environment;
    if (env != 1 && env != 2) return;
    char message[16384];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);  // at most 16,383 characters and the zero
    va_end(args);
    const std::string line = timeStamp() + " :: " + message + "\n";
    if (env == 1) {
        std::fputs(line.c_str(), stdout);
        return;
    }
    // The file stays open between calls, so its name carries the time of the first line written to
    // it.
    if (!_ofstream.is_open()) {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char name[64];
        std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S", &tm);
        const std::string path = engine::FileUtils::getInstance()->getWritablePath() + "/log_" + name + ".txt";
        _ofstream.open(path, std::ios::out | std::ios::trunc);
        // This line is lost when the file cannot be opened; the next call tries again under a name
        // from its own time.
        if (!_ofstream.is_open()) return;
    }
    _ofstream << line;
    _ofstream.flush();
}

// ---- crash handler --------------------------------------------------------------------------

namespace {

// Taken when the handler is installed: asking the data store from a signal handler could wait
// for a lock the interrupted code holds.
char gCrashPrefix[4096];

// `write` may take only part of the text, so the loop goes on from the first byte not yet written.
// An error or a zero result drops the rest, so a failing write cannot keep the handler looping.
void put(int fd, const char* s) {
    size_t n = std::strlen(s);
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

// Fills the buffer from its end, since the lowest digit comes out first: 26 in base 16 gives "a",
// then "1", and prints "1a". The loop body runs once even for 0, which prints "0". `base` must not
// exceed 16, the number of digits in the table.
void putNumber(int fd, unsigned long v, int base) {
    char buf[32];
    int i = sizeof buf - 1;
    buf[i] = '\0';
    do {
        buf[--i] = "0123456789abcdef"[v % base];
        v /= base;
    } while (v && i > 0);
    put(fd, buf + i);
}

}  // namespace

void errorHandler_signalHandler(int signal, siginfo_t*, void*) {
    char path[4200];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // `tm` counts years from 1900 and months from 0. The prefix is joined without a separator, so
    // it must already end with one.
    std::snprintf(path, sizeof path, "%s%d-%d-%d-%d-%d-%d", gCrashPrefix, tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        // The walk starts in this handler and passes through the signal frame into the code
        // that was interrupted.
        void* frames[15];
        const int count = ::backtrace(frames, 15);
        put(fd, "stack trace:\n");
        for (int i = 0; i < count; ++i) {
            // Clearing the lowest bit turns 0x1235 into 0x1234; on 32-bit ARM that bit marks Thumb
            // code and is not part of the address. A frame of 0 or 1 becomes 0 and ends the list.
            const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]) & ~static_cast<uintptr_t>(1);
            if (address < 2) break;
            put(fd, "#");
            putNumber(fd, static_cast<unsigned long>(i), 10);
            put(fd, ": 0x");
            putNumber(fd, static_cast<unsigned long>(address), 16);
            put(fd, "  ");
            Dl_info info{};
            if (::dladdr(reinterpret_cast<void*>(address), &info) && info.dli_sname) {
                int status = -1;
                char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                // A name that does not demangle is written as it stands. The demangled text comes
                // from malloc, hence the `free`, which does nothing for null.
                put(fd, status == 0 && demangled ? demangled : info.dli_sname);
                std::free(demangled);
            }
            put(fd, "\n");
        }
        ::close(fd);
    }
    ::_exit(signal);
}

void registerErrorHandler() {
    // Must come before the `sigaction` calls, or an early signal would find an empty prefix.
    std::snprintf(gCrashPrefix, sizeof gCrashPrefix, "%s", DataStorage::getWritablePath().c_str());
    // Load the unwinder now: its first use allocates, which must not happen in the handler.
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction action {};
    action.sa_sigaction = errorHandler_signalHandler;
    // SA_SIGINFO selects the three-argument handler form. SA_RESETHAND restores the default action
    // on entry, so a fault inside the handler does not start it again for the same signal.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGSYS, SIGINT, SIGTERM, SIGXCPU, SIGXFSZ, SIGILL})
        ::sigaction(s, &action, nullptr);
}

}  // namespace vq
