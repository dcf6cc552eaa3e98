#pragma once
// Fixture of the sound controller tests: a fresh writable folder and asset root, the sound library
// on its manual clock, frames stepped through the engine's main scheduler, and synthesised sound
// files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmod/Testing.h"

namespace soundtest {

// Writes a 16-bit WAV (or, for a name ending ".mp3", an MP3) of `seconds` of `value` (DC), mono
// at 22050 Hz, with full-scale-ish impulses (0.9) at the given frames.
void writeSound(const std::string& path, double seconds, float value = 0.2f,
                const std::vector<long>& impulses = {});
void writeTone(const std::string& path, double hz, double seconds, float amplitude = 0.5f);

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `frames` frame steps: the sound clock advances by dt, then the main scheduler runs (the
    // manager's update among its entries).
    void step(int frames = 1, float dt = 1.0f / 60.0f);
    // Mixes `ms` without a frame step and returns the interleaved stereo output.
    std::vector<float> mix(double ms);

    // Absolute path of an asset, and of a file in the writable folder (folders are made).
    std::string asset(const std::string& name);
    std::string writable(const std::string& name);

    // The live channels of the sound library.
    std::vector<soundlib::testing::ChannelInfo> channels() { return soundlib::testing::channels(); }
    // The channel playing the sound whose name ends with `tail`; fails the test when none.
    soundlib::testing::ChannelInfo channelOf(const std::string& tail);
    bool hasChannel(const std::string& tail);

    std::string root;
};

}  // namespace soundtest
