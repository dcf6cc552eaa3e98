#pragma once
// Easings: wrap an interval action and map its progress t before passing it on. Easings nest.
// Each class also offers its mapping as a static `ease(t)` (with the rate or period where it has
// one) for code that needs the curve without an action.

#include "engine/ActionInterval.h"

namespace engine {

// Base: duration, start, stop and stop requests go to the inner action; `update` maps t.
class ActionEase : public ActionInterval {
  public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void requestStop() override;
    void update(float t) override;
    ActionEase* clone() const override = 0;
    ActionEase* reverse() const override = 0;

    ActionInterval* getInnerAction() const { return _inner.get(); }
    // The mapped progress for t.
    virtual float easeValue(float t) const = 0;

  protected:
    ActionEase() = default;
    // False (logged) for a null action.
    bool initWithAction(ActionInterval* action);

    RefPtr<ActionInterval> _inner;
};

// An easing with a rate.
class EaseRateAction : public ActionEase {
  public:
    float getRate() const { return _rate; }
    void setRate(float rate) { _rate = rate; }

  protected:
    EaseRateAction() = default;
    bool initWithAction(ActionInterval* action, float rate);
    float _rate = 1;
};

// t^rate.
class EaseIn : public EaseRateAction {
  public:
    static EaseIn* create(ActionInterval* action, float rate);
    static float ease(float t, float rate);
    float easeValue(float t) const override { return ease(t, _rate); }
    EaseIn* clone() const override;
    EaseIn* reverse() const override;  // EaseIn(reversed inner, 1 / rate)
};

// t^(1/rate).
class EaseOut : public EaseRateAction {
  public:
    static EaseOut* create(ActionInterval* action, float rate);
    static float ease(float t, float rate);
    float easeValue(float t) const override { return ease(t, _rate); }
    EaseOut* clone() const override;
    EaseOut* reverse() const override;  // EaseOut(reversed inner, 1 / rate)
};

// 2t < 1: (2t)^rate / 2, else 1 - (2 - 2t)^rate / 2.
class EaseInOut : public EaseRateAction {
  public:
    static EaseInOut* create(ActionInterval* action, float rate);
    static float ease(float t, float rate);
    float easeValue(float t) const override { return ease(t, _rate); }
    EaseInOut* clone() const override;
    EaseInOut* reverse() const override;  // same rate, reversed inner
};

// s = 1.70158: t^2 ((s + 1) t - s); dips below 0 before rising.
class EaseBackIn : public ActionEase {
  public:
    static EaseBackIn* create(ActionInterval* action);
    static float ease(float t);
    float easeValue(float t) const override { return ease(t); }
    EaseBackIn* clone() const override;
    ActionEase* reverse() const override;  // EaseBackOut
};

// u = t - 1: u^2 ((s + 1) u + s) + 1; overshoots 1 before settling.
class EaseBackOut : public ActionEase {
  public:
    static EaseBackOut* create(ActionInterval* action);
    static float ease(float t);
    float easeValue(float t) const override { return ease(t); }
    EaseBackOut* clone() const override;
    ActionEase* reverse() const override;  // EaseBackIn
};

// s' = 1.525 s: in for the first half, out for the second.
class EaseBackInOut : public ActionEase {
  public:
    static EaseBackInOut* create(ActionInterval* action);
    static float ease(float t);
    float easeValue(float t) const override { return ease(t); }
    EaseBackInOut* clone() const override;
    EaseBackInOut* reverse() const override;
};

// 1 - cos(t pi / 2).
class EaseSineIn : public ActionEase {
  public:
    static EaseSineIn* create(ActionInterval* action);
    static float ease(float t);
    float easeValue(float t) const override { return ease(t); }
    EaseSineIn* clone() const override;
    ActionEase* reverse() const override;  // EaseSineOut
};

// sin(t pi / 2).
class EaseSineOut : public ActionEase {
  public:
    static EaseSineOut* create(ActionInterval* action);
    static float ease(float t);
    float easeValue(float t) const override { return ease(t); }
    EaseSineOut* clone() const override;
    ActionEase* reverse() const override;  // EaseSineIn
};

// (1 - cos(t pi)) / 2.
class EaseSineInOut : public ActionEase {
  public:
    static EaseSineInOut* create(ActionInterval* action);
    static float ease(float t);
    float easeValue(float t) const override { return ease(t); }
    EaseSineInOut* clone() const override;
    EaseSineInOut* reverse() const override;
};

// Bounces against 1 three times before settling.
class EaseBounceOut : public ActionEase {
  public:
    static EaseBounceOut* create(ActionInterval* action);
    static float ease(float t);
    float easeValue(float t) const override { return ease(t); }
    EaseBounceOut* clone() const override;
    ActionEase* reverse() const override;  // EaseBounceIn
};

// The mirror of EaseBounceOut: 1 - bounceOut(1 - t).
class EaseBounceIn : public ActionEase {
  public:
    static EaseBounceIn* create(ActionInterval* action);
    static float ease(float t);
    float easeValue(float t) const override { return ease(t); }
    EaseBounceIn* clone() const override;
    ActionEase* reverse() const override;  // EaseBounceOut
};

// 0 at 0, 1 at 1, else 2^(-10t) sin((t - p/4) 2 pi / p) + 1 with period p (default 0.3).
class EaseElasticOut : public ActionEase {
  public:
    static EaseElasticOut* create(ActionInterval* action, float period = 0.3f);
    static float ease(float t, float period);
    float easeValue(float t) const override { return ease(t, _period); }
    float getPeriod() const { return _period; }
    void setPeriod(float period) { _period = period; }
    EaseElasticOut* clone() const override;
    ActionEase* reverse() const override;  // EaseElasticIn

  private:
    float _period = 0.3f;
};

// The mirror of EaseElasticOut: 1 - elasticOut(1 - t).
class EaseElasticIn : public ActionEase {
  public:
    static EaseElasticIn* create(ActionInterval* action, float period = 0.3f);
    static float ease(float t, float period);
    float easeValue(float t) const override { return ease(t, _period); }
    float getPeriod() const { return _period; }
    EaseElasticIn* clone() const override;
    ActionEase* reverse() const override;  // EaseElasticOut

  private:
    float _period = 0.3f;
};

}  // namespace engine
