/*
 * Drives the engine inside a test with no window or real clock: time moves just when the test
 * steps it. The constructor puts its own runner and view in place, scenes then run on that runner,
 * and touches and keys go straight to the view's handlers, as a host would send them. A shared
 * background flag decides whether input gets through. The destructor undoes the setup in an order
 * that keeps the view alive until the scenes are gone.
 */
#include "testing/TestDriver.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/HeadlessGLView.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#ifdef VQ_TESTING_WITH_SOUND
#include "fmod/Testing.h"
#endif

namespace engine {
namespace testing {
namespace {

const char* kTag = "testing";

// Passed as a plain int to sendTouch, where CANCEL has no case of its own and takes the default
// branch.
enum Phase { BEGIN, MOVE, END, CANCEL };

// mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer rather than
// the string itself. Returns "" on failure, and the caller then keeps the current writable path.
std::string makeTempFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "vq-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        logPrint(LOG_ERROR, kTag, "cannot make a temporary writable folder under %s", base.c_str());
        return "";
    }
    return std::string(buf.data());
}

}  // namespace

TestDriver::TestDriver() : TestDriver(Options()) {}

TestDriver::TestDriver(const Options& options) {
    setMainThread();
#ifdef VQ_TESTING_WITH_SOUND
    // Sound follows the driver's fixed clock: no mixer thread, advanced by each step.
    soundlib::testing::useManualClock(true);
#endif
    // A runner made on demand before the driver (by a node built at file scope, say) goes away.
    SceneRunner::destroyInstance();
    _runner = new SceneRunner();
    SceneRunner::setInstance(_runner);

    if (options.gl) {
        _view = HeadlessGLView::create("test", options.frameSize);
        if (_view) {
            // Whichever view is used, the driver holds one reference to it, dropped by the single
            // release in the destructor.
            _view->retain();
        } else {
            logPrint(LOG_WARN, kTag, "no GL context; the driver runs without rendering");
        }
    }
    if (!_view) {
        _view = new GLView();
        _view->setViewName("test");
        _view->setFrameSize(options.frameSize.width, options.frameSize.height);
    }
    _view->setDesignResolutionSize(options.designSize.width, options.designSize.height, options.policy);
    _runner->setGLView(_view);
    if (_view->isOpenGLReady()) _hasGL = installRendering(_runner);

    // _writablePath is filled only once the switch has succeeded. While it is empty the destructor
    // neither restores a path nor deletes a folder.
    if (options.freshWritableFolder) {
        FileUtils* files = FileUtils::getInstance();
        _previousWritablePath = files->getWritablePath();
        std::string dir = makeTempFolder();
        if (!dir.empty() && files->setWritablePath(dir)) _writablePath = files->getWritablePath();
    }
}

TestDriver::~TestDriver() {
    // Objects the test autoreleased go first, then the runner takes its scenes down.
    AutoreleasePool::framePool()->drain();
    // The caches go first; the scene's textures and programs die with it below, while the view
    // (and its context) still lives.
    if (_hasGL) uninstallRendering(_runner);
    delete _runner;
    _runner = nullptr;
    // A second drain, for objects autoreleased while the runner took its scenes down.
    AutoreleasePool::framePool()->drain();
    // Without a view no rendering was installed to take them down: the glyph atlases of the
    // scene's labels (pixels only, no textures) go now that the labels are gone.
    if (!_hasGL) FontAtlas::removeAllAtlases();
    if (_view) _view->release();
    _view = nullptr;

    if (!_writablePath.empty()) {
        FileUtils* files = FileUtils::getInstance();
        if (!_previousWritablePath.empty()) files->setWritablePath(_previousWritablePath);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(_writablePath, ec);
    }
}

bool TestDriver::screenshot(const std::string& path) {
    if (!_view || !_view->isOpenGLReady()) {
        logPrint(LOG_ERROR, kTag, "screenshot: the driver has no GL view");
        return false;
    }
    return _view->saveScreenshot(path);
}

Scene* TestDriver::runningScene() const {
    return _runner->getRunningScene();
}

void TestDriver::runScene(Scene* scene) {
    if (_runner->getRunningScene())
        _runner->replaceScene(scene);
    else
        _runner->runWithScene(scene);
}

// Returns the frames really run: if the runner ends during frame 10 of 60, the check before the
// next one stops the loop and the result is 10. Sound advances before the main loop, so with dt
// 0.02 a frame's code finds the sound already 20 ms further on.
int TestDriver::step(int frames, float dt) {
    int run = 0;
    for (int i = 0; i < frames; ++i) {
        if (!_runner->isAnimating() || _runner->isEnded()) break;
#ifdef VQ_TESTING_WITH_SOUND
        soundlib::testing::advance(static_cast<double>(dt) * 1000.0);
#endif
        _runner->mainLoop(dt);
        ++_frames;
        _time += dt;
        ++run;
    }
    return run;
}

// The view's frame point counts y from the bottom, the touch handlers from the top. In a frame 640
// high, y 100 becomes 540.
Vec2 TestDriver::designToHostPixel(const Vec2& designPoint) const {
    Vec2 f = _view->designToFrame(designPoint);
    return Vec2(f.x, _view->getFrameSize().height - f.y);
}

void TestDriver::sendTouch(int phase, int id, const Vec2& designPoint) {
    if (_background) {
        logPrint(LOG_WARN, kTag, "touch %d ignored: the application is in the background", id);
        return;
    }
    Vec2 px = designToHostPixel(designPoint);
    intptr_t ids[1] = {id};
    float xs[1] = {px.x};
    float ys[1] = {px.y};
    switch (phase) {
        case BEGIN:
            _view->handleTouchesBegin(1, ids, xs, ys);
            break;
        case MOVE:
            _view->handleTouchesMove(1, ids, xs, ys);
            break;
        case END:
            _view->handleTouchesEnd(1, ids, xs, ys);
            break;
        default:
            _view->handleTouchesCancel(1, ids, xs, ys);
            break;
    }
}

void TestDriver::touchDown(int id, const Vec2& p) {
    sendTouch(BEGIN, id, p);
}
void TestDriver::touchMove(int id, const Vec2& p) {
    sendTouch(MOVE, id, p);
}
void TestDriver::touchUp(int id, const Vec2& p) {
    sendTouch(END, id, p);
}
void TestDriver::touchCancel(int id, const Vec2& p) {
    sendTouch(CANCEL, id, p);
}

// Both events arrive with no frame between them. For a press that lasts, call touchDown, step,
// then touchUp.
void TestDriver::tap(int id, const Vec2& p) {
    touchDown(id, p);
    touchUp(id, p);
}

void TestDriver::key(EventKeyboard::KeyCode code) {
    keyPress(code);
    keyRelease(code);
}

void TestDriver::keyPress(EventKeyboard::KeyCode code) {
    if (_background) {
        logPrint(LOG_WARN, kTag, "key %d ignored: the application is in the background",
                 static_cast<int>(code));
        return;
    }
    _view->handleKeyPress(code);
}

// Releases are dropped in the background too, so a key held across background() has to be released
// after foreground().
void TestDriver::keyRelease(EventKeyboard::KeyCode code) {
    if (_background) {
        logPrint(LOG_WARN, kTag, "key %d ignored: the application is in the background",
                 static_cast<int>(code));
        return;
    }
    _view->handleKeyRelease(code);
}

// The flag goes up before the application is told, and in foreground() comes down after, so input
// sent from within either transition is ignored. Repeated calls do nothing.
void TestDriver::background() {
    if (_background) return;
    _background = true;
    Application::enterBackground();
}

void TestDriver::foreground() {
    if (!_background) return;
    Application::enterForeground();
    _background = false;
}

}  // namespace testing
}  // namespace engine
