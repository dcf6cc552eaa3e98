#pragma once
// The root of a scene graph: design-sized, anchor (0.5, 0.5) ignored for position, position (0, 0),
// with its own default camera.

#include "engine/Camera.h"
#include "engine/Node.h"

namespace engine {

class Scene : public Node {
  public:
    // An autoreleased empty scene.
    static Scene* create();

    Scene();
    ~Scene() override;
    bool init() override;

    // The scene's camera (owned by the scene, not a child).
    Camera* getDefaultCamera() const { return _defaultCamera; }

    std::string getDescription() const override;

  protected:
    Camera* _defaultCamera = nullptr;
};

}  // namespace engine
