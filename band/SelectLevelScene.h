#pragma once
// The game's level map: the toolkit's sliding level map on the game's configuration, with the menu
// music going on, the loading cover fading out on entry, the back key as the home button and the
// map's analytics.

#include <string>
#include <vector>

#include "BackKeyController.h"
#include "KeyController.h"
#include "ui/SelectLevelScene.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

class SelectLevelScene : public vq::SelectLevelScene, public vq::BackKeyDelegate, public vq::KeyDelegate {
public:
    // A new scene holding a map set up from the configuration at `path` (debug flag 2 first counts
    // all ten levels as finished); null only when the layer cannot be made.
    static engine::Scene* scene(const std::string& path, LevelCallback levelCallback, BackCallback backCallback);
    // An autoreleased map; null only when the layer cannot be made.
    static SelectLevelScene* create(const std::string& path, LevelCallback levelCallback, BackCallback backCallback);

    SelectLevelScene() = default;
    ~SelectLevelScene() override;

    // Opens min(level count, finished levels + 1) levels; true whatever the configuration holds.
    virtual bool init(const std::string& path, LevelCallback levelCallback, BackCallback backCallback);
    using vq::SelectLevelScene::init;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;

    // No key is handled.
    bool keyPressed(int keyCode) override;
    // The home action (back to the main menu); handled.
    bool backPressed() override;

    // Remote-control focus over the level buttons in level order: scrolls the map so the button at
    // `index` comes into view and moves the marker there. An index outside the list does nothing.
    void setFocus(int index);
    // Activates the button at `index` when it is enabled; removes the marker and empties the list.
    void simulatePressButton(int index);

private:
    void fillFocusList();

    std::vector<engine::Node*> _focusList;  // level buttons, children of the level menu
    engine::Node* _focus = nullptr;         // retained while held
};
