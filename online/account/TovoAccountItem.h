#pragma once
// One child's round bubble of the profile picker (avatar, name, points) and the picker's
// tap-to-close overlay. Main thread only.

#include <functional>
#include <string>

#include "account/Kid.h"
#include "engine/Layer.h"
#include "engine/Node.h"
#include "ui/BackKeyController.h"

namespace engine {
class EventListenerTouchOneByOne;
class Label;
class Sprite;
class Texture2D;
}  // namespace engine

namespace vq {

class AccountRequest;
class Incrementator;

class TovoAccountItem : public engine::Node {
  public:
    using SelectCallback = std::function<void(const std::string& uuid)>;
    static constexpr float kFullScale = 1.0f;
    static constexpr float kCollapsedScale = 0.68f;

    // A small bubble, or (`createBig`) a big one. Autoreleased; null when its pieces cannot be made.
    static TovoAccountItem* create(const Kid& kid, SelectCallback callback);
    static TovoAccountItem* createBig(const Kid& kid, SelectCallback callback);
    ~TovoAccountItem() override;

    // Unless collapsed: selected, white ring shown. Then the profile colour and the callback.
    void select();
    void unselect();
    // The collapsed look (disc hidden, scale 0.68) or the full look, animated over 0.2 s or at once.
    void switchView(bool collapsed, bool animated);
    engine::Color3B getColor() const;
    // Red, green, blue times `factor`, cut to 8 bits.
    static engine::Color3B darkerColor(const engine::Color3B& colour, float factor);
    // The picture with every pixel's colour replaced, alpha kept; retained, or null.
    static engine::Texture2D* getColoredTexture(const std::string& picture, const engine::Color3B& colour);
    // The avatar from its downloaded file, fetching it once when missing (status 200 or 0 only).
    void reloadImage(AccountRequest* request, const std::string& body, long status);
    void startPointsAnimation();
    void repositionPointsLeaf();
    // Within 50 of the centre on both axes (design coordinates).
    bool isContainsPoint(const engine::Vec2& world) const;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onTouchCancelled(engine::Touch* touch, engine::Event* event);

    const Kid& kid() const { return _kid; }
    bool isTouchable() const { return _touchable; }
    void setTouchable(bool touchable) { _touchable = touchable; }
    bool isSelected() const { return _selected; }
    bool isCollapsedLook() const { return _collapsedLook; }
    engine::Label* nameLabel() const { return _name; }

    void onEnter() override;
    void onExit() override;

  protected:
    TovoAccountItem() = default;
    bool init(const Kid& kid, SelectCallback callback, bool big);
    void showPressed(bool pressed);

    Kid _kid;
    SelectCallback _callback;
    bool _big = false;
    bool _touchable = true;
    bool _pressed = false;
    bool _selected = false;
    bool _collapsedLook = false;
    float _scale = 1.0f;
    engine::Sprite* _disc = nullptr;
    engine::Sprite* _pressedDisc = nullptr;
    engine::Sprite* _avatar = nullptr;
    engine::Sprite* _whiteRing = nullptr;
    engine::Sprite* _ring = nullptr;
    engine::Sprite* _pressedRing = nullptr;
    engine::Label* _name = nullptr;
    Incrementator* _counter = nullptr;
    engine::Node* _pointsLabel = nullptr;
    engine::Sprite* _leaf = nullptr;
    AccountRequest* _avatarRequest = nullptr;  // not owned; the first fetch
    bool _avatarRequested = false;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while in the scene
};

// The black layer (alpha 168) under the open list: a touch or the back key runs the callback.
class ScreenFader : public engine::LayerColor, public BackKeyDelegate {
  public:
    static constexpr int kBackKeyPriority = -500;
    // Placed at minus the visible centre, so that as a child of the centred picker it covers the
    // screen. Autoreleased.
    static ScreenFader* create(std::function<void()> callback);
    bool backPressed() override;
    void onEnter() override;
    void onExit() override;

  protected:
    ScreenFader() = default;
    void runCallbackLater();
    std::function<void()> _callback;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while in the scene
};

}  // namespace vq
