#pragma once
// The first-run intro for parents: three slides on a framed white panel (title, picture, three
// bulleted paragraphs), arrows, position dots, and on the last slide a button to the companion
// parent app (behind the parental gate) and one on to the game. It marks itself as shown when it
// is built ("gameIntroShowed"), so it appears once per installation unless debug flag 2 is set.
// Main thread only.

#include <functional>
#include <map>
#include <string>

#include "AppLifeListener.h"
#include "BackKeyController.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"

namespace engine {
class Node;
class Touch;
class Event;
}  // namespace engine

namespace vq {

class AlertDialog2;
class MenuItemText;
class MMenu;
class ScissorNode;

// An empty sprite that carries one slide's nodes.
class SlidePage : public engine::Sprite {
  public:
    // Empty, initialised, autoreleased; null when the sprite cannot be set up.
    static SlidePage* create();
};

class IntroDialog : public engine::LayerColor, public BackKeyDelegate, public AppLifeListener {
  public:
    using Callback = std::function<void(engine::Node* sender)>;

    // The entry point of the main menu. When the intro is due ("gameIntroShowed" false, or debug
    // flag 2) builds it, adds it invisible to `parent` (z-order 9999) and after 1.2 s runs
    // `onShown` with the intro and makes it visible; `onDismissed` runs once, with no sender, when
    // it goes away. Returns the intro (kept alive until it is dismissed). When it is not due, shows
    // the game-updated alert on `parent` when that is due and returns null. Null parent: null.
    static IntroDialog* show(engine::Node* parent, Callback onShown, Callback onDismissed);
    // The same with callbacks that take no sender.
    static IntroDialog* show(engine::Node* parent, std::function<void()> onShown, std::function<void()> onDismissed);

    // Adds the intro to its parent node at z-order 99999.
    void show();

    // The arrows; a null sender (a move not made by a button) sends no analytics event. On the
    // last slide `nextSlide` closes the intro ("X_intro close swipe").
    void nextSlide(engine::Ref* sender);
    void previousSlide(engine::Ref* sender);
    // The buttons: close cross, companion app (opens the gate), on to the game.
    void closeCallback(engine::Ref* sender);
    void onClickGtw(engine::Ref* sender);
    void onGoToGame(engine::Ref* sender);
    // The gate's answer for the companion-app button: opens "vodaduzodiza://" when the app is
    // installed, else its store page; the intro stays open.
    void onParentalLock(bool passed);
    // The game-updated alert's store opener: true opens the game's store link.
    static void downloadUpgrade(bool download);
    // Ends the intro: the on-dismiss callback (once), then removal from the parent. Safe to call
    // from the intro's own handlers; a second call does nothing.
    void dismiss();

    // Swallowed while the intro is up; true.
    bool backPressed() override;
    // Going to the background changes nothing.
    void enteredBackground() override {}

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch*, engine::Event*) override {}
    void onTouchEnded(engine::Touch*, engine::Event*) override {}
    void onEnter() override;
    void onExit() override;

    // The slide-1 text offset: the whole text read as a float; any other text gives 0.
    static float textOffset(const std::string& text);

    // Where the companion app's store pages are (settings "GatewayAmazonStoreLink" and
    // "GatewayGooglePlayLink"; defaults below).
    static std::string gatewayStoreLink(bool amazon);
    static const char* const kDefaultGooglePlayLink;
    static const char* const kDefaultAmazonLink;

    // Tests and tools.
    int getCurrentSlide() const { return _currentSlide; }
    SlidePage* getSlide(int index) const;
    MenuItemText* getPreviousButton() const { return _previousButton; }
    MenuItemText* getNextButton() const { return _nextButton; }
    MenuItemText* getCloseButton() const { return _closeButton; }
    engine::Node* getGatewayButton() const { return _gatewayButton; }
    engine::Node* getGameButton() const { return _gameButton; }
    engine::Node* getActiveDot() const { return _activeDot; }
    engine::Node* getDot(int index) const;
    engine::Node* getPanel() const { return _panel; }
    engine::Sprite* getPicture(int index) const { return index >= 0 && index < 3 ? _pictures[index] : nullptr; }
    float getFadeTime() const { return _fadeTime; }
    bool isDismissed() const { return _dismissed; }

    // Times `show` (the entry point) was called in this process.
    static int shownCount() { return _shown; }
    static void resetShownCount() { _shown = 0; }

  protected:
    IntroDialog() = default;
    ~IntroDialog() override;
    bool initContent();
    void buildSlide(int index);
    void buildLastSlideButtons(SlidePage* slide);
    // Disable and hide `button`, then fade it in over the fade time and enable the arrows.
    void rearm(MenuItemText* button);
    void enableArrows();
    // The panel's rectangle centred on the visible centre, in world points.
    engine::Rect panelRect() const;

    engine::Node* _parentNode = nullptr;  // not owned
    Callback _onDismissed;
    ScissorNode* _clip = nullptr;
    engine::Node* _panel = nullptr;
    MMenu* _menu = nullptr;
    MenuItemText* _previousButton = nullptr;
    MenuItemText* _nextButton = nullptr;
    MenuItemText* _closeButton = nullptr;
    engine::Node* _gatewayButton = nullptr;
    engine::Node* _gameButton = nullptr;
    std::map<int, SlidePage*> _slides;
    engine::Sprite* _pictures[3] = {nullptr, nullptr, nullptr};
    std::map<int, engine::Sprite*> _dots;
    engine::Sprite* _activeDot = nullptr;
    int _currentSlide = 0;
    float _fadeTime = 0.05f;
    bool _extraReference = false;
    bool _dismissed = false;

    static int _shown;
};

}  // namespace vq
