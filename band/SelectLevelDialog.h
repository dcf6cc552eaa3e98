#pragma once
// The half chooser: a small modal panel over the level map with a run button, a band (free play)
// button and a close button. It swallows every touch while it is in the scene; a touch outside the
// panel's inner 80 % closes it.

#include <vector>

#include "BackKeyController.h"
#include "KeyController.h"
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

class SelectLevelDialog : public engine::Layer, public vq::BackKeyDelegate, public vq::KeyDelegate {
public:
    // The autoreleased chooser of `level`; the caller adds it to the running scene. Null only
    // when the layer cannot be made (a missing picture leaves that part out, logged).
    static SelectLevelDialog* create(int level);

    void onEnter() override;
    void onExit() override;

    // No key is handled.
    bool keyPressed(int keyCode) override;
    // Hides the chooser; handled.
    bool backPressed() override;
    // Claims (and so swallows) every touch; one outside the panel's inner 80 % hides the chooser.
    virtual bool touchBegan(engine::Touch* touch, engine::Event* event);
    virtual void touchMoved(engine::Touch* touch, engine::Event* event);
    virtual void touchEnded(engine::Touch* touch, engine::Event* event);

    // Fades everything out, then removes the chooser from its parent with clean-up. A second
    // call while hiding does nothing.
    void hide();

    // Remote-control focus: `enableController` makes the marker; `setFocus` moves it in 0.1 s to
    // the item at `index` of (run, band, close); `simulatePressButton` activates that item when
    // it is enabled. An index outside the list does nothing.
    void enableController();
    void setFocus(int index);
    void simulatePressButton(int index);

    int getLevel() const { return _level; }
    engine::LayerColor* getDimLayer() const { return _dim; }
    engine::Sprite* getPanel() const { return _panel; }
    vq::MMenu* getItemMenu() const { return _menu; }
    engine::MenuItem* getRunItem() const { return _run; }
    engine::MenuItem* getBandItem() const { return _band; }
    engine::MenuItem* getCloseItem() const { return _close; }
    bool isHiding() const { return _hiding; }

    // Opacity of the dim layer once faded in.
    static constexpr int kDimAlpha = 180;

protected:
    explicit SelectLevelDialog(int level) : _level(level) {}
    ~SelectLevelDialog() override;
    bool initChooser();

private:
    int _level = 0;
    engine::LayerColor* _dim = nullptr;
    engine::Sprite* _panel = nullptr;
    vq::MMenu* _menu = nullptr;
    engine::MenuItem* _run = nullptr;
    engine::MenuItem* _band = nullptr;
    engine::MenuItem* _close = nullptr;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while held
    engine::Node* _focus = nullptr;                           // a child, not retained
    std::vector<engine::MenuItem*> _focusList;                // run, band, close
    bool _hiding = false;
};
