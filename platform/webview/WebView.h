#pragma once
// The web view: a node showing a page over the GL view, as the platform's page view does. Pages
// run in the browser engine (see BrowserPage.h): rendered offscreen, their frames are uploaded
// into a texture and drawn over the view's rectangle; touches inside it and the directional and
// Enter keys go to the page; the page calls the game through the message handler named after the
// page-call scheme (window.webkit.messageHandlers.<scheme>.postMessage("<scheme>://...")) or by
// navigating to such a URL, and `evaluateJS` runs page script. When the engine cannot start (one
// log line) the view draws a placeholder instead and only records what the game asks; tests play
// the page's part through `webview::testing` either way.
//
// Navigation rule: the scheme is the text before the first ":" (any case). When it equals the
// page-call scheme, the page-call handler gets the full URL and the load check is not asked.
// Otherwise the load check decides (absent: allowed); a refused URL is recorded as blocked and
// never becomes the page. Navigations (from loads or injected) are queued and delivered at the
// start of the next frame, in order; an allowed load becomes the current page and its "did
// finish" (or, for a missing file, "did fail") follows when the engine finished loading it (one
// frame later on the placeholder). Navigations the page starts itself wait for the rule; an
// allowed one becomes the page when its main frame commits to it (a frame inside the page passes
// the rule without becoming the page). A page message that is no page call is refused.
//
// While shown (own visible flag set and the node running) the view is drawn after the scene over
// its overlay rectangle, the world box of its content rectangle as of its last visit: the page's
// latest frame, or until there is one an opaque placeholder (white with a grey frame); it takes
// the touches inside that rectangle. The page is laid out in design points (one CSS pixel a
// point) and drawn at the frame's density. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Node.h"

namespace engine {
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Touch;
}

namespace webview {

class WebView : public engine::Node {
  public:
    // The load check: true lets `url` load.
    using ShouldStartLoading = std::function<bool(WebView* view, const std::string& url)>;
    // Page calls and load events, with the URL concerned.
    using UrlCallback = std::function<void(WebView* view, const std::string& url)>;

    // An autoreleased view (size and position like any node); null when init fails.
    static WebView* create();
    bool init() override;

    // The page-call scheme, without ":" ("tovo"); compared without regard to case.
    void setJavascriptInterfaceScheme(const std::string& scheme);
    const std::string& getJavascriptInterfaceScheme() const { return _scheme; }
    void setOnShouldStartLoading(ShouldStartLoading check) { _shouldStart = std::move(check); }
    void setOnJSCallback(UrlCallback handler) { _onJSCallback = std::move(handler); }
    void setOnDidFinishLoading(UrlCallback handler) { _onDidFinish = std::move(handler); }
    void setOnDidFailLoading(UrlCallback handler) { _onDidFail = std::move(handler); }

    // Loads a page file resolved through the file utilities: "file:///android_asset/" + the
    // packaged name, or "file://" + the absolute path. A file that cannot be found still goes
    // through the rule (under "file:///android_asset/" + `path`) and then fails to load.
    void loadFile(const std::string& path);
    // The URL `loadFile(path)` gives the page.
    static std::string urlForFile(const std::string& path);
    // Loads `url` through the navigation rule.
    void loadURL(const std::string& url);
    // Loads inline page text; `baseUrl` is the URL that goes through the rule ("about:blank"
    // when empty). The text is kept for tests.
    void loadHTMLString(const std::string& html, const std::string& baseUrl);
    // Runs `js` in the page; appended to the script log with the current page and whether it
    // had finished loading.
    void evaluateJS(const std::string& js);
    // Counted; cancels a pending "did finish" (or "did fail").
    void stopLoading();
    // Recorded (see `testing::calls`); the engine's history moves through the navigation rule.
    void reload();
    void goBack();
    void goForward();
    // False on the placeholder.
    bool canGoBack() const;
    // The current page ("" before the first allowed load); `isLoaded` once it finished loading.
    const std::string& getURL() const { return _page; }
    bool isLoaded() const { return _pageLoaded; }
    // Recorded only (pages size themselves to the view).
    void setScalesPageToFit(bool fit);
    void setBounces(bool bounces);
    // Whether pages run in the browser engine in this process (false: the placeholder).
    static bool hasBrowserEngine();

    // Shows or hides the overlay (the node's own flag; shown only while the node is running).
    void setVisible(bool visible) override;
    bool isShown() const { return isVisible() && isRunning(); }
    // The world box of the content rectangle, updated at each visit and on entering.
    const engine::Rect& getOverlayRect() const { return _overlayRect; }

    void onEnter() override;
    void onExit() override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

    // ---- recorded state (read through `webview::testing`) --------------------------------------
    enum class Outcome { PageCall, Loaded, Blocked };
    struct Navigation {
        std::string url;
        Outcome outcome;
    };
    struct Script {
        std::string text;
        std::string page;
        bool pageLoaded;
    };

  protected:
    WebView();
    ~WebView() override;

  private:
    friend struct TestingAccess;
    struct Browser;
    struct Item {
        enum class Kind { Navigate, Finish, Fail, Gone };
        explicit Item(Kind k, std::string u = std::string()) : kind(k), url(std::move(u)) {}
        Kind kind;
        // The URL under the navigation rule.
        std::string url;
        bool missing = false;
        unsigned generation = 0;
        // What the engine loads when the rule lets it (`url` when empty); inline page text.
        std::string engineUrl;
        bool html = false;
        std::string htmlText;
        // A navigation the page started, waiting for its answer (0: one of ours).
        uint64_t decision = 0;
        // Posted by the page: only a page call may pass.
        bool message = false;
    };

    void enqueue(Item item);
    void scheduleFlush();
    void flushQueue();
    void deliver(const Item& item);
    void updateOverlayRect();
    // The engine page, made on first use; null on the placeholder.
    Browser* browser();
    void startLoad(const Item& item);
    void pageStarted(const std::string& url);
    void forwardTouch(int phase, engine::Touch* touch);
    void forwardKey(int code, bool pressed);
    bool isFrontMostPage() const;

    std::string _scheme;
    ShouldStartLoading _shouldStart;
    UrlCallback _onJSCallback, _onDidFinish, _onDidFail;

    std::string _page;
    bool _pageLoaded = false;
    std::string _html;
    unsigned _loadGeneration = 0;
    int _stopLoadingCount = 0;
    std::vector<Item> _queue;
    bool _flushScheduled = false;
    std::vector<Navigation> _navigations;
    std::vector<Script> _scripts;
    std::vector<std::string> _calls;
    engine::Rect _overlayRect;
    engine::EventListenerTouchOneByOne* _touchListener = nullptr;
    engine::EventListenerKeyboard* _keyListener = nullptr;
    bool _useEngine = false;
    std::unique_ptr<Browser> _browser;

    friend struct Overlays;
};

// The test side: what a page would see and do.
namespace testing {
// Live views, in creation order.
std::vector<WebView*> all();
const std::string& page(const WebView* view);
bool pageLoaded(const WebView* view);
const std::string& scheme(const WebView* view);
const std::vector<WebView::Script>& scripts(const WebView* view);
const std::vector<WebView::Navigation>& navigations(const WebView* view);
// Other recorded calls ("reload", "goBack", "goForward", "scalesPageToFit 1", "bounces 0",
// "loadHTMLString <base>").
const std::vector<std::string>& calls(const WebView* view);
bool isShown(const WebView* view);
int stopLoadingCount(const WebView* view);
// As if the page navigated to `url` (queued like any navigation).
void injectNavigation(WebView* view, const std::string& url);
// The current page finishes (or fails) loading now; a pending load event is cancelled.
void finishLoad(WebView* view);
void failLoad(WebView* view);
// Delivers the items queued so far now (load events they give rise to stay queued).
void flush(WebView* view);

// The browser engine: off for the views made from now on (they draw the placeholder and only
// record), or on again; and, before the engine's first start in this process, another backend
// library (a missing one stands for an engine that cannot start).
void setEngineEnabled(bool enabled);
void setEngineBackend(const std::string& library);
// Whether the view's page runs in the engine, and how many frames of it arrived so far.
bool hasEnginePage(const WebView* view);
uint64_t pageFrames(const WebView* view);
}  // namespace testing

}  // namespace webview
