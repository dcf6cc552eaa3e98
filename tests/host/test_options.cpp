// The host's command line: defaults, every option, both spellings, and refusals.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostOptions.h"

using host::Options;
using host::ViewKind;

namespace {

// Parses a command line that is expected to be accepted. It uses EXPECT because ASSERT cannot be
// used in a function that returns a value; after a refusal the test goes on with whatever was
// parsed.
Options parsed(const std::vector<std::string>& args) {
    Options o;
    std::string error;
    EXPECT_TRUE(host::parseOptions(args, o, error)) << error;
    return o;
}

}  // namespace

TEST(HostOptions, DefaultsFollowTheViewKind) {
    Options o = parsed({});
    EXPECT_EQ(o.frameWidth, 1366);
    EXPECT_EQ(o.frameHeight, 768);
    EXPECT_EQ(o.dpi, 160);
    EXPECT_EQ(o.language, "en");
    EXPECT_EQ(o.view, ViewKind::AUTO);
    EXPECT_EQ(o.outDir, "./out");
    EXPECT_TRUE(o.jvm);
    EXPECT_EQ(o.screenshotEvery, 0);
    EXPECT_TRUE(o.screenshotAt.empty());
    // With no --audio or --frames given, the argument selects the default: true gives the null
    // sink and 600 frames, false gives the device and -1.
    EXPECT_EQ(o.audioSinkFor(true), "null");
    EXPECT_EQ(o.audioSinkFor(false), "device");
    EXPECT_EQ(o.framesFor(true), 600);
    EXPECT_EQ(o.framesFor(false), -1);
    // A negative start means no clock was given. It cannot collide with a given one, since --clock
    // refuses negative numbers.
    EXPECT_LT(o.clockStart, 0);
}

TEST(HostOptions, EveryOptionIsRead) {
    Options o = parsed({"--assets", "a", "--writable", "w", "--frame", "1280x720", "--dpi", "320", "--lang",
                        "es_MX", "--headless", "--audio", "wav:/tmp/mix.wav", "--frames", "42", "--out", "shots",
                        "--screenshot-every", "10", "--screenshot-at", "7", "--screenshot-at", "3", "--script",
                        "s.txt", "--no-jvm", "--host-prop", "testEnv=true", "--host-prop", "flags=1,6", "--setting",
                        "AccountServerApi=https://localhost:8443/api", "--setting=Empty=", "--clock", "1700000000"});
    EXPECT_EQ(o.assetsDir, "a");
    EXPECT_EQ(o.writableDir, "w");
    EXPECT_EQ(o.frameWidth, 1280);
    EXPECT_EQ(o.frameHeight, 720);
    EXPECT_EQ(o.dpi, 320);
    EXPECT_EQ(o.language, "es_MX");
    EXPECT_EQ(o.view, ViewKind::HEADLESS);
    // An explicit sink or frame count applies to both view kinds, so both arguments must give the
    // same answer.
    EXPECT_EQ(o.audioSinkFor(true), "wav:/tmp/mix.wav");
    EXPECT_EQ(o.audioSinkFor(false), "wav:/tmp/mix.wav");
    EXPECT_EQ(o.framesFor(true), 42);
    EXPECT_EQ(o.framesFor(false), 42);
    EXPECT_EQ(o.outDir, "shots");
    EXPECT_EQ(o.screenshotEvery, 10);
    // Given as 7 then 3 but expected in ascending order, so the parser has to sort the frames.
    EXPECT_EQ(o.screenshotAt, (std::vector<long>{3, 7}));
    EXPECT_EQ(o.scriptFile, "s.txt");
    EXPECT_FALSE(o.jvm);
    EXPECT_EQ(o.clockStart, 1700000000);
    // ASSERT stops the test here, because the lines below index into the list.
    ASSERT_EQ(o.hostProperties.size(), 2u);
    EXPECT_EQ(o.hostProperties[0], (std::pair<std::string, std::string>("testEnv", "true")));
    // Only the first '=' separates key and value.
    EXPECT_EQ(o.hostProperties[1], (std::pair<std::string, std::string>("flags", "1,6")));
    // In "--setting=Empty=" the first '=' ends the option name and the second ends the key,
    // leaving an empty value. An empty value is allowed, while an empty key is refused.
    EXPECT_EQ(o.settings, (std::vector<std::pair<std::string, std::string>>{
                              {"AccountServerApi", "https://localhost:8443/api"}, {"Empty", ""}}));
}

TEST(HostOptions, InlineValuesAndRepeats) {
    Options o = parsed({"--frame=800x600", "--frames=0", "--window", "--screenshot-at=5", "--screenshot-at=5",
                        "--host-prop=url=http://a/?b=c", "--lang=zh"});
    EXPECT_EQ(o.frameWidth, 800);
    EXPECT_EQ(o.frameHeight, 600);
    // Zero is a valid explicit count and must not be mistaken for an absent option, which would
    // give -1 here.
    EXPECT_EQ(o.framesFor(false), 0);
    EXPECT_EQ(o.view, ViewKind::WINDOW);
    // A frame asked for twice is kept once.
    EXPECT_EQ(o.screenshotAt, (std::vector<long>{5}));
    ASSERT_EQ(o.hostProperties.size(), 1u);
    EXPECT_EQ(o.hostProperties[0].first, "url");
    // Three '=' signs are at work: the first ends the option name, the second ends the key "url",
    // and the third belongs to the value.
    EXPECT_EQ(o.hostProperties[0].second, "http://a/?b=c");
    EXPECT_EQ(o.language, "zh");
    EXPECT_TRUE(parsed({"--help"}).help);
}

TEST(HostOptions, BadCommandLinesAreRefusedWithTheOptionNamed) {
    struct Case {
        std::vector<std::string> args;
        const char* mention;
    };
    // Each row pairs a command line with the text its error must contain. The number rows cover
    // trailing characters ("12x"), a leading space (" 5"), overflow past 64 bits and values out of
    // range. The limits differ by option: --frames takes 0, but --screenshot-every and
    // --screenshot-at start at 1. --frames refuses -1 even though framesFor(false) returns it by
    // default.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--frames"}, "--frames"},
        {{"--frames", "-1"}, "--frames"},
        {{"--frames", "12x"}, "--frames"},
        {{"--frames", "99999999999999999999999"}, "--frames"},
        {{"--frame", "1366"}, "--frame"},
        {{"--frame", "0x768"}, "--frame"},
        {{"--frame", "20000x10"}, "--frame"},
        {{"--frame", "x768"}, "--frame"},
        {{"--dpi", "0"}, "--dpi"},
        {{"--dpi", " 5"}, "--dpi"},
        {{"--lang", ""}, "--lang"},
        {{"--lang", "../etc"}, "--lang"},
        {{"--audio", "speaker"}, "--audio"},
        {{"--audio", "wav:"}, "--audio"},
        {{"--screenshot-every", "0"}, "--screenshot-every"},
        {{"--screenshot-at", "0"}, "--screenshot-at"},
        {{"--host-prop", "novalue"}, "--host-prop"},
        {{"--host-prop", "=x"}, "--host-prop"},
        {{"--host-prop", "a b=x"}, "--host-prop"},
        {{"--setting", "novalue"}, "--setting"},
        {{"--setting", "=x"}, "--setting"},
        {{"--setting", "k=line\nbreak"}, "--setting"},
        {{"--out", ""}, "--out"},
        {{"--clock", "-5"}, "--clock"},
        {{"--clock", "soon"}, "--clock"},
        {{"--clock", "999999999999"}, "--clock"},
        {{"--headless=yes"}, "--headless"},
        {{"stray"}, "stray"},
    };
    for (const Case& c : cases) {
        // Fresh objects for each row, so an error left by an earlier one cannot satisfy the check
        // below.
        Options o;
        std::string error;
        EXPECT_FALSE(host::parseOptions(c.args, o, error)) << c.args[0];
        EXPECT_NE(error.find(c.mention), std::string::npos) << "error \"" << error << "\" for " << c.args[0];
    }
}

TEST(HostOptions, WritableDefaultFollowsXdgDataHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied now, because the pointers from getenv may become invalid once setenv or unsetenv
    // changes the variable.
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    // The trailing slash checks that joining does not double it.
    setenv("XDG_DATA_HOME", "/data/home/", 1);
    EXPECT_EQ(host::defaultWritableDir(), "/data/home/bugband/");
    // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", "/home/kid", 1);
    EXPECT_EQ(host::defaultWritableDir(), "/home/kid/.local/share/bugband/");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(host::defaultWritableDir(), "/home/kid/.local/share/bugband/");
    // With neither variable set there is no base folder, and the answer is an empty string.
    unsetenv("HOME");
    EXPECT_EQ(host::defaultWritableDir(), "");

    // Both variables are unset by now, so one that was absent at the start needs no restoring. The
    // checks above are EXPECT, so a failed one still reaches these lines and later tests see the
    // original environment.
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

TEST(HostOptions, UsageListsEveryOption) {
    const std::string usage = host::usageText();
    // The names are listed by hand, so a new option has to be added here to be covered. Each
    // missing name is reported on its own.
    for (const char* name : {"--assets", "--writable", "--frame", "--dpi", "--lang", "--headless", "--audio",
                             "--frames", "--out", "--screenshot-every", "--screenshot-at", "--script", "--clock",
                             "--no-jvm", "--host-prop", "--setting"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}
