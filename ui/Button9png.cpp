/*
 * Draws a clickable menu item by stacking up to three nine-slice images of equal size and
 * switching their visibility as the item is pressed, released, enabled or disabled. The factories
 * end in `initWithImages`, which needs the normal and pressed pictures and treats the disabled one
 * as optional. Size changes go through `setSize`, which stretches the images together and then
 * re-centres the labels. A click comes from the menu item's own callback, through `call`, to the
 * stored click callback.
 */
#include "ui/Button9png.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Sprite.h"

namespace vq {

namespace {
// An empty name gives null, and a rect without area selects the overload that takes the whole
// picture.
engine::NineSliceSprite* makeImage(const std::string& file, const engine::Rect& rect, const engine::Rect& insets) {
    if (file.empty()) return nullptr;
    if (rect.size.width <= 0 || rect.size.height <= 0) return engine::NineSliceSprite::create(file, insets);
    return engine::NineSliceSprite::create(file, rect, insets);
}
}  // namespace

Button9png* Button9png::create(const std::string& normal, const std::string& pressed, const char* disabled,
                               const ClickCallback& callback, const engine::Rect& rect, const engine::Rect& capInsets,
                               engine::Node*) {
    auto* button = new Button9png();
    if (!button->initWithImages(normal, pressed, disabled, rect, capInsets)) {
        delete button;
        return nullptr;
    }
    // Stored after the set-up, which is early enough: the menu item's callback goes through
    // `call`, and that reads this field only at the moment of a click.
    button->_clickCallback = callback;
    button->autorelease();
    return button;
}

Button9png* Button9png::create(const std::string& normal, const std::string& pressed, const ClickCallback& callback,
                               const engine::Rect& rect, const engine::Rect& capInsets, engine::Node* label) {
    return create(normal, pressed, nullptr, callback, rect, capInsets, label);
}

Button9png* Button9png::create(const std::string& normal, const std::string& pressed, const engine::Size& size,
                               const ClickCallback& callback, float left, float top, float right, float bottom) {
    engine::Sprite* probe = engine::Sprite::create(normal);
    if (!probe) {
        engine::logPrint(engine::LOG_ERROR, "vq", "Button9png: cannot read %s", normal.c_str());
        return nullptr;
    }
    const engine::Size picture = probe->getContentSize();
    const float r = right < 0 ? left : right;
    const float b = bottom < 0 ? top : bottom;
    // The cap rect describes the stretchable middle, not the borders. A 40 x 30 picture with left
    // 10, top 8 and the default right and bottom gives (10, 8, 20, 14): borders of 10 at both
    // sides and 8 above and below.
    engine::Rect insets(left, top, picture.width - left - r, picture.height - top - b);
    Button9png* button = create(normal, pressed, nullptr, callback, engine::Rect::ZERO, insets);
    if (button) button->setSize(size);
    return button;
}

bool Button9png::initWithImages(const std::string& normal, const std::string& pressed, const char* disabled,
                                const engine::Rect& rect, const engine::Rect& capInsets) {
    // The base gets a lambda that forwards to `call` instead of the user's callback, so
    // `setClickCallback` can swap the callback later without touching the menu item.
    if (!engine::MenuItem::initWithCallback([this](engine::Ref* sender) { call(sender); })) return false;
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    _normalImage = makeImage(normal, rect, capInsets);
    _pressedImage = makeImage(pressed, rect, capInsets);
    if (!_normalImage || !_pressedImage) {
        engine::logPrint(engine::LOG_ERROR, "vq", "Button9png: cannot read %s or %s", normal.c_str(), pressed.c_str());
        _normalImage = _pressedImage = nullptr;  // autoreleased, never added
        return false;
    }
    if (disabled && *disabled) {
        engine::logPrint(engine::LOG_DEBUG, "vq", "disabledImageName %s", disabled);
        _disabledImage = makeImage(disabled, rect, capInsets);
        if (!_disabledImage) {
            engine::logPrint(engine::LOG_ERROR, "vq", "Button9png: cannot read %s", disabled);
            // The images made so far are autoreleased and have no parent yet, so the pointers are
            // cleared before they can dangle.
            _normalImage = _pressedImage = nullptr;
            return false;
        }
    }
    // With anchor and position both zero, the images share the button's lower left corner and
    // cover each other exactly once `setSize` has made them equal.
    for (engine::NineSliceSprite* image : {_normalImage, _pressedImage, _disabledImage}) {
        if (!image) continue;
        image->setAnchorPoint(engine::Vec2::ZERO);
        image->setPosition(engine::Vec2::ZERO);
        addChild(image);
    }
    _pressedImage->setVisible(false);
    if (_disabledImage) {
        engine::logPrint(engine::LOG_DEBUG, "vq", "disabledImage");
        _disabledImage->setVisible(false);
    }
    // The normal picture sets the initial size; pressed and disabled pictures of another size are
    // stretched to it.
    setSize(_normalImage->getContentSize());
    return true;
}

void Button9png::setSize(const engine::Size& size) {
    if (!_normalImage || !_pressedImage) return;
    _normalImage->setContentSize(size);
    _pressedImage->setContentSize(size);
    if (_disabledImage) _disabledImage->setContentSize(size);
    setContentSize(size);
    centreLabels();
}

void Button9png::centreLabels() {
    const engine::Vec2 centre(_contentSize.width / 2, _contentSize.height / 2);
    if (_label) _label->setPosition(centre);
    if (_ttfLabel) _ttfLabel->setPosition(centre + _ttfOffset);
}

// Fills the first label slot. A different label already there is detached, while passing the same
// one again only resizes and centres it. A label that already has a parent is not added here. A
// 100 x 20 label with px 40, py 15 and `resize` makes the button 180 x 50.
void Button9png::setLabel(engine::Label* label, float px, float py, bool resize) {
    if (!label) return;
    if (_label && _label != label) _label->removeFromParent();
    _label = label;
    if (!label->getParent()) addChild(label);
    if (resize) {
        const engine::Size s = label->getContentSize();
        setSize(engine::Size(s.width + 2 * px, s.height + 2 * py));
    }
    centreLabels();
}

// Works on the second slot, so it leaves a label from the other overload in place. The offset is
// kept in `_ttfOffset` because each later `setSize` places the label again. A 100 x 20 label with
// px 40, py 15 and offset (4, -2) gives 184 x 48.
void Button9png::setLabel(engine::Label* label, float px, float py, bool resize, const engine::Vec2& offset) {
    if (!label) return;
    if (_ttfLabel && _ttfLabel != label) _ttfLabel->removeFromParent();
    _ttfLabel = label;
    _ttfOffset = offset;
    if (!label->getParent()) addChild(label);
    if (resize) {
        const engine::Size s = label->getContentSize();
        setSize(engine::Size(s.width + 2 * px + offset.x, s.height + 2 * py + offset.y));
    }
    centreLabels();
}

// Both slots get the same text. With `resize` the button is sized once per label, so when both
// exist the second slot's label decides the final size. The fixed 20 points of width replace the
// margins given to `setLabel`, and no height is added.
void Button9png::setText(const std::string& text, bool resize) {
    for (engine::Label* label : {_label, _ttfLabel}) {
        if (!label) continue;
        label->setString(text);
        if (resize) {
            const engine::Size s = label->getContentSize();
            setSize(engine::Size(s.width + 20, s.height));
        }
    }
    centreLabels();
}

// The shift halves each channel and drops the remainder: (0, 167, 181) gives a pressed tint of (0,
// 83, 90).
void Button9png::setNormalColor(const engine::Color3B& color, bool alsoPressed) {
    if (_normalImage) _normalImage->setColor(color);
    if (alsoPressed && _pressedImage) {
        _pressedImage->setColor(engine::Color3B(static_cast<uint8_t>(color.r >> 1), static_cast<uint8_t>(color.g >> 1),
                                                static_cast<uint8_t>(color.b >> 1)));
    }
}

void Button9png::setHoverColor(const engine::Color3B& color) {
    if (_pressedImage) _pressedImage->setColor(color);
}

void Button9png::setDisabledColor(const engine::Color3B& color) {
    if (_disabledImage) _disabledImage->setColor(color);
}

void Button9png::replaceImages(const std::string&, const std::string&, const std::string&) {}

void Button9png::call(engine::Ref* sender) {
    if (_clickCallback) _clickCallback(sender);
}

// Shows the pressed image alone; `unselected` brings the normal one back. The null checks matter
// only for a button without a successful set-up, since that guarantees both images.
void Button9png::selected() {
    engine::MenuItem::selected();
    if (_disabledImage) _disabledImage->setVisible(false);
    if (_pressedImage) {
        if (_normalImage) _normalImage->setVisible(false);
        _pressedImage->setVisible(true);
    } else if (_normalImage) {
        _normalImage->setVisible(true);
    }
}

void Button9png::unselected() {
    engine::MenuItem::unselected();
    if (_normalImage) _normalImage->setVisible(true);
    if (_pressedImage) _pressedImage->setVisible(false);
    if (_disabledImage) _disabledImage->setVisible(false);
}

// The early return leaves the images as they are, so enabling an already enabled button does not
// undo its pressed look. On a real change the base runs first, because `updateImagesVisibility`
// reads `_enabled`.
void Button9png::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    engine::MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// Leaves one image visible for the current state. Without a disabled picture the normal one stays,
// so the button then looks the same enabled or disabled.
void Button9png::updateImagesVisibility() {
    if (_enabled) {
        if (_normalImage) _normalImage->setVisible(true);
        if (_pressedImage) _pressedImage->setVisible(false);
        if (_disabledImage) _disabledImage->setVisible(false);
    } else if (_disabledImage) {
        if (_normalImage) _normalImage->setVisible(false);
        if (_pressedImage) _pressedImage->setVisible(false);
        _disabledImage->setVisible(true);
    } else {
        if (_normalImage) _normalImage->setVisible(true);
        if (_pressedImage) _pressedImage->setVisible(false);
    }
}

}  // namespace vq
