/*
 * Routes a single finger to one menu item and turns a completed tap into a call of that item's
 * stored callback. The menu picks an item when the touch begins, highlights it while the finger
 * stays on it, and activates it on release if it is still selected and the click lock is open. A
 * static slot shared by all menus lets one menu at a time own the touch, so every path that ends a
 * touch has to free it. Items hand the engine a small lambda that leads to their virtual call
 * method, which runs the callback. Sliding items and a callback action complete the set.
 */
#include "MMenu.h"

#include <algorithm>

#include "engine/ActionEase.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Touch.h"
#include "Label.h"
#include "Shared.h"
#include "platform/NativeManager.h"
#include "sound/SoundsController.h"

namespace vq {

namespace {
const char* const kTag = "MMenu";
constexpr int kClickSoundTag = 128;

// Shared ending of the factories: a failed set-up deletes the object and gives null, a good one is
// autoreleased, so callers retain what they want to keep.
template <class T>
T* finish(T* object, bool ok) {
    if (!ok) {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}
}  // namespace

// ---- MMenu --------------------------------------------------------------------------------------

MMenu* MMenu::lastMenuTag = nullptr;

MMenu* MMenu::create() { return createWithArray({}); }

MMenu* MMenu::createWithItems(engine::MenuItem* first, const std::vector<engine::MenuItem*>& rest) {
    std::vector<engine::MenuItem*> items{first};
    items.insert(items.end(), rest.begin(), rest.end());
    return createWithArray(items);
}

MMenu* MMenu::createWithArray(const std::vector<engine::MenuItem*>& items) {
    auto* menu = new MMenu();
    return finish(menu, menu->initWithArray(items));
}

// Null entries are dropped before the engine sees the list: {a, null, b} becomes {a, b}. The
// menu's own state is reset only after the engine set-up has succeeded.
bool MMenu::initWithArray(const std::vector<engine::MenuItem*>& items) {
    std::vector<engine::MenuItem*> present;
    for (engine::MenuItem* item : items)
        if (item) present.push_back(item);
    if (!engine::Menu::initWithArray(present)) return false;
    _tracking = 0;
    _trackedItem = nullptr;
    _clickLockOpen = true;
    _soundEnabled = false;
    _viewRect = engine::Rect::ZERO;
    return true;
}

MMenu::~MMenu() {
    // Only this menu's own claim is released; another menu tracking a finger keeps it.
    if (lastMenuTag == this) lastMenuTag = nullptr;
    _touchesBegan = _touchesMoved = _touchesEnded = nullptr;
    _touchBegan = nullptr;
    _touchMoved = _touchEnded = nullptr;
}

// Gives up the shared slot only if this menu holds it, so a menu that is cancelled or leaves the
// scene cannot end another menu's touch. The tracked item is left to the caller to clear.
void MMenu::releaseTracking() {
    if (lastMenuTag == this) lastMenuTag = nullptr;
    _tracking = 0;
}

// Hit test over the direct children; those that are not menu items, are hidden or are disabled are
// passed over.
engine::MenuItem* MMenu::itemForTouch(engine::Touch* touch) {
    if (!touch) return nullptr;
    const engine::Vec2 location = touch->getLocation();
    engine::MenuItem* best = nullptr;
    for (engine::Node* child : getChildren()) {
        auto* item = dynamic_cast<engine::MenuItem*>(child);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        // Testing in the item's own space takes its position, scale and rotation into account. The
        // borders count as inside: for a 100 x 40 item, x = 100 still hits and x = 100.5 does not.
        const engine::Vec2 local = item->convertToNodeSpace(location);
        const engine::Size size = item->getContentSize();
        if (local.x < 0 || local.y < 0 || local.x > size.width || local.y > size.height) continue;
        // Later children win among equal z-orders.
        if (!best || item->getLocalZOrder() >= best->getLocalZOrder()) best = item;
    }
    return best;
}

// Claims the touch by returning true, which needs a visible, enabled menu, an item under the
// finger and a free shared slot. The forwarders run before those checks, so they also hear touches
// that the menu then declines, but not touches outside the view rectangle. The click lock is not
// looked at here; it is tested when the finger lifts.
bool MMenu::onTouchBegan(engine::Touch* touch, engine::Event* event) {
    if (!touch || touch->getID() != 0) return false;
    if (!_viewRect.equals(engine::Rect::ZERO) && !_viewRect.containsPoint(touch->getLocation())) return false;
    if (_touchesBegan) _touchesBegan({touch}, event);
    if (_touchBegan) _touchBegan(touch, event);
    if (!isVisible() || !isEnabled()) return false;
    // A menu can be visible itself while a parent is hidden, so the whole chain of parents is
    // checked.
    for (engine::Node* p = getParent(); p; p = p->getParent())
        if (!p->isVisible()) return false;
    _trackedItem = itemForTouch(touch);
    if (!_trackedItem) return false;
    if (lastMenuTag) return false;  // another menu tracks the finger
    lastMenuTag = this;
    _tracking = 1;
    _trackedItem->selected();
    return true;
}

// Only the item picked at the start can be highlighted. Sliding off it removes the highlight,
// sliding back restores it, and sliding onto a neighbour selects nothing.
void MMenu::onTouchMoved(engine::Touch* touch, engine::Event* event) {
    if (!touch || touch->getID() != 0) return;
    if (_touchesMoved) _touchesMoved({touch}, event);
    if (_touchMoved) _touchMoved(touch, event);
    engine::MenuItem* current = itemForTouch(touch);
    if (current && current == _trackedItem) {
        _trackedItem->selected();
    } else if (_trackedItem && _trackedItem->isSelected()) {
        _trackedItem->unselected();
    }
}

void MMenu::onTouchEnded(engine::Touch* touch, engine::Event* event) {
    if (!touch || touch->getID() != 0) return;
    // The slot is freed before any callback runs, so it is already open to other menus whatever
    // the callbacks do.
    if (lastMenuTag == this) lastMenuTag = nullptr;
    if (_touchesEnded) _touchesEnded({touch}, event);
    if (_touchEnded) _touchEnded(touch, event);
    // The tracked pointer does not own the item, and the click may remove the item from the menu.
    // This reference keeps it alive until the method ends.
    engine::RefPtr<engine::MenuItem> item = _trackedItem;
    _trackedItem = nullptr;
    // A finger that slid off has already unselected the item, so lifting it elsewhere clicks
    // nothing. A closed lock also drops the click, and the highlight then stays as it is.
    if (item && item->isSelected() && _clickLockOpen && _tracking) {
        engine::RefPtr<MMenu> self(this);  // the click may take the menu out of the scene
        engine::logPrint(engine::LOG_INFO, kTag, "CLICK TAG %i", item->getTag());
        if (_soundEnabled) SoundsController::shared()->playEffect("vqsounds/click.mp3", nullptr, kClickSoundTag, false);
        // The lock closes and its reopening is scheduled before the item is activated. If the
        // click takes the menu out of the scene, onExit can then still cancel the pending action.
        // A second tap ending 0.05 s later is ignored, one ending after 0.1 s counts once the
        // action has run.
        disableTouch();
        // The action runs on this menu and is stopped in onExit, which is why capturing a plain
        // pointer is enough.
        runAction(engine::Sequence::create(engine::DelayTime::create(0.1f),
                                           CallFunc::create([this] { enableTouch(); }), nullptr));
        // Unselecting first means the callback finds the item in its normal state and the unselect
        // hook has already run.
        item->unselected();
        item->activate();
    }
    _tracking = 0;
}

// Ends the touch without a click: the highlight goes and the item is not activated.
void MMenu::onTouchCancelled(engine::Touch*, engine::Event*) {
    releaseTracking();
    if (_trackedItem && _trackedItem->isSelected()) _trackedItem->unselected();
    _trackedItem = nullptr;
}

// Leaving the scene is final for the items: they are removed with cleanup, so a menu that is to be
// shown again has to be filled again.
void MMenu::onExit() {
    stopAllActions();  // cancels a pending unlock
    _clickLockOpen = false;
    // A touch that never ends here (the menu left mid-touch) must not block every other menu.
    releaseTracking();
    // The pointer is not retained, so it is cleared before the children are removed and could be
    // destroyed.
    _trackedItem = nullptr;
    engine::Menu::onExit();
    removeAllChildrenWithCleanup(true);
}

// ---- MenuItemSprite -----------------------------------------------------------------------------

namespace {
// Activation of the items below runs their `call`.
template <class Item>
engine::MenuItem::Callback callThrough(Item* item) {
    // The lambda holds a plain pointer because the item itself stores it; a counted reference
    // would make the item keep itself alive. Since it goes through the virtual call method,
    // subclasses and later setCallback calls take effect without touching the engine's callback.
    return [item](engine::Ref* sender) { item->call(sender); };
}
}  // namespace

// The lambda can be passed before the click callback is set because it reads that member only on
// activation.
MenuItemSprite* MenuItemSprite::create(engine::Node* normal, engine::Node* selected, engine::Node* disabled,
                                       const MenuCallback& callback) {
    auto* item = new MenuItemSprite();
    const bool ok = item->initWithNormalSprite(normal, selected, disabled, callThrough(item));
    if (ok) item->_click = callback;
    return finish(item, ok);
}

MenuItemSprite* MenuItemSprite::create(engine::Node* normal, engine::Node* selected, engine::Node* disabled) {
    return create(normal, selected, disabled, nullptr);
}

MenuItemSprite* MenuItemSprite::create(engine::Node* normal, engine::Node* selected, const MenuCallback& callback) {
    return create(normal, selected, nullptr, callback);
}

// The hook runs before the image changes. The menu calls this again for each move inside the
// tracked item, so the hook can run several times during one touch.
void MenuItemSprite::selected() {
    if (_onSelect) _onSelect();
    engine::MenuItemSprite::selected();
}

void MenuItemSprite::unselected() {
    if (_onUnselect) _onUnselect();
    engine::MenuItemSprite::unselected();
}

// The pre-click hook runs even when no click callback is set, and it may still set or change that
// callback, which is read afterwards.
void MenuItemSprite::call(engine::Ref* sender) {
    if (_preClick) _preClick();
    if (_click) {
        auto click = _click;  // the callback may replace itself
        click(sender);
    }
}

// Turns the names into sprites and passes them to the node version. An unknown name is logged and
// then treated like an empty one.
void MenuItemSprite::replaceImages(const char* normalFrame, const char* selectedFrame, const char* disabledFrame) {
    auto frame = [](const char* name) -> engine::Node* {
        if (!name || !*name) return nullptr;
        engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(name);
        if (!sprite) engine::logPrint(engine::LOG_WARN, kTag, "replaceImages: unknown sprite frame '%s'", name);
        return sprite;
    };
    replaceImages(frame(normalFrame), frame(selectedFrame), frame(disabledFrame));
}

void MenuItemSprite::replaceImages(engine::Node* normal, engine::Node* selected, engine::Node* disabled) {
    // The normal image is kept when there is no new one, so the item does not lose its basic look.
    // The other two states are overwritten even with null.
    if (normal) setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
}

// Repeats the base factory because a static create builds a fixed type; the base version would
// return an item that cannot slide.
MenuItemSpriteInOut* MenuItemSpriteInOut::create(engine::Node* normal, engine::Node* selected, engine::Node* disabled,
                                                 const MenuCallback& callback) {
    auto* item = new MenuItemSpriteInOut();
    const bool ok = item->initWithNormalSprite(normal, selected, disabled, callThrough(item));
    if (ok) item->_click = callback;
    return finish(item, ok);
}

MenuItemSpriteInOut* MenuItemSpriteInOut::create(engine::Node* normal, engine::Node* selected,
                                                 engine::Node* disabled) {
    return create(normal, selected, disabled, nullptr);
}

MenuItemSpriteInOut* MenuItemSpriteInOut::create(engine::Node* normal, engine::Node* selected,
                                                 const MenuCallback& callback) {
    return create(normal, selected, nullptr, callback);
}

// ---- MenuItemText -------------------------------------------------------------------------------

bool MenuItemText::initWithLabels(Label* normal, Label* selected, Label* disabled, const MenuCallback& callback) {
    // All three labels are required, since later text and size changes rely on the disabled one
    // for the item's size.
    if (!normal || !selected || !disabled) return false;
    // Plain pointers are kept for later changes of text and colour; the labels stay alive as the
    // item's images.
    _labels[0] = normal;
    _labels[1] = selected;
    _labels[2] = disabled;
    if (!initWithNormalSprite(normal, selected, disabled, callThrough(this))) return false;
    _click = callback;
    return true;
}

namespace {
// One body for plain strings and translation results: the type of the text selects the matching
// Label factory, so only a translation brings its own size, scale and offset. A null area means
// the item keeps the size it gets from its labels.
template <class Text>
MenuItemText* makeText(const Text& text, const MenuCallback& callback, const engine::Size* area, float fontSize,
                       const engine::Color3B& color, const std::string& fontFile) {
    Label* labels[3];
    for (Label*& label : labels) {
        label = Label::create(text, fontFile, fontSize, engine::Size::ZERO, engine::TextHAlignment::CENTER,
                              engine::TextVAlignment::TOP);
        // Labels made in earlier rounds are autoreleased, so returning here leaves nothing to
        // free.
        if (!label) {
            engine::logPrint(engine::LOG_WARN, kTag, "MenuItemText: label could not be made (font '%s')",
                             fontFile.c_str());
            return nullptr;
        }
        label->setColor(color);
    }
    auto* item = new MenuItemText();
    if (!item->initWithLabels(labels[0], labels[1], labels[2], callback)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    // Anchor and position together centre each label: an area of 200 x 60 puts the label's middle
    // at (100, 30). This comes after the set-up so that the area replaces the size taken from the
    // images.
    if (area) {
        for (Label* label : labels) {
            label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            label->setPosition(engine::Vec2(area->width / 2, area->height / 2));
        }
        item->setContentSize(*area);
    }
    return item;
}
}  // namespace

MenuItemText* MenuItemText::create(const std::string& text, const MenuCallback& callback, float fontSize,
                                   const engine::Color3B& color, const std::string& fontFile) {
    return makeText(text, callback, nullptr, fontSize, color, fontFile);
}

MenuItemText* MenuItemText::create(const std::string& text, const MenuCallback& callback, const engine::Size& area,
                                   float fontSize, const engine::Color3B& color, const std::string& fontFile) {
    return makeText(text, callback, &area, fontSize, color, fontFile);
}

MenuItemText* MenuItemText::create(const Translator::Result& text, const MenuCallback& callback, float fontSize,
                                   const engine::Color3B& color, const std::string& fontFile) {
    return makeText(text, callback, nullptr, fontSize, color, fontFile);
}

MenuItemText* MenuItemText::create(const Translator::Result& text, const MenuCallback& callback,
                                   const engine::Size& area, float fontSize, const engine::Color3B& color,
                                   const std::string& fontFile) {
    return makeText(text, callback, &area, fontSize, color, fontFile);
}

// Called after each change of text, font or size so that the touch area follows the new text. It
// also replaces an area given at creation.
void MenuItemText::takeDisabledSize() {
    if (_labels[2]) setContentSize(_labels[2]->getContentSize());
}

// Changes the words only; font size, scale and offset from an earlier translation stay on the
// labels.
void MenuItemText::setText(const std::string& text) {
    for (Label* label : _labels)
        if (label) label->setString(text);
    takeDisabledSize();
}

// Each label applies the translation's size, scale and offset itself, so the item's size must be
// read after the loop.
void MenuItemText::setText(const Translator::Result& text) {
    for (Label* label : _labels)
        if (label) label->setString(text);
    takeDisabledSize();
}

void MenuItemText::setFontSize(float size) {
    for (Label* label : _labels) {
        if (!label) continue;
        // Starting from the label's current configuration keeps its font file and other settings.
        // Label's own setter for this is protected, so the configuration is written directly.
        engine::TTFConfig config = label->getTTFConfig();
        config.fontSize = size;
        label->setTTFConfig(config);
    }
    takeDisabledSize();
}

void MenuItemText::setFontName(const std::string& fontFile) {
    for (Label* label : _labels) {
        if (!label) continue;
        engine::TTFConfig config = label->getTTFConfig();
        config.fontFilePath = fontFile;
        label->setTTFConfig(config);
    }
    takeDisabledSize();
}

// Colours do not affect the size, so the colour setters leave the content size alone. The null
// checks cover an item whose labels were never set.
void MenuItemText::setNormalFontColor(const engine::Color3B& color) {
    if (_labels[0]) _labels[0]->setColor(color);
}
void MenuItemText::setSelectedFontColor(const engine::Color3B& color) {
    if (_labels[1]) _labels[1]->setColor(color);
}
void MenuItemText::setDisabledFontColor(const engine::Color3B& color) {
    if (_labels[2]) _labels[2]->setColor(color);
}
void MenuItemText::setFontColor(const engine::Color3B& color) {
    for (Label* label : _labels)
        if (label) label->setColor(color);
}

// ---- MenuItemStoreButton ------------------------------------------------------------------------

std::string MenuItemStoreButton::normalPicture;
std::string MenuItemStoreButton::pressedPicture;

// Picks the store pictures by device, but shows the "open" frames instead when the link can be
// opened on it. The two static paths are shared by all buttons and are updated in either case.
MenuItemStoreButton* MenuItemStoreButton::create(const std::string& link, const MenuCallback& callback) {
    NativeManager* native = NativeManager::shared();
    if (native->isAmazon()) {
        normalPicture = "images/store/btn_amazonstore_normal.png";
        pressedPicture = "images/store/btn_amazonstore_hover.png";
    } else {
        normalPicture = "images/store/btn_playstore_normal.png";
        pressedPicture = "images/store/btn_playstore_hover.png";
    }
    engine::Node *normal = nullptr, *selected = nullptr, *disabled = nullptr;
    if (native->canOpenUrl(link)) {
        // These are names in the sprite-frame cache, so their sheet has to be loaded beforehand;
        // the store pictures below are loaded as separate files.
        normal = engine::Sprite::createWithSpriteFrameName("more_games/btn_open_normal.png");
        selected = engine::Sprite::createWithSpriteFrameName("more_games/btn_open_hover.png");
        disabled = engine::Sprite::createWithSpriteFrameName("more_games/btn_open_normal.png");
    } else {
        normal = engine::Sprite::create(normalPicture);
        selected = engine::Sprite::create(pressedPicture);
        disabled = engine::Sprite::create(normalPicture);
    }
    // Only the normal picture is essential. The other two are passed on even if they are null.
    if (!normal) {
        engine::logPrint(engine::LOG_WARN, kTag, "MenuItemStoreButton: store badge pictures missing");
        return nullptr;
    }
    auto* item = new MenuItemStoreButton();
    const bool ok = item->initWithNormalSprite(normal, selected, disabled, callThrough(item));
    if (ok) item->_click = callback;
    return finish(item, ok);
}

// ---- MenuItemImage ------------------------------------------------------------------------------

bool MenuItemImage::setUp(const std::string& normal, const std::string& selected, const std::string& disabled,
                          const MenuCallback& callback) {
    // Ran from the factories of this class and of its sliding variant; the callback is stored only
    // once the engine has accepted the pictures.
    if (!initWithNormalImage(normal, selected, disabled, callThrough(this))) return false;
    _click = callback;
    return true;
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const MenuCallback& callback) {
    // An empty name stands for "no disabled picture".
    return create(normal, selected, std::string(), callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled) {
    return create(normal, selected, disabled, nullptr);
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, const MenuCallback& callback) {
    auto* item = new MenuItemImage();
    return finish(item, item->setUp(normal, selected, disabled, callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected) {
    return create(normal, selected, std::string(), nullptr);
}

void MenuItemImage::call(engine::Ref* sender) {
    if (_click) {
        // The copy keeps the running function alive if the callback calls setCallback on this
        // item.
        auto click = _click;
        click(sender);
    }
}

void MenuItemImage::replaceImages(const std::string& normal, const std::string& selected,
                                  const std::string& disabled) {
    // An empty name or a picture that fails to load leaves the present normal image in place,
    // while the same in the other two states clears them.
    if (engine::Sprite* s = normal.empty() ? nullptr : engine::Sprite::create(normal)) setNormalImage(s);
    setSelectedImage(selected.empty() ? nullptr : engine::Sprite::create(selected));
    setDisabledImage(disabled.empty() ? nullptr : engine::Sprite::create(disabled));
}

MenuItemImageInOut* MenuItemImageInOut::create(const std::string& normal, const std::string& selected,
                                               const std::string& disabled, const MenuCallback& callback) {
    // The set-up is inherited, so only the type created here differs from the plain image item.
    auto* item = new MenuItemImageInOut();
    return finish(item, item->setUp(normal, selected, disabled, callback));
}

MenuItemImageInOut* MenuItemImageInOut::create(const std::string& normal, const std::string& selected,
                                               const std::string& disabled) {
    return create(normal, selected, disabled, nullptr);
}

MenuItemImageInOut* MenuItemImageInOut::create(const std::string& normal, const std::string& selected) {
    return create(normal, selected, std::string(), nullptr);
}

MenuItemImageInOut* MenuItemImageInOut::create(const std::string& normal, const std::string& selected,
                                               const MenuCallback& callback) {
    return create(normal, selected, std::string(), callback);
}

// ---- MenuItemToggle -----------------------------------------------------------------------------

bool MenuItemToggle::setUp(const MenuCallback& callback, const std::vector<engine::MenuItem*>& items) {
    // The engine gets the lambda, not the callback itself, so the callback can be changed later
    // without rebuilding the toggle.
    if (!initWithCallback(callThrough(this), items)) return false;
    _click = callback;
    return true;
}

MenuItemToggle* MenuItemToggle::create() { return createWithTarget(MenuCallback(), std::vector<engine::MenuItem*>{}); }

MenuItemToggle* MenuItemToggle::create(engine::MenuItem* item) {
    // The explicit vector type selects the list overload over the variadic template.
    return createWithTarget(MenuCallback(), std::vector<engine::MenuItem*>{item});
}

MenuItemToggle* MenuItemToggle::createWithTarget(const MenuCallback& callback,
                                                 const std::vector<engine::MenuItem*>& items) {
    auto* item = new MenuItemToggle();
    return finish(item, item->setUp(callback, items));
}

MenuItemToggle* MenuItemToggle::createWithTarget(engine::Ref*, const MenuCallback& callback,
                                                 const std::vector<engine::MenuItem*>& items) {
    return createWithTarget(callback, items);
}

void MenuItemToggle::call(engine::Ref* sender) {
    if (_click) {
        // Copied for the same reason as in the image item: the callback may replace itself while
        // it runs.
        auto click = _click;
        click(sender);
    }
}

MenuItemToggleInOut* MenuItemToggleInOut::create() {
    return createWithTarget(MenuCallback(), std::vector<engine::MenuItem*>{});
}

MenuItemToggleInOut* MenuItemToggleInOut::create(engine::MenuItem* item) {
    return createWithTarget(MenuCallback(), std::vector<engine::MenuItem*>{item});
}

MenuItemToggleInOut* MenuItemToggleInOut::createWithTarget(const MenuCallback& callback,
                                                           const std::vector<engine::MenuItem*>& items) {
    auto* item = new MenuItemToggleInOut();
    return finish(item, item->setUp(callback, items));
}

// ---- MoveInOutProtocol --------------------------------------------------------------------------

MoveInOutProtocol::~MoveInOutProtocol() = default;

// Force overrides a disabled move for this one call and does not change the setting.
void MoveInOutProtocol::moveIn(bool force) {
    if (_moveEnabled || force) runMoveAction(_moveInDuration, _movedInPos);
}

void MoveInOutProtocol::moveOut(bool force) {
    if (_moveEnabled || force) runMoveAction(_moveOutDuration, _movedOutPos);
}

void MoveInOutProtocol::moveOutNow(bool force) {
    if (_moveEnabled || force) runMoveAction(0, _movedOutPos);
}

// Starts a move from wherever the item is now, so a move that interrupts another continues from
// the point reached. The new action is remembered for the next call to stop.
void MoveInOutProtocol::runMoveAction(float duration, const engine::Vec2& target) {
    engine::Node* node = moveNode();
    // Without a node there is nothing to move, and the remembered action is left untouched.
    if (!node) return;
    // Two moves on one item would fight each other: the newer one wins.
    if (_moveAction && node->getActionManager()) node->stopAction(_moveAction.get());
    engine::ActionInterval* action = nullptr;
    // The duration argument is used only by the eased branch.
    if (Shared::getGameId() == "5") {
        action = engine::MoveTo::create(0.2f, target);
    } else {
        action = engine::EaseBackInOut::create(engine::MoveTo::create(duration, target));
    }
    // The counted reference keeps the action valid after it has finished and the engine has let go
    // of it, so the next move can still pass it to stopAction.
    _moveAction = action;
    if (action) node->runAction(action);
}

// ---- CallFunc -----------------------------------------------------------------------------------

CallFunc* CallFunc::create(std::function<void()> callback) {
    // Calling an empty std::function throws, so such an action is refused at creation. Callers
    // that put the result into a sequence have to reckon with null.
    if (!callback) {
        engine::logPrint(engine::LOG_WARN, kTag, "CallFunc: empty callback");
        return nullptr;
    }
    auto* action = new CallFunc();
    action->_callback = std::move(callback);
    action->autorelease();
    return action;
}

// The time argument is unused because an instant action has no progress to follow.
void CallFunc::update(float) {
    if (_callback) _callback();
}

// The copy gets its own std::function, but pointers captured in it still lead to the same objects,
// which must outlive both actions.
CallFunc* CallFunc::clone() const { return create(_callback); }

// A callback has no opposite, so in a reversed sequence the same function runs at its mirrored
// place.
CallFunc* CallFunc::reverse() const { return clone(); }

}  // namespace vq
