#pragma once
// The tutorial state that run levels 1 and 2 share: the dim layer over the course and the hold
// check, which stands the run still until the child has held the screen long enough. Main thread
// only.

#include "runner/RunScene.h"

namespace engine {
class LayerColor;
}

class TutorialRunScene : public RunScene {
  public:
    // Opacity of the dim layer while the game waits for a hold.
    static constexpr int kDimOpacity = 180;
    // Hold progress gained per frame of holding; past 1 the check ends (13 frames).
    static constexpr float kHoldStep = 0.08f;

    // The tutorials run on the first two plays of a level (its repeat count below 2).
    bool tutorialsOn() const;

    // The game waits for a hold: the run stands still, the dim layer comes up and the hand shows.
    void startCheckingForTouch();
    // The hold was long enough: the run goes on, the dim layer and the hand go.
    void stopCheckingForTouch();

    bool isCheckingForTouch() const { return checkingForTouch; }
    float getHoldProgress() const { return holdProgress; }
    float getTouchCheckHeight() const { return touchCheckHeight; }
    bool isTutorialActive() const { return tutorialActive; }
    bool isTutorialDone() const { return tutorialDone; }
    engine::LayerColor* getDimLayer() const { return dimLayer; }

  protected:
    using RunScene::RunScene;

    // The dim layer (black, alpha 150, 10000 x 1000, transparent) into the world node at z 5, and
    // the tutorial window into the effects node.
    void addTutorialNodes();
    // Once a frame after the base's frame: starts the check when the leader sinks below
    // `touchCheckHeight` while nobody holds, and counts the hold while checking.
    void stepHoldCheck();
    // "tutorial_end": the lessons are over.
    void endTutorial();
    // The dim layer fades to `opacity` in `seconds`.
    void dimTo(int opacity, float seconds);

    engine::LayerColor* dimLayer = nullptr;
    bool checkingForTouch = false;
    float holdProgress = 0;
    float touchCheckHeight = 0;
    bool tutorialActive = false;
    bool tutorialDone = false;
};
