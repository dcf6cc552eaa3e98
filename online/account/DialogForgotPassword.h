#pragma once
// The forgotten-password dialog: asks the account server to mail a password reset to the typed
// e-mail, then asks the parent to check the mailbox. Phone and tablet twins. Main thread only.

#include <functional>
#include <string>

#include "engine/ui/TextField.h"
#include "ui/DialogSystem.h"

namespace vq {

class AccountRequest;
class Button9png;
class Label;

// The interface of both twins. Not a node itself: the twin is the dialog (`asDialog`).
class DialogForgotPassword {
  public:
    // The twin for the device, both with the back chevron, at the visible centre, not yet open.
    // Null when the dialog cannot be set up.
    static DialogForgotPassword* create();

    virtual void initEmail() = 0;
    // The page after a successful send: the check-your-mailbox text and a back button.
    virtual void initAfterResponse() = 0;

    // Tags "Forgot password sent"; an empty field shows the e-mail-not-found error, otherwise the
    // menu is disabled and the request is sent.
    void onSendClick();
    // The reply handler.
    void afterRecived(AccountRequest* request, const std::string& body, long status);
    // The close callback: drops the pending reply.
    void onClose();

    StandardDialog* asDialog();
    void open();

    AccountRequest* pendingRequest() const { return _pending; }
    vq::Label* getStatusLabel() const { return _statusLabel; }
    engine::ui::TextField* getEmailField() const { return _emailField; }
    Button9png* getSendButton() const { return _sendButton; }

  protected:
    DialogForgotPassword() = default;
    ~DialogForgotPassword();

    void buildContent(bool phone);
    void buildAfterResponse(bool phone);
    void showError(const std::string& key);
    // A teal button like the login button with `key` as its label.
    Button9png* makeButton(bool phone, const std::string& key, std::function<void()> action);

    bool _phone = false;
    vq::Label* _statusLabel = nullptr;  // body child
    engine::ui::TextField* _emailField = nullptr;
    Button9png* _sendButton = nullptr;  // menu child
    AccountRequest* _pending = nullptr;  // not owned
};

class DialogForgotPasswordMobile : public StandardDialogLarge, public DialogForgotPassword {
  public:
    static DialogForgotPasswordMobile* create();
    void initEmail() override;
    void initAfterResponse() override;

  protected:
    DialogForgotPasswordMobile() = default;
};

class DialogForgotPasswordTablet : public StandardDialogMedium, public DialogForgotPassword {
  public:
    static DialogForgotPasswordTablet* create();
    void initEmail() override;
    void initAfterResponse() override;

  protected:
    DialogForgotPasswordTablet() = default;
};

}  // namespace vq
