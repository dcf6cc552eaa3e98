#pragma once
// Instant actions: done on their first step, which calls `update(1)` once.

#include <functional>

#include "engine/Action.h"
#include "engine/Geometry.h"

namespace engine {

// Implemented by nodes that can mirror their picture (sprites); FlipX/FlipY act through it.
class Flippable {
  public:
    virtual ~Flippable() = default;
    virtual void setFlippedX(bool flipped) = 0;
    virtual void setFlippedY(bool flipped) = 0;
    virtual bool isFlippedX() const = 0;
    virtual bool isFlippedY() const = 0;
};

// Base of instant actions; subclasses override `update` (t is always 1), `clone` and, where it
// makes sense, `reverse`.
class ActionInstant : public FiniteTimeAction {
  public:
    ActionInstant* clone() const override = 0;
    ActionInstant* reverse() const override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return _done; }

  protected:
    ActionInstant() = default;

  private:
    bool _done = false;
};

// Calls a function taking nothing.
class CallFunc : public ActionInstant {
  public:
    // Null (logged) for an empty function.
    static CallFunc* create(std::function<void()> fn);
    void update(float t) override;
    CallFunc* clone() const override;
    CallFunc* reverse() const override;

  protected:
    CallFunc() = default;
    bool initWithFunction(std::function<void()> fn);
    std::function<void()> _function;
};

// Calls a function with the target node.
class CallFuncN : public ActionInstant {
  public:
    // Null (logged) for an empty function.
    static CallFuncN* create(std::function<void(Node*)> fn);
    void update(float t) override;
    CallFuncN* clone() const override;
    CallFuncN* reverse() const override;

  protected:
    CallFuncN() = default;
    std::function<void(Node*)> _function;
};

// setVisible(true).
class Show : public ActionInstant {
  public:
    static Show* create();
    void update(float t) override;
    Show* clone() const override;
    ActionInstant* reverse() const override;  // Hide
};

// setVisible(false).
class Hide : public ActionInstant {
  public:
    static Hide* create();
    void update(float t) override;
    Hide* clone() const override;
    ActionInstant* reverse() const override;  // Show
};

// setVisible(!isVisible()).
class ToggleVisibility : public ActionInstant {
  public:
    static ToggleVisibility* create();
    void update(float t) override;
    ToggleVisibility* clone() const override;
    ToggleVisibility* reverse() const override;
};

// Removes the target from its parent (with cleanup by default). Inside a sequence the removal's
// cleanup stops the sequence safely: the rest of it does not run.
class RemoveSelf : public ActionInstant {
  public:
    static RemoveSelf* create(bool cleanup = true);
    void update(float t) override;
    RemoveSelf* clone() const override;
    RemoveSelf* reverse() const override;

  private:
    bool _cleanup = true;
};

// setPosition(p).
class Place : public ActionInstant {
  public:
    static Place* create(const Vec2& position);
    void update(float t) override;
    Place* clone() const override;

  private:
    Vec2 _position;
};

// setFlippedX(b) on a Flippable target; other targets are left alone (logged once per run).
class FlipX : public ActionInstant {
  public:
    static FlipX* create(bool flipped);
    void update(float t) override;
    FlipX* clone() const override;
    FlipX* reverse() const override;

  private:
    bool _flipped = false;
};

// setFlippedY(b) on a Flippable target; other targets are left alone (logged once per run).
class FlipY : public ActionInstant {
  public:
    static FlipY* create(bool flipped);
    void update(float t) override;
    FlipY* clone() const override;
    FlipY* reverse() const override;

  private:
    bool _flipped = false;
};

}  // namespace engine
