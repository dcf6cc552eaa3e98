/*
 * Runs a two-player endless course and draws it into two off-screen textures, turned for each
 * player. The game layer is never a child of this layer, so onEnter, update, visit and onExit pass
 * on the calls that a parent would normally make. A frame steps the world and handles contacts
 * first, then scrolls the parallax node left and moves the runners right by the same amount, which
 * keeps them in place in the view. Touches only change the held flags, which update turns into
 * calls on the runners. Blocks are added by distance travelled and dropped once they are behind.
 */
#include "runner/XRunScene.h"

#include <cmath>

#include "MathUtils.h"
#include "band/AppCommon.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/ParallaxNode.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "runner/RunBug.h"
#include "runner/Trigger.h"
#include "ui/StandardButtons.h"

namespace {

const char* const kTag = "XRunScene";
constexpr float kHalfPi = 1.57079633f;
// The background's tiles stand 2000 apart.
constexpr float kTileSpacing = 2000;

engine::Size visibleSize() {
    return engine::SceneRunner::getInstance()->getVisibleSize();
}
engine::Vec2 visibleOrigin() {
    return engine::SceneRunner::getInstance()->getVisibleOrigin();
}

}  // namespace

engine::Scene* XRunScene::scene(int level, int part) {
    XRunScene* layer = create(level, part);
    if (!layer) return nullptr;
    engine::Scene* s = engine::Scene::create();
    s->addChild(layer);
    return s;
}

XRunScene* XRunScene::create(int level, int part) {
    auto* layer = new XRunScene(level, part);
    // A failed layer is deleted directly because it has not been autoreleased yet. The destructor
    // can run on it, since init clears the pointers it has not retained.
    if (!layer->init()) {
        delete layer;
        engine::logPrint(engine::LOG_ERROR, kTag, "the two-player run of level %d cannot be made", level);
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// The null tests matter because onExit releases the same three objects and clears the pointers.
// The releases here serve a layer that is destroyed without having left a scene.
XRunScene::~XRunScene() {
    if (gameLayer) gameLayer->release();
    if (texture1) texture1->release();
    if (texture2) texture2->release();
    // The characters went with the game layer; their points go with the world.
    ZIz::deleteWorld(world);
}

// The rotation applies first and the translation then moves the result into the texture. A point
// (300, 200) of the scaled game layer lands at (200 - 135, 1024 - 300) = (65, 724) in texture 0
// and at (640 - 200, 300 - 256) = (440, 44) in texture 1. Both textures therefore cover x from 256
// to 1024 of the layer.
engine::Mat4 XRunScene::textureTransform(int index) {
    // Player 1's view turned a quarter clockwise, player 2's a quarter counter-clockwise.
    if (index == 0)
        return engine::Mat4::createTranslation(-135, 1024) * engine::Mat4::createRotationZ(-kHalfPi);
    return engine::Mat4::createTranslation(640, -256) * engine::Mat4::createRotationZ(kHalfPi);
}

bool XRunScene::init() {
    if (!engine::Layer::init()) return false;
    using namespace engine;
    gameLayer = Layer::create();
    secondLayer = Layer::create();
    flashLayer = LayerColor::create(Color4B(255, 255, 0, 180));
    uiLayer = Layer::create();
    paralaxNode = ParallaxNode::create();
    charLayer = Node::create();
    triggerLayer = Node::create();
    texture1 = RenderTexture::create(TEXTURE_WIDTH, TEXTURE_HEIGHT);
    texture2 = RenderTexture::create(TEXTURE_WIDTH, TEXTURE_HEIGHT);
    if (!gameLayer || !secondLayer || !flashLayer || !uiLayer || !paralaxNode || !charLayer ||
        !triggerLayer || !texture1 || !texture2) {
        // None of these has been retained yet, so they are cleared to keep the destructor from
        // releasing references this object does not hold.
        gameLayer = nullptr;
        texture1 = texture2 = nullptr;
        return false;
    }
    // The game layer and the textures have no parent to keep them, so these references hold them
    // until onExit or the destructor.
    gameLayer->retain();
    texture1->retain();
    texture2->retain();
    gameLayer->setScale(GAME_SCALE);
    addChild(secondLayer, 10);
    flashLayer->setOpacity(0);
    addChild(flashLayer, 20);
    addChild(uiLayer, 30);
    gameLayer->addChild(paralaxNode);
    paralaxNode->addChild(charLayer, 10, Vec2(1, 1), Vec2());
    paralaxNode->addChild(triggerLayer, 9, Vec2(1, 1), Vec2());

    world = new ZIz::World();
    world->gravity = 0.25f;
    world->gravityAngle = 4.712389f;
    world->minY = 90;
    world->maxY = 600;
    world->relaxJoins = false;

    buttons = vq::StandardButtons::create();
    if (buttons) {
        // The level is copied so that the handler does not use this layer, which may be gone by
        // the time the replacement scene is built.
        const int lvl = level;
        if (MenuItem* restart = buttons->addButton(vq::StandardButtons::kRestart, [lvl](Ref*) {
                AppCommon::replaceScene([lvl] { return XRunScene::scene(lvl, 1); });
            }))
            restart->setScaleX(-1);
        uiLayer->addChild(buttons);
    }
    return true;
}

void XRunScene::onEnter() {
    engine::Layer::onEnter();
    using namespace engine;
    // The course is built on the first entry only. Leaving gives up the game layer, so a later
    // entry must not reach the code below.
    if (entered) return;
    entered = true;
    gameLayer->onEnter();
    buildBackground();

    player1 = RunBug::create("guitar", speed);
    player2 = RunBug::create("drums", speed);
    int z = 100;
    for (RunBug* p : {player1, player2}) {
        // A runner that could not be created is left out of the world and the players list, but
        // its member stays null, so update tests it before use.
        if (!p) continue;
        p->setMainChar(true);
        // Both x values start equal, as update also keeps them, so the point begins with no
        // horizontal difference between its present and previous place.
        p->getPoint()->x = p->getPoint()->prevX = 140;
        // Player 1 gets order 100 and player 2 gets 99, so player 1 is drawn in front where they
        // overlap.
        charLayer->addChild(p, z--);
        world->addPoint(p->getPoint());
        p->startRun();
        players.pushBack(p);
    }

    touchListener = EventListenerTouchOneByOne::create();
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](Touch* t, Event*) { return touchBegan(t); };
    touchListener->onTouchEnded = [this](Touch* t, Event*) { touchEnded(t); };
    touchListener->onTouchCancelled = [this](Touch* t, Event*) { touchEnded(t); };
    getEventDispatcher()->addEventListenerWithFixedPriority(touchListener, 1);

    divider = LayerColor::create(Color4B(0, 0, 0, 255), 20, 768);
    divider->setPosition(visibleOrigin().x + visibleSize().width / 2 - 8, 0);
    uiLayer->addChild(divider, 10);
    scheduleUpdate();
}

void XRunScene::onExit() {
    unscheduleUpdate();
    if (touchListener) getEventDispatcher()->removeEventListener(touchListener);
    touchListener = nullptr;
    if (gameLayer) {
        // No parent does this for the game layer, so it is told that it leaves, and is cleaned up,
        // before its reference is dropped.
        gameLayer->onExitTransitionDidStart();
        gameLayer->onExit();
        gameLayer->cleanup();
        gameLayer->release();
        gameLayer = nullptr;
    }
    if (texture1) texture1->release();
    if (texture2) texture2->release();
    // The textures go together with the game layer, which is why visit needs to test only the game
    // layer before using all three.
    texture1 = texture2 = nullptr;
    engine::Layer::onExit();
}

void XRunScene::buildBackground() {
    using namespace engine;
    FileUtils* files = FileUtils::getInstance();
    for (int i = 1; i <= 3; ++i) {
        const std::string base = "runner/level" + std::to_string(level) + "/" + std::to_string(i) + "-";
        // A background layer exists only if its tile 0 does. Tiles 1 and 2 may be missing and are
        // then replaced by tile 0.
        if (!files->isFileExist(base + "0.png")) continue;
        Node* repeat = Node::create();
        repeat->setName("repeat");
        for (int j = 0; j < 3; ++j) {
            const std::string name = base + std::to_string(j) + ".png";
            Sprite* tile = Sprite::createOrEmpty(files->isFileExist(name) ? name : base + "0.png");
            tile->setAnchorPoint(Vec2(0, 0));
            tile->setPosition(j * kTileSpacing, 0);
            repeat->addChild(tile);
        }
        // Layer i scrolls at 1/i of the course's speed and is drawn at order -i, so layer 3 moves
        // at a third of the speed behind the other two.
        paralaxNode->addChild(repeat, -i, Vec2(1.0f / float(i), 1), Vec2());
        repeatNodes.push_back(repeat);
    }
}

bool XRunScene::touchBegan(engine::Touch* touch) {
    // The x is measured from this layer's anchor point; exactly 0 counts as player 2.
    const int player = convertTouchToNodeSpaceAR(touch).x > 0 ? 1 : 2;
    // A finger id the host reused without an end releases its old player first.
    touchEnded(touch);
    touchPlayers[touch->getID()] = player;
    holdCount(player, +1);
    return true;
}

void XRunScene::touchEnded(engine::Touch* touch) {
    auto it = touchPlayers.find(touch->getID());
    if (it == touchPlayers.end()) return;
    const int player = it->second;
    touchPlayers.erase(it);
    holdCount(player, -1);
}

void XRunScene::holdCount(int player, int delta) {
    // The count is kept at zero or above. With two fingers on one player it goes 2, 1, 0, and the
    // player is let go only at 0.
    fingers[player] = std::max(0, fingers[player] + delta);
    (player == 1 ? player1Held : player2Held) = fingers[player] > 0;
}

void XRunScene::update(float dt) {
    engine::Layer::update(dt);
    world->update(dt);
    gameLayer->update(dt);
    stepTriggers();

    // The step is fixed per frame and does not use dt: at speed 1 it is 350 / 60, about 5.83.
    const float step = speed * SCROLL_PER_SECOND / 60.0f;
    paralaxNode->setPositionX(paralaxNode->getPositionX() - step);
    for (RunBug* p : players) {
        p->getPoint()->x += step;
        // prevX follows x, so the scroll leaves no difference between the two for the next world
        // step.
        p->getPoint()->prevX = p->getPoint()->x;
    }
    if (player1Held && player1) player1->onTouched();
    if (player2Held && player2) player2->onTouched();

    wrapBackground();

    const float travelled = -paralaxNode->getPositionX();
    // The first gap is 450, so at speed 1 the first block comes on frame 78, at 455 travelled.
    // Later gaps are drawn anew from 800 to 1100.
    if (travelled - lastBlockX > gap) {
        lastBlockX = travelled;
        gap = float(Math::RandomRange(int(gapMin), int(gapMax)));
        addBlock(Math::RandomRange(1, 100) > 49 ? "danger" : "stars");
    }
}

void XRunScene::stepTriggers() {
    // Contacts: a trigger fires once, for the first player whose box meets it.
    for (RunBug* p : players) {
        const engine::Rect box = p->getBoundingBox();
        // Hits are collected first because erasing from the triggers list while looping over it
        // would break the loop. Each is erased before its pickup runs, so the second player cannot
        // fire it again.
        engine::RefVector<Trigger> hit;
        for (Trigger* t : triggers)
            if (t->getBoundingBox().intersectsRect(box)) hit.pushBack(t);
        for (Trigger* t : hit) {
            triggers.eraseObject(t);
            t->doPickup();
        }
    }
    // The course left behind goes.
    const float behind = -paralaxNode->getPositionX() - 300;
    engine::RefVector<engine::Node> gone;
    for (engine::Node* child : triggerLayer->getChildren())
        if (child->getPositionX() < behind) gone.pushBack(child);
    for (engine::Node* child : gone) {
        // The trigger leaves the contact list together with its node; otherwise a block that is no
        // longer on the course would still be tested against the runners.
        if (auto* t = dynamic_cast<Trigger*>(child)) triggers.eraseObject(t);
        triggerLayer->removeChild(child, true);
    }
}

void XRunScene::wrapBackground() {
    const float px = paralaxNode->getPositionX();
    for (engine::Node* repeat : repeatNodes) {
        const auto& tiles = repeat->getChildren();
        for (engine::Node* tile : tiles) {
            const float width = tile->getContentSize().width;
            // With tiles 2000 wide and the repeat node at 0, tile 0 ends at -51 when px is -2051,
            // so it jumps by 3 * 2000 to 6000, right behind the tile at 4000. The jump counts in
            // widths, so the tiles close up without a gap only if they are as wide as their
            // spacing.
            if (repeat->getPositionX() + tile->getPositionX() + width + px < -50)
                tile->setPositionX(tile->getPositionX() + width * float(tiles.size()));
        }
    }
}

void XRunScene::addBlock(const std::string& name) {
    // Subtracting the parallax x turns a place in the view into one on the course: with a width of
    // 1024 and px at -1000, x0 is 2374.
    const float x0 = visibleSize().width - paralaxNode->getPositionX() + 350;
    if (name == "danger") {
        DangerTrigger* danger = DangerTrigger::create(level);
        if (!danger) return;
        danger->setName("danger");
        danger->setAnchorPoint(engine::Vec2(0, 0));
        bool flip = false;
        // One runner whose middle is above 384 is enough to hang the obstacle from the top. For a
        // height of 200, y then lies between 688 and 788, otherwise between -20 and 60.
        for (RunBug* p : players)
            if (p->getPositionY() + p->getContentSize().height / 2 > 384) flip = true;
        danger->setFlipY(flip);
        const float h = danger->getContentSize().height;
        const float y =
            flip ? Math::RandomRangeF(-0.4f, 0.1f) * h + 768 : Math::RandomRangeF(-0.1f, 0.3f) * h;
        danger->setPosition(x0, y);
        // The prototype's obstacles only name themselves when hit.
        danger->setFireCallback([](Trigger* t) { (void)AppCommon::getNameParts(t->getName()); });
        triggerLayer->addChild(danger);
        triggers.pushBack(danger);
    } else if (name == "stars") {
        // One base height serves the whole group, so the star pattern keeps its shape. A star that
        // cannot be created leaves a hole in it.
        const float y0 = float(Math::RandomRange(300, 450));
        for (const engine::Vec2& offset : starPos[size_t(Math::RandomRange(0, 3))]) {
            Collectible* star = Collectible::create(0, speed);
            if (!star) continue;
            star->setPosition(x0 + offset.x, y0 + offset.y);
            triggerLayer->addChild(star);
            triggers.pushBack(star);
        }
    }
}

void XRunScene::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    if (gameLayer && renderer) {
        engine::RenderTexture* targets[2] = {texture1, texture2};
        for (int i = 0; i < 2; ++i) {
            // The second pass draws the same nodes again with another transform. Neither pass puts
            // the game layer on the screen, because the visit below reaches only this layer's own
            // children.
            targets[i]->beginWithClear(0, 0, 0, 0);
            gameLayer->visit(renderer, textureTransform(i), parentFlags);
            targets[i]->end();
            // The layer's nodes keep one draw command each, so each view is rendered before the next.
            renderer->render();
        }
    }
    engine::Layer::visit(renderer, parentTransform, parentFlags);
}
