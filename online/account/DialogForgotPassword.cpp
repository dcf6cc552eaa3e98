/*
 * Builds the forgotten-password dialog and runs its single request. create() picks the twin for
 * the device; the twin sets up its dialog base and then calls buildContent(), which calls back the
 * twin's initEmail(). A click goes to onSendClick() and the reply to afterRecived(), which either
 * swaps the page for the check-your-mailbox one or shows an error in the status label. _pending
 * names the request in flight; its callback holds a plain this, so closing and destruction both
 * turn its delivery off.
 */
#include "account/DialogForgotPassword.h"

#include "Button9png.h"
#include "Label.h"
#include "NativeManager.h"
#include "Shared.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "VqLocalytics.h"
#include "account/AccountRequest.h"
#include "account/DialogLogin.h"
#include "engine/Log.h"
#include "engine/Menu.h"

namespace vq {

namespace {

const char* const kHeaderFont = "vqfonts/VARodEvur-Bold.ttf";
const char* const kBoldFont = "vqfonts/NotoSans-Bold.ttf";
const engine::Color3B kGrey(85, 85, 85);
const engine::Color3B kTeal(0, 167, 181);
const engine::Color3B kRed(200, 0, 0);

}  // namespace

DialogForgotPassword::~DialogForgotPassword() {
    if (_pending) _pending->setDeliver(false);
    _pending = nullptr;
}

DialogForgotPassword* DialogForgotPassword::create() {
    DialogForgotPassword* dialog = nullptr;
    if (NativeManager::shared()->isPhone())
        dialog = DialogForgotPasswordMobile::create();
    else
        dialog = DialogForgotPasswordTablet::create();
    if (!dialog) return nullptr;
    dialog->asDialog()->setCloseCallback([dialog] { dialog->onClose(); });
    return dialog;
}

StandardDialog* DialogForgotPassword::asDialog() {
    // A cast across to the twin's other base, which a static_cast cannot do from here. It gives
    // null once the twin's own part is destroyed, so the destructor must not rely on it.
    return dynamic_cast<StandardDialog*>(this);
}

void DialogForgotPassword::open() {
    if (StandardDialog* dialog = asDialog()) dialog->open();
}

// Leaves adding the button to the caller, which must allow for null. The button is placed by the
// body's size though it goes into the button menu, so the layout counts on both sharing
// coordinates.
Button9png* DialogForgotPassword::makeButton(bool phone, const std::string& key, std::function<void()> action) {
    const std::string image = phone ? "images/settings/button_phone.png" : "images/settings/button_tablet.png";
    const float c = phone ? 39.5f : 32.5f;
    Button9png* button = Button9png::create(
        image, image, nullptr, [action](engine::Ref*) { action(); }, engine::Rect::ZERO, engine::Rect(c, c, 1, 1));
    if (!button) {
        engine::logPrint(engine::LOG_WARN, "Login", "button picture missing");
        return nullptr;
    }
    button->setNormalColor(kTeal, true);
    if (vq::Label* label = vq::Label::create(tr[key], getFont(kHeaderFont), phone ? 50.0f : 33.0f))
        button->setLabel(label, phone ? 50.0f : 40.0f, phone ? 15.0f : 16.0f, true);
    button->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    const engine::Size body = asDialog()->getBody()->getContentSize();
    button->setPosition(engine::Vec2(body.width / 2, 150));
    return button;
}

// Needs an initialised dialog: the body and the menu are used without a null test. It also has to
// run after construction, since initEmail() is pure virtual in this class.
void DialogForgotPassword::buildContent(bool phone) {
    _phone = phone;
    StandardDialog* dialog = asDialog();
    engine::Node* body = dialog->getBody();
    const float W = body->getContentSize().width, H = body->getContentSize().height;
    if (engine::Node* header = dialog->getHeader()) {
        if (vq::Label* title =
                vq::Label::create(tr["LABEL_DIALOG_TITLE_FORGOT_PASSWORD"], getFont(kHeaderFont), phone ? 50.0f : 43.0f)) {
            title->setColor(engine::Color3B::WHITE);
            title->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            title->setPosition(engine::Vec2(header->getContentSize().width / 2, header->getContentSize().height / 2));
            header->addChild(title, 1);
        }
    }
    _statusLabel =
        vq::Label::create(tr["LABEL_ACCOUNTS_TITLE_FORGOT_PASSWORD"], getFont(kBoldFont), phone ? 30.0f : 20.0f);
    if (_statusLabel) {
        _statusLabel->setColor(kGrey);
        _statusLabel->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        _statusLabel->setPosition(engine::Vec2(W / 2, H - (phone ? 160.0f : 140.0f)));
        body->addChild(_statusLabel);
    }
    initEmail();
    _sendButton = makeButton(phone, "LABEL_ACCOUNTS_BUTTON_SEND", [this] { onSendClick(); });
    if (_sendButton) dialog->getButtonMenu()->addChild(_sendButton);
}

void DialogForgotPassword::buildAfterResponse(bool phone) {
    StandardDialog* dialog = asDialog();
    engine::Node* body = dialog->getBody();
    // The field goes with the body's children: forget it first.
    _emailField = nullptr;
    // Cleared for the same reason; the code that writes to the label tests it for null.
    _statusLabel = nullptr;
    body->removeAllChildren();
    // The send button sits in the menu, so clearing the body leaves it. It must go because
    // makeButton() puts the back button at the same spot.
    if (_sendButton) _sendButton->removeFromParent();
    _sendButton = nullptr;
    const float W = body->getContentSize().width, H = body->getContentSize().height;
    if (vq::Label* check =
            vq::Label::create(tr["LABEL_ACCOUNTS_CHECK_YOUR_EMAIL"], getFont(kBoldFont), phone ? 30.0f : 20.0f)) {
        check->setColor(kGrey);
        check->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        check->setPosition(engine::Vec2(W / 2, H - 140));
        body->addChild(check);
        _statusLabel = check;
    }
    if (Button9png* back = makeButton(phone, "BUTTON_BACK", [dialog] { dialog->close(); }))
        dialog->getButtonMenu()->addChild(back);
}

void DialogForgotPassword::showError(const std::string& key) {
    if (!_statusLabel) return;
    _statusLabel->setColor(kRed);
    _statusLabel->setString(tr[key]);
}

void DialogForgotPassword::onSendClick() {
    // Tagged before the checks, so clicks with an empty field count as well.
    VqLocalytics::tagEvent("Forgot password sent");
    const std::string email = _emailField ? _emailField->getString() : std::string();
    if (email.empty()) {
        showError("LABEL_ACCOUNTS_ERROR_EMAILNOTFOUND");
        return;
    }
    // A send already in flight keeps its reply; the menu is disabled meanwhile, so this is rare.
    if (_pending) return;
    // Stays off until afterRecived() turns it on again, whatever the outcome; the back button of
    // the next page uses the same menu.
    asDialog()->getButtonMenu()->setEnabled(false);
    _pending = AccountRequest::forgotRequest(
        [this](AccountRequest* request, const std::string& body, long status) { afterRecived(request, body, status); },
        email);
    if (_statusLabel) {
        _statusLabel->setColor(kGrey);
        _statusLabel->setString(tr["LABEL_ACCOUNTS_CONNECTING"].text + "...");
    }
}

void DialogForgotPassword::afterRecived(AccountRequest*, const std::string& body, long status) {
    // The request has answered, so it is forgotten first; closing the dialog later must not touch
    // it.
    _pending = nullptr;
    asDialog()->getButtonMenu()->setEnabled(true);
    if (status == 200 && !body.empty()) {
        initAfterResponse();
        return;
    }
    // Status 500, or 200 with an empty body, gives the undefined error; 0 gives the no-internet
    // text and 404 the e-mail-not-found one.
    if (status == 200 || (status != 0 && status != 404)) {
        showError("LABEL_ACCOUNTS_ERROR_UNDEFINED");
    } else {
        showError(status == 0 ? "LABEL_ACCOUNTS_ERROR_NOINTERNET" : "LABEL_ACCOUNTS_ERROR_EMAILNOTFOUND");
    }
}

void DialogForgotPassword::onClose() {
    if (_pending) _pending->setDeliver(false);
    _pending = nullptr;
}

// ---- twins ------------------------------------------------------------------------------------

DialogForgotPasswordMobile* DialogForgotPasswordMobile::create() {
    auto* dialog = new DialogForgotPasswordMobile();
    // Until autorelease() the new object has no other owner, so a failed init deletes it directly.
    // Afterwards the caller has to open or retain it before the pool lets it go.
    if (!dialog->StandardDialogLarge::init(DialogSystem::kBackChevron)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->buildContent(true);
    return dialog;
}

void DialogForgotPasswordMobile::initEmail() {
    const engine::Size s = getBody()->getContentSize();
    // Phone size, plain text, 10 units below the middle of the body; the tablet twin puts it 10
    // above.
    _emailField = makeAccountInputRow(getBody(), engine::Vec2(s.width / 2, s.height / 2 - 10), true, false,
                                      engine::Color3B(153, 153, 153));
}

void DialogForgotPasswordMobile::initAfterResponse() {
    buildAfterResponse(true);
}

DialogForgotPasswordTablet* DialogForgotPasswordTablet::create() {
    auto* dialog = new DialogForgotPasswordTablet();
    if (!dialog->StandardDialogMedium::init(DialogSystem::kBackChevron)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->buildContent(false);
    return dialog;
}

void DialogForgotPasswordTablet::initEmail() {
    const engine::Size s = getBody()->getContentSize();
    _emailField = makeAccountInputRow(getBody(), engine::Vec2(s.width / 2, s.height / 2 + 10), false, false,
                                      engine::Color3B(85, 85, 85));
}

void DialogForgotPasswordTablet::initAfterResponse() {
    // The shared reply handler knows only the interface, so each twin supplies its own phone or
    // tablet flag.
    buildAfterResponse(false);
}

}  // namespace vq
