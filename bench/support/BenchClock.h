#pragma once
// The benchmarks' CPU clock.

#include <ctime>

namespace bench {

// The process's CPU time so far, every thread (the software rasteriser's too), in milliseconds.
inline double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

}  // namespace bench
