#pragma once

// The level map: background pictures side by side in a sliding layer, one button per level
// (open, pressed and locked pictures), decorations, the button bar with the home button, and an
// arrow pointing towards the current level's button while it is out of view. Built from a
// property-list configuration ("background", "buttons", "other", "ArrowPath"), or from ready lists
// whose pictures load in the background (the list form).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/MenuItem.h"
#include "engine/Ref.h"
#include "ui/LevelMapInfo.h"
#include "ui/MMenu.h"
#include "ui/SlidableScene.h"

namespace engine {
class Action;
class Node;
class Scene;
}  // namespace engine

namespace vq {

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
    // The list form: buttons and backgrounds made on entering, their pictures loaded in the
    // background; `extraItems` go into the extra menu, `pictures` (ready nodes) into the content.
    // `imageSuffix` ends every button picture path; `buttonStage` 1 adds the buttons at the last
    // picture load, 0 waits for one more completion call.
    static engine::Scene* scene(const std::vector<ButtonInfo>& buttons, const std::vector<BackgroundInfo>& backgrounds,
                                const std::vector<engine::MenuItem*>& extraItems,
                                const std::vector<engine::Node*>& pictures, BackCallback backCallback,
                                const std::string& arrowPicture, const FlurryPic& touchAreas,
                                const std::string& imageSuffix, int buttonStage);
    static SelectLevelScene* create(const std::vector<ButtonInfo>& buttons,
                                    const std::vector<BackgroundInfo>& backgrounds,
                                    const std::vector<engine::MenuItem*>& extraItems,
                                    const std::vector<engine::Node*>& pictures, BackCallback backCallback,
                                    const std::string& arrowPicture, const FlurryPic& touchAreas,
                                    const std::string& imageSuffix, int buttonStage);

    SelectLevelScene() = default;
    ~SelectLevelScene() override;

    // Configuration set-up; true (a missing section leaves that part empty).
    virtual bool init(const std::string& path, unsigned highestOpenLevel, LevelCallback levelCallback,
                      BackCallback backCallback);
    // List set-up; true. The highest open level is the finished-level count (the last level when
    // all are finished); the first backgrounds around it are made at once on entering.
    virtual bool init(const std::vector<ButtonInfo>& buttons, const std::vector<BackgroundInfo>& backgrounds,
                      const std::vector<engine::MenuItem*>& extraItems, const std::vector<engine::Node*>& pictures,
                      BackCallback backCallback, const std::string& arrowPicture, const FlurryPic& touchAreas);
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

    // List form (each step does nothing unless this map is on screen). Entering runs
    // `delayedLoad`: the menus go in, the background window is made, the picture loads start.
    void delayedLoad();
    // Background i (tag i x 1000, z-order 10) unless it is loaded or made.
    void generateBackgroundWithIndex(int i);
    // Button i (tag i) into the level menu unless it is loaded or made.
    void generateButtonWithIndex(int i);
    // Completions of the background and button picture loads (`sender`: the texture).
    void asyncLoadBackgrounds(engine::Ref* sender);
    void asyncLoadButtons(engine::Ref* sender);
    void asyncLoadOthers(engine::Ref*) {}
    void toggle(engine::Ref*) {}
    // Every button, then the pulse of the highest open level's button unless the map is complete.
    void addAsyncButtons();
    // Touch area i into the content (z-order 99999), hidden, not swallowing touches.
    void generateFlurry(int i);

    unsigned getHighestOpenLevel() const { return _highestOpenLevel; }
    bool isComplete() const { return _complete; }
    MMenu* getLevelMenu() const { return _levelMenu; }
    MMenu* getExtraMenu() const { return _extraMenu; }
    StandardButtons* getButtonBar() const { return _buttonBar; }
    engine::Node* getArrow() const;
    const std::string& getArrowPicture() const { return _arrowPicture; }
    // A button's x in content coordinates (its x plus the level menu's x).
    float buttonContentX(engine::Node* button) const;
    bool isDelayedLoad() const { return _delayedLoad; }
    float getBackgroundWidth() const { return _backgroundWidth; }
    // First and last background made at once (list form).
    uint16_t getFirstWindowBackground() const { return _windowFirst; }
    uint16_t getLastWindowBackground() const { return _windowLast; }
    int getPendingBackgrounds() const { return _pendingBackgrounds; }
    int getPendingButtonPictures() const { return _pendingButtonPictures; }
    int getButtonStage() const { return _buttonStage; }

    static constexpr float kCentringSpeed = 300;
    static constexpr float kCentringRetryDelay = 5.0f;

  protected:
    void initScreenConfig(const std::string& path);
    // Both menus forward their touches to the map's handlers.
    void forwardMenuTouches(MMenu* menu);
    // The content's place before the centring: button 3 or highest open level - 2 at the centre.
    void placeAtStartButton();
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

    // List form.
    std::vector<ButtonInfo> _buttons;
    std::vector<BackgroundInfo> _backgrounds;
    engine::RefVector<engine::MenuItem> _extraItems;  // until they go into the extra menu
    FlurryPic _touchAreas;
    engine::RefPtr<MMenu> _heldLevelMenu, _heldExtraMenu;  // until the menus go in on entering
    float _backgroundWidth = 1366.0f;
    uint16_t _windowFirst = 0, _windowLast = 0;
    int16_t _pendingBackgrounds = 0, _pendingButtonPictures = 0;
    int _buttonStage = 0;
    // Lets a load that completes after the map is gone know it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vq
