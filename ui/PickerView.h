#pragma once

// The library picker kit: `vq::ScrollView`, the engine's older scroll view with a slider hook and
// a drag guard for menus, and `vq::PickerView`, a dialog with a scrolling list of rows of which up
// to a given number can be ticked. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/ExtScrollView.h"
#include "ui/DialogSystem.h"

namespace engine {
class EventListenerTouchOneByOne;
class LayerGradient;
class MenuItem;
}  // namespace engine

namespace vq {

class MMenu;
class PickerView;

// A row: its first entry's key is the shown text, its value the row's identifier.
using PickerRow = std::vector<std::pair<std::string, std::string>>;
// Ticked rows by row index.
using PickerMap = std::map<int, PickerRow>;
using PickerCloseCallback = std::function<void(PickerMap ticked)>;

class ScrollView : public engine::ext::ScrollView {
  public:
    // Autoreleased view of `viewSize` over `container`; `menu` is the menu whose tracked item a
    // long drag disables; `pickerLayer`'s parent, when a PickerView, owns the slider. Null on
    // failure.
    static ScrollView* create(const engine::Size& viewSize, MMenu* menu, engine::Node* pickerLayer,
                              engine::Node* container);
    static ScrollView* create(MMenu* menu);

    // The engine view's touch handling as separate steps, with these additions: the move count
    // restarts at each touch; after more than 10 moves the menu's tracked sprite item is
    // unselected and disabled (touch end enables it again); each move shows the picker's slider;
    // a one-finger drag moves the container by 35 % while it lies outside its bounds.
    virtual bool TouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void TouchMoved(engine::Touch* touch, engine::Event* event);
    virtual void TouchEnded(engine::Touch* touch, engine::Event* event);
    // The view's rectangle in world points (negative scales folded in).
    virtual engine::Rect getViewRect() const;
    // Replaces every child by `node` (null: nothing), then applies the view size again.
    virtual void setContainer(engine::Node* node);

    // One deceleration frame (shows the picker's slider first).
    void deaccelerateScrolling(float dt);
    // The container clamped into its bounds in the scrolled directions.
    void relocateContainer(bool animated);
    // Places the picker's slider for the container's position.
    void repositionOfSlider(bool animated);

    int getMoveCount() const { return _moveCount; }

  protected:
    ScrollView() = default;
    void deaccelerateScrolling() override;
    PickerView* picker() const;
    void showSlider();

    MMenu* _menu = nullptr;              // not retained
    engine::Node* _pickerLayer = nullptr;  // not retained
    int _moveCount = 0;
    engine::MenuItem* _disabledItem = nullptr;
};

class PickerView : public Abstract_Dialog {
  public:
    static constexpr int kTag = 748393;
    static constexpr float kRowHeight = 95;
    static constexpr float kWidth = 600;
    static constexpr float kHeight = 480;

    // Autoreleased picker over `rows` of which up to `mostTicks` may be ticked, starting with
    // `ticked`; the close callback runs once, with the ticked rows. Null when it cannot be built.
    static PickerView* create(const std::vector<PickerRow>& rows, int mostTicks, const PickerMap& ticked,
                              PickerCloseCallback closeCallback);

    // Opens it on the dialog stack.
    void show();
    // The picker already under `parent` (tag 748393), or this one added at z-order 9999.
    PickerView* show(engine::Node* parent);
    // Closes it as a dialog.
    void dismiss();

    // A row item was tapped.
    void setTick(engine::Ref* sender);
    // A full choice (most ticks > 1 reached) disables the unticked rows; otherwise all enabled.
    void disableOrEnableCells();
    // Runs the close callback (once) with a copy of the ticked rows.
    void callbackFunc(engine::Ref* sender);
    // `callbackFunc`, then `dismiss`.
    void onClose(engine::Ref* sender);

    void fadeInSliderCube();
    void fadeOutSliderCube();
    void repositionSlider(float y);
    void setIsVisibleSliderCube(bool visible);
    void setContentSizeOfSliderCube(float h) { (void)h; }

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) override;
    void onEnter() override;
    void onExit() override;
    void onCloseCallbacks() {}
    void callbacksWithFalse() {}
    void setTouchPriorities() {}

    const PickerMap& getTicked() const { return _ticked; }
    int getLastTicked() const { return _lastTicked; }
    engine::LayerGradient* getSlider() const { return _slider; }
    engine::LayerGradient* getBox() const { return _box; }
    ScrollView* getScrollView() const { return _scrollView; }
    MMenu* getMenu() const { return _menu; }
    engine::MenuItem* getRowItem(int row) const;
    size_t getTickedCellCount() const { return _tickedCells.size(); }
    size_t getUntickedCellCount() const { return _untickedCells.size(); }

  protected:
    PickerView() = default;
    bool build(const std::vector<PickerRow>& rows, int mostTicks, const PickerMap& ticked,
               PickerCloseCallback closeCallback);
    void untick(engine::MenuItem* item);
    void tick(engine::MenuItem* item);
    bool insideBox(engine::Touch* touch) const;
    static void moveCell(std::vector<engine::MenuItem*>& from, std::vector<engine::MenuItem*>& to,
                         engine::MenuItem* item);

    PickerCloseCallback _closeCallback;
    std::vector<PickerRow> _rows;
    PickerMap _ticked;
    int _mostTicks = 1;
    int _lastTicked = -1;
    std::vector<engine::MenuItem*> _tickedCells, _untickedCells;  // children of the menu
    engine::LayerGradient* _box = nullptr;
    engine::LayerGradient* _slider = nullptr;
    ScrollView* _scrollView = nullptr;
    MMenu* _menu = nullptr;
    bool _touchBeganInside = false;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while entered
};

}  // namespace vq
