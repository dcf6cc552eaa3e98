/*
 * Keeps one white layer with the game's web page, slides it over the scene, and serves the calls
 * the page makes. Entering the scene builds the background, touch listener and web view and loads
 * the page and the link tables, so setParent has to come before show. Showing and hiding then move
 * the background and switch visibility, touches and the back key. Page calls reach onJSCallback,
 * which splits them and hands them on as JSON answers, sound changes, analytics or link requests.
 * A link from the more-games view waits in _pendingLink until the parental gate answers.
 */
#include "parents/WebViewReact.h"

#include "Debugger.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "TimestampTimer.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "parents/WebViewUtils.h"
#include "platform/NativeManager.h"
#include "platform/VqLocalytics.h"
#include "sound/SoundsController.h"
#include "webview/WebView.h"

namespace vq {
namespace {

// Holds no reference of its own: the node tree keeps the layer alive, so removeWebView and the
// destructor both clear this pointer.
WebViewReact* instance = nullptr;
const char* const kTag = "vq";
const int kSlideTag = 0x5eb1;

// A value of another type, such as a number, reads as an empty text, so callers need just the one
// test for empty.
std::string textAt(const engine::ValueMap& map, const std::string& key) {
    const engine::Value& v = engine::valueFor(map, key);
    return v.getType() == engine::Value::Type::STRING ? v.asString() : std::string();
}

// Hands back a reference instead of a copy, which lets lookups be chained as in
// mapAt(mapAt(_games, id), "store_link").
const engine::ValueMap& mapAt(const engine::ValueMap& map, const std::string& key) {
    return engine::valueFor(map, key).asValueMap();
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

WebViewReact* WebViewReact::getInstance() {
    if (!instance) {
        auto* layer = new WebViewReact();
        // A failed layer is deleted directly because autorelease has not been called on it yet.
        // The instance pointer is still null then, so the next call tries again.
        if (!layer->init()) {
            engine::logPrint(engine::LOG_ERROR, kTag, "[WEBVIEW] layer init failed");
            delete layer;
            return nullptr;
        }
        layer->autorelease();
        instance = layer;
    }
    return instance;
}

bool WebViewReact::isInitiated() {
    return instance != nullptr;
}

WebViewReact::~WebViewReact() {
    // A layer released without `removeWebView` (never attached, or its scene went away) must not
    // stay reachable through the instance pointer.
    if (instance == this) instance = nullptr;
    // show hands the controller a plain pointer to this layer, which must not outlive it.
    BackKeyController::shared()->removeDelegate(this);
    // Gives back the reference taken by retain in onEnter.
    if (_touchListener) _touchListener->release();
}

bool WebViewReact::init() {
    return engine::Layer::init();
}

void WebViewReact::setParent(engine::Node* node) {
    // A null node changes nothing and leaves the layer free for a later call with a real one.
    if (_attachNode || !node) return;
    _attachNode = node;
    node->addChild(this);
}

// ---- scene ----------------------------------------------------------------------------------------

void WebViewReact::onEnter() {
    engine::Layer::onEnter();
    // The layer can enter more than once. The old background takes the web view, its child, with
    // it, so both pointers are cleared before new objects are made.
    if (_background) {
        _background->removeFromParent();
        _background = nullptr;
        _webView = nullptr;
    }
    const engine::Size visible = VisibleRect::getVisibleRect().size;

    _background = engine::LayerColor::create(engine::Color4B(255, 255, 255, 255), visible.width, visible.height);
    // Starts one screen height below its place, where hide also ends: with a visible height of 720
    // it waits at y = -720 and show moves it to 0.
    _background->setPosition(engine::Vec2(0, -visible.height));
    addChild(_background);

    // Created once and kept across entries. The extra reference keeps it alive after onExit takes
    // it out of the dispatcher, so the next entry can register it again.
    if (!_touchListener) {
        _touchListener = engine::EventListenerTouchOneByOne::create();
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        // Returning true claims the touch, and swallowing then keeps it from the scene underneath.
        _touchListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    }
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener, this);
    // Off until show, as the listener would otherwise block the running scene while the layer
    // waits below the screen.
    _touchListener->setEnabled(false);

    _webView = webview::WebView::create();
    _webView->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    _webView->setContentSize(visible);
    _webView->setPosition(VisibleRect::center());
    // Navigation to this scheme is delivered to the JS callback set below instead of being loaded
    // as a page.
    _webView->setJavascriptInterfaceScheme(kScheme);
    _webView->setOnShouldStartLoading(&WebViewUtils::webviewWhiteList);
    _webView->setOnJSCallback([this](webview::WebView* view, const std::string& url) { onJSCallback(view, url); });
    _background->addChild(_webView);
    // The page calls the game from its load handler: the bridge answers the page by its address
    // from the moment it became the view's page, loaded or not.
    _bridgePage = webview::WebView::urlForFile(kPageFile);
    _webView->loadFile(kPageFile);
    _webView->setVisible(false);
    _background->setVisible(false);

    engine::FileUtils* files = engine::FileUtils::getInstance();
    _games = files->getValueMapFromFile("vqlists/Games.plist");
    const engine::ValueMap links = files->getValueMapFromFile("vqlists/StoreLinks.plist");
    // Copied into the member, since `links` ends with this function. What is kept is just the
    // section of the running game.
    _storeLinks = mapAt(links, Shared::getGameId());
    _platform = kPlatform;
    // Both switches go back to disabled on each entry, so setLinksDisabled(false) and
    // setBadgesDisabled(false) have an effect only when called after the layer has entered.
    _linksDisabled = true;
    _badgesDisabled = true;
}

void WebViewReact::onExit() {
    // This also drops the one-second timer of openUrl, which leaves _linkBusy set until the next
    // show.
    stopAllActions();
    if (_background) _background->stopAllActions();
    if (_touchListener) getEventDispatcher()->removeEventListener(_touchListener);
    BackKeyController::shared()->removeDelegate(this);
    engine::Layer::onExit();
}

bool WebViewReact::isTouchListenerEnabled() const {
    // The enabled flag is not enough: after onExit the listener still exists and may still be
    // enabled, but it is no longer registered.
    return _touchListener && _touchListener->isEnabled() && _touchListener->isRegistered();
}

// ---- show and hide ----------------------------------------------------------------------------------

void WebViewReact::slideBackground(float duration, float y, std::function<void()> done) {
    // Without a background there is no slide, and `done` is not called either.
    if (!_background) return;
    // Moves add up in this engine: a slide that replaces an unfinished one stops it first, so the
    // layer ends where the last call asked and a stale end-of-hide cannot hide a shown layer.
    _background->stopAllActionsByTag(kSlideTag);
    engine::Action* move = engine::EaseSineOut::create(engine::MoveTo::create(duration, engine::Vec2(0, y)));
    engine::Action* action = done ? static_cast<engine::Action*>(engine::Sequence::create(
                                        static_cast<engine::FiniteTimeAction*>(move), engine::CallFunc::create(done), nullptr))
                                  : move;
    // The tag sits on the outermost action, so stopping it by tag drops the callback at the end of
    // a sequence together with the move.
    action->setTag(kSlideTag);
    _background->runAction(action);
}

void WebViewReact::show() {
    if (_webView) _webView->setVisible(true);
    // openUrl clears this flag through a timed action that onExit may have stopped; the reset
    // keeps links from staying locked.
    _linkBusy = false;
    BackKeyController::shared()->addDelegate(this, 0);
    if (_background) _background->setVisible(true);
    // Enabled before the slide begins, so the scene gets no touches while the layer is still
    // moving up.
    if (_touchListener) _touchListener->setEnabled(true);
    // hide reads this timer for the "Duration" attribute.
    TimestampTimer::setTimer("WebViewTimer");
    slideBackground(0.8f, 0, nullptr);
}

void WebViewReact::hide() {
    std::map<std::string, std::string> attributes;
    // Read before the slide starts, so the reported time leaves out the 0.5 seconds of sliding
    // down.
    attributes["Duration"] = std::to_string(TimestampTimer::getTimer("WebViewTimer", true));
    // Any view other than "more-games", the empty one included, is reported as "For Parents".
    attributes["How"] = _currentView == "more-games" ? "More Games" : "For Parents";
    attributes["Open"] = _selectedGame.empty() ? std::string("For Parents") : _selectedGame;
    VqLocalytics::tagEvent("Web Component", attributes);
    if (_webView) _webView->stopLoading();
    const float down = -VisibleRect::getVisibleRect().size.height;
    slideBackground(0.5f, down, [this]() {
        // Visibility, touches and the back key are switched off only after the slide, so the scene
        // stays blocked until the layer is off the screen. A show during the slide replaces this
        // sequence, and then none of these steps run and the hide callback is not called.
        if (_webView) _webView->setVisible(false);
        if (_background) _background->setVisible(false);
        if (_touchListener) _touchListener->setEnabled(false);
        BackKeyController::shared()->removeDelegate(this);
        if (_onHide) {
            // The callback may replace itself; run a copy.
            std::function<void()> callback = _onHide;
            callback();
        }
    });
}

bool WebViewReact::backPressed() {
    hide();
    return true;
}

void WebViewReact::removeWebView() {
    WebViewReact* layer = instance;
    if (!layer) return;
    // Cleared first, so that a getInstance call during the removal makes a new layer instead of
    // returning the one being taken down. The hide callback does not run on this path.
    instance = nullptr;
    // Keeps the layer alive to the end of this function, even when its parent drops the last other
    // reference.
    engine::RefPtr<WebViewReact> hold(layer);
    if (layer->_webView) {
        layer->_webView->removeFromParent();
        layer->_webView = nullptr;
    }
    layer->removeFromParentAndCleanup(true);
}

// ---- answers ----------------------------------------------------------------------------------------

void WebViewReact::sendData(const std::string& json) {
    // Nothing is queued: an answer sent before the web view exists is logged and lost. The text
    // becomes part of a script, so it has to be a complete JSON value.
    if (!_webView) {
        engine::logPrint(engine::LOG_WARN, kTag, "[WEBVIEW] sendData without a page: %s", json.c_str());
        return;
    }
    _webView->evaluateJS("window.device.sendData(" + json + ")");
}

void WebViewReact::setView(const std::string& view) {
    _currentView = view;
    sendViewAnswers();
}

void WebViewReact::setSelectedGame(const std::string& gameId) {
    // Call this before setView, which sends its answers at once. hide also reports the stored game
    // as the "Open" attribute.
    _selectedGame = gameId;
}

void WebViewReact::sendViewAnswers() {
    sendData(WebViewUtils::createJSON("app.currentView", _currentView, true));
    if (!_selectedGame.empty()) sendData(WebViewUtils::createJSON("app.moreGames.selectedGame", _selectedGame, true));
}

void WebViewReact::sendStartupAnswers() {
    sendData(WebViewUtils::createJSON("app.currentGame", Shared::getGameId(), true));
    // The texts are JSON already, so they go in without quotes.
    sendData(WebViewUtils::createJSON("app.texts", tr.getAsJson(), false));
    sendData(WebViewUtils::createJSON("app.platform", _platform, true));
    sendData(WebViewUtils::createJSON("app.language", Shared::langString, true));
    // A switch is sent only while it is on; there is no answer for the off state. With quoting the
    // page receives the text "true", whereas debug.enabled below is sent as a bare true.
    if (_linksDisabled) sendData(WebViewUtils::createJSON("app.disableLinks", "true", true));
    if (_badgesDisabled) sendData(WebViewUtils::createJSON("app.disableBadges", "true", true));
    if (_starsLikeMail) sendData(WebViewUtils::createJSON("app.starsLikeMail", "true", true));
    sendData(WebViewUtils::createJSON("app.buildfor", "china", true));
    if (Debugger::flag6) sendData(WebViewUtils::createJSON("debug.enabled", "true", false));

    std::vector<std::string> installed;
    std::map<std::string, std::string> storeLinks;
    NativeManager* native = NativeManager::shared();
    // One pass fills both lists, by separate tests: a game is installed when the device can open
    // its scheme, and it gets a store link when it is released on this platform.
    for (const auto& entry : _games) {
        const std::string& id = entry.first;
        const engine::ValueMap& game = entry.second.asValueMap();
        const std::string scheme = textAt(game, "urlscheme");
        if (scheme.empty())
            engine::logPrint(engine::LOG_WARN, kTag, "[WEBVIEW] game %s has no urlscheme", id.c_str());
        else if (native->canOpenUrl(scheme))
            installed.push_back(id);
        // A released game without any link still gets an entry, with an empty text.
        if (engine::valueFor(mapAt(game, "release_state"), _platform).asBool()) storeLinks.emplace(id, getStoreLink(id));
    }
    // Checked apart from the table and listed under its scheme instead of a game id.
    if (native->canOpenUrl("vodaduzodiza://")) installed.emplace_back("vodaduzodiza://");
    sendData(WebViewUtils::createJSON("app.storeLinks", storeLinks));
    sendData(WebViewUtils::createJSON("app.installedGames", installed));
}

std::string WebViewReact::getStoreLink(const std::string& gameId) const {
    std::string link = textAt(mapAt(_storeLinks, gameId), _platform);
    // An empty replacement text counts as none and falls back to the table too.
    if (link.empty()) link = textAt(mapAt(mapAt(_games, gameId), "store_link"), _platform);
    return link;
}

// ---- page calls -------------------------------------------------------------------------------------

void WebViewReact::onJSCallback(webview::WebView* view, const std::string& url) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "[WEBVIEW] JS CALLBACK %s", url.c_str());
    // Only the packaged page that this layer loaded may drive the game; a page reached by
    // navigating away (an embedded video, a blank page) may not.
    if (view != _webView || _bridgePage.empty() || view->getURL() != _bridgePage) {
        engine::logPrint(engine::LOG_WARN, kTag, "[WEBVIEW] page call from '%s' refused",
                         view ? view->getURL().c_str() : "");
        return;
    }
    std::string base;
    std::map<std::string, std::string> params;
    WebViewUtils::getUrlAndParams(url, base, params);
    if (base == "tovo://close") {
        hide();
    } else if (base == "tovo://isReady") {
        sendStartupAnswers();
    } else if (base == "tovo://getViewId") {
        sendViewAnswers();
    } else if (base == "tovo://resumeMusic") {
        resumeMusic();
    } else if (base == "tovo://pauseMusic") {
        pauseMusic();
    } else if (base == "tovo://openUrl") {
        openUrl(params);
    } else if (base == "tovo://sendAnalytics") {
        sendAnalytics(std::move(params));
    }
}

void WebViewReact::resumeMusic() {
    SoundsController* sound = SoundsController::shared();
    sound->resumeBackgroundMusic();
    // The volume comes back from Settings, or 1.0 when none is stored, so pauseMusic does not have
    // to remember it.
    sound->setEffectsVolume(engine::Settings::getInstance()->getFloatForKey("EffectsVolume", 1.0f), true);
}

void WebViewReact::pauseMusic() {
    SoundsController* sound = SoundsController::shared();
    sound->pauseBackgroundMusic();
    sound->setEffectsVolume(0, false);
}

void WebViewReact::sendAnalytics(std::map<std::string, std::string> params) {
    auto it = params.find("section");
    if (it == params.end()) return;
    // The name has to be taken before the erase, which destroys the text it is made from. What is
    // left becomes the attributes: section=contact&item=a sends "Contact" with item = a.
    const std::string name = WebViewUtils::getPrettySectionName(it->second);
    params.erase(it);
    VqLocalytics::tagEvent(name, params);
}

bool WebViewReact::isOpenableLink(const std::string& url) const {
    for (const char* prefix : {"http://", "https://", "mailto:", "vodaduzodiza://"})
        if (startsWith(url, prefix)) return true;
    for (const auto& entry : _games) {
        const std::string scheme = textAt(entry.second.asValueMap(), "urlscheme");
        if (!scheme.empty() && scheme.find("://") != std::string::npos && startsWith(url, scheme)) return true;
    }
    return false;
}

void WebViewReact::openLink(const std::string& url) {
    // Links from openUrl, from the gate and from openThisGameInStore all pass this check before
    // they reach the system.
    if (!isOpenableLink(url)) {
        engine::logPrint(engine::LOG_WARN, kTag, "[WEBVIEW] link '%s' refused", url.c_str());
        return;
    }
    NativeManager::shared()->openUrl(url);
}

void WebViewReact::openUrl(const std::map<std::string, std::string>& params) {
    // At most one request a second gets through: after one at 0 s, another at 0.6 s is dropped and
    // one at 1.1 s is taken. The flag is set before the checks below, so a request they turn down
    // uses up its second as well.
    if (_linkBusy) return;
    _linkBusy = true;
    runAction(engine::Sequence::create(engine::DelayTime::create(1.0f),
                                       engine::CallFunc::create([this]() { _linkBusy = false; }), nullptr));
    if (_linksDisabled) return;
    auto url = params.find("url");
    if (url == params.end()) return;
    // Links of this view open directly. Those of "more-games" go through the gate below, and in
    // any other view the request ends here.
    if (_currentView == "for-parents") {
        openLink(url->second);
        return;
    }
    if (_currentView != "more-games") return;
    // Kept in a member because the gate answers through a callback long after `params` is gone.
    _pendingLink = url->second;
    // A missing or unknown type still leads to the gate, just without a section.
    ParentalLock::Section section = ParentalLock::SectionNone;
    auto type = params.find("type");
    if (type != params.end()) {
        if (type->second == "game")
            section = ParentalLock::SectionGame;
        else if (type->second == "store")
            section = ParentalLock::SectionStore;
        else if (type->second == "website")
            section = ParentalLock::SectionWebsite;
    }
    if (!_webView) return;
    _webView->setVisible(false);
    // The section is captured by value, as this function has returned by the time the callback
    // runs.
    _webView->runAction(engine::Sequence::create(
        engine::DelayTime::create(0.1f), engine::CallFunc::create([this, section]() {
            ParentalLock* gate = ParentalLock::create([this](bool passed) { onParentalLock(passed); }, section);
            if (gate)
                gate->open();
            else
                onParentalLock(false);
            if (_background) _background->setVisible(false);
        }),
        nullptr));
}

void WebViewReact::onParentalLock(bool passed) {
    // Only a passed gate opens the link, but it is forgotten on either answer, so a later answer
    // cannot open an old one. It is cleared after openLink, which reads it by reference.
    if (passed && !_pendingLink.empty()) openLink(_pendingLink);
    _pendingLink.clear();
    if (_webView) _webView->setVisible(true);
    if (_background) _background->setVisible(true);
}

void WebViewReact::openThisGameInStore() {
    if (_badgesDisabled) return;
    // Looks in the games table alone; the replacement links that getStoreLink prefers are not used
    // here.
    const std::string link = textAt(mapAt(mapAt(_games, Shared::getGameId()), "store_link"), _platform);
    if (!link.empty()) openLink(link);
}

}  // namespace vq
