#pragma once

// A menu item drawn from three stretchable (nine-slice) pictures -- normal, pressed, disabled --
// that keep their corners at any size, with an optional label centred on it.

#include <functional>
#include <string>

#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/NineSliceSprite.h"

namespace vq {

class Button9png : public engine::MenuItem {
  public:
    using ClickCallback = std::function<void(engine::Ref*)>;

    // Images from `normal`, `pressed` and (when not null/empty) `disabled`, each cut by `capInsets`
    // (picture points) inside `rect` (zero: the whole picture). `label` is not used (labels come
    // from `setLabel`). Autoreleased; null when a named picture cannot be read.
    static Button9png* create(const std::string& normal, const std::string& pressed, const char* disabled,
                              const ClickCallback& callback, const engine::Rect& rect, const engine::Rect& capInsets,
                              engine::Node* label = nullptr);
    static Button9png* create(const std::string& normal, const std::string& pressed, const ClickCallback& callback,
                              const engine::Rect& rect, const engine::Rect& capInsets, engine::Node* label = nullptr);
    // Measures the normal picture (w x h) and cuts it with insets (left, top, w - left - r,
    // h - top - b), r = left when `right` < 0 else `right`, b = top when `bottom` < 0 else
    // `bottom`; then takes `size`. Null when the normal picture cannot be read.
    static Button9png* create(const std::string& normal, const std::string& pressed, const engine::Size& size,
                              const ClickCallback& callback, float left, float top, float right = -1,
                              float bottom = -1);

    bool initWithImages(const std::string& normal, const std::string& pressed, const char* disabled,
                        const engine::Rect& rect, const engine::Rect& capInsets);

    // Gives every image and the button `size`; nothing unless normal and pressed images exist.
    void setSize(const engine::Size& size);

    // Adds `label` as a child at the button's centre; with `resize` the button becomes
    // (label width + 2 px, label height + 2 py).
    void setLabel(engine::Label* label, float px, float py, bool resize);
    // The second label slot: the same, plus `offset` added to the size (with resize) and to the place.
    void setLabel(engine::Label* label, float px, float py, bool resize, const engine::Vec2& offset);
    // New text for whichever labels exist; with `resize` the button becomes (label width + 20,
    // label height) after each change.
    void setText(const std::string& text, bool resize);

    // Tints the normal image; with `alsoPressed` the pressed image gets the colour halved.
    void setNormalColor(const engine::Color3B& color, bool alsoPressed);
    void setHoverColor(const engine::Color3B& color);
    void setDisabledColor(const engine::Color3B& color);
    // Kept for callers; does nothing.
    void replaceImages(const std::string& normal, const std::string& pressed, const std::string& disabled);

    void setClickCallback(const ClickCallback& callback) { _clickCallback = callback; }
    // Runs the click callback when one is set; the menu reaches it through `activate`.
    void call(engine::Ref* sender);

    void selected() override;
    void unselected() override;
    // Nothing when unchanged; otherwise the enabled state and the images' visibility change.
    void setEnabled(bool enabled) override;

    engine::NineSliceSprite* getNormalImage() const { return _normalImage; }
    engine::NineSliceSprite* getPressedImage() const { return _pressedImage; }
    engine::NineSliceSprite* getDisabledImage() const { return _disabledImage; }
    engine::Label* getLabel() const { return _label; }
    engine::Label* getTTFLabel() const { return _ttfLabel; }

  protected:
    void updateImagesVisibility();
    void centreLabels();

    ClickCallback _clickCallback;
    engine::NineSliceSprite* _normalImage = nullptr;
    engine::NineSliceSprite* _pressedImage = nullptr;
    engine::NineSliceSprite* _disabledImage = nullptr;
    engine::Label* _label = nullptr;
    engine::Label* _ttfLabel = nullptr;
    engine::Vec2 _ttfOffset;
};

}  // namespace vq
