#pragma once
// The first-run intro of the parent area. The real intro is not in the game yet: this stand-in
// logs each call and "closes" at once.

#include <functional>

namespace engine {
class Node;
}

namespace vq {

class IntroDialog {
public:
    // Shows the intro over `parent`; `onShown` runs once it is on screen, `onDismissed` once it
    // is closed (the stand-in runs both at once, in that order). Empty callbacks are skipped.
    static void show(engine::Node* parent, std::function<void()> onShown, std::function<void()> onDismissed);

    // Times `show` was called in this process (tests).
    static int shownCount() { return _shown; }
    static void resetShownCount() { _shown = 0; }

private:
    static int _shown;
};

}  // namespace vq
