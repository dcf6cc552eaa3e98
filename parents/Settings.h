#pragma once
// The parent area's settings dialog. The real dialog is not in the game yet: this stand-in logs
// each call and shows nothing.

#include "engine/Ref.h"

namespace vq {

class Settings : public engine::Ref {
public:
    // A new autoreleased settings dialog, not yet shown; never null.
    static Settings* create();
    // Shows the dialog over the running scene (the stand-in logs and counts the call).
    void show();

    // Times `show` was called in this process (tests).
    static int shownCount() { return _shown; }
    static void resetShownCount() { _shown = 0; }

private:
    Settings() = default;
    static int _shown;
};

}  // namespace vq
