// Host touch and key delivery of GLView: pointer ids, cancels, conversion to world points and
// dispatch.

#include <cmath>
#include <vector>

#include "engine/Camera.h"
#include "engine/EventDispatcher.h"
#include "engine/EventKeyboard.h"
#include "engine/EventTouch.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Touch.h"

namespace engine {

// One slot per engine id: a host pointer id maps to the lowest free slot while it is down.
struct GLViewInputState {
    struct Slot {
        bool down = false;
        intptr_t hostId = 0;
        RefPtr<Touch> touch;
    };
    Slot slots[EventTouch::MAX_TOUCHES];

    int find(intptr_t hostId) const {
        for (int i = 0; i < EventTouch::MAX_TOUCHES; ++i)
            if (slots[i].down && slots[i].hostId == hostId) return i;
        return -1;
    }
    int lowestFree() const {
        for (int i = 0; i < EventTouch::MAX_TOUCHES; ++i)
            if (!slots[i].down) return i;
        return -1;
    }
};

void GLViewInputStateDeleter::operator()(GLViewInputState* state) const {
    delete state;
}

namespace {

const char* kTag = "engine";

// Touches go nowhere while there is no runner or its frame loop is stopped.
EventDispatcher* touchDispatcher() {
    SceneRunner* runner = SceneRunner::getInstance();
    if (!runner || !runner->isAnimating()) return nullptr;
    return runner->getEventDispatcher();
}

void dispatchTouches(EventDispatcher* dispatcher, EventTouch::EventCode code,
                     const std::vector<RefPtr<Touch>>& held) {
    if (!dispatcher || held.empty()) return;
    std::vector<Touch*> touches;
    touches.reserve(held.size());
    for (const RefPtr<Touch>& t : held) touches.push_back(t.get());
    EventTouch event(code, std::move(touches));
    dispatcher->dispatchEvent(&event);
}

bool validArgs(const char* what, int num, const intptr_t ids[], const float xs[], const float ys[]) {
    if (num <= 0) return false;
    if (!ids || !xs || !ys) {
        logPrint(LOG_ERROR, kTag, "%s: null touch arrays ignored", what);
        return false;
    }
    return true;
}

}  // namespace

// Design location in view -> world point through the running scene's camera.
static void placeTouch(const GLView& view, Touch* touch, int id, float px, float py) {
    if (!std::isfinite(px) || !std::isfinite(py)) {
        // A host glitch must not poison later arithmetic: keep the last position.
        touch->setTouchInfo(id, touch->getLocationInView(), touch->getLocation());
        return;
    }
    Vec2 inView = view.frameToView(Vec2(px, py));
    Vec2 world = view.viewToDesign(inView);
    SceneRunner* runner = SceneRunner::getInstance();
    Scene* scene = runner ? runner->getRunningScene() : nullptr;
    if (scene && scene->getDefaultCamera()) world = scene->getDefaultCamera()->screenToWorld(world);
    touch->setTouchInfo(id, inView, world);
}

void GLView::handleTouchesBegin(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    if (!validArgs("handleTouchesBegin", num, ids, xs, ys)) return;
    if (!_inputState) _inputState.reset(new GLViewInputState());
    // While the frame loop is stopped the slots are kept right but nothing is delivered, and no
    // new touch starts.
    EventDispatcher* dispatcher = touchDispatcher();
    RefPtr<EventDispatcher> keep(dispatcher);

    // A began for an id that is still down: the old touch is cancelled first.
    std::vector<RefPtr<Touch>> cancelled;
    for (int i = 0; i < num; ++i) {
        int slot = _inputState->find(ids[i]);
        if (slot < 0) continue;
        cancelled.push_back(_inputState->slots[slot].touch);
        _inputState->slots[slot] = GLViewInputState::Slot();
    }
    dispatchTouches(dispatcher, EventTouch::EventCode::CANCELLED, cancelled);
    if (!dispatcher) return;

    std::vector<RefPtr<Touch>> began;
    for (int i = 0; i < num; ++i) {
        if (_inputState->find(ids[i]) >= 0) continue;  // repeated within this call
        int slot = _inputState->lowestFree();
        if (slot < 0) {
            logPrint(LOG_WARN, kTag, "touch %ld ignored: %d touches are down already",
                     static_cast<long>(ids[i]), EventTouch::MAX_TOUCHES);
            continue;
        }
        RefPtr<Touch> touch = RefPtr<Touch>::adopt(new Touch());
        placeTouch(*this, touch.get(), slot, xs[i], ys[i]);
        GLViewInputState::Slot& s = _inputState->slots[slot];
        s.down = true;
        s.hostId = ids[i];
        s.touch = touch;
        began.push_back(touch);
    }
    dispatchTouches(dispatcher, EventTouch::EventCode::BEGAN, began);
}

void GLView::handleTouchesMove(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    if (!validArgs("handleTouchesMove", num, ids, xs, ys) || !_inputState) return;
    EventDispatcher* dispatcher = touchDispatcher();
    if (!dispatcher) return;
    RefPtr<EventDispatcher> keep(dispatcher);
    std::vector<RefPtr<Touch>> moved;
    for (int i = 0; i < num; ++i) {
        int slot = _inputState->find(ids[i]);
        if (slot < 0) continue;  // unknown ids are ignored
        Touch* touch = _inputState->slots[slot].touch.get();
        bool repeated = false;
        for (const RefPtr<Touch>& t : moved) repeated = repeated || t.get() == touch;
        placeTouch(*this, touch, slot, xs[i], ys[i]);
        if (!repeated) moved.emplace_back(touch);
    }
    dispatchTouches(dispatcher, EventTouch::EventCode::MOVED, moved);
}

// Ends or cancels the touches of `ids` and frees their slots before the dispatch, so a handler
// that starts a new touch gets the lowest free id. While the frame loop is stopped the slots are
// freed without a dispatch.
static void finishTouches(GLView& view, GLViewInputState* state, EventTouch::EventCode code, int num,
                          const intptr_t ids[], const float xs[], const float ys[]) {
    if (!state) return;
    EventDispatcher* dispatcher = touchDispatcher();
    RefPtr<EventDispatcher> keep(dispatcher);
    std::vector<RefPtr<Touch>> finished;
    for (int i = 0; i < num; ++i) {
        int slot = state->find(ids[i]);
        if (slot < 0) continue;
        RefPtr<Touch> touch = state->slots[slot].touch;
        placeTouch(view, touch.get(), slot, xs[i], ys[i]);
        state->slots[slot] = GLViewInputState::Slot();
        finished.push_back(touch);
    }
    dispatchTouches(dispatcher, code, finished);
}

void GLView::handleTouchesEnd(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    if (!validArgs("handleTouchesEnd", num, ids, xs, ys)) return;
    finishTouches(*this, _inputState.get(), EventTouch::EventCode::ENDED, num, ids, xs, ys);
}

void GLView::handleTouchesCancel(int num, const intptr_t ids[], const float xs[], const float ys[]) {
    if (!validArgs("handleTouchesCancel", num, ids, xs, ys)) return;
    finishTouches(*this, _inputState.get(), EventTouch::EventCode::CANCELLED, num, ids, xs, ys);
}

static void dispatchKey(EventKeyboard::KeyCode code, bool pressed) {
    if (code == EventKeyboard::KeyCode::KEY_NONE) return;
    SceneRunner* runner = SceneRunner::getInstance();
    EventDispatcher* dispatcher = runner ? runner->getEventDispatcher() : nullptr;
    if (!dispatcher) return;
    RefPtr<EventDispatcher> keep(dispatcher);
    EventKeyboard event(code, pressed);
    dispatcher->dispatchEvent(&event);
}

void GLView::handleKeyPress(EventKeyboard::KeyCode code) {
    dispatchKey(code, true);
}

void GLView::handleKeyRelease(EventKeyboard::KeyCode code) {
    dispatchKey(code, false);
}

}  // namespace engine
