#pragma once
// Fixture of the sharing tests: a test driver with rendering (pictures load only with it), a
// fresh asset folder with the dialog, gate and share pictures, fonts and share settings, a running
// scene, a recorder of played effects and a log capture.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SimpleEngine.h"
#include "engine/Log.h"
#include "testing/TestDriver.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace vq {
class Abstract_Dialog;
class ParentalLock;
}  // namespace vq

namespace sharetest {

// Records each effect as "file|callback-or-none|tag|loop-or-once" and plays nothing.
class EffectRecorder : public vq::SoundEngine::SimpleEngine {
public:
    using SimpleEngine::playEffect;
    int playEffect(const char* file, vq::SoundEngine::EndCallback endCallback, int tag, bool loop, float volume) override;
    std::vector<std::string> calls;
};

class ShareFixture : public ::testing::Test {
protected:
    virtual bool phone() const { return false; }
    void SetUp() override;
    void TearDown() override;

    // Runs frames for `seconds` of the fixed clock.
    void run(float seconds);
    std::vector<vq::Abstract_Dialog*> dialogs() const;
    vq::Abstract_Dialog* top() const;
    vq::ParentalLock* gate() const;
    // Number of captured log lines containing `needle`.
    size_t logged(const std::string& needle) const { return log->count(needle); }

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::unique_ptr<engine::LogCapture> log;
    engine::Scene* scene = nullptr;
    std::string assetRoot;
    EffectRecorder sounds;
    vq::SoundEngine::Abstract_SoundEngine* previousEngine = nullptr;
};

// Phone screen (1366 x 768 px at 320 dpi).
class PhoneShareFixture : public ShareFixture {
protected:
    bool phone() const override { return true; }
};

}  // namespace sharetest
