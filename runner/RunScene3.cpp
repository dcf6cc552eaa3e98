/*
 * Switches the band between moving in water and out of it by polling its height. The world's floor
 * starts above the water and drops when the run starts, which is also when the 0.1 s water check
 * begins. That check sets each member's friction, or the input while a vehicle is there, and hands
 * the band's front edge to doWaterContact. `splashReady` is shared by both methods, so that one
 * stay at the surface gives one splash sound.
 */
#include "runner/RunScene3.h"

#include "MathUtils.h"
#include "VisibleRect.h"
#include "engine/Layer.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"
#include "runner/RunBug.h"
#include "runner/RunVehicle.h"
#include "sound/SoundsController.h"

namespace {
const char* const kSplashSound = "sounds/runner/sfx/L03_02.mp3";
const engine::Color4B kSkyTop(36, 255, 255, 255);
const engine::Color4B kSkyBottom(140, 255, 189, 255);
}  // namespace

engine::Scene* RunScene3::scene(int level, int part) { return sceneWith(new RunScene3(level, part)); }

RunScene3::RunScene3(int level, int part) : RunScene(level, part) { bpm = 130; }

bool RunScene3::init() {
    if (!RunScene::init()) return false;
    // The base's init comes first, because it has to provide the world that is changed here.
    world->minY = kWaitingFloor;
    world->maxY = 580;
    return true;
}

void RunScene3::onEnter() {
    RunScene::onEnter();
    // By day (the sky moves with the world) or by night, at even odds.
    if (Math::RandomRange(0, 1) == 0) {
        if (engine::LayerGradient* sky = engine::LayerGradient::create(kSkyTop, kSkyBottom)) {
            sky->setScale(1.1f);
            worldNode->addChild(sky, -50);
        }
    } else {
        engine::Sprite* night = engine::Sprite::createOrEmpty("runner/level1_2_night.png");
        night->setScale(2);
        night->setPosition(VisibleRect::center());
        addChild(night, -50);
    }
    waterParticles = engine::ParticleSystem::create("particles/water.plist");
    if (waterParticles) {
        RunChar* main = getMainChar();
        waterParticles->setPosition(main ? main->getPoint()->x : 0, 300);
        // Keeps the water still until doWaterContact restarts it at the first splash.
        waterParticles->stopSystem();
        charsNode->addChild(waterParticles, 999);
    }
    schedule([this](float dt) { updateInteractions(dt); }, 0.25f, "updateInteractions");
}

void RunScene3::onRunStarted() {
    if (world) {
        world->minY = 60;
        world->maxY = 580;
    }
    schedule([this](float dt) { checkWaterContact(dt); }, 0.1f, "checkWaterContact");
    RunScene::onRunStarted();
}

void RunScene3::onStopSchedulers() {
    RunScene::onStopSchedulers();
    unschedule("updateInteractions");
    unschedule("checkWaterContact");
}

void RunScene3::updateInteractions(float) { layOutAhead(); }

void RunScene3::checkWaterContact(float) {
    RunChar* main = getMainChar();
    if (!main) return;
    const bool inWater = main->getPositionY() < kWaterLine;
    if (inWater) doWaterContact(main->getPositionX() + main->getContentSize().width);
    else splashReady = true;
    // This writes `inputEnabled` ten times a second, so a value set elsewhere lasts only until the
    // next check while a vehicle is there.
    if (vehicle) {
        // A vehicle can rise only while it is in the water.
        inputEnabled = inWater;
        // Takes away the water friction a member may have had before the vehicle came.
        for (RunBug* member : chain) member->getPoint()->friction = 1;
    } else {
        for (RunBug* member : chain) member->getPoint()->friction = inWater ? kWaterFriction : 1;
    }
}

void RunScene3::doWaterContact(float x) {
    if (!waterParticles) return;
    RunChar* main = getMainChar();
    const float y = main ? main->getPositionY() : 0;
    // At 270 the splash plays once. At 230 it stops and is made ready, so coming back up to 250
    // plays it again. A pause also makes it ready.
    if (y >= kSurfaceLow && y <= kSurfaceHigh && running && !paused) {
        waterParticles->setPositionX(x);
        if (splashReady) {
            splashReady = false;
            vq::SoundsController::shared()->playEffect(kSplashSound, vq::SoundEngine::EndCallback(), 128, false);
            waterParticles->resetSystem();
        }
    } else {
        waterParticles->stopSystem();
        splashReady = true;
    }
}
