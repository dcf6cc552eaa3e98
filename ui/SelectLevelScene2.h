#pragma once

// A second level map whose content comes from an exchangeable loader: `SyncLoader` reads the
// level-map configuration property list, `AsyncLoader` builds it from ready lists with pictures
// loaded in the background, `CocosLoader` from vector-shape pictures and node-tree scene files.
// The map slides like `SlidableScene` (same constants and bounds), has the button bar's home
// button and an arrow towards the current level while the loader reports loaded. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Ref.h"
#include "ui/BackKeyController.h"
#include "ui/LevelMapInfo.h"
#include "ui/SlidableScene.h"

namespace engine {
class Action;
class Scene;
class Sprite;
}  // namespace engine

namespace vq {

class MMenu;
class SelectLevelScene2;
class StandardButtons;

// The sliding layer again, for the second map.
class SlidableScene2 : public SlidableScene {
  public:
    // A new scene holding one bare sliding layer; null when its set-up fails.
    static engine::Scene* scene();
    static SlidableScene2* create();
};

// Fills a `SelectLevelScene2`.
class Interface_SelectLevelLoader : public engine::Ref {
  public:
    virtual void loadResources(SelectLevelScene2* map) = 0;
    virtual bool isLoaded() = 0;
};

class SelectLevelScene2 : public SlidableScene2, public BackKeyDelegate {
  public:
    using LevelCallback = std::function<void(const std::string& callbackText, int level)>;
    using BackCallback = std::function<void()>;

    // The map on screen, or null.
    static SelectLevelScene2* instance;

    static constexpr float kCentringSpeed = 300;
    static constexpr float kCentringRetryDelay = 5.0f;
    static constexpr float kUnloadedContentX = -1500;

    // A new scene holding a map filled by `loader` (retained); null when the set-up fails.
    static engine::Scene* scene(Interface_SelectLevelLoader* loader, BackCallback backCallback,
                                const std::string& arrowPicture);
    static SelectLevelScene2* create(Interface_SelectLevelLoader* loader, BackCallback backCallback,
                                     const std::string& arrowPicture);
    ~SelectLevelScene2() override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    // The back callback; handled.
    bool backPressed() override;

    // Brings `node` (a level button) to the visible centre at 300 points/s; while gliding, retries
    // after 5 s with the highest open level's button. Null does nothing.
    void centerViewToButton(engine::Node* node);
    // The level callback (when set) unless the finger had dragged the map.
    void univesralButtonCallback(const std::string& callbackText, int level);
    // The back callback when set (the menus stay enabled).
    void backButtonCallback();
    void setMenuEnabled(bool enabled);
    // Taps on level buttons call this (a sync loader hands over its own when none is set).
    void setLevelCallback(LevelCallback callback) { _levelCallback = std::move(callback); }
    bool hasLevelCallback() const { return static_cast<bool>(_levelCallback); }

    // For the loaders.
    int getHighestOpenLevel() const { return _highestOpenLevel; }
    bool isComplete() const { return _complete; }
    MMenu* getLevelMenu() const { return _levelMenu; }
    MMenu* getExtraMenu() const { return _extraMenu; }
    StandardButtons* getButtonBar() const { return _buttonBar; }
    Interface_SelectLevelLoader* getLoader() const { return _loader; }
    const std::string& getArrowPicture() const { return _arrowPicture; }
    void setArrowPicture(const std::string& picture) { _arrowPicture = picture; }
    engine::Sprite* getArrow() const { return _arrow; }
    float getBackgroundWidth() const { return _backgroundWidth; }
    void setBackgroundWidth(float width) { _backgroundWidth = width; }
    std::pair<uint16_t, uint16_t> getBackgroundWindow() const { return _backgroundWindow; }
    void setBackgroundWindow(uint16_t first, uint16_t last) { _backgroundWindow = {first, last}; }
    // The level button tagged `level`, or null.
    engine::Node* levelButton(int level) const;

  protected:
    SelectLevelScene2() = default;
    bool init(Interface_SelectLevelLoader* loader, BackCallback backCallback, const std::string& arrowPicture);
    using SlidableScene2::init;
    void touchBegan(engine::Touch* touch) override;
    void updateArrow();

    Interface_SelectLevelLoader* _loader = nullptr;  // retained
    std::string _arrowPicture;
    engine::Sprite* _arrow = nullptr;  // child of the overlay node while shown
    bool _arrowAllowed = false;
    LevelCallback _levelCallback;
    BackCallback _backCallback;
    int _highestOpenLevel = 0;
    bool _complete = false;
    MMenu* _levelMenu = nullptr;
    MMenu* _extraMenu = nullptr;
    StandardButtons* _buttonBar = nullptr;
    engine::Action* _delayedCentring = nullptr;  // retained while held
    engine::Action* _centringMove = nullptr;     // retained while held
    float _backgroundWidth = 1366.0f;
    std::pair<uint16_t, uint16_t> _backgroundWindow{0, 0};
};

// Fills the map from the level-map configuration property list ("background", "buttons",
// "other", "ArrowPath").
class SyncLoader : public Interface_SelectLevelLoader {
  public:
    // Autoreleased. `levelCallback` goes to the map when the map has none of its own.
    static SyncLoader* create(const std::string& configPath, SelectLevelScene2::LevelCallback levelCallback,
                              const std::string& imageSuffix = ".png");
    void loadResources(SelectLevelScene2* map) override;
    bool isLoaded() override { return _loaded; }
    // "x,y" -> point; each part read as a leading decimal number; empty -> (0, 0); a single
    // number gives (x, 0).
    static engine::Vec2 strToPoint(const std::string& text);

  protected:
    SyncLoader() = default;
    SelectLevelScene2* _map = nullptr;  // not retained (the map owns the loader)
    std::string _configPath;
    std::string _imageSuffix;
    SelectLevelScene2::LevelCallback _levelCallback;
    bool _loaded = false;
};

// Fills the map from ready lists: the backgrounds and buttons around the current level at once,
// the rest through the texture cache's background loading. Works with any number of buttons and
// backgrounds (also fewer than five buttons).
class AsyncLoader : public Interface_SelectLevelLoader {
  public:
    static AsyncLoader* create(const std::vector<ButtonInfo>& buttons, const std::vector<BackgroundInfo>& backgrounds,
                               const std::vector<engine::Node*>& extraItems, const std::vector<engine::Node*>& pictures,
                               const FlurryPic& touchAreas, const std::string& imageSuffix = ".png");
    ~AsyncLoader() override;
    void loadResources(SelectLevelScene2* map) override;
    bool isLoaded() override { return _buttonStage > 1; }

    void delayedLoad();
    void generateBackgroundWithIndex(int i);
    void asyncLoadBackgrounds(engine::Ref* sender);
    void generateButtonWithIndex(int i);
    void asyncLoadButtons(engine::Ref* sender);
    void addAsyncButtons();
    void asyncLoadOthers(engine::Ref* sender) { (void)sender; }

    // The map is going: completions that still arrive do nothing.
    void forgetMap() { _map = nullptr; }

    int getPendingBackgrounds() const { return _pendingBackgrounds; }
    int getPendingPictures() const { return _pendingPictures; }
    int getButtonStage() const { return _buttonStage; }

  protected:
    AsyncLoader() = default;
    // Index of the button the window is built around (clamped to the list).
    int anchorButton() const;

    SelectLevelScene2* _map = nullptr;  // not retained
    std::string _imageSuffix;
    std::vector<ButtonInfo> _buttons;
    std::vector<BackgroundInfo> _backgrounds;
    std::vector<engine::Node*> _extraItems;  // retained
    std::vector<engine::Node*> _pictures;    // retained
    FlurryPic _flurry;
    int16_t _pendingBackgrounds = 0;
    int16_t _pendingPictures = 0;
    int _buttonStage = 1;
    // Completions check it: a load that finishes after the loader is gone does nothing.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Fills the map from vector-shape pictures, node-tree scene files and picture buttons.
class CocosLoader : public Interface_SelectLevelLoader {
  public:
    // Makes one vector-shape picture from its ".tri" file (factor 1.0); null when it cannot.
    using TriSpriteFactory = std::function<engine::Node*(const std::string& file, float factor)>;
    // Set by the application when vector shapes are linked; empty: the shapes are skipped (logged).
    static TriSpriteFactory triSpriteFactory;

    // `bounds`: x the left bound, y the content width.
    static CocosLoader* create(const std::vector<std::string>& sceneFiles, const std::vector<ButtonInfo>& buttons,
                               const engine::Vec2& bounds);
    void loadResources(SelectLevelScene2* map) override;
    bool isLoaded() override { return _loaded; }
    void loadTriSprites();

  protected:
    CocosLoader() = default;
    SelectLevelScene2* _map = nullptr;  // not retained
    std::vector<std::string> _sceneFiles;
    std::vector<ButtonInfo> _buttons;
    engine::Vec2 _bounds;
    bool _loaded = false;
};

}  // namespace vq
