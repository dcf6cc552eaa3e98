#include "runner/RunScene2.h"

RunScene2::RunScene2(int level, int part) : RunScene(level, part) {
    bpm = 136;
}

engine::Scene* RunScene2::scene(int level, int part) { return sceneWith(new RunScene2(level, part)); }

void RunScene2::onEnter() {
    RunScene::onEnter();
    schedule([this](float dt) { updateInteractions(dt); }, 0.25f, "updateInteractions");
}

void RunScene2::onStopSchedulers() {
    RunScene::onStopSchedulers();
    unschedule("updateInteractions");
}

void RunScene2::updateInteractions(float) { layOutAhead(); }
