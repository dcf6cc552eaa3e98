#pragma once
// The first scene: half a second of white, then the first real scene (run level 1 on the first
// launch, the main menu on later ones).

#include "engine/Layer.h"

namespace engine {
class Scene;
}

class SplashScene : public engine::LayerColor {
public:
    // Settings flag: true until the splash has once chosen a first real scene.
    static const char* const kFirstTimeKey;
    // Seconds of white before `next`.
    static constexpr float kDelay = 0.5f;

    // A new scene holding one splash layer (autoreleased).
    static engine::Scene* scene();
    // Autoreleased; null when initialisation fails.
    static SplashScene* create();

    // White, reads the first-launch flag, sends "Splash Screen Started" and schedules
    // `next(false)` after 0.5 s.
    bool init() override;

    // Sends "Splash Screen Finished" and replaces the running scene directly: the debug story
    // scene when debug flag 6 is set and it exists; else run level 1 (languages "en" and "es_MX")
    // or the update layer (other languages) on the first launch; else the main menu. Once a scene
    // is chosen the first-launch flag is stored false and flushed. When no scene can be made the
    // splash stays (logged).
    void next(bool skip);

    // The go-to-menu callback of start-up: clears `vq::Shared::shouldResetLevels` and replaces the
    // running scene directly with the main menu (the running scene stays, logged, when the menu
    // cannot be made).
    static void goToMenu();

    // The first-launch flag as read at initialisation.
    bool isFirstTime() const { return _firstTime; }

private:
    bool _firstTime = true;
};
