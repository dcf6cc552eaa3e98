#include "share/ShareDialog.h"

#include <map>

#include "Button9png.h"
#include "Label.h"
#include "MMenu.h"
#include "NativeManager.h"
#include "VisibleRect.h"
#include "VqLocalytics.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "engine/Utf8.h"

namespace vq {

namespace {

const char* const kTag = "ShareDialog";
const char* const kGlyphFont = "vqfonts/fontawesome-webfont.ttf";
const char* const kButtonFont = "vqfonts/VARodEvur-Bold.ttf";
const char* const kTextFont = "vqfonts/NotoSans-Bold.ttf";
const engine::Color3B kTextColour(85, 85, 85);
const engine::Color3B kGreen(100, 167, 11);

// UTF-8 of an icon-font code point.
std::string utf8(unsigned code) {
    std::string out;
    engine::utf8::append(out, static_cast<char32_t>(code));
    return out;
}

}  // namespace

bool ShareDialog::look(MessageType kind, std::string& glyph, engine::Color4B& colour) {
    struct Look {
        unsigned code;
        engine::Color4B colour;
    };
    static const std::map<MessageType, Look> table = {
        {ShareMessage::kCompleted, {0xF00C, engine::Color4B(100, 167, 11, 255)}},
        {ShareMessage::kFailed, {0xF233, engine::Color4B(120, 0, 0, 255)}},
        {ShareMessage::kWaiting, {0xF017, engine::Color4B(0, 167, 181, 255)}},
        {ShareMessage::kAgree, {0xF1E0, engine::Color4B(0, 167, 181, 255)}},
    };
    auto it = table.find(kind);
    if (it == table.end()) {
        glyph.clear();
        return false;
    }
    glyph = utf8(it->second.code);
    colour = it->second.colour;
    return true;
}

ShareDialog* ShareDialog::create(MessageType kind, const ResultCallback& callback, const Translator::Result& text) {
    if (NativeManager::shared()->isPhone()) return ShareDialogMobile::create(kind, callback, text);
    return ShareDialogTablet::create(kind, callback, text);
}

void ShareDialog::setProgress(float) {}

void ShareDialog::initContent(const Translator::Result& text, bool phone) {
    engine::Node* body = _dialog->getBody();
    const engine::Size size = phone ? StandardDialogMedium::dialogSize() : StandardDialogSmall::dialogSize();
    const float w = size.width, h = size.height;
    const engine::Size area = phone ? engine::Size(0.9f * w, 0) : engine::Size::ZERO;
    if (vq::Label* message = vq::Label::create(text, getFont(kTextFont), phone ? 30.0f : 20.0f, area,
                                                engine::TextHAlignment::CENTER)) {
        message->setColor(kTextColour);
        message->setPosition(engine::Vec2(w / 2, h - (phone ? 70.0f : 60.0f)));
        body->addChild(message);
        _message = message;
    }
    std::string glyph;
    engine::Color4B colour;
    if (look(_kind, glyph, colour)) {
        if (vq::Label* icon = vq::Label::create(glyph, kGlyphFont, phone ? 150.0f : 100.0f)) {
            icon->setColor(engine::Color3B(colour.r, colour.g, colour.b));
            icon->setOpacity(colour.a);
            icon->setPosition(engine::Vec2(w / 2, h / 2 + (phone ? 10.0f : 30.0f)));
            body->addChild(icon);
        }
    }
    switch (_kind) {
    case ShareMessage::kAgree: {
        const float c = phone ? 39.5f : 32.5f;
        const std::string image = phone ? "images/settings/button_phone.png" : "images/settings/button_tablet.png";
        Button9png* button = Button9png::create(image, image, nullptr,
                                                [this](engine::Ref*) {
                                                    if (_callback) {
                                                        ResultCallback callback = _callback;  // may close us
                                                        callback(true);
                                                    }
                                                },
                                                engine::Rect::ZERO, engine::Rect(c, c, 1, 1));
        if (!button) {
            engine::logPrint(engine::LOG_WARN, kTag, "agree button could not be made");
            break;
        }
        button->setNormalColor(kGreen, false);
        if (vq::Label* label = vq::Label::create(tr["I_AGREE"], getFont(kButtonFont), phone ? 50.0f : 33.0f)) {
            button->setLabel(label, phone ? 50.0f : 30.0f, phone ? 15.0f : 16.0f, true);
        }
        // The button menu sits in the dialog's own coordinates, centred.
        button->setPosition(engine::Vec2(0, (phone ? 90.0f : 80.0f) - h / 2));
        if (engine::Menu* menu = _dialog->getButtonMenu()) menu->addChild(button);
        _agreeButton = button;
        break;
    }
    case ShareMessage::kNoConnection:
        if (engine::Sprite* picture = engine::Sprite::createOrEmpty(
                phone ? "images/internet_failed_conection_icon_mobile.png" : "images/internet_failed_conection_icon_tablet.png")) {
            picture->setPosition(engine::Vec2(w / 2, h / 2 - 20));
            body->addChild(picture);
        }
        break;
    case ShareMessage::kCompleted:
        if (vq::Label* done = vq::Label::create(tr["UPDATER_COMPLETED"], getFont(kButtonFont), phone ? 55.0f : 28.0f)) {
            done->setColor(kGreen);
            done->setPosition(engine::Vec2(w / 2, 130));
            body->addChild(done);
        }
        break;
    default:
        break;
    }
}

ShareDialogMobile* ShareDialogMobile::create(MessageType kind, const ResultCallback& callback,
                                             const Translator::Result& text) {
    auto* dialog = new ShareDialogMobile();
    if (!dialog->StandardDialogMedium::init(DialogSystem::kCloseCross)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->_kind = kind;
    dialog->_callback = callback;
    dialog->_dialog = dialog;
    dialog->initContent(text, true);
    return dialog;
}

ShareDialogTablet* ShareDialogTablet::create(MessageType kind, const ResultCallback& callback,
                                             const Translator::Result& text) {
    auto* dialog = new ShareDialogTablet();
    if (!dialog->StandardDialogSmall::init(DialogSystem::kCloseCross)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->_kind = kind;
    dialog->_callback = callback;
    dialog->_dialog = dialog;
    dialog->initContent(text, false);
    return dialog;
}

}  // namespace vq

namespace TovoSocial {

namespace {
const char* const kTag = "ShareUIHandler";
}

ShareUIHandler* ShareUIHandler::getInstance() {
    static ShareUIHandler* instance = new ShareUIHandler();
    return instance;
}

vq::ShareDialog* ShareUIHandler::openDialog(vq::MessageType kind, const std::string& key,
                                            const std::function<void(bool)>& callback) {
    vq::ShareDialog* dialog = vq::ShareDialog::create(kind, callback, vq::tr[key]);
    if (!dialog) {
        engine::logPrint(engine::LOG_ERROR, kTag, "share dialog %s could not be made", key.c_str());
        return nullptr;
    }
    dialog->dialog()->open();
    return dialog;
}

void ShareUIHandler::openLater(vq::MessageType kind, const std::string& key) {
    engine::Scene* scene = engine::SceneRunner::getInstance()->getRunningScene();
    if (!scene) {
        engine::logPrint(engine::LOG_WARN, kTag, "no running scene for %s", key.c_str());
        return;
    }
    scene->runAction(engine::Sequence::create(engine::DelayTime::create(kFailureDelay),
                                              vq::CallFunc::create([kind, key] { openDialog(kind, key, nullptr); }),
                                              nullptr));
}

void ShareUIHandler::setCurrent(vq::ShareDialog* dialog) {
    if (dialog) dialog->dialog()->retain();
    if (_current) _current->dialog()->release();
    _current = dialog;
}

void ShareUIHandler::closeDialogCallback() { setCurrent(nullptr); }

void ShareUIHandler::closeDialog() {
    if (!_current) return;
    vq::ShareDialog* dialog = _current;
    vq::StandardDialog* standard = dialog->dialog();
    standard->retain();  // alive through its close
    standard->close();    // its close callback forgets it
    setCurrent(nullptr);
    standard->release();
}

void ShareUIHandler::showWillShareDialog(const std::function<void(bool)>& callback) {
    closeDialog();
    vq::ShareDialog* dialog = openDialog(vq::ShareMessage::kAgree, "SHARE_CONTENT", callback);
    if (!dialog) return;
    setCurrent(dialog);
    // Identity check: a later dialog may have replaced this one by the time it closes.
    dialog->dialog()->setCloseCallback([this, dialog] {
        if (_current == dialog) closeDialogCallback();
    });
}

void ShareUIHandler::showStartedSharingDialog(bool) {
    closeDialog();
    vq::ShareDialog* dialog = openDialog(vq::ShareMessage::kInProgress, "SHARING_IN_PROGRESS", nullptr);
    if (!dialog) return;
    setCurrent(dialog);
    dialog->dialog()->setCloseCallback([this, dialog] {
        if (_current == dialog) closeDialogCallback();
    });
}

void ShareUIHandler::updateProgress(float fraction) {
    if (_current) _current->setProgress(fraction);
}

void ShareUIHandler::showSharingFinishedDialog(bool ok) {
    closeDialog();
    if (!ok) {
        openLater(vq::ShareMessage::kFailed, "SOMETHING_WENT_WRONG");
        return;
    }
    openDialog(vq::ShareMessage::kCompleted, "SHARE_COMPLETED", nullptr);
    engine::logPrint(engine::LOG_DEBUG, kTag, "analytics: Video Sharing successful How=%s", _shareMethod.c_str());
    vq::VqLocalytics::tagEvent("Video Sharing successful", "How", _shareMethod);
    vq::VqLocalytics::incrementValue("Videos Shared", vq::Localytics_Scope::Application);
}

void ShareUIHandler::showVideoDownloadedToDeviceFinishedDialog(bool ok) {
    closeDialog();
    if (ok) openDialog(vq::ShareMessage::kCompleted, "VIDEO_DOWNLOADED", nullptr);
    else openLater(vq::ShareMessage::kFailed, "NO_ACCESS_PHOTOS");
}

void ShareUIHandler::showShareNoFBAccountOnDevice() {
    closeDialog();
    openLater(vq::ShareMessage::kFailed, "NO_FB_ACCOUNT");
}

}  // namespace TovoSocial
