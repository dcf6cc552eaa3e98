#pragma once
// Key events, the engine's key codes and the mapping of host keys to them.

#include <string>

#include "engine/Event.h"

namespace engine {

class EventKeyboard : public Event {
  public:
    // Engine key codes. Other values may be injected (e.g. 66, which the alert also takes as a
    // confirm key); the type holds any int.
    enum class KeyCode : int {
        KEY_NONE = 0,
        KEY_BACK = 6,
        KEY_ESCAPE = KEY_BACK,
        KEY_DPAD_LEFT = 159,
        KEY_DPAD_RIGHT = 160,
        KEY_DPAD_UP = 161,
        KEY_DPAD_DOWN = 162,
        KEY_DPAD_CENTER = 163,
        KEY_ENTER = 164,
    };

    EventKeyboard(KeyCode keyCode, bool isPressed)
        : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(isPressed) {}

    KeyCode getKeyCode() const { return _keyCode; }
    // True for a press, false for a release.
    bool isPressed() const { return _isPressed; }

  private:
    KeyCode _keyCode;
    bool _isPressed;
};

// Desktop keys by their SDL key code (SDL_Keycode as a number: Escape 27, AC Back, Left, Right, Up,
// Down, Space 32, keypad Enter, Return 13); KEY_NONE for a key the engine does not use.
EventKeyboard::KeyCode keyCodeFromDesktopKey(int sdlKeycode);
// Desktop keys by their SDL key name ("Escape", "AC Back", "Left", "Right", "Up", "Down", "Space",
// "Keypad Enter", "Return"; exact spelling); KEY_NONE otherwise.
EventKeyboard::KeyCode keyCodeFromDesktopKeyName(const std::string& sdlKeyName);
// Device host key codes (back 4, directional pad 19 .. 23, enter 66); KEY_NONE otherwise.
EventKeyboard::KeyCode keyCodeFromHostKey(int hostKeyCode);

}  // namespace engine
