#pragma once

// The in-game menu: a circular main button in the top-left corner whose three-line icon turns
// into a cross while a fan of typed buttons springs out of it over a grey layer. Opening pauses
// the level (the main scheduler and every sound effect); choosing a button closes the fan and runs
// the level's callback for it, for some types after 0.7 s. Main thread only.

#include <bitset>
#include <functional>
#include <string>

#include "core/KeyController.h"
#include "engine/Node.h"
#include "ui/BackKeyController.h"
#include "ui/MMenu.h"

namespace engine {
class DrawNode;
class EventListenerTouchOneByOne;
}  // namespace engine

namespace vq {

class ContextMenu : public engine::Node, public BackKeyDelegate, public KeyDelegate {
  public:
    enum Type : int { Repeat = 1, Home = 2, Sound = 3, Settings = 4, Help = 5, Pause = 6, Photo = 7 };
    static constexpr int kSlots = 10;
    static constexpr int kGreyLayerTag = 8;
    static constexpr float kIconSpeed = 3.3666666f;
    static constexpr float kFanRadius = 187;
    static constexpr int kBackKeyPriority = 2000000000;
    static constexpr int kKeyPriority = 1000000;

    // Autoreleased, after its set-up; null on failure.
    static ContextMenu* create();
    bool init() override;
    ~ContextMenu() override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    // Adds the button of `type` (1..7) to the fan; `callback` runs with the sender when chosen.
    void addButton(int type, const MenuCallback& callback);
    // Adds a ready item to the menu (not the fan), closing the fan when chosen; `disable` and
    // `delay` as for the typed buttons.
    void addCustomButton(MenuItemSprite* item, bool disable, bool delay);

    void setOpenCallback(std::function<void()> callback) { _openCallback = std::move(callback); }
    void setCloseCallback(std::function<void()> callback) { _closeCallback = std::move(callback); }
    void resetShowMenuCallback();
    void resetHideMenuCallback();
    // Re-enables the menu's touches.
    void doNothing();

    void setEnabled(bool enabled);
    void enable(bool enabled);
    MMenu* getMenu() const { return _menu; }
    MenuItemSprite* getMainButton() const { return _mainButton; }
    MenuItemSprite* getButton(int type) const;
    void setPosition(float x, float y);
    using engine::Node::setPosition;
    void setMainButtonVisible(bool visible);
    void setButtonEnabled(int type, bool enabled);
    void setButtonVisible(int type, bool visible);
    void setButtonsVisible(bool visible);
    void setFocus(int tag);
    void simulatePressButton(int tag);

    void mainButtonClicked();
    void greyLayerClicked();
    // Closed: false. Open: true, and closes the menu unless it is animating.
    bool backPressed() override;
    // Declines every key.
    bool keyPressed(int keyCode) override;

    void showMenu();
    void hideMenu();
    void callCallback(const MenuCallback& callback, bool disable, bool close, bool delay, engine::Ref* sender);
    void musicCallback(const MenuCallback& callback, engine::Ref* sender);
    void callShowMenuCallback();
    void callHideMenuCallback();
    void drawMainIcon(float t);

    bool isOpen() const { return _open; }
    bool isBusy() const { return _busy; }
    float getIconPhase() const { return _t; }
    const std::string& getLocalyticsValue() const { return _analyticsValue; }
    const engine::Vec2& getMainPosition() const { return _mainPosition; }
    engine::Node* getGreyLayer() const { return _greyLayer; }

    // Picture of a type; empty outside 1..7.
    static std::string pictureFor(int type, bool soundOn);

  protected:
    MenuItemSprite* createButton(const std::string& picture);
    void setLocalyticsValue(int tag);
    void repositionButtons(bool opened);
    void showGreyLayer();
    void hideGreyLayer();

    bool _homePressed = false;
    engine::Vec2 _mainPosition;
    MMenu* _menu = nullptr;
    MenuItemSprite* _mainButton = nullptr;
    MenuItemSprite* _buttons[kSlots] = {};
    std::bitset<kSlots> _shown;
    bool _open = false;
    bool _busy = false;
    std::function<void()> _closedCallback, _openedCallback;
    std::string _analyticsValue;
    MenuItemSprite* _greyLayer = nullptr;
    std::function<void()> _openCallback, _closeCallback;
    engine::DrawNode* _icon = nullptr;
    float _t = 0;
    float _iconSpeed = 0;
    bool _disabledFromOutside = false;
    bool _volumesWereZero = false;
    int _focus = 0;
    bool _schedulerPaused = false;
    // Swallows every touch while the fan is moving, so no tap reaches the level below.
    engine::EventListenerTouchOneByOne* _blocker = nullptr;
};

}  // namespace vq
