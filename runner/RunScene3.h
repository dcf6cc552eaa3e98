#pragma once
// Run level 3 (130 beats a minute): the hand-made course under water. Before the run the band
// stands above the water; once it runs, the water reaches up to 290: the band swims slowly there,
// splashes when it reaches the surface, and a vehicle can rise only while it is in the water.
// Main thread only.

#include "runner/RunScene.h"

namespace engine {
class ParticleSystem;
}

class RunScene3 : public RunScene {
  public:
    // The water: below `kWaterLine` the band is in it; between the surface heights it splashes.
    static constexpr float kWaterLine = 290;
    static constexpr float kSurfaceLow = 240;
    static constexpr float kSurfaceHigh = 280;
    // The floor while the band waits above the water, and the friction of a member in it.
    static constexpr float kWaitingFloor = 320;
    static constexpr float kWaterFriction = 6;

    // The level's scene (`RunScene::scene` calls it for level 3); null when it cannot be made.
    static engine::Scene* scene(int level, int part);

    // The base's initialisation; the floor raised above the water until the run starts.
    bool init() override;
    // The base's entering; the sky, the water splash, the placed layout every 0.25 s.
    void onEnter() override;
    // The floor goes down to the bottom of the water and the water checks start (every 0.1 s);
    // then the base's start.
    void onRunStarted() override;
    // The base's schedules, "updateInteractions" and "checkWaterContact".
    void onStopSchedulers() override;

    // The placed layout within reach becomes the course.
    void updateInteractions(float dt);
    // In the water the band is slowed (a vehicle can rise); out of it the band moves freely (a
    // vehicle cannot rise).
    void checkWaterContact(float dt);
    // At the surface while the run goes on, the splash follows the band to `x` and plays once per
    // entry; anywhere else it stops and is ready again.
    void doWaterContact(float x);

    engine::ParticleSystem* getWaterParticles() const { return waterParticles; }
    bool isSplashReady() const { return splashReady; }

  protected:
    explicit RunScene3(int level, int part);

  private:
    engine::ParticleSystem* waterParticles = nullptr;
    bool splashReady = true;
};
