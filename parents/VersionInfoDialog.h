#pragma once
// The version bubble of the settings' info button. The real bubble is not in the game yet: this
// stand-in logs the call and makes nothing.

namespace vq {

class Abstract_Dialog;

class VersionInfoDialog {
public:
    // The bubble, not yet open (the caller places it at its button and opens it); null here.
    static Abstract_Dialog* create();
};

}  // namespace vq
