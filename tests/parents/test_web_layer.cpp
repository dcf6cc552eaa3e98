// The in-app web layer and its page bridge, the page helpers, the for-parents and more-games
// entries and the button bar's services that open them.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BackKeyController.h"
#include "VisibleRect.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/SceneRunner.h"
#include "ParentAreaServices.h"
#include "engine/Layer.h"
#include "parents/ForParents.h"
#include "parents/WebViewReact.h"
#include "parents/WebViewUtils.h"
#include "webview/WebView.h"
#if defined(VQ_PARENTS_TEST_JVM)
#include "support_jvm.h"
#endif

#include "test_settings_fixture.h"

namespace {

namespace wt = webview::testing;
using vq::WebViewUtils;
using Params = std::map<std::string, std::string>;

// ---- helpers without a scene ------------------------------------------------------------------

TEST(WebViewUtilsSplit, PageCallsSplitIntoBaseAndDecodedParameters) {
    // The base ends at the first "?", so a later one stays in the value. A parameter splits at its
    // first "=", one without "=" becomes its own value, and when a name is repeated the first
    // value is kept. A lone "?" gives one empty parameter.
    const struct {
        const char* url;
        const char* base;
        Params params;
    } cases[] = {
        {"tovo://isReady", "tovo://isReady", {}},
        {"tovo://isReady?", "tovo://isReady", {{"", ""}}},
        {"tovo://openUrl?url=http://a/b?c&type=store", "tovo://openUrl", {{"url", "http://a/b?c"}, {"type", "store"}}},
        {"tovo://x?a=b=c", "tovo://x", {{"a", "b=c"}}},
        {"tovo://x?flag", "tovo://x", {{"flag", "flag"}}},
        {"tovo://x?k=1&k=2", "tovo://x", {{"k", "1"}}},
        {"tovo://x?my%20key=a%20b%26c%3Fd", "tovo://x", {{"my key", "a b&c?d"}}},
        // Whole-text passes in order: "%25" then "3F" in a value becomes "?"; in a key "%2520"
        // stays "%20" because the "%20" pass ran first.
        {"tovo://x?v=%253F", "tovo://x", {{"v", "?"}}},
        {"tovo://x?%2520=1", "tovo://x", {{"%20", "1"}}},
        {"tovo://x?v=%2526", "tovo://x", {{"v", "&"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Both outputs start with old content to show that a call replaces it, even when the
        // address has no parameters.
        std::string base = "stale";
        Params params{{"stale", "1"}};
        // For "%2526" the "%25" pass first leaves "%26", which the later pass turns into "&".
        // Decoding in one pass would give "%26" instead, so the order of the passes is part of the
        // result.
        WebViewUtils::getUrlAndParams(c.url, base, params);
        EXPECT_EQ(c.base, base);
        EXPECT_EQ(c.params, params);
    }
}

TEST(WebViewUtilsJson, AnswersAreNestedObjectsWithoutEscaping) {
    // Each dot in the path opens one more nested object. The last argument tells whether the value
    // is put in quotes; it is false for a bare true.
    EXPECT_EQ("{ \"app\" : { \"currentView\" : \"for-parents\" } }",
              WebViewUtils::createJSON("app.currentView", "for-parents", true));
    EXPECT_EQ("{ \"debug\" : { \"enabled\" : true } }", WebViewUtils::createJSON("debug.enabled", "true", false));
    EXPECT_EQ("{ \"a\" : { \"b\" : { \"c\" : \"x\" } } }", WebViewUtils::createJSON("a.b.c", "x", true));
    EXPECT_EQ("{ \"k\" : [ \"a\", \"b\" ] }", WebViewUtils::createJSON("k", std::vector<std::string>{"a", "b"}));
    // An empty list still gets the padding of both brackets, so two spaces remain. The answers are
    // compared as text, so spacing matters.
    EXPECT_EQ("{ \"k\" : [  ] }", WebViewUtils::createJSON("k", std::vector<std::string>{}));
    // The entries come out in the map's key order, not in the order they were written here.
    EXPECT_EQ("{ \"k\" : { \"a\" : \"1\", \"b\" : \"2\" } }",
              WebViewUtils::createJSON("k", std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}}));
    EXPECT_EQ("{ \"k\" : {  } }", WebViewUtils::createJSON("k", std::map<std::string, std::string>{}));
}

TEST(WebViewUtilsNames, SectionsHaveAnalyticsNames) {
    // The last two rows have no name of their own and come back unchanged.
    const std::pair<const char*, const char*> cases[] = {{"more-games", "More Games"},
                                                         {"for-parents", "About Game"},
                                                         {"contact", "Contact"},
                                                         {"selected-game", "More Games - Selected Game"},
                                                         {"faq", "faq"},
                                                         {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(c.second, WebViewUtils::getPrettySectionName(c.first)) << c.first;
}

TEST(WebViewUtilsAllowList, OnlyFilesTheVideoEmbedsBlankAndMailLoad) {
    // The host is asked for rather than written out, so the rows follow whatever host is set at
    // this point.
    const std::string host = WebViewUtils::getVideoServiceHost();
    // Schemes are compared with their case, so "FILE:" is refused where "file:" passes. A longer
    // host that merely begins with the right one is refused too, and so is an empty address.
    const std::pair<std::string, bool> cases[] = {
        {"file:///android_asset/vqHTML/react/index.html", true},
        {"https://" + host + "/embed/abc", true},
        {"http://" + host + "/embed/abc", true},
        {"about:blank", true},
        {"mailto:parents@example.com", true},
        {"https://" + host + "/watch?v=1", false},
        {"https://" + host + ".evil.example/embed", false},
        {"https://example.com/", false},
        {"javascript:alert(1)", false},
        {"FILE:///etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, WebViewUtils::webviewWhiteList(nullptr, c.first)) << c.first;
    // An empty host would leave nothing to compare embed addresses with, so the call keeps the
    // former one.
    WebViewUtils::setVideoServiceHost("");
    EXPECT_EQ(host, WebViewUtils::getVideoServiceHost()) << "an empty host is refused";
}

// ---- the layer in a running scene ---------------------------------------------------------------

constexpr const char* kPage = "file:///android_asset/vqHTML/react/index.html";

// On the web view's placeholder: the page's part is played through `webview::testing` (the pages
// on the browser engine: test_web_pages.cpp).
class WebLayer : public SettingsTestBase {
  protected:
    // The engine goes off before the base set-up, so the layer's web view is made on the
    // placeholder. Every step that may skip is followed by a check, because a skip returns only
    // from the function it happens in.
    void SetUp() override {
        wt::setEngineEnabled(false);
        SettingsTestBase::SetUp();
        if (IsSkipped()) return;
        if (!std::filesystem::exists(assets + "/vqHTML/react/index.html"))
            GTEST_SKIP() << "no in-app page in the demo content";
        // The lists are written before start(), so they are in place when the demo content comes
        // up.
        writeGames();
        start();
        if (IsSkipped()) return;
        // The game id selects which block of replacement links applies; writeGames files this
        // game's block under the same id.
        vq::Shared::setGameId("bugband");
        vq::Debugger::flag6 = false;
        vq::ParentAreaServices::set(nullptr);
#if defined(VQ_PARENTS_TEST_JVM)
        // Calls to the host can be seen only with the test VM. Without it the tests still check
        // the layer itself and leave out the checks on sent events and opened links.
        vm = vqtest::jvm() != nullptr;
        if (vm) {
            // The list stands for what the device can open. The calls recorded so far are then
            // taken, so a test does not see those of the start-up.
            vqtest::hostSet("installedSchemes", "http://,https://,mailto:,bugpaint://,vodaduzodiza://");
            vqtest::takeCalls();
        }
#endif
    }
    void TearDown() override {
        // The layer is a singleton that would carry over into the next test, so it is removed
        // while its scene still exists.
        if (vq::WebViewReact::isInitiated()) vq::WebViewReact::removeWebView();
#if defined(VQ_PARENTS_TEST_JVM)
        if (vm) vqtest::hostUnset("installedSchemes");
#endif
        vq::Debugger::flag6 = false;
        SettingsTestBase::TearDown();
        wt::setEngineEnabled(true);
    }

    // Games: "bugpaint" installed and released with a replacement link, "bugstory" released,
    // "bugmath" not released; this game's replacement links.
    void writeGames() {
        // Release state and store link are maps by platform; only "android" is filled in, the
        // platform the layer reports.
        auto game = [](const std::string& scheme, bool released, const std::string& link) {
            engine::ValueMap release, store, entry;
            release["android"] = released;
            store["android"] = link;
            entry["urlscheme"] = scheme;
            entry["release_state"] = engine::Value(release);
            entry["store_link"] = engine::Value(store);
            return engine::Value(entry);
        };
        engine::ValueMap games;
        games["bugstory"] = game("bugstory://", true, "https://store.example.com/bugstory");
        games["bugpaint"] = game("bugpaint://", true, "https://store.example.com/bugpaint");
        games["bugmath"] = game("bugmath://", false, "https://store.example.com/bugmath");
        writeOverlayPlist("vqlists/Games.plist", engine::Value(games));
        engine::ValueMap link, own, links;
        // A replacement link is found by the running game first and the linked game second. The
        // entry under "someothergame" is a decoy: it must not affect the link to bugstory.
        link["android"] = "https://store.example.com/bugpaint?from=bugband";
        own["bugpaint"] = engine::Value(link);
        links["bugband"] = engine::Value(own);
        engine::ValueMap other;
        other["bugstory"] = engine::Value(link);
        links["someothergame"] = engine::Value(other);
        writeOverlayPlist("vqlists/StoreLinks.plist", engine::Value(links));
    }

    // The layer attached to the running scene, its page loaded.
    vq::WebViewReact* openLayer() {
        // getInstance() makes the layer if there is none, and attaching it in the same frame keeps
        // it alive. The three frames let the page finish loading, so that later calls find it
        // ready.
        vq::WebViewReact* layer = vq::WebViewReact::getInstance();
        layer->setParent(scene);
        driver->step(3);
        return layer;
    }
    // The page navigates to `url`; the scripts the game ran in answer.
    std::vector<std::string> pageCall(vq::WebViewReact* layer, const std::string& url) {
        webview::WebView* view = layer->getWebView();
        // The history is never cleared, so its length before the call marks where the answers
        // begin. They are returned in the order they ran.
        const size_t before = wt::scripts(view).size();
        wt::injectNavigation(view, url);
        driver->step();
        std::vector<std::string> out;
        for (size_t i = before; i < wt::scripts(view).size(); ++i) out.push_back(wt::scripts(view)[i].text);
        return out;
    }
    // This wraps an answer just as the page receives it, so tests compare whole scripts, spacing
    // included.
    static std::string answer(const std::string& json) { return "window.device.sendData(" + json + ")"; }
    // Taking the calls also empties the record, which is why tests call this once and drop the
    // result before the step they watch. Without the VM it is an empty string.
    std::string calls() {
#if defined(VQ_PARENTS_TEST_JVM)
        if (vm) return vqtest::takeCalls();
#endif
        return std::string();
    }

    bool vm = false;
};

TEST_F(WebLayer, EnteringBuildsTheHiddenLayerAndLoadsThePage) {
    vq::WebViewReact* layer = openLayer();
    ASSERT_TRUE(vq::WebViewReact::isInitiated());
    EXPECT_EQ(scene, layer->getParent());
    engine::LayerColor* background = layer->getBackgroundLayer();
    webview::WebView* view = layer->getWebView();
    ASSERT_NE(nullptr, background);
    ASSERT_NE(nullptr, view);
    const engine::Size visible = VisibleRect::getVisibleRect().size;
    // Hidden means both one visible height below the screen and not visible; the two are undone
    // separately when the layer is shown.
    EXPECT_EQ(engine::Vec2(0, -visible.height), background->getPosition());
    EXPECT_EQ(visible, background->getContentSize());
    EXPECT_EQ(engine::Color4B(255, 255, 255, 255), engine::Color4B(background->getColor(), background->getOpacity()));
    EXPECT_FALSE(background->isVisible());
    EXPECT_FALSE(wt::isShown(view));
    EXPECT_EQ(background, view->getParent());
    EXPECT_EQ(visible, view->getContentSize());
    EXPECT_EQ("tovo", wt::scheme(view));
    EXPECT_EQ(kPage, wt::page(view));
    EXPECT_TRUE(view->isLoaded());
    EXPECT_FALSE(layer->isTouchListenerEnabled());
    EXPECT_EQ("android", layer->getPlatform());
    // Links and badges start out disabled, so tests that open links have to enable them first.
    EXPECT_TRUE(layer->areLinksDisabled());
    EXPECT_TRUE(layer->areBadgesDisabled());
    // Navigations away from the packaged page go through the allow-list.
    wt::injectNavigation(view, "https://example.com/");
    driver->step();
    // The navigation is recorded with its outcome, and the packaged page stays in place after the
    // refusal.
    EXPECT_EQ(webview::WebView::Outcome::Blocked, wt::navigations(view).back().outcome);
    EXPECT_EQ(kPage, wt::page(view));
}

TEST_F(WebLayer, ShowAndHideSlideAndRunTheCallbackOnce) {
    vq::WebViewReact* layer = openLayer();
    int hidden = 0;
    layer->setOnHideCallback([&] { ++hidden; });
    layer->show();
    EXPECT_TRUE(wt::isShown(layer->getWebView()));
    EXPECT_TRUE(layer->isTouchListenerEnabled());
    run(0.9f);
    EXPECT_EQ(engine::Vec2(0, 0), layer->getBackgroundLayer()->getPosition());
    // This stays bound to the controller's live list, so the check after hiding sees the layer
    // gone from it.
    const auto& delegates = vq::BackKeyController::shared()->getDelegates();
    EXPECT_NE(delegates.end(), std::find(delegates.begin(), delegates.end(), static_cast<vq::BackKeyDelegate*>(layer)));

    // Touches go to the layer, not to what lies under it.
    int below = 0;
    auto* under = engine::EventListenerTouchOneByOne::create();
    // The listener claims each touch it gets and counts it, so it shows whether the layer let a
    // touch through.
    under->onTouchBegan = [&](engine::Touch*, engine::Event*) { return ++below > 0; };
    driver->runner()->getEventDispatcher()->addEventListenerWithFixedPriority(under, 10);
    tapAt(engine::Vec2(20, 20));
    EXPECT_EQ(0, below);

    calls();
    // The back key hides the layer and reports the press as handled.
    EXPECT_TRUE(layer->backPressed());
    run(0.6f);
    EXPECT_EQ(1, hidden);
    EXPECT_EQ(engine::Vec2(0, -VisibleRect::getVisibleRect().size.height), layer->getBackgroundLayer()->getPosition());
    EXPECT_FALSE(layer->getBackgroundLayer()->isVisible());
    EXPECT_FALSE(wt::isShown(layer->getWebView()));
    EXPECT_FALSE(layer->isTouchListenerEnabled());
    EXPECT_EQ(delegates.end(), std::find(delegates.begin(), delegates.end(), static_cast<vq::BackKeyDelegate*>(layer)));
    // Hiding also stops the page's loading, exactly once.
    EXPECT_EQ(1, wt::stopLoadingCount(layer->getWebView()));
    tapAt(engine::Vec2(20, 20));
    // The same tap that was held back before now gets through, so the count goes from 0 to 1.
    EXPECT_EQ(1, below);
    // The listener refers to a local counter, so it must be gone before the test returns.
    driver->runner()->getEventDispatcher()->removeEventListener(under);
    const std::string sent = calls();
    if (vm) {
        // The duration is whole wall-clock seconds: 0, or 1 when a second boundary fell inside.
        const bool zero = sent.find("tagEvent(Web Component, {Duration=0, How=For Parents, Open=For Parents})") != std::string::npos;
        const bool one = sent.find("tagEvent(Web Component, {Duration=1, How=For Parents, Open=For Parents})") != std::string::npos;
        EXPECT_TRUE(zero || one) << sent;
    }
}

TEST_F(WebLayer, ShowDuringTheHideSlideEndsShown) {
    vq::WebViewReact* layer = openLayer();
    int hidden = 0;
    layer->setOnHideCallback([&] { ++hidden; });
    layer->show();
    run(1);
    layer->hide();
    // The slide-out takes longer than 0.2 s, so show() comes in the middle of it. It must also
    // call off the end of the hide, or the layer would vanish and the callback would run.
    run(0.2f);
    layer->show();
    run(1);
    EXPECT_EQ(0, hidden);
    EXPECT_EQ(engine::Vec2(0, 0), layer->getBackgroundLayer()->getPosition());
    EXPECT_TRUE(layer->getBackgroundLayer()->isVisible());
    EXPECT_TRUE(layer->isTouchListenerEnabled());
}

TEST_F(WebLayer, StartupAnswersInOrder) {
    vq::WebViewReact* layer = openLayer();
    // With this flag on there are ten answers; NoGamesGiveEmptyLists leaves it off and gets nine.
    vq::Debugger::flag6 = true;
    // The query after the command is cut off before matching, so "isReady?from=page" is still
    // isReady.
    const auto sent = pageCall(layer, "tovo://isReady?from=page");
    // The vectors are compared whole, so order and count are part of the contract. bugmath is left
    // out as not released, bugpaint has this game's replacement link, and bugstory keeps its own.
    // An installed scheme with a known game is sent as the game's name, an unknown one as it is,
    // and the web and mail schemes are dropped.
    std::vector<std::string> expected = {
        answer("{ \"app\" : { \"currentGame\" : \"bugband\" } }"),
        answer("{ \"app\" : { \"texts\" : " + vq::tr.getAsJson() + " } }"),
        answer("{ \"app\" : { \"platform\" : \"android\" } }"),
        answer("{ \"app\" : { \"language\" : \"en\" } }"),
        answer("{ \"app\" : { \"disableLinks\" : \"true\" } }"),
        answer("{ \"app\" : { \"disableBadges\" : \"true\" } }"),
        answer("{ \"app\" : { \"buildfor\" : \"china\" } }"),
        answer("{ \"debug\" : { \"enabled\" : true } }"),
        answer("{ \"app\" : { \"storeLinks\" : { \"bugpaint\" : \"https://store.example.com/bugpaint?from=bugband\", "
               "\"bugstory\" : \"https://store.example.com/bugstory\" } } }"),
        vm ? answer("{ \"app\" : { \"installedGames\" : [ \"bugpaint\", \"vodaduzodiza://\" ] } }")
           : answer("{ \"app\" : { \"installedGames\" : [  ] } }"),
    };
    EXPECT_EQ(expected, sent);
    EXPECT_EQ("https://store.example.com/bugstory", layer->getStoreLink("bugstory"));
    // An unknown game gives an empty string, not an error.
    EXPECT_EQ("", layer->getStoreLink("unknown"));
}

TEST_F(WebLayer, NoGamesGiveEmptyLists) {
    // Written after the content has started but before the layer opens, which is early enough for
    // the answers below.
    writeOverlayPlist("vqlists/Games.plist", engine::Value(engine::ValueMap()));
#if defined(VQ_PARENTS_TEST_JVM)
    if (vm) vqtest::hostSet("installedSchemes", "http://,https://,mailto:");
#endif
    vq::WebViewReact* layer = openLayer();
    const auto sent = pageCall(layer, "tovo://isReady");
    // The count is asserted first because the two answers of interest are picked by position.
    // Empty lists are still sent rather than left out.
    ASSERT_EQ(9u, sent.size());
    EXPECT_EQ(answer("{ \"app\" : { \"storeLinks\" : {  } } }"), sent[7]);
    EXPECT_EQ(answer("{ \"app\" : { \"installedGames\" : [  ] } }"), sent[8]);
}

TEST_F(WebLayer, ViewAnswersCarryTheSelectedGame) {
    vq::WebViewReact* layer = openLayer();
    webview::WebView* view = layer->getWebView();
    size_t n = wt::scripts(view).size();
    // On a loaded page the view goes out at once, without a frame, which is why the count is
    // compared right after the call.
    layer->setView("for-parents");
    ASSERT_EQ(n + 1, wt::scripts(view).size());
    EXPECT_EQ(answer("{ \"app\" : { \"currentView\" : \"for-parents\" } }"), wt::scripts(view).back().text);
    layer->setSelectedGame("bugpaint");
    EXPECT_EQ(n + 1, wt::scripts(view).size()) << "sent with the next view answers";
    // The page can ask again at any time. The view is sent first and the selected game after it.
    const auto sent = pageCall(layer, "tovo://getViewId");
    EXPECT_EQ((std::vector<std::string>{answer("{ \"app\" : { \"currentView\" : \"for-parents\" } }"),
                                        answer("{ \"app\" : { \"moreGames\" : { \"selectedGame\" : \"bugpaint\" } } }")}),
              sent);
}

TEST_F(WebLayer, ThePageIsAnsweredWhileItIsStillLoading) {
    // A page calls the game from its load handler, before its "did finish".
    vq::WebViewReact* layer = vq::WebViewReact::getInstance();
    // No frame runs between attaching the layer and the call from the page, so the page has not
    // finished loading when the call arrives.
    layer->setParent(scene);
    webview::WebView* view = layer->getWebView();
    wt::injectNavigation(view, "tovo://isReady");
    driver->step();
    ASSERT_EQ(kPage, wt::page(view));
    EXPECT_FALSE(view->isLoaded());
    ASSERT_FALSE(wt::scripts(view).empty());
    EXPECT_EQ(answer("{ \"app\" : { \"currentGame\" : \"bugband\" } }"), wt::scripts(view)[0].text);
    // The script was run before the page had finished. Holding answers back until then would leave
    // the page's load handler waiting.
    EXPECT_FALSE(wt::scripts(view)[0].pageLoaded);
}

TEST_F(WebLayer, PageCallsFromOtherPagesAndUnknownCommandsDoNothing) {
    vq::WebViewReact* layer = openLayer();
    EXPECT_TRUE(pageCall(layer, "tovo://nothing?x=1").empty());
    // Commands are matched in full, so one that merely begins with "isReady" is unknown.
    EXPECT_TRUE(pageCall(layer, "tovo://isReadyNow").empty());
    // The page navigated away (an allowed blank page): its calls are refused.
    webview::WebView* view = layer->getWebView();
    // The allow-list accepts the blank page, so it really loads. The bridge has its own check on
    // which page is calling, and that is what refuses the next call.
    wt::injectNavigation(view, "about:blank");
    driver->step(2);
    EXPECT_TRUE(pageCall(layer, "tovo://isReady").empty());
}

TEST_F(WebLayer, CloseHidesTheLayer) {
    vq::WebViewReact* layer = openLayer();
    int hidden = 0;
    layer->setOnHideCallback([&] { ++hidden; });
    layer->show();
    run(1);
    // The page's close takes the same way out as hide(), including the callback.
    pageCall(layer, "tovo://close");
    run(0.6f);
    EXPECT_EQ(1, hidden);
}

TEST_F(WebLayer, MusicCommandsPauseAndRestoreTheSound) {
    engine::Settings::getInstance()->setFloatForKey("EffectsVolume", 0.6f);
    vq::WebViewReact* layer = openLayer();
    pageCall(layer, "tovo://pauseMusic");
    // The effects are silenced in the mixer alone. The setting keeps 0.6, and that is where
    // resumeMusic finds the level to return to.
    EXPECT_FLOAT_EQ(0.0f, mixer.effectsLevel);
    EXPECT_FLOAT_EQ(0.6f, engine::Settings::getInstance()->getFloatForKey("EffectsVolume", 1)) << "not stored";
    // Starting the scene may already have resumed music, so the test compares the change rather
    // than a fixed count.
    const int resumed = mixer.musicResumed;
    pageCall(layer, "tovo://resumeMusic");
    EXPECT_EQ(resumed + 1, mixer.musicResumed);
    EXPECT_FLOAT_EQ(0.6f, mixer.effectsLevel);
}

TEST_F(WebLayer, AnalyticsNeedASectionAndDropIt) {
    vq::WebViewReact* layer = openLayer();
    calls();
    // The section turns into the event's name, here "About Game", and is taken out of the
    // parameters. Without a section there is no name, so the second call sends nothing.
    pageCall(layer, "tovo://sendAnalytics?section=for-parents&item=faq%20page");
    pageCall(layer, "tovo://sendAnalytics?item=none");
    const std::string sent = calls();
    if (!vm) GTEST_SKIP() << "no test VM: the sent events are not seen";
    EXPECT_NE(std::string::npos, sent.find("tagEvent(About Game, {item=faq page})")) << sent;
    EXPECT_EQ(std::string::npos, sent.find("item=none")) << sent;
}

TEST_F(WebLayer, LinksAreOffAndABusyBridgeIgnoresRequests) {
    vq::WebViewReact* layer = openLayer();
    // In this view links open without the parental gate, so the request itself is tested.
    layer->setView("for-parents");
    calls();
    pageCall(layer, "tovo://openUrl?url=https://example.com/a");
    // The refused request makes the bridge busy as well, although nothing was opened.
    EXPECT_TRUE(layer->isLinkBusy());
    // Links are off in this game: nothing opens, and the page was told so.
    layer->setLinksDisabled(false);
    // Links are now on, but this request falls into the busy time and is dropped, not queued. It
    // never opens, even later.
    pageCall(layer, "tovo://openUrl?url=https://example.com/b");
    // The busy time is over within 1.1 s, so the third request is the first that can open.
    run(1.1f);
    EXPECT_FALSE(layer->isLinkBusy());
    pageCall(layer, "tovo://openUrl?url=https://example.com/c");
    const std::string sent = calls();
    if (!vm) return;
    EXPECT_EQ(std::string::npos, sent.find("openUrl(https://example.com/a)")) << sent;
    EXPECT_EQ(std::string::npos, sent.find("openUrl(https://example.com/b)")) << sent;
    EXPECT_NE(std::string::npos, sent.find("EnginekitHelperExt.openUrl(https://example.com/c)")) << sent;
}

TEST_F(WebLayer, OnlyWebMailAndAppLinksReachTheHost) {
    vq::WebViewReact* layer = openLayer();
    layer->setView("for-parents");
    layer->setLinksDisabled(false);
    // The rows are chosen by scheme. Both app links use schemes from the installed list, while
    // file, script and intent addresses never reach the host.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/x", true},     {"mailto:a@example.com", true}, {"bugpaint://open", true},
        {"vodaduzodiza://", true},           {"file:///etc/passwd", false},  {"javascript:alert(1)", false},
        {"intent://run#Intent;end", false},
    };
    for (const auto& c : cases) {
        calls();
        pageCall(layer, std::string("tovo://openUrl?url=") + c.first);
        // Without this wait the next row would meet a busy bridge and be ignored, whatever its
        // scheme.
        run(1.1f);
        const std::string sent = calls();
        if (vm) {
            EXPECT_EQ(c.second, sent.find(std::string("openUrl(") + c.first + ")") != std::string::npos) << c.first;
        }
    }
}

TEST_F(WebLayer, MoreGamesLinksWaitForTheGate) {
    vq::WebViewReact* layer = openLayer();
    // This view is what brings in the gate; the same request from for-parents would open directly.
    layer->setView("more-games");
    layer->setLinksDisabled(false);
    layer->show();
    run(1);
    pageCall(layer, "tovo://openUrl?url=https://store.example.com/bugpaint&type=game");
    // The link is held back until the gate is answered. The web view is hidden at once, while the
    // background stays until the gate is up.
    EXPECT_EQ("https://store.example.com/bugpaint", layer->getPendingLink());
    EXPECT_FALSE(wt::isShown(layer->getWebView()));
    EXPECT_TRUE(layer->getBackgroundLayer()->isVisible());
    run(0.2f);
    auto* gate = findNode<vq::ParentalLock>(driver->runningScene());
    ASSERT_NE(nullptr, gate);
    EXPECT_EQ(vq::ParentalLock::SectionGame, gate->getSection());
    EXPECT_FALSE(layer->getBackgroundLayer()->isVisible());
    calls();
    // A right answer opens the held link, clears it, and brings both the web view and the
    // background back.
    answerGate(true);
    EXPECT_EQ("", layer->getPendingLink());
    EXPECT_TRUE(wt::isShown(layer->getWebView()));
    EXPECT_TRUE(layer->getBackgroundLayer()->isVisible());
    const std::string sent = calls();
    if (vm) {
        EXPECT_NE(std::string::npos, sent.find("openUrl(https://store.example.com/bugpaint)")) << sent;
    }
}

TEST_F(WebLayer, GateSectionsByLinkType) {
    // An unknown type and no type at all both fall back to SectionNone, but the gate still
    // appears.
    const std::pair<const char*, vq::ParentalLock::Section> cases[] = {
        {"&type=store", vq::ParentalLock::SectionStore},
        {"&type=website", vq::ParentalLock::SectionWebsite},
        {"&type=other", vq::ParentalLock::SectionNone},
        {"", vq::ParentalLock::SectionNone},
    };
    vq::WebViewReact* layer = openLayer();
    layer->setView("more-games");
    layer->setLinksDisabled(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        pageCall(layer, std::string("tovo://openUrl?url=https://example.com/") + c.first);
        run(0.2f);
        auto* gate = findNode<vq::ParentalLock>(driver->runningScene());
        ASSERT_NE(nullptr, gate);
        EXPECT_EQ(c.second, gate->getSection());
        // A failed answer drops the held link, so a later pass through the gate cannot open it.
        answerGate(false);
        EXPECT_EQ("", layer->getPendingLink());
        // This gives the gate time to leave and the bridge time to become free before the next
        // row.
        run(1);
    }
}

TEST_F(WebLayer, FirstAttachmentWinsAndRemovalEndsTheSingleton) {
    vq::WebViewReact* layer = openLayer();
    auto* other = engine::Node::create();
    scene->addChild(other);
    // The layer already has a parent, so this changes nothing and does not move it.
    layer->setParent(other);
    EXPECT_EQ(scene, layer->getParent());
    EXPECT_EQ(scene, layer->getAttachNode());
    vq::WebViewReact::removeWebView();
    // The singleton is given up at once, while the node and its web view are checked after a
    // frame. A new layer can then be made from scratch.
    EXPECT_FALSE(vq::WebViewReact::isInitiated());
    driver->step();
    EXPECT_EQ(nullptr, findNode<vq::WebViewReact>(scene));
    EXPECT_TRUE(wt::all().empty());
    vq::WebViewReact* fresh = openLayer();
    EXPECT_EQ(scene, fresh->getParent());
}

TEST_F(WebLayer, AnUnattachedLayerDoesNotOutliveItsFrame) {
    ASSERT_NE(nullptr, vq::WebViewReact::getInstance());
    // Nothing holds a layer that was not attached, so it goes at the end of the frame. Code that
    // keeps the pointer over a frame without calling setParent() would use a dead object.
    driver->step();
    EXPECT_FALSE(vq::WebViewReact::isInitiated());
    EXPECT_NE(nullptr, vq::WebViewReact::getInstance());
}

// ---- entries and the button bar's services ---------------------------------------------------------

TEST_F(WebLayer, MoreGamesEntryOpensOnTheSelectedGame) {
    int hidden = 0;
    {
        // The entry goes out of scope before the delayed show has happened. The layer must
        // therefore keep what it needs, including the callback, without relying on the entry.
        auto entry = vq::MoreGames::create([&] { ++hidden; });
        entry->show("bugpaint");
    }
    ASSERT_TRUE(vq::WebViewReact::isInitiated());
    vq::WebViewReact* layer = vq::WebViewReact::getInstance();
    EXPECT_EQ(scene, layer->getParent());
    EXPECT_EQ("more-games", layer->getCurrentView());
    // The view and the game were set before the page had loaded; these frames let it load and
    // receive them.
    driver->step(3);
    const auto& scripts = wt::scripts(layer->getWebView());
    ASSERT_GE(scripts.size(), 2u);
    // The view comes first and the selected game second, the same order as in the answer to
    // getViewId.
    EXPECT_EQ(answer("{ \"app\" : { \"currentView\" : \"more-games\" } }"), scripts[0].text);
    EXPECT_EQ(answer("{ \"app\" : { \"moreGames\" : { \"selectedGame\" : \"bugpaint\" } } }"), scripts[1].text);
    EXPECT_FALSE(layer->isTouchListenerEnabled()) << "shown after 0.2 s";
    run(0.2f);
    EXPECT_TRUE(layer->isTouchListenerEnabled());
    run(1);
    layer->hide();
    run(0.6f);
    EXPECT_EQ(1, hidden);

    // The for-parents entry keeps the selected game.
    vq::ForParents::create(nullptr)->show();
    // The layer was hidden but not removed, so this entry reuses it and changes its view. A null
    // callback is accepted.
    EXPECT_EQ("for-parents", layer->getCurrentView());
    EXPECT_EQ("bugpaint", layer->getSelectedGame());
}

TEST_F(WebLayer, MoreGamesWithoutAGameSendsOnlyTheView) {
    vq::WebViewReact* layer = openLayer();
    const size_t before = wt::scripts(layer->getWebView()).size();
    // An empty game name means no selection, so one script is added instead of two.
    vq::MoreGames::create(nullptr)->show("");
    const auto& scripts = wt::scripts(layer->getWebView());
    ASSERT_EQ(before + 1, scripts.size());
    EXPECT_EQ(answer("{ \"app\" : { \"currentView\" : \"more-games\" } }"), scripts.back().text);
}

TEST_F(WebLayer, ButtonBarServicesOpenAndDropTheLayer) {
    vq::ParentAreaServices& services = vq::ParentAreaServices::get();
    // Asking whether there is a layer must not create one, which getInstance() would do.
    EXPECT_FALSE(services.isWebViewInitiated());
    calls();
    int closed = 0;
    services.showForParents([&] { ++closed; });
    ASSERT_TRUE(services.isWebViewInitiated());
    // The delay of 0.2 s and the slide both fit into this time.
    run(1.2f);
    vq::WebViewReact* layer = vq::WebViewReact::getInstance();
    EXPECT_EQ("for-parents", layer->getCurrentView());
    EXPECT_TRUE(layer->isTouchListenerEnabled());
    layer->backPressed();
    run(0.6f);
    EXPECT_EQ(1, closed);
    const std::string sent = calls();
    if (vm) {
        EXPECT_NE(std::string::npos, sent.find("tagEvent(Main Menu Click, {action=For Parents Clicked})")) << sent;
        // The duration at the start of the event depends on the clock, so only the rest is
        // matched.
        EXPECT_NE(std::string::npos, sent.find("How=For Parents, Open=For Parents})"))
            << sent;
    }
    // Hiding leaves the layer in place for the next opening; this call is what really drops it.
    services.removeWebView();
    EXPECT_FALSE(services.isWebViewInitiated());
}

}  // namespace
