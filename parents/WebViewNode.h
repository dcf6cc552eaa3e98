#pragma once
// The legacy in-app pages, shown in the host's web view through the native bridge: the web node
// that places the host view on its own rectangle and answers the page's calls, the two
// full-screen page scenes, and an empty page dialog for tablets. Nothing in the game opens them.

#include <string>

#include "BackKeyController.h"
#include "DialogSystem.h"
#include "engine/Layer.h"
#include "engine/Node.h"
#include "parents/QJWebView.h"

namespace engine {
class Scene;
}

namespace vq {

class WebViewNode : public engine::Node {
  public:
    // A node of `size` that shows the packaged page `file` (or the page `url`) while it is in the
    // running scene; autoreleased, null on failure.
    static WebViewNode* createWithFile(const engine::Size& size, const std::string& file);
    static WebViewNode* createWithUrl(const engine::Size& size, const std::string& url);

    void addCallback(const std::string& name, QJWebView::Handler handler);
    void call(const std::string& function, const QJWebView::Params& params);
    void setScroll(bool scroll);
    // The back key does nothing here.
    void onKeyBack() {}

    // Shows the host view on the node's rectangle and registers the page calls "playClick",
    // "flurry", "getData", "openApp" and "closeScene".
    void onEnter() override;
    // Removes the host view and drops the bridge.
    void onExit() override;

    QJWebView* getBridge() const { return _bridge; }
    // The page calls' work, public for tests.
    void sendPageData();
    void openApp(const std::string& id);

  protected:
    WebViewNode() = default;
    ~WebViewNode() override;
    bool initWith(const engine::Size& size, const std::string& file, const std::string& url);

  private:
    void createBridge();
    QJWebView* _bridge = nullptr;  // owned
    std::string _file;
    std::string _url;
};

// A full-screen scene layer showing one legacy page; left only through the page's "closeScene".
class LegacyWebPage : public engine::Layer, public BackKeyDelegate {
  public:
    // Handled; does nothing else.
    bool backPressed() override { return true; }
    void onEnter() override;
    void onExit() override;
    WebViewNode* getWebNode() const { return _node; }

  protected:
    explicit LegacyWebPage(const char* page) : _page(page) {}

  private:
    const char* _page;
    WebViewNode* _node = nullptr;
};

class ForParentsWebView : public LegacyWebPage {
  public:
    // A new scene holding the "vqHTML/fp.html" page layer.
    static engine::Scene* scene();

  private:
    ForParentsWebView() : LegacyWebPage("vqHTML/fp.html") {}
};

class MoreGamesWebView : public LegacyWebPage {
  public:
    // A new scene holding the "vqHTML/mg.html" page layer.
    static engine::Scene* scene();

  private:
    MoreGamesWebView() : LegacyWebPage("vqHTML/mg.html") {}
};

// A dialog with an empty host web view of 800 x 600 at the centre, on tablets only.
class WebViewDialog : public Abstract_Dialog {
  public:
    static WebViewDialog* create();
    void show() { open(); }
    void onCloseCallbacks() {}
    void callbacksWithFalse() {}
    void setTouchPriorities(int) {}
    void onEnter() override;
    void onExit() override;
    QJWebView* getBridge() const { return _bridge; }

  protected:
    WebViewDialog() = default;
    ~WebViewDialog() override;

  private:
    QJWebView* _bridge = nullptr;  // owned from entering until leaving
};

}  // namespace vq
