#pragma once
// Shared pieces of the run overlay, music and concert tests: the band tests' shell fixture (a fresh
// asset root, the sound library on its manual clock, fresh stores) rendering through GL, with the
// recording sound back-end installed and the random source seeded, plus picture and sound
// writers and pixel reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Geometry.h"
#include "support_band.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace stagetest {

class StageFixture : public bandtest::ShellFixture {
protected:
    engine::testing::TestDriver::Options options() override;
    void SetUp() override;
    void TearDown() override;

    // An opaque picture of one colour in the asset root.
    void writePicture(const std::string& name, int w, int h, engine::Color3B colour);
    // A 16-bit mono WAV at 22050 Hz of `seconds` of `value`, with `peak` at each frame of
    // `impulses`.
    void writeSound(const std::string& name, double seconds, float value, const std::vector<long>& impulses = {},
                    float peak = 0.9f);
    // Points the asset root at the build's demo content; false when it is not there.
    bool useDemoContent();

    // A fresh running scene holding `node` (when given), stepped once so that it has entered.
    engine::Scene* stage(engine::Node* node);
    // The frame's pixel at a design point (one pixel per point at the default frame), origin bottom
    // left.
    engine::Color4B pixelAt(const engine::Vec2& p);
    // Writes a screenshot to <build>/screenshots/runner/<name>.
    void shot(const std::string& name);

    bandtest::RecordingSound sound;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
};

// True when the two colours differ by at most `tolerance` in each of red, green and blue.
bool near(const engine::Color4B& a, const engine::Color4B& b, int tolerance);
std::string describe(const engine::Color4B& c);

}  // namespace stagetest
