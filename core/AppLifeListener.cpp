/*
 * Keeps the list of lifecycle listeners and calls one hook on them in registration order.
 * Listeners enter and leave the list through their own constructors and destructor, and the send
 * methods each pass a member pointer to the one broadcast loop. Each entry carries a serial
 * number, which lets the list change while hooks are running.
 */
#include "AppLifeListener.h"

#include <algorithm>

namespace vq {

AppLifeListener::AppLifeListener() { AppLifeController::get()->addListener(this); }

// A copy lives at its own address and needs its own entry, so it delegates to the default
// constructor, which appends one at the end of the list.
AppLifeListener::AppLifeListener(const AppLifeListener&) : AppLifeListener() {}

AppLifeListener::~AppLifeListener() { AppLifeController::get()->removeListener(this); }

AppLifeController* AppLifeController::get() {
    // Since the controller is never deleted, listeners of static lifetime can still remove
    // themselves while the program exits.
    static AppLifeController* instance = new AppLifeController();
    return instance;
}

void AppLifeController::addListener(AppLifeListener* listener) {
    if (!listener) return;
    _listeners.push_back({listener, _nextSerial++});
}

void AppLifeController::removeListener(AppLifeListener* listener) {
    _listeners.erase(std::remove_if(_listeners.begin(), _listeners.end(),
                                    [listener](const Entry& e) { return e.listener == listener; }),
                     _listeners.end());
}

bool AppLifeController::isRegistered(const AppLifeListener* listener) const {
    return std::any_of(_listeners.begin(), _listeners.end(),
                       [listener](const Entry& e) { return e.listener == listener; });
}

void AppLifeController::broadcast(void (AppLifeListener::*hook)()) {
    // Walk a snapshot so that listeners made by a hook do not join this broadcast, and check each
    // entry is still live so that a listener destroyed by an earlier hook is not called.
    const std::vector<Entry> snapshot = _listeners;
    for (const Entry& entry : snapshot) {
        // The address alone is not enough: if a hook destroys the listener with serial 3 and a new
        // one with serial 7 lands at the same address, only the serial shows that the snapshot's
        // entry is dead.
        const bool live = std::any_of(_listeners.begin(), _listeners.end(), [&entry](const Entry& e) {
            return e.listener == entry.listener && e.serial == entry.serial;
        });
        if (live) (entry.listener->*hook)();
    }
}

void AppLifeController::sendLaunched() { broadcast(&AppLifeListener::launched); }
void AppLifeController::sendEnteredBackground() { broadcast(&AppLifeListener::enteredBackground); }
void AppLifeController::sendEnteringForeground() { broadcast(&AppLifeListener::enteringForeground); }
void AppLifeController::sendClearGLResource() { broadcast(&AppLifeListener::clearGLResource); }
void AppLifeController::sendReinitGLResource() { broadcast(&AppLifeListener::reinitGLResource); }

}  // namespace vq
