#include "webview/WebView.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>

#include "engine/Camera.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/RenderCommand.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Touch.h"

namespace webview {
namespace {

const char* const kTag = "webview";
const char* const kAssetPrefix = "file:///android_asset/";
// Before every other touch listener: a native view over the GL view sees its touches first.
const int kTouchPriority = -(1 << 30);
const float kFrameWidth = 2;

// Live views by serial, so queued deliveries find out whether their view still exists.
struct Registry {
    std::map<uint64_t, WebView*> views;
    std::map<const WebView*, uint64_t> serials;
    uint64_t next = 1;
};
Registry& registry() {
    static Registry r;
    return r;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

void addQuad(std::vector<engine::V3F_C4B_T2F>& verts, std::vector<unsigned short>& indices, const engine::Rect& r,
             const engine::Color4B& color) {
    const auto base = static_cast<unsigned short>(verts.size());
    const float xs[4] = {r.getMinX(), r.getMaxX(), r.getMinX(), r.getMaxX()};
    const float ys[4] = {r.getMinY(), r.getMinY(), r.getMaxY(), r.getMaxY()};
    for (int i = 0; i < 4; ++i) {
        engine::V3F_C4B_T2F v;
        v.vertices = engine::Vec3(xs[i], ys[i], 0);
        v.colors = color;
        v.texCoords = engine::Tex2F(0, 0);
        verts.push_back(v);
    }
    const unsigned short idx[6] = {0, 1, 2, 3, 2, 1};
    for (unsigned short i : idx) indices.push_back(static_cast<unsigned short>(base + i));
}

// Frame step 4, after the scene's render: the placeholders of the shown views, in creation order.
void drawOverlays() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    engine::Renderer* renderer = runner ? runner->getRenderer() : nullptr;
    if (!renderer) return;
    engine::ShaderProgram* program = engine::ProgramCache::getInstance()->getProgram(engine::SHADER_POSITION_COLOR);
    if (!program) return;
    std::vector<engine::V3F_C4B_T2F> verts;
    std::vector<unsigned short> indices;
    for (auto& entry : registry().views) {
        WebView* view = entry.second;
        const engine::Rect& r = view->getOverlayRect();
        if (!view->isShown() || !(r.size.width > 0) || !(r.size.height > 0)) continue;
        const float w = std::min(kFrameWidth, std::min(r.size.width, r.size.height) / 2);
        const engine::Color4B grey(166, 166, 166, 255);
        addQuad(verts, indices, r, engine::Color4B(255, 255, 255, 255));
        addQuad(verts, indices, engine::Rect(r.getMinX(), r.getMinY(), r.size.width, w), grey);
        addQuad(verts, indices, engine::Rect(r.getMinX(), r.getMaxY() - w, r.size.width, w), grey);
        addQuad(verts, indices, engine::Rect(r.getMinX(), r.getMinY(), w, r.size.height), grey);
        addQuad(verts, indices, engine::Rect(r.getMaxX() - w, r.getMinY(), w, r.size.height), grey);
    }
    if (verts.empty()) return;
    engine::Mat4 view;
    if (engine::Scene* scene = runner->getRunningScene())
        if (engine::Camera* camera = scene->getDefaultCamera()) view = camera->getViewMatrix();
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
    cmd->init(0, 0u, engine::ProgramState::getOrCreateWithProgram(program), engine::BlendFunc::DISABLE, t, view, 0);
    renderer->addCommand(cmd);
    renderer->render();
}

void installOverlayHook() {
    if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) runner->setAfterVisitHook(drawOverlays);
}

}  // namespace

WebView* WebView::create() {
    auto* view = new WebView();
    if (view->init()) {
        view->autorelease();
        return view;
    }
    engine::logPrint(engine::LOG_ERROR, kTag, "WebView::create: init failed");
    view->release();
    return nullptr;
}

WebView::WebView() {
    Registry& r = registry();
    const uint64_t serial = r.next++;
    r.views[serial] = this;
    r.serials[this] = serial;
}

WebView::~WebView() {
    if (_touchListener) {
        if (engine::EventDispatcher* d = getEventDispatcher()) d->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
    Registry& r = registry();
    auto it = r.serials.find(this);
    if (it != r.serials.end()) {
        r.views.erase(it->second);
        r.serials.erase(it);
    }
}

bool WebView::init() {
    if (!Node::init()) return false;
    installOverlayHook();
    return true;
}

void WebView::setJavascriptInterfaceScheme(const std::string& scheme) {
    _scheme = scheme;
}

void WebView::loadFile(const std::string& path) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string full = path.empty() ? std::string() : files->fullPathForFilename(path);
    Item item{Item::Kind::Navigate, std::string(), false, 0};
    if (full.empty() || !files->isFileExist(full)) {
        engine::logPrint(engine::LOG_WARN, kTag, "loadFile: no file %s", path.c_str());
        item.url = kAssetPrefix + path;
        item.missing = true;
    } else if (full.compare(0, 7, "assets/") == 0) {
        item.url = kAssetPrefix + full.substr(7);
    } else {
        item.url = "file://" + full;
    }
    enqueue(std::move(item));
}

void WebView::loadURL(const std::string& url) {
    enqueue(Item{Item::Kind::Navigate, url, false, 0});
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
    _html = html;
    const std::string url = baseUrl.empty() ? std::string("about:blank") : baseUrl;
    _calls.push_back("loadHTMLString " + url);
    enqueue(Item{Item::Kind::Navigate, url, false, 0});
}

void WebView::evaluateJS(const std::string& js) {
    _scripts.push_back(Script{js, _page, _pageLoaded});
}

void WebView::stopLoading() {
    ++_stopLoadingCount;
    ++_loadGeneration;
}

void WebView::reload() {
    _calls.emplace_back("reload");
}
void WebView::goBack() {
    _calls.emplace_back("goBack");
}
void WebView::goForward() {
    _calls.emplace_back("goForward");
}
void WebView::setScalesPageToFit(bool fit) {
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
    if (!_touchListener) {
        _touchListener = engine::EventListenerTouchOneByOne::create();
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        _touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
            return isShown() && _overlayRect.containsPoint(touch->getLocation());
        };
    }
    if (engine::EventDispatcher* d = getEventDispatcher())
        d->addEventListenerWithFixedPriority(_touchListener, kTouchPriority);
}

void WebView::onExit() {
    if (_touchListener)
        if (engine::EventDispatcher* d = getEventDispatcher()) d->removeEventListener(_touchListener);
    Node::onExit();
}

void WebView::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    updateOverlayRect();
    Node::visit(renderer, parentTransform, parentFlags);
}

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

// ---- queue --------------------------------------------------------------------------------------

void WebView::enqueue(Item item) {
    if (item.kind != Item::Kind::Navigate) item.generation = _loadGeneration;
    _queue.push_back(std::move(item));
    scheduleFlush();
}

void WebView::scheduleFlush() {
    if (_flushScheduled) return;
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    if (!runner) return;
    _flushScheduled = true;
    const uint64_t serial = registry().serials[this];
    runner->performOnMainThread([serial]() {
        auto it = registry().views.find(serial);
        if (it == registry().views.end()) return;
        WebView* view = it->second;
        view->_flushScheduled = false;
        view->flushQueue();
    });
}

void WebView::flushQueue() {
    std::vector<Item> items;
    items.swap(_queue);
    // A handler may release the last holder of this view (the page closes its layer).
    engine::RefPtr<WebView> self(this);
    for (const Item& item : items) deliver(item);
}

void WebView::deliver(const Item& item) {
    switch (item.kind) {
        case Item::Kind::Navigate: {
            const size_t colon = item.url.find(':');
            const std::string scheme = colon == std::string::npos ? std::string() : lower(item.url.substr(0, colon));
            if (!_scheme.empty() && colon != std::string::npos && scheme == lower(_scheme)) {
                _navigations.push_back(Navigation{item.url, Outcome::PageCall});
                if (_onJSCallback) _onJSCallback(this, item.url);
                return;
            }
            if (_shouldStart && !_shouldStart(this, item.url)) {
                _navigations.push_back(Navigation{item.url, Outcome::Blocked});
                engine::logPrint(engine::LOG_INFO, kTag, "blocked %s", item.url.c_str());
                return;
            }
            _navigations.push_back(Navigation{item.url, Outcome::Loaded});
            _page = item.url;
            _pageLoaded = false;
            ++_loadGeneration;
            enqueue(Item{item.missing ? Item::Kind::Fail : Item::Kind::Finish, item.url, false, 0});
            return;
        }
        case Item::Kind::Finish:
            if (item.generation != _loadGeneration || item.url != _page) return;
            _pageLoaded = true;
            if (_onDidFinish) _onDidFinish(this, item.url);
            return;
        case Item::Kind::Fail:
            if (item.generation != _loadGeneration || item.url != _page) return;
            engine::logPrint(engine::LOG_WARN, kTag, "did fail %s", item.url.c_str());
            if (_onDidFail) _onDidFail(this, item.url);
            return;
    }
}

// ---- testing ------------------------------------------------------------------------------------

struct TestingAccess {
    static WebView& v(const WebView* view) { return *const_cast<WebView*>(view); }
    static const std::string& page(const WebView* view) { return view->_page; }
    static bool pageLoaded(const WebView* view) { return view->_pageLoaded; }
    static const std::vector<WebView::Script>& scripts(const WebView* view) { return view->_scripts; }
    static const std::vector<WebView::Navigation>& navigations(const WebView* view) { return view->_navigations; }
    static const std::vector<std::string>& calls(const WebView* view) { return view->_calls; }
    static int stopLoadingCount(const WebView* view) { return view->_stopLoadingCount; }
    static void inject(WebView* view, const std::string& url) {
        view->enqueue(WebView::Item{WebView::Item::Kind::Navigate, url, false, 0});
    }
    static void finish(WebView* view, bool ok) {
        ++view->_loadGeneration;
        if (ok) {
            view->_pageLoaded = true;
            if (view->_onDidFinish) view->_onDidFinish(view, view->_page);
        } else if (view->_onDidFail) {
            view->_onDidFail(view, view->_page);
        }
    }
    static void flush(WebView* view) { view->flushQueue(); }
};

namespace testing {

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
void finishLoad(WebView* view) {
    TestingAccess::finish(view, true);
}
void failLoad(WebView* view) {
    TestingAccess::finish(view, false);
}
void flush(WebView* view) {
    TestingAccess::flush(view);
}

}  // namespace testing
}  // namespace webview
