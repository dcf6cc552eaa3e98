#pragma once
// The web view: a node standing in for the platform's page view over the GL view. No page runs
// here: the view records what the game asks of it, applies the navigation rule, and delivers
// page calls and load events on the main thread; tests play the page's part through
// `webview::testing`.
//
// Navigation rule: the scheme is the text before the first ":" (any case). When it equals the
// page-call scheme, the page-call handler gets the full URL and the load check is not asked.
// Otherwise the load check decides (absent: allowed); a refused URL is recorded as blocked and
// never becomes the page. Navigations (from loads or injected) are queued and delivered at the
// start of the next frame, in order; an allowed load becomes the current page and its "did
// finish" (or, for a missing file, "did fail") follows one frame later.
//
// While shown (own visible flag set and the node running) the view is drawn after the scene as
// an opaque placeholder (white with a grey frame) over its overlay rectangle, the world box of its
// content rectangle as of its last visit, and it takes the touches inside that rectangle.
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Node.h"

namespace engine {
class EventListenerTouchOneByOne;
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
    // Loads `url` through the navigation rule.
    void loadURL(const std::string& url);
    // Loads inline page text; `baseUrl` is the URL that goes through the rule ("about:blank"
    // when empty). The text is kept for tests.
    void loadHTMLString(const std::string& html, const std::string& baseUrl);
    // Appended to the script log with the current page and whether it had finished loading;
    // nothing runs.
    void evaluateJS(const std::string& js);
    // Counted; cancels a pending "did finish" (or "did fail").
    void stopLoading();
    // Recorded only (see `testing::calls`).
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const { return false; }
    // The current page ("" before the first allowed load); `isLoaded` once it finished loading.
    const std::string& getURL() const { return _page; }
    bool isLoaded() const { return _pageLoaded; }
    void setScalesPageToFit(bool fit);
    void setBounces(bool bounces);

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
    struct Item {
        enum class Kind { Navigate, Finish, Fail } kind;
        std::string url;
        bool missing = false;
        unsigned generation = 0;
    };

    void enqueue(Item item);
    void scheduleFlush();
    void flushQueue();
    void deliver(const Item& item);
    void updateOverlayRect();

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
}  // namespace testing

}  // namespace webview
