#pragma once
// Run level 2 (136 beats a minute): the hand-made course that teaches the obstacle. At
// "tutorial_root" the first obstacle ahead, the root, is made harmless and pulses red, the genie
// explains it, and until "tutorial_end" the game waits whenever the band sinks below 360 while
// nobody holds; then the course plays on with real obstacles. From the third play on the lesson is
// skipped. Main thread only.

#include "engine/Ref.h"
#include "runner/TutorialRunScene.h"

class DangerTrigger;

class RunScene2 : public TutorialRunScene {
  public:
    // Below this height the root lesson waits for a hold.
    static constexpr float kRootCheckHeight = 360;

    // The level's scene (`RunScene::scene` calls it for level 2); null when it cannot be made.
    static engine::Scene* scene(int level, int part);

    // The base's entering; the sky (by day or by night), the dim layer, the tutorial window, and
    // the placed layout every 0.25 s ("updateInteractions").
    void onEnter() override;
    // The base's frame, then the hold check.
    void update(float dt) override;
    // "vehicle" keeps the run's gravity, "tutorial_root" starts the lesson (first two plays),
    // "tutorial_end" ends it; then the base's dispatch.
    void triggerCallback(Trigger* trigger) override;
    // The base's schedules and "updateInteractions".
    void onStopSchedulers() override;

    // The lesson: the hold check from 360 on, and after 1 s the genie's explanation.
    void beginRootTutorial();
    // The placed layout within reach becomes the course; a root the course left behind is let go.
    void updateInteractions(float dt);

    // The obstacle of the lesson while it is on the course, else null.
    DangerTrigger* getRootDanger() const { return rootDanger.get(); }

  protected:
    explicit RunScene2(int level, int part);

  private:
    void forgetRoot();

    engine::RefPtr<DangerTrigger> rootDanger;
};
