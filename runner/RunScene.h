#pragma once
// The run levels. Until the runner lands, the factory gives a placeholder scene holding a layer
// named "runLayer": the level's number on a dark screen; a tap or the back key leads to the main
// menu, so the game stays playable.

#include "GameScene.h"
#include "engine/Layer.h"

namespace engine {
class EventListener;
class Scene;
}  // namespace engine

// A run level is a level base, so the daily play-time limit runs while it is on screen.
class RunScene : public vq::GameScene {
public:
    // A new scene holding run level `level` (1 to 10) as its child "runLayer"; null outside 1 to 10.
    static engine::Scene* scene(int level, int part);
    static RunScene* create(int level, int part);

    // Stops the run's per-frame update and its schedules at once (a scene change is coming).
    void onTransitionExitSoon();

    void onEnter() override;
    void onExit() override;
    // Back to the main menu behind the loading cover (once).
    void leaveToMenu();

    int level() const { return _level; }
    int part() const { return _part; }

private:
    int _level = 0;
    int _part = 0;
    bool _leaving = false;
    engine::EventListener* _touchListener = nullptr;
    engine::EventListener* _keyListener = nullptr;
};

// The first-launch update layer: downloads the language's content (not for "zh"), then goes to
// run level 1.
class UpdaterScene : public engine::Layer {
public:
    static UpdaterScene* create();
    void onEnter() override;
    // After 0.2 s replaces the running scene with run level 1.
    void continueToGame();
};
