#pragma once
// The game-updated notices: the release-notes dialog (a standard dialog with an illustration, a
// few lines of text and an update button behind the parental gate) and the small game-updated
// alert of the intro's entry point. Both fire once per build number that is newer than the one
// last announced ("lastNotificatedBuildNumber"), against the newest known one
// ("currentBuildNumber", written by the content updater). Main thread only.

#include <functional>
#include <string>

#include "DialogSystem.h"

namespace engine {
class Node;
}

namespace vq {

class AlertDialog2;
class Button9png;

// Mixed into both twins as a second base; holds no state.
class ReleaseNotesDialog {
  public:
    virtual ~ReleaseNotesDialog() = default;

    // The release-notes check: opens the dialog (and tags "Game Updater" / "Game Updater
    // Started") when the last-announced build is below the current one, after storing the current
    // one as announced. Does nothing when not due.
    static void checkUpdate();
    // The phone or tablet twin, autoreleased, centred, not yet open; null when it cannot be built.
    static StandardDialog* create();

    // The game-updated alert on `parent` (z-order 10000, outside the dialog stack, no gate) when
    // the two build numbers are both non-zero and differ; the current one is then stored as
    // announced. Its answer goes to `onAnswer` (true from its button, false any other way); the
    // default opens the game's store page on true. Returns the alert or null when not due.
    static AlertDialog2* showGameUpdatedAlert(engine::Node* parent, std::function<void(bool)> onAnswer = nullptr);

    // The build number of the packaged "vqother/versions.txt": the last line starting with "b"
    // that reads as "build: %i"; 0 when the file is missing or has no such line.
    static int packagedBuildNumber();
    // The same rule on a text (lines cut at every CR or LF).
    static int parseBuildNumber(const std::string& text);
    // The stored last-announced build, or the packaged one while the stored one is 0.
    static int lastNotifiedBuildNumber();
    // The game's store link from "vqlists/ViduradData.plist" ("amz_store" on Amazon devices, else
    // "and_store"); "" when the file, the game's entry or the key is missing (logged).
    static std::string storeLink();
    // Opens `storeLink` with the host's link opener; false when there is no link.
    static bool openStoreLink();

    // What the update button does: the parental gate (store section), then on success "Game
    // Updater Finished" and the store link. The dialog stays open either way.
    virtual void updateButtonCallback() = 0;
    // The twins' close-button callback: "Game Updater Abbandoned".
    void logExit();

    static const char* const kLastNotifiedKey;  // "lastNotificatedBuildNumber"
    static const char* const kCurrentBuildKey;  // "currentBuildNumber"
    static const char* const kVersionsFile;     // "vqother/versions.txt"
    static const char* const kStoreDataFile;    // "vqlists/ViduradData.plist"
};

// Shared layout of the two twins.
template <class Base>
class ReleaseNotesTwin : public Base, public ReleaseNotesDialog {
  public:
    void updateButtonCallback() override;

    Button9png* getUpdateButton() const { return _updateButton; }
    engine::Node* getIllustration() const { return _illustration; }

  protected:
    // Title, illustration, texts and update button.
    void build(bool phone);

    Button9png* _updateButton = nullptr;  // in the button menu
    engine::Node* _illustration = nullptr;  // in the body
};

class ReleaseNotesMobile : public ReleaseNotesTwin<StandardDialogLarge> {
  public:
    static ReleaseNotesMobile* create();

  protected:
    ReleaseNotesMobile() = default;
};

class ReleaseNotesTablet : public ReleaseNotesTwin<StandardDialogMedium> {
  public:
    static ReleaseNotesTablet* create();

  protected:
    ReleaseNotesTablet() = default;
};

}  // namespace vq
