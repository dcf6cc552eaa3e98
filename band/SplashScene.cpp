#include "band/SplashScene.h"

#include "Shared.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"

namespace {

// A plain screen: a coloured background with the game's name in the middle.
engine::Scene* placeholderScene(const char* name, const engine::Color4B& colour) {
    engine::Scene* scene = engine::Scene::create();
    scene->setName(name);
    engine::LayerColor* background = engine::LayerColor::create(colour);
    scene->addChild(background);
    std::string title = vq::Shared::getGameName();
    if (title.empty()) title = "Bug Band";
    if (engine::Label* label = engine::Label::createWithSystemFont(title, "Bold", 72)) {
        const engine::Size size = engine::SceneRunner::getInstance()->getVisibleSize();
        const engine::Vec2 origin = engine::SceneRunner::getInstance()->getVisibleOrigin();
        label->setPosition(engine::Vec2(origin.x + size.width / 2, origin.y + size.height / 2));
        label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        background->addChild(label);
    }
    return scene;
}

}  // namespace

engine::Scene* SplashScene::scene() { return placeholderScene("splash", engine::Color4B(255, 196, 77, 255)); }

void SplashScene::goToMenu() {
    vq::Shared::shouldResetLevels = false;
    engine::SceneRunner::getInstance()->replaceScene(placeholderScene("menu", engine::Color4B(77, 160, 255, 255)));
}
