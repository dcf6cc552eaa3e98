/*
 * Gives nodes a callback with enabled and selected states, and builds label, picture and toggle
 * items on that base. Creation runs an init method and ends in finish, which hands back an
 * autoreleased item or null. A menu drives items through selected, unselected and activate;
 * subclasses override these to zoom, swap pictures or step through sub-items, and call the base
 * versions to set the shared flags and fire the callback.
 */
#include "engine/MenuItem.h"

#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/SpriteFrameCache.h"

namespace engine {

namespace {
const char* const kTag = "engine";

// Ends two-step creation. On failure the object is deleted here, as no one else owns it yet; on
// success it is autoreleased, so the caller must add it to a parent or retain it to keep it.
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

// ---- MenuItem ---------------------------------------------------------------------------------

MenuItem* MenuItem::create() { return create(nullptr); }

MenuItem* MenuItem::create(const Callback& callback) {
    auto* item = new MenuItem();
    return finish(item, item->initWithCallback(callback));
}

MenuItem::~MenuItem() = default;

bool MenuItem::init() { return initWithCallback(nullptr); }

bool MenuItem::initWithCallback(const Callback& callback) {
    if (!Node::init()) return false;
    // With a centre anchor the position means the middle of the item, which Menu's align methods
    // count on, and a zoom grows evenly to all sides.
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    _enabled = true;
    _selected = false;
    return true;
}

void MenuItem::activate() {
    if (!_enabled || !_callback) return;
    // The callback may remove this item from its parent; the extra reference keeps it valid until
    // the call returns.
    RefPtr<MenuItem> hold(this);
    _callback(this);
}

void MenuItem::selected() { _selected = true; }
void MenuItem::unselected() { _selected = false; }
void MenuItem::setEnabled(bool enabled) { _enabled = enabled; }

// Steps back from the position by the anchor's share of the size: a 100 x 40 item at (50, 20) with
// anchor (0.5, 0.5) starts at (0, 0). Scale and rotation are not counted.
Rect MenuItem::rect() const {
    return Rect(_position.x - _contentSize.width * _anchorPoint.x, _position.y - _contentSize.height * _anchorPoint.y,
                _contentSize.width, _contentSize.height);
}

std::string MenuItem::getDescription() const { return "<MenuItem | tag = " + std::to_string(_tag) + ">"; }

// ---- MenuItemLabel ----------------------------------------------------------------------------

MenuItemLabel* MenuItemLabel::create(Node* label, const Callback& callback) {
    auto* item = new MenuItemLabel();
    return finish(item, item->initWithLabel(label, callback));
}

bool MenuItemLabel::initWithLabel(Node* label, const Callback& callback) {
    if (!initWithCallback(callback)) return false;
    _originalScale = 1;
    _colorBackup = Color3B::WHITE;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    setLabel(label);
    return true;
}

void MenuItemLabel::setLabel(Node* label) {
    if (label == _label) return;
    if (_label) removeChild(_label, true);
    _label = label;
    if (label) {
        // Zero anchor and position make the label cover exactly the item's content rectangle, the
        // area Menu tests touches against.
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(Vec2::ZERO);
        addChild(label);
        setContentSize(label->getContentSize());
    } else {
        setContentSize(Size::ZERO);
    }
}

// Has no effect when the node is not a Label. The size is copied again because new text can change
// it, and the touch area follows the item's content size.
void MenuItemLabel::setString(const std::string& text) {
    if (auto* l = dynamic_cast<Label*>(_label)) {
        l->setString(text);
        setContentSize(l->getContentSize());
    }
}

void MenuItemLabel::activate() {
    if (!_enabled) return;
    // Running actions are stopped first, or one that animates the scale could overwrite the value
    // restored next.
    stopAllActions();
    setScale(_originalScale);
    MenuItem::activate();
}

void MenuItemLabel::selected() {
    if (!_enabled) return;
    // The scale is saved only when not yet selected, so repeated calls do not compound: from scale
    // 1 a second call still gives 1.2, not 1.44.
    if (!_selected) _originalScale = getScale();
    MenuItem::selected();
    setScale(_originalScale * 1.2f);
}

void MenuItemLabel::unselected() {
    if (!_enabled) return;
    MenuItem::unselected();
    setScale(_originalScale);
}

void MenuItemLabel::setEnabled(bool enabled) {
    // Only a real change counts, because a second disable would save the disabled colour as the
    // backup and lose the label's own.
    if (_enabled != enabled && _label) {
        if (!enabled) {
            _colorBackup = _label->getColor();
            _label->setColor(_disabledColor);
        } else {
            _label->setColor(_colorBackup);
        }
    }
    MenuItem::setEnabled(enabled);
}

// ---- MenuItemSprite ---------------------------------------------------------------------------

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, const Callback& callback) {
    return create(normal, selected, nullptr, callback);
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, const Callback& callback) {
    auto* item = new MenuItemSprite();
    return finish(item, item->initWithNormalSprite(normal, selected, disabled, callback));
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback) {
    if (!initWithCallback(callback)) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

// Puts the new image in the slot before testing the old one, or the old node would always seem to
// be in use. The old node is removed only when no slot points to it and it is this item's child.
// An image that is already a child, such as one node given for both normal and selected, is not
// added twice; one with another parent is stored but not adopted.
void MenuItemSprite::replaceImage(Node** slot, Node* image) {
    Node* old = *slot;
    if (old == image) return;
    *slot = image;
    // A node shared with another state stays a child.
    if (old && old != _normalImage && old != _selectedImage && old != _disabledImage && old->getParent() == this)
        removeChild(old, true);
    if (image && image->getParent() != this) {
        if (image->getParent()) {
            logPrint(LOG_WARN, kTag, "MenuItemSprite: image already has another parent; not shown");
        } else {
            image->setAnchorPoint(Vec2::ZERO);
            image->setPosition(Vec2::ZERO);
            addChild(image);
        }
    }
    updateImagesVisibility();
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(&_normalImage, image);
    setContentSize(_normalImage ? _normalImage->getContentSize() : Size::ZERO);
}

void MenuItemSprite::setSelectedImage(Node* image) { replaceImage(&_selectedImage, image); }
void MenuItemSprite::setDisabledImage(Node* image) { replaceImage(&_disabledImage, image); }

void MenuItemSprite::updateImagesVisibility() {
    // Disabled outranks selected: a disabled item does not show its selected image even while the
    // selected flag is set.
    Node* shown = _normalImage;
    if (!_enabled) {
        if (_disabledImage) shown = _disabledImage;
    } else if (_selected) {
        if (_selectedImage) shown = _selectedImage;
    }
    // All images are hidden before the chosen one is shown, because one node may fill several
    // slots and hiding the others afterwards could hide it too.
    for (Node* n : {_normalImage, _selectedImage, _disabledImage})
        if (n) n->setVisible(false);
    if (shown) shown->setVisible(true);
}

void MenuItemSprite::selected() {
    // The base call comes first because the visibility update reads the flag it sets; unselected
    // and setEnabled keep the same order.
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// ---- MenuItemImage ----------------------------------------------------------------------------

MenuItemImage* MenuItemImage::create() {
    auto* item = new MenuItemImage();
    return finish(item, item->initWithNormalSprite(nullptr, nullptr, nullptr, nullptr));
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const Callback& callback) {
    return create(normalImage, selectedImage, "", callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& selectedImage,
                                     const std::string& disabledImage, const Callback& callback) {
    auto* item = new MenuItemImage();
    return finish(item, item->initWithNormalImage(normalImage, selectedImage, disabledImage, callback));
}

// Looks up the normal frame before creating anything, so an unknown name leaves no half-built
// item. The other two are optional: an empty name is not looked up, and a lookup that gives null
// is ignored by the setter, so that state shows the normal picture.
MenuItemImage* MenuItemImage::createWithSpriteFrameNames(const std::string& normalFrame,
                                                         const std::string& selectedFrame,
                                                         const std::string& disabledFrame, const Callback& callback) {
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    SpriteFrame* normal = cache->getSpriteFrameByName(normalFrame);
    if (!normal) {
        logPrint(LOG_ERROR, kTag, "MenuItemImage: unknown sprite frame '%s'", normalFrame.c_str());
        return nullptr;
    }
    MenuItemImage* item = create();
    if (!item) return nullptr;
    item->setCallback(callback);
    item->setNormalSpriteFrame(normal);
    if (!selectedFrame.empty()) item->setSelectedSpriteFrame(cache->getSpriteFrameByName(selectedFrame));
    if (!disabledFrame.empty()) item->setDisabledSpriteFrame(cache->getSpriteFrameByName(disabledFrame));
    return item;
}

bool MenuItemImage::initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                                        const std::string& disabledImage, const Callback& callback) {
    Sprite* normal = normalImage.empty() ? nullptr : Sprite::create(normalImage);
    // An empty normal name fails just like a failed load, since the item takes its size from this
    // picture.
    if (!normal) {
        logPrint(LOG_ERROR, kTag, "MenuItemImage: cannot load normal picture '%s'", normalImage.c_str());
        return false;
    }
    Sprite* selected = selectedImage.empty() ? nullptr : Sprite::create(selectedImage);
    Sprite* disabled = disabledImage.empty() ? nullptr : Sprite::create(disabledImage);
    if (!selectedImage.empty() && !selected)
        logPrint(LOG_WARN, kTag, "MenuItemImage: selected picture '%s' missing", selectedImage.c_str());
    if (!disabledImage.empty() && !disabled)
        logPrint(LOG_WARN, kTag, "MenuItemImage: disabled picture '%s' missing", disabledImage.c_str());
    return initWithNormalSprite(normal, selected, disabled, callback);
}

void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame) {
    // A null frame keeps the present image; it does not clear it.
    if (frame) setNormalImage(Sprite::createWithSpriteFrame(frame));
}
void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame) {
    if (frame) setSelectedImage(Sprite::createWithSpriteFrame(frame));
}
void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame) {
    if (frame) setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

// ---- MenuItemToggle ---------------------------------------------------------------------------

MenuItemToggle* MenuItemToggle::create() { return createWithCallback(nullptr, std::vector<MenuItem*>{}); }

MenuItemToggle* MenuItemToggle::createWithCallback(const Callback& callback, const std::vector<MenuItem*>& items) {
    auto* item = new MenuItemToggle();
    return finish(item, item->initWithCallback(callback, items));
}

bool MenuItemToggle::initWithCallback(const Callback& callback, const std::vector<MenuItem*>& items) {
    if (!MenuItem::initWithCallback(callback)) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    // Null entries are dropped, so indices count only the items kept. An empty list is valid, and
    // addSubItem then shows the first item it receives.
    for (MenuItem* i : items)
        if (i) _subItems.pushBack(i);
    _selectedIndex = 0;
    _shown = nullptr;
    if (!_subItems.empty()) setSelectedIndex(0);
    return true;
}

MenuItemToggle::~MenuItemToggle() = default;

void MenuItemToggle::addSubItem(MenuItem* item) {
    if (!item) return;
    _subItems.pushBack(item);
    if (_subItems.size() == 1) setSelectedIndex(0);
}

MenuItem* MenuItemToggle::getSelectedItem() const {
    return _selectedIndex < _subItems.size() ? _subItems.at(_selectedIndex) : nullptr;
}

// Detaches the old sub-item and attaches the new one, then takes over its size. Removal passes
// false for cleanup, so the old item keeps its actions for its next turn; _shown is a plain
// pointer, so a detached item relies on _subItems to stay alive. An 80 x 30 sub-item is placed at
// (40, 15), which centres it given the anchor MenuItem sets.
void MenuItemToggle::setSelectedIndex(unsigned index) {
    if (index >= _subItems.size()) {
        logPrint(LOG_WARN, kTag, "MenuItemToggle: index %u out of range (%zu items)", index, _subItems.size());
        return;
    }
    _selectedIndex = index;
    MenuItem* item = _subItems.at(index);
    if (_shown == item) return;
    if (_shown && _shown->getParent() == this) removeChild(_shown, false);
    _shown = item;
    if (item->getParent() == nullptr) addChild(item);
    const Size& s = item->getContentSize();
    setContentSize(s);
    item->setPosition(Vec2(s.width / 2, s.height / 2));
}

void MenuItemToggle::activate() {
    if (!_enabled) return;
    // The modulo wraps round: with three sub-items, index 2 goes to 0. The empty test also
    // prevents a modulo by zero.
    if (!_subItems.empty()) setSelectedIndex((_selectedIndex + 1) % static_cast<unsigned>(_subItems.size()));
    MenuItem::activate();
}

void MenuItemToggle::selected() {
    MenuItem::selected();
    // Menu looks only at its direct children, so the toggle must pass the state on for the
    // sub-item to change its look.
    if (MenuItem* i = getSelectedItem()) i->selected();
}

void MenuItemToggle::unselected() {
    MenuItem::unselected();
    if (MenuItem* i = getSelectedItem()) i->unselected();
}

void MenuItemToggle::setEnabled(bool enabled) {
    if (_enabled == enabled) return;
    MenuItem::setEnabled(enabled);
    // Hidden sub-items get the state as well, so a later change of index shows one that matches
    // the toggle.
    for (MenuItem* i : _subItems) i->setEnabled(enabled);
}

}  // namespace engine
