#pragma once
// The help bubble of the play-time limit: a speech bubble with the long explanation, drawn from
// the help button that opened it. A touch that ends outside the bubble closes it.

#include "DialogSystem.h"

namespace engine {
class NineSliceSprite;
}

namespace vq {

class Label;

class GameplayTimerHelpDialog : public Abstract_Dialog {
  public:
    // Records the hint's use for the settings analytics, then makes the phone or tablet twin.
    // Autoreleased, not yet open; the caller places it at its help button's world position and
    // opens it. Null when it cannot be set up.
    static GameplayTimerHelpDialog* create();

    // Closes the bubble when the touch ends outside the bubble's bounds.
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

    engine::NineSliceSprite* getBubble() const { return _bubble; }
    Label* getGlyph() const { return _glyph; }

  protected:
    GameplayTimerHelpDialog() = default;
    // The glyph at the dialog's origin, the bubble beside it with its arrow and text.
    bool build(bool phone);

    engine::NineSliceSprite* _bubble = nullptr;  // child
    Label* _glyph = nullptr;                     // child
};

class GameplayTimerHelpDialogMobile : public GameplayTimerHelpDialog {
  public:
    static GameplayTimerHelpDialogMobile* create();

  protected:
    GameplayTimerHelpDialogMobile() = default;
};

class GameplayTimerHelpDialogTablet : public GameplayTimerHelpDialog {
  public:
    static GameplayTimerHelpDialogTablet* create();

  protected:
    GameplayTimerHelpDialogTablet() = default;
};

}  // namespace vq
