#include "band/SplashScene.h"

#include "Shared.h"
#include "ZIRPlayer/Render/Player.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"

namespace {

// The animation the splash shows: the demo band member, looping its "playing" sequence.
const char* const BAND_MEMBER_FILE = "animations/bandmember.zir";

// A plain screen: a coloured background with the game's name in the middle and, on the splash, a
// playing band member to the left of the name.
engine::Scene* placeholderScene(const char* name, const engine::Color4B& colour, bool withBandMember) {
    engine::Scene* scene = engine::Scene::create();
    scene->setName(name);
    engine::LayerColor* background = engine::LayerColor::create(colour);
    scene->addChild(background);
    std::string title = vq::Shared::getGameName();
    if (title.empty()) title = "Bug Band";
    const engine::Size size = engine::SceneRunner::getInstance()->getVisibleSize();
    const engine::Vec2 origin = engine::SceneRunner::getInstance()->getVisibleOrigin();
    const engine::Vec2 centre(origin.x + size.width / 2, origin.y + size.height / 2);
    float titleWidth = 0;
    if (engine::Label* label = engine::Label::createWithSystemFont(title, "Bold", 72)) {
        label->setPosition(centre);
        label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        background->addChild(label);
        titleWidth = label->getContentSize().width;
    }
    if (!withBandMember) return scene;
    // Null (logged by the player) when the file or its shader files are missing: the screen then
    // shows the name alone.
    if (ZIR::Player* member = ZIR::Player::create(BAND_MEMBER_FILE)) {
        member->setName("bandMember");
        member->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        const float side = member->getContentSize().width;
        member->setPosition(engine::Vec2(centre.x - titleWidth / 2 - side / 2 - 24, centre.y));
        member->setAnimSet("playing");
        member->setRepeat(true);
        member->play(0, ZIR::Core::ANIM_SEEK_END);
        background->addChild(member);
    } else {
        engine::logPrint(engine::LOG_WARN, "splash", "no band member animation (%s)", BAND_MEMBER_FILE);
    }
    return scene;
}

}  // namespace

engine::Scene* SplashScene::scene() { return placeholderScene("splash", engine::Color4B(255, 196, 77, 255), true); }

void SplashScene::goToMenu() {
    vq::Shared::shouldResetLevels = false;
    engine::SceneRunner::getInstance()->replaceScene(placeholderScene("menu", engine::Color4B(77, 160, 255, 255), false));
}
