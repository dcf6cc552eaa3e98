#pragma once

// The level map: background pictures side by side in a sliding layer, one button per level
// (open, pressed and locked pictures), decorations, the button bar with the home button, and an
// arrow pointing towards the current level's button while it is out of view. Built from a
// property-list configuration ("background", "buttons", "other", "ArrowPath").

#include <functional>
#include <string>

#include "ui/SlidableScene.h"

namespace engine {
class Action;
class Node;
class Scene;
}  // namespace engine

namespace vq {

class MMenu;
class StandardButtons;
class TouchableSpriteWithCallbacks;

// Stops `*slot` on `node` unless it is done, releases it and empties the slot.
void stopAndReleaseAction(engine::Node* node, engine::Action** slot);

class SelectLevelScene : public SlidableScene {
  public:
    using LevelCallback = std::function<void(const std::string& callbackText, int level)>;
    using BackCallback = std::function<void()>;

    // The level map that is on screen (set on entering, null after leaving).
    static SelectLevelScene* instance;

    // A new scene holding a map set up from the configuration at `path`; null on failure. The
    // second form opens min(level count, finished levels + 1).
    static engine::Scene* scene(const std::string& path, unsigned highestOpenLevel, LevelCallback levelCallback,
                                BackCallback backCallback);
    static engine::Scene* scene(const std::string& path, LevelCallback levelCallback, BackCallback backCallback);
    static SelectLevelScene* create(const std::string& path, unsigned highestOpenLevel, LevelCallback levelCallback,
                                    BackCallback backCallback);

    SelectLevelScene() = default;
    ~SelectLevelScene() override;

    // Configuration set-up; true (a missing section leaves that part empty).
    virtual bool init(const std::string& path, unsigned highestOpenLevel, LevelCallback levelCallback,
                      BackCallback backCallback);
    using SlidableScene::init;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    void onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event) override;
    virtual void afterTransitionCallback() {}

    // Moves the content so `node` comes to the visible centre at 300 points/s; while gliding,
    // retries after 5 s with the highest open level's button. Null does nothing.
    void centerViewToButton(engine::Node* node);
    // The level callback, unless the finger had dragged the map.
    void univesralButtonCallback(const std::string& callbackText, int level);
    // Disables the menus, then the back callback.
    void backButtonCallback();
    void setMenuEnabled(bool enabled);
    // "x,y" -> point; each part read as a leading decimal number; empty -> (0, 0).
    static engine::Vec2 strToPoint(const std::string& text);

    unsigned getHighestOpenLevel() const { return _highestOpenLevel; }
    bool isComplete() const { return _complete; }
    MMenu* getLevelMenu() const { return _levelMenu; }
    MMenu* getExtraMenu() const { return _extraMenu; }
    StandardButtons* getButtonBar() const { return _buttonBar; }
    engine::Node* getArrow() const;
    const std::string& getArrowPicture() const { return _arrowPicture; }
    // A button's x in content coordinates (its x plus the level menu's x).
    float buttonContentX(engine::Node* button) const;

    static constexpr float kCentringSpeed = 300;
    static constexpr float kCentringRetryDelay = 5.0f;

  protected:
    void initScreenConfig(const std::string& path);
    void updateArrow();
    engine::Node* levelButton(int level) const;

    std::string _arrowPicture;
    TouchableSpriteWithCallbacks* _arrow = nullptr;
    bool _arrowAllowed = false;
    LevelCallback _levelCallback;
    BackCallback _backCallback;
    unsigned _highestOpenLevel = 0;
    bool _complete = false;
    MMenu* _levelMenu = nullptr;
    MMenu* _extraMenu = nullptr;
    StandardButtons* _buttonBar = nullptr;
    engine::Action* _delayedCentring = nullptr;  // retained while held
    engine::Action* _centringMove = nullptr;     // retained while held
    bool _delayedLoad = false;
    std::string _imageSuffix = ".png";
};

}  // namespace vq
