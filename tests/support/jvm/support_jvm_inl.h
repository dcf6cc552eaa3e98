/*
 * Runs a static Java method for a test and turns its result into a plain C++ value. Each template
 * has lookupStatic find the method, which also starts the VM if needed, then makes the JNI call
 * with the caller's arguments and hands the info to finish, which reports a pending exception and
 * releases the info. When the lookup fails, the template returns before the call and finish is not
 * reached.
 */
#pragma once
// Template bodies of support_jvm.h.

#include <gtest/gtest.h>

namespace vqtest {

namespace detail {
bool lookupStatic(jnisupport::MethodInfo& info, const char* cls, const char* name, const char* sig);
void finish(jnisupport::MethodInfo& info, const char* name);
}  // namespace detail

// The arguments pass through JNI's C varargs unconverted, so they must be JNI types that match
// sig; a JStr is passed as its get().
template <class... A>
void callVoid(const char* cls, const char* name, const char* sig, A... args) {
    jnisupport::MethodInfo info;
    if (!detail::lookupStatic(info, cls, name, sig)) return;
    info.env->CallStaticVoidMethod(info.classID, info.methodID, args...);
    detail::finish(info, name);
}

template <class... A>
bool callBool(const char* cls, const char* name, const char* sig, A... args) {
    jnisupport::MethodInfo info;
    if (!detail::lookupStatic(info, cls, name, sig)) return false;
    jboolean r = info.env->CallStaticBooleanMethod(info.classID, info.methodID, args...);
    detail::finish(info, name);
    return r != JNI_FALSE;
}

template <class... A>
int callInt(const char* cls, const char* name, const char* sig, A... args) {
    jnisupport::MethodInfo info;
    if (!detail::lookupStatic(info, cls, name, sig)) return 0;
    jint r = info.env->CallStaticIntMethod(info.classID, info.methodID, args...);
    detail::finish(info, name);
    return r;
}

template <class... A>
double callDouble(const char* cls, const char* name, const char* sig, A... args) {
    jnisupport::MethodInfo info;
    if (!detail::lookupStatic(info, cls, name, sig)) return 0;
    jdouble r = info.env->CallStaticDoubleMethod(info.classID, info.methodID, args...);
    detail::finish(info, name);
    return r;
}

template <class... A>
std::string callString(const char* cls, const char* name, const char* sig, A... args) {
    jnisupport::MethodInfo info;
    if (!detail::lookupStatic(info, cls, name, sig)) return std::string();
    auto r = static_cast<jstring>(info.env->CallStaticObjectMethod(info.classID, info.methodID, args...));
    // Copied out because finish releases info, while the conversion and DeleteLocalRef still need
    // the environment.
    JNIEnv* env = info.env;
    detail::finish(info, name);
    std::string s = jnisupport::toUtf8(env, r);
    if (r) env->DeleteLocalRef(r);
    return s;
}

}  // namespace vqtest
