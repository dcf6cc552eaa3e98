/*
 * Runs one level of the side-scrolling course, from its loading cover to the scene that replaces
 * it. scene picks the level's class, init makes the world and the conductor, onEnter builds the
 * node tree, and the first touch calls onRunStarted. After that update steps physics and music,
 * updateRunning advances the leader, updateTriggers turns contacts into triggerCallback calls, and
 * updateParalax shifts the layers to keep the leader at its place on the screen. Pauses are bits
 * in pauseReasons, and leaving blocks a second scene change. Characters are released before the
 * world that holds their points.
 */
#include "runner/RunScene.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "DataStorage.h"
#include "Debugger.h"
#include "MathUtils.h"
#include "Shared.h"
#include "TimestampTimer.h"
#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/AppCommon.h"
#include "band/BandScene.h"
#include "band/MenuScene.h"
#include "band/StoryScene.h"
#include "band/TransitionLayer.h"
#include "core/platform/VqLocalytics.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/DrawNode.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "runner/FanLayer.h"
#include "runner/ProgressBar.h"
#include "runner/RunBug.h"
#include "runner/RunConductor.h"
#include "runner/RunParalax.h"
#include "runner/RunScene1.h"
#include "runner/RunScene2.h"
#include "runner/RunScene3.h"
#include "runner/RunScene4.h"
#include "runner/RunVehicle.h"
#include "runner/Trigger.h"
#include "runner/TutorialButton.h"
#include "runner/TutorialWindow.h"
#include "runner/YWLS.h"
#include "sound/SoundsController.h"
#include "studio/NodeTreeLoader.h"
#include "ui/ContextMenu.h"
#include "updater/UpdaterManager.h"

namespace {

const char* const kTag = "RunScene";
const char* const kFailAnimation = "zir/runner/failScenario.zir";
const char* const kBrokenGlass = "runner/failScenario/sklo.png";
const char* const kBoostParticles = "particles/boost.plist";
const char* const kStar = "runner/star.png";
const char* const kStartSound = "sounds/runner/sfx/levelStart.mp3";
const char* const kRewindSound = "sounds/runner/sfx/rewind0.mp3";
const char* const kFailSound = "sounds/runner/sfx/levelFail.mp3";
const char* const kFailSwishSound = "sounds/runner/sfx/levelFailSwish.mp3";
const char* const kVoiceFolder = "sounds/voiceover/tutorial-run/";

// The ten stars before the stage, as offsets from (end x + 600, 384).
const engine::Vec2 kEndStars[] = {{12, 250}, {1, 143},     {110, 196},  {6, 32},     {162, 103},
                                  {13, -76}, {-160, -191}, {-68, -150}, {-65, -253}, {25, -196}};

// The shake of a crash: 15 vertical moves of 0.03 s that end where they began.
engine::FiniteTimeAction* crashShake() {
    std::vector<engine::FiniteTimeAction*> moves;
    moves.push_back(engine::MoveBy::create(0.03f, engine::Vec2(0, 10)));
    // Thirteen alternating moves begin and end with -20, so they sum to -20, and the two moves of
    // +10 around them cancel that. An even count would leave the shaken node 20 too high after a
    // crash.
    for (int i = 0; i < 13; ++i)
        moves.push_back(engine::MoveBy::create(0.03f, engine::Vec2(0, i % 2 == 0 ? -20 : 20)));
    moves.push_back(engine::MoveBy::create(0.03f, engine::Vec2(0, 10)));
    return engine::Sequence::create(moves);
}

std::string levelName(int level) {
    return "Run Level " + std::to_string(level);
}

int dataInt(const std::string& key, bool persist) {
    try {
        return vq::DataStorage::get(key, persist, 0);
    } catch (const std::exception&) {
        // A damaged stored counter starts again rather than ending the run.
        engine::logPrint(engine::LOG_WARN, kTag, "stored %s is not a number, read as 0", key.c_str());
        return 0;
    }
}

// An unreadable counter is read as 0 and then overwritten here, so adding 1 to it stores 1.
void addToDataInt(const std::string& key, bool persist, int delta) {
    vq::DataStorage::set(key, dataInt(key, persist) + delta, persist);
}

void playVoice(const std::string& name) {
    const std::string path = AppCommon::getFileByLang(kVoiceFolder + name + ".mp3");
    vq::SoundsController::shared()->playEffect(path.c_str(), vq::SoundEngine::EndCallback(), 128, false);
}

}  // namespace

const char* const RunScene::kRunsFinishedKey = "runsFinished";
const char* const RunScene::kHighestHalfCompletedLevelKey = "highestHalfCompletedLevel";
const char* const RunScene::kRunsAbandonedKey = "runsAbandoned";
// Stored with persist false, unlike the three counters above; onFatalCrash raises it and
// sendAbandonEvent reports it.
const char* const RunScene::kCurrentRunCrashesKey = "currentRunCrashes";
const char* const RunScene::kDurationTimer = "runSceneDuration";

// ---- RunEndNode ---------------------------------------------------------------------------------

RunEndNode* RunEndNode::create() {
    auto* node = new RunEndNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool RunEndNode::init() {
    if (!engine::Node::init()) return false;
    light1 = engine::Sprite::createOrEmpty("runner/ending/light1.png");
    light2 = engine::Sprite::createOrEmpty("runner/ending/light2.png");
    curtain = engine::Sprite::createOrEmpty("runner/ending/curtains.png");
    // The lines below use these three without a check, so the stage cannot be made when one is
    // null. A missing fan, in contrast, leaves a gap in the crowd.
    if (!light1 || !light2 || !curtain) return false;
    light1->setAnchorPoint(engine::Vec2(1, 1));
    light1->setPosition(1600, 800);
    light2->setAnchorPoint(engine::Vec2(1, 1));
    light2->setPosition(2100, 780);
    curtain->setAnchorPoint(engine::Vec2(0, 0));
    curtain->setPosition(1900, 0);
    addChild(light1, 50);
    addChild(light2, 50);
    addChild(curtain, 50);
    std::vector<float> xs = {0, 50, 100, 150};
    // The distance between fans shrinks as i grows: 800, 1002, 1188 and so on up to 2178 at i =
    // 13, after which the last three turn back to 2172, 2150 and 2112. The crowd is therefore
    // thickest at its right end, near the curtain at 1900.
    for (int i = 0; i <= 16; ++i) xs.push_back(float((210 - 8 * i) * i + 800));
    for (float x : xs) {
        engine::Sprite* fan = engine::Sprite::createOrEmpty("runner/fans/fan" +
                                                            std::to_string(Math::RandomRange(1, 8)) + ".png");
        if (!fan) continue;
        fan->setAnchorPoint(engine::Vec2(0.5f, 0));
        fan->setPosition(x, 0);
        fan->setScale(0.75f);
        addChild(fan, 40);
        fans.push_back(fan);
    }
    swingLights();
    return true;
}

void RunEndNode::swingLights() {
    const float periods[] = {2.0f, 2.3f};
    engine::Sprite* lights[] = {light1, light2};
    for (int i = 0; i < 2; ++i) {
        lights[i]->stopAllActions();
        lights[i]->setRotation(0);
        lights[i]->runAction(engine::RepeatForever::create(engine::Sequence::create(
            engine::RotateBy::create(periods[i], 3), engine::RotateBy::create(periods[i], -3))));
    }
}

void RunEndNode::startAnimation() {
    swingLights();
    for (engine::Sprite* fan : fans) {
        // A half swing of its own for a fan, so the crowd does not sway as one; the full sway
        // lasts between 0.3 and 0.6 s. RotateTo goes to fixed angles, so no reset of the rotation
        // is needed here.
        const float half = Math::RandomRangeF(0.15f, 0.3f);
        fan->stopAllActions();
        fan->runAction(engine::RepeatForever::create(
            engine::Sequence::create(engine::RotateTo::create(half, 2), engine::RotateTo::create(half, -2))));
    }
}

// ---- the factory and the scene's life -----------------------------------------------------------

engine::Scene* RunScene::scene(int level, int part) {
    engine::Scene* made = nullptr;
    if (level == 1) {
        made = RunScene1::scene(level, part);
    } else if (level == 2) {
        made = RunScene2::scene(level, part);
    } else if (level == 3) {
        made = RunScene3::scene(level, part);
    } else if (level >= 4 && level <= 10) {
        // Levels 4 to 10 share one class, which tells them apart by the level number. A number
        // outside 1 to 10 is logged and gives null, so callers must be ready for no scene.
        made = RunScene4::scene(level, part);
    } else {
        engine::logPrint(engine::LOG_ERROR, kTag, "no run level %d", level);
        return nullptr;
    }
    if (!made) engine::logPrint(engine::LOG_ERROR, kTag, "run level %d could not be made", level);
    return made;
}

// Takes over the freshly made layer: it is deleted when init fails, and otherwise passed to the
// autorelease pool and kept alive by the scene. Callers must neither initialise nor release it
// themselves. A null layer gives a null scene.
engine::Scene* RunScene::sceneWith(RunScene* layer) {
    if (!layer) return nullptr;
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    engine::Scene* scene = engine::Scene::create();
    if (!scene) return nullptr;
    layer->setName("runLayer");
    scene->addChild(layer);
    return scene;
}

RunScene::RunScene(int level, int part) : level(level), part(part) {}

// Covers a scene that was initialised but not entered. After a normal exit the conductor, vehicle
// and interactions pointers are already null, because the exit methods clear them when they let
// go, so nothing is released twice.
RunScene::~RunScene() {
    delete conductor;
    conductor = nullptr;
    if (vehicle) vehicle->release();
    if (interactions) interactions->release();
    chain.clear();
    targets.clear();
    ZIz::deleteWorld(world);
}

bool RunScene::init() {
    if (!vq::GameScene::init()) return false;
    worldNode = engine::Node::create();
    effectsNode = engine::Node::create();
    flashLayer = engine::LayerColor::create(engine::Color4B(255, 255, 0, 180));
    fans = FanLayer::create();
    hudNode = engine::Node::create();
    charsNode = engine::Node::create();
    triggersNode = engine::Node::create();
    paralax = RunParalax::create(level);
    if (!worldNode || !effectsNode || !flashLayer || !fans || !hudNode || !charsNode || !triggersNode ||
        !paralax)
        return false;
    flashLayer->setOpacity(0);
    // Made here and not in onEnter, since the progress bar there needs the maximum run time and
    // the waiting members need the list of names. The node check above comes first, so a failed
    // init has no conductor or world yet.
    conductor = new RunConductor(level);
    world = new ZIz::World();
    world->gravity = 0.25f;
    // This is 3/2 pi in radians, which points straight down in a plane whose y grows upwards.
    world->gravityAngle = 4.712389f;
    // The leader's x grows for as long as the run lasts, so x has no bound, while y is held
    // between 60 and 580.
    world->minX = world->maxX = ZIz::World::NO_BOUND;
    world->minY = 60;
    world->maxY = 580;
    world->relaxJoins = false;
    world->running = true;
    return true;
}

// Levels 1 and 2 are led by the voice, later ones by the guitar. onEnter uses the name to find the
// leader among the waiting members.
std::string RunScene::leaderName() const {
    return level <= 2 ? "voice" : "guitar";
}

// Builds the tree in an order the steps depend on: members are made from the conductor's names
// before the leader is picked out of them, and the leader is in the chain before the camera step
// is scheduled, because getMainChar reads the chain. The run itself does not start here but with
// the first touch.
void RunScene::onEnter() {
    vq::GameScene::onEnter();
    // 1. The back key is registered but not offered to the run (the delegate stays disabled).
    vq::BackKeyController::shared()->addDelegate(this, 0);
    setBackKeyEnabled(false);
    setName("runLayer");
    engine::SceneRunner::getInstance()->purgeCachedData();

    // 2. The arriving side of the loading cover.
    if (TransitionLayer* cover = TransitionLayer::create()) {
        addChild(cover);
        cover->fadeOut();
    }

    // 3. Progress and analytics; each run measures its own duration.
    vq::Shared::setLastOpenedLevel(level, false);
    vq::VqLocalytics::tagEvent(levelName(level) + " Start", "Highest level done",
                               vq::Shared::getNumberOfFinishedLevel(false));
    vq::VqLocalytics::runTimeEvent();
    vq::VqLocalytics::screenFlow(levelName(level));
    vq::TimestampTimer::getTimer(kDurationTimer, true);
    vq::TimestampTimer::setTimer(kDurationTimer);

    // 4. The layers of the run.
    addChild(worldNode, 0);
    addChild(effectsNode, 10);
    addChild(flashLayer, 20);
    addChild(fans, 30);
    addChild(hudNode, 50);
    // A transparent full-screen layer still costs its fill: it is hidden while it shows nothing.
    flashLayer->setVisible(false);

    // 5. The fail animation, the broken glass and the boost particles.
    const engine::Rect visible = VisibleRect::getVisibleRect();
    failAnimation = ZIR::Player::create(kFailAnimation, 0.5f);
    if (failAnimation) {
        failAnimation->setAnchorPoint(engine::Vec2(1, 0.5f));
        const float width = failAnimation->getContentSize().width;
        // The anchor is on the right edge, so shifting that edge by half the difference in width
        // centres the picture. On a screen 1000 wide, an animation 1200 wide ends 100 past the
        // right edge and begins 100 before the left one.
        failAnimation->setPosition(VisibleRect::right() + engine::Vec2((width - visible.size.width) / 2, 0));
        failAnimation->setFps(30);
        failAnimation->setFlippedX(true);
        failAnimation->setVisible(false);
        effectsNode->addChild(failAnimation);
    } else {
        engine::logPrint(engine::LOG_WARN, kTag, "no fail animation %s", kFailAnimation);
    }
    brokenGlass = engine::Sprite::createOrEmpty(kBrokenGlass);
    if (brokenGlass) {
        brokenGlass->setOpacity(0);
        brokenGlass->setVisible(false);
        brokenGlass->setPosition(VisibleRect::center());
        // Below the other effects, so a lost member and the fail animation appear in front of the
        // glass. crashStep shows it and afterCharAway fades it out.
        effectsNode->addChild(brokenGlass, -1);
    }
    boostParticles = engine::ParticleSystem::create(kBoostParticles);
    if (boostParticles) {
        boostParticles->setPosition(VisibleRect::center());
        boostParticles->stopSystem();
        effectsNode->addChild(boostParticles);
    }

    // 6. The placed layout, kept out of the scene.
    const std::string layout = "runner-levels/level" + std::to_string(level) + "/Interactions.csb";
    if (!interactions && engine::FileUtils::getInstance()->isFileExist(layout)) {
        interactions = studio::NodeTreeLoader::load(layout);
        // The layout has no parent to keep it alive, so the run holds it until onExit or the
        // destructor. placeLayoutUpTo takes nodes out of it as the leader comes near them.
        if (interactions) interactions->retain();
    }

    // 7. The progress bar.
    progressBar = ProgressBar::create(static_cast<int>(conductor ? conductor->getMaxRunTime() : 0), level);
    if (progressBar) hudNode->addChild(progressBar);

    // 8. A waiting member for every member of the level's music.
    const std::vector<std::string> names = conductor ? conductor->getCharList() : std::vector<std::string>();
    // Makes a member with a physics point, parked far left of the course until a line or a placed
    // target moves it. The point joins the world before the member can be picked up, since
    // addRunChar ties that point to the leader's.
    auto makeMember = [this](const std::string& name) -> RunBug* {
        RunBug* bug = RunBug::create(name, speed);
        if (!bug) return nullptr;
        ZIz::Point* p = bug->getPoint();
        // The previous position is set along with the current one, because a difference between
        // the two acts as velocity. With both equal the member starts at rest.
        p->x = p->prevX = -1000;
        p->y = p->prevY = 130;
        p->mass = 1;
        world->addPoint(p);
        bug->setName("target_char_" + name);
        bug->setPickupCallback([this](TriggerTarget* t) { addRunChar(t); });
        charsNode->addChild(bug);
        return bug;
    };
    for (const std::string& name : names) {
        if (RunBug* bug = makeMember(name)) addTarget(bug->getName(), bug);
    }

    // 9. The leader leaves the targets (a line naming it must not join it to itself).
    const std::string leaderTarget = "target_char_" + leaderName();
    RunBug* leader = dynamic_cast<RunBug*>(getTarget(leaderTarget));
    if (leader) {
        // Erasing drops the list's reference to the leader, which stays alive as a child of
        // charsNode until the chain takes it as well.
        targets.erase(std::remove_if(targets.begin(), targets.end(),
                                     [&](const auto& entry) { return entry.first == leaderTarget; }),
                      targets.end());
    } else {
        // The level's music names no leader: the band still needs one to run.
        engine::logPrint(engine::LOG_WARN, kTag, "level %d has no loop for its leader \"%s\"", level,
                         leaderName().c_str());
        // Not added to the targets, for the same reason the regular leader is taken out of them.
        leader = makeMember(leaderName());
    }
    if (leader) {
        leader->setMainChar(true);
        ZIz::Point* p = leader->getPoint();
        p->x = p->prevX = 800;
        p->y = p->prevY = 90;
        p->mass = 100;
        chain.pushBack(leader);
    }

    // 10. The stage of the course's end waits out of sight.
    runEndNode = RunEndNode::create();
    if (runEndNode) {
        runEndNode->setPosition(0, -5000);
        addChild(runEndNode, 150 + 50);
    }

    // 11. The background, the course and the characters.
    paralax->setPosition(0, 0);
    paralax->setAnchorPoint(engine::Vec2(0, 0));
    worldNode->addChild(paralax, 0);
    worldNode->addChild(triggersNode, 10);
    worldNode->addChild(charsNode, 10);
    // A member takes its own z-order on entering; the leader stands in front of them.
    if (leader) leader->setLocalZOrder(150);

    // 12. The in-game menu.
    contextMenu = vq::ContextMenu::create();
    if (contextMenu) {
        // Opening the menu sets a reason of its own, so closing it does not end a pause that a
        // crash or a boarding still needs.
        contextMenu->setOpenCallback([this]() { pauseFor(PauseMenu); });
        contextMenu->setCloseCallback([this]() { resumeFor(PauseMenu); });
        for (int type : {kButtonHome, kButtonHelp, kButtonRepeat})
            contextMenu->addButton(type, [this](engine::Ref* sender) { onMenuCallbacks(sender); });
        hudNode->addChild(contextMenu);
    }

    // 13. The hold indicator.
    tutorialButton = TutorialButton::create();
    if (tutorialButton) {
        tutorialButton->setPosition(VisibleRect::rightBottom() + engine::Vec2(-70, 60));
        hudNode->addChild(tutorialButton);
        if (level != 1) tutorialButton->show();
    }

    // 14. The touches.
    touchListener = engine::EventListenerTouchOneByOne::create();
    // This reference belongs to the run and is given back by removeTouchListener.
    touchListener->retain();
    touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) { return touchBegan(touch); };
    touchListener->onTouchMoved = [this](engine::Touch* touch, engine::Event*) { touchMoved(touch); };
    touchListener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) { touchEnded(touch); };
    // A cancelled touch counts as a lifted finger. Otherwise fingersDown would stay above zero and
    // the hold would not end with the remaining fingers.
    touchListener->onTouchCancelled = [this](engine::Touch* touch, engine::Event*) { touchEnded(touch); };
    getEventDispatcher()->addEventListenerWithFixedPriority(touchListener, 1);

    // 15. The concert screen waits out of sight.
    concertScreen = YWLS::create(
        level, [this]() { onCoveredCallback(); }, [this]() { restartRun(); },
        [this]() { goToBandScene(nullptr); });
    if (concertScreen) addChild(concertScreen);

    // 16. The camera follows from now on; keys come to the run.
    schedule([this](float dt) { updateParalax(dt); }, "updateParalax");
    vq::KeyController::shared()->addDelegate(this, 0);
}

void RunScene::onEnterTransitionDidFinish() {
    vq::GameScene::onEnterTransitionDidFinish();
}

// The conductor goes as soon as the outgoing transition starts, while the scene can still be
// stepped. The methods that may run after this point therefore test it for null.
void RunScene::onExitTransitionDidStart() {
    vq::GameScene::onExitTransitionDidStart();
    delete conductor;
    conductor = nullptr;
    removeTouchListener();
    vq::AppLifeController::get()->removeListener(this);
    engine::SceneRunner::getInstance()->purgeCachedData();
}

// Takes the run apart for good: steps and touches stop first, then the lists and the children let
// go of the characters, and the world goes last. The home and repeat buttons set leaving
// beforehand, so they do not also report a "Rage Quit".
void RunScene::onExit() {
    // A trip to the background that was not followed by play: the run was left from there.
    if (abandonNoted && !leaving && !finished) sendAbandonEvent(level, "Rage Quit");
    abandonNoted = false;
    vq::GameScene::onExit();
    if (vq::BackKeyController* keys = vq::BackKeyController::instanceOrNull()) keys->removeDelegate(this);
    if (vq::KeyController* keys = vq::KeyController::instanceOrNull()) keys->removeDelegate(this);
    onStopSchedulers();
    removeTouchListener();
    if (interactions) interactions->release();
    interactions = nullptr;
    chain.clear();
    triggers.clear();
    beatReactives.clear();
    targets.clear();
    // This gives back the run's own reference from boardVehicle; the one held by charsNode goes
    // when the children are removed.
    if (vehicle) vehicle->release();
    vehicle = nullptr;
    removeAllChildrenWithCleanup(true);
    // The characters are gone: their points and joins go with the world.
    ZIz::deleteWorld(world);
    world = nullptr;
}

// Prepares for a coming scene change in two stages. The steps stop at once, because the course
// they read is emptied 0.2 s later. The triggers and the background are emptied before worldNode,
// which is the parent of both.
void RunScene::onTransitionExitSoon() {
    unscheduleUpdate();
    onStopSchedulers();
    scheduleOnce(
        [this](float) {
            triggers.clear();
            beatReactives.clear();
            if (triggersNode) triggersNode->removeAllChildrenWithCleanup(true);
            if (paralax) paralax->removeAllChildrenWithCleanup(true);
            if (worldNode) worldNode->removeAllChildrenWithCleanup(true);
            engine::SceneRunner::getInstance()->purgeCachedData();
        },
        0.2f, "clearCourse");
}

// Stops the camera, the contacts and the leader's advance. update is not among them, so physics
// and music go on unless the run is paused or update is unscheduled separately.
void RunScene::onStopSchedulers() {
    unschedule("updateParalax");
    unschedule("updateTriggers");
    unschedule("updateRunning");
}

// May be called repeatedly, as covering by the concert, the outgoing transition and onExit all do;
// after the first call the pointer is null and the rest return at once.
void RunScene::removeTouchListener() {
    if (!touchListener) return;
    getEventDispatcher()->removeEventListener(touchListener);
    touchListener->release();
    touchListener = nullptr;
}

bool RunScene::keyPressed(int) {
    return false;
}

// ---- the run's steps ----------------------------------------------------------------------------

RunChar* RunScene::getMainChar() const {
    // While the band rides, the vehicle stands in for the leader, so the camera, the contacts, the
    // touches and the advance follow it without knowing. Null once the chain is empty, which
    // callers must check.
    if (vehicle) return vehicle;
    return chain.empty() ? nullptr : chain.front();
}

// The vehicle's cap comes before the level's: boarding raises it from 2 to 3 on the first three
// levels, but lowers it from 5 to 3 on later ones. A speed already above the cap is not cut; it
// just cannot grow.
float RunScene::speedCap() const {
    if (vehicle) return 3;
    return level > 3 ? 5 : 2;
}

// The cap is tested before adding, so one step may pass it: with a cap of 2, a boost of 0.75 at
// speed 1.9 gives 2.65, and the next boost is refused. Decreases pass unchecked. The result is the
// change made, 0 when refused, which the boost uses to know how much to shed.
float RunScene::changeRunSpeed(float delta) {
    if (speed < speedCap() || delta < 0) {
        speed += delta;
        return delta;
    }
    return 0;
}

void RunScene::changeSpeed(float delta) {
    changeRunSpeed(delta);
    changeMusicSpeed(delta);
}

void RunScene::onRunStarted() {
    // Moves the place the camera holds the leader at to the left, giving a longer view ahead: on a
    // screen 1000 wide, by 180.
    leaderScreenX -= VisibleRect::getVisibleRect().size.width / 5 - 20;
    vq::SoundsController::shared()->playEffect(kStartSound, vq::SoundEngine::EndCallback(), 128, false);
    if (conductor) conductor->startRun();
    for (RunBug* member : chain) {
        member->startRun();
        if (conductor) conductor->enableTrack(member->getCharName());
    }
    // The height changes without the previous height, so the leader starts with a small hop
    // upwards.
    if (RunChar* main = getMainChar()) main->getPoint()->y += 5;
    running = true;
    // A menu opened before the first touch keeps the run paused although it has now started.
    paused = pauseReasons != 0;
    schedule([this](float dt) { updateRunning(dt); }, "updateRunning");
    schedule([this](float dt) { updateTriggers(dt); }, "updateTriggers");
}

// The base class is stepped even during a pause, while physics, music and the held touch wait.
// Physics comes first, so the lift from a held finger counts from the next step.
void RunScene::update(float dt) {
    vq::GameScene::update(dt);
    if (paused) return;
    if (world) world->update(dt);
    if (conductor) conductor->update(dt);
    // The touch callbacks just set held; the effect comes from here, once per frame for as long as
    // the finger stays down.
    if (held && inputEnabled) {
        if (RunChar* main = getMainChar()) main->onTouched();
    }
}

void RunScene::updateRunning(float dt) {
    if (paused) return;
    RunChar* main = getMainChar();
    if (!main) return;
    // 1. The run clock and the leader's advance (no speed of its own).
    runClock += dt * speed;
    ZIz::Point* p = main->getPoint();
    p->x += speed * pixelsPerSecond * dt;
    // Without this the physics step would take the advance for velocity and carry it on, adding to
    // the advance of the next frame.
    p->prevX = p->x;
    // 2. Progress.
    if (!inputLocked && progressBar) progressBar->updateMarker(runClock);
    // 3. The beat.
    doBeatReactions();
    // 4. The reserve is shed: a hundredth at a time, at least 0.004, never more than is left.
    if (speedReserve > 0) {
        // A reserve of 0.5 first loses 0.005. Below 0.4 the minimum of 0.004 takes over, so the
        // reserve reaches zero instead of shrinking forever, and a rest of 0.003 goes in one
        // piece.
        const float e = std::min(speedReserve, std::max(speedReserve / 100, 0.004f));
        speedReserve -= e;
        changeRunSpeed(-e);
    }
    // 5. The camera catches up.
    if (!inputLocked && cameraDivisor > 1) cameraDivisor = std::max(1.0f, cameraDivisor / 1.08f);
    // 6. A vehicle speeds up.
    if (vehicle) changeRunSpeed(dt * 0.05f);
    // 7. New joins stiffen; once settled, a riding band's vehicle takes the member in.
    if (world) {
        // A join made by addRunChar starts at 60 and loses 0.93 per call. After 62 calls it stands
        // at 2.34, and the next call sets it to exactly 3. At 3 neither branch applies, so a
        // member is handed to the vehicle once.
        for (ZIz::Join* join : world->joins) {
            if (join->stiffnessDivisor > 3) {
                join->stiffnessDivisor -= 0.93f;
            } else if (join->stiffnessDivisor < 3) {
                join->stiffnessDivisor = 3;
                if (vehicle) vehicle->addRunBugOfJoin(*join, chain.raw());
            }
        }
    }
}

void RunScene::doBeatReactions() {
    if (!conductor || bpm <= 0) return;
    const float beat = 60 / bpm;
    if (conductor->getClock() <= lastBeatTime + beat) return;
    // Moves on by one beat and not to the current clock, so a late frame does not shift the beats
    // after it. At 120 beats per minute the step is 0.5 s; after a long gap the missed beats are
    // worked off one per call.
    lastBeatTime += beat;
    RunChar* main = getMainChar();
    if (!main) return;
    const float mainX = main->getPositionX();
    for (engine::Node* node : beatReactives) {
        // Leaves out objects far from the leader. The two x values can be compared because
        // updateParalax moves triggersNode and charsNode by the same amount.
        if (std::fabs(node->getPositionX() - mainX) >= 1500) continue;
        if (auto* reactive = dynamic_cast<BeatReactive*>(node)) reactive->doBeatReaction();
    }
}

void RunScene::updateParalax(float dt) {
    if (paused) return;
    RunChar* main = getMainChar();
    if (!main) return;
    // The distance between where the leader appears and where it should, divided to soften the
    // motion. With the leader at 1000, charsNode at -300 and a wanted place of 600, the distance
    // is 100: a divisor of 1 closes it at once, a divisor of 2 moves by 50. updateRunning lowers
    // the divisor to 1 while input is not locked.
    const float a = (main->getPositionX() - leaderScreenX + charsNode->getPositionX()) / cameraDivisor;
    // Characters and triggers must shift together, since updateTriggers compares their boxes in
    // these nodes' own coordinates. The background takes the same value as a step, not as a
    // position.
    charsNode->setPositionX(charsNode->getPositionX() - a);
    triggersNode->setPositionX(triggersNode->getPositionX() - a);
    paralax->setPositionX(a);
}

// ---- input --------------------------------------------------------------------------------------

void RunScene::showHoldLook(bool touched) {
    if (tutorialButton) tutorialButton->setTouched(touched);
}

bool RunScene::touchBegan(engine::Touch*) {
    ++fingersDown;
    // The first touch both starts the run and counts as a hold, so the leader reacts to it without
    // a second tap.
    if (!running && !inputLocked && inputEnabled) onRunStarted();
    if (!inputLocked) {
        held = true;
        showHoldLook(true);
        // The hooks run from a copy, so one that adds or removes hooks does not disturb this loop.
        const std::vector<std::function<void()>> hooks = touchHooks;
        for (const auto& hook : hooks)
            if (hook) hook();
    }
    return true;
}

// A quick swipe changes the hold without lifting the finger: more than 30 up in one move takes
// hold again, more than 30 down lets go. Smaller moves leave the state as it is.
void RunScene::touchMoved(engine::Touch* touch) {
    const float dy = touch->getDelta().y;
    if (dy > 30) {
        held = true;
        showHoldLook(true);
    } else if (dy < -30) {
        held = false;
        showHoldLook(false);
    }
}

void RunScene::touchEnded(engine::Touch*) {
    // An end without a counted beginning must not push the count below zero, or the next touch
    // would bring it to zero and its hold could not be told from none.
    if (fingersDown > 0) --fingersDown;
    // The hold lasts while any finger is down.
    if (!inputLocked && fingersDown == 0) {
        held = false;
        showHoldLook(false);
    }
}

// ---- pause and resume ---------------------------------------------------------------------------

void RunScene::pauseFor(PauseReason reason) {
    // The first reason alone stops the game; further reasons are just noted. Giving the same
    // reason twice sets one bit, so a single resumeFor clears it.
    const bool first = pauseReasons == 0;
    pauseReasons |= reason;
    if (first) onGamePause();
}

void RunScene::resumeFor(PauseReason reason) {
    // A reason that is not set changes nothing. With the menu opened during a crash, the end of
    // the crash clears its own bit and the game stays paused until the menu closes as well.
    if (!(pauseReasons & reason)) return;
    pauseReasons &= ~static_cast<unsigned>(reason);
    if (pauseReasons == 0) onGameResume();
}

void RunScene::onGamePause() {
    paused = true;
    for (RunBug* member : chain) member->pauseAnim();
    if (conductor) conductor->pauseLoopTracks();
}

void RunScene::onGameResume() {
    // Whoever ends a crash or a boarding must clear its flag before calling resumeFor. In the
    // other order the last reason would be gone while this return kept the game paused.
    if (failRunning || vehicleBoarding) return;
    for (RunBug* member : chain) member->resumeAnim();
    paused = false;
    // Before the first touch no loops are playing yet. Afterwards the names come from the chain,
    // so the music continues with the members still running.
    if (running && conductor) {
        std::vector<std::string> names;
        for (RunBug* member : chain) names.push_back(member->getCharName());
        conductor->resumeLoopTracks(names);
    }
}

// ---- the course ---------------------------------------------------------------------------------

TriggerTarget* RunScene::getTarget(const std::string& name) const {
    for (const auto& entry : targets)
        if (entry.first == name) return entry.second.get();
    return nullptr;
}

// Keeps names unique: a second target of the same name takes the place of the first, so a member
// placed by initTargets replaces the waiting one that onEnter registered.
void RunScene::addTarget(const std::string& name, TriggerTarget* target) {
    if (!target) return;
    for (auto& entry : targets) {
        if (entry.first == name) {
            entry.second = target;
            return;
        }
    }
    targets.emplace_back(name, target);
}

// The common way onto the course. triggersNode shows the trigger, triggers has it tested for
// contact, and beatReactives has it move to the beat if asked. All three hold it, so taking it off
// the course means leaving each of them.
void RunScene::addToCourse(Trigger* trigger, bool beat, int z) {
    if (!trigger) return;
    trigger->setFireCallback([this](Trigger* t) { triggerCallback(t); });
    triggersNode->addChild(trigger, z);
    triggers.pushBack(trigger);
    if (beat) beatReactives.pushBack(trigger);
}

// Ends contacts and beat reactions but leaves the node in triggersNode, where it can finish its
// own animation until updateTriggers drops it behind the leader.
void RunScene::forgetTrigger(Trigger* trigger) {
    triggers.eraseObject(trigger);
    beatReactives.eraseObject(trigger);
}

// Turns one layout node into a live trigger. The first part of its name picks the kind and the
// second is the argument, as in "char_sax". The node is just a pattern whose placing is copied. A
// name of no special kind becomes an invisible line, whose meaning triggerCallback works out on
// contact.
void RunScene::initTrigger(engine::Node* node) {
    if (!node) return;
    const std::string name = node->getName();
    const std::vector<std::string> parts = AppCommon::getNameParts(name);
    const std::string kind = parts.empty() ? std::string() : parts[0];
    const std::string argument = parts.size() > 1 ? parts[1] : std::string();
    if (kind == "speed") {
        BoostTrigger* boost = BoostTrigger::create(speed);
        if (!boost) return;
        boost->setPosition(node->getPosition());
        addToCourse(boost, true);
    } else if (kind == "danger") {
        DangerTrigger* danger = DangerTrigger::create(level);
        if (!danger) return;
        danger->setPosition(node->getPosition());
        danger->setScaleX(node->getScaleX());
        danger->setScaleY(node->getScaleY());
        danger->setRotationSkewX(node->getRotationSkewX());
        danger->setRotationSkewY(node->getRotationSkewY());
        if (auto* sprite = dynamic_cast<engine::Sprite*>(node)) {
            danger->setFlipX(sprite->isFlippedX());
            danger->setFlipY(sprite->isFlippedY());
        }
        danger->setName(name);
        addToCourse(danger, false);
    } else if (kind == "vehicle") {
        VehicleTrigger* pickup = VehicleTrigger::create(argument);
        if (!pickup) return;
        pickup->setPosition(node->getPosition());
        pickup->setScaleX(node->getScaleX());
        pickup->setScaleY(node->getScaleY());
        pickup->setName(name);
        addToCourse(pickup, true);
    } else if (kind == "note2c") {
        Collectible* star = Collectible::create(node->getTag(), speed);
        if (!star) return;
        star->setPosition(node->getPosition());
        addToCourse(star, true);
        // Counted when placed, not when reached, so a missed star lowers the score in runEnd.
        ++starsTotal;
    } else if (kind == "end") {
        placeCourseEnd(node->getPositionX());
    } else {
        LineTrigger* line = LineTrigger::create();
        if (!line) return;
        line->setName(name);
        line->setPosition(node->getPosition());
        line->setVisible(false);
        addToCourse(line, false);
        if (kind == "char" && argument != "recovery") {
            // The member waits a quarter screen before its line; a line for a member already
            // picked up (or the leader) has no waiting member to move.
            if (auto* member = dynamic_cast<RunChar*>(getTarget("target_char_" + argument))) {
                ZIz::Point* p = member->getPoint();
                // With a screen 1000 wide and the line at 5000, the member stands at 4750. Its
                // height stays as onEnter set it.
                p->x = p->prevX = node->getPositionX() - 0.25f * VisibleRect::getVisibleRect().size.width;
            }
        }
    }
}

// Replaces placeholder children by working targets. The second part of the name gives the kind and
// the third its argument, so "target_char_sax" becomes a member and "target_particles_" with a
// name an effect. The full name is what a line later looks up in triggerCallback.
void RunScene::initTargets(engine::Node* node) {
    if (!node) return;
    std::vector<engine::Node*> placeholders;
    for (engine::Node* child : node->getChildren()) {
        const std::vector<std::string> parts = AppCommon::getNameParts(child->getName());
        if (parts.empty() || parts[0] != "target") continue;
        placeholders.push_back(child);
        std::string fullName = "target";
        for (size_t i = 1; i < parts.size(); ++i) fullName += "_" + parts[i];
        const std::string argument = parts.size() > 1 ? parts[1] : std::string();
        const std::string third = parts.size() > 2 ? parts[2] : std::string();
        if (argument == "particles") {
            ParticleTarget* target = ParticleTarget::create(third);
            if (!target) continue;
            target->setPosition(child->getPosition());
            target->setName(fullName);
            node->addChild(target);
            addTarget(fullName, target);
        } else if (argument == "char") {
            RunBug* bug = RunBug::create(third, speed);
            if (!bug) continue;
            ZIz::Point* p = bug->getPoint();
            p->x = p->prevX = child->getPositionX();
            // A placed member keeps the height of its placeholder, unlike the waiting ones of
            // onEnter, which start at 130.
            p->y = p->prevY = child->getPositionY();
            p->mass = 1;
            world->addPoint(p);
            bug->setName(fullName);
            bug->setPickupCallback([this](TriggerTarget* t) { addRunChar(t); });
            triggersNode->addChild(bug, 149);
            // A member takes its own z-order on entering; placed ones stand at 149.
            bug->setLocalZOrder(149);
            addTarget(fullName, bug);
        }
    }
    for (engine::Node* child : placeholders) node->removeChild(child, true);
}

// Moves the layout's nodes up to maxX onto the course and out of the layout, so none is placed
// twice and a repeated or smaller maxX is harmless. The due nodes are gathered first, because
// removing children would disturb a loop over them.
void RunScene::placeLayoutUpTo(float maxX) {
    if (!interactions) return;
    std::vector<engine::Node*> due;
    for (engine::Node* child : interactions->getChildren())
        if (child->getPositionX() <= maxX) due.push_back(child);
    for (engine::Node* child : due) {
        engine::RefPtr<engine::Node> hold(child);
        initTrigger(child);
        interactions->removeChild(child, true);
    }
}

void RunScene::layOutAhead() {
    RunChar* main = getMainChar();
    if (!main) return;
    // Looks ahead by a screen plus the distance covered in one second at speed 1, so objects are
    // placed before they come into view. With the leader at 2000, a screen of 1000 and 400 pixels
    // per second, the limit is 3400.
    placeLayoutUpTo(main->getPositionX() + VisibleRect::getVisibleRect().size.width + pixelsPerSecond);
}

void RunScene::placeCourseEnd(float endX) {
    RunChar* main = getMainChar();
    const int mainZ = main ? main->getLocalZOrder() : 150;
    if (runEndNode) {
        // Leaving the old parent drops that parent's reference, so the stage needs this one until
        // charsNode takes it. As a child of charsNode it scrolls with the runners and stands in
        // front of them.
        engine::RefPtr<RunEndNode> hold(runEndNode);
        runEndNode->removeFromParentAndCleanup(false);
        charsNode->addChild(runEndNode, mainZ + 10);
        runEndNode->setPosition(endX, 0);
        runEndNode->startAnimation();
    }
    for (const engine::Vec2& offset : kEndStars) {
        Collectible* star = Collectible::create(0, speed);
        if (!star) continue;
        // For an end at 10000 the first star, with offset 12 and 250, stands at 10612 and 634.
        star->setPosition(endX + 600 + offset.x, 384 + offset.y);
        addToCourse(star, true);
        ++starsTotal;
    }
    const std::pair<const char*, float> lines[] = {{"end", 1300}, {"finish", 2000}};
    for (const auto& [name, dx] : lines) {
        LineTrigger* line = LineTrigger::create();
        if (!line) continue;
        line->setName(name);
        line->setPosition(endX + dx, 0);
        line->setVisible(false);
        addToCourse(line, false);
    }
}

void RunScene::updateTriggers(float) {
    RunChar* main = getMainChar();
    if (!main) return;
    const engine::Rect box = main->getBoundingBox();
    std::vector<engine::Node*> marked;
    // A pickup can change triggers, so the loop walks a copy. The vector beside it keeps the
    // copied triggers alive until the loop is done.
    const std::vector<Trigger*> current = triggers.raw();
    engine::RefVector<Trigger> hold;
    for (Trigger* t : current) hold.pushBack(t);
    for (Trigger* trigger : current) {
        // A crash in progress (or one that this frame began) takes no further contacts.
        if (failRunning) break;
        // An earlier pickup in this pass may have taken this trigger off the course.
        if (!triggers.contains(trigger)) continue;
        const engine::Rect b = trigger->getBoundingBox();
        // A box without area is no contact, even if the leader stands over its position.
        if (b.size.width <= 0 || b.size.height <= 0) continue;
        if (!b.intersectsRect(box)) continue;
        trigger->doPickup();
        marked.push_back(trigger);
    }
    // Objects 350 behind the leader's left edge are removed. The test covers the children of
    // triggersNode in general, so effects and members placed there are dropped as well as
    // triggers.
    const float dropX = box.getMinX() - 350;
    std::vector<engine::Node*> dropped;
    for (engine::Node* child : triggersNode->getChildren())
        if (child->getPositionX() < dropX) dropped.push_back(child);
    // Touched triggers leave the lists here but stay on display. Both groups are handled after the
    // loops, so nothing is removed from a list while it is being walked.
    for (engine::Node* node : marked) {
        if (auto* t = dynamic_cast<Trigger*>(node)) forgetTrigger(t);
    }
    for (engine::Node* node : dropped) {
        if (auto* t = dynamic_cast<Trigger*>(node)) forgetTrigger(t);
        triggersNode->removeChild(node, true);
    }
}

// ---- what the triggers do -----------------------------------------------------------------------

void RunScene::triggerCallback(Trigger* trigger) {
    if (!trigger) return;
    // Keeps the trigger alive to the end of the call, since the actions below may take it off the
    // course.
    engine::RefPtr<Trigger> hold(trigger);
    const std::string name = trigger->getName();
    const std::vector<std::string> parts = AppCommon::getNameParts(name);
    const std::string kind = parts.empty() ? std::string() : parts[0];
    const std::string argument = parts.size() > 1 ? parts[1] : std::string();

    // 1. A target of the line's name fires once.
    bool targetFired = false;
    const std::string targetName = "target_" + name;
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        if (it->first != targetName) continue;
        engine::RefPtr<TriggerTarget> target = it->second;
        // Erased before it fires, so a further line of this name finds no target. The local
        // reference keeps the target alive, and the loop must end here because erasing invalidates
        // the iterator.
        targets.erase(it);
        target->doTriggerTarget();
        targetFired = true;
        break;
    }

    // 2. By the kind.
    if (kind == "end") {
        inputEnabled = false;
        held = false;
        inputLocked = true;
        // The camera all but stops: a distance of 400 moves it by 0.2 per call, so the leader runs
        // across the screen onto the stage. inputLocked keeps updateRunning from lowering the
        // divisor again.
        cameraDivisor = 2000;
        if (tutorialButton) tutorialButton->hide();
        if (progressBar) progressBar->fadeOut();
        if (conductor) conductor->doRunEnd();
        if (contextMenu) {
            contextMenu->setEnabled(false);
            contextMenu->setCascadeOpacityEnabled(true);
            contextMenu->runAction(engine::FadeOut::create(0.5f));
        }
    } else if (kind == "finish") {
        playVoice("R" + std::to_string(Math::RandomRange(1, 4)));
        runEnd();
    } else if (kind == "input") {
        // Other arguments leave the input as it is. Switching it off also drops the hold, so the
        // leader does not go on rising when it is switched on again.
        if (argument == "0" || argument == "false") {
            inputEnabled = false;
            held = false;
        } else if (argument == "1" || argument == "true") {
            inputEnabled = true;
        }
    } else if (kind == "vehicle") {
        // A second vehicle is ignored while the band rides, so the run's one vehicle pointer is
        // not overwritten.
        if (!vehicle) boardVehicle(argument);
    } else if (kind == "danger") {
        doFailScenario();
    } else if (kind == "collectible") {
        flyStar(trigger);
    } else if (kind == "boost") {
        if (boostParticles) {
            boostParticles->setSpeed(speed * 1500);
            boostParticles->resetSystem();
        }
        // Only what the boost added to the speed is shed again: at the cap a boost changes nothing.
        const float added = changeRunSpeed(0.75f);
        // A full boost adds 0.75 and puts 0.5 into the reserve, so 0.25 of it lasts. A refused
        // boost adds 0 to both.
        speedReserve += std::min(0.5f, added);
    } else if (kind == "char" && argument != "recovery") {
        // A line for a member no longer waiting (picked up before, or the leader) does nothing.
        if (targetFired) {
            if (conductor) conductor->enableTrack(argument);
            if (fans) fans->show();
        }
    } else if (kind == "track") {
        if (conductor) conductor->enableTrack(argument);
    }
}

// Ties a picked-up member to the leader and adds it at the end of the chain, which makes it the
// next to be lost in a crash. A member already in the chain is refused, since a second join would
// pull it twice. Without a leader there is nothing to tie it to.
void RunScene::addRunChar(TriggerTarget* target) {
    auto* member = dynamic_cast<RunBug*>(target);
    if (!member || chain.contains(member) || chain.empty() || !world) return;
    RunBug* leader = chain.front();
    ZIz::Point* p = member->getPoint();
    p->mass = 1;
    auto* join = new ZIz::Join();
    join->a = leader->getPoint();
    join->b = p;
    // Loose at first, so the member is drawn in gradually from where it stood; updateRunning then
    // stiffens the join to 3.
    join->stiffnessDivisor = 60;
    join->restLength = member->getJoinLength();
    join->scale = 1;
    join->reseatTolerance = ZIz::Join::NEVER;
    join->breakThreshold = ZIz::Join::NEVER;
    join->angle = 0;
    // From here the join belongs to the world and is freed with it.
    world->joins.push_back(join);
    chain.pushBack(member);
    // Moving the point without its previous position gives the member a small push back and up as
    // it joins.
    p->x -= 2;
    p->y += 3;
    member->startRun();
}

void RunScene::boardVehicle(const std::string& kind) {
    RunChar* leader = chain.empty() ? nullptr : chain.front();
    if (!leader) return;
    RunVehicle* made = RunVehicle::create(kind, speed);
    if (!made) return;
    // Set before the pause, so onGameResume holds back until the sequence at the end clears it.
    vehicleBoarding = true;
    pauseFor(PauseVehicle);
    flashLayer->stopAllActions();
    flashLayer->setVisible(true);
    flashLayer->setOpacity(255);
    // The run keeps a reference besides that of charsNode. crashStep, onCoveredCallback and onExit
    // must each remove the vehicle, release it and clear the pointer.
    made->retain();
    vehicle = made;
    ZIz::Point* p = made->getPoint();
    const ZIz::Point* l = leader->getPoint();
    // Starting at the leader's point keeps the camera from jumping when getMainChar changes over
    // to the vehicle.
    p->x = p->prevX = l->x;
    p->y = p->prevY = l->y;
    world->addPoint(p);
    charsNode->addChild(made, 160);
    for (RunBug* member : chain) made->addRunBug(member);
    // The flash fades for 0.4 s, and after 0.7 s more the run goes on, so boarding pauses it for
    // about 1.1 s.
    flashLayer->runAction(engine::Sequence::create(engine::FadeOut::create(0.4f), engine::Hide::create(),
                                                   engine::DelayTime::create(0.7f),
                                                   engine::CallFunc::create([this]() {
                                                       vehicleBoarding = false;
                                                       resumeFor(PauseVehicle);
                                                   })));
}

void RunScene::flyStar(Trigger* trigger) {
    // Counted before the picture is made, so the score is right even if the flying star cannot be
    // shown.
    ++starsCollected;
    engine::Sprite* star = engine::Sprite::createOrEmpty(kStar);
    if (!star) return;
    // The star flies over the HUD, so it needs a screen position. The leader's place on the screen
    // gives x, and the trigger's own y serves unchanged because the camera moves triggersNode
    // sideways and not up or down.
    star->setPosition(leaderScreenX + 80, trigger->getPositionY());
    hudNode->addChild(star);
    engine::BezierConfig path;
    path.controlPoint_1 = engine::Vec2(500, 30);
    path.controlPoint_2 = engine::Vec2(0, 0);
    path.endPosition = engine::Vec2(level == 1 ? 850 : 1000, 30);
    ProgressBar* bar = progressBar;
    star->runAction(engine::Sequence::create(
        engine::Spawn::create(engine::ScaleTo::create(0.2f, 0.4f), engine::BezierTo::create(0.5f, path)),
        engine::CallFunc::create([bar]() {
            if (bar) bar->addStar();
        }),
        engine::RemoveSelf::create()));
}

// ---- crashes ------------------------------------------------------------------------------------

void RunScene::doFailScenario() {
    // One crash at a time: a second contact in the same frame or during the sequence is ignored.
    if (failRunning) return;
    // Stays set from the contact until the crash is over, which is longer than the shake.
    // updateTriggers and onGameResume both look at it.
    failRunning = true;
    pauseFor(PauseCrash);
    flashLayer->stopAllActions();
    flashLayer->setVisible(true);
    flashLayer->setOpacity(200);
    if (vehicle) {
        // The riders become running members again before the vehicle plays its end, because they
        // go on without it. The vehicle gets an empty callback; crashStep removes it after the
        // shake.
        for (RunBug* member : chain) member->switchToChar();
        vehicle->doFailScenario(RunChar::FailCallback());
    }
    flashLayer->runAction(engine::Sequence::create(engine::FadeOut::create(0.4f), engine::Hide::create()));
    // The shake takes 15 times 0.03 s, which is 0.45 s, just longer than the flash of 0.4 s. It
    // runs during the pause because paused stops the run's own steps and not the actions of nodes.
    worldNode->runAction(
        engine::Sequence::create(crashShake(), engine::CallFunc::create([this]() { crashStep(); })));
}

void RunScene::crashStep() {
    // A vehicle takes the crash in place of a member: the chain stays whole, and above 1.5 the
    // speed sinks by 0.3 through the reserve.
    if (vehicle) {
        if (speed > 1.5f) speedReserve += 0.3f;
        inputEnabled = true;
        vehicle->removeFromParentAndCleanup(true);
        vehicle->release();
        vehicle = nullptr;
        runAction(
            engine::Sequence::create(engine::DelayTime::create(0.8f), engine::CallFunc::create([this]() {
                                         // The flag is cleared before the reason, or onGameResume
                                         // would return early and leave the run paused.
                                         failRunning = false;
                                         resumeFor(PauseCrash);
                                     })));
        return;
    }
    if (chain.empty()) return;
    // The threshold keeps the result above 1: a speed of 1.21 drops to 1.01, and one of 1.2 stays.
    if (speed > 1.2f) changeRunSpeed(-0.2f);
    // The last in the chain is lost first, so the leader goes only when it runs alone. The
    // reference carries the member from charsNode to effectsNode, where the camera no longer moves
    // it.
    engine::RefPtr<RunBug> lost(chain.back());
    lost->removeFromParentAndCleanup(false);
    effectsNode->addChild(lost.get());
    if (conductor) conductor->disableTrack(lost->getCharName());
    // The lost member is still in the chain, so a size of 1 means that nobody is left to run.
    // afterCharAway takes it out once its animation has ended.
    if (chain.size() == 1) {
        inputLocked = true;
        onFatalCrash();
    } else {
        vq::VqLocalytics::tagEvent("Crash Normal", "part", levelName(level));
        vq::SoundsController::playEffect(kRewindSound, false, 0.2f);
    }
    if (brokenGlass) {
        brokenGlass->setVisible(true);
        brokenGlass->runAction(engine::FadeIn::create(0.1f));
    }
    lost->doFailScenario([this](RunChar* c) { afterCharAway(c); });
}

// Called when the lost member's fail animation has ended. With members left it clears the glass
// and resumes the run; with none left it restarts the level, and failRunning stays set so that
// nothing resumes meanwhile.
void RunScene::afterCharAway(RunChar* character) {
    auto* member = dynamic_cast<RunBug*>(character);
    // Erasing the member from the chain and from its parent would otherwise free it while it is
    // still in use here.
    engine::RefPtr<RunBug> hold(member);
    if (member) chain.eraseObject(member);
    if (!chain.empty()) {
        if (member) member->removeFromParentAndCleanup(true);
        if (brokenGlass)
            brokenGlass->runAction(
                engine::Sequence::create(engine::FadeOut::create(0.1f), engine::Hide::create()));
        failRunning = false;
        resumeFor(PauseCrash);
        return;
    }
    vq::SoundsController::playEffect(kFailSound, false, 0.2f);
    part = 0;
    // Blocks the menu's home and repeat actions during the 1.5 s before the restart, so two scene
    // changes cannot compete.
    leaving = true;
    // Copied because the scene is made by a function that may run when this run is already being
    // replaced. The restart asks for part 0, while restartRun keeps the current part.
    const int lvl = level;
    scheduleOnce(
        [lvl](float) {
            playVoice("F" + std::to_string(Math::RandomRange(1, 3)));
            AppCommon::increaseRepeatOfLevel(lvl);
            AppCommon::replaceScene([lvl]() { return RunScene::scene(lvl, 0); });
        },
        1.5f, "restartAfterFail");
}

void RunScene::onFatalCrash() {
    // Ends the advance, contacts and camera while the fail animation plays; the restart itself is
    // left to afterCharAway.
    onStopSchedulers();
    addToDataInt(kCurrentRunCrashesKey, false, 1);
    vq::VqLocalytics::tagEvent("Crash Fatal", "part", levelName(level));
    if (tutorialButton) tutorialButton->hide();
    if (failAnimation) {
        failAnimation->setVisible(true);
        failAnimation->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    }
    vq::SoundsController::shared()->playEffect(kFailSwishSound, vq::SoundEngine::EndCallback(), 128, false);
}

// ---- the run's end and its exits ----------------------------------------------------------------

void RunScene::runEnd() {
    // The finish counter, the analytics event and the concert must come once per run, however
    // often this is called.
    if (finished) return;
    finished = true;
    if (vq::KeyController* keys = vq::KeyController::instanceOrNull()) keys->removeDelegate(this);
    if (focusMarker) focusMarker->removeFromParentAndCleanup(true);
    focusMarker = nullptr;

    std::vector<std::string> names;
    // Taken now, because onCoveredCallback empties the chain once the concert covers the run. The
    // names are copied into the delayed call below.
    for (RunBug* member : chain) names.push_back(member->getCharName());
    std::map<std::string, std::string> attributes;
    attributes["Duration"] = vq::VqLocalytics::endTimeEvent();
    attributes["Number of bugs"] = std::to_string(names.size());
    attributes["Vehicle Persisted"] = vehicle ? "yes" : "no";
    attributes["Repeated till finish"] = AppCommon::getRepeatOfLevel(level);
    vq::VqLocalytics::tagEvent(levelName(level) + " Finished", attributes);
    addToDataInt(kRunsFinishedKey, true, 1);
    if (contextMenu) {
        contextMenu->setVisible(false);
        contextMenu->setEnabled(false);
    }
    // The share of placed stars that were collected, so 12 of 40 give 0.3. With no star placed the
    // score is 0 and the division is avoided.
    const float score = starsTotal > 0 ? float(starsCollected) / float(starsTotal) : 0.0f;
    // updateRunning goes on during the 0.8 s before the concert and may change speed, so the
    // concert gets the value at the finish line.
    const float finalSpeed = speed;
    scheduleOnce(
        [this, names, score, finalSpeed](float) {
            // Progress rises just when the level was not finished before; replaying an earlier
            // level leaves it unchanged.
            if (vq::Shared::getNumberOfFinishedLevel(false) < level) {
                AppCommon::increaseFinishedLevel("run");
                vq::DataStorage::set(kHighestHalfCompletedLevelKey, level, true);
            }
            if (concertScreen) concertScreen->show(names, score, finalSpeed);
        },
        0.8f, "showConcert");
}

// Clears the course once the concert screen hides it. Steps and touches stop before the characters
// go, and the scene stays for the concert's own buttons. The world remains until onExit.
void RunScene::onCoveredCallback() {
    onStopSchedulers();
    if (vq::BackKeyController* keys = vq::BackKeyController::instanceOrNull()) keys->removeDelegate(this);
    if (conductor) conductor->stopRun();
    removeTouchListener();
    running = false;
    chain.clear();
    if (vehicle) {
        vehicle->removeFromParentAndCleanup(true);
        vehicle->release();
        vehicle = nullptr;
    }
    triggers.clear();
    beatReactives.clear();
    targets.clear();
    // Cleared before the children of charsNode are removed, since placeCourseEnd made the stage
    // one of them.
    runEndNode = nullptr;
    charsNode->removeAllChildrenWithCleanup(true);
    triggersNode->removeAllChildrenWithCleanup(true);
}

void RunScene::goToBandScene(engine::Ref*) {
    if (leaving) return;
    // A second press, or a press after another exit was chosen, finds this set and returns.
    leaving = true;
    const int lvl = level;
    if (lvl == 1) {
        AppCommon::replaceScene([]() { return StoryScene::scene("intro"); });
    } else {
        AppCommon::replaceScene([lvl]() { return BandScene::scene(lvl); });
    }
}

// Shared by the two ways of giving up: the home button, and leaving the run from the background
// through onExit. The text in how tells them apart.
void RunScene::sendAbandonEvent(int level, const std::string& how) {
    std::map<std::string, std::string> attributes;
    attributes["Duration"] = std::to_string(vq::TimestampTimer::getTimer(kDurationTimer, true) / 10);
    attributes["Repeated till Went Back"] = AppCommon::getRepeatOfLevel(level);
    attributes["Number of crashes"] = std::to_string(dataInt(kCurrentRunCrashesKey, false));
    attributes["How"] = how;
    vq::VqLocalytics::tagEvent(levelName(level) + " Abbandoned", attributes);
}

void RunScene::leaveToLevelMap(int level) {
    // The event reads the level's repeat count, so it has to be sent before the count is reset
    // below.
    sendAbandonEvent(level, "Back Button");
    addToDataInt(kRunsAbandonedKey, true, 1);
    AppCommon::setRepeatOfLevel(level, 0);
    AppCommon::replaceScene([]() { return MenuScene::createSelectLevelScene(); });
}

void RunScene::onMenuCallbacks(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (!node) return;
    switch (node->getTag()) {
        case kButtonHome:
            if (leaving) return;
            leaving = true;
            if (touchListener) touchListener->setEnabled(false);
            abandonNoted = false;
            leaveToLevelMap(level);
            break;
        case kButtonHelp:
            // Made on the first request and kept for later ones. The check below stops a second
            // press from restarting help that is already showing.
            if (!tutorialWindow) {
                tutorialWindow = TutorialWindow::create();
                if (tutorialWindow) addChild(tutorialWindow);
            }
            if (tutorialWindow && !tutorialWindow->isTutorialRunning()) tutorialWindow->runPauseHelp(nullptr);
            break;
        case kButtonRepeat:
            restartRun();
            break;
        default:
            break;
    }
}

void RunScene::restartRun() {
    if (leaving) return;
    leaving = true;
    if (touchListener) touchListener->setEnabled(false);
    vq::VqLocalytics::tagEvent("Reset Button Click", "part", levelName(level));
    AppCommon::increaseRepeatOfLevel(level);
    // Copied for the function that makes the new scene, which must not depend on this run still
    // being there.
    const int lvl = level, prt = part;
    AppCommon::replaceScene([lvl, prt]() { return RunScene::scene(lvl, prt); });
}

bool RunScene::backPressed() {
    if (contextMenu) contextMenu->mainButtonClicked();
    return true;
}

void RunScene::enteredBackground() {
    // The run may go on when the app comes back: the abandon waits until the run is left.
    if (!leaving && !finished) abandonNoted = true;
}

void RunScene::enteringForeground() {
    abandonNoted = false;
}

// ---- remote control and debugging ---------------------------------------------------------------

void RunScene::setFocus(int index) {
    engine::Node* item = nullptr;
    // Index 0 is the menu button and 1 the hold indicator. Other numbers, or a control that was
    // not created, leave the focus where it is.
    if (index == 0 && contextMenu) item = contextMenu->getMainButton();
    if (index == 1) item = tutorialButton;
    if (!item) return;
    if (!focusMarker) {
        focusMarker = vq::KeyController::createFocus();
        if (!focusMarker) return;
        hudNode->addChild(focusMarker, 100);
        // A new marker starts at the control's origin and then glides to its centre; an existing
        // one glides over from the control it was on.
        focusMarker->setPosition(hudNode->convertToNodeSpace(item->convertToWorldSpace(engine::Vec2::ZERO)));
    }
    focusIndex = index;
    // The control may have another parent than the marker, so its centre goes through world space
    // into that of hudNode.
    const engine::Vec2 target = hudNode->convertToNodeSpace(item->convertToWorldSpace(
        engine::Vec2(item->getContentSize().width / 2, item->getContentSize().height / 2)));
    focusMarker->runAction(engine::MoveTo::create(0.1f, target));
}

// Presses a control without a finger. The hold indicator works as a switch: one press takes hold
// and the next lets go. The null touch is allowed because touchBegan and touchEnded do not look at
// it.
void RunScene::simulatePressButton(int index) {
    if (index == 0) {
        if (contextMenu) contextMenu->mainButtonClicked();
    } else if (index == 1) {
        if (held) {
            touchEnded(nullptr);
        } else {
            touchBegan(nullptr);
        }
    }
}

void RunScene::debugBB() {
    engine::DrawNode* boxes = engine::DrawNode::create();
    if (!boxes) return;
    for (RunBug* member : chain) {
        const engine::Rect b = member->getBoundingBox();
        boxes->drawRect(b.origin, b.origin + engine::Vec2(b.size.width, b.size.height),
                        engine::Color4F(1, 0, 0, 1));
    }
    charsNode->addChild(boxes, 1000);
    debugBoxes.push_back(boxes);
    // Keeps the ten latest drawings, removing the oldest first, so repeated calls do not fill
    // charsNode.
    while (debugBoxes.size() > 10) {
        debugBoxes.front()->removeFromParentAndCleanup(true);
        debugBoxes.erase(debugBoxes.begin());
    }
}

// ---- the first-launch update layer --------------------------------------------------------------

UpdaterScene* UpdaterScene::create() {
    auto* layer = new UpdaterScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Shows a white layer and runs the updater over it. With the language "zh", or when no updater can
// be made, it goes straight on to the game.
void UpdaterScene::onEnter() {
    engine::Layer::onEnter();
    addChild(engine::LayerColor::create(engine::Color4B(255, 255, 255, 255)));
    if (vq::Shared::langString == "zh") {
        continueToGame();
        return;
    }
    vq::UpdaterManager* updater = vq::UpdaterManager::create("band", this, true, false, true, "");
    if (!updater) {
        continueToGame();
        return;
    }
    // Run level 1 follows the update whichever way it ends (the key keeps it to one scene change).
    updater->setCallback([this, updater]() {
        // The updater leaves the screen before the game follows; after a cancel it stays until the
        // scene is replaced.
        removeChild(updater, true);
        continueToGame();
    });
    updater->setOnCancelCallback([this]() { continueToGame(); });
    addChild(updater);
    updater->update();
}

// Opens level 1 with part 1 after 0.2 s, so the updater's callback has returned before the scene
// under it is replaced. If the scene cannot be made, the present one stays.
void UpdaterScene::continueToGame() {
    scheduleOnce(
        [](float) {
            if (engine::Scene* next = RunScene::scene(1, 1))
                engine::SceneRunner::getInstance()->replaceScene(next);
        },
        0.2f, "continueToGame");
}
