/*
 * Exercises FileUtils on real files: path normalisation, lookup along the search paths, caching,
 * reads, confined writes and use from several threads. The fixture points the shared instance at
 * an asset root and a writable folder below its own directory, then the tests plant files and
 * compare the paths and contents that come back. Lookups yield either absolute paths or names
 * starting with "assets/", which stand for the asset root on disk. Because the instance outlives a
 * test, its folders and search paths must be set again before each one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "support_store.h"

using engine::FileUtils;

namespace {

class FileUtilsTest : public ::testing::Test {
  protected:
    // The folders are asserted because later steps would otherwise touch whatever the shared
    // instance pointed at before. The search list is emptied since an earlier test in the same
    // process may have left its own.
    void SetUp() override {
        fu = FileUtils::getInstance();
        ASSERT_TRUE(fu->setAssetRoot(dir / "assets"));
        ASSERT_TRUE(fu->setWritablePath(dir / "writable"));
        fu->setSearchPaths({});
        root = fu->getAssetRoot();
        writable = fu->getWritablePath();
    }
    // Writes with the support helper and not with FileUtils, so the read and lookup tests do not
    // depend on the writing code. The default content suits tests that need the file merely to
    // exist.
    void put(const std::string& path, const std::string& content = "x") {
        storetest::writeFile(path, content);
    }

    storetest::TempDir dir;
    FileUtils* fu = nullptr;
    // Read back from FileUtils after it has normalised them, so both end in a slash and the tests
    // can append names directly.
    std::string root, writable;
};

TEST_F(FileUtilsTest, FoldersAreAbsoluteAndEndInASlash) {
    EXPECT_EQ(root, dir / "assets/");
    EXPECT_EQ(writable, dir / "writable/");
    struct stat st;
    ASSERT_EQ(stat(writable.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The writable folder is created for its owner alone, with no group or other permissions.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A relative folder is made absolute; ".." is refused and changes nothing.
    std::string cwd = std::filesystem::current_path().string();
    // The working directory belongs to the whole process, so it is put back below. The checks in
    // between are EXPECT and not ASSERT, so a failed one still reaches the restore.
    std::filesystem::current_path(dir.path);
    // The doubled slash and the "." component vanish, giving rel/inner/w/ below the current
    // directory.
    EXPECT_TRUE(fu->setWritablePath("rel//inner/./w"));
    EXPECT_EQ(fu->getWritablePath(), dir / "rel/inner/w/");
    std::filesystem::current_path(cwd);
    {
        engine::LogCapture log;
        EXPECT_FALSE(fu->setWritablePath(dir / "x/../y"));
        EXPECT_EQ(log.lines().size(), 1u);
    }
    EXPECT_EQ(fu->getWritablePath(), dir / "rel/inner/w/");
}

TEST_F(FileUtilsTest, SearchPathsAreNormalisedAndDeduplicated) {
    engine::LogCapture log;
    // Eight entries leave four: the second "SD" and the slashed form of the first folder are
    // duplicates, and the two with ".." are refused. Relative names gain the "assets/" prefix,
    // while "assets/HD" does not get it twice.
    fu->setSearchPaths({writable + "assets/all", "SD", "vqSD/", "SD", "assets/HD", writable + "assets/all/",
                        "../up", "a/../../b"});
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{writable + "assets/all/", "assets/SD/",
                                                              "assets/vqSD/", "assets/HD/"}));
    EXPECT_EQ(log.count("refused"), 2u);

    // The flag true puts the folder at the front; without it or with false an entry goes to the
    // end. The empty name below stands for the asset root and so appears as "assets/".
    fu->addSearchPath("/downloads", true);
    fu->addSearchPath("SD");  // already there
    fu->addSearchPath("", false);
    EXPECT_EQ(fu->getSearchPaths(),
              (std::vector<std::string>{"/downloads/", writable + "assets/all/", "assets/SD/", "assets/vqSD/",
                                        "assets/HD/", "assets/"}));
    // The absolute asset root names the root too.
    fu->setSearchPaths({root, "SD"});
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{"assets/", "assets/SD/"}));
}

// The same name is planted in several folders with different contents, so both the returned path
// and the text read show which folder won.
TEST_F(FileUtilsTest, FullPathLookupFollowsTheSearchOrder) {
    put(root + "a.png", "root a");
    put(root + "only-root.png");
    put(root + "SD/a.png", "sd a");
    put(root + "SD/b.png", "sd b");
    put(root + "SD/images/deep.png");
    put(root + "vqSD/c.png");
    put(writable + "assets/all/a.png", "downloaded a");
    fu->setSearchPaths({writable + "assets/all", "SD", "vqSD"});

    struct Row {
        std::string name, expected;
    };
    // An empty expected value means no result. Absolute and "assets/" names come back even when no
    // such file exists, so a non-empty result is not proof of existence; names with a ".."
    // component are rejected.
    const Row rows[] = {
        {"a.png", writable + "assets/all/a.png"},  // downloaded folders first
        {"b.png", "assets/SD/b.png"},              // a relative folder inside the packaged root
        {"c.png", "assets/vqSD/c.png"},
        {"only-root.png", "assets/only-root.png"},  // the root last
        {"images/deep.png", "assets/SD/images/deep.png"},
        {"images", "assets/SD/images"},  // folders are found too
        {"", ""},
        {"/abs/not/there.png", "/abs/not/there.png"},    // absolute: as given
        {"assets/whatever.png", "assets/whatever.png"},  // packaged: as given
        {"missing.png", ""},
        {"../assets/a.png", ""},
        {"SD/../../secret", ""},
        {"..", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(fu->fullPathForFilename(row.name), row.expected) << row.name;
    // Two dots inside a component are ordinary characters; what is rejected is a component that
    // consists of ".." alone.
    put(root + "name..with..dots.png");
    EXPECT_EQ(fu->fullPathForFilename("name..with..dots.png"), "assets/name..with..dots.png");

    EXPECT_EQ(fu->getStringFromFile("a.png"), "downloaded a");
    EXPECT_EQ(fu->getStringFromFile("b.png"), "sd b");
    // A full packaged name skips the search, so this reads the SD copy although the plain name
    // finds the downloaded one.
    EXPECT_EQ(fu->getStringFromFile("assets/SD/a.png"), "sd a");

    // A listed root takes its place in the order.
    fu->setSearchPaths({"", "SD"});
    // The root is normally tried after the listed folders. Listed explicitly as the empty entry it
    // comes first here and beats SD/a.png.
    EXPECT_EQ(fu->fullPathForFilename("a.png"), "assets/a.png");
    EXPECT_EQ(fu->fullPathForFilename("b.png"), "assets/SD/b.png");
}

// Three failed requests for one name give one log line, and the read shares that record with the
// plain lookup. Another name gets its own line.
TEST_F(FileUtilsTest, MissingNamesAreLoggedOncePerName) {
    engine::LogCapture log;
    EXPECT_EQ(fu->fullPathForFilename("nope.png"), "");
    EXPECT_EQ(fu->fullPathForFilename("nope.png"), "");
    EXPECT_EQ(fu->getStringFromFile("nope.png"), "");
    EXPECT_EQ(log.count("nope.png"), 1u);
    EXPECT_EQ(fu->fullPathForFilename("other.png"), "");
    EXPECT_EQ(log.count("other.png"), 1u);
    // Existence queries do not log.
    log.clear();
    EXPECT_FALSE(fu->isFileExist("quiet.png"));
    EXPECT_EQ(log.lines().size(), 0u);
}

// Follows one name through a miss, a hit, a better candidate and a deletion to show when the
// cached answer is replaced.
TEST_F(FileUtilsTest, HitsAreCachedAndMissesAreNot) {
    fu->setSearchPaths({writable + "dl", "SD"});
    EXPECT_EQ(fu->fullPathForFilename("late.png"), "");
    put(root + "SD/late.png");  // installed after the miss
    EXPECT_EQ(fu->fullPathForFilename("late.png"), "assets/SD/late.png");

    // A hit is served from the cache even when a better file appears ...
    put(writable + "dl/late.png");
    EXPECT_EQ(fu->fullPathForFilename("late.png"), "assets/SD/late.png");
    // ... until the cache is purged,
    fu->purgeCachedEntries();
    EXPECT_EQ(fu->fullPathForFilename("late.png"), writable + "dl/late.png");
    // and any change of the search paths purges it.
    std::filesystem::remove(writable + "dl/late.png");
    // The file is gone but its path is still returned: a cached hit is not checked against the
    // disk again.
    EXPECT_EQ(fu->fullPathForFilename("late.png"), writable + "dl/late.png");
    // The added folder holds no such file; the change of the list alone is enough to force a new
    // search.
    fu->addSearchPath("vqSD");
    EXPECT_EQ(fu->fullPathForFilename("late.png"), "assets/SD/late.png");
}

// The prefix is removed once and includes its slash: "assets/assets/x" keeps the inner folder, and
// "assetsX/y" counts as an ordinary name below the root. A ".." component gives an empty path.
TEST_F(FileUtilsTest, PackagedPathsLoseExactlyTheAssetsPrefix) {
    EXPECT_EQ(fu->diskPathFor("assets/SD/b.png"), root + "SD/b.png");
    EXPECT_EQ(fu->diskPathFor("assets/assets/x"), root + "assets/x");
    EXPECT_EQ(fu->diskPathFor("assetsX/y"), root + "assetsX/y");
    EXPECT_EQ(fu->diskPathFor("/abs/file"), "/abs/file");
    EXPECT_EQ(fu->diskPathFor("assets/../x"), "");
}

TEST_F(FileUtilsTest, WholeFileReadsAndQueries) {
    // The explicit length keeps the embedded zero bytes: 3 + 6 + 1 + 3 = 13. The literal is split
    // after \xff because the "b" that follows is a hex digit and would be read as part of the
    // escape.
    std::string bytes(
        "\x00\x01\xff"
        "binary\0end",
        13);
    put(root + "bin.dat", bytes);
    put(root + "empty.txt", "");
    std::filesystem::create_directories(root + "folder");

    EXPECT_EQ(fu->getStringFromFile("bin.dat"), bytes);
    std::vector<unsigned char> data = fu->getDataFromFile("assets/bin.dat");
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_EQ(fu->getFileSize("bin.dat"), 13);
    EXPECT_EQ(fu->getFileSize("empty.txt"), 0);
    // A folder and a missing file both report -1, which keeps them apart from an empty file with
    // size 0.
    EXPECT_EQ(fu->getFileSize("folder"), -1);
    EXPECT_EQ(fu->getFileSize("missing"), -1);
    EXPECT_TRUE(fu->isFileExist("bin.dat"));
    EXPECT_TRUE(fu->isFileExist(root + "bin.dat"));
    EXPECT_FALSE(fu->isFileExist("folder"));
    EXPECT_TRUE(fu->isDirectoryExist("folder"));
    EXPECT_TRUE(fu->isDirectoryExist(writable));
    EXPECT_FALSE(fu->isDirectoryExist("bin.dat"));
    EXPECT_EQ(fu->getStringFromFile("empty.txt"), "");
    engine::LogCapture log;
    // Reading a folder, an empty name or a path with ".." yields no data instead of an error the
    // caller must catch.
    EXPECT_TRUE(fu->getDataFromFile("folder").empty());
    EXPECT_TRUE(fu->getDataFromFile("").empty());
    EXPECT_TRUE(fu->getDataFromFile(root + "../etc/passwd").empty());

    // A large file comes back whole.
    std::string big(3 << 20, 'q');
    // 3 << 20 is 3145728 bytes. One differing byte makes a shifted or repeated block visible,
    // which uniform content would hide.
    big[12345] = '!';
    put(writable + "big.bin", big);
    EXPECT_EQ(fu->getStringFromFile(writable + "big.bin"), big);
}

// Writing, removing, creating and renaming are all confined to the writable folder; the refused
// cases also check that nothing changed on disk.
TEST_F(FileUtilsTest, WritesStayInsideTheWritableFolder) {
    EXPECT_TRUE(fu->writeStringToFile("hello", writable + "a.txt"));
    EXPECT_EQ(storetest::readFile(writable + "a.txt"), "hello");
    EXPECT_TRUE(fu->writeStringToFile("relative", "sub-less.txt"));  // relative to the writable folder
    EXPECT_EQ(storetest::readFile(writable + "sub-less.txt"), "relative");
    std::vector<unsigned char> bytes{0, 1, 2, 255};
    EXPECT_TRUE(fu->writeDataToFile(bytes, writable + "b.bin"));
    EXPECT_EQ(fu->getDataFromFile(writable + "b.bin"), bytes);

    struct Row {
        const char* why;
        std::string path;
    };
    put(root + "packaged.txt", "original");
    // The lookalike starts with the same text as the writable folder but is a sibling, so a prefix
    // test must respect the slash. The folder itself is refused because it names no file.
    const Row refused[] = {
        {"packaged", "assets/packaged.txt"},
        {"outside", dir / "elsewhere.txt"},
        {"parent reference", writable + "../escape.txt"},
        {"prefix lookalike", dir.path + "writable-other/x.txt"},
        {"the folder itself", writable},
        {"empty", ""},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.why);
        engine::LogCapture log;
        EXPECT_FALSE(fu->writeStringToFile("bad", row.path));
        // One line per refusal, so a rejected write is reported but not repeated.
        EXPECT_EQ(log.lines().size(), 1u);
    }
    EXPECT_EQ(storetest::readFile(root + "packaged.txt"), "original");
    EXPECT_FALSE(storetest::exists(dir / "elsewhere.txt"));
    EXPECT_FALSE(storetest::exists(dir / "escape.txt"));
    EXPECT_FALSE(fu->removeFile(root + "packaged.txt"));
    EXPECT_FALSE(fu->createDirectory("assets/newdir"));
    // The source is inside the writable folder but the target is not, so a rename has to check
    // both ends.
    EXPECT_FALSE(fu->renameFile(writable + "a.txt", dir / "moved-out.txt"));
    EXPECT_TRUE(storetest::exists(root + "packaged.txt"));
}

// Shows that a write produces a new file and swaps it in, so a reader sees either the old content
// or the new one and not a mixture.
TEST_F(FileUtilsTest, WritesReplaceTheFileByRename) {
    std::string target = writable + "state.dat";
    ASSERT_TRUE(fu->writeStringToFile("old contents", target));
    // A reader that opened the old file keeps reading the old file: the new one is renamed over it.
    int fd = open(target.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat before, after;
    fstat(fd, &before);
    ASSERT_TRUE(fu->writeStringToFile("new", target));
    stat(target.c_str(), &after);
    // The open descriptor keeps the old inode in use, so its number cannot be handed to the new
    // file and a difference is certain.
    EXPECT_NE(before.st_ino, after.st_ino);
    char buf[32] = {};
    // "old contents" is 12 bytes. Reading one byte less than the buffer leaves a zero at the end
    // for the string comparison.
    ASSERT_EQ(pread(fd, buf, sizeof buf - 1, 0), 12);
    EXPECT_STREQ(buf, "old contents");
    close(fd);
    EXPECT_EQ(storetest::readFile(target), "new");
    // No temporary file is left behind.
    for (const auto& e : std::filesystem::directory_iterator(writable)) {
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    // A missing folder fails cleanly.
    engine::LogCapture log;
    // Writing does not create missing parent folders; createDirectory() has to come first. The log
    // line names the path that failed.
    EXPECT_FALSE(fu->writeStringToFile("x", writable + "no-such-folder/f.txt"));
    EXPECT_TRUE(log.contains("no-such-folder"));
}

TEST_F(FileUtilsTest, FolderAndFileOperations) {
    // Creates the missing parents as well, and repeating the call on an existing folder counts as
    // success.
    EXPECT_TRUE(fu->createDirectory(writable + "a/b/c"));
    EXPECT_TRUE(fu->isDirectoryExist(writable + "a/b/c"));
    EXPECT_TRUE(fu->createDirectory(writable + "a/b/c"));  // already there
    ASSERT_TRUE(fu->writeStringToFile("1", writable + "a/one.txt"));
    // This form takes a folder ending in a slash and two names inside it; the later call with two
    // full paths can move a file between folders.
    EXPECT_TRUE(fu->renameFile(writable + "a/", "one.txt", "two.txt"));
    EXPECT_FALSE(fu->isFileExist(writable + "a/one.txt"));
    EXPECT_EQ(fu->getStringFromFile(writable + "a/two.txt"), "1");
    EXPECT_TRUE(fu->renameFile(writable + "a/two.txt", writable + "a/b/three.txt"));
    EXPECT_TRUE(fu->removeFile(writable + "a/b/three.txt"));
    engine::LogCapture log;
    EXPECT_FALSE(fu->removeFile(writable + "a/b/three.txt"));
    EXPECT_FALSE(fu->removeFile(writable + "a/b/c"));  // not a folder remover
}

// Six workers read, look up and write while the main thread keeps changing the search paths and
// purging the cache. Mismatches go into an atomic counter that is checked after the join.
TEST_F(FileUtilsTest, SafeFromWorkerThreads) {
    put(root + "SD/shared.txt", "shared");
    put(writable + "mine.txt", "mine");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value because the loop changes it; the rest is captured
        // by reference and stays alive until the joins at the end.
        workers.emplace_back([&, t] {
            int i = 0;
            while (!stop.load()) {
                if (fu->getWritablePath() != writable) ++wrong;
                if (fu->getStringFromFile(writable + "mine.txt") != "mine") ++wrong;
                std::string full = fu->fullPathForFilename("shared.txt");
                // An empty result is not counted; a non-empty path other than the SD one is.
                if (!full.empty() && full != "assets/SD/shared.txt") ++wrong;
                (void)fu->isFileExist("shared.txt");
                // Each worker has its own file, so the text it reads back must be the number it
                // has just written.
                std::string own = writable + "w" + std::to_string(t) + ".txt";
                if (!fu->writeStringToFile(std::to_string(i), own)) ++wrong;
                if (fu->getStringFromFile(own) != std::to_string(i)) ++wrong;
                ++i;
            }
        });
    }
    engine::LogCapture quiet;
    for (int r = 0; r < 300; ++r) {
        // SD is in both lists and vqSD holds no such file, so the right answer stays the same
        // whichever list a worker meets.
        if (r % 2) {
            fu->setSearchPaths({"SD"});
        } else {
            fu->setSearchPaths({"vqSD", "SD"});
        }
        fu->purgeCachedEntries();
        (void)fu->getSearchPaths();
    }
    // The flag ends the worker loops; without it the joins would wait forever.
    stop = true;
    for (auto& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(fu->fullPathForFilename("shared.txt"), "assets/SD/shared.txt");
}

}  // namespace
