/*
 * Teaches one obstacle on a course that is laid out in steps. A quarter-second schedule lays out
 * what comes within reach and lets go of the lesson's obstacle once it has left the course, while
 * the per-frame update does the hold check. When the lesson's trigger arrives, triggerCallback
 * picks the obstacle, disarms it, makes it pulse and starts the explanation. `rootDanger` then
 * keeps it until the end trigger or the schedule drops it.
 */
#include "runner/RunScene2.h"

#include "MathUtils.h"
#include "VisibleRect.h"
#include "band/AppCommon.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"
#include "runner/Trigger.h"
#include "runner/TutorialWindow.h"
#include "sound/SoundsController.h"

namespace {
const char* const kRootSound = "sounds/runner/sfx/L01_01v1.mp3";
const engine::Color4B kSkyTop(36, 255, 255, 255);
const engine::Color4B kSkyBottom(140, 255, 189, 255);
constexpr int kPulseTag = 0x2007;
}  // namespace

engine::Scene* RunScene2::scene(int level, int part) { return sceneWith(new RunScene2(level, part)); }

RunScene2::RunScene2(int level, int part) : TutorialRunScene(level, part) { bpm = 136; }

void RunScene2::onEnter() {
    TutorialRunScene::onEnter();
    // By day or by night, at even odds.
    if (Math::RandomRange(0, 1) == 0) {
        if (engine::LayerGradient* sky = engine::LayerGradient::create(kSkyTop, kSkyBottom)) {
            sky->setScale(1.1f);
            addChild(sky, -50);
        }
    } else {
        engine::Sprite* night = engine::Sprite::createOrEmpty("runner/level1_2_night.png");
        night->setScale(2);
        night->setPosition(VisibleRect::center());
        addChild(night, -50);
    }
    addTutorialNodes();
    schedule([this](float dt) { updateInteractions(dt); }, 0.25f, "updateInteractions");
}

void RunScene2::update(float dt) {
    TutorialRunScene::update(dt);
    stepHoldCheck();
}

void RunScene2::onStopSchedulers() {
    TutorialRunScene::onStopSchedulers();
    // The name must match the one given to schedule() in onEnter, or the layout goes on after the
    // stop.
    unschedule("updateInteractions");
}

void RunScene2::updateInteractions(float) {
    layOutAhead();
    // The reference keeps the obstacle alive after the course has dropped it, so its parent can
    // still be read here.
    if (rootDanger && rootDanger->getParent() != triggersNode) forgetRoot();
}

void RunScene2::forgetRoot() { rootDanger = nullptr; }

void RunScene2::beginRootTutorial() {
    tutorialActive = true;
    touchCheckHeight = kRootCheckHeight;
    // The hold check is already set up during this second; only the speech is delayed.
    runAction(engine::Sequence::create(engine::DelayTime::create(1.0f), engine::CallFunc::create([this]() {
                                           if (tutorialWindow) tutorialWindow->runRootInstructions(nullptr);
                                       })));
}

void RunScene2::triggerCallback(Trigger* trigger) {
    if (!trigger) return;
    // Keeps the trigger alive to the end of the method, even if a step below takes it off the
    // course.
    engine::RefPtr<Trigger> hold(trigger);
    const std::string name = trigger->getName();
    const std::vector<std::string> parts = AppCommon::getNameParts(name);
    if (!parts.empty() && parts[0] == "vehicle" && world) {
        world->gravity = 0.25f;
        world->gravityAngle = 4.712389f;
    }
    if (name == "tutorial_root" && tutorialsOn()) {
        // The root is the obstacle nearest ahead; without one there is nothing to teach.
        DangerTrigger* root = nullptr;
        for (Trigger* t : triggers) {
            auto* danger = dynamic_cast<DangerTrigger*>(t);
            // The smallest x wins: of obstacles at 900, 1400 and 1200 the one at 900 becomes the
            // root.
            if (danger && (!root || danger->getPositionX() < root->getPositionX())) root = danger;
        }
        if (root) {
            rootDanger = root;
            root->setColliding(false);
            beginRootTutorial();
            vq::SoundsController::playEffect(kRootSound, false, 1.0f);
            if (engine::Sprite* picture = root->getContentSprite()) {
                // One pulse takes 0.6 s, 0.3 s to red and 0.3 s back to white, and repeats without
                // end.
                engine::Action* pulse = engine::RepeatForever::create(engine::Sequence::create(
                    engine::TintTo::create(0.3f, 255, 100, 100), engine::TintTo::create(0.3f, 255, 255, 255)));
                pulse->setTag(kPulseTag);
                picture->runAction(pulse);
            }
        }
    } else if (name == "tutorial_end") {
        endTutorial();
        forgetRoot();
    }
    TutorialRunScene::triggerCallback(trigger);
}
