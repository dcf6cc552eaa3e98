#pragma once

// The vertical list of the language pickers: the engine's list view with its own scroll bar
// picture (`TovoScrollViewBar`), and one change to dragging: in a vertical list, a drag that
// starts on the scroll bar (within 30 points left of it, or right of it while right-to-left is
// active) moves the list as if the bar were pulled. Main thread only.

#include "engine/ui/ListView.h"
#include "engine/ui/ScrollViewBar.h"

namespace engine {
class NineSliceSprite;
}

namespace vq {

class TovoScrollViewBar : public engine::ui::ScrollViewBar {
  public:
    static constexpr const char* kPhonePicture = "images/settings/scroll_ball_language_mobile.png";
    static constexpr const char* kTabletPicture = "images/settings/scroll_ball_language_tablet.png";

    // Autoreleased bar for `view` (not retained); null when it cannot be set up.
    static TovoScrollViewBar* create(engine::ui::ScrollView* view, Direction direction);

    // The picture becomes `width` wide, keeping its length.
    void setWidth(float width) override;
    engine::NineSliceSprite* getPicture() const { return _barPicture; }

  protected:
    TovoScrollViewBar() = default;
    // The nine-slice picture (phone or tablet), anchored middle-bottom. A missing picture leaves
    // a bar without picture (logged).
    bool setUpBar() override;
    // The picture becomes `length` long, keeping its width.
    void setLength(float length) override;

    engine::NineSliceSprite* _barPicture = nullptr;  // child
};

class TovoListView : public engine::ui::ListView {
  public:
    // Autoreleased empty vertical list; null on failure.
    static TovoListView* create();

    // How far left of the bar (right of it in right-to-left) a touch still counts as on the bar.
    static constexpr float kBarGrabMargin = 30;

  protected:
    TovoListView() = default;
    // Library bars for the scrolling directions (a bar that no longer fits the direction goes).
    void initScrollBar() override;
    void handleMoveLogic(engine::Touch* touch) override;
};

}  // namespace vq
