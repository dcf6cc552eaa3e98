// The desktop host's helper class, reached through the real VM.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support_jvm.h"

namespace {

// What the host's answers delivered to this program's native entry points.
struct Answers {
    std::vector<std::string> seen;
};
// Filled by the native callbacks in the order they arrive, and cleared by SetUp. It has no lock,
// so the callbacks must run on the thread that reads it, the one that calls pump().
Answers g_answers;

}  // namespace

extern "C" {
// The VM finds these functions by their exported names, which encode the Java package, class and
// method. Renaming one, or losing the C linkage, breaks the binding without a compile error. Each
// one just records a short text for the tests to compare.
JNIEXPORT void JNICALL Java_com_vodaduzodiza_util_VolumeChecker_volumeCallback(JNIEnv*, jclass, jboolean muted) {
    g_answers.seen.push_back(std::string("volume ") + (muted ? "muted" : "on"));
}
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callSuccess(JNIEnv*, jclass) {
    g_answers.seen.push_back("saved");
}
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callUnSuccess(JNIEnv*, jclass) {
    g_answers.seen.push_back("not saved");
}
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_videoFinished(JNIEnv*, jclass) {
    g_answers.seen.push_back("video finished");
}
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogClick(JNIEnv*, jclass, jint i) {
    g_answers.seen.push_back("dialog " + std::to_string(i));
}
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogOkClick(JNIEnv*, jclass) {
    g_answers.seen.push_back("dialog ok");
}
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_changeRect(JNIEnv*, jclass, jint h) {
    g_answers.seen.push_back("keyboard " + std::to_string(h));
}
// The handle is a 64-bit jlong and is printed in full, so a value cut to 32 bits on its way
// through Java would change the recorded text.
JNIEXPORT void JNICALL Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callbackJS(JNIEnv* env, jclass,
                                                                                   jstring url, jlong handle) {
    g_answers.seen.push_back("js " + jnisupport::toUtf8(env, url) + " " + std::to_string(handle));
}
JNIEXPORT void JNICALL Java_com_vodaduzodiza_camera_CameraEventHandlerBridge_callCancel(JNIEnv*, jclass) {
    g_answers.seen.push_back("camera cancelled");
}
}

namespace {

const char* const kHelper = "com/vodaduzodiza/enginekit/EnginekitHelperExt";
const char* const kState = "vqhost/HostState";

// Settings go through set(), which remembers their keys so that TearDown can remove them from the
// shared host. Calling hostSet directly in a test would leave the value behind for the next one.
class HostHelper : public ::testing::Test {
protected:
    void SetUp() override {
        env = vqtest::jvm();
        ASSERT_NE(env, nullptr);
        dir = vqtest::makeTempDir();
        ASSERT_FALSE(dir.empty());
        set("writable", dir);
        set("opener", "");  // no program is started unless a test names one
        // The order matters: pumping can still deliver answers queued earlier, which land in
        // g_answers, so the recorded calls and answers are cleared after it.
        vqtest::pump();
        vqtest::takeCalls();
        g_answers.seen.clear();
    }
    void TearDown() override {
        for (const auto& k : keys) vqtest::hostUnset(k);
        vqtest::pump();
    }
    // The key is noted before the value is set. A key set twice, such as "dpi" in the inches test,
    // is listed twice and simply unset twice.
    void set(const std::string& key, const std::string& value) {
        keys.push_back(key);
        vqtest::hostSet(key, value);
    }
    bool openUrl(const std::string& url) {
        vqtest::JStr s(env, url);
        return vqtest::callBool(kHelper, "openUrl", "(Ljava/lang/String;)Z", s.get());
    }
    bool canOpenUrl(const std::string& url) {
        vqtest::JStr s(env, url);
        return vqtest::callBool(kHelper, "canOpenUrl", "(Ljava/lang/String;)Z", s.get());
    }
    void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(dir + name, std::ios::binary) << text;
    }

    JNIEnv* env = nullptr;
    std::string dir;
    std::vector<std::string> keys;
};

// Schemes are compared without regard to case, as the HTTPS row shows. Setting installedSchemes
// replaces the default list and does not extend it: mailto is accepted at first and refused once
// the new list leaves it out.
TEST_F(HostHelper, CanOpenUrlAnswersForTheInstalledSchemes) {
    struct Case {
        const char* url;
        bool expected;
    } defaults[] = {
        {"http://example.org", true}, {"HTTPS://example.org", true},    {"mailto:parents@example.org", true},
        {"vodaduzodiza://open", false}, {"ftp://example.org", false}, {"", false},
    };
    for (const auto& c : defaults) EXPECT_EQ(canOpenUrl(c.url), c.expected) << c.url;
    set("installedSchemes", "http://, vodaduzodiza://");
    EXPECT_TRUE(canOpenUrl("vodaduzodiza://open"));
    EXPECT_FALSE(canOpenUrl("mailto:x@example.org"));
}

// Opening is stricter than asking: mailto passes canOpenUrl by default but is refused here, and so
// is a web link with a line break in it. With the empty opener from SetUp, an accepted link still
// answers true although no program runs.
TEST_F(HostHelper, OpenUrlOnlyForWebLinksAndTheInstalledCompanionApp) {
    struct Case {
        const char* url;
        bool expected;
    } cases[] = {
        {"https://example.org/store", true},
        {"http://example.org", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"mailto:x@example.org", false},
        {"vodaduzodiza://open", false},
        {"https://example.org/\nsecond line", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(openUrl(c.url), c.expected) << c.url;
    set("installedSchemes", "http://,https://,vodaduzodiza://");
    EXPECT_TRUE(openUrl("vodaduzodiza://open"));
    set("openUrlResult", "false");
    EXPECT_FALSE(openUrl("https://example.org"));
}

TEST_F(HostHelper, OpenerGetsTheUrlAsOneArgumentWithoutAShell) {
    const std::string script = dir + "opener.sh";
    // The script writes its argument count and first argument to a temporary file, then renames
    // it. The polling loop below thus sees either no file or the whole text, not a half-written
    // one.
    writeFile("opener.sh", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + dir + "args.tmp\"\nmv \"" + dir +
                               "args.tmp\" \"" + dir + "args\"\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    set("opener", script);
    // The address holds a space, a semicolon and a command substitution. A shell would split it
    // and create the two marker files; passed directly, it arrives as one argument, so the script
    // reports a count of 1 and the unchanged text.
    const std::string url = "https://example.org/a b;touch " + dir + "pwned $(touch " + dir + "pwned2)";
    ASSERT_TRUE(openUrl(url));
    std::string args;
    // The opener may still be running when openUrl returns, so its output is polled for up to 200
    // times 25 ms, which is 5 seconds.
    for (int i = 0; i < 200 && args.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        args = vqtest::readFile(dir + "args");
    }
    EXPECT_EQ(args, "1\n" + url + "\n");
    EXPECT_NE(access((dir + "pwned").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "pwned2").c_str(), F_OK), 0);

    set("opener", dir + "missing-opener");
    EXPECT_FALSE(openUrl("https://example.org"));
}

TEST_F(HostHelper, EveryCallIsLoggedInOrder) {
    set("manufacturer", "Maker");
    EXPECT_EQ(vqtest::callString(kHelper, "getManufacturer", "()Ljava/lang/String;"), "Maker");
    vqtest::callVoid(kHelper, "setKeyboardType", "(I)V", 3);
    jobject map = jnisupport::newStringHashMap(env, {{"b", "2"}, {"a", "1"}});
    vqtest::JStr file(env, "page.html");
    // The call answers false and still appears in the log, so recording does not depend on
    // success. The map is printed with sorted keys: b, a go in and {a=1, b=2} comes out.
    EXPECT_FALSE(vqtest::callBool(kHelper, "replaceInFile", "(Ljava/lang/String;Ljava/util/Map;)Z", file.get(), map));
    env->DeleteLocalRef(map);
    vqtest::JStr a(env, "t1"), b(env, "t2"), c(env, "t3"), d(env, "t4"), e(env, "t6");
    vqtest::callVoid(kHelper, "presentLocalNotification",
                     "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZIIILjava/lang/String;)V",
                     a.get(), b.get(), c.get(), d.get(), JNI_TRUE, 1, 2, 3, e.get());
    EXPECT_EQ(vqtest::takeCalls(),
              "EnginekitHelperExt.getManufacturer()\n"
              "EnginekitHelperExt.setKeyboardType(3)\n"
              "EnginekitHelperExt.replaceInFile(page.html, {a=1, b=2})\n"
              "EnginekitHelperExt.presentLocalNotification(t1, t2, t3, t4, true, 1, 2, 3, t6)\n");
    // The first takeCalls() emptied the list, so a second one returns nothing. Tests can therefore
    // check their calls in stages.
    EXPECT_EQ(vqtest::takeCalls(), "");
}

TEST_F(HostHelper, CallLogFileWhenConfigured) {
    set("callLog", dir + "calls.log");
    vqtest::callVoid(kHelper, "closeKeyboard", "()V");
    vqtest::callVoid(kHelper, "hideProgressWheel", "()V");
    vqtest::flushHost();
    EXPECT_EQ(vqtest::readFile(dir + "calls.log"),
              "EnginekitHelperExt.closeKeyboard()\nEnginekitHelperExt.hideProgressWheel()\n");
}

TEST_F(HostHelper, PlainAnswers) {
    EXPECT_EQ(vqtest::callString(kHelper, "getVersionName", "()Ljava/lang/String;"), "1.0");
    EXPECT_TRUE(vqtest::callBool(kHelper, "isNetworkConnected", "()Z"));
    // Without a setting the version is 0. The setting is text, and the host turns "33" into the
    // integer 33.
    EXPECT_EQ(vqtest::callInt(kHelper, "getAndroidVersion", "()I"), 0);
    set("androidVersion", "33");
    EXPECT_EQ(vqtest::callInt(kHelper, "getAndroidVersion", "()I"), 33);
    EXPECT_FALSE(vqtest::callBool(kHelper, "removeUserDefault", "()Z"));
    vqtest::JStr from(env, "a"), to(env, "b");
    EXPECT_FALSE(vqtest::callBool(kHelper, "copyAssets", "(Ljava/lang/String;Ljava/lang/String;)Z", from.get(), to.get()));
    EXPECT_EQ(vqtest::callString(kHelper, "getValueForKey",
                                 "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                                 from.get(), to.get(), from.get()),
              "");
    EXPECT_FALSE(vqtest::callString(kHelper, "getManufacturer", "()Ljava/lang/String;").empty());
}

TEST_F(HostHelper, InchesFromFrameSizeAndDpi) {
    // The answer is the frame diagonal in pixels divided by the dpi. The defaults give sqrt(1366²
    // + 768²) / 160, about 9.79 inches; the settings below give sqrt(1280² + 720²) / 320, about
    // 4.59.
    EXPECT_NEAR(vqtest::callDouble(kHelper, "getInches", "()D"), std::sqrt(1366.0 * 1366 + 768.0 * 768) / 160, 1e-9);
    set("frameWidth", "1280");
    set("frameHeight", "720");
    set("dpi", "320");
    EXPECT_NEAR(vqtest::callDouble(kHelper, "getInches", "()D"), std::sqrt(1280.0 * 1280 + 720.0 * 720) / 320, 1e-9);
    set("dpi", "0");
    // A dpi of 0 gives exactly 0 inches and not the infinity that a floating-point division would
    // produce.
    EXPECT_EQ(vqtest::callDouble(kHelper, "getInches", "()D"), 0.0);
}

TEST_F(HostHelper, DebugSettingsAreOffByDefault) {
    EXPECT_FALSE(vqtest::callBool(kHelper, "getTestEnvEnabled", "()Z"));
    EXPECT_FALSE(vqtest::callBool(kHelper, "getFlagByNumber", "(I)Z", 6));
    EXPECT_FALSE(vqtest::callBool(kHelper, "isLanguageOn", "()Z"));
    EXPECT_EQ(vqtest::callString(kHelper, "initLanguageDisplay", "()Ljava/lang/String;"), "");
}

TEST_F(HostHelper, DebugSettingsFromTheFileInTheWritableFolder) {
    // The list "1, 6 ,x" checks the parsing: spaces around a number are ignored and the entry that
    // is no number is dropped. It must not turn into 0, which is why flag 0 is tested as off. The
    // word "yes" counts as true for languageOn.
    writeFile("vqhost-debug.properties",
              "# debug switches\ntestEnv=true\nflags=1, 6 ,x\nlanguageOn=yes\nlanguageText=Language: en\n");
    EXPECT_TRUE(vqtest::callBool(kHelper, "getTestEnvEnabled", "()Z"));
    struct Flag {
        int number;
        bool on;
    } flags[] = {{1, true}, {6, true}, {2, false}, {0, false}, {-1, false}};
    for (const auto& f : flags) EXPECT_EQ(vqtest::callBool(kHelper, "getFlagByNumber", "(I)Z", f.number), f.on) << f.number;
    EXPECT_TRUE(vqtest::callBool(kHelper, "isLanguageOn", "()Z"));
    EXPECT_EQ(vqtest::callString(kHelper, "initLanguageDisplay", "()Ljava/lang/String;"), "Language: en");
    // A value set at run time wins over the file.
    set("testEnv", "false");
    EXPECT_FALSE(vqtest::callBool(kHelper, "getTestEnvEnabled", "()Z"));
}

// Host answers are queued and reach the native callbacks when pump() runs, in the order of the
// calls that caused them. Code that waits for an answer without pumping would not get it.
TEST_F(HostHelper, AnswersArriveOnlyWithPumpInOrder) {
    vqtest::callVoid(kState, "setMuted", "(Z)V", JNI_TRUE);
    vqtest::callVoid(kHelper, "isMuteHWButton", "()V");
    vqtest::JStr video(env, "intro");
    vqtest::callVoid(kHelper, "playVideo", "(Ljava/lang/String;)V", video.get());
    vqtest::callVoid(kState, "clickDialog", "(I)V", 1);
    vqtest::callVoid(kState, "clickOk", "()V");
    vqtest::callVoid(kState, "sendKeyboardHeight", "(I)V", 300);
    vqtest::JStr page(env, "vqpage://close");
    // 1 shifted by 40 is 1099511627776, too large for 32 bits. It shows that the handle keeps its
    // full width through the queue.
    vqtest::callVoid(kState, "sendJS", "(Ljava/lang/String;J)V", page.get(), static_cast<jlong>(1) << 40);
    vqtest::JStr camera(env, "photo");
    vqtest::callVoid(kHelper, "showCameraView", "(Ljava/lang/String;I)V", camera.get(), 0);
    EXPECT_TRUE(g_answers.seen.empty());
    vqtest::pump();
    const std::vector<std::string> expected = {
        "volume muted", "video finished", "dialog 1", "dialog ok", "keyboard 300", "js vqpage://close 1099511627776",
        "camera cancelled"};
    EXPECT_EQ(g_answers.seen, expected);
    vqtest::callVoid(kState, "setMuted", "(Z)V", JNI_FALSE);
    vqtest::callVoid(kHelper, "isMuteHWButton", "()V");
    vqtest::pump();
    EXPECT_EQ(g_answers.seen.back(), "volume on");
}

TEST_F(HostHelper, SavedImageGoesToTheGalleryFolder) {
    writeFile("picture.png", "not really a png");
    vqtest::JStr picture(env, dir + "picture.png"), missing(env, dir + "missing.png");
    vqtest::callVoid(kHelper, "saveImageToLibrary", "(Ljava/lang/String;)V", picture.get());
    // The missing source must still produce an answer, "not saved", and must not disturb the
    // earlier save. Both answers come in call order after one pump.
    vqtest::callVoid(kHelper, "saveImageToLibrary", "(Ljava/lang/String;)V", missing.get());
    vqtest::pump();
    EXPECT_EQ(g_answers.seen, (std::vector<std::string>{"saved", "not saved"}));
    EXPECT_EQ(vqtest::readFile(dir + "gallery/picture.png"), "not really a png");
}

TEST_F(HostHelper, ProgressWheelStateAndAssetManager) {
    vqtest::callVoid(kHelper, "showProgressWheel", "(Z)V", JNI_TRUE);
    EXPECT_TRUE(vqtest::callBool(kHelper, "isProgressWheelShown", "()Z"));
    vqtest::callVoid(kHelper, "hideProgressWheel", "()V");
    EXPECT_FALSE(vqtest::callBool(kHelper, "isProgressWheelShown", "()Z"));

    set("assets", "/data/assets/");
    jnisupport::MethodInfo info;
    ASSERT_TRUE(jnisupport::getStaticMethodInfo(info, jnisupport::kEngineHelperClass, "getAssetManager",
                                                "()Landroid/content/res/AssetManager;"));
    jobject manager = info.env->CallStaticObjectMethod(info.classID, info.methodID);
    ASSERT_FALSE(env->ExceptionCheck());
    // The class reference in info is needed for the call above, so it is released only afterwards.
    // The returned object is a separate local reference and stays valid.
    info.release();
    ASSERT_NE(manager, nullptr);
    jclass cls = env->GetObjectClass(manager);
    jmethodID root = env->GetMethodID(cls, "getRootPath", "()Ljava/lang/String;");
    auto path = static_cast<jstring>(env->CallObjectMethod(manager, root));
    ASSERT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(jnisupport::toUtf8(env, path), "/data/assets/");
    // This thread does not return to Java after the test, so the VM would not free these local
    // references by itself at this point. They are deleted by hand to keep them from piling up
    // over the run.
    env->DeleteLocalRef(path);
    env->DeleteLocalRef(cls);
    env->DeleteLocalRef(manager);
}

}  // namespace
