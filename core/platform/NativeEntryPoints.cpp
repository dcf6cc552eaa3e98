/*
 * Turns each signal from the host into a call on the shared facade. An entry point first copies
 * its JNI argument, if it has one, into a plain bool or int, then wraps that copy in a small
 * lambda that runs on the main thread, so the facade's callback fields need no lock.
 */
#include "NativeEntryPoints.h"

#include <functional>

#include "NativeManager.h"
#include "engine/Ref.h"
#include "engine/SceneRunner.h"

namespace {

// On the main thread fn has finished before the host's call returns; otherwise the host may get
// control back first, so lambdas passed here must capture values and not references to locals.
void onMainThread(std::function<void()> fn) {
    if (engine::isMainThread()) fn();
    else engine::SceneRunner::getInstance()->performOnMainThread(std::move(fn));
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vodaduzodiza_util_VolumeChecker_volumeCallback(JNIEnv*, jclass, jboolean muted) {
    const bool value = muted != JNI_FALSE;
    onMainThread([value] { vq::NativeManager::shared()->callHWCallback(value); });
}

JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callSuccess(JNIEnv*, jclass) {
    onMainThread([] { vq::NativeManager::shared()->callSave(true); });
}

JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callUnSuccess(JNIEnv*, jclass) {
    onMainThread([] { vq::NativeManager::shared()->callSave(false); });
}

JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_videoFinished(JNIEnv*, jclass) {
    // The host sends no result with this signal, so a stored video-finished callback gets false
    // from here.
    onMainThread([] { vq::NativeManager::shared()->videoFinished(false); });
}

JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogClick(JNIEnv*, jclass, jint index) {
    const int value = index;
    onMainThread([value] { vq::NativeManager::shared()->dialogClick(value); });
}

JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogOkClick(JNIEnv*, jclass) {
    onMainThread([] { vq::NativeManager::shared()->dialogOkClick(); });
}

JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_changeRect(JNIEnv*, jclass, jint height) {
    const int value = height;
    onMainThread([value] { vq::NativeManager::shared()->reciveKeyboardHeight(value); });
}

}  // extern "C"
