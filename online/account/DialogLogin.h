#pragma once
// The login dialog of the family account (e-mail, password, login button, forgotten-password link,
// the way to the companion parent app) as phone and tablet twins, and the input row it shares with
// the forgotten-password dialog. Main thread only.
//
// The password is only handed to the login request; it is never logged or shown.

#include <string>

#include "engine/Color.h"
#include "engine/Geometry.h"
#include "engine/ui/TextField.h"
#include "ui/DialogSystem.h"

namespace engine {
class Label;
class Node;
}  // namespace engine

namespace vq {

class AccountRequest;
class Label;

// The companion app's store pages (opened when the app is not installed).
extern const char* const kGatewayAmazonStoreUrl;
extern const char* const kGatewayGooglePlayUrl;
// The companion app's link that opens its account creation.
extern const char* const kGatewayCreateAccountUrl;

// One input row in `body`: the grey box centred at `at`, the envelope (or, with `password`, the
// padlock) glyph in `glyphColour` inside it, and an empty single-line field over it with the
// e-mail (or password) placeholder, masked typing with `password`. Returns the field (a child of
// `body`), or null when no field could be made (logged).
engine::ui::TextField* makeAccountInputRow(engine::Node* body, const engine::Vec2& at, bool phone, bool password,
                                           const engine::Color3B& glyphColour);

// The interface of both login twins. Not a node itself: the twin is the dialog (`asDialog`).
class DialogLogin {
  public:
    // Tags the screen "Log In" and makes the twin for the device: on a phone the large dialog with
    // `closeButtonType`, on a tablet the medium one with the cross. Not yet open (see `open`);
    // owned by the engine's reference counting. Null when the dialog cannot be set up.
    static DialogLogin* create(DialogSystem::CloseButtonType closeButtonType);

    virtual void initEmail() = 0;
    virtual void initPassword() = 0;

    // Sends the typed e-mail and password (exactly as typed) unless a login is already running.
    void onLoginClick();
    // Drops the pending reply and opens the forgotten-password dialog over this one.
    void onForgotPasswordClick();
    // Drops the pending reply and opens the companion app, or its store page when it is missing.
    void onGatewayClick();
    // The close callback: drops the pending reply.
    void onClose();
    // Reply handlers of the login and of the children-list request.
    void afterLogin(AccountRequest* request, const std::string& body, long status);
    void afterChilds(AccountRequest* request, const std::string& body, long status);

    // The twin as a dialog, and `open` on it.
    StandardDialog* asDialog();
    void open();

    bool isBusy() const { return _busy; }
    AccountRequest* pendingRequest() const { return _pending; }
    vq::Label* getStatusLabel() const { return _statusLabel; }
    engine::Label* getSpinner() const { return _spinner; }
    engine::ui::TextField* getEmailField() const { return _emailField; }
    engine::ui::TextField* getPasswordField() const { return _passwordField; }

  protected:
    DialogLogin() = default;
    // Stops the pending reply from reaching a destroyed dialog.
    ~DialogLogin();

    // The common content; the twins call it from their create.
    void buildContent(bool phone);
    void dropPending();
    void removeSpinner();
    // The status line in red with the text of `key`.
    void showError(const std::string& key);
    // The error text of a failed login or children reply.
    static const char* errorKeyFor(long status);

    bool _phone = false;
    bool _busy = false;
    AccountRequest* _pending = nullptr;  // not owned
    vq::Label* _statusLabel = nullptr;   // body child
    engine::Label* _spinner = nullptr;   // status label's sibling, or null
    engine::ui::TextField* _emailField = nullptr;
    engine::ui::TextField* _passwordField = nullptr;
};

class DialogLoginMobile : public StandardDialogLarge, public DialogLogin {
  public:
    // Null when the dialog cannot be set up.
    static DialogLoginMobile* create(DialogSystem::CloseButtonType closeButtonType);
    void initEmail() override;
    void initPassword() override;

  protected:
    DialogLoginMobile() = default;
};

class DialogLoginTablet : public StandardDialogMedium, public DialogLogin {
  public:
    // Always with the close cross. Null when the dialog cannot be set up.
    static DialogLoginTablet* create();
    void initEmail() override;
    void initPassword() override;

  protected:
    DialogLoginTablet() = default;
};

}  // namespace vq
