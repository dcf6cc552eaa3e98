// The demo's in-app pages on the browser engine: the for-parents and more-games pages and the
// video page, rendered headless, calling the game through the page bridge from their load
// handlers and their buttons, and showing what the game sends them.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VisibleRect.h"
#include "parents/ForParents.h"
#include "parents/WebViewReact.h"
#include "parents/WebViewVideoPlayer.h"
#include "webview/WebView.h"

#include "test_settings_fixture.h"

namespace {

namespace wt = webview::testing;

class WebPages : public SettingsTestBase {
  protected:
    void SetUp() override {
        SettingsTestBase::SetUp();
        if (IsSkipped()) return;
        if (!std::filesystem::exists(assets + "/vqHTML/react/index.html"))
            GTEST_SKIP() << "no in-app page in the demo content";
        start();
        if (IsSkipped()) return;
        ASSERT_TRUE(webview::WebView::hasBrowserEngine()) << "the browser engine did not start";
        vq::Shared::setGameId("bugband");
        vq::Debugger::flag6 = false;
    }
    void TearDown() override {
        if (vq::WebViewReact::isInitiated()) vq::WebViewReact::removeWebView();
        SettingsTestBase::TearDown();
    }

    // Steps frames until `done` holds or 20 s of real time passed, leaving the engine's processes
    // time between frames.
    bool stepUntil(const std::function<bool()>& done, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            driver->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    static bool called(webview::WebView* view, const std::string& url) {
        for (const auto& n : wt::navigations(view))
            if (n.outcome == webview::WebView::Outcome::PageCall && n.url == url) return true;
        return false;
    }
    static bool sent(webview::WebView* view, const std::string& needle) {
        for (const auto& s : wt::scripts(view))
            if (s.text.find(needle) != std::string::npos) return true;
        return false;
    }

    engine::Color4B pixel(float x, float y) {
        engine::Image* image = driver->view()->readPixels(engine::Rect(x, y, 1, 1));
        if (!image) return engine::Color4B(0, 0, 0, 0);
        const unsigned char* d = image->getData();
        const engine::Color4B c(d[0], d[1], d[2], 255);
        image->release();
        return c;
    }
    static bool near(const engine::Color4B& a, const engine::Color4B& b) {
        auto close = [](int x, int y) { return std::abs(x - y) <= 8; };
        return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
    }
    bool waitForPixel(float x, float y, const engine::Color4B& colour) {
        return stepUntil([&] { return near(pixel(x, y), colour); });
    }
    // A page point (CSS pixels from the top left of the full-screen page) as a design point.
    static engine::Vec2 pagePoint(float x, float y) {
        const engine::Rect visible = VisibleRect::getVisibleRect();
        return engine::Vec2(visible.getMinX() + x, visible.getMaxY() - y);
    }
    engine::Color4B pagePixel(float x, float y) {
        const engine::Vec2 p = pagePoint(x, y);
        return pixel(p.x, p.y);
    }

    // The layer opened on `view` by its entry and slid in, its page drawn.
    vq::WebViewReact* open(const std::function<void()>& entry) {
        entry();
        vq::WebViewReact* layer = vq::WebViewReact::getInstance();
        run(1.2f);
        EXPECT_TRUE(stepUntil([&] { return wt::pageFrames(layer->getWebView()) > 0; }));
        return layer;
    }
};

// Page colours of the demo's pages.
const engine::Color4B kHeader(0, 167, 181, 255);
const engine::Color4B kParentsBackground(255, 247, 230, 255);
const engine::Color4B kGamesBackground(230, 242, 255, 255);
const engine::Color4B kSelected(240, 120, 40, 255);
const engine::Color4B kTile(255, 255, 255, 255);

TEST_F(WebPages, ForParentsPageIsAnsweredFromItsLoadHandlerAndShowsTheViewItIsSent) {
    auto entry = vq::ForParents::create([] {});
    vq::WebViewReact* layer = open([&] { entry->show(); });
    webview::WebView* view = layer->getWebView();
    // The page asked from its load handler and got the start-up and view answers.
    ASSERT_TRUE(stepUntil([&] { return sent(view, "\"currentView\" : \"for-parents\"") && view->isLoaded(); }));
    EXPECT_TRUE(called(view, "tovo://isReady"));
    EXPECT_TRUE(called(view, "tovo://getViewId"));
    EXPECT_TRUE(sent(view, "{ \"app\" : { \"texts\" : {"));
    // Its header bar over its own background, where the layer stands.
    EXPECT_TRUE(waitForPixel(pagePoint(20, 20).x, pagePoint(20, 20).y, kHeader));
    EXPECT_TRUE(near(pagePixel(20, 600), kParentsBackground));
    // The game sends another view: the page shows it.
    layer->setView("more-games");
    EXPECT_TRUE(waitForPixel(pagePoint(20, 600).x, pagePoint(20, 600).y, kGamesBackground));
}

TEST_F(WebPages, ThePagesButtonsCallTheGame) {
    int hidden = 0;
    auto entry = vq::ForParents::create([&] { ++hidden; });
    vq::WebViewReact* layer = open([&] { entry->show(); });
    webview::WebView* view = layer->getWebView();
    ASSERT_TRUE(waitForPixel(pagePoint(20, 600).x, pagePoint(20, 600).y, kParentsBackground));
    const struct {
        float x, y;
        const char* call;
    } buttons[] = {
        {130, 415, "tovo://pauseMusic"},
        {130, 415, "tovo://resumeMusic"},
        {325, 415, "tovo://openUrl?url=mailto:parents@bugband.example&type=website"},
        {1308, 48, "tovo://close"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.call);
        driver->tap(0, pagePoint(b.x, b.y));
        EXPECT_TRUE(stepUntil([&] { return called(view, b.call); }));
    }
    EXPECT_TRUE(called(view, "tovo://sendAnalytics?section=contact"));
    EXPECT_EQ(1, mixer.musicResumed);
    EXPECT_TRUE(layer->isLinkBusy()) << "the link request was taken (links are off in this game)";
    run(0.7f);
    EXPECT_EQ(1, hidden) << "the page's close button hid the layer";
}

TEST_F(WebPages, MoreGamesPageShowsTheGamesItIsSentAndItsTilesAskForTheirLinks) {
    auto entry = vq::MoreGames::create([] {});
    vq::WebViewReact* layer = open([&] { entry->show("bugpaint"); });
    webview::WebView* view = layer->getWebView();
    ASSERT_TRUE(waitForPixel(pagePoint(20, 600).x, pagePoint(20, 600).y, kGamesBackground));
    // Two released games besides this one, the selected one framed.
    const struct {
        float x, y;
        engine::Color4B colour;
        const char* what;
    } cases[] = {
        {44, 350, kSelected, "frame of the selected first tile"},
        {60, 480, kTile, "inside the first tile"},
        {348, 480, kTile, "the second tile"},
        {340, 350, kGamesBackground, "between the tiles"},
        {660, 350, kGamesBackground, "no third tile"},
    };
    for (const auto& c : cases) EXPECT_TRUE(near(pagePixel(c.x, c.y), c.colour)) << c.what;
    // A tile asks for its store link; links are off in this game, so the bridge only takes it.
    driver->tap(0, pagePoint(178, 300));
    ASSERT_TRUE(stepUntil([&] { return layer->isLinkBusy(); }));
    EXPECT_TRUE(called(view, "tovo://openUrl?url=https://store.example.com/apps/bugpaint%3Ffrom=bugband&type=store"));
    EXPECT_TRUE(called(view, "tovo://sendAnalytics?section=selected-game&game=bugpaint"));
    EXPECT_EQ("", layer->getPendingLink());
}

TEST_F(WebPages, VideoPageGetsItsVideoAndPlaysWhenShown) {
    auto* player = vq::WebViewVideoPlayer::create("bugs-on-tour", [](bool) {});
    scene->addChild(player);
    webview::WebView* view = player->getWebView();
    ASSERT_NE(nullptr, view);
    // Loaded while hidden: the page asked for its video and to play, and was told to wait.
    ASSERT_TRUE(stepUntil([&] { return called(view, "tovo://playVideo") && sent(view, "resetVideo();"); }));
    EXPECT_TRUE(sent(view, "vq.di = { videoId: 'bugs-on-tour'};"));
    player->show();
    run(0.8f);
    // The page's red play button, centred on the view (30 below the visible centre), left of its
    // white arrow; the screen around it.
    const engine::Vec2 play = VisibleRect::center() - engine::Vec2(60, 30);
    const engine::Vec2 screen = play + engine::Vec2(-340, 180);
    ASSERT_TRUE(waitForPixel(screen.x, screen.y, engine::Color4B(30, 30, 30, 255)));
    EXPECT_TRUE(near(pixel(play.x, play.y), engine::Color4B(230, 50, 50, 255)));
    driver->tap(0, play);
    EXPECT_TRUE(stepUntil([&] { return sent(view, "playVideo();"); }));
    EXPECT_TRUE(waitForPixel(screen.x, screen.y, engine::Color4B(20, 60, 120, 255)));
}

}  // namespace
