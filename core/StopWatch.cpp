/*
 * Splits a steady clock reading into seconds and microseconds on start, and subtracts it from a
 * fresh reading to get the elapsed milliseconds.
 */
#include "StopWatch.h"

#include <chrono>

namespace vq {

namespace {
void now(int64_t& seconds, int64_t& microseconds) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    seconds = us / 1000000;
    microseconds = us % 1000000;
}
}  // namespace

void StopWatch::start() { now(_startSeconds, _startMicroseconds); }

int64_t StopWatch::getTime() const {
    int64_t s, us;
    now(s, us);
    // Each reading is cut to whole milliseconds first, so 1.9 ms to 2.1 ms counts as 1.
    const int64_t ms = (s * 1000 + us / 1000) - (_startSeconds * 1000 + _startMicroseconds / 1000);
    return ms < 0 ? 0 : ms;
}

}  // namespace vq
