#pragma once
// The hold indicator of a run: a button picture that looks pressed while the child holds the
// screen, and can demonstrate holding with a hand that comes down onto it and rests there.

#include "engine/Node.h"

namespace engine {
class Sprite;
}

class TutorialButton : public engine::Node {
public:
    static const char* const kHandPicture;      // "tutorial/hand.png"
    static const char* const kPressedPicture;   // "tutorial/tutorial-button2.png"
    static const char* const kReleasedPicture;  // "tutorial/tutorial-button.png"
    // Seconds of one demonstration cycle.
    static constexpr float kCycle = 4.5f;

    // Autoreleased; null when the node cannot be initialised.
    static TutorialButton* create();
    // Not touched; the hand at (-30, 250), z-order 5, and both looks at (0, 0), all transparent;
    // the pressed look hidden. A missing picture leaves an empty sprite.
    bool init() override;

    // The pressed look shows exactly while touched, the released look exactly while not.
    void setTouched(bool touched);
    bool isTouched() const { return _touched; }
    // The released look's opacity.
    uint8_t getOpacity() const;
    // Both looks opaque, showing the look of the touched state.
    void show();
    // Both looks hidden, whatever the touched state.
    void hide();

    // Loops the hold demonstration (4.5 s a cycle): the hand fades in, comes down by 140 in 0.8 s
    // after 0.5 s, rests 2 s and fades out; the look is pressed from 1.2 s to 3.5 s of the cycle.
    void showTutorial();
    // The hand fades out in 0.05 s and the loop ends.
    void hideTutorial();

    engine::Sprite* getHand() const { return _hand; }
    engine::Sprite* getPressedLook() const { return _pressedLook; }
    engine::Sprite* getReleasedLook() const { return _releasedLook; }

private:
    // One demonstration cycle's start: every child fades in, the hand starts its way.
    void startCycle();

    engine::Sprite* _hand = nullptr;
    engine::Sprite* _pressedLook = nullptr;
    engine::Sprite* _releasedLook = nullptr;
    bool _touched = false;
};
