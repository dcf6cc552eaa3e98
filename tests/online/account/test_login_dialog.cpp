// The login and forgotten-password dialogs against the local account server over TLS: the reply
// texts by status, the busy state, dropped replies, the successful login that ends on the menu
// with no dialog open, the twins' close buttons and the settings dialog's login entry.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Button9png.h"
#include "DataStorage.h"
#include "DialogSystem.h"
#include "Label.h"
#include "MMenu.h"
#include "NativeManager.h"
#include "Shared.h"
#include "Translator.h"
#include "account/AccountRequest.h"
#include "account/DialogForgotPassword.h"
#include "account/DialogLogin.h"
#include "account/TovoAccountController.h"
#include "engine/Device.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/HeadlessGLView.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "parents/Settings.h"
#include "parents/SettingsAnalyticsController.h"
#include "support_account.h"

using accounttest::kEmail;
using accounttest::kPassword;
using vq::AccountRequest;

namespace {

// Both dialogs must paint an error in exactly this colour, so the failure cases compare the status
// label with it by value.
const engine::Color3B kRed(200, 0, 0);

// The account fixture on the packaged demo content with a rendering driver and a running scene;
// the test PKI's files lie in a folder searched first.
class LoginDialogTest : public accounttest::AccountFixture {
  protected:
    // Picks the form factor. `start` reads it when it sets the density, so a test must change it
    // before calling `start`.
    bool phone = false;

    // Skips run here because GoogleTest leaves out the test body after a skipped set-up. It still
    // calls `TearDown`, which is why `started` guards the clean-up that needs a running driver.
    void SetUp() override {
        AccountFixture::SetUp();
        // Resolved against the working directory, so the tests find the demo content only when run
        // from the folder that holds `assets`.
        assets = std::filesystem::current_path().string() + "/assets";
        if (!std::filesystem::exists(assets + "/accounts/connect_icon_tablet.png"))
            GTEST_SKIP() << "no demo content in " << assets << " (build vq_democontent_assets)";
        // Here, not in `start`: a skip stops the test only from the set-up.
        if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no GL context";
    }

    // Kept apart from `SetUp` so that a test can first start the server or choose `phone`, and can
    // call it again for another configuration. Each call replaces the driver, so dialogs of an
    // earlier run must be closed before it.
    void start() {
        // The density goes in before the driver and the scene exist. At 320 the twin test expects
        // `DialogLoginMobile`, at 160 `DialogLoginTablet`.
        engine::Device::setDPI(phone ? 320 : 160);
        engine::testing::TestDriver::Options options;
        options.gl = true;
        // The old driver has to be gone before the next one is built. Assigning alone would
        // construct the new one while the old one still lives.
        driver.reset();
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        // The helper reports through fatal assertions, which by themselves leave only the helper.
        // The macro makes such a failure end `start` as well.
        ASSERT_NO_FATAL_FAILURE(linkDemoContent(assets));
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(folder->path() + "assets/"));
        engine::FileUtils::getInstance()->setSearchPaths({});
        // These are statics that outlive a test, so language and direction are set afresh on each
        // start. A test that wants right-to-left has to switch it on after this call.
        vq::Shared::langString = "en";
        vq::Shared::rtlActive = false;
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(assets + "/lang");
        vq::tr.setLanguage("en");
        // The callback holds a pointer to this fixture, so `TearDown` has to take it out again
        // before the fixture is destroyed.
        vq::TovoAccountController::setGotoMenuCallback([this] { ++menus; });
        // Cleared so that a later "login" can only have been written during this test.
        vq::SettingsAnalyticsController::getInstance()->setClosedFrom("");
        driver->runScene(engine::Scene::create());
        driver->step();
        // Set last: when an assertion above returns early, `TearDown` leaves the dialog manager
        // and the driver alone.
        started = true;
    }

    // The order matters: dialogs are closed and given a frame while the driver still runs, then
    // the callback goes, then the base fixture is torn down. The frame and font caches and the
    // density are process-wide and are reset for the next test.
    void TearDown() override {
        if (started) {
            vq::DialogManager::getInstance()->closeAllDialogs();
            driver->step();
        }
        vq::TovoAccountController::setGotoMenuCallback(nullptr);
        AccountFixture::TearDown();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::FontAtlas::removeAllAtlases();
        engine::Device::setDPI(160);
    }

    // Returns null when creation fails. Fatal assertions need a void function, so this one only
    // records the failure and the caller must assert on the pointer. The single frame lets the
    // opened dialog settle before a test reads it.
    vq::DialogLogin* openLogin(vq::DialogSystem::CloseButtonType kind = vq::DialogSystem::kBackChevron) {
        vq::DialogLogin* login = vq::DialogLogin::create(kind);
        EXPECT_NE(login, nullptr);
        if (!login) return nullptr;
        login->open();
        driver->step();
        return login;
    }
    // Writes straight into the fields, without keyboard events. The dialog reads them when the
    // login is clicked, so this has to come first.
    void type(vq::DialogLogin* login, const std::string& email, const std::string& password) {
        login->getEmailField()->setString(email);
        login->getPasswordField()->setString(password);
    }
    // A missing label gives an empty string, so the comparison fails with a readable message
    // instead of crashing on null.
    static std::string text(vq::Label* label) { return label ? label->getString() : std::string(); }
    // Inside the class the plain name `tr` means this helper, so the translator needs its
    // namespace. Comparing by key keeps the tests independent of the wording.
    static std::string tr(const char* key) { return vq::tr[key].text; }
    static vq::Abstract_Dialog* top() { return vq::DialogManager::getInstance()->getTopDialog(); }
    // Waits until the login has ended one way or the other.
    bool settle(vq::DialogLogin* login) {
        // The second condition covers an attempt whose request is gone while the busy state stays,
        // which would otherwise wait until the pump gives up. `waitIdle` runs only if the pump
        // succeeded.
        return pump([login] { return !login->isBusy() || !login->pendingRequest(); }) && waitIdle();
    }

    std::string assets;
    // Counts the calls to the menu callback: a failed or abandoned login must leave it at 0, a
    // successful one must bring it to exactly 1.
    int menus = 0;
    bool started = false;
};

TEST_F(LoginDialogTest, FailedLoginsShowTheirTextAndEndTheAttempt) {
    startServer();
    start();
    // The two `/api/child` rows use valid credentials, so the login request passes and the second
    // request fails. A 403 there reads as a wrong login, a 502 as an undefined error, just as a
    // 500 on `/api/user/me` does.
    const struct {
        const char* name;
        const char* email;
        const char* password;
        const char* faultPath;  // injected fault, or null
        const char* fault;
        bool noServer;
        const char* key;
    } cases[] = {
        {"wrong password", kEmail, "nope", nullptr, nullptr, false, "LABEL_ACCOUNTS_ERROR_WRONGLOGIN"},
        {"empty fields are still sent", "", "", nullptr, nullptr, false, "LABEL_ACCOUNTS_ERROR_WRONGLOGIN"},
        {"server error on login", kEmail, kPassword, "/api/user/me", "500", false, "LABEL_ACCOUNTS_ERROR_UNDEFINED"},
        {"children list refused", kEmail, kPassword, "/api/child", "403", false, "LABEL_ACCOUNTS_ERROR_WRONGLOGIN"},
        {"children list fails", kEmail, kPassword, "/api/child", "502", false, "LABEL_ACCOUNTS_ERROR_UNDEFINED"},
        {"no connection", kEmail, kPassword, nullptr, nullptr, true, "LABEL_ACCOUNTS_ERROR_NOINTERNET"},
    };
    // Kept so that each case begins at the local server's address again, even after a case that
    // used `useNoServer`.
    const std::string api = AccountRequest::api;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRequest::api = api;
        // The fault and the address must be in place before the click, because the click starts
        // the request.
        if (c.faultPath) inject(c.faultPath, c.fault);
        if (c.noServer) useNoServer();
        vq::DialogLogin* login = openLogin();
        ASSERT_NE(login, nullptr);
        type(login, c.email, c.password);
        // The handler is called directly. No frame runs between it and the next checks, so the
        // click itself has to set the busy flag, the spinner and the connecting text.
        login->onLoginClick();
        EXPECT_TRUE(login->isBusy());
        ASSERT_NE(login->getSpinner(), nullptr);
        EXPECT_EQ(text(login->getStatusLabel()), tr("LABEL_ACCOUNTS_CONNECTING") + "...");
        // From here on the attempt must be fully undone: no busy flag, no request, no spinner.
        // Otherwise the user could not try again in the same dialog.
        ASSERT_TRUE(settle(login));
        EXPECT_FALSE(login->isBusy());
        EXPECT_EQ(login->pendingRequest(), nullptr);
        EXPECT_EQ(login->getSpinner(), nullptr);
        EXPECT_EQ(text(login->getStatusLabel()), tr(c.key));
        EXPECT_EQ(login->getStatusLabel()->getColor(), kRed);
        EXPECT_EQ(top(), login->asDialog()) << "a failure never closes the dialog";
        EXPECT_EQ(menus, 0);
        // A dialog left open would lie beneath the next case's dialog on the stack.
        login->asDialog()->close();
        driver->step();
    }
}

// A good login takes two requests, the login itself and then the children list. Only after the
// second does the dialog record where it was closed from, clear the whole stack and call the menu
// callback.
TEST_F(LoginDialogTest, SuccessfulLoginEndsOnTheMenuWithNoDialogOpen) {
    startServer();
    start();
    // A dialog beneath stands for the settings dialog that opened the login.
    vq::StandardDialogSmall* beneath = vq::StandardDialogSmall::create(vq::DialogSystem::kCloseCross);
    ASSERT_NE(beneath, nullptr);
    beneath->open();
    vq::DialogLogin* login = openLogin();
    ASSERT_NE(login, nullptr);
    type(login, kEmail, kPassword);
    login->onLoginClick();
    // This waits on the menu counter and not on `settle`, because success removes the dialog.
    // `login` must not be used after this point.
    ASSERT_TRUE(pump([this] { return menus > 0; }));
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
    EXPECT_EQ(vq::SettingsAnalyticsController::getInstance()->getClosedFrom(), "login");
    EXPECT_EQ(vq::NativeManager::shared()->getLoginEmail(), kEmail);
    EXPECT_TRUE(AccountRequest::isRealLoggedIn());
    EXPECT_FALSE(log->contains(kPassword)) << "the password reached the log";
}

// The first click's request has to survive the second click unchanged, neither replaced nor
// doubled.
TEST_F(LoginDialogTest, SecondPressWhileARequestRunsSendsNothing) {
    startServer();
    start();
    vq::DialogLogin* login = openLogin();
    ASSERT_NE(login, nullptr);
    type(login, kEmail, "nope");
    login->onLoginClick();
    AccountRequest* first = login->pendingRequest();
    ASSERT_NE(first, nullptr);
    login->onLoginClick();
    EXPECT_EQ(login->pendingRequest(), first);
    // The pointer check alone would miss a second request that was started but not stored in the
    // dialog; the live count catches it.
    EXPECT_EQ(AccountRequest::liveCount(), 1u);
    ASSERT_TRUE(settle(login));
    // The first and last positions of the path agree when it occurs at most once. Two logins, say
    // at offsets 10 and 80 of the log, would differ.
    EXPECT_EQ(fetch("GET", "/control/log").find("/api/user/me"), fetch("GET", "/control/log").rfind("/api/user/me"))
        << "more than one login reached the server";
}

// Needs no server, since the reply handlers are called by hand. A status of 200 is not enough for
// success: without a body there is nothing to read.
TEST_F(LoginDialogTest, EmptyReplyBodyIsAnUndefinedErrorWithoutChildrenRequest) {
    start();
    vq::DialogLogin* login = openLogin();
    ASSERT_NE(login, nullptr);
    // Both handlers share one signature, so one loop covers both steps of the login. After the
    // first, a live request would mean that the children list had been asked for despite the empty
    // login reply.
    for (auto handler : {&vq::DialogLogin::afterLogin, &vq::DialogLogin::afterChilds}) {
        (login->*handler)(nullptr, "", 200);
        EXPECT_EQ(text(login->getStatusLabel()), tr("LABEL_ACCOUNTS_ERROR_UNDEFINED"));
        EXPECT_EQ(login->pendingRequest(), nullptr);
        EXPECT_EQ(AccountRequest::liveCount(), 0u);
        EXPECT_EQ(menus, 0);
    }
}

TEST_F(LoginDialogTest, ClosingDuringTheChildrenRequestLeavesTheGameWhereItIs) {
    startServer();
    start();
    vq::DialogLogin* login = openLogin();
    ASSERT_NE(login, nullptr);
    type(login, kEmail, kPassword);
    login->onLoginClick();
    // `pendingRequest` first holds the login request, so the kind must be checked as well to catch
    // the dialog in its second step.
    ASSERT_TRUE(pump([login] {
        return login->pendingRequest() && login->pendingRequest()->kind() == vq::kAccountChildrenAfterLogin;
    }));
    AccountRequest* children = login->pendingRequest();
    login->asDialog()->backPressed();
    // `deliver` returns false when the reply reaches nobody. It is asked right after the back
    // press, before a frame has run, so closing must cut the link at once.
    EXPECT_FALSE(children->deliver());
    // The closed dialog may be released in this frame, so the checks below go through the shared
    // managers and no longer through `login`.
    driver->step();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(menus, 0);
    EXPECT_NE(vq::SettingsAnalyticsController::getInstance()->getClosedFrom(), "login");
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
    // The login itself was stored by the account client before the dialog went away.
    EXPECT_EQ(vq::NativeManager::shared()->getLoginEmail(), kEmail);
}

TEST_F(LoginDialogTest, OpeningForgotPasswordDropsTheReplyAndKeepsTheLoginBeneath) {
    startServer();
    start();
    vq::DialogLogin* login = openLogin();
    ASSERT_NE(login, nullptr);
    type(login, kEmail, "nope");
    login->onLoginClick();
    AccountRequest* request = login->pendingRequest();
    ASSERT_NE(request, nullptr);
    // The request is cut off as soon as the second dialog opens, while the login dialog stays
    // alive beneath it and can still be inspected.
    login->onForgotPasswordClick();
    EXPECT_FALSE(request->deliver());
    driver->step();
    EXPECT_EQ(login->pendingRequest(), nullptr);
    ASSERT_NE(dynamic_cast<vq::DialogForgotPassword*>(top()), nullptr);
    // Lets the abandoned request run out, so that the busy state below is read after its reply had
    // the chance to arrive.
    ASSERT_TRUE(waitIdle());
    // The dropped reply never arrives: the attempt stays busy until the dialog closes.
    EXPECT_TRUE(login->isBusy());
    EXPECT_EQ(text(login->getStatusLabel()), tr("LABEL_ACCOUNTS_CONNECTING") + "...");
    top()->backPressed();
    driver->step();
    EXPECT_EQ(top(), login->asDialog());
}

// Unlike opening the forgotten-password dialog, the gateway click leaves the login dialog on top.
// It still has to give up its request immediately.
TEST_F(LoginDialogTest, GatewayDropsThePendingReply) {
    startServer();
    start();
    vq::DialogLogin* login = openLogin();
    ASSERT_NE(login, nullptr);
    type(login, kEmail, "nope");
    login->onLoginClick();
    AccountRequest* request = login->pendingRequest();
    ASSERT_NE(request, nullptr);
    login->onGatewayClick();
    EXPECT_FALSE(request->deliver());
    EXPECT_EQ(login->pendingRequest(), nullptr);
    EXPECT_EQ(top(), login->asDialog());
}

TEST_F(LoginDialogTest, DestroyedDialogGetsNoReply) {
    startServer();
    start();
    vq::DialogLogin* login = openLogin();
    ASSERT_NE(login, nullptr);
    type(login, kEmail, "nope");
    login->onLoginClick();
    AccountRequest* request = login->pendingRequest();
    ASSERT_NE(request, nullptr);
    request->retain();  // readable after its reply
    // Leaving the scene without the close path releases the dialog while the request runs.
    vq::DialogManager::getInstance()->closeAllDialogs();
    // Replacing the scene drops the old one with what it held. Two frames give the release time to
    // happen before the request is asked whether anyone still listens.
    driver->runScene(engine::Scene::create());
    driver->step(2);
    EXPECT_FALSE(request->deliver());
    // Balances the `retain` above; `request` must not be read afterwards.
    request->release();
    ASSERT_TRUE(waitIdle());
}

TEST_F(LoginDialogTest, TwinsAndTheirCloseButtons) {
    // The requested kind matters only on the phone, where the back chevron sits on the left. The
    // tablet twin shows its button on the right for both kinds.
    const struct {
        bool phone;
        vq::DialogSystem::CloseButtonType asked;
        bool crossOnTheRight;
    } cases[] = {
        {false, vq::DialogSystem::kBackChevron, true},
        {false, vq::DialogSystem::kCloseCross, true},
        {true, vq::DialogSystem::kBackChevron, false},
        {true, vq::DialogSystem::kCloseCross, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.phone ? "phone" : "tablet") + " kind " + std::to_string(c.asked));
        // `start` destroys the driver, so dialogs from the previous case are closed and given a
        // frame while their own driver still exists.
        if (started) {
            vq::DialogManager::getInstance()->closeAllDialogs();
            driver->step();
        }
        phone = c.phone;
        start();
        vq::DialogLogin* login = openLogin(c.asked);
        ASSERT_NE(login, nullptr);
        if (c.phone)
            EXPECT_NE(dynamic_cast<vq::DialogLoginMobile*>(login), nullptr);
        else
            EXPECT_NE(dynamic_cast<vq::DialogLoginTablet*>(login), nullptr);
        ASSERT_NE(login->getEmailField(), nullptr);
        ASSERT_NE(login->getPasswordField(), nullptr);
        EXPECT_TRUE(login->getPasswordField()->isPasswordEnabled());
        EXPECT_FALSE(login->getEmailField()->isPasswordEnabled());
        // The y axis points upwards, so the larger value means that the e-mail field lies above
        // the password field.
        EXPECT_GT(login->getEmailField()->getPositionY(), login->getPasswordField()->getPositionY());
        EXPECT_EQ(text(login->getStatusLabel()), tr("LABEL_ACCOUNTS_TITLE_LOGIN"));
        vq::StandardDialog* dialog = login->asDialog();
        ASSERT_NE(dialog->getCloseButton(), nullptr);
        // The side is judged against the middle of the dialog: with a width of 800, a button at x
        // 750 counts as right and one at 50 as left.
        const bool right = dialog->getCloseButton()->getPositionX() > dialog->getContentSize().width / 2;
        EXPECT_EQ(right, c.crossOnTheRight);
    }
}

TEST_F(LoginDialogTest, RightToLeftSwapsTheLoginButtonAndTheLink) {
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        if (started) {
            vq::DialogManager::getInstance()->closeAllDialogs();
            driver->step();
        }
        start();
        // Has to stand between `start`, which resets the flag, and `openLogin`, whose layout
        // depends on it.
        vq::Shared::rtlActive = rtl;
        vq::DialogLogin* login = openLogin();
        ASSERT_NE(login, nullptr);
        engine::Menu* menu = login->asDialog()->getButtonMenu();
        const float middle = login->asDialog()->getBody()->getContentSize().width / 2;
        vq::Button9png* loginButton = nullptr;
        vq::MenuItemText* link = nullptr;
        // The menu offers no getters for these items, so they are told apart by type and place:
        // the login button is the one at y 110, give or take half a unit, and the link is the text
        // item that is not the close button.
        for (engine::Node* child : menu->getChildren()) {
            auto* button = dynamic_cast<vq::Button9png*>(child);
            if (button && std::abs(button->getPositionY() - 110) < 0.5f) loginButton = button;
            auto* text = dynamic_cast<vq::MenuItemText*>(child);
            if (text && text != login->asDialog()->getCloseButton()) link = text;
        }
        ASSERT_NE(loginButton, nullptr);
        ASSERT_NE(link, nullptr);
        // Left to right puts the button on the left and the link on the right; right to left
        // mirrors both. The anchors follow, 0 for the left edge and 1 for the right, so each item
        // keeps its outer edge in place.
        EXPECT_EQ(loginButton->getPositionX() > middle, rtl);
        EXPECT_EQ(link->getPositionX() > middle, !rtl);
        EXPECT_FLOAT_EQ(loginButton->getAnchorPoint().x, rtl ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(link->getAnchorPoint().x, rtl ? 0.0f : 1.0f);
        // The fields move left and narrow for right-to-left text.
        EXPECT_FLOAT_EQ(login->getEmailField()->getContentSize().width, rtl ? 500.0f : 550.0f);
    }
    // The flag is static and would otherwise carry over into whatever runs next.
    vq::Shared::rtlActive = false;
}

TEST_F(LoginDialogTest, SettingsLoginEntryOpensTheLoginDialog) {
    start();
    vq::Settings* settings = vq::Settings::create();
    ASSERT_NE(settings, nullptr);
    // Called directly, so the settings dialog need not be open. The login dialog has to be on top
    // one frame later.
    settings->loginButtonCallback();
    driver->step();
    EXPECT_NE(dynamic_cast<vq::DialogLogin*>(top()), nullptr);
}

// ---- forgotten password ------------------------------------------------------------------------

TEST_F(LoginDialogTest, ForgotPasswordRepliesByStatus) {
    startServer();
    start();
    // A null `key` marks the success case, which is checked on a different page from the errors.
    const struct {
        const char* name;
        const char* email;
        const char* fault;  // injected on the forgot route, or null
        bool noServer;
        const char* key;  // the error text; null for the check-your-mailbox page
    } cases[] = {
        {"known e-mail", kEmail, nullptr, false, nullptr},
        {"unknown e-mail", "nobody@example.org", nullptr, false, "LABEL_ACCOUNTS_ERROR_EMAILNOTFOUND"},
        {"server error", kEmail, "500", false, "LABEL_ACCOUNTS_ERROR_UNDEFINED"},
        {"no connection", kEmail, nullptr, true, "LABEL_ACCOUNTS_ERROR_NOINTERNET"},
    };
    const std::string api = AccountRequest::api;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRequest::api = api;
        if (c.fault) inject("/api/user/password/forgot", c.fault);
        if (c.noServer) useNoServer();
        vq::DialogForgotPassword* forgot = vq::DialogForgotPassword::create();
        ASSERT_NE(forgot, nullptr);
        forgot->open();
        driver->step();
        forgot->getEmailField()->setString(c.email);
        forgot->onSendClick();
        // Sending locks the whole button menu, so neither a second send nor another entry can be
        // pressed until the reply is in.
        EXPECT_FALSE(forgot->asDialog()->getButtonMenu()->isEnabled());
        EXPECT_EQ(text(forgot->getStatusLabel()), tr("LABEL_ACCOUNTS_CONNECTING") + "...");
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(forgot->asDialog()->getButtonMenu()->isEnabled());
        EXPECT_EQ(forgot->pendingRequest(), nullptr);
        EXPECT_EQ(top(), forgot->asDialog());
        // An error keeps the form and its send button for another try. Success replaces the page,
        // and the getters for the removed field and button must then return null instead of stale
        // pointers.
        if (c.key) {
            EXPECT_EQ(text(forgot->getStatusLabel()), tr(c.key));
            EXPECT_EQ(forgot->getStatusLabel()->getColor(), kRed);
            EXPECT_NE(forgot->getSendButton(), nullptr);
            forgot->asDialog()->close();
        } else {
            EXPECT_EQ(text(forgot->getStatusLabel()), tr("LABEL_ACCOUNTS_CHECK_YOUR_EMAIL"));
            EXPECT_EQ(forgot->getSendButton(), nullptr);
            EXPECT_EQ(forgot->getEmailField(), nullptr);
            // The back button is the only teal button left in the menu; it closes the dialog.
            vq::Button9png* back = nullptr;
            for (engine::Node* child : forgot->asDialog()->getButtonMenu()->getChildren())
                if (auto* button = dynamic_cast<vq::Button9png*>(child)) back = button;
            ASSERT_NE(back, nullptr);
            // `activate` runs the item's callback as a tap would, which proves that the button
            // really closes the dialog.
            back->activate();
        }
        driver->step();
        EXPECT_EQ(top(), nullptr);
    }
}

// The empty field is caught before any request is made, so no server is started. The login dialog
// differs: it sends empty fields and lets the server refuse them.
TEST_F(LoginDialogTest, ForgotPasswordWithAnEmptyFieldSendsNothing) {
    start();
    vq::DialogForgotPassword* forgot = vq::DialogForgotPassword::create();
    ASSERT_NE(forgot, nullptr);
    forgot->open();
    driver->step();
    forgot->onSendClick();
    EXPECT_EQ(text(forgot->getStatusLabel()), tr("LABEL_ACCOUNTS_ERROR_EMAILNOTFOUND"));
    EXPECT_EQ(forgot->getStatusLabel()->getColor(), kRed);
    EXPECT_EQ(forgot->pendingRequest(), nullptr);
    EXPECT_EQ(AccountRequest::liveCount(), 0u);
    // The early exit must not leave the menu locked the way a running send does.
    EXPECT_TRUE(forgot->asDialog()->getButtonMenu()->isEnabled());
}

TEST_F(LoginDialogTest, ClosingForgotPasswordDuringASendDropsTheReply) {
    startServer();
    start();
    vq::DialogForgotPassword* forgot = vq::DialogForgotPassword::create();
    ASSERT_NE(forgot, nullptr);
    forgot->open();
    driver->step();
    forgot->getEmailField()->setString(kEmail);
    forgot->onSendClick();
    AccountRequest* request = forgot->pendingRequest();
    ASSERT_NE(request, nullptr);
    forgot->asDialog()->backPressed();
    // Closing has to detach the request by itself, before any frame runs; `waitIdle` then lets the
    // orphaned request finish.
    EXPECT_FALSE(request->deliver());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(top(), nullptr);
}

}  // namespace
