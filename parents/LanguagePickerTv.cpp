/*
 * Builds the language grid for remote-control devices and switches the language directly on a
 * choice. The grid collects its focusable items in one list, the dialog's close button first and
 * then the flags, and a marker placed on the dialog follows an index into that list. Pressing an
 * item activates it like a tap, which ends in the touch picker's switch routine. The picker
 * listens for keys only while it is in the scene. The dialog must be initialised before the picker
 * is built, since the picker reads its close button and adds the marker to it.
 */
#include "parents/LanguagePickerTv.h"

#include "Label.h"
#include "MMenu.h"
#include "Shared.h"
#include "TovoListView.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "account/TovoAccountController.h"
#include "effects/MenuItemSpriteBlended.h"
#include "engine/ActionInterval.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/ui/Layout.h"
#include "parents/LanguagePicker.h"
#include "sound/SoundsController.h"

namespace vq {

namespace {
const char* const kLog = "LanguagePickerTv";
}

LanguagePickerTv* LanguagePickerTv::create(StandardDialog* dialog) {
    auto* picker = new LanguagePickerTv();
    if (!picker->init(dialog)) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

// Passing true means "en_XX" can be in `_codes`, so the grid loop has to skip it itself.
void LanguagePickerTv::loadLanguages() { LanguagePicker::readLanguageList(true, _codes, _names); }

// Each started row of ten adds 165 to a base of 95: 20 languages give 425, and 21 to 30 give 590.
float LanguagePickerTv::contentHeight(int n) {
    return static_cast<float>(n % 10 == 0 ? (n / 10) * 165 + 95 : (n / 10) * 165 + 260);
}

bool LanguagePickerTv::init(StandardDialog* dialog) {
    if (!engine::Node::init() || !dialog) return false;
    // A plain back pointer without a retain; the dialog owns the picker through its body.
    _dialog = dialog;
    loadLanguages();
    _enabled = true;
    const bool rtl = Shared::rtlActive;
    const engine::Size visible = VisibleRect::getVisibleRect().size;
    const float W = visible.width, H = visible.height - 90;
    setContentSize(engine::Size(W, H));
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));

    auto* list = TovoListView::create();
    auto* layout = engine::ui::Layout::create();
    _menu = engine::Menu::create();
    if (!list || !layout || !_menu) return false;
    _menu->setPosition(engine::Vec2(rtl ? 80.0f : 0.0f, 0));
    layout->addChild(_menu);

    const int n = static_cast<int>(_codes.size());
    const float f = contentHeight(n);
    const bool fits = H >= f;
    // Ten columns have nine gaps. With W = 1920 the step is 1800 / 9 = 200, so the last flag is at
    // 60 + 9 * 200 = 1860; with the 88 wide strip it is 1712 / 9, cut to 190.
    const float h = static_cast<float>(static_cast<int>((W - 120 - (fits ? 0 : 88)) / 9));
    _focusables.clear();
    // With a close button, it has focus index 0 and the first placed flag has index 1, the
    // starting focus.
    if (dialog->getCloseButton()) _focusables.push_back(dialog->getCloseButton());
    const std::string current = tr.getLanguage();
    int shown = 0;
    for (size_t index = 0; index < _codes.size(); ++index) {
        if (_codes[index] == "en_XX") continue;
        // `i` counts grid cells and `index` counts entries of `_codes`. If "en_XX" is at index 3,
        // the language at index 4 takes cell 3 and no gap appears.
        const int i = shown++;
        const std::string file = "images/flags/" + _codes[index] + ".png";
        engine::Sprite* picture = engine::Sprite::create(file);
        MenuItemSpriteBlended* flag =
            picture ? MenuItemSpriteBlended::create(picture, [this](engine::Ref* sender) { languageButtonCallback(sender); },
                                                    BlendMultiply(engine::Color4F(0.6f, 0.6f, 0.6f, 1.0f)),
                                                    BlendDesaturate(0.8f))
                    : nullptr;
        if (!flag) {
            engine::logPrint(engine::LOG_WARN, kLog, "flag '%s' missing", file.c_str());
            // The cell stays empty but no focusable item is added, so a focus index cannot be
            // turned into a cell by arithmetic.
            continue;
        }
        // The tag is the `_codes` index, not the cell number, because the tap handler looks the
        // code up with it.
        flag->setTag(static_cast<int>(index));
        // Cell 12 is column 2 of row 1: x = 2 * h + 60 and, with a content height of 590, y = 590
        // - 110 - 60 = 420.
        const engine::Vec2 at(h * (i % 10) + 60, f - (i / 10) * 110 - 60);
        flag->setPosition(at);
        _menu->addChild(flag);
        _focusables.push_back(flag);
        Label* name = Label::create(_names[index], getFont("vqfonts/NotoSans-Regular.ttf"), 15, engine::Size(90, 80),
                                    engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
        if (name) {
            name->setColor(_codes[index] == current ? engine::Color3B(66, 174, 231) : engine::Color3B(130, 130, 130));
            // Repeats the menu's right-to-left offset of 80, since the name is a child of the
            // layout and not of the menu.
            name->setPosition(engine::Vec2(at.x + (rtl ? 80.0f : 0.0f), at.y - 130));
            layout->addChild(name);
        }
    }
    layout->setContentSize(engine::Size(W, f));
    list->setContentSize(engine::Size(W, H));
    list->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
    list->setBounceEnabled(false);
    list->setGravity(engine::ui::ListView::Gravity::CENTER_HORIZONTAL);
    list->pushBackCustomItem(layout);
    if (fits) {
        list->setScrollBarEnabled(false);
    } else {
        auto* bar = engine::LayerColor::create(engine::Color4B(engine::Color4F(0.773f, 0.792f, 0.796f, 1.0f)), 88, H);
        if (bar) {
            bar->setIgnoreAnchorForPosition(false);
            bar->setAnchorPoint(rtl ? engine::Vec2(0, 0) : engine::Vec2(1, 0));
            bar->setPosition(rtl ? engine::Vec2(0, 0) : engine::Vec2(W, 0));
            list->addChild(bar);
        }
        list->setScrollBarPositionFromCorner(engine::Vec2(rtl ? W - 44 : 44, 5));
        list->setScrollBarAutoHideEnabled(false);
    }
    addChild(list);

    if (!_focus) {
        _focus = KeyController::createFocus();
        if (_focus) {
            // The marker is a child of the dialog with a very high z-order, so it is drawn above
            // the grid and does not scroll with it.
            dialog->addChild(_focus, 10000000);
            _focusIndex = 1;
            // The picker has no parent yet, so this place is provisional; `onEnter` sets it again.
            setFocus(1);
        }
    }
    return true;
}

void LanguagePickerTv::languageButtonCallback(engine::Ref* sender) {
    auto* item = dynamic_cast<engine::Node*>(sender);
    if (!item || !_enabled) return;
    const int tag = item->getTag();
    if (tag < 0 || tag >= static_cast<int>(_codes.size())) return;
    // Copied, so the string does not depend on the picker while the switch and the menu callback
    // run.
    const std::string code = _codes[static_cast<size_t>(tag)];
    if (code == tr.getLanguage()) return;
    // Only `init` sets this back to true, so a picker accepts one choice.
    _enabled = false;
    SoundsController::shared()->playEffect("vqsounds/click.mp3", nullptr, 0, false);
    setLanguage(code);
}

void LanguagePickerTv::setLanguage(const std::string& code) { LanguagePicker::setLanguage(code); }

// `_focusIndex` changes only after every check has passed, so a refused move keeps the old focus.
void LanguagePickerTv::setFocus(int index) {
    if (index < 0 || index >= static_cast<int>(_focusables.size()) || !_focus || !_dialog) return;
    engine::Node* item = _focusables[static_cast<size_t>(index)];
    if (!item->getParent()) return;
    _focusIndex = index;
    // Flags and close button have different parents, so the position goes through world space into
    // that of the dialog, where the marker lives.
    const engine::Vec2 world = item->getParent()->convertToWorldSpace(item->getPosition());
    // Ends a move still under way; otherwise two quick key presses would leave two moves pulling
    // at the marker.
    _focus->stopAllActions();
    _focus->runAction(engine::MoveTo::create(0.1f, _dialog->convertToNodeSpace(world)));
}

void LanguagePickerTv::simulatePressButton(int index) {
    if (index < 0 || index >= static_cast<int>(_focusables.size())) return;
    // An item that is not a `MenuItem` is passed over. For a flag, activation runs the same
    // callback as a tap, with the flag as sender.
    if (auto* item = dynamic_cast<engine::MenuItem*>(_focusables[static_cast<size_t>(index)])) item->activate();
}

bool LanguagePickerTv::keyPressed(int) { return false; }

// Leaves through the same callback as a finished switch, but loads and stores nothing.
bool LanguagePickerTv::backPressed() {
    if (std::function<void()> gotoMenu = TovoAccountController::getGotoMenuCallback()) gotoMenu();
    return true;
}

void LanguagePickerTv::onEnter() {
    engine::Node::onEnter();
    KeyController::shared()->addDelegate(this, 1);
    BackKeyController::shared()->addDelegate(this, 11);
    // The grid is in the scene now: put the marker on the focused item's final place.
    setFocus(_focusIndex);
}

// Undoes both registrations from `onEnter`, so the key controllers keep no pointer to a picker
// that has left the scene.
void LanguagePickerTv::onExit() {
    KeyController::shared()->removeDelegate(this);
    BackKeyController::shared()->removeDelegate(this);
    engine::Node::onExit();
}

LanguageDialogTv* LanguageDialogTv::create() {
    auto* dialog = new LanguageDialogTv();
    if (!dialog->init(DialogSystem::kBackChevron)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    addLanguageDialogTitle(dialog);
    // Needs the initialised dialog from above. If it returns null, the placing call does nothing
    // and the dialog is still returned, without a grid.
    dialog->_picker = LanguagePickerTv::create(dialog);
    placeLanguagePicker(dialog, dialog->_picker);
    return dialog;
}

}  // namespace vq
