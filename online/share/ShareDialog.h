#pragma once
// The message dialogs of sharing (agreement, in progress, completed, failure) as phone and
// tablet twins, and the handler that shows them as the platform's share bridge would report.
// Main thread only.

#include <functional>
#include <string>

#include "core/Translator.h"
#include "engine/Color.h"
#include "engine/Ref.h"
#include "ui/DialogSystem.h"

namespace vq {

// The kind of a share message dialog (0 to 5).
using MessageType = int;
namespace ShareMessage {
enum : int {
    kCompleted = 0,     // check mark, "UPDATER_COMPLETED" footer
    kFailed = 1,        // server glyph
    kWaiting = 2,       // clock glyph
    kAgree = 3,         // share arrows, "I_AGREE" button
    kInProgress = 4,    // text only
    kNoConnection = 5,  // no-connection picture
};
}  // namespace ShareMessage

// Mixed into both twins beside the standard dialog.
class ShareDialog {
public:
    using ResultCallback = std::function<void(bool)>;

    virtual ~ShareDialog() = default;

    // The phone or the tablet twin, not yet open; null when the dialog's init fails.
    static ShareDialog* create(MessageType kind, const ResultCallback& callback, const Translator::Result& text);
    // A share dialog has no progress bar: does nothing.
    void setProgress(float p);

    MessageType kind() const { return _kind; }
    // The standard dialog this is mixed into.
    StandardDialog* dialog() const { return _dialog; }
    // The "I_AGREE" button of kind 3, else null.
    engine::Node* agreeButton() const { return _agreeButton; }
    // The message label.
    engine::Node* messageLabel() const { return _message; }
    // The look of a kind: glyph text (empty for none) and colour; false without a glyph.
    static bool look(MessageType kind, std::string& glyph, engine::Color4B& colour);

protected:
    ShareDialog() = default;
    // Builds message, glyph and footer into the standard dialog's body.
    void initContent(const Translator::Result& text, bool phone);

    MessageType _kind = 0;
    ResultCallback _callback;
    StandardDialog* _dialog = nullptr;
    engine::Node* _progressBar = nullptr;  // never made
    engine::Node* _agreeButton = nullptr;
    engine::Node* _message = nullptr;
};

class ShareDialogMobile : public StandardDialogMedium, public ShareDialog {
public:
    static ShareDialogMobile* create(MessageType kind, const ResultCallback& callback, const Translator::Result& text);

protected:
    ShareDialogMobile() = default;
};

class ShareDialogTablet : public StandardDialogSmall, public ShareDialog {
public:
    static ShareDialogTablet* create(MessageType kind, const ResultCallback& callback, const Translator::Result& text);

protected:
    ShareDialogTablet() = default;
};

}  // namespace vq

namespace TovoSocial {

// Shows the share dialogs. The current dialog is held (retained) until it closes, is closed here
// or is replaced, so a scene change never leaves a dangling one. Delayed failure dialogs open on
// the scene running 0.5 s later and never become the current dialog.
class ShareUIHandler : public engine::Ref {
public:
    // The singleton, made on first use.
    static ShareUIHandler* getInstance();

    // The agreement dialog (kind 3, "SHARE_CONTENT") with `callback`; it becomes the current one
    // (any current one is closed first).
    void showWillShareDialog(const std::function<void(bool)>& callback);
    // Closes the current dialog; the in-progress dialog (kind 4) becomes the current one.
    void showStartedSharingDialog(bool flag);
    // Forwards to the current dialog (a share dialog shows no progress).
    void updateProgress(float fraction);
    // Closes the current dialog, when there is one.
    void closeDialog();
    // Closes the current dialog. Ok: "SHARE_COMPLETED" (kind 0), the analytics event
    // "Video Sharing successful" {"How": method name} and the value "Videos Shared" + 1.
    // Otherwise, 0.5 s later, "SOMETHING_WENT_WRONG" (kind 1).
    void showSharingFinishedDialog(bool ok);
    // Closes the current dialog. Ok: "VIDEO_DOWNLOADED" (kind 0); otherwise, 0.5 s later,
    // "NO_ACCESS_PHOTOS" (kind 1).
    void showVideoDownloadedToDeviceFinishedDialog(bool ok);
    // Closes the current dialog; 0.5 s later "NO_FB_ACCOUNT" (kind 1).
    void showShareNoFBAccountOnDevice();

    vq::ShareDialog* getCurrentDialog() const { return _current; }
    const std::string& getShareMethod() const { return _shareMethod; }
    void setShareMethod(const std::string& method) { _shareMethod = method; }
    // Forgets the current dialog (its close callback).
    void closeDialogCallback();

    // Seconds before a failure dialog opens.
    static constexpr float kFailureDelay = 0.5f;

private:
    ShareUIHandler() = default;
    // Opens a dialog of `kind` with the translation of `key`; null when it cannot be made.
    static vq::ShareDialog* openDialog(vq::MessageType kind, const std::string& key,
                                       const std::function<void(bool)>& callback);
    // Opens the dialog on the running scene after the failure delay.
    static void openLater(vq::MessageType kind, const std::string& key);
    void setCurrent(vq::ShareDialog* dialog);

    vq::ShareDialog* _current = nullptr;  // retained
    std::string _shareMethod;
};

}  // namespace TovoSocial
