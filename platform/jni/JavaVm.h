#pragma once
// Starting and stopping the process's embedded Java VM, and binding the host classes' native
// methods to the functions the program exports.
//
// A process can create one VM only, once: after `stopJavaVM` no other VM can be started.

#include <jni.h>

#include <string>
#include <utility>
#include <vector>

namespace jnisupport {

// Classes whose `static native` methods the program implements.
const std::vector<std::string>& hostNativeClasses();

struct VmConfig {
    // Class path (entries separated by ':'); empty: `defaultHostJarPath()`.
    std::string classPath;
    // Adds -Xcheck:jni (tests).
    bool checkJni = false;
    // Passed as -Dvqhost.<key>=<value>; keys and values must not be empty resp. hold no NUL.
    std::vector<std::pair<std::string, std::string>> hostProperties;
    // Further raw VM options, appended last.
    std::vector<std::string> extraOptions;
    // Classes whose native methods are registered after start; null entries are not allowed.
    std::vector<std::string> nativeClasses = hostNativeClasses();
};

// The host jar: $VQ_HOST_JAR when set, else "vqhost.jar" beside the running program when it
// exists, else the jar of this build tree.
std::string defaultHostJarPath();

// Starts the VM (-Xrs, -Djava.awt.headless=true, the class path, the host properties), registers
// the native methods of `config.nativeClasses` and installs the VM with `setJavaVM`. The calling
// thread stays attached. Returns the VM; when one already runs, returns it without applying
// `config`. Null (logged under "EngineJNI") when the VM cannot be created, also after
// `stopJavaVM`.
JavaVM* startJavaVM(const VmConfig& config);

// Uninstalls and destroys the VM started by `startJavaVM` (waits for non-daemon Java threads).
// Nothing happens when none runs.
void stopJavaVM();

// Delivers the host's queued answers (vqhost/HostState.pump) on the calling thread; the host calls
// it on the main thread at the start of every frame, before the main-thread queue. Does nothing
// without a VM; a host without that class is logged once.
void pumpHostAnswers();

// Registers the `static native` methods that `className` declares, each bound to the function
// named by the JNI short name (`jniShortName`) looked up in the program. A method without such a
// function is logged and left unregistered. Returns the number registered, or -1 (logged,
// exception cleared) when the class is missing.
int registerNativeMethods(JNIEnv* env, const std::string& className);

// "Java_" + mangled class + "_" + mangled method, per the JNI naming rules ('/' -> '_',
// '_' -> "_1", ';' -> "_2", '[' -> "_3", other non-ASCII-alphanumerics -> "_0xxxx").
std::string jniShortName(const std::string& className, const std::string& methodName);
std::string jniMangle(const std::string& name);

}  // namespace jnisupport
