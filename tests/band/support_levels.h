#pragma once
// Fixture of the tests of the band levels with their own scene objects, driven headless on the
// demo content: a GL test driver on the build's assets with an overlay folder searched first (a
// test puts replacement or damaged files there), the core's state put back around each test, and
// the recording sound back-end, or for tests of the mixed sound the FMOD back-end on the sound
// library's manual clock. Also a frame read back once for many pixel checks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "band/BandBug.h"
#include "band/BandScene.h"
#include "engine/Color.h"
#include "engine/Geometry.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "support_band.h"
#include "testing/TestDriver.h"

namespace bandtest {

// The node's own rectangle (its content size) on screen.
engine::Rect worldRect(const engine::Node* node);
engine::Vec2 centreOf(const engine::Node* node);

// The view's frame as drawn last, read back once.
class Frame {
  public:
    explicit Frame(engine::testing::TestDriver& driver);
    bool valid() const { return !_px.empty(); }
    // The pixel at a design point (origin bottom left); transparent black outside the frame.
    engine::Color4B at(const engine::Vec2& p) const;
    // How many points of an n x n grid over `node`'s rectangle on screen show the colours of the
    // instrument a demo band member holds only while it plays (an orange and yellow checker).
    int instrumentPoints(const engine::Node* node, int n = 28) const;

  private:
    int _w = 0, _h = 0;
    std::vector<unsigned char> _px;  // top row first
};

class LevelFixture : public ::testing::Test {
  protected:
    // True: the FMOD back-end plays the sounds (on the manual clock) instead of the recorder.
    virtual bool realMixer() const { return false; }
    void SetUp() override;
    void TearDown() override;

    // Steps `seconds` of frames at 20 per second (the levels' timings are tenths of seconds; fewer
    // frames keep the drawing of the animation nodes short).
    void run(float seconds);
    // A touch down and up at a design point, then one frame.
    void tap(const engine::Vec2& p);
    void tap(const engine::Node* node) { tap(centreOf(node)); }

    // Band level `level` in a new scene, running (one frame stepped), as its class T; null (a
    // failure) when the level is missing or not a T.
    template <class T>
    T* showLevel(int level) {
        engine::Scene* scene = BandScene::scene(level);
        if (!scene) {
            ADD_FAILURE() << "no band level " << level;
            return nullptr;
        }
        driver->runScene(scene);
        driver->step();
        T* layer = dynamic_cast<T*>(scene->getChildByName("bandLayer"));
        if (!layer) ADD_FAILURE() << "band level " << level << " is not of the expected class";
        return layer;
    }

    // Writes `bytes` as the overlay file `name` (found before the demo content's).
    void writeOverlay(const std::string& name, const std::string& bytes);
    // A 16-bit mono WAV at 22050 Hz of `seconds` of a sine of `hz` (0: silence), as the overlay
    // file `name` (the sound library reads it under any name).
    void writeOverlayTone(const std::string& name, double hz, double seconds);

    static int eggs();
    static int bugs();
    // True when `member` repeats "playing" with its loop audible (on the recorder).
    bool memberPlaysAudibly(BandBug* member);

    std::unique_ptr<engine::testing::TestDriver> driver;
    RecordingSound sound;
    std::string overlay;

  private:
    vq::SoundEngine::Abstract_SoundEngine* _previousSound = nullptr;
};

}  // namespace bandtest
