#pragma once

// A layer whose content can be dragged sideways with one finger; after the finger lifts the
// content glides on, slows down at a fixed rate and stops, never leaving its horizontal bounds.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/StopWatch.h"
#include "engine/Layer.h"

namespace engine {
class EventListenerTouchAllAtOnce;
class Scene;
}  // namespace engine

namespace vq {

class SlidableScene : public engine::Layer {
  public:
    // A new scene holding one bare sliding layer; null when its set-up fails.
    static engine::Scene* scene();
    static SlidableScene* create();

    // Makes the content and overlay nodes, writes "select_sliding" = false (in memory), left
    // bound 0, content width = the visible width. Returns true.
    bool init() override;
    void onEnter() override;
    void onExit() override;
    // Glide step and bounds check; `dt` in seconds.
    void update(float dt) override;

    // Touch handlers; only the touch with id 0 counts. The level maps' menus forward their
    // touches here too, so a drag that starts on a button still slides the content.
    void onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event) override;

    // Clamps the content between the left bound and (visible right x - content width); a clamp
    // resets velocity and glide time.
    void checkBounds();

    engine::Node* getContentNode() const { return _contentNode; }
    engine::Node* getOverlayNode() const { return _overlayNode; }
    float getContentWidth() const { return _contentWidth; }
    void setContentWidth(float width) { _contentWidth = width; }
    float getLeftBound() const { return _leftBound; }
    void setLeftBound(float bound) { _leftBound = bound; }
    float getVelocity() const { return _velocity; }
    bool isGliding() const { return _gliding; }
    bool isDragged() const { return _dragged; }

    // Glide slow-down (points/s^2), drag threshold (points), velocity limit (points/s), and
    // how long a finger may rest before lifting without the glide starting (ms).
    static constexpr float kDeceleration = 350;
    static constexpr float kDragThreshold = 150;
    static constexpr float kMaxVelocity = 3000;
    static constexpr int64_t kRestMs = 100;

    // Milliseconds since the touch began; tests replace the clock (empty: the stopwatch).
    static std::function<int64_t()> clockForTesting;

  protected:
    int64_t elapsedMs() const;
    static engine::Touch* firstTouch(const std::vector<engine::Touch*>& touches);
    virtual void touchBegan(engine::Touch* touch);

    engine::Node* _contentNode = nullptr;
    engine::Node* _overlayNode = nullptr;
    float _contentWidth = 0;
    float _leftBound = 0;
    engine::Vec2 _touchStart;
    engine::Vec2 _contentStart;
    float _lastSampleX = 0;
    double _lastSampleTime = 0;
    float _velocity = 0;
    double _glideTime = 0;
    bool _gliding = false;
    bool _dragged = false;
    bool _touching = false;
    StopWatch _stopWatch;
    int64_t _clockStart = 0;
    engine::EventListenerTouchAllAtOnce* _listener = nullptr;
};

}  // namespace vq
