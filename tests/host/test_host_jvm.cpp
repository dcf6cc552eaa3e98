// The host with the embedded Java VM, in-process: the VM starts before the creation hook with the
// host's answers (--host-prop), the application's link opening and keep-screen-on flag reach the
// engine's host class, and the VM is gone after the run. The test's application replaces the demo.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Host.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/HeadlessGLView.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "jni/JniSupport.h"
#include "support_run.h"

using namespace engine;

// The VM handles SIGSEGV itself and keeps some allocations to exit.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:allow_user_segv_handler=1";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:/lib/jvm/\n";
}

namespace {

bool g_vmAtCreate = false;
bool g_opened = false;
bool g_refused = true;

class LinkApp : public Application {
  public:
    bool applicationDidFinishLaunching() override {
        Device::setKeepScreenOn(true);
        g_opened = openURL("https://example.org/help");
        // The host class opens only web links.
        g_refused = !openURL("file:///etc/passwd");
        SceneRunner::getInstance()->runWithScene(Scene::create());
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

LinkApp* g_app = nullptr;

}  // namespace

extern "C" void vq_app_create() {
    g_vmAtCreate = jnisupport::getJavaVM() != nullptr;
    g_app = new LinkApp();
}

extern "C" void vq_app_destroy() {
    delete g_app;
    g_app = nullptr;
}

TEST(HostJvm, HostClassAnswersTheApplication) {
    if (!HeadlessGLView::isAvailable()) GTEST_SKIP() << "no EGL surfaceless display on this machine";
    hosttest::TempDir dir;
    std::filesystem::create_directories(dir.file("assets"));
    const std::string calls = dir.file("calls.log");
    host::Options options;
    std::string error;
    // No opener program is started; the answer for an accepted link is openUrlResult.
    ASSERT_TRUE(host::parseOptions({"--headless", "--assets", dir.file("assets"), "--writable", dir.file("w"),
                                    "--frames", "3", "--host-prop", "opener=", "--host-prop",
                                    "openUrlResult=true", "--host-prop", "callLog=" + calls},
                                   options, error))
        << error;
    std::string cwd = std::filesystem::current_path().string();
    host::Host h(options, "/nonexistent");
    ASSERT_EQ(h.run(), host::kExitOk);
    std::filesystem::current_path(cwd);

    EXPECT_TRUE(g_vmAtCreate) << "the creation hook ran before the VM";
    EXPECT_TRUE(g_opened);
    EXPECT_TRUE(g_refused);
    EXPECT_EQ(jnisupport::getJavaVM(), nullptr) << "the VM outlived the run";
    const std::string text = hosttest::readFile(calls);
    EXPECT_NE(text.find("EngineHelper.setKeepScreenOn(true)"), std::string::npos) << text;
    EXPECT_NE(text.find("EngineHelper.openURL(https://example.org/help)"), std::string::npos) << text;
}
