#pragma once
// The first scene. Until the band game lands, the splash is a plain placeholder scene.

namespace engine {
class Scene;
}

class SplashScene {
public:
    // A new first scene (autoreleased).
    static engine::Scene* scene();
    // Replaces the running scene with the main menu (the placeholder scene until the menu exists).
    static void goToMenu();
};
