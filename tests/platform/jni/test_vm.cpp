/*
 * Drives a running VM with calls crossing in both directions. The tests call Java methods through
 * vqtest, and the Java native volumeCallback lands in the exported function below, which records
 * the call in two globals. Answers that Java queues wait there until the pump runs. The tests
 * share one VM and its state, so those that count calls reset the counter first.
 */
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "jni/JavaVm.h"
#include "support_jvm.h"

namespace {

int g_volumeCalls = 0;
bool g_lastMuted = false;

}  // namespace

// This program implements one host native; the others stay unregistered.
extern "C" JNIEXPORT void JNICALL Java_com_vodaduzodiza_util_VolumeChecker_volumeCallback(JNIEnv*, jclass,
                                                                                        jboolean muted) {
    ++g_volumeCalls;
    // A jboolean is a byte, so comparing it with JNI_FALSE turns a non-zero value into true.
    g_lastMuted = muted != JNI_FALSE;
}

namespace {

// JNI escapes _ as _1, ; as _2 and [ as _3. Other special characters become _0 and four hex
// digits, so $ (0x24) gives _00024. The UTF-8 bytes C3 A9 are one character, U+00E9, and give a
// single _000e9.
TEST(JavaVm, MangledNames) {
    struct Case {
        const char* cls;
        const char* method;
        const char* expected;
    } cases[] = {
        {"com/vodaduzodiza/util/VolumeChecker", "volumeCallback",
         "Java_com_vodaduzodiza_util_VolumeChecker_volumeCallback"},
        {"com/vodaduzodiza/audiorecord/AudioRecordManager", "stopRecord_",
         "Java_com_vodaduzodiza_audiorecord_AudioRecordManager_stopRecord_1"},
        {"a/b$C", "m", "Java_a_b_00024C_m"},
        {"p/K", "\xC3\xA9", "Java_p_K__000e9"},
    };
    for (const auto& c : cases) EXPECT_EQ(jnisupport::jniShortName(c.cls, c.method), c.expected);
    EXPECT_EQ(jnisupport::jniMangle("[Ljava/lang/String;"), "_3Ljava_lang_String_2");
}

TEST(JavaVm, StartsOnceAndReturnsTheRunningVm) {
    ASSERT_NE(vqtest::jvm(), nullptr);
    JavaVM* vm = jnisupport::getJavaVM();
    ASSERT_NE(vm, nullptr);
    // A second start ignores its config: this jar does not exist, yet the running VM comes back.
    jnisupport::VmConfig other;
    other.classPath = "/nonexistent.jar";
    EXPECT_EQ(jnisupport::startJavaVM(other), vm);
    // The host jar is still on the class path.
    jnisupport::MethodInfo info;
    EXPECT_TRUE(jnisupport::getStaticMethodInfo(info, "vqhost/HostState", "pump", "()V"));
    info.release();
}

TEST(JavaVm, RegisteredNativeRunsTheProgramsFunction) {
    ASSERT_NE(vqtest::jvm(), nullptr);
    g_volumeCalls = 0;
    vqtest::callVoid("com/vodaduzodiza/util/VolumeChecker", "volumeCallback", "(Z)V", JNI_TRUE);
    EXPECT_EQ(g_volumeCalls, 1);
    EXPECT_TRUE(g_lastMuted);
}

TEST(JavaVm, PumpDeliversQueuedAnswers) {
    ASSERT_NE(vqtest::jvm(), nullptr);
    g_volumeCalls = 0;
    vqtest::callVoid("com/vodaduzodiza/enginekit/EnginekitHelperExt", "isMuteHWButton", "()V");
    vqtest::callVoid("com/vodaduzodiza/enginekit/EnginekitHelperExt", "isMuteHWButton", "()V");
    // Both answers wait in the queue, so the count stays 0 until the pump delivers them. The
    // second pump finds nothing left and adds nothing.
    EXPECT_EQ(g_volumeCalls, 0);
    jnisupport::pumpHostAnswers();
    EXPECT_EQ(g_volumeCalls, 2);
    EXPECT_FALSE(g_lastMuted);
    jnisupport::pumpHostAnswers();
    EXPECT_EQ(g_volumeCalls, 2);
    vqtest::takeCalls();
}

TEST(JavaVm, RegistrationSkipsFunctionsTheProgramLacks) {
    JNIEnv* env = vqtest::jvm();
    ASSERT_NE(env, nullptr);
    engine::LogCapture log;
    // The result is the number of natives bound: 0 when the program exports none of them, -1 when
    // the class is not found.
    EXPECT_EQ(jnisupport::registerNativeMethods(env, "com/vodaduzodiza/util/VolumeChecker"), 1);
    EXPECT_EQ(jnisupport::registerNativeMethods(env, "com/vodaduzodiza/enginekit/EnginekitHandlerExt"), 0);
    EXPECT_TRUE(log.contains(
        "No native function Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callbackJS for "
        "com/vodaduzodiza/enginekit/EnginekitHandlerExt.callbackJS(Ljava/lang/String;J)V",
        "EngineJNI"));
    EXPECT_TRUE(log.contains("EnginekitHandlerExt.callSuccess()V"));
    EXPECT_FALSE(log.contains("CameraEventHandlerBridge"));
    EXPECT_EQ(jnisupport::registerNativeMethods(env, "com/vodaduzodiza/camera/CameraEventHandlerBridge"), 0);
    EXPECT_TRUE(log.contains("CameraEventHandlerBridge.callSuccess([BII)V"));
    EXPECT_EQ(jnisupport::registerNativeMethods(env, "no/such/Class"), -1);
    // A failed class lookup raises a Java exception, which has to be cleared before further JNI
    // calls.
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST(JavaVm, CallingAnUnregisteredNativeFromAnAnswerIsCaught) {
    ASSERT_NE(vqtest::jvm(), nullptr);
    // The answer calls EnginekitHandlerExt.dialogOkClick, which this program does not export.
    vqtest::callVoid("vqhost/HostState", "clickOk", "()V");
    vqtest::pump();
    // The failing answer leaves the queue as well, so the next pump does not meet it again.
    EXPECT_EQ(vqtest::callInt("vqhost/HostState", "pending", "()I"), 0);
}

TEST(JavaVm, HostPropertiesReachTheHost) {
    ASSERT_NE(vqtest::jvm(), nullptr);
    EXPECT_EQ(vqtest::hostGet("testProbe"), "from the command line");
    EXPECT_EQ(vqtest::hostGet("installedSchemes"), "http://,https://,mailto:");
    JNIEnv* env = vqtest::jvm();
    vqtest::JStr key(env, "vqhost.versionName"), value(env, "7.5");
    vqtest::callString("java/lang/System", "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                       key.get(), value.get());
    EXPECT_EQ(vqtest::hostGet("versionName"), "7.5");
    // A value set on the host hides the system property, and unsetting it uncovers the property
    // again: 7.5, then 8.0, then 7.5.
    vqtest::hostSet("versionName", "8.0");
    EXPECT_EQ(vqtest::hostGet("versionName"), "8.0");
    vqtest::hostUnset("versionName");
    EXPECT_EQ(vqtest::hostGet("versionName"), "7.5");
}

}  // namespace
