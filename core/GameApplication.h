#pragma once
// The game's application object on the engine: created by the host's creation hook
// (`vq_app_create`), it brings the subsystems up in their fixed order at launch and relays the
// background and foreground events to the lifecycle listeners.

#include <functional>

#include "engine/Application.h"

namespace engine {
class Scene;
}

class GameApplication : public engine::Application {
public:
    // The application in the static holder, or null before the creation hook ran.
    static GameApplication* getInstance();
    // Creates a new application and stores it in the holder; an earlier one is destroyed after the
    // new one is stored. Called by `vq_app_create`.
    static GameApplication* create();
    // Destroys the held application (tests and orderly exit).
    static void destroyInstance();

    // Red, green, blue, alpha 8 bits; depth 24; stencil 8.
    void initGLContextAttrs() override;
    // FMOD back-end, the achievement table, `vq::Shared::initGame`, retina off, the launched
    // broadcast, the splash scene as the first scene, the stored effects volume, the statistics
    // overlay under debug flag 6. Always true.
    bool applicationDidFinishLaunching() override;
    // Stops and pauses the frame loop, then tells the listeners.
    void applicationDidEnterBackground() override;
    // Starts and resumes the frame loop, then tells the listeners.
    void applicationWillEnterForeground() override;

    // The first scene's factory (default: the splash scene); tests put their own.
    using SceneFactory = std::function<engine::Scene*()>;
    static void setFirstSceneFactory(SceneFactory factory);

private:
    GameApplication() = default;
};

// Called by the host at exit, before the VM goes: destroys the held application.
extern "C" void vq_app_destroy();
