#pragma once
// Fixture of the shell tests: a test driver (geometry only, fixed clock) with a fresh writable
// folder, a temporary asset root with small cover pictures and a click sound, the core's process
// state put back to its start, and a running scene that counts the touches it receives.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Geometry.h"
#include "engine/Value.h"
#include "testing/TestDriver.h"

namespace engine {
class Scene;
}

namespace bandtest {

// Sizes of the fixture's cover pictures (they tell the language versions apart).
const engine::Size kCoverSize{40, 20};
const engine::Size kCoverSizeZh{30, 10};

class ShellFixture : public ::testing::Test {
protected:
    // Driver options of a test suite (default: geometry only; pictures need `gl`).
    virtual engine::testing::TestDriver::Options options() { return {}; }
    void SetUp() override;
    void TearDown() override;

    // Steps the driver for `seconds` of frames of 1/60 s.
    void run(float seconds);
    // A scene named `name` holding a full-screen node whose touch listener (scene-graph priority,
    // not swallowing) counts began touches in `*counter`. Autoreleased.
    static engine::Scene* countingScene(const std::string& name, int* counter);
    // Runs `scene` and steps once so that it is the running scene.
    void show(engine::Scene* scene);

    void writeAssetPlist(const std::string& name, const engine::ValueMap& map);
    void writeAssetText(const std::string& name, const std::string& text);
    // A 16-bit mono WAV of `seconds` (the sound library reads it under any name).
    void writeAssetSound(const std::string& name, double seconds);
    void removeAsset(const std::string& name);

    // A restart: the in-memory store is gone and the settings store is read back from its file.
    static void restart();

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string assetRoot;
};

}  // namespace bandtest
