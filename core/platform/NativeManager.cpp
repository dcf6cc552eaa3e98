/*
 * Forwards the game's requests to the host wrappers and holds the callbacks that wait for the
 * host's answers. A request with a callback stores it before calling the host, because an answer
 * given on the main thread during that call runs at once and must find the new callback. The
 * answer methods near the end read those fields: video and button callbacks are used up by one
 * answer, while the mute, OK and save ones stay until replaced. Login values go through
 * LoginStore, and the phone and language queries are answered from engine data.
 */
#include "NativeManager.h"

#include "LoginStore.h"
#include "NativeBridgeJni.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"

namespace vq {

NativeManager* NativeManager::shared() {
    // Lives until the process ends.
    static NativeManager* instance = new NativeManager();
    return instance;
}

NativeManager::~NativeManager() {
    // Balances the retain made in saveImageToLibrary.
    if (_imageSavedTarget) _imageSavedTarget->release();
}

bool NativeManager::openUrl(const std::string& url) { return openUrlJNI(url); }

bool NativeManager::canOpenUrl(const std::string& url) { return canOpenUrlJNI(url); }

std::string NativeManager::getManufacturer() { return getManufacturerJNI(); }

std::string NativeManager::getBundleVersion() { return getVersionNameJNI(); }

void NativeManager::isMuteHWButton(std::function<void(bool)> callback) {
    _muteCallback = std::move(callback);
    isMuteHWButtonJNI();
}

bool NativeManager::isConnected() { return isNetworkConnectedJNI(); }

int NativeManager::getAndroidVersion() { return getAndroidVersionJNI(); }

bool NativeManager::removeUserDefault() { return removeUserDefaultJNI(); }

void NativeManager::setKeyboardType(int type) {
    engine::logPrint(engine::LOG_DEBUG, "engine", "set keyboard type cpp");
    setKeyboardTypeJNI(type);
}

void NativeManager::closeKeyboard() { closeKeyboardJNI(); }

void NativeManager::saveImageToLibrary(engine::Ref* /*image*/, bool /*flag*/, engine::Ref* target, SaveHandler handler,
                                       const std::string& fileName) {
    // The new target is retained before the old one is released, since both may be the same
    // object. If this field held its last reference, releasing first would destroy it.
    if (target) target->retain();
    if (_imageSavedTarget) _imageSavedTarget->release();
    _imageSavedTarget = target;
    _imageSavedHandler = handler;
    saveImageToLibraryJNI(fileName);
}

void NativeManager::saveImageToLibrary(engine::Ref* image, bool flag, engine::Ref* target, SaveHandler handler) {
    saveImageToLibrary(image, flag, target, handler, std::string());
}

void NativeManager::showDialog(const std::string& title, const std::string& message, const std::string& button) {
    showDialogJNI(title, message, button);
}

void NativeManager::showDialog(const std::string& title, const std::string& message, const std::string& button,
                               std::function<void()> ok) {
    _dialogOkCallback = std::move(ok);
    showDialogJNI(title, message, button);
}

void NativeManager::showDialog(const std::string& title, const std::string& message, DialogButton first,
                               DialogButton second) {
    // On an empty list the first callback lands at index 0 and the second at 1, the positions
    // dialogClick looks up. Only the functions are moved out; the labels stay intact for the host
    // call below.
    _dialogButtonCallbacks.push_back(std::move(first.second));
    _dialogButtonCallbacks.push_back(std::move(second.second));
    showDialogJNI(title, message, first.first, second.first);
}

void NativeManager::playVideo(const std::string& file, std::function<void()> ended, bool, bool, bool, bool) {
    _videoEndedCallback = std::move(ended);
    // Only the last dot counts: "intro.en.mp4" is passed as "intro.en", and a name without a dot
    // goes through unchanged.
    const size_t dot = file.rfind('.');
    playVideoJNI(dot == std::string::npos ? file : file.substr(0, dot));
}

void NativeManager::playVideo(const std::string& file, bool flag1, bool flag2, bool flag3,
                              std::function<void(bool)> finished, bool flag4) {
    _videoFinishedCallback = std::move(finished);
    // The empty function also overwrites a video-ended callback left from an earlier video, so
    // only `finished` can answer this one.
    playVideo(file, std::function<void()>(), flag1, flag2, flag3, flag4);
}

void NativeManager::presentLocalNotification(const std::string& text1, const std::string& text2,
                                             const TextPair& texts34, const std::string& /*text5*/, bool flag,
                                             int int1, int int2, int int3, const std::string& text6) {
    presentLocalNotificationJNI(text1, text2, texts34.first, texts34.second, flag, int1, int2, int3, text6);
}

void NativeManager::cancelLocalNotification(const TextPair& texts) {
    cancelLocalNotificationJNI(texts.first, texts.second);
}

bool NativeManager::copyAssets(const std::string& from, const std::string& to) { return copyAssetsJNI(from, to); }

void NativeManager::replaceFile(const std::string& from, const std::string& to) { replaceFileJNI(from, to); }

bool NativeManager::replaceInFile(const std::string& file, const std::map<std::string, std::string>& replacements) {
    return replaceInFileJNI(file, replacements);
}

void NativeManager::shareFile(const std::string& text1, const std::string& text2, const std::string& text3,
                              const std::string& text4) {
    shareFileJNI(text1, text2, text3, text4);
}

bool NativeManager::isPhone() {
    engine::GLView* view = engine::SceneRunner::getInstance()->getGLView();
    // Without a view the design size stands in for the frame, so the test still has an area to
    // work with.
    engine::Size frame = view ? view->getFrameSize()
                              : engine::Size(engine::GLView::DESIGN_WIDTH, engine::GLView::DESIGN_HEIGHT);
    const float dpi = static_cast<float>(engine::Device::getDPI());
    // Guards the divisions below; an unknown DPI counts as not a phone.
    if (dpi <= 0) return false;
    // The test uses area, not the diagonal. A 1920 x 1080 frame at 400 DPI gives 4.8 x 2.7 =
    // 12.96, a phone; 2048 x 1536 at 320 DPI gives 6.4 x 4.8 = 30.72, not a phone.
    const float area = (frame.width / dpi) * (frame.height / dpi);
    return static_cast<double>(area) < 15.346;
}

// The comparison is exact and case-sensitive; a failed host call yields "" and therefore false.
bool NativeManager::isAmazon() { return getManufacturer() == "Amazon"; }

std::string NativeManager::getCurrentLanguageCode() {
    engine::Application* app = engine::Application::getInstance();
    return app ? app->getCurrentLanguageCode() : std::string("en");
}

std::vector<std::string> NativeManager::getListOfLanguageCodes() { return {getCurrentLanguageCode()}; }

void NativeManager::replaceScene(engine::Scene* scene, int) { engine::SceneRunner::getInstance()->replaceScene(scene); }

std::string NativeManager::getLoginEmail() { return LoginStore::read(LoginStore::kEmailKey); }

std::string NativeManager::getLoginPassword() { return LoginStore::read(LoginStore::kPasswordKey); }

bool NativeManager::setLoginEmail(const std::string& value) { return LoginStore::write(LoginStore::kEmailKey, value); }

bool NativeManager::setLoginPassword(const std::string& value) {
    return LoginStore::write(LoginStore::kPasswordKey, value);
}

void NativeManager::callHWCallback(bool muted) {
    if (_muteCallback) {
        // A copy: the callback may replace itself.
        auto callback = _muteCallback;
        // The stored callback is kept, so later reports of the mute state reach it too.
        callback(muted);
    }
}

void NativeManager::callSave(bool success) {
    // A save requested without a target or handler ends here with no notice to the game.
    if (!_imageSavedTarget || !_imageSavedHandler) return;
    // The handler may request another save, which releases the stored target and overwrites both
    // fields. The extra reference and the local copy of the handler keep this call valid until it
    // returns.
    engine::RefPtr<engine::Ref> target(_imageSavedTarget);  // alive through the call
    SaveHandler handler = _imageSavedHandler;
    (target.get()->*handler)(success);
}

void NativeManager::videoFinished(bool result) {
    auto finished = std::move(_videoFinishedCallback);
    auto ended = std::move(_videoEndedCallback);
    // A moved-from std::function is valid but its content is unspecified, so both fields are set
    // to null explicitly.
    _videoFinishedCallback = nullptr;
    _videoEndedCallback = nullptr;
    // At most one of the two runs, and `ended` is not told the result.
    if (finished) finished(result);
    else if (ended) ended();
}

void NativeManager::dialogClick(int index) {
    // The whole list is used up by one click, even when the index matches no button, so the
    // callback of the button not chosen is dropped as well.
    auto callbacks = std::move(_dialogButtonCallbacks);
    _dialogButtonCallbacks.clear();
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    // An empty callback is a valid entry and simply does nothing.
    if (index >= 0 && static_cast<size_t>(index) < callbacks.size() && callbacks[static_cast<size_t>(index)])
        callbacks[static_cast<size_t>(index)]();
}

void NativeManager::dialogOkClick() {
    if (_dialogOkCallback) {
        // Run from a copy, because the callback may show another alert and so replace the stored
        // function while it is still executing.
        auto callback = _dialogOkCallback;
        callback();
    }
}

void NativeManager::reciveKeyboardHeight(int height) { _keyboardHeight = height; }

}  // namespace vq
