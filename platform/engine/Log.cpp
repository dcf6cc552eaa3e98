/*
 * Formats messages and delivers each line to the live captures and then, if its priority reaches
 * the level, to standard error. One global mutex covers the capture list and the output, so
 * captures and stream see lines in the same order. Each capture has a second mutex for its own
 * lines, taken after the global one when both are needed.
 */
#include "engine/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace engine {
namespace {

std::mutex& sinkMutex() {
    // A function-local static is built on first use, so logging already works during the static
    // initialisation of other files.
    static std::mutex m;
    return m;
}

std::vector<LogCapture*>& captures() {
    static std::vector<LogCapture*> list;
    return list;
}

std::atomic<int>& levelSlot() {
    static std::atomic<int> level{[] {
        const char* env = std::getenv("VQ_LOG_LEVEL");
        // An unset or empty variable selects LOG_DEBUG. Text that is not a number reads as 0,
        // which lets every priority above pass.
        return env && *env ? std::atoi(env) : static_cast<int>(LOG_DEBUG);
    }()};
    return level;
}

char priorityLetter(int priority) {
    switch (priority) {
        case LOG_VERBOSE: return 'V';
        case LOG_DEBUG: return 'D';
        case LOG_INFO: return 'I';
        case LOG_WARN: return 'W';
        case LOG_ERROR: return 'E';
        case LOG_FATAL: return 'F';
        default: return '?';
    }
}

}  // namespace

int logLevel() { return levelSlot().load(); }
void setLogLevel(int priority) { levelSlot().store(priority); }

void logWrite(int priority, const char* tag, const std::string& text) {
    std::string body = text;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    const char* t = tag ? tag : "";
    std::lock_guard<std::mutex> lock(sinkMutex());
    // Captures are served before the level test, which is why they also receive lines that
    // standard error does not.
    for (LogCapture* c : captures()) {
        std::lock_guard<std::mutex> l(c->_mutex);
        c->_lines.push_back({priority, t, body});
    }
    if (priority >= logLevel()) {
        std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(priority), t, body.c_str());
    }
}

void logPrint(int priority, const char* tag, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The copy is made before the first pass uses up args, and it is read only when the text does
    // not fit in the small buffer.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n < 0) {
        // When formatting fails, the raw format string is logged so that the message is not lost.
        text = format;
    } else if (static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else {
        // 511 characters still fit beside the terminator; from 512 on, the text is formatted again
        // at its full size.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, copy);
        text.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    logWrite(priority, tag, text);
}

LogCapture::LogCapture() {
    std::lock_guard<std::mutex> lock(sinkMutex());
    captures().push_back(this);
}

LogCapture::~LogCapture() {
    // logWrite holds this mutex while it uses a capture, so once the lock is gained and the entry
    // removed, no thread can still write to this object.
    std::lock_guard<std::mutex> lock(sinkMutex());
    auto& list = captures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> l(_mutex);
    return _lines;
}

size_t LogCapture::count(const std::string& needle, const char* tag) const {
    std::lock_guard<std::mutex> l(_mutex);
    return static_cast<size_t>(std::count_if(_lines.begin(), _lines.end(), [&](const LogLine& line) {
        return line.text.find(needle) != std::string::npos && (!tag || line.tag == tag);
    }));
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> l(_mutex);
    _lines.clear();
}

}  // namespace engine
