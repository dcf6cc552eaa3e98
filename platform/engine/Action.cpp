/*
 * Supplies the defaults that concrete actions build on: the base does no work per step, reports
 * itself done at once and has no reverse.
 */
#include "engine/Action.h"

#include "engine/Log.h"

namespace engine {

Action* Action::reverse() const {
    logPrint(LOG_WARN, "Action", "reverse: this kind of action has no reverse");
    return nullptr;
}

void Action::startWithTarget(Node* target) {
    _target = target;
    _originalTarget = target;
    _stopRequested = false;
}

void Action::stop() {
    _target = nullptr;
}

void Action::step(float) {}

void Action::update(float) {}

bool Action::isDone() const {
    return true;
}

// Only raises a flag; the target stays bound until stop() runs.
void Action::requestStop() {
    _stopRequested = true;
}

FiniteTimeAction* FiniteTimeAction::reverse() const {
    logPrint(LOG_WARN, "Action", "reverse: this kind of action has no reverse");
    return nullptr;
}

}  // namespace engine
