#pragma once
// The touch menu of every screen and its menu items whose click handler is a function object
// taking the sender; the slide-in/out mix-in; an instant action running a stored callback.
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/ActionInstant.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Ref.h"
#include "Translator.h"

namespace engine {
class Action;
class Event;
class Touch;
}  // namespace engine

namespace vq {

class Label;

// Touch menu: only the touch with id 0 counts, one menu at a time tracks a touch, an optional
// view rectangle limits where it is touched, a finished tap plays "vqsounds/click.mp3" (when the
// sound is on) and locks the menu for 0.1 s. Raw touches go to optional forwarders.
class MMenu : public engine::Menu {
  public:
    using TouchesCallback = std::function<void(const std::vector<engine::Touch*>&, engine::Event*)>;
    using TouchBeganCallback = std::function<bool(engine::Touch*, engine::Event*)>;
    using TouchCallback = std::function<void(engine::Touch*, engine::Event*)>;

    // The menu that tracks the current touch, or null.
    static MMenu* lastMenuTag;

    // Autoreleased menus with the items in order (null entries are skipped, so a null-terminated
    // list works), click sound off, no view rectangle; placed at the window centre like the
    // engine menu (callers place it). Null when the set-up fails.
    static MMenu* create();
    template <class... Items>
    static MMenu* create(engine::MenuItem* first, Items... rest) {
        return createWithArray(std::vector<engine::MenuItem*>{first, rest...});
    }
    static MMenu* createWithItems(engine::MenuItem* first, const std::vector<engine::MenuItem*>& rest);
    static MMenu* createWithArray(const std::vector<engine::MenuItem*>& items);

    ~MMenu() override;
    bool initWithArray(const std::vector<engine::MenuItem*>& items) override;

    // The click lock: open (touchable) or closed.
    void enableTouch() { _clickLockOpen = true; }
    void disableTouch() { _clickLockOpen = false; }
    bool isTouchUnlocked() const { return _clickLockOpen; }

    void setSoundEnabled(bool enabled) { _soundEnabled = enabled; }
    bool isSoundEnabled() const { return _soundEnabled; }

    // World coordinates; the zero rectangle means no limit.
    void setViewRect(const engine::Rect& rect) { _viewRect = rect; }
    const engine::Rect& getViewRect() const { return _viewRect; }

    bool isTracking() const { return _tracking != 0; }
    engine::MenuItem* getTrackedItem() const { return _trackedItem; }

    // The visible, enabled item whose content rectangle holds the touch; the highest local
    // z-order wins, the later child among equals. Null when none.
    engine::MenuItem* itemForTouch(engine::Touch* touch);

    // Forwarders of the raw touches (id 0 only, before the menu's own handling).
    void setTouchesBeganCallback(TouchesCallback cb) { _touchesBegan = std::move(cb); }
    void setTouchesMovedCallback(TouchesCallback cb) { _touchesMoved = std::move(cb); }
    void setTouchesEndedCallback(TouchesCallback cb) { _touchesEnded = std::move(cb); }
    // The result of the touch-began forwarder is ignored.
    void setTouchBeganCallback(TouchBeganCallback cb) { _touchBegan = std::move(cb); }
    void setTouchMovedCallback(TouchCallback cb) { _touchMoved = std::move(cb); }
    void setTouchEndedCallback(TouchCallback cb) { _touchEnded = std::move(cb); }

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) override;
    // Stops the menu's actions, closes the click lock, releases the class-wide tracking slot when
    // it holds this menu, runs the engine exit and removes every item.
    void onExit() override;

  protected:
    MMenu() = default;
    engine::MenuItem* getItemForTouch(engine::Touch* touch) override { return itemForTouch(touch); }
    void releaseTracking();

    int _tracking = 0;
    engine::MenuItem* _trackedItem = nullptr;  // a child, not retained
    bool _clickLockOpen = true;
    bool _soundEnabled = false;
    TouchesCallback _touchesBegan, _touchesMoved, _touchesEnded;
    TouchBeganCallback _touchBegan;
    TouchCallback _touchMoved, _touchEnded;
    engine::Rect _viewRect;
};

// Click handler type of the items: called with the item.
using MenuCallback = std::function<void(engine::Ref*)>;

// Sprite menu item whose activation runs `call`.
class MenuItemSprite : public engine::MenuItemSprite {
  public:
    static MenuItemSprite* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled,
                                  const MenuCallback& callback);
    static MenuItemSprite* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled);
    static MenuItemSprite* create(engine::Node* normal, engine::Node* selected, const MenuCallback& callback);


    // The hooks: run before the click callback, on selection and on unselection.
    void setPreClickCallback(std::function<void()> cb) { _preClick = std::move(cb); }
    void setSelectCallback(std::function<void()> cb) { _onSelect = std::move(cb); }
    void setUnselectCallback(std::function<void()> cb) { _onUnselect = std::move(cb); }

    void selected() override;
    void unselected() override;
    virtual const MenuCallback& getCallback() const { return _click; }
    virtual void setCallback(const MenuCallback& callback) { _click = callback; }
    // The pre-click hook, then the click callback, each when set.
    virtual void call(engine::Ref* sender);

    // New images from sprite-frame names of the cache (null or empty: none for that state).
    void replaceImages(const char* normalFrame, const char* selectedFrame, const char* disabledFrame);
    void replaceImages(engine::Node* normal, engine::Node* selected, engine::Node* disabled);

  protected:
    MenuCallback _click;
    std::function<void()> _preClick, _onSelect, _onUnselect;
};

// An item of three `vq::Label`s (normal, selected, disabled) of one text, font and size.
class MenuItemText : public MenuItemSprite {
  public:
    static MenuItemText* create(const std::string& text, const MenuCallback& callback, float fontSize,
                                const engine::Color3B& color, const std::string& fontFile);
    // Each label centred in `area`; the item's content size is the area.
    static MenuItemText* create(const std::string& text, const MenuCallback& callback, const engine::Size& area,
                                float fontSize, const engine::Color3B& color, const std::string& fontFile);
    // The same with the translation's own size, scale and offset.
    static MenuItemText* create(const Translator::Result& text, const MenuCallback& callback, float fontSize,
                                const engine::Color3B& color, const std::string& fontFile);
    static MenuItemText* create(const Translator::Result& text, const MenuCallback& callback,
                                const engine::Size& area, float fontSize, const engine::Color3B& color,
                                const std::string& fontFile);

    // Text, size, font of all three labels; the item takes the disabled label's content size.
    void setText(const std::string& text);
    void setText(const Translator::Result& text);
    void setFontSize(float size);
    void setFontName(const std::string& fontFile);
    void setNormalFontColor(const engine::Color3B& color);
    void setSelectedFontColor(const engine::Color3B& color);
    void setDisabledFontColor(const engine::Color3B& color);
    void setFontColor(const engine::Color3B& color);

    Label* getNormalLabel() const { return _labels[0]; }
    Label* getSelectedLabel() const { return _labels[1]; }
    Label* getDisabledLabel() const { return _labels[2]; }

    // Takes the three labels as images (used by the factories).
    bool initWithLabels(Label* normal, Label* selected, Label* disabled, const MenuCallback& callback);

  protected:
    void takeDisabledSize();
    Label* _labels[3] = {nullptr, nullptr, nullptr};  // children
};

// The store badge (Amazon or Play by device), or the frames "more_games/btn_open_*.png" when the
// link can be opened.
class MenuItemStoreButton : public MenuItemSprite {
  public:
    static MenuItemStoreButton* create(const std::string& link, const MenuCallback& callback);
    static std::string normalPicture;
    static std::string pressedPicture;
};

// Image menu item whose activation runs `call`.
class MenuItemImage : public engine::MenuItemImage {
  public:
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const MenuCallback& callback);
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled);
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, const MenuCallback& callback);
    static MenuItemImage* create(const std::string& normal, const std::string& selected);

    virtual const MenuCallback& getCallback() const { return _click; }
    virtual void setCallback(const MenuCallback& callback) { _click = callback; }
    // The click callback when set.
    virtual void call(engine::Ref* sender);
    // New sprites of the three pictures (empty: none for that state).
    void replaceImages(const std::string& normal, const std::string& selected, const std::string& disabled);

  protected:
    bool setUp(const std::string& normal, const std::string& selected, const std::string& disabled,
               const MenuCallback& callback);
    MenuCallback _click;
};

// Toggle item: activation switches to the next sub-item, then runs `call`.
class MenuItemToggle : public engine::MenuItemToggle {
  public:
    static MenuItemToggle* create();
    static MenuItemToggle* create(engine::MenuItem* item);
    // Sub-items in order (null entries skipped), selected index 0.
    static MenuItemToggle* createWithTarget(const MenuCallback& callback, const std::vector<engine::MenuItem*>& items);
    template <class... Items>
    static MenuItemToggle* createWithTarget(const MenuCallback& callback, engine::MenuItem* first, Items... rest) {
        return createWithTarget(callback, std::vector<engine::MenuItem*>{first, rest...});
    }
    // The target is ignored.
    static MenuItemToggle* createWithTarget(engine::Ref* target, const MenuCallback& callback,
                                            const std::vector<engine::MenuItem*>& items);

    virtual const MenuCallback& getCallback() const { return _click; }
    virtual void setCallback(const MenuCallback& callback) { _click = callback; }
    virtual void call(engine::Ref* sender);

  protected:
    bool setUp(const MenuCallback& callback, const std::vector<engine::MenuItem*>& items);
    MenuCallback _click;
};

// Mix-in of items that slide between a moved-in and a moved-out place. A new move stops the one
// still running on the item, so two moves never fight over one item.
class MoveInOutProtocol {
  public:
    virtual ~MoveInOutProtocol();

    virtual bool getMoveEnabled() const { return _moveEnabled; }
    virtual void setMoveEnabled(bool enabled) { _moveEnabled = enabled; }
    virtual engine::Vec2 getMovedInPos() const { return _movedInPos; }
    virtual void setMovedInPos(const engine::Vec2& pos) { _movedInPos = pos; }
    virtual engine::Vec2 getMovedOutPos() const { return _movedOutPos; }
    virtual void setMovedOutPos(const engine::Vec2& pos) { _movedOutPos = pos; }
    virtual float getMoveInDuration() const { return _moveInDuration; }
    virtual void setMoveInDuration(float seconds) { _moveInDuration = seconds; }
    virtual float getMoveOutDuration() const { return _moveOutDuration; }
    virtual void setMoveOutDuration(float seconds) { _moveOutDuration = seconds; }
    virtual float getMoveInDelay() const { return _moveInDelay; }
    virtual void setMoveInDelay(float seconds) { _moveInDelay = seconds; }
    virtual float getMoveOutDelay() const { return _moveOutDelay; }
    virtual void setMoveOutDelay(float seconds) { _moveOutDelay = seconds; }

    void setMoveDuration(float seconds) { _moveInDuration = _moveOutDuration = seconds; }
    void setMoveDelay(float seconds) { _moveInDelay = _moveOutDelay = seconds; }

    // Each does nothing unless move enabled or `force`.
    void moveIn(bool force = false);
    void moveOut(bool force = false);
    void moveOutNow(bool force = false);
    // Game id "5": a plain 0.2 s move; otherwise a back-in-out eased move over `duration`.
    void runMoveAction(float duration, const engine::Vec2& target);
    engine::Action* getMoveAction() const { return _moveAction.get(); }

  protected:
    // The item the moves run on.
    virtual engine::Node* moveNode() = 0;

    bool _moveEnabled = true;
    engine::Vec2 _movedInPos, _movedOutPos;
    float _moveInDuration = 0, _moveOutDuration = 0, _moveInDelay = 0, _moveOutDelay = 0;
    engine::RefPtr<engine::Action> _moveAction;
};

class MenuItemSpriteInOut : public MenuItemSprite, public MoveInOutProtocol {
  public:
    static MenuItemSpriteInOut* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled,
                                       const MenuCallback& callback);
    static MenuItemSpriteInOut* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled);
    static MenuItemSpriteInOut* create(engine::Node* normal, engine::Node* selected, const MenuCallback& callback);

  protected:
    engine::Node* moveNode() override { return this; }
};

class MenuItemImageInOut : public MenuItemImage, public MoveInOutProtocol {
  public:
    static MenuItemImageInOut* create(const std::string& normal, const std::string& selected,
                                      const std::string& disabled, const MenuCallback& callback);
    static MenuItemImageInOut* create(const std::string& normal, const std::string& selected,
                                      const std::string& disabled);
    static MenuItemImageInOut* create(const std::string& normal, const std::string& selected);
    static MenuItemImageInOut* create(const std::string& normal, const std::string& selected,
                                      const MenuCallback& callback);

  protected:
    engine::Node* moveNode() override { return this; }
};

class MenuItemToggleInOut : public MenuItemToggle, public MoveInOutProtocol {
  public:
    static MenuItemToggleInOut* create();
    static MenuItemToggleInOut* create(engine::MenuItem* item);
    static MenuItemToggleInOut* createWithTarget(const MenuCallback& callback,
                                                 const std::vector<engine::MenuItem*>& items);
    template <class... Items>
    static MenuItemToggleInOut* createWithTarget(const MenuCallback& callback, engine::MenuItem* first,
                                                 Items... rest) {
        return createWithTarget(callback, std::vector<engine::MenuItem*>{first, rest...});
    }

  protected:
    engine::Node* moveNode() override { return this; }
};

// Instant action that runs a stored callback.
class CallFunc : public engine::ActionInstant {
  public:
    // Null (logged) when the callback is empty.
    static CallFunc* create(std::function<void()> callback);
    void update(float t) override;
    CallFunc* clone() const override;
    CallFunc* reverse() const override;

  protected:
    std::function<void()> _callback;
};

}  // namespace vq
