#pragma once
// The facade through which the game asks its host for platform services: links, device checks,
// the hardware mute state, the application version, the stored login, and (unused by this game)
// native alerts, the soft keyboard, the gallery, video, notifications and file operations.
//
// Host calls go through the wrappers of NativeBridgeJni.h and fail softly (logged, default
// result). Answers come back through the exported entry points (NativeEntryPoints.h), which call
// the `call*`/`dialog*`/`video*` members below. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/Ref.h"

namespace engine {
class Scene;
}

namespace vq {

class NativeManager : public engine::Ref {
public:
    // Called on the stored target with the save result.
    using SaveHandler = void (engine::Ref::*)(bool);
    // A labelled button of the two-button alert.
    using DialogButton = std::pair<std::string, std::function<void()>>;
    using TextPair = std::pair<std::string, std::string>;

    // The one facade, made on first use with every callback empty and keyboard height -1.
    static NativeManager* shared();

    // ---- host calls ------------------------------------------------------------------------
    // Asks the host to open a link or app scheme; its answer (false on failure).
    bool openUrl(const std::string& url);
    // Whether the link or app scheme can be opened (false on failure).
    bool canOpenUrl(const std::string& url);
    // The device maker ("" on failure).
    std::string getManufacturer();
    // The application's version name ("" on failure).
    std::string getBundleVersion();
    // Stores `callback` (replacing the previous one) and asks; the answer arrives later through
    // `callHWCallback`.
    void isMuteHWButton(std::function<void(bool muted)> callback);
    bool isConnected();
    int getAndroidVersion();
    bool removeUserDefault();
    void setKeyboardType(int type);
    void closeKeyboard();
    // Stores target and handler and asks the host to save `fileName` to the gallery; `image` and
    // `flag` are not used. The target is retained while it is stored.
    void saveImageToLibrary(engine::Ref* image, bool flag, engine::Ref* target, SaveHandler handler,
                            const std::string& fileName);
    void saveImageToLibrary(engine::Ref* image, bool flag, engine::Ref* target, SaveHandler handler);
    // A native one-button alert; the second form first stores the OK callback.
    void showDialog(const std::string& title, const std::string& message, const std::string& button);
    void showDialog(const std::string& title, const std::string& message, const std::string& button,
                    std::function<void()> ok);
    // Appends the two callbacks to the button list, then shows a native two-button alert.
    void showDialog(const std::string& title, const std::string& message, DialogButton first, DialogButton second);
    // Stores `ended` and plays `file` without its extension (from the last "."); flags unused.
    void playVideo(const std::string& file, std::function<void()> ended, bool flag1, bool flag2, bool flag3,
                   bool flag4);
    // Stores `finished`, then plays through the first form with an empty callback.
    void playVideo(const std::string& file, bool flag1, bool flag2, bool flag3, std::function<void(bool)> finished,
                   bool flag4);
    // Passes text1..text4, flag, the three ints and text6 (text5 is not passed).
    void presentLocalNotification(const std::string& text1, const std::string& text2, const TextPair& texts34,
                                  const std::string& text5, bool flag, int int1, int int2, int int3,
                                  const std::string& text6);
    void cancelLocalNotification(const TextPair& texts);
    bool copyAssets(const std::string& from, const std::string& to);
    void replaceFile(const std::string& from, const std::string& to);
    bool replaceInFile(const std::string& file, const std::map<std::string, std::string>& replacements);
    void shareFile(const std::string& text1, const std::string& text2, const std::string& text3,
                   const std::string& text4);

    // ---- answered here ---------------------------------------------------------------------
    // True when (frame width / DPI) x (frame height / DPI) is below 15.346 square inches.
    bool isPhone();
    // `getManufacturer()` equals "Amazon".
    bool isAmazon();
    // The device language ("en" without an application).
    std::string getCurrentLanguageCode();
    // One element: the device language.
    std::vector<std::string> getListOfLanguageCodes();
    int getDeviceModel() { return 0; }
    bool isIphone5() { return false; }
    bool isHeadphonesPluggedIn() { return false; }
    float getSystemVolume() { return 1.0f; }
    int getOSVersion() { return 0; }
    // Last height the host reported; -1 before any report.
    int getKeyboardHeight() const { return _keyboardHeight; }
    // Replaces the running scene directly; the int is not used.
    void replaceScene(engine::Scene* scene, int unused);

    // Stored login (see LoginStore.h). The setters return false when nothing could be stored.
    std::string getLoginEmail();
    std::string getLoginPassword();
    bool setLoginEmail(const std::string& value);
    bool setLoginPassword(const std::string& value);

    // Operations of other platforms: they do nothing here.
    void setAVAudioSessionCategoryPlayback() {}
    void setAVAudioSessionCategoryRecord() {}
    void hwcallback_invalidate() {}
    void micNoiseDetectorCreate(std::function<void(float)>) {}
    void micNoiseDetectorStart() {}
    void micNoiseDetectorStop() {}
    void setVolumeOfVideoPlayer(float) {}
    void createEmail(const std::string&, const std::string&, const std::string&) {}
    void changeAppseeSceneId(int) {}
    void setAutotestingText(const std::string&) {}
    void showShareClose() {}
    void hideShareClose() {}
    void deleteFileFromLibraryOrDocuments(const std::string&) {}
    void saveFileFromLibraryToPhotoGalery(const std::string&, std::function<void(bool)>) {}
    void saveImgFileFromDocumentDirectoryToPhotoGalery(const std::string&, std::function<void(bool)>) {}
    void setBoolForKey(bool, const std::string&) {}
    void startIgnoringHeadphonesPlayButton() {}
    void getOnDemandResources(const std::string&, std::function<void(bool)>) {}
    void facebookLoginBtn() {}
    void hideFacebookLoginBtn() {}
    std::string getFacebookEmail() { return std::string(); }

    // ---- answers from the host (through the entry points) ----------------------------------
    // Runs the stored mute callback when one is set; it stays stored.
    void callHWCallback(bool muted);
    // Calls the stored handler on the stored target when a target is stored.
    void callSave(bool success);
    // Runs the video-finished callback with `result` when set, otherwise the video-ended
    // callback when set; both are cleared first, so a callback may start the next video.
    void videoFinished(bool result);
    // Runs the index-th button callback when the index is in range and the callback is set; the
    // list is emptied first, so a callback may show the next alert.
    void dialogClick(int index);
    // Runs the stored OK callback when set; it stays stored.
    void dialogOkClick();
    // Stores the keyboard height.
    void reciveKeyboardHeight(int height);

    NativeManager(const NativeManager&) = delete;
    NativeManager& operator=(const NativeManager&) = delete;

private:
    NativeManager() = default;
    ~NativeManager() override;

    engine::Ref* _imageSavedTarget = nullptr;  // retained while stored
    SaveHandler _imageSavedHandler = nullptr;
    std::function<void()> _videoEndedCallback;
    std::function<void(bool)> _videoFinishedCallback;
    std::function<void()> _dialogOkCallback;
    std::function<void(bool)> _muteCallback;
    std::vector<std::function<void()>> _dialogButtonCallbacks;
    int _keyboardHeight = -1;
};

}  // namespace vq
