/*
 * Sends requests for the busy indicator, splash cover, camera and microphone to static Java
 * methods of the host, and passes the host's later answers to callbacks registered by the program.
 * Requests leave through `callStatic` and `callStaticVoid` with one of the three lookups below;
 * the busy indicator has its own path. Answers arrive at the `call...` methods of the singletons,
 * which drop them when no callback is set, so a callback has to be registered before the request.
 * Camera video is answered here without asking the host.
 */
#include "MediaCapture.h"

#include <cstdio>

#include "JniCall.h"
#include "NativeBridgeJni.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace vq {

namespace {

const char* const kRecorderClass = "com/vodaduzodiza/audiorecord/AudioRecordManager";

// Built on the first call and shared by later ones. It takes the address of the global class name,
// not a copy of its text.
const JniStaticMethodLookup& cameraLookup() {
    static const JniStaticMethodLookup lookup(&kJNIPackageName, "CameraBridge");
    return lookup;
}

const JniStaticMethodLookup& splashLookup() {
    static const JniStaticMethodLookup lookup(&kJNIPackageName, "DebuggerBridge");
    return lookup;
}

// The recorder lives in a Java class of its own, so this lookup gets fixed text instead of the
// address of `kJNIPackageName`.
const JniStaticMethodLookup& recorderLookup() {
    static const JniStaticMethodLookup lookup(kRecorderClass, "NativeBridge");
    return lookup;
}

// The busy indicator's calls go through the engine's own lookup; the line is written only when
// the host has the method.
template <class... A>
void progressWheelCall(const char* method, const char* signature, const A&... args) {
    jnisupport::MethodInfo info;
    if (!jnisupport::getStaticMethodInfo(info, kJNIPackageName, method, signature)) return;
    engine::logPrint(engine::LOG_DEBUG, "engine", "jni:showProgressWheel");
    {
        // The inner block ends the argument scope before `info.release()`, so its cleanup runs
        // while `info` is still held.
        jnicall::ArgScope scope(info.env, "engine");
        jnicall::Invoke<void>::call(info.env, info.classID, info.methodID, scope(args)...);
        // Checked straight after the call, because JNI permits few other calls while a Java
        // exception is pending and the cleanup comes next.
        jnisupport::checkException(info.env, "engine");
    }
    info.release();
}

}  // namespace

// ---- busy indicator and splash cover --------------------------------------------------------

void ProgressWheel::show(bool modal) { progressWheelCall("showProgressWheel", "(Z)V", modal); }

void ProgressWheel::hide() { progressWheelCall("hideProgressWheel", "()V"); }

// The point travels as two separate floats: the arguments must stay in the order of the signature,
// one Z and then three F.
void showJNI(bool animated, const engine::Vec2& point, float seconds) {
    callStaticVoid(splashLookup(), "showSplash", "(ZFFF)V", animated, point.x, point.y, seconds);
}

void hideJNI(bool animated, float seconds) {
    callStaticVoid(splashLookup(), "hideSplash", "(ZF)V", animated, seconds);
}

// ---- camera ---------------------------------------------------------------------------------

CameraManager* CameraManager::getInstance() {
    // Nothing here deletes the object, so a target set on it stays retained until another set call
    // replaces it or passes null.
    static CameraManager* instance = new CameraManager();  // lives until the process ends
    return instance;
}

// The four position and size values are dropped, and the host takes the name before the mode, the
// reverse of the order here.
void CameraManager::showCameraView(int, int, int, int, int mode, const std::string& name) {
    engine::logPrint(engine::LOG_DEBUG, cameraLookup().tag(), "showCameraView");
    callStaticVoid(cameraLookup(), "showCameraView", "(Ljava/lang/String;I)V", name, mode);
}

// Only the second and the last argument reach the host: (0, 2, "a", 5, "b") becomes
// showCameraView("b", 2).
void CameraManager::showCameraViewWithAnimation(int, int mode, const std::string&, int, const std::string& name) {
    engine::logPrint(engine::LOG_DEBUG, cameraLookup().tag(), "showCameraView");
    callStaticVoid(cameraLookup(), "showCameraView", "(Ljava/lang/String;I)V", name, mode);
}

void CameraManager::showLibraryView(int, int, int, int) {
    engine::logPrint(engine::LOG_DEBUG, cameraLookup().tag(), "showLibraryView");
    callStaticVoid(cameraLookup(), "showLibraryView", "()V");
}

bool CameraManager::hasCamera() {
    engine::logPrint(engine::LOG_DEBUG, cameraLookup().tag(), "hasCameraJNI");
    return false;
}

bool CameraManager::callSuccess(unsigned char* pixels, unsigned width, unsigned height) {
    if (!_success.isSet()) return false;
    _success.call(Photo{pixels, width, height});
    // The receiver may already have freed `pixels` by now, so only the sizes are used after the
    // callback.
    engine::logPrint(engine::LOG_DEBUG, cameraLookup().tag(), "successListernerW: %i, H: %i", static_cast<int>(width),
                     static_cast<int>(height));
    return true;
}

bool CameraManager::callSuccess2(unsigned char* pixels, unsigned width, unsigned height, bool frontCamera, float scale,
                                 float rotation, const engine::Vec2& position) {
    if (!_success2.isSet()) return false;
    // Filled by position: the values must follow the order of the fields in `AnimationInfo`.
    AnimationInfo info{frontCamera, scale, rotation, position};
    _success2.call(Photo{pixels, width, height}, info);
    engine::logPrint(engine::LOG_DEBUG, cameraLookup().tag(),
                     "successListerner2W: %i, H: %i frontCamera:%i scale:%f rotation:%f posX:%f, posY:%f",
                     static_cast<int>(width), static_cast<int>(height), frontCamera ? 1 : 0, static_cast<double>(scale),
                     static_cast<double>(rotation), static_cast<double>(position.x), static_cast<double>(position.y));
    return true;
}

void CameraManager::callCancel() {
    // `call` makes the same test; it is repeated here so that a cancel nobody listens to writes no
    // log line.
    if (!_cancel.isSet()) return;
    engine::logPrint(engine::LOG_DEBUG, cameraLookup().tag(), "camera cancel button clicked");
    _cancel.call();
}

// An empty std::function throws when called, so this and the four calls below test theirs first
// and do nothing when it is unset.
void CameraManager::callCameraDrawFunction() {
    if (_draw) _draw();
}
void CameraManager::callCameraPhotoTookFunction() {
    if (_photoTook) _photoTook();
}
void CameraManager::callCameraZoomFunction(float zoom) {
    if (_zoom) _zoom(zoom);
}
void CameraManager::callCameraRotationFunction(float degrees) {
    if (_rotation) _rotation(degrees);
}
void CameraManager::callCameraPositionFunction(float x, float y) {
    if (_position) _position(x, y);
}

// ---- video ----------------------------------------------------------------------------------

VideoManager* VideoManager::getInstance() {
    static VideoManager* instance = new VideoManager();
    return instance;
}

bool VideoManager::hasCamera() {
    engine::logPrint(engine::LOG_DEBUG, "CameraBridge", "hasCameraJNI");
    return false;
}

// The callback runs before this method returns, so the caller must have set it beforehand and be
// ready to be re-entered.
void VideoManager::showCameraView(int, const std::string&) { callSuccess(false); }

void VideoManager::callSuccess(bool ok) {
    _success.call(ok);
    engine::logPrint(engine::LOG_DEBUG, "CameraBridge", "video saved succesfully");
}

void VideoManager::callCancel() {
    if (!_cancel.isSet()) return;
    engine::logPrint(engine::LOG_DEBUG, "CameraBridge", "camera cancel button clicked");
    _cancel.call();
}

// ---- microphone -----------------------------------------------------------------------------

AudioRecManager* AudioRecManager::getInstance() {
    static AudioRecManager* instance = new AudioRecManager();
    return instance;
}

bool AudioRecManager::startRecording(float seconds, const std::string& fileName) {
    // The name is joined to the writable folder: it must stay inside it.
    if (fileName.empty() || fileName[0] == '/' || engine::FileUtils::hasParentReference(fileName)) {
        // Leaves before `_path` is touched: after a refused name such as "../a.wav",
        // `getRecordingPath` and `deleteRecording` still refer to the previous recording.
        engine::logPrint(engine::LOG_ERROR, recorderLookup().tag(), "startRecording: refused file name '%s'",
                         fileName.c_str());
        return false;
    }
    // Joined without a separator, so the writable path has to end in a slash. The path is kept
    // before the host answers and stays set even when the start fails.
    _path = engine::FileUtils::getInstance()->getWritablePath() + fileName;
    return callStatic(recorderLookup(), "startRecordingWithFilename_", "(FLjava/lang/String;)Z", false, seconds, _path);
}

void AudioRecManager::stopRecording() { callStaticVoid(recorderLookup(), "stopRecording_", "()V"); }

// `_path` is empty until a first name is accepted. It is not cleared here, so a second call tries
// the same path again, and the result of the removal is ignored.
void AudioRecManager::deleteRecording() {
    if (!_path.empty()) std::remove(_path.c_str());
}

// Defined here and not in the header because turning a Node pointer into a Ref pointer needs the
// full `Node` type, which the header only declares.
void AudioRecManager::setRecordingEndEvent(engine::Node* target, EndHandler handler) { _end.set(target, handler); }

void AudioRecManager::callRecordingEnd(int code) { _end.call(code); }

// Unlike `AudioRecManager::startRecording`, this keeps no path, so `deleteRecording` does not know
// about a recording started here.
bool startRecordingJNI(float seconds) {
    return callStatic(recorderLookup(), "startRecording_", "(F)Z", false, seconds);
}
// These wrappers do ask the host, whereas the methods of similar name in `AudioRecManager` return
// constants; -1 is the result of a failed call.
int playRecordJNI(int id) { return callStatic(recorderLookup(), "playRecord_", "(I)I", -1, id); }
void stopRecordJNI(int id) { callStaticVoid(recorderLookup(), "stopRecord_", "(I)V", id); }
bool deleteRecordJNI(int id) { return callStatic(recorderLookup(), "deleteRecord_", "(I)Z", false, id); }
void setVolumeJNI(float volume) { callStaticVoid(recorderLookup(), "setVolume_", "(F)V", volume); }
// A failed call gives 1.0, which can't be told from a host volume of 1.0.
float getVolumeJNI() { return callStatic(recorderLookup(), "getVolume_", "()F", 1.0f); }

// ---- other platforms ------------------------------------------------------------------------

ZipManager* ZipManager::getInstance() {
    static ZipManager* instance = new ZipManager();
    return instance;
}

void ZipManager::setZipEndedEvent(engine::Node* target, EndHandler handler) { _end.set(target, handler); }

InstagramShareManager* InstagramShareManager::getInstance() {
    static InstagramShareManager* instance = new InstagramShareManager();
    return instance;
}

}  // namespace vq
