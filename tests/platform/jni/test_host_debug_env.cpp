// Debug settings from the environment. One test only: the VM reads its environment once, at the
// first query, so the variable must be set before the VM starts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "support_jvm.h"

namespace {

const char* const kHelper = "com/vodaduzodiza/enginekit/EnginekitHelperExt";

TEST(HostDebugEnvironment, VariableWinsOverTheFile) {
    ASSERT_EQ(jnisupport::getJavaVM(), nullptr) << "the VM must start after the variable is set";
    ASSERT_EQ(setenv("VQHOST_DEBUG", "testEnv=true; flags=2,9 ;languageText=From env", 1), 0);
    ASSERT_NE(vqtest::jvm(), nullptr);
    const std::string dir = vqtest::makeTempDir();
    std::ofstream(dir + "vqhost-debug.properties") << "testEnv=false\nlanguageOn=true\nflags=1\n";
    vqtest::hostSet("writable", dir);
    EXPECT_TRUE(vqtest::callBool(kHelper, "getTestEnvEnabled", "()Z"));
    EXPECT_TRUE(vqtest::callBool(kHelper, "getFlagByNumber", "(I)Z", 9));
    EXPECT_FALSE(vqtest::callBool(kHelper, "getFlagByNumber", "(I)Z", 1));
    EXPECT_EQ(vqtest::callString(kHelper, "initLanguageDisplay", "()Ljava/lang/String;"), "From env");
    // Keys the variable does not name come from the file.
    EXPECT_TRUE(vqtest::callBool(kHelper, "isLanguageOn", "()Z"));
}

}  // namespace
