#include "runner/RunScene1.h"

RunScene1::RunScene1(int level, int part) : RunScene(level, part) {}

engine::Scene* RunScene1::scene(int level, int part) { return sceneWith(new RunScene1(level, part)); }

void RunScene1::update(float dt) {
    RunScene::update(dt);
    layOutAhead();
}
