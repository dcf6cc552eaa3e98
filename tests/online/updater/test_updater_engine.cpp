// The update run against the local content server: listing, confirmation, the multi-file download,
// installing, removing, the ready markers, the failures and the all-languages mode.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <boost/thread/thread.hpp>

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>

#include "Shared.h"
#include "engine/FileUtils.h"
#include "engine/PropertyList.h"
#include "engine/Settings.h"
#include "support_updater.h"

namespace {

using updatertest::exists;
using updatertest::Recorder;
using updatertest::slurp;
using State = vq::Updater::State;

// This is written as a literal so that the expected request body and the prepared cache entry
// don't depend on the code that computes hashes in a run.
const char* const kSha1OfHello = "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d";  // "hello"

// Every test gets a running server that has no content until serve() adds some. The tests then
// compare three records of one run: the states passed to the callback, the files on disk and the
// requests the server saw.
class UpdaterRun : public updatertest::UpdaterFixture {
  protected:
    void SetUp() override {
        updatertest::UpdaterFixture::SetUp();
        startServer();
    }
    // Any GET counts as a listing. This holds because a run fetches its file contents with a
    // single POST, which multigets() finds by its path.
    std::vector<Request> listings() {
        std::vector<Request> out;
        for (const Request& r : requests()) {
            if (r.method == "GET") out.push_back(r);
        }
        return out;
    }
    std::vector<Request> multigets() {
        std::vector<Request> out;
        for (const Request& r : requests()) {
            if (r.path == "/asset/application/file/multiget") out.push_back(r);
        }
        return out;
    }
    // Two common files in nested folders and one language file, so a run has to create folders and
    // fill both parts.
    void serveBasics() {
        serve("all", "img/a.png", "common-a");
        serve("all", "deep/x/y/z.png", "deep");
        serve("fr", "text.txt", "bonjour");
    }
};

TEST_F(UpdaterRun, FirstInstallDownloadsBothPartsAndMarksThemReady) {
    serveBasics();
    auto updater = makeUpdater();
    Recorder recorder;
    runUpdate(*updater, recorder);
    // states() gives a repeated state once: the removal test below finds six events of state 3
    // behind a single 3 in this list.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), recorder.states());
    // The fraction matters as well as the state, since an interrupted wait also ends with state 4
    // but with a fraction of 0.
    EXPECT_EQ(1.0, recorder.events().back().second);
    EXPECT_EQ("common-a", slurp(root() + "/all/img/a.png"));
    EXPECT_EQ("deep", slurp(root() + "/all/deep/x/y/z.png"));
    EXPECT_EQ("bonjour", slurp(root() + "/fr/text.txt"));
    EXPECT_FALSE(exists(root() + "/all/img/a.png.downloaded"));
    EXPECT_TRUE(updater->ready("fr"));
    // The cache as the next run reads it: installed names only.
    auto again = makeUpdater();
    again->loadFileCache();
    // Two common files and one language file make three. An entry left over under a ".downloaded"
    // name would raise the count.
    EXPECT_EQ(3u, again->fileCache().size());
    EXPECT_EQ(1u, again->fileCache().count({"text.txt", true}));
    // The second half of an entry is the size: "bonjour" has 7 bytes.
    EXPECT_EQ(7u, again->fileCache().at({"text.txt", true}).second);

    const auto all = requests();
    // The size is asserted before the elements are used. The order is fixed too: common listing,
    // language listing, then one POST for the contents of both parts.
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ("/asset/application/band/all/android", all[0].path);
    EXPECT_EQ("appBuildNumber=412&vqlibBuildNumber=97&ab=1234", all[0].query);
    EXPECT_EQ("/asset/application/band/fr/android", all[1].path);
    EXPECT_EQ("POST", all[2].method);
    // One connection for the whole run while the server keeps it alive.
    EXPECT_EQ(all[0].connection, all[1].connection);
    EXPECT_EQ(all[0].connection, all[2].connection);
}

TEST_F(UpdaterRun, AnUnconfirmedRunWaitsForConfirm) {
    serveBasics();
    auto updater = makeUpdater();
    Recorder recorder;
    // update() blocks until the run ends, so it needs its own thread while the test plays the
    // user. The thread uses the updater and the recorder by reference, so it has to be joined
    // before they go out of scope.
    boost::thread thread([&] { updater->update(recorder.callback(), false, false); });
    // This polls for at most 200 times 25 ms, five seconds, and stops as soon as state 2 is seen.
    for (int i = 0; i < 200 && !recorder.saw(2); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(recorder.saw(2));
    // A run that did not wait would use this time to move on, and the two checks below would
    // notice it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(2, recorder.last()) << "nothing happens before the confirmation";
    EXPECT_FALSE(exists(root() + "/fr/text.txt"));
    updater->confirm();
    // The time limit turns a run that does not end into a failed assertion instead of a test that
    // hangs.
    ASSERT_TRUE(thread.try_join_for(boost::chrono::seconds(20)));
    EXPECT_EQ(4, recorder.last());
    EXPECT_EQ("bonjour", slurp(root() + "/fr/text.txt"));
}

TEST_F(UpdaterRun, InterruptingTheConfirmationWaitFinishesWithZero) {
    serveBasics();
    auto updater = makeUpdater();
    Recorder recorder;
    boost::thread thread([&] { updater->update(recorder.callback(), false, false); });
    for (int i = 0; i < 200 && !recorder.saw(2); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    updater->abort();
    // The interruption ends the wait for the confirmation. It is also why these tests use
    // boost::thread: std::thread can neither be interrupted nor joined with a time limit.
    thread.interrupt();
    ASSERT_TRUE(thread.try_join_for(boost::chrono::seconds(10)));
    ASSERT_FALSE(recorder.events().empty());
    // The state is the same as after a success. Only the fraction 0 tells the two endings apart.
    EXPECT_EQ(4, recorder.events().back().first);
    EXPECT_EQ(0.0, recorder.events().back().second);
    EXPECT_FALSE(exists(root() + "/fr/text.txt"));
}

TEST_F(UpdaterRun, UpToDateContentSendsOnlyTheListingsAndTouchesNothing) {
    serveBasics();
    auto updater = makeUpdater();
    Recorder first;
    runUpdate(*updater, first);
    ASSERT_EQ(4, first.last());
    struct stat before {};
    ASSERT_EQ(0, ::stat((root() + "/all/.cache").c_str(), &before));
    // The marker is removed so that the end of the test can tell whether the second run wrote it
    // again.
    std::filesystem::remove(root() + "/fr/.ready");
    // The pause makes sure that a cache file written again would carry a different modification
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    Recorder second;
    runUpdate(*updater, second);
    // With nothing to download, install or remove, the run goes from the listings straight to its
    // end, without a question or a progress report.
    EXPECT_EQ((std::vector<int>{1, 4}), second.states());
    EXPECT_EQ(4u, listings().size()) << "two listings more";
    EXPECT_EQ(1u, multigets().size()) << "no multi-file request more";
    struct stat after {};
    ASSERT_EQ(0, ::stat((root() + "/all/.cache").c_str(), &after));
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_FALSE(exists(root() + "/fr/.ready")) << "a run with nothing to do writes no marker";
}

TEST_F(UpdaterRun, RemovedFilesAreDeletedWithTheirEmptyFolders) {
    serveBasics();
    // This file shares the folder deep with deep/x/y/z.png. Removing z.png empties deep/x/y and
    // then deep/x, but deep itself has to stay.
    serve("all", "deep/keep.png", "keep");
    auto updater = makeUpdater();
    Recorder first;
    runUpdate(*updater, first);
    ASSERT_EQ(4, first.last());
    unserve("all", "deep/x/y/z.png");
    unserve("all", "img/a.png");
    // The run must cope with a file that is already gone: it still drops the cache entry and
    // removes the img folder, which is now empty.
    std::filesystem::remove(root() + "/all/img/a.png");  // deleted by hand: only the entry goes

    Recorder second;
    runUpdate(*updater, second);
    EXPECT_EQ((std::vector<int>{1, 3, 4}), second.states()) << "no confirmation for removals";
    std::vector<double> fractions;
    for (const auto& e : second.events()) {
        if (e.first == 3) fractions.push_back(e.second);
    }
    // Downloading takes the range from 0 to 0.75. There are no bytes to fetch here, so the
    // progress jumps from one to the other, and the remaining quarter belongs to the work on the
    // disk.
    EXPECT_EQ((std::vector<double>{0, 0.75, 0.95, 0.95, 0.97, 1}), fractions);
    EXPECT_FALSE(exists(root() + "/all/deep/x"));
    EXPECT_TRUE(exists(root() + "/all/deep/keep.png"));
    EXPECT_FALSE(exists(root() + "/all/img"));
    EXPECT_TRUE(exists(root() + "/all/.cache"));
    const auto posts = multigets();
    ASSERT_EQ(2u, posts.size());
    EXPECT_EQ("{\"files\":[]}", posts[1].body) << "the multi-file request goes out with an empty list";
    // Loading again replaces what the run held in memory with what it saved, so the check covers
    // the cache file itself.
    updater->loadFileCache();
    EXPECT_EQ(0u, updater->fileCache().count({"img/a.png", false}));
}

TEST_F(UpdaterRun, IdenticalFilesTravelOnceInHashOrder) {
    // Four names share two contents, and "hello" is used in both parts. One transfer of it has to
    // fill three files.
    serve("all", "one.txt", "hello");
    serve("all", "two/copy.txt", "hello");
    serve("fr", "three.txt", "hello");
    serve("fr", "other.txt", "zzz");
    auto updater = makeUpdater();
    Recorder recorder;
    runUpdate(*updater, recorder);
    ASSERT_EQ(4, recorder.last());
    const auto posts = multigets();
    // All files of both parts go into one request, where each hash stands once.
    ASSERT_EQ(1u, posts.size());
    // sha1("zzz") = 40fa37ec00c761c7dbb6ebdee6d4a260b922f5f4 sorts before the hash of "hello".
    EXPECT_EQ(std::string("{\"files\":[\"40fa37ec00c761c7dbb6ebdee6d4a260b922f5f4\",\"") + kSha1OfHello + "\"]}",
              posts[0].body);
    EXPECT_EQ("hello", slurp(root() + "/all/one.txt"));
    EXPECT_EQ("hello", slurp(root() + "/all/two/copy.txt"));
    EXPECT_EQ("hello", slurp(root() + "/fr/three.txt"));
}

TEST_F(UpdaterRun, EmptyListsGiveInPreparationOnlyWhenBothAreEmpty) {
    {
        auto updater = makeUpdater();
        Recorder recorder;
        runUpdate(*updater, recorder);
        // Nothing was served, so both lists are empty and the run ends with 7 in place of 4.
        EXPECT_EQ((std::vector<int>{1, 7}), recorder.states());
    }
    serve("fr", "only-language.txt", "x");
    {
        auto updater = makeUpdater();
        Recorder recorder;
        runUpdate(*updater, recorder);
        EXPECT_EQ(4, recorder.last());
        EXPECT_EQ("x", slurp(root() + "/fr/only-language.txt"));
    }
    // The root is kept between the blocks, so the third run still finds only-language.txt
    // installed. It has a removal to do beside the new common file.
    unserve("fr", "only-language.txt");
    serve("all", "only-common.txt", "y");
    {
        auto updater = makeUpdater();
        Recorder recorder;
        runUpdate(*updater, recorder);
        EXPECT_EQ(4, recorder.last()) << "an empty language list after a common one is normal";
    }
}

TEST_F(UpdaterRun, RefusalsAndFailuresEndWithTheirState) {
    // A case uses either path with fault, which makes one request fail, or listing, which replaces
    // the common listing. State 5 stands for an answer that reports an error, by status or by an
    // "error" key; state 6 for a lost connection or a listing that can't be accepted.
    struct Case {
        const char* name;
        const char* path;
        const char* fault;  // for /control/fail
        const char* listing;  // for /control/listing (all part)
        int state;
    } cases[] = {
        {"error key beside files", "/asset/application/band/all/android", "error", nullptr, 5},
        {"listing 404", "/asset/application/band/fr/android", "404", nullptr, 5},
        {"multi-file 500", "/asset/application/file/multiget", "500", nullptr, 5},
        {"connection dropped", "/asset/application/band/all/android", "close", nullptr, 6},
        {"dot-dot name", nullptr, nullptr,
         R"({"files":[{"filename":"img/a..b.png","sha1":"aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d","size":5}]})", 6},
        {"climbing name", nullptr, nullptr,
         R"({"files":[{"filename":"../../../evil","sha1":"aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d","size":5}]})", 6},
        {"hash that is not a hash", nullptr, nullptr,
         R"({"files":[{"filename":"a.png","sha1":"\"],\"x\":[\"","size":5}]})", 6},
        {"negative size", nullptr, nullptr,
         R"({"files":[{"filename":"a.png","sha1":"aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d","size":-1}]})", 6},
        {"entry without sha1", nullptr, nullptr, R"({"files":[{"filename":"a.png","size":5}]})", 6},
        {"files not an array", nullptr, nullptr, R"({"files":{}})", 6},
        {"not JSON", nullptr, nullptr, "<html>", 6},
    };
    serveBasics();
    // The quoted hash shows why the format is checked: placed as it is in {"files":["..."]}, it
    // would close the list and add a second key, giving {"files":[""],"x":[""]}.
    for (const Case& c : cases) {
        // Each case starts without any folders, so a ready marker can't come from an earlier one.
        // makeUpdater() creates them again.
        std::filesystem::remove_all(root());
        if (c.fault) control(std::string("/control/fail?path=") + c.path + "&status=" + c.fault);
        if (c.listing) control("/control/listing?path=/asset/application/band/all/android", c.listing);
        auto updater = makeUpdater();
        Recorder recorder;
        runUpdate(*updater, recorder);
        EXPECT_EQ(c.state, recorder.last()) << c.name;
        EXPECT_FALSE(updater->ready("fr")) << c.name;
        // This is the file that the climbing name aims at, outside the root.
        EXPECT_FALSE(exists(folder->path() + "evil")) << c.name;
        if (c.listing) control("/control/listing?path=/asset/application/band/all/android", "");
    }
}

TEST_F(UpdaterRun, ACorruptOrCutDownloadLeavesTheInstalledContentAlone) {
    serve("all", "img/a.png", "version-1");
    auto updater = makeUpdater();
    Recorder first;
    runUpdate(*updater, first);
    ASSERT_EQ(4, first.last());
    // Both versions have nine characters, so the size can't reveal the change; the run has to go
    // by the hash.
    serve("all", "img/a.png", "version-2");
    for (const char* fault : {"corrupt", "cut"}) {
        // A fault hits a single request: the last run of this test succeeds without any reset of
        // the server.
        control(std::string("/control/fail?path=/asset/application/file/multiget&status=") + fault);
        Recorder broken;
        runUpdate(*updater, broken);
        EXPECT_EQ(6, broken.last()) << fault;
        EXPECT_EQ("version-1", slurp(root() + "/all/img/a.png")) << fault;
        updater->loadFileCache();
        // A recorded ".downloaded" entry counts as a complete download and would be installed by
        // the next run without fetching it, so a broken transfer must not leave one.
        EXPECT_EQ(0u, updater->fileCache().count({"img/a.png.downloaded", false})) << fault;
    }
    Recorder repaired;
    runUpdate(*updater, repaired);
    EXPECT_EQ(4, repaired.last());
    EXPECT_EQ("version-2", slurp(root() + "/all/img/a.png"));
}

TEST_F(UpdaterRun, ACompleteDownloadFileIsInstalledWithoutDownloadingOrAsking) {
    serve("all", "a.txt", "hello");
    auto updater = makeUpdater();
    std::filesystem::create_directories(root() + "/all");
    // The run needs both the file and its cache entry. The entry's hash equals the one in the
    // listing, so the content counts as already fetched.
    testnet::writeFile(root() + "/all/a.txt.downloaded", "hello");
    {
        // The inner block ends the archive and closes the stream before the updater reads the
        // file.
        std::ofstream out(root() + "/all/.cache");
        boost::archive::text_oarchive archive(out);
        std::map<std::string, std::pair<std::string, std::uint32_t>> map{{"a.txt.downloaded", {kSha1OfHello, 5}}};
        archive << map;
    }
    Recorder recorder;
    // Nobody calls confirm() here, so a run that asked would block the test at this line.
    runUpdate(*updater, recorder, false);  // unconfirmed: it must not wait
    EXPECT_EQ((std::vector<int>{1, 3, 4}), recorder.states());
    EXPECT_EQ("hello", slurp(root() + "/all/a.txt"));
    EXPECT_FALSE(exists(root() + "/all/a.txt.downloaded"));
    ASSERT_EQ(1u, multigets().size());
    // As with removals, the request is still sent, with an empty list.
    EXPECT_EQ("{\"files\":[]}", multigets()[0].body);
}

TEST_F(UpdaterRun, ProgressFollowsThePiecesOfTheBlob) {
    // The content is reported in pieces of 4096 bytes, scaled to the 0.75 that downloading may
    // use: 0.75 * 4096 / 10000 = 0.3072, then 0.75 * 8192 / 10000 = 0.6144. The last 1808 bytes
    // complete the 0.75.
    serve("all", "big.bin", testnet::pattern(10000));
    auto updater = makeUpdater();
    Recorder recorder;
    runUpdate(*updater, recorder);
    std::vector<double> fractions;
    for (const auto& e : recorder.events()) {
        if (e.first == 3) fractions.push_back(e.second);
    }
    // The lines below index the first four values, so a shorter list must end the test here.
    ASSERT_GE(fractions.size(), 4u);
    EXPECT_DOUBLE_EQ(0, fractions[0]);
    EXPECT_DOUBLE_EQ(0.3072, fractions[1]);
    EXPECT_DOUBLE_EQ(0.6144, fractions[2]);
    EXPECT_DOUBLE_EQ(0.75, fractions[3]);
    EXPECT_EQ(testnet::pattern(10000), slurp(root() + "/all/big.bin"));
}

TEST_F(UpdaterRun, TheBuildNumberIsKeptAcrossRepliesWithoutIt) {
    control("/control/build?number=77");
    serve("all", "a.txt", "a");
    auto updater = makeUpdater();
    Recorder first;
    runUpdate(*updater, first);
    // The number lives in an atomic global, not in the updater, and is set from the server's
    // replies during the run.
    EXPECT_EQ(77, vq::serverGameVersion.load());
    // With -1 the replies carry no build number. The second run must then leave the 77 in place
    // and not reset it.
    control("/control/build?number=-1");
    Recorder second;
    runUpdate(*updater, second);
    EXPECT_EQ(77, vq::serverGameVersion.load());
}

TEST_F(UpdaterRun, AbortDuringADownloadEndsWithoutAFinalState) {
    serve("all", "big.bin", testnet::pattern(200000));
    control("/control/fail?path=/asset/application/file/multiget&status=slow");
    auto updater = makeUpdater();
    Recorder recorder;
    // The run is confirmed in advance, so it reaches the download without a second step from the
    // test.
    boost::thread thread([&] { updater->update(recorder.callback(), true, false); });
    for (int i = 0; i < 400 && !recorder.saw(3); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // State 3 is already reported before the first bytes arrive. The extra time lets the thread
    // get into the slow transfer, so that abort() meets a blocked read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Here abort() is enough on its own, while the test of the confirmation wait also interrupts
    // the thread.
    updater->abort();
    ASSERT_TRUE(thread.try_join_for(boost::chrono::seconds(10))) << "the blocked read ends at once";
    // After an abort the callback gets no closing state, neither 4 nor an error, so the last thing
    // it saw is the progress.
    EXPECT_EQ(3, recorder.last());
    EXPECT_FALSE(exists(root() + "/all/big.bin"));
}

TEST_F(UpdaterRun, TheListingQueryCarriesBuildNumbersAbIdAndPackages) {
    auto updater = makeUpdater();
    EXPECT_EQ("?appBuildNumber=412&vqlibBuildNumber=97&ab=1234", updater->listingQuery());
    // An empty name still takes an index: it becomes packages[0] without an equals sign, and
    // "extra" follows as number 1.
    vq::Shared::addPackageToDownload("");
    vq::Shared::addPackageToDownload("extra");
    EXPECT_EQ("?appBuildNumber=412&vqlibBuildNumber=97&ab=1234&packages[0]&packages[1]=extra",
              updater->listingQuery());
    // The two lines may come in either order and end in \n, \r or \r\n. A missing or unreadable
    // number gives 0 without spoiling the other: "build: x" with "vqlib: 5" gives 0 and 5.
    struct Case {
        const char* text;
        int build, vqlib;
    } cases[] = {{"build: 412\nvqlib: 97", 412, 97},
                 {"vqlib: 3\r\rbuild: 9\r\n", 9, 3},
                 {"nothing here", 0, 0},
                 {"build: x\nvqlib: 5", 0, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(std::make_pair(c.build, c.vqlib), vq::Updater::parseVersions(c.text)) << c.text;
    }
}

TEST_F(UpdaterRun, TheAbIdIsDrawnOnceAndStored) {
    engine::Settings* settings = engine::Settings::getInstance();
    // A stored -1 counts as no id, so the next call has to draw one whatever earlier tests left in
    // the settings.
    settings->setIntegerForKey("ABTestingID", -1);
    const int id = vq::ABTestingManager::getID();
    EXPECT_GE(id, 0);
    EXPECT_LT(id, 3628800);
    EXPECT_EQ(id, settings->getIntegerForKey("ABTestingID", -1));
    // The second call must return the stored id and not draw again.
    EXPECT_EQ(id, vq::ABTestingManager::getID());
}

TEST_F(UpdaterRun, AllLanguagesModeRunsEveryLanguageButEnglishOnce) {
    engine::ValueMap info;
    // The mode takes its languages from this property list. English is listed so that the test can
    // see it being skipped.
    info["languages"] = engine::Value(engine::ValueVector{engine::Value("en"), engine::Value("fr"), engine::Value("de")});
    std::string plist;
    ASSERT_TRUE(engine::plist::write(engine::Value(info), plist));
    testnet::writeFile(assets() + "TovoInfo.plist", plist);
    serve("all", "a.txt", "a");
    serve("fr", "f.txt", "f");
    serve("de", "d.txt", "d");
    // This is a global flag, so it is set back right after the run, before the checks, and can't
    // reach later tests.
    vq::Shared::downloadAllLanguages = true;
    // "es" is not in the list. The updater has to switch its language for each run and return to
    // "es" at the end, and no listing for "es" may be requested.
    auto updater = makeUpdater("es");
    Recorder recorder;
    runUpdate(*updater, recorder, false);
    vq::Shared::downloadAllLanguages = false;
    int finals = 0;
    // The comparison adds 1 for each event of state 4. The runs for fr and de must not pass on
    // their own endings.
    for (const auto& e : recorder.events()) finals += e.first == 4;
    EXPECT_EQ(1, finals) << "only the mode itself reports its end";
    EXPECT_EQ(4, recorder.last());
    EXPECT_EQ("es", updater->language());
    EXPECT_EQ("f", slurp(root() + "/fr/f.txt"));
    EXPECT_EQ("d", slurp(root() + "/de/d.txt"));
    std::vector<std::string> paths;
    for (const Request& r : listings()) paths.push_back(r.path);
    const std::string p = "/asset/application/band/";
    // The common listing is requested again before each language, since every language gets a
    // complete run of its own.
    EXPECT_EQ((std::vector<std::string>{p + "all/android", p + "fr/android", p + "all/android", p + "de/android"}),
              paths);
    driver->step(2);  // the pause and resume requests reach the main thread
}

}  // namespace
