#pragma once
// Prioritised key input: every released key (except the back key, which the back-key controller
// takes first) is offered to the enabled key delegates from the highest priority down (equal
// priorities: the one added first) until one handles it. Main thread only.

#include <vector>

#include "engine/EventKeyboard.h"
#include "engine/Ref.h"
#include "KeyReleaseListener.h"

namespace engine {
class Event;
class EventDispatcher;
class EventListenerKeyboard;
class Sprite;
}  // namespace engine

namespace vq {

// A key handler. A delegate that is destroyed removes itself from the controller.
class KeyDelegate {
  public:
    KeyDelegate() = default;
    KeyDelegate(const KeyDelegate&) : KeyDelegate() {}
    KeyDelegate& operator=(const KeyDelegate&) { return *this; }
    virtual ~KeyDelegate();

    // Called with the released key's engine code; true when handled (the walk stops).
    virtual bool keyPressed(int keyCode) { return false; }

    int getKeyPriority() const { return _keyPriority; }
    // A disabled delegate keeps its place in the list and is skipped.
    void setKeyEnabled(bool enabled) { _keyEnabled = enabled; }
    bool isKeyEnabled() const { return _keyEnabled; }

    // Orders a before b when a's priority is smaller.
    struct Compare {
        bool operator()(const KeyDelegate* a, const KeyDelegate* b) const {
            return a->_keyPriority < b->_keyPriority;
        }
    };

  protected:
    friend class KeyController;
    int _keyPriority = 0;
    bool _keyEnabled = true;
};

// The singleton that owns the keyboard listener (fixed priority 1) and the delegate list.
class KeyController : public engine::Ref {
  public:
    // The engine codes the dispatch uses.
    static constexpr int KEY_ENTER = static_cast<int>(engine::EventKeyboard::KeyCode::KEY_ENTER);
    static constexpr int KEY_DPAD_CENTER = static_cast<int>(engine::EventKeyboard::KeyCode::KEY_DPAD_CENTER);

    // The controller, made on first call. Its listener is registered with the running scene
    // runner's event dispatcher at fixed priority 1 (again when the runner has changed since).
    static KeyController* shared();
    // The controller when it exists, else null (does not create it).
    static KeyController* instanceOrNull() { return instance; }

    // Sets the delegate's priority, enables it and adds it; among equal priorities the delegates
    // added earlier are asked first. Adding one delegate twice lists it twice. Null is ignored.
    void addDelegate(KeyDelegate* delegate, int priority);
    // Removes every entry of the delegate.
    void removeDelegate(KeyDelegate* delegate);
    // The delegates in ascending priority (tests).
    const std::vector<KeyDelegate*>& getDelegates() const { return _delegates; }

    // The listener's release callback: stops the event (no later listener sees the key), then
    // `onClick`.
    void keyClicked(engine::EventKeyboard::KeyCode keyCode, engine::Event* event);
    // Offers key `keyCode` to the enabled delegates from the highest priority down until one
    // returns true; Enter (164) reaches them as the directional pad's centre (163). Delegates
    // removed or destroyed during the walk are not called.
    void onClick(int keyCode);

    // A new autoreleased focus marker: the sprite "images/focus.png" (empty when missing), anchor
    // (0.25, 0.9), pulsing for ever between scales 1.2 and 1.0 (0.4 s each). The caller adds it.
    static engine::Sprite* createFocus();

    engine::EventListenerKeyboard* getListener() const { return _keys.listener(); }

  private:
    KeyController() = default;
    ~KeyController() override = default;

    static KeyController* instance;
    // The key-release listener at fixed priority 1.
    KeyReleaseListener _keys{1, [this](engine::EventKeyboard::KeyCode code, engine::Event* event) {
                                 keyClicked(code, event);
                             }};
    std::vector<KeyDelegate*> _delegates;                // not owned, ascending priority
    unsigned _generation = 0;                            // bumped by every removal
};

}  // namespace vq
