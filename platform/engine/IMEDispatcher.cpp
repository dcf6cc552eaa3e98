/*
 * Keeps a list of raw delegate pointers and at most one attached delegate, which receives the
 * typed text. A delegate's constructor and destructor add and remove its pointer, so the list owns
 * nothing. Attaching runs in a fixed order: both sides are asked, `_attached` is switched, the
 * hooks run, and then the keyboard opens. Keyboard notifications go to the whole list, whoever is
 * attached.
 */
#include "engine/IMEDispatcher.h"

#include <algorithm>

#include "engine/Log.h"

namespace engine {

namespace {
// Returned by reference when there is no text to give, so it has to outlive the calls.
const std::string kEmpty;
}

// ---- IMEDelegate ----------------------------------------------------------------------------------

IMEDelegate::IMEDelegate() {
    IMEDispatcher::sharedDispatcher()->addDelegate(this);
}

IMEDelegate::~IMEDelegate() {
    IMEDispatcher::sharedDispatcher()->removeDelegate(this);
}

bool IMEDelegate::attachWithIME() {
    return IMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this);
}

bool IMEDelegate::detachWithIME() {
    return IMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this);
}

bool IMEDelegate::isAttachedWithIME() const {
    return IMEDispatcher::sharedDispatcher()->getAttachedDelegate() == this;
}

const std::string& IMEDelegate::getContentText() {
    return kEmpty;
}

// ---- IMEDispatcher --------------------------------------------------------------------------------

IMEDispatcher* IMEDispatcher::sharedDispatcher() {
    // Never destroyed: delegates may outlive static destruction order.
    static IMEDispatcher* instance = new IMEDispatcher();
    return instance;
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate) {
    if (!delegate || isRegistered(delegate)) return;
    _delegates.push_back(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate) {
    if (!delegate) return;
    // The pointer leaves the list before the keyboard handler runs, so nothing called from there
    // can reach the dying delegate.
    _delegates.erase(std::remove(_delegates.begin(), _delegates.end(), delegate), _delegates.end());
    if (_attached == delegate) {
        // A dying delegate cannot be asked anything: the keyboard just closes.
        _attached = nullptr;
        setKeyboard(false);
    }
}

bool IMEDispatcher::isRegistered(const IMEDelegate* delegate) const {
    return std::find(_delegates.begin(), _delegates.end(), delegate) != _delegates.end();
}

// Repeated opens reach the handler again, while repeated closes are dropped. From closed, open,
// open, close, close calls it with true, true, false and leaves `_openRequests` at 2.
void IMEDispatcher::setKeyboard(bool open) {
    if (open) ++_openRequests;
    if (open == _keyboardOpen && !open) return;
    _keyboardOpen = open;
    if (_keyboardHandler) _keyboardHandler(open);
}

bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* delegate) {
    if (!delegate || !isRegistered(delegate)) {
        logPrint(LOG_WARN, "engine", "IME: attach asked by an unregistered delegate");
        return false;
    }
    if (_attached == delegate) {
        // Already attached: the keyboard may have been closed by the user; open it again.
        setKeyboard(true);
        return true;
    }
    // Both refusals are checked before any state changes, so a refused attach leaves the current
    // delegate and keyboard as they were.
    if (_attached && !_attached->canDetachWithIME()) return false;
    if (!delegate->canAttachWithIME()) return false;
    IMEDelegate* old = _attached;
    // Switched before the hooks run, so `isAttachedWithIME` is already false for the old delegate
    // inside `didDetachWithIME`.
    _attached = delegate;
    if (old) old->didDetachWithIME();
    // The old delegate's hook may have changed things; only go on when still ours.
    if (_attached != delegate) return false;
    delegate->didAttachWithIME();
    setKeyboard(true);
    // The attach hook or the keyboard handler may have detached the delegate again, so the answer
    // is read afresh.
    return _attached == delegate;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* delegate) {
    if (!delegate || _attached != delegate) return false;
    if (!delegate->canDetachWithIME()) return false;
    _attached = nullptr;
    delegate->didDetachWithIME();
    setKeyboard(false);
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t len) {
    if (!_attached || !text || len == 0) return;
    _attached->insertText(text, len);
}

void IMEDispatcher::dispatchDeleteBackward() {
    if (_attached) _attached->deleteBackward();
}

const std::string& IMEDispatcher::getContentText() {
    return _attached ? _attached->getContentText() : kEmpty;
}

template <class Fn>
void IMEDispatcher::notifyAll(Fn fn) {
    // A snapshot: a delegate may go away inside a notification.
    std::vector<IMEDelegate*> snapshot = _delegates;
    // Each pointer is looked up again before use, which skips delegates removed during the loop.
    // Delegates added meanwhile are not in the snapshot and miss this notification.
    for (IMEDelegate* d : snapshot)
        if (isRegistered(d)) fn(d);
}

void IMEDispatcher::dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info) {
    notifyAll([&](IMEDelegate* d) { d->keyboardWillShow(info); });
}

void IMEDispatcher::dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info) {
    notifyAll([&](IMEDelegate* d) { d->keyboardDidShow(info); });
}

void IMEDispatcher::dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info) {
    notifyAll([&](IMEDelegate* d) { d->keyboardWillHide(info); });
}

void IMEDispatcher::dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info) {
    notifyAll([&](IMEDelegate* d) { d->keyboardDidHide(info); });
}

}  // namespace engine
