#include "runner/RunScene4.h"

RunScene4::RunScene4(int level, int part) : RunScene(level, part) {}

engine::Scene* RunScene4::scene(int level, int part) { return sceneWith(new RunScene4(level, part)); }
