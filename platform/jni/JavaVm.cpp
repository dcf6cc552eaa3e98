/*
 * Creates the Java VM, binds the native methods of its host classes to exported C functions found
 * by reflection and symbol lookup, and tears the VM down again. startJavaVM builds the options,
 * creates the VM, registers the natives and then publishes the VM through setJavaVM, which is
 * where getEnv finds it. One mutex guards the state and the started VM's pointer, so start and
 * stop exclude each other. pumpHostAnswers takes no lock and goes by the published pointer, so it
 * does nothing until a start has completed.
 */
#include "jni/JavaVm.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine/Log.h"
#include "jni/JniSupport.h"

#ifndef VQ_HOST_JAR_BUILD_PATH
#define VQ_HOST_JAR_BUILD_PATH "vqhost.jar"
#endif

namespace jnisupport {

namespace {

// None goes to Running, or straight to Stopped when creation fails, and Running goes to Stopped.
// Nothing leads out of Stopped.
enum class VmState { None, Running, Stopped };

// Held for the whole of startJavaVM and stopJavaVM, including the Java code they run. That code
// must not call either function on the same thread, because the mutex is not recursive.
std::mutex g_vmMutex;
VmState g_state = VmState::None;
// Non-null exactly while g_state is Running.
JavaVM* g_startedVm = nullptr;

bool fileExists(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

// Keeps the trailing slash so that a file name can be appended: "/opt/app/run" gives "/opt/app/".
// On failure the result is empty, and the caller's path becomes relative to the working directory.
std::string executableDir() {
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::string();
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// True (exception described and cleared) when the last call threw.
bool threw(JNIEnv* env) { return checkException(env, kLogTag); }

// The JNI type descriptor of a java.lang.Class object; "" on failure.
std::string descriptorOf(JNIEnv* env, jclass classClass, jobject type) {
    // Class.getName gives a primitive type its keyword, which has to be mapped to the one-letter
    // descriptor.
    static const char* const kPrimitives[][2] = {
        {"boolean", "Z"}, {"byte", "B"}, {"char", "C"},   {"short", "S"}, {"int", "I"},
        {"long", "J"},    {"float", "F"}, {"double", "D"}, {"void", "V"},
    };
    jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    jmethodID isPrimitive = env->GetMethodID(classClass, "isPrimitive", "()Z");
    jmethodID isArray = env->GetMethodID(classClass, "isArray", "()Z");
    if (!getName || !isPrimitive || !isArray || !type) {
        // A failed GetMethodID leaves an exception pending, and most JNI calls are not allowed
        // while one is.
        env->ExceptionClear();
        return std::string();
    }
    LocalRef<jstring> nameRef(env, static_cast<jstring>(env->CallObjectMethod(type, getName)));
    if (threw(env)) return std::string();
    std::string name = toUtf8(env, nameRef.get());
    jboolean primitive = env->CallBooleanMethod(type, isPrimitive);
    if (threw(env)) return std::string();
    if (primitive) {
        for (const auto& p : kPrimitives)
            if (name == p[0]) return p[1];
        return std::string();
    }
    jboolean array = env->CallBooleanMethod(type, isArray);
    if (threw(env)) return std::string();
    // getName separates packages with dots, descriptors with slashes. java.lang.String becomes
    // java/lang/String here and is wrapped to "Ljava/lang/String;" at the end, while an array name
    // already has that form.
    for (char& c : name)
        if (c == '.') c = '/';
    if (array) return name;  // already "[I", "[Ljava/lang/String;"
    return "L" + name + ";";
}

// Searches the global symbol scope, so a function in the executable itself is found only if it was
// exported to the dynamic symbol table.
void* findSymbol(const std::string& name) { return dlsym(RTLD_DEFAULT, name.c_str()); }

}  // namespace

const std::vector<std::string>& hostNativeClasses() {
    static const std::vector<std::string> classes = {
        "com/vodaduzodiza/util/VolumeChecker",
        "com/vodaduzodiza/enginekit/EnginekitHandlerExt",
        "com/vodaduzodiza/camera/CameraEventHandlerBridge",
        "com/dwolvix/audiorecord/AudioRecordEventHandlerBridge",
    };
    return classes;
}

// An empty VQ_HOST_JAR counts as unset. A non-empty one is returned without a check that the file
// exists, so a wrong path shows up later as classes that cannot be found.
std::string defaultHostJarPath() {
    if (const char* env = std::getenv("VQ_HOST_JAR")) {
        if (*env) return env;
    }
    std::string beside = executableDir() + "vqhost.jar";
    if (fileExists(beside)) return beside;
    return VQ_HOST_JAR_BUILD_PATH;
}

// Works on UTF-16 units, so a character outside the basic plane yields two escapes. "com/a_b"
// gives "com_a_1b": the real underscore gets a suffix to stay distinct from a separator. "$" gives
// "_00024".
std::string jniMangle(const std::string& name) {
    std::string out;
    std::u16string u = utf8ToUtf16(name);
    for (char16_t c : u) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out.push_back(static_cast<char>(c));
        } else if (c == '/' || c == '.') {
            out.push_back('_');
        } else if (c == '_') {
            out += "_1";
        } else if (c == ';') {
            out += "_2";
        } else if (c == '[') {
            out += "_3";
        } else {
            // "_0", four hex digits and the NUL take 7 bytes; a char16_t never needs more than
            // four digits.
            char buf[8];
            std::snprintf(buf, sizeof(buf), "_0%04x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

std::string jniShortName(const std::string& className, const std::string& methodName) {
    return "Java_" + jniMangle(className) + "_" + jniMangle(methodName);
}

// Only methods declared by the class itself are seen, not inherited ones, and the test is for the
// native bit alone. The result is -1 when the class or the reflection methods cannot be reached,
// and 0 when nothing could be bound.
int registerNativeMethods(JNIEnv* env, const std::string& className) {
    if (!env) return -1;
    LocalRef<jclass> cls(env, env->FindClass(className.c_str()));
    if (!cls) {
        env->ExceptionClear();
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "Failed to find class %s to register its natives",
                         className.c_str());
        return -1;
    }
    LocalRef<jclass> classClass(env, env->FindClass("java/lang/Class"));
    LocalRef<jclass> methodClass(env, env->FindClass("java/lang/reflect/Method"));
    if (!classClass || !methodClass) {
        env->ExceptionClear();
        return -1;
    }
    jmethodID getDeclaredMethods =
        env->GetMethodID(classClass.get(), "getDeclaredMethods", "()[Ljava/lang/reflect/Method;");
    jmethodID getModifiers = env->GetMethodID(methodClass.get(), "getModifiers", "()I");
    jmethodID getName = env->GetMethodID(methodClass.get(), "getName", "()Ljava/lang/String;");
    jmethodID getParameterTypes = env->GetMethodID(methodClass.get(), "getParameterTypes", "()[Ljava/lang/Class;");
    jmethodID getReturnType = env->GetMethodID(methodClass.get(), "getReturnType", "()Ljava/lang/Class;");
    if (!getDeclaredMethods || !getModifiers || !getName || !getParameterTypes || !getReturnType) {
        env->ExceptionClear();
        return -1;
    }
    LocalRef<jobjectArray> methods(env,
                                   static_cast<jobjectArray>(env->CallObjectMethod(cls.get(), getDeclaredMethods)));
    if (threw(env) || !methods) return -1;

    constexpr jint kNative = 0x0100;  // java.lang.reflect.Modifier.NATIVE
    struct Found {
        std::string name, signature;
        void* fn;
    };
    std::vector<Found> found;
    const jsize count = env->GetArrayLength(methods.get());
    for (jsize i = 0; i < count; ++i) {
        // The references made in one pass are freed at its end, so a class with many methods does
        // not pile them up.
        LocalRef<jobject> method(env, env->GetObjectArrayElement(methods.get(), i));
        jint modifiers = env->CallIntMethod(method.get(), getModifiers);
        // A method whose reflection throws is skipped alone; the others are still bound.
        if (threw(env) || (modifiers & kNative) == 0) continue;
        LocalRef<jstring> nameRef(env, static_cast<jstring>(env->CallObjectMethod(method.get(), getName)));
        if (threw(env)) continue;
        std::string name = toUtf8(env, nameRef.get());
        LocalRef<jobjectArray> params(
            env, static_cast<jobjectArray>(env->CallObjectMethod(method.get(), getParameterTypes)));
        if (threw(env)) continue;
        LocalRef<jobject> ret(env, env->CallObjectMethod(method.get(), getReturnType));
        if (threw(env)) continue;
        std::string args;
        bool complete = true;
        const jsize nParams = params ? env->GetArrayLength(params.get()) : 0;
        for (jsize p = 0; p < nParams; ++p) {
            LocalRef<jobject> type(env, env->GetObjectArrayElement(params.get(), p));
            std::string d = descriptorOf(env, classClass.get(), type.get());
            complete = complete && !d.empty();
            args += d;
        }
        std::string result = descriptorOf(env, classClass.get(), ret.get());
        if (!complete || result.empty()) {
            engine::logPrint(engine::LOG_DEBUG, kLogTag, "Cannot describe native %s.%s; left unregistered",
                             className.c_str(), name.c_str());
            continue;
        }
        std::string signature = "(" + args + ")" + result;
        std::string shortName = jniShortName(className, name);
        // The short name is tried first and would match each overload of a method, so overloaded
        // natives should export long names. For f(int, String) the arguments "ILjava/lang/String;"
        // add "__ILjava_lang_String_2".
        void* fn = findSymbol(shortName);
        if (!fn) fn = findSymbol(shortName + "__" + jniMangle(args));  // the long name of overloads
        if (!fn) {
            engine::logPrint(engine::LOG_DEBUG, kLogTag, "No native function %s for %s.%s%s; left unregistered",
                             shortName.c_str(), className.c_str(), name.c_str(), signature.c_str());
            continue;
        }
        found.push_back({name, signature, fn});
    }
    if (found.empty()) return 0;
    std::vector<JNINativeMethod> table;
    table.reserve(found.size());
    // The table borrows pointers into the strings of found, so found must be complete before this
    // loop and stay unchanged until RegisterNatives returns.
    for (auto& f : found) table.push_back({&f.name[0], &f.signature[0], f.fn});
    if (env->RegisterNatives(cls.get(), table.data(), static_cast<jint>(table.size())) != JNI_OK) {
        checkException(env, kLogTag);
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "RegisterNatives failed for %s", className.c_str());
        return 0;
    }
    return static_cast<int>(table.size());
}

JavaVM* startJavaVM(const VmConfig& config) {
    std::lock_guard<std::mutex> lock(g_vmMutex);
    if (g_state == VmState::Running) return g_startedVm;
    if (g_state == VmState::Stopped) {
        engine::logPrint(engine::LOG_ERROR, kLogTag, "The Java VM was stopped; a process can start only one");
        return nullptr;
    }
    {
        // The JDK allows one VM per process, also one made by someone else.
        JavaVM* existing = nullptr;
        jsize n = 0;
        // The state stays None on this path, since no creation was attempted; a later call checks
        // again.
        if (JNI_GetCreatedJavaVMs(&existing, 1, &n) == JNI_OK && n > 0) {
            engine::logPrint(engine::LOG_ERROR, kLogTag, "A Java VM already runs in this process");
            return nullptr;
        }
    }

    std::vector<std::string> options;
    options.push_back("-Djava.class.path=" + (config.classPath.empty() ? defaultHostJarPath() : config.classPath));
    // With -Xrs the VM leaves signals such as SIGINT and SIGTERM to the program.
    options.push_back("-Xrs");
    options.push_back("-Djava.awt.headless=true");
    if (config.checkJni) options.push_back("-Xcheck:jni");
    for (const auto& kv : config.hostProperties) {
        // A key "a=b" with value "c" would set vqhost.a to "b=c", and a NUL would cut the option
        // short. Such an entry is dropped and the start goes on.
        if (kv.first.empty() || kv.first.find('=') != std::string::npos ||
            kv.first.find('\0') != std::string::npos || kv.second.find('\0') != std::string::npos) {
            engine::logPrint(engine::LOG_WARN, kLogTag, "Host property with an invalid key skipped");
            continue;
        }
        options.push_back("-Dvqhost." + kv.first + "=" + kv.second);
    }
    for (const auto& o : config.extraOptions) options.push_back(o);

    std::vector<JavaVMOption> vmOptions(options.size());
    for (size_t i = 0; i < options.size(); ++i) {
        // The VM gets pointers into options, which therefore must not grow after this loop begins
        // and must outlive the creation call.
        vmOptions[i].optionString = &options[i][0];
        vmOptions[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    // An unknown option, for example in extraOptions, makes the creation fail, and that uses up
    // the process's one attempt.
    args.ignoreUnrecognized = JNI_FALSE;

    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jint rc = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK || !vm || !env) {
        engine::logPrint(engine::LOG_ERROR, kLogTag, "JNI_CreateJavaVM failed (%d)", static_cast<int>(rc));
        // A failed creation still counts: the JDK does not support a second attempt.
        g_state = VmState::Stopped;
        return nullptr;
    }
    g_startedVm = vm;
    g_state = VmState::Running;
    // Runs before setJavaVM so that threads which get their environment through getEnv find the
    // natives already bound. A class that fails to register does not fail the start.
    for (const auto& cls : config.nativeClasses) registerNativeMethods(env, cls);
    setJavaVM(vm);
    return vm;
}

void pumpHostAnswers() {
    static std::atomic<bool> reported{false};
    // Checked first because getEnv would log a line at every frame while no VM runs.
    if (!getJavaVM()) return;
    JNIEnv* env = getEnv();
    if (!env) return;
    jclass cls = env->FindClass("vqhost/HostState");
    jmethodID pump = cls ? env->GetStaticMethodID(cls, "pump", "()V") : nullptr;
    if (!pump) {
        env->ExceptionClear();
        if (cls) env->DeleteLocalRef(cls);
        if (!reported.exchange(true))
            engine::logPrint(engine::LOG_DEBUG, kLogTag, "Host has no vqhost/HostState.pump; answers are not delivered");
        return;
    }
    env->CallStaticVoidMethod(cls, pump);
    checkException(env, kLogTag);
    // A native thread may not return into Java for a long time, so without this each call would
    // leave one more local reference behind.
    env->DeleteLocalRef(cls);
}

namespace {

// Waits for the host's background writes (call log, analytics lines): they run on a daemon thread
// that the VM's end would cut short.
void flushHost(JNIEnv* env) {
    // Best effort: a missing class or method, or an exception, does not stop the shutdown.
    if (!env) return;
    jclass cls = env->FindClass("vqhost/HostState");
    jmethodID flush = cls ? env->GetStaticMethodID(cls, "flush", "()V") : nullptr;
    if (flush) {
        env->CallStaticVoidMethod(cls, flush);
        checkException(env, kLogTag);
    } else {
        env->ExceptionClear();
    }
    if (cls) env->DeleteLocalRef(cls);
}

}  // namespace

void stopJavaVM() {
    std::lock_guard<std::mutex> lock(g_vmMutex);
    if (g_state != VmState::Running) return;
    // Must come before the VM is uninstalled, because getEnv goes through the installed pointer.
    flushHost(getEnv());
    // Uninstalled before it is destroyed, so that getEnv hands out no new environments and exiting
    // threads no longer try to detach from it.
    setJavaVM(nullptr);
    g_startedVm->DestroyJavaVM();
    g_startedVm = nullptr;
    g_state = VmState::Stopped;
}

}  // namespace jnisupport
