// The host tests' program runner: runs beside each other (as the playthrough's two plays) keep
// their descriptors to themselves.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support_run.h"

using hosttest::RunOutput;

namespace {

// The descriptors a program started now sees open, one a line (its own folder listing among them).
RunOutput openDescriptors() {
    return hosttest::runProgram("/bin/ls", {"-1", "/proc/self/fd"}, {}, 120);
}

// A program started while another run waits on its long-lived program inherits none of that run's
// pipe: a write end kept in a second program would hold the first run's output open after its
// program has exited, and that run's read would never end.
TEST(RunProgram, AProgramStartedBesideAnotherRunInheritsNoneOfItsDescriptors) {
    if (access("/bin/ls", X_OK) != 0 || access("/bin/sleep", X_OK) != 0) GTEST_SKIP() << "no /bin/ls or /bin/sleep";
    const RunOutput alone = openDescriptors();
    ASSERT_EQ(alone.exitCode, 0) << alone.output;

    std::atomic<bool> waiting{false}, done{false};
    auto beside = std::async(std::launch::async, [&] {
        // Polled only once the program has started and the run reads its pipe.
        return hosttest::runProgram("/bin/sleep", {"600"}, {}, 600, [&] {
            waiting = true;
            return done.load();
        });
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!waiting && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const RunOutput during = openDescriptors();
    done = true;
    const RunOutput other = beside.get();
    ASSERT_TRUE(waiting) << "the long-lived run did not start";
    EXPECT_FALSE(other.timedOut) << "the long-lived run ends on its SIGTERM";
    ASSERT_EQ(during.exitCode, 0) << during.output;
    EXPECT_EQ(during.output, alone.output);
}

}  // namespace
