#pragma once
// The optional glow picture that a touchable object can carry to draw attention to itself.

#include <string>

#include "engine/Geometry.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

class Glowable {
  public:
    Glowable() = default;
    // Releases the glow sprite (its parent may keep showing it).
    virtual ~Glowable();
    Glowable(const Glowable&) = delete;
    Glowable& operator=(const Glowable&) = delete;

    // Makes the glow sprite from `picture` (opacity 0) at `position`, `scale` and local z-order
    // `zOrder`, and adds it to `parent`. Logged and nothing made when the picture or the parent is
    // missing.
    void createGlow(engine::Node* parent, const std::string& picture, const engine::Vec2& position,
                    float scale, int zOrder);
    // Fades the glow in to 255 over 0.2 s.
    void showGlow();
    // Pulses the glow for ever: to 100 over 0.6 s, back to 255 over 0.6 s.
    void animGlow();
    // Stops the glow's actions and fades it out over 0.1 s.
    void hideGlow();
    // The glow sprite (owned by its parent) or null. Every operation does nothing without one.
    engine::Sprite* getGlow() const { return _glow; }

  private:
    engine::Sprite* _glow = nullptr;  // retained
};
