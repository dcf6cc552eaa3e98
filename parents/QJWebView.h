#pragma once
// The bridge to a web view that the host draws over the game: outgoing calls to the host's helper
// class, and page calls coming back through the entry point
// `Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callbackJS`, each turned into a callback
// name and parameters and handed to the handler registered under that name. Serves only the
// legacy pages. Main thread only, except the entry point.

#include <jni.h>

#include <functional>
#include <map>
#include <string>

#include "engine/Ref.h"

// The host's helper class for the outgoing calls is `kJNIPakageName` of the native bridge.
#include "platform/NativeBridgeJni.h"

class QJWebView : public engine::Ref {
  public:
    using Params = std::map<std::string, std::string>;
    using Handler = std::function<void(QJWebView* bridge, const Params& params)>;

    // An autoreleased, initialised bridge.
    static QJWebView* create();
    QJWebView();
    ~QJWebView() override;

    // Clears the removed flag shared by every bridge; true.
    bool init();
    // Does nothing.
    void setScroll(bool scroll);

    // "displayWebview" with the rectangle truncated to whole pixels, then "updateUrl" with `url`.
    void showWebViewWithURL(const std::string& url, float x, float y, float width, float height);
    // The same with an empty URL.
    void showWebView(float x, float y, float width, float height);
    void updateURL(const std::string& url);
    // "loadHtmlFromFile" with the packaged `path` and this bridge's handle.
    void loadFromFile(const std::string& path);
    void showWebViewWithFile(const std::string& path, float x, float y, float width, float height);
    // Sets the removed flag (later host calls are dropped), then "removeWebview".
    void removeWebView();
    // Runs the page function `function` with `params` (a host hash map of strings).
    void call(const std::string& function, const Params& params);

    // Registers `handler` under `name` unless one is registered there already (the first stays).
    void addCallback(const std::string& name, Handler handler);
    // The callback name of a page URL: from three characters after the first ":" up to the next
    // "/" (or the end).
    static std::string getHost(const std::string& url);
    // The parameters after the first "?" (the whole URL without one): pieces cut at "&" and "=",
    // only pieces of exactly two parts count, the first occurrence of a key wins, nothing decoded.
    static Params getParams(const std::string& url);
    // Runs the handler registered under `name` (unless the removed flag is set); logs unknown names.
    void _callCallback(const std::string& name, const Params& params);

    // The handle the host gives back with page calls.
    jlong getHandle() const;
    // The live bridge of `handle`, or null (a stale or unknown handle).
    static QJWebView* fromHandle(jlong handle);
    static bool isRemoved();

  private:
    std::map<std::string, Handler> _callbacks;
};

extern "C" {
// A page call from the host's web view: `url` is the page's navigation, `handle` the bridge's.
// Dropped while the removed flag is set or when the handle names no live bridge; from another
// thread the call is handed over to the main thread.
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callbackJS(JNIEnv* env, jclass cls,
                                                                                   jstring url, jlong handle);
}
