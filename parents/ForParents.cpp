/*
 * Sends a click event and opens one page of the shared web layer. Both show methods go through
 * openLayer, which puts the WebViewReact instance on the running scene, gives it the page and the
 * on-hide callback, and delays its appearance with an action. The entry objects hold nothing but
 * that callback.
 */
#include "parents/ForParents.h"

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "parents/WebViewReact.h"
#include "platform/VqLocalytics.h"

namespace vq {
namespace {

// Attaches the layer to the running scene, sets the view, hands over the callback and shows the
// layer after 0.2 s. False (logged) without a running scene or layer.
void openLayer(const std::string& view, const std::string* selectedGame, const std::function<void()>& onHide) {
    WebViewReact* layer = WebViewReact::getInstance();
    engine::Scene* scene = engine::SceneRunner::getInstance()->getRunningScene();
    if (!layer || !scene) {
        engine::logPrint(engine::LOG_WARN, "vq", "[WEBVIEW] no layer or scene for %s", view.c_str());
        // No page will be hidden later, so the callback runs at once and a caller waiting for it
        // is not left hanging.
        if (onHide) onHide();
        return;
    }
    layer->setParent(scene);
    // A null pointer leaves the shared layer's selected game as it was, while an empty string is
    // still passed on.
    if (selectedGame) layer->setSelectedGame(*selectedGame);
    layer->setView(view);
    layer->setOnHideCallback(onHide);
    // View and callback are set before this delayed show. The action runs on the same layer that
    // the lambda captures as a plain pointer.
    layer->runAction(engine::Sequence::create(engine::DelayTime::create(0.2f),
                                              engine::CallFunc::create([layer]() { layer->show(); }), nullptr));
}

}  // namespace

std::unique_ptr<ForParents> ForParents::create(std::function<void()> onHide) {
    std::unique_ptr<ForParents> entry(new ForParents());
    entry->_onHide = std::move(onHide);
    return entry;
}

void ForParents::show() {
    VqLocalytics::tagEvent("Main Menu Click", "action", "For Parents Clicked");
    openLayer("for-parents", nullptr, _onHide);
}

std::unique_ptr<MoreGames> MoreGames::create(std::function<void()> onHide) {
    std::unique_ptr<MoreGames> entry(new MoreGames());
    entry->_onHide = std::move(onHide);
    return entry;
}

void MoreGames::show(const std::string& gameId) {
    VqLocalytics::tagEvent("Main Menu Click", "action", "More Games Clicked");
    openLayer("more-games", &gameId, _onHide);
}

}  // namespace vq
