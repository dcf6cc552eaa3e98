#pragma once
// The test programs' shared Java VM and small helpers for calling the host classes.

#include <jni.h>

#include <string>

#include "jni/JniSupport.h"

namespace vqtest {

// Starts the process's VM on first use (the build's host jar, -Xcheck:jni, the host natives
// registered) and returns the calling thread's environment. Null when the VM cannot start.
JNIEnv* jvm();

// vqhost/HostState helpers.
void hostSet(const std::string& key, const std::string& value);
void hostUnset(const std::string& key);
std::string hostGet(const std::string& key);
std::string takeCalls();
void pump();
void flushHost();

// A fresh folder under the system's temporary folder, ending in "/".
std::string makeTempDir();
std::string readFile(const std::string& path);

// A local Java string that deletes itself.
class JStr {
public:
    JStr(JNIEnv* env, const std::string& s) : _env(env), _s(jnisupport::newString(env, s)) {}
    ~JStr() {
        if (_s) _env->DeleteLocalRef(_s);
    }
    JStr(const JStr&) = delete;
    JStr& operator=(const JStr&) = delete;
    jstring get() const { return _s; }
    operator jstring() const { return _s; }

private:
    JNIEnv* _env;
    jstring _s;
};

// Static calls by class, name and signature; the lookup must succeed (else the test fails and the
// default is returned). A pending exception is reported as a test failure and cleared.
template <class... A>
void callVoid(const char* cls, const char* name, const char* sig, A... args);
template <class... A>
bool callBool(const char* cls, const char* name, const char* sig, A... args);
template <class... A>
int callInt(const char* cls, const char* name, const char* sig, A... args);
template <class... A>
double callDouble(const char* cls, const char* name, const char* sig, A... args);
template <class... A>
std::string callString(const char* cls, const char* name, const char* sig, A... args);

}  // namespace vqtest

#include "support_jvm_inl.h"
