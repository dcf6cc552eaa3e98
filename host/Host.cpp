/*
 * Runs the linked application in an SDL window or off screen, from command-line arguments to exit
 * code. hostMain parses the options and builds a Host, whose run goes through setUp, launch, loop
 * and shutDown; a failure skips the stages in between but still reaches shutDown. Each turn of the
 * loop takes in window and scripted input, steps the engine, records the screenshots due and, for
 * a window, waits for the next frame time. The stages share their state through Impl, while the
 * signal flag, headless clock and keep-screen-on switches are globals because plain function
 * callbacks use them.
 */
#include "Host.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include <SDL.h>

#include "DemoScene.h"
#include "HostInput.h"
#include "HostScript.h"
#include "SdlGLView.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/EventKeyboard.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/HeadlessGLView.h"
#include "engine/IMEDispatcher.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Renderer.h"
#include "engine/Settings.h"
#include "engine/SceneRunner.h"
#ifdef VQ_HOST_WITH_JNI
#include "jni/JavaVm.h"
#include "jni/JniSupport.h"
#endif
#ifdef VQ_HOST_WITH_SOUND
#include "fmod/Output.h"
#include "fmod/Testing.h"
#endif

namespace host {
namespace {

namespace fs = std::filesystem;
using engine::logPrint;

const char* kTag = "host";
// SDL key code of Backspace, which the desktop also takes as the back key.
constexpr int kSdlBackspace = 8;
// Host pointer id of the mouse (fingers use SDL's finger ids).
constexpr intptr_t kMouseHostId = INTPTR_MIN;

// An empty path stays empty, so callers can still tell that none was given, and a path that cannot
// be resolved comes back unchanged. Normalising works on the text alone: started in /home/u,
// "shots/../out" becomes /home/u/out without following links.
std::string absolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) return path;
    return p.lexically_normal().string();
}

// Set by SIGINT or SIGTERM in a headless run (a window gets them from SDL as its quit event).
volatile std::sig_atomic_t g_stopSignal = 0;

// Only the number is stored, because little else is allowed inside a signal handler; the loop
// looks at it once per turn.
extern "C" void onStopSignal(int signal) {
    g_stopSignal = signal;
}

// Until the loop ends, SIGINT and SIGTERM end a headless run after its current frame, the way
// closing the window ends a windowed one (settings flushed, exit status 0). A second signal acts
// as usual.
void catchStopSignals(bool on) {
    struct sigaction action = {};
    action.sa_handler = on ? &onStopSignal : SIG_DFL;
    // SA_RESETHAND restores the default action as a signal is delivered, separately for each
    // number, so one SIGINT followed by one SIGTERM are both caught.
    action.sa_flags = on ? SA_RESETHAND : 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Cleared on both switches, so a later run in the same process does not stop on the signal
    // that ended this one.
    g_stopSignal = 0;
}

// Where the keep-screen-on flag goes: the window's screen saver, and the engine's host class.
bool g_keepOnWindow = false;
bool g_keepOnHostClass = false;

// Both targets can be active together: a window with a Java VM running gets both calls. Each
// switch is set once its target exists and cleared in shutDown before the target goes.
void keepScreenOnHandler(bool on) {
    if (g_keepOnWindow) {
        if (on)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
#ifdef VQ_HOST_WITH_JNI
    if (g_keepOnHostClass) {
        jnisupport::MethodInfo info;
        if (jnisupport::getStaticMethodInfo(info, jnisupport::kEngineHelperClass, "setKeepScreenOn", "(Z)V")) {
            info.env->CallStaticVoidMethod(info.classID, info.methodID, on ? JNI_TRUE : JNI_FALSE);
            jnisupport::checkException(info.env, kTag);
            info.release();
        }
    }
#endif
}

// Engine code of a desktop key, Backspace included; KEY_NONE for others.
int engineKeyOf(SDL_Keycode sym) {
    // Tested before the desktop table so that Backspace gives the back key. With a text field
    // attached, pollWindowEvents has already used the key and does not get here.
    if (sym == kSdlBackspace) return static_cast<int>(engine::EventKeyboard::KeyCode::KEY_BACK);
    return static_cast<int>(engine::keyCodeFromDesktopKey(static_cast<int>(sym)));
}

#ifdef VQ_HOST_WITH_JNI
// Application::openURL goes through the engine's host class, which decides what it opens.
bool openUrlThroughHostClass(const std::string& url) {
    jnisupport::MethodInfo info;
    if (!jnisupport::getStaticMethodInfo(info, jnisupport::kEngineHelperClass, "openURL", "(Ljava/lang/String;)Z"))
        return false;
    jstring text = jnisupport::newString(info.env, url);
    jboolean opened = JNI_FALSE;
    if (text) opened = info.env->CallStaticBooleanMethod(info.classID, info.methodID, text);
    // After a Java exception the returned value means nothing, so it counts as not opened. The
    // check also runs when newString failed and no call was made.
    if (jnisupport::checkException(info.env, kTag)) opened = JNI_FALSE;
    if (text) info.env->DeleteLocalRef(text);
    info.release();
    return opened == JNI_TRUE;
}
#endif

// The headless clock: seconds since 1970, advanced by each frame's fixed step.
std::atomic<double> g_headlessClock{0};

// A plain function over a global, since the device clock is set as a function pointer. The atomic
// lets another thread read the time while the frame loop advances it.
double headlessClock() { return g_headlessClock.load(); }

}  // namespace

// A variable that is set but empty counts as unset.
bool hasDisplayEnvironment() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Frame 42 gives frame-00042.png. The zero padding keeps names in frame order up to 99999; larger
// numbers just get longer and still fit the buffer.
std::string frameShotName(long frame) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "frame-%05ld.png", frame);
    return buf;
}

// State of one run. The flags sdlVideo, jvmStarted, launched and fixedClock record what was really
// started, so that shutDown undoes just that much after a partial start.
struct Host::Impl {
    Options options;
    std::string executableDir;
    RunResult* result = nullptr;

    Script script;
    bool headless = false;
    bool sdlVideo = false;
    bool jvmStarted = false;
    // The creation hook ran (so the destroy hook runs at exit).
    bool launched = false;
    // Null until launch has found an application; shutDown takes null to mean there is no engine
    // state to take down.
    engine::SceneRunner* runner = nullptr;
    engine::GLView* view = nullptr;  // retained
    // Null when headless. It shares the retain held through view, so it must not be released
    // separately.
    SdlGLView* window = nullptr;     // the same view when it is a window
    HostInput input;
    FrameHook* hook = nullptr;
    bool fixedClock = false;
    bool quit = false;
    bool mouseDown = false;
    engine::Vec2 lastMouse;

    // The format must contain exactly one %s, which receives what. Returning the code lets a stage
    // report the error and leave in one statement.
    int fail(int code, const char* format, const std::string& what) {
        std::fprintf(stderr, "bugband: ");
        std::fprintf(stderr, format, what.c_str());
        std::fprintf(stderr, "\n");
        result->exitCode = code;
        return code;
    }

    int setUp();
    bool openView();
    int launch();
    void loop();
    void shutDown();

    std::vector<std::string> shotsFor(long frame) const;
    void frameStep(float dt, bool realTime);
    void pollWindowEvents();
    void recordShot(const std::string& path, bool ok);
};

Host::Host(const Options& options, const std::string& executableDir) : _impl(new Impl()) {
    _impl->options = options;
    _impl->executableDir = executableDir;
    // The stages write into the Host's own result through this pointer. run clears that object by
    // assignment, so the address stays valid.
    _impl->result = &_result;
}

Host::~Host() {
    delete _impl;
}

void Host::setFrameHook(FrameHook* hook) { _impl->hook = hook; }

int Host::run() {
    Impl& h = *_impl;
    _result = RunResult();
    int code = h.setUp();
    if (code == kExitOk) code = h.launch();
    if (code == kExitOk) h.loop();
    h.shutDown();
    // Missing screenshots turn an otherwise good run into a failure, but an earlier error keeps
    // its own code.
    if (code == kExitOk && _result.screenshotsFailed > 0) {
        std::fprintf(stderr, "bugband: %d screenshot(s) could not be written\n", _result.screenshotsFailed);
        code = kExitFailure;
    }
    _result.exitCode = code;
    return code;
}

int Host::Impl::setUp() {
    // Paths from the command line are relative to where the user started us, not to the asset
    // root we change into below.
    options.outDir = absolutePath(options.outDir);
    // Only the part after the prefix is a path: started in /home/u, "wav:out.wav" becomes
    // "wav:/home/u/out.wav". Other audio values pass unchanged.
    if (options.audio.compare(0, 4, "wav:") == 0) options.audio = "wav:" + absolutePath(options.audio.substr(4));
    options.scriptFile = absolutePath(options.scriptFile);
    // The default may be empty when no folder can be found; it then stays empty and is reported
    // further down.
    options.writableDir = absolutePath(options.writableDir.empty() ? defaultWritableDir() : options.writableDir);
    const bool assetsGiven = !options.assetsDir.empty();
    options.assetsDir = absolutePath(assetsGiven ? options.assetsDir : executableDir + "/assets");
    result->outDir = options.outDir;

    if (!options.scriptFile.empty()) {
        std::string error;
        if (!script.loadFile(options.scriptFile, error)) return fail(kExitUsage, "%s", error);
    }

    std::error_code ec;
    const bool shots = options.screenshotEvery > 0 || !options.screenshotAt.empty() ||
                       std::any_of(script.events().begin(), script.events().end(),
                                   [](const ScriptEvent& e) { return e.kind == ScriptEvent::Kind::SCREENSHOT; });
    if (shots) {
        // Whether the folder exists afterwards decides, not the error code, and it is checked now
        // so that a bad path fails before any frame runs.
        fs::create_directories(options.outDir, ec);
        if (!fs::is_directory(options.outDir, ec))
            return fail(kExitFailure, "cannot make the screenshot folder %s", options.outDir);
    }
    // An existing folder is entered. A missing one is a usage error if the user named it, but only
    // a warning if it is the packaged default, since the demo can run without assets.
    if (fs::is_directory(options.assetsDir, ec)) {
        if (chdir(options.assetsDir.c_str()) != 0)
            return fail(kExitFailure, "cannot enter the asset folder %s", options.assetsDir);
    } else if (assetsGiven) {
        return fail(kExitUsage, "the asset folder %s does not exist", options.assetsDir);
    } else {
        logPrint(engine::LOG_WARN, kTag, "the packaged asset folder %s is missing; running without assets",
                 options.assetsDir.c_str());
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setAssetRoot(options.assetsDir);
    if (options.writableDir.empty()) return fail(kExitFailure, "%s", "no writable folder: set --writable or HOME");
    if (!files->setWritablePath(options.writableDir))
        return fail(kExitFailure, "cannot make the writable folder %s", options.writableDir);
    if (!options.settings.empty()) {
        engine::Settings* settings = engine::Settings::getInstance();
        // The values go in before the creation hook runs, so the application can read them from
        // its first code on. A failed flush only warns.
        for (const auto& kv : options.settings) settings->setStringForKey(kv.first, kv.second);
        if (!settings->flush()) logPrint(engine::LOG_WARN, kTag, "%s", "the given settings could not be stored");
    }

    engine::Device::setDPI(options.dpi);
    engine::Application::setCurrentLanguageCode(options.language);

    // The view kind: a window when a display exists, unless told otherwise.
    headless = options.view == ViewKind::HEADLESS;
    if (!headless) {
        // Only the automatic choice is settled by the environment. An explicit window request goes
        // on to SDL, so the user gets SDL's own reason if it fails.
        if (options.view == ViewKind::AUTO && !hasDisplayEnvironment()) {
            std::printf("bugband: no display (DISPLAY and WAYLAND_DISPLAY are unset): running headless\n");
            headless = true;
        } else {
            // These hints ask for OpenGL ES through EGL; they are set before SDL starts video so
            // that they are in force when the driver and window are chosen.
            SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
            SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
            // Mouse and fingers are delivered separately; no synthetic copies of either.
            SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
            SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
            if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
                if (options.view == ViewKind::WINDOW)
                    return fail(kExitFailure, "no window: %s", SDL_GetError());
                std::printf("bugband: no display could be opened (%s): running headless\n", SDL_GetError());
                headless = true;
            } else {
                // Stays true even if openView later falls back to headless, so that SDL is still
                // shut down at the end.
                sdlVideo = true;
            }
        }
    }
    result->headless = headless;

#ifdef VQ_HOST_WITH_SOUND
    // The sound library follows the host's clock headless (manual clock, advanced each frame).
    soundlib::setAssetRoot(options.assetsDir);
    if (!soundlib::setSink(options.audioSinkFor(headless)))
        logPrint(engine::LOG_WARN, kTag, "sound sink \"%s\" refused", options.audioSinkFor(headless).c_str());
    soundlib::testing::useManualClock(headless);
#else
    logPrint(engine::LOG_INFO, kTag, "sound sink \"%s\" recorded (no sound library in this build)",
             options.audioSinkFor(headless).c_str());
#endif

#ifdef VQ_HOST_WITH_JNI
    if (options.jvm) {
        jnisupport::VmConfig config;
        config.hostProperties = {
            {"writable", files->getWritablePath()},
            {"assets", options.assetsDir},
            {"frameWidth", std::to_string(options.frameWidth)},
            {"frameHeight", std::to_string(options.frameHeight)},
            {"dpi", std::to_string(options.dpi)},
        };
        for (const auto& kv : options.hostProperties) config.hostProperties.push_back(kv);
        // A VM that fails to start does not stop the run. The flag then keeps the frame step from
        // pumping answers and shutDown from stopping a VM that is not there.
        jvmStarted = jnisupport::startJavaVM(config) != nullptr;
        if (jvmStarted)
            engine::Application::setUrlOpener(&openUrlThroughHostClass);
        else
            logPrint(engine::LOG_WARN, kTag, "the Java VM did not start; host calls fail softly");
    }
#else
    if (options.jvm) logPrint(engine::LOG_INFO, kTag, "no Java VM support in this build");
#endif
    return kExitOk;
}

// Must follow the application's initGLContextAttrs, whose attributes it reads. In automatic mode a
// window that cannot be opened is replaced by an off-screen view of the same size; setUp had
// already chosen sound for a window, so the sink and clock are switched over here too.
bool Host::Impl::openView() {
    engine::GLContextAttrs attrs = engine::GLView::getGLContextAttrs();
    const int w = options.frameWidth, h = options.frameHeight;
    if (!headless) {
        window = SdlGLView::create("bugband", w, h, attrs);
        if (window) {
            view = window;
            view->retain();
            g_keepOnWindow = true;
            // Text arrives only while a text field is attached to the input method.
            SDL_StopTextInput();
            engine::IMEDispatcher::sharedDispatcher()->setKeyboardHandler([](bool open) {
                if (open)
                    SDL_StartTextInput();
                else
                    SDL_StopTextInput();
            });
            return true;
        }
        if (options.view == ViewKind::WINDOW) return false;
        std::printf("bugband: no window could be opened: running headless\n");
        headless = true;
        result->headless = true;
#ifdef VQ_HOST_WITH_SOUND
        soundlib::setSink(options.audioSinkFor(true));
        soundlib::testing::useManualClock(true);
#endif
    }
    engine::HeadlessGLView* off = engine::HeadlessGLView::create("bugband", engine::Size(static_cast<float>(w), static_cast<float>(h)));
    if (!off) return false;
    view = off;
    // This retain is the host's own hold on the view, given back by the release in shutDown.
    view->retain();
    return true;
}

int Host::Impl::launch() {
    // Creation hook, context attributes, the view, launch.
    vq_app_create();
    // Set before the null check below, so the destroy hook runs even when the creation hook made
    // no application.
    launched = true;
    engine::Application* app = engine::Application::getInstance();
    if (!app) return fail(kExitFailure, "%s", "the application-creation hook made no application");
    app->initGLContextAttrs();

    runner = engine::SceneRunner::getInstance();
    if (!openView()) return fail(kExitFailure, "%s", headless ? "no headless GL view (EGL)" : "no window");
    engine::GLView::setFactory([this](const std::string&, const engine::Size&) -> engine::GLView* {
        // The host's view is the only one; the game asking for a view gets it.
        view->retain();
        // The retain and autorelease cancel out once the pool drains, so handing the view to the
        // game leaves the host's own reference untouched.
        view->autorelease();
        return view;
    });
    runner->setGLView(view);
    g_keepOnHostClass = jvmStarted;
    if (g_keepOnWindow || g_keepOnHostClass) {
        engine::Device::setKeepScreenOnHandler(&keepScreenOnHandler);
        // The application may have asked for this in its creation hook, when no handler was set
        // yet, so the current state is passed on once.
        if (engine::Device::isKeepScreenOn()) keepScreenOnHandler(true);
    }
    if (!engine::installRendering(runner)) return fail(kExitFailure, "%s", "rendering could not be set up");
    input.setView(view);

    // The device's clock before the game reads it at launch.
    if (options.clockStart >= 0) {
        // With a start of 1000 and an interval of 0.25, the game reads 1000 during launch and
        // 1000.25 in the first step, the same on every run.
        if (headless) {
            g_headlessClock.store(static_cast<double>(options.clockStart));
            engine::Device::setClock(&headlessClock);
            fixedClock = true;
        } else {
            logPrint(engine::LOG_WARN, kTag, "--clock is for headless runs; the window keeps the system clock");
        }
    }

    if (!app->applicationDidFinishLaunching()) return fail(kExitFailure, "%s", "the application did not launch");
    std::printf("bugband: running %s, frame %d x %d%s\n", headless ? "headless" : "in a window",
                options.frameWidth, options.frameHeight,
                headless ? "" : " (Escape or Backspace: back; close the window to quit)");
    // When stdout is a pipe or file it is buffered, and without the flush this line could stay
    // unseen until the run ends.
    std::fflush(stdout);
    return kExitOk;
}

std::vector<std::string> Host::Impl::shotsFor(long frame) const {
    std::vector<std::string> names;
    // Frames count from 1, so an interval of 30 first matches at frame 30. The binary search needs
    // screenshotAt in ascending order.
    bool numbered = (options.screenshotEvery > 0 && frame % options.screenshotEvery == 0) ||
                    std::binary_search(options.screenshotAt.begin(), options.screenshotAt.end(), frame);
    if (numbered) names.push_back(frameShotName(frame));
    for (const ScriptEvent* e : script.eventsAt(frame, false))
        if (e->kind == ScriptEvent::Kind::SCREENSHOT) names.push_back(e->name);
    for (std::string& n : names) n = options.outDir + "/" + n;
    return names;
}

void Host::Impl::recordShot(const std::string& path, bool ok) {
    if (ok)
        result->screenshots.push_back(path);
    else
        ++result->screenshotsFailed;
}

void Host::Impl::frameStep(float dt, bool realTime) {
#ifdef VQ_HOST_WITH_JNI
    // Pumped before the early return below, so answers from the Java side still arrive while the
    // application is in the background.
    if (jvmStarted) jnisupport::pumpHostAnswers();
#endif
    // The host stops calling the frame step while the frame loop is stopped.
    if (!runner->isAnimating()) return;
#ifdef VQ_HOST_WITH_SOUND
    // The sound clock takes milliseconds, so a dt of 0.25 advances it by 250. Both clocks move
    // before the engine step, which therefore sees the new time.
    if (headless) soundlib::testing::advance(static_cast<double>(dt) * 1000.0);
#endif
    if (fixedClock) g_headlessClock.store(g_headlessClock.load() + static_cast<double>(dt));
    if (realTime)
        runner->mainLoop();
    else
        runner->mainLoop(dt);
}

// Must only be called with a window open, since several cases use it unchecked. It empties the
// queue, so a frame sees the input that arrived before it.
void Host::Impl::pollWindowEvents() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        if (mouseDown) {
                            // The button may be released over another window and the event not
                            // arrive here, so the press is cancelled at its last known point
                            // before going to the background.
                            input.touch(HostInput::Phase::CANCEL, kMouseHostId, lastMouse.x, lastMouse.y);
                            mouseDown = false;
                        }
                        input.background();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                        input.foreground();
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                        window->updateFrameSize();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Events SDL makes from touches are dropped, because fingers have their own cases
                // below. Only the left button acts as a touch.
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
                {
                    engine::Vec2 p = window->windowToFrame(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
                    input.touch(HostInput::Phase::BEGIN, kMouseHostId, p.x, p.y);
                    mouseDown = true;
                    lastMouse = p;
                }
                break;
            case SDL_MOUSEMOTION:
                // Moving without a pressed button is not a touch.
                if (ev.motion.which == SDL_TOUCH_MOUSEID || !mouseDown) break;
                {
                    engine::Vec2 p = window->windowToFrame(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
                    input.touch(HostInput::Phase::MOVE, kMouseHostId, p.x, p.y);
                    lastMouse = p;
                }
                break;
            case SDL_MOUSEBUTTONUP:
                // Without a press in progress, as after the cancel on focus loss, the release is
                // ignored; otherwise the same touch would end twice.
                if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || !mouseDown) break;
                {
                    engine::Vec2 p = window->windowToFrame(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
                    input.touch(HostInput::Phase::END, kMouseHostId, p.x, p.y);
                    mouseDown = false;
                }
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Finger positions are normalised to the window.
                const engine::Size& frame = view->getFrameSize();
                // A normalised x of 0.5 on a frame 1366 wide gives 683, the same frame units the
                // mouse cases send.
                float x = ev.tfinger.x * frame.width, y = ev.tfinger.y * frame.height;
                auto id = static_cast<intptr_t>(ev.tfinger.fingerId);
                HostInput::Phase phase = ev.type == SDL_FINGERDOWN   ? HostInput::Phase::BEGIN
                                         : ev.type == SDL_FINGERUP ? HostInput::Phase::END
                                                                   : HostInput::Phase::MOVE;
                input.touch(phase, id, x, y);
                break;
            }
            case SDL_TEXTINPUT:
                if (!input.isInBackground())
                    engine::IMEDispatcher::sharedDispatcher()->dispatchInsertText(ev.text.text, std::strlen(ev.text.text));
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                engine::IMEDispatcher* ime = engine::IMEDispatcher::sharedDispatcher();
                if (ime->isAnyDelegateAttachedWithIME() && !input.isInBackground()) {
                    // Editing keys belong to the attached text field (auto-repeat included).
                    if (ev.key.keysym.sym == SDLK_BACKSPACE) {
                        // The key-up is swallowed as well, so erasing text does not also send the
                        // game a back key.
                        if (ev.type == SDL_KEYDOWN) ime->dispatchDeleteBackward();
                        break;
                    }
                    if (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) {
                        if (ev.type == SDL_KEYDOWN) ime->dispatchInsertText("\n", 1);
                        break;
                    }
                }
                // This comes after the text field's keys, so holding Backspace keeps deleting text
                // while a held game key counts as one press.
                if (ev.key.repeat) break;  // auto-repeat is dropped
                int code = engineKeyOf(ev.key.keysym.sym);
                if (code == static_cast<int>(engine::EventKeyboard::KeyCode::KEY_NONE)) break;
                if (ev.type == SDL_KEYDOWN)
                    input.keyPress(code);
                else
                    input.keyRelease(code);
                break;
            }
            default:
                break;
        }
    }
}

void Host::Impl::loop() {
    // A negative limit means no limit. As frames start at 1, a limit of 3 runs frames 1, 2 and 3.
    const long limit = options.framesFor(headless);
    using Clock = std::chrono::steady_clock;
    Clock::time_point next = Clock::now();
    if (!window) catchStopSignals(true);

    for (long frame = 1; !quit && (limit < 0 || frame <= limit); ++frame) {
        if (window) pollWindowEvents();
        if (g_stopSignal) {
            std::printf("bugband: stopped by signal %d\n", static_cast<int>(g_stopSignal));
            quit = true;
        }
        // Quitting here leaves before the step, so the frame is not counted and its script events
        // are not delivered.
        if (quit) break;
        for (const ScriptEvent* e : script.eventsAt(frame, true)) input.deliver(*e);
        if (hook) hook->beforeStep(frame, input);
        // The game may change the interval at any time; headless, it is also the fixed dt.
        const double interval = runner->getAnimationInterval();

        std::vector<std::string> shots = shotsFor(frame);
        // Read before the step, which may itself stop the loop. The capture branch below must
        // follow the same answer that decided whether shots were queued on the window.
        const bool stepping = runner->isAnimating();
        // A window's frame is captured inside the step, just before it is presented.
        if (window && stepping)
            for (const std::string& s : shots) window->requestScreenshot(s);

        frameStep(static_cast<float>(interval), window != nullptr);
        // Counts turns of the loop, including those in which the engine was stopped and no step
        // ran.
        result->frames = frame;

        if (window && stepping) {
            for (const auto& shot : window->takeScreenshotResults()) recordShot(shot.first, shot.second);
        } else if (runner->isEnded()) {
            // The game ended in this frame and its view went with it.
            for (const std::string& s : shots)
                logPrint(engine::LOG_WARN, kTag, "screenshot %s skipped: the run ended in frame %ld", s.c_str(), frame);
        } else {
            // Headless (or stopped): the default framebuffer still holds the last frame.
            for (const std::string& s : shots) recordShot(s, view->saveScreenshot(s));
        }
        // Quit events act after the step and the screenshots, so the frame they name is still run
        // and captured.
        for (const ScriptEvent* e : script.eventsAt(frame, false))
            if (e->kind == ScriptEvent::Kind::QUIT) quit = true;
        // Tested before the hook, because the view has gone with an ended run and must not be
        // handed on.
        if (runner->isEnded()) break;
        if (hook && !hook->afterStep(frame, view)) quit = true;

        if (window) {
            // The real-time host paces to the frame interval.
            next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval));
            // The deadline advances from the previous deadline, not from now, so small delays do
            // not add up: a frame 5 ms late just shortens the next wait. Beyond 250 ms the
            // schedule restarts from now.
            Clock::time_point now = Clock::now();
            if (next > now)
                std::this_thread::sleep_until(next);
            else if (now - next > std::chrono::milliseconds(250))
                next = now;  // far behind (a stall): do not try to catch up
        }
    }
    // With the default actions back, a signal during shutdown ends the process at once.
    if (!window) catchStopSignals(false);
}

// Also runs after a failed setUp or launch, so each step checks that its part was started. The
// order matters: the application goes first, then the VM, the engine's caches and rendering, the
// view, the runner and finally SDL.
void Host::Impl::shutDown() {
    if (runner) {
        if (!runner->isEnded()) {
            // Orderly exit: the running scene exits, the settings flush.
            runner->end();
            // One more turn with a zero step lets the runner carry out the end just requested,
            // without moving game time forward.
            runner->mainLoop(0);
        }
    }
    if (launched) vq_app_destroy();
#ifdef VQ_HOST_WITH_JNI
    // Cleared before the VM stops, so that a later request to open a link cannot call into a
    // stopped VM.
    if (jvmStarted) engine::Application::setUrlOpener(nullptr);
    g_keepOnHostClass = false;
    if (jvmStarted) jnisupport::stopJavaVM();
    jvmStarted = false;
#endif
    if (runner) {
        // Cached sprite frames, textures and glyph atlases go with the runner (their GL objects
        // went with the context when the runner ended).
        engine::AutoreleasePool::framePool()->drain();
        // The drain above comes first, so objects waiting in the pool drop their hold on cached
        // textures before the caches are purged.
        runner->purgeCachedData();
        engine::uninstallRendering(runner);
        runner->setGLView(nullptr);
    }
    // The factory captures this Impl and hands out its view, so it must not outlive either.
    engine::GLView::setFactory(nullptr);
    if (fixedClock) engine::Device::setClock(nullptr);
    fixedClock = false;
    if (window) engine::IMEDispatcher::sharedDispatcher()->setKeyboardHandler(nullptr);
    engine::Device::setKeepScreenOnHandler(nullptr);
    g_keepOnWindow = g_keepOnHostClass = false;
    // Drops what the teardown itself put in the pool, and any view references handed out by the
    // factory, before the host lets go of the view.
    engine::AutoreleasePool::framePool()->drain();
    if (view) {
        view->end();
        view->release();
        view = nullptr;
        window = nullptr;
    }
    if (runner) engine::SceneRunner::destroyInstance();
    runner = nullptr;
    // Comes after the view's release, because a window still needs SDL while it closes.
    if (sdlVideo) SDL_Quit();
    sdlVideo = false;

    if (!result->screenshots.empty()) {
        std::printf("bugband: %zu screenshot(s) written to %s\n", result->screenshots.size(), options.outDir.c_str());
    }
    std::printf("bugband: %ld frame(s) run\n", result->frames);
    std::fflush(stdout);
}

int hostMain(int argc, char** argv) {
    // Skips the program name. With an argc of 0 both ends of the range are equal and the list is
    // empty.
    return hostMain(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), nullptr);
}

int hostMain(const std::vector<std::string>& args, FrameHook* hook) {
    Options options;
    std::string error;
    if (!parseOptions(args, options, error)) {
        std::fprintf(stderr, "bugband: %s\n%s", error.c_str(), usageText().c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::printf("%s", usageText().c_str());
        return kExitOk;
    }
    std::error_code ec;
    // The link names the real executable even when it was started through PATH or a symbolic link,
    // so the default assets folder beside it is found. If it cannot be read, the current folder is
    // used instead.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::string exeDir = ec ? fs::current_path(ec).string() : exe.parent_path().string();
    Host host(options, exeDir);
    host.setFrameHook(hook);
    return host.run();
}

}  // namespace host
