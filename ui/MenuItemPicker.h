#pragma once

// A menu item that opens a `PickerView` over its rows and shows the choice on its label; the
// shown texts of the ticked rows are stored in the engine's key-value settings store under its
// own key prefix ("picker-set-" + k by default), never under the game's own keys. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "ui/MMenu.h"
#include "ui/PickerView.h"

namespace engine {
class Label;
}

namespace vq {

class MenuItemPicker : public MenuItemSprite {
  public:
    static constexpr const char* kDefaultKeyPrefix = "picker-set-";

    // Autoreleased item of the three images with a centred label (`defaultText` while nothing is
    // ticked); the picker it opens allows `mostTicks` ticked rows. Null when it cannot be set up.
    static MenuItemPicker* create(engine::Node* normal, engine::Node* selected, engine::Node* disabled,
                                  const std::string& defaultText, const std::string& font,
                                  const engine::Color3B& color, float fontSize, const std::vector<PickerRow>& rows,
                                  int mostTicks, PickerCloseCallback closeCallback);
    static MenuItemPicker* create(engine::Node* normal, engine::Node* selected, const std::string& defaultText,
                                  const std::string& font, const engine::Color3B& color, float fontSize,
                                  const std::vector<PickerRow>& rows, int mostTicks,
                                  PickerCloseCallback closeCallback);

    // The ticked rows become `ticked`; their shown texts are stored under prefix + k (k from 0,
    // in index order), the store is flushed and the label follows.
    void setMap(const PickerMap& ticked);
    // n < 2: the default text when nothing is ticked, else the stored first choice (or the default
    // text when none is stored); n >= 2: "selected items: " + n.
    std::string getTextOfLabel(int n) const;
    void setText();
    void changeText();
    // The close callback (when set) with a copy, then `setMap`.
    void callCloseCallbackContainer(const PickerMap& ticked);
    // Plays the click and opens the picker on the dialog stack.
    void call(engine::Ref* sender) override;

    // The settings keys' prefix; must not be empty (an empty prefix is refused, logged).
    void setKeyPrefix(const std::string& prefix);
    const std::string& getKeyPrefix() const { return _keyPrefix; }
    const PickerMap& getTicked() const { return _ticked; }
    engine::Label* getLabel() const { return _label; }
    // The picker opened last (null before the first open); not retained.
    PickerView* getOpenPicker() const { return _openPicker; }

  protected:
    MenuItemPicker() = default;
    bool setUp(engine::Node* normal, engine::Node* selected, engine::Node* disabled, const std::string& defaultText,
               const std::string& font, const engine::Color3B& color, float fontSize,
               const std::vector<PickerRow>& rows, int mostTicks, PickerCloseCallback closeCallback);

    PickerCloseCallback _closeCallback;
    std::vector<PickerRow> _rows;
    int _mostTicks = 1;
    std::string _font;
    engine::Color3B _color;
    float _fontSize = 0;
    std::string _defaultText;
    PickerMap _ticked;
    std::string _keyPrefix = kDefaultKeyPrefix;
    engine::Label* _label = nullptr;  // child
    PickerView* _openPicker = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vq
