// The window host's input, in-process on a virtual X display: SDL mouse, finger and key events
// become engine touches and key codes (auto-repeat dropped, other keys ignored), focus loss and
// return run the lifecycle with input stopped in between, text input reaches an attached text
// field (and Backspace and Return go to it), a resized window changes the frame size, and a quit
// event ends the run. The test's own application (its hooks replace the demo's) pushes the SDL
// events from its scheduled update, as the system would deliver them. Skipped without Xvfb.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "Host.h"
#include "engine/Application.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouch.h"
#include "engine/GLView.h"
#include "engine/HeadlessGLView.h"
#include "engine/IMEDispatcher.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Touch.h"
#include "support_run.h"

using namespace engine;

namespace {

struct Record {
    std::vector<std::string> touches;
    std::vector<std::string> keys;
    std::vector<std::string> lifecycle;
    std::string text;
    int deletes = 0;
    bool textInputWhileAttached = false;
    bool textInputAfterDetach = true;
    Size finalFrame;
};
Record g;

class Field : public IMEDelegate {
  public:
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* text, size_t len) override { g.text.append(text, len); }
    void deleteBackward() override { ++g.deletes; }
};

void push(const SDL_Event& e) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
}

void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    push(e);
}

void pushKey(SDL_Keycode sym, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    push(e);
}

void pushWindow(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    push(e);
}

std::string point(const std::string& what, const Vec2& p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %.0f %.0f", what.c_str(), p.x, p.y);
    return buf;
}

// Pushes the events of each frame from its update.
class Driver : public Node {
  public:
    void update(float) override {
        const uint64_t frame = SceneRunner::getInstance()->getTotalFrames();
        switch (frame) {
            case 2:
                pushMouse(SDL_MOUSEBUTTONDOWN, 100, 668);
                pushMouse(SDL_MOUSEMOTION, 110, 658);
                pushMouse(SDL_MOUSEBUTTONUP, 120, 648);
                break;
            case 3:
                pushKey(SDLK_ESCAPE, true);
                pushKey(SDLK_ESCAPE, false);
                pushKey(SDLK_BACKSPACE, true);
                pushKey(SDLK_BACKSPACE, true, true);  // auto-repeat: dropped
                pushKey(SDLK_BACKSPACE, false);
                pushKey(SDLK_RETURN, true);
                pushKey(SDLK_RETURN, false);
                pushKey(SDLK_SPACE, true);
                pushKey(SDLK_SPACE, false);
                pushKey(SDLK_LEFT, true);
                pushKey(SDLK_LEFT, false);
                pushKey(SDLK_a, true);  // not an engine key
                pushKey(SDLK_a, false);
                break;
            case 4: {
                SDL_Event e{};
                e.type = SDL_FINGERDOWN;
                e.tfinger.fingerId = 7;
                e.tfinger.x = 0.5f;
                e.tfinger.y = 0.25f;
                push(e);
                e.type = SDL_FINGERUP;
                push(e);
                break;
            }
            case 5:
                pushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
                pushMouse(SDL_MOUSEBUTTONDOWN, 300, 300);
                pushKey(SDLK_RETURN, true);
                pushKey(SDLK_RETURN, false);
                break;
            case 6:
                pushMouse(SDL_MOUSEBUTTONUP, 300, 300);
                pushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
                break;
            case 8: {
                _field.attachWithIME();
                g.textInputWhileAttached = SDL_IsTextInputActive() == SDL_TRUE;
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                std::strcpy(e.text.text, "h\xC3\xA9");
                push(e);
                pushKey(SDLK_BACKSPACE, true);
                pushKey(SDLK_BACKSPACE, false);
                pushKey(SDLK_RETURN, true);
                pushKey(SDLK_RETURN, false);
                break;
            }
            case 9:
                _field.detachWithIME();
                g.textInputAfterDetach = SDL_IsTextInputActive() == SDL_TRUE;
                pushKey(SDLK_BACKSPACE, true);
                pushKey(SDLK_BACKSPACE, false);
                SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 1000, 600);
                break;
            case 40: {
                g.finalFrame = SceneRunner::getInstance()->getGLView()->getFrameSize();
                SDL_Event e{};
                e.type = SDL_QUIT;
                push(e);
                break;
            }
            default:
                break;
        }
    }

  private:
    Field _field;
};

class InputApp : public Application {
  public:
    bool applicationDidFinishLaunching() override {
        Scene* scene = Scene::create();
        auto* touches = EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [](Touch* t, Event*) {
            g.touches.push_back(point("began " + std::to_string(t->getID()), t->getLocation()));
            return true;
        };
        touches->onTouchMoved = [](Touch* t, Event*) { g.touches.push_back(point("moved", t->getLocation())); };
        touches->onTouchEnded = [](Touch* t, Event*) { g.touches.push_back(point("ended", t->getLocation())); };
        scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touches, scene);
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyPressed = [](EventKeyboard::KeyCode c, Event*) {
            g.keys.push_back("press " + std::to_string(static_cast<int>(c)));
        };
        keys->onKeyReleased = [](EventKeyboard::KeyCode c, Event*) {
            g.keys.push_back("release " + std::to_string(static_cast<int>(c)));
        };
        scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
        auto* driver = new Driver();
        driver->init();
        driver->autorelease();
        scene->addChild(driver);
        driver->scheduleUpdate();
        SceneRunner::getInstance()->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override { g.lifecycle.push_back("background"); }
    void applicationWillEnterForeground() override { g.lifecycle.push_back("foreground"); }
};

InputApp* g_app = nullptr;

}  // namespace

// Under the sanitizers: the D-Bus and GL driver libraries that SDL loads for a window keep a few
// allocations past their unloading, which the leak check cannot attribute; the host's own code is
// leak-checked by the headless and in-process runs of the other programs.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

extern "C" void vq_app_create() {
    g_app = new InputApp();
}

extern "C" void vq_app_destroy() {
    delete g_app;
    g_app = nullptr;
}

TEST(HostWindowInput, SdlEventsBecomeEngineInputAndLifecycle) {
    if (hosttest::findInPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): skipped";
    hosttest::VirtualDisplay x;
    if (!x.start()) GTEST_SKIP() << "Xvfb could not be started: skipped";
    // The window's GL ES context comes from the same Mesa drivers as the headless one.
    if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no GL drivers: skipped";
    setenv("DISPLAY", x.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");

    hosttest::TempDir dir;
    std::filesystem::create_directories(dir.file("assets"));
    host::Options options;
    std::string error;
    ASSERT_TRUE(host::parseOptions({"--window", "--no-jvm", "--assets", dir.file("assets"), "--writable",
                                    dir.file("w"), "--frames", "300"},
                                   options, error))
        << error;
    std::string cwd = std::filesystem::current_path().string();
    host::Host h(options, "/nonexistent");
    ASSERT_EQ(h.run(), host::kExitOk);
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(h.result().headless);
    // The quit event ended the run long before the frame limit.
    EXPECT_LT(h.result().frames, 60);

    // Mouse as touch 0; a finger takes the lowest free engine id; positions in design points.
    EXPECT_EQ(g.touches, (std::vector<std::string>{"began 0 100 100", "moved 110 110", "ended 120 120",
                                                   "began 0 683 576", "ended 683 576"}));
    // Escape and Backspace are back (6), Return Enter (164), Space the centre (163), Left 159;
    // repeats and other keys give nothing; nothing arrives in the background; with a text field
    // attached Backspace and Return edit the text; afterwards Backspace is back again.
    EXPECT_EQ(g.keys, (std::vector<std::string>{"press 6", "release 6", "press 6", "release 6", "press 164",
                                                "release 164", "press 163", "release 163", "press 159",
                                                "release 159", "press 6", "release 6"}));
    EXPECT_EQ(g.lifecycle, (std::vector<std::string>{"background", "foreground"}));
    EXPECT_EQ(g.text, "h\xC3\xA9\n");
    EXPECT_EQ(g.deletes, 1);
    EXPECT_TRUE(g.textInputWhileAttached);
    EXPECT_FALSE(g.textInputAfterDetach);
    EXPECT_EQ(g.finalFrame.width, 1000);
    EXPECT_EQ(g.finalFrame.height, 600);
}
