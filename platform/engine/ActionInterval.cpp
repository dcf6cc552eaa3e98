/*
 * Implements actions that change a node over a span of time. ActionInterval::step adds up frame
 * time, turns it into a progress from 0 to 1 and hands it to the virtual update, where the
 * subclass sets the property. startWithTarget must come first, since it resets the clock and
 * subclasses read their starting values there. Sequence, Spawn and Repeat do not step their
 * children: they map their own progress to a local one and call the child's startWithTarget,
 * update and stop themselves. RepeatForever is the exception and passes raw frame time on to its
 * inner action.
 */
#include "engine/ActionInterval.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {

namespace {
const char* const kTag = "Action";
// Progress within this of 1 counts as the end: a float sum of frame steps lands a hair short.
constexpr double kEndEpsilon = 1e-6;

// Returns the action with its own type, so a create function can end in one line. A create whose
// init can fail must delete the object instead of coming through here.
template <class T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}

// Exact at both ends, so a "to" action lands on its value.
float lerp(float from, float to, float t) {
    if (t == 1.0f) return to;
    if (t == 0.0f) return from;
    return from + (to - from) * t;
}

// Rounds to the nearest whole number and clamps to 0..255. lerp extrapolates when an easing pushes
// t outside 0..1: fading 0 to 255 at t = 1.2 gives 306, which is held at 255 here, where a bare
// cast would wrap to 50.
uint8_t toByte(float v) {
    long r = std::lround(v);
    return static_cast<uint8_t>(std::min(255L, std::max(0L, r)));
}

// Cubic Bezier on one axis: a and d are the end points, b and c the control points. At t = 0.5 the
// weights are 1/8, 3/8, 3/8 and 1/8.
float bezierAt(float a, float b, float c, float d, float t) {
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}

// Null counts as length 0, which callers treat as an instant.
float durationOf(const FiniteTimeAction* a) {
    return a ? a->getDuration() : 0.0f;
}
}  // namespace

// ---- ActionInterval ---------------------------------------------------------------------------

bool ActionInterval::initWithDuration(float duration) {
    // Written as a negated >= so that NaN, which fails every comparison, is caught together with
    // negative values; isfinite then catches infinity. A duration of 0 is valid and means the
    // action completes on its first step.
    if (!(duration >= 0) || !std::isfinite(duration)) {
        logPrint(LOG_WARN, kTag, "duration %f taken as 0", static_cast<double>(duration));
        duration = 0;
    }
    _duration = duration;
    return true;
}

// Default for kinds that cannot be reversed. Callers must expect null; the composites below pass
// it on as their own result.
ActionInterval* ActionInterval::reverse() const {
    logPrint(LOG_WARN, kTag, "reverse: this kind of action has no reverse");
    return nullptr;
}

// Makes the same object usable for another run. Subclasses call this before they read their
// starting values from the target.
void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0;
    _stepped = false;
}

bool ActionInterval::isDone() const {
    // Even a zero-length action has to be stepped once, otherwise it would be reported done before
    // its update(1) had run.
    if (!_stepped) return false;
    return _duration <= 0 || _elapsed >= static_cast<double>(_duration) * (1 - kEndEpsilon);
}

// With duration 2 and 0.5 elapsed, update gets 0.25. A zero duration goes straight to 1, which
// also avoids the division. Progress is capped at 1, so a long frame cannot carry a plain action
// past its end.
void ActionInterval::step(float dt) {
    _elapsed += dt;
    _stepped = true;
    double t = 1;
    if (_duration > 0) {
        t = std::max(0.0, _elapsed / _duration);
        if (t >= 1 - kEndEpsilon) t = 1;
    }
    update(static_cast<float>(t));
}

// ---- MoveBy / MoveTo --------------------------------------------------------------------------

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(duration);
    a->_delta = delta;
    return autoreleased(a);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Both positions start out equal, so the first update sees no outside movement. The fallback
    // for a null target is only a placeholder, as update returns early then.
    _startPosition = _previousPosition = target ? target->getPosition() : Vec2();
}

void MoveBy::update(float t) {
    if (!_target) return;
    // Whatever moved the node since the last update (code, another move) shifts this move's start.
    Vec2 current = _target->getPosition();
    // Example: delta (100, 0) from the origin stands at x = 50 at t = 0.5. If other code then
    // moves the node to x = 60, the start becomes 10 and the update at t = 0.6 gives 70. Two moves
    // running on one node therefore add up instead of overwriting each other.
    _startPosition += current - _previousPosition;
    Vec2 next = _startPosition + _delta * t;
    _target->setPosition(next);
    _previousPosition = next;
}

MoveBy* MoveBy::clone() const {
    return MoveBy::create(_duration, _delta);
}
MoveBy* MoveBy::reverse() const {
    return MoveBy::create(_duration, -_delta);
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo();
    a->initWithDuration(duration);
    a->_endPosition = position;
    return autoreleased(a);
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // The delta can only be worked out here, once the base call has stored the start position. It
    // is computed again on every start, so a repeated run sets off from wherever the node is then.
    _delta = _endPosition - _startPosition;
}

MoveTo* MoveTo::clone() const {
    return MoveTo::create(_duration, _endPosition);
}
MoveTo* MoveTo::reverse() const {
    logPrint(LOG_WARN, kTag, "MoveTo has no reverse");
    return nullptr;
}

// ---- Bezier -----------------------------------------------------------------------------------

BezierBy* BezierBy::create(float duration, const BezierConfig& config) {
    auto* a = new BezierBy();
    a->initWithDuration(duration);
    a->_config = config;
    return autoreleased(a);
}

void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startPosition = _previousPosition = target ? target->getPosition() : Vec2();
}

void BezierBy::update(float t) {
    if (!_target) return;
    // The curve is evaluated as an offset from the start, hence the first point 0. The config
    // holds positions relative to the node, and the start is shifted for outside movement in the
    // same way as in MoveBy.
    Vec2 offset(bezierAt(0, _config.controlPoint_1.x, _config.controlPoint_2.x, _config.endPosition.x, t),
                bezierAt(0, _config.controlPoint_1.y, _config.controlPoint_2.y, _config.endPosition.y, t));
    if (t == 1.0f) offset = _config.endPosition;
    Vec2 current = _target->getPosition();
    _startPosition += current - _previousPosition;
    Vec2 next = _startPosition + offset;
    _target->setPosition(next);
    _previousPosition = next;
}

BezierBy* BezierBy::clone() const {
    return BezierBy::create(_duration, _config);
}

BezierBy* BezierBy::reverse() const {
    BezierConfig r;
    // Walks the same curve backwards. The control points swap and are re-expressed relative to the
    // old end: (10, 50), (90, 50), end (100, 0) becomes (-10, 50), (-90, 50), end (-100, 0).
    r.controlPoint_1 = _config.controlPoint_2 - _config.endPosition;
    r.controlPoint_2 = _config.controlPoint_1 - _config.endPosition;
    r.endPosition = -_config.endPosition;
    return BezierBy::create(_duration, r);
}

BezierTo* BezierTo::create(float duration, const BezierConfig& config) {
    auto* a = new BezierTo();
    a->initWithDuration(duration);
    a->_toConfig = config;
    return autoreleased(a);
}

void BezierTo::startWithTarget(Node* target) {
    BezierBy::startWithTarget(target);
    // Converts the absolute points to the offsets that BezierBy::update works with, so it must
    // follow the base call that sets _startPosition. _toConfig stays untouched, which lets clone
    // and later starts use the original absolute values.
    _config.controlPoint_1 = _toConfig.controlPoint_1 - _startPosition;
    _config.controlPoint_2 = _toConfig.controlPoint_2 - _startPosition;
    _config.endPosition = _toConfig.endPosition - _startPosition;
}

BezierTo* BezierTo::clone() const {
    return BezierTo::create(_duration, _toConfig);
}
BezierTo* BezierTo::reverse() const {
    logPrint(LOG_WARN, kTag, "BezierTo has no reverse");
    return nullptr;
}

// ---- scale ------------------------------------------------------------------------------------

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleTo();
    a->initWithDuration(duration);
    a->_endX = scaleX;
    a->_endY = scaleY;
    return autoreleased(a);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target ? target->getScaleX() : 1;
    _startY = target ? target->getScaleY() : 1;
    // _endX and _endY keep the arguments of create, while _toX and _toY are the goals of this run.
    // ScaleBy relies on the split: it stores factors in the former and replaces the latter.
    _toX = _endX;
    _toY = _endY;
}

void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(lerp(_startX, _toX, t));
    _target->setScaleY(lerp(_startY, _toY, t));
}

ScaleTo* ScaleTo::clone() const {
    return ScaleTo::create(_duration, _endX, _endY);
}
ScaleTo* ScaleTo::reverse() const {
    logPrint(LOG_WARN, kTag, "ScaleTo has no reverse");
    return nullptr;
}

ScaleBy* ScaleBy::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleBy();
    a->initWithDuration(duration);
    a->_endX = scaleX;
    a->_endY = scaleY;
    return autoreleased(a);
}

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    // Overwrites the goals set by the base call with the start scale times the factor: a node at 2
    // with factor 1.5 ends at 3. ScaleTo::update then does the rest.
    _toX = _startX * _endX;
    _toY = _startY * _endY;
}

ScaleBy* ScaleBy::clone() const {
    return ScaleBy::create(_duration, _endX, _endY);
}

ScaleBy* ScaleBy::reverse() const {
    // The reverse uses 1 / factor, and a scale multiplied by 0 cannot be multiplied back.
    if (_endX == 0 || _endY == 0) {
        logPrint(LOG_WARN, kTag, "ScaleBy with a factor 0 has no reverse");
        return nullptr;
    }
    return ScaleBy::create(_duration, 1 / _endX, 1 / _endY);
}

// ---- rotate -----------------------------------------------------------------------------------

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* a = new RotateTo();
    a->initWithDuration(duration);
    a->_to = degrees;
    return autoreleased(a);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    float from = target ? target->getRotation() : 0;
    // Picks the shorter way round, with a result above -180 and up to 180. From 350 to 10, fmod
    // gives -340, which becomes +20, so the node turns 20 degrees forward rather than 340 back. An
    // exact half turn always counts as +180.
    float diff = std::fmod(_to - from, 360.0f);
    if (diff > 180) diff -= 360;
    if (diff <= -180) diff += 360;
    // update counts back from _to, so in that example the first angle set is -10, which looks the
    // same as 350.
    _diff = diff;
}

void RotateTo::update(float t) {
    if (!_target) return;
    // Counted back from the end so the last update lands exactly on the asked angle.
    _target->setRotation(t == 1.0f ? _to : _to - _diff * (1 - t));
}

RotateTo* RotateTo::clone() const {
    return RotateTo::create(_duration, _to);
}
RotateTo* RotateTo::reverse() const {
    logPrint(LOG_WARN, kTag, "RotateTo has no reverse");
    return nullptr;
}

RotateBy* RotateBy::create(float duration, float degrees) {
    auto* a = new RotateBy();
    a->initWithDuration(duration);
    a->_delta = degrees;
    return autoreleased(a);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Unlike RotateTo, the angle is not reduced to one turn, so a delta of 720 makes two full
    // turns.
    _start = _previous = target ? target->getRotation() : 0;
}

void RotateBy::update(float t) {
    if (!_target) return;
    // Turns made by other code since the last update are added to the start, so parallel rotations
    // add up as moves do in MoveBy.
    _start += _target->getRotation() - _previous;
    float next = _start + _delta * t;
    _target->setRotation(next);
    _previous = next;
}

RotateBy* RotateBy::clone() const {
    return RotateBy::create(_duration, _delta);
}
RotateBy* RotateBy::reverse() const {
    return RotateBy::create(_duration, -_delta);
}

// ---- fade -------------------------------------------------------------------------------------

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(duration);
    a->_to = opacity;
    return autoreleased(a);
}

// Reads the present opacity as the starting value. FadeIn and FadeOut set only the end value, so
// they too begin from whatever opacity the node has, not from 0 or 255.
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target ? target->getOpacity() : 255;
}

void FadeTo::update(float t) {
    if (!_target) return;
    _target->setOpacity(toByte(lerp(_from, _to, t)));
}

FadeTo* FadeTo::clone() const {
    return FadeTo::create(_duration, _to);
}
FadeTo* FadeTo::reverse() const {
    logPrint(LOG_WARN, kTag, "FadeTo has no reverse");
    return nullptr;
}

FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    a->initWithDuration(duration);
    a->_to = 255;
    return autoreleased(a);
}
FadeIn* FadeIn::clone() const {
    return FadeIn::create(_duration);
}
// Each of FadeIn and FadeOut reverses into the other. The reversed fade heads for a fixed 0 or 255
// and does not bring back an opacity the node had before.
FadeTo* FadeIn::reverse() const {
    return FadeOut::create(_duration);
}

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->initWithDuration(duration);
    a->_to = 0;
    return autoreleased(a);
}
FadeOut* FadeOut::clone() const {
    return FadeOut::create(_duration);
}
FadeTo* FadeOut::reverse() const {
    return FadeIn::create(_duration);
}

// ---- tint -------------------------------------------------------------------------------------

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue) {
    auto* a = new TintTo();
    a->initWithDuration(duration);
    a->_to = Color3B(red, green, blue);
    return autoreleased(a);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // The start colour is read once per run and every update computes from it, so a colour set by
    // other code in the meantime is overwritten.
    _from = target ? target->getColor() : Color3B::WHITE;
}

void TintTo::update(float t) {
    if (!_target) return;
    _target->setColor(Color3B(toByte(lerp(_from.r, _to.r, t)), toByte(lerp(_from.g, _to.g, t)),
                              toByte(lerp(_from.b, _to.b, t))));
}

TintTo* TintTo::clone() const {
    return TintTo::create(_duration, _to.r, _to.g, _to.b);
}
TintTo* TintTo::reverse() const {
    logPrint(LOG_WARN, kTag, "TintTo has no reverse");
    return nullptr;
}

TintBy* TintBy::create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue) {
    auto* a = new TintBy();
    a->initWithDuration(duration);
    a->_deltaR = deltaRed;
    a->_deltaG = deltaGreen;
    a->_deltaB = deltaBlue;
    return autoreleased(a);
}

void TintBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target ? target->getColor() : Color3B::WHITE;
}

void TintBy::update(float t) {
    if (!_target) return;
    // Each channel is clamped on its own, and always from the start colour, so rounding does not
    // build up. A channel at 200 with delta 100 reaches 255 at t = 0.55 and stays there.
    _target->setColor(
        Color3B(toByte(_from.r + _deltaR * t), toByte(_from.g + _deltaG * t), toByte(_from.b + _deltaB * t)));
}

TintBy* TintBy::clone() const {
    return TintBy::create(_duration, _deltaR, _deltaG, _deltaB);
}
// Negates the deltas but cannot undo clamping: 200 plus 100 stops at 255, and the reverse then
// takes it to 155.
TintBy* TintBy::reverse() const {
    return TintBy::create(_duration, static_cast<int16_t>(-_deltaR), static_cast<int16_t>(-_deltaG),
                          static_cast<int16_t>(-_deltaB));
}

// ---- delay ------------------------------------------------------------------------------------

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->initWithDuration(duration);
    return autoreleased(a);
}
// Nothing to change on the target; the waiting comes from the elapsed time kept by step, or from
// the share of time a parent action gives this child.
void DelayTime::update(float) {}
DelayTime* DelayTime::clone() const {
    return DelayTime::create(_duration);
}
DelayTime* DelayTime::reverse() const {
    return DelayTime::create(_duration);
}

// ---- progress ---------------------------------------------------------------------------------

ProgressTo* ProgressTo::create(float duration, float percentage) {
    auto* a = new ProgressTo();
    a->initWithDuration(duration);
    a->_to = percentage;
    return autoreleased(a);
}

void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Looked up on every start, because the action may be started on another node. For a null
    // target the cast also gives null, but nothing is logged.
    _progress = dynamic_cast<ProgressTarget*>(target);
    if (!_progress && target)
        logPrint(LOG_WARN, kTag, "ProgressTo: the target has no percentage; left alone");
    _from = _progress ? _progress->getPercentage() : 0;
}

void ProgressTo::update(float t) {
    // _progress points into the same object as _target, so it is used only while the target is
    // still set.
    if (_target && _progress) _progress->setPercentage(lerp(_from, _to, t));
}

ProgressTo* ProgressTo::clone() const {
    return ProgressTo::create(_duration, _to);
}
ProgressTo* ProgressTo::reverse() const {
    logPrint(LOG_WARN, kTag, "ProgressTo has no reverse");
    return nullptr;
}

ProgressFromTo* ProgressFromTo::create(float duration, float from, float to) {
    auto* a = new ProgressFromTo();
    a->initWithDuration(duration);
    a->_from = from;
    a->_to = to;
    return autoreleased(a);
}

void ProgressFromTo::startWithTarget(Node* target) {
    // The target's present percentage is not read. Both ends are given, so the first update jumps
    // to the range starting at _from, and reverse can simply swap the two.
    ActionInterval::startWithTarget(target);
    _progress = dynamic_cast<ProgressTarget*>(target);
    if (!_progress && target)
        logPrint(LOG_WARN, kTag, "ProgressFromTo: the target has no percentage; left alone");
}

void ProgressFromTo::update(float t) {
    if (_target && _progress) _progress->setPercentage(lerp(_from, _to, t));
}

ProgressFromTo* ProgressFromTo::clone() const {
    return ProgressFromTo::create(_duration, _from, _to);
}
ProgressFromTo* ProgressFromTo::reverse() const {
    return ProgressFromTo::create(_duration, _to, _from);
}

// ---- Sequence ---------------------------------------------------------------------------------

Sequence* Sequence::createFromArguments(std::vector<FiniteTimeAction*> actions) {
    // A trailing nullptr is the old list terminator.
    if (actions.size() > 1 && actions.back() == nullptr) actions.pop_back();
    return create(actions);
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* a = new Sequence();
    if (!a->initWithActions(actions)) {
        // The object has not been given to autorelease yet, so it is deleted directly.
        delete a;
        return nullptr;
    }
    return autoreleased(a);
}

bool Sequence::initWithActions(const std::vector<FiniteTimeAction*>& actions) {
    float total = 0;
    // All entries are checked before any is stored, so a refused list leaves nothing half built.
    // An empty list is accepted and gives an action of length 0.
    for (FiniteTimeAction* child : actions) {
        if (!child) {
            logPrint(LOG_ERROR, kTag, "Sequence::create refused: a null action in the list");
            return false;
        }
    }
    for (FiniteTimeAction* child : actions) {
        _actions.pushBack(child);
        total += child->getDuration();
        // _ends[i] is the time at which child i finishes, as a running sum: durations 1, 0, 2 give
        // 1, 1, 3. The last entry equals the total length.
        _ends.push_back(total);
    }
    initWithDuration(total);
    return true;
}

// Children are not started here. Each is started when its turn comes, so it reads the position or
// scale the previous child left behind. _current is the running child and _reached the last one
// started; -1 means none.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = -1;
    _reached = -1;
}

void Sequence::finishChild(size_t index) {
    FiniteTimeAction* child = _actions.at(index);
    // The child gets its final value before it is stopped, because stopping alone does not move it
    // to its end.
    child->update(1.0f);
    child->stop();
}

void Sequence::update(float t) {
    if (!_target || _stopRequested || _actions.empty()) return;
    // A child's update may run a callback that stops this action and drops its last other
    // reference. This one keeps the object alive until update returns.
    RefPtr<Sequence> keep(this);
    const long n = static_cast<long>(_actions.size());
    const double total = _duration;
    const double at = static_cast<double>(t) * total;

    long found = n - 1;
    double local = 1;
    // Finds the first child whose end lies after the current time. The strict comparison gives a
    // boundary to the next child. An instant after another child shares that child's end time and
    // is not picked here; it runs as a crossed child or, at t = 1, as the last one.
    if (total > 0 && t < 1.0f) {
        for (long i = 0; i < n; ++i) {
            if (at < _ends[static_cast<size_t>(i)]) {
                found = i;
                break;
            }
        }
    }
    {
        // Turns total time into the child's own progress. With ends 1, 1, 3 and time 1.5, child 2
        // is found: start 1, length 2, progress 0.25.
        double start = found > 0 ? _ends[static_cast<size_t>(found - 1)] : 0.0;
        double length = _ends[static_cast<size_t>(found)] - start;
        if (t == 1.0f || length <= 0) {
            local = 1;
        } else {
            local = (at - start) / length;
            // Rounding at a boundary must not push an in-range progress out of [0, 1]; an easing
            // that overshoots keeps its overshoot for the first and last child.
            if (t >= 0.0f && t <= 1.0f) local = std::min(1.0, std::max(0.0, local));
        }
    }

    bool started = false;
    if (found > _reached) {
        if (_current >= 0) {
            FiniteTimeAction* running = _actions.at(static_cast<size_t>(_current));
            // Cleared before the child is called, so that a stop() arriving from inside its update
            // does not stop the same child twice.
            _current = -1;
            // A running instant already fired when it was started.
            if (running->getDuration() > 0) running->update(1.0f);
            running->stop();
            if (_stopRequested) return;
        }
        // Children skipped by a long frame still run in order, each started, finished and stopped.
        // With durations 1, 0, 2, going from time 0.9 to 1.5 finishes child 0, fires child 1 here
        // and then starts child 2. A stop request after any of them ends the walk.
        for (long i = _reached + 1; i < found; ++i) {
            _reached = i;
            FiniteTimeAction* crossed = _actions.at(static_cast<size_t>(i));
            crossed->startWithTarget(_target);
            finishChild(static_cast<size_t>(i));
            if (_stopRequested || !_target) return;
        }
        _reached = found;
        _actions.at(static_cast<size_t>(found))->startWithTarget(_target);
        _current = found;
        started = true;
    } else if (found < _reached) {
        // An easing took t back into an earlier child.
        if (_current >= 0) {
            FiniteTimeAction* running = _actions.at(static_cast<size_t>(_current));
            _current = -1;
            // A timed child is set back to its own start before it is stopped. An instant is only
            // stopped, since another update would fire it again.
            if (running->getDuration() > 0) running->update(0.0f);
            running->stop();
            if (_stopRequested) return;
        }
        _reached = found;
        _actions.at(static_cast<size_t>(found))->startWithTarget(_target);
        _current = found;
        started = true;
    } else if (_current < 0) {
        // The due child was reached earlier but none is running, so it has to be started before it
        // can take progress.
        _actions.at(static_cast<size_t>(found))->startWithTarget(_target);
        _current = found;
        started = true;
    }

    FiniteTimeAction* child = _actions.at(static_cast<size_t>(found));
    if (child->getDuration() <= 0) {
        // An instant fires once per start.
        if (started) child->update(1.0f);
        return;
    }
    child->update(static_cast<float>(local));
}

void Sequence::stop() {
    if (_current >= 0) {
        FiniteTimeAction* running = _actions.at(static_cast<size_t>(_current));
        _current = -1;
        running->stop();
    }
    ActionInterval::stop();
}

// The flag goes to all children as well, so a nested sequence that is in the middle of its own
// update also stops at its next check.
void Sequence::requestStop() {
    ActionInterval::requestStop();
    for (FiniteTimeAction* child : _actions) child->requestStop();
}

// Copies come from the children's settings, not their running state, so the clone begins at the
// first child.
Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (FiniteTimeAction* child : _actions) copies.push_back(child->clone());
    return Sequence::create(copies);
}

Sequence* Sequence::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    // The test comes before the decrement, which visits the last index down to 0 without the
    // unsigned counter wrapping. One child without a reverse makes the whole result null.
    for (size_t i = _actions.size(); i-- > 0;) {
        FiniteTimeAction* r = _actions.at(i)->reverse();
        if (!r) return nullptr;
        reversed.push_back(r);
    }
    return Sequence::create(reversed);
}

// ---- Spawn ------------------------------------------------------------------------------------

Spawn* Spawn::createFromArguments(std::vector<FiniteTimeAction*> actions) {
    // Drops the list terminator: {a, nullptr} becomes {a}. A lone nullptr is kept, and create then
    // refuses it.
    if (actions.size() > 1 && actions.back() == nullptr) actions.pop_back();
    return create(actions);
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* a = new Spawn();
    if (!a->initWithActions(actions)) {
        delete a;
        return nullptr;
    }
    return autoreleased(a);
}

bool Spawn::initWithActions(const std::vector<FiniteTimeAction*>& actions) {
    float longest = 0;
    for (FiniteTimeAction* child : actions) {
        if (!child) {
            logPrint(LOG_ERROR, kTag, "Spawn::create refused: a null action in the list");
            return false;
        }
        longest = std::max(longest, child->getDuration());
    }
    for (FiniteTimeAction* child : actions) _actions.pushBack(child);
    // Everything counts as finished until the first start, so a stop() before that does not reach
    // children that never ran.
    _finished.assign(actions.size(), true);
    initWithDuration(longest);
    return true;
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _finished.assign(_actions.size(), false);
    // All children start at once and read the same initial state of the target.
    for (FiniteTimeAction* child : _actions) child->startWithTarget(target);
}

void Spawn::update(float t) {
    if (!_target || _stopRequested) return;
    RefPtr<Spawn> keep(this);
    const double at = static_cast<double>(t) * _duration;
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (_finished[i]) continue;
        FiniteTimeAction* child = _actions.at(i);
        const float length = child->getDuration();
        // A child shorter than the whole gets its own progress: with lengths 1 and 4, t = 0.125 is
        // time 0.5, so the short one is at 0.5, and at t = 0.25 it ends. An instant ends on the
        // first update. The longest children take t unchanged, overshoot included, and are stopped
        // later by stop().
        if (length < _duration || length <= 0) {
            double local = length > 0 ? at / length : 1.0;
            if (t == 1.0f || local >= 1 - kEndEpsilon) {
                // Marked before the calls, so a stop() from inside this child's update skips it. A
                // finished child stays finished until the next start, even if an easing takes t
                // back.
                _finished[i] = true;
                child->update(1.0f);
                child->stop();
            } else {
                child->update(static_cast<float>(local));
            }
        } else {
            child->update(t);
        }
        if (_stopRequested || !_target) return;
    }
}

void Spawn::stop() {
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (_finished[i]) continue;
        _finished[i] = true;
        _actions.at(i)->stop();
    }
    ActionInterval::stop();
}

void Spawn::requestStop() {
    ActionInterval::requestStop();
    for (FiniteTimeAction* child : _actions) child->requestStop();
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (FiniteTimeAction* child : _actions) copies.push_back(child->clone());
    return Spawn::create(copies);
}

Spawn* Spawn::reverse() const {
    std::vector<FiniteTimeAction*> reversed;
    for (FiniteTimeAction* child : _actions) {
        FiniteTimeAction* r = child->reverse();
        if (!r) return nullptr;
        reversed.push_back(r);
    }
    return Spawn::create(reversed);
}

// ---- Repeat -----------------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (!action) {
        logPrint(LOG_ERROR, kTag, "Repeat::create refused: null action");
        return nullptr;
    }
    auto* a = new Repeat();
    a->_inner = action;
    a->_times = times;
    a->initWithDuration(action->getDuration() * static_cast<float>(times));
    return autoreleased(a);
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _completed = 0;
    _innerRunning = false;
    if (_times > 0) {
        _inner->startWithTarget(target);
        _innerRunning = true;
    }
}

void Repeat::update(float t) {
    if (!_target || _stopRequested || _times == 0) return;
    RefPtr<Repeat> keep(this);
    const double length = durationOf(_inner.get());
    const double at = static_cast<double>(t) * _duration;
    // Absorbs rounding in the product of t and the length, so a run that ends a hair short still
    // counts as completed.
    const double tolerance = kEndEpsilon * std::max(1.0, static_cast<double>(_duration));
    auto restartIfNeeded = [this] {
        if (!_innerRunning) {
            _inner->startWithTarget(_target);
            _innerRunning = true;
        }
    };
    // Finish every run this progress has passed; the leftover goes into the next run.
    while (_completed < _times && (t >= 1.0f || length <= 0 || at + tolerance >= (_completed + 1) * length)) {
        restartIfNeeded();
        _inner->update(1.0f);
        _inner->stop();
        _innerRunning = false;
        ++_completed;
        if (_stopRequested || !_target) return;
    }
    if (_completed >= _times) return;
    restartIfNeeded();
    // The length is above 0 here, because the loop completes every run of a zero-length action.
    // The tolerance can end a run slightly early and make this a little negative, hence the clamp;
    // a negative t from an easing is passed through.
    double local = (at - _completed * length) / length;
    if (t >= 0.0f) local = std::min(1.0, std::max(0.0, local));
    _inner->update(static_cast<float>(local));
}

void Repeat::stop() {
    // _innerRunning keeps each start of the inner action paired with one stop, as update already
    // stops it between runs.
    if (_innerRunning) {
        _innerRunning = false;
        _inner->stop();
    }
    ActionInterval::stop();
}

void Repeat::requestStop() {
    ActionInterval::requestStop();
    _inner->requestStop();
}

Repeat* Repeat::clone() const {
    return Repeat::create(_inner->clone(), _times);
}

Repeat* Repeat::reverse() const {
    FiniteTimeAction* r = _inner->reverse();
    return r ? Repeat::create(r, _times) : nullptr;
}

// ---- RepeatForever ----------------------------------------------------------------------------

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) {
        logPrint(LOG_ERROR, kTag, "RepeatForever::create refused: null action");
        return nullptr;
    }
    auto* a = new RepeatForever();
    a->_inner = action;
    return autoreleased(a);
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

// Replaces the progress-based step, since an endless run has no end to measure progress against.
// The inner action keeps its own clock.
void RepeatForever::step(float dt) {
    if (!_target || _stopRequested) return;
    RefPtr<RepeatForever> keep(this);
    _stepped = true;
    _elapsed += dt;
    _inner->step(dt);
    // A step may end several short runs; bounded so a tiny duration cannot stall the frame.
    for (int runs = 0; runs < 1000 && _inner->isDone() && !_stopRequested && _target; ++runs) {
        // Time past the end is carried into the next run so the loop does not drift. With length
        // 0.5, elapsed 0.4 and a frame of 0.7, the leftovers are 0.6 and then 0.1, so two runs end
        // and a third is 0.1 in.
        double leftover = static_cast<double>(_inner->getElapsed()) - _inner->getDuration();
        _inner->stop();
        _inner->startWithTarget(_target);
        // An inner action of length 0 would be done again at once, so it gets one run per frame.
        if (leftover <= 0 || _inner->getDuration() <= 0) break;
        _inner->step(static_cast<float>(leftover));
    }
}

// Empty because step does all the work.
void RepeatForever::update(float) {}

void RepeatForever::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void RepeatForever::requestStop() {
    ActionInterval::requestStop();
    _inner->requestStop();
}

RepeatForever* RepeatForever::clone() const {
    return RepeatForever::create(_inner->clone());
}

RepeatForever* RepeatForever::reverse() const {
    // Null when the inner action has no reverse; testing it here avoids the error that create logs
    // for a null action.
    ActionInterval* r = _inner->reverse();
    return r ? RepeatForever::create(r) : nullptr;
}

}  // namespace engine
