// Host configuration and test hooks.

#include <algorithm>
#include <cmath>

#include "fmod/Core.h"
#include "fmod/Output.h"
#include "fmod/Testing.h"
#include "fmod/TestingState.h"

namespace soundlib {

using detail::Core;
using detail::testState;

void setAssetRoot(const std::string& folder) {
    std::lock_guard<std::mutex> lock(testState().mutex);
    testState().assetRoot = folder;
}

std::string getAssetRoot() {
    std::lock_guard<std::mutex> lock(testState().mutex);
    return testState().assetRoot;
}

bool setSink(const std::string& choice) {
    // "wav:" with no path after it has size 4 and is refused.
    const bool known = choice == "null" || choice == "device" || (choice.rfind("wav:", 0) == 0 && choice.size() > 4);
    if (!known) {
        detail::logLine(DEBUG_ERRORS, "unknown sink \"%s\"", choice.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(testState().mutex);
    testState().sink = choice;
    return true;
}

std::string getSink() {
    std::lock_guard<std::mutex> lock(testState().mutex);
    return testState().sink;
}

// Locks the settings mutex through getAssetRoot, so it must not be called with that mutex held. An
// empty result means a refused name, or the asset scheme with nothing after it.
std::string resolveSoundPath(const std::string& name) {
    static const std::string kAssetScheme = "file:///android_asset/";
    // Refuse any ".." component: a name never climbs out of its folder.
    size_t start = 0;
    // Compares whole components: "a/../b" is refused, while "a..b" passes. The check comes before
    // the scheme test, so plain file paths are covered too.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return "";
        start = end + 1;
    }
    if (name.rfind(kAssetScheme, 0) != 0) return name;
    const std::string rest = name.substr(kAssetScheme.size());
    if (rest.empty()) return "";
    std::string root = getAssetRoot();
    // An empty root leaves a relative path. Otherwise exactly one slash is ensured at the join:
    // roots "data" and "data/" both turn "a.ogg" into "data/a.ogg".
    if (root.empty()) return rest;
    if (root.back() != '/') root += '/';
    return root + rest;
}

namespace testing {

// Changes the stored setting alone; advance looks at the live core's own manual flag.
void useManualClock(bool manual) {
    std::lock_guard<std::mutex> lock(testState().mutex);
    testState().manualClock = manual;
}

bool isManualClock() {
    std::lock_guard<std::mutex> lock(testState().mutex);
    return testState().manualClock;
}

void advanceFrames(int64_t frames) {
    Core* core = Core::current();
    if (!core || !core->manual || !core->initialized || frames <= 0) return;
    core->advanceFrames(frames);
}

void advance(double ms) {
    Core* core = Core::current();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // times.
    if (!core || !core->manual || !core->initialized || !(ms > 0)) return;
    // Whole frames now; the fraction carries over so that steps of 1/60 s stay exact on average.
    const double exact = ms * core->rate / 1000.0 + core->fracFrames;
    // The small margin keeps a product such as 799.9999999999 from losing a frame. At 44100 Hz,
    // 16.5 ms is 727.65 frames: 727 are mixed and 0.65 carries over, so the next such step reaches
    // 728.3 and mixes 728.
    const double whole = std::floor(exact + 1e-9);
    core->fracFrames = exact - whole;
    core->advanceFrames(int64_t(whole));
}

int mixerRate() {
    Core* core = Core::current();
    return core ? core->rate : 0;
}

int64_t mixedFrames() {
    Core* core = Core::current();
    if (!core) return 0;
    // The sinks mix under this same mutex, so the clock is not read in the middle of a block.
    std::lock_guard<std::mutex> lock(core->mutex);
    return core->clock;
}

void setOpenDelayUpdates(int updates) {
    std::lock_guard<std::mutex> lock(testState().mutex);
    // Zero and negative counts become 1.
    testState().openDelayUpdates = std::max(1, updates);
}

void failOpen(const std::string& pattern) {
    std::lock_guard<std::mutex> lock(testState().mutex);
    // Patterns add up until reset clears them; a new one does not replace the last.
    testState().failPatterns.push_back(pattern);
}

void setLengthOverride(const std::string& name, double ms) {
    std::lock_guard<std::mutex> lock(testState().mutex);
    // A negative length becomes 0. Entries are appended, so naming the same sound twice leaves
    // both in the list.
    testState().lengthOverrides.emplace_back(name, std::max(0.0, ms));
}

std::vector<ChannelInfo> channels() {
    std::vector<ChannelInfo> out;
    Core* core = Core::current();
    if (!core) return out;
    // Held to the end, so that every entry describes the same moment between two blocks.
    std::lock_guard<std::mutex> lock(core->mutex);
    std::vector<int> order;
    for (size_t i = 0; i < core->chans.size(); ++i) {
        if (core->chans[i].used) order.push_back(int(i));
    }
    // Slot indices need not follow creation order, so the serial decides.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return core->chans[a].serial < core->chans[b].serial; });
    for (int slot : order) {
        const auto& c = core->chans[slot];
        ChannelInfo info;
        info.handle = core->channelHandle(slot);
        info.soundName = c.soundName;
        info.mode = c.mode;
        info.volume = c.volume;
        info.pitch = c.pitch;
        info.pan = c.pan;
        info.paused = c.paused;
        // Position over rate, in milliseconds: a pos of 22050 at a rate of 44100 gives 500.
        info.positionMs = c.pos * 1000.0 / c.rate;
        info.userData = c.userData;
        info.audible = c.audible;
        // The chain holds indices into the core's effects; type and both parameters are copied, so
        // the result stays valid after an effect is released.
        for (int d : c.dsps) {
            const auto& st = *core->dsps[d].state;
            info.dsps.push_back({st.type(), {st.parameter(0), st.parameter(1)}});
        }
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<std::string> callLog() {
    std::lock_guard<std::mutex> lock(testState().mutex);
    return testState().calls;
}

void clearCallLog() {
    std::lock_guard<std::mutex> lock(testState().mutex);
    testState().calls.clear();
}

SinkStats sinkStats() {
    SinkStats stats;
    Core* core = Core::current();
    if (!core) return stats;
    std::lock_guard<std::mutex> lock(core->mutex);
    stats.frames = core->statFrames;
    for (int o = 0; o < 2; ++o) {
        stats.peak[o] = core->peak[o];
        // Root of the mean square: a sum of 12000 over 48000 frames gives 0.5. Before the first
        // frame the result is 0 instead of a division by zero.
        stats.rms[o] = core->statFrames ? float(std::sqrt(core->sumSquares[o] / double(core->statFrames))) : 0.f;
    }
    return stats;
}

void startCapture() {
    Core* core = Core::current();
    if (!core) return;
    std::lock_guard<std::mutex> lock(core->mutex);
    core->capturing = true;
    // Starting again drops samples that were not yet taken.
    core->captured.clear();
}

std::vector<float> takeCapture() {
    Core* core = Core::current();
    if (!core) return {};
    std::lock_guard<std::mutex> lock(core->mutex);
    std::vector<float> out;
    // The swap empties the buffer without copying and leaves capturing on, so successive calls
    // return adjoining pieces of the mix.
    out.swap(core->captured);
    return out;
}

// Discards what is still in the buffer, so call takeCapture first to keep it.
void stopCapture() {
    Core* core = Core::current();
    if (!core) return;
    std::lock_guard<std::mutex> lock(core->mutex);
    core->capturing = false;
    core->captured.clear();
}

// Resets the shared settings under one lock, so no other holder of the mutex sees them half
// changed. The fields are set directly because setSink and the other setters would lock the same
// mutex again. A live core is not touched: its clock, statistics and capture go on.
void reset() {
    auto& ts = testState();
    std::lock_guard<std::mutex> lock(ts.mutex);
    ts.manualClock = false;
    ts.openDelayUpdates = 1;
    ts.failPatterns.clear();
    ts.lengthOverrides.clear();
    ts.calls.clear();
    ts.assetRoot.clear();
    ts.sink = "null";
    ts.debugFlags = DEBUG_ERRORS | DEBUG_WARNINGS;
    ts.debugMode = DEBUG_MODE_LOG;
    ts.debugCallback = nullptr;
}

}  // namespace testing
}  // namespace soundlib
