#pragma once
// vq::YATouchableAnimation: an animation node that answers touches itself. A touch inside one of
// its touch rectangles (or its content rectangle when it has none) plays the whole animation once,
// plays one of its touch sounds chosen at random and calls the touch callback. It takes touches
// only while it and every ancestor are visible and it is in the running scene; its listener is
// registered on entering the scene and removed on leaving it, so a re-added node still reacts.

#include <functional>
#include <string>
#include <vector>

#include "ZIRPlayer/Render/Player.h"
#include "engine/EventListenerTouch.h"
#include "engine/Geometry.h"

namespace vq {

class YATouchableAnimation : public ZIR::Player {
  public:
    using TouchCallback = std::function<void(YATouchableAnimation*)>;

    // Null when the file cannot be read. The listener has fixed priority 1, or the node's scene-graph
    // priority for createWithSceneGraphPriority; it swallows the touches it takes.
    static YATouchableAnimation* create(const std::string& path, float quality = 1.0f);
    static YATouchableAnimation* createWithSceneGraphPriority(const std::string& path, float quality = 1.0f);
    ~YATouchableAnimation() override;

    virtual void draw();
    virtual TouchCallback getTouchCallback() const { return m_touchCallback; }
    virtual void setTouchCallback(const TouchCallback& f) { m_touchCallback = f; }
    virtual std::vector<std::string> getTouchSounds() const { return m_sounds; }
    virtual void setTouchSounds(const std::vector<std::string>& s) { m_sounds = s; }
    virtual bool getInternalActionEnabled() const { return m_internalAction; }
    virtual void setInternalActionEnabled(bool on) { m_internalAction = on; }
    virtual std::vector<engine::Rect> getTouchableRects() const { return m_rects; }
    virtual void setTouchableRects(const std::vector<engine::Rect>& r) { m_rects = r; }
    virtual bool getTouchEnabled() const { return m_touchEnabled; }
    virtual void setTouchEnabled(bool on) { m_touchEnabled = on; }
    virtual bool getDebugDrawEnabled() const { return m_debugDraw; }
    virtual void setDebugDrawEnabled(bool on) { m_debugDraw = on; }
    virtual bool getInternalActionLockedWhilePlaying() const { return m_locked; }
    virtual void setInternalActionLockedWhilePlaying(bool on) { m_locked = on; }
    virtual bool init(const std::string& path, float quality);
    virtual bool initWithSceneGraphPriority(const std::string& path, float quality);
    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchMoved(engine::Touch*, engine::Event*) {}
    virtual void onTouchEnded(engine::Touch*, engine::Event*) {}
    virtual void onTouchCancelled(engine::Touch*, engine::Event*) {}

    // Stored only; the listener keeps the priority it was registered with.
    void setTouchPriority(int p) { m_touchPriority = p; }
    int getTouchPriority() const { return m_touchPriority; }
    // Enabled: plays frames 0 to N - 2 of the whole file and rests on frame 0 (the sequence is built
    // afresh each time it is enabled). Disabled: the whole file.
    void setEndOnFirstFrameEnabled(bool enabled);
    bool getEndOnFirstFrameEnabled() const { return m_endOnFirstFrame; }
    int getLastTouchSound() const { return m_lastSound; }
    engine::EventListenerTouchOneByOne* getTouchListener() const { return m_listener; }

    void onEnter() override;
    void onExit() override;

  protected:
    YATouchableAnimation() = default;
    bool initCommon(const std::string& path, float quality, bool sceneGraph);
    // True when this node and all its ancestors are visible and it is in the running scene.
    bool isShown() const;

  private:
    void registerListener();

    TouchCallback m_touchCallback;
    std::vector<std::string> m_sounds;
    bool m_internalAction = true;
    std::vector<engine::Rect> m_rects;
    bool m_touchEnabled = true;
    bool m_debugDraw = false;
    bool m_locked = false;
    int m_lastSound = -1;
    int m_touchPriority = 0;
    bool m_endOnFirstFrame = false;
    bool m_sceneGraph = false;
    bool m_registered = false;
    engine::EventListenerTouchOneByOne* m_listener = nullptr;
    ZIR::AnimSet m_firstFrameSequence;
};

}  // namespace vq
