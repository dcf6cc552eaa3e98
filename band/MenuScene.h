#pragma once
// The game's home screen, and the scene factories of the main menu and the level map that the
// other screens are handed.

#include <string>
#include <vector>

#include "BackKeyController.h"
#include "KeyController.h"
#include "engine/Layer.h"

namespace engine {
class Node;
class Scene;
}  // namespace engine

namespace vq {
class StandardButtons;
}

class MenuScene : public engine::Layer, public vq::BackKeyDelegate, public vq::KeyDelegate {
public:
    // A new scene holding a new menu; `fade` adds a loading cover that fades out on entry.
    static engine::Scene* scene(bool fade);
    // The level map on "plists/selectscene.plist".
    static engine::Scene* createSelectLevelScene();

    // Starts run half 1 of `level` behind the loading cover (music stopped, caches purged, the
    // run's crash counter reset).
    static void goToRunScene(int level);
    // Starts the band half of `level` behind the loading cover.
    static void goToBandScene(int level);
    // The level map's home action: back to a menu that fades its cover out.
    static void backCallback();
    // The level map's level callback; `text` is the button's callback text in the map configuration
    // ("button" and the level number: the level is read after its first six characters).
    // Starts the run half when the level is not finished and its run half was not the half
    // completed last, else opens the half chooser. A text without a level number does nothing
    // (logged).
    static void levelButtonCallback(const std::string& text);
    // The level number after the six-character prefix of `text`; 0 when there is none.
    static int levelFromButtonText(const std::string& text);
    // Starts the menu music unless music plays: the backing track of level finished + 1 (1..10),
    // at the stored "BackgroundMusicVolume".
    static void playBgMusic();
    // The menu music's path for a finished-level count.
    static std::string bgMusicPath(int finishedLevels);

    // A new autoreleased menu layer; null only when the layer cannot be made.
    static MenuScene* create(bool fade);
    explicit MenuScene(bool fade) : _fade(fade) {}
    ~MenuScene() override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;

    // Remote keys: no key is handled here.
    bool keyPressed(int keyCode) override;
    // Opens the exit question; always handled.
    bool backPressed() override;
    // Play: the level map once a level is finished (or debug flag 6), else run level 1.
    virtual void keyPlayClicked();

    // The logo: play, unless the daily play time is over (then its dialog opened).
    void onLogoClicked();
    // Opens the parent area's settings dialog.
    void settingsBtnCallback();
    // The exit question's answer: yes ends the scene runner, no changes nothing.
    void exitDialogClosed(bool yes);

    // Moves the focus marker in 0.1 s to the bar button listed at `index` (no marker or an index
    // outside the list does nothing).
    void setFocus(int index);

    vq::StandardButtons* getButtonBar() const { return _buttonBar; }
    bool hasFade() const { return _fade; }

    // Z-orders of the menu's pictures.
    static constexpr int kBackgroundZ = 1;
    static constexpr int kCharactersZ = 3;
    static constexpr int kParticlesZ = 4;
    static constexpr int kForegroundZ = 5;
    static constexpr int kButtonBarZ = 6;

    // The language code the menus saw last (empty before the first menu), kept for the whole run.
    static std::string lastLanguage;

private:
    void startBackgroundUpdate();
    void addPictures();
    void addButtonBar();

    bool _fade = false;
    bool _entered = false;
    bool _leaving = false;  // a scene change has started from this menu
    vq::StandardButtons* _buttonBar = nullptr;
    engine::Node* _focus = nullptr;
    std::vector<int> _focusList;
};
