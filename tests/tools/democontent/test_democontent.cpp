// The demo content as the game reads it: the info files, the sprite sheet, the language files of
// every form and the sounds; and the same bytes at every run.

#include <gtest/gtest.h>

#include <sndfile.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "DemoContent.h"
#include "Sounds.h"
#include "Translator.h"
#include "engine/FileUtils.h"
#include "engine/Ref.h"
#include "engine/SpriteFrameCache.h"
#include "testing/TestDriver.h"

namespace stdfs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so when two folders are compared, a
// missing file differs from one that has content.
std::string readAll(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns an empty string when the folder cannot be created.
std::string makeTempDir() {
    char templ[] = "/tmp/vq-democontent-XXXXXX";
    return mkdtemp(templ) ? templ : "";
}

// One generated folder shared by the cases (writing it takes a few seconds).
class DemoContentTest : public ::testing::Test {
protected:
    // A failed write is remembered in ok and its reason printed; SetUp then fails each test
    // instead of letting it run on an incomplete folder.
    static void SetUpTestSuite() {
        root = new std::string(makeTempDir());
        std::string error;
        ok = democontent::writeAll(*root, error);
        if (!ok) std::fprintf(stderr, "democontent: %s\n", error.c_str());
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        stdfs::remove_all(*root, ec);
        delete root;
    }
    void SetUp() override {
        ASSERT_TRUE(ok);
        startDriver(false);
    }
    // The frame cache is shared between tests, so it is emptied here. That happens before
    // driver.reset() because cached frames can hold textures of that driver's GL context.
    void TearDown() override {
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        driver.reset();
        engine::AutoreleasePool::framePool()->drain();
    }
    // SetUp starts a driver without GL, and a test that needs textures calls this again with true.
    // The old driver is destroyed first, so two never exist at once, and the asset root and search
    // paths are set again after each start.
    void startDriver(bool gl) {
        driver.reset();
        engine::testing::TestDriver::Options o;
        o.gl = gl;
        driver = std::make_unique<engine::testing::TestDriver>(o);
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(*root));
        engine::FileUtils::getInstance()->setSearchPaths({});
    }

    // Held by pointer so that the path is created and destroyed with the suite, not at program
    // start and exit.
    static std::string* root;
    static bool ok;
    std::unique_ptr<engine::testing::TestDriver> driver;
};

std::string* DemoContentTest::root = nullptr;
bool DemoContentTest::ok = false;

}  // namespace

TEST_F(DemoContentTest, InfoFilesParse) {
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    const engine::ValueMap info = fu->getValueMapFromFile("TovoInfo.plist");
    ASSERT_FALSE(info.empty());
    EXPECT_EQ("Bug Band", info.at("GameName").asString());
    EXPECT_FALSE(info.at("GameId").asString().empty());
    EXPECT_EQ(10, info.at("LevelsCount").asInt());
    EXPECT_EQ("", info.at("AutoUpdaterKey").asString());
    std::vector<std::string> langs;
    for (const engine::Value& v : info.at("languages").asValueVector()) langs.push_back(v.asString());
    // A vector comparison, so the order of the languages in the file counts as well as their
    // names.
    EXPECT_EQ(democontent::languages(), langs);
    for (const char* needed : {"en", "de", "es_MX"})
        EXPECT_NE(langs.end(), std::find(langs.begin(), langs.end(), needed)) << needed;

    const engine::ValueMap ab = fu->getValueMapFromFile("ABTestingConfig.plist");
    ASSERT_TRUE(ab.contains("ShowIntro"));
    EXPECT_FALSE(ab.at("ShowIntro").asBool());

    const engine::ValueMap promo = fu->getValueMapFromFile("vqlists/Promo.plist");
    ASSERT_FALSE(promo.empty());
    for (const auto& game : promo) {
        const engine::ValueMap& g = game.second.asValueMap();
        EXPECT_EQ("://", g.at("urlscheme").asString().substr(g.at("urlscheme").asString().size() - 3)) << game.first;
        EXPECT_TRUE(fu->isFileExist(g.at("icon").asString())) << game.first;
    }

    const std::string versions = fu->getStringFromFile("vqother/versions.txt");
    // Stays 0 unless a line has the form "build: 12", so the check below also catches a missing
    // line. The last matching line wins, and %i would read a number with a leading 0 as octal.
    int build = 0;
    std::istringstream lines(versions);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == 'b') std::sscanf(line.c_str(), "build: %i", &build);
    EXPECT_GT(build, 0);

    // The texture label's programs, which it reads from the package.
    for (const char* program : {"vqother/stroke.fsh", "vqother/shade.fsh"})
        EXPECT_NE(fu->getStringFromFile(program).find("gl_FragColor"), std::string::npos) << program;
}

TEST_F(DemoContentTest, SpriteSheetFramesLoad) {
    const engine::ValueMap sheet = engine::FileUtils::getInstance()->getValueMapFromFile("images/general1.plist");
    ASSERT_TRUE(sheet.contains("frames"));
    const engine::ValueMap& frames = sheet.at("frames").asValueMap();
    for (const std::string& name : democontent::sheetFrames()) EXPECT_TRUE(frames.contains(name)) << name;
    for (const char* name : {"buttons/mute.png", "buttons/mute-x-hover.png", "buttons/playNext.png", "buttons/pause_hover.png"})
        EXPECT_TRUE(frames.contains(name)) << name;
    EXPECT_TRUE(engine::FileUtils::getInstance()->isFileExist("images/focus.png"));

    // The checks above read the property list as plain data and run without a display. Only
    // loading the frames needs a texture, so the driver is replaced by one with GL at this point.
    startDriver(true);
    if (!driver->hasGL()) GTEST_SKIP() << "no EGL display: frames need a texture";
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    ASSERT_TRUE(cache->addSpriteFramesWithFile("images/general1.plist"));
    for (const std::string& name : democontent::sheetFrames()) {
        engine::SpriteFrame* f = cache->getSpriteFrameByName(name);
        ASSERT_NE(nullptr, f) << name;
    }
}

TEST_F(DemoContentTest, EveryLanguageLoadsInEveryForm) {
    for (const std::string& code : democontent::languages()) {
        SCOPED_TRACE(code);
        // Each form on its own holds the texts.
        engine::FileUtils* fu = engine::FileUtils::getInstance();
        // Separate tables for each form, so that a key missing from one file cannot be hidden by
        // another that has it.
        vq::Translator::Tables res, ini, json, cfg;
        vq::lang::parseLineFile(fu->getStringFromFile("lang/" + code + ".res"), false, res);
        vq::lang::parseLineFile(fu->getStringFromFile("vqlang/" + code + ".ini"), true, ini);
        vq::lang::parseJsonTable(fu->getStringFromFile("lang/" + code + ".json"), false, json);
        ASSERT_TRUE(vq::lang::parseLabelFile(fu->getStringFromFile("lang/" + code + ".cfg"), code + ".cfg", cfg));
        EXPECT_FALSE(cfg.metaData.empty());
        for (const std::string& key : democontent::translationKeys()) {
            EXPECT_TRUE(json.texts.count(key)) << key;
            if (key.find(' ') != std::string::npos) continue;  // a blank: JSON only
            // Fatal, because at() below throws for a key that the table does not hold.
            ASSERT_TRUE(res.texts.count(key)) << key;
            ASSERT_TRUE(ini.texts.count(key)) << key;
            // The JSON text is the common reference: when both comparisons hold, all three forms
            // carry the same text.
            EXPECT_EQ(json.texts.at(key), res.texts.at(key)) << key;
            EXPECT_EQ(json.texts.at(key), ini.texts.at(key)) << key;
        }

        // And the translator loads them through its search paths.
        vq::Translator t("en");
        // Both folders are added before setLanguage, which needs them to find the files of the
        // language.
        t.addSearchPath("vqlang");
        t.addSearchPath("lang");
        ASSERT_TRUE(t.setLanguage(code));
        for (const std::string& key : democontent::translationKeys()) {
            EXPECT_TRUE(t.hasKey(key)) << key;
            // Besides being present, a text must differ from its key, so a key written out as its
            // own translation fails.
            EXPECT_NE(key, t[key].text) << key;
        }
        EXPECT_NE(std::string::npos, t["PARENTALLOCK_INSTRUCTION"].text.find("{animal}"));
        EXPECT_GT(t["LABEL_PARENTAL_LOCK_TITLE"].scale, 0.0f);
        EXPECT_EQ(45.0f, t["LABEL_PARENTAL_LOCK_TITLE"].fontSize);
    }
}

// Decodes every sound completely, so a file with a good header but no usable audio is caught too.
// Tracks of one level are also compared with each other, since tracks played together have to end
// together.
TEST_F(DemoContentTest, SoundsDecodeAndLevelTracksHaveEqualLengths) {
    std::map<std::string, sf_count_t> trackFrames;
    for (const std::string& name : democontent::soundFiles()) {
        SF_INFO info{};
        SNDFILE* f = sf_open((*root + "/" + name).c_str(), SFM_READ, &info);
        // With no handle to ask, sf_strerror(nullptr) gives the reason for the failed open.
        ASSERT_NE(nullptr, f) << name << ": " << sf_strerror(nullptr);
        // Samples are interleaved, so the buffer holds frames times channels: 1000 stereo frames
        // need 2000 floats. sf_readf_float counts in frames, both in its argument and in its
        // result.
        std::vector<float> samples(static_cast<size_t>(info.frames) * info.channels);
        const sf_count_t got = sf_readf_float(f, samples.data(), info.frames);
        sf_close(f);
        EXPECT_EQ(democontent::sounds::kRate, info.samplerate) << name;
        EXPECT_GT(got, 0) << name;
        // The largest absolute sample over all channels. Full scale is 1.0 in float samples, so
        // the two limits reject a nearly silent file and one that goes beyond full scale.
        float peak = 0;
        for (float v : samples) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.1f) << name << " is silent";
        EXPECT_LE(peak, 1.0f) << name;
        const size_t tracks = name.find("/tracks/");
        if (tracks != std::string::npos) {
            // The part before "/tracks/" identifies the level: "sounds/levels/1/tracks/drums.mp3"
            // gives "sounds/levels/1". The first track found for a level sets the length, and each
            // later one must have exactly as many frames.
            const std::string level = name.substr(0, tracks);
            auto it = trackFrames.find(level);
            if (it == trackFrames.end())
                trackFrames[level] = info.frames;
            else
                EXPECT_EQ(it->second, info.frames) << name;
        }
    }
    for (const char* needed : {"vqsounds/click.mp3", "vqsounds/photo.mp3", "sounds/levels/vazuraIntro.mp3",
                               "sounds/levels/1/tracks/backing-track.mp3", "sounds/levels/1/tracks/drums.mp3",
                               "sounds/levels/1/tracks/keys.mp3"}) {
        const auto& files = democontent::soundFiles();
        EXPECT_NE(files.end(), std::find(files.begin(), files.end(), needed)) << needed;
    }
    // One entry for each level folder with at least one track, in line with the LevelsCount of 10
    // that InfoFilesParse expects.
    EXPECT_EQ(10u, trackFrames.size());
}

// The shared folder serves as the first run, so only a second one is written here. Anything that
// varies between runs, such as a time stamp or an unseeded random value in a file, would make this
// fail.
TEST_F(DemoContentTest, TwoRunsWriteTheSameBytes) {
    const std::string again = makeTempDir();
    std::string error;
    ASSERT_TRUE(democontent::writeAll(again, error)) << error;
    size_t files = 0;
    for (const auto& e : stdfs::recursive_directory_iterator(*root)) {
        if (!e.is_regular_file()) continue;
        // The path below the root is the same in both folders, while the random folder names
        // differ.
        const stdfs::path rel = stdfs::relative(e.path(), *root);
        EXPECT_EQ(readAll(e.path()), readAll(stdfs::path(again) / rel)) << rel;
        ++files;
    }
    // Without this, a walk that found no files would compare nothing and still pass.
    EXPECT_GT(files, 20u);
    std::error_code ec;
    stdfs::remove_all(again, ec);
}
