/*
 * Puts a host-drawn web view over the game and brings the page's calls back into C++. Outgoing
 * methods go through one shared lookup of the host's helper class; loadFromFile and call also send
 * the bridge's handle. The exported callbackJS function receives a handle and a URL, finds the
 * live bridge on the main thread, cuts the URL into a name and parameters and passes them to
 * _callCallback. One removed flag is shared by the bridges: removeWebView sets it, and page calls
 * are dropped until the next init clears it.
 */
#include "parents/QJWebView.h"

#include <cmath>
#include <set>

#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "jni/JniSupport.h"
#include "platform/JniCall.h"

namespace {

const char* const kTag = "API JNI";
bool removed = false;

// Live bridges: a handle from the host is used only when it names one of them.
std::set<const QJWebView*>& liveBridges() {
    static std::set<const QJWebView*> bridges;
    return bridges;
}

const vq::JniStaticMethodLookup& helper() {
    static const vq::JniStaticMethodLookup lookup(&kJNIPakageName, kTag);
    return lookup;
}

// Truncates towards zero: 12.9 gives 12 and -3.7 gives -3. Infinity and NaN become 0, since
// converting them to int is undefined.
int whole(float v) {
    return std::isfinite(v) ? static_cast<int>(v) : 0;
}

// Keeps empty pieces and returns at least one: "" gives one empty piece, "a=b=" gives three.
// getParams counts pieces, so dropping the empty ones would change which parameters it accepts.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t hit = text.find(sep, at);
        parts.push_back(text.substr(at, hit == std::string::npos ? std::string::npos : hit - at));
        if (hit == std::string::npos) break;
        at = hit + 1;
    }
    return parts;
}

}  // namespace

QJWebView* QJWebView::create() {
    auto* bridge = new QJWebView();
    bridge->init();
    bridge->autorelease();
    return bridge;
}

QJWebView::QJWebView() {
    liveBridges().insert(this);
}

QJWebView::~QJWebView() {
    liveBridges().erase(this);
}

bool QJWebView::init() {
    removed = false;
    return true;
}

void QJWebView::setScroll(bool) {}

jlong QJWebView::getHandle() const {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(this));
}

// Compares numbers and never casts the handle to a pointer, so the handle of a destroyed bridge is
// not dereferenced; the destructor has taken that bridge out of the set.
QJWebView* QJWebView::fromHandle(jlong handle) {
    for (const QJWebView* bridge : liveBridges())
        if (bridge->getHandle() == handle) return const_cast<QJWebView*>(bridge);
    return nullptr;
}

bool QJWebView::isRemoved() {
    return removed;
}

void QJWebView::showWebViewWithURL(const std::string& url, float x, float y, float width, float height) {
    vq::callStaticVoid(helper(), "displayWebview", "(IIII)V", whole(x), whole(y), whole(width), whole(height));
    vq::callStaticVoid(helper(), "updateUrl", "(Ljava/lang/String;)V", url);
}

void QJWebView::showWebView(float x, float y, float width, float height) {
    showWebViewWithURL(std::string(), x, y, width, height);
}

void QJWebView::updateURL(const std::string& url) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "updateURL:%s", url.c_str());
    vq::callStaticVoid(helper(), "updateUrl", "(Ljava/lang/String;)V", url);
}

void QJWebView::loadFromFile(const std::string& path) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "loadFromFile:%s", path.c_str());
    const long long handle = getHandle();
    vq::callStaticVoid(helper(), "loadHtmlFromFile", "(Ljava/lang/String;J)V", path, handle);
    engine::logPrint(engine::LOG_DEBUG, kTag, "loadFromFile:%lld", handle);
}

void QJWebView::showWebViewWithFile(const std::string& path, float x, float y, float width, float height) {
    showWebView(x, y, width, height);
    loadFromFile(path);
}

void QJWebView::removeWebView() {
    engine::logPrint(engine::LOG_DEBUG, kTag, "removeWebview");
    // Set before the host call, so page calls that arrive while the view is going away are already
    // dropped.
    removed = true;
    vq::callStaticVoid(helper(), "removeWebview", "()V");
}

void QJWebView::call(const std::string& function, const Params& params) {
    const long long handle = getHandle();
    engine::logPrint(engine::LOG_DEBUG, kTag, "QJWebView::call 126: %lld", handle);
    const vq::JniStringMap map(params.begin(), params.end());
    vq::callStaticVoid(helper(), "callJsOnWebview", "(Ljava/lang/String;Ljava/util/Map;J)V", function, map, handle);
}

void QJWebView::addCallback(const std::string& name, Handler handler) {
    _callbacks.emplace(name, std::move(handler));
}

std::string QJWebView::getHost(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon + 3 > url.size()) return std::string();
    const size_t start = colon + 3;
    const size_t slash = url.find('/', start);
    return url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
}

QJWebView::Params QJWebView::getParams(const std::string& url) {
    const size_t q = url.find('?');
    const std::string query = q == std::string::npos ? url : url.substr(q + 1);
    Params params;
    for (const std::string& piece : split(query, '&')) {
        const std::vector<std::string> parts = split(piece, '=');
        if (parts.size() == 2) params.emplace(parts[0], parts[1]);
    }
    return params;
}

void QJWebView::_callCallback(const std::string& name, const Params& params) {
    if (removed) return;
    engine::logPrint(engine::LOG_DEBUG, kTag, "_callCallback:%s", name.c_str());
    auto it = _callbacks.find(name);
    if (it == _callbacks.end()) {
        engine::logPrint(engine::LOG_DEBUG, kTag, "_callCallback with name %s not registered.", name.c_str());
        return;
    }
    // A handler may release the bridge (its page closes the scene).
    engine::RefPtr<QJWebView> self(this);
    Handler handler = it->second;
    handler(this, params);
}

extern "C" JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callbackJS(JNIEnv* env, jclass,
                                                                                              jstring url,
                                                                                              jlong handle) {
    if (removed) return;
    engine::logPrint(engine::LOG_DEBUG, kTag, "JNIEXPORT_callbackJS:%lld", static_cast<long long>(handle));
    if (handle != 0) engine::logPrint(engine::LOG_DEBUG, kTag, "JNIEXPORT_callbackJS: _callCallback");
    // Converted on the calling thread, because env and the local reference url are valid only
    // during this call, while deliver may run later on another thread and so captures its own
    // string.
    const std::string text = env ? jnisupport::toUtf8(env, url) : std::string();
    auto deliver = [text, handle]() {
        // Checked again, because the view can be removed between the host's call and this run on
        // the main thread.
        if (removed) return;
        QJWebView* bridge = QJWebView::fromHandle(handle);
        if (!bridge) {
            engine::logPrint(engine::LOG_WARN, kTag, "callbackJS: no bridge for handle %lld; dropped",
                             static_cast<long long>(handle));
            return;
        }
        bridge->_callCallback(QJWebView::getHost(text), QJWebView::getParams(text));
    };
    if (engine::isMainThread())
        deliver();
    else
        engine::SceneRunner::getInstance()->performOnMainThread(deliver);
}
