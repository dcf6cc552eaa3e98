#pragma once
// The level base and small scene helpers.
//
// `GameScene` is the base layer of the playable levels: while it is on screen the daily play-time
// limit runs (started on enter, stopped on exit, checked every frame with the way out of the
// level). Main thread only.

#include <functional>
#include <string>

#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TransitionScene.h"

namespace engine {
class EventListenerTouchOneByOne;
class Touch;
}  // namespace engine

namespace vq {

class GameScene : public engine::Layer {
  public:
    // An autoreleased level base (null when init fails).
    static GameScene* create();
    ~GameScene() override;

    // The time-out callback := `callback`, then the go-to-menu callback (each run only when set).
    // Takes effect until the next entry, which resets it to the go-to-menu callback alone.
    void updateCallback(std::function<void()> callback);
    // The callback run when the child has to leave the level (empty before the first entry).
    const std::function<void()>& getTimeoutCallback() const { return _timeoutCallback; }

    // Layer entry; time-out callback := the go-to-menu callback; the play-time clock runs; the
    // per-frame update is scheduled.
    void onEnter() override;
    // The per-frame update is unscheduled; the play-time clock stops; layer exit.
    void onExit() override;
    // While the daily limit is on: asks it whether the time has run out ("level").
    void update(float dt) override;
    // Only the per-frame update stops (actions and other schedules go on).
    void pause() override;
    // The per-frame update is scheduled again.
    void resume() override;

  protected:
    std::function<void()> _timeoutCallback;
};

// A sprite with touch-began and touch-ended callbacks; a touch counts when it begins inside
// `rect()`. The listener (scene-graph priority, not swallowing) lives while the sprite is on screen.
class TouchableSpriteWithCallbacks : public engine::Sprite {
  public:
    using Callback = std::function<void(engine::Node*)>;

    // A sprite of the picture with both callbacks; null when the picture cannot be loaded.
    static TouchableSpriteWithCallbacks* create(const std::string& file, Callback began, Callback ended);
    // From a sprite frame of the cache (null when missing), without callbacks.
    static TouchableSpriteWithCallbacks* createWithSpriteFrameName(const std::string& frameName);
    // An empty sprite without callbacks.
    static TouchableSpriteWithCallbacks* create();

    TouchableSpriteWithCallbacks();
    ~TouchableSpriteWithCallbacks() override;

    void setBeganCallback(Callback callback) { _began = std::move(callback); }
    void setEndedCallback(Callback callback) { _ended = std::move(callback); }

    // Re-registers the held listener at a fixed priority with that swallowing. Only while on
    // screen (otherwise logged and ignored).
    void setTouchPriority(int priority, bool swallow);

    // In the parent's space: origin = position - content size / 2, size = content size (anchor
    // point and scale play no part).
    engine::Rect rect() const;
    // The touch, in the parent's space, lies inside `rect()`.
    bool containsTouchLocation(engine::Touch* touch) const;

    void onEnter() override;
    void onExit() override;

    engine::EventListenerTouchOneByOne* getTouchListener() const { return _listener; }

  private:
    void makeListener();
    void dropListener();

    Callback _began;
    Callback _ended;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while on screen
};

// A delayed replacement: shows the outgoing scene for the duration, then replaces it by the
// incoming one (tag 333 while it runs).
class TransitionReplaceScene : public engine::TransitionScene {
  public:
    static constexpr int TAG = 333;
    // Null (logged) for a null scene.
    static TransitionReplaceScene* create(float duration, engine::Scene* scene);

    void onEnter() override;
    // The base's finish; the outgoing scene is made visible again in the next scheduler pass.
    void finish() override;
};

}  // namespace vq

// A replaceable factory of the menu scene.
class IMenuScene {
  public:
    static std::function<engine::Scene*()> factory;
    // Replaces the stored factory.
    static void setFactory(std::function<engine::Scene*()> f) { factory = std::move(f); }
    // Calls the factory; an empty one throws std::bad_function_call.
    static engine::Scene* scene() { return factory(); }
};
