// The updater's local side: folders, file paths, the cache files and the ready markers.
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>

#include "support_updater.h"

namespace {

using updatertest::exists;
using updatertest::slurp;
using DiskMap = std::map<std::string, std::pair<std::string, std::uint32_t>>;

// Forty characters is the length of a SHA-1 digest in hex. No file here has to match these
// strings: loading keeps an entry such as same.png although only the cache file exists.
const std::string kHashA(40, 'a');
const std::string kHashB(40, 'b');

// The archive is declared after the stream, so it is destroyed first and the file is complete when
// the function returns. A test can load it on the next line.
void writeCache(const std::string& path, const DiskMap& map) {
    std::ofstream out(path);
    boost::archive::text_oarchive archive(out);
    archive << map;
}

// Boost throws while opening or reading an archive it can't parse, so a damaged file fails the
// test with an exception instead of coming back as an empty map.
DiskMap readCache(const std::string& path) {
    DiskMap map;
    std::ifstream in(path);
    boost::archive::text_iarchive archive(in);
    archive >> map;
    return map;
}

class UpdateFolders : public updatertest::UpdaterFixture {};

TEST_F(UpdateFolders, ConstructionMakesTheRootAndBothPartFolders) {
    // Nothing but the constructor has run when the folders are checked, so no update is needed to
    // create them.
    auto updater = makeUpdater("fr");
    EXPECT_TRUE(std::filesystem::is_directory(root() + "/all"));
    EXPECT_TRUE(std::filesystem::is_directory(root() + "/fr"));
    EXPECT_EQ("band", updater->game());
    EXPECT_EQ("fr", updater->language());
    EXPECT_EQ("android", updater->platform());
    // A second updater over existing folders is fine.
    EXPECT_NO_THROW(makeUpdater("fr"));
}

TEST_F(UpdateFolders, MalformedIdsAndUncreatableFoldersThrow) {
    const std::string invalid = "Invalid id (use id in form GAME/LANGUAGE/PLATFORM, eg. wisp/es_MX/ios)";
    // The ids fail in different ways: too few parts, an empty middle part, and ".." as the
    // language, which would make the language folder the root's own parent.
    for (const char* id : {"band", "band/fr", "", "band//android", "band/../android"}) {
        try {
            vq::Updater updater(base(), id, root(), false);
            ADD_FAILURE() << id << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(invalid, e.what()) << id;
        }
    }
    // A root below a file cannot be made.
    testnet::writeFile(folder->path() + "plain", "x");
    try {
        // "plain" is a regular file, so nothing can be created below it. The message names /all
        // because the common folder is tried before the language folder.
        vq::Updater updater(base(), "band/fr/android", folder->path() + "plain/assets", false);
        ADD_FAILURE() << "root below a file";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Can't create /all directory", e.what());
    }
    // The language folder alone cannot be made: a file holds its name.
    std::filesystem::create_directories(root() + "/all");
    // With /all already in place the constructor gets past its first folder, so the error can only
    // come from the second one.
    testnet::writeFile(root() + "/de", "x");
    try {
        vq::Updater updater(base(), "band/de/android", root(), false);
        ADD_FAILURE() << "language folder over a file";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Can't create /de directory", e.what());
    }
}

TEST_F(UpdateFolders, FilePathsStayInsideTheirPartFolder) {
    auto updater = makeUpdater("fr");
    // The leading slash is optional: "/img/a.png" and "img/a.png" give the same path. The second
    // argument picks the folder, false for the common part and true for the language.
    EXPECT_EQ(root() + "/all/img/a.png", updater->filePath("/img/a.png", false));
    EXPECT_EQ(root() + "/all/img/a.png", updater->filePath("img/a.png", false));
    EXPECT_EQ(root() + "/fr/a.png", updater->filePath("a.png", true));
    // Any ".." is refused, even in "a..b.png" where it climbs nowhere. An empty name or a closing
    // slash names no file, and the names with a leading dot are those of the updater's own files.
    for (const char* bad : {"../x.png", "img/../../x", "a..b.png", "..", "", "/", "dir/", ".cache", "/.ready"}) {
        EXPECT_THROW(updater->filePath(bad, false), std::runtime_error) << bad;
    }
    // The loop above already demands the exception; this call is repeated to read its message.
    try {
        updater->filePath("a..b.png", false);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Invalid filename (contains ..)", e.what());
    }
}

TEST_F(UpdateFolders, CreateParentDirectoriesMakesEveryFolderButTheLast) {
    const std::string target = folder->path() + "p/a/b/c.png";
    // The last component is taken as the file name, so a, b and the missing p above them are
    // created but c.png is not.
    vq::createParentDirectories(target);
    EXPECT_TRUE(std::filesystem::is_directory(folder->path() + "p/a/b"));
    EXPECT_FALSE(exists(target));
    vq::createParentDirectories(target);  // existing folders are fine
    testnet::writeFile(folder->path() + "f", "x");
    try {
        vq::createParentDirectories(folder->path() + "f/g/h.png");
        ADD_FAILURE() << "a folder below a file";
    } catch (const std::runtime_error& e) {
        // A find result of 0 means that the message starts with this text. What follows the colon
        // is left open.
        EXPECT_EQ(0u, std::string(e.what()).find("Can't create directory " + folder->path() + "f/g: ")) << e.what();
    }
}

TEST_F(UpdateFolders, CacheFilesSplitByPartAndRoundTrip) {
    auto updater = makeUpdater("fr");
    // same.png stands in both parts with different hashes. The loaded map is keyed by name and
    // part together, so neither entry overwrites the other.
    writeCache(root() + "/all/.cache", {{"same.png", {kHashA, 3}}, {"x/a.png", {kHashA, 10}}});
    writeCache(root() + "/fr/.cache", {{"same.png", {kHashB, 4}}, {"b.png.downloaded", {kHashB, 5}}});
    std::filesystem::create_directories(root() + "/de");
    writeCache(root() + "/de/.cache", {{"other.png", {kHashA, 1}}});
    updater->loadFileCache();
    const vq::Updater::FileCache expected = {
        {{"same.png", false}, {kHashA, 3}},
        {{"x/a.png", false}, {kHashA, 10}},
        {{"same.png", true}, {kHashB, 4}},
        {{"b.png.downloaded", true}, {kHashB, 5}},
    };
    EXPECT_EQ(expected, updater->fileCache()) << "only the current language's file is read";

    // Both files are removed first, so whatever is read back below must have been written by
    // saveFileCache from memory.
    std::filesystem::remove(root() + "/all/.cache");
    std::filesystem::remove(root() + "/fr/.cache");
    updater->saveFileCache();
    EXPECT_EQ((DiskMap{{"same.png", {kHashA, 3}}, {"x/a.png", {kHashA, 10}}}), readCache(root() + "/all/.cache"));
    EXPECT_EQ((DiskMap{{"b.png.downloaded", {kHashB, 5}}, {"same.png", {kHashB, 4}}}), readCache(root() + "/fr/.cache"));
    // A Boost text archive begins with the length of its signature and then the signature itself;
    // "serialization::archive" has 22 characters.
    EXPECT_EQ(0u, slurp(root() + "/all/.cache").find("22 serialization::archive"));
}

TEST_F(UpdateFolders, UnreadableOrUnsafeCacheEntriesAreDropped) {
    auto updater = makeUpdater("fr");
    testnet::writeFile(root() + "/all/.cache", "not an archive");
    // A tampered cache must never name a path outside the part folder, nor one the updater would
    // refuse to open later (the name of a download in progress is checked as well as its file's).
    writeCache(root() + "/fr/.cache",
               {{"../../victim", {kHashA, 1}}, {"a.png..downloaded", {kHashA, 2}}, {"ok.png", {kHashA, 1}}});
    // The warning for the unreadable common file goes to standard output, so the capture has to
    // surround the load.
    testing::internal::CaptureStdout();
    updater->loadFileCache();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Warning: can't read .cache")) << out;
    // The broken common file does not stop the language file from being read, and there the bad
    // entries are dropped one by one. "a.png..downloaded" without its suffix is "a.png.", which
    // holds no "..", so only the full name gives it away.
    EXPECT_EQ((vq::Updater::FileCache{{{"ok.png", true}, {kHashA, 1}}}), updater->fileCache());
}

TEST_F(UpdateFolders, DamagedCacheLengthsAreRefusedNotAllocated) {
    auto updater = makeUpdater("fr");
    writeCache(root() + "/fr/.cache", {{"ok.png", {kHashA, 1}}});
    // A file name "of a gigabyte" in a 60-byte file, and a header whose signature is as long.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"name", "22 serialization::archive 18 0 0 1 0 0 0 1000000000 x.png 0 0 3 abc 7\n"},
        {"signature", "1000000000 serialization::archive 18 0 0 0 0\n"},
    };
    // A text archive stores a string as its length followed by its characters. A loader that
    // believed the length would reserve 1000000000 bytes before noticing that the file had ended.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testnet::writeFile(root() + "/all/.cache", c.text);
        struct rusage before {};
        // ru_maxrss is the highest memory use so far, in kilobytes on Linux, and does not fall
        // again. The difference therefore shows a large buffer even if it was freed before the
        // second reading; the limit of 204800 is about a fifth of the claimed length.
        getrusage(RUSAGE_SELF, &before);
        testing::internal::CaptureStdout();
        updater->loadFileCache();
        const std::string out = testing::internal::GetCapturedStdout();
        struct rusage after {};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_NE(std::string::npos, out.find("Warning: can't read .cache")) << out;
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 200 * 1024) << "kilobytes more at the peak";
        // The entry of the intact language file must survive the refusal of the common file.
        EXPECT_EQ((vq::Updater::FileCache{{{"ok.png", true}, {kHashA, 1}}}), updater->fileCache());
    }
}

TEST_F(UpdateFolders, SavingWithoutWritableCacheFileThrows) {
    auto updater = makeUpdater("fr");
    // An output stream can't open a directory, so this makes the language file, and only that one,
    // unwritable.
    std::filesystem::create_directories(root() + "/fr/.cache");  // a folder where the file belongs
    try {
        updater->saveFileCache();
        ADD_FAILURE() << "saved";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Can't write to .cache", e.what());
    }
    EXPECT_TRUE(exists(root() + "/all/.cache")) << "the common file is written first";
}

TEST_F(UpdateFolders, ReadyNeedsBothMarkers) {
    auto updater = makeUpdater("fr");
    EXPECT_FALSE(updater->ready("fr"));
    // The marker is an empty file: its existence counts, not its content. One of the two is not
    // enough.
    testnet::writeFile(root() + "/fr/.ready", "");
    EXPECT_FALSE(updater->ready("fr"));
    testnet::writeFile(root() + "/all/.ready", "");
    EXPECT_TRUE(updater->ready("fr"));
    // The static form takes the root as an argument and accepts it with or without a closing
    // slash. For "de" the common marker exists but the language marker does not.
    EXPECT_TRUE(vq::Updater::ready("fr", root() + "/"));
    EXPECT_FALSE(vq::Updater::ready("de", root()));
}

}  // namespace
