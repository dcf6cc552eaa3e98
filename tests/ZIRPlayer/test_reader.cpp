// The ".zir" reader: round trips through the writer, name maps, frame seeking, packaged paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ZIRPlayer/Dao.h"
#include "ZIRPlayer/Exception.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "support_fixtures.h"
#include "zirwriter/DemoAnimations.h"

using namespace zirtest;
using zirwriter::RGBA;

namespace {

// Builds an animation that fills the blocks the round trip checks, with values chosen so that a
// mix-up shows: the header numbers all differ, and two names occur twice. It starts from
// numbered(3), so there are three frames and one polygon already present; the polygon pushed here
// therefore comes back at index 1.
zirwriter::Animation everyBlock(bool hashed) {
    using namespace zirwriter;
    Animation a = numbered(3);
    a.hashedTables = hashed;
    a.word0 = 7;
    a.word5 = 9;
    a.canvasWidth = 300;
    a.canvasHeight = 200;
    a.fps = 25;
    a.palette = {RGBA(200, 100, 50, 128), RGBA(1, 2, 3, 255), RGBA(0, 0, 0, 0)};
    a.bitmaps = {checker(3, 2, RGBA(1, 2, 3, 4), RGBA(5, 6, 7, 8))};
    a.polygons.push_back({sVec2{-5, 7}, sVec2{32767, -32768}});
    a.matrices = {ZIR::translate(1, 2, 3), ZIR::scale(2, 3, 4)};
    // A range includes both ends and may run backwards: {0, 2}, {2, 0} becomes the timeline 0, 1,
    // 2, 2, 1, 0. The second "walk" would give just 1, so the timeline shows which of the two was
    // kept.
    a.sequences = {{"walk", {{0, 2}, {2, 0}}}, {"walk", {{1, 1}}}, {"one", {{1, 1}}}};
    a.palettes = {{"alt", {RGBA(200, 100, 50, 128)}}, {"alt", {}}};
    a.visibilitySets = {{"noHat", {{"hat", false}, {"cape", true}}}};
    a.boxWidth = 100;
    a.boxHeight = 50;
    // One offset for each of the three frames, which makes index 3 the first invalid one in the
    // test below.
    a.boxOffsets = {ZIR::vec2(0, 0), ZIR::vec2(10, 20), ZIR::vec2(-3, 4.5f)};
    a.extraBlocks.push_back(zirwriter::RawBlock{42, KDX::TYPE_DATA, {1, 2, 3}});
    return a;
}

// The parameter goes into hashedTables, so the same expectations must hold for both table layouts.
class ReaderRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(ReaderRoundTrip, EveryBlockComesBackAsWritten) {
    ZIR::Dao dao(writeTemp(everyBlock(GetParam()), "every.zir"));
    ASSERT_TRUE(dao.open());
    const auto& h = dao.getFileHeader();
    // Header order is word0, frame count, canvas width, canvas height, fps, word5. The frame count
    // comes from numbered(3), the rest from everyBlock.
    EXPECT_EQ((std::array<uint16_t, 6>{7, 3, 300, 200, 25, 9}), h);
    // Main palette premultiplied, alternative palettes as stored; first of two equal names kept.
    EXPECT_EQ(dao.getColorByIndex(0), RGBA(100, 50, 25, 128));
    // Premultiplying scales each channel by alpha / 255, so 200, 100, 50 at alpha 128 became 100,
    // 50, 25 above, while a fully transparent entry stays all zero.
    EXPECT_EQ(dao.getColorByIndex(2), RGBA(0, 0, 0, 0));
    ASSERT_EQ(dao.getColorDataByName("alt")->size(), 1u);
    EXPECT_EQ(dao.getColorDataByName("alt")->at(0), RGBA(200, 100, 50, 128));
    // These compare addresses: a lookup that finds no palette hands back the main palette itself,
    // not a copy and not null.
    EXPECT_EQ(dao.getColorDataByName(""), &dao.getMainPalette());
    EXPECT_EQ(dao.getColorDataByName("unknown"), &dao.getMainPalette());

    const ZIR::Bitmap& b = dao.getTextureByIndex(0);
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.height, 2);
    // Bitmap bytes come back exactly as written. With alpha 4, premultiplying would have turned 1,
    // 2, 3 into zeros, so this would notice it.
    EXPECT_EQ(b.pixels, zirwriter::checker(3, 2, RGBA(1, 2, 3, 4), RGBA(5, 6, 7, 8)).rgba);
    const ZIR::Polygon& p = dao.getPolygonByIndex(1);
    ASSERT_EQ(p.count, 2u);
    EXPECT_EQ(p.vertices[0].x, -5);
    // The limits of a signed 16-bit coordinate, which show that no sign or high bit is lost on the
    // way.
    EXPECT_EQ(p.vertices[1].x, 32767);
    EXPECT_EQ(p.vertices[1].y, -32768);
    EXPECT_EQ(dao.getMatrixByIndex(1), ZIR::scale(2, 3, 4));
    EXPECT_EQ(dao.getMatrixCount(), 2u);

    ZIR::AnimSet* walk = dao.getAnimSetByName("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->getTimeline(), (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(dao.getAnimSetByName("nope"), nullptr);
    ZIR::VisibilitySet* v = dao.getVisibilitySetByName("noHat");
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->getVisibility("hat"));
    EXPECT_TRUE(v->getVisibility("cape"));
    // A part the set doesn't mention counts as visible; only an explicit false hides it.
    EXPECT_TRUE(v->getVisibility("unlisted"));
    EXPECT_EQ(dao.getVisibilitySetByName("x"), nullptr);

    EXPECT_EQ(dao.getBoundingSize(), ZIR::vec2(100, 50));
    EXPECT_EQ(dao.getBoundingOffset(2), ZIR::vec2(-3, 4.5f));
    EXPECT_THROW(dao.getBoundingOffset(3), std::out_of_range);
    EXPECT_THROW(dao.getTextureByIndex(1), std::out_of_range);
    EXPECT_THROW(dao.getPolygonByIndex(2), std::out_of_range);
    ASSERT_NE(dao.getFrames(), nullptr);
    EXPECT_EQ(dao.getFrames()->getMap().size(), 3u);
    EXPECT_EQ(dao.getBlockList().size(), 11u);  // the unknown id 42 is listed and skipped
    if (GetParam()) {
        // Compares the hash the reader computes with the one it read from the file, which is done
        // for the hashed variant only.
        EXPECT_EQ(dao.getFrames()->getHash(), dao.getFrames()->getReadedHash());
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndHashedTables, ReaderRoundTrip, ::testing::Bool());

TEST(Reader, MissingOptionalBlocksGiveEmptyTablesAndFallbacks) {
    zirwriter::Animation a = numbered(2);
    // Leaves these block ids out of the file; open() must still succeed and the tables stay empty.
    // Note the different fallbacks below: a palette lookup gives the main palette, the other named
    // lookups give null.
    a.omit = {1, 5, 6, 7, 8};
    ZIR::Dao dao(writeTemp(a, "optional.zir"));
    ASSERT_TRUE(dao.open());
    EXPECT_EQ(dao.getBitmapsCount(), 0u);
    EXPECT_EQ(dao.getMatrixCount(), 0u);
    EXPECT_TRUE(dao.getAnimSets().empty());
    EXPECT_EQ(dao.getAnimSetByName("x"), nullptr);
    EXPECT_EQ(dao.getColorDataByName("x"), &dao.getMainPalette());
    EXPECT_EQ(dao.getVisibilitySetByName("x"), nullptr);
}

TEST(Reader, SeekBeyondTheLastFrameWarnsAndUsesTheLastFrame) {
    ZIR::Dao dao(writeTemp(numbered(4), "seek.zir"));
    ASSERT_TRUE(dao.open());
    // Capturing starts after open(), so only what the seek prints is examined.
    testing::internal::CaptureStdout();
    // Asks for frame 7 of a file whose frames are 0 to 3. The stream must then stand at the start
    // of frame 3.
    dao.seekToFrame(4 + 3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ZIR Warning: 16385\n"), std::string::npos);
    EXPECT_EQ(dao.getIStream().tellg(), dao.getFrameOffset(3));
}

TEST(Reader, MissingFileIsRefusedWithTheOpenCode) {
    // Constructed outside the try block: the constructor must not throw, as the error belongs to
    // open(). FAIL() catches the case where open() merely returns.
    ZIR::Dao dao("/nonexistent/dir/none.zir");
    try {
        dao.open();
        FAIL();
    } catch (const ZIR::Exception& e) {
        EXPECT_EQ(e.getCode(), ZIR::Exception::ERR_OPEN);
    }
}

TEST(Reader, PackagedPathLosesExactlyTheAssetsPrefix) {
    auto* fu = engine::FileUtils::getInstance();
    const std::string root = tempPath("assetroot");
    std::filesystem::create_directories(root + "/zir/band");
    ASSERT_TRUE(numbered(2).save(root + "/zir/band/bug.zir"));
    // FileUtils is shared by the whole process, so the old root is kept and put back before the
    // expectations run.
    const std::string oldRoot = fu->getAssetRoot();
    fu->setAssetRoot(root);
    engine::LogCapture log;
    ZIR::Dao dao("zir/band/bug.zir");
    bool opened = false;
    try {
        opened = dao.open();
    } catch (...) {
    }
    fu->setAssetRoot(oldRoot);
    EXPECT_TRUE(opened);
    EXPECT_EQ(log.count("myfilename:zir/band/bug.zir", "ZIR"), 1u);
    EXPECT_EQ(dao.getFramesCount(), 2u);
}

TEST(Reader, DemoBandMemberOpensWithItsNames) {
    ZIR::Dao dao(writeTemp(zirwriter::bandMember(), "band.zir"));
    ASSERT_TRUE(dao.open());
    EXPECT_EQ(dao.getFramesCount(), 24u);
    for (const char* name : {"idle", "startPlaying", "playing", "endPlaying"}) EXPECT_NE(dao.getAnimSetByName(name), nullptr);
    // Frames count from 0, so 23 is the last of the 24.
    EXPECT_EQ(dao.getAnimSetByName("endPlaying")->getTimeline().front(), 23u);
    // An unknown name would give the main palette, so a different address proves that "night" was
    // found.
    EXPECT_NE(dao.getColorDataByName("night"), &dao.getMainPalette());
    EXPECT_NE(dao.getVisibilitySetByName("noHat"), nullptr);
}

}  // namespace
