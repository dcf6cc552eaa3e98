#pragma once
// Internal: process-wide settings of the test hooks and the host configuration.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fmod/Common.h"

namespace soundlib {
namespace detail {

struct TestState {
    mutable std::mutex mutex;
    bool manualClock = false;
    int openDelayUpdates = 1;
    std::vector<std::string> failPatterns;
    std::vector<std::pair<std::string, double>> lengthOverrides;
    std::vector<std::string> calls;
    std::string assetRoot;
    std::string sink = "null";
    unsigned debugFlags = DEBUG_ERRORS | DEBUG_WARNINGS;
    int debugMode = DEBUG_MODE_LOG;
    DebugCallback debugCallback = nullptr;
};

TestState& testState();

}  // namespace detail
}  // namespace soundlib
