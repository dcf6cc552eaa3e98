#pragma once

// The common button bar every screen puts over itself: buttons known by integer id, each with its
// pictures and its place at an edge of the screen, sliding in and out with the scene's
// transitions; carries the flows started from the bar (for-parents and more-games pages behind
// the parental gate, the play-time check before play, the mute toggle and the device-muted
// indicator, the release-notes check when a screen has come in). Main thread only.

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ui/MMenu.h"
#include "ui/ScissorNode.h"

namespace engine {
class Label;
class Sprite;
}

namespace vq {

class Label;

// The mute button: a toggle whose activation runs its own callback, then the bar's mute handling.
class MuteToggle : public MenuItemToggleInOut {
  public:
    // `own` is the caller's callback (may be empty); `barAction` the bar's handling.
    static MuteToggle* create(const MenuCallback& own, const MenuCallback& barAction,
                              const std::vector<engine::MenuItem*>& items);
    const MenuCallback& getOwnCallback() const { return _own; }

  protected:
    MenuCallback _own;
};

class StandardButtons : public ScissorNode {
  public:
    enum ButtonId : int {
        kHome = 3001,
        kPlay = 3002,
        kMoreGames = 3003,
        kForParents = 3004,
        kMute = 3005,
        kMuteBottom = 3006,
        kHelp = 3007,
        kPhoto = 3009,
        kNext = 3010,
        kSkip = 3011,
        kRestart = 3013,
        kGeneric = 3014,
        kSettings = 3015,
        kToggle = 3016,
        kPause = 3017,
        kNoSoundIndicator = 3018,
    };
    static constexpr int kLabelTag = 54321;
    static constexpr int kMoreGamesIconTag = 121221;
    static constexpr int kPromoItemTag = 246810;

    // Autoreleased; loads "images/general1.plist", computes the layout size, makes the menu.
    static StandardButtons* create();
    bool init() override;
    ~StandardButtons() override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;

    // Builds the button of `id` and adds it to the menu (tag = id). Ids 3008, 3012 and those
    // outside 3001..3017 are no buttons: nothing is added, null returned. `pictures` are the six
    // paths of 3016 (normal, selected, disabled of each state).
    engine::MenuItem* addButton(int id, const MenuCallback& callback);
    engine::MenuItem* addButton(int id, engine::Ref* target, const MenuCallback& callback);
    engine::MenuItem* addButton(int id, const MenuCallback& callback, const std::vector<std::string>& pictures);

    MMenu* getMenu() const { return _menu; }
    void enableMenu();
    void disableMenu();
    void setSoundEnabled(bool enabled);
    // The menu's touch listening and enabled flag.
    void setTouchEnabled(bool enabled);

    void setButtonEnabled(int id, bool enabled);
    void simulatePressButton(int id);
    // Item position + menu position + bar position; (0, 0) without the item.
    engine::Vec2 getButtonPosition(int id) const;
    engine::Size getButtonSize(int id) const;
    void setButtonVisible(int id, bool visible);
    engine::MenuItem* getButton(int id) const;

    void runPulsing(int id);
    void stopPulsing(int id);

    void moveIn();
    void moveOut();
    void moveOutNow();
    void pauseAllActions();
    void resumeAllActions();

    void setSlideMode(bool on) { _slideMode = on; }
    bool getSlideMode() const { return _slideMode; }
    void setSlideWithTransitions(bool on) { _slideWithTransitions = on; }
    bool getSlideWithTransitions() const { return _slideWithTransitions; }
    const engine::Size& getLayoutSize() const { return _layoutSize; }
    void setLabelY(float y) { _labelY = y; }

    static void setPlayButtonOffset(const engine::Vec2& p) { playButtonOffset = p; }
    static void setForParentsOffset(const engine::Vec2& p) { forParentsOffset = p; }
    static void setMoreGamesIconOffset(const engine::Vec2& p) { moreGamesIconOffset = p; }

    // Mute: the 3005 toggle shows state `i`.
    void setToggleStateIndex(unsigned i);
    // Every live bar's 3005 shows state 0 when the stored "soundEnabled" (default true) is true,
    // else 1.
    static void refreshAllMuteButtons();
    static void enableAllMutes(bool enabled);
    void setMuteButtonVertical(bool on);
    void setMuteButtonRightCornerDown(bool on);

    void setProgressResetCallback(const MenuCallback& callback) { _progressResetCallback = callback; }
    void addStandardAccountControll(const MenuCallback&, const MenuCallback&, const MenuCallback&) {}
    void addNewAppButton() {}

    // Removes the in-app web layer when it exists.
    static void closeWebView();

    // The flows.
    void showParentalLockForParents(engine::Ref* sender);
    void onParentalLockForParents(bool passed);
    void openForParents();
    void openMoreGames(engine::Ref* sender);
    void buttonMuteCallback(engine::Ref* toggle);
    void muteCallback(bool muted);
    // Cross-promotion behind the gate (store section).
    void lockParent(engine::Ref* sender);
    void onParentalLock(bool passed);
    // The fixed store search and web address; both open only after the parental gate.
    static void moreGamesWin();
    static void forParentsWin();
    // The answer of the promotion download: `text` holds the promotion code ("1" or "2"). For a
    // successful download with a valid code the code is taken and the promotion item (tag 246810,
    // bottom right above the more-games place) shows that game's pictures (`promoPictures`):
    // made and pulsing on the first answer, re-dressed on later ones; a click opens the
    // cross-promotion behind the gate (`lockParent`). A failed download or another text changes
    // nothing (logged).
    void promoAnimation(bool succeeded, const std::string& text);

    // Placement rule (menu space, origin at the window centre); see the source.
    void initBtnPositions(engine::MenuItem* item, int a, int b, int flags, float marginX, float marginY);
    // A white, outlined, centred label (tag 54321, anchor (0, 0)) at (0, y).
    static Label* createButtonLabel(const std::string& text, const std::string& font, float size, float y);
    void addButtonLabel(const std::string& text, engine::Node* item, int zOrder);
    // Picks the promoted game's icon from "vqlists/Promo.plist" (null when the list is empty);
    // the chosen key becomes the icon's name.
    engine::Sprite* pickMoreGamesIcon();

    // The bars in a scene, newest first.
    static std::list<StandardButtons*> instances;
    static engine::Vec2 playButtonOffset, forParentsOffset, moreGamesIconOffset;
    // The four game keys of the product family (configuration); promotion code 1 or 2.
    static std::vector<std::string> familyKeys;
    static int promoCode;
    // Links opened by the cross-promotion and the fixed openers (configuration).
    static std::string promoGameLink[2], promoStoreLink[2], storeSearchLink, webLink;
    // The promotion item's normal and pressed pictures for promotion codes 1 and 2 (configuration).
    static std::string promoPictures[2][2];

    engine::MenuItem* getNoSoundIndicator() const { return _noSoundIndicator; }

  protected:
    engine::MenuItem* makeItem(int id, const MenuCallback& callback, const std::vector<std::string>& pictures);
    engine::MenuItem* makeSlideItem(const std::string& normal, const std::string& pressed, bool frames,
                                    const MenuCallback& callback);
    engine::MenuItem* makeForParentsItem(const MenuCallback& callback);
    engine::MenuItem* makeMuteToggle(const MenuCallback& callback);
    void makeNoSoundIndicator();
    void placeRestart(bool nextVisible);
    void computeLayoutSize();
    bool rtl() const;

    bool _slideMode = false;
    bool _slideWithTransitions = true;
    MMenu* _menu = nullptr;
    engine::Size _layoutSize;
    MenuCallback _progressResetCallback, _callback2, _callback3, _callback4;
    bool _muteVertical = false;
    bool _muteRightCornerDown = false;
    float _labelY = 0;
    engine::MenuItem* _noSoundIndicator = nullptr;
    // Lets a late hardware-mute answer know the bar is gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Opens the store page of another app over the game; this platform has no such page, so it does
// nothing. Nothing calls it.
class AppStorePopUpManager {
  public:
    // Made on first use; lives until the process ends.
    static AppStorePopUpManager* shared();
    void openAppStoreInPopUp(int appNumber);

  private:
    AppStorePopUpManager() = default;
};

}  // namespace vq
