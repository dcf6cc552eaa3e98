#include "band/StoryScene.h"

// The stories are not in the game yet: every name gives no scene.
engine::Scene* StoryScene::scene(const std::string&) { return nullptr; }
