#pragma once
// Media capture and services of other platforms: the busy indicator and splash cover, camera and
// photo library, camera video, microphone recording, and the zip, photo-app sharing and motion
// facades.
//
// Host calls fail softly (logged, default result). On the desktop the host has no camera, photo
// library, microphone or video: its answers come back through each facade's failure path (the
// camera's cancel, a false start of a recording, a failed video). Callbacks that take a target are
// called only when both the target and the callback are set; a stored target is retained while it
// is stored. Main thread only.

#include <functional>
#include <string>
#include <utility>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {
class Node;
}

namespace vq {

// A target and a member callback of it; the target is retained while stored.
template <class Handler>
class TargetCallback {
public:
    TargetCallback() = default;
    ~TargetCallback() { set(nullptr, nullptr); }
    TargetCallback(const TargetCallback&) = delete;
    TargetCallback& operator=(const TargetCallback&) = delete;

    void set(engine::Ref* target, Handler handler) {
        if (target) target->retain();
        if (_target) _target->release();
        _target = target;
        _handler = handler;
    }
    bool isSet() const { return _target && _handler; }
    // Calls the handler on the target when both are set; false otherwise.
    template <class... A>
    bool call(A&&... args) {
        if (!isSet()) return false;
        engine::RefPtr<engine::Ref> keep(_target);  // alive through the call
        Handler h = _handler;
        (_target->*h)(std::forward<A>(args)...);
        return true;
    }

private:
    engine::Ref* _target = nullptr;
    Handler _handler = nullptr;
};

// ---- busy indicator and splash cover --------------------------------------------------------

class ProgressWheel {
public:
    // Host "showProgressWheel" "(Z)V"; logs "jni:showProgressWheel" first when the host has it.
    static void show(bool modal);
    // Host "hideProgressWheel" "()V"; logs "jni:showProgressWheel" the same way.
    static void hide();
};

class SplashFade {
public:
    // Nothing on this platform.
    static void show(float seconds) {}
    static void hide(float seconds) {}
};

// Host "showSplash" "(ZFFF)V" with the flag, the point and the seconds; "hideSplash" "(ZF)V".
void showJNI(bool animated, const engine::Vec2& point, float seconds);
void hideJNI(bool animated, float seconds);

// ---- camera and photo library ---------------------------------------------------------------

class CameraManager : public engine::Ref {
public:
    // A photo: RGBA pixels, width x height x 4 bytes, allocated with new[]. A success callback
    // receives the buffer and owns it (delete[]).
    struct Photo {
        unsigned char* pixels = nullptr;
        unsigned width = 0;
        unsigned height = 0;
    };
    struct AnimationInfo {
        bool frontCamera = false;
        float scale = 1;
        float rotation = 0;
        engine::Vec2 position;
    };
    using SuccessHandler = void (engine::Ref::*)(Photo);
    using Success2Handler = void (engine::Ref::*)(Photo, AnimationInfo);
    using CancelHandler = void (engine::Ref::*)();

    static CameraManager* getInstance();

    // Host "showCameraView" "(Ljava/lang/String;I)V" with `name` and `mode` (logs "showCameraView").
    void showCameraView(int x, int y, int width, int height, int mode, const std::string& name);
    // The same host call with `name` and `mode`.
    void showCameraViewWithAnimation(int unused, int mode, const std::string& text, int unused2,
                                     const std::string& name);
    // Host "showLibraryView" "()V" (logs "showLibraryView").
    void showLibraryView(int x, int y, int width, int height);
    // False; the host is not asked (logs "hasCameraJNI").
    bool hasCamera();

    void setSuccessEvent(engine::Ref* target, SuccessHandler handler) { _success.set(target, handler); }
    void setCancelEvent(engine::Ref* target, CancelHandler handler) { _cancel.set(target, handler); }
    void setSuccessEvent2(engine::Ref* target, Success2Handler handler) { _success2.set(target, handler); }
    void setCameraDrawFunction(std::function<void()> fn) { _draw = std::move(fn); }
    void setCameraPhotoTookFunction(std::function<void()> fn) { _photoTook = std::move(fn); }
    void setCameraZoomFunction(std::function<void(float)> fn) { _zoom = std::move(fn); }
    void setCameraRotationFunction(std::function<void(float)> fn) { _rotation = std::move(fn); }
    void setCameraPositionFunction(std::function<void(float, float)> fn) { _position = std::move(fn); }

    // Hands the photo to the success callback and logs its size. True when it was delivered (the
    // receiver then owns `pixels`); false when no callback is set (the caller keeps `pixels`).
    bool callSuccess(unsigned char* pixels, unsigned width, unsigned height);
    // The same for the second success callback, with the animation info.
    bool callSuccess2(unsigned char* pixels, unsigned width, unsigned height, bool frontCamera, float scale,
                      float rotation, const engine::Vec2& position);
    // Logs "camera cancel button clicked" and calls the cancel callback when it is set.
    void callCancel();
    void callCameraDrawFunction();
    void callCameraPhotoTookFunction();
    void callCameraZoomFunction(float zoom);
    void callCameraRotationFunction(float degrees);
    void callCameraPositionFunction(float x, float y);

private:
    CameraManager() = default;
    TargetCallback<SuccessHandler> _success;
    TargetCallback<CancelHandler> _cancel;
    TargetCallback<Success2Handler> _success2;
    std::function<void()> _draw;
    std::function<void()> _photoTook;
    std::function<void(float)> _zoom;
    std::function<void(float)> _rotation;
    std::function<void(float, float)> _position;
};

// ---- camera video ---------------------------------------------------------------------------

class VideoManager : public engine::Ref {
public:
    using SuccessHandler = void (engine::Ref::*)(bool);
    using CancelHandler = void (engine::Ref::*)();

    static VideoManager* getInstance();

    // False (logs "hasCameraJNI").
    bool hasCamera();
    // No camera video here: reports failure at once through `callSuccess(false)`.
    void showCameraView(int mode, const std::string& name);
    // Calls the success callback with `ok` when set, then logs "video saved succesfully".
    void callSuccess(bool ok);
    // Logs "camera cancel button clicked" and calls the cancel callback when set.
    void callCancel();
    void setSuccessEvent(engine::Ref* target, SuccessHandler handler) { _success.set(target, handler); }
    void setCancelEvent(engine::Ref* target, CancelHandler handler) { _cancel.set(target, handler); }

private:
    VideoManager() = default;
    TargetCallback<SuccessHandler> _success;
    TargetCallback<CancelHandler> _cancel;
};

// ---- microphone recording -------------------------------------------------------------------

// Host class "com/vodaduzodiza/audiorecord/AudioRecordManager" (tag "NativeBridge").
class AudioRecManager : public engine::Ref {
public:
    using EndHandler = void (engine::Ref::*)(int);

    static AudioRecManager* getInstance();

    // Keeps writable folder + `fileName` as the recording's path and asks the host
    // ("startRecordingWithFilename_" "(FLjava/lang/String;)Z"); the host's answer (false when it
    // has no microphone or the call fails). An empty or absolute name, or one with a ".." component,
    // is refused (false, logged, nothing kept).
    bool startRecording(float seconds, const std::string& fileName);
    // Host "stopRecording_" "()V".
    void stopRecording();
    // Deletes the file at the kept path when there is one.
    void deleteRecording();
    int playRecord(int) { return -1; }
    void stopRecord(int) {}
    bool deleteRecord(int) { return false; }
    void setVolume(float) {}
    float getVolume() { return 1.0f; }
    std::string getFullPath() { return std::string(); }
    // The path of the last recording ("" at first).
    const std::string& getRecordingPath() const { return _path; }

    void setRecordingEndEvent(engine::Node* target, EndHandler handler);
    // Calls the recording-end callback with `code` when set.
    void callRecordingEnd(int code);

private:
    AudioRecManager() = default;
    TargetCallback<EndHandler> _end;
    std::string _path;
};

// Host wrappers of the recorder class without a facade operation.
bool startRecordingJNI(float seconds);
int playRecordJNI(int id);
void stopRecordJNI(int id);
bool deleteRecordJNI(int id);
void setVolumeJNI(float volume);
float getVolumeJNI();

// ---- facades of other platforms -------------------------------------------------------------

class ZipManager : public engine::Ref {
public:
    using EndHandler = void (engine::Ref::*)(int);
    static ZipManager* getInstance();
    bool createZipFileAtPathWithFilesAtPaths(const std::string&, const std::string&) { return false; }
    bool createZipFileAtPathWithContentsOfDirectory(const std::string&, const std::string&) { return false; }
    bool unzipFileAtPathToDestination(const std::string&, const std::string&) { return false; }
    bool unzipFileAtPathToDestinationOverwritePassword(const std::string&, const std::string&, bool,
                                                       const std::string&) {
        return false;
    }
    bool unzipFiles(const std::string&, const std::string&) { return false; }
    void setZipEndedEvent(engine::Node* target, EndHandler handler);
    void callZipEnded(int code) { _end.call(code); }

private:
    ZipManager() = default;
    TargetCallback<EndHandler> _end;
};

class InstagramShareManager : public engine::Ref {
public:
    using ResultHandler = void (engine::Ref::*)(bool);
    static InstagramShareManager* getInstance();
    bool shareImgFromPathToInstagram(const std::string&) { return false; }
    void setCallback(engine::Ref* target, ResultHandler handler) { _result.set(target, handler); }
    void callback(bool ok) { _result.call(ok); }

private:
    InstagramShareManager() = default;
    TargetCallback<ResultHandler> _result;
};

class CoreMotionManager {
public:
    static void create(std::function<void(const engine::Vec2&)>, double*) {}
    static void start() {}
    static void stop() {}
    static void startLocation() {}
    static void stopLocation() {}
    static void getAccuracy() {}
};

}  // namespace vq
