#include "parents/WebViewVideoPlayer.h"

#include "Label.h"
#include "MMenu.h"
#include "Shared.h"
#include "VisibleRect.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Settings.h"
#include "webview/WebView.h"

namespace vq {

const char* const WebViewVideoPlayer::kDefaultVideoHost = "video.example.com";
const char* const WebViewVideoPlayer::kPage = "vqHTML/webviewvideoplayer/youtube.html";

namespace {
const char* const kLog = "WebViewVideoPlayer";
const char* const kIconFont = "vqfonts/fontawesome-webfont.ttf";
const char* const kSpinnerGlyph = "\xEF\x86\x85";  // U+F185
const char* const kCloseGlyph = "\xEF\x80\x8D";    // U+F00D
// Scaling and fading run on the spinner beside its endless rotation. With separate tags each can
// be stopped without touching the others.
const int kScaleTag = 71;
const int kFadeTag = 72;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Called once for each state of the button, because the menu item needs two separate labels.
Label* closeGlyph() {
    Label* label = Label::create(std::string(kCloseGlyph), kIconFont, 48);
    if (!label) return nullptr;
    label->setColor(engine::Color3B::WHITE);
    label->enableShadow(engine::Color4B(0, 0, 0, 204), engine::Size(1, -1));
    return label;
}
}  // namespace

WebViewVideoPlayer* WebViewVideoPlayer::create(const std::string& videoId, ResultCallback callback) {
    auto* layer = new WebViewVideoPlayer();
    if (!layer->init()) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the video page could not be set up");
        delete layer;
        return nullptr;
    }
    // Set after init, so init cannot rely on the id or the callback. The result is autoreleased:
    // the caller has to attach or retain it.
    layer->_videoId = videoId;
    layer->_callback = std::move(callback);
    layer->autorelease();
    return layer;
}

WebViewVideoPlayer::~WebViewVideoPlayer() {
    // Gives back the reference taken by retain in build.
    if (_touchListener) _touchListener->release();
}

std::string WebViewVideoPlayer::videoHost() {
    // Read from the settings on each call, so a changed host counts from the next load check on.
    const std::string host = engine::Settings::getInstance()->getStringForKey("VideoServiceHost");
    return host.empty() ? std::string(kDefaultVideoHost) : host;
}

std::string WebViewVideoPlayer::scriptString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Makes the text fit between quotes in a script: it's becomes it\'s. "<" is written as
        // \x3C so that no closing script tag can appear in the result.
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\x3C"; break;
            case '\0': out += "\\0"; break;
            default: out += c;
        }
    }
    // U+2028 and U+2029 end a line inside a script string too.
    for (const char* separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        size_t at = 0;
        while ((at = out.find(separator, at)) != std::string::npos) {
            // Both separators are three bytes long and differ in the last one, which picks the
            // escape. Each escape has six characters, so the search continues six further on.
            out.replace(at, 3, separator[2] == '\xA8' ? "\\u2028" : "\\u2029");
            at += 6;
        }
    }
    return out;
}

// ---- scene ---------------------------------------------------------------------------------

void WebViewVideoPlayer::onEnter() {
    engine::Layer::onEnter();
    // Lifts the layer above siblings with a lower order.
    setLocalZOrder(200000);
    build();
}

void WebViewVideoPlayer::build() {
    const engine::Rect visible = VisibleRect::getVisibleRect();
    _background = engine::LayerColor::create(engine::Color4B(0, 0, 0, 255), visible.size.width, visible.size.height);
    // show and hide test for the background too, so without one the layer simply stays empty.
    if (!_background) return;
    _background->setPosition(engine::Vec2(0, -visible.size.height));
    addChild(_background);

    _spinner = Label::create(std::string(kSpinnerGlyph), kIconFont, 32);
    if (_spinner) {
        _spinner->setPosition(engine::Vec2(VisibleRect::top().x, VisibleRect::top().y - 18));
        // Stays invisible until show has finished its slide and scales it up, while the rotation,
        // one turn in four seconds, already runs.
        _spinner->setScale(0);
        _spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(4, 360)));
        _background->addChild(_spinner);
    }

    Label* normal = closeGlyph();
    Label* pressed = closeGlyph();
    // If either label is missing there is no close button, and the back key or the page itself has
    // to close the layer.
    if (normal && pressed) {
        pressed->setOpacity(160);
        MenuItemSprite* item =
            MenuItemSprite::create(normal, pressed, [this](engine::Ref* sender) { menuCallback(sender); });
        engine::Menu* menu = engine::Menu::create();
        if (item && menu) {
            menu->setPosition(VisibleRect::center());
            // The menu sits at the center, so the offsets count from there: with 1280 x 720
            // visible the button lands at (610, 340), near the top right corner, or at (-610, 340)
            // when rtlActive is set.
            const float x = visible.size.width / 2 - 30;
            item->setPosition(engine::Vec2(Shared::rtlActive ? -x : x, visible.size.height / 2 - 20));
            item->setTag(5);
            item->setScale(0);
            menu->addChild(item);
            _background->addChild(menu);
            _closeButton = item;
        }
    }

    // Survives onExit through its own reference and is registered again on the next entry. It
    // starts disabled, as the layer is still below the screen.
    if (!_touchListener) {
        _touchListener = engine::EventListenerTouchOneByOne::create();
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        _touchListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    }
    _touchListener->setEnabled(false);
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener, this);

    _webView = webview::WebView::create();
    // The web view comes last, so without it the background, button and touch listener are
    // complete and the layer can still be shown and closed.
    if (!_webView) {
        engine::logPrint(engine::LOG_ERROR, kLog, "no web view: the video page stays empty");
        return;
    }
    _webView->setContentSize(engine::Size(1280, 720));
    _webView->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    _webView->setPosition(VisibleRect::center() - engine::Vec2(0, 30));
    _webView->setJavascriptInterfaceScheme("tovo");
    _webView->setOnShouldStartLoading(
        [this](webview::WebView* view, const std::string& url) { return onShouldStartLoading(view, url); });
    _webView->setOnJSCallback([this](webview::WebView* view, const std::string& url) { onPageCall(view, url); });
    _background->addChild(_webView);
    // No video service is reached from the desktop: the page shows which video would play (or,
    // without the browser engine, the web view its placeholder).
    engine::logPrint(engine::LOG_INFO, kLog, "video player not available here: %s shows %s", kPage,
                     webview::WebView::hasBrowserEngine() ? "the video's name" : "a placeholder");
    _webView->loadFile(kPage);
}

void WebViewVideoPlayer::onExit() {
    // The controller is fetched with instanceOrNull, so a missing one is skipped.
    if (BackKeyController* keys = BackKeyController::instanceOrNull()) keys->removeDelegate(this);
    stopAllActions();
    removeAllChildrenWithCleanup(true);
    // The children may be freed by the removal above, so no pointer to them is kept; the other
    // methods test these for null.
    _background = nullptr;
    _spinner = nullptr;
    _closeButton = nullptr;
    _webView = nullptr;
    // The slide that would have cleared this flag is gone with its node. Left set, it would block
    // show after the next entry.
    _moving = false;
    if (_touchListener) getEventDispatcher()->removeEventListener(_touchListener);
    engine::Layer::onExit();
}

// True from the start of show to the end of the slide in hide, as the listener is switched at
// those two moments.
bool WebViewVideoPlayer::isPageShown() const { return _touchListener && _touchListener->isEnabled(); }

// ---- show and hide -------------------------------------------------------------------------

void WebViewVideoPlayer::show() {
    if (_moving || !_background) return;
    _moving = true;
    BackKeyController::shared()->addDelegate(this, 2);
    if (_touchListener) _touchListener->setEnabled(true);
    if (_webView) _webView->evaluateJS("autoplayVideo();");
    _background->stopAllActions();
    _background->runAction(engine::Sequence::create(
        engine::EaseIn::create(engine::MoveTo::create(0.5f, engine::Vec2::ZERO), 3), engine::DelayTime::create(0.1f),
        engine::CallFunc::create([this] {
            // Runs 0.6 seconds after show began. The spinner grows at once, the close button only
            // after one more second.
            if (_spinner) {
                _spinner->stopActionByTag(kScaleTag);
                engine::Action* grow = engine::EaseBackOut::create(engine::ScaleTo::create(0.3f, 1));
                grow->setTag(kScaleTag);
                _spinner->runAction(grow);
            }
            if (_closeButton) {
                _closeButton->stopAllActions();
                _closeButton->runAction(engine::Sequence::create(
                    engine::DelayTime::create(1), engine::EaseBackOut::create(engine::ScaleTo::create(0.5f, 1))));
            }
            // Cleared while the button is still waiting to grow, so hide can already be called;
            // that is why hide stops the button's actions itself.
            _moving = false;
        })));
}

void WebViewVideoPlayer::hide() {
    if (_moving || !_background) return;
    _moving = true;
    // The back key is given up as the slide begins, while touches stay blocked until it ends.
    if (BackKeyController* keys = BackKeyController::instanceOrNull()) keys->removeDelegate(this);
    const float height = VisibleRect::getVisibleRect().size.height;
    _background->stopAllActions();
    _background->runAction(engine::Sequence::create(
        engine::EaseIn::create(engine::MoveTo::create(0.5f, engine::Vec2(0, -height - 50)), 3),
        engine::CallFunc::create([this] {
            // Only now can show be called again. The page is reset once it is out of sight.
            _moving = false;
            if (_touchListener) _touchListener->setEnabled(false);
            if (_webView) _webView->evaluateJS("resetVideo();");
        })));
    if (_spinner) {
        // Stopped by tag so that the rotation goes on for the next show.
        _spinner->stopActionByTag(kScaleTag);
        _spinner->setScale(0);
    }
    if (_closeButton) {
        _closeButton->stopAllActions();
        _closeButton->setScale(0);
    }
}

void WebViewVideoPlayer::report(bool closedByViewer) {
    // The flag is true for the close button and the back key, and false when the page asked to be
    // closed.
    if (_callback) _callback(closedByViewer);
}

void WebViewVideoPlayer::menuCallback(engine::Ref*) {
    hide();
    report(true);
}

bool WebViewVideoPlayer::backPressed() {
    // During a slide the key counts as handled but neither hides nor reports.
    if (_moving) return true;
    hide();
    report(true);
    return true;
}

// ---- the page ------------------------------------------------------------------------------

bool WebViewVideoPlayer::onShouldStartLoading(webview::WebView*, const std::string& url) {
    const std::string embed = videoHost() + "/embed";
    // The host is joined with "/embed" before the comparison, so other paths of the video service
    // are refused.
    const bool allowed = startsWith(url, "file://") || startsWith(url, "about:blank") ||
                         startsWith(url, "https://" + embed) || startsWith(url, "http://" + embed);
    if (!allowed) engine::logPrint(engine::LOG_WARN, kLog, "blocked %s", url.c_str());
    return allowed;
}

void WebViewVideoPlayer::onPageCall(webview::WebView* view, const std::string& url) {
    // A call that comes without a view is answered through the layer's own web view.
    webview::WebView* page = view ? view : _webView;
    // The whole address is compared, so a command with parameters added is not recognized and ends
    // in the log line below.
    if (url == "tovo://close") {
        report(false);
        hide();
    } else if (url == "tovo://getData") {
        // The id stands between single quotes, so it has to go through scriptString: a'b is sent
        // as 'a\'b'.
        if (page) page->evaluateJS("vq.di = { videoId: '" + scriptString(_videoId) + "'};");
    } else if (url == "tovo://playVideo") {
        if (!page) return;
        // Ends only a running fade, so two fades never work against each other; scale and rotation
        // go on.
        if (_spinner) _spinner->stopActionByTag(kFadeTag);
        engine::Action* fade = nullptr;
        // The page may ask to play while the layer is hidden. It is then reset and the spinner
        // fades back in over 0.1 seconds; on a shown layer the video plays and the spinner fades
        // out over 0.2.
        if (isPageShown()) {
            page->evaluateJS("playVideo();");
            fade = engine::FadeOut::create(0.2f);
        } else {
            page->evaluateJS("resetVideo();");
            fade = engine::FadeIn::create(0.1f);
        }
        if (_spinner && fade) {
            fade->setTag(kFadeTag);
            _spinner->runAction(fade);
        }
    } else {
        engine::logPrint(engine::LOG_INFO, kLog, "page call not handled: %s", url.c_str());
    }
}

}  // namespace vq
