/*
 * Builds the parents' settings dialog in a phone and a tablet form and runs what its buttons do.
 * Each form's create lays out the whole dialog, taking the sliders, the account button and the
 * reset button from the shared base, but does not open it. Opening goes through the parental gate
 * first: openBehindGate keeps the dialog alive while the gate is up, and only a passed gate puts
 * it on screen. Entering and leaving the screen start and log the analytics, so actions that close
 * the dialog record their reason with the same controller. Reset and logout ask for confirmation
 * before they act.
 */
#include "parents/Settings.h"

#include "Button9png.h"
#include "Label.h"
#include "MMenu.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "account/AccountRequest.h"
#include "account/DialogLogin.h"
#include "account/TovoAccountController.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "parents/GameplayTimer.h"
#include "parents/LanguagePicker.h"
#include "parents/SettingsAnalyticsController.h"
#include "parents/Slider.h"
#include "platform/NativeManager.h"
#include "platform/VqLocalytics.h"
#include "parents/GameplayTimerHelpDialog.h"
#include "parents/GameplayTimerSettingsComponent.h"
#include "parents/TimerSettingsDialog.h"
#include "parents/VersionInfoDialog.h"

namespace vq {

namespace {
const char* const kLog = "Settings";
const char* const kIconFont = "vqfonts/fontawesome-webfont.ttf";
const char* const kTitleFont = "vqfonts/VARodEvur-Bold.ttf";
const engine::Color3B kTeal(0, 167, 181);
const engine::Color3B kGrey(153, 153, 153);
const engine::Color3B kOrange(255, 130, 0);
const engine::Color3B kInfo(4, 108, 117);
const char* const kGlyphInfo = "\xEF\x81\x9A";   // U+F05A
const char* const kGlyphHelp = "\xEF\x81\x99";   // U+F059
const char* const kGlyphUser = "\xEF\x80\x87";   // U+F007
const char* const kGlyphClock = "\xEF\x80\x97";  // U+F017

bool isPhone() { return NativeManager::shared()->isPhone(); }

// x measured from the other side with right-to-left text.
float mirrorX(float x, float width) { return Shared::rtlActive ? width - x : x; }
// Goes together with mirrorX: an item anchored at its left edge at 40 in a width of 1000 is
// anchored at its right edge at 960 with right-to-left text. Mirroring only one of the two would
// shift the item by its own width.
engine::Vec2 mirrorAnchor(const engine::Vec2& anchor) {
    return Shared::rtlActive ? engine::Vec2(1 - anchor.x, anchor.y) : anchor;
}

struct ButtonLook {
    const char* picture;
    engine::Rect insets;
    float labelSize;
};
// The insets leave a 1 by 1 middle to stretch, so the rounded ends keep their shape at any label
// length.
ButtonLook buttonLook(bool phone) {
    return phone ? ButtonLook{"images/settings/button_phone.png", engine::Rect(39.5f, 39.5f, 1, 1), 50}
                 : ButtonLook{"images/settings/button_tablet.png", engine::Rect(32.5f, 32.5f, 1, 1), 33};
}

// A nine-slice settings button with a label; null (logged) when the picture is missing.
Button9png* makeButton(bool phone, const engine::Color3B& color, const std::string& text, float marginX,
                       float marginY, const MenuCallback& callback, const engine::Vec2& labelOffset = engine::Vec2::ZERO) {
    const ButtonLook look = buttonLook(phone);
    Button9png* button = Button9png::create(look.picture, look.picture, callback, engine::Rect::ZERO, look.insets);
    if (!button) {
        engine::logPrint(engine::LOG_WARN, kLog, "button picture '%s' missing", look.picture);
        return nullptr;
    }
    button->setNormalColor(color, true);
    // A label that cannot be made leaves a button without text that still works.
    if (Label* label = Label::create(text, getFont(kTitleFont), look.labelSize)) {
        // No offset takes the shorter call, which leaves the offset to the default of setLabel.
        if (labelOffset == engine::Vec2::ZERO)
            button->setLabel(label, marginX, marginY, true);
        else
            button->setLabel(label, marginX, marginY, true, labelOffset);
    }
    return button;
}

void addTitle(StandardDialog* dialog, float size) {
    const engine::Size header = dialog->getHeader()->getContentSize();
    Label* title = Label::create(tr["LABEL_SETTINGS_TITLE"], getFont(kTitleFont), size, engine::Size::ZERO,
                                 engine::TextHAlignment::CENTER);
    if (!title) return;
    title->setColor(engine::Color3B::WHITE);
    title->setPosition(engine::Vec2(header.width / 2, header.height / 2));
    dialog->getHeader()->addChild(title);
}

// The version bubble at the world position of the info button.
void openVersionBubble(engine::Node* infoButton) {
    // The bubble is placed in world coordinates, while the button's position is relative to its
    // parent; the conversion therefore runs on the parent, and a button without one gets no
    // bubble.
    Abstract_Dialog* bubble = VersionInfoDialog::create();
    if (!bubble || !infoButton || !infoButton->getParent()) return;
    bubble->setPosition(infoButton->getParent()->convertToWorldSpace(infoButton->getPosition()));
    bubble->open();
}
}  // namespace

// Raised by show before the gate is asked, so it counts requests to show the settings, not dialogs
// that a parent really got to see.
int Settings::_shown = 0;

// ---- Settings ----------------------------------------------------------------------------------

Settings::~Settings() {
    // A question still on screen must not answer into a destroyed dialog.
    if (_resetAlert) _resetAlert->setResultCallback(nullptr);
    if (_logoutAlert) _logoutAlert->setResultCallback(nullptr);
}

// The result is laid out but not open, and null when the dialog could not be set up; show opens
// it.
Settings* Settings::create() {
    if (isPhone()) return SettingsDialogMobile::create();
    return SettingsDialogTablet::create();
}

// Settings is not itself a dialog class; the two forms combine it with one. The cast therefore
// goes sideways within the object and gives null for a Settings that is no StandardDialog.
StandardDialog* Settings::asDialog() { return dynamic_cast<StandardDialog*>(this); }

void Settings::show() {
    ++_shown;
    if (StandardDialog* dialog = asDialog()) dialog->open();
}

void Settings::loginButtonCallback() {
    if (DialogLogin* login = DialogLogin::create(DialogSystem::kBackChevron)) login->open();
}

// The alert is told to stay open, so onResetDialogCallback decides what happens to it: a no closes
// just the alert, a yes closes all dialogs. The callback holds a bare pointer to this object,
// which is why the destructor clears it.
void Settings::resetButtonCallback() {
    AlertDialog2* alert = AlertDialog2::create(nullptr, [this](bool yes) { onResetDialogCallback(yes); },
                                               tr["LABEL_ATTENTION"], tr["LABEL_DIALOG_RESET"]);
    if (!alert) return;
    _resetAlert = alert;
    alert->setKeepOpen(true);
    alert->showNegativeButton(kGrey);
    alert->showPositiveButton(kTeal);
    alert->show(false);
}

// Works like the reset question with the colours swapped: here teal marks the negative answer and
// grey the positive one.
void Settings::logoutButtonCallback() {
    AlertDialog2* alert = AlertDialog2::create(nullptr, [this](bool yes) { onLogoutDialogCallback(yes); },
                                               tr["LABEL_ATTENTION"], tr["LABEL_LOGOUT_TITLE"]);
    if (alert) {
        _logoutAlert = alert;
        alert->setKeepOpen(true);
        alert->showNegativeButton(kTeal);
        alert->showPositiveButton(kGrey);
        alert->show(false);
    }
    // Reported even when the alert could not be made.
    VqLocalytics::screenFlow("Log Out");
}

void Settings::onResetDialogCallback(bool yes) {
    if (!yes) {
        if (_resetAlert) _resetAlert->close();
        return;
    }
    // Closing every dialog may drop the last reference to this one.
    engine::RefPtr<StandardDialog> keep(asDialog());
    // Clears the same counter, with the same false argument, that addResetButton reads to decide
    // whether there is anything to reset.
    Shared::setNumberOfFinishedLevel(0, false);
    SettingsAnalyticsController::getInstance()->progressReset();
    // Set before the dialogs are closed, because leaving the screen runs onExit, which logs the
    // event; a reason set afterwards would come too late for it.
    SettingsAnalyticsController::getInstance()->setClosedFrom("reset");
    // The callback may be empty; the reset then still goes on to close the dialogs.
    if (std::function<void()> gotoMenu = TovoAccountController::getGotoMenuCallback()) gotoMenu();
    DialogManager::getInstance()->closeAllDialogs();
}

void Settings::onLogoutDialogCallback(bool yes) {
    if (!yes) {
        if (_logoutAlert) _logoutAlert->close();
        return;
    }
    // The calls below may take down the scene this dialog belongs to, so it is held until the
    // function returns.
    engine::RefPtr<StandardDialog> keep(asDialog());
    AccountRequest::logout();
    if (std::function<void()> gotoMenu = TovoAccountController::getGotoMenuCallback()) gotoMenu();
    VqLocalytics::tagEvent("Log out");
    VqLocalytics::setDimension("Unregistered", 3);
    SettingsAnalyticsController::getInstance()->setClosedFrom("logout");
}

// While the gate is up the dialog is in no scene, so an extra reference keeps it from being freed
// with the autorelease pool. That reference must be given back exactly once, though the gate can
// report in two ways: with an answer or by being dropped. Both callbacks share one flag, and the
// first to run sets it and releases. After a pass, for example, the dialog opens and is released;
// a later drop finds the flag set and does nothing.
void Settings::openBehindGate(StandardDialog* dialog, const std::function<void()>& closeButtonCallback) {
    dialog->retain();  // released when the gate answers or is dropped
    auto answered = std::make_shared<bool>(false);
    ParentalLock* gate = ParentalLock::create(
        [this, dialog, answered](bool passed) {
            if (*answered) return;
            *answered = true;
            // Each form has its own result method, found here by its type. A further form needs
            // its own branch, or a passed gate would open nothing.
            if (auto* mobile = dynamic_cast<SettingsDialogMobile*>(this))
                mobile->onSettingsParentalLockResult(passed);
            else if (auto* tablet = dynamic_cast<SettingsDialogTablet*>(this))
                tablet->onSettingsParentalLockResult(passed);
            // Comes last, because this may be the final reference when the gate was not passed,
            // and the dialog and this are the same object.
            dialog->release();
        },
        ParentalLock::SectionSettings);
    // Without a gate neither callback will ever run, so the reference is given back here.
    if (!gate) {
        engine::logPrint(engine::LOG_ERROR, kLog, "parental gate could not be made; settings stay closed");
        dialog->release();
        return;
    }
    // Handed over at the moment of opening, so a close callback set on the dialog after open does
    // not reach the gate.
    if (closeButtonCallback) gate->setCloseButtonCallback(closeButtonCallback);
    gate->setDroppedCallback([dialog, answered] {
        if (*answered) return;
        *answered = true;
        dialog->release();
    });
    gate->open();
}

// Both sliders hang from their top right corners, and musicAt is that corner of the upper one.
// With musicAt.y 820, a slider 60 high and a gap of 80, the effects slider starts at 820 - 140 =
// 680; without a music slider it starts at 740. Nothing is mirrored here: callers pass an x
// already chosen for the text direction.
void Settings::addSliders(StandardDialog* dialog, const engine::Vec2& musicAt, float gap) {
    _musicSlider = MuteSlider::create();
    if (_musicSlider) {
        _musicSlider->setAnchorPoint(engine::Vec2(1, 1));
        _musicSlider->setPosition(musicAt);
        dialog->getBody()->addChild(_musicSlider);
    }
    _effectsSlider = VolumeSlider::create();
    if (_effectsSlider) {
        const float musicHeight = _musicSlider ? _musicSlider->getContentSize().height : 0;
        _effectsSlider->setAnchorPoint(engine::Vec2(1, 1));
        _effectsSlider->setPosition(engine::Vec2(musicAt.x, musicAt.y - (musicHeight + gap)));
        dialog->getBody()->addChild(_effectsSlider);
    }
}

// Positions are written for left-to-right text and mirrored once, at the point of use. On a phone
// the button's corner is at x 87; in a dialog 1000 wide that becomes 913 with right-to-left text,
// with the anchor moved to the right edge. The login state is read only here, so a later change
// does not alter a dialog already built.
void Settings::generateLogInOut(StandardDialog* dialog, bool phone) {
    const float W = dialog->getContentSize().width;
    const engine::Vec2 at = phone ? engine::Vec2(87, 25) : engine::Vec2(47, 20);
    const engine::Vec2 place(mirrorX(at.x, W), at.y);
    const engine::Vec2 anchor = mirrorAnchor(engine::Vec2(0, 0));
    if (AccountRequest::isLoggedIn()) {
        _accountButton = makeButton(phone, kGrey, tr["FP2_LOGOUT"], phone ? 50 : 40, phone ? 15 : 16,
                                    [this](engine::Ref*) { logoutButtonCallback(); });
        _userGlyph = Label::create(std::string(kGlyphUser), kIconFont, phone ? 50.0f : 30.0f);
        // Built from the unmirrored x, because the offset to the email label must be added before
        // mirroring: 87 + 80 = 167 becomes 833 in a width of 1000. Starting from the mirrored x
        // would send the label the wrong way.
        const engine::Vec2 glyphAt(at.x, at.y + (phone ? 120 : 80));
        if (_userGlyph) {
            _userGlyph->setColor(kTeal);
            _userGlyph->setAnchorPoint(anchor);
            _userGlyph->setPosition(engine::Vec2(mirrorX(glyphAt.x, W), glyphAt.y));
            dialog->getBody()->addChild(_userGlyph);
        }
        _emailLabel = Label::create(Shared::getLoginEmail(), getFont("vqfonts/NotoSans-Bold.ttf"), phone ? 30.0f : 20.0f);
        if (_emailLabel) {
            _emailLabel->setColor(kTeal);
            _emailLabel->setAnchorPoint(anchor);
            _emailLabel->setPosition(engine::Vec2(mirrorX(glyphAt.x + (phone ? 80 : 50), W), glyphAt.y));
            dialog->getBody()->addChild(_emailLabel);
        }
    } else {
        // The label is shifted to the right to leave room for the picture added at the button's
        // left end below.
        _accountButton = makeButton(phone, kTeal, tr["FP2_LOGIN"], phone ? 70 : 50, phone ? 15 : 16,
                                    [this](engine::Ref*) { loginButtonCallback(); },
                                    engine::Vec2(phone ? 50.0f : 37.5f, 0));
        if (_accountButton) {
            const std::string file = phone ? "images/settings/gateway_login_button_mobile.png"
                                           : "images/settings/gateway_login_button_tablet.png";
            if (engine::Sprite* picture = engine::Sprite::create(file)) {
                const float h = _accountButton->getContentSize().height;
                // Fits the picture to the button's height: 200 high on a button of 100 is scaled
                // by 0.5. The test avoids dividing by zero for an empty picture.
                if (picture->getContentSize().height > 0) picture->setScale(h / picture->getContentSize().height);
                picture->setAnchorPoint(engine::Vec2(0, 0.5f));
                picture->setPosition(engine::Vec2(phone ? -10.0f : -8.0f, h / 2));
                _accountButton->addChild(picture);
            }
        }
    }
    if (!_accountButton) return;
    _accountButton->setAnchorPoint(anchor);
    _accountButton->setPosition(place);
    // Login and logout are offered only where the family account is (else the button stays
    // hidden and takes no touches).
    const bool offered = TovoAccountController::familyAccountShown();
    _accountButton->setVisible(offered);
    _accountButton->setEnabled(offered);
    dialog->getButtonMenu()->addChild(_accountButton);
}

void Settings::addResetButton(StandardDialog* dialog, bool phone) {
    // Looked up once, while the dialog is being built; with no finished levels there is no button
    // at all and _resetButton is not set here.
    if (Shared::getNumberOfFinishedLevel(false) <= 0) return;
    _resetButton = makeButton(phone, engine::Color3B(239, 66, 111), tr["LABEL_SETTINGS_CLEARALLLEVELS"],
                              phone ? 50 : 40, phone ? 15 : 16, [this](engine::Ref*) { resetButtonCallback(); });
    if (!_resetButton) return;
    const float bw = dialog->getBody()->getContentSize().width;
    _resetButton->setAnchorPoint(engine::Vec2(1, 0));
    _resetButton->setPosition(phone ? engine::Vec2(bw - 87, 25) : engine::Vec2(bw - 47, 20));
    dialog->getButtonMenu()->addChild(_resetButton);
}

// ---- SettingsDialogMobile ----------------------------------------------------------------------

SettingsDialogMobile* SettingsDialogMobile::create() {
    auto* dialog = new SettingsDialogMobile();
    // A dialog that fails here is deleted directly, since it has not been handed to the
    // autorelease pool. The layout has to wait for init, as it measures the header and the body.
    if (!dialog->init(DialogSystem::kCloseCross)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->generateSettings();
    return dialog;
}

void SettingsDialogMobile::generateSettings() {
    const engine::Size size = getContentSize();
    const engine::Size body = getBody()->getContentSize();
    const float headerHeight = getHeader()->getContentSize().height;
    addTitle(this, 50);
    _infoButton = MenuItemText::create(
        std::string(kGlyphInfo), [this](engine::Ref*) { onInfoClicked(); }, 60, kInfo, kIconFont);
    if (_infoButton) {
        _infoButton->setAnchorPoint(mirrorAnchor(engine::Vec2(0, 0.5f)));
        // Centred in the header strip: with a dialog 1000 high and a header of 120, y is 940.
        _infoButton->setPosition(engine::Vec2(mirrorX(40, size.width), size.height - headerHeight / 2));
        getButtonMenu()->addChild(_infoButton);
    }
    // The x is the sliders' right edge, measured from the middle of the body: in a body 1400 wide
    // it is 1290, or 1060 with right-to-left text.
    addSliders(this, engine::Vec2(body.width / 2 + (Shared::rtlActive ? 360 : 590), body.height - 180), 80);
    generateLogInOut(this, true);
    addResetButton(this, true);
    _languagesButton = makeButton(true, kTeal, tr["LABEL_SETTINGS_LANGUAGES"], 50, 15,
                                  [this](engine::Ref*) { onLanguagesClick(); });
    if (_languagesButton) {
        _languagesButton->setAnchorPoint(mirrorAnchor(engine::Vec2(0, 0.5f)));
        _languagesButton->setPosition(engine::Vec2(mirrorX(87, body.width), body.height - 100));
        getButtonMenu()->addChild(_languagesButton);
    }
    generateGameplayTimer();
}

// Makes the help and timer buttons from the timer's present state. refreshTimer runs it again, so
// anything added to the dialog here must also be removed there, or it would pile up with every
// refresh.
void SettingsDialogMobile::generateGameplayTimer() {
    const engine::Size body = getBody()->getContentSize();
    const bool rtl = Shared::rtlActive;
    _timerHelpButton = MenuItemText::create(
        std::string(kGlyphHelp), [this](engine::Ref*) { showHelp(); }, 90, kTeal, kIconFont);
    float helpWidth = 0;
    const float y = body.height - 100;
    if (_timerHelpButton) {
        helpWidth = _timerHelpButton->getContentSize().width;
        if (!rtl) {
            _timerHelpButton->setAnchorPoint(engine::Vec2(1, 0.5f));
            _timerHelpButton->setPosition(engine::Vec2(body.width - 87, y));
        } else if (Shared::langString != "he") {
            // Right-to-left languages other than Hebrew get the question mark flipped. The flip
            // turns about the anchor, so a glyph anchored at its right edge reaches to the right
            // from 87, the same span that Hebrew gets below with a left anchor and no flip.
            _timerHelpButton->setScaleX(-1);
            _timerHelpButton->setAnchorPoint(engine::Vec2(1, 0.5f));
            _timerHelpButton->setPosition(engine::Vec2(87, y));
        } else {
            _timerHelpButton->setAnchorPoint(engine::Vec2(0, 0.5f));
            _timerHelpButton->setPosition(engine::Vec2(87, y));
        }
        getButtonMenu()->addChild(_timerHelpButton);
    }

    GameplayTimer* timer = GameplayTimer::getInstance();
    const MenuCallback open = [this](engine::Ref*) { TimerSettingsDialog::showTimerSettings(this); };
    if (timer->isActive()) {
        // Turns milliseconds into minutes: 1800000 is shown as 30.
        const std::string text = std::to_string(timer->getTime() / 60000) + " " + tr["LABEL_MINUTES"].str();
        // The side margin is 80, against 50 for the inactive button, because the clock glyph sits
        // inside the button 20 from its edge.
        _timerButton = makeButton(true, kOrange, text, 80, 15, open);
        if (_timerButton) {
            if (Label* clock = Label::create(std::string(kGlyphClock), kIconFont, 50)) {
                const engine::Size b = _timerButton->getContentSize();
                clock->setAnchorPoint(mirrorAnchor(engine::Vec2(0, 0.5f)));
                // Mirrored within the button's own width: in a button 300 wide the clock moves
                // from 20 to 280.
                clock->setPosition(engine::Vec2(mirrorX(20, b.width), b.height / 2));
                _timerButton->addChild(clock);
            }
        }
    } else {
        _timerButton = makeButton(true, kGrey, tr["LABEL_TIMER"], 50, 15, open);
    }
    if (!_timerButton) return;
    if (!rtl) {
        _timerButton->setAnchorPoint(engine::Vec2(1, 0.5f));
        // Keeps 100 clear of the help button. In a body 1400 wide with a help button of 60, the
        // right edge is at 1400 - 87 - 60 - 100 = 1153; without a help button its width counts as
        // 0 and the edge is at 1213.
        _timerButton->setPosition(engine::Vec2(body.width - 87 - helpWidth - 100, y));
    } else {
        _timerButton->setAnchorPoint(engine::Vec2(0, 0.5f));
        _timerButton->setPosition(engine::Vec2(87 + helpWidth + 100, y));
    }
    getButtonMenu()->addChild(_timerButton);
}

void SettingsDialogMobile::refreshTimer() {
    if (_timerHelpButton) getButtonMenu()->removeChild(_timerHelpButton, true);
    if (_timerButton) getButtonMenu()->removeChild(_timerButton, true);
    // Cleared before the rebuild, so a button that cannot be made again leaves null and not a
    // pointer to the removed one; showHelp relies on that test.
    _timerHelpButton = nullptr;
    _timerButton = nullptr;
    generateGameplayTimer();
}

void SettingsDialogMobile::open() { openBehindGate(this, _closeButtonCallback); }

void SettingsDialogMobile::onSettingsParentalLockResult(bool passed) {
    if (passed) {
        // Names the base class on purpose: calling this class's own open would put up the gate
        // again.
        Abstract_Dialog::open();
    } else if (_closeButtonCallback) {
        // Runs a copy, since the callback may replace the member or let go of the dialog while it
        // is still running.
        auto callback = _closeButtonCallback;
        callback();
    }
}

// Tracking starts when the dialog enters the scene, not when it is requested, so a visit refused
// at the gate starts none. onExit is the counterpart and logs before the base class takes its part
// down.
void SettingsDialogMobile::onEnter() {
    StandardDialogLarge::onEnter();
    SettingsAnalyticsController::getInstance()->startTracking();
}

void SettingsDialogMobile::onExit() {
    SettingsAnalyticsController::getInstance()->logEvent();
    StandardDialogLarge::onExit();
}

void SettingsDialogMobile::onInfoClicked() { openVersionBubble(_infoButton); }

void SettingsDialogMobile::onLanguagesClick() {
    if (LanguageDialogMobile* dialog = LanguageDialogMobile::create()) dialog->open();
}

void SettingsDialogMobile::showHelp() {
    GameplayTimerHelpDialog* help = GameplayTimerHelpDialog::create();
    if (!help || !_timerHelpButton) return;
    // The position is relative to the button menu, so the menu converts it to the world
    // coordinates used by the help dialog.
    help->setPosition(_timerHelpButton->getParent()->convertToWorldSpace(_timerHelpButton->getPosition()));
    help->open();
}

// ---- SettingsDialogTablet ----------------------------------------------------------------------

SettingsDialogTablet* SettingsDialogTablet::create() {
    auto* dialog = new SettingsDialogTablet();
    if (!dialog->init(DialogSystem::kCloseCross)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center() + engine::Vec2(0, 31));
    dialog->generateSettings();
    return dialog;
}

// Differs from the phone layout in two places: languages are chosen with a picker directly in the
// body, and the gameplay timer is a footer component instead of two buttons. That is why this form
// has no refreshTimer of the phone's kind.
void SettingsDialogTablet::generateSettings() {
    const engine::Size size = getContentSize();
    const engine::Size body = getBody()->getContentSize();
    _timerComponent = addTimerFooterBar(this, nullptr);
    addTitle(this, 43);
    _infoButton = MenuItemText::create(
        std::string(kGlyphInfo), [this](engine::Ref*) { onInfoClicked(); }, 45, kInfo, kIconFont);
    if (_infoButton) {
        _infoButton->setAnchorPoint(mirrorAnchor(engine::Vec2(0, 1)));
        // Hangs from the top corner: in a dialog 1000 wide the x is 15, or 985 with right-to-left
        // text.
        _infoButton->setPosition(engine::Vec2(mirrorX(15, size.width), size.height - 17));
        getButtonMenu()->addChild(_infoButton);
    }
    _picker = LanguagePicker::create();
    if (_picker) {
        _picker->setPosition(engine::Vec2(body.width / 2, body.height - 122));
        getBody()->addChild(_picker);
    }
    // In a body 1000 wide the sliders' right edge is at 887, or at 770 with right-to-left text.
    addSliders(this, engine::Vec2(body.width - (Shared::rtlActive ? 230 : 113), body.height - 247), 47);
    generateLogInOut(this, false);
    addResetButton(this, false);
}

void SettingsDialogTablet::open() { openBehindGate(this, _closeButtonCallback); }

// Follows the same rules as the phone form: the base class's open avoids a second gate, and the
// close callback runs from a copy.
void SettingsDialogTablet::onSettingsParentalLockResult(bool passed) {
    if (passed) {
        Abstract_Dialog::open();
    } else if (_closeButtonCallback) {
        auto callback = _closeButtonCallback;
        callback();
    }
}

void SettingsDialogTablet::onEnter() {
    StandardDialogMedium::onEnter();
    SettingsAnalyticsController::getInstance()->startTracking();
    // Touches this dialog's listener takes are still passed on to the listeners after it. Done
    // after the base class's onEnter and only if there is a listener.
    if (_dialogListener) _dialogListener->setSwallowTouches(false);
}

void SettingsDialogTablet::onExit() {
    // Logged while the dialog is still fully in place; a reason given through setClosedFrom has to
    // be set before this point.
    SettingsAnalyticsController::getInstance()->logEvent();
    StandardDialogMedium::onExit();
}

void SettingsDialogTablet::onInfoClicked() { openVersionBubble(_infoButton); }

}  // namespace vq
