#pragma once
// The scene runner: the running scene, the frame step, the main (scheduler, action manager) pair
// and its swap, the system scheduler, the event dispatcher, the view and the main-thread queue.
//
// Frame step (`mainLoop(dt)`):
//   1. drain the main-thread queue;
//   2. unless paused: tick the system scheduler, then the current main scheduler;
//   3. when a scene is pending: old exit-transition-start, old exit, old cleanup, release old,
//      install new, new enter, new enter-transition-end;
//   4. render, when a renderer is installed;
//   5. drain the frame autorelease pool; present; count the frame.
// Main thread only, except `performOnMainThread`.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Mat4.h"
#include "engine/Ref.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class GLView;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

enum class MatrixStackType {
    MATRIX_STACK_MODELVIEW,
    MATRIX_STACK_PROJECTION,
    MATRIX_STACK_TEXTURE,
};

class SceneRunner {
  public:
    // The installed runner; made (and installed) on first use when none is.
    static SceneRunner* getInstance();
    // Installs `runner` as the instance (not owned; null uninstalls). The previous one is not
    // destroyed.
    static void setInstance(SceneRunner* runner);
    // Destroys the runner made by `getInstance` (if it is the installed one) and uninstalls it.
    static void destroyInstance();

    // A runner with its own schedulers, dispatcher and frame state. Constructing one changes no
    // global state (a forwarding facade may be built this way); `setInstance` installs it. The
    // constructing thread becomes the main thread when the runner is installed.
    SceneRunner();
    virtual ~SceneRunner();
    SceneRunner(const SceneRunner&) = delete;
    SceneRunner& operator=(const SceneRunner&) = delete;

    // ---- scenes ------------------------------------------------------------------------------
    // `scene` is retained and becomes pending; the switch happens in the next frame step. Several
    // calls before it: the last wins, earlier ones are released unentered. Null is refused (log).
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    // The current scene (still the old one until the switch); null before the first switch.
    Scene* getRunningScene() const { return _runningScene; }
    // The scene waiting for the next switch, or null.
    Scene* getPendingScene() const { return _nextScene; }
    // During a switch (its exit and enter hooks), the scene being installed; null otherwise.
    Scene* getSwitchTarget() const { return _switchTarget; }

    // ---- frame loop --------------------------------------------------------------------------
    // One frame step with `dt` seconds.
    virtual void mainLoop(float dt);
    // The real-time form: measures dt since the previous call (capped at 0.25 s; 0 after start,
    // resume and `startAnimation`).
    void mainLoop();

    // Paused: frames are still drawn but no scheduler is ticked; the first frame after resume
    // gets dt 0.
    void pause();
    void resume();
    bool isPaused() const { return _paused; }

    // Stop or restart the frame loop (the host stops calling `mainLoop`); first frame after
    // start: dt 0.
    virtual void stopAnimation();
    virtual void startAnimation();
    bool isAnimating() const { return !_invalid; }

    // Frame interval in seconds (default 1/60); non-positive values are refused (logged).
    virtual void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return _animationInterval; }

    void setDisplayStats(bool show) { _displayStats = show; }
    bool isDisplayStats() const { return _displayStats; }

    // After the current frame: the running scene exits and is released, the settings store
    // flushes, and `isEnded` turns true (the host leaves its loop).
    void end();
    bool isEnded() const { return _ended; }

    // dt of the last frame step, and frames counted so far.
    float getDeltaTime() const { return _deltaTime; }
    uint64_t getTotalFrames() const { return _totalFrames; }

    // ---- view --------------------------------------------------------------------------------
    // Retained; null before the host installs one.
    GLView* getGLView() const { return _glView; }
    void setGLView(GLView* view);
    // The design size.
    Size getWinSize() const;
    Size getWinSizeInPixels() const;
    // From the view (the design rectangle without one).
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    // 1 unless set; texture content sizes are pixels / factor.
    float getContentScaleFactor() const { return _contentScaleFactor; }
    void setContentScaleFactor(float factor);

    // ---- schedulers --------------------------------------------------------------------------
    // The current main pair: nodes take it at construction.
    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;
    // Never swapped; stops while the runner is paused.
    Scheduler* getSystemScheduler() const { return _systemScheduler; }
    // Pushes the current pair and installs a fresh one: everything scheduled before stands
    // still while nodes created afterwards run. Nests.
    void pauseMainScheduler();
    // Restores the pair below; the fresh pair's schedules and actions move over to it and the
    // fresh pair forwards to it. With nothing saved: nothing happens.
    void resumeMainScheduler();
    // Depth of the saved stack.
    size_t getMainSchedulerPauseDepth() const { return _savedSchedulers.size(); }

    // ---- services ----------------------------------------------------------------------------
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    // Null until rendering installs one; frame step 4 renders only with a renderer.
    Renderer* getRenderer() const { return _renderer; }
    void setRenderer(Renderer* renderer) { _renderer = renderer; }
    TextureCache* getTextureCache() const { return _textureCache; }
    void setTextureCache(TextureCache* cache) { _textureCache = cache; }

    // Model-view, projection and texture matrix stacks (each starts with the identity).
    void pushMatrix(MatrixStackType type);
    // Popping the last entry is refused (logged).
    void popMatrix(MatrixStackType type);
    void loadIdentityMatrix(MatrixStackType type);
    void loadMatrix(MatrixStackType type, const Mat4& mat);
    void multiplyMatrix(MatrixStackType type, const Mat4& mat);
    const Mat4& getMatrix(MatrixStackType type) const;

    // Thread-safe: `fn` runs on the main thread at the start of the next frame step (also while
    // paused or during a main-scheduler swap), in submission order.
    void performOnMainThread(std::function<void()> fn);
    // Functions waiting in the queue.
    size_t getPendingMainThreadCount() const;

    // Hooks for caches that drop unused data (sprite frames, textures, glyph atlases), run in
    // registration order by `purgeCachedData`.
    void addPurgeHandler(std::function<void()> handler);
    void purgeCachedData();

    // Custom hook run in frame step 4 after the scene was visited (statistics, overlays).
    void setAfterVisitHook(std::function<void()> hook) { _afterVisit = std::move(hook); }

  private:
    void setNextScene();
    void drainMainThreadQueue();
    void purgeRunningScene();
    std::vector<Mat4>& stack(MatrixStackType type);
    const std::vector<Mat4>& stack(MatrixStackType type) const;

    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    Scene* _switchTarget = nullptr;

    bool _paused = false;
    bool _invalid = false;
    bool _nextDeltaTimeZero = true;
    bool _displayStats = false;
    bool _ended = false;
    bool _endRequested = false;
    double _animationInterval = 1.0 / 60;
    float _deltaTime = 0;
    uint64_t _totalFrames = 0;
    double _lastUpdate = 0;
    float _contentScaleFactor = 1;

    GLView* _glView = nullptr;
    Renderer* _renderer = nullptr;
    TextureCache* _textureCache = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    Scheduler* _scheduler = nullptr;
    Scheduler* _systemScheduler = nullptr;
    // Pairs pushed by `pauseMainScheduler`, innermost last (retained).
    std::vector<Scheduler*> _savedSchedulers;

    std::vector<Mat4> _modelViewStack{Mat4()};
    std::vector<Mat4> _projectionStack{Mat4()};
    std::vector<Mat4> _textureStack{Mat4()};

    mutable std::mutex _queueMutex;
    std::vector<std::function<void()>> _mainThreadQueue;
    std::vector<std::function<void()>> _purgeHandlers;
    std::function<void()> _afterVisit;
};

}  // namespace engine
