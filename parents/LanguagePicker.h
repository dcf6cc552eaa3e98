#pragma once
// The language choice of the settings: a scrolling grid of flags with the languages' names, five
// per row, the current language highlighted. Tapping another flag asks for confirmation; on yes
// the language is loaded, remembered under "set-0" in the engine's settings store and the main
// menu is rebuilt. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "AlertDialog2.h"
#include "DialogSystem.h"
#include "engine/Node.h"

namespace engine {
class Sprite;
}

namespace vq {

class TovoListView;

class LanguagePicker : public engine::Node {
public:
    // The grid for the device kind (`initPhone` on a phone, else `init`); autoreleased; null on failure.
    static LanguagePicker* create();

    // Fills `codes` and `names` from "vqlists/Languages.plist", keeping the entries whose code the
    // info file "TovoInfo.plist" offers under "languages" ("en" and "en_XX" never count as
    // offered); with debug flag 8 every entry.
    void loadLanguages();
    // The list behind `loadLanguages`; with `offerTesterCode` "en_XX" counts as offered when the
    // info file lists it.
    static void readLanguageList(bool offerTesterCode, std::vector<std::string>& codes, std::vector<std::string>& names);
    // The tablet grid on its background picture / the phone grid over the visible rectangle.
    virtual bool init() override;
    virtual bool initPhone();

    // A flag's tap: ignored when scrolled out of view (tablet), while a confirmation is pending
    // or for the current language; otherwise asks for confirmation.
    void languageButtonCallback(engine::Ref* sender);
    // The confirmation's answer: yes switches to the language at `tag` after 0.1 s; every answer
    // and the close that follows it enable the picker again.
    void applyPickedLanguageLater(bool yes, int tag);
    // Closed-from "language"; loads `code` (falling back to "en"), stores "set-0" := `code` and
    // calls the go-to-menu callback when it is set.
    static void setLanguage(const std::string& code);

    // The layout height of the tablet grid for n languages.
    static float tabletLayoutHeight(int n);
    // The content height of the phone grid for n languages.
    static float phoneContentHeight(int n);

    bool isEnabled() const { return _enabled; }
    const std::vector<std::string>& getCodes() const { return _codes; }
    const std::vector<std::string>& getNames() const { return _names; }
    engine::Sprite* getBackground() const { return _background; }
    TovoListView* getListView() const { return _listView; }
    engine::Node* getGridLayout() const { return _layout; }
    engine::Menu* getFlagMenu() const { return _menu; }

protected:
    LanguagePicker() = default;
    // Lays out the flags and names in rows of five (shared by both grids).
    void addFlags(bool phone, float height, float column);

    bool _enabled = true;
    std::vector<std::string> _codes;
    std::vector<std::string> _names;
    engine::Sprite* _background = nullptr;
    TovoListView* _listView = nullptr;
    engine::Node* _layout = nullptr;
    engine::Menu* _menu = nullptr;
};

// The question "are you sure" with the chosen language's flag (tag 34).
class LanguageConfirmDialog : public AlertDialog2 {
public:
    // Small standard dialog on a phone, 550 x 400 on a tablet, at the visible centre; closes after
    // an answer; closing it in any way also answers false. Autoreleased, not yet shown; null on failure.
    static LanguageConfirmDialog* create(std::function<void(bool)> callback, const std::string& code);

protected:
    LanguageConfirmDialog() = default;
};

// The language dialogs' title ("LABEL_SETTINGS_LANGUAGES_OPTIONS") in the header of `dialog`.
void addLanguageDialogTitle(StandardDialog* dialog);
// Puts `picker` (nothing when null) in the middle of the body of `dialog`.
void placeLanguagePicker(StandardDialog* dialog, engine::Node* picker);

// The phone's full-screen dialog holding the picker (the back chevron closes it).
class LanguageDialogMobile : public StandardDialogLarge {
public:
    static LanguageDialogMobile* create();
    LanguagePicker* getPicker() const { return _picker; }

protected:
    LanguageDialogMobile() = default;
    LanguagePicker* _picker = nullptr;
};

}  // namespace vq
