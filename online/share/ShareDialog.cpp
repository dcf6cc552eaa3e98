/*
 * Shows the dialogs that accompany the sharing of a video: asking for agreement, reporting
 * progress, and telling how it ended. The dialog half picks a phone or tablet frame and fills it
 * according to the message kind. The handler half is a single object that closes the dialog it
 * holds before moving to the next stage. It retains only the agreement and progress dialogs; the
 * final messages are opened and left to themselves. Failures are opened after a delay, through an
 * action on the running scene.
 */
#include "share/ShareDialog.h"

#include <map>

#include "Button9png.h"
#include "Label.h"
#include "MMenu.h"
#include "MessageDialogParts.h"
#include "NativeManager.h"
#include "VisibleRect.h"
#include "VqLocalytics.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"

namespace vq {

namespace {

const char* const kTag = "ShareDialog";

}  // namespace

// The table is built on the first call and kept. It has no rows for `kNoConnection` and
// `kInProgress`: the first gets a picture in `initContent`, the second shows its text alone.
bool ShareDialog::look(MessageType kind, std::string& glyph, engine::Color4B& colour) {
    static const std::map<MessageType, MessageDialogParts::GlyphLook> table = {
        {ShareMessage::kCompleted, {0xF00C, engine::Color4B(100, 167, 11, 255)}},
        {ShareMessage::kFailed, {0xF233, engine::Color4B(120, 0, 0, 255)}},
        {ShareMessage::kWaiting, {0xF017, engine::Color4B(0, 167, 181, 255)}},
        {ShareMessage::kAgree, {0xF1E0, engine::Color4B(0, 167, 181, 255)}},
    };
    return MessageDialogParts::lookUp(table, kind, glyph, colour);
}

// The device decides the frame once, at creation. Both branches return null when the frame cannot
// be set up, so callers must test the result.
ShareDialog* ShareDialog::create(MessageType kind, const ResultCallback& callback, const Translator::Result& text) {
    if (NativeManager::shared()->isPhone()) return ShareDialogMobile::create(kind, callback, text);
    return ShareDialogTablet::create(kind, callback, text);
}

// The fraction passed on by `updateProgress` is ignored here.
void ShareDialog::setProgress(float) {}

void ShareDialog::initContent(const Translator::Result& text, bool phone) {
    engine::Node* body = _dialog->getBody();
    // On a phone the message gets nine tenths of the dialog's width, so a dialog 600 wide leaves
    // 540 for text; the height is passed as 0. A tablet passes an empty size.
    const engine::Size area =
        phone ? engine::Size(0.9f * MessageDialogParts::dialogSize(phone).width, 0) : engine::Size::ZERO;
    _message = MessageDialogParts::addMessage(body, text, phone, area);
    std::string glyph;
    engine::Color4B colour;
    if (look(_kind, glyph, colour)) MessageDialogParts::addGlyph(body, glyph, colour, phone);
    switch (_kind) {
    case ShareMessage::kAgree: {
        Button9png* button = MessageDialogParts::addAnswerButton(_dialog, tr["I_AGREE"], phone, [this](engine::Ref*) {
            if (_callback) {
                // The callback may destroy this dialog and `_callback` with it; calling a local
                // copy keeps the function alive until it returns.
                ResultCallback callback = _callback;  // may close us
                callback(true);
            }
        });
        if (!button) engine::logPrint(engine::LOG_WARN, kTag, "agree button could not be made");
        // May be null: the dialog is still shown, without its button.
        _agreeButton = button;
        break;
    }
    case ShareMessage::kNoConnection:
        MessageDialogParts::addNoConnectionPicture(body, phone);
        break;
    case ShareMessage::kCompleted:
        MessageDialogParts::addCompletedFooter(body, phone);
        break;
    default:
        break;
    }
}

ShareDialogMobile* ShareDialogMobile::create(MessageType kind, const ResultCallback& callback,
                                             const Translator::Result& text) {
    auto* dialog = new ShareDialogMobile();
    // Names the frame's own `init`, which must succeed before the body can be filled. Until
    // `autorelease` the object belongs to this function, hence the plain delete on failure.
    if (!dialog->StandardDialogMedium::init(DialogSystem::kCloseCross)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->_kind = kind;
    dialog->_callback = callback;
    // Kind and frame must be set before `initContent`, which reads `_kind` to choose the contents
    // and `_dialog` to find the body.
    dialog->_dialog = dialog;
    dialog->initContent(text, true);
    return dialog;
}

// Follows the same steps as the phone version, with the small frame and the tablet layout.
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
    // Never deleted, so the close callbacks that capture `this` cannot outlive the handler.
    static ShareUIHandler* instance = new ShareUIHandler();
    return instance;
}

// Opens the dialog without making it current. A caller that wants to close it later must pass the
// result to `setCurrent`, which also retains it.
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
    // The action belongs to the scene running now. Kind and key are captured by value because the
    // caller's string is gone when the delay ends. The dialog opened then does not become current,
    // so `closeDialog` does not reach it.
    scene->runAction(engine::Sequence::create(engine::DelayTime::create(kFailureDelay),
                                              vq::CallFunc::create([kind, key] { openDialog(kind, key, nullptr); }),
                                              nullptr));
}

void ShareUIHandler::setCurrent(vq::ShareDialog* dialog) {
    // Retaining first keeps the dialog alive if it is already the current one. The count is kept
    // on the frame that `dialog()` returns.
    if (dialog) dialog->dialog()->retain();
    if (_current) _current->dialog()->release();
    _current = dialog;
}

void ShareUIHandler::closeDialogCallback() { setCurrent(nullptr); }

void ShareUIHandler::closeDialog() {
    if (!_current) return;
    vq::ShareDialog* dialog = _current;
    vq::StandardDialog* standard = dialog->dialog();
    // If the close callback runs inside `close`, it drops the handler's reference, and this extra
    // one keeps the frame alive until the function ends.
    standard->retain();  // alive through its close
    standard->close();    // its close callback forgets it
    // Does nothing if the callback has already cleared `_current`. If the callback comes later,
    // its identity check finds null and leaves things alone, so the reference is released once
    // either way.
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
        // The captured pointer is only compared, not followed, so it does no harm if that dialog
        // has already gone.
        if (_current == dialog) closeDialogCallback();
    });
}

void ShareUIHandler::showStartedSharingDialog(bool) {
    closeDialog();
    // Opened without a callback, since there is nothing to answer.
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
        // A failure returns here, so neither the event nor the counter below records it.
        openLater(vq::ShareMessage::kFailed, "SOMETHING_WENT_WRONG");
        return;
    }
    // The result is not needed: the share has succeeded and is counted even if its dialog could
    // not be made.
    openDialog(vq::ShareMessage::kCompleted, "SHARE_COMPLETED", nullptr);
    engine::logPrint(engine::LOG_DEBUG, kTag, "analytics: Video Sharing successful How=%s", _shareMethod.c_str());
    vq::VqLocalytics::tagEvent("Video Sharing successful", "How", _shareMethod);
    vq::VqLocalytics::incrementValue("Videos Shared", vq::Localytics_Scope::Application);
}

void ShareUIHandler::showVideoDownloadedToDeviceFinishedDialog(bool ok) {
    closeDialog();
    // Success is shown at once and failure after the delay, as for a finished share, but nothing
    // is counted.
    if (ok) openDialog(vq::ShareMessage::kCompleted, "VIDEO_DOWNLOADED", nullptr);
    else openLater(vq::ShareMessage::kFailed, "NO_ACCESS_PHOTOS");
}

void ShareUIHandler::showShareNoFBAccountOnDevice() {
    closeDialog();
    openLater(vq::ShareMessage::kFailed, "NO_FB_ACCOUNT");
}

}  // namespace TovoSocial
