#pragma once
// The in-app web layer: one full-screen layer that carries the web view of the game's in-app
// pages ("vqHTML/react/index.html", views "for-parents" and "more-games"), slides up over the
// running scene and back down, and runs the page bridge: the page calls the game by navigating to
// "tovo://<command>?<parameters>", the game answers with "window.device.sendData(<JSON>)".
//
// At most one layer exists (`getInstance`); it lives as long as the node it attached itself to
// holds it, and `removeWebView` ends it. Main thread only.

#include <functional>
#include <map>
#include <string>

#include "BackKeyController.h"
#include "engine/Layer.h"
#include "engine/Value.h"

namespace engine {
class EventListenerTouchOneByOne;
}
namespace webview {
class WebView;
}

namespace vq {

class WebViewReact : public engine::Layer, public BackKeyDelegate {
  public:
    // The page file, the page-call scheme and the page's answer function.
    static constexpr const char* kPageFile = "vqHTML/react/index.html";
    static constexpr const char* kScheme = "tovo";
    static constexpr const char* kPlatform = "android";

    // The singleton, created on first use and handed to the engine's reference counting without
    // a reference of its own: attach it (`setParent`) in the same frame or it is released.
    static WebViewReact* getInstance();
    // True while a singleton exists.
    static bool isInitiated();

    // The first call adds the layer to `node` (it enters when `node` runs); later calls do nothing.
    void setParent(engine::Node* node) override;
    // Stores the view ("for-parents", "more-games") and sends the view answers.
    void setView(const std::string& view);
    // The game the more-games page opens on; sent with the next view answers.
    void setSelectedGame(const std::string& gameId);
    void setOnHideCallback(std::function<void()> callback) { _onHide = std::move(callback); }

    // Slide in (0.8 s) and out (0.5 s, then the on-hide callback).
    void show();
    void hide();
    // Hides the layer; handled.
    bool backPressed() override;
    // Removes the web view and the layer (with cleanup) and forgets the singleton.
    static void removeWebView();

    // Runs "window.device.sendData(" + json + ")" in the page.
    void sendData(const std::string& json);
    // The store link of `gameId` on this platform: this game's replacement link, else the games
    // table's default; "" when neither exists.
    std::string getStoreLink(const std::string& gameId) const;
    // A link request of the page (see the command "tovo://openUrl").
    void openUrl(const std::map<std::string, std::string>& params);
    // The parental gate's answer for the pending more-games link.
    void onParentalLock(bool passed);
    // The page-call handler of the web view.
    void onJSCallback(webview::WebView* view, const std::string& url);
    // Opens this game's own store link while badges are enabled.
    void openThisGameInStore();

    void onEnter() override;
    void onExit() override;

    // ---- state, for tests ----------------------------------------------------------------------
    webview::WebView* getWebView() const { return _webView; }
    engine::LayerColor* getBackgroundLayer() const { return _background; }
    engine::Node* getAttachNode() const { return _attachNode; }
    const std::string& getCurrentView() const { return _currentView; }
    const std::string& getSelectedGame() const { return _selectedGame; }
    const std::string& getPendingLink() const { return _pendingLink; }
    const std::string& getPlatform() const { return _platform; }
    bool isLinkBusy() const { return _linkBusy; }
    bool areLinksDisabled() const { return _linksDisabled; }
    void setLinksDisabled(bool disabled) { _linksDisabled = disabled; }
    bool areBadgesDisabled() const { return _badgesDisabled; }
    void setBadgesDisabled(bool disabled) { _badgesDisabled = disabled; }
    bool isTouchListenerEnabled() const;

  protected:
    WebViewReact() = default;
    ~WebViewReact() override;
    bool init() override;

  private:
    void sendViewAnswers();
    void sendStartupAnswers();
    void sendAnalytics(std::map<std::string, std::string> params);
    void resumeMusic();
    void pauseMusic();
    // Whether `url` may go to the host's link opener: web, mail, the companion app and the
    // games table's app schemes.
    bool isOpenableLink(const std::string& url) const;
    void openLink(const std::string& url);
    void slideBackground(float duration, float y, std::function<void()> done);

    engine::Node* _attachNode = nullptr;
    engine::LayerColor* _background = nullptr;
    webview::WebView* _webView = nullptr;
    engine::EventListenerTouchOneByOne* _touchListener = nullptr;
    std::string _currentView;
    bool _linksDisabled = false;
    bool _badgesDisabled = false;
    bool _starsLikeMail = false;
    std::function<void()> _onHide;
    bool _linkBusy = false;
    std::string _pendingLink;
    std::string _platform;
    std::string _selectedGame;
    // The address of the packaged page this layer loaded: page calls are taken only while the
    // web view shows it.
    std::string _bridgePage;
    engine::ValueMap _games;
    engine::ValueMap _storeLinks;
};

}  // namespace vq
