/*
 * Performs changes that take no time, such as calling a function or showing, hiding, placing,
 * flipping or removing a node. Starting clears the done flag; a step calls update(), where each
 * kind does its work, and then sets the flag. Except in CallFunc, these update() methods do
 * nothing without a target. The factories return autoreleased objects, and the two that take a
 * function return null when it is empty.
 */
#include "engine/ActionInstant.h"

#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {

namespace {
const char* const kTag = "Action";

template <class T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}
}  // namespace

// ---- ActionInstant ----------------------------------------------------------------------------

ActionInstant* ActionInstant::reverse() const {
    logPrint(LOG_WARN, kTag, "reverse: this kind of action has no reverse");
    return nullptr;
}

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // Clearing the flag lets the same instance run again after it has finished.
    _done = false;
}

void ActionInstant::step(float) {
    // The elapsed time is ignored and full progress is passed at once.
    update(1.0f);
    _done = true;
}

// ---- CallFunc ---------------------------------------------------------------------------------

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc();
    if (!a->initWithFunction(std::move(fn))) {
        delete a;
        return nullptr;
    }
    return autoreleased(a);
}

bool CallFunc::initWithFunction(std::function<void()> fn) {
    if (!fn) {
        logPrint(LOG_ERROR, kTag, "CallFunc::create refused: empty function");
        return false;
    }
    _function = std::move(fn);
    return true;
}

void CallFunc::update(float) {
    // No target is needed here, unlike in CallFuncN, which hands it to the function.
    if (_function) {
        // A copy: the call may drop the last reference to this action.
        std::function<void()> fn = _function;
        fn();
    }
}

CallFunc* CallFunc::clone() const {
    // Copying a std::function copies what it captured by value; captured pointers and references
    // still lead to the same objects.
    return CallFunc::create(_function);
}
CallFunc* CallFunc::reverse() const {
    // A call has no general opposite, so a reversed sequence calls the same function again.
    return clone();
}

// ---- CallFuncN --------------------------------------------------------------------------------

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    // Checked before the object is made, so a refusal has nothing to delete.
    if (!fn) {
        logPrint(LOG_ERROR, kTag, "CallFuncN::create refused: empty function");
        return nullptr;
    }
    auto* a = new CallFuncN();
    a->_function = std::move(fn);
    return autoreleased(a);
}

void CallFuncN::update(float) {
    if (_function && _target) {
        std::function<void(Node*)> fn = _function;
        fn(_target);
    }
}

CallFuncN* CallFuncN::clone() const {
    return CallFuncN::create(_function);
}
CallFuncN* CallFuncN::reverse() const {
    return clone();
}

// ---- visibility -------------------------------------------------------------------------------

Show* Show::create() {
    return autoreleased(new Show());
}
void Show::update(float) {
    if (_target) _target->setVisible(true);
}
Show* Show::clone() const {
    return Show::create();
}
ActionInstant* Show::reverse() const {
    // The earlier visibility is not remembered: a node already visible before Show ends up hidden
    // after the reverse.
    return Hide::create();
}

Hide* Hide::create() {
    return autoreleased(new Hide());
}
void Hide::update(float) {
    if (_target) _target->setVisible(false);
}
Hide* Hide::clone() const {
    return Hide::create();
}
ActionInstant* Hide::reverse() const {
    return Show::create();
}

ToggleVisibility* ToggleVisibility::create() {
    return autoreleased(new ToggleVisibility());
}
void ToggleVisibility::update(float) {
    if (_target) _target->setVisible(!_target->isVisible());
}
ToggleVisibility* ToggleVisibility::clone() const {
    return ToggleVisibility::create();
}
ToggleVisibility* ToggleVisibility::reverse() const {
    // Toggling is its own inverse, as two runs restore the first state.
    return ToggleVisibility::create();
}

// ---- RemoveSelf -------------------------------------------------------------------------------

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->_cleanup = cleanup;
    return autoreleased(a);
}

void RemoveSelf::update(float) {
    if (_target) _target->removeFromParentAndCleanup(_cleanup);
}

RemoveSelf* RemoveSelf::clone() const {
    return RemoveSelf::create(_cleanup);
}
RemoveSelf* RemoveSelf::reverse() const {
    // The reverse removes the node as well; it does not put it back.
    return clone();
}

// ---- Place ------------------------------------------------------------------------------------

Place* Place::create(const Vec2& position) {
    auto* a = new Place();
    a->_position = position;
    return autoreleased(a);
}

void Place::update(float) {
    // The old position is not saved, so the action holds nothing to undo the move with.
    if (_target) _target->setPosition(_position);
}

Place* Place::clone() const {
    return Place::create(_position);
}

// ---- flips ------------------------------------------------------------------------------------

FlipX* FlipX::create(bool flipped) {
    auto* a = new FlipX();
    a->_flipped = flipped;
    return autoreleased(a);
}

void FlipX::update(float) {
    if (!_target) return;
    // Flipping is an interface that a node may lack, so it is looked up at run time; without it
    // the step still completes, with a warning.
    if (auto* f = dynamic_cast<Flippable*>(_target)) {
        f->setFlippedX(_flipped);
    } else {
        logPrint(LOG_WARN, kTag, "FlipX: the target cannot flip; left alone");
    }
}

FlipX* FlipX::clone() const {
    return FlipX::create(_flipped);
}
FlipX* FlipX::reverse() const {
    // The flag is a state to set, not a toggle: FlipX(true) leaves an already flipped node as it
    // is, yet the reverse unflips it.
    return FlipX::create(!_flipped);
}

FlipY* FlipY::create(bool flipped) {
    auto* a = new FlipY();
    a->_flipped = flipped;
    return autoreleased(a);
}

void FlipY::update(float) {
    if (!_target) return;
    if (auto* f = dynamic_cast<Flippable*>(_target)) {
        f->setFlippedY(_flipped);
    } else {
        logPrint(LOG_WARN, kTag, "FlipY: the target cannot flip; left alone");
    }
}

FlipY* FlipY::clone() const {
    return FlipY::create(_flipped);
}
FlipY* FlipY::reverse() const {
    // The reverse of FlipY(false) therefore sets the flip to true, whatever the node's state was
    // before.
    return FlipY::create(!_flipped);
}

}  // namespace engine
