// The video page: sliding in and out, the close paths, the page calls and the load check, on the
// packaged demo content with the recording web view.

#include <gtest/gtest.h>

#include <string>

#include "BackKeyController.h"
#include "VisibleRect.h"
#include "engine/MenuItem.h"
#include "parents/WebViewVideoPlayer.h"
#include "webview/WebView.h"

#include "test_settings_fixture.h"

namespace {

// On the web view's placeholder: the page's part is played through `webview::testing`.
class VideoPage : public SettingsTestBase {
  protected:
    // The engine is switched off before the base set-up so that no web view can be created on it.
    // TearDown undoes this in reverse, switching it on again after the scene is gone.
    void SetUp() override {
        webview::testing::setEngineEnabled(false);
        SettingsTestBase::SetUp();
    }
    void TearDown() override {
        SettingsTestBase::TearDown();
        webview::testing::setEngineEnabled(true);
    }
    // The player is handed to the scene, and its close callback appends to results: true when the
    // viewer closed the page, false when the page did. It is still hidden when this returns,
    // because show() is left to the test.
    vq::WebViewVideoPlayer* open(const std::string& id = "abc123") {
        start();
        player = vq::WebViewVideoPlayer::create(id, [this](bool viewer) { results.push_back(viewer); });
        if (!player) return nullptr;
        scene->addChild(player);
        driver->step();
        return player;
    }
    // This is the whole history since the web view was made, oldest first, and nothing clears it
    // between steps.
    std::vector<std::string> scripts() const {
        std::vector<std::string> out;
        for (const auto& s : webview::testing::scripts(player->getWebView())) out.push_back(s.text);
        return out;
    }
    // The text must match in full, so "autoplayVideo();" does not count as "playVideo();". Since
    // the history only grows, a check that a script has not run must come before the step that
    // runs it.
    bool ran(const std::string& script) const {
        for (const std::string& s : scripts())
            if (s == script) return true;
        return false;
    }
    // The flush delivers the navigation at once, so its effects can be checked without running a
    // frame.
    void pageCall(const std::string& url) {
        webview::testing::injectNavigation(player->getWebView(), url);
        webview::testing::flush(player->getWebView());
    }
    // The slide-in is over within 0.7 s; until then hide() and the back key would be ignored.
    void showFully() {
        player->show();
        run(0.7f);
    }

    // A plain pointer: the scene keeps the player alive, so it must not be used after removal
    // unless the test holds its own reference.
    vq::WebViewVideoPlayer* player = nullptr;
    std::vector<bool> results;
};

TEST_F(VideoPage, EntersHiddenWithThePageLoaded) {
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(player->getLocalZOrder(), 200000);
    const engine::Rect visible = VisibleRect::getVisibleRect();
    // The page waits one full visible height below its shown position.
    EXPECT_EQ(player->getBackground()->getPosition(), engine::Vec2(0, -visible.size.height));
    ASSERT_NE(player->getWebView(), nullptr);
    EXPECT_EQ(webview::testing::scheme(player->getWebView()), "tovo");
    EXPECT_NE(webview::testing::page(player->getWebView()).find("vqHTML/webviewvideoplayer/youtube.html"),
              std::string::npos);
    EXPECT_EQ(player->getWebView()->getContentSize(), engine::Size(1280, 720));
    EXPECT_FLOAT_EQ(player->getSpinner()->getScale(), 0);
    EXPECT_FLOAT_EQ(player->getCloseButton()->getScale(), 0);
    EXPECT_EQ(player->getCloseButton()->getTag(), 5);
    EXPECT_FALSE(player->isPageShown());
}

TEST_F(VideoPage, ShowSlidesUpAndHideSlidesDown) {
    ASSERT_NE(open(), nullptr);
    player->show();
    // isPageShown() turns true as soon as the slide starts, while isMoving() tells whether it is
    // still under way. Both are needed to know whether a hide() will be accepted.
    EXPECT_TRUE(player->isMoving());
    EXPECT_TRUE(player->isPageShown());
    EXPECT_TRUE(ran("autoplayVideo();"));
    player->hide();  // during the slide-in: nothing
    EXPECT_TRUE(player->isPageShown());
    run(0.7f);
    EXPECT_FALSE(player->isMoving());
    EXPECT_EQ(player->getBackground()->getPosition(), engine::Vec2::ZERO);
    // The spinner and the close button grow in after the slide, so they need this extra time to
    // reach full scale.
    run(1.6f);
    EXPECT_FLOAT_EQ(player->getSpinner()->getScale(), 1);
    EXPECT_FLOAT_EQ(player->getCloseButton()->getScale(), 1);

    player->hide();
    // Both drop to zero within the hide() call itself, before any frame runs.
    EXPECT_FLOAT_EQ(player->getSpinner()->getScale(), 0);
    EXPECT_FLOAT_EQ(player->getCloseButton()->getScale(), 0);
    player->show();  // during the slide-out: nothing
    run(0.6f);
    EXPECT_FALSE(player->isMoving());
    EXPECT_FALSE(player->isPageShown());
    EXPECT_TRUE(ran("resetVideo();"));
    // The slide-out ends 50 units lower than the place where the page first waited: with a visible
    // height of 720, at -770 instead of -720.
    EXPECT_EQ(player->getBackground()->getPosition(), engine::Vec2(0, -VisibleRect::getVisibleRect().size.height - 50));
    EXPECT_TRUE(results.empty()) << "show and hide report nothing";
}

TEST_F(VideoPage, BackKeyDuringASlideIsSwallowedOnly) {
    ASSERT_NE(open(), nullptr);
    player->show();
    vq::BackKeyController::shared()->gotoBack();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(player->isPageShown());
    run(0.7f);
    // The same key press now closes the page, because the slide has ended. The report comes at
    // once, ahead of the slide-out.
    vq::BackKeyController::shared()->gotoBack();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0]) << "closed by the viewer";
    run(0.6f);
    EXPECT_FALSE(player->isPageShown());
}

TEST_F(VideoPage, CloseButtonReportsTheViewer) {
    ASSERT_NE(open(), nullptr);
    showFully();
    // The callback is called directly with the button as sender, so no touch position is involved.
    player->menuCallback(player->getCloseButton());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0]);
    EXPECT_TRUE(player->isMoving());
}

TEST_F(VideoPage, PageCalls) {
    // The id holds a quote and a "<". In the script the quote becomes \' and the "<" becomes \x3C,
    // while the ">" is left alone.
    ASSERT_NE(open("it's<id>"), nullptr);
    pageCall("tovo://getData");
    EXPECT_TRUE(ran("vq.di = { videoId: 'it\\'s\\x3Cid>'};")) << "the id cannot end the script string";

    // Page loaded while hidden: the video is reset, not played.
    pageCall("tovo://playVideo");
    EXPECT_TRUE(ran("resetVideo();"));
    // This has to be checked before the page is shown, as the later call does run the script.
    EXPECT_FALSE(ran("playVideo();"));
    showFully();
    pageCall("tovo://playVideo");
    EXPECT_TRUE(ran("playVideo();"));

    pageCall("tovo://close?now=1");  // not the close call: the whole URL is compared
    EXPECT_TRUE(results.empty());
    pageCall("tovo://close");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]) << "closed by the page";
    EXPECT_TRUE(player->isMoving());
}

TEST_F(VideoPage, LoadCheck) {
    ASSERT_NE(open(), nullptr);
    // The host is read from the settings, so storing it here decides which embed addresses are
    // accepted below.
    engine::Settings::getInstance()->setStringForKey("VideoServiceHost", "videos.test");
    struct Case {
        const char* url;
        bool allowed;
    };
    // The refused rows show that the host must stand directly after the scheme and be followed by
    // /embed/. Finding it inside a query, or as the start of a longer host name, is not enough.
    const Case cases[] = {
        {"file:///android_asset/vqHTML/webviewvideoplayer/youtube.html", true},
        {"about:blank", true},
        {"https://videos.test/embed/abc123?autoplay=1", true},
        {"http://videos.test/embed/abc123", true},
        {"https://videos.test/watch?v=abc123", false},
        {"mailto:someone@example.com", false},
        {"https://evil.test/?next=https://videos.test/embed/x", false},
        {"https://evil.test/file://", false},
        {"https://videos.test.evil.test/embed/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(player->onShouldStartLoading(player->getWebView(), c.url), c.allowed) << c.url;
}

TEST_F(VideoPage, LeavingTheSceneUnregistersTheBackKey) {
    ASSERT_NE(open(), nullptr);
    showFully();
    // The scene's reference goes away with removeFromParent(); this one keeps the player valid for
    // the checks after it.
    engine::RefPtr<vq::WebViewVideoPlayer> keep(player);
    player->removeFromParent();
    driver->step();
    EXPECT_EQ(player->getWebView(), nullptr);
    // A fully shown page would answer this key with a report of true, so empty results mean the
    // player no longer listens.
    vq::BackKeyController::shared()->gotoBack();
    EXPECT_TRUE(results.empty());
}

}  // namespace
