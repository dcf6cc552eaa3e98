/*
 * Routes a released back key through a list of handlers kept in ascending priority: `gotoBack`
 * walks it from the end, so the highest priority is asked first, and stops at the first one that
 * reports the key handled. The list holds bare pointers, so a handler takes itself off in its
 * destructor, and each removal bumps a generation counter that lets a walk in progress notice it.
 */
#include "BackKeyController.h"

#include <algorithm>

#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"

namespace vq {

BackKeyController* BackKeyController::instance = nullptr;

BackKeyDelegate::~BackKeyDelegate() {
    if (BackKeyController* controller = BackKeyController::instanceOrNull()) controller->removeDelegate(this);
}

BackKeyController* BackKeyController::shared() {
    if (!instance) instance = new BackKeyController();
    instance->_keys.attach();
    return instance;
}

void BackKeyController::addDelegate(BackKeyDelegate* delegate, int priority) {
    if (!delegate) {
        engine::logPrint(engine::LOG_WARN, "BackKeyController", "addDelegate: null delegate ignored");
        return;
    }
    delegate->_backKeyPriority = priority;
    delegate->_backKeyEnabled = true;
    // Inserting at the front and sorting stably puts a newcomer before its equals; the backward
    // walk then reaches it after them. The whole list is sorted because a delegate already in it
    // may just have changed priority.
    _delegates.insert(_delegates.begin(), delegate);
    std::stable_sort(_delegates.begin(), _delegates.end(), BackKeyDelegate::Compare());
}

void BackKeyController::removeDelegate(BackKeyDelegate* delegate) {
    auto end = std::remove(_delegates.begin(), _delegates.end(), delegate);
    if (end == _delegates.end()) return;
    _delegates.erase(end, _delegates.end());
    ++_generation;
}

int BackKeyController::highestPriorityBelow(int limit, int fallback) const {
    int best = fallback;
    bool found = false;
    for (const BackKeyDelegate* d : _delegates) {
        if (!d->_backKeyEnabled || d->_backKeyPriority >= limit) continue;
        // `found` lets the first match replace a higher fallback: with only -500 enabled, limit
        // 1000000 and fallback 0, the result is -500.
        if (!found || d->_backKeyPriority > best) best = d->_backKeyPriority;
        found = true;
    }
    return best;
}

void BackKeyController::keyBackClicked(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) {
    if (static_cast<int>(keyCode) != KEY_BACK) return;
    if (event) event->stopPropagation();
    gotoBack();
}

void BackKeyController::gotoBack() {
    // Delegates may add or remove delegates (or be destroyed) while handling the key: walk a copy
    // and skip every entry that has left the live list since.
    const std::vector<BackKeyDelegate*> snapshot = _delegates;
    const unsigned generation = _generation;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        BackKeyDelegate* delegate = *it;
        if (_generation != generation &&
            std::find(_delegates.begin(), _delegates.end(), delegate) == _delegates.end()) {
            continue;
        }
        if (!delegate->_backKeyEnabled) continue;
        if (delegate->backPressed()) return;
    }
}

}  // namespace vq
