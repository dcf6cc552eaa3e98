#pragma once
// Fixture of the runner tests: a test driver rendering headless (the characters are animation
// nodes) on the demo content, the band tests' recording sound back-end, a seeded random source,
// and a running scene with a layer to put characters and triggers on. Points made by the tests'
// characters are listed in `world`, which the fixture deletes at the end.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Node.h"
#include "runner/ZIz.h"
#include "sound/SoundEngine.h"
#include "support_band.h"
#include "testing/TestDriver.h"

class RunBug;
class RunVehicle;

namespace runnertest {

class RunnerFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Steps frames of 1/60 s for `seconds`.
    void run(float seconds);
    // A member or vehicle bound to `speed`, its point listed in `world`, on `layer` unless `add`
    // is false. Fails the test when it cannot be made.
    RunBug* member(const std::string& name, bool add = true);
    RunVehicle* vehicle(const std::string& kind, bool add = true);
    // Sounds played whose file contains `part`.
    size_t played(const std::string& part) const { return sound.idsWith(part).size(); }

    std::unique_ptr<engine::testing::TestDriver> driver;
    bandtest::RecordingSound sound;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
    engine::Node* layer = nullptr;  // in the running scene
    ZIz::World* world = nullptr;    // stepped by nobody unless a test does
    float speed = 1.0f;
};

}  // namespace runnertest
