// The bridges when no Java VM runs (the host's --no-jvm): every call fails softly.
#include <gtest/gtest.h>

#include "FlurryJni.h"
#include "NativeBridgeJni.h"
#include "NativeManager.h"
#include "VqLocalytics.h"
#include "engine/Log.h"
#include "jni/JniSupport.h"

namespace {

TEST(BridgesWithoutVm, DefaultsAndOneLogLinePerCall) {
    // A precondition for everything below: with a VM running the calls could succeed and the
    // counts would mean nothing.
    ASSERT_EQ(jnisupport::getJavaVM(), nullptr);
    vq::NativeManager* nm = vq::NativeManager::shared();
    engine::LogCapture log;
    EXPECT_FALSE(nm->openUrl("https://example.org"));
    EXPECT_FALSE(nm->canOpenUrl("https://example.org"));
    EXPECT_EQ(nm->getManufacturer(), "");
    EXPECT_FALSE(nm->isAmazon());
    EXPECT_EQ(nm->getBundleVersion(), "");
    EXPECT_EQ(nm->getAndroidVersion(), 0);
    int answers = 0;
    // The request cannot reach a host, so the callback is stored but never called here.
    nm->isMuteHWButton([&](bool) { ++answers; });
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(vq::getInchesJNI(), 0.0);
    EXPECT_EQ(vq::getValueForKeyJNI("a", "b", "c"), "");
    // The eight are the seven facade calls above, with isAmazon() counted because it asks for the
    // manufacturer, and getInchesJNI(). getValueForKeyJNI() logs under the debugger tag.
    EXPECT_EQ(log.count("Failed to get the environment: the engine's JNI support holds no Java VM", "NativeBridge"),
              8u);
    EXPECT_EQ(log.count("holds no Java VM", "DebuggerBridge"), 1u);
    EXPECT_FALSE(vq::flurryjni::setAppVersion("1"));
    EXPECT_TRUE(log.contains("holds no Java VM", "FlurryJNI"));

    log.clear();
    vq::VqLocalytics::tagEvent("Event", "k", 1);
    vq::VqLocalytics::screenFlow("Screen");
    // These two go through the engine's own JNI helper, which has its own wording and tag.
    EXPECT_EQ(log.count("No Java VM is running", "EngineJNI"), 2u);
}

}  // namespace
