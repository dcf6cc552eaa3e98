// Damaged ".zir" files: every count, length and index is checked, the failure is the reader's or
// the container's exception with its code, and nothing reads or allocates past what the file holds
// (run under the sanitizers).
#include <gtest/gtest.h>

#include <functional>

#include "ZIRPlayer/Core.h"
#include "ZIRPlayer/Exception.h"
#include "container/Exception.h"
#include "support_fixtures.h"
#include "zirwriter/DemoAnimations.h"

using namespace zirtest;
using namespace zirwriter;

namespace {

// Damages animation files in known ways and checks that the player refuses them with the right
// exception. In the table test, each case edits a valid two-frame animation, the result is written
// to a file, and building a core on it must throw while opening or while drawing frame 0. Two
// further tests take the bytes of a small complete animation, cut them at each length or change
// one byte at a time, and play whatever still opens; there success is as good as one of the
// player's two exceptions.
enum Kind { ZIR_ERROR, KDX_ERROR };

// damage edits the animation before it is written; kind and code name the exception class and the
// code that must come back.
struct DamageCase {
    const char* name;
    std::function<void(Animation&)> damage;
    Kind kind;
    uint16_t code;
};

// Lowest byte first, so 1000 becomes E8 03 00 00.
std::vector<uint8_t> le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A mapped group payload with one child (type 4) holding `child`.
std::vector<uint8_t> oneChildMap(const std::vector<uint8_t>& child) {
    // Writes a count of 1 and an offset of 0, then the child's length, its type, a zero byte and
    // its content. Offsets count from the end of the offset table, so the first child is at 0. The
    // lengths are correct here, which leaves the child's content as the one thing wrong.
    return cat({le32(1), le32(0), le32(uint32_t(child.size())), {KDX::TYPE_DATA, 0}, child});
}
// Leaves out the block the writer would make for this id and adds a raw one under the same id.
// Without the omission the file would hold the id twice, which is a damage of its own
// (metadata_twice).
void replaceBlock(Animation& a, uint8_t id, uint8_t type, std::vector<uint8_t> payload) {
    a.omit.insert(id);
    a.extraBlocks.push_back(RawBlock{id, type, std::move(payload)});
}
// Frame 0 is the one replaced because building the core draws it, so the damage shows without any
// call to play.
void brokenFrame(Animation& a, Layer frame) { a.frames[0] = std::move(frame); }
Layer program(RenderProgram p) { return Layer::group({Layer::render(p)}); }

// 65536 frames described by a single small range, for showing how few bytes can ask for a very
// long sequence.
const ZIR::AnimRange FULL{0, 65535};
const uint16_t OPEN = ZIR::Exception::ERR_OPEN, FRAME = ZIR::Exception::ERR_FRAME;
const uint16_t LAYOUT = KDX::Exception::BAD_LAYOUT, TYPE = KDX::Exception::BAD_BLOCK_TYPE;

// ZIR_ERROR rows are refused by the player's reader, KDX_ERROR rows by the container code, for
// layouts or block types that it cannot accept. A block with a valid container type in the wrong
// place, such as bitmaps stored as plain data, is therefore a ZIR_ERROR. Many rows declare more
// than they hold: palette_name_overruns gives a name length of E8 03, which is 1000, followed by
// one byte, and child_overruns_group declares 100 bytes and supplies two.
const DamageCase kCases[] = {
    // Opening.
    {"frame_count_zero", [](Animation& a) { a.frameCountOverride = 0; }, ZIR_ERROR, OPEN},
    {"frame_rate_zero", [](Animation& a) { a.fps = 0; }, ZIR_ERROR, OPEN},
    {"frames_fewer_than_count", [](Animation& a) { a.frameCountOverride = 3; }, ZIR_ERROR, OPEN},
    {"metadata_short", [](Animation& a) { replaceBlock(a, 0, KDX::TYPE_DATA, {1, 0, 1, 0}); }, ZIR_ERROR, OPEN},
    {"metadata_twice", [](Animation& a) { a.extraBlocks.push_back(RawBlock{0, KDX::TYPE_DATA, std::vector<uint8_t>(12, 1)}); }, ZIR_ERROR, OPEN},
    {"no_frames_block", [](Animation& a) { a.omit.insert(4); }, ZIR_ERROR, OPEN},
    {"no_box_block", [](Animation& a) { a.omit.insert(9); }, ZIR_ERROR, OPEN},
    {"no_metadata", [](Animation& a) { a.omit.insert(0); }, ZIR_ERROR, OPEN},
    {"boxes_before_metadata",
     [](Animation& a) { replaceBlock(a, 0, KDX::TYPE_DATA, {0, 0, 2, 0, 10, 0, 10, 0, 10, 0, 0, 0}); }, ZIR_ERROR, OPEN},
    {"boxes_short", [](Animation& a) { replaceBlock(a, 9, KDX::TYPE_DATA, std::vector<uint8_t>(8 + 8, 0)); }, ZIR_ERROR, OPEN},
    {"box_not_finite", [](Animation& a) { a.boxWidth = std::numeric_limits<float>::quiet_NaN(); }, ZIR_ERROR, OPEN},
    {"polygon_count_huge", [](Animation& a) { replaceBlock(a, 3, KDX::TYPE_MAPPED_GROUP, oneChildMap(cat({le32(0xFFFFFFFF), le32(0)}))); }, ZIR_ERROR, OPEN},
    {"polygon_too_many_vertices",
     [](Animation& a) { a.polygons.push_back(std::vector<sVec2>(ZIR::Dao::MAX_POLYGON_VERTICES + 1)); }, ZIR_ERROR, OPEN},
    {"bitmap_size_huge", [](Animation& a) { replaceBlock(a, 1, KDX::TYPE_MAPPED_GROUP, oneChildMap({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4})); }, ZIR_ERROR, OPEN},
    {"bitmap_entry_short", [](Animation& a) { replaceBlock(a, 1, KDX::TYPE_MAPPED_GROUP, oneChildMap({1, 0})); }, ZIR_ERROR, OPEN},
    {"sequence_range_count_huge",
     [](Animation& a) { replaceBlock(a, 6, KDX::TYPE_GROUP, cat({le32(6), {KDX::TYPE_DATA, 0}, {1, 0, 'a', 0xFF, 0xFF, 0}})); }, ZIR_ERROR, OPEN},
    {"sequences_expand_without_bound",
     [](Animation& a) {
         // Each sequence is valid alone; together they ask for 70 * 65536 = 4,587,520 positions.
         // The limit has to apply to the sum, not to each sequence.
         for (int i = 0; i < 70; ++i) a.sequences.push_back({"s" + std::to_string(i), {FULL}});
     }, ZIR_ERROR, OPEN},
    {"visibility_entries_missing",
     [](Animation& a) { replaceBlock(a, 8, KDX::TYPE_GROUP, cat({le32(5), {KDX::TYPE_DATA, 0}, {1, 0, 'v', 100, 0}})); }, ZIR_ERROR, OPEN},
    {"palette_name_overruns",
     [](Animation& a) { replaceBlock(a, 7, KDX::TYPE_GROUP, cat({le32(3), {KDX::TYPE_DATA, 0}, {0xE8, 0x03, 'p'}})); }, ZIR_ERROR, OPEN},
    {"palette_entry_type_0",
     [](Animation& a) { replaceBlock(a, 7, KDX::TYPE_GROUP, cat({le32(0), {0, 0}})); }, KDX_ERROR, TYPE},
    {"bitmaps_block_is_data", [](Animation& a) { replaceBlock(a, 1, KDX::TYPE_DATA, {1, 2, 3}); }, ZIR_ERROR, OPEN},
    {"frames_block_not_mapped", [](Animation& a) { replaceBlock(a, 4, KDX::TYPE_GROUP, {}); }, ZIR_ERROR, OPEN},
    {"frame_offset_outside", [](Animation& a) { replaceBlock(a, 4, KDX::TYPE_MAPPED_GROUP, cat({le32(2), le32(0), le32(1000)})); }, ZIR_ERROR, OPEN},
    // Frame 1 points into frame 0's header: refused at open, not when frame 1 is drawn.
    {"frame_offset_inside_a_frame",
     [](Animation& a) {
         // A child's header is six bytes, four of length and two more, and both frames are empty.
         // Frame 1 really starts at 6, so the offset 3 falls in the middle of frame 0's header.
         replaceBlock(a, 4, KDX::TYPE_MAPPED_GROUP,
                      cat({le32(2), le32(0), le32(3), le32(0), {KDX::TYPE_GROUP, 1}, le32(0), {KDX::TYPE_GROUP, 1}}));
     }, ZIR_ERROR, OPEN},
    {"offset_table_huge", [](Animation& a) { replaceBlock(a, 4, KDX::TYPE_MAPPED_GROUP, le32(0x40000000)); }, KDX_ERROR, LAYOUT},
    {"child_overruns_group",
     [](Animation& a) { replaceBlock(a, 6, KDX::TYPE_GROUP, cat({le32(100), {KDX::TYPE_DATA, 0}, {1, 2}})); }, KDX_ERROR, LAYOUT},
    {"top_level_type_0", [](Animation& a) { a.extraBlocks.push_back(RawBlock{20, 0, {}}); }, KDX_ERROR, TYPE},
    {"top_level_type_9", [](Animation& a) { a.extraBlocks.push_back(RawBlock{20, 9, {}}); }, KDX_ERROR, TYPE},
    // Drawing (frame 0 is drawn when the core is made).
    {"opcode_7", [](Animation& a) { brokenFrame(a, program(RenderProgram().raw({7}))); }, ZIR_ERROR, FRAME},
    {"opcode_9", [](Animation& a) { brokenFrame(a, program(RenderProgram().raw({9}))); }, ZIR_ERROR, FRAME},
    {"program_without_end", [](Animation& a) { brokenFrame(a, program(RenderProgram().color(0).withoutEnd())); }, ZIR_ERROR, FRAME},
    {"program_without_depth", [](Animation& a) { brokenFrame(a, Layer::group({Layer::raw(5, KDX::TYPE_DATA, {1})})); }, ZIR_ERROR, FRAME},
    {"operands_cut", [](Animation& a) { brokenFrame(a, program(RenderProgram().raw({3, 0, 0, 1, 2, 3}).withoutEnd())); }, ZIR_ERROR, FRAME},
    {"colour_index_outside", [](Animation& a) { brokenFrame(a, program(RenderProgram().color(2))); }, ZIR_ERROR, FRAME},
    {"matrix_index_outside", [](Animation& a) { brokenFrame(a, program(RenderProgram().matrix(0))); }, ZIR_ERROR, FRAME},
    {"bitmap_index_outside", [](Animation& a) { brokenFrame(a, program(RenderProgram().bitmap(0, {}))); }, ZIR_ERROR, FRAME},
    {"tint_colour_outside",
     [](Animation& a) {
         // Makes bitmap 0 valid, so the tint colour 40 is the only index out of range.
         a.bitmaps.push_back(checker(1, 1, RGBA(), RGBA()));
         brokenFrame(a, program(RenderProgram().tinted(0, 40, {})));
     }, ZIR_ERROR, FRAME},
    {"polygon_index_outside", [](Animation& a) { brokenFrame(a, program(RenderProgram().polygonAt(5, 1))); }, ZIR_ERROR, FRAME},
    {"unknown_layer_id", [](Animation& a) { brokenFrame(a, Layer::group({Layer::raw(9, KDX::TYPE_DATA, {})})); }, ZIR_ERROR, FRAME},
    {"layer_child_overruns",
     [](Animation& a) { brokenFrame(a, Layer::group({Layer::raw(1, KDX::TYPE_GROUP, cat({le32(50), {4, 5}}))})); }, ZIR_ERROR, FRAME},
    {"layer_name_overruns",
     [](Animation& a) { brokenFrame(a, Layer::group({Layer::raw(2, KDX::TYPE_NAMED_GROUP, {0xFF, 0xFF})})); }, ZIR_ERROR, FRAME},
    {"layers_nested_too_deeply",
     [](Animation& a) {
         Layer l = program(RenderProgram().color(0).polygon(0));
         // Each level is a correct group, so depth is the only fault. Unlimited recursion over
         // such a file could exhaust the stack.
         for (int i = 0; i < 100; ++i) l = Layer::group({std::move(l)});
         brokenFrame(a, std::move(l));
     }, ZIR_ERROR, FRAME},
    {"masks_nested_too_deeply",
     [](Animation& a) {
         Layer l = program(RenderProgram());
         // The same for masks, with a valid program as the mask at each level.
         for (int i = 0; i < 100; ++i) l = Layer::masked(program(RenderProgram()), {std::move(l)});
         brokenFrame(a, std::move(l));
     }, ZIR_ERROR, FRAME},
};

class Damaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, FailsWithTheExpectedException) {
    const DamageCase& c = GetParam();
    Animation a = numbered(2);
    c.damage(a);
    const std::string path = writeTemp(a, std::string(c.name) + ".zir");
    RecordingFactory factory;
    try {
        // Building the core opens the file and draws frame 0, so both halves of the table fail in
        // this one statement.
        ZIR::Core core(path, 1.0f, &factory);
        FAIL() << "opened and drew a damaged file";
    } catch (const ZIR::Exception& e) {
        // Each handler also checks the kind, so the right code from the wrong exception class
        // still fails the case.
        EXPECT_EQ(c.kind, ZIR_ERROR) << e.getDetail();
        EXPECT_EQ(e.getCode(), c.code) << e.getDetail();
        EXPECT_FALSE(e.getDetail().empty());
    } catch (const KDX::Exception& e) {
        EXPECT_EQ(c.kind, KDX_ERROR) << e.getDetail();
        EXPECT_EQ(e.getCode(), c.code) << e.getDetail();
    }
    // A frame that failed still ended the renderer's frame.
    EXPECT_EQ(factory.recording->begins, factory.recording->ends);
}

INSTANTIATE_TEST_SUITE_P(Table, Damaged, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

// Opens the bytes and, when that works, draws every frame of every sequence and visibility set.
// Returns false when an exception other than the two of the player left.
bool openAndPlayEverything(const std::vector<uint8_t>& bytes) {
    try {
        // Reads the bytes from memory, which spares the loops below a temporary file for each
        // variant.
        auto dao = std::make_unique<ZIR::Dao>("memory.zir");
        dao->openBuffer(bytes);
        ZIR::Core core(std::move(dao), 1.0f);
        // The local dao is empty after the move, so the handler is fetched back from the core that
        // now owns it.
        ZIR::Dao* d = core.getDaoHandler();
        // Each list starts with an empty name, tried before the names found in the file.
        std::vector<std::string> sets = {""}, seqs = {""};
        for (const auto& v : d->getVisibilitySets()) sets.push_back(v.first);
        for (const auto& s : d->getAnimSets()) seqs.push_back(s.first);
        for (const auto& set : sets) {
            core.setVisibilitySet(set);
            for (const auto& seq : seqs) {
                core.setAnimSet(seq);
                // The bound is inclusive because getFramesCount gives the last position. seek
                // draws each frame, which brings out damage that opening did not meet.
                for (uint32_t i = 0; i <= core.getFramesCount(); ++i) core.seek(i);
            }
        }
    } catch (const ZIR::Exception&) {
    } catch (const KDX::Exception&) {
    } catch (...) {
        return false;
    }
    // Reached after full playback and after either of the player's exceptions: damaged bytes may
    // still form a playable file, so both outcomes count as a pass.
    return true;
}

TEST(DamagedFiles, EveryTruncationFailsCleanly) {
    BandMemberOptions o;
    // The smallest settings keep the file short. It is opened and played once for each length, so
    // the work grows quickly with its size.
    o.size = 16;
    o.framesPerPhase = 1;
    const std::vector<uint8_t> whole = bandMember(o).bytes();
    // Collects what the many runs print, so that it does not flood the test output.
    testing::internal::CaptureStdout();
    for (size_t n = 0; n < whole.size(); ++n) {
        // The copy holds exactly n bytes, so a read beyond the cut leaves the allocation, where
        // the sanitizers can see it. In a view of the whole file it would go unnoticed.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        ASSERT_TRUE(openAndPlayEverything(cut)) << "length " << n;
    }
    testing::internal::GetCapturedStdout();
}

TEST(DamagedFiles, EveryCorruptedByteFailsCleanly) {
    BandMemberOptions o;
    o.size = 16;
    o.framesPerPhase = 1;
    const std::vector<uint8_t> whole = bandMember(o).bytes();
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < whole.size(); ++i) {
        // Zero and 0xFF push counts and lengths to their extremes, and flipping the top bit
        // changes a byte whatever it holds, for example 05 to 85. Where a byte already has the
        // value, the file is simply intact and plays.
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(whole[i] ^ 0x80)}) {
            // A fresh copy each time keeps the damage to a single byte.
            std::vector<uint8_t> bad = whole;
            bad[i] = value;
            ASSERT_TRUE(openAndPlayEverything(bad)) << "byte " << i;
        }
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
