/*
 * Gives each thread its JNI environment for the installed VM and builds lookups, string conversion
 * and exception clearing on top. The atomic VM pointer is the state shared between threads; getEnv
 * reads it, attaches the thread if necessary and records that in a thread-local object whose
 * destructor detaches again. Strings cross the border as UTF-16, converted here, because JNI's own
 * UTF functions use a modified UTF-8. Local references handed out belong to the calling thread,
 * and the caller has to release them.
 */
#include "jni/JniSupport.h"

#include <atomic>

#include "engine/Log.h"
#include "engine/Utf8.h"

namespace jnisupport {

const char* const kEngineHelperClass = "vqengine/EngineHelper";
const char* const kLogTag = "EngineJNI";

namespace {

std::atomic<JavaVM*> g_vm{nullptr};

// Detaches the thread at thread exit when `getEnv` attached it, and only from the VM it was
// attached to (a VM destroyed meanwhile is left alone).
struct ThreadAttachment {
    // Set by getEnv after it attached this thread. It stays null on threads attached by other
    // means, which are therefore not detached here.
    JavaVM* vm = nullptr;
    ~ThreadAttachment() {
        if (vm && g_vm.load() == vm) vm->DetachCurrentThread();
    }
};
thread_local ThreadAttachment t_attachment;

constexpr char16_t kReplacement = 0xFFFD;

// Code points from 0x10000 up become a surrogate pair. U+1F600 leaves 0xF600 after the
// subtraction; its upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

bool lookup(MethodInfo& info, const char* className, const char* methodName, const char* signature,
            bool isStatic) {
    if (!className || !methodName || !signature) {
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "Method lookup with a null name");
        return false;
    }
    JNIEnv* env = getEnv();
    if (!env) return false;
    jclass cls = env->FindClass(className);
    if (!cls) {
        env->ExceptionClear();
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "Failed to find class %s", className);
        return false;
    }
    jmethodID mid = isStatic ? env->GetStaticMethodID(cls, methodName, signature)
                             : env->GetMethodID(cls, methodName, signature);
    if (!mid) {
        env->ExceptionClear();
        env->DeleteLocalRef(cls);
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "Failed to find %smethod id of %s %s in %s",
                         isStatic ? "static " : "", methodName, signature, className);
        return false;
    }
    // Written only once everything was found, so a failed lookup leaves the caller's info as it
    // was. The class reference passes to the caller.
    info.env = env;
    info.classID = cls;
    info.methodID = mid;
    return true;
}

}  // namespace

// Has to run on the thread that did the lookup, since the environment and the local reference
// belong to it. A second call does nothing.
void MethodInfo::release() {
    if (env && classID) env->DeleteLocalRef(classID);
    env = nullptr;
    classID = nullptr;
    methodID = nullptr;
}

void setJavaVM(JavaVM* vm) { g_vm.store(vm); }

JavaVM* getJavaVM() { return g_vm.load(); }

JNIEnv* getEnv() {
    JavaVM* vm = g_vm.load();
    if (!vm) {
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "No Java VM is running");
        return nullptr;
    }
    JNIEnv* env = nullptr;
    jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion);
    if (rc == JNI_OK) return env;
    if (rc == JNI_EDETACHED) {
        // Attached as a daemon so that DestroyJavaVM does not wait for this thread to end.
        if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK || !env) {
            engine::logPrint(engine::LOG_DEBUG, kLogTag, "Failed to attach the thread to the Java VM");
            return nullptr;
        }
        t_attachment.vm = vm;
        return env;
    }
    // An unsupported version logs this line and the general one below.
    if (rc == JNI_EVERSION) {
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "JNI interface version 1.4 not supported");
    }
    engine::logPrint(engine::LOG_DEBUG, kLogTag, "Failed to get the environment using GetEnv()");
    return nullptr;
}

bool getStaticMethodInfo(MethodInfo& info, const char* className, const char* methodName, const char* signature) {
    return lookup(info, className, methodName, signature, true);
}

bool getMethodInfo(MethodInfo& info, const char* className, const char* methodName, const char* signature) {
    return lookup(info, className, methodName, signature, false);
}

std::u16string utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    // Enough for the whole result: a sequence of one to three bytes gives one unit, one of four
    // bytes gives two, and an invalid byte gives one replacement.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    for (size_t i = 0, n = utf8.size(); i < n;) {
        const engine::utf8::Sequence q = engine::utf8::read(s + i, n - i);
        if (q.valid) {
            appendUtf16(out, q.codePoint);
            i += q.length;
        } else if (!q.complete) {
            // Truncated sequence: the lead byte is replaced, the bytes after it are read again.
            out.push_back(kReplacement);
            ++i;
        } else {
            // Overlong form, out of range, an encoded surrogate or a byte that cannot lead: one
            // replacement per byte.
            out.append(q.expected, kReplacement);
            i += q.expected;
        }
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    const size_t n = utf16.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t c = utf16[i];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate at the end of
        // the text fails the length test and falls to the next branch as a lone one.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            engine::utf8::append(out, cp);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            engine::utf8::append(out, kReplacement);
        } else {
            engine::utf8::append(out, c);
        }
    }
    return out;
}

std::string toUtf8(JNIEnv* env, jstring str) {
    if (!env || !str) return std::string();
    jsize len = env->GetStringLength(str);
    if (len <= 0) return std::string();
    std::u16string buf(static_cast<size_t>(len), u'\0');
    static_assert(sizeof(jchar) == sizeof(char16_t), "jchar is UTF-16");
    // Copies raw UTF-16 instead of using GetStringUTFChars, which would encode NUL and characters
    // outside the basic plane differently from standard UTF-8.
    env->GetStringRegion(str, 0, len, reinterpret_cast<jchar*>(&buf[0]));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return std::string();
    }
    return utf16ToUtf8(buf);
}

jstring newString(JNIEnv* env, const std::string& utf8) {
    if (!env) return nullptr;
    std::u16string u = utf8ToUtf16(utf8);
    // The length is passed explicitly, so NUL characters inside the text are kept.
    jstring s = env->NewString(reinterpret_cast<const jchar*>(u.data()), static_cast<jsize>(u.size()));
    if (!s) {
        env->ExceptionClear();
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "Failed to make a Java string");
    }
    return s;
}

// Call it right after a Java call that may throw, before the next JNI call. A null tag falls back
// to kLogTag.
bool checkException(JNIEnv* env, const char* tag) {
    if (!env || !env->ExceptionCheck()) return false;
    engine::logPrint(engine::LOG_DEBUG, tag ? tag : kLogTag, "Java exception pending; described on stderr");
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

jobject newStringHashMap(JNIEnv* env, const std::vector<std::pair<std::string, std::string>>& entries,
                         const char* tag) {
    if (!env) return nullptr;
    LocalRef<jclass> cls(env, env->FindClass("java/util/HashMap"));
    if (!cls) {
        env->ExceptionClear();
        engine::logPrint(engine::LOG_DEBUG, tag, "Failed to find class of %s", "java/util/HashMap");
        return nullptr;
    }
    jmethodID init = env->GetMethodID(cls.get(), "<init>", "()V");
    jmethodID put = env->GetMethodID(cls.get(), "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
    if (!init || !put) {
        env->ExceptionClear();
        engine::logPrint(engine::LOG_DEBUG, tag, "Failed to find the constructor or put of java/util/HashMap");
        return nullptr;
    }
    jobject map = env->NewObject(cls.get(), init);
    if (!map) {
        env->ExceptionClear();
        engine::logPrint(engine::LOG_DEBUG, tag, "Failed to make a java/util/HashMap");
        return nullptr;
    }
    for (const auto& kv : entries) {
        LocalRef<jstring> key(env, newString(env, kv.first));
        LocalRef<jstring> value(env, newString(env, kv.second));
        // put returns the value it replaced, which is a local reference to free as well. With a
        // repeated key the last entry wins.
        LocalRef<jobject> previous(env, env->CallObjectMethod(map, put, key.get(), value.get()));
        if (checkException(env, tag)) {
            // A half-filled map is dropped, so the caller gets a complete one or null.
            env->DeleteLocalRef(map);
            return nullptr;
        }
    }
    return map;
}

}  // namespace jnisupport
