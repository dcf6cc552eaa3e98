#pragma once
// Test hooks of the sound library. The clock and open settings apply to systems created
// afterwards; `reset` restores the defaults.

#include <cstdint>
#include <string>
#include <vector>

#include "fmod/Common.h"

namespace soundlib {
namespace testing {

// Manual clock: no mixer or loader thread; time moves only by `advance`. Set before
// `Studio::System::create`.
void useManualClock(bool manual);
bool isManualClock();

// Mixes `ms` milliseconds of audio into the sink synchronously (fractions of a frame carry over
// to the next call). Nothing moves while the mixer is suspended. No-op without a manual-clock
// system.
void advance(double ms);
// The same in sample frames of the mixer rate.
void advanceFrames(int64_t frames);
// Mixer rate of the live system, 0 without one.
int mixerRate();
// Frames mixed so far by the live system.
int64_t mixedFrames();

// Non-blocking opens settle at the n-th `update` after creation (manual clock; default 1).
void setOpenDelayUpdates(int updates);
// Names matching `pattern` (shell wildcards, against the name as given and its resolved path)
// settle as ERROR (non-blocking) or fail with ERR_FILE_NOT_FOUND (blocking).
void failOpen(const std::string& pattern);
// A name whose given form or resolved path ends with `name` plays silence of `ms` without
// opening a file.
void setLengthOverride(const std::string& name, double ms);

struct DspInfo {
    int type;
    float params[2];
};

struct ChannelInfo {
    const void* handle;  // the Channel* value
    std::string soundName;
    Mode mode;
    float volume;
    float pitch;
    float pan;
    bool paused;
    double positionMs;
    void* userData;
    bool audible;
    std::vector<DspInfo> dsps;  // head first
};

// Snapshot of the live channels, in creation order.
std::vector<ChannelInfo> channels();

// Every API call with its arguments and result, in order, e.g. "Channel::setVolume(0.5) = 0".
std::vector<std::string> callLog();
void clearCallLog();

struct SinkStats {
    int64_t frames = 0;
    float peak[2] = {0, 0};
    float rms[2] = {0, 0};
};
// Peak and RMS per output channel of the mix so far (of the live system).
SinkStats sinkStats();

// Keeps a copy of every mixed frame (interleaved stereo) from now on.
void startCapture();
// The frames captured since `startCapture` (or since the last `takeCapture`), then empties it.
std::vector<float> takeCapture();
void stopCapture();

// Restores every default of this header (and the asset root and sink) and clears the call log.
void reset();

}  // namespace testing
}  // namespace soundlib
