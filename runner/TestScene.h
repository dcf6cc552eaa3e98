#pragma once
// TestScene: a developer bench for level 3's music, the band members' animations and the
// collectibles, without the run. The level's tracks start at once; play runs the background and a
// stream of stars past the band with every member's loop audible, pause stops it, reload makes a
// new bench and home leaves for the main menu. Nothing in the game opens it. Main thread only.

#include <memory>
#include <vector>

#include "engine/Layer.h"

namespace engine {
class Ref;
class Scene;
}  // namespace engine
namespace ZIR {
class Player;
}
namespace vq {
class StandardButtons;
}

class RunConductor;
class RunParalax;

class TestScene : public engine::Layer {
  public:
    // The button bar's buttons (home, play and pause, reload).
    static constexpr int kHome = 3001;
    static constexpr int kPlayPause = 3007;
    static constexpr int kReload = 3013;
    // How fast the background and the stars pass, in points a second.
    static constexpr float kScrollSpeed = 1000;

    static engine::Scene* scene();
    static TestScene* create();

    // Level 3's conductor and background, the button bar, the night sky and the members.
    void onEnter() override;
    // While running: the background and the stars move on; stars near the left edge are picked up,
    // those past it removed.
    void update(float dt) override;

    // By the sender's tag: play and pause toggle the run, reload and home clean up and change the
    // scene (a new bench, the main menu).
    void onMenuCallback(engine::Ref* sender);
    // Every member's loop plays; the members near the screen show and play, the others hide.
    void startRun();
    // The loops go silent and the members stand still.
    void pauseRun();
    // While running: five stars ahead of the screen.
    void addTargets(float dt);

    int getLevel() const { return level; }
    bool isRunning() const { return running; }
    RunConductor* getConductor() const { return conductor.get(); }
    RunParalax* getParalax() const { return paralax; }
    engine::Node* getTargetsNode() const { return targetsNode; }
    const std::vector<ZIR::Player*>& getPlayers() const { return players; }
    vq::StandardButtons* getButtons() const { return buttons; }

  private:
    TestScene() = default;
    ~TestScene() override;
    // Stops the music and forgets the members (before a scene change).
    void cleanUp();

    int level = 3;
    bool running = false;
    bool built = false;
    bool leaving = false;
    // The collectibles' speed factor.
    float speedFactor = 1.0f;
    std::unique_ptr<RunConductor> conductor;
    RunParalax* paralax = nullptr;
    engine::Node* targetsNode = nullptr;
    std::vector<ZIR::Player*> players;  // children
    vq::StandardButtons* buttons = nullptr;
};
