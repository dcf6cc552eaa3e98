#pragma once
// Text input: delegates that can take the keyboard, and the dispatcher that routes the host's text
// input and keyboard notifications to the attached one.
//
// A delegate registers itself with the dispatcher when constructed and leaves it when destroyed.
// At most one delegate is attached at a time; attaching another first detaches the current one
// (both must agree). Attaching opens the soft keyboard through the host's keyboard handler and
// detaching closes it; the dispatcher records the keyboard state for tests. The host's text
// input (and tests) call `dispatchInsertText`, `dispatchDeleteBackward` and the keyboard
// notifications. Main thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

// A keyboard's frame before and after it moves (design points) and the animation's length.
struct IMEKeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0;
};

class IMEDelegate {
  public:
    virtual ~IMEDelegate();
    IMEDelegate(const IMEDelegate&) = delete;
    IMEDelegate& operator=(const IMEDelegate&) = delete;

    // Asks the dispatcher to make this the attached delegate; true when it is afterwards.
    virtual bool attachWithIME();
    // Asks to give the keyboard up; true when this delegate is no longer attached.
    virtual bool detachWithIME();
    // True while this delegate is the attached one.
    bool isAttachedWithIME() const;

    // Whether this delegate agrees to be attached (default false) or detached (default false).
    virtual bool canAttachWithIME() { return false; }
    virtual bool canDetachWithIME() { return false; }
    // After the attachment changed.
    virtual void didAttachWithIME() {}
    virtual void didDetachWithIME() {}

    // Text typed (UTF-8, `len` bytes) and the backspace key, while attached.
    virtual void insertText(const char* text, size_t len) { (void)text, (void)len; }
    virtual void deleteBackward() {}
    // The text being edited.
    virtual const std::string& getContentText();

    // Keyboard notifications, to every delegate.
    virtual void keyboardWillShow(IMEKeyboardNotificationInfo& info) { (void)info; }
    virtual void keyboardDidShow(IMEKeyboardNotificationInfo& info) { (void)info; }
    virtual void keyboardWillHide(IMEKeyboardNotificationInfo& info) { (void)info; }
    virtual void keyboardDidHide(IMEKeyboardNotificationInfo& info) { (void)info; }

  protected:
    // Registers with the dispatcher.
    IMEDelegate();
};

class IMEDispatcher {
  public:
    static IMEDispatcher* sharedDispatcher();
    static IMEDispatcher* getInstance() { return sharedDispatcher(); }

    // Host text input, routed to the attached delegate (ignored without one or for null/empty).
    void dispatchInsertText(const char* text, size_t len);
    void dispatchDeleteBackward();
    // The attached delegate's text ("" without one).
    const std::string& getContentText();

    // Keyboard notifications, to every registered delegate in registration order.
    void dispatchKeyboardWillShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(IMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(IMEKeyboardNotificationInfo& info);

    bool isAnyDelegateAttachedWithIME() const { return _attached != nullptr; }
    IMEDelegate* getAttachedDelegate() const { return _attached; }
    size_t getDelegateCount() const { return _delegates.size(); }

    // The host's way to show (true) or hide (false) its soft keyboard or text input.
    void setKeyboardHandler(std::function<void(bool open)> handler) { _keyboardHandler = std::move(handler); }
    // Recorded keyboard state: open after an attach, closed after a detach.
    bool isKeyboardOpen() const { return _keyboardOpen; }
    // Times the keyboard was asked to open.
    int getKeyboardOpenRequests() const { return _openRequests; }

  private:
    friend class IMEDelegate;
    IMEDispatcher() = default;
    void addDelegate(IMEDelegate* delegate);
    void removeDelegate(IMEDelegate* delegate);
    bool attachDelegateWithIME(IMEDelegate* delegate);
    bool detachDelegateWithIME(IMEDelegate* delegate);
    bool isRegistered(const IMEDelegate* delegate) const;
    void setKeyboard(bool open);
    template <class Fn>
    void notifyAll(Fn fn);

    std::vector<IMEDelegate*> _delegates;
    IMEDelegate* _attached = nullptr;
    std::function<void(bool)> _keyboardHandler;
    bool _keyboardOpen = false;
    int _openRequests = 0;
};

}  // namespace engine
