#pragma once
// A pause menu for a run level: a bar of four buttons (home, restart, help, close) over a dimmed
// screen. It takes every touch while it is in the scene; only the first finger counts, and a touch
// beginning outside the bar closes it. Main thread only.

#include <functional>

#include "BackKeyController.h"
#include "engine/Layer.h"

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class LayerColor;
class MenuItem;
class Sprite;
class Touch;
}  // namespace engine

namespace vq {
class MMenu;
}

class TutorialWindow;

class PauseDialog : public engine::Layer, public vq::BackKeyDelegate {
  public:
    using Callback = std::function<void()>;

    // The buttons' tags.
    static constexpr int kButtonHome = 1;
    static constexpr int kButtonRestart = 2;
    static constexpr int kButtonHelp = 3;
    static constexpr int kButtonClose = 4;
    // Opacity of the dim layer once faded in.
    static constexpr int kDimAlpha = 140;

    // Autoreleased; `close` runs when the dialog has hidden, `restart` on the restart button (each
    // when set). The dialog builds itself on entering the scene.
    static PauseDialog* create(Callback close, Callback restart);

    virtual int getLevelNum() const { return levelNum; }
    virtual void setLevelNum(int level) { levelNum = level; }

    void onEnter() override;
    void onExit() override;
    // Hides the dialog; handled.
    bool backPressed() override;

    // Fades the dialog out and removes it from its parent with clean-up, then runs the close
    // callback. A second call while hiding does nothing.
    void hide();
    // The button of `tag`'s action (home, restart, help, close).
    void onButton(engine::Ref* sender);

    engine::LayerColor* getDim() const { return dim; }
    engine::Sprite* getMenuBar() const { return menuBar; }
    vq::MMenu* getMenu() const { return menu; }
    // The button of `tag`, or null.
    engine::MenuItem* getButton(int tag) const;
    TutorialWindow* getTutorialWindow() const { return tutorialWindow; }
    bool isTracking() const { return tracking; }
    bool isHiding() const { return hiding; }

  protected:
    PauseDialog(Callback close, Callback restart);
    ~PauseDialog() override;

  private:
    void build();
    bool touchBegan(engine::Touch* touch, engine::Event* event);
    void touchMoved(engine::Touch* touch, engine::Event* event);
    void touchEnded(engine::Touch* touch, engine::Event* event);

    Callback closeCallback;
    Callback restartCallback;
    int levelNum = 0;
    engine::LayerColor* dim = nullptr;
    engine::Sprite* menuBar = nullptr;
    vq::MMenu* menu = nullptr;
    TutorialWindow* tutorialWindow = nullptr;  // a child, not retained
    bool tracking = false;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;  // retained while held
    bool built = false;
    bool hiding = false;
};
