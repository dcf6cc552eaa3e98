#pragma once
// The engine's log: one line per call, "<P>/<tag>: <text>" on standard error.
// Thread-safe. Lines below the configured level (VQ_LOG_LEVEL, default 3) are dropped.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// Priorities as on the device log.
enum LogPriority : int {
    LOG_VERBOSE = 2,
    LOG_DEBUG = 3,
    LOG_INFO = 4,
    LOG_WARN = 5,
    LOG_ERROR = 6,
    LOG_FATAL = 7,
};

// Formats with printf rules and writes one line. A trailing line break in the text is dropped.
void logPrint(int priority, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Writes text as it stands.
void logWrite(int priority, const char* tag, const std::string& text);

// Lowest priority written; read from VQ_LOG_LEVEL at first use.
int logLevel();
void setLogLevel(int priority);

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

// Collects every line logged while it lives (whatever the level), for tests. Nestable; lines still
// reach standard error when they pass the level.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    // Number of captured lines whose text contains `needle` (and whose tag is `tag` when given).
    size_t count(const std::string& needle, const char* tag = nullptr) const;
    bool contains(const std::string& needle, const char* tag = nullptr) const { return count(needle, tag) > 0; }
    void clear();

private:
    friend void logWrite(int, const char*, const std::string&);
    mutable std::mutex _mutex;
    std::vector<LogLine> _lines;
};

}  // namespace engine
