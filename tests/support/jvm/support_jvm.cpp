#include "support_jvm.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "jni/JavaVm.h"

// The JVM uses SIGSEGV itself (null checks, safepoints), so the address sanitizer must leave
// that signal to it. Leak checking stays on for our code; what the JVM itself never frees (code
// blobs, metadata, its own mallocs) is suppressed by its module.
extern "C" const char* __asan_default_options() { return "handle_segv=0:allow_user_segv_handler=1"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:/lib/jvm/\n"; }

namespace vqtest {

namespace {

class JvmEnvironment : public ::testing::Environment {
public:
    void TearDown() override { jnisupport::stopJavaVM(); }
};

// Stops the VM after the last test of the program, if one was started.
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

const char* const kHostState = "vqhost/HostState";

}  // namespace

JNIEnv* jvm() {
    if (!jnisupport::getJavaVM()) {
        jnisupport::VmConfig config;
        config.checkJni = true;
        // No link opener is started unless a test names one.
        config.hostProperties = {{"opener", ""}, {"testProbe", "from the command line"}};
        if (!jnisupport::startJavaVM(config)) return nullptr;
    }
    return jnisupport::getEnv();
}

namespace detail {

bool lookupStatic(jnisupport::MethodInfo& info, const char* cls, const char* name, const char* sig) {
    if (!jvm()) {
        ADD_FAILURE() << "no Java VM";
        return false;
    }
    bool ok = jnisupport::getStaticMethodInfo(info, cls, name, sig);
    EXPECT_TRUE(ok) << cls << "." << name << sig;
    return ok;
}

void finish(jnisupport::MethodInfo& info, const char* name) {
    EXPECT_FALSE(jnisupport::checkException(info.env, "test")) << "exception from " << name;
    info.release();
}

}  // namespace detail

void hostSet(const std::string& key, const std::string& value) {
    JNIEnv* env = jvm();
    if (!env) return;
    JStr k(env, key), v(env, value);
    callVoid(kHostState, "set", "(Ljava/lang/String;Ljava/lang/String;)V", k.get(), v.get());
}

void hostUnset(const std::string& key) {
    JNIEnv* env = jvm();
    if (!env) return;
    JStr k(env, key);
    callVoid(kHostState, "set", "(Ljava/lang/String;Ljava/lang/String;)V", k.get(), static_cast<jstring>(nullptr));
}

std::string hostGet(const std::string& key) {
    JNIEnv* env = jvm();
    if (!env) return std::string();
    JStr k(env, key);
    return callString(kHostState, "get", "(Ljava/lang/String;)Ljava/lang/String;", k.get());
}

std::string takeCalls() { return callString(kHostState, "takeCalls", "()Ljava/lang/String;"); }

void pump() { callVoid(kHostState, "pump", "()V"); }

void flushHost() { callVoid(kHostState, "flush", "()V"); }

std::string makeTempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vqtest-XXXXXX";
    if (!mkdtemp(&pattern[0])) return std::string();
    return pattern + "/";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace vqtest
