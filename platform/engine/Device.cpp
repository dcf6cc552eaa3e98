/*
 * Keeps the host's device settings in atomics, so that threads can read and replace them without a
 * lock.
 */
#include "engine/Device.h"

#include <atomic>
#include <chrono>

namespace engine {
namespace {
std::atomic<int> g_dpi{160};
std::atomic<bool> g_keepScreenOn{false};
std::atomic<void (*)(bool)> g_keepScreenOnHandler{nullptr};
std::atomic<double (*)()> g_clock{nullptr};
}  // namespace

int Device::getDPI() {
    return g_dpi.load();
}
void Device::setDPI(int dpi) {
    g_dpi.store(dpi > 0 ? dpi : 160);
}

void Device::setKeepScreenOn(bool on) {
    // Stored before the handler runs, so a handler that asks for the flag sees the new value.
    g_keepScreenOn.store(on);
    if (auto* handler = g_keepScreenOnHandler.load()) handler(on);
}

bool Device::isKeepScreenOn() {
    return g_keepScreenOn.load();
}

void Device::setKeepScreenOnHandler(void (*handler)(bool)) {
    g_keepScreenOnHandler.store(handler);
}

double Device::currentTime() {
    // The pointer is loaded once, so clearing it on another thread cannot make it null between
    // test and call.
    if (auto* clock = g_clock.load()) return clock();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Device::setClock(double (*clock)()) {
    g_clock.store(clock);
}

}  // namespace engine
