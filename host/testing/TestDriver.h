#pragma once
// The test driver: a scene runner on a fixed clock, stepped frame by frame, with touches, keys and
// the lifecycle injected between frames, a headless view (geometry only) and a fresh writable
// folder per driver.
//
//   engine::testing::TestDriver driver;          // installs its runner and view
//   driver.runScene(MyScene::create());          // switches in the next step
//   driver.step();                               // one frame of 1/60 s
//   driver.touchDown(0, {100, 200});             // design points, origin bottom left
//   driver.step(30);
//
// With the sound library in the build, sound runs on the manual clock, advanced by each step's dt
// before the frame step.
//
// One driver at a time, on the test's thread (which becomes the engine's main thread). The
// destructor takes the running scene down (exit and cleanup hooks), drains the autorelease pools,
// uninstalls and destroys the runner and removes the writable folder.

#include <cstdint>
#include <string>

#include "engine/EventKeyboard.h"
#include "engine/GLView.h"
#include "engine/Geometry.h"

namespace engine {

class Scene;
class SceneRunner;

namespace testing {

class TestDriver {
  public:
    struct Options {
        // View frame in pixels.
        Size frameSize{GLView::DESIGN_WIDTH, GLView::DESIGN_HEIGHT};
        Size designSize{GLView::DESIGN_WIDTH, GLView::DESIGN_HEIGHT};
        ResolutionPolicy policy = ResolutionPolicy::NO_BORDER;
        // Make a fresh writable folder (removed at the end) and point the file utilities at it.
        bool freshWritableFolder = true;
        // Render for real: a headless GL view (EGL surfaceless) with the renderer, texture cache
        // and built-in programs installed. When no EGL display can be made the driver falls back
        // to the geometry-only view and `hasGL()` is false (tests then skip).
        bool gl = false;
    };

    // Default frame rate of `step`.
    static constexpr float FRAME_DT = 1.0f / 60.0f;

    TestDriver();
    explicit TestDriver(const Options& options);
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    SceneRunner* runner() const { return _runner; }
    GLView* view() const { return _view; }
    // The running scene (the old one until a pending switch happened).
    Scene* runningScene() const;

    // Replaces (or first runs) the scene; the switch happens in the next step.
    void runScene(Scene* scene);
    // Runs `frames` frame steps of `dt` seconds each. Returns the frames run: none while the frame
    // loop is stopped (as the host would not call it) or after the runner ended.
    int step(int frames = 1, float dt = FRAME_DT);
    // Frames run and seconds of fixed clock since the driver started.
    uint64_t frames() const { return _frames; }
    double time() const { return _time; }

    // Touches in design points (origin bottom left, before the camera); `id` is the host pointer
    // id. Delivered at once, as the host does between frames. Ignored (logged) while in the
    // background.
    void touchDown(int id, const Vec2& designPoint);
    void touchMove(int id, const Vec2& designPoint);
    void touchUp(int id, const Vec2& designPoint);
    void touchCancel(int id, const Vec2& designPoint);
    // A tap: down and up at one point, without a frame between.
    void tap(int id, const Vec2& designPoint);
    // A key press followed by its release (the game reacts on release).
    void key(EventKeyboard::KeyCode code);
    void key(int code) { key(static_cast<EventKeyboard::KeyCode>(code)); }
    void keyPress(EventKeyboard::KeyCode code);
    void keyRelease(EventKeyboard::KeyCode code);

    // Lifecycle as the host runs it: input stops, the application's hook, settings flush, then
    // "event_come_to_background"; and back. A second call in the same state is ignored.
    void background();
    void foreground();
    bool isInBackground() const { return _background; }

    // True when the driver renders through a GL context.
    bool hasGL() const { return _hasGL; }
    // Writes the view's current frame as a PNG at the disk path `path`. False (logged) without GL.
    bool screenshot(const std::string& path);

    // The fresh writable folder (absolute, ending in "/"); "" without one.
    const std::string& writablePath() const { return _writablePath; }

    // Frame pixels (origin top left) of a design point, as the host would report a touch there.
    Vec2 designToHostPixel(const Vec2& designPoint) const;

  private:
    void sendTouch(int phase, int id, const Vec2& designPoint);

    SceneRunner* _runner = nullptr;
    GLView* _view = nullptr;
    std::string _writablePath;
    std::string _previousWritablePath;
    uint64_t _frames = 0;
    double _time = 0;
    bool _background = false;
    bool _hasGL = false;
};

}  // namespace testing
}  // namespace engine
