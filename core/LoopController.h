#pragma once
// A forwarding facade over the engine's scene runner: never installed itself, each operation calls
// the engine's running instance. Made by `vq::Shared::getLoopController`.

#include "engine/SceneRunner.h"

namespace engine {
class Scene;
}

namespace vq {

class LoopController : public engine::SceneRunner {
public:
    LoopController() = default;

    void stopAnimation() override;
    void startAnimation() override;
    void mainLoop(float dt) override;
    void mainLoop();
    // Seconds per frame, narrowed to float.
    void setAnimationInterval(double seconds) override;
    // The engine's runner runs `scene` as its first scene.
    void runWithSplashScene(engine::Scene* scene);
    // Clears to opaque white and presents on the engine's view when there is one.
    void drawSplashScreen();
};

}  // namespace vq
