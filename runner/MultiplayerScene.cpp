/*
 * Renders one detached node tree twice per frame, into two textures, before drawing the layer
 * itself. init builds the textures and the tree and holds a reference to each, as no parent keeps
 * them alive; visit then uses textureTransform to turn the tree a different way for each texture.
 */
#include "runner/MultiplayerScene.h"

#include "engine/Log.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"

namespace {
constexpr float kHalfPi = 1.57079633f;
// Any character picture serves; the main menu's bee stands on both sides.
const char* const kCharacter = "main_menu/bee.png";
}  // namespace

engine::Scene* MultiplayerScene::scene() {
    MultiplayerScene* layer = create();
    if (!layer) return nullptr;
    engine::Scene* s = engine::Scene::create();
    s->addChild(layer);
    return s;
}

MultiplayerScene* MultiplayerScene::create() {
    auto* layer = new MultiplayerScene();
    if (!layer->init()) {
        delete layer;
        engine::logPrint(engine::LOG_ERROR, "MultiplayerScene", "the split-screen scene cannot be made");
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Also runs when init fails in create, so each pointer may still be null.
MultiplayerScene::~MultiplayerScene() {
    if (content) content->release();
    if (texture1) texture1->release();
    if (texture2) texture2->release();
}

// The rotation applies first, then the shift. With counter-clockwise angles a point (x, y) lands
// at (y, 568 - x) in texture 0 and at (512 - y, 400 + x) in texture 1: (100, 50) gives (50, 468)
// and (462, 500).
engine::Mat4 MultiplayerScene::textureTransform(int index) {
    if (index == 0) return engine::Mat4::createTranslation(0, 568) * engine::Mat4::createRotationZ(-kHalfPi);
    return engine::Mat4::createTranslation(512, 400) * engine::Mat4::createRotationZ(kHalfPi);
}

bool MultiplayerScene::init() {
    if (!engine::Layer::init()) return false;
    using namespace engine;
    texture1 = RenderTexture::create(TEXTURE_WIDTH, TEXTURE_HEIGHT);
    texture2 = RenderTexture::create(TEXTURE_WIDTH, TEXTURE_HEIGHT);
    if (!texture1 || !texture2) {
        // Neither texture is retained yet, so both pointers are cleared to keep the destructor
        // from releasing a reference it does not hold.
        texture1 = texture2 = nullptr;
        return false;
    }
    texture1->retain();
    texture2->retain();
    content = Node::create();
    content->retain();
    const Size size = SceneRunner::getInstance()->getVisibleSize();
    const Vec2 origin = SceneRunner::getInstance()->getVisibleOrigin();
    const float midX = origin.x + size.width / 2, midY = origin.y + size.height / 2;
    Sprite* left = Sprite::createOrEmpty(kCharacter);
    left->setAnchorPoint(Vec2(0, 0.5f));
    left->setPosition(origin.x, midY);
    Sprite* right = Sprite::createOrEmpty(kCharacter);
    right->setAnchorPoint(Vec2(1, 0.5f));
    right->setFlippedX(true);
    right->setPosition(origin.x + size.width, midY);
    Sprite* top = Sprite::createOrEmpty("main_menu/logo.png");
    top->setAnchorPoint(Vec2(0.5f, 1));
    top->setPosition(midX, origin.y + size.height);
    Sprite* bottom = Sprite::createOrEmpty("main_menu/logo.png");
    bottom->setAnchorPoint(Vec2(0.5f, 0));
    bottom->setPosition(midX, origin.y);
    Sprite* background = Sprite::createOrEmpty("main_menu/bg.png");
    background->setAnchorPoint(Vec2(0, 0));
    background->setPosition(0, 0);
    for (Sprite* s : {left, right, top, bottom}) content->addChild(s);
    // The lower z-order puts the background behind the pictures added at the default one.
    content->addChild(background, -1);
    return true;
}

void MultiplayerScene::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform,
                             uint32_t parentFlags) {
    if (renderer) {
        engine::RenderTexture* targets[2] = {texture1, texture2};
        for (int i = 0; i < 2; ++i) {
            // Clearing to transparent keeps the previous frame out of the texture.
            targets[i]->beginWithClear(0, 0, 0, 0);
            content->visit(renderer, textureTransform(i), parentFlags);
            targets[i]->end();
            // Each content node keeps one draw command, so each view is rendered before the next.
            renderer->render();
        }
    }
    engine::Layer::visit(renderer, parentTransform, parentFlags);
}
