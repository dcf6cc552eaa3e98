/*
 * Holds back input or the run while a lesson is spoken, then waits for the child's hand. Entering
 * blocks input until the intro is over, and onCanStartRun opens it. From then on triggers on the
 * course drive the lessons: triggerCallback starts one and the per-frame update watches `held` to
 * end the letting-go wait. That wait is armed only after its line has been spoken.
 */
#include "runner/RunScene1.h"

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Layer.h"
#include "runner/Trigger.h"
#include "runner/TutorialButton.h"
#include "runner/TutorialWindow.h"

namespace {
// The sky of the tutorial levels: cyan at the top to a light green at the bottom.
const engine::Color4B kSkyTop(36, 255, 255, 255);
const engine::Color4B kSkyBottom(140, 255, 189, 255);
}  // namespace

engine::Scene* RunScene1::scene(int level, int part) { return sceneWith(new RunScene1(level, part)); }

void RunScene1::onEnter() {
    TutorialRunScene::onEnter();
    addTutorialNodes();
    if (engine::LayerGradient* sky = engine::LayerGradient::create(kSkyTop, kSkyBottom)) {
        sky->setScale(1.1f);
        addChild(sky, -50);
    }
    inputEnabled = false;
    if (tutorialsOn() && tutorialWindow) {
        runAction(engine::Sequence::create(engine::DelayTime::create(1.0f), engine::CallFunc::create([this]() {
                                               tutorialWindow->runRunIntro([this]() { onCanStartRun(); });
                                           })));
    } else {
        onCanStartRun();
    }
}

void RunScene1::onCanStartRun() {
    if (tutorialWindow) tutorialWindow->runRunCanStart(nullptr);
    // A hold from before this point does not count: `held` is cleared before input opens.
    held = false;
    inputEnabled = true;
    if (tutorialButton && !running) tutorialButton->showTutorial();
}

void RunScene1::onRunStarted() {
    TutorialRunScene::onRunStarted();
    if (tutorialButton) tutorialButton->hideTutorial();
}

void RunScene1::update(float dt) {
    TutorialRunScene::update(dt);
    layOutAhead();
    stepHoldCheck();
    // `held` is polled here, so a child who let go during the speech ends the wait on the first
    // update after it.
    if (checkingForNoTouch && !held) stopCheckingForNoTouch();
}

void RunScene1::onCanGoDown() { startCheckingForNoTouch(); }

void RunScene1::startCheckingForNoTouch() { checkingForNoTouch = true; }

void RunScene1::stopCheckingForNoTouch() {
    // Takes back what the "tutorial_goDown" branch set up: the lesson flag, the dimming and the
    // pause reason.
    checkingForNoTouch = false;
    tutorialActive = false;
    dimTo(0, 0.1f);
    resumeFor(PauseTutorial);
}

void RunScene1::triggerCallback(Trigger* trigger) {
    // A null trigger gives an empty name, which matches no lesson and goes on to the base.
    const std::string& name = trigger ? trigger->getName() : std::string();
    if (name == "tutorial_goUp" && tutorialsOn()) {
        held = false;
        startCheckingForTouch();
        if (tutorialWindow) tutorialWindow->runRunGoUp(nullptr);
        return;
    }
    if (name == "tutorial_goDown" && tutorialsOn()) {
        tutorialActive = true;
        pauseFor(PauseTutorial);
        dimTo(kDimOpacity, 0.05f);
        if (tutorialWindow) {
            tutorialWindow->runRunGoDown([this]() { onCanGoDown(); });
        } else {
            onCanGoDown();
        }
        return;
    }
    if (name == "tutorial_end") {
        endTutorial();
        return;
    }
    TutorialRunScene::triggerCallback(trigger);
}
