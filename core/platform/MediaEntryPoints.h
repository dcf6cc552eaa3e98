#pragma once
// Native entry points of the camera and the microphone recorder, registered by the host as the
// static native methods of its classes.

#include <jni.h>

extern "C" {

// A photo from the camera or the photo library: RGBA pixels, `width` x `height` x 4 bytes of
// `pixels`. Sizes that are not positive or do not fit the array are refused (logged) and
// reported to the caller as a cancel.
JNIEXPORT void JNICALL Java_com_vodaduzodiza_camera_CameraEventHandlerBridge_callSuccess(JNIEnv* env, jclass cls,
                                                                                       jbyteArray pixels, jint width,
                                                                                       jint height);
JNIEXPORT void JNICALL Java_com_vodaduzodiza_camera_CameraEventHandlerBridge_callCancel(JNIEnv* env, jclass cls);
JNIEXPORT void JNICALL Java_com_dwolvix_audiorecord_AudioRecordEventHandlerBridge_callRecordingEnd(JNIEnv* env,
                                                                                                  jclass cls,
                                                                                                  jint code);

}  // extern "C"
