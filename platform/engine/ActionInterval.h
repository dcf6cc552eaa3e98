#pragma once
// Interval actions (with a duration) and the composites.
//
// An interval action adds dt to its elapsed time on every step, the first step included, and
// calls `update(min(1, elapsed / duration))`; duration 0 calls `update(1)` on the first step and
// is done. Every node change goes through the node's virtual setters. Moves, curves and RotateBy
// are additive: each update adds its own increment to the node's current value, so two of them on
// one node sum and a value set by code meanwhile is kept.

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "engine/Action.h"
#include "engine/Color.h"
#include "engine/Geometry.h"

namespace engine {

// Implemented by nodes with a completion percentage (progress timers); ProgressTo and
// ProgressFromTo act through it.
class ProgressTarget {
  public:
    virtual ~ProgressTarget() = default;
    // Percentage 0..100.
    virtual void setPercentage(float percentage) = 0;
    virtual float getPercentage() const = 0;
};

// Base of interval actions. A subclass overrides `startWithTarget` (calling the base), `update(t)`
// with t in [0, 1], and as needed `stop`, `clone`, `reverse`.
class ActionInterval : public FiniteTimeAction {
  public:
    // Seconds run since the start (may exceed the duration on the last step).
    float getElapsed() const { return static_cast<float>(_elapsed); }
    bool isDone() const override;
    void step(float dt) override;
    void startWithTarget(Node* target) override;
    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override;

  protected:
    ActionInterval() = default;
    explicit ActionInterval(float duration) { initWithDuration(duration); }
    // Sets the duration in seconds; a negative or non-finite one becomes 0 with a log line.
    bool initWithDuration(float duration);

    double _elapsed = 0;  // double: a float sum of many frame steps drifts off the duration
    bool _stepped = false;
};

// Moves by `delta` points over the duration (additive).
class MoveBy : public ActionInterval {
  public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;
    MoveBy* reverse() const override;

  protected:
    MoveBy() = default;
    Vec2 _delta;
    Vec2 _startPosition;
    Vec2 _previousPosition;
};

// Moves to `position`: a MoveBy whose delta is taken at start.
class MoveTo : public MoveBy {
  public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    MoveTo* clone() const override;
    MoveTo* reverse() const override;  // null: no inverse

  private:
    Vec2 _endPosition;
};

// A cubic curve from the start point through two control points to an end point.
struct BezierConfig {
    Vec2 controlPoint_1;
    Vec2 controlPoint_2;
    Vec2 endPosition;
};

// Curve relative to the position at start (additive like moves).
class BezierBy : public ActionInterval {
  public:
    static BezierBy* create(float duration, const BezierConfig& config);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    BezierBy* clone() const override;
    BezierBy* reverse() const override;

  protected:
    BezierBy() = default;
    BezierConfig _config;
    Vec2 _startPosition;
    Vec2 _previousPosition;
};

// Curve through absolute points, turned into a relative curve at start.
class BezierTo : public BezierBy {
  public:
    static BezierTo* create(float duration, const BezierConfig& config);
    void startWithTarget(Node* target) override;
    BezierTo* clone() const override;
    BezierTo* reverse() const override;  // null: no inverse

  private:
    BezierConfig _toConfig;
};

// Scales from the scale at start (per axis) to the given one, through setScaleX/setScaleY.
class ScaleTo : public ActionInterval {
  public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;
    ScaleTo* reverse() const override;  // null: no inverse

  protected:
    ScaleTo() = default;
    float _startX = 1, _startY = 1;
    float _endX = 1, _endY = 1;  // target scale (ScaleTo) or factors (ScaleBy)
    float _toX = 1, _toY = 1;    // scale reached at t = 1, fixed at start
};

// Multiplies the scale at start by the given factors.
class ScaleBy : public ScaleTo {
  public:
    static ScaleBy* create(float duration, float scale);
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;  // 1 / factors (a factor 0 has no inverse: null)
};

// Turns to `degrees` the short way: the difference to the rotation at start wrapped to
// (-180, 180]; ends exactly at `degrees`.
class RotateTo : public ActionInterval {
  public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override;
    RotateTo* reverse() const override;  // null: no inverse

  private:
    float _to = 0;
    float _diff = 0;
};

// Turns by `degrees` (positive clockwise), additive.
class RotateBy : public ActionInterval {
  public:
    static RotateBy* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override;
    RotateBy* reverse() const override;

  private:
    float _delta = 0;
    float _start = 0;
    float _previous = 0;
};

// Opacity from the value at start to `opacity` (rounded to the nearest step, clamped to 0..255).
class FadeTo : public ActionInterval {
  public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;
    FadeTo* reverse() const override;  // null: no inverse

  protected:
    FadeTo() = default;
    uint8_t _to = 0;
    uint8_t _from = 0;
};

// FadeTo 255.
class FadeIn : public FadeTo {
  public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
    FadeTo* reverse() const override;  // FadeOut
};

// FadeTo 0.
class FadeOut : public FadeTo {
  public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
    FadeTo* reverse() const override;  // FadeIn
};

// Colour from the colour at start to (r, g, b).
class TintTo : public ActionInterval {
  public:
    static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintTo* clone() const override;
    TintTo* reverse() const override;  // null: no inverse

  private:
    Color3B _to;
    Color3B _from;
};

// Colour changed by signed deltas per channel (results clamped to 0..255).
class TintBy : public ActionInterval {
  public:
    static TintBy* create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintBy* clone() const override;
    TintBy* reverse() const override;

  private:
    int16_t _deltaR = 0, _deltaG = 0, _deltaB = 0;
    Color3B _from;
};

// Waits.
class DelayTime : public ActionInterval {
  public:
    static DelayTime* create(float duration);
    void update(float t) override;
    DelayTime* clone() const override;
    DelayTime* reverse() const override;
};

// Percentage of a ProgressTarget from its value at start to `percentage`; other targets are left
// alone (logged once per run).
class ProgressTo : public ActionInterval {
  public:
    static ProgressTo* create(float duration, float percentage);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ProgressTo* clone() const override;
    ProgressTo* reverse() const override;  // null: no inverse

  private:
    float _to = 0;
    float _from = 0;
    ProgressTarget* _progress = nullptr;
};

// Percentage of a ProgressTarget from `from` to `to`.
class ProgressFromTo : public ActionInterval {
  public:
    static ProgressFromTo* create(float duration, float from, float to);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ProgressFromTo* clone() const override;
    ProgressFromTo* reverse() const override;

  private:
    float _from = 0;
    float _to = 0;
    ProgressTarget* _progress = nullptr;
};

// Runs its children one after another. When one step crosses several children, each crossed
// child gets `update(1)` and `stop` in order, and each crossed instant fires exactly once. A stop
// requested from inside a child (a callback stopping the node's actions or removing the node)
// ends the step there: the rest of the sequence does not run.
class Sequence : public ActionInterval {
  public:
    // `Sequence::create(a, b, c)`; a trailing nullptr (terminator) is accepted. A null child
    // elsewhere (a failed create) is refused: null with a log line.
    template <class... Actions>
    static Sequence* create(Actions... actions) {
        static_assert(sizeof...(actions) > 0, "Sequence::create needs at least one action");
        return createFromArguments({toFinite(actions)...});
    }
    // From a list; a null entry is refused (null, logged). An empty list gives a sequence of
    // duration 0 that does nothing.
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    void requestStop() override;
    Sequence* clone() const override;
    Sequence* reverse() const override;  // reversed children in reverse order; null if any has none

    size_t getActionCount() const { return _actions.size(); }

  private:
    static FiniteTimeAction* toFinite(FiniteTimeAction* action) { return action; }
    static FiniteTimeAction* toFinite(std::nullptr_t) { return nullptr; }
    static Sequence* createFromArguments(std::vector<FiniteTimeAction*> actions);
    bool initWithActions(const std::vector<FiniteTimeAction*>& actions);
    void finishChild(size_t index);

    RefVector<FiniteTimeAction> _actions;
    std::vector<float> _ends;  // cumulative end time of each child, seconds
    long _current = -1;        // child running (started, not stopped), -1 for none
    long _reached = -1;        // last child the sequence has started
};

// Runs its children at once; the duration is the longest child's, shorter children end with
// `update(1)` and `stop` when their own time is over.
class Spawn : public ActionInterval {
  public:
    template <class... Actions>
    static Spawn* create(Actions... actions) {
        static_assert(sizeof...(actions) > 0, "Spawn::create needs at least one action");
        return createFromArguments({toFinite(actions)...});
    }
    // From a list; a null entry is refused (null, logged). Empty: duration 0, does nothing.
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    void requestStop() override;
    Spawn* clone() const override;
    Spawn* reverse() const override;  // null if any child has no reverse

  private:
    static FiniteTimeAction* toFinite(FiniteTimeAction* action) { return action; }
    static FiniteTimeAction* toFinite(std::nullptr_t) { return nullptr; }
    static Spawn* createFromArguments(std::vector<FiniteTimeAction*> actions);
    bool initWithActions(const std::vector<FiniteTimeAction*>& actions);

    RefVector<FiniteTimeAction> _actions;
    std::vector<bool> _finished;
};

// Runs `action` `times` times in a row, restarting it each time; a step crossing the end of one
// run carries its leftover time into the next.
class Repeat : public ActionInterval {
  public:
    // Null (logged) for a null action.
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    void requestStop() override;
    Repeat* clone() const override;
    Repeat* reverse() const override;

    FiniteTimeAction* getInnerAction() const { return _inner.get(); }
    unsigned int getTimes() const { return _times; }

  private:
    RefPtr<FiniteTimeAction> _inner;
    unsigned int _times = 1;
    unsigned int _completed = 0;
    bool _innerRunning = false;
};

// Runs `action` again and again; never done. Leftover time of a step that ends one run goes into
// the next run.
class RepeatForever : public ActionInterval {
  public:
    // Null (logged) for a null action.
    static RepeatForever* create(ActionInterval* action);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float t) override;
    void stop() override;
    void requestStop() override;
    bool isDone() const override { return false; }
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;

    ActionInterval* getInnerAction() const { return _inner.get(); }

  private:
    RefPtr<ActionInterval> _inner;
};

}  // namespace engine
