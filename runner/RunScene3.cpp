#include "runner/RunScene3.h"

RunScene3::RunScene3(int level, int part) : RunScene(level, part) {
    bpm = 130;
}

engine::Scene* RunScene3::scene(int level, int part) { return sceneWith(new RunScene3(level, part)); }

void RunScene3::onEnter() {
    RunScene::onEnter();
    schedule([this](float dt) { updateInteractions(dt); }, 0.25f, "updateInteractions");
}

void RunScene3::onStopSchedulers() {
    RunScene::onStopSchedulers();
    unschedule("updateInteractions");
}

void RunScene3::updateInteractions(float) { layOutAhead(); }
