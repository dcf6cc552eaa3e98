#pragma once
// Run level 4: the generated course of levels 4 to 10. Main thread only.

#include "runner/RunScene.h"

class RunScene4 : public RunScene {
  public:
    // The level's scene (`RunScene::scene` calls it for level 4 to 10); null when it cannot be made.
    static engine::Scene* scene(int level, int part);

  protected:
    RunScene4(int level, int part);
};
