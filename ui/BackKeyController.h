#pragma once
// The device's back key: one controller offers it to the registered back-key delegates, highest
// priority first (equal priorities: the one added first), until one handles it. Main thread only.

#include <vector>

#include "engine/EventKeyboard.h"
#include "engine/Ref.h"
#include "KeyReleaseListener.h"

namespace engine {
class Event;
class EventDispatcher;
class EventListenerKeyboard;
}  // namespace engine

namespace vq {

// A back-key handler. A delegate that is destroyed removes itself from the controller.
class BackKeyDelegate {
  public:
    BackKeyDelegate() = default;
    BackKeyDelegate(const BackKeyDelegate&) : BackKeyDelegate() {}
    BackKeyDelegate& operator=(const BackKeyDelegate&) { return *this; }
    virtual ~BackKeyDelegate();

    // The back key was released; true when handled (the walk stops). Default: not handled.
    virtual bool backPressed() { return false; }

    int getBackKeyPriority() const { return _backKeyPriority; }
    // A disabled delegate keeps its place and is skipped.
    void setBackKeyEnabled(bool enabled) { _backKeyEnabled = enabled; }
    bool isBackKeyEnabled() const { return _backKeyEnabled; }

    // Orders a before b when a's priority is smaller.
    struct Compare {
        bool operator()(const BackKeyDelegate* a, const BackKeyDelegate* b) const {
            return a->_backKeyPriority < b->_backKeyPriority;
        }
    };

  protected:
    friend class BackKeyController;
    int _backKeyPriority = 0;
    bool _backKeyEnabled = true;
};

// Priorities the screens use (higher is asked first).
enum BackKeyPriority : int {
    kBackKeyPriorityContextMenu = 2000000000,
    // Delegates at or above this are overlays that dialogs do not stack above.
    kBackKeyPriorityOverlay = 1000000,
    kBackKeyPriorityIntro = 999,
    kBackKeyPriorityChooser = 1,
    kBackKeyPriorityScreen = 0,
    kBackKeyPriorityFader = -500,
};

// The singleton that owns the keyboard listener (fixed priority 1) and the delegate list.
class BackKeyController : public engine::Ref {
  public:
    static constexpr int KEY_BACK = static_cast<int>(engine::EventKeyboard::KeyCode::KEY_BACK);

    // The controller, made on first call. Its listener is registered with the running scene
    // runner's event dispatcher at fixed priority 1 (again when the runner changed since).
    static BackKeyController* shared();
    // The controller when it exists, else null (does not create it).
    static BackKeyController* instanceOrNull() { return instance; }

    // Sets the delegate's priority, enables it and adds it; among equal priorities the delegates
    // added earlier are asked first. Null is ignored (logged).
    void addDelegate(BackKeyDelegate* delegate, int priority);
    // Removes every entry of the delegate.
    void removeDelegate(BackKeyDelegate* delegate);
    // The delegates in ascending priority.
    const std::vector<BackKeyDelegate*>& getDelegates() const { return _delegates; }
    // The highest priority among enabled delegates below `limit`; `fallback` when there is none.
    int highestPriorityBelow(int limit, int fallback) const;

    // The listener's release callback: the back key stops the event and goes to `gotoBack`;
    // every other key passes on untouched.
    void keyBackClicked(engine::EventKeyboard::KeyCode keyCode, engine::Event* event);
    // Offers the back key to the enabled delegates from the highest priority down until one
    // returns true. Delegates removed or destroyed during the walk are not called.
    void gotoBack();

  private:
    BackKeyController() = default;
    ~BackKeyController() override = default;

    static BackKeyController* instance;
    // The key-release listener at fixed priority 1.
    KeyReleaseListener _keys{1, [this](engine::EventKeyboard::KeyCode code, engine::Event* event) {
                                 keyBackClicked(code, event);
                             }};
    std::vector<BackKeyDelegate*> _delegates;            // not owned, ascending priority
    unsigned _generation = 0;                            // bumped by every removal
};

}  // namespace vq
