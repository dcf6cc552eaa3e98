#pragma once
// A scene that holds an incoming and an outgoing scene and draws both. Only the library's delayed
// replacement uses it; the game's own scene changes are plain replaces.

#include "engine/Scene.h"

namespace engine {

class TransitionScene : public Scene {
  public:
    // An autoreleased transition to `in` over `duration` seconds; null (logged) for a null scene.
    static TransitionScene* create(float duration, Scene* in);

    ~TransitionScene() override;
    virtual bool initWithDuration(float duration, Scene* in);

    // Resets both scenes to position (0, 0), scale 1, rotation 0 and replaces this transition by
    // the incoming scene in the next scheduler pass.
    virtual void finish();

    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    float getDuration() const { return _duration; }

    // Enters the scenes it holds, and schedules `finish` after the duration.
    void onEnter() override;
    void onExit() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void cleanup() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    std::string getDescription() const override;

  protected:
    Scene* _inScene = nullptr;
    Scene* _outScene = nullptr;
    float _duration = 0;
    bool _finished = false;
};

}  // namespace engine
