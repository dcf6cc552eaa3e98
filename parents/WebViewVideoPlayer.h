#pragma once
// The video page: a full-screen black layer that slides up over the scene and plays one video of
// the public video service in the web view, through the packaged page
// "vqHTML/webviewvideoplayer/youtube.html". Page and layer talk over the "tovo" page-call scheme.
// A turning icon shows while the video does not play; a close button and the back key close it.
// The end is reported to the result callback: true when the viewer closed it, false when the
// page did. Main thread only.

#include <functional>
#include <string>

#include "BackKeyController.h"
#include "Label.h"
#include "engine/Layer.h"
#include "engine/Ref.h"

namespace engine {
class EventListenerTouchOneByOne;
class MenuItem;
}  // namespace engine

namespace webview {
class WebView;
}

namespace vq {


class WebViewVideoPlayer : public engine::Layer, public BackKeyDelegate {
  public:
    using ResultCallback = std::function<void(bool closedByViewer)>;

    // The layer for `videoId`, autoreleased and hidden below the screen; `callback` may be empty.
    // Null when the layer cannot be set up.
    static WebViewVideoPlayer* create(const std::string& videoId, ResultCallback callback);

    // Slide up and start the video; nothing while a slide runs.
    void show();
    // Slide down and reset the video; nothing while a slide runs.
    void hide();
    // The close button: hide, then the result callback with true.
    void menuCallback(engine::Ref* sender);
    // While a slide runs nothing happens; otherwise as the close button. Always handled.
    bool backPressed() override;
    // The load check: a URL that starts with "file://", "about:blank" or the video service's
    // embed address (HTTPS or HTTP) may load.
    bool onShouldStartLoading(webview::WebView* view, const std::string& url);
    // Page calls under "tovo", compared as whole URLs.
    void onPageCall(webview::WebView* view, const std::string& url);

    void onEnter() override;
    void onExit() override;

    // The video service's host: settings string "VideoServiceHost", else `kDefaultVideoHost`.
    static std::string videoHost();
    static const char* const kDefaultVideoHost;
    static const char* const kPage;  // "vqHTML/webviewvideoplayer/youtube.html"
    // `text` as the body of a single-quoted script string (quotes, backslashes, line breaks and
    // "<" escaped), so page data can never end the string.
    static std::string scriptString(const std::string& text);

    // Tests and tools.
    bool isMoving() const { return _moving; }
    bool isPageShown() const;
    engine::Node* getBackground() const { return _background; }
    engine::Node* getSpinner() const { return _spinner; }
    engine::MenuItem* getCloseButton() const { return _closeButton; }
    webview::WebView* getWebView() const { return _webView; }
    const std::string& getVideoId() const { return _videoId; }

  protected:
    WebViewVideoPlayer() = default;
    ~WebViewVideoPlayer() override;
    void build();
    void report(bool closedByViewer);

    std::string _videoId;
    ResultCallback _callback;
    bool _moving = false;
    engine::LayerColor* _background = nullptr;  // child
    Label* _spinner = nullptr;                  // child of the background
    engine::MenuItem* _closeButton = nullptr;   // in a menu on the background
    webview::WebView* _webView = nullptr;       // child of the background
    engine::EventListenerTouchOneByOne* _touchListener = nullptr;  // retained while in the scene
};

}  // namespace vq
