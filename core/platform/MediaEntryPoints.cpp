/*
 * Receives the host's camera and recorder events as native methods and passes them to the
 * `CameraManager` and `AudioRecManager` singletons. A photo is checked, copied out of the Java
 * array and then offered to the success callback. The cancel and recording-end events are handed
 * on as they come.
 */
#include "MediaEntryPoints.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "MediaCapture.h"
#include "engine/Log.h"

namespace {
const char* const kTag = "API JNI";
}

extern "C" {

// JNI derives this name from the Java package, class and method, so it has to change together with
// them.
JNIEXPORT void JNICALL Java_com_vodaduzodiza_camera_CameraEventHandlerBridge_callSuccess(JNIEnv* env, jclass,
                                                                                       jbyteArray pixels, jint width,
                                                                                       jint height) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "callSuccess-Camera");
    // A null array counts as length 0, as GetArrayLength needs a real array.
    const jsize length = pixels ? env->GetArrayLength(pixels) : 0;
    // The receiver reads width x height x 4 bytes: the host's sizes must fit the array it sent.
    const int64_t needed = static_cast<int64_t>(width) * static_cast<int64_t>(height) * 4;
    // A 2 x 3 photo needs 24 bytes: an array of 20 is refused, one of 30 is accepted and copied
    // whole.
    if (!pixels || width <= 0 || height <= 0 || needed > static_cast<int64_t>(length)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "callSuccess-Camera: %d x %d pixels do not fit %d bytes; refused",
                         static_cast<int>(width), static_cast<int>(height), static_cast<int>(length));
        vq::CameraManager::getInstance()->callCancel();
        return;
    }
    // Allocated with new[] because the receiver frees it with delete[]. If no callback takes the
    // photo, the unique_ptr frees it on return.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[static_cast<size_t>(length)]);
    engine::logPrint(engine::LOG_DEBUG, kTag, "JNI MBitmap created");
    std::printf("JNI MBitmap created\n");
    engine::logPrint(engine::LOG_DEBUG, kTag, "callSuccess-Camera2");
    env->GetByteArrayRegion(pixels, 0, length, reinterpret_cast<jbyte*>(buffer.get()));
    engine::logPrint(engine::LOG_DEBUG, kTag, "callSuccess-Camera3");
    if (vq::CameraManager::getInstance()->callSuccess(buffer.get(), static_cast<unsigned>(width),
                                                      static_cast<unsigned>(height)))
        buffer.release();  // the receiver owns it now
    engine::logPrint(engine::LOG_DEBUG, kTag, "callSuccess-Camera4");
}

JNIEXPORT void JNICALL Java_com_vodaduzodiza_camera_CameraEventHandlerBridge_callCancel(JNIEnv*, jclass) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "callCancel-Camera");
    vq::CameraManager::getInstance()->callCancel();
}

JNIEXPORT void JNICALL Java_com_dwolvix_audiorecord_AudioRecordEventHandlerBridge_callRecordingEnd(JNIEnv*, jclass,
                                                                                                  jint code) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "callRecordingEnd");
    vq::AudioRecManager::getInstance()->callRecordingEnd(code);
}

}  // extern "C"
