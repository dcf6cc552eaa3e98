/*
 * Translates desktop key codes, desktop key names and host key codes into the engine's KeyCode
 * through three independent lookups. They share no state, and input they do not know becomes
 * KEY_NONE.
 */
#include "engine/EventKeyboard.h"

namespace engine {

namespace {

// SDL key codes are characters for printable keys and scancode | (1 << 30) for the others.
constexpr int kScancodeMask = 1 << 30;
constexpr int kSdlReturn = '\r';
constexpr int kSdlEscape = 27;
constexpr int kSdlSpace = ' ';
// The marker bit keeps scancodes apart from characters: 79 becomes 1073741903, whereas a plain 79
// is the letter O.
constexpr int kSdlRight = 79 | kScancodeMask;
constexpr int kSdlLeft = 80 | kScancodeMask;
constexpr int kSdlDown = 81 | kScancodeMask;
constexpr int kSdlUp = 82 | kScancodeMask;
constexpr int kSdlKeypadEnter = 88 | kScancodeMask;
constexpr int kSdlAcBack = 270 | kScancodeMask;

using KeyCode = EventKeyboard::KeyCode;

}  // namespace

// Return and keypad Enter give different results: the first is KEY_ENTER, while the second acts as
// KEY_DPAD_CENTER like Space.
KeyCode keyCodeFromDesktopKey(int sdlKeycode) {
    switch (sdlKeycode) {
        case kSdlEscape:
        case kSdlAcBack:
            return KeyCode::KEY_BACK;
        case kSdlLeft:
            return KeyCode::KEY_DPAD_LEFT;
        case kSdlRight:
            return KeyCode::KEY_DPAD_RIGHT;
        case kSdlUp:
            return KeyCode::KEY_DPAD_UP;
        case kSdlDown:
            return KeyCode::KEY_DPAD_DOWN;
        case kSdlSpace:
        case kSdlKeypadEnter:
            return KeyCode::KEY_DPAD_CENTER;
        case kSdlReturn:
            return KeyCode::KEY_ENTER;
        default:
            return KeyCode::KEY_NONE;
    }
}

KeyCode keyCodeFromDesktopKeyName(const std::string& name) {
    struct Entry {
        const char* name;
        KeyCode code;
    };
    // Pairs names with the same results as keyCodeFromDesktopKey, so a key added to one belongs in
    // the other too. Matching is exact and case-sensitive: "space" yields KEY_NONE.
    static const Entry kEntries[] = {
        {"Escape", KeyCode::KEY_BACK},       {"AC Back", KeyCode::KEY_BACK},
        {"Left", KeyCode::KEY_DPAD_LEFT},    {"Right", KeyCode::KEY_DPAD_RIGHT},
        {"Up", KeyCode::KEY_DPAD_UP},        {"Down", KeyCode::KEY_DPAD_DOWN},
        {"Space", KeyCode::KEY_DPAD_CENTER}, {"Keypad Enter", KeyCode::KEY_DPAD_CENTER},
        {"Return", KeyCode::KEY_ENTER},
    };
    for (const Entry& e : kEntries)
        if (name == e.name) return e.code;
    return KeyCode::KEY_NONE;
}

// These numbers are a separate code space from the desktop one: 19 means up here but is unknown to
// keyCodeFromDesktopKey, and 27 is back only there.
KeyCode keyCodeFromHostKey(int hostKeyCode) {
    switch (hostKeyCode) {
        case 4:
            return KeyCode::KEY_BACK;
        case 19:
            return KeyCode::KEY_DPAD_UP;
        case 20:
            return KeyCode::KEY_DPAD_DOWN;
        case 21:
            return KeyCode::KEY_DPAD_LEFT;
        case 22:
            return KeyCode::KEY_DPAD_RIGHT;
        case 23:
            return KeyCode::KEY_DPAD_CENTER;
        case 66:
            return KeyCode::KEY_ENTER;
        default:
            return KeyCode::KEY_NONE;
    }
}

}  // namespace engine
