#pragma once
// Run level 1: the hand-made course that teaches holding and letting go. The genie introduces the
// run and the first touch starts it; at "tutorial_goUp" the game waits until the child holds the
// screen long enough and tells it to go up, at "tutorial_goDown" it waits until the child lets go
// after telling it to go down; "tutorial_end" ends the lessons. From the third play on the run
// starts at once and the lessons are skipped. Main thread only.

#include "runner/TutorialRunScene.h"

class RunScene1 : public TutorialRunScene {
  public:
    // The level's scene (`RunScene::scene` calls it for level 1); null when it cannot be made.
    static engine::Scene* scene(int level, int part);

    // The base's entering; the dim layer, the tutorial window, the sky; input off until the intro
    // has been spoken (at once from the third play on).
    void onEnter() override;
    // The base's frame, the placed layout within reach, then the hold checks.
    void update(float dt) override;
    // The lessons' lines (on the first two plays); every other line goes to the base.
    void triggerCallback(Trigger* trigger) override;
    // The base's start; the hand goes.
    void onRunStarted() override;

    // After the intro: the genie says the run can start, input comes on and the hand shows.
    void onCanStartRun();
    // After "go down" was spoken: the game waits for the child to let go.
    void onCanGoDown();
    void startCheckingForNoTouch();
    void stopCheckingForNoTouch();

    bool isCheckingForNoTouch() const { return checkingForNoTouch; }

  protected:
    RunScene1(int level, int part) : TutorialRunScene(level, part) {}

  private:
    bool checkingForNoTouch = false;
};
