/*
 * Runs offscreen browser pages and turns what the engine does into client calls and plain RGBA
 * buffers. `available()` starts the shared engine at most once, and `pump()` then runs the main
 * context in which the `PageSignals` handlers are called. A navigation that is not the page's own
 * load is held in `_pending` under a number until `Page::decide` answers it. Frames travel
 * separately: the export callback reaches the page through its `Sink`, which can outlive the page,
 * and `takeFrame` converts the pixels and raises the serial that tells readers there is something
 * new.
 */
#include "webview/BrowserPage.h"

#include <unistd.h>
#include <wayland-server-core.h>
#include <wayland-server-protocol.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <cmath>

#include "engine/Log.h"

#ifndef VQ_WPE_HELPER_DIR
// Used when the build names no other folder. `start` looks here for the two helper programs and
// does not start the engine without them.
#define VQ_WPE_HELPER_DIR "/usr/lib/x86_64-linux-gnu/wpe-webkit-1.1"
#endif

namespace webview {
namespace browser {

// Where a page's frames go: the page while it lives. The engine may hand over a frame after the
// page went (its web view is released a little later), so the page is looked up here each time.
struct Page::Sink {
    // Set to null by the page's destructor; `PageSignals::frame` tests it before copying.
    Page* page = nullptr;
    // Needed even after the page went, because a late buffer still has to be released and
    // acknowledged through it. `destroySink` destroys it.
    wpe_view_backend_exportable_fdo* exportable = nullptr;
};

namespace {
const char* const kTag = "webview";
}  // namespace

// ---- signals ------------------------------------------------------------------------------------

struct PageSignals {
    // TRUE tells the engine that the decision is taken or will be taken later; FALSE leaves it to
    // the engine's default handling.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
        auto* page = static_cast<Page*>(data);
        // Response checks, such as whether a content type can be shown, are not navigations and
        // keep the default handling.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = action ? webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)) : nullptr;
        // Without an address there is nothing to ask the client about, so the navigation is
        // refused at once.
        if (!uri) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        // The engine adds a slash to an address that has a host but no path, so the requested text
        // matches with or without a final "/". A redirect goes to the client even when its target
        // matches.
        if (!newWindow && !page->_ownLoad.empty() && !webkit_navigation_action_is_redirect(action) &&
            (page->_ownLoad == uri || page->_ownLoad + "/" == uri)) {
            // Cleared on the first match, so a later link to the same address is put to the
            // client.
            page->_ownLoad.clear();
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // Answered in a later frame, by the client's navigation rule.
        const uint64_t id = page->_nextDecision++;
        // The extra reference keeps the decision open after this handler returns; `decide` or the
        // destructor drops it. The entry is stored before the client is called, so an answer given
        // from inside `pageNavigation` finds it.
        page->_pending[id] = Page::Pending{WEBKIT_POLICY_DECISION(g_object_ref(decision)), newWindow, uri};
        page->_client->pageNavigation(id, uri);
        return TRUE;
    }

    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* page = static_cast<Page*>(data);
        const char* uri = webkit_web_view_get_uri(view);
        switch (event) {
            case WEBKIT_LOAD_STARTED:
                // Each load starts clean, so the failure of an earlier one does not hide the
                // success of this one.
                page->_loadFailed = false;
                break;
            case WEBKIT_LOAD_REDIRECTED:
                break;
            // Until now the view named the page it is leaving (for navigations the page made).
            case WEBKIT_LOAD_COMMITTED:
                page->_client->pageCommitted(uri ? uri : "");
                break;
            case WEBKIT_LOAD_FINISHED:
                // The engine sends "finished" after a failed load too; the flag keeps the client
                // from hearing both outcomes.
                if (!page->_loadFailed) page->_client->pageLoadFinished();
                break;
        }
    }

    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* page = static_cast<Page*>(data);
        // Set before the cancel test below, so a cancelled load is not reported as finished
        // either.
        page->_loadFailed = true;
        // A load we stopped or replaced, or a navigation the rule refused, is no failure of the page.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
            return TRUE;
        page->_client->pageLoadFailed(uri ? uri : "", error ? error->message : "");
        // No engine error page: the view keeps what it showed.
        return TRUE;
    }

    static void terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* page = static_cast<Page*>(data);
        // The end is reported once; nothing resets the flag, so a page that is gone stays gone.
        if (page->_gone) return;
        page->_gone = true;
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "its process crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "its process ran out of memory"
                                                                                : "its process was ended";
        page->_client->pageGone(why);
    }

    static void message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* page = static_cast<Page*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        // A page that posts an object or a number gets no conversion: the message is logged and
        // dropped.
        if (!value || !jsc_value_is_string(value)) {
            engine::logPrint(engine::LOG_WARN, kTag, "page message dropped: not a string");
            return;
        }
        char* text = jsc_value_to_string(value);
        page->_client->pageMessage(text ? text : "");
        // The text was allocated for this handler. The client was given a temporary string made
        // from it, so it can be freed now.
        g_free(text);
    }

    // A rendered frame: copied for the next upload, then handed back at once.
    static void frame(void* data, wpe_fdo_shm_exported_buffer* buffer) {
        auto* sink = static_cast<Page::Sink*>(data);
        wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
        // With the page gone or no shared-memory buffer the copy is skipped, but the two calls at
        // the end still run.
        if (sink->page && shm) {
            const uint32_t format = wl_shm_buffer_get_format(shm);
            if (format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888) {
                // Reads of the pixels must stay between begin and end: the memory belongs to a
                // pool shared with another process, and libwayland handles the bus error raised if
                // that pool shrinks meanwhile.
                wl_shm_buffer_begin_access(shm);
                sink->page->takeFrame(static_cast<const unsigned char*>(wl_shm_buffer_get_data(shm)),
                                      wl_shm_buffer_get_width(shm), wl_shm_buffer_get_height(shm),
                                      wl_shm_buffer_get_stride(shm), format == WL_SHM_FORMAT_XRGB8888);
                wl_shm_buffer_end_access(shm);
            } else {
                engine::logPrint(engine::LOG_WARN, kTag, "page frame of pixel format %u dropped", format);
            }
        }
        // Reached for dropped frames too. The engine waits for the frame to be completed before it
        // sends the next one, so leaving this out on any path would freeze the page's picture.
        wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(sink->exportable, buffer);
        wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink->exportable);
    }
};

namespace {

// The longest `pump` runs, in microseconds, and the most dispatches it makes.
const gint64 kPumpBudgetUs = 4000;
// Counts across both loops of `pump`, so a flood of tiny events ends the call as well.
const int kPumpMaxDispatches = 256;
// In page units, applied to each side by `clampSide`. The frame itself may be larger: 4096 units
// at scale 2 give 8192 pixels.
const int kMaxPageSide = 4096;

// The state shared by every page of the process. The setters change `enabled` and `backend`, and
// `start` reads them once.
struct Engine {
    bool tried = false;
    bool running = false;
    bool enabled = true;
    std::string backend = "libWPEBackend-fdo-1.0.so.1";
    // Why `start` gave up; `available` puts it in the log line.
    std::string reason;
    WebKitWebContext* context = nullptr;
    // A page that never loads anything: it keeps the web process, so pages made one after the
    // other (a layer built anew on every entry) share it instead of starting one each.
    WebKitWebView* anchor = nullptr;
};

Engine& engineState() {
    static Engine e;
    return e;
}

// Monotonic, so changes of the wall clock do not disturb input times. The 32-bit value wraps after
// about 49 days.
uint32_t nowMs() {
    return static_cast<uint32_t>(g_get_monotonic_time() / 1000);
}

// Keeps sides within 1 to 4096: a view not laid out yet asks for 0 and gets 1, and 5000 becomes
// 4096.
int clampSide(int side) {
    return side < 1 ? 1 : (side > kMaxPageSide ? kMaxPageSide : side);
}

// The slots are positional and just the shared-memory one is filled, so frames arrive through
// `PageSignals::frame` alone.
const wpe_view_backend_exportable_fdo_client kExportClient = {nullptr, nullptr, PageSignals::frame, nullptr, nullptr};

// Called by the engine when it frees the view's backend. The exportable goes first, since it holds
// `sink` as its callback data.
void destroySink(void* data) {
    auto* sink = static_cast<Page::Sink*>(data);
    wpe_view_backend_exportable_fdo_destroy(sink->exportable);
    delete sink;
}

// A view on a new exportable backend whose frames go to `sink`.
WebKitWebView* makeView(Page::Sink* sink, int width, int height, WebKitUserContentManager* content) {
    Engine& e = engineState();
    // `sink` becomes callback data here, and the view backend made below takes it over together
    // with `destroySink`. Callers must not delete it themselves.
    sink->exportable = wpe_view_backend_exportable_fdo_create(&kExportClient, sink, static_cast<uint32_t>(width),
                                                              static_cast<uint32_t>(height));
    wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(sink->exportable);
    WebKitWebViewBackend* viewBackend = webkit_web_view_backend_new(backend, destroySink, sink);
    WebKitSettings* settings = webkit_settings_new_with_settings("enable-developer-extras", FALSE, nullptr);
    // Relating a view to the anchor gives it the anchor's context and web process. The other
    // branch serves the anchor itself, made while `e.anchor` is still null, and passes no content
    // manager on.
    GObject* view = e.anchor ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", viewBackend,
                                                                  "related-view", e.anchor, "settings", settings,
                                                                  "user-content-manager", content, nullptr))
                             : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", viewBackend,
                                                                  "web-context", e.context, "settings", settings,
                                                                  nullptr));
    // The view holds its own reference to the settings by now.
    g_object_unref(settings);
    // There is no window that could report these states. Without them the engine would treat the
    // page as hidden and could hold back its drawing.
    wpe_view_backend_add_activity_state(backend, wpe_view_activity_state_visible | wpe_view_activity_state_focused |
                                                     wpe_view_activity_state_in_window);
    return WEBKIT_WEB_VIEW(view);
}

// Each step needs the one before it, and the first that fails leaves its cause in `reason`.
bool start(Engine& e) {
    if (!e.enabled) {
        e.reason = "turned off";
        return false;
    }
    // Checked before any engine call, because the engine launches these programs by itself later.
    // A missing one thus ends in a log line and the placeholder.
    for (const char* helper : {"WPEWebProcess", "WPENetworkProcess"}) {
        const std::string path = std::string(VQ_WPE_HELPER_DIR) + "/" + helper;
        if (access(path.c_str(), X_OK) != 0) {
            e.reason = "no " + path;
            return false;
        }
    }
    // The loader must know the backend library before the shared-memory setup and the first view
    // use it.
    if (!wpe_loader_init(e.backend.c_str())) {
        e.reason = "backend " + e.backend + " could not be loaded";
        return false;
    }
    if (!wpe_fdo_initialize_shm()) {
        e.reason = "shared-memory frames could not be set up";
        return false;
    }
    e.context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(e.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Its sink has no page, so frames of the 1 x 1 anchor are just released.
    e.anchor = makeView(new Page::Sink(), 1, 1, nullptr);
    return true;
}

// Runs in a later `pump()`. The finish call is needed to learn of an error, even though the value
// is thrown away.
void scriptDone(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    WebKitJavascriptResult* value = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) webkit_javascript_result_unref(value);
    if (error) {
        engine::logPrint(engine::LOG_DEBUG, kTag, "page script failed: %s", error->message);
        g_error_free(error);
    }
}

}  // namespace

// ---- engine -------------------------------------------------------------------------------------

bool available() {
    Engine& e = engineState();
    if (!e.tried) {
        // Set before the attempt and never cleared, so a failed start is not repeated and later
        // setter calls change nothing.
        e.tried = true;
        e.running = start(e);
        if (e.running)
            engine::logPrint(engine::LOG_INFO, kTag, "browser engine started (WPE WebKit %u.%u.%u)",
                             webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
        else if (e.enabled)
            engine::logPrint(engine::LOG_WARN, kTag, "browser engine unavailable (%s): pages show a placeholder",
                             e.reason.c_str());
    }
    return e.running;
}

void setEnabled(bool enabled) {
    engineState().enabled = enabled;
}

void setBackendLibrary(const std::string& library) {
    engineState().backend = library;
}

// Works in two stages: first it drains what is ready without waiting, then, if there was anything,
// it waits for answers until the budget ends.
void pump() {
    if (!engineState().running) return;
    const gint64 end = g_get_monotonic_time() + kPumpBudgetUs;
    int dispatched = 0;
    while (dispatched < kPumpMaxDispatches && g_main_context_iteration(nullptr, FALSE)) {
        ++dispatched;
        // Tested after each dispatch, so a single slow handler can overrun the budget.
        if (g_get_monotonic_time() > end) return;
    }
    if (dispatched == 0) return;
    // The engine is at work (a page loading or drawing): its processes answer within a fraction of
    // a millisecond, so the rest of the budget goes to their answers rather than one exchange per
    // frame. An idle engine costs the frame nothing.
    bool expired = false;
    const gint64 left = end - g_get_monotonic_time();
    if (left <= 0) return;
    // Wakes the blocking iteration below, which could otherwise wait as long as the engine stays
    // silent. After 1500 of the 4000 microseconds, 2500 are left and the timer is set to 2500 /
    // 1000 + 1 = 3 ms, rounded up.
    const guint timer = g_timeout_add(static_cast<guint>(left / 1000 + 1), [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &expired);
    while (!expired && dispatched < kPumpMaxDispatches) {
        g_main_context_iteration(nullptr, TRUE);
        ++dispatched;
    }
    // The timer points at the local `expired`, so it must not outlive this call. One that fired
    // has already removed itself.
    if (!expired) g_source_remove(timer);
}

std::string fileUriFromPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::string();
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

std::string pathFromFileUri(const std::string& uri) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    std::string out = path ? path : "";
    g_free(path);
    return out;
}

// ---- page ---------------------------------------------------------------------------------------

std::unique_ptr<Page> Page::create(Client* client, const std::string& handler, int width, int height, float scale) {
    // May start the engine. The client is not owned and has to outlive the page, which calls it
    // through a plain pointer.
    if (!client || !available()) return nullptr;
    std::unique_ptr<Page> page(new Page());
    page->_client = client;
    page->_width = clampSide(width);
    page->_height = clampSide(height);
    page->_scale = scale > 0 ? scale : 1;
    page->_sink = new Sink();
    // Linked before the view exists, so the first frame already finds its page.
    page->_sink->page = page.get();
    // One per page, so pages that share a web process still keep their message handlers apart.
    page->_content = webkit_user_content_manager_new();
    page->_view = makeView(page->_sink, page->_width, page->_height, page->_content);
    // Borrowed from the exportable and valid as long as the view's backend lives.
    page->_backend = wpe_view_backend_exportable_fdo_get_view_backend(page->_sink->exportable);
    wpe_view_backend_dispatch_set_device_scale_factor(page->_backend, page->_scale);
    // The handlers get the bare page pointer, which is also the key by which the destructor
    // disconnects them.
    g_signal_connect(page->_view, "decide-policy", G_CALLBACK(PageSignals::decidePolicy), page.get());
    g_signal_connect(page->_view, "load-changed", G_CALLBACK(PageSignals::loadChanged), page.get());
    g_signal_connect(page->_view, "load-failed", G_CALLBACK(PageSignals::loadFailed), page.get());
    g_signal_connect(page->_view, "web-process-terminated", G_CALLBACK(PageSignals::terminated), page.get());
    page->setMessageHandler(handler);
    return page;
}

Page::~Page() {
    // A decision dropped unanswered would let its navigation through.
    for (auto& entry : _pending) {
        webkit_policy_decision_ignore(entry.second.decision);
        g_object_unref(entry.second.decision);
    }
    _pending.clear();
    disconnectHandler();
    if (_view) {
        // Disconnected before the load is stopped: stopping raises a load failure, which would
        // otherwise call into a page being destroyed.
        g_signal_handlers_disconnect_by_data(_view, this);
        webkit_web_view_stop_loading(_view);
    }
    _sink->page = nullptr;
    // The view's backend (and with it the sink) goes when the engine lets go of the view.
    if (_view) g_object_unref(_view);
    if (_content) g_object_unref(_content);
}

void Page::connectHandler() {
    // An empty name means the page has no message channel.
    if (_handler.empty() || !_content) return;
    if (!webkit_user_content_manager_register_script_message_handler(_content, _handler.c_str())) {
        engine::logPrint(engine::LOG_WARN, kTag, "message handler '%s' could not be registered", _handler.c_str());
        return;
    }
    // The part after "::" limits the signal to messages posted to this handler name.
    const std::string signal = "script-message-received::" + _handler;
    _messageSignal = g_signal_connect(_content, signal.c_str(), G_CALLBACK(PageSignals::message), this);
}

void Page::disconnectHandler() {
    if (!_content) return;
    if (_messageSignal) g_signal_handler_disconnect(_content, _messageSignal);
    // Zero is never a valid signal id, so it stands for "not connected" here and in
    // `setMessageHandler`.
    _messageSignal = 0;
    if (!_handler.empty()) webkit_user_content_manager_unregister_script_message_handler(_content, _handler.c_str());
}

void Page::setMessageHandler(const std::string& handler) {
    // The same name is skipped only while connected, so calling again after a failed registration
    // tries once more.
    if (handler == _handler && _messageSignal) return;
    // Must come before `_handler` changes, because the old name is needed to unregister it.
    disconnectHandler();
    _handler = handler;
    connectHandler();
}

void Page::loadUri(const std::string& uri) {
    // Set before the load begins, since `decidePolicy` compares against it.
    _ownLoad = uri;
    webkit_web_view_load_uri(_view, uri.c_str());
}

void Page::loadHtml(const std::string& html, const std::string& baseUri) {
    // A page made from text goes by its base address, so that is what the navigation check is
    // compared with.
    _ownLoad = baseUri;
    webkit_web_view_load_html(_view, html.c_str(), baseUri.c_str());
}

void Page::runScript(const std::string& script) {
    webkit_web_view_run_javascript(_view, script.c_str(), nullptr, scriptDone, nullptr);
}

void Page::stop() {
    // The engine reports this as a cancelled load, which `loadFailed` keeps from the client: a
    // stopped load ends with neither a finish nor a failure.
    webkit_web_view_stop_loading(_view);
}

void Page::reload() {
    // Reloads and history moves do not set `_ownLoad`, so a navigation check they raise goes to
    // the client unless it matches a load of ours still waiting for its own check.
    webkit_web_view_reload(_view);
}

void Page::goBack() {
    webkit_web_view_go_back(_view);
}

void Page::goForward() {
    webkit_web_view_go_forward(_view);
}

bool Page::canGoBack() const {
    return webkit_web_view_can_go_back(_view);
}

void Page::decide(uint64_t id, bool go) {
    auto it = _pending.find(id);
    if (it == _pending.end()) return;
    // Copied and erased before the engine is called, so a second answer to the same id finds
    // nothing and returns above.
    const Pending pending = it->second;
    _pending.erase(it);
    if (pending.newWindow) {
        // A page that asks for a new window gets the allowed page in its own view.
        webkit_policy_decision_ignore(pending.decision);
        // Going through `loadUri` marks it as our own load, so the client is not asked a second
        // time.
        if (go) loadUri(pending.uri);
    } else if (go) {
        webkit_policy_decision_use(pending.decision);
    } else {
        webkit_policy_decision_ignore(pending.decision);
    }
    // Drops the reference taken in `decidePolicy`.
    g_object_unref(pending.decision);
}

void Page::resize(int width, int height, float scale) {
    // Clamped before the comparison below: a view that keeps asking for 0 is compared as 1 and
    // causes no event each time.
    width = clampSide(width);
    height = clampSide(height);
    if (scale > 0 && scale != _scale) {
        _scale = scale;
        wpe_view_backend_dispatch_set_device_scale_factor(_backend, _scale);
    }
    // Lets callers pass the size every frame; the engine hears only of changes.
    if (width == _width && height == _height) return;
    _width = width;
    _height = height;
    wpe_view_backend_dispatch_set_size(_backend, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void Page::touch(int phase, int id, int x, int y) {
    wpe_input_touch_event_type type = wpe_input_touch_event_type_motion;
    if (phase == 0) {
        type = wpe_input_touch_event_type_down;
    } else if (phase >= 2) {
        // A cancelled touch is sent as a lift. An id that was never put down here, such as a touch
        // begun before the page existed, is ignored.
        type = wpe_input_touch_event_type_up;
        if (!_touches.count(id)) return;
    } else if (!_touches.count(id)) {
        return;
    }
    // The engine takes input in frame pixels.
    _touches[id] = {static_cast<int>(std::lround(static_cast<float>(x) * _scale)),
                    static_cast<int>(std::lround(static_cast<float>(y) * _scale))};
    const uint32_t time = nowMs();
    std::vector<wpe_input_touch_event_raw> points;
    // Every event lists all points that are down, and the others count as moving. When finger 1 of
    // 0 and 1 lifts, the list holds 0 as motion and 1 as up.
    for (const auto& t : _touches)
        points.push_back(wpe_input_touch_event_raw{t.first == id ? type : wpe_input_touch_event_type_motion, time,
                                                   t.first, t.second.first, t.second.second});
    wpe_input_touch_event event{points.data(), points.size(), type, id, time, 0};
    wpe_view_backend_dispatch_touch_event(_backend, &event);
    // Removed after the dispatch, because the lifting point still has to be in the list above.
    if (type == wpe_input_touch_event_type_up) _touches.erase(id);
}

void Page::key(uint32_t keysym, bool pressed) {
    // The symbol alone identifies the key; the hardware code and the modifiers are sent as 0.
    wpe_input_keyboard_event event{nowMs(), keysym, 0, pressed, 0};
    wpe_view_backend_dispatch_keyboard_event(_backend, &event);
}

void Page::takeFrame(const unsigned char* data, int width, int height, int stride, bool opaque) {
    // A stride shorter than a row of four-byte pixels would make the loop read past the rows.
    if (!data || width <= 0 || height <= 0 || stride < width * 4) return;
    _frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Shared-memory frames are B, G, R, A bytes (little-endian ARGB); textures take R, G, B, A.
    unsigned char* out = _frame.data();
    for (int y = 0; y < height; ++y) {
        // Source rows may be padded while the output is packed: 3 pixels with a stride of 16 use
        // 12 bytes and skip 4.
        const unsigned char* in = data + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            // The fourth byte of the format without alpha has no defined value, so it is replaced
            // by full opacity.
            out[3] = opaque ? 255 : in[3];
        }
    }
    _frameWidth = width;
    _frameHeight = height;
    // Raised after the pixels and the size are in place; a changed serial is what makes a reader
    // fetch `frame()` again.
    ++_frameSerial;
}

}  // namespace browser
}  // namespace webview
