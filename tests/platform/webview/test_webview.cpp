// The web view's contract on its placeholder (no browser engine): the navigation rule, queued
// delivery on the main thread, load events, the script log, the overlay's visibility, its touches
// and its placeholder picture. The same view on the engine: test_webview_engine.cpp.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "testing/TestDriver.h"
#include "webview/WebView.h"

namespace {

using webview::WebView;
namespace wt = webview::testing;

// Gives each test a running scene with a view covering x 100 to 500 and y 100 to 400. The view's
// three callbacks append "call", "finish" or "fail" plus the URL to one list, so tests can check
// the order of delivery as well as the content.
class WebViewTest : public ::testing::Test {
  protected:
    // The engine switch is global and must be off before start creates the view. TearDown turns it
    // on again for tests that follow in the same process.
    void SetUp() override {
        wt::setEngineEnabled(false);
        start(false);
    }
    // The driver goes first, then the pool is drained to let go of objects still waiting there,
    // and only then is the asset folder deleted. The error_code overload keeps a failed removal
    // from throwing.
    void TearDown() override {
        wt::setEngineEnabled(true);
        driver.reset();
        engine::AutoreleasePool::framePool()->drain();
        std::error_code ec;
        if (!assets.empty()) std::filesystem::remove_all(assets, ec);
    }

    // Can be called again within a test to change the GL option, as the drawing test does. The old
    // driver is reset explicitly because assigning the new one would destroy the old only after
    // the new one had been built. The asset folder is reused, while scene and view are replaced,
    // so earlier pointers to them must not be kept.
    void start(bool gl) {
        driver.reset();
        engine::testing::TestDriver::Options options;
        options.gl = gl;
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (assets.empty()) {
            // mkdtemp replaces the X characters in place, so this has to be a writable array and
            // not a pointer to a literal.
            char templ[] = "/tmp/vq-webview-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(templ));
            assets = std::string(templ) + "/";
            std::filesystem::create_directories(assets + "pages");
            std::ofstream(assets + "pages/index.html") << "<html></html>";
        }
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assets));
        engine::FileUtils::getInstance()->setSearchPaths({});
        scene = engine::Scene::create();
        driver->runScene(scene);
        driver->step();
        view = WebView::create();
        view->setContentSize(engine::Size(400, 300));
        view->setPosition(engine::Vec2(100, 100));
        view->setJavascriptInterfaceScheme("tovo");
        view->setOnJSCallback([this](WebView*, const std::string& url) { events.push_back("call " + url); });
        view->setOnDidFinishLoading([this](WebView*, const std::string& url) { events.push_back("finish " + url); });
        view->setOnDidFailLoading([this](WebView*, const std::string& url) { events.push_back("fail " + url); });
        scene->addChild(view);
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string assets;
    engine::Scene* scene = nullptr;
    // A plain pointer that does not keep the view alive. Tests that take the view out of the scene
    // and go on using it hold it with a RefPtr.
    WebView* view = nullptr;
    std::vector<std::string> events;
};

// The scheme is compared without regard to case and as a whole: TOVO matches and tovox does not. A
// page call never reaches the load check, which is why its rows expect no question even though the
// check would answer no.
TEST_F(WebViewTest, NavigationRuleByScheme) {
    struct Case {
        const char* url;
        bool checkAnswer;
        WebView::Outcome outcome;
        bool checkAsked;
    } cases[] = {
        {"tovo://isReady", false, WebView::Outcome::PageCall, false},
        {"TOVO://close?x=1", false, WebView::Outcome::PageCall, false},
        {"tovox://close", true, WebView::Outcome::Loaded, true},
        {"https://example.com/", false, WebView::Outcome::Blocked, true},
        {"about:blank", true, WebView::Outcome::Loaded, true},
        {"no-scheme-tovo", true, WebView::Outcome::Loaded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Page calls are required to produce exactly one event. Their rows stand before any page
        // that loads, because a finish event comes a frame after its load and would otherwise land
        // in the next row.
        events.clear();
        int asked = 0;
        const std::string before = wt::page(view);
        // The check refers to this pass's own counter and row, so it has to be set again on each
        // pass before anything navigates.
        view->setOnShouldStartLoading([&](WebView*, const std::string&) {
            ++asked;
            return c.checkAnswer;
        });
        const size_t n = wt::navigations(view).size();
        wt::injectNavigation(view, c.url);
        driver->step();
        ASSERT_EQ(n + 1, wt::navigations(view).size());
        EXPECT_EQ(c.url, wt::navigations(view).back().url);
        EXPECT_EQ(c.outcome, wt::navigations(view).back().outcome);
        EXPECT_EQ(c.checkAsked ? 1 : 0, asked);
        if (c.outcome == WebView::Outcome::PageCall) {
            ASSERT_EQ(1u, events.size());
            EXPECT_EQ(std::string("call ") + c.url, events[0]);
        }
        EXPECT_EQ(c.outcome == WebView::Outcome::Loaded ? std::string(c.url) : before, wt::page(view));
    }
}

TEST_F(WebViewTest, WithoutLoadCheckEveryPageLoads) {
    view->loadURL("https://example.com/x");
    driver->step();
    EXPECT_EQ("https://example.com/x", wt::page(view));
    EXPECT_EQ("https://example.com/x", view->getURL());
}

// Nothing is delivered inside the calls themselves. The first frame handles all four entries in
// order, with the load between the second and third call, and the finish event follows one frame
// later.
TEST_F(WebViewTest, DeliveryWaitsForTheNextFrameAndKeepsOrder) {
    wt::injectNavigation(view, "tovo://a");
    wt::injectNavigation(view, "tovo://b");
    view->loadURL("about:blank");
    wt::injectNavigation(view, "tovo://c");
    EXPECT_TRUE(events.empty());
    driver->step();
    EXPECT_EQ((std::vector<std::string>{"call tovo://a", "call tovo://b", "call tovo://c"}), events);
    EXPECT_FALSE(view->isLoaded());
    driver->step();
    EXPECT_EQ("finish about:blank", events.back());
    EXPECT_TRUE(view->isLoaded());
}

TEST_F(WebViewTest, LoadFileNamesPackagedAbsoluteAndMissingPages) {
    view->loadFile("pages/index.html");
    driver->step(2);
    EXPECT_EQ("file:///android_asset/pages/index.html", wt::page(view));
    EXPECT_EQ("finish file:///android_asset/pages/index.html", events.back());

    const std::string absolute = assets + "pages/index.html";
    view->loadFile(absolute);
    driver->step(2);
    EXPECT_EQ("file://" + absolute, wt::page(view));

    events.clear();
    view->loadFile("pages/none.html");
    driver->step(2);
    EXPECT_EQ((std::vector<std::string>{"fail file:///android_asset/pages/none.html"}), events);
    EXPECT_FALSE(view->isLoaded());
}

// The page exists, so only the refusal can keep it from loading. A refused load is silent: it
// produces neither a finish nor a fail event.
TEST_F(WebViewTest, FileLoadsPassTheLoadCheck) {
    std::vector<std::string> asked;
    view->setOnShouldStartLoading([&](WebView*, const std::string& url) {
        asked.push_back(url);
        return false;
    });
    view->loadFile("pages/index.html");
    driver->step(2);
    EXPECT_EQ((std::vector<std::string>{"file:///android_asset/pages/index.html"}), asked);
    EXPECT_EQ("", wt::page(view));
    EXPECT_TRUE(events.empty());
}

// After one step the page is set but its finish event is still due, and stopLoading drops it for
// good. The finishLoad and failLoad helpers then raise their events at once, without a step.
TEST_F(WebViewTest, StopLoadingCancelsThePendingFinish) {
    view->loadURL("about:blank");
    driver->step();
    view->stopLoading();
    driver->step(3);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(1, wt::stopLoadingCount(view));
    wt::finishLoad(view);
    EXPECT_EQ((std::vector<std::string>{"finish about:blank"}), events);
    wt::failLoad(view);
    EXPECT_EQ("fail about:blank", events.back());
}

// Each script is stored with the page and load state at the time of the call, so the first keeps
// an empty page even after a later load.
TEST_F(WebViewTest, ScriptsRecordPageAndLoadState) {
    view->evaluateJS("first()");
    view->loadURL("about:blank");
    driver->step(2);
    view->evaluateJS("second()");
    const auto& scripts = wt::scripts(view);
    ASSERT_EQ(2u, scripts.size());
    EXPECT_EQ("first()", scripts[0].text);
    EXPECT_EQ("", scripts[0].page);
    EXPECT_FALSE(scripts[0].pageLoaded);
    EXPECT_EQ("second()", scripts[1].text);
    EXPECT_EQ("about:blank", scripts[1].page);
    EXPECT_TRUE(scripts[1].pageLoaded);
}

// flush empties the queue as well as delivering it, so the step that follows must not bring the
// same call a second time.
TEST_F(WebViewTest, FlushDeliversNowAndTestingListsLiveViews) {
    wt::injectNavigation(view, "tovo://now");
    wt::flush(view);
    EXPECT_EQ((std::vector<std::string>{"call tovo://now"}), events);
    driver->step();
    EXPECT_EQ(1u, events.size());
    const auto views = wt::all();
    EXPECT_NE(views.end(), std::find(views.begin(), views.end(), view));
    EXPECT_EQ("tovo", wt::scheme(view));
}

// Removing the view and draining the pool destroys it while a call is still queued. The entry must
// then be dropped without touching the view, and the list of live views must be empty.
TEST_F(WebViewTest, ViewGoneBeforeDeliveryIsSkipped) {
    wt::injectNavigation(view, "tovo://late");
    view->removeFromParent();
    engine::AutoreleasePool::framePool()->drain();
    driver->step(2);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(wt::all().empty());
}

// Both calls were queued before the first handler took the view out of the scene, and both are
// still delivered. The second removeFromParent therefore runs on a view that no longer has a
// parent.
TEST_F(WebViewTest, HandlerThatRemovesTheViewIsSafe) {
    view->setOnJSCallback([this](WebView* v, const std::string&) {
        v->removeFromParent();
        events.emplace_back("removed");
    });
    wt::injectNavigation(view, "tovo://close");
    wt::injectNavigation(view, "tovo://after");
    driver->step(2);
    EXPECT_EQ((std::vector<std::string>{"removed", "removed"}), events);
}

TEST_F(WebViewTest, ShownOnlyWhileVisibleAndRunning) {
    EXPECT_TRUE(wt::isShown(view));
    view->setVisible(false);
    EXPECT_FALSE(wt::isShown(view));
    view->setVisible(true);
    engine::RefPtr<WebView> hold(view);
    view->removeFromParent();
    EXPECT_FALSE(wt::isShown(view));
}

// The listener counts the touches that get past the overlay. The point (300, 250) lies inside the
// view's rectangle and (50, 50) outside it, so the count goes from 0 to 1, and then to 2 once the
// view is hidden.
TEST_F(WebViewTest, TakesTouchesInsideItsRectangleWhileShown) {
    int below = 0;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        ++below;
        return true;
    };
    driver->runner()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -100);
    driver->step();
    EXPECT_EQ(engine::Rect(100, 100, 400, 300), view->getOverlayRect());

    driver->tap(0, engine::Vec2(300, 250));
    EXPECT_EQ(0, below) << "inside the shown overlay";
    driver->tap(0, engine::Vec2(50, 50));
    EXPECT_EQ(1, below) << "outside the overlay";
    view->setVisible(false);
    driver->tap(0, engine::Vec2(300, 250));
    EXPECT_EQ(2, below) << "hidden overlay";
    // The listener's lambda refers to a local counter, so it must not stay registered after the
    // test returns.
    driver->runner()->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(WebViewTest, OverlayRectFollowsTheWorldBox) {
    auto* parent = engine::Node::create();
    parent->setPosition(engine::Vec2(10, 20));
    parent->setScale(0.5f);
    engine::RefPtr<WebView> hold(view);
    view->removeFromParent();
    parent->addChild(view);
    scene->addChild(parent);
    driver->step();
    // The parent's scale of 0.5 applies to both position and size: x is 10 + 100 * 0.5 = 60, y is
    // 20 + 100 * 0.5 = 70, and 400 x 300 shrinks to 200 x 150.
    EXPECT_EQ(engine::Rect(60, 70, 200, 150), view->getOverlayRect());
}

// Calls are logged in order with their argument, a bool appearing as 1 or 0. The canGoBack query
// leaves no entry.
TEST_F(WebViewTest, RecordsTheCallsThatDoNothing) {
    view->reload();
    view->goBack();
    view->goForward();
    view->setScalesPageToFit(true);
    view->setBounces(false);
    EXPECT_FALSE(view->canGoBack());
    EXPECT_EQ((std::vector<std::string>{"reload", "goBack", "goForward", "scalesPageToFit 1", "bounces 0"}),
              wt::calls(view));
}

// Reads one pixel and releases the image, which the caller owns. Alpha is forced to 255, so
// comparisons rest on the colour channels; a failed read gives alpha 0 and cannot match the opaque
// colours expected here.
engine::Color4B pixel(engine::GLView* glview, float x, float y) {
    engine::Image* image = glview->readPixels(engine::Rect(x, y, 1, 1));
    if (!image) return engine::Color4B(0, 0, 0, 0);
    const unsigned char* d = image->getData();
    const engine::Color4B c(d[0], d[1], d[2], 255);
    image->release();
    return c;
}

TEST_F(WebViewTest, PlaceholderIsDrawnOverTheSceneEvenUnderAHiddenParent) {
    start(true);
    if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
    auto* cover = engine::LayerColor::create(engine::Color4B(200, 0, 0, 255));
    // Even a layer with a high global z order must stay below the placeholder. The three samples
    // are the middle of the view, its left edge, which is drawn grey, and a point outside where
    // the red cover shows.
    cover->setGlobalZOrder(1000);
    scene->addChild(cover);
    driver->step();
    EXPECT_EQ(engine::Color4B(255, 255, 255, 255), pixel(driver->view(), 300, 250));
    EXPECT_EQ(engine::Color4B(166, 166, 166, 255), pixel(driver->view(), 100, 250));
    EXPECT_EQ(engine::Color4B(200, 0, 0, 255), pixel(driver->view(), 50, 50));

    // A native view over the GL view ignores the visibility of the node it hangs from.
    auto* holder = engine::Node::create();
    engine::RefPtr<WebView> hold(view);
    view->removeFromParent();
    holder->addChild(view);
    scene->addChild(holder);
    driver->step();
    holder->setVisible(false);
    driver->step();
    EXPECT_EQ(engine::Color4B(255, 255, 255, 255), pixel(driver->view(), 300, 250));

    // The view's own visibility does count, unlike its parent's, so the cover shows through again.
    view->setVisible(false);
    driver->step();
    EXPECT_EQ(engine::Color4B(200, 0, 0, 255), pixel(driver->view(), 300, 250));
}

}  // namespace
