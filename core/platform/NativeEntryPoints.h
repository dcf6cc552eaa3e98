#pragma once
// Native entry points the host calls with its answers; registered by the host as the static
// native methods of its classes. Each hands the answer to `vq::NativeManager::shared()` on the
// main thread: at once when called there (the host delivers its answers from the frame step),
// otherwise through the scene runner's main-thread queue (the runner must exist by then: made on
// another thread, it would take that thread for the main thread).

#include <jni.h>

extern "C" {

JNIEXPORT void JNICALL Java_com_vodaduzodiza_util_VolumeChecker_volumeCallback(JNIEnv* env, jclass cls,
                                                                                jboolean muted);
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callSuccess(JNIEnv* env, jclass cls);
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callUnSuccess(JNIEnv* env, jclass cls);
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_videoFinished(JNIEnv* env, jclass cls);
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogClick(JNIEnv* env, jclass cls,
                                                                                      jint index);
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogOkClick(JNIEnv* env, jclass cls);
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_changeRect(JNIEnv* env, jclass cls,
                                                                                     jint height);

}  // extern "C"
