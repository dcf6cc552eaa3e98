// The share flow: the gate, the agreement dialog, the post by site, the result dialogs of the
// handler, the dialog looks and the site menu.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogSystem.h"
#include "Label.h"
#include "MMenu.h"
#include "ParentalLock.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "share/ShareDialog.h"
#include "share/ShareMenu.h"
#include "share/TovoShare.h"
#include "support_share.h"

namespace {

using sharetest::ShareFixture;
using TovoSocial::ShareUIHandler;

// A site of any type (WeChat has no form of its own).
class AnySite : public TovoSocial::SiteConfig {
public:
    explicit AnySite(int type) : _type(type) {}
    int getSiteType() const override { return _type; }

private:
    int _type;
};

// A null node also gives "<no label>", because dynamic_cast of null is null. A missing label
// therefore fails the comparison with readable text instead of crashing the test.
std::string textOf(engine::Node* node) {
    auto* label = dynamic_cast<engine::Label*>(node);
    return label ? label->getString() : "<no label>";
}

// Holds one post and one site for a whole test. TovoShare::create gives the caller a reference to
// release, unlike ShareMenu::create, whose result has to be retained or added to a parent to be
// kept.
class ShareFlow : public ShareFixture {
protected:
    // The handler is a singleton that outlives the test, so the dialog it holds is closed first.
    // The post is released before the base fixture takes the engine apart; it is null when a test
    // has already let it go.
    void TearDown() override {
        ShareUIHandler::getInstance()->closeDialog();
        if (share) share->release();
        ShareFixture::TearDown();
    }
    vq::ShareDialog* shareDialog() const { return dynamic_cast<vq::ShareDialog*>(top()); }
    // Presses the real button of the top dialog. A failed ASSERT here only leaves this helper and
    // the calling test runs on, so the callers check the posts afterwards.
    void agree() {
        vq::ShareDialog* dialog = shareDialog();
        ASSERT_NE(nullptr, dialog);
        auto* button = dynamic_cast<engine::MenuItem*>(dialog->agreeButton());
        ASSERT_NE(nullptr, button);
        button->activate();
    }
    // Counts the logged bridge calls whatever their operation, so a post of the wrong kind is
    // counted too.
    size_t posts() const { return logged("ShareBridge."); }

    vq::TovoShare* share = vq::TovoShare::create();
    // Members are destroyed after TearDown, so this site outlives the fixture's reference to the
    // post that points to it.
    TovoSocial::Facebook facebook{"fb-id"};
};

TEST_F(ShareFlow, WithoutTheGateTheAgreementDialogOpensAtOnce) {
    share->sharePostWithouthParentalLock(&facebook);
    vq::ShareDialog* dialog = shareDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(vq::ShareMessage::kAgree, dialog->kind());
    EXPECT_EQ("SHARE_CONTENT", textOf(dialog->messageLabel()));
    EXPECT_EQ(dialog, ShareUIHandler::getInstance()->getCurrentDialog());
    EXPECT_EQ(0u, posts()) << "nothing is posted before the agreement";
    agree();
    // The text stops after the app id because title, text and image are not set here. The full
    // argument lists are checked in ThePostOperationFollowsTheSiteAndTheVideo.
    EXPECT_EQ(1u, logged("ShareBridge.sendRegularFacebookPost(fb-id"));
}

TEST_F(ShareFlow, TheGateComesFirstAndOnlyTheNamedAnimalLetsThePostOn) {
    share->sharePost(&facebook);
    ASSERT_NE(nullptr, gate());
    EXPECT_EQ(vq::ParentalLock::SectionShare, gate()->getSection());
    EXPECT_EQ(gate(), share->getParentalLock());
    // The gate is on the dialog stack but is not the handler's dialog; that one exists only once
    // the gate is passed.
    EXPECT_EQ(nullptr, ShareUIHandler::getInstance()->getCurrentDialog());
    gate()->timerFinished(2);  // a wrong animal
    driver->step();
    EXPECT_TRUE(dialogs().empty()) << "a failed gate ends the flow with no message";
    EXPECT_EQ(nullptr, share->getParentalLock());
    EXPECT_EQ(0u, posts());

    // The same post is used again, which shows that a failed gate leaves nothing behind that
    // blocks a second try. In these tests answer 1 passes the gate and answer 2 fails it.
    share->sharePost(&facebook);
    ASSERT_NE(nullptr, gate());
    gate()->timerFinished(1);
    driver->step();
    ASSERT_NE(nullptr, shareDialog());
    EXPECT_EQ(vq::ShareMessage::kAgree, shareDialog()->kind());
}

TEST_F(ShareFlow, ClosingTheAgreementPostsNothingAndForgetsTheDialog) {
    share->sharePostWithouthParentalLock(&facebook);
    ASSERT_NE(nullptr, shareDialog());
    // Closes the dialog the way its close button does, without an answer through the agree button.
    shareDialog()->dialog()->onCloseButton();
    driver->step();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(nullptr, ShareUIHandler::getInstance()->getCurrentDialog());
    EXPECT_EQ(0u, posts());
}

TEST_F(ShareFlow, ThePostOperationFollowsTheSiteAndTheVideo) {
    // The last argument of each expected call shows which flag was passed on. The image is added
    // with true and the video with false, so mail with both files ends in "img.png, vid.mp4,
    // false": the video's flag wins.
    struct Case {
        int type;
        bool video;
        const char* expected;  // empty: nothing is posted
    } cases[] = {
        {0, false, "ShareBridge.sendRegularFacebookPost(fb-id, T, X, img.png, true)"},
        {0, true, "ShareBridge.sendVideoFacebookPost(fb-id, T, X, vid.mp4, false)"},
        {1, false, "ShareBridge.sendMail(T, X, img.png, , true)"},
        {1, true, "ShareBridge.sendMail(T, X, img.png, vid.mp4, false)"},
        {2, false, "ShareBridge.sendRegularTwitterPost(T, X, img.png, true)"},
        {2, true, "ShareBridge.sendVideoTwitterPost(T, X, vid.mp4, false)"},
        {3, false, "ShareBridge.sendImageWechatPost(T, img.png, true)"},
        {3, true, "ShareBridge.sendVideoWechatPost(T, vid.mp4, false)"},
        {7, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.video ? " video" : " image"));
        vq::TovoShare* post = vq::TovoShare::create();
        post->setTitle("T");
        post->setText("X");
        post->addImage("img.png", true);  // the image flag differs from the video flag
        if (c.video) post->addVideo("vid.mp4", false);
        // This site lives for one pass of the loop only, so the dialog is closed and the post
        // released before the pass ends.
        AnySite other(c.type);
        TovoSocial::SiteConfig* site = &other;
        // Type 0 needs the real Facebook object, since its expected call contains the app id
        // "fb-id" and AnySite has none to give.
        if (c.type == 0) site = &facebook;
        // Hands the site to the post and opens the agreement. The log is cleared afterwards so
        // that only the effect of the answer is counted.
        post->sharePostWithouthParentalLock(site);
        log->clear();
        // The answer goes straight to the callback instead of through the button, so the same post
        // can be given both true and false.
        post->sharePostCallback(true);
        if (*c.expected) {
            // The first count checks the exact call and the second that it was the only one. A
            // right post followed by a second, different one would pass the first check but not
            // the second.
            EXPECT_EQ(1u, logged(c.expected));
            EXPECT_EQ(1u, posts());
        } else {
            EXPECT_EQ(0u, posts());
        }
        log->clear();
        post->sharePostCallback(false);
        EXPECT_EQ(0u, posts()) << "disagreeing posts nothing";
        ShareUIHandler::getInstance()->closeDialog();
        post->release();
    }
}

TEST_F(ShareFlow, ThePostOutlivesItsOwnerWhileItsDialogsAreOpen) {
    share->sharePost(&facebook);
    ASSERT_NE(nullptr, gate());
    share->release();  // the owner lets go while the gate is open
    // Cleared so that TearDown does not release the post a second time. From here only the open
    // dialogs keep it alive.
    share = nullptr;
    gate()->timerFinished(1);
    driver->step();
    ASSERT_NE(nullptr, shareDialog());
    agree();
    EXPECT_EQ(1u, posts());
}

TEST_F(ShareFlow, ADestroyedMenuLeavesAnOpenAgreementWithoutASite) {
    vq::ShareMenu* menu = vq::ShareMenu::create("unused");
    ASSERT_NE(nullptr, menu);
    // The test's own reference, so that the moment the menu goes is decided by the release below
    // and not by the autorelease pool.
    menu->retain();
    menu->getShare()->sharePostWithouthParentalLock(menu->siteForTag(vq::ShareMenu::kTwitterTag));
    ASSERT_NE(nullptr, shareDialog());
    menu->release();  // the sites go with the menu
    // The pool still holds the reference from create. Draining it drops the last one, so the menu
    // and its sites are destroyed while the agreement is still open.
    engine::AutoreleasePool::framePool()->drain();
    agree();
    EXPECT_EQ(0u, posts()) << "no post to a site that is gone";
    // The log line proves that the answer did reach the post. Without this check a button that
    // does nothing would pass the test as well.
    EXPECT_EQ(1u, logged("no site to share on"));
}

// ---- the handler ------------------------------------------------------------------------------

using ShareHandler = ShareFlow;

TEST_F(ShareHandler, ProgressReplacesTheAgreementAndShowsNoBar) {
    ShareUIHandler* handler = ShareUIHandler::getInstance();
    handler->showWillShareDialog([](bool) {});
    vq::ShareDialog* agreement = handler->getCurrentDialog();
    ASSERT_NE(nullptr, agreement);
    handler->showStartedSharingDialog(true);
    driver->step();
    ASSERT_EQ(1u, dialogs().size()) << "the agreement was closed";
    vq::ShareDialog* progress = shareDialog();
    ASSERT_NE(nullptr, progress);
    EXPECT_EQ(progress, handler->getCurrentDialog());
    EXPECT_EQ(vq::ShareMessage::kInProgress, progress->kind());
    EXPECT_EQ("SHARING_IN_PROGRESS", textOf(progress->messageLabel()));
    std::string glyph;
    engine::Color4B colour;
    EXPECT_FALSE(vq::ShareDialog::look(vq::ShareMessage::kInProgress, glyph, colour));
    // A progress bar would have to be added as a child of the body, so an equal count before and
    // after updateProgress shows that none appeared.
    const size_t children = progress->dialog()->getBody()->getChildrenCount();
    handler->updateProgress(0.5f);
    EXPECT_EQ(children, progress->dialog()->getBody()->getChildrenCount()) << "nothing changes on screen";
    handler->closeDialog();
    driver->step();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(nullptr, handler->getCurrentDialog());
    handler->closeDialog();  // nothing to close
}

TEST_F(ShareHandler, ResultsShowTheirDialogAtOnceOrFailuresHalfASecondLater) {
    // Selects which handler method a row calls. The method for kNoAccount takes no argument, so ok
    // has no effect in that row.
    enum Op { kFinished, kDownloaded, kNoAccount };
    struct Case {
        Op op;
        bool ok;
        int kind;
        const char* key;
        bool delayed;
    } cases[] = {
        {kFinished, true, vq::ShareMessage::kCompleted, "SHARE_COMPLETED", false},
        {kFinished, false, vq::ShareMessage::kFailed, "SOMETHING_WENT_WRONG", true},
        {kDownloaded, true, vq::ShareMessage::kCompleted, "VIDEO_DOWNLOADED", false},
        {kDownloaded, false, vq::ShareMessage::kFailed, "NO_ACCESS_PHOTOS", true},
        {kNoAccount, false, vq::ShareMessage::kFailed, "NO_FB_ACCOUNT", true},
    };
    ShareUIHandler* handler = ShareUIHandler::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each row starts from an open progress dialog, because closing it is part of what every
        // result method has to do.
        handler->showStartedSharingDialog(true);
        ASSERT_NE(nullptr, handler->getCurrentDialog());
        if (c.op == kFinished) handler->showSharingFinishedDialog(c.ok);
        else if (c.op == kDownloaded) handler->showVideoDownloadedToDeviceFinishedDialog(c.ok);
        else handler->showShareNoFBAccountOnDevice();
        driver->step();
        EXPECT_EQ(nullptr, handler->getCurrentDialog()) << "closed, and the result dialog is not current";
        if (c.delayed) {
            EXPECT_TRUE(dialogs().empty());
            // One frame plus 0.45 s stays under the half second and the further 0.1 s goes past
            // it, so the delay is tested from both sides.
            run(0.45f);
            EXPECT_TRUE(dialogs().empty()) << "not before 0.5 s";
            run(0.1f);
        }
        ASSERT_EQ(1u, dialogs().size());
        ASSERT_NE(nullptr, shareDialog());
        EXPECT_EQ(c.kind, shareDialog()->kind());
        EXPECT_EQ(c.key, textOf(shareDialog()->messageLabel()));
        EXPECT_EQ(nullptr, handler->getCurrentDialog());
        // The result dialog is not the handler's current one, so closeDialog would not reach it.
        // It has to go here, or the next row would not find exactly one dialog.
        vq::DialogManager::getInstance()->closeAllDialogs();
    }
}

TEST_F(ShareHandler, SuccessTagsTheMethodNameEmptyWhenUnset) {
    ShareUIHandler* handler = ShareUIHandler::getInstance();
    handler->setShareMethod("");
    handler->showSharingFinishedDialog(true);
    EXPECT_EQ(1u, logged("analytics: Video Sharing successful How="));
    EXPECT_EQ(0u, logged("How=x"));
    handler->setShareMethod("x");
    handler->showSharingFinishedDialog(false);
    // Runs past the 0.5 s delay of a failure, so a tag set together with the late dialog would be
    // caught too.
    run(0.6f);
    EXPECT_EQ(0u, logged("How=x")) << "a failure tags nothing";
    // The method name stays in the singleton, so it is emptied again for the tests that follow.
    handler->setShareMethod("");
}

TEST_F(ShareHandler, ADialogOfALeftSceneIsStillSafeToClose) {
    ShareUIHandler* handler = ShareUIHandler::getInstance();
    handler->showWillShareDialog([](bool) {});
    ASSERT_NE(nullptr, handler->getCurrentDialog());
    // The new scene takes over within the next two frames. After the pool is drained, the dialog
    // of the old scene lives on only through the handler's reference.
    driver->runScene(engine::Scene::create());
    driver->step(2);
    engine::AutoreleasePool::framePool()->drain();
    ASSERT_NE(nullptr, handler->getCurrentDialog()) << "held until closed";
    handler->closeDialog();
    EXPECT_EQ(nullptr, handler->getCurrentDialog());
}

// ---- the dialogs ------------------------------------------------------------------------------

class ShareDialogLooks : public ShareFixture {};

TEST_F(ShareDialogLooks, GlyphsAndFootersByKind) {
    struct Case {
        int kind;
        bool glyph;
        engine::Color4B colour;
        bool button;
    } cases[] = {
        {0, true, engine::Color4B(100, 167, 11, 255), false}, {1, true, engine::Color4B(120, 0, 0, 255), false},
        {2, true, engine::Color4B(0, 167, 181, 255), false},  {3, true, engine::Color4B(0, 167, 181, 255), true},
        {4, false, engine::Color4B(), false},                 {5, false, engine::Color4B(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string glyph;
        engine::Color4B colour;
        EXPECT_EQ(c.glyph, vq::ShareDialog::look(c.kind, glyph, colour));
        // The glyph is filled exactly when look returns true; for kinds 4 and 5 the string stays
        // empty.
        EXPECT_EQ(c.glyph, !glyph.empty());
        if (c.glyph) {
            EXPECT_EQ(c.colour, colour);
        }
        // The two answers weigh differently so that one number tells them apart: a single true
        // gives 1, two give 2, and a false gives at least 100.
        int answers = 0;
        vq::ShareDialog* dialog = vq::ShareDialog::create(c.kind, [&](bool yes) { answers += yes ? 1 : 100; },
                                                          vq::Translator::Result("SHARE_CONTENT"));
        ASSERT_NE(nullptr, dialog);
        EXPECT_NE(nullptr, dynamic_cast<vq::ShareDialogTablet*>(dialog)) << "a small dialog on a tablet";
        EXPECT_EQ(c.button, dialog->agreeButton() != nullptr);
        // Only kind 3 has a button, so for the other kinds the cast of null skips the press.
        if (auto* button = dynamic_cast<engine::MenuItem*>(dialog->agreeButton())) {
            button->activate();
            EXPECT_EQ(1, answers) << "the agreement answers true";
        }
    }
    std::string glyph;
    engine::Color4B colour;
    EXPECT_TRUE(vq::ShareDialog::look(3, glyph, colour));
    // The three UTF-8 bytes EF 87 A0 carry the bits 1111, 000111 and 100000, which together make
    // F1E0.
    EXPECT_EQ("\xEF\x87\xA0", glyph) << "U+F1E0";
}

class PhoneShareDialogLooks : public sharetest::PhoneShareFixture {};

TEST_F(PhoneShareDialogLooks, APhoneGetsTheMediumDialogWithAWrappedMessage) {
    vq::ShareDialog* dialog = vq::ShareDialog::create(3, nullptr, vq::Translator::Result("SHARE_CONTENT"));
    ASSERT_NE(nullptr, dialog);
    EXPECT_NE(nullptr, dynamic_cast<vq::ShareDialogMobile*>(dialog));
    auto* message = dynamic_cast<engine::Label*>(dialog->messageLabel());
    ASSERT_NE(nullptr, message);
    const engine::Size size = vq::StandardDialogMedium::dialogSize();
    // The message is centred across the dialog and sits 70 units below its top edge.
    EXPECT_FLOAT_EQ(size.width / 2, message->getPositionX());
    EXPECT_FLOAT_EQ(size.height - 70, message->getPositionY());
    ASSERT_NE(nullptr, dialog->agreeButton());
    // The dialog was created with a null callback, so reaching the end of the test without a crash
    // is the check.
    dynamic_cast<engine::MenuItem*>(dialog->agreeButton())->activate();  // no callback: nothing happens
}

// ---- the site menu ----------------------------------------------------------------------------

class ShareMenuTest : public ShareFixture {
protected:
    void SetUp() override {
        ShareFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function. Without this
        // line the code below would run on a fixture that is not ready.
        if (IsSkipped() || HasFatalFailure()) return;
        menu = vq::ShareMenu::create("text");
        ASSERT_NE(nullptr, menu);
        // The scene now holds the menu, so the tests need not release it.
        scene->addChild(menu);
    }
    // Finds an item by its tag. The tests use 1 for Facebook, 2 for Twitter and 5 for mail; a tag
    // without an item gives null.
    engine::Node* item(int tag) const { return menu->getMenu()->getChildByTag(tag); }
    vq::ShareMenu* menu = nullptr;
};

TEST_F(ShareMenuTest, ThreeItemsInARowAtTheNodesOrigin) {
    EXPECT_EQ(engine::Vec2(0, 0), menu->getMenu()->getPosition());
    ASSERT_NE(nullptr, item(1));
    ASSERT_NE(nullptr, item(2));
    ASSERT_NE(nullptr, item(5));
    EXPECT_EQ(engine::Vec2(0, 0), item(1)->getPosition());
    EXPECT_EQ(engine::Vec2(54, 0), item(2)->getPosition());
    // The items are laid end to end: the second starts at 54, and the third at 54 + 61 = 115.
    EXPECT_EQ(engine::Vec2(54 + 61, 0), item(5)->getPosition()) << "after the Twitter item's width";
    // The static_cast is not checked at run time; it relies on tag 1 belonging to the Facebook
    // site.
    EXPECT_EQ("fb-id", static_cast<TovoSocial::Facebook*>(menu->siteForTag(1))->getAppId());
    EXPECT_EQ(TovoSocial::kTwitter, menu->siteForTag(2)->getSiteType());
    EXPECT_EQ(TovoSocial::kMail, menu->siteForTag(5)->getSiteType());
    EXPECT_EQ(nullptr, menu->siteForTag(3));
    EXPECT_EQ(engine::Vec2(3, 4), menu->scaled(engine::Vec2(3, 4)));
    // The menu keeps its content in its post: each setter is checked through getShare().
    menu->setImagePath("p.png", true);
    menu->setTitle("T");
    menu->setText("X");
    EXPECT_EQ("p.png", menu->getShare()->getImagePath());
    EXPECT_TRUE(menu->getShare()->getImageFlag());
    EXPECT_EQ("T", menu->getShare()->getTitle());
    EXPECT_EQ("X", menu->getShare()->getText());
    menu->setMenuEnabled(false);
    EXPECT_FALSE(menu->getMenu()->isEnabled());
}

TEST_F(ShareMenuTest, AnItemClicksAndOpensTheGateForItsSite) {
    const struct {
        int tag;
        int type;
    } cases[] = {{1, TovoSocial::kFacebook}, {2, TovoSocial::kTwitter}, {5, TovoSocial::kMail}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Emptied for each item because the comparison below is with the whole list, which must
        // hold exactly one click.
        sounds.calls.clear();
        menu->shareContent(item(c.tag));
        EXPECT_EQ(std::vector<std::string>{"vqsounds/click.mp3|none|128|once"}, sounds.calls);
        ASSERT_NE(nullptr, gate());
        EXPECT_EQ(vq::ParentalLock::SectionShare, gate()->getSection());
        // The site is already set while the gate is open, so it can be checked without passing the
        // gate.
        ASSERT_NE(nullptr, menu->getShare()->getSite());
        EXPECT_EQ(c.type, menu->getShare()->getSite()->getSiteType());
        // Closing the gate ends the flow, so the next item starts with an empty dialog stack.
        gate()->onCloseButton();
        driver->step();
        EXPECT_TRUE(dialogs().empty());
    }
}

TEST_F(ShareMenuTest, AnUnknownTagStartsNothing) {
    // A node outside the menu with a tag that no site has, so the lookup of the site gives null.
    engine::Node* stray = engine::Node::create();
    stray->setTag(3);
    menu->shareContent(stray);
    EXPECT_EQ(1u, sounds.calls.size()) << "the click still plays";
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(nullptr, menu->getShare()->getSite());
}

TEST_F(ShareMenuTest, ShareClickedPassesAGateBeforeTheShareOpensItsOwn) {
    // This way in has two gates: the first guards the click itself, and only when it is passed
    // does the share start, play the click and open a second gate of its own.
    menu->shareClicked(item(2));
    ASSERT_NE(nullptr, gate());
    EXPECT_TRUE(sounds.calls.empty()) << "no click before the gate is passed";
    gate()->timerFinished(2);
    driver->step();
    EXPECT_TRUE(dialogs().empty()) << "a failed gate runs nothing";
    EXPECT_TRUE(sounds.calls.empty());

    menu->shareClicked(item(2));
    ASSERT_NE(nullptr, gate());
    gate()->timerFinished(1);
    driver->step();
    // The first gate is answered, so the click has now played once. The gate found below is
    // therefore the second one.
    EXPECT_EQ(1u, sounds.calls.size());
    ASSERT_NE(nullptr, gate()) << "the share itself opens its own gate";
    EXPECT_EQ(TovoSocial::kTwitter, menu->getShare()->getSite()->getSiteType());
}

TEST_F(ShareMenuTest, TheMenuMayGoWhileItsGateIsOpen) {
    menu->shareClicked(item(1));
    ASSERT_NE(nullptr, gate());
    menu->removeFromParent();  // the gate keeps the menu alive until it answers
    engine::AutoreleasePool::framePool()->drain();
    gate()->timerFinished(1);
    driver->step();
    // This is the share's own gate. It could only open because the menu was still alive to handle
    // the first answer.
    ASSERT_NE(nullptr, gate());
    gate()->onCloseButton();
    driver->step();
    EXPECT_TRUE(dialogs().empty());
}

}  // namespace
