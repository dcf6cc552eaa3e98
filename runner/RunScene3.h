#pragma once
// Run level 3: the hand-made course with water. Main thread only.

#include "runner/RunScene.h"

class RunScene3 : public RunScene {
  public:
    // The level's scene (`RunScene::scene` calls it for level 3); null when it cannot be made.
    static engine::Scene* scene(int level, int part);
    // The base's entering; the placed layout within reach becomes the course every 0.25 s.
    void onEnter() override;
    void onStopSchedulers() override;
    void updateInteractions(float dt);

  protected:
    RunScene3(int level, int part);
};
