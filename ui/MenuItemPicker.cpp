/*
 * A tap travels from `call` into a picker that starts with the current choice, and the picker's
 * close lambda brings the new choice back through `callCloseCallbackContainer` to `setMap`.
 * `setMap` replaces `_ticked`, writes the texts to the settings store and refreshes the label. The
 * label text depends on both: `_ticked` gives the count, and the store gives the words for a
 * single choice. A new key prefix therefore has to be set before the next `setMap` to take part in
 * it.
 */
#include "ui/MenuItemPicker.h"

#include "core/sound/SoundsController.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Settings.h"

namespace vq {

MenuItemPicker* MenuItemPicker::create(engine::Node* normal, engine::Node* selected, engine::Node* disabled,
                                       const std::string& defaultText, const std::string& font,
                                       const engine::Color3B& color, float fontSize,
                                       const std::vector<PickerRow>& rows, int mostTicks,
                                       PickerCloseCallback closeCallback) {
    auto* item = new MenuItemPicker();
    if (!item->setUp(normal, selected, disabled, defaultText, font, color, fontSize, rows, mostTicks,
                     std::move(closeCallback))) {
        // Nothing has been handed to the autorelease pool at this point, so a failed item is
        // deleted directly.
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

MenuItemPicker* MenuItemPicker::create(engine::Node* normal, engine::Node* selected, const std::string& defaultText,
                                       const std::string& font, const engine::Color3B& color, float fontSize,
                                       const std::vector<PickerRow>& rows, int mostTicks,
                                       PickerCloseCallback closeCallback) {
    return create(normal, selected, nullptr, defaultText, font, color, fontSize, rows, mostTicks,
                  std::move(closeCallback));
}

bool MenuItemPicker::setUp(engine::Node* normal, engine::Node* selected, engine::Node* disabled,
                           const std::string& defaultText, const std::string& font, const engine::Color3B& color,
                           float fontSize, const std::vector<PickerRow>& rows, int mostTicks,
                           PickerCloseCallback closeCallback) {
    if (!initWithNormalSprite(normal, selected, disabled, [this](engine::Ref* sender) { call(sender); })) return false;
    _closeCallback = std::move(closeCallback);
    _rows = rows;
    _mostTicks = mostTicks;
    _font = font;
    _color = color;
    _fontSize = fontSize;
    _defaultText = defaultText;
    // `setText` reads the font, colour, size and default text, so it runs after they are assigned.
    // `_ticked` is still empty here, which gives the label its default text.
    setText();
    return _label != nullptr;
}

void MenuItemPicker::setKeyPrefix(const std::string& prefix) {
    if (prefix.empty()) {
        engine::logPrint(engine::LOG_ERROR, "MenuItemPicker", "empty settings key prefix refused");
        return;
    }
    _keyPrefix = prefix;
}

std::string MenuItemPicker::getTextOfLabel(int n) const {
    if (n >= 2) return "selected items: " + std::to_string(n);
    // The ticked rows are checked before the store, so texts saved earlier under the same prefix
    // do not show while nothing is ticked.
    if (_ticked.empty()) return _defaultText;
    const std::string stored = engine::Settings::getInstance()->getStringForKey(_keyPrefix + "0");
    return stored.empty() ? _defaultText : stored;
}

void MenuItemPicker::setText() {
    _label = engine::Label::createWithTTF(getTextOfLabel(1), _font, _fontSize, engine::Size::ZERO,
                                          engine::TextHAlignment::CENTER);
    if (!_label) return;
    _label->setColor(_color);
    _label->setPosition(getContentSize().width / 2, getContentSize().height / 2);
    addChild(_label);
    if (_ticked.size() > 1) _label->setString(getTextOfLabel(static_cast<int>(_ticked.size())));
}

void MenuItemPicker::changeText() {
    if (_label) _label->setString(getTextOfLabel(static_cast<int>(_ticked.size())));
}

void MenuItemPicker::setMap(const PickerMap& ticked) {
    _ticked = ticked;
    // An empty choice returns before any write, so the texts stored for the previous choice stay
    // in the store.
    if (ticked.empty()) {
        if (_label) _label->setString(_defaultText);
        return;
    }
    engine::Settings* settings = engine::Settings::getInstance();
    int k = 0;
    // Keys count the entries and do not use the row index: rows 2 and 5 are stored under prefix +
    // 0 and prefix + 1. A row without texts stores an empty string, which `getTextOfLabel` turns
    // into the default text.
    for (const auto& entry : ticked) {
        const std::string shown = entry.second.empty() ? std::string() : entry.second.front().first;
        settings->setStringForKey(_keyPrefix + std::to_string(k++), shown);
    }
    settings->flush();
    changeText();
}

void MenuItemPicker::callCloseCallbackContainer(const PickerMap& ticked) {
    // The callback runs before `setMap`, so code inside it that calls `getTicked` still sees the
    // previous choice.
    if (_closeCallback) _closeCallback(ticked);
    setMap(ticked);
}

void MenuItemPicker::call(engine::Ref* sender) {
    (void)sender;
    SoundsController::shared()->playEffect("vqsounds/click.mp3", nullptr, 128, false);
    // The picker can outlive the item (another screen may remove the item's menu first).
    std::weak_ptr<bool> alive = _alive;
    PickerView* picker = PickerView::create(_rows, _mostTicks, _ticked, [this, alive](PickerMap ticked) {
        // The weak pointer expires with the item's `_alive`, so this test has to come before
        // anything that uses `this`.
        if (alive.expired()) return;
        callCloseCallbackContainer(ticked);
    });
    if (!picker) return;
    _openPicker = picker;
    picker->show();
}

}  // namespace vq
