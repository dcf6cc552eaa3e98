// The achievement retry queue and the sent record: which failures are kept, resending after the
// next success and never twice, surviving a restart, a kill during a write and a damaged file,
// the files' form (one map keyed by the joined ids) and the earlier forms read once.
#include <gtest/gtest.h>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "Achievements.h"
#include "Shared.h"
#include "account/AccountRequest.h"
#include "account/AchievementsSended.h"
#include "engine/FileUtils.h"
#include "support_account.h"

using vq::AccountRequest;
using vq::AchievementsQueue;
using vq::AchievementsSended;

namespace {

// Achievements that could not be delivered wait in a queue file and go out again after a later
// success, while a second file records what was sent. Some tests drive this through AccountRequest
// and the local server, others call the two stores directly and read or write their files. Both
// stores are shared objects reached through shared(), and restart makes them load from disk again,
// so a check after it speaks for the file and not for memory. A resend ends only after waitIdle,
// so counts taken earlier show entries still in flight.
class QueueTest : public accounttest::AccountFixture {
  protected:
    // As a new process would: the stores read their files again.
    void restart() {
        // The stores are called while the path is a different one, so they let go of what they
        // hold in memory. Once the path is back, the next call of shared() loads the real files.
        // Nothing is saved here, so whatever was not yet on disk is lost, as in a real restart.
        const std::string here = writable();
        ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(here + "other"));
        AchievementsQueue::shared();
        AchievementsSended::shared();
        ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(here));
    }
    // Number of times the server recorded the achievement.
    size_t sentCount(const std::string& achievement) {
        // Asks the server and not the local record, so a double send shows up as 2.
        const std::string sent = fetch("GET", "/control/achievements");
        size_t n = 0;
        // The quotes are part of the search, so "a1" is not found inside a longer id such as
        // "a10". Each new search starts one character past the last hit, which would otherwise be
        // found again.
        for (size_t at = sent.find("\"" + achievement + "\""); at != std::string::npos;
             at = sent.find("\"" + achievement + "\"", at + 1))
            ++n;
        return n;
    }
};

// Achievements earned without a child are queued under the family's fixed profile id, which
// appears in the files as UUID_FAMILY.
const vq::AchievementQueueItem kFamily(const std::string& id) {
    return {AccountRequest::kFamilyProfileId, id};
}

// Failures that may pass are kept, and 403 counts among them, while 400, 401 and 404 would fail
// again and are dropped. The row without a fault stands last because its success sets off a resend
// of the queue, and by then the earlier rows have been checked.
TEST_F(QueueTest, TransientFailuresAreQueuedOthersDropped) {
    startServer();
    storeLogin();
    const struct {
        const char* fault;
        bool queued;
    } cases[] = {{"500", true},  {"403", true},  {"502", true},  {"503", true},
                 {"504", true},  {"408", true},  {"429", true},  {"close", true},
                 {"404", false}, {"400", false}, {"401", false}, {nullptr, false}};
    int n = 0;
    for (const auto& c : cases) {
        // A new id for each row, ach-0 to ach-11, so an entry left by one row cannot answer for
        // another.
        const std::string id = "ach-" + std::to_string(n++);
        SCOPED_TRACE(c.fault ? c.fault : "200");
        if (c.fault) inject("/api/achievement", c.fault);
        AccountRequest::achievementRequest(id);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(c.queued, AchievementsQueue::shared()->isQueued(kFamily(id)));
    }
    useNoServer();
    AccountRequest::achievementRequest("offline");
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(AchievementsQueue::shared()->isQueued(kFamily("offline")));
}

// The requests fail first, so the queue fills by the normal route and not through add.
TEST_F(QueueTest, QueuedAchievementsAreResentOnceAfterTheNextSuccess) {
    startServer();
    storeLogin();
    useNoServer();
    for (const char* id : {"a1", "a2", "a3"}) AccountRequest::achievementRequest(id);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(3u, AchievementsQueue::shared()->getSize());

    // The queue survives a restart.
    restart();
    EXPECT_EQ(3u, AchievementsQueue::shared()->getSize());

    // The server is back: the next success resends the queue, each entry once, even when two
    // flushes run while the resends are in flight.
    AccountRequest::api = server->base() + "/api";
    AccountRequest::achievementRequest("a4");
    // Three things may flush at once: the success of a4 and these two calls. An entry handed out
    // by one is in flight and is not given to the next, so each id is counted once.
    AccountRequest::doUnsendedAchievements();
    AccountRequest::doUnsendedAchievements();
    ASSERT_TRUE(waitIdle());
    for (const char* id : {"a1", "a2", "a3", "a4"}) EXPECT_EQ(1u, sentCount(id)) << id;
    EXPECT_EQ(0u, AchievementsQueue::shared()->getSize());
    // Reading the file again shows that the removals were saved; otherwise the next start would
    // send all of them a second time.
    restart();
    EXPECT_EQ(0u, AchievementsQueue::shared()->getSize());
}

// The same path as in play: finishing a level earns the achievement, and the next level's success
// carries the missed one along.
TEST_F(QueueTest, AnAchievementEarnedWhileTheServerIsDownIsSentWhenItIsBack) {
    startServer();
    storeLogin();
    vq::Shared::setAchievements(new MyAchievements());
    ASSERT_TRUE(waitIdle());  // the start-up refresh
    const std::vector<std::string>& levels = vq::Shared::getAchievements()->levelAchievements;
    // Kept because useNoServer replaces the address and the second half needs the working one.
    const std::string live = AccountRequest::api;
    useNoServer();
    vq::Shared::setNumberOfFinishedLevel(1, false);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(AchievementsQueue::shared()->isQueued(kFamily(levels[0])));
    // The points count on the device even though the server has not heard of the achievement yet.
    EXPECT_EQ(20, vq::Shared::getPoints());
    AccountRequest::api = live;
    vq::Shared::setNumberOfFinishedLevel(2, false);
    ASSERT_TRUE(waitIdle());
    // Level 1 arrives by the resend and level 2 directly, each exactly once.
    EXPECT_EQ(1u, sentCount(levels[0]));
    EXPECT_EQ(1u, sentCount(levels[1]));
    EXPECT_EQ(0u, AchievementsQueue::shared()->getSize());
}

TEST_F(QueueTest, AResendThatFailsAgainStaysUntilASuccessAndARefusedOneGoes) {
    startServer();
    storeLogin();
    AchievementsQueue* queue = AchievementsQueue::shared();
    // Added directly, so nothing is sent until the flush below.
    queue->add(kFamily("keep"));
    // The entry stays in the file while its resend runs, and is not handed out twice.
    inject("/api/achievement", "503", 1);
    AccountRequest::doUnsendedAchievements();
    vq::AchievementQueueItem next;
    // Read before waitIdle, while the resend is still open: the entry counts towards the size, so
    // a crash now would not lose it, but it is not waiting and get has nothing to give.
    EXPECT_EQ(1u, queue->getSize());
    EXPECT_EQ(0u, queue->waitingCount());
    EXPECT_FALSE(queue->get(next));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(queue->isQueued(kFamily("keep")));
    // The 503 made it available again, so a later flush can pick it up.
    EXPECT_EQ(1u, queue->waitingCount());
    // Refused for good: gone.
    inject("/api/achievement", "404", 1);
    AccountRequest::doUnsendedAchievements();
    ASSERT_TRUE(waitIdle());
    // After a 404 the entry leaves the queue without having been recorded by the server, as the
    // next count shows.
    EXPECT_EQ(0u, queue->getSize());
    EXPECT_EQ(0u, sentCount("keep"));
    // Accepted: gone, sent once.
    queue->add(kFamily("later"));
    AccountRequest::doUnsendedAchievements();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(0u, queue->getSize());
    EXPECT_EQ(1u, sentCount("later"));
}

// The key is profile and achievement joined without a separator, so different pairs can share one.
// Here "ab" with "c" and "a" with "bc" both give "abc", and the pair added first keeps the place.
TEST_F(QueueTest, EntriesAreKeyedByTheJoinedIdsAndTheFirstStays) {
    AchievementsQueue* queue = AchievementsQueue::shared();
    queue->add({"ab", "c"});
    queue->add({"a", "bc"});  // the same key "abc"
    queue->add({"b", "a"});
    EXPECT_EQ(2u, queue->getSize());
    // In the byte order of the keys: "abc" before "ba".
    vq::AchievementQueueItem first, second;
    // get marks what it returns as in flight, so the second call moves on to the next key.
    ASSERT_TRUE(queue->get(first));
    ASSERT_TRUE(queue->get(second));
    EXPECT_EQ((vq::AchievementQueueItem{"ab", "c"}), first);
    EXPECT_EQ((vq::AchievementQueueItem{"b", "a"}), second);
    // Asked with the other pair of the same key: state and removal go by the key and not by the
    // two parts.
    EXPECT_TRUE(queue->isInFlight({"a", "bc"}));
    queue->remove({"a", "bc"});
    EXPECT_FALSE(queue->isQueued({"ab", "c"}));

    AchievementsSended* record = AchievementsSended::shared();
    // The record follows the same joining rule as the queue.
    record->add({"ab", "c"});
    EXPECT_TRUE(record->isSended({"a", "bc"}));
    record->add({"", "x"});
    record->add({"kid", "x"});
    // Goes by the stored profile, not by the start of the key: the empty profile loses "x", while
    // "kid" with "x" stays although every key starts with an empty string.
    record->removeAllAchievementsForUUID("");
    EXPECT_FALSE(record->isSended({"", "x"}));
    EXPECT_TRUE(record->isSended({"kid", "x"}));
    restart();
    // Of the queue only "ba" is left. It was in flight before the restart, and its file entry is
    // still there.
    EXPECT_EQ(1u, AchievementsQueue::shared()->getSize());
    EXPECT_TRUE(AchievementsSended::shared()->isSended({"ab", "c"}));
    EXPECT_TRUE(AchievementsSended::shared()->isSended({"kid", "x"}));
    EXPECT_EQ(2u, AchievementsSended::shared()->size());
}

// The file's identity: every save writes a new file and renames it over the old one.
ino_t inode(const std::string& path) {
    // Zero when the file is missing. During a save the old file still exists beside the new one,
    // so the two numbers differ and a change proves a rewrite.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(QueueTest, EveryAddRewritesTheFileAndRemovingWhatIsNotQueuedDoesNot) {
    const std::string queueFile = writable() + "achievements.dat";
    const std::string recordFile = writable() + "achievementsSended.dat";
    AchievementsQueue::shared()->add(kFamily("x"));
    ino_t before = inode(queueFile);
    // The same entry again: the size stays at 1, yet the file is replaced.
    AchievementsQueue::shared()->add(kFamily("x"));
    EXPECT_EQ(1u, AchievementsQueue::shared()->getSize());
    EXPECT_NE(before, inode(queueFile)) << "written again";
    before = inode(queueFile);
    // Nothing changes, so nothing is written and the number stays the same.
    AchievementsQueue::shared()->remove({"zz", "not queued"});
    EXPECT_EQ(before, inode(queueFile));
    AchievementsSended::shared()->add(kFamily("x"));
    before = inode(recordFile);
    AchievementsSended::shared()->add(kFamily("x"));
    EXPECT_NE(before, inode(recordFile)) << "written again";
}

// What the files hold, read with the serialization library as another build would read them.
template <class Map>
Map readArchive(const std::string& path) {
    // Uses only the library and none of the stores' code, so an error made alike in their reading
    // and writing cannot hide.
    std::ifstream in(path);
    boost::archive::text_iarchive archive(in);
    Map map;
    archive >> map;
    return map;
}

using PairMap = std::map<std::string, std::pair<std::string, std::string>>;
using ProfileMap = std::map<std::string, std::string>;

// The form is a contract with other builds, so it is tested in both directions: what the stores
// write, and what they accept.
TEST_F(QueueTest, FilesAreArchivesOfOneMapKeyedByTheJoinedIds) {
    AchievementsQueue::shared()->add({"kid-mia", "ach-2"});
    AchievementsQueue::shared()->add(kFamily("ach-1"));
    AchievementsSended::shared()->add({"dad@example.org", "ach-9"});
    AchievementsSended::shared()->add({"", "ach-0"});
    // The queue keeps both parts as the value, since the joined key cannot be split again:
    // "UUID_FAMILY" and "ach-1" become "UUID_FAMILYach-1".
    EXPECT_EQ((PairMap{{"UUID_FAMILYach-1", {"UUID_FAMILY", "ach-1"}}, {"kid-miaach-2", {"kid-mia", "ach-2"}}}),
              readArchive<PairMap>(writable() + "achievements.dat"));
    // The record keeps only the profile as the value. With an empty profile the key is just the
    // achievement, here "ach-0".
    EXPECT_EQ((ProfileMap{{"ach-0", ""}, {"dad@example.orgach-9", "dad@example.org"}}),
              readArchive<ProfileMap>(writable() + "achievementsSended.dat"));

    // And files written so by another build are read.
    {
        // The block ends the archive and then the stream, so the file is complete on disk before
        // restart reads it.
        std::ofstream out(writable() + "achievements.dat");
        boost::archive::text_oarchive archive(out);
        archive << PairMap{{"kid-leoach-3", {"kid-leo", "ach-3"}}};
    }
    {
        std::ofstream out(writable() + "achievementsSended.dat");
        boost::archive::text_oarchive archive(out);
        archive << ProfileMap{{"kid-leoach-3", "kid-leo"}};
    }
    restart();
    EXPECT_EQ(1u, AchievementsQueue::shared()->getSize());
    EXPECT_TRUE(AchievementsQueue::shared()->isQueued({"kid-leo", "ach-3"}));
    EXPECT_TRUE(AchievementsSended::shared()->isSended({"kid-leo", "ach-3"}));
    // The old record had this entry and the new file does not, so the file replaced what was in
    // memory and was not merged with it.
    EXPECT_FALSE(AchievementsSended::shared()->isSended({"", "ach-0"}));
}

TEST_F(QueueTest, FilesOfTheEarlierListFormAreReadOnceAndRewrittenWithNothingLost) {
    // The list form: a marker, a format number and the pairs.
    const auto writeList = [](const std::string& path, const std::vector<std::pair<std::string, std::string>>& pairs) {
        // Declared before the archive and so destroyed after it, which lets the archive finish
        // before the file is closed on return.
        std::ofstream out(path);
        boost::archive::text_oarchive archive(out);
        const std::string magic = "vq-achievement-pairs";
        const unsigned format = 1;
        archive << magic << format << pairs;
    };
    writeList(writable() + "achievements.dat", {{"UUID_FAMILY", "ach-1"}, {"kid-mia", "ach-2"}});
    writeList(writable() + "achievementsSended.dat", {{"dad@example.org", "ach-9"}, {"", "ach-0"}});
    restart();
    // First use reads them.
    EXPECT_TRUE(AchievementsQueue::shared()->isQueued(kFamily("ach-1")));
    EXPECT_TRUE(AchievementsSended::shared()->isSended({"", "ach-0"}));
    // Read straight from disk after a mere query: the conversion happens on loading and does not
    // wait for the next add.
    EXPECT_EQ((PairMap{{"UUID_FAMILYach-1", {"UUID_FAMILY", "ach-1"}}, {"kid-miaach-2", {"kid-mia", "ach-2"}}}),
              readArchive<PairMap>(writable() + "achievements.dat"))
        << "rewritten when read";
    EXPECT_EQ((ProfileMap{{"ach-0", ""}, {"dad@example.orgach-9", "dad@example.org"}}),
              readArchive<ProfileMap>(writable() + "achievementsSended.dat"));
    // The oldest form, lines of "profile<TAB>achievement", is read and rewritten too.
    testnet::writeFile(writable() + "achievements.dat", "kid%09leo\tach-4\nUUID_FAMILY\tach-5\n");
    restart();
    EXPECT_EQ(2u, AchievementsQueue::shared()->getSize());
    EXPECT_TRUE(AchievementsQueue::shared()->isQueued({"kid\tleo", "ach-4"}));
    EXPECT_TRUE(AchievementsQueue::shared()->isQueued(kFamily("ach-5")));
    EXPECT_EQ(2u, readArchive<PairMap>(writable() + "achievements.dat").size());
    // An earlier form must not be mistaken for damage and put aside.
    EXPECT_FALSE(std::filesystem::exists(writable() + "achievements.dat.bad"));
}

TEST_F(QueueTest, DamagedOrEmptyFilesStartEmptyAndTheDamagedOneIsKeptAside) {
    // An empty file simply means an empty queue.
    testnet::writeFile(writable() + "achievements.dat", "");
    restart();
    EXPECT_EQ(0u, AchievementsQueue::shared()->getSize());
    // Starts like a text archive but breaks off before a usable map, so it is the content that
    // fails and not the opening words.
    testnet::writeFile(writable() + "achievements.dat", "22 serialization::archive 19 0 0 7 0 0 garbage");
    restart();
    EXPECT_EQ(0u, AchievementsQueue::shared()->getSize());
    EXPECT_TRUE(log->contains("achievements.dat is damaged"));
    EXPECT_TRUE(std::filesystem::exists(writable() + "achievements.dat.bad"));
    // The queue must go on working after the damage: the new entry is saved and found again by the
    // next start.
    AchievementsQueue::shared()->add(kFamily("after"));
    restart();
    EXPECT_EQ(1u, AchievementsQueue::shared()->getSize());
}

// Repeats the kill at twelve different moments. Because a save renames a complete new file over
// the old one, the reader finds either the old or the new state and never half of one.
TEST_F(QueueTest, AKillDuringAWriteLeavesAReadableQueue) {
    AchievementsQueue::shared()->add(kFamily("base"));
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AchievementsQueue* queue = AchievementsQueue::shared();
            // Has no end, so the child never returns into the test code and stops only when it is
            // killed.
            for (int i = 0;; ++i) {
                queue->add(kFamily("entry-" + std::to_string(i % 50)));
                // Mixes removals with the adds, so both kinds of write can be hit. At i = 27 it
                // removes entry-2, which was added at i = 2; at i = 0 entry-25 is not there yet.
                if (i % 3 == 0) queue->remove(kFamily("entry-" + std::to_string((i + 25) % 50)));
            }
        }
        // From 5 ms in the first round to 38 ms in the last, so the kill falls at a different
        // point of the child's work.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 3));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure that it has ended and writes no more before the parent
        // reads the file.
        int status = 0;
        ::waitpid(child, &status, 0);
        restart();
        // The child never removes "base", so it must be there whichever write was cut short.
        EXPECT_TRUE(AchievementsQueue::shared()->isQueued(kFamily("base"))) << "round " << round;
        EXPECT_FALSE(std::filesystem::exists(writable() + "achievements.dat.bad")) << "round " << round;
    }
}

}  // namespace
