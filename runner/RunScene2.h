#pragma once
// Run level 2: the hand-made course that teaches the obstacle. Main thread only.

#include "runner/RunScene.h"

class RunScene2 : public RunScene {
  public:
    // The level's scene (`RunScene::scene` calls it for level 2); null when it cannot be made.
    static engine::Scene* scene(int level, int part);
    // The base's entering; the placed layout within reach becomes the course every 0.25 s.
    void onEnter() override;
    void onStopSchedulers() override;
    void updateInteractions(float dt);

  protected:
    RunScene2(int level, int part);
};
