#pragma once

// A sprite that reports taps on it: a one-by-one touch listener at a fixed priority (-1 by
// default) takes a touch that begins inside the sprite's bounding size and runs the click
// callback. Main thread only.

#include <functional>
#include <string>

#include "engine/Sprite.h"

namespace engine {
class EventListenerTouchOneByOne;
class Texture2D;
}  // namespace engine

namespace vq {

class ClickableSprite : public engine::Sprite {
  public:
    using ClickCallback = std::function<void(ClickableSprite* sender)>;

    static constexpr int kDefaultTouchPriority = -1;

    // Autoreleased; null when the picture cannot be loaded.
    static ClickableSprite* create();
    static ClickableSprite* create(const std::string& file, ClickCallback callback = nullptr);
    static ClickableSprite* createWithFrameName(const std::string& frameName, ClickCallback callback);
    static ClickableSprite* createWithTexture(engine::Texture2D* texture, ClickCallback callback);
    // An empty sprite of `node`'s size with `node` as its child.
    static ClickableSprite* createWithNode(engine::Node* node, ClickCallback callback);

    // The picture goes in as a child at (0, 0), anchor (0, 0).
    void addMask(engine::Node* picture);
    void addMask(const std::string& file);
    void setClickCallback(ClickCallback callback) { _click = std::move(callback); }
    // Also moves the registered listener.
    void setTouchPriority(int priority);
    int getTouchPriority() const { return _touchPriority; }

    void onEnter() override;
    void onExit() override;

  protected:
    ClickableSprite() = default;
    ~ClickableSprite() override;
    static ClickableSprite* finish(ClickableSprite* sprite, bool ok, ClickCallback callback);
    bool touchBegan(engine::Touch* touch);

    ClickCallback _click;
    int _touchPriority = kDefaultTouchPriority;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while entered
};

}  // namespace vq
