#pragma once
// XRunScene: an early two-player run. Two band members ("guitar" and "drums") run side by side over
// an endless course of obstacles and star groups; each half of the screen holds one of them. The
// game layer is not part of the scene: the scene enters and steps it itself and draws it, turned
// for each player, into two off-screen textures, which nothing shows yet. Nothing in the game
// opens it. Main thread only.

#include <map>
#include <string>
#include <vector>

#include "engine/Layer.h"
#include "engine/Ref.h"
#include "runner/ZIz.h"

namespace engine {
class EventListenerTouchOneByOne;
class LayerColor;
class ParallaxNode;
class RenderTexture;
class Scene;
class Touch;
}  // namespace engine
namespace vq {
class StandardButtons;
}

class RunBug;
class Trigger;

class XRunScene : public engine::Layer {
  public:
    // The course's gaps between blocks, and the scroll per frame at speed 1.
    static constexpr float GAP_MIN = 800;
    static constexpr float GAP_MAX = 1100;
    static constexpr float SCROLL_PER_SECOND = 350;
    // The game layer's scale and the off-screen textures' size.
    static constexpr float GAME_SCALE = 0.65f;
    static constexpr int TEXTURE_WIDTH = 512;
    static constexpr int TEXTURE_HEIGHT = 768;

    // A new scene holding the prototype for `level`; null when it cannot be made.
    static engine::Scene* scene(int level, int part);
    static XRunScene* create(int level, int part);

    bool init() override;
    // Enters the game layer, builds the background and the players, the touch listener, the
    // divider, and schedules the per-frame step.
    void onEnter() override;
    // Tells the game layer it leaves; the textures and the game layer are released.
    void onExit() override;
    // One frame: world step, contacts and drop-off, scroll, rises, background wrap, course.
    void update(float dt) override;
    // Draws the game layer into the two textures (turned for each player), then the scene's own
    // children.
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform,
               uint32_t parentFlags) override;

    // A touch right of the divider holds player 1, left of it player 2. The player is remembered
    // per finger, so the finger releases the player it took wherever it ends; a player stays held
    // while any of its fingers is down.
    bool touchBegan(engine::Touch* touch);
    void touchEnded(engine::Touch* touch);

    // "danger" or "stars" at x0 = visible width - parallax x + 350.
    void addBlock(const std::string& name);

    int getLevel() const { return level; }
    int getPart() const { return part; }
    float getSpeed() const { return speed; }
    bool isPlayer1Held() const { return player1Held; }
    bool isPlayer2Held() const { return player2Held; }
    RunBug* getPlayer(int index) const { return index == 1 ? player1 : index == 2 ? player2 : nullptr; }
    engine::Layer* getGameLayer() const { return gameLayer; }
    engine::ParallaxNode* getParalaxNode() const { return paralaxNode; }
    engine::Node* getCharLayer() const { return charLayer; }
    engine::Node* getTriggerLayer() const { return triggerLayer; }
    engine::Node* getUiLayer() const { return uiLayer; }
    engine::LayerColor* getFlashLayer() const { return flashLayer; }
    engine::LayerColor* getDivider() const { return divider; }
    vq::StandardButtons* getButtons() const { return buttons; }
    const engine::RefVector<Trigger>& getTriggers() const { return triggers; }
    // The "repeat" nodes of the background, nearest first.
    const std::vector<engine::Node*>& getRepeatNodes() const { return repeatNodes; }
    ZIz::World* getWorld() const { return world; }
    float getGap() const { return gap; }
    float getLastBlockX() const { return lastBlockX; }
    engine::RenderTexture* getTexture(int index) const { return index == 0 ? texture1 : texture2; }
    // The transforms the game layer is drawn with into texture 0 and texture 1.
    static engine::Mat4 textureTransform(int index);

  private:
    XRunScene(int level, int part) : level(level), part(part) {}
    ~XRunScene() override;

    void buildBackground();
    void stepTriggers();
    void wrapBackground();
    void holdCount(int player, int delta);

    engine::Layer* gameLayer = nullptr;  // retained; entered and stepped by the scene
    engine::Layer* secondLayer = nullptr;
    engine::LayerColor* flashLayer = nullptr;
    engine::Node* uiLayer = nullptr;
    engine::ParallaxNode* paralaxNode = nullptr;
    engine::Node* charLayer = nullptr;
    engine::Node* triggerLayer = nullptr;
    engine::LayerColor* divider = nullptr;
    vq::StandardButtons* buttons = nullptr;
    float speed = 1.0f;
    ZIz::World* world = nullptr;  // owned with every point listed in it
    RunBug* player1 = nullptr;
    RunBug* player2 = nullptr;
    engine::RefVector<RunBug> players;
    bool player1Held = false;
    bool player2Held = false;
    // Fingers down per player (1 and 2), and the player each finger took.
    int fingers[3] = {0, 0, 0};
    std::map<int, int> touchPlayers;
    engine::RefVector<Trigger> triggers;
    std::vector<engine::Node*> repeatNodes;
    int level;
    int part;
    float lastBlockX = 0;
    float gap = 450;
    float gapMin = GAP_MIN;
    float gapMax = GAP_MAX;
    engine::RenderTexture* texture1 = nullptr;  // retained
    engine::RenderTexture* texture2 = nullptr;  // retained
    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    bool entered = false;
};
