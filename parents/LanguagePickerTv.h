#pragma once
// The language choice for remote-control devices: a full-screen dialog with ten flags per row and
// a focus marker moved by the keys. A chosen language is switched at once, without a question.
// Main thread only.

#include <string>
#include <vector>

#include "BackKeyController.h"
#include "DialogSystem.h"
#include "KeyController.h"
#include "engine/Node.h"

namespace engine {
class Menu;
class Sprite;
}  // namespace engine

namespace vq {

class TovoListView;

class LanguagePickerTv : public engine::Node, public KeyDelegate, public BackKeyDelegate {
public:
    // Built for `dialog` (its close button is the first focusable item); autoreleased; null on failure.
    static LanguagePickerTv* create(StandardDialog* dialog);
    bool init(StandardDialog* dialog);

    // As the touch picker, but "en_XX" stays offered (its flag is never placed in the grid).
    void loadLanguages();
    // Flag tap: when enabled and not the current language, disables the picker, clicks and switches.
    void languageButtonCallback(engine::Ref* sender);
    // The same switch as the touch picker's.
    void setLanguage(const std::string& code);
    // Moves the marker to the focusable item at `index` in 0.1 s (nothing when there is none).
    void setFocus(int index);
    // Activates the focusable item at `index` (nothing when there is none).
    void simulatePressButton(int index);
    // Handles no key.
    bool keyPressed(int keyCode) override;
    // The go-to-menu callback when set; the key counts as handled.
    bool backPressed() override;

    void onEnter() override;
    void onExit() override;

    // The content height of the grid for n languages.
    static float contentHeight(int n);

    bool isEnabled() const { return _enabled; }
    const std::vector<std::string>& getCodes() const { return _codes; }
    const std::vector<engine::Node*>& getFocusables() const { return _focusables; }
    int getFocusIndex() const { return _focusIndex; }
    engine::Sprite* getFocusMarker() const { return _focus; }

protected:
    LanguagePickerTv() = default;

    bool _enabled = true;
    std::vector<std::string> _codes;
    std::vector<std::string> _names;
    std::vector<engine::Node*> _focusables;  // children of the dialog, not retained
    int _focusIndex = 1;
    engine::Sprite* _focus = nullptr;
    engine::Menu* _menu = nullptr;
    StandardDialog* _dialog = nullptr;  // the dialog holding the picker
};

// The full-screen dialog holding the remote-control picker (the back chevron closes it).
class LanguageDialogTv : public StandardDialogLarge {
public:
    static LanguageDialogTv* create();
    LanguagePickerTv* getPicker() const { return _picker; }

protected:
    LanguageDialogTv() = default;
    LanguagePickerTv* _picker = nullptr;
};

}  // namespace vq
