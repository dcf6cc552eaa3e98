/*
 * Reshapes the progress of a wrapped interval action, so that the same change can speed up, slow
 * down, overshoot or bounce. The easing keeps the time itself: its update() passes t through
 * easeValue() and hands the result to the inner action's update(), so the inner action is not
 * stepped from here. Start, stop and stop requests are passed on to keep both in the same state.
 * The factories return null for a null inner action, and clone() and reverse() build a new easing
 * around a cloned or reversed inner action.
 */
#include "engine/ActionEase.h"

#include <cmath>

#include "engine/Log.h"

namespace engine {

namespace {
const char* const kTag = "Action";
constexpr double kPi = 3.14159265358979323846;
constexpr double kBackS = 1.70158;

// t^r that stays defined for a negative t (a nested easing can hand one down): odd mirror.
double signedPow(double t, double r) {
    // std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken off
    // first and put back: t = -0.25 with r = 0.5 gives -0.5.
    return t < 0 ? -std::pow(-t, r) : std::pow(t, r);
}

// Four parabolas of equal steepness, each shifted to its own centre. 7.5625 is 2.75 squared, so
// the first reaches 1 at t = 1 / 2.75; 0.75, 0.9375 and 0.984375 are the low points of the others.
// For t = 0.5 the second applies: t becomes about -0.0455 and the result is 0.7656.
double bounceOut(double t) {
    if (t < 1 / 2.75) return 7.5625 * t * t;
    if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        return 7.5625 * t * t + 0.75;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return 7.5625 * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return 7.5625 * t * t + 0.984375;
}

double elasticOut(double t, double period) {
    // The end must be exact: with period 0.3 the formula alone gives about 1.0005 at t = 1, which
    // would leave the target slightly past its final state.
    if (t == 0 || t == 1) return t;
    // The negated test also catches NaN, besides zero and negative periods; the period is a
    // divisor below.
    if (!(period > 0)) period = 0.3;
    return std::pow(2.0, -10 * t) * std::sin((t - period / 4) * 2 * kPi / period) + 1;
}
}  // namespace

// ---- base -------------------------------------------------------------------------------------

bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) {
        logPrint(LOG_ERROR, kTag, "easing refused: null action");
        return false;
    }
    _inner = action;
    // The duration is read once here, so changing the inner action's duration later does not
    // change the easing's.
    initWithDuration(action->getDuration());
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void ActionEase::requestStop() {
    ActionInterval::requestStop();
    // Passed on because the inner action may be a composite, which checks its own flag between its
    // children.
    _inner->requestStop();
}

void ActionEase::update(float t) {
    // Also covers direct calls, such as those from an outer easing, which do not go through this
    // action's step().
    if (!_target || _stopRequested) return;
    _inner->update(easeValue(t));
}

bool EaseRateAction::initWithAction(ActionInterval* action, float rate) {
    _rate = rate;
    return ActionEase::initWithAction(action);
}

// Factories share one pattern: construct, init with the inner action (and rate), autorelease.
#define VQ_EASE_FACTORY(Class)                     \
    Class* Class::create(ActionInterval* action) { \
        auto* a = new Class();                     \
        if (!a->initWithAction(action)) {          \
            delete a;                              \
            return nullptr;                        \
        }                                          \
        a->autorelease();                          \
        return a;                                  \
    }

// A refused object is deleted directly because it has not been handed to the autorelease pool yet.
#define VQ_EASE_RATE_FACTORY(Class)                            \
    Class* Class::create(ActionInterval* action, float rate) { \
        auto* a = new Class();                                 \
        if (!a->initWithAction(action, rate)) {                \
            delete a;                                          \
            return nullptr;                                    \
        }                                                      \
        a->autorelease();                                      \
        return a;                                              \
    }

// Clone or reverse of the inner action, or null when it has none (already logged).
static ActionInterval* innerClone(const ActionInterval* inner) {
    // Each copy gets its own inner action: sharing one would mix the target and progress of two
    // runs.
    return inner->clone();
}
static ActionInterval* innerReverse(const ActionInterval* inner) {
    return inner->reverse();
}

// ---- rate easings -----------------------------------------------------------------------------

VQ_EASE_RATE_FACTORY(EaseIn)
float EaseIn::ease(float t, float rate) {
    return static_cast<float>(signedPow(t, rate));
}
EaseIn* EaseIn::clone() const {
    return EaseIn::create(innerClone(_inner.get()), _rate);
}
EaseIn* EaseIn::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    // Testing for null here avoids a second error from create() when the inner action has no
    // reverse. A rate of 2 becomes 0.5, so t = 0.5 then maps to about 0.71 instead of 0.25.
    return r ? EaseIn::create(r, 1 / _rate) : nullptr;
}

VQ_EASE_RATE_FACTORY(EaseOut)
float EaseOut::ease(float t, float rate) {
    // With rate 2, t = 0.25 already gives 0.5, a fast start; a rate below 1 makes the start slow
    // instead.
    return static_cast<float>(signedPow(t, 1.0 / rate));
}
EaseOut* EaseOut::clone() const {
    return EaseOut::create(innerClone(_inner.get()), _rate);
}
EaseOut* EaseOut::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    return r ? EaseOut::create(r, 1 / _rate) : nullptr;
}

VQ_EASE_RATE_FACTORY(EaseInOut)
float EaseInOut::ease(float t, float rate) {
    // The two halves meet at 0.5. With rate 2, t = 0.25 gives 0.5^2 / 2 = 0.125 and t = 0.75 gives
    // 1 - 0.125 = 0.875.
    double t2 = 2.0 * t;
    if (t2 < 1) return static_cast<float>(signedPow(t2, rate) / 2);
    return static_cast<float>(1 - signedPow(2 - t2, rate) / 2);
}
EaseInOut* EaseInOut::clone() const {
    return EaseInOut::create(innerClone(_inner.get()), _rate);
}
EaseInOut* EaseInOut::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    // The rate stays as it is because the curve is symmetric about its midpoint.
    return r ? EaseInOut::create(r, _rate) : nullptr;
}

// ---- back -------------------------------------------------------------------------------------

VQ_EASE_FACTORY(EaseBackIn)
float EaseBackIn::ease(float t) {
    double x = t;
    // At x = 0.5 this is about -0.088, so the inner action briefly moves backwards; at x = 1 the
    // bracket is 1 and the end is exact.
    return static_cast<float>(x * x * ((kBackS + 1) * x - kBackS));
}
EaseBackIn* EaseBackIn::clone() const {
    return EaseBackIn::create(innerClone(_inner.get()));
}
ActionEase* EaseBackIn::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    // The out curve is this one turned around, 1 - ease(1 - t), so the reversed run retraces the
    // same path.
    return r ? EaseBackOut::create(r) : nullptr;
}

VQ_EASE_FACTORY(EaseBackOut)
float EaseBackOut::ease(float t) {
    double u = static_cast<double>(t) - 1;
    // u runs from -1 to 0, so the added 1 is the resting value; t = 0.5 gives about 1.088.
    return static_cast<float>(u * u * ((kBackS + 1) * u + kBackS) + 1);
}
EaseBackOut* EaseBackOut::clone() const {
    return EaseBackOut::create(innerClone(_inner.get()));
}
ActionEase* EaseBackOut::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    return r ? EaseBackIn::create(r) : nullptr;
}

VQ_EASE_FACTORY(EaseBackInOut)
float EaseBackInOut::ease(float t) {
    // Each half is scaled to half height, and the larger constant deepens the swing to make up for
    // part of that: t = 0.25 gives about -0.1 and t = 0.75 about 1.1.
    const double s = kBackS * 1.525;
    double t2 = 2.0 * t;
    if (t2 < 1) return static_cast<float>(t2 * t2 * ((s + 1) * t2 - s) / 2);
    double u = t2 - 2;
    return static_cast<float>((u * u * ((s + 1) * u + s) + 2) / 2);
}
EaseBackInOut* EaseBackInOut::clone() const {
    return EaseBackInOut::create(innerClone(_inner.get()));
}
EaseBackInOut* EaseBackInOut::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    return r ? EaseBackInOut::create(r) : nullptr;
}

// ---- sine -------------------------------------------------------------------------------------

VQ_EASE_FACTORY(EaseSineIn)
float EaseSineIn::ease(float t) {
    // Starts slowly: t = 0.5 gives about 0.293, where EaseSineOut gives about 0.707.
    return static_cast<float>(1 - std::cos(t * kPi / 2));
}
EaseSineIn* EaseSineIn::clone() const {
    return EaseSineIn::create(innerClone(_inner.get()));
}
ActionEase* EaseSineIn::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    return r ? EaseSineOut::create(r) : nullptr;
}

VQ_EASE_FACTORY(EaseSineOut)
float EaseSineOut::ease(float t) {
    return static_cast<float>(std::sin(t * kPi / 2));
}
EaseSineOut* EaseSineOut::clone() const {
    return EaseSineOut::create(innerClone(_inner.get()));
}
ActionEase* EaseSineOut::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    return r ? EaseSineIn::create(r) : nullptr;
}

VQ_EASE_FACTORY(EaseSineInOut)
float EaseSineInOut::ease(float t) {
    // Slow at both ends: t = 0.25 gives about 0.146 and t = 0.5 exactly half way.
    return static_cast<float>((1 - std::cos(t * kPi)) / 2);
}
EaseSineInOut* EaseSineInOut::clone() const {
    return EaseSineInOut::create(innerClone(_inner.get()));
}
EaseSineInOut* EaseSineInOut::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    return r ? EaseSineInOut::create(r) : nullptr;
}

// ---- bounce -----------------------------------------------------------------------------------

VQ_EASE_FACTORY(EaseBounceOut)
float EaseBounceOut::ease(float t) {
    return static_cast<float>(bounceOut(t));
}
EaseBounceOut* EaseBounceOut::clone() const {
    return EaseBounceOut::create(innerClone(_inner.get()));
}
ActionEase* EaseBounceOut::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    return r ? EaseBounceIn::create(r) : nullptr;
}

VQ_EASE_FACTORY(EaseBounceIn)
float EaseBounceIn::ease(float t) {
    // The small bounces come first here: t = 0.5 gives 1 - 0.7656, about 0.234.
    return static_cast<float>(1 - bounceOut(1.0 - t));
}
EaseBounceIn* EaseBounceIn::clone() const {
    return EaseBounceIn::create(innerClone(_inner.get()));
}
ActionEase* EaseBounceIn::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    return r ? EaseBounceOut::create(r) : nullptr;
}

// ---- elastic ----------------------------------------------------------------------------------

EaseElasticOut* EaseElasticOut::create(ActionInterval* action, float period) {
    auto* a = new EaseElasticOut();
    if (!a->initWithAction(action)) {
        delete a;
        return nullptr;
    }
    // The period is only read when progress is mapped, so it can be set after init.
    a->_period = period;
    a->autorelease();
    return a;
}
float EaseElasticOut::ease(float t, float period) {
    return static_cast<float>(elasticOut(t, period));
}
EaseElasticOut* EaseElasticOut::clone() const {
    return EaseElasticOut::create(innerClone(_inner.get()), _period);
}
ActionEase* EaseElasticOut::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    return r ? EaseElasticIn::create(r, _period) : nullptr;
}

EaseElasticIn* EaseElasticIn::create(ActionInterval* action, float period) {
    auto* a = new EaseElasticIn();
    if (!a->initWithAction(action)) {
        delete a;
        return nullptr;
    }
    a->_period = period;
    a->autorelease();
    return a;
}
float EaseElasticIn::ease(float t, float period) {
    // The exact ends of elasticOut() carry over: t = 0 gives 1 - 1 = 0 and t = 1 gives 1 - 0 = 1.
    return static_cast<float>(1 - elasticOut(1.0 - t, period));
}
EaseElasticIn* EaseElasticIn::clone() const {
    return EaseElasticIn::create(innerClone(_inner.get()), _period);
}
ActionEase* EaseElasticIn::reverse() const {
    ActionInterval* r = innerReverse(_inner.get());
    return r ? EaseElasticOut::create(r, _period) : nullptr;
}

}  // namespace engine
