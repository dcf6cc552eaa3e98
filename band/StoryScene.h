#pragma once
// The cut-scene stories.

#include <string>

namespace engine {
class Scene;
}

class StoryScene {
public:
    // A new scene playing the story `name` (autoreleased), or null when there is no such story.
    static engine::Scene* scene(const std::string& name);
};
