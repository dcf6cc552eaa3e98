#pragma once
// The engine's JNI support: the process's Java VM, per-thread environments, method lookup, text
// conversion between UTF-8 and Java strings, and exception handling.
//
// Lookups are done anew at every call (nothing is cached), so a class that appears or disappears
// at run time is seen at once. Every failure clears the pending Java exception, logs one line under
// "EngineJNI" and returns false/null. Thread-safe: the VM pointer is atomic and environments are
// per thread.

#include <jni.h>

#include <string>
#include <utility>
#include <vector>

namespace jnisupport {

// JNI interface version asked of the VM for every environment.
constexpr jint kJniVersion = JNI_VERSION_1_4;  // 0x00010004

// The engine's own host class.
extern const char* const kEngineHelperClass;  // "vqengine/EngineHelper"

// Log tag of the lookups in this file.
extern const char* const kLogTag;  // "EngineJNI"

// The VM that the host started; null when no VM runs. Not owned.
void setJavaVM(JavaVM* vm);
JavaVM* getJavaVM();

// The calling thread's environment, or null (logged) when no VM runs or attaching fails. A thread
// that is not attached yet is attached as a daemon and detached again when it exits.
JNIEnv* getEnv();

// What a successful lookup hands back. `classID` is a local reference that the caller deletes
// (`env->DeleteLocalRef(info.classID)`, or `release()`).
struct MethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;
    jmethodID methodID = nullptr;

    // Deletes the class reference (if any) and clears the fields.
    void release();
};

// Looks up a static method of `className` ("a/b/C") by name and JNI signature. False (logged,
// exception cleared, `info` untouched) when there is no VM, no class or no such method.
bool getStaticMethodInfo(MethodInfo& info, const char* className, const char* methodName, const char* signature);
// The same for an instance method.
bool getMethodInfo(MethodInfo& info, const char* className, const char* methodName, const char* signature);

// The Java string as standard UTF-8 (characters outside the basic plane as four bytes; a lone
// surrogate becomes U+FFFD). Null gives "".
std::string toUtf8(JNIEnv* env, jstring str);
// A new local Java string from UTF-8; every invalid byte becomes U+FFFD. Null (exception cleared)
// only when the VM cannot allocate it.
jstring newString(JNIEnv* env, const std::string& utf8);

// UTF-8 <-> UTF-16 as used by the two calls above.
std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& utf16);

// True when a Java exception was pending; it is then described on standard error (with `tag`)
// and cleared.
bool checkException(JNIEnv* env, const char* tag);

// A new local "java/util/HashMap" holding every (key, value) pair as Java strings, or null
// (logged under `tag`, exception cleared) on failure.
jobject newStringHashMap(JNIEnv* env, const std::vector<std::pair<std::string, std::string>>& entries,
                         const char* tag = kLogTag);

// Owns one local reference and deletes it at scope end.
template <class T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : _env(env), _ref(ref) {}
    ~LocalRef() {
        if (_env && _ref) _env->DeleteLocalRef(_ref);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    T get() const { return _ref; }
    explicit operator bool() const { return _ref != nullptr; }

private:
    JNIEnv* _env;
    T _ref;
};

}  // namespace jnisupport
