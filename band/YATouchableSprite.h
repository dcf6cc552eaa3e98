#pragma once
// YATouchableSprite: a plain picture that, when touched, runs its list of engine actions and plays
// one of its sounds (optionally at a random pitch), counting its first touch as a discovery.
// Dingalidong: such a sprite that swings like a bell. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "band/Glowable.h"
#include "engine/Geometry.h"
#include "engine/Sprite.h"

namespace engine {
class Action;
class Event;
class EventListenerTouchOneByOne;
class Touch;
}  // namespace engine

class YATouchableSprite : public engine::Sprite, public Glowable {
  public:
    using Callback = std::function<void(engine::Node*)>;

    // An autoreleased empty sprite; the caller sets the picture and the properties.
    static YATouchableSprite* create();
    // Releases the held actions.
    ~YATouchableSprite() override;

    virtual int getTouchPriority() const { return _touchPriority; }
    // Stores `priority` and, while on screen, moves the listener to it (0 is refused, logged).
    virtual void setTouchPriority(int priority);
    virtual Callback getTouchCallback() const { return _touchCallback; }
    virtual void setTouchCallback(const Callback& callback) { _touchCallback = callback; }
    // Called with the sprite whenever running actions are cut short or replaced.
    virtual Callback getResetCallback() const { return _resetCallback; }
    virtual void setResetCallback(const Callback& callback) { _resetCallback = callback; }
    virtual const std::vector<std::string>& getTouchSounds() const { return _touchSounds; }
    virtual void setTouchSounds(const std::vector<std::string>& sounds) { _touchSounds = sounds; }
    virtual bool getInternalActionEnabled() const { return _internalAction; }
    virtual void setInternalActionEnabled(bool on) { _internalAction = on; }
    // On: a touch while the actions still run lets them go on and plays no sound.
    virtual bool getinternalActionBlocksTouches() const { return _blocks; }
    virtual void setinternalActionBlocksTouches(bool on) { _blocks = on; }
    // Rectangles in scene coordinates; none: the sprite's own bounds count.
    virtual const std::vector<engine::Rect>& getTouchRects() const { return _touchRects; }
    virtual void setTouchRects(const std::vector<engine::Rect>& rects) { _touchRects = rects; }
    virtual bool getTouchEnabled() const { return _touchEnabled; }
    virtual void setTouchEnabled(bool on) { _touchEnabled = on; }
    // Stored only.
    virtual bool getDebugDrawEnabled() const { return _debugDraw; }
    virtual void setDebugDrawEnabled(bool on) { _debugDraw = on; }
    // On: the sound plays at pitch 1.0, 1.1, 1.2 or 1.3.
    virtual bool getRandomPitchSound() const { return _randomPitch; }
    virtual void setRandomPitchSound(bool on) { _randomPitch = on; }
    // True takes (and swallows) the touch.
    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch*, engine::Event*) {}
    virtual void onTouchEnded(engine::Touch*, engine::Event*) {}
    virtual void onTouchCancelled(engine::Touch*, engine::Event*) {}

    const std::vector<engine::Action*>& getTouchActions() const { return _touchActions; }
    // Stops (unless done) and releases the held actions, calls the reset callback, then holds
    // (retains) `actions`; they run on the next touch.
    void setTouchActions(const std::vector<engine::Action*>& actions);
    // The reaction without the hit test, when touch is enabled. True when taken.
    bool simulateTouchBegan();
    bool isCounted() const { return _counted; }
    // Id of the last sound played (-1 before the first).
    int getTouchSoundId() const { return _touchSoundId; }
    engine::EventListenerTouchOneByOne* getTouchListener() const { return _listener; }

    void onEnter() override;
    void onExit() override;

  protected:
    YATouchableSprite() = default;
    bool hitTest(engine::Touch* touch) const;
    bool react();

  private:
    void unregisterListener();

    int _touchPriority = 1;
    Callback _touchCallback;
    Callback _resetCallback;
    std::vector<std::string> _touchSounds;
    bool _internalAction = true;
    bool _blocks = true;
    std::vector<engine::Rect> _touchRects;
    bool _touchEnabled = true;
    bool _debugDraw = false;
    bool _randomPitch = false;
    std::vector<engine::Action*> _touchActions;  // retained
    bool _actionsStarted = false;
    bool _counted = false;
    int _touchSoundId = -1;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while on screen
};

class Dingalidong : public YATouchableSprite {
  public:
    // An autoreleased bell of `picture` swinging by `angle` degrees; null when the picture
    // cannot be loaded.
    static Dingalidong* create(const std::string& picture, float angle);

    virtual float getOriginalRotationAngle() const { return _originalRotation; }
    virtual void setOriginalRotationAngle(float angle) { _originalRotation = angle; }
    using YATouchableSprite::init;
    virtual bool init(const std::string& picture, float angle);
    void setRotation(float degrees) override;
    // Sprite entry, then the idle sway.
    void onEnter() override;
    // The sprite's handler, unchanged.
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    // Sways for ever by 2 degrees about the original rotation, 0.9 to 1.3 s each way.
    void setIdle();

  protected:
    Dingalidong() = default;

  private:
    float _originalRotation = 0;
};
