/*
 * Keeps start times by name in one static map and takes each reading as the difference from the
 * device clock.
 */
#include "TimestampTimer.h"

#include "engine/Device.h"

namespace vq {

std::map<std::string, int> TimestampTimer::timers;

int TimestampTimer::getCurrentTimestamp() { return static_cast<int>(engine::Device::currentTime()); }

int TimestampTimer::getDiff(int start) { return getCurrentTimestamp() - start; }

void TimestampTimer::setTimer(const std::string& name) { timers.emplace(name, getCurrentTimestamp()); }

int TimestampTimer::getTimer(const std::string& name, bool remove) {
    auto it = timers.find(name);
    // A timer read within its first second can give 0 too, so 0 does not prove it is missing.
    if (it == timers.end()) return 0;
    const int seconds = getDiff(it->second);
    if (remove) timers.erase(it);
    return seconds;
}

}  // namespace vq
