/*
 * Builds the login dialog, and the input row that the forgotten-password dialog uses too. create()
 * picks the twin, whose own create() calls buildContent(), which in turn calls the twin's
 * initEmail() and initPassword(). Logging in takes two requests in a row: onLoginClick() starts
 * the first, afterLogin() starts the second when the first succeeds, and afterChilds() then closes
 * all dialogs. An error at either step ends in the red status text. _busy refuses a second login
 * click while this runs, and _pending names the current request so that its reply can be dropped.
 */
#include "account/DialogLogin.h"

#include "Button9png.h"
#include "Label.h"
#include "MMenu.h"
#include "NativeManager.h"
#include "Shared.h"
#include "TextField.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "VqLocalytics.h"
#include "account/AccountRequest.h"
#include "account/DialogForgotPassword.h"
#include "account/TovoAccountController.h"
#include "effects/BlendMode.h"
#include "effects/MenuItemSpriteBlended.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/NineSliceSprite.h"
#include "engine/Sprite.h"
#include "parents/SettingsAnalyticsController.h"

namespace vq {

const char* const kGatewayAmazonStoreUrl = "amzn://apps/android?p=com.vodaduzodiza.parents";
const char* const kGatewayGooglePlayUrl = "market://details?id=com.vodaduzodiza.parents";
const char* const kGatewayCreateAccountUrl = "vodaduzodiza://create-account";

namespace {

const char* const kTag = "Login";
const char* const kHeaderFont = "vqfonts/VARodEvur-Bold.ttf";
const char* const kBoldFont = "vqfonts/NotoSans-Bold.ttf";
const char* const kRegularFont = "vqfonts/NotoSans-Regular.ttf";
const char* const kIconFont = "vqfonts/fontawesome-webfont.ttf";
// These code points lie in Unicode's private use area, so they draw as icons only with a font such
// as kIconFont.
const char* const kGlyphEnvelope = "\xEF\x80\x83";  // U+F003
const char* const kGlyphPadlock = "\xEF\x80\xA3";   // U+F023
const char* const kGlyphSpinner = "\xEF\x80\xA1";   // U+F021
const engine::Color3B kGrey(85, 85, 85);
const engine::Color3B kTeal(0, 167, 181);
const engine::Color3B kRed(200, 0, 0);

// Wider than Shared::rtlActive alone: Hebrew and Arabic get the narrower field even when the
// dialog's layout is not mirrored, as buildContent() looks at rtlActive only.
bool rightToLeftField() {
    return Shared::rtlActive || Shared::langString == "he" || Shared::langString == "ar";
}

void placeTitle(StandardDialog* dialog, const char* key, bool phone) {
    engine::Node* header = dialog->getHeader();
    if (!header) return;
    if (vq::Label* title = vq::Label::create(tr[key], getFont(kHeaderFont), phone ? 50.0f : 43.0f)) {
        title->setColor(engine::Color3B::WHITE);
        title->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        title->setPosition(engine::Vec2(header->getContentSize().width / 2, header->getContentSize().height / 2));
        header->addChild(title, 1);
    }
}

}  // namespace

// ---- the input row ----------------------------------------------------------------------------

engine::ui::TextField* makeAccountInputRow(engine::Node* body, const engine::Vec2& at, bool phone, bool password,
                                           const engine::Color3B& glyphColour) {
    // Makes a box with an icon and puts the text field over it, placed around at in the body's
    // coordinates. Only the field is essential: without the box picture the row still works, and
    // null comes back just for a missing body or a field that could not be made. The body takes
    // the row; the caller keeps a plain pointer.
    if (!body) return nullptr;
    const engine::Size boxSize = phone ? engine::Size(840, 80) : engine::Size(576, 40);
    if (engine::NineSliceSprite* box =
            engine::NineSliceSprite::create("images/settings/text_box_gray.png", engine::Rect(9, 9, 4.5f, 2.5f))) {
        box->setContentSize(boxSize);
        box->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        box->setPosition(at);
        body->addChild(box);
        if (engine::Label* glyph = engine::Label::createWithTTF(password ? kGlyphPadlock : kGlyphEnvelope, kIconFont,
                                                                phone ? 40.0f : 20.0f)) {
            glyph->setColor(glyphColour);
            glyph->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            // Measured in the box's own coordinates: on a phone 840 - 60 = 780 from its left edge,
            // on a tablet 576 - 30 = 546.
            glyph->setPosition(engine::Vec2(boxSize.width - (phone ? 60.0f : 30.0f), boxSize.height / 2));
            box->addChild(glyph);
        }
    } else {
        engine::logPrint(engine::LOG_WARN, kTag, "input box picture missing");
    }
    const float fontSize = phone ? 30.0f : 24.0f;
    const std::string font =
        StandardDialog::useSystemFont(Shared::langString) ? std::string("Arial") : getFont(kRegularFont);
    engine::ui::TextField* field = engine::ui::TextField::create("", font, fontSize);
    if (!field) {
        engine::logPrint(engine::LOG_ERROR, kTag, "text field could not be made");
        return nullptr;
    }
    field->setPlaceHolder(
        tr[password ? "LABEL_ACCOUNTS_PLACEHOLDER_PASSWORD" : "LABEL_ACCOUNTS_PLACEHOLDER_EMAILADRESS"].text);
    field->setTextColor(engine::Color4B(85, 85, 85, 255));
    field->setTextVerticalAlignment(engine::TextVAlignment::CENTER);
    // Keeps the field at the size set below instead of letting it follow the text, so an empty
    // field still has its full width.
    field->ignoreContentAdaptWithSize(false);
    engine::Size size = phone ? engine::Size(820, 90) : engine::Size(550, 45);
    engine::Vec2 place = at;
    // Right-to-left text starts at the right, where the icon is, so the field gives up that side.
    // On a phone it shrinks from 820 to 720 wide and its centre moves left by 50: within the 840
    // box it covers 10 to 730 instead of 10 to 830, clear of the icon at 780. The left edge stays
    // put.
    if (rightToLeftField()) {
        place.x -= phone ? 50.0f : 25.0f;
        size = phone ? engine::Size(720, 90) : engine::Size(500, 45);
    }
    field->setContentSize(size);
    field->setTouchSize(size);
    field->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    field->setPosition(place);
    if (password) field->setPasswordEnabled(true);
    field->addEventListener([](engine::Ref* sender, engine::ui::TextField::EventType type) {
        UniversalTextFieldEventHandler::handleEvent(sender, static_cast<int>(type));
    });
    body->addChild(field, 3);
    return field;
}

// ---- DialogLogin ------------------------------------------------------------------------------

DialogLogin::~DialogLogin() {
    // The pending callback holds a plain this; its reply must not arrive once the dialog is gone.
    dropPending();
}

// The close button type matters on phones only; the tablet twin has a fixed one. The screen is
// tagged first, so also when the setup fails.
DialogLogin* DialogLogin::create(DialogSystem::CloseButtonType closeButtonType) {
    VqLocalytics::screenFlow("Log In");
    DialogLogin* dialog = nullptr;
    if (NativeManager::shared()->isPhone())
        dialog = DialogLoginMobile::create(closeButtonType);
    else
        dialog = DialogLoginTablet::create();
    if (!dialog) return nullptr;
    dialog->_busy = false;
    dialog->_pending = nullptr;
    dialog->asDialog()->setCloseCallback([dialog] { dialog->onClose(); });
    return dialog;
}

StandardDialog* DialogLogin::asDialog() {
    return dynamic_cast<StandardDialog*>(this);
}

void DialogLogin::open() {
    if (StandardDialog* dialog = asDialog()) dialog->open();
}

// Lays the page out from the top down: picture row, status text, input rows, login row, bottom
// row. Buttons go into the button menu and the rest into the body, yet both are placed with the
// body's measures, so the two must share coordinates. A missing picture or label leaves its part
// out and the rest still builds.
void DialogLogin::buildContent(bool phone) {
    _phone = phone;
    StandardDialog* dialog = asDialog();
    engine::Node* body = dialog->getBody();
    engine::Menu* menu = dialog->getButtonMenu();
    const float W = body->getContentSize().width, H = body->getContentSize().height;
    const bool rtl = Shared::rtlActive;
    placeTitle(dialog, "LABEL_ACCOUNTS_CONNECT_TITLE", phone);

    // Connect picture with the game icon on its left and the companion app on its right.
    const engine::Vec2 connectAt(W / 2, H - (phone ? 90.0f : 75.0f));
    engine::Sprite* connect =
        engine::Sprite::createOrEmpty(phone ? "accounts/connect_icon_mobile.png" : "accounts/connect_icon_tablet.png");
    // Stays 0 without the picture, and the two icons then meet at the centre. With a picture 200
    // wide, they start 100 to either side of it.
    float connectWidth = 0;
    if (connect) {
        connect->setPosition(connectAt);
        body->addChild(connect);
        connectWidth = connect->getContentSize().width;
    }
    engine::Sprite* icon = engine::Sprite::create("icon.webp");
    if (!icon) icon = engine::Sprite::create("icon.png");
    if (icon) {
        const float w = phone ? 150.0f : 114.0f;
        // Scales to a fixed width whatever the picture's size: on a phone, 300 wide gets the scale
        // 150 / 300 = 0.5. The test avoids a division by zero.
        if (icon->getContentSize().width > 0) icon->setScale(w / icon->getContentSize().width);
        icon->setAnchorPoint(engine::Vec2(1, 0.5f));
        icon->setPosition(engine::Vec2(connectAt.x - connectWidth / 2, connectAt.y));
        body->addChild(icon);
    } else {
        engine::logPrint(engine::LOG_WARN, kTag, "no game icon");
    }
    if (engine::Sprite* gateway =
            engine::Sprite::create(phone ? "accounts/tovo-world-phone.png" : "accounts/tovo-world.png")) {
        if (MenuItemSpriteBlended* item = MenuItemSpriteBlended::create(
                gateway, [this](engine::Ref*) { onGatewayClick(); },
                BlendOverlay(engine::Color4F(0.2f, 0.2f, 0.2f, 0.5f)), BlendDesaturate(0.8f))) {
            item->setAnchorPoint(engine::Vec2(0, 0.5f));
            item->setPosition(engine::Vec2(connectAt.x + connectWidth / 2, connectAt.y));
            menu->addChild(item);
        }
    }

    const float statusDrop = phone ? 125.0f : 100.0f;
    _statusLabel = vq::Label::create(tr["LABEL_ACCOUNTS_TITLE_LOGIN"], getFont(kBoldFont), phone ? 30.0f : 20.0f);
    if (_statusLabel) {
        _statusLabel->setColor(kGrey);
        _statusLabel->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        _statusLabel->setPosition(engine::Vec2(W / 2, connectAt.y - statusDrop));
        body->addChild(_statusLabel);
    }

    initEmail();
    initPassword();

    // Login button and forgotten-password link, swapped with right-to-left layout.
    const float x = phone ? 420.0f : 288.0f, y = phone ? 150.0f : 110.0f;
    const std::string image = phone ? "images/settings/button_phone.png" : "images/settings/button_tablet.png";
    const float c = phone ? 39.5f : 32.5f;
    if (Button9png* login = Button9png::create(image, image, nullptr, [this](engine::Ref*) { onLoginClick(); },
                                               engine::Rect::ZERO, engine::Rect(c, c, 1, 1))) {
        login->setNormalColor(kTeal, true);
        if (vq::Label* label = vq::Label::create(tr["FP2_LOGIN"], getFont(kHeaderFont), phone ? 50.0f : 33.0f))
            login->setLabel(label, phone ? 50.0f : 40.0f, phone ? 15.0f : 16.0f, true);
        // 420 and 288 are half of the 840 and 576 wide input boxes, so the button lines up with
        // one end of the boxes and the link with the other. The anchors switch with the sides,
        // which keeps the outer edges in place however long the translated text is.
        login->setAnchorPoint(rtl ? engine::Vec2(1, 0.5f) : engine::Vec2(0, 0.5f));
        login->setPosition(engine::Vec2(rtl ? W / 2 + x : W / 2 - x, y));
        menu->addChild(login);
    }
    if (MenuItemText* forgot = MenuItemText::create(tr["LABEL_ACCOUNTS_BUTTON_FORGOT_PASSWORD"],
                                                    [this](engine::Ref*) { onForgotPasswordClick(); },
                                                    phone ? 30.0f : 20.0f, kGrey, getFont(kRegularFont))) {
        forgot->setAnchorPoint(rtl ? engine::Vec2(0, 0.5f) : engine::Vec2(1, 0.5f));
        forgot->setPosition(engine::Vec2(rtl ? W / 2 - x : W / 2 + x, y));
        menu->addChild(forgot);
    }

    // Hint and gateway button along the bottom, swapped with right-to-left layout.
    const float bottom = phone ? 50.0f : 40.0f;
    if (vq::Label* hint =
            vq::Label::create(tr["LABEL_REGISTER_TO_CONNECT"], getFont(kRegularFont), phone ? 30.0f : 20.0f)) {
        hint->setColor(kGrey);
        // The hint starts 50 from one side while the gateway button ends 50 from the other; a
        // right-to-left layout swaps both anchor and side.
        hint->setAnchorPoint(rtl ? engine::Vec2(1, 0.5f) : engine::Vec2(0, 0.5f));
        hint->setPosition(engine::Vec2(rtl ? W - 50 : 50, bottom));
        body->addChild(hint);
    }
    const std::string image2 = phone ? "images/settings/button2_phone.png" : "images/settings/button2_tablet.png";
    const float c2 = phone ? 30.0f : 16.5f;
    if (Button9png* gatewayButton = Button9png::create(image2, image2, nullptr,
                                                       [this](engine::Ref*) { onGatewayClick(); },
                                                       engine::Rect::ZERO, engine::Rect(c2, c2, 1, 1))) {
        gatewayButton->setNormalColor(kTeal, true);
        if (vq::Label* label = vq::Label::create(tr["LABEL_ACCOUNTS_BUTTON_GOTO_GATEWAY"], getFont(kBoldFont),
                                                 phone ? 30.0f : 20.0f)) {
            label->setColor(kTeal);
            gatewayButton->setLabel(label, phone ? 30.0f : 20.0f, phone ? 10.0f : 6.0f, true);
        }
        gatewayButton->setAnchorPoint(rtl ? engine::Vec2(0, 0.5f) : engine::Vec2(1, 0.5f));
        gatewayButton->setPosition(engine::Vec2(rtl ? 50 : W - 50, bottom));
        menu->addChild(gatewayButton);
    }
}

void DialogLogin::dropPending() {
    if (_pending) _pending->setDeliver(false);
    _pending = nullptr;
}

void DialogLogin::removeSpinner() {
    if (_spinner) _spinner->removeFromParent();
    _spinner = nullptr;
}

void DialogLogin::showError(const std::string& key) {
    if (!_statusLabel) return;
    _statusLabel->setColor(kRed);
    _statusLabel->setString(tr[key]);
}

// Only 0 and 403 have texts of their own; 500, for example, gives the undefined error.
const char* DialogLogin::errorKeyFor(long status) {
    if (status == 0) return "LABEL_ACCOUNTS_ERROR_NOINTERNET";
    if (status == 403) return "LABEL_ACCOUNTS_ERROR_WRONGLOGIN";
    return "LABEL_ACCOUNTS_ERROR_UNDEFINED";
}

void DialogLogin::onLoginClick() {
    if (_busy) return;
    // A missing field counts as empty text, and empty text is passed on to the request without a
    // check here.
    const std::string email = _emailField ? _emailField->getString() : std::string();
    const std::string password = _passwordField ? _passwordField->getString() : std::string();
    _pending = AccountRequest::loginRequest(
        [this](AccountRequest* request, const std::string& body, long status) { afterLogin(request, body, status); },
        email, password);
    if (_statusLabel) {
        _statusLabel->setColor(kGrey);
        _statusLabel->setString(tr["LABEL_ACCOUNTS_CONNECTING"].text + "...");
        removeSpinner();
        _spinner = engine::Label::createWithTTF(kGlyphSpinner, kIconFont, 20.0f);
        if (_spinner && _statusLabel->getParent()) {
            _spinner->setColor(kTeal);
            // Measured after setString(), so it fits the new text. The content size leaves out the
            // scale, hence the factor: 200 wide at scale 0.5 gives half = 50, and the spinner sits
            // at x - 50 - 15, or at x + 50 + 15 in a right-to-left layout.
            const float half = _statusLabel->getContentSize().width * _statusLabel->getScaleX() / 2;
            const engine::Vec2 at = _statusLabel->getPosition();
            _spinner->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            _spinner->setPosition(engine::Vec2(Shared::rtlActive ? at.x + half + 15 : at.x - half - 15, at.y));
            // Turns 5 degrees each 0.1 s, a full turn in 7.2 s, until the spinner is removed.
            _spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(0.1f, 5)));
            _statusLabel->getParent()->addChild(_spinner);
        } else {
            _spinner = nullptr;
        }
    }
    _busy = true;
}

void DialogLogin::onForgotPasswordClick() {
    // A later reply would act on this dialog behind the new one, so it is dropped first.
    dropPending();
    if (DialogForgotPassword* forgot = DialogForgotPassword::create()) forgot->open();
}

void DialogLogin::onGatewayClick() {
    dropPending();
    NativeManager* native = NativeManager::shared();
    // With hasGtw() true the create-account address is opened; otherwise a store page, with
    // isAmazon() choosing between Amazon's and Google Play's.
    if (TovoAccountController::hasGtw()) {
        native->openUrl(kGatewayCreateAccountUrl);
    } else {
        native->openUrl(native->isAmazon() ? kGatewayAmazonStoreUrl : kGatewayGooglePlayUrl);
    }
}

void DialogLogin::onClose() {
    dropPending();
}

void DialogLogin::afterLogin(AccountRequest*, const std::string& body, long status) {
    _pending = nullptr;
    if (status == 200 && !body.empty()) {
        // The second request takes over _pending, while _busy and the spinner stay, so both
        // requests look like one step to the user.
        _pending = AccountRequest::create(
            [this](AccountRequest* request, const std::string& reply, long code) { afterChilds(request, reply, code); },
            kAccountChildrenAfterLogin);
        return;
    }
    removeSpinner();
    showError(status == 200 ? "LABEL_ACCOUNTS_ERROR_UNDEFINED" : errorKeyFor(status));
    _busy = false;
}

void DialogLogin::afterChilds(AccountRequest*, const std::string& body, long status) {
    _pending = nullptr;
    if (status == 200 && !body.empty()) {
        // Closing every dialog may release this one: keep it alive until the handler ends.
        StandardDialog* self = asDialog();
        if (self) self->retain();
        if (std::function<void()> gotoMenu = TovoAccountController::getGotoMenuCallback()) gotoMenu();
        VqLocalytics::setDimension("Registered", 3);
        VqLocalytics::tagEvent("Log in");
        // Set before the dialogs close, so the value is in place for whatever runs while they do.
        SettingsAnalyticsController::getInstance()->setClosedFrom("login");
        DialogManager::getInstance()->closeAllDialogs();
        _busy = false;
        // Undoes the retain() but leaves the release to the pool, so this object outlasts the
        // return from the handler. The write to _busy above needs it alive as well.
        if (self) self->autorelease();
        return;
    }
    removeSpinner();
    showError(status == 200 ? "LABEL_ACCOUNTS_ERROR_UNDEFINED" : errorKeyFor(status));
    _busy = false;
}

// ---- twins ------------------------------------------------------------------------------------

DialogLoginMobile* DialogLoginMobile::create(DialogSystem::CloseButtonType closeButtonType) {
    auto* dialog = new DialogLoginMobile();
    // A failed init leaves an object without an owner, so it is deleted here; after autorelease()
    // the pool holds it. buildContent() comes last because it works on the initialised body.
    if (!dialog->StandardDialogLarge::init(closeButtonType)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->buildContent(true);
    return dialog;
}

void DialogLoginMobile::initEmail() {
    const engine::Size s = getBody()->getContentSize();
    _emailField = makeAccountInputRow(getBody(), engine::Vec2(s.width / 2, s.height / 2 + 30), true, false,
                                      engine::Color3B(153, 153, 153));
}

void DialogLoginMobile::initPassword() {
    const engine::Size s = getBody()->getContentSize();
    // The rows at +30 and -80 are 110 apart; with boxes 80 high, that leaves a gap of 30.
    _passwordField = makeAccountInputRow(getBody(), engine::Vec2(s.width / 2, s.height / 2 - 80), true, true,
                                         engine::Color3B(153, 153, 153));
}

DialogLoginTablet* DialogLoginTablet::create() {
    auto* dialog = new DialogLoginTablet();
    if (!dialog->StandardDialogMedium::init(DialogSystem::kCloseCross)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->buildContent(false);
    return dialog;
}

void DialogLoginTablet::initEmail() {
    const engine::Size s = getBody()->getContentSize();
    _emailField = makeAccountInputRow(getBody(), engine::Vec2(s.width / 2, s.height / 2 + 10), false, false,
                                      engine::Color3B(153, 153, 153));
}

void DialogLoginTablet::initPassword() {
    const engine::Size s = getBody()->getContentSize();
    // At +10 and -70 the rows are 80 apart, which leaves a gap of 40 between boxes 40 high.
    _passwordField = makeAccountInputRow(getBody(), engine::Vec2(s.width / 2, s.height / 2 - 70), false, true,
                                         engine::Color3B(153, 153, 153));
}

}  // namespace vq
