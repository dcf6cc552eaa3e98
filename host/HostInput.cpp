/*
 * Passes touches, key codes and lifecycle changes on to the engine, and replays script events
 * through the same methods, so both kinds of input obey the same rules. Touches and keys go
 * through one gate that counts them and decides whether they reach the view; lifecycle changes
 * skip that gate and are guarded by the background flag alone.
 */
#include "HostInput.h"

#include "engine/Application.h"
#include "engine/EventKeyboard.h"
#include "engine/GLView.h"
#include "engine/Log.h"

namespace host {
namespace {

const char* kTag = "host";

}  // namespace

// Counts the event whichever way it goes, so a caller that gets true must deliver it. Only
// background drops are logged; a missing view drops silently.
bool HostInput::accept(const char* what) {
    if (_background) {
        engine::logPrint(engine::LOG_DEBUG, kTag, "%s dropped: the application is in the background", what);
        ++_dropped;
        return false;
    }
    if (!_view) {
        ++_dropped;
        return false;
    }
    ++_delivered;
    return true;
}

void HostInput::touch(Phase phase, intptr_t hostId, float x, float y) {
    if (!accept("touch")) return;
    intptr_t ids[1] = {hostId};
    float xs[1] = {x};
    float ys[1] = {y};
    switch (phase) {
        case Phase::BEGIN:
            _view->handleTouchesBegin(1, ids, xs, ys);
            break;
        case Phase::MOVE:
            _view->handleTouchesMove(1, ids, xs, ys);
            break;
        case Phase::END:
            _view->handleTouchesEnd(1, ids, xs, ys);
            break;
        case Phase::CANCEL:
            _view->handleTouchesCancel(1, ids, xs, ys);
            break;
    }
}

void HostInput::keyPress(int code) {
    if (!accept("key")) return;
    _view->handleKeyPress(static_cast<engine::EventKeyboard::KeyCode>(code));
}

void HostInput::keyRelease(int code) {
    if (!accept("key")) return;
    _view->handleKeyRelease(static_cast<engine::EventKeyboard::KeyCode>(code));
}

// The flag is set before the engine call, so input arriving during that call is already dropped.
// Works without a view.
void HostInput::background() {
    if (_background) return;
    _background = true;
    ++_delivered;
    engine::Application::enterBackground();
}

// The reverse order of `background`: the flag clears after the engine call, so input stays dropped
// until that returns.
void HostInput::foreground() {
    if (!_background) return;
    engine::Application::enterForeground();
    _background = false;
    ++_delivered;
}

void HostInput::deliver(const ScriptEvent& e) {
    using Kind = ScriptEvent::Kind;
    switch (e.kind) {
        case Kind::TOUCH_DOWN:
            touch(Phase::BEGIN, e.id, e.x, e.y);
            break;
        case Kind::TOUCH_MOVE:
            touch(Phase::MOVE, e.id, e.x, e.y);
            break;
        case Kind::TOUCH_UP:
            touch(Phase::END, e.id, e.x, e.y);
            break;
        case Kind::TOUCH_CANCEL:
            touch(Phase::CANCEL, e.id, e.x, e.y);
            break;
        // Press and release pass the gate separately, so one such event adds two to a counter.
        case Kind::KEY:
            keyPress(e.keyCode);
            keyRelease(e.keyCode);
            break;
        case Kind::KEY_DOWN:
            keyPress(e.keyCode);
            break;
        case Kind::KEY_UP:
            keyRelease(e.keyCode);
            break;
        case Kind::BACKGROUND:
            background();
            break;
        case Kind::FOREGROUND:
            foreground();
            break;
        case Kind::SCREENSHOT:
        case Kind::QUIT:
            break;
    }
}

}  // namespace host
