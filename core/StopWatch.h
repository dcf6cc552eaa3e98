#pragma once
// A millisecond stopwatch on the monotonic clock (not the time of day, so clock changes do not
// make it jump or run backwards).

#include <cstdint>

namespace vq {

class StopWatch {
public:
    // Starts at construction; `start` restarts.
    StopWatch() { start(); }
    // Remembers the current monotonic time.
    void start();
    // Whole milliseconds since the last start (never negative, 64-bit).
    int64_t getTime() const;

private:
    int64_t _startSeconds = 0;
    int64_t _startMicroseconds = 0;
};

}  // namespace vq
