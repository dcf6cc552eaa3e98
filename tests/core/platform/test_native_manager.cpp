// The native facade against the desktop host in the real VM.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NativeBridgeJni.h"
#include "NativeEntryPoints.h"
#include "NativeManager.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "support_jvm.h"

namespace {

// All tests share this one object, so callbacks and the keyboard height stored by one test are
// still in it when the next one starts.
vq::NativeManager* nm() { return vq::NativeManager::shared(); }

// Runs each test against the real VM with a fresh writable folder, no queued answers and an empty
// call log. Host settings outlive a single test, so tests change them through set(), which
// remembers the keys for TearDown.
class NativeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = vqtest::jvm();
        ASSERT_NE(env, nullptr);
        // Tests append file names straight to dir, as in dir + "diploma.png", without adding a
        // separator.
        dir = vqtest::makeTempDir();
        ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(dir));
        set("writable", dir);
        // The order matters: the pump first runs answers an earlier test left queued, and
        // takeCalls() then throws away whatever was logged up to here, so the test reads only its
        // own calls.
        vqtest::pump();
        vqtest::takeCalls();
    }
    void TearDown() override {
        // A key that was set twice is listed twice and so is unset twice.
        for (const auto& k : keys) vqtest::hostUnset(k);
        vqtest::pump();
    }
    void set(const std::string& key, const std::string& value) {
        keys.push_back(key);
        vqtest::hostSet(key, value);
    }

    JNIEnv* env = nullptr;
    std::string dir;
    std::vector<std::string> keys;
};

TEST_F(NativeManagerTest, HostCallsReachTheHelperWithTheirArguments) {
    set("manufacturer", "Maker");
    set("versionName", "2.4.1");
    set("androidVersion", "31");
    // Each case makes one call, checks its result inside the lambda and names the line the host
    // must log. Two cases show more than plain forwarding: the notification's "not passed"
    // argument is absent from the logged line, and replaceInFile is given {b} before {a} but
    // reaches the host with {a} first.
    struct Case {
        std::function<void()> call;
        // Written without the line break that ends each logged call; the loop below adds it.
        const char* logged;
    } cases[] = {
        {[] { EXPECT_TRUE(nm()->openUrl("https://example.org/store")); },
         "EnginekitHelperExt.openUrl(https://example.org/store)"},
        {[] { EXPECT_FALSE(nm()->canOpenUrl("vodaduzodiza://parents")); },
         "EnginekitHelperExt.canOpenUrl(vodaduzodiza://parents)"},
        {[] { EXPECT_EQ(nm()->getManufacturer(), "Maker"); }, "EnginekitHelperExt.getManufacturer()"},
        {[] { EXPECT_EQ(nm()->getBundleVersion(), "2.4.1"); }, "EnginekitHelperExt.getVersionName()"},
        {[] { EXPECT_TRUE(nm()->isConnected()); }, "EnginekitHelperExt.isNetworkConnected()"},
        {[] { EXPECT_EQ(nm()->getAndroidVersion(), 31); }, "EnginekitHelperExt.getAndroidVersion()"},
        {[] { EXPECT_FALSE(nm()->removeUserDefault()); }, "EnginekitHelperExt.removeUserDefault()"},
        {[] { nm()->setKeyboardType(2); }, "EnginekitHelperExt.setKeyboardType(2)"},
        {[] { nm()->closeKeyboard(); }, "EnginekitHelperExt.closeKeyboard()"},
        {[] { nm()->showDialog("T", "M", "OK"); }, "EnginekitHelperExt.showDialog(T, M, OK)"},
        {[] { nm()->showDialog("T", "M", {"Yes", nullptr}, {"No", nullptr}); },
         "EnginekitHelperExt.showDialog(T, M, Yes, No)"},
        {[] { nm()->presentLocalNotification("a", "b", {"c", "d"}, "not passed", true, 1, 2, 3, "f"); },
         "EnginekitHelperExt.presentLocalNotification(a, b, c, d, true, 1, 2, 3, f)"},
        {[] { nm()->cancelLocalNotification({"a", "b"}); }, "EnginekitHelperExt.cancelLocalNotification(a, b)"},
        {[] { EXPECT_FALSE(nm()->copyAssets("from", "to")); }, "EnginekitHelperExt.copyAssets(from, to)"},
        {[] { nm()->replaceFile("from", "to"); }, "EnginekitHelperExt.replaceFile(from, to)"},
        {[] { EXPECT_FALSE(nm()->replaceInFile("page.html", {{"{b}", "2"}, {"{a}", "1"}})); },
         "EnginekitHelperExt.replaceInFile(page.html, {{a}=1, {b}=2})"},
        {[] { nm()->shareFile("1", "2", "3", "4"); }, "EnginekitHelperExt.shareFile(1, 2, 3, 4)"},
        {[] { EXPECT_GT(vq::getInchesJNI(), 9.0); }, "EnginekitHelperExt.getInches()"},
        {[] { vq::setAutotestingTextJNI("probe"); }, "EnginekitHelperExt.setAutotestingText(probe)"},
        {[] { EXPECT_FALSE(vq::getTestEnvEnabledJNI()); }, "EnginekitHelperExt.getTestEnvEnabled()"},
        {[] { EXPECT_FALSE(vq::getFlagByNumberJNI(6)); }, "EnginekitHelperExt.getFlagByNumber(6)"},
        {[] { EXPECT_EQ(vq::getValueForKeyJNI("a", "b", "c"), ""); }, "EnginekitHelperExt.getValueForKey(a, b, c)"},
        {[] { EXPECT_FALSE(vq::isLanguageOnJNI()); }, "EnginekitHelperExt.isLanguageOn()"},
        {[] { EXPECT_EQ(vq::initLanguageDisplayJNI(), ""); }, "EnginekitHelperExt.initLanguageDisplay()"},
        {[] { vq::initVersionNumberDisplayJNI(); }, "EnginekitHelperExt.initVersionNumberDisplay()"},
        {[] { vq::initMemoryDisplayJNI(); }, "EnginekitHelperExt.initMemoryDisplay()"},
        {[] { vq::initFlagsDisplayJNI(); }, "EnginekitHelperExt.initFlagsDisplay()"},
    };
    for (const auto& c : cases) {
        c.call();
        // takeCalls() also empties the log, so each case is compared with its own line alone, and
        // an extra host call would fail the comparison too.
        EXPECT_EQ(vqtest::takeCalls(), std::string(c.logged) + "\n");
        // Most JNI functions may not be called while a Java exception is pending, so one left
        // behind here would upset the cases that follow.
        EXPECT_FALSE(env->ExceptionCheck());
    }
}

TEST_F(NativeManagerTest, DebugQueriesFollowTheHostsSettings) {
    set("testEnv", "true");
    set("flags", "3,6");
    set("languageOn", "true");
    set("languageText", "es_MX \xC3\xB1");
    EXPECT_TRUE(vq::getTestEnvEnabledJNI());
    // The flags setting is a list: with "3,6" flag 6 is on, while 4, which is between the two but
    // not listed, is off.
    EXPECT_TRUE(vq::getFlagByNumberJNI(6));
    EXPECT_FALSE(vq::getFlagByNumberJNI(4));
    EXPECT_TRUE(vq::isLanguageOnJNI());
    // The last two bytes are one non-ASCII letter in UTF-8, so this also checks that text survives
    // the way into Java and back.
    EXPECT_EQ(vq::initLanguageDisplayJNI(), "es_MX \xC3\xB1");
}

TEST_F(NativeManagerTest, MissingHostClassGivesDefaultsAndLogLines) {
    // The class name is a global that every lookup uses, so it has to be put back before the test
    // ends. The checks in between are EXPECT and not ASSERT, because a failing ASSERT would return
    // early and leave the wrong name in place for later tests.
    const char* saved = kJNIPackageName;
    kJNIPackageName = "com/vodaduzodiza/enginekit/Missing";
    engine::LogCapture log;
    EXPECT_FALSE(nm()->openUrl("https://example.org"));
    EXPECT_FALSE(nm()->canOpenUrl("https://example.org"));
    EXPECT_EQ(nm()->getManufacturer(), "");
    // Has no host method of its own: it compares the manufacturer, which is empty here, so the
    // answer is false.
    EXPECT_FALSE(nm()->isAmazon());
    EXPECT_EQ(nm()->getBundleVersion(), "");
    EXPECT_FALSE(nm()->isConnected());
    EXPECT_EQ(nm()->getAndroidVersion(), 0);
    EXPECT_FALSE(nm()->replaceInFile("f", {{"a", "b"}}));
    EXPECT_EQ(vq::getInchesJNI(), 0.0);
    EXPECT_FALSE(vq::getTestEnvEnabledJNI());
    EXPECT_EQ(vq::initLanguageDisplayJNI(), "");
    kJNIPackageName = saved;
    EXPECT_TRUE(log.contains("Failed to find class of com/vodaduzodiza/enginekit/Missing", "NativeBridge"));
    // The facade and the debug queries log under different tags, so the same failure has to show
    // up under both.
    EXPECT_TRUE(log.contains("Failed to find class of com/vodaduzodiza/enginekit/Missing", "DebuggerBridge"));
    // A missing class counts as a normal condition: nothing may be logged above debug priority.
    for (const auto& line : log.lines()) EXPECT_EQ(line.priority, engine::LOG_DEBUG) << line.text;
    EXPECT_EQ(vqtest::takeCalls(), "");
    // A failed class lookup leaves a Java exception pending, so the bridge has to clear it before
    // it returns the default.
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(NativeManagerTest, MissingMethodIsLoggedByName) {
    vq::JniStaticMethodLookup helper(kJNIPackageName, "NativeBridge");
    jnisupport::MethodInfo info;
    engine::LogCapture log;
    // JNI finds a method by name and signature together. "(I)Z" takes an int and returns a
    // boolean, which does not match the host's openUrl, so the lookup fails just as it does for a
    // name that does not exist.
    EXPECT_FALSE(helper.find(info, "openUrl", "(I)Z"));
    EXPECT_FALSE(helper.find(info, "noSuchMethod", "()V"));
    // The log line gives only the name, so a wrong signature reads the same as a missing method.
    EXPECT_TRUE(log.contains("Failed to find static method id of openUrl", "NativeBridge"));
    EXPECT_TRUE(log.contains("Failed to find static method id of noSuchMethod", "NativeBridge"));
    EXPECT_EQ(vq::callStatic(helper, "openUrl", "(I)Z", true, 1), true);  // the fallback, nothing called
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(NativeManagerTest, KeyboardTypeLogsBothLinesInOrder) {
    engine::LogCapture log;
    nm()->setKeyboardType(1);
    std::vector<std::string> texts;
    for (const auto& l : log.lines()) texts.push_back(l.tag + ": " + l.text);
    // Comparing the whole list checks the order, native side first and JNI side second, and also
    // that no third line is logged.
    EXPECT_EQ(texts, (std::vector<std::string>{"engine: set keyboard type cpp", "NativeBridge: set keyboard type jni"}));
}

TEST_F(NativeManagerTest, MuteStateArrivesThroughTheEntryPointOnPump) {
    std::vector<bool> answers;
    set("muted", "true");
    // The call only stores the callback and asks the host. The answer comes back as a separate
    // event, which runs at the next pump.
    nm()->isMuteHWButton([&](bool muted) { answers.push_back(muted); });
    EXPECT_TRUE(answers.empty()) << "answers never arrive inside the call";
    vqtest::pump();
    EXPECT_EQ(answers, std::vector<bool>{true});
    // The callback stays stored: each answer runs it again.
    Java_com_vodaduzodiza_util_VolumeChecker_volumeCallback(env, nullptr, JNI_FALSE);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    // A new request replaces it.
    int second = 0;
    nm()->isMuteHWButton([&](bool) { ++second; });
    vqtest::pump();
    EXPECT_EQ(second, 1);
    // Still the two answers from before: the replaced callback did not see the new one.
    EXPECT_EQ(answers.size(), 2u);
    // The stored callback refers to locals of this test, so it is dropped before they go out of
    // scope.
    nm()->isMuteHWButton(nullptr);
    vqtest::pump();  // no callback stored: nothing happens
}

TEST_F(NativeManagerTest, DialogButtonsRunOnceAndEmptyTheList) {
    std::vector<std::string> clicked;
    nm()->dialogClick(-1);  // empties what earlier alerts left
    nm()->showDialog("Leave?", "Really", {"Yes", [&] { clicked.push_back("yes"); }},
                     {"No", [&] { clicked.push_back("no"); }});
    // Buttons are numbered from 0 in the order they were passed, so 1 is "No". This click goes
    // through the host and therefore needs the pump; the entry point called directly below acts at
    // once.
    vqtest::callVoid("vqhost/HostState", "clickDialog", "(I)V", 1);
    vqtest::pump();
    EXPECT_EQ(clicked, std::vector<std::string>{"no"});
    Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogClick(env, nullptr, 0);
    EXPECT_EQ(clicked.size(), 1u) << "the list was emptied by the first click";

    nm()->showDialog("Again", "", {"A", [&] { clicked.push_back("a"); }}, {"B", [&] { clicked.push_back("b"); }});
    // Two buttons give the valid indexes 0 and 1, so 2 is just past the end. The click on 0 that
    // follows would run "a" if the list had been kept.
    Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogClick(env, nullptr, 2);
    Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogClick(env, nullptr, 0);
    EXPECT_EQ(clicked.size(), 1u) << "out of range ran nothing and still emptied the list";

    // A callback that opens the next alert keeps that alert's buttons.
    nm()->showDialog("First", "", {"Next", [&] {
                                       // This works only if the list is emptied before the
                                       // callback runs. Emptied afterwards, the buttons of
                                       // "Second" would be lost, the second click on 0 would find
                                       // nothing, and the last entry would still be "no".
                                       nm()->showDialog("Second", "", {"X", [&] { clicked.push_back("x"); }},
                                                        {"Y", nullptr});
                                   }},
                     {"No", nullptr});
    // The first click runs "Next", which opens the second alert; the same index then means "X".
    nm()->dialogClick(0);
    nm()->dialogClick(0);
    EXPECT_EQ(clicked.back(), "x");
    // Calling an empty std::function throws, so a button without a callback has to be skipped.
    nm()->dialogClick(1);  // a button without a callback
}

TEST_F(NativeManagerTest, OkCallbackStaysStored) {
    int ok = 0;
    // Unlike the button list, the OK callback is not cleared by an answer. The host's click and
    // the direct call below each run it, which makes 2.
    nm()->showDialog("Saved", "Your picture is saved", "OK", [&] { ++ok; });
    vqtest::callVoid("vqhost/HostState", "clickOk", "()V");
    vqtest::pump();
    Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogOkClick(env, nullptr);
    EXPECT_EQ(ok, 2);
}

TEST_F(NativeManagerTest, VideoNameAndCallbacks) {
    // Only the last extension is cut off: "story.part2.mp4" becomes "story.part2", and a name
    // without a dot passes unchanged.
    struct Name {
        const char* file;
        const char* passed;
    } names[] = {{"intro.mp4", "intro"}, {"intro", "intro"}, {"story.part2.mp4", "story.part2"}};
    for (const auto& n : names) {
        nm()->playVideo(n.file, nullptr, false, false, false, false);
        EXPECT_EQ(vqtest::takeCalls(), std::string("EnginekitHelperExt.playVideo(") + n.passed + ")\n");
    }
    // Runs the answers to the videos started in the loop while no callback is stored, so that the
    // next pump counts only the video started after it.
    vqtest::pump();

    int ended = 0;
    std::vector<bool> finished;
    nm()->playVideo("intro.mp4", [&] { ++ended; }, false, false, false, false);
    vqtest::pump();
    EXPECT_EQ(ended, 1);
    // The bool form wins over an ended callback and both are cleared afterwards.
    nm()->playVideo("intro.mp4", [&] { ++ended; }, false, false, false, false);
    // The stored end callback is still waiting when this second video starts. The first answer
    // runs the bool callback with false and clears both, so an answer after it finds nothing:
    // finished gets one entry and ended stays 1.
    nm()->playVideo("outro.mp4", false, false, false, [&](bool r) { finished.push_back(r); }, false);
    vqtest::pump();
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(ended, 1);
    // A late answer, after both callbacks were cleared, must do nothing.
    Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_videoFinished(env, nullptr);
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_EQ(ended, 1);
}

// Derives from Ref because the facade retains its target for as long as it is stored.
struct SaveProbe : engine::Ref {
    std::vector<bool> results;
    void onSaved(bool ok) { results.push_back(ok); }
};

TEST_F(NativeManagerTest, ImageSaveAnswersTheStoredTarget) {
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the save asks for it.
    std::ofstream(dir + "diploma.png") << "png";
    // adopt() takes over the count of 1 that the new object starts with. The reference the facade
    // takes then makes 2.
    engine::RefPtr<SaveProbe> probe = engine::RefPtr<SaveProbe>::adopt(new SaveProbe);
    // Converts a pointer to a SaveProbe method into the handler type of the interface. It may only
    // be used with a target that really is a SaveProbe.
    auto handler = static_cast<vq::NativeManager::SaveHandler>(&SaveProbe::onSaved);
    nm()->saveImageToLibrary(nullptr, false, probe.get(), handler, dir + "diploma.png");
    EXPECT_EQ(probe->getReferenceCount(), 2u) << "retained while stored";
    vqtest::pump();
    // Without a path the host receives an empty string and the save is answered with false, which
    // gives the second result.
    nm()->saveImageToLibrary(nullptr, false, probe.get(), handler);
    EXPECT_EQ(vqtest::takeCalls(), "EnginekitHelperExt.saveImageToLibrary(" + dir +
                                       "diploma.png)\nEnginekitHelperExt.saveImageToLibrary()\n");
    vqtest::pump();
    EXPECT_EQ(probe->results, (std::vector<bool>{true, false}));
    // Storing a null target releases the one before it, leaving only the reference held by the
    // test.
    nm()->saveImageToLibrary(nullptr, false, nullptr, nullptr, "");
    EXPECT_EQ(probe->getReferenceCount(), 1u) << "released when replaced";
    vqtest::pump();  // no target: nothing to call
}

TEST_F(NativeManagerTest, KeyboardHeightFromTheHost) {
    // -1 means that no height has been reported yet.
    EXPECT_EQ(nm()->getKeyboardHeight(), -1);
    vqtest::callVoid("vqhost/HostState", "sendKeyboardHeight", "(I)V", 320);
    EXPECT_EQ(nm()->getKeyboardHeight(), -1);
    vqtest::pump();
    EXPECT_EQ(nm()->getKeyboardHeight(), 320);
    // 0 is a height like any other: it replaces 320 and does not bring back -1.
    Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_changeRect(env, nullptr, 0);
    EXPECT_EQ(nm()->getKeyboardHeight(), 0);
}

TEST_F(NativeManagerTest, AnswerFromAnotherThreadWaitsForTheMainThread) {
    // The shared facade still holds the height from an earlier test, so it is set back to a value
    // the thread does not send.
    nm()->reciveKeyboardHeight(-1);
    engine::SceneRunner::getInstance();  // made here, so this stays the main thread
    // The null environment shows that this entry point does not need one. Joining first makes the
    // next check certain: the thread has finished, and still the height has not changed.
    std::thread([] { Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_changeRect(nullptr, nullptr, 210); }).join();
    EXPECT_EQ(nm()->getKeyboardHeight(), -1);
    // One pass of the main loop runs the work that the other thread queued.
    engine::SceneRunner::getInstance()->mainLoop(0);
    EXPECT_EQ(nm()->getKeyboardHeight(), 210);
}

// A new native thread is not attached to the VM, so the wrapper has to obtain an environment for
// the calling thread and cannot reuse the main thread's.
TEST_F(NativeManagerTest, WrappersWorkFromWorkerThreads) {
    set("manufacturer", "Worker");
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector keeps its size, so no lock is needed.
    // The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = vq::getManufacturerJNI(); });
    for (auto& t : threads) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, "Worker");
    std::string expected;
    // The four lines are identical, so the order in which the threads ran does not matter.
    for (int i = 0; i < 4; ++i) expected += "EnginekitHelperExt.getManufacturer()\n";
    EXPECT_EQ(vqtest::takeCalls(), expected);
}

// The whole manufacturer string has to match; one that merely begins with the name does not count.
TEST_F(NativeManagerTest, AmazonFromTheManufacturer) {
    set("manufacturer", "Amazon");
    EXPECT_TRUE(nm()->isAmazon());
    set("manufacturer", "Amazon EC2");
    EXPECT_FALSE(nm()->isAmazon());
}

TEST(NativeManagerLocal, PhoneFromScreenArea) {
    // The size is the screen area in square inches, (width / dpi) x (height / dpi). The third case
    // gives about 8.5 x 4.8 = 41 and the fourth 4.0 x 2.25 = 9.0, so the limit lies somewhere
    // between 9 and 41.
    struct Case {
        float width, height;
        int dpi;
        bool phone;
    } cases[] = {
        {1280, 720, 320, true},    // 4.0 x 2.25 = 9.0
        {2048, 1536, 264, false},  // about 45.1
        {1366, 768, 160, false},
        {1920, 1080, 480, true},
    };
    // Releases the autoreleased views when the test ends, as no frame loop runs here to do it.
    engine::AutoreleasePoolScope pool;
    for (const auto& c : cases) {
        engine::SceneRunner::getInstance()->setGLView(
            engine::GLView::createWithFrameSize("test", engine::Size(c.width, c.height)));
        engine::Device::setDPI(c.dpi);
        EXPECT_EQ(nm()->isPhone(), c.phone) << c.width << "x" << c.height << "@" << c.dpi;
    }
    // View and density are global, so they are reset for the tests that follow.
    engine::SceneRunner::getInstance()->setGLView(nullptr);
    engine::Device::setDPI(160);
}

// The smallest concrete Application: the language queries below need a live one, not a running
// one.
struct TestApp : engine::Application {
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

TEST(NativeManagerLocal, AnswersWithoutTheHost) {
    // With no application alive the list falls back to "en".
    EXPECT_EQ(nm()->getListOfLanguageCodes(), std::vector<std::string>{"en"});
    {
        TestApp app;
        engine::Application::setCurrentLanguageCode("es_MX");
        EXPECT_EQ(nm()->getCurrentLanguageCode(), "es_MX");
        EXPECT_EQ(nm()->getListOfLanguageCodes(), std::vector<std::string>{"es_MX"});
        // The language code is static and would outlast the application, so it is set back before
        // the block ends.
        engine::Application::setCurrentLanguageCode("en");
    }
    EXPECT_EQ(nm()->getDeviceModel(), 0);
    EXPECT_FALSE(nm()->isIphone5());
    EXPECT_FALSE(nm()->isHeadphonesPluggedIn());
    EXPECT_EQ(nm()->getSystemVolume(), 1.0f);
    EXPECT_EQ(nm()->getOSVersion(), 0);
    EXPECT_EQ(nm()->getFacebookEmail(), "");
}

}  // namespace
