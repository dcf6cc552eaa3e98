/*
 * Holds the run still until the screen has been held long enough. stepHoldCheck drives it frame by
 * frame: it starts the check, counts the hold while lightening the dim layer, starts the wait
 * again on an early release, and ends the check. The pause taken at the start is given back at the
 * end under the same reason, so the two calls have to stay paired.
 */
#include "runner/TutorialRunScene.h"

#include <algorithm>

#include "band/AppCommon.h"
#include "engine/ActionInterval.h"
#include "engine/Layer.h"
#include "runner/RunChar.h"
#include "runner/TutorialButton.h"
#include "runner/TutorialWindow.h"

namespace {
// The dim layer's fades are one action at a time.
constexpr int kDimActionTag = 0x7d1;
}  // namespace

bool TutorialRunScene::tutorialsOn() const {
    try {
        // A count of "0" or "1" turns the tutorials on and "2" turns them off. Text that stoi
        // cannot read throws, and the level then counts as new.
        return std::stoi(AppCommon::getRepeatOfLevel(level)) < 2;
    } catch (const std::exception&) {
        return true;
    }
}

void TutorialRunScene::addTutorialNodes() {
    dimLayer = engine::LayerColor::create(engine::Color4B(0, 0, 0, 150), 10000, 1000);
    if (dimLayer) {
        // Replaces the alpha of 150 given above, so the layer starts unseen.
        dimLayer->setOpacity(0);
        worldNode->addChild(dimLayer, 5);
    }
    if (!tutorialWindow) {
        tutorialWindow = TutorialWindow::create();
        if (tutorialWindow) effectsNode->addChild(tutorialWindow);
    }
}

void TutorialRunScene::dimTo(int opacity, float seconds) {
    if (!dimLayer) return;
    // An older fade left running would overwrite the new one; direct opacity changes stop it first
    // for the same reason.
    dimLayer->stopActionByTag(kDimActionTag);
    engine::Action* fade = engine::FadeTo::create(seconds, static_cast<uint8_t>(opacity));
    fade->setTag(kDimActionTag);
    dimLayer->runAction(fade);
}

void TutorialRunScene::startCheckingForTouch() {
    checkingForTouch = true;
    tutorialActive = true;
    holdProgress = 0;
    pauseFor(PauseTutorial);
    dimTo(kDimOpacity, 0.1f);
    if (tutorialButton) tutorialButton->showTutorial();
}

void TutorialRunScene::stopCheckingForTouch() {
    checkingForTouch = false;
    tutorialActive = false;
    holdProgress = 0;
    if (dimLayer) {
        dimLayer->stopActionByTag(kDimActionTag);
        dimLayer->setOpacity(0);
    }
    if (tutorialButton) tutorialButton->hideTutorial();
    resumeFor(PauseTutorial);
}

void TutorialRunScene::endTutorial() {
    tutorialDone = true;
    // With the height at 0, a new check starts only if the leader sinks below y = 0.
    touchCheckHeight = 0;
    tutorialActive = false;
}

void TutorialRunScene::stepHoldCheck() {
    RunChar* main = getMainChar();
    if (!main) return;
    if (!checkingForTouch && main->getPositionY() < touchCheckHeight && !held) startCheckingForTouch();
    if (!checkingForTouch) return;
    if (held) {
        // Progress is exactly 0 just on the first frame of a hold, so the hand is sent away once.
        if (holdProgress == 0 && tutorialButton) tutorialButton->hideTutorial();
        holdProgress += kHoldStep;
        if (dimLayer) {
            dimLayer->stopActionByTag(kDimActionTag);
            // The first step gives 180 - 14.4 = 165.6. The 13th brings progress to about 1.04 and
            // the result to about -7, which the clamp lifts to 0 because converting a negative
            // float to uint8_t is undefined.
            dimLayer->setOpacity(static_cast<uint8_t>(std::clamp(kDimOpacity - holdProgress * kDimOpacity, 0.0f, 255.0f)));
        }
        if (holdProgress > 1) stopCheckingForTouch();
    } else if (holdProgress > 0) {
        // Let go too early: the wait starts again.
        if (tutorialButton) tutorialButton->showTutorial();
        if (dimLayer) {
            dimLayer->stopActionByTag(kDimActionTag);
            dimLayer->setOpacity(kDimOpacity);
        }
        // Back at 0, this branch does not run again until another hold has begun.
        holdProgress = 0;
    }
}
