// The share flower: opening and closing, the petals' shares through the SDK, the result alerts
// and the desktop's answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlertDialog2.h"
#include "Button9png.h"
#include "DialogSystem.h"
#include "Label.h"
#include "MMenu.h"
#include "engine/LegacyObjects.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "share/ShareButton.h"
#include "share/SocialShareSDK.h"
#include "support_share.h"

namespace {

using vq::ShareButton;
using vq::SocialShareSDK;

// Records what the button hands the SDK and answers only when told.
class FakeSdk : public SocialShareSDK::Backend {
public:
    void open(const std::string& key, bool flag) override { opened.push_back(key + (flag ? "|true" : "|false")); }
    void setPlatformConfig(int platform, engine::Dictionary* config) override {
        configPlatform = platform;
        configText = describe(config);
    }
    // The answer is only stored, so the petals stay disabled until a test delivers a result
    // itself. The content is turned into text at once, which avoids holding on to the caller's
    // dictionary.
    void share(int platform, engine::Dictionary* content, const SocialShareSDK::ResultCallback& cb) override {
        shares.push_back(platform);
        contentText = describe(content);
        callback = cb;
    }
    // "key=value;..." in order; integers as "#n".
    static std::string describe(engine::Dictionary* dict) {
        // An integer 2 under "type" gives "type=#2;", so a number cannot pass for the text "2". An
        // object of another class leaves its value empty, and a null dictionary reads "<null>",
        // unlike an empty one, which gives "".
        std::string out;
        if (!dict) return "<null>";
        for (const auto& element : *dict) {
            out += element.key + "=";
            if (auto* s = dynamic_cast<engine::String*>(element.object)) out += s->getString();
            else if (auto* i = dynamic_cast<engine::Integer*>(element.object)) out += "#" + std::to_string(i->getValue());
            out += ";";
        }
        return out;
    }
    std::vector<std::string> opened;
    std::vector<int> shares;
    int configPlatform = -1;
    std::string configText, contentText;
    SocialShareSDK::ResultCallback callback;
};

class ShareFlower : public sharetest::ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        // A skip or failed assertion in the base only leaves the base function, so it is checked
        // again before the scene is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Must come before create(), because the first test expects the button's opening call to
        // be recorded in this fake.
        SocialShareSDK::setBackend(&sdk);
        button = ShareButton::create();
        ASSERT_NE(nullptr, button);
        scene->addChild(button);
    }
    void TearDown() override {
        // The pointer is static and would otherwise carry a button over into the next test.
        ShareButton::selfPointer = nullptr;
        ShareFixture::TearDown();
    }
    // Runs slightly past the 0.5 s scaling, then forgets the click and the log lines of the
    // opening, so tests count only what their own presses cause.
    void open() {
        button->toggleState(nullptr);
        run(0.55f);
        ASSERT_TRUE(button->isOpen());
        sounds.calls.clear();
        log->clear();
    }
    // Calls the handler directly and not through the menu, so a disabled menu does not stop it.
    void press(int tag) { button->shareContent(button->getPetal(tag)); }
    bool petalsEnabled() const { return button->getPetalMenu()->isEnabled(); }
    vq::AlertDialog2* alert() const { return dynamic_cast<vq::AlertDialog2*>(top()); }
    // The placeholder separates a missing alert from one whose text is empty, which a later test
    // relies on.
    std::string alertText() const {
        vq::AlertDialog2* a = alert();
        return a && a->getMessageLabel() ? a->getMessageLabel()->getString() : "<no alert>";
    }
    void pressOk() {
        ASSERT_NE(nullptr, alert());
        alert()->onClick(alert()->getOKButton());
        driver->step();
    }

    FakeSdk sdk;
    ShareButton* button = nullptr;
};

TEST_F(ShareFlower, StartsClosedWithFivePetalsUnderTheCentre) {
    EXPECT_EQ(std::vector<std::string>{"sdk-key|false"}, sdk.opened);
    EXPECT_FALSE(button->isOpen());
    EXPECT_FLOAT_EQ(0.55f, button->getPetalMenu()->getScale());
    EXPECT_EQ(engine::Size::ZERO, button->getPetalMenu()->getContentSize());
    ASSERT_EQ(2u, button->getChildrenCount());
    EXPECT_EQ(button->getPetalMenu(), button->getChildren().at(0)) << "the centre is drawn on top";
    EXPECT_EQ(button->getCenterMenu(), button->getChildren().at(1));
    ASSERT_NE(nullptr, button->getCenterButton());
    EXPECT_EQ(2u, button->getCenterButton()->getSubItems().size());
    // The petals lie about 60 units from the centre, some 72 degrees apart, each turned to point
    // outwards. For tag 4, 36 and 48 give a distance of exactly 60 and an angle of about 143
    // degrees from straight up.
    const struct {
        int tag;
        engine::Vec2 at;
        float rotation;
    } petals[] = {{1, {0, 60}, 0}, {2, {-36, -48}, -143}, {3, {-57, 19}, -72}, {4, {36, -48}, 143}, {5, {57, 19}, 72}};
    for (const auto& p : petals) {
        SCOPED_TRACE(p.tag);
        engine::Node* petal = button->getPetal(p.tag);
        ASSERT_NE(nullptr, petal);
        EXPECT_EQ(p.at, petal->getPosition());
        EXPECT_FLOAT_EQ(p.rotation, petal->getRotation());
    }
}

TEST_F(ShareFlower, TheCentreOpensAndClosesAndIgnoresPressesWhileScaling) {
    button->toggleState(nullptr);
    EXPECT_TRUE(button->isOpen());
    // The logged state is the one before the press: opening logs "closed", and the later closing
    // press logs "open".
    EXPECT_EQ(1u, logged("analytics: SHARING FLOWER closed location=FLOWER TITLE SCREEN")) << "first press";
    EXPECT_EQ(std::vector<std::string>{"vqsounds/click.mp3|none|128|once"}, sounds.calls);
    EXPECT_FALSE(button->getCenterButton()->isEnabled());
    run(0.25f);
    button->toggleState(nullptr);  // still scaling
    EXPECT_TRUE(button->isOpen());
    EXPECT_EQ(1u, sounds.calls.size()) << "an ignored press plays nothing";
    // Together with the 0.25 s above this makes 0.55 s, just past the scaling.
    run(0.3f);
    EXPECT_FLOAT_EQ(1.0f, button->getPetalMenu()->getScale());
    EXPECT_TRUE(button->getCenterButton()->isEnabled()) << "again after 0.5 s";
    button->toggleState(nullptr);
    EXPECT_FALSE(button->isOpen());
    EXPECT_EQ(1u, logged("analytics: SHARING FLOWER open location"));
    run(0.55f);
    EXPECT_FLOAT_EQ(0.55f, button->getPetalMenu()->getScale());
}

TEST_F(ShareFlower, APetalOfAClosedFlowerDoesNothing) {
    press(1);
    EXPECT_TRUE(sounds.calls.empty());
    EXPECT_TRUE(sdk.shares.empty());
    EXPECT_TRUE(petalsEnabled());
}

TEST_F(ShareFlower, APetalSharesItsSitesPost) {
    // Tag 4 is absent because Instagram does not go through the SDK. Twitter's picture has its own
    // setting, while the others are built on the base link. Mail still sends a configuration, but
    // an empty one.
    const struct {
        int tag;
        int platform;
        const char* site;
        const char* config;
        const char* content;
    } cases[] = {
        {1, 10, "FACEBOOK", "api_key=fb-key;app_secret=fb-secret;",
         "content=fb text;image=https://i.invalid/faceboook.png;title=Title;description=fb text;type=#2;"},
        {2, 11, "TWITTER", "consumer_key=tw-key;consumer_secret=tw-secret;redirect_uri=https://r.invalid/tw;",
         "content=tw text;image=https://i.invalid/tw.png;title=Title;description=tw text;type=#2;"},
        {3, 30, "PINTEREST", "client_id=pin-id;",
         "content=pin text;image=https://i.invalid/pinterest.png;title=Title;description=pin text;type=#2;"},
        {5, 18, "EMAIL", "",
         "content=mail text;image=https://i.invalid/mail.png;title=Title;description=mail text;type=#2;"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        sounds.calls.clear();
        log->clear();
        press(c.tag);
        EXPECT_EQ(1u, sounds.calls.size());
        EXPECT_FALSE(petalsEnabled()) << "until the SDK answers";
        EXPECT_EQ(1u, logged(std::string("analytics: PETAL click PETAL click=") + c.site));
        ASSERT_FALSE(sdk.shares.empty());
        EXPECT_EQ(c.platform, sdk.shares.back());
        EXPECT_EQ(c.platform, sdk.configPlatform);
        EXPECT_EQ(c.config, sdk.configText);
        EXPECT_EQ(c.content, sdk.contentText);
        EXPECT_EQ(c.content, FakeSdk::describe(button->getContent())) << "kept as the button's content";
        EXPECT_EQ(button, ShareButton::selfPointer);
        // Both configured secrets contain this word, so one search covers them.
        EXPECT_EQ(0u, logged("secret")) << "no secret in the log";
        // The fake never answers, so the petals are enabled by hand for the next round.
        button->setPetalsEnabled(true);
    }
}

TEST_F(ShareFlower, InstagramEndsWithTheInstallAlertAndEnabledPetals) {
    open();
    press(4);
    EXPECT_TRUE(sdk.shares.empty());
    EXPECT_TRUE(petalsEnabled());
    // The alert is already open while the petals are enabled, so here they do not wait for OK.
    EXPECT_EQ(ShareButton::kInstagramMessage, alertText());
    EXPECT_EQ(nullptr, ShareButton::selfPointer) << "Instagram does not take the results";
}

TEST_F(ShareFlower, ResultsByStateAndPlatform) {
    // Tells apart petals enabled at once, enabled only after OK on the alert, and left disabled.
    // The mail failure belongs to the first kind although it shows an alert.
    enum Expect { kEnabled, kAlertThenEnabled, kStaysDisabled };
    struct Case {
        const char* name;
        int state;
        int platform;
        bool errorMessage;  // the error holds "error_msg"
        Expect expect;
        const char* alert;  // "" none
    } cases[] = {
        {"success", 1, 11, false, kAlertThenEnabled, ShareButton::kThanksMessage},
        {"mail failure", 2, 18, true, kEnabled, "mail broke"},
        {"pinterest failure", 2, 30, false, kAlertThenEnabled, ShareButton::kPinterestMessage},
        {"twitter failure", 2, 11, true, kEnabled, ""},
        {"cancelled", 3, 10, false, kEnabled, ""},
        {"unknown state", 0, 10, false, kStaysDisabled, ""},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The press is always Twitter's and only puts the button into its waiting state. The
        // platform handed to the result handler decides which alert appears.
        press(2);
        ASSERT_FALSE(petalsEnabled());
        engine::RefPtr<engine::Dictionary> error(engine::Dictionary::create());
        error->setObject(engine::Integer::create(7), "error_code");
        if (c.errorMessage) error->setObject(engine::String::create("mail broke"), "error_msg");
        // Drops the lines logged by the press, so the counts below belong to the result alone.
        log->clear();
        ShareButton::shareResultHandler(c.state, c.platform, nullptr, error.get());
        driver->step();
        if (*c.alert) {
            EXPECT_EQ(c.alert, alertText());
        } else {
            EXPECT_EQ(nullptr, alert());
        }
        // Each failure logs its error entries, whether or not the user sees an alert: Twitter's
        // failure carries a message but shows none.
        if (c.state == 2) {
            EXPECT_EQ(1u, logged("share fail!"));
            EXPECT_EQ(1u, logged("key = error_code"));
            EXPECT_EQ(1u, logged("value = 7"));
        }
        if (c.expect == kAlertThenEnabled) {
            EXPECT_FALSE(petalsEnabled()) << "until OK";
            pressOk();
        }
        EXPECT_EQ(c.expect != kStaysDisabled, petalsEnabled());
        // The mail alert is still open here and the unknown state has left the petals disabled, so
        // both are reset before the next case.
        vq::DialogManager::getInstance()->closeAllDialogs();
        button->setPetalsEnabled(true);
    }
}

TEST_F(ShareFlower, AnErrorMessageThatIsNoTextGivesAnEmptyAlert) {
    open();
    press(5);
    engine::RefPtr<engine::Dictionary> error(engine::Dictionary::create());
    // An integer where text is expected: the log still prints it, but the alert opens with empty
    // text, not with "3".
    error->setObject(engine::Integer::create(3), "error_msg");
    ShareButton::shareResultHandler(2, 18, nullptr, error.get());
    EXPECT_EQ("", alertText());
    EXPECT_EQ(1u, logged("value = 3"));
}

TEST_F(ShareFlower, AResultAfterTheButtonWentChangesNothing) {
    open();
    press(1);
    ASSERT_EQ(button, ShareButton::selfPointer);
    button->removeFromParent();
    // Draining releases what the pool still holds, so the button is destroyed now. The fixture's
    // own pointer to it dangles from here on and must not be used.
    engine::AutoreleasePool::framePool()->drain();
    EXPECT_EQ(nullptr, ShareButton::selfPointer) << "cleared when its button goes";
    // With no button left, cancel, failure and success must each get through, even with a null
    // error. Success still shows its thanks, so the alert does not depend on the button.
    ShareButton::shareResultHandler(3, 10, nullptr, nullptr);
    ShareButton::shareResultHandler(2, 11, nullptr, nullptr);
    ShareButton::shareResultHandler(1, 11, nullptr, nullptr);
    ASSERT_NE(nullptr, alert());
    pressOk();  // enables nothing: there is no button
}

class PhoneShareFlower : public ShareFlower {
protected:
    bool phone() const override { return true; }
};

TEST_F(PhoneShareFlower, PetalsSpreadWiderOnAPhone) {
    // Phone offsets are the tablet ones times 1.24, so the top petal moves from 60 to 74.4. The
    // comparison allows a small tolerance for float rounding.
    const struct {
        int tag;
        engine::Vec2 at;
    } petals[] = {{1, {0, 60 * 1.24f}}, {2, {-36 * 1.24f, -48 * 1.24f}}, {5, {57 * 1.24f, 19 * 1.24f}}};
    for (const auto& p : petals) {
        SCOPED_TRACE(p.tag);
        ASSERT_NE(nullptr, button->getPetal(p.tag));
        EXPECT_NEAR(p.at.x, button->getPetal(p.tag)->getPositionX(), 1e-4);
        EXPECT_NEAR(p.at.y, button->getPetal(p.tag)->getPositionY(), 1e-4);
    }
}

// The built-in backend: no share sheet on the desktop.
class DesktopShareFlower : public ShareFlower {
protected:
    void SetUp() override {
        ShareFlower::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Replaced only after the base setup, so the button's opening call still went to the fake
        // while later shares reach the built-in backend.
        SocialShareSDK::setBackend(nullptr);
    }
};

TEST_F(DesktopShareFlower, EveryShareFailsInTheNextFrame) {
    open();
    press(2);
    EXPECT_FALSE(petalsEnabled()) << "the answer comes later";
    // The failure arrives from a later frame and not inside the press, so frames must run before
    // the petals come back.
    driver->step(2);
    EXPECT_TRUE(petalsEnabled());
    EXPECT_EQ(1u, logged("share fail!"));
    // A Twitter failure is silent, which is why mail is pressed next to make the failure text
    // visible.
    EXPECT_EQ(nullptr, alert());
    press(5);
    driver->step(2);
    EXPECT_EQ(SocialShareSDK::kUnavailable, alertText()) << "mail shows the failure text";
}

}  // namespace
