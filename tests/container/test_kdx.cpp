// The KDX container: round trips of every block kind, offsets and sizes, the type-5 hash, the
// header walkers, and damaged containers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "container/Dao.h"
#include "container/Exception.h"
#include "container/Iterators.h"
#include "core/SHA256.h"
#include "engine/FileUtils.h"

using namespace KDX;

namespace {

// Creates one scratch folder for the whole run on the first call and returns the same path
// afterwards. If mkdtemp fails, the path falls back to /tmp and no cleanup is registered, so the
// exit handler can never delete /tmp itself. The handler needs no capture because dir is static,
// and it runs before dir is destroyed because it was registered after dir was constructed.
std::string tempDir() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/kdxtest-XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "/tmp";
        if (made) std::atexit([] { std::filesystem::remove_all(dir); });
    }
    return dir;
}

BlockData* data(uint8_t id, std::vector<uint8_t> bytes) {
    auto* d = new BlockData();
    d->getHead().id = id;
    d->bytes() = std::move(bytes);
    return d;
}

// Serialises through saveTo into a string stream, so byte comparisons need no file on disk.
std::vector<uint8_t> saved(Dao& dao) {
    std::ostringstream out(std::ios::binary);
    dao.saveTo(out);
    std::string s = out.str();
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A tree with every kind the reader builds: group, mapped, hashed mapped, named (with and without
// a name), data. (A plain type-0 block is written but refused on reading.)
void fillEveryKind(Dao& dao) {
    // Order matters: EveryBlockKindComesBack finds each child by its position here and casts it
    // without a type check.
    dao.addBlock(data(1, {1, 2, 3}));
    auto* group = new BlockGroup();
    group->getHead().id = 3;
    group->addBlock(data(0, {9}));
    dao.addBlock(group);
    auto* mapped = new BlockMappedGroup(false);
    mapped->getHead().id = 4;
    mapped->addBlock(data(0, std::vector<uint8_t>(10, 7)));
    mapped->addBlock(data(0, {}));
    mapped->addBlock(data(0, {1, 2, 3}));
    dao.addBlock(mapped);
    auto* hashed = new BlockMappedGroup(true);
    hashed->getHead().id = 5;
    hashed->addBlock(data(0, {4, 4}));
    dao.addBlock(hashed);
    auto* named = new BlockNamedGroup();
    named->getHead().id = 6;
    named->setName("layer one");
    named->addBlock(data(0, {5}));
    dao.addBlock(named);
    auto* unnamed = new BlockNamedGroup();
    unnamed->getHead().id = 7;
    dao.addBlock(unnamed);
}

TEST(KdxWriter, SizesAndOffsetsFollowTheLayout) {
    BlockMappedGroup empty;
    // An empty mapped group still stores its four-byte child count.
    EXPECT_EQ(empty.getSize(), 4u);
    BlockMappedGroup emptyHashed(true);
    // 68 is the four-byte count plus the 64 characters of a SHA-256 in hex text.
    EXPECT_EQ(emptyHashed.getSize(), 68u);
    BlockNamedGroup unnamed;
    // The two bytes are the name length, which is stored even when there is no name.
    EXPECT_EQ(unnamed.getSize(), 2u);

    Dao dao(tempDir() + "/offsets.kdx");
    auto* mapped = new BlockMappedGroup();
    mapped->addBlock(data(0, std::vector<uint8_t>(10)));
    mapped->addBlock(data(0, {}));
    mapped->addBlock(data(0, {1, 2, 3}));
    dao.addBlock(mapped);
    std::vector<uint8_t> bytes = saved(dao);
    // Offsets count from the first child's header, and each child takes six header bytes plus its
    // payload: 0, then 6 + 10 = 16, then 16 + 6 + 0 = 22. The empty child still moves the next
    // offset by its header.
    EXPECT_EQ(mapped->getMap(), (std::vector<uint32_t>{0, 16, 22}));
    // Leading words 10 and 0.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), (std::vector<uint8_t>{10, 0, 0, 0, 0, 0, 0, 0}));
    // Each child adds its payload, a six-byte header and a four-byte table entry, and the final 4
    // is the count: 20 + 10 + 13 + 4 = 47. The group's own header is not part of its size.
    EXPECT_EQ(mapped->getSize(), 10u + 6 + 4 + 0 + 6 + 4 + 3 + 6 + 4 + 4);
}

TEST(KdxRoundTrip, EveryBlockKindComesBack) {
    Dao out(tempDir() + "/every.kdx");
    fillEveryKind(out);
    ASSERT_TRUE(out.save());
    // The writer is closed before a second Dao reads the same path, so the checks below see only
    // what reached the disk.
    out.close();

    Dao in(tempDir() + "/every.kdx");
    ASSERT_TRUE(in.load());
    EXPECT_EQ(in.getLeadingWord(0), 10u);
    EXPECT_EQ(in.getLeadingWord(1), 0u);
    auto& kids = in.getBlocks();
    ASSERT_EQ(kids.size(), 6u);
    EXPECT_EQ(static_cast<BlockData*>(kids[0])->bytes(), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(static_cast<BlockGroup*>(kids[1])->getBlocks().size(), 1u);
    auto* mapped = static_cast<BlockMappedGroup*>(kids[2]);
    EXPECT_EQ(mapped->getMap(), (std::vector<uint32_t>{0, 16, 22}));
    EXPECT_EQ(static_cast<BlockData*>(mapped->getBlocks()[2])->bytes(), (std::vector<uint8_t>{1, 2, 3}));
    auto* hashed = static_cast<BlockMappedGroup*>(kids[3]);
    // Mapped and hashed groups share one class, so the cast cannot tell them apart and the header
    // type has to be checked.
    EXPECT_EQ(hashed->header().type, TYPE_HASHED_MAPPED_GROUP);
    // The hash is the SHA-256 text of the stored table (one offset 0: four zero bytes).
    const uint8_t zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(hashed->getReadedHash(), SHA256()(zeros, 4));
    EXPECT_EQ(hashed->getHash(), hashed->getReadedHash());
    EXPECT_EQ(static_cast<BlockNamedGroup*>(kids[4])->getName(), "layer one");
    EXPECT_EQ(static_cast<BlockNamedGroup*>(kids[5])->getName(), "");
    // Writing what was read gives the same bytes.
    Dao again(tempDir() + "/again.kdx");
    // The loaded blocks stay in the tree of in, so the new tree gets copies instead of sharing the
    // same pointers.
    for (Block* b : kids) again.addBlock(b->copy());
    Dao first(tempDir() + "/every.kdx");
    fillEveryKind(first);
    EXPECT_EQ(saved(again), saved(first));
}

TEST(KdxRoundTrip, HashedRootIsVerified) {
    Dao out(tempDir() + "/hashedroot.kdx");
    // The root's type is chosen through its header before saving. With two children of one and two
    // bytes the hashed table holds the offsets 0 and 7.
    out.getHead().type = TYPE_HASHED_MAPPED_GROUP;
    out.addBlock(data(1, {1}));
    out.addBlock(data(2, {2, 2}));
    ASSERT_TRUE(out.save());
    out.close();
    Dao in(tempDir() + "/hashedroot.kdx");
    ASSERT_TRUE(in.load());
    EXPECT_TRUE(in.verifyHash());
    EXPECT_EQ(in.getBlocks().size(), 2u);
}

TEST(KdxRoundTrip, PlainGroupRootHasNoTable) {
    Dao out(tempDir() + "/plainroot.kdx");
    out.getHead().type = TYPE_GROUP;
    out.addBlock(data(1, {1, 2}));
    std::vector<uint8_t> bytes = saved(out);
    // Leading words, root header (size 8 = the child with its header), the child: no table.
    ASSERT_EQ(bytes.size(), 8u + 6 + 6 + 2);
    // The root header starts after the eight leading bytes: size in bytes 8 to 11 with the low
    // byte first, type in byte 12, id in byte 13. A table would have added a count and one offset,
    // eight bytes more.
    EXPECT_EQ(bytes[8], 8);
    EXPECT_EQ(bytes[12], TYPE_GROUP);
    Dao in("plainroot");
    // openBuffer supplies the bytes from memory, so the name given to the Dao does not have to
    // exist as a file.
    ASSERT_TRUE(in.openBuffer(bytes));
    ASSERT_TRUE(in.load());
    ASSERT_EQ(in.getBlocks().size(), 1u);
    EXPECT_TRUE(in.getMap().empty());
    EXPECT_EQ(in.getBlocks()[0]->header().id, 1);
}

TEST(KdxWriter, PlainBlockIsWrittenButRefusedOnReading) {
    Dao out("plain");
    out.addBlock(new Block());
    Dao in("plain");
    ASSERT_TRUE(in.openBuffer(saved(out)));
    try {
        in.load();
        // FAIL returns from the test rather than throwing, so the handler below sees only what
        // load threw. A plain EXPECT_THROW could not check the error code.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getCode(), Exception::BAD_BLOCK_TYPE);
    }
}

// A block is looked up by type and id together, so a data block and a group can both have id 3.
// The unknown type 9 gives null and adds nothing, which is why two blocks remain.
TEST(KdxDao, GetBlockByIdMakesOnceAndReturnsTheSame) {
    Dao dao("x");
    Block* a = dao.getBlockById(TYPE_DATA, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(dao.getBlockById(TYPE_DATA, 3), a);
    EXPECT_NE(dao.getBlockById(TYPE_GROUP, 3), a);
    EXPECT_EQ(dao.getBlockById(9, 3), nullptr);
    EXPECT_EQ(dao.getBlocks().size(), 2u);
}

// A path that cannot be opened is reported by a false return, not by the exception used for
// damaged content. Saving does not create a missing parent folder.
TEST(KdxDao, MissingFileIsNotOpened) {
    Dao dao("/nonexistent/none.kdx");
    EXPECT_FALSE(dao.open(Dao::MODE_READ));
    EXPECT_FALSE(dao.loadHeader());
    EXPECT_FALSE(dao.load());
    Dao out("/nonexistent/dir/out.kdx");
    EXPECT_FALSE(out.save());
}

TEST(KdxWalkers, SeekToReachesEachChildAndRefusesPastTheTable) {
    Dao out("seek");
    // Child i has id i and i + 1 payload bytes, so a header alone shows which child was reached.
    // The offsets are 0, 7 and 15.
    for (uint8_t i = 0; i < 3; ++i) out.addBlock(data(i, std::vector<uint8_t>(i + 1, i)));
    Dao in("seek");
    ASSERT_TRUE(in.openBuffer(saved(out)));
    ASSERT_TRUE(in.loadHeader());
    FileReader& r = in.getIStream();
    // The table is read right after the root header from the same reader, and seekTo then works
    // from it.
    in.readMap(r);
    for (uint32_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(in.seekTo(r, k));
        // The count includes the child just reached: 3 at the first and 1 at the last.
        EXPECT_EQ(in.getBlocksLeft(), 3 - k);
        Header h = readHeader(r);
        EXPECT_EQ(h.id, k);
        EXPECT_EQ(h.size, k + 1);
    }
    // A refused seek must leave the reader where it was, here just behind the last child's header.
    const uint64_t where = r.tellg();
    EXPECT_FALSE(in.seekTo(r, 3));
    EXPECT_EQ(r.tellg(), where);
}

TEST(KdxWalkers, HeaderWalkReadsNamesAndSkips) {
    Dao out("walk");
    auto* named = new BlockNamedGroup();
    named->setName("arm");
    named->addBlock(data(1, {1}));
    named->addBlock(data(2, {2, 2}));
    out.addBlock(named);
    out.addBlock(data(9, {}));
    Dao in("walk");
    ASSERT_TRUE(in.openBuffer(saved(out)));
    ASSERT_TRUE(in.loadHeader());
    BlockHeaderGroupIterator root(in.getIStream(), in.header());
    EXPECT_EQ(root.getMap().size(), 2u);
    ASSERT_FALSE(root.eob());
    {
        // The inner walker moves the same reader as root, so it is taken to its end before root
        // steps on.
        BlockHeaderGroupIterator inner(in.getIStream(), *root);
        EXPECT_EQ(inner.getName(), "arm");
        EXPECT_EQ(inner->id, 1);
        // Stepping on passes over the first child's body, which was never read, and lands on the
        // next header.
        ++inner;
        EXPECT_EQ(inner->id, 2);
        inner.skip();
        EXPECT_TRUE(inner.eob());
    }
    ++root;
    EXPECT_EQ(root->id, 9);
    ++root;
    EXPECT_TRUE(root.eob());
}

// One damaged input and the error code it must give. The name becomes part of the test name, so it
// has to be unique and use only letters, digits and underscores.
struct BrokenContainer {
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t code;
};

// Puts the leading words 10 and 0 in front of a root block, so each row spells out only the part
// that is damaged.
std::vector<uint8_t> file(std::vector<uint8_t> root) {
    std::vector<uint8_t> out = {10, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), root.begin(), root.end());
    return out;
}

class KdxDamaged : public ::testing::TestWithParam<BrokenContainer> {};

TEST_P(KdxDamaged, LoadFailsWithTheContainerException) {
    Dao dao("broken");
    ASSERT_TRUE(dao.openBuffer(GetParam().bytes));
    try {
        dao.load();
        FAIL() << "loaded a damaged container";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getCode(), GetParam().code) << e.getDetail();
        EXPECT_STREQ(e.what(), "KDX exception");
    }
}

// Builds from the inside out, wrapping the bytes so far in a six-byte group header each time. For
// depth 200 the outermost size is 199 * 6 = 1194, written as 0xAA, 0x04, 0, 0.
std::vector<uint8_t> nested(int depth) {
    // depth plain groups, innermost empty.
    std::vector<uint8_t> inner;
    for (int i = 0; i < depth; ++i) {
        std::vector<uint8_t> g = {uint8_t(inner.size()), uint8_t(inner.size() >> 8), uint8_t(inner.size() >> 16), 0, 1, 0};
        g.insert(g.end(), inner.begin(), inner.end());
        inner = g;
    }
    return inner;
}

// In each root the first four bytes are the size, low byte first, then type and id. In
// child_overruns the root's six bytes hold just a child header that promises 50 more. The nested
// case has correct sizes throughout, so only its depth can be refused. Unknown child types have
// their own code, while every other row expects BAD_LAYOUT.
INSTANTIATE_TEST_SUITE_P(
    Table, KdxDamaged,
    ::testing::Values(
        BrokenContainer{"shorter_than_leading_words", {10, 0, 0}, Exception::BAD_LAYOUT},
        BrokenContainer{"no_root_header", file({1, 0}), Exception::BAD_LAYOUT},
        BrokenContainer{"root_past_end", file({100, 0, 0, 0, 1, 0}), Exception::BAD_LAYOUT},
        BrokenContainer{"root_is_data", file({0, 0, 0, 0, 4, 0}), Exception::BAD_LAYOUT},
        BrokenContainer{"count_huge", file({4, 0, 0, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF}), Exception::BAD_LAYOUT},
        BrokenContainer{"hash_cut", file({4, 0, 0, 0, 5, 0, 0, 0, 0, 0}), Exception::BAD_LAYOUT},
        BrokenContainer{"child_header_cut", file({3, 0, 0, 0, 1, 0, 1, 2, 3}), Exception::BAD_LAYOUT},
        BrokenContainer{"child_overruns", file({6, 0, 0, 0, 1, 0, 50, 0, 0, 0, 4, 0}), Exception::BAD_LAYOUT},
        BrokenContainer{"child_type_0", file({6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), Exception::BAD_BLOCK_TYPE},
        BrokenContainer{"child_type_6", file({6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 6, 0}), Exception::BAD_BLOCK_TYPE},
        BrokenContainer{"name_overruns", file({8, 0, 0, 0, 1, 0, 2, 0, 0, 0, 3, 0, 9, 0}), Exception::BAD_LAYOUT},
        BrokenContainer{"nested_too_deeply", file(nested(200)), Exception::BAD_LAYOUT}),
    [](const ::testing::TestParamInfo<BrokenContainer>& i) { return std::string(i.param.name); });

TEST(KdxDamaged, EveryTruncationOfAValidFileFailsCleanly) {
    Dao out("t");
    fillEveryKind(out);
    const std::vector<uint8_t> whole = saved(out);
    // Lengths run from 0 to two bytes short of the whole. Writing n + 1 on the left avoids an
    // unsigned wrap if the size were 0.
    for (size_t n = 0; n + 1 < whole.size(); ++n) {
        Dao in("t");
        // A buffer refused at opening also counts as a proper failure, so load is tried only on
        // those that open.
        if (!in.openBuffer(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)))) continue;
        EXPECT_THROW(in.load(), Exception) << "length " << n;
    }
}

TEST(KdxFileReader, FallsBackToThePackagedAssetsButNeverOutsideThem) {
    auto* fu = engine::FileUtils::getInstance();
    const std::string root = tempDir() + "/assets";
    std::filesystem::create_directories(root + "/zir");
    { std::ofstream(root + "/zir/a.kdx", std::ios::binary) << "0123456789"; }
    { std::ofstream(tempDir() + "/secret.kdx", std::ios::binary) << "x"; }
    // The asset root belongs to a shared instance, so it is put back at the end. The checks
    // between are EXPECTs, which do not leave the test early and skip that.
    const std::string oldRoot = fu->getAssetRoot();
    fu->setAssetRoot(root);
    FileReader r;
    EXPECT_TRUE(r.open("zir/a.kdx"));
    EXPECT_EQ(r.size(), 10u);
    char buf[4];
    // Four of the ten bytes remain after offset 6, so the first read takes them all and the next
    // one returns 0.
    r.seekg(6);
    EXPECT_EQ(r.read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(r.read(buf, 4), 0u);
    // This file does exist one level above the asset root, so the refusal comes from the path
    // leaving the root and not from a missing file.
    EXPECT_FALSE(r.open("../secret.kdx"));
    EXPECT_FALSE(r.open("zir/missing.kdx"));
    EXPECT_FALSE(r.open(root + "/zir"));  // a folder is not a file
    // A failed open leaves the reader closed, even though an earlier open on it succeeded.
    EXPECT_FALSE(bool(r));
    fu->setAssetRoot(oldRoot);
}

}  // namespace
