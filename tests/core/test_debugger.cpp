// The debug switches asked of the host, the debug log file and the crash-file writer.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "DataStorage.h"
#include "Debugger.h"
#include "engine/FileUtils.h"
#include "support_core.h"

namespace stdfs = std::filesystem;

namespace {

// A host that answers as told and counts its queries.
struct FakeHost {
    bool testEnv = false;
    std::set<int> flagsOn;
    bool languageOn = false;
    std::string languageText;
    // These counters show how often the debugger turned to the host, which its return values alone
    // cannot tell.
    int envQueries = 0;
    int overlayStarts = 0;

    // The callbacks hold a pointer to this object, so they must be taken out before it is
    // destroyed; DebuggerTest does so with resetHost. They read the fields when called, so a test
    // may change an answer after installing.
    void install() {
        vq::Debugger::Host& h = vq::Debugger::host();
        h.testEnvEnabled = [this] {
            ++envQueries;
            return testEnv;
        };
        h.flagByNumber = [this](int n) { return flagsOn.count(n) > 0; };
        h.languageOn = [this] { return languageOn; };
        h.languageDisplay = [this] { return languageText; };
        // Joining the three arguments makes their order visible in the result: a, b and c give
        // "abc".
        h.valueForKey = [](const std::string& a, const std::string& b, const std::string& c) { return a + b + c; };
        h.startOverlays = [this] { ++overlayStarts; };
    }
};

// The switch with number n sits at index n - 1.
bool* flags[] = {&vq::Debugger::flag1, &vq::Debugger::flag2, &vq::Debugger::flag3,
                 &vq::Debugger::flag4, &vq::Debugger::flag5, &vq::Debugger::flag6,
                 &vq::Debugger::flag7, &vq::Debugger::flag8, &vq::Debugger::flag9};

class DebuggerTest : public coretest::CoreFixture {
protected:
    // The base goes first, as it also touches a debugger switch. clear then puts back the static
    // state left by an earlier test, so the first question about the environment reaches the fake
    // host.
    void SetUp() override {
        CoreFixture::SetUp();
        clear();
        host.install();
    }
    void TearDown() override {
        clear();
        vq::Debugger::resetHost();
        // The log stream is static and would stay open on a file in this test's folder, so the
        // next test would go on writing there. It is closed before the base removes its state.
        if (vq::Debugger::_ofstream.is_open()) vq::Debugger::_ofstream.close();
        CoreFixture::TearDown();
    }
    // An environment of 0 means not asked yet: the next getEnviroment queries the host, while a
    // nonzero value is returned as it is.
    static void clear() {
        for (bool* f : flags) *f = false;
        vq::Debugger::languageOnOff = false;
        vq::Debugger::languageText.clear();
        vq::Debugger::_environment = 0;
        vq::Debugger::debugerInitialized = false;
    }
    FakeHost host;
};

}  // namespace

// The host turns everything on except the test environment, so this shows that the environment
// decides first: with 3, the other answers have no effect and no overlay starts, yet init still
// counts as done.
TEST_F(DebuggerTest, ProductionKeepsEverySwitchOffWhateverTheHostSays) {
    host.testEnv = false;
    host.flagsOn = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    host.languageOn = true;
    host.languageText = "de";
    vq::Debugger::init();
    EXPECT_EQ(3, vq::Debugger::getEnviroment());
    for (int n = 0; n < 9; ++n) EXPECT_FALSE(*flags[n]) << "flag" << n + 1;
    EXPECT_FALSE(vq::Debugger::languageOnOff);
    EXPECT_EQ("", vq::Debugger::languageText);
    EXPECT_EQ(0, host.overlayStarts);
    EXPECT_TRUE(vq::Debugger::isInitialized());
}

TEST_F(DebuggerTest, TestEnvironmentReadsEachSwitchByNumber) {
    host.testEnv = true;
    // An uneven pattern exposes a shift by one: number 2 must set flags[1] and leave its
    // neighbours off.
    host.flagsOn = {2, 5, 9};
    host.languageOn = true;
    host.languageText = "labels";
    vq::Debugger::init();
    EXPECT_EQ(2, vq::Debugger::getEnviroment());
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(host.flagsOn.count(n) > 0, *flags[n - 1]) << "flag" << n;
    EXPECT_TRUE(vq::Debugger::languageOnOff);
    EXPECT_EQ("labels", vq::Debugger::languageText);
    EXPECT_EQ(1, host.overlayStarts);
    EXPECT_TRUE(vq::Debugger::isInitialized());
}

// The second call still gives 2 after the host has changed its answer, and the query count stays
// at 1. Passing true asks again and replaces the kept value with 3.
TEST_F(DebuggerTest, EnvironmentIsAskedOnceUnlessRefreshed) {
    host.testEnv = true;
    EXPECT_EQ(2, vq::Debugger::getEnviroment());
    host.testEnv = false;
    EXPECT_EQ(2, vq::Debugger::getEnviroment());
    EXPECT_EQ(1, host.envQueries);
    EXPECT_EQ(3, vq::Debugger::getEnviroment(true));
    EXPECT_EQ(2, host.envQueries);
    EXPECT_EQ("abc", vq::Debugger::getValueForKey("a", "b", "c"));
}

// A failed query counts as production, so a missing bridge cannot switch debug features on.
TEST_F(DebuggerTest, WithoutAHostBridgeTheGameRunsAsProduction) {
    vq::Debugger::resetHost();  // no Java VM in this test: every query fails
    vq::Debugger::init();
    EXPECT_EQ(3, vq::Debugger::getEnviroment());
    for (bool* f : flags) EXPECT_FALSE(*f);
    EXPECT_EQ("", vq::Debugger::getValueForKey("a", "b", "c"));
}

// Setting the environment directly chooses the target without asking the host: 3 writes nothing, 2
// writes to a file and 1 prints to standard output.
TEST_F(DebuggerTest, LogGoesToAFileOnlyInTheTestEnvironment) {
    const std::string dir = engine::FileUtils::getInstance()->getWritablePath();
    const auto logFiles = [&] {
        std::vector<std::string> found;
        for (const auto& e : stdfs::directory_iterator(dir))
            if (e.path().filename().string().rfind("log_", 0) == 0) found.push_back(e.path().string());
        return found;
    };
    vq::Debugger::_environment = 3;
    vq::Debugger::log("nothing %d", 1);
    EXPECT_TRUE(logFiles().empty());

    vq::Debugger::_environment = 2;
    vq::Debugger::log("first %s", "line");
    vq::Debugger::log("%s", std::string(20000, 'x').c_str());  // cut, never overrun
    const auto files = logFiles();
    // Both messages land in one file, so the stream is opened once and kept, even though the file
    // name contains the time.
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(std::regex_match(stdfs::path(files[0]).filename().string(),
                                 std::regex(R"(log_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.txt)")));
    // The log stream is still open at this point, so the lines can be read here just because log
    // flushes them.
    std::ifstream in(files[0]);
    std::string line1, line2;
    std::getline(in, line1);
    std::getline(in, line2);
    EXPECT_TRUE(std::regex_match(line1, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{1,3} :: first line)"))) << line1;
    // The 4 is the length of " :: ". What follows is the message: of its 20000 letters 16383
    // arrive and the rest is cut.
    EXPECT_EQ(16383u, line2.size() - line2.find(" :: ") - 4);

    vq::Debugger::_environment = 1;
    testing::internal::CaptureStdout();
    vq::Debugger::log("to the console");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find(" :: to the console\n")) << out;
}

// ---- crash handler (in a child process) -------------------------------------------------------

class CrashHandlerTest : public coretest::CoreFixture {};

TEST_F(CrashHandlerTest, WritesTheStackToAFileAndExitsWithTheSignal) {
    // Asked for before the child process starts, so that parent and child use the same folder.
    const std::string dir = vq::DataStorage::getWritablePath();
    for (int sig : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(sig);
        // Empties the folder for each signal; otherwise the second round would also count the
        // first round's crash file.
        for (const auto& e : stdfs::directory_iterator(dir)) stdfs::remove_all(e.path());
        // The statement runs in a child process, so neither the handler nor the signal reaches the
        // test runner. ExitedWithCode demands a normal exit with the signal number as status; a
        // child killed by the signal itself would fail.
        EXPECT_EXIT(
            {
                vq::registerErrorHandler();
                raise(sig);
            },
            ::testing::ExitedWithCode(sig), "");
        std::vector<stdfs::path> crashes;
        for (const auto& e : stdfs::directory_iterator(dir))
            if (std::regex_match(e.path().filename().string(), std::regex(R"(\d{4}-\d{1,2}-\d{1,2}-\d{1,2}-\d{1,2}-\d{1,2})")))
                crashes.push_back(e.path());
        ASSERT_EQ(1u, crashes.size());
        std::ifstream in(crashes[0]);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        EXPECT_EQ(0u, s.rfind("stack trace:\n", 0)) << s;
        EXPECT_TRUE(std::regex_search(s, std::regex(R"(\n#0: 0x[0-9a-f]+  )"))) << s;
        // The handler's own frame must appear by name, so that function has to remain a symbol the
        // stack trace can resolve.
        EXPECT_NE(std::string::npos, s.find("errorHandler_signalHandler")) << s;
        int lines = 0;
        for (char c : s) lines += c == '\n';
        // The count includes the heading, which leaves at most 15 lines for frames.
        EXPECT_LE(lines, 16);
    }
}
