/*
 * Resolves a Java static method step by step: VM, thread environment, class, method. A step that
 * fails returns false, and info is written only after the last one, so a caller never sees a
 * half-filled record. After a success the calling templates finish with info.release().
 */
#include "JniCall.h"

#include "engine/Log.h"

namespace vq {

bool JniStaticMethodLookup::find(jnisupport::MethodInfo& info, const char* method, const char* signature) const {
    const char* cls = className();
    JavaVM* vm = jnisupport::getJavaVM();
    if (!vm) {
        engine::logPrint(engine::LOG_DEBUG, _tag,
                         "Failed to get the environment: the engine's JNI support holds no Java VM");
        return false;
    }
    JNIEnv* env = nullptr;
    jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), jnisupport::kJniVersion);
    if (rc == JNI_EDETACHED) {
        // Attached as a daemon and detached again when the thread exits.
        env = jnisupport::getEnv();
        if (!env) {
            engine::logPrint(engine::LOG_DEBUG, _tag, "Failed to get the environment using AttachCurrentThread()");
            return false;
        }
    } else if (rc != JNI_OK) {
        if (rc == JNI_EVERSION)
            engine::logPrint(engine::LOG_DEBUG, _tag, "JNI interface version 1.4 not supported");
        engine::logPrint(engine::LOG_DEBUG, _tag, "Failed to get the environment using GetEnv()");
        return false;
    }
    if (!env) return false;
    if (!cls || !method || !signature) {
        engine::logPrint(engine::LOG_DEBUG, _tag, "Failed to find class of %s", cls ? cls : "(null)");
        return false;
    }
    jclass classID = env->FindClass(cls);
    if (!classID) {
        // A failed FindClass leaves a Java exception pending, and few JNI calls are allowed until
        // it is cleared.
        env->ExceptionClear();
        engine::logPrint(engine::LOG_DEBUG, _tag, "Failed to find class of %s", cls);
        return false;
    }
    jmethodID methodID = env->GetStaticMethodID(classID, method, signature);
    if (!methodID) {
        env->ExceptionClear();
        // The class is not handed out on this path, so its local reference is dropped here instead
        // of piling up on a long-running native thread.
        env->DeleteLocalRef(classID);
        engine::logPrint(engine::LOG_DEBUG, _tag, "Failed to find static method id of %s", method);
        return false;
    }
    info.env = env;
    info.classID = classID;
    info.methodID = methodID;
    return true;
}

}  // namespace vq
