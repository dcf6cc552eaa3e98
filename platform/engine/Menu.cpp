/*
 * Builds a layer of items and turns one touch at a time into selection and activation. A touch
 * that lands on an item moves the state from WAITING to TRACKING_TOUCH; moves pass the selection
 * along, and ending or cancelling the touch, or leaving the scene, returns to WAITING. The move,
 * end and cancel handlers do nothing outside TRACKING_TOUCH, so they depend on onTouchBegan having
 * accepted the touch. Hit testing goes from front to back, while the align methods place children
 * in list order.
 */
#include "engine/Menu.h"

#include <algorithm>

#include "engine/SceneRunner.h"
#include "engine/Touch.h"

namespace engine {

Menu* Menu::create() { return createWithArray({}); }

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* menu = new Menu();
    if (!menu->initWithArray(items)) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool Menu::init() { return initWithArray({}); }

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    _enabled = true;
    _state = State::WAITING;
    _selectedItem.reset();
    const Size win = SceneRunner::getInstance()->getWinSize();
    setIgnoreAnchorForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(win);
    setPosition(Vec2(win.width / 2, win.height / 2));
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    setTouchMode(TouchMode::ONE_BY_ONE);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    int z = 0;
    for (MenuItem* item : items) {
        // A null entry is skipped but still uses up its z value, so an item's z equals its index
        // in the array.
        if (item) addChild(item, z);
        ++z;
    }
    return true;
}

void Menu::alignItemsVertically() { alignItemsVerticallyWithPadding(5); }

void Menu::alignItemsVerticallyWithPadding(float padding) {
    // Starts at minus one padding because the loop adds a gap per child, leaving n - 1 gaps.
    // Unscaled heights 40 and 20 with padding 5 give 65, so y starts at 32.5 and the centres land
    // at 12.5 and -22.5.
    float height = -padding;
    for (Node* c : _children) height += c->getContentSize().height * c->getScaleY() + padding;
    float y = height / 2;
    for (Node* c : _children) {
        const float h = c->getContentSize().height * c->getScaleY();
        c->setPosition(Vec2(0, y - h / 2));
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally() { alignItemsHorizontallyWithPadding(5); }

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    float width = -padding;
    for (Node* c : _children) width += c->getContentSize().width * c->getScaleX() + padding;
    float x = -width / 2;
    for (Node* c : _children) {
        const float w = c->getContentSize().width * c->getScaleX();
        c->setPosition(Vec2(x + w / 2, 0));
        x += w + padding;
    }
}

MenuItem* Menu::getItemForTouch(Touch* touch) {
    const Vec2 location = touch->getLocation();
    sortAllChildren();  // draw order, even when z changed since the last visit
    const auto& raw = _children.raw();
    for (auto it = raw.rbegin(); it != raw.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        Vec2 local;
        if (!item->tryConvertToNodeSpace(location, &local)) continue;
        const Size& s = item->getContentSize();
        if (Rect(0, 0, s.width, s.height).containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
    if (_state != State::WAITING || !_enabled || !_visible) return false;
    // The visible flag belongs to a single node, so a hidden ancestor is found only by walking up.
    for (Node* p = _parent; p; p = p->getParent())
        if (!p->isVisible()) return false;
    MenuItem* item = getItemForTouch(touch);
    if (!item) return false;
    _selectedItem.reset(item);
    _state = State::TRACKING_TOUCH;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*) {
    if (_state != State::TRACKING_TOUCH) return;
    MenuItem* item = getItemForTouch(touch);
    // Null takes part too: sliding off the items unselects the old one while tracking goes on, so
    // sliding back selects again.
    if (item == _selectedItem.get()) return;
    if (_selectedItem) _selectedItem->unselected();
    _selectedItem.reset(item);
    if (_selectedItem) _selectedItem->selected();
}

void Menu::onTouchEnded(Touch*, Event*) {
    if (_state != State::TRACKING_TOUCH) return;
    // The callback may drop the last other reference to the menu, so this one keeps it alive until
    // the method ends.
    RefPtr<Menu> hold(this);
    RefPtr<MenuItem> item = _selectedItem;
    // State and selection are cleared before the callback runs, so it finds the menu ready for a
    // new touch.
    _state = State::WAITING;
    _selectedItem.reset();
    if (item) {
        item->unselected();
        // An item taken out of the menu while the finger was down is not activated.
        if (item->getParent() == this) item->activate();
    }
}

void Menu::onTouchCancelled(Touch*, Event*) {
    if (_state != State::TRACKING_TOUCH) return;
    RefPtr<MenuItem> item = _selectedItem;
    _state = State::WAITING;
    _selectedItem.reset();
    if (item) item->unselected();
}

void Menu::onExit() {
    // Without this reset a menu that enters a scene again would still be tracking and refuse new
    // touches.
    if (_state == State::TRACKING_TOUCH) {
        RefPtr<MenuItem> item = _selectedItem;
        _selectedItem.reset();
        _state = State::WAITING;
        if (item) item->unselected();
    }
    Layer::onExit();
}

std::string Menu::getDescription() const { return "<Menu | tag = " + std::to_string(_tag) + ">"; }

}  // namespace engine
