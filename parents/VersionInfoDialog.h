#pragma once
// The version bubble of the settings' info button: a speech bubble beside the button that shows
// the application's version. The eighth tap inside it replaces the version with the packaged
// build information ("vqother/versions.txt"); a tap outside closes it. Main thread only.

#include "DialogSystem.h"

namespace engine {
class NineSliceSprite;
}

namespace vq {

class Label;

class VersionInfoDialog : public Abstract_Dialog {
  public:
    // The phone or tablet twin, autoreleased and not yet open; the caller places it at the info
    // button's world position and opens it. Null when it cannot be set up.
    static VersionInfoDialog* create();

    // A touch that ends inside the bubble counts a tap; elsewhere it closes the dialog.
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    // Counts one tap; the eighth shows the build information.
    void onClick();

    // The text shown: the settings string "application_version", else the host's version name.
    static std::string versionText();

    engine::NineSliceSprite* getBubble() const { return _bubble; }
    Label* getGlyph() const { return _glyph; }
    int getTapCount() const { return _tapCount; }

  protected:
    VersionInfoDialog() = default;
    // The glyph at the origin and the bubble with its arrow.
    bool build(bool phone);
    // Puts the version text into the bubble.
    void initContent();

    engine::NineSliceSprite* _bubble = nullptr;  // child
    Label* _glyph = nullptr;                     // child
    int _tapCount = 0;
};

class VersionInfoDialogMobile : public VersionInfoDialog {
  public:
    static VersionInfoDialogMobile* create();

  protected:
    VersionInfoDialogMobile() = default;
};

class VersionInfoDialogTablet : public VersionInfoDialog {
  public:
    static VersionInfoDialogTablet* create();

  protected:
    VersionInfoDialogTablet() = default;
};

}  // namespace vq
