// The web view on the browser engine: a packaged page rendered headless where the node stands,
// touches and keys reaching the page, page calls through the message handler and by navigation,
// the game's scripts changing the page, the navigation rule on the page's own navigations, load
// events, and the placeholder with one log line when the engine cannot start.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/EventKeyboard.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/HeadlessGLView.h"
#include "engine/Image.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "testing/TestDriver.h"
#include "webview/WebView.h"

namespace {

using webview::WebView;
namespace wt = webview::testing;

// A 400 x 300 page: blue left half, green right half, a yellow corner at the top left and a
// magenta button at the bottom right that calls the game with its data.
const char* const kColoursPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; }
div { position: absolute; }
#left { left: 0; top: 0; width: 50%; height: 100%; background: rgb(0, 0, 255); }
#right { right: 0; top: 0; width: 50%; height: 100%; background: rgb(0, 255, 0); }
#corner { left: 0; top: 0; width: 80px; height: 60px; background: rgb(255, 255, 0); }
#button { right: 20px; bottom: 20px; width: 120px; height: 80px; background: rgb(255, 0, 255); }
</style></head><body>
<div id="left"></div><div id="right"></div><div id="corner"></div>
<div id="button" onclick="send('tovo://pressed?colour=magenta&n=' + (++presses))"></div>
<script>
var presses = 0;
function send(url) { window.webkit.messageHandlers.tovo.postMessage(url); }
document.addEventListener('keydown', function (e) { send('tovo://key?name=' + e.key); });
window.onload = function () { send('tovo://loaded'); };
</script>
</body></html>
)html";

const char* const kSecondPage = "<!DOCTYPE html><html><body style=\"margin:0;background:rgb(255,0,0)\"></body></html>";

class WebEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Here, not in `start`: a skip stops the test only from the set-up.
        if (!engine::HeadlessGLView::isAvailable()) GTEST_SKIP() << "no GL context";
        char templ[] = "/tmp/vq-webengine-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        assets = std::string(templ) + "/";
        std::filesystem::create_directories(assets + "pages");
        std::ofstream(assets + "pages/colours.html") << kColoursPage;
        std::ofstream(assets + "pages/second.html") << kSecondPage;
        std::ofstream(assets + "pages/refused.html") << kSecondPage;
    }
    void TearDown() override {
        driver.reset();
        engine::AutoreleasePool::framePool()->drain();
        std::error_code ec;
        if (!assets.empty()) std::filesystem::remove_all(assets, ec);
    }

    // A GL driver with a dark scene and the view at (100, 100), 400 x 300 (design points).
    void start(float framePixelsPerPoint = 1) {
        engine::testing::TestDriver::Options options;
        options.gl = true;
        options.frameSize = engine::Size(1366 * framePixelsPerPoint, 768 * framePixelsPerPoint);
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(assets));
        engine::FileUtils::getInstance()->setSearchPaths({});
        scene = engine::Scene::create();
        scene->addChild(engine::LayerColor::create(engine::Color4B(40, 40, 40, 255)));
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
    void startOnEngine(float framePixelsPerPoint = 1) {
        start(framePixelsPerPoint);
        if (IsSkipped()) return;
        ASSERT_TRUE(WebView::hasBrowserEngine()) << "the browser engine did not start";
    }

    // Steps frames until `done` holds or `seconds` of real time passed, leaving the engine's
    // processes time to work between frames (a flat-out frame loop starves them).
    bool stepUntil(const std::function<bool()>& done, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            driver->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    bool hasEvent(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
    bool waitForEvent(const std::string& e) {
        return stepUntil([&] { return hasEvent(e); });
    }

    // The frame pixel at design point (x, y).
    engine::Color4B pixel(float x, float y) {
        const float scale = driver->view()->getScaleX();
        engine::Image* image = driver->view()->readPixels(engine::Rect(x * scale, y * scale, 1, 1));
        if (!image) return engine::Color4B(0, 0, 0, 0);
        const unsigned char* d = image->getData();
        const engine::Color4B c(d[0], d[1], d[2], 255);
        image->release();
        return c;
    }
    bool near(const engine::Color4B& a, const engine::Color4B& b) {
        auto close = [](int x, int y) { return std::abs(x - y) <= 8; };
        return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
    }
    // Steps until the pixel at (x, y) shows `colour`.
    bool waitForPixel(float x, float y, const engine::Color4B& colour) {
        return stepUntil([&] { return near(pixel(x, y), colour); });
    }
    // The colours page loaded and on screen.
    void loadColours() {
        view->loadFile("pages/colours.html");
        ASSERT_TRUE(waitForEvent("call tovo://loaded")) << "the page never called";
        ASSERT_TRUE(waitForPixel(120, 380, engine::Color4B(255, 255, 0, 255))) << "the page never showed";
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    std::string assets;
    engine::Scene* scene = nullptr;
    WebView* view = nullptr;
    std::vector<std::string> events;
};

TEST_F(WebEngineTest, APackagedPageIsDrawnWhereTheNodeStands) {
    startOnEngine();
    if (IsSkipped() || HasFatalFailure()) return;
    loadColours();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(wt::hasEnginePage(view));
    EXPECT_TRUE(waitForEvent("finish file:///android_asset/pages/colours.html"));
    EXPECT_EQ("file:///android_asset/pages/colours.html", view->getURL());
    // Frame points, origin bottom left: the page's top left corner is the node's top left.
    const struct {
        float x, y;
        engine::Color4B colour;
        const char* what;
    } cases[] = {
        {110, 390, {255, 255, 0, 255}, "yellow corner, top left"},
        {170, 345, {255, 255, 0, 255}, "yellow corner, its bottom right"},
        {190, 330, {0, 0, 255, 255}, "blue left half below the corner"},
        {120, 110, {0, 0, 255, 255}, "blue bottom left"},
        {310, 390, {0, 255, 0, 255}, "green right half"},
        {420, 160, {255, 0, 255, 255}, "magenta button, bottom right"},
        {490, 110, {0, 255, 0, 255}, "green below and right of the button"},
        {50, 50, {40, 40, 40, 255}, "the scene outside the node"},
        {510, 250, {40, 40, 40, 255}, "the scene right of the node"},
        {300, 410, {40, 40, 40, 255}, "the scene above the node"},
    };
    for (const auto& c : cases) {
        const engine::Color4B got = pixel(c.x, c.y);
        EXPECT_TRUE(near(c.colour, got)) << c.what << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
    // Hidden, the page is not drawn; shown again, it is.
    view->setVisible(false);
    driver->step();
    EXPECT_TRUE(near(pixel(200, 200), engine::Color4B(40, 40, 40, 255)));
    view->setVisible(true);
    driver->step();
    EXPECT_TRUE(near(pixel(200, 200), engine::Color4B(0, 0, 255, 255)));
}

TEST_F(WebEngineTest, OnADenserFrameThePageKeepsItsLayoutAndItsTouches) {
    // Two frame pixels a point: the page renders at twice the pixels, laid out as before.
    startOnEngine(2);
    if (IsSkipped() || HasFatalFailure()) return;
    loadColours();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(near(pixel(170, 345), engine::Color4B(255, 255, 0, 255)));
    EXPECT_TRUE(near(pixel(190, 330), engine::Color4B(0, 0, 255, 255)));
    EXPECT_TRUE(near(pixel(420, 160), engine::Color4B(255, 0, 255, 255)));
    EXPECT_TRUE(near(pixel(510, 250), engine::Color4B(40, 40, 40, 255)));
    driver->tap(0, engine::Vec2(470, 125));
    EXPECT_TRUE(waitForEvent("call tovo://pressed?colour=magenta&n=1"));
}

TEST_F(WebEngineTest, AForwardedTouchPressesThePageButton) {
    startOnEngine();
    if (IsSkipped() || HasFatalFailure()) return;
    loadColours();
    if (HasFatalFailure()) return;
    // Outside the button nothing is pressed; on it, the page calls the game with its data.
    driver->tap(0, engine::Vec2(200, 200));
    driver->tap(0, engine::Vec2(420, 160));
    ASSERT_TRUE(waitForEvent("call tovo://pressed?colour=magenta&n=1"));
    driver->tap(0, engine::Vec2(430, 150));
    EXPECT_TRUE(waitForEvent("call tovo://pressed?colour=magenta&n=2")) << "the first tap outside pressed nothing";
    EXPECT_EQ(WebView::Outcome::PageCall, wt::navigations(view).back().outcome);
}

TEST_F(WebEngineTest, KeysReachTheShownPageAndTheBackKeyDoesNot) {
    startOnEngine();
    if (IsSkipped() || HasFatalFailure()) return;
    loadColours();
    if (HasFatalFailure()) return;
    driver->key(engine::EventKeyboard::KeyCode::KEY_BACK);
    driver->key(engine::EventKeyboard::KeyCode::KEY_DPAD_LEFT);
    driver->key(engine::EventKeyboard::KeyCode::KEY_ENTER);
    ASSERT_TRUE(waitForEvent("call tovo://key?name=Enter"));
    std::vector<std::string> keys;
    for (const std::string& e : events)
        if (e.find("tovo://key") != std::string::npos) keys.push_back(e);
    EXPECT_EQ((std::vector<std::string>{"call tovo://key?name=ArrowLeft", "call tovo://key?name=Enter"}), keys);

    // A hidden page gets no keys.
    view->setVisible(false);
    driver->key(engine::EventKeyboard::KeyCode::KEY_DPAD_RIGHT);
    view->setVisible(true);
    driver->key(engine::EventKeyboard::KeyCode::KEY_DPAD_UP);
    ASSERT_TRUE(waitForEvent("call tovo://key?name=ArrowUp"));
    EXPECT_FALSE(hasEvent("call tovo://key?name=ArrowRight"));
}

TEST_F(WebEngineTest, TheGamesScriptChangesThePage) {
    startOnEngine();
    if (IsSkipped() || HasFatalFailure()) return;
    loadColours();
    if (HasFatalFailure()) return;
    view->evaluateJS("document.getElementById('left').style.background = 'rgb(255, 0, 0)';");
    EXPECT_TRUE(waitForPixel(200, 200, engine::Color4B(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(310, 390), engine::Color4B(0, 255, 0, 255)));
    // A script that answers through the bridge: the page calls back with what it was sent.
    view->evaluateJS("send('tovo://echo?text=' + encodeURIComponent('bugs & bands'));");
    EXPECT_TRUE(waitForEvent("call tovo://echo?text=bugs%20%26%20bands"));
    ASSERT_GE(wt::scripts(view).size(), 2u);
    EXPECT_EQ("file:///android_asset/pages/colours.html", wt::scripts(view).back().page);
    EXPECT_TRUE(wt::scripts(view).back().pageLoaded);
}

TEST_F(WebEngineTest, ThePagesOwnNavigationsGoThroughTheRule) {
    startOnEngine();
    if (IsSkipped() || HasFatalFailure()) return;
    std::vector<std::string> asked;
    view->setOnShouldStartLoading([&](WebView*, const std::string& url) {
        asked.push_back(url);
        return url.compare(0, 7, "file://") == 0 && url.find("refused") == std::string::npos;
    });
    loadColours();
    if (HasFatalFailure()) return;
    const std::string colours = "file:///android_asset/pages/colours.html";
    ASSERT_EQ((std::vector<std::string>{colours}), asked);

    const struct {
        const char* script;
        const char* url;
        WebView::Outcome outcome;
        bool checkAsked;
    } cases[] = {
        // Outside the rule: refused, the page stays.
        {"location.href = 'https://example.com/away';", "https://example.com/away", WebView::Outcome::Blocked, true},
        {"location.href = 'refused.html';", "file:///android_asset/pages/refused.html", WebView::Outcome::Blocked, true},
        // A page call by navigation: the handler, never the check.
        {"location.href = 'tovo://viaLink?x=1';", "tovo://viaLink?x=1", WebView::Outcome::PageCall, false},
        // A message that is no page call neither loads nor reaches the check.
        {"send('https://example.com/message');", "https://example.com/message", WebView::Outcome::Blocked, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const size_t n = wt::navigations(view).size();
        asked.clear();
        view->evaluateJS(c.script);
        ASSERT_TRUE(stepUntil([&] { return wt::navigations(view).size() > n; }));
        EXPECT_EQ(c.url, wt::navigations(view).back().url);
        EXPECT_EQ(c.outcome, wt::navigations(view).back().outcome);
        EXPECT_EQ(c.checkAsked ? 1u : 0u, asked.size());
        driver->step(10);
        EXPECT_EQ(colours, view->getURL());
    }
    EXPECT_TRUE(hasEvent("call tovo://viaLink?x=1"));
    EXPECT_TRUE(near(pixel(200, 200), engine::Color4B(0, 0, 255, 255))) << "the refused page is not shown";

    // Inside the rule: the page goes on to the next one, which loads and shows.
    events.clear();
    view->evaluateJS("location.href = 'second.html';");
    EXPECT_TRUE(waitForEvent("finish file:///android_asset/pages/second.html"));
    EXPECT_EQ("file:///android_asset/pages/second.html", view->getURL());
    EXPECT_EQ((std::vector<std::string>{"file:///android_asset/pages/second.html"}), asked);
    EXPECT_TRUE(waitForPixel(200, 200, engine::Color4B(255, 0, 0, 255)));
}

TEST_F(WebEngineTest, LoadsOfUrlsInlineTextAndMissingFiles) {
    startOnEngine();
    if (IsSkipped() || HasFatalFailure()) return;
    view->loadHTMLString("<body style=\"margin:0;background:rgb(0,255,255)\"></body>", "");
    ASSERT_TRUE(waitForEvent("finish about:blank"));
    EXPECT_TRUE(waitForPixel(300, 250, engine::Color4B(0, 255, 255, 255)));

    view->loadURL("file:///android_asset/pages/second.html");
    ASSERT_TRUE(waitForEvent("finish file:///android_asset/pages/second.html"));
    EXPECT_TRUE(waitForPixel(300, 250, engine::Color4B(255, 0, 0, 255)));

    view->loadFile("pages/none.html");
    EXPECT_TRUE(waitForEvent("fail file:///android_asset/pages/none.html"));
    EXPECT_FALSE(view->isLoaded());
}

// The engine's processes that this process started (web and network processes), "(name) pid".
std::vector<std::string> engineChildren() {
    std::vector<std::string> names;
    const std::string self = std::to_string(getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state, parent;
        if (!(stat >> pid >> name >> state >> parent) || parent != self) continue;
        if (name.find("WPE") != std::string::npos && state != "Z") names.push_back(name + " " + pid);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(WebEngineTest, PagesMadeOneAfterTheOtherShareOneWebProcess) {
    startOnEngine();
    if (IsSkipped() || HasFatalFailure()) return;
    loadColours();
    if (HasFatalFailure()) return;
    const std::vector<std::string> first = engineChildren();
    for (int i = 0; i < 2; ++i) {
        // The page goes and a new one comes, as a layer built anew on entering does.
        view->removeFromParent();
        engine::AutoreleasePool::framePool()->drain();
        driver->step(3);
        events.clear();
        view = WebView::create();
        view->setContentSize(engine::Size(400, 300));
        view->setPosition(engine::Vec2(100, 100));
        view->setJavascriptInterfaceScheme("tovo");
        view->setOnJSCallback([this](WebView*, const std::string& url) { events.push_back("call " + url); });
        scene->addChild(view);
        loadColours();
        if (HasFatalFailure()) return;
    }
    driver->step(30);
    EXPECT_EQ(first, engineChildren());
    EXPECT_EQ(1, std::count_if(first.begin(), first.end(),
                               [](const std::string& p) { return p.find("(WPEWebProcess)") == 0; }));
}

// The engine that cannot start: a missing backend library stands for it. Its own process: the
// engine starts once per process.
TEST_F(WebEngineTest, WithoutTheEngineThePlaceholderAndOneLogLine) {
    engine::LogCapture log;
    wt::setEngineBackend("libWPEBackend-missing-for-test.so.0");
    start();
    if (IsSkipped()) return;
    if (wt::hasEnginePage(view) || (WebView::hasBrowserEngine() && log.count("browser engine") == 0))
        GTEST_SKIP() << "the engine already started in this process";
    EXPECT_FALSE(WebView::hasBrowserEngine());
    view->loadFile("pages/colours.html");
    driver->step(3);
    auto* second = WebView::create();
    second->setContentSize(engine::Size(100, 100));
    scene->addChild(second);
    driver->step();
    EXPECT_EQ(1u, log.count("browser engine unavailable", "webview"));
    EXPECT_EQ(1u, log.count("pages show a placeholder", "webview"));
    EXPECT_FALSE(wt::hasEnginePage(view));
    // The placeholder: white with a grey frame; the page's calls still go through the rule.
    EXPECT_TRUE(near(pixel(300, 250), engine::Color4B(255, 255, 255, 255)));
    EXPECT_TRUE(near(pixel(100, 250), engine::Color4B(166, 166, 166, 255)));
    EXPECT_TRUE(hasEvent("finish file:///android_asset/pages/colours.html"));
    wt::injectNavigation(view, "tovo://stillHere");
    driver->step();
    EXPECT_TRUE(hasEvent("call tovo://stillHere"));
}

}  // namespace
