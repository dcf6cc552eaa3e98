// Runs without ever starting a Java VM.
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "jni/JavaVm.h"
#include "jni/JniSupport.h"

namespace {

// No test here may start a VM, because a VM started earlier in the process would make these
// lookups succeed.
TEST(JniWithoutVm, EveryLookupFailsSoftly) {
    engine::LogCapture log;
    EXPECT_EQ(jnisupport::getJavaVM(), nullptr);
    EXPECT_EQ(jnisupport::getEnv(), nullptr);
    jnisupport::MethodInfo info;
    EXPECT_FALSE(jnisupport::getStaticMethodInfo(info, "vqhost/HostState", "pump", "()V"));
    EXPECT_FALSE(jnisupport::getMethodInfo(info, "java/lang/Object", "hashCode", "()I"));
    // Failed lookups leave these fields of the caller's info null.
    EXPECT_EQ(info.env, nullptr);
    EXPECT_EQ(info.classID, nullptr);
    EXPECT_TRUE(log.contains("No Java VM is running", "EngineJNI"));
    EXPECT_FALSE(jnisupport::checkException(nullptr, "test"));
    // The map is not empty, so the null result comes from the null env.
    EXPECT_EQ(jnisupport::newStringHashMap(nullptr, {{"a", "b"}}), nullptr);
}

TEST(JniWithoutVm, PumpIsSilent) {
    engine::LogCapture log;
    jnisupport::pumpHostAnswers();
    // The lookups above log the missing VM, but the pump returns without a line.
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
