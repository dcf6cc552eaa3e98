#pragma once
// Host method lookup and calls for the game's JNI wrappers.
//
// `JniStaticMethodLookup` does the lookup steps with the game's own log lines under a fixed tag;
// `EngineStaticMethodLookup` uses the engine's JNI support instead. `callStatic` converts the
// arguments (texts to new Java strings, text maps to a new "java/util/HashMap", numbers and bools
// as they are), calls the static method with the call form of the result type, clears a pending
// Java exception, deletes every local reference it made and converts the result. When the lookup
// fails it returns the given default without calling anything. Nothing is cached.

#include <jni.h>

#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "jni/JniSupport.h"

namespace vq {

// Text attributes passed to the host as a hash map.
using JniStringMap = std::map<std::string, std::string>;

class JniStaticMethodLookup {
public:
    // `className` ("a/b/C") and `tag` must outlive the helper (string literals or globals).
    JniStaticMethodLookup(const char* className, const char* tag) : _className(className), _tag(tag) {}
    // A helper whose class is read through `classNameRef` at every lookup (a global that tests and
    // the host may repoint).
    JniStaticMethodLookup(const char* const* classNameRef, const char* tag) : _classNameRef(classNameRef), _tag(tag) {}

    // The steps: the VM from the engine's JNI support, the thread's environment (attaching it when
    // needed), the class, the static method. False after logging the failing step at debug
    // priority under the tag; no Java exception is left pending.
    bool find(jnisupport::MethodInfo& info, const char* method, const char* signature) const;

    const char* className() const { return _classNameRef ? *_classNameRef : _className; }
    const char* tag() const { return _tag; }

private:
    const char* _className = nullptr;
    const char* const* _classNameRef = nullptr;
    const char* _tag;
};

// The engine's own lookup (logs under "EngineJNI").
class EngineStaticMethodLookup {
public:
    EngineStaticMethodLookup(const char* className, const char* tag) : _className(className), _tag(tag) {}
    bool find(jnisupport::MethodInfo& info, const char* method, const char* signature) const {
        return jnisupport::getStaticMethodInfo(info, _className, method, signature);
    }
    const char* className() const { return _className; }
    const char* tag() const { return _tag; }

private:
    const char* _className;
    const char* _tag;
};

namespace jnicall {

// Converts arguments to JNI values and deletes the local references it made at scope end.
class ArgScope {
public:
    ArgScope(JNIEnv* env, const char* tag) : _env(env), _tag(tag) {}
    ~ArgScope() {
        for (jobject r : _refs)
            if (r) _env->DeleteLocalRef(r);
    }
    ArgScope(const ArgScope&) = delete;
    ArgScope& operator=(const ArgScope&) = delete;

    jstring operator()(const std::string& s) { return keep(jnisupport::newString(_env, s)); }
    jstring operator()(const char* s) { return keep(jnisupport::newString(_env, s ? s : "")); }
    jobject operator()(const JniStringMap& m) {
        std::vector<std::pair<std::string, std::string>> entries(m.begin(), m.end());
        return keep(jnisupport::newStringHashMap(_env, entries, _tag));
    }
    jboolean operator()(bool b) { return b ? JNI_TRUE : JNI_FALSE; }
    jint operator()(int i) { return i; }
    jlong operator()(long l) { return static_cast<jlong>(l); }
    jlong operator()(long long l) { return static_cast<jlong>(l); }
    // Variadic JNI calls read float parameters as promoted doubles.
    jdouble operator()(float f) { return f; }
    jdouble operator()(double d) { return d; }

private:
    template <class T>
    T keep(T ref) {
        _refs.push_back(ref);
        return ref;
    }
    JNIEnv* _env;
    const char* _tag;
    std::vector<jobject> _refs;
};

template <class R>
struct Invoke;

template <>
struct Invoke<void> {
    template <class... A>
    static void call(JNIEnv* env, jclass c, jmethodID m, A... a) {
        env->CallStaticVoidMethod(c, m, a...);
    }
};
template <>
struct Invoke<bool> {
    template <class... A>
    static bool call(JNIEnv* env, jclass c, jmethodID m, A... a) {
        return env->CallStaticBooleanMethod(c, m, a...) != JNI_FALSE;
    }
};
template <>
struct Invoke<int> {
    template <class... A>
    static int call(JNIEnv* env, jclass c, jmethodID m, A... a) {
        return env->CallStaticIntMethod(c, m, a...);
    }
};
template <>
struct Invoke<double> {
    template <class... A>
    static double call(JNIEnv* env, jclass c, jmethodID m, A... a) {
        return env->CallStaticDoubleMethod(c, m, a...);
    }
};
template <>
struct Invoke<float> {
    template <class... A>
    static float call(JNIEnv* env, jclass c, jmethodID m, A... a) {
        return env->CallStaticFloatMethod(c, m, a...);
    }
};
template <>
struct Invoke<std::string> {
    template <class... A>
    static std::string call(JNIEnv* env, jclass c, jmethodID m, A... a) {
        auto s = static_cast<jstring>(env->CallStaticObjectMethod(c, m, a...));
        if (env->ExceptionCheck()) {
            if (s) env->DeleteLocalRef(s);
            return std::string();
        }
        std::string out = jnisupport::toUtf8(env, s);
        if (s) env->DeleteLocalRef(s);
        return out;
    }
};

}  // namespace jnicall

// Looks `method` up with `lookup` and calls it with `args`; `fallback` when the lookup fails or
// the host method throws.
template <class R, class Lookup, class... A>
R callStatic(const Lookup& lookup, const char* method, const char* signature, R fallback, const A&... args) {
    jnisupport::MethodInfo info;
    if (!lookup.find(info, method, signature)) return fallback;
    R result;
    {
        jnicall::ArgScope scope(info.env, lookup.tag());
        result = jnicall::Invoke<R>::call(info.env, info.classID, info.methodID, scope(args)...);
        if (jnisupport::checkException(info.env, lookup.tag())) result = fallback;
    }
    info.release();
    return result;
}

// The form for void methods.
template <class Lookup, class... A>
void callStaticVoid(const Lookup& lookup, const char* method, const char* signature, const A&... args) {
    jnisupport::MethodInfo info;
    if (!lookup.find(info, method, signature)) return;
    {
        jnicall::ArgScope scope(info.env, lookup.tag());
        jnicall::Invoke<void>::call(info.env, info.classID, info.methodID, scope(args)...);
        jnisupport::checkException(info.env, lookup.tag());
    }
    info.release();
}

}  // namespace vq
