/*
 * Works out how far the camera stands from the centre of the visible area and shifts points and
 * the view matrix by that offset, which is zero until a position is chosen.
 */
#include "engine/Camera.h"

#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"

namespace engine {

Camera* Camera::create() {
    auto* c = new Camera();
    c->_position = visibleCentre();
    c->autorelease();
    return c;
}

Vec2 Camera::visibleCentre() {
    SceneRunner* runner = SceneRunner::getInstance();
    Size s = runner->getVisibleSize();
    return runner->getVisibleOrigin() + Vec2(s.width / 2, s.height / 2);
}

void Camera::setPosition(const Vec2& position) {
    _followsCentre = false;
    Node::setPosition(position);
}

void Camera::resetToDefault() {
    // The base setter is used because this class's own would clear the flag.
    Node::setPosition(visibleCentre());
    _followsCentre = true;
}

Vec2 Camera::getOffset() const {
    // The stored position may be stale after the view changes, so it is not read while following.
    if (_followsCentre) return Vec2();
    return _position - visibleCentre();
}

Vec2 Camera::worldToScreen(const Vec2& world) const {
    return world - getOffset();
}

Vec2 Camera::screenToWorld(const Vec2& screen) const {
    return screen + getOffset();
}

Mat4 Camera::getViewMatrix() const {
    Vec2 o = getOffset();
    // An offset of (60, 0) moves the scene 60 points left.
    return Mat4::createTranslation(-o.x, -o.y);
}

Camera* Camera::getDefaultCamera() {
    Scene* s = SceneRunner::getInstance()->getRunningScene();
    return s ? s->getDefaultCamera() : nullptr;
}

}  // namespace engine
