// The demo animations read back through the ".zir" reader under the asset root, as the game
// opens them: frame counts, named sequences, palettes and visibility sets.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "Animations.h"
#include "ZIRPlayer/Dao.h"
#include "engine/FileUtils.h"

namespace stdfs = std::filesystem;

namespace {

// Each test writes the animations into a new folder of its own and makes that the asset root, so
// that relative names resolve there. The previous root is kept in oldRoot and put back afterwards.
class DemoAnimationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/vq-demoanim-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root = templ;
        std::string error;
        ASSERT_TRUE(democontent::writeAnimations(root, error)) << error;
        oldRoot = engine::FileUtils::getInstance()->getAssetRoot();
        ASSERT_TRUE(engine::FileUtils::getInstance()->setAssetRoot(root));
    }
    void TearDown() override {
        // Empty when SetUp stopped before it read the old root; the root was not changed then
        // either.
        if (!oldRoot.empty()) engine::FileUtils::getInstance()->setAssetRoot(oldRoot);
        std::error_code ec;
        stdfs::remove_all(root, ec);
    }
    std::string root, oldRoot;
};

struct Expected {
    const char* file;
    uint32_t framesPerPhase;
    float side;  // box side, pixels
};

TEST_F(DemoAnimationsTest, EachFileOpensWithItsSequencesPalettesAndSets) {
    const Expected table[] = {
        {"animations/bandmember.zir", 8, 256},
        {"animations/drummer.zir", 6, 256},
        {"animations/singer.zir", 12, 192},
    };
    // Fatal, because the loop below indexes animationFiles() by the rows of the table. The order
    // of the rows must match too.
    ASSERT_EQ(democontent::animationFiles().size(), std::size(table));
    for (size_t i = 0; i < std::size(table); ++i) {
        const Expected& e = table[i];
        SCOPED_TRACE(e.file);
        EXPECT_EQ(democontent::animationFiles()[i], e.file);
        ZIR::Dao dao(e.file);  // relative: resolved under the asset root
        ASSERT_NO_THROW(ASSERT_TRUE(dao.open()));
        const uint32_t n = e.framesPerPhase;
        // Three phases of n frames lie one after another: start at 0 to n - 1, playing at n to 2n
        // - 1, end at 2n to 3n - 1. For the drummer n is 6, which gives 18 frames with playing at
        // 6 to 11.
        EXPECT_EQ(dao.getFramesCount(), 3 * n);
        EXPECT_EQ(dao.getBoundingSize().x, e.side);
        EXPECT_EQ(dao.getBoundingSize().y, e.side);

        ZIR::AnimSet* playing = dao.getAnimSetByName("playing");
        ASSERT_NE(playing, nullptr);
        // The phase, then its first frame again (a loop never draws the last index).
        ASSERT_EQ(playing->getTimeline().size(), n + 1);
        // For the singer, n is 12: the timeline has 13 entries, running from 12 to 23 and closing
        // with 12.
        EXPECT_EQ(playing->getTimeline().front(), n);
        EXPECT_EQ(playing->getTimeline()[n - 1], 2 * n - 1);
        EXPECT_EQ(playing->getTimeline().back(), n);
        ZIR::AnimSet* start = dao.getAnimSetByName("startPlaying");
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->getTimeline().front(), 0u);
        EXPECT_EQ(start->getTimeline().back(), n - 1);
        ZIR::AnimSet* end = dao.getAnimSetByName("endPlaying");
        ASSERT_NE(end, nullptr);
        // For the band member this sequence starts at frame 23 and finishes at 16.
        EXPECT_EQ(end->getTimeline().front(), 3 * n - 1);  // played backwards
        EXPECT_EQ(end->getTimeline().back(), 2 * n);
        EXPECT_NE(dao.getAnimSetByName("idle"), nullptr);

        for (const char* palette : {"night", "gold"}) {
            const ZIR::ColorData* colours = dao.getColorDataByName(palette);
            // Compared by address: the named palette must be an object of its own and not the main
            // palette. Its size must still match, so that each colour of the main palette has a
            // counterpart.
            EXPECT_NE(colours, &dao.getMainPalette()) << palette;
            EXPECT_EQ(colours->size(), dao.getMainPalette().size()) << palette;
        }
        ZIR::VisibilitySet* noHat = dao.getVisibilitySetByName("noHat");
        ASSERT_NE(noHat, nullptr);
        EXPECT_FALSE(noHat->getVisibility("hat"));
        ZIR::VisibilitySet* all = dao.getVisibilitySetByName("all");
        ASSERT_NE(all, nullptr);
        EXPECT_TRUE(all->getVisibility("hat"));
        EXPECT_TRUE(all->getVisibility("instrument"));
    }
}

TEST_F(DemoAnimationsTest, UnwritableFolderIsReported) {
    // A plain file where the animations folder should go.
    const std::string blocked = root + "/blocked";
    { std::FILE* f = std::fopen(blocked.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    std::string error;
    EXPECT_FALSE(democontent::writeAnimations(blocked, error));
    // The message has to contain the path that was passed in, not just say that writing failed.
    EXPECT_NE(error.find(blocked), std::string::npos) << error;
}

}  // namespace
