#pragma once
// TouchableEffect: the game's touchable animation. It listens for touches itself (fixed
// priority, swallowing the touches it takes), reacts inside its touch rectangles (or its bounds),
// plays one of its touch sounds, can play its whole animation, counts its first accepted touch as
// a discovery (in-memory "easterEggsClicked") and calls its touch callback. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "ZIRPlayer/AnimSet.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/Glowable.h"
#include "band/Timestretchable.h"
#include "engine/Geometry.h"

namespace engine {
class DrawNode;
class Event;
class EventListenerTouchOneByOne;
class Touch;
}  // namespace engine

// Adds one to the in-memory counter `key` of the data store.
void raiseMemoryCounter(const std::string& key);

// True when `node` and every node above it are visible: a hidden object takes no touch.
bool isShownOnScreen(const engine::Node* node);

class TouchableEffect : public ZIR::Player, public AnimationOnSpeed, public Glowable {
  public:
    using TouchCallback = std::function<void(TouchableEffect*)>;

    // An autoreleased object showing the animation `path` at `quality`; null when the animation
    // cannot be made.
    static TouchableEffect* create(const std::string& path, float quality);
    ~TouchableEffect() override;

    virtual engine::Vec2 getOriginalPosition() const { return _originalPosition; }
    virtual void setOriginalPosition(const engine::Vec2& p) { _originalPosition = p; }
    virtual TouchCallback getTouchCallback() const { return _touchCallback; }
    virtual void setTouchCallback(const TouchCallback& callback) { _touchCallback = callback; }
    // Frames per second taken when the node came on screen.
    float getOriginalFps() override { return _originalFps; }
    virtual void setOriginalFps(float fps) { _originalFps = fps; }
    virtual bool getTouchEnabled() const { return _touchEnabled; }
    virtual void setTouchEnabled(bool on) { _touchEnabled = on; }
    // Rectangles in scene coordinates; none: the node's own bounds count.
    virtual const std::vector<engine::Rect>& getTouchRects() const { return _touchRects; }
    virtual void setTouchRects(const std::vector<engine::Rect>& rects) { _touchRects = rects; }
    virtual bool getDebugDrawEnabled() const { return _debugDraw; }
    virtual void setDebugDrawEnabled(bool on) { _debugDraw = on; }
    // A stored flag only (see setEndOnFirstFrameEnabled for the behaviour).
    virtual bool getEndOnFirstFrame() const { return _endOnFirstFrame; }
    virtual void setEndOnFirstFrame(bool on) { _endOnFirstFrame = on; }
    // On: touches are refused while the animation plays.
    virtual bool getInternalActionLockedWhilePlaying() const { return _lockedWhilePlaying; }
    virtual void setInternalActionLockedWhilePlaying(bool on) { _lockedWhilePlaying = on; }
    virtual const std::vector<std::string>& getTouchSounds() const { return _touchSounds; }
    virtual void setTouchSounds(const std::vector<std::string>& sounds) { _touchSounds = sounds; }
    // On: an accepted touch plays the whole animation.
    virtual bool getAutoPlay() const { return _autoPlay; }
    virtual void setAutoPlay(bool on) { _autoPlay = on; }
    virtual int getTouchPriority() const { return _touchPriority; }
    // Stores `priority` and, while the node is in the running scene, moves the listener to it.
    // Priority 0 (the scene-graph band) is refused with a log line and the old priority stays.
    virtual void setTouchPriority(int priority);
    // The touch reaction without the hit test (hints, remote-control presses). True when taken.
    virtual bool simulateTouchBegan();
    // Initialises the animation player; false when the animation cannot be made.
    virtual bool init(const std::string& path, float quality);
    // The touch reaction; true takes (and swallows) the touch.
    virtual bool touchBegan(engine::Touch* touch, engine::Event* event);
    void setFpsOnSpeed(float fps) override;

    // On (from off): played ranges end back on frame 0 (parts [0 .. count - 1] and [0 .. 0]);
    // off (from on): the whole range again. Setting the current value changes nothing.
    void setEndOnFirstFrameEnabled(bool on);
    bool getEndOnFirstFrameEnabled() const { return _endOnFirstFrameEnabled; }
    // Id of the last touch sound (-1 before the first).
    int getTouchSoundId() const { return _touchSoundId; }
    // True once the first accepted touch was counted.
    bool isCounted() const { return _counted; }
    engine::EventListenerTouchOneByOne* getTouchListener() const { return _listener; }

    // Player entry; original fps taken; the listener registered (and the debug outlines drawn).
    void onEnter() override;
    // Listener removed; touch sound stopped; player exit.
    void onExit() override;

  protected:
    TouchableEffect() = default;
    // True when the touch in scene coordinates hits a touch rectangle, or the node's own bounds
    // when it has none.
    bool hitTest(engine::Touch* touch) const;
    // Steps after the hit test: lock, glow, sound, auto play, first-touch count, callback.
    bool react();

  private:
    void registerListener();
    void unregisterListener();

    engine::Vec2 _originalPosition;
    TouchCallback _touchCallback;
    bool _touchEnabled = true;
    std::vector<engine::Rect> _touchRects;
    bool _debugDraw = false;
    bool _endOnFirstFrame = false;
    bool _lockedWhilePlaying = false;
    std::vector<std::string> _touchSounds;
    bool _autoPlay = false;
    int _touchPriority = 1;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while registered
    engine::DrawNode* _debugNode = nullptr;                   // retained while shown
    int _touchSoundId = -1;
    ZIR::AnimSet _endOnFirstFrameSet;
    bool _endOnFirstFrameEnabled = false;
    bool _counted = false;
    float _originalFps = 0;
};
