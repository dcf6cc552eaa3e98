#pragma once
// Run level 1: the hand-made course that teaches holding and letting go. Main thread only.

#include "runner/RunScene.h"

class RunScene1 : public RunScene {
  public:
    // The level's scene (`RunScene::scene` calls it for level 1); null when it cannot be made.
    static engine::Scene* scene(int level, int part);
    // The base's frame, then the placed layout within reach becomes the course.
    void update(float dt) override;

  protected:
    RunScene1(int level, int part);
};
