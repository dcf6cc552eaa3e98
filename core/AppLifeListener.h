#pragma once
// The application's lifecycle broadcast: every `AppLifeListener` registers itself on construction
// and hears launch, background and foreground in construction order. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

// Base of everything that reacts to the application's lifecycle. Construction appends the object
// to the controller's list, destruction removes it. Every hook is empty by default.
class AppLifeListener {
public:
    AppLifeListener();
    virtual ~AppLifeListener();
    AppLifeListener(const AppLifeListener&);
    AppLifeListener& operator=(const AppLifeListener&) { return *this; }

    // Launching finished (sent once, after the shared state is up and before the first scene).
    virtual void launched() {}
    // The application went to the background (the frame loop is already stopped).
    virtual void enteredBackground() {}
    // The application comes back (the frame loop is already running again).
    virtual void enteringForeground() {}
    // Release / rebuild GL objects. Never broadcast by this game.
    virtual void clearGLResource() {}
    virtual void reinitGLResource() {}
};

// The list of listeners (not owned), in registration order. A broadcast reaches the listeners that
// were registered when it started and are still registered when their turn comes: a listener made
// during a broadcast first hears the next one, and one destroyed during it is skipped.
class AppLifeController {
public:
    // The singleton, made empty on first use and never destroyed.
    static AppLifeController* get();

    // Appends `listener` (called by the listener's constructor).
    void addListener(AppLifeListener* listener);
    // Removes every entry of `listener` (called by its destructor; may be called earlier).
    void removeListener(AppLifeListener* listener);
    // Number of registered listeners.
    size_t listenerCount() const { return _listeners.size(); }
    bool isRegistered(const AppLifeListener* listener) const;

    void sendLaunched();
    void sendEnteredBackground();
    void sendEnteringForeground();
    void sendClearGLResource();
    void sendReinitGLResource();

    // Shortcuts on the singleton.
    static void launched() { get()->sendLaunched(); }
    static void enteredBackground() { get()->sendEnteredBackground(); }
    static void enteringForeground() { get()->sendEnteringForeground(); }
    static void clearGLResource() { get()->sendClearGLResource(); }
    static void reinitGLResource() { get()->sendReinitGLResource(); }

private:
    AppLifeController() = default;
    struct Entry {
        AppLifeListener* listener;
        uint64_t serial;  // tells a new listener apart from a destroyed one at the same address
    };
    void broadcast(void (AppLifeListener::*hook)());

    std::vector<Entry> _listeners;
    uint64_t _nextSerial = 1;
};

}  // namespace vq
