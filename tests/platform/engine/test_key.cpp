/*
 * Checks how key numbers from two sources become engine key codes, and how keyboard events reach
 * their listeners. The mapping tests are tables run through the free conversion functions. The
 * dispatch tests each build a private dispatcher, so no listener carries over from one test to
 * another. There, sendKey wraps a code in an event and dispatches it, and the listeners made by
 * KeyLog append a line per call. The finished list then proves both who was called and in what
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/EventKeyboard.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/Log.h"

namespace {

using engine::EventKeyboard;
using KeyCode = engine::EventKeyboard::KeyCode;

// The numbers are pinned because codes are cast to and from int, as the "a:press:6" log lines
// below do.
TEST(KeyCodes, EngineValues) {
    EXPECT_EQ(static_cast<int>(KeyCode::KEY_BACK), 6);
    EXPECT_EQ(static_cast<int>(KeyCode::KEY_DPAD_LEFT), 159);
    EXPECT_EQ(static_cast<int>(KeyCode::KEY_DPAD_RIGHT), 160);
    EXPECT_EQ(static_cast<int>(KeyCode::KEY_DPAD_UP), 161);
    EXPECT_EQ(static_cast<int>(KeyCode::KEY_DPAD_DOWN), 162);
    EXPECT_EQ(static_cast<int>(KeyCode::KEY_DPAD_CENTER), 163);
    EXPECT_EQ(static_cast<int>(KeyCode::KEY_ENTER), 164);
}

struct DesktopCase {
    const char* name;
    int sdlCode;
    KeyCode expected;
};

TEST(KeyCodes, DesktopKeysByCodeAndName) {
    // SDL sets bit 30 in codes built from a scancode, while character keys use the character
    // itself. Left is 80 | 1 << 30 = 1073741904, so it cannot be mistaken for the character 80.
    const int mask = 1 << 30;
    const DesktopCase cases[] = {
        {"Escape", 27, KeyCode::KEY_BACK},
        {"AC Back", 270 | mask, KeyCode::KEY_BACK},
        {"Left", 80 | mask, KeyCode::KEY_DPAD_LEFT},
        {"Right", 79 | mask, KeyCode::KEY_DPAD_RIGHT},
        {"Up", 82 | mask, KeyCode::KEY_DPAD_UP},
        {"Down", 81 | mask, KeyCode::KEY_DPAD_DOWN},
        {"Space", 32, KeyCode::KEY_DPAD_CENTER},
        {"Keypad Enter", 88 | mask, KeyCode::KEY_DPAD_CENTER},
        {"Return", 13, KeyCode::KEY_ENTER},
        // Keys the engine does not use.
        {"A", 'a', KeyCode::KEY_NONE},
        {"Backspace", 8, KeyCode::KEY_NONE},
        {"Keypad 8", 96 | mask, KeyCode::KEY_NONE},
    };
    for (const DesktopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row goes through both lookups, so the code table and the name table cannot drift
        // apart.
        EXPECT_EQ(engine::keyCodeFromDesktopKey(c.sdlCode), c.expected);
        EXPECT_EQ(engine::keyCodeFromDesktopKeyName(c.name), c.expected);
    }
    // Names match by exact case, and an empty name is simply an unknown key.
    EXPECT_EQ(engine::keyCodeFromDesktopKeyName("escape"), KeyCode::KEY_NONE);
    EXPECT_EQ(engine::keyCodeFromDesktopKeyName(""), KeyCode::KEY_NONE);
}

// Host numbers differ from the engine's own. Host key 4 becomes KEY_BACK, whose value is 6, while
// host keys 6 and 164 map to nothing although both are valid engine values.
TEST(KeyCodes, DeviceHostKeys) {
    const std::pair<int, KeyCode> cases[] = {
        {4, KeyCode::KEY_BACK},     {21, KeyCode::KEY_DPAD_LEFT}, {22, KeyCode::KEY_DPAD_RIGHT},
        {19, KeyCode::KEY_DPAD_UP}, {20, KeyCode::KEY_DPAD_DOWN}, {23, KeyCode::KEY_DPAD_CENTER},
        {66, KeyCode::KEY_ENTER},   {0, KeyCode::KEY_NONE},       {6, KeyCode::KEY_NONE},
        {164, KeyCode::KEY_NONE},   {-1, KeyCode::KEY_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(engine::keyCodeFromHostKey(c.first), c.second);
    }
}

// Records "<name>:<press|release>:<code>" for each call.
struct KeyLog {
    std::vector<std::string> calls;
    // The callbacks capture this log by pointer, so it must stay alive and in place while keys are
    // sent. The name is copied into each callback.
    engine::EventListenerKeyboard* make(const std::string& name, bool stopOnRelease = false) {
        auto* l = engine::EventListenerKeyboard::create();
        l->onKeyPressed = [this, name](KeyCode code, engine::Event*) {
            calls.push_back(name + ":press:" + std::to_string(static_cast<int>(code)));
        };
        l->onKeyReleased = [this, name, stopOnRelease](KeyCode code, engine::Event* e) {
            calls.push_back(name + ":release:" + std::to_string(static_cast<int>(code)));
            // Only a release can stop the event; presses go on to later listeners even with
            // stopOnRelease set.
            if (stopOnRelease) e->stopPropagation();
        };
        return l;
    }
};

void sendKey(engine::EventDispatcher& d, KeyCode code, bool pressed) {
    // Each key gets a fresh event, so a stop set on one cannot leak into the next.
    EventKeyboard event(code, pressed);
    d.dispatchEvent(&event);
}

TEST(KeyDispatch, PressAndReleaseReachTheirCallbacks) {
    // Declared first, the pool is destroyed last, after the dispatcher has gone.
    engine::AutoreleasePoolScope pool;
    engine::EventDispatcher d;
    KeyLog log;
    d.addEventListenerWithFixedPriority(log.make("a"), 1);
    sendKey(d, KeyCode::KEY_BACK, true);
    sendKey(d, KeyCode::KEY_BACK, false);
    // A code outside the named ones passes through unchanged (the alert's confirm key).
    sendKey(d, static_cast<KeyCode>(66), false);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:press:6", "a:release:6", "a:release:66"}));
}

TEST(KeyDispatch, ReleaseOnlyListenerIgnoresPresses) {
    engine::AutoreleasePoolScope pool;
    engine::EventDispatcher d;
    int releases = 0;
    auto* l = engine::EventListenerKeyboard::create();
    // One callback is enough for a listener to be accepted; the missing press callback is just
    // skipped.
    l->onKeyReleased = [&](KeyCode code, engine::Event*) {
        EXPECT_EQ(code, KeyCode::KEY_ENTER);
        ++releases;
    };
    d.addEventListenerWithFixedPriority(l, 1);
    sendKey(d, KeyCode::KEY_ENTER, true);
    EXPECT_EQ(releases, 0);
    sendKey(d, KeyCode::KEY_ENTER, false);
    EXPECT_EQ(releases, 1);
}

// Both key controllers listen at fixed priority 1, the back-key one registered first; when it
// stops the event, the other hears nothing.
TEST(KeyDispatch, EqualPrioritiesInRegistrationOrderAndStopPropagation) {
    engine::AutoreleasePoolScope pool;
    engine::EventDispatcher d;
    KeyLog log;
    d.addEventListenerWithFixedPriority(log.make("back", /*stopOnRelease=*/true), 1);
    d.addEventListenerWithFixedPriority(log.make("keys"), 1);
    // Registered last but called first, since lower priorities run earlier: -3 comes before 1.
    d.addEventListenerWithFixedPriority(log.make("early"), -3);
    sendKey(d, KeyCode::KEY_BACK, true);
    sendKey(d, KeyCode::KEY_BACK, false);
    // "keys" has a press line but no release line, because "back" stopped the release before its
    // turn.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"early:press:6", "back:press:6", "keys:press:6",
                                                   "early:release:6", "back:release:6"}));
    // The stop lasts for one dispatch only.
    log.calls.clear();
    sendKey(d, KeyCode::KEY_DPAD_LEFT, true);
    EXPECT_EQ(log.calls.size(), 3u);
}

TEST(KeyDispatch, ListenerWithoutCallbacksIsRefused) {
    engine::AutoreleasePoolScope pool;
    engine::EventDispatcher d;
    engine::LogCapture capture;
    auto* l = engine::EventListenerKeyboard::create();
    d.addEventListenerWithFixedPriority(l, 1);
    // The refusal is not fatal: the listener stays unregistered and the reason goes to the log.
    EXPECT_FALSE(l->isRegistered());
    EXPECT_TRUE(capture.contains("no callback"));
}

}  // namespace
