#pragma once
// A menu: a layer of the design size that ignores its anchor and sits at the design centre, so
// item positions are relative to the screen centre; cascades colour and opacity. While running it
// holds a swallowing one-by-one touch listener with scene-graph priority on itself. Main thread
// only.

#include <vector>

#include "engine/Layer.h"
#include "engine/MenuItem.h"

namespace engine {

class Menu : public Layer {
  public:
    enum class State { WAITING, TRACKING_TOUCH };

    static Menu* create();
    template <class... Items>
    static Menu* create(MenuItem* first, Items*... rest) {
        return createWithArray(std::vector<MenuItem*>{first, rest...});
    }
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;
    virtual bool initWithArray(const std::vector<MenuItem*>& items);

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    State getState() const { return _state; }
    MenuItem* getSelectedItem() const { return _selectedItem.get(); }

    // Vertical and horizontal arrangement around the menu's origin, `padding` points apart.
    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);

    // Began: refused while tracking, when disabled or when the menu or an ancestor is invisible;
    // otherwise selects and tracks the front-most visible, enabled item under the touch.
    bool onTouchBegan(Touch* touch, Event* event) override;
    // Selection follows the finger.
    void onTouchMoved(Touch* touch, Event* event) override;
    // Unselects, then activates.
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    // Exit while tracking unselects and stops tracking.
    void onExit() override;

    std::string getDescription() const override;

  protected:
    // The front-most visible, enabled item whose content rectangle holds the touch, or null.
    virtual MenuItem* getItemForTouch(Touch* touch);

    bool _enabled = true;
    State _state = State::WAITING;
    // Held while tracking, so an item removed meanwhile stays valid until the touch ends.
    RefPtr<MenuItem> _selectedItem;
};

}  // namespace engine
