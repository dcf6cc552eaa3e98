// The demo content of band levels 3, 4, 6 and 7 in the build's assets folder, as the game reads it:
// each level's loops (the members' tracks and the objects' loops) decode to the length of the
// level's backing track, the members the level files name are in the band animation file with
// animations that open, and the objects' animations carry the frames, sequences and palettes the
// levels play.

#include <gtest/gtest.h>

#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZIRPlayer/Dao.h"
#include "engine/FileUtils.h"
#include "engine/PropertyList.h"
#include "engine/Value.h"

namespace stdfs = std::filesystem;

namespace {

// The build's assets folder, which the build writes with the generator: $VQ_BINARY_DIR/assets,
// else ./assets (the tests run in the build folder).
class Levels3467Content : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* bin = std::getenv("VQ_BINARY_DIR");
        root = (bin ? stdfs::path(bin) : stdfs::current_path()).string() + "/assets";
        if (!stdfs::exists(root + "/plists/Level3.plist") ||
            !stdfs::exists(root + "/zir/levels/7/fridge.zir"))
            GTEST_SKIP() << "no demo content in " << root << " (build vq_democontent_assets)";
        oldRoot = engine::FileUtils::getInstance()->getAssetRoot();
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(root));
    }
    void TearDown() override {
        if (!oldRoot.empty()) engine::FileUtils::getInstance()->setAssetRoot(oldRoot);
    }

    engine::ValueMap plist(const std::string& name) const {
        std::ifstream in(root + "/" + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        engine::Value value;
        EXPECT_TRUE(engine::plist::parse(text.data(), text.size(), value)) << name;
        return value.getType() == engine::Value::Type::MAP ? value.asValueMap() : engine::ValueMap();
    }
    // A sound's decoded length: its sample frames at its rate (frames -1 when it does not open).
    struct Length {
        long frames = -1;
        long rate = 1;
        // Exactly as long, whatever the two rates.
        bool operator==(const Length& o) const { return frames * o.rate == o.frames * rate; }
    };
    Length length(const std::string& name) const {
        SF_INFO info{};
        SNDFILE* f = sf_open((root + "/" + name).c_str(), SFM_READ, &info);
        if (!f) return {};
        std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
        const sf_count_t got = sf_readf_float(f, samples.data(), info.frames);
        sf_close(f);
        return {long(got), long(info.samplerate)};
    }

    std::string root;
    std::string oldRoot;
};

TEST_F(Levels3467Content, EveryLoopIsAsLongAsTheLevelsBackingTrack) {
    struct Level {
        int n;
        std::vector<const char*> objectLoops;  // effects of the level that join its synchronised group
    };
    const Level levels[] = {
        {3, {"reed.mp3", "aliquote-singing.mp3"}},
        {4, {}},
        {6, {"percussion.mp3", "whistling.mp3"}},
        {7, {"trombone.mp3"}},
    };
    for (const Level& l : levels) {
        const std::string n = std::to_string(l.n);
        SCOPED_TRACE("level " + n);
        const Length backing = length("sounds/levels/" + n + "/tracks/backing-track.mp3");
        ASSERT_GT(backing.frames, 0);
        const engine::ValueMap file = plist("plists/Level" + n + ".plist");
        ASSERT_TRUE(file.count("bugs"));
        const engine::ValueMap& bugs = file.at("bugs").asValueMap();
        EXPECT_GE(bugs.size(), 3u) << "a band of three";
        for (const auto& member : bugs) {
            const std::string track = member.second.asValueMap().at("audioFile").asString();
            const Length loop = length("sounds/levels/" + n + "/tracks/" + track + ".mp3");
            EXPECT_TRUE(loop == backing)
                << member.first << ": " << loop.frames << " frames at " << loop.rate
                << " Hz, the backing track " << backing.frames << " at " << backing.rate;
        }
        for (const char* name : l.objectLoops) {
            const Length loop = length("sounds/levels/" + n + "/effects/" + name);
            EXPECT_TRUE(loop == backing)
                << name << ": " << loop.frames << " frames at " << loop.rate << " Hz";
        }
    }
}

TEST_F(Levels3467Content, TheLevelsMembersAndBackgroundsAreThere) {
    struct Level {
        int n;
        std::vector<const char*> backgrounds;  // those the level class looks up by name
    };
    const Level levels[] = {
        {3,
         {"foreground.png", "foreground2.png", "bush.png", "middleground.png", "moon.png", "sun.png",
          "daysky.png", "nightsky.png"}},
        {4, {"background.png", "foreground.png", "middleground.png", "underwater.png"}},
        {6, {"placky.png", "bg.png"}},
        {7, {"plechovka.png"}},
    };
    const engine::ValueMap animations = plist("plists/BandAnimations.plist");
    bool guitar = false;
    for (const Level& l : levels) {
        const std::string n = std::to_string(l.n);
        SCOPED_TRACE("level " + n);
        const engine::ValueMap file = plist("plists/Level" + n + ".plist");
        std::vector<std::string> listed;
        for (const engine::Value& b : file.at("background").asValueVector()) {
            listed.push_back(b.asValueMap().at("file").asString());
            EXPECT_TRUE(stdfs::exists(root + "/levels/" + n + "/" + listed.back())) << listed.back();
        }
        for (const char* needed : l.backgrounds)
            EXPECT_NE(std::find(listed.begin(), listed.end(), needed), listed.end()) << needed;
        for (const auto& member : file.at("bugs").asValueMap()) {
            SCOPED_TRACE(member.first);
            ASSERT_TRUE(animations.count(member.first));
            const engine::ValueMap& entry = animations.at(member.first).asValueMap();
            EXPECT_EQ(entry.at("name").asString(), member.first);
            ZIR::Dao dao("zir/band/" + entry.at("animFile").asString() + ".zir");
            ASSERT_NO_THROW(EXPECT_TRUE(dao.open()));
            const engine::ValueMap& ranges = entry.at("frameRanges").asValueMap();
            for (const char* range : {"startPlaying", "playing", "endPlaying"}) {
                ASSERT_TRUE(ranges.count(range)) << range;
                EXPECT_LT(uint32_t(ranges.at(range).asValueMap().at("end").asInt()), dao.getFramesCount());
            }
            if (l.n == 3 && member.first == "guitar") guitar = true;
        }
    }
    EXPECT_TRUE(guitar) << "level 3 has a guitar";
}

TEST_F(Levels3467Content, ObjectAnimationsCarryWhatTheLevelsPlay) {
    struct Animation {
        const char* file;
        uint32_t minFrames;
        std::vector<const char*> sequences;
        std::vector<const char*> palettes;
    };
    const Animation table[] = {
        {"zir/levels/3/snek.zir", 63, {}, {}},           // start 0-25, loop 26-55, end 56-62
        {"zir/levels/4/srac-tanec.zir", 56, {}, {}},     // the bushes come back at frame 55
        {"zir/levels/6/dort03.zir", 20, {}, {}},         // start 0-9, loop 9-10, end 10-19
        {"zir/levels/6/srac-tanecnik.zir", 25, {}, {}},  // start 5-7, loop 7-21, end 22-24
        {"zir/levels/7/glass.zir", 1, {}, {"0", "1", "2", "3"}},
        {"zir/levels/7/fridge.zir", 2, {"open", "close"}, {}},
    };
    for (const Animation& a : table) {
        SCOPED_TRACE(a.file);
        ZIR::Dao dao(a.file);
        ASSERT_NO_THROW(ASSERT_TRUE(dao.open()));
        EXPECT_GE(dao.getFramesCount(), a.minFrames);
        for (const char* s : a.sequences) EXPECT_NE(dao.getAnimSetByName(s), nullptr) << s;
        for (const char* p : a.palettes) {
            const ZIR::ColorData* colours = dao.getColorDataByName(p);
            EXPECT_NE(colours, &dao.getMainPalette()) << p;
            EXPECT_EQ(colours->size(), dao.getMainPalette().size()) << p;
        }
    }
    // The fridge opens forwards and closes backwards over the same frames.
    ZIR::Dao fridge("zir/levels/7/fridge.zir");
    ASSERT_TRUE(fridge.open());
    const auto& open = fridge.getAnimSetByName("open")->getTimeline();
    const auto& close = fridge.getAnimSetByName("close")->getTimeline();
    ASSERT_FALSE(open.empty());
    ASSERT_FALSE(close.empty());
    EXPECT_EQ(open.front(), close.back());
    EXPECT_EQ(open.back(), close.front());
}

}  // namespace
