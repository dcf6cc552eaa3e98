#pragma once
// The benchmarks' rendering set-up: a test driver drawing for real (headless GL ES 2 on EGL) at
// 1366 x 768, design size the same.

#include <cstdio>
#include <memory>

#include "engine/Geometry.h"
#include "testing/TestDriver.h"

namespace bench {

// Exit status of a benchmark that could not make a GL ES 2 context.
constexpr int kNoGLExit = 2;

// The driver; null, after "<program>: no GL ES 2 context" on stderr, when no context can be made.
inline std::unique_ptr<engine::testing::TestDriver> makeGLDriver(const char* program) {
    engine::testing::TestDriver::Options options;
    options.gl = true;
    options.frameSize = engine::Size(1366, 768);
    options.designSize = engine::Size(1366, 768);
    auto driver = std::make_unique<engine::testing::TestDriver>(options);
    if (!driver->hasGL()) {
        std::fprintf(stderr, "%s: no GL ES 2 context\n", program);
        return nullptr;
    }
    return driver;
}

}  // namespace bench
