/*
 * Builds a scrolling grid of language flags for phones and tablets, with the dialogs around it.
 * One routine reads the language list into two parallel vectors, and a flag's tag is its index
 * there, so a tap leads back to its code. A tap locks the grid and opens a confirmation, whose
 * answer comes back to the grid and, after a short delay, runs a static switch routine that loads,
 * stores and reopens the menu. The lists must be read before the grid is laid out, because their
 * size sets its height.
 */
#include "parents/LanguagePicker.h"

#include <set>

#include "Debugger.h"
#include "Label.h"
#include "MMenu.h"
#include "effects/MenuItemSpriteBlended.h"
#include "Shared.h"
#include "TovoListView.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "account/TovoAccountController.h"
#include "engine/ActionInterval.h"
#include "engine/Layer.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/Value.h"
#include "engine/ui/Layout.h"
#include "parents/SettingsAnalyticsController.h"
#include "platform/NativeManager.h"
#include "sound/SoundsController.h"

namespace vq {

namespace {
const char* const kLog = "LanguagePicker";
const engine::Color3B kCurrent(66, 174, 231);
const engine::Color3B kOther(130, 130, 130);

bool isPhone() { return NativeManager::shared()->isPhone(); }

// Gives an empty string both when the key is missing and when its value is not a string, so
// callers need only one emptiness test.
std::string stringAt(const engine::ValueMap& map, const char* key) {
    auto it = map.find(key);
    return it != map.end() && it->second.getType() == engine::Value::Type::STRING ? it->second.asString()
                                                                                  : std::string();
}
}  // namespace

// ---- LanguagePicker ----------------------------------------------------------------------------

LanguagePicker* LanguagePicker::create() {
    auto* picker = new LanguagePicker();
    const bool ok = isPhone() ? picker->initPhone() : picker->init();
    if (!ok) {
        // The object is not in the autorelease pool yet, so a failed init has to be undone by a
        // plain delete.
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

void LanguagePicker::loadLanguages() { readLanguageList(false, _codes, _names); }

// Codes and names are filled in step: index i in one belongs to index i in the other, and the
// grids rely on it. The order is that of the plist, not that of the info file, and an entry
// without a name gets an empty one.
void LanguagePicker::readLanguageList(bool offerTesterCode, std::vector<std::string>& codes,
                                      std::vector<std::string>& names) {
    codes.clear();
    names.clear();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const engine::ValueVector list = files->getValueVectorFromFile("vqlists/Languages.plist");
    const engine::ValueMap info = files->getValueMapFromFile("TovoInfo.plist");
    std::set<std::string> offered;
    auto languages = info.find("languages");
    // A missing or wrongly typed "languages" value leaves the set empty, so without the debug flag
    // no language is listed.
    if (languages != info.end() && languages->second.getType() == engine::Value::Type::VECTOR)
        for (const engine::Value& code : languages->second.asValueVector())
            if (code.getType() == engine::Value::Type::STRING && code.asString() != "en" &&
                (offerTesterCode || code.asString() != "en_XX"))
                offered.insert(code.asString());
    if (list.empty()) engine::logPrint(engine::LOG_WARN, kLog, "no languages in vqlists/Languages.plist");
    for (const engine::Value& entry : list) {
        // Malformed entries and entries without a code are dropped here, before either vector
        // grows.
        if (entry.getType() != engine::Value::Type::MAP) continue;
        const std::string code = stringAt(entry.asValueMap(), "code");
        if (code.empty()) continue;
        if (Debugger::flag8 || offered.count(code)) {
            codes.push_back(code);
            names.push_back(stringAt(entry.asValueMap(), "name"));
        }
    }
}

// The height grows by 20 per language, plus a larger fixed part when the last row is not full: 10
// languages give 10 * 20 + 42 = 242, 12 give 12 * 20 + 124 = 364.
float LanguagePicker::tabletLayoutHeight(int n) {
    return static_cast<float>(n % 5 == 0 ? n * 20 + 42 : n * 20 + 124);
}

// A started row costs as much as a full one, since 280 is 185 + 95: 6 to 10 languages all give
// 465, 12 give 2 * 185 + 280 = 650.
float LanguagePicker::phoneContentHeight(int n) {
    return static_cast<float>(n % 5 == 0 ? (n / 5) * 185 + 95 : (n / 5) * 185 + 280);
}

// Needs `_menu`, `_layout` and both vectors in place. `height` must be the height the layout gets
// afterwards, since rows are counted down from the top while y grows upwards.
void LanguagePicker::addFlags(bool phone, float height, float column) {
    const bool rtl = Shared::rtlActive;
    const std::string current = tr.getLanguage();
    for (size_t i = 0; i < _codes.size(); ++i) {
        const int n = static_cast<int>(i);
        const std::string file = (phone ? "images/flags/phone/" : "images/flags/") + _codes[i] + ".png";
        engine::Sprite* picture = engine::Sprite::create(file);
        MenuItemSpriteBlended* flag =
            picture ? MenuItemSpriteBlended::create(picture, [this](engine::Ref* sender) { languageButtonCallback(sender); },
                                                    BlendMultiply(engine::Color4F(0.6f, 0.6f, 0.6f, 1.0f)),
                                                    BlendDesaturate(0.8f))
                    : nullptr;
        if (!flag) {
            engine::logPrint(engine::LOG_WARN, kLog, "flag '%s' missing", file.c_str());
            // The index still advances, so a language without a picture leaves an empty cell and
            // the later flags keep their places. Its name is left out too.
            continue;
        }
        // The tag is the index into `_codes`, which the tap handler and the confirmation use to
        // find the language again.
        flag->setTag(n);
        // Column is n % 5, row is n / 5. On a tablet with 12 languages (height 364), n = 7 is
        // column 2 of row 1: x = 2 * column + 60, y = 364 - 90 - 35 = 239.
        const engine::Vec2 at = phone ? engine::Vec2(column * (n % 5) + 120, height - (n / 5) * 200 - 90)
                                      : engine::Vec2(column * (n % 5) + 60, height - (n / 5) * 90 - 35);
        flag->setPosition(at);
        _menu->addChild(flag);
        const engine::Size box = phone ? engine::Size(230, 80) : engine::Size(110, 50);
        Label* name = Label::create(_names[i], getFont("vqfonts/NotoSans-Regular.ttf"), phone ? 30.0f : 15.0f, box,
                                    engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
        if (!name) continue;
        name->setColor(_codes[i] == current ? kCurrent : kOther);
        // Flags are children of the menu, names of the layout. In right-to-left mode the menu is
        // moved by 80 or 25, so the names need the same shift to stay under their flags.
        const float shift = rtl ? (phone ? 80.0f : 25.0f) : 0.0f;
        name->setPosition(engine::Vec2(at.x + shift, at.y - (phone ? 195 : 88)));
        _layout->addChild(name);
    }
}

bool LanguagePicker::init() {
    if (!engine::Node::init()) return false;
    // Comes before the layout work, which takes its row count from `_codes`.
    loadLanguages();
    _enabled = true;
    _background = engine::Sprite::create("images/settings/background_flags_tablet.png");
    if (!_background) {
        engine::logPrint(engine::LOG_ERROR, kLog, "tablet flag background missing");
        return false;
    }
    _background->setAnchorPoint(engine::Vec2::ZERO);
    _background->setPosition(engine::Vec2::ZERO);
    if (Shared::rtlActive) _background->setFlippedX(true);
    addChild(_background);
    const engine::Size bg = _background->getContentSize();
    setContentSize(bg);
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));

    const int n = static_cast<int>(_codes.size());
    const float h = tabletLayoutHeight(n);
    // Five columns have four gaps, cut to whole units. A background 750 wide gives (750 - 150) / 4
    // = 150, which puts the columns at x = 60, 210, 360, 510 and 660.
    const float c = static_cast<float>(static_cast<int>((bg.width - 120 - 30) / 4));
    _listView = TovoListView::create();
    auto* layout = engine::ui::Layout::create();
    MMenu* menu = MMenu::create();
    if (!_listView || !layout || !menu) return false;
    _layout = layout;
    _menu = menu;
    menu->setPosition(engine::Vec2(Shared::rtlActive ? 25.0f : 0.0f, 0));
    // Lets a touch that begins on a flag also reach other listeners, so the list can still be
    // dragged from there.
    menu->setSwallowsTouches(false);
    layout->addChild(menu);
    addFlags(false, h, c);
    layout->setContentSize(engine::Size(bg.width, h));
    _listView->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
    _listView->setBounceEnabled(false);
    _listView->setGravity(engine::ui::ListView::Gravity::CENTER_HORIZONTAL);
    _listView->setContentSize(bg);
    _listView->pushBackCustomItem(layout);
    // The offset counts from the right-hand corner, so a distance of nearly the full width puts
    // the bar on the left for right-to-left languages.
    _listView->setScrollBarPositionFromCorner(engine::Vec2(Shared::rtlActive ? bg.width - 15 : 15, 5));
    _listView->setScrollBarAutoHideEnabled(false);
    _background->addChild(_listView);
    return true;
}

bool LanguagePicker::initPhone() {
    if (!engine::Node::init()) return false;
    loadLanguages();
    _enabled = true;
    // The null background also tells the tap handler to skip its test for flags scrolled out of
    // view.
    _background = nullptr;
    const engine::Size visible = VisibleRect::getVisibleRect().size;
    const float W = visible.width, H = visible.height - 90;
    setContentSize(engine::Size(W, H));
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));

    const int n = static_cast<int>(_codes.size());
    const float g = phoneContentHeight(n);
    const bool fits = H >= g;
    // When the grid is too tall, 88 units are set aside for the scroll bar strip. With W = 1334
    // the column step is 1094 / 4, cut to 273, without the strip and 1006 / 4, cut to 251, with
    // it.
    const float c = static_cast<float>(static_cast<int>((W - 240 - (fits ? 0 : 88)) / 4));
    _listView = TovoListView::create();
    auto* layout = engine::ui::Layout::create();
    engine::Menu* menu = engine::Menu::create();
    if (!_listView || !layout || !menu) return false;
    _layout = layout;
    _menu = menu;
    menu->setPosition(engine::Vec2(Shared::rtlActive ? 80.0f : 0.0f, 0));
    layout->addChild(menu);
    addFlags(true, g, c);
    layout->setContentSize(engine::Size(W, g));
    _listView->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
    _listView->setBounceEnabled(false);
    _listView->setGravity(engine::ui::ListView::Gravity::CENTER_HORIZONTAL);
    _listView->setContentSize(engine::Size(W, H));
    _listView->pushBackCustomItem(layout);
    if (fits) {
        _listView->setScrollBarEnabled(false);
    } else {
        auto* bar = engine::LayerColor::create(engine::Color4B(engine::Color4F(0.773f, 0.792f, 0.796f, 1.0f)), 88, H);
        if (bar) {
            // Layers ignore their anchor point by default; without this call the (1, 0) anchor
            // would have no effect and the strip would start at the right edge instead of ending
            // there.
            bar->setIgnoreAnchorForPosition(false);
            bar->setAnchorPoint(Shared::rtlActive ? engine::Vec2(0, 0) : engine::Vec2(1, 0));
            bar->setPosition(Shared::rtlActive ? engine::Vec2(0, 0) : engine::Vec2(W, 0));
            _listView->addChild(bar);
        }
        // 44 is half the strip's width of 88, so the bar runs along its middle on either side.
        _listView->setScrollBarPositionFromCorner(engine::Vec2(Shared::rtlActive ? W - 44 : 44, 5));
        _listView->setScrollBarAutoHideEnabled(false);
    }
    addChild(_listView);
    return true;
}

void LanguagePicker::languageButtonCallback(engine::Ref* sender) {
    auto* item = dynamic_cast<engine::Node*>(sender);
    if (!item) return;
    if (_background) {
        float y = 0;
        // Adds up the y positions from the flag to the picker, which includes how far the list is
        // scrolled. The sum is the flag's height within the picker, and a flag beyond the
        // background's lower or upper edge is ignored.
        for (engine::Node* node = item; node && node != this; node = node->getParent()) y += node->getPositionY();
        const float bottom = _background->getPositionY();
        if (y < bottom || y > bottom + _background->getContentSize().height) return;
    }
    if (!_enabled) return;
    const int tag = item->getTag();
    if (tag < 0 || tag >= static_cast<int>(_codes.size())) return;
    if (_codes[static_cast<size_t>(tag)] == tr.getLanguage()) return;
    // Locked before the dialog opens, so a second tap cannot open another one.
    _enabled = false;
    SoundsController::shared()->playEffect("vqsounds/click.mp3", nullptr, 0, false);
    // The dialog's callback holds this reference, so the picker stays alive for as long as the
    // callback may still be called.
    engine::RefPtr<LanguagePicker> self(this);
    LanguageConfirmDialog* dialog = LanguageConfirmDialog::create(
        [self, tag](bool yes) { self->applyPickedLanguageLater(yes, tag); }, _codes[static_cast<size_t>(tag)]);
    if (!dialog) {
        // Without a dialog no answer will come, so the lock has to be lifted here.
        _enabled = true;
        return;
    }
    dialog->showNegativeButton(engine::Color3B(153, 153, 153));
    dialog->showPositiveButton(engine::Color3B(0, 167, 181));
    dialog->show(false);
}

// A yes does not unlock by itself: closing the dialog calls this again with false, which enables
// the picker and leaves the scheduled switch alone.
void LanguagePicker::applyPickedLanguageLater(bool yes, int tag) {
    if (!yes || tag < 0 || tag >= static_cast<int>(_codes.size())) {
        _enabled = true;
        return;
    }
    const std::string code = _codes[static_cast<size_t>(tag)];
    // The delay runs as an action of this node, so the switch happens only while the picker stays
    // in the running scene. The code is captured by value and the static method needs no picker.
    runAction(engine::Sequence::create(engine::DelayTime::create(0.1f), CallFunc::create([code] { setLanguage(code); }),
                                       nullptr));
}

// `Shared` gets the language that really loaded, while the settings keep the requested one: if
// "xx" fails and English loads, they hold "en" and "xx". If neither loads, the `Shared` string
// stays as it was.
void LanguagePicker::setLanguage(const std::string& code) {
    SettingsAnalyticsController::getInstance()->setClosedFrom("language");
    if (tr.setLanguage(code)) {
        Shared::setLangString(code);
    } else if (tr.setLanguage("en")) {
        engine::logPrint(engine::LOG_WARN, kLog, "language '%s' could not be loaded; English instead", code.c_str());
        Shared::setLangString("en");
    } else {
        engine::logPrint(engine::LOG_ERROR, kLog, "neither '%s' nor English could be loaded", code.c_str());
    }
    engine::Settings::getInstance()->setStringForKey("set-0", code);
    engine::Settings::getInstance()->flush();
    // Comes last, after the settings are flushed, because the menu change may remove the picker.
    // An empty function must not be called, hence the test.
    if (std::function<void()> gotoMenu = TovoAccountController::getGotoMenuCallback()) gotoMenu();
}

// ---- LanguageConfirmDialog ---------------------------------------------------------------------

LanguageConfirmDialog* LanguageConfirmDialog::create(std::function<void(bool)> callback, const std::string& code) {
    const bool phone = isPhone();
    auto* dialog = new LanguageConfirmDialog();
    const bool ok = phone ? dialog->init(DialogSystem::kCloseCross)
                          : dialog->StandardDialog::init(engine::Size(550, 400), DialogSystem::kCloseCross);
    if (!ok) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->setKeepOpen(false);
    // The dialog is already autoreleased here, so the pool frees it; a delete would free it twice.
    if (!dialog->initContent(callback, tr["CHANGE_LANGUAGE"], tr["CHECK_SURE"])) return nullptr;
    const engine::Size body = dialog->getBody()->getContentSize();
    if (Label* message = dialog->getMessageLabel()) message->setPosition(engine::Vec2(body.width / 2, phone ? 180 : 160));
    const std::string flagFile = "images/flags/phone/" + code + ".png";
    if (engine::Sprite* flag = engine::Sprite::create(flagFile)) {
        flag->setPosition(engine::Vec2(body.width / 2, phone ? 260 : 240));
        dialog->addChild(flag);
    } else {
        engine::logPrint(engine::LOG_WARN, kLog, "flag '%s' missing", flagFile.c_str());
    }
    // After a yes, the close makes a second call with false, so a callback has to cope with being
    // called twice.
    dialog->setCloseCallback([callback] {
        if (callback) callback(false);
    });
    dialog->setTag(kTag);
    return dialog;
}

// ---- the dialogs ---------------------------------------------------------------------------------

void addLanguageDialogTitle(StandardDialog* dialog) {
    const engine::Size header = dialog->getHeader()->getContentSize();
    if (Label* title = Label::create(tr["LABEL_SETTINGS_LANGUAGES_OPTIONS"], getFont("vqfonts/VARodEvur-Bold.ttf"), 50,
                                     engine::Size::ZERO, engine::TextHAlignment::CENTER)) {
        title->setColor(engine::Color3B::WHITE);
        title->setPosition(engine::Vec2(header.width / 2, header.height / 2));
        dialog->getHeader()->addChild(title);
    }
}

// The picker's anchor is its middle, so the body's centre is the right position. Adding it as a
// child is what keeps the autoreleased picker alive.
void placeLanguagePicker(StandardDialog* dialog, engine::Node* picker) {
    if (!picker) return;
    const engine::Size body = dialog->getBody()->getContentSize();
    picker->setPosition(engine::Vec2(body.width / 2, body.height / 2));
    dialog->getBody()->addChild(picker);
}

// ---- LanguageDialogMobile ----------------------------------------------------------------------

LanguageDialogMobile* LanguageDialogMobile::create() {
    auto* dialog = new LanguageDialogMobile();
    if (!dialog->init(DialogSystem::kBackChevron)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    addLanguageDialogTitle(dialog);
    // A failed picker does not fail the dialog: it opens with an empty body, and `getPicker` then
    // returns null.
    dialog->_picker = LanguagePicker::create();
    placeLanguagePicker(dialog, dialog->_picker);
    return dialog;
}

}  // namespace vq
