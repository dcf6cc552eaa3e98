/*
 * Passes a released key along a list of handlers until one takes it. Getting the shared controller
 * also attaches its listener, whose callback goes through `keyClicked` to `onClick`. The list is
 * kept in ascending priority and walked from the back, and `_generation` tells a walk in progress
 * that entries have been removed.
 */
#include "KeyController.h"

#include <algorithm>

#include "engine/ActionInterval.h"
#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"

namespace vq {

KeyController* KeyController::instance = nullptr;

KeyDelegate::~KeyDelegate() {
    // Uses `instanceOrNull` so that destroying a delegate never creates the controller.
    if (KeyController* controller = KeyController::instanceOrNull()) controller->removeDelegate(this);
}

KeyController* KeyController::shared() {
    if (!instance) instance = new KeyController();
    // Done on every call, so a controller made before a runner existed is registered by a later
    // call.
    instance->_keys.attach();
    return instance;
}

void KeyController::addDelegate(KeyDelegate* delegate, int priority) {
    if (!delegate) {
        engine::logPrint(engine::LOG_WARN, "KeyController", "addDelegate: null delegate ignored");
        return;
    }
    delegate->_keyPriority = priority;
    delegate->_keyEnabled = true;
    // Front insertion with a stable sort puts a newcomer before its equals, so the backward walk
    // asks it after them. Adding A and B at 5, then C at 9, stores B, A, C and asks C, A, B.
    _delegates.insert(_delegates.begin(), delegate);
    std::stable_sort(_delegates.begin(), _delegates.end(), KeyDelegate::Compare());
}

void KeyController::removeDelegate(KeyDelegate* delegate) {
    // Compares pointers only and never reads the delegate, which may already be in its destructor.
    auto end = std::remove(_delegates.begin(), _delegates.end(), delegate);
    if (end == _delegates.end()) return;
    _delegates.erase(end, _delegates.end());
    ++_generation;
}

void KeyController::keyClicked(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) {
    if (event) event->stopPropagation();
    onClick(static_cast<int>(keyCode));
}

void KeyController::onClick(int keyCode) {
    if (keyCode == KEY_ENTER) keyCode = KEY_DPAD_CENTER;
    // Delegates may add or remove delegates (or be destroyed) while handling the key: walk a copy
    // and skip every entry that has left the live list since.
    const std::vector<KeyDelegate*> snapshot = _delegates;
    const unsigned generation = _generation;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        KeyDelegate* delegate = *it;
        // The search is needed only after a removal. It must come before any use of the pointer,
        // which may name a destroyed delegate.
        if (_generation != generation &&
            std::find(_delegates.begin(), _delegates.end(), delegate) == _delegates.end()) {
            continue;
        }
        if (!delegate->_keyEnabled) continue;
        if (delegate->keyPressed(keyCode)) return;
    }
}

engine::Sprite* KeyController::createFocus() {
    engine::Sprite* focus = engine::Sprite::createOrEmpty("images/focus.png");
    if (!focus) return nullptr;
    focus->setAnchorPoint(engine::Vec2(0.25f, 0.9f));
    focus->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::ScaleTo::create(0.4f, 1.2f), engine::ScaleTo::create(0.4f, 1.0f))));
    return focus;
}

}  // namespace vq
