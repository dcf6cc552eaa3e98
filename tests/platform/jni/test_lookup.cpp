/*
 * Checks that the native side and the Java host agree on classes, method names and signatures, and
 * that the JNI helpers behave well when they do not. A table of expected methods is looked up
 * entry by entry through MethodInfo, whose class reference is released after use. Further tests
 * cover failed lookups, attaching of other threads, clearing of exceptions and the building of
 * string maps. All tests use the one VM from vqtest::jvm(), so they must leave no exception
 * pending and no recorded calls that would confuse a later test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/Log.h"
#include "support_jvm.h"

namespace {

// One row of the table. The signature must match exactly, including the return type, because JNI
// compares it as text. isStatic selects the lookup function, as static and instance methods are
// found by different JNI calls.
struct HostMethod {
    const char* cls;
    const char* name;
    const char* signature;
    bool isStatic;
};

const char* const kHelper = "com/vodaduzodiza/enginekit/EnginekitHelperExt";
const char* const kLocalytics = "com/vodaduzodiza/localytics/LocalyticsBridge";
const char* const kFlurry = "com/vodaduzodiza/flurry/FlurryBridge";
const char* const kRecorder = "com/vodaduzodiza/audiorecord/AudioRecordManager";
const char* const kScreen = "com/vodaduzodiza/screenrecord/ScreenRecord";
const char* const kEncoder = "com/vodaduzodiza/encoder/Encoder";
const char* const kState = "vqhost/HostState";

// Every host method the native side calls, with the signature it uses.
const HostMethod kHostMethods[] = {
    {kHelper, "openUrl", "(Ljava/lang/String;)Z", true},
    {kHelper, "canOpenUrl", "(Ljava/lang/String;)Z", true},
    {kHelper, "getManufacturer", "()Ljava/lang/String;", true},
    {kHelper, "getVersionName", "()Ljava/lang/String;", true},
    {kHelper, "isMuteHWButton", "()V", true},
    {kHelper, "isNetworkConnected", "()Z", true},
    {kHelper, "getAndroidVersion", "()I", true},
    {kHelper, "removeUserDefault", "()Z", true},
    {kHelper, "setKeyboardType", "(I)V", true},
    {kHelper, "closeKeyboard", "()V", true},
    {kHelper, "saveImageToLibrary", "(Ljava/lang/String;)V", true},
    {kHelper, "showDialog", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", true},
    {kHelper, "showDialog", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", true},
    {kHelper, "playVideo", "(Ljava/lang/String;)V", true},
    {kHelper, "presentLocalNotification",
     "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZIIILjava/lang/String;)V", true},
    {kHelper, "cancelLocalNotification", "(Ljava/lang/String;Ljava/lang/String;)V", true},
    {kHelper, "copyAssets", "(Ljava/lang/String;Ljava/lang/String;)Z", true},
    {kHelper, "replaceFile", "(Ljava/lang/String;Ljava/lang/String;)V", true},
    {kHelper, "replaceInFile", "(Ljava/lang/String;Ljava/util/Map;)Z", true},
    {kHelper, "shareFile", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", true},
    {kHelper, "getInches", "()D", true},
    {kHelper, "setAutotestingText", "(Ljava/lang/String;)V", true},
    {kHelper, "getTestEnvEnabled", "()Z", true},
    {kHelper, "getFlagByNumber", "(I)Z", true},
    {kHelper, "getValueForKey", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", true},
    {kHelper, "isLanguageOn", "()Z", true},
    {kHelper, "initLanguageDisplay", "()Ljava/lang/String;", true},
    {kHelper, "initVersionNumberDisplay", "()V", true},
    {kHelper, "initMemoryDisplay", "()V", true},
    {kHelper, "initFlagsDisplay", "()V", true},
    {kHelper, "showProgressWheel", "(Z)V", true},
    {kHelper, "hideProgressWheel", "()V", true},
    {kHelper, "showSplash", "(ZFFF)V", true},
    {kHelper, "hideSplash", "(ZF)V", true},
    {kHelper, "showCameraView", "(Ljava/lang/String;I)V", true},
    {kHelper, "showLibraryView", "()V", true},
    {kHelper, "displayWebview", "(IIII)V", true},
    {kHelper, "updateUrl", "(Ljava/lang/String;)V", true},
    {kHelper, "loadHtmlFromFile", "(Ljava/lang/String;J)V", true},
    {kHelper, "removeWebview", "()V", true},
    {kHelper, "callJsOnWebview", "(Ljava/lang/String;Ljava/util/Map;J)V", true},
    {kLocalytics, "screenFlow", "(Ljava/lang/String;)V", true},
    {kLocalytics, "tagEvent", "(Ljava/lang/String;)V", true},
    {kLocalytics, "tagEvent", "(Ljava/lang/String;Ljava/util/Map;)V", true},
    {kLocalytics, "tagEvent", "(Ljava/lang/String;Ljava/lang/String;I)V", true},
    {kLocalytics, "tagEvent", "(Ljava/lang/String;Ljava/lang/String;)V", true},
    {kLocalytics, "tagEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", true},
    {kLocalytics, "setDimension", "(Ljava/lang/String;I)V", true},
    {kLocalytics, "rmDimension", "(I)V", true},
    {kLocalytics, "runTimeEvent", "()V", true},
    {kLocalytics, "endTimeEvent", "()V", true},
    {kFlurry, "setAppVersion", "(Ljava/lang/String;)Z", true},
    {kFlurry, "getFlurryAgentVersion", "()Ljava/lang/String;", true},
    {kFlurry, "setShowErrorInLogEnabled", "(Z)V", true},
    {kFlurry, "setDebugLogEnabled", "(Z)V", true},
    {kFlurry, "setLogLevel", "(I)V", true},
    {kFlurry, "startSession", "(Ljava/lang/String;)V", true},
    {kFlurry, "logEvent", "(Ljava/lang/String;)V", true},
    {kFlurry, "logEvent", "(Ljava/lang/String;Z)V", true},
    {kFlurry, "logEvent", "(Ljava/lang/String;Ljava/util/Map;)V", true},
    {kFlurry, "logEvent", "(Ljava/lang/String;Ljava/util/Map;Z)V", true},
    {kFlurry, "endTimedEvent", "(Ljava/lang/String;)V", true},
    {kFlurry, "endTimedEvent", "(Ljava/lang/String;Ljava/util/Map;)V", true},
    {kFlurry, "setUserID", "(Ljava/lang/String;)V", true},
    {kFlurry, "setLatitude", "(DDFF)V", true},
    {kFlurry, "logError", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", true},
    {kFlurry, "setEventLoggingEnabled", "(Z)V", true},
    {kFlurry, "setSessionContinueSeconds", "(I)V", true},
    {kFlurry, "setSecureTransportEnabled", "(Z)V", true},
    {kFlurry, "setCrashReportingEnabled", "(Z)V", true},
    {kFlurry, "setAge", "(I)V", true},
    {kFlurry, "setGender", "(Ljava/lang/String;)V", true},
    {kRecorder, "startRecordingWithFilename_", "(FLjava/lang/String;)Z", true},
    {kRecorder, "stopRecording_", "()V", true},
    {kRecorder, "startRecording_", "(F)Z", true},
    {kRecorder, "playRecord_", "(I)I", true},
    {kRecorder, "stopRecord_", "(I)V", true},
    {kRecorder, "deleteRecord_", "(I)Z", true},
    {kRecorder, "setVolume_", "(F)V", true},
    {kRecorder, "getVolume_", "()F", true},
    {kScreen, "init", "(II)V", true},
    {kScreen, "start", "(Ljava/lang/String;)V", true},
    {kScreen, "setPresentationTime", "(J)V", true},
    {kScreen, "beforeFrame", "()V", true},
    {kScreen, "afterFrame", "()V", true},
    {kScreen, "stop", "()V", true},
    {kScreen, "pause", "()V", true},
    {kScreen, "resume", "()V", true},
    {kEncoder, "<init>", "(II)V", false},
    {kEncoder, "startRecording", "(Ljava/lang/String;)V", false},
    {kEncoder, "writeFrame", "(J[B)V", false},
    {kEncoder, "getColorFormat", "()I", false},
    {kEncoder, "stopRecording", "()V", false},
    {jnisupport::kEngineHelperClass, "getAssetManager", "()Landroid/content/res/AssetManager;", true},
    {jnisupport::kEngineHelperClass, "openURL", "(Ljava/lang/String;)Z", true},
    {jnisupport::kEngineHelperClass, "setKeepScreenOn", "(Z)V", true},
    {kState, "set", "(Ljava/lang/String;Ljava/lang/String;)V", true},
    {kState, "get", "(Ljava/lang/String;)Ljava/lang/String;", true},
    {kState, "takeCalls", "()Ljava/lang/String;", true},
    {kState, "pump", "()V", true},
    {kState, "setMuted", "(Z)V", true},
    {kState, "clickDialog", "(I)V", true},
    {kState, "clickOk", "()V", true},
    {kState, "sendKeyboardHeight", "(I)V", true},
    {kState, "sendJS", "(Ljava/lang/String;J)V", true},
};

// A wrong signature compiles without complaint and fails only when the method is first looked up.
// This test finds such a mismatch for each row, so a changed Java method needs its row changed
// too.
TEST(JniLookup, EveryHostMethodHasItsExactSignature) {
    ASSERT_NE(vqtest::jvm(), nullptr);
    // Created before the loop, so that it covers all lookups. The check at the end then also fails
    // if a lookup succeeds but still logs something.
    engine::LogCapture log;
    for (const auto& m : kHostMethods) {
        jnisupport::MethodInfo info;
        bool found = m.isStatic ? jnisupport::getStaticMethodInfo(info, m.cls, m.name, m.signature)
                                : jnisupport::getMethodInfo(info, m.cls, m.name, m.signature);
        // A soft check, so the loop goes on after a failure and one run names all the rows that do
        // not match.
        EXPECT_TRUE(found) << m.cls << "." << m.name << m.signature;
        if (found) {
            EXPECT_NE(info.classID, nullptr);
            EXPECT_NE(info.methodID, nullptr);
        }
        // Runs for failed lookups as well, so release() has to accept an info that holds no class.
        info.release();
    }
    EXPECT_EQ(log.lines().size(), 0u);
}

// The rows fail at different stages: no such class, no such name, a known name with the wrong
// return type, and a signature that cannot be parsed. The last three give the same message, since
// the class is found and the method id is not.
TEST(JniLookup, MissingClassOrMethodFailsSoftlyWithItsLogLine) {
    JNIEnv* env = vqtest::jvm();
    ASSERT_NE(env, nullptr);
    struct Case {
        const char* cls;
        const char* name;
        const char* signature;
        const char* logLine;
    } cases[] = {
        {"com/vodaduzodiza/NoSuchClass", "openUrl", "()V", "Failed to find class com/vodaduzodiza/NoSuchClass"},
        {kHelper, "noSuchMethod", "()V", "Failed to find static method id of noSuchMethod"},
        {kHelper, "openUrl", "(Ljava/lang/String;)V", "Failed to find static method id of openUrl"},
        {kHelper, "openUrl", "not a signature", "Failed to find static method id of openUrl"},
    };
    for (const auto& c : cases) {
        // A new capture for each row, so that a message from an earlier row cannot satisfy the
        // check. Both openUrl rows expect the same text and would otherwise hide each other.
        engine::LogCapture log;
        jnisupport::MethodInfo info;
        EXPECT_FALSE(jnisupport::getStaticMethodInfo(info, c.cls, c.name, c.signature)) << c.name;
        // The class stays null even where the class itself exists and just the method is missing.
        // A caller whose lookup failed therefore has nothing to release.
        EXPECT_EQ(info.classID, nullptr);
        EXPECT_TRUE(log.contains(c.logLine, "EngineJNI")) << c.logLine;
        // The failed lookup left nothing pending, so the next JNI call is legal.
        EXPECT_FALSE(env->ExceptionCheck());
    }
    jnisupport::MethodInfo info;
    engine::LogCapture log;
    // The real method returns an int, "()I", while a long is asked for here. The return type alone
    // makes the lookup fail.
    EXPECT_FALSE(jnisupport::getMethodInfo(info, kEncoder, "getColorFormat", "()J"));
    EXPECT_TRUE(log.contains("Failed to find method id of getColorFormat", "EngineJNI"));
    // A static method is not found as an instance method.
    EXPECT_FALSE(jnisupport::getMethodInfo(info, kHelper, "openUrl", "(Ljava/lang/String;)Z"));
    // A null class name is answered with false and must not reach the VM, where FindClass expects
    // a valid string.
    EXPECT_FALSE(jnisupport::getStaticMethodInfo(info, nullptr, "x", "()V"));
}

// A native thread must be attached to the VM before it can use JNI. getEnv() does this on first
// use, and the test checks that the attachment ends with the thread, without a call from the
// thread's own code.
TEST(JniLookup, OtherThreadsAreAttachedAndDetachedOnExit) {
    JNIEnv* mainEnv = vqtest::jvm();
    ASSERT_NE(mainEnv, nullptr);
    // Thread.activeCount gives an estimate for the current thread group, so the test compares two
    // readings and allows a small difference.
    auto activeThreads = [] { return vqtest::callInt("java/lang/Thread", "activeCount", "()I"); };
    const int before = activeThreads();
    // The threads run one after another, each joined before the next starts. If they stayed
    // attached, the count would rise by about 40, far above the limit of 5, which leaves room for
    // threads the VM starts itself.
    for (int i = 0; i < 40; ++i) {
        std::thread t([&] {
            JNIEnv* env = jnisupport::getEnv();
            // A failed ASSERT inside the lambda leaves just the lambda. The failure is recorded,
            // but the loop goes on with the next thread.
            ASSERT_NE(env, nullptr);
            EXPECT_NE(env, mainEnv);
            // The same environment on a second request from the same thread.
            EXPECT_EQ(jnisupport::getEnv(), env);
            jnisupport::MethodInfo info;
            ASSERT_TRUE(jnisupport::getStaticMethodInfo(info, kHelper, "isNetworkConnected", "()Z"));
            EXPECT_TRUE(env->CallStaticBooleanMethod(info.classID, info.methodID));
            EXPECT_FALSE(env->ExceptionCheck());
            info.release();
        });
        t.join();
    }
    // Threads that exited were detached again: the VM does not count 40 more threads.
    EXPECT_LT(activeThreads() - before, 5);
    // The 40 isNetworkConnected calls were recorded by the host. They are thrown away so that a
    // later test does not find them in its own list.
    vqtest::takeCalls();
}

TEST(JniLookup, CheckExceptionDescribesAndClears) {
    JNIEnv* env = vqtest::jvm();
    ASSERT_NE(env, nullptr);
    EXPECT_FALSE(jnisupport::checkException(env, "test"));
    jnisupport::MethodInfo info;
    ASSERT_TRUE(jnisupport::getStaticMethodInfo(info, "java/lang/Integer", "parseInt", "(Ljava/lang/String;)I"));
    vqtest::JStr bad(env, "not a number");
    // parseInt throws a NumberFormatException, so the returned number means nothing and is
    // ignored. The exception stays pending in this thread until it is cleared.
    info.env->CallStaticIntMethod(info.classID, info.methodID, bad.get());
    // Runs while the exception is still pending. JNI permits few functions in that state,
    // DeleteLocalRef among them, so release() must stay within those.
    info.release();
    // The same call returned false above, when nothing was pending. It now returns true and also
    // clears the exception, which the next line confirms; without that, further JNI calls would
    // not be allowed.
    EXPECT_TRUE(jnisupport::checkException(env, "test"));
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST(JniLookup, StringHashMapHoldsEveryPair) {
    JNIEnv* env = vqtest::jvm();
    ASSERT_NE(env, nullptr);
    // The pair of empty strings counts as an ordinary entry, so the expected size is 3 and not 2.
    jobject map = jnisupport::newStringHashMap(env, {{"level", "3"}, {"name", "\xC3\xB1u"}, {"", ""}});
    ASSERT_NE(map, nullptr);
    jclass cls = env->GetObjectClass(map);
    jmethodID size = env->GetMethodID(cls, "size", "()I");
    // Generics do not exist at the JNI level: get takes and returns a plain Object. The result is
    // therefore cast to jstring, which holds because the map was filled with strings.
    jmethodID get = env->GetMethodID(cls, "get", "(Ljava/lang/Object;)Ljava/lang/Object;");
    EXPECT_EQ(env->CallIntMethod(map, size), 3);
    EXPECT_FALSE(env->ExceptionCheck());
    vqtest::JStr key(env, "name");
    auto value = static_cast<jstring>(env->CallObjectMethod(map, get, key.get()));
    EXPECT_FALSE(env->ExceptionCheck());
    // The two bytes C3 B1 are one character in UTF-8. Getting the same bytes back shows that the
    // text survives the way into a Java string and out again.
    EXPECT_EQ(jnisupport::toUtf8(env, value), "\xC3\xB1u");
    env->DeleteLocalRef(value);
    env->DeleteLocalRef(cls);
    env->DeleteLocalRef(map);
}

}  // namespace
