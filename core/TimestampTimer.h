#pragma once
// Named wall-clock timers in whole seconds. Main thread only.

#include <map>
#include <string>

namespace vq {

class TimestampTimer {
public:
    // Wall-clock time in whole seconds since 1970.
    static int getCurrentTimestamp();
    // getCurrentTimestamp() - start.
    static int getDiff(int start);
    // Starts a timer of that name at the current time unless one exists (which keeps its start).
    static void setTimer(const std::string& name);
    // Seconds since the named timer started; 0 when there is none. With `remove` the timer is
    // deleted after reading.
    static int getTimer(const std::string& name, bool remove);

    // Timer name -> start (seconds since 1970).
    static std::map<std::string, int> timers;
};

}  // namespace vq
