/*
 * Builds the bench on first entering, then lets the buttons switch it between standing and
 * running. The frame update and the star timer are both active from the start but return at once
 * unless `running` is set. Stars are children of one node that slides left, so their own positions
 * stay fixed and screen positions must be converted through that node. Once reload or home is
 * chosen, `leaving` blocks further buttons, because the conductor is gone by then.
 */
#include "runner/TestScene.h"

#include <cmath>

#include "MathUtils.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/AppCommon.h"
#include "band/MenuScene.h"
#include "engine/Log.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "runner/RunConductor.h"
#include "runner/RunParalax.h"
#include "runner/Trigger.h"
#include "ui/StandardButtons.h"

engine::Scene* TestScene::scene() {
    TestScene* layer = create();
    if (!layer) return nullptr;
    engine::Scene* s = engine::Scene::create();
    s->addChild(layer);
    return s;
}

TestScene* TestScene::create() {
    auto* layer = new TestScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

TestScene::~TestScene() = default;

void TestScene::onEnter() {
    engine::Layer::onEnter();
    // Entering again keeps what is there; otherwise the children and the timer would be added
    // twice.
    if (built) return;
    built = true;
    using namespace engine;
    level = 3;
    running = false;
    // Needed before the members are made, as their names come from it.
    conductor = std::make_unique<RunConductor>(level);

    buttons = vq::StandardButtons::create();
    if (buttons) {
        for (int id : {kHome, kPlayPause, kReload})
            buttons->addButton(id, [this](Ref* sender) { onMenuCallback(sender); });
        addChild(buttons, 99999);
    }
    const Size size = SceneRunner::getInstance()->getVisibleSize();
    const Vec2 origin = SceneRunner::getInstance()->getVisibleOrigin();
    Sprite* night = Sprite::createOrEmpty("runner/level1_2_night.png");
    night->setPosition(origin.x + size.width / 2, origin.y + size.height / 2);
    addChild(night, -50);
    paralax = RunParalax::create(level);
    if (paralax) addChild(paralax);
    targetsNode = Node::create();
    addChild(targetsNode);

    const std::vector<std::string> names = conductor->getCharList();
    for (size_t i = 0; i < names.size(); ++i) {
        ZIR::Player* member = ZIR::Player::create("zir/runner/" + names[i] + ".zir", 1.0f);
        if (!member) continue;
        member->setName(names[i]);
        // Members stand at x 300, 150, 0, -150 and so on. One whose animation fails leaves its
        // place empty, since the index still counts it.
        member->setPosition(300 - 150 * float(i), 300);
        member->setRepeat(true);
        addChild(member);
        players.push_back(member);
    }
    scheduleUpdate();
    // Five stars at most every 0.2 seconds, so up to 25 a second while running.
    schedule([this](float dt) { addTargets(dt); }, 0.2f, "targets");
}

void TestScene::update(float dt) {
    engine::Layer::update(dt);
    if (!running) return;
    const float step = kScrollSpeed * dt;
    if (paralax) paralax->setPositionX(step);
    targetsNode->setPositionX(targetsNode->getPositionX() - step);
    // The screen's x 0 in the node's own coordinates. With the node at -500 this is 500: a star at
    // 450 is removed, and one from 500 to below 1100 is picked up.
    const float left = -targetsNode->getPositionX();
    // Collected first, because removing a child inside the loop would change the list being
    // walked.
    engine::RefVector<engine::Node> gone;
    for (engine::Node* child : targetsNode->getChildren()) {
        auto* star = dynamic_cast<Collectible*>(child);
        if (!star) continue;
        if (star->getPositionX() < left) {
            gone.pushBack(star);
        } else if (star->getPositionX() < 600 + left) {
            star->doPickup();
        }
    }
    for (engine::Node* star : gone) targetsNode->removeChild(star, true);
}

void TestScene::addTargets(float) {
    if (!running) return;
    for (int i = 0; i < 5; ++i) {
        Collectible* star = Collectible::create(1, speedFactor);
        if (!star) continue;
        // Takes the node's shift out again: for screen x 1800 with the node at -500, the star is
        // stored at 2300.
        star->setPosition(Math::RandomRangeF(1800, 2100) - targetsNode->getPositionX(),
                          Math::RandomRangeF(200, 600));
        targetsNode->addChild(star);
    }
}

void TestScene::startRun() {
    running = true;
    conductor->startRun();
    conductor->resumeLoopTracks(conductor->getCharList());
    const engine::Size size = engine::SceneRunner::getInstance()->getVisibleSize();
    const engine::Vec2 origin = engine::SceneRunner::getInstance()->getVisibleOrigin();
    const engine::Vec2 centre(origin.x + size.width / 2, origin.y + size.height / 2);
    for (ZIR::Player* member : players) {
        const engine::Vec2 d = member->getPosition() - centre;
        // A circle around the screen's centre, not its edges. On a 1920 by 1080 screen with origin
        // 0 the limit is 1344: a member at (0, 300) is about 990 away and shows, one at (-450,
        // 300) is about 1430 away and hides.
        const bool near = std::hypot(d.x, d.y) < 0.7f * size.width;
        member->setVisible(near);
        if (near) member->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    }
}

void TestScene::pauseRun() {
    running = false;
    conductor->pauseLoopTracks();
    for (ZIR::Player* member : players) member->pause();
}

void TestScene::cleanUp() {
    // From here on `startRun` and `pauseRun` must not be called, as both use the conductor without
    // a test. The players are only forgotten; as children they still belong to the layer.
    conductor.reset();
    players.clear();
}

void TestScene::onMenuCallback(engine::Ref* sender) {
    auto* item = dynamic_cast<engine::Node*>(sender);
    // Also drops a second press of reload or home, so the scene change is asked for once.
    if (!item || leaving) return;
    switch (item->getTag()) {
        case kPlayPause:
            if (running) {
                pauseRun();
            } else {
                startRun();
            }
            break;
        case kReload:
            leaving = true;
            cleanUp();
            // The function captures nothing, so making the new scene does not depend on this
            // layer.
            AppCommon::replaceScene([] { return TestScene::scene(); });
            break;
        case kHome:
            leaving = true;
            cleanUp();
            AppCommon::replaceScene([] { return MenuScene::scene(false); });
            break;
        default:
            break;
    }
}
