/*
 * Ties a native web view to the time its owner spends in the running scene. Entering creates the
 * bridge if needed, shows the page and registers handlers; leaving removes the view and releases
 * the bridge. Pages call in by handler name, and WebViewNode answers through call with maps of
 * strings. The full-screen layers wrap one WebViewNode and add back-key and sound handling, while
 * the dialog runs a bridge of its own. Requests made on a node without a bridge are dropped
 * silently.
 */
#include "parents/WebViewNode.h"

#include "Shared.h"
#include "Translator.h"
#include "account/TovoAccountController.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "parents/IntroDialog.h"
#include "platform/MediaCapture.h"
#include "platform/NativeManager.h"
#include "sound/SoundsController.h"

namespace vq {
namespace {

const char* const kTag = "vq";
// This string serves both as the address tested on the device and as the id a page passes to
// openApp, so the page must use exactly the same text.
const char* const kCompanion = "vodaduzodiza://";

// A value that is not a string reads as empty text, so callers need only one test for unusable
// entries.
std::string textAt(const engine::ValueMap& map, const std::string& key) {
    const engine::Value& v = engine::valueFor(map, key);
    return v.getType() == engine::Value::Type::STRING ? v.asString() : std::string();
}

// Decodes only the space escape: "a%20b%2Cc" becomes "a b%2Cc". Near the end of the text the
// comparison sees fewer than three characters and simply does not match.
std::string spaces(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "%20") == 0) {
            out += ' ';
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string param(const QJWebView::Params& params, const std::string& key) {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

}  // namespace

// ---- web node -------------------------------------------------------------------------------------

WebViewNode* WebViewNode::createWithFile(const engine::Size& size, const std::string& file) {
    auto* node = new WebViewNode();
    // Each factory fills one source and leaves the other empty; onEnter looks at the file first.
    if (node->initWith(size, file, std::string())) {
        node->autorelease();
        return node;
    }
    node->release();
    return nullptr;
}

WebViewNode* WebViewNode::createWithUrl(const engine::Size& size, const std::string& url) {
    auto* node = new WebViewNode();
    if (node->initWith(size, std::string(), url)) {
        node->autorelease();
        return node;
    }
    node->release();
    return nullptr;
}

WebViewNode::~WebViewNode() {
    // Covers a node destroyed without having left a scene. After onExit the pointer is null, so
    // the bridge is not released twice.
    if (_bridge) _bridge->release();
}

bool WebViewNode::initWith(const engine::Size& size, const std::string& file, const std::string& url) {
    if (!Node::init()) return false;
    setContentSize(size);
    _file = file;
    _url = url;
    // The bridge exists before the node enters a scene, so settings such as setScroll can be made
    // right after creation.
    createBridge();
    return true;
}

void WebViewNode::createBridge() {
    // Called from both initWith and onEnter; an existing bridge is kept together with the
    // callbacks already added to it.
    if (_bridge) return;
    _bridge = new QJWebView();
    _bridge->init();
}

void WebViewNode::addCallback(const std::string& name, QJWebView::Handler handler) {
    // The handler belongs to the current bridge. Once the node has left the scene, callbacks added
    // from outside must be added again to the new bridge.
    if (_bridge) _bridge->addCallback(name, std::move(handler));
}

void WebViewNode::call(const std::string& function, const QJWebView::Params& params) {
    if (_bridge) _bridge->call(function, params);
}

void WebViewNode::setScroll(bool scroll) {
    if (_bridge) _bridge->setScroll(scroll);
}

void WebViewNode::onEnter() {
    Node::onEnter();
    // A node that left the scene once comes back with a fresh bridge.
    createBridge();
    // Position and size are read once, on entering, and the position is not converted from the
    // parent's space. Moving or resizing the node later does not by itself move the host view.
    const engine::Vec2 p = getPosition();
    const engine::Size s = getContentSize();
    if (!_file.empty())
        _bridge->showWebViewWithFile(_file, p.x, p.y, s.width, s.height);
    else if (!_url.empty())
        _bridge->showWebViewWithURL(_url, p.x, p.y, s.width, s.height);
    _bridge->addCallback("playClick", [](QJWebView*, const QJWebView::Params&) {});
    _bridge->addCallback("flurry", [](QJWebView*, const QJWebView::Params& params) {
        // Read as the page sends them; nothing is sent on this platform.
        const std::string event = spaces(param(params, "eventName"));
        const std::string key = spaces(param(params, "paramKey"));
        const std::string value = spaces(param(params, "paramValue"));
        engine::logPrint(engine::LOG_DEBUG, kTag, "page event %s %s=%s", event.c_str(), key.c_str(), value.c_str());
    });
    // This handler and the next use the node itself, so they depend on onExit removing the view
    // while the node still exists.
    _bridge->addCallback("getData", [this](QJWebView*, const QJWebView::Params&) { sendPageData(); });
    _bridge->addCallback("openApp", [this](QJWebView*, const QJWebView::Params& params) { openApp(param(params, "id")); });
    _bridge->addCallback("closeScene", [](QJWebView*, const QJWebView::Params&) {
        // Held in a local variable so the function stays alive while it runs, even if going to the
        // menu replaces the stored callback.
        std::function<void()> gotoMenu = TovoAccountController::getGotoMenuCallback();
        if (gotoMenu)
            gotoMenu();
        else
            engine::logPrint(engine::LOG_WARN, kTag, "closeScene: no go-to-menu callback");
    });
}

void WebViewNode::onExit() {
    if (_bridge) {
        // The view is removed while the bridge is still held. Clearing the pointer then lets a
        // later onEnter build a new bridge and keeps the destructor from releasing this one again.
        _bridge->removeWebView();
        _bridge->release();
        _bridge = nullptr;
    }
    Node::onExit();
}

// Answers "getData" with four separate calls to the page, in this order: "di", "installedApps",
// "releasedGames" and "translations".
void WebViewNode::sendPageData() {
    NativeManager* native = NativeManager::shared();
    const bool amazon = native->isAmazon();
    const std::string platformCode = amazon ? "4" : "2";
    // The name is only a key into each game's "release_state"; the page itself receives the code.
    const std::string platformName = amazon ? "amazon" : "android";
    QJWebView::Params info;
    info["gameId"] = Shared::getGameId();
    info["isTouchDevice"] = "true";
    info["gameName"] = Shared::getGameName();
    info["platform"] = platformCode;
    info["isTablet"] = native->isPhone() ? "false" : "true";
    call("di", info);

    // Both maps serve as sets: the page gets the keys and the values stay empty. Installed apps
    // are keyed by URL scheme, released games by their key in the list.
    QJWebView::Params installed, released;
    const engine::ValueMap games = engine::FileUtils::getInstance()->getValueMapFromFile("vqlists/ViduradData.plist");
    for (const auto& entry : games) {
        const engine::ValueMap& game = entry.second.asValueMap();
        const std::string scheme = textAt(game, "urlscheme");
        // Games without a scheme are skipped before the host is asked. Two games sharing a scheme
        // give one entry.
        if (!scheme.empty() && native->canOpenUrl(scheme)) installed.emplace(scheme, std::string());
        if (engine::valueFor(engine::valueFor(game, "release_state").asValueMap(), platformName).asBool())
            released.emplace(entry.first, std::string());
    }
    // The companion app is tested separately, so it is reported even when the game list does not
    // name it; emplace ignores a repeat.
    if (native->canOpenUrl(kCompanion)) installed.emplace(kCompanion, std::string());
    call("installedApps", installed);
    call("releasedGames", released);
    // The local copy makes both iterators below come from the same map.
    const std::map<std::string, std::string> texts = tr.getData();
    call("translations", QJWebView::Params(texts.begin(), texts.end()));
}

// Prefers the installed app and turns to a store link only when the host cannot open the id. The
// companion's link comes from IntroDialog, the others from the game list.
void WebViewNode::openApp(const std::string& id) {
    NativeManager* native = NativeManager::shared();
    const bool amazon = native->isAmazon();
    if (!id.empty() && native->canOpenUrl(id)) {
        native->openUrl(id);
        return;
    }
    if (id != kCompanion) {
        const engine::ValueMap games =
            engine::FileUtils::getInstance()->getValueMapFromFile("vqlists/ViduradData.plist");
        for (const auto& entry : games) {
            const engine::ValueMap& game = entry.second.asValueMap();
            // The id is a URL scheme, not the game's key in the list, so the entries have to be
            // searched. An id that matches no entry opens nothing.
            if (textAt(game, "urlscheme") != id) continue;
            const std::string link = textAt(game, amazon ? "amz_store" : "and_store");
            if (!link.empty()) native->openUrl(link);
        }
        return;
    }
    // Reached only for the companion id when the host could not open it.
    native->openUrl(IntroDialog::gatewayStoreLink(amazon));
}

// ---- page scenes ----------------------------------------------------------------------------------

void LegacyWebPage::onEnter() {
    engine::Layer::onEnter();
    // The children are built on the first entry only. On a later entry they are still attached,
    // and the web node shows its page again through its own onEnter.
    if (!_node) {
        addChild(engine::LayerColor::create(engine::Color4B(255, 255, 255, 255)));
        ProgressWheel::show(false);
        engine::GLView* view = engine::SceneRunner::getInstance()->getGLView();
        // The page covers the whole window; the design size stands in when there is no view yet.
        const engine::Size frame = view ? view->getFrameSize() : engine::Size(engine::GLView::DESIGN_WIDTH, engine::GLView::DESIGN_HEIGHT);
        _node = WebViewNode::createWithFile(frame, _page);
        _node->setPosition(engine::Vec2(0, 0));
        // Must come before addChild: this layer is already running, so adding the node enters it
        // and shows the page at once.
        _node->setScroll(false);
        addChild(_node);
    } else {
        ProgressWheel::show(false);
    }
    // Done on every entry, because onExit removes the delegate each time. While registered, the
    // layer consumes the back key.
    BackKeyController::shared()->addDelegate(this, 0);
}

void LegacyWebPage::onExit() {
    ProgressWheel::hide();
    SoundsController* sound = SoundsController::shared();
    sound->resumeBackgroundMusic();
    // For this audio type the effects volume returns to the stored setting, or to full volume when
    // none is stored.
    if (SoundsController::audioType() == 0)
        sound->setEffectsVolume(engine::Settings::getInstance()->getFloatForKey("EffectsVolume", 1.0f), false);
    engine::Settings::getInstance()->setBoolForKey("inHTML", false);
    // Flushed at once so the cleared flag is kept even if the app ends soon afterwards.
    engine::Settings::getInstance()->flush();
    BackKeyController::shared()->removeDelegate(this);
    engine::Layer::onExit();
}

namespace {
// Takes over a newly made layer and puts it into a new scene. If the layer cannot be set up it is
// deleted and the scene is returned empty, so the result is null only when the scene itself could
// not be made.
template <class T>
engine::Scene* sceneWith(T* layer) {
    engine::Scene* scene = engine::Scene::create();
    if (!scene || !layer || !layer->init()) {
        delete layer;
        return scene;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}
}  // namespace

engine::Scene* ForParentsWebView::scene() {
    // The layer is made here because its constructor is private, so the shared template could not
    // create it.
    return sceneWith(new ForParentsWebView());
}

engine::Scene* MoreGamesWebView::scene() {
    return sceneWith(new MoreGamesWebView());
}

// ---- dialog ---------------------------------------------------------------------------------------

WebViewDialog* WebViewDialog::create() {
    auto* dialog = new WebViewDialog();
    if (dialog->init()) {
        dialog->autorelease();
        return dialog;
    }
    dialog->release();
    return nullptr;
}

WebViewDialog::~WebViewDialog() {
    // Needed only when the dialog is destroyed without onExit, which otherwise releases the bridge
    // and clears the pointer.
    if (_bridge) _bridge->release();
}

void WebViewDialog::onEnter() {
    Abstract_Dialog::onEnter();
    const engine::Size visible = engine::SceneRunner::getInstance()->getVisibleSize();
    engine::logPrint(engine::LOG_DEBUG, kTag, "visible size %f:%f", visible.width, visible.height);
    engine::logPrint(engine::LOG_DEBUG, kTag, "frame size %f:%f", visible.width, visible.height);
    // Unlike WebViewNode, the dialog has no bridge until it enters, so getBridge returns null
    // before that.
    if (!_bridge) {
        _bridge = new QJWebView();
        _bridge->init();
    }
    engine::logPrint(engine::LOG_DEBUG, kTag, "onEnter addr:%lld", static_cast<long long>(_bridge->getHandle()));
    if (NativeManager::shared()->isPhone()) {
        engine::logPrint(engine::LOG_DEBUG, kTag, "phone");
    } else {
        engine::logPrint(engine::LOG_DEBUG, kTag, "not phone");
        // Subtracting half of 800 and 600 centres the view: a visible size of 1024 x 768 puts it
        // at 112, 84. Phones skip this call but still get the bridge and the sound callback.
        _bridge->showWebViewWithURL("", visible.width / 2 - 400, visible.height / 2 - 300, 800, 600);
    }
    _bridge->addCallback("playSound", [](QJWebView*, const QJWebView::Params&) {
        SoundsController::shared()->playEffect("vqsounds/click.mp3", false);
        engine::logPrint(engine::LOG_DEBUG, kTag, "click");
    });
    engine::logPrint(engine::LOG_DEBUG, kTag, "update url");
}

void WebViewDialog::onExit() {
    // Same order as in WebViewNode: the view goes first, then the reference, then the pointer, so
    // the dialog can be entered again with a new bridge.
    if (_bridge) {
        _bridge->removeWebView();
        _bridge->release();
        _bridge = nullptr;
    }
    Abstract_Dialog::onExit();
}

}  // namespace vq
