#pragma once
// The 2D offset camera of a scene.
//
// screen point = world point - camera position + visible centre. Until `setPosition` is called the
// camera sits at the visible centre (following the view), so screen and world points agree.

#include "engine/Node.h"

namespace engine {

class Camera : public Node {
  public:
    // An autoreleased camera at the visible centre.
    static Camera* create();

    // Marks the position as chosen: from now on the camera no longer follows the visible centre.
    void setPosition(const Vec2& position) override;
    using Node::setPosition;
    // Back to following the visible centre.
    void resetToDefault();
    bool isDefaultPosition() const { return _followsCentre; }

    // Camera position minus the visible centre: what the picture is shifted by (negated).
    Vec2 getOffset() const;
    // World point -> screen (design) point, and back.
    Vec2 worldToScreen(const Vec2& world) const;
    Vec2 screenToWorld(const Vec2& screen) const;
    // The view transform applied to the scene when drawing: translate(-offset).
    Mat4 getViewMatrix() const;

    // The camera of the running scene, or null.
    static Camera* getDefaultCamera();

  private:
    static Vec2 visibleCentre();
    bool _followsCentre = true;
};

}  // namespace engine
