/*
 * Implements a scene node that shows a browser page on top of the scene, or a bordered white box
 * while there is no page frame. Loads, page messages and most engine reports become items in
 * `_queue`; a flush on the main thread passes them to `deliver`, which applies the navigation
 * rules and calls the owner's callbacks. `_loadGeneration` is stamped on results when they are
 * queued, so one that belongs to a replaced or stopped load is dropped. `visit` refreshes
 * `_overlayRect`, which drawing and input both use. After the scene's render `Overlays::draw`
 * pumps the engine and then draws the views found in the registry.
 */
#include "webview/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>

#include "engine/Camera.h"
#include "engine/EventDispatcher.h"
#include "engine/EventKeyboard.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/GLStateCache.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/RenderCommand.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Touch.h"
#include "webview/BrowserPage.h"

namespace webview {
namespace {

const char* const kTag = "webview";
// The form in which callers and callbacks see packaged files, wherever the asset folder really is.
// `ruleUrl` and `engineUrlFor` translate between the two.
const char* const kAssetPrefix = "file:///android_asset/";
// Before every other touch and key listener: a native view over the GL view sees its input first.
const int kInputPriority = -(1 << 30);
// Thickness of the placeholder's border; `Overlays::draw` reduces it for very small views.
const float kFrameWidth = 2;

// X keyboard symbols of the keys a page gets.
const uint32_t kKeyReturn = 0xff0d;
const uint32_t kKeyLeft = 0xff51;
const uint32_t kKeyUp = 0xff52;
const uint32_t kKeyRight = 0xff53;
const uint32_t kKeyDown = 0xff54;

// Views made from now on use the browser engine (when it runs).
bool engineWanted = true;

// Live views by serial, so queued deliveries find out whether their view still exists.
struct Registry {
    // Ordered by a growing serial, so walking it gives creation order. Drawing and
    // `isFrontMostPage` both depend on that.
    std::map<uint64_t, WebView*> views;
    // The way back from a view to its serial, for the destructor and `scheduleFlush`.
    std::map<const WebView*, uint64_t> serials;
    // Serials are not reused, so a task queued for a dead view cannot hit a new one that got the
    // same address.
    uint64_t next = 1;
};
Registry& registry() {
    static Registry r;
    return r;
}

// The parameter is an unsigned char because `tolower` is undefined for negative values, which
// bytes above 127 could be.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A text shorter than the prefix compares unequal, so no length check is needed.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The page form of a URL the engine reports: packaged files under "file:///android_asset/",
// other local files as "file://" + the path, anything else as it is.
std::string ruleUrl(const std::string& uri) {
    if (!startsWith(uri, "file:")) return uri;
    const std::string path = browser::pathFromFileUri(uri);
    // A file address that has no local path is passed on unchanged.
    if (path.empty()) return uri;
    const std::string root = engine::FileUtils::getInstance()->getAssetRoot();
    // An empty root would be a prefix of every path and make each local file look packaged, hence
    // the first test.
    if (!root.empty() && startsWith(path, root)) return kAssetPrefix + path.substr(root.size());
    return "file://" + path;
}

// What the engine loads for a page URL: packaged files from the asset root.
std::string engineUrlFor(const std::string& url) {
    // The reverse of `ruleUrl` for packaged files; other addresses are returned as they are.
    if (!startsWith(url, kAssetPrefix)) return url;
    const std::string uri =
        browser::fileUriFromPath(engine::FileUtils::getInstance()->getAssetRoot() + url.substr(std::string(kAssetPrefix).size()));
    // An asset root that is not an absolute path gives no URI, and then the page form is handed to
    // the engine as it stands.
    return uri.empty() ? url : uri;
}

// Returns 0 for keys the page does not get; `forwardKey` stops on that. The centre key of the pad
// acts as Return.
uint32_t keysymFor(int code) {
    using K = engine::EventKeyboard::KeyCode;
    switch (static_cast<K>(code)) {
        case K::KEY_DPAD_LEFT: return kKeyLeft;
        case K::KEY_DPAD_RIGHT: return kKeyRight;
        case K::KEY_DPAD_UP: return kKeyUp;
        case K::KEY_DPAD_DOWN: return kKeyDown;
        case K::KEY_DPAD_CENTER:
        case K::KEY_ENTER: return kKeyReturn;
        default: return 0;
    }
}

// Appends one rectangle as four corners, in the order bottom left, bottom right, top left, top
// right, so several rectangles can share one draw command.
void addQuad(std::vector<engine::V3F_C4B_T2F>& verts, std::vector<unsigned short>& indices, const engine::Rect& r,
             const engine::Color4B& color, bool textured) {
    // Indices count from the corners already in the list: the second rectangle starts at 4 and
    // uses 4, 5, 6, 7, 6, 5.
    const auto base = static_cast<unsigned short>(verts.size());
    const float xs[4] = {r.getMinX(), r.getMaxX(), r.getMinX(), r.getMaxX()};
    const float ys[4] = {r.getMinY(), r.getMinY(), r.getMaxY(), r.getMaxY()};
    // Frames come top row first: v = 0 is the top edge.
    const float us[4] = {0, 1, 0, 1};
    const float vs[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        engine::V3F_C4B_T2F v;
        v.vertices = engine::Vec3(xs[i], ys[i], 0);
        v.colors = color;
        v.texCoords = textured ? engine::Tex2F(us[i], vs[i]) : engine::Tex2F(0, 0);
        verts.push_back(v);
    }
    // Two triangles with the same winding that share the diagonal between corners 1 and 2.
    const unsigned short idx[6] = {0, 1, 2, 3, 2, 1};
    for (unsigned short i : idx) indices.push_back(static_cast<unsigned short>(base + i));
}

// Queues the triangles for the renderer's next `render()`. The data is copied into storage from
// the renderer, so the caller's vectors may go away before that.
void submit(engine::Renderer* renderer, const std::vector<engine::V3F_C4B_T2F>& verts,
            const std::vector<unsigned short>& indices, const char* programKey, GLuint texture, const engine::Mat4& view) {
    engine::ShaderProgram* program = engine::ProgramCache::getInstance()->getProgram(programKey);
    // Without the program nothing can be drawn, and the call quietly does nothing.
    if (!program || verts.empty()) return;
    engine::V3F_C4B_T2F* v = nullptr;
    unsigned short* idx = nullptr;
    engine::TrianglesCommand* cmd = renderer->newTransientTriangles(static_cast<int>(verts.size()),
                                                                    static_cast<int>(indices.size()), &v, &idx);
    if (!cmd) return;
    std::copy(verts.begin(), verts.end(), v);
    std::copy(indices.begin(), indices.end(), idx);
    engine::Triangles t;
    t.verts = v;
    t.indices = idx;
    t.vertCount = static_cast<int>(verts.size());
    t.indexCount = static_cast<int>(indices.size());
    // Blending is off, so the rectangle replaces what the scene drew beneath it, whatever the
    // alpha of the page.
    cmd->init(0, texture, engine::ProgramState::getOrCreateWithProgram(program), engine::BlendFunc::DISABLE, t, view, 0);
    renderer->addCommand(cmd);
}

}  // namespace

// ---- the engine page ------------------------------------------------------------------------------

// A view's page in the browser engine and the texture its frames go to. Engine reports arrive
// inside `browser::pump()` and are queued for the next frame like every other delivery.
struct WebView::Browser : browser::Page::Client {
    explicit Browser(WebView* owner) : view(owner) {}
    ~Browser() override {
        // The page goes first, since it holds this object as its client.
        page.reset();
        // A texture name belongs to the context it was made in. After the context was replaced the
        // same number may name another texture, so it is not deleted then.
        if (texture && textureGeneration == engine::GLStateCache::contextGeneration()) {
            engine::GLStateCache::getInstance()->deleteTexture(texture);
            glDeleteTextures(1, &texture);
        }
    }

    void pageNavigation(uint64_t id, const std::string& uri) override {
        Item item{Item::Kind::Navigate, ruleUrl(uri)};
        // Page decision ids start at 1, so a non-zero value marks an item for which the engine is
        // waiting.
        item.decision = id;
        view->enqueue(std::move(item));
    }
    void pageMessage(const std::string& text) override {
        Item item{Item::Kind::Navigate, text};
        // Marks the text as a message: `deliver` accepts it as a page call or refuses it, but
        // never loads it as an address.
        item.message = true;
        view->enqueue(std::move(item));
    }
    // Applied at once instead of queued, so `_page` already names the new page when its finish
    // report is queued with it.
    void pageCommitted(const std::string& uri) override { view->pageStarted(ruleUrl(uri)); }
    void pageLoadFinished() override { view->enqueue(Item{Item::Kind::Finish, view->_page}); }
    void pageLoadFailed(const std::string& uri, const std::string& why) override {
        engine::logPrint(engine::LOG_WARN, kTag, "page %s failed to load: %s", uri.c_str(), why.c_str());
        // The log shows the engine's address, while the owner gets the page form.
        view->enqueue(Item{Item::Kind::Fail, ruleUrl(uri)});
    }
    void pageGone(const std::string& why) override {
        engine::logPrint(engine::LOG_WARN, kTag, "page %s ended (%s): the view shows a placeholder",
                         view->_page.c_str(), why.c_str());
        // The page is dropped in the next frame, outside the engine's own call.
        view->enqueue(Item{Item::Kind::Gone});
    }

    // The frame the page last rendered, uploaded when it is newer than the texture's.
    bool upload() {
        if (!page || page->frameSerial() == 0) return false;
        // An unchanged frame in a texture that still exists costs no upload.
        if (page->frameSerial() == uploaded && texture && textureGeneration == engine::GLStateCache::contextGeneration())
            return true;
        engine::GLStateCache* cache = engine::GLStateCache::getInstance();
        if (!texture || textureGeneration != engine::GLStateCache::contextGeneration()) {
            // The old name died with its context, so it is forgotten without a delete. Zero also
            // lets the check below notice that no new name was given.
            texture = 0;
            glGenTextures(1, &texture);
            textureGeneration = engine::GLStateCache::contextGeneration();
            textureWidth = textureHeight = 0;
            if (!texture) return false;
            cache->bindTexture2D(0, texture);
            // The default minifying filter expects mipmaps, and without them the texture would be
            // incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        cache->bindTexture2D(0, texture);
        // Rows are packed at 4 bytes a pixel, so their length is a multiple of 4 and no padding is
        // assumed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const int w = page->frameWidth(), h = page->frameHeight();
        // New storage is allocated when the frame size changed; otherwise the pixels go into the
        // existing one.
        if (w != textureWidth || h != textureHeight) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, page->frame().data());
            textureWidth = w;
            textureHeight = h;
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, page->frame().data());
        }
        uploaded = page->frameSerial();
        return true;
    }

    // Not owned: the view holds this object and destroys it in its own destructor.
    WebView* view;
    std::unique_ptr<browser::Page> page;
    GLuint texture = 0;
    // The GL context the texture was made in, compared with the current one before each use.
    uint32_t textureGeneration = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    // Serial of the frame that is now in the texture.
    uint64_t uploaded = 0;
};

// Frame step 4, after the scene's render: the engine's pending work, then the shown views in
// creation order, each its page's latest frame or the placeholder.
struct Overlays {
    static void draw() {
        // Runs before the loop, so a frame that arrives here is shown at once, and even when there
        // is no renderer, so engine reports keep coming.
        browser::pump();
        engine::SceneRunner* runner = engine::SceneRunner::getInstance();
        engine::Renderer* renderer = runner ? runner->getRenderer() : nullptr;
        if (!renderer) return;
        // Without a running scene or its camera the matrix keeps its default value.
        engine::Mat4 view;
        if (engine::Scene* scene = runner->getRunningScene())
            if (engine::Camera* camera = scene->getDefaultCamera()) view = camera->getViewMatrix();
        bool drew = false;
        for (auto& entry : registry().views) {
            WebView* webView = entry.second;
            const engine::Rect& r = webView->getOverlayRect();
            // Written as "not greater than zero" so that a size that is not a number is skipped as
            // well.
            if (!webView->isShown() || !(r.size.width > 0) || !(r.size.height > 0)) continue;
            std::vector<engine::V3F_C4B_T2F> verts;
            std::vector<unsigned short> indices;
            WebView::Browser* b = webView->_browser.get();
            if (b && b->upload()) {
                addQuad(verts, indices, r, engine::Color4B(255, 255, 255, 255), true);
                submit(renderer, verts, indices, engine::SHADER_POSITION_TEXTURE_COLOR, b->texture, view);
            } else {
                // Limited to half the shorter side so that opposite borders do not overlap: a view
                // 3 units high gets borders of 1.5.
                const float w = std::min(kFrameWidth, std::min(r.size.width, r.size.height) / 2);
                const engine::Color4B grey(166, 166, 166, 255);
                // The white area comes first and the four grey borders after it in the same list,
                // so they end up on top.
                addQuad(verts, indices, r, engine::Color4B(255, 255, 255, 255), false);
                addQuad(verts, indices, engine::Rect(r.getMinX(), r.getMinY(), r.size.width, w), grey, false);
                addQuad(verts, indices, engine::Rect(r.getMinX(), r.getMaxY() - w, r.size.width, w), grey, false);
                addQuad(verts, indices, engine::Rect(r.getMinX(), r.getMinY(), w, r.size.height), grey, false);
                addQuad(verts, indices, engine::Rect(r.getMaxX() - w, r.getMinY(), w, r.size.height), grey, false);
                submit(renderer, verts, indices, engine::SHADER_POSITION_COLOR, 0, view);
            }
            drew = true;
        }
        // The scene has been rendered already, so the added commands need a pass of their own.
        if (drew) renderer->render();
    }
};

namespace {

// `Overlays::draw` also pumps the engine, so without this hook the pages would deliver neither
// frames nor reports.
void installOverlayHook() {
    if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->setAfterVisitHook(&Overlays::draw);
}

}  // namespace

// ---- the node -------------------------------------------------------------------------------------

WebView* WebView::create() {
    auto* view = new WebView();
    if (view->init()) {
        // On success the new reference goes to the autorelease pool. On failure it is given back
        // directly below.
        view->autorelease();
        return view;
    }
    engine::logPrint(engine::LOG_ERROR, kTag, "WebView::create: init failed");
    view->release();
    return nullptr;
}

// Registers before `init` runs; if that fails, the release in `create` leads to the destructor,
// which takes the entry out again.
WebView::WebView() {
    Registry& r = registry();
    const uint64_t serial = r.next++;
    r.views[serial] = this;
    r.serials[this] = serial;
}

// Listener callbacks capture the bare view pointer, so they are removed before anything else is
// taken down.
WebView::~WebView() {
    engine::EventDispatcher* d = getEventDispatcher();
    for (engine::EventListener* listener : {static_cast<engine::EventListener*>(_touchListener),
                                            static_cast<engine::EventListener*>(_keyListener)}) {
        if (!listener) continue;
        if (d) d->removeEventListener(listener);
        // Matches the `retain` in `onEnter`.
        listener->release();
    }
    _touchListener = nullptr;
    _keyListener = nullptr;
    _browser.reset();
    Registry& r = registry();
    auto it = r.serials.find(this);
    if (it != r.serials.end()) {
        // From here a flush still waiting in the runner finds no view under this serial and does
        // nothing.
        r.views.erase(it->second);
        r.serials.erase(it);
    }
}

bool WebView::init() {
    if (!Node::init()) return false;
    // Decided once per view: turning the engine on or off later leaves existing views as they are.
    // The first view may start the engine here.
    _useEngine = engineWanted && browser::available();
    installOverlayHook();
    return true;
}

// Not a pure query, since the first call can start the engine.
bool WebView::hasBrowserEngine() {
    return engineWanted && browser::available();
}

// Gives the view's page, building it on first need. Null means the view has to do without an
// engine, and `startLoad` then reports the load as finished by itself.
WebView::Browser* WebView::browser() {
    if (!_useEngine) return nullptr;
    if (!_browser) _browser.reset(new Browser(this));
    // After the web process ended, the `Browser` remains without a page; the next load then gets a
    // new one here.
    if (!_browser->page) {
        // A load can come before the first `visit`, when the rectangle would still be out of date.
        updateOverlayRect();
        const engine::GLView* glView = engine::SceneRunner::getInstance()->getGLView();
        // The horizontal scale serves both axes. With no window view, or a scale that is not
        // positive, it is 1.
        const float scale = glView && glView->getScaleX() > 0 ? glView->getScaleX() : 1.0f;
        // The lower-case scheme doubles as the name of the message handler that the page posts to.
        _browser->page = browser::Page::create(_browser.get(), lower(_scheme),
                                               static_cast<int>(std::lround(_overlayRect.size.width)),
                                               static_cast<int>(std::lround(_overlayRect.size.height)), scale);
        if (!_browser->page) return nullptr;
    }
    return _browser.get();
}

void WebView::setJavascriptInterfaceScheme(const std::string& scheme) {
    _scheme = scheme;
    // Without a page the stored scheme is enough, as `browser()` passes it on when it makes one.
    if (_browser && _browser->page) _browser->page->setMessageHandler(lower(_scheme));
}

std::string WebView::urlForFile(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string full = path.empty() ? std::string() : files->fullPathForFilename(path);
    // A missing file still gets a packaged address made from the path as given, so rules and the
    // failure callback have something to name.
    if (full.empty() || !files->isFileExist(full)) return kAssetPrefix + path;
    // 7 is the length of "assets/": "assets/web/a.html" becomes the packaged prefix plus
    // "web/a.html".
    if (full.compare(0, 7, "assets/") == 0) return kAssetPrefix + full.substr(7);
    return "file://" + full;
}

void WebView::loadFile(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string full = path.empty() ? std::string() : files->fullPathForFilename(path);
    Item item{Item::Kind::Navigate, urlForFile(path)};
    if (full.empty() || !files->isFileExist(full)) {
        engine::logPrint(engine::LOG_WARN, kTag, "loadFile: no file %s", path.c_str());
        // The item is queued all the same. It passes the navigation rules, and `startLoad` then
        // turns it into a failure report.
        item.missing = true;
    } else {
        // The page form in `url` is what callbacks see, while `engineUrl` carries the encoded real
        // path. If the path is not absolute, `engineUrl` stays empty and `startLoad` derives an
        // address from `url`.
        const std::string absolute =
            full.compare(0, 7, "assets/") == 0 ? files->getAssetRoot() + full.substr(7) : full;
        item.engineUrl = browser::fileUriFromPath(absolute);
    }
    enqueue(std::move(item));
}

// Loads nothing yet: the address first meets the scheme check and the owner's rule in `deliver`.
void WebView::loadURL(const std::string& url) {
    enqueue(Item{Item::Kind::Navigate, url});
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    _html = html;
    // The rule, the finish callback and `_page` all need an address, so text without a base goes
    // by "about:blank".
    const std::string url = baseUrl.empty() ? std::string("about:blank") : baseUrl;
    _calls.push_back("loadHTMLString " + url);
    Item item{Item::Kind::Navigate, url};
    item.html = true;
    item.htmlText = html;
    enqueue(std::move(item));
}

void WebView::evaluateJS(const std::string& js) {
    // Records the page and its load state at the time of the call, and does so without an engine
    // page too.
    _scripts.push_back(Script{js, _page, _pageLoaded});
    // Runs at once and not through the queue, so a script sent right after `loadURL` reaches the
    // page that is still there, not the new one.
    if (_browser && _browser->page) _browser->page->runScript(js);
}

void WebView::stopLoading() {
    ++_stopLoadingCount;
    // Makes finish and failure items already queued stale. Queued navigations are not affected, as
    // `deliver` checks no generation for them.
    ++_loadGeneration;
    if (_browser && _browser->page) _browser->page->stop();
}

// This and the history calls are recorded in `_calls` whether or not a page exists to carry them
// out.
void WebView::reload() {
    _calls.emplace_back("reload");
    if (_browser && _browser->page) _browser->page->reload();
}
void WebView::goBack() {
    _calls.emplace_back("goBack");
    if (_browser && _browser->page) _browser->page->goBack();
}
void WebView::goForward() {
    _calls.emplace_back("goForward");
    if (_browser && _browser->page) _browser->page->goForward();
}
bool WebView::canGoBack() const {
    return _browser && _browser->page && _browser->page->canGoBack();
}
void WebView::setScalesPageToFit(bool fit) {
    // This setting and `bounces` are recorded only; nothing is passed to the engine page.
    _calls.push_back(std::string("scalesPageToFit ") + (fit ? "1" : "0"));
}
void WebView::setBounces(bool bounces) {
    _calls.push_back(std::string("bounces ") + (bounces ? "1" : "0"));
}

void WebView::setVisible(bool visible) {
    Node::setVisible(visible);
}

void WebView::onEnter() {
    Node::onEnter();
    updateOverlayRect();
    // Made on the first entry and reused afterwards: `onExit` takes the listeners off the
    // dispatcher but the view keeps them.
    if (!_touchListener) {
        _touchListener = engine::EventListenerTouchOneByOne::create();
        // The view's own reference, which keeps the listener alive while it is not registered.
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        _touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
            // Returning false lets a touch outside the view, or on a hidden one, go on to the
            // listeners behind it. An accepted touch is swallowed even if there is no page to
            // receive it.
            if (!isShown() || !_overlayRect.containsPoint(touch->getLocation())) return false;
            forwardTouch(0, touch);
            return true;
        };
        _touchListener->onTouchMoved = [this](engine::Touch* touch, engine::Event*) { forwardTouch(1, touch); };
        _touchListener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) { forwardTouch(2, touch); };
        _touchListener->onTouchCancelled = [this](engine::Touch* touch, engine::Event*) { forwardTouch(3, touch); };
    }
    if (!_keyListener) {
        _keyListener = engine::EventListenerKeyboard::create();
        _keyListener->retain();
        _keyListener->onKeyPressed = [this](engine::EventKeyboard::KeyCode code, engine::Event*) {
            forwardKey(static_cast<int>(code), true);
        };
        _keyListener->onKeyReleased = [this](engine::EventKeyboard::KeyCode code, engine::Event*) {
            forwardKey(static_cast<int>(code), false);
        };
    }
    // Repeated on every entry, since `onExit` removed both.
    if (engine::EventDispatcher* d = getEventDispatcher()) {
        d->addEventListenerWithFixedPriority(_touchListener, kInputPriority);
        d->addEventListenerWithFixedPriority(_keyListener, kInputPriority);
    }
}

// The page is left alone, so it keeps its state and can go on loading while the view is off the
// scene.
void WebView::onExit() {
    if (engine::EventDispatcher* d = getEventDispatcher()) {
        if (_touchListener) d->removeEventListener(_touchListener);
        if (_keyListener) d->removeEventListener(_keyListener);
    }
    Node::onExit();
}

void WebView::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    updateOverlayRect();
    if (_browser && _browser->page) {
        const engine::GLView* glView = engine::SceneRunner::getInstance()->getGLView();
        const float scale = glView && glView->getScaleX() > 0 ? glView->getScaleX() : 1.0f;
        // Called each frame; `Page::resize` passes on only real changes. Rounding and limits make
        // the page size differ slightly from the rectangle, which `forwardTouch` evens out.
        _browser->page->resize(static_cast<int>(std::lround(_overlayRect.size.width)),
                               static_cast<int>(std::lround(_overlayRect.size.height)), scale);
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

// Takes the upright box around the four transformed corners. A 100 x 100 node turned by 45 degrees
// gets a box of about 141 x 141, and a mirrored node still gets a positive size.
void WebView::updateOverlayRect() {
    const engine::Size s = getContentSize();
    const engine::Vec2 corners[4] = {convertToWorldSpace(engine::Vec2(0, 0)),
                                     convertToWorldSpace(engine::Vec2(s.width, 0)),
                                     convertToWorldSpace(engine::Vec2(0, s.height)),
                                     convertToWorldSpace(engine::Vec2(s.width, s.height))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const engine::Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    _overlayRect = engine::Rect(minX, minY, maxX - minX, maxY - minY);
}

// ---- input --------------------------------------------------------------------------------------

void WebView::forwardTouch(int phase, engine::Touch* touch) {
    // The size test also guards the divisions below against zero.
    if (!_browser || !_browser->page || !(_overlayRect.size.width > 0) || !(_overlayRect.size.height > 0)) return;
    browser::Page* page = _browser->page.get();
    const engine::Vec2 at = touch->getLocation();
    // Scales from the rectangle to the page: with a view 5000 wide and its page limited to 4096, a
    // touch 2500 from the left lands at 2500 * 4096 / 5000 = 2048.
    const float x = (at.x - _overlayRect.getMinX()) * static_cast<float>(page->width()) / _overlayRect.size.width;
    // World y grows upwards and page y downwards, so the distance is measured from the top edge.
    const float y = (_overlayRect.getMaxY() - at.y) * static_cast<float>(page->height()) / _overlayRect.size.height;
    page->touch(phase, touch->getID(), static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

// Views are drawn in registry order, so the last shown one with a page lies on top. It alone gets
// the keys.
bool WebView::isFrontMostPage() const {
    const WebView* front = nullptr;
    for (const auto& entry : registry().views)
        if (entry.second->isShown() && entry.second->_browser && entry.second->_browser->page) front = entry.second;
    return front == this;
}

void WebView::forwardKey(int code, bool pressed) {
    const uint32_t keysym = keysymFor(code);
    if (!keysym || !isFrontMostPage()) return;
    // No null check is needed: `isFrontMostPage` is true only for a view that has a page.
    _browser->page->key(keysym, pressed);
}

// ---- queue --------------------------------------------------------------------------------------

void WebView::enqueue(Item item) {
    // Results are tied to the load current at this moment. A navigation starts a load of its own
    // and needs no stamp.
    if (item.kind != Item::Kind::Navigate) item.generation = _loadGeneration;
    _queue.push_back(std::move(item));
    scheduleFlush();
}

void WebView::scheduleFlush() {
    // One pending task is enough for however many items are added before it runs.
    if (_flushScheduled) return;
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    // Without a runner the items stay in the queue until a later call can schedule them or the
    // queue is flushed directly.
    if (!runner) return;
    _flushScheduled = true;
    const uint64_t serial = registry().serials[this];
    // Captures the serial and not the view, which may be destroyed before the task runs.
    runner->performOnMainThread([serial]() {
        auto it = registry().views.find(serial);
        if (it == registry().views.end()) return;
        WebView* view = it->second;
        // Cleared before delivery, so items added by a callback schedule the next flush.
        view->_flushScheduled = false;
        view->flushQueue();
    });
}

void WebView::flushQueue() {
    std::vector<Item> items;
    // Taken out in one go: what callbacks add lands in the emptied `_queue` and waits for the next
    // flush, and the loop below is not disturbed.
    items.swap(_queue);
    // A handler may release the last holder of this view (the page closes its layer).
    engine::RefPtr<WebView> self(this);
    for (const Item& item : items) deliver(item);
}

void WebView::pageStarted(const std::string& url) {
    // For a load of our own, `deliver` has set `_page` already. Returning here keeps the
    // generation, so its finish report still counts.
    if (url == _page) return;
    // A navigation the page made (a link, a script, the history) reached the main frame.
    _page = url;
    _pageLoaded = false;
    // Results queued for the page being left are stale from now on.
    ++_loadGeneration;
}

void WebView::startLoad(const Item& item) {
    // A missing file is settled without building a page for it.
    Browser* b = item.missing ? nullptr : browser();
    if (!b) {
        // With no engine the load counts as finished. The report goes through the queue like a
        // real one, so the owner's callback does not run inside this call, and it gets the
        // generation that `deliver` has just raised.
        enqueue(Item{item.missing ? Item::Kind::Fail : Item::Kind::Finish, item.url});
        return;
    }
    if (item.html)
        b->page->loadHtml(item.htmlText, item.url);
    else
        b->page->loadUri(item.engineUrl.empty() ? engineUrlFor(item.url) : item.engineUrl);
}

// A navigation is tested in a fixed order: page call, refused message, the owner's rule, then the
// load. Each outcome is noted in `_navigations`.
void WebView::deliver(const Item& item) {
    switch (item.kind) {
        case Item::Kind::Navigate: {
            // May be null even for an item with a decision, if the page was dropped while the item
            // waited.
            browser::Page* page = _browser ? _browser->page.get() : nullptr;
            const size_t colon = item.url.find(':');
            const std::string scheme = colon == std::string::npos ? std::string() : lower(item.url.substr(0, colon));
            // Schemes are compared without regard to case, and an empty `_scheme` turns page calls
            // off.
            if (!_scheme.empty() && colon != std::string::npos && scheme == lower(_scheme)) {
                _navigations.push_back(Navigation{item.url, Outcome::PageCall});
                // The engine is told to stay before the callback runs, since the callback may call
                // back into this view.
                if (page && item.decision) page->decide(item.decision, false);
                if (_onJSCallback) _onJSCallback(this, item.url);
                return;
            }
            // Comes before the owner's rule, so text posted by a page can never start a load.
            if (item.message) {
                _navigations.push_back(Navigation{item.url, Outcome::Blocked});
                engine::logPrint(engine::LOG_WARN, kTag, "page message refused (no page call): %s", item.url.c_str());
                return;
            }
            // With no rule set, every address that gets this far is allowed.
            if (_shouldStart && !_shouldStart(this, item.url)) {
                _navigations.push_back(Navigation{item.url, Outcome::Blocked});
                engine::logPrint(engine::LOG_INFO, kTag, "blocked %s", item.url.c_str());
                if (page && item.decision) page->decide(item.decision, false);
                return;
            }
            _navigations.push_back(Navigation{item.url, Outcome::Loaded});
            if (item.decision) {
                // The page goes on; its main frame becomes the page when it starts loading.
                if (page) page->decide(item.decision, true);
                return;
            }
            // Set before the load starts, so the finish report can be matched by address as well
            // as by generation.
            _page = item.url;
            _pageLoaded = false;
            ++_loadGeneration;
            startLoad(item);
            return;
        }
        case Item::Kind::Finish:
            // If page A's finish was queued at generation 3 and a load of B raised it to 4 first,
            // the report for A ends here.
            if (item.generation != _loadGeneration || item.url != _page) return;
            _pageLoaded = true;
            if (_onDidFinish) _onDidFinish(this, item.url);
            return;
        case Item::Kind::Fail:
            // A navigation the page made may fail before it became the page.
            if (item.generation != _loadGeneration) return;
            engine::logPrint(engine::LOG_WARN, kTag, "did fail %s", item.url.c_str());
            if (_onDidFail) _onDidFail(this, item.url);
            return;
        case Item::Kind::Gone:
            // The `Browser` and its texture remain; with no page `upload` returns false, which
            // brings up the placeholder.
            if (_browser) _browser->page.reset();
            return;
    }
}

// ---- testing ------------------------------------------------------------------------------------

struct TestingAccess {
    static const std::string& page(const WebView* view) { return view->_page; }
    static bool pageLoaded(const WebView* view) { return view->_pageLoaded; }
    static const std::vector<WebView::Script>& scripts(const WebView* view) { return view->_scripts; }
    static const std::vector<WebView::Navigation>& navigations(const WebView* view) { return view->_navigations; }
    static const std::vector<std::string>& calls(const WebView* view) { return view->_calls; }
    static int stopLoadingCount(const WebView* view) { return view->_stopLoadingCount; }
    static void inject(WebView* view, const std::string& url) {
        // Carries no decision, so an allowed address is loaded by `startLoad` as if the owner had
        // asked for it.
        view->enqueue(WebView::Item{WebView::Item::Kind::Navigate, url});
    }
    static void finish(WebView* view, bool ok) {
        // Raised first, so a report of the engine for the same load that is still queued goes
        // stale and the owner is not called twice. The callback runs directly, without the queue.
        ++view->_loadGeneration;
        if (ok) {
            view->_pageLoaded = true;
            if (view->_onDidFinish) view->_onDidFinish(view, view->_page);
        } else if (view->_onDidFail) {
            view->_onDidFail(view, view->_page);
        }
    }
    // Delivers right away. A task already scheduled still runs later and handles whatever was
    // queued since.
    static void flush(WebView* view) { view->flushQueue(); }
    static const browser::Page* enginePage(const WebView* view) {
        return view->_browser ? view->_browser->page.get() : nullptr;
    }
};

namespace testing {

// In creation order; the pointers hold no reference to the views.
std::vector<WebView*> all() {
    std::vector<WebView*> out;
    for (auto& entry : registry().views) out.push_back(entry.second);
    return out;
}
const std::string& page(const WebView* view) {
    return TestingAccess::page(view);
}
bool pageLoaded(const WebView* view) {
    return TestingAccess::pageLoaded(view);
}
const std::string& scheme(const WebView* view) {
    return view->getJavascriptInterfaceScheme();
}
const std::vector<WebView::Script>& scripts(const WebView* view) {
    return TestingAccess::scripts(view);
}
const std::vector<WebView::Navigation>& navigations(const WebView* view) {
    return TestingAccess::navigations(view);
}
const std::vector<std::string>& calls(const WebView* view) {
    return TestingAccess::calls(view);
}
bool isShown(const WebView* view) {
    return view->isShown();
}
int stopLoadingCount(const WebView* view) {
    return TestingAccess::stopLoadingCount(view);
}
void injectNavigation(WebView* view, const std::string& url) {
    TestingAccess::inject(view, url);
}
// Plays the part of a successful engine report for the current page, and `failLoad` that of a
// failed one.
void finishLoad(WebView* view) {
    TestingAccess::finish(view, true);
}
void failLoad(WebView* view) {
    TestingAccess::finish(view, false);
}
void flush(WebView* view) {
    TestingAccess::flush(view);
}
void setEngineEnabled(bool enabled) {
    // Affects views made afterwards; existing ones keep the choice made in `init`.
    engineWanted = enabled;
    // Before the engine's first start this also keeps it from starting at all.
    browser::setEnabled(enabled);
}
// Has an effect only before the engine's first start, which reads the name once.
void setEngineBackend(const std::string& library) {
    browser::setBackendLibrary(library);
}
bool hasEnginePage(const WebView* view) {
    return TestingAccess::enginePage(view) != nullptr;
}
// 0 stands both for a view without a page and for a page that has not drawn yet.
uint64_t pageFrames(const WebView* view) {
    const browser::Page* page = TestingAccess::enginePage(view);
    return page ? page->frameSerial() : 0;
}

}  // namespace testing
}  // namespace webview
