// The shell's static operations and its two property-list caches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Achievements.h"
#include "DataStorage.h"
#include "Shared.h"
#include "band/AppCommon.h"
#include "band/DictionaryValueLoader.h"
#include "band/PListCache.h"
#include "engine/ActionInterval.h"
#include "engine/LegacyObjects.h"
#include "engine/Node.h"
#include "engine/Settings.h"
#include "support_band.h"

namespace {

using bandtest::ShellFixture;
using vq::Shared;

using ShellCommon = ShellFixture;

// Reads the stored setting directly, past AppCommon. The default of -1 tells a value that was
// never stored from a stored 0.
int storedFinishedHalves() { return engine::Settings::getInstance()->getIntegerForKey("band-finishedLevel", -1); }

// Progress is counted in halves, two per level. With three levels finished the count stands at 6;
// the run half of level 4 makes it 7 and the band half 8. The profile's counter of whole levels
// moves from 3 to 4 only with the band half.
TEST_F(ShellCommon, FinishedHalvesCountRunAndBandOnceEach) {
    Shared::setAchievements(new MyAchievements());
    EXPECT_EQ(0, AppCommon::getFinishedLevel());
    Shared::resetNumberOfFinishLevelTo(3, false);
    Shared::setLastOpenedLevel(4, false);

    AppCommon::increaseFinishedLevel("run");
    EXPECT_EQ(7, storedFinishedHalves());
    EXPECT_EQ(3, Shared::getNumberOfFinishedLevel(false)) << "the run half leaves the profile's counter";

    AppCommon::increaseFinishedLevel("band");
    EXPECT_EQ(8, AppCommon::getFinishedLevel());
    EXPECT_EQ(4, Shared::getNumberOfFinishedLevel(false));

    // A replayed level is not counted again, neither half.
    Shared::setLastOpenedLevel(2, false);
    // Level 2 lies below the four finished levels, so both calls must leave the stored 8 and the
    // counter of 4 as they are.
    AppCommon::increaseFinishedLevel("run");
    AppCommon::increaseFinishedLevel("band");
    EXPECT_EQ(8, AppCommon::getFinishedLevel());
    EXPECT_EQ(4, Shared::getNumberOfFinishedLevel(false));

    // Another text stores nothing even when the level is new.
    Shared::setLastOpenedLevel(5, false);
    // The text is matched exactly, including case: "Run" is not "run".
    AppCommon::increaseFinishedLevel("Run");
    AppCommon::increaseFinishedLevel("");
    EXPECT_EQ(8, AppCommon::getFinishedLevel());
    EXPECT_EQ(4, Shared::getNumberOfFinishedLevel(false));
}

// The milestones are exact values, not thresholds. The neighbours 2, 19 and 21 and the negative
// count must give an empty text, which is what keeps the dimension from being sent again between
// milestones.
TEST(ShellProgressDimension, OnlyTheThreeMilestonesHaveAText) {
    const struct {
        int halves;
        const char* text;
    } cases[] = {
        {0, "Game Started"}, {3, "Tutorial Done"}, {20, "Game Finished"}, {1, ""},
        {2, ""},             {5, ""},              {19, ""},              {21, ""},
        {-1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.halves);
        EXPECT_EQ(c.text, AppCommon::gameProgressDimension(c.halves));
    }
}

// Each separator ends a part by itself, so adjacent or outer separators leave empty strings: "a,
// b" splits at the comma and again at the space, giving "a", "" and "b". Empty input gives one
// empty part, not an empty list, so a caller can read the first part without checking the size.
TEST(ShellNameParts, SplitsAtSpaceCommaAndUnderscoreKeepingEmptyParts) {
    const struct {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {"jump_high,3", {"jump", "high", "3"}},
        {"a__b", {"a", "", "b"}},
        {"a, b", {"a", "", "b"}},
        {"plain", {"plain"}},
        {"", {""}},
        {"_edge ", {"", "edge", ""}},
        {"x y", {"x", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.parts, AppCommon::getNameParts(c.text));
    }
}

// The language has to be the full "es_MX"; plain "es" gets the unprefixed path like the other
// languages here.
TEST_F(ShellCommon, FileByLangPrefixesOnlyMexicanSpanish) {
    const struct {
        const char* lang;
        const char* expected;
    } cases[] = {
        {"es_MX", "es_MX/sounds/intro.mp3"}, {"es", "sounds/intro.mp3"}, {"en", "sounds/intro.mp3"},
        {"", "sounds/intro.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        Shared::langString = c.lang;
        EXPECT_EQ(c.expected, AppCommon::getFileByLang("sounds/intro.mp3"));
    }
}

TEST(ShellPaths, AudioTrackPath) {
    EXPECT_EQ("sounds/levels/3/tracks/drums.mp3", AppCommon::getAudioTrackPath("3", "drums"));
}

// The counter is handed out as text but set as a number. Reading it after restart() shows that
// both the increments and the direct set reach storage, not just memory.
TEST_F(ShellCommon, RepeatCounterStartsAtZeroAndSurvivesARestart) {
    EXPECT_EQ("0", AppCommon::getRepeatOfLevel(3));
    AppCommon::increaseRepeatOfLevel(3);
    AppCommon::increaseRepeatOfLevel(3);
    EXPECT_EQ("2", AppCommon::getRepeatOfLevel(3));
    EXPECT_EQ("0", AppCommon::getRepeatOfLevel(4)) << "counters are per level";
    restart();
    EXPECT_EQ("2", AppCommon::getRepeatOfLevel(3));
    AppCommon::setRepeatOfLevel(3, 9);
    restart();
    EXPECT_EQ("9", AppCommon::getRepeatOfLevel(3));
}

TEST_F(ShellCommon, DamagedRepeatCounterReadsAsZero) {
    // Stores a text that is no number under the key of level 5. The increment must start from the
    // same zero that the getter reports, so the next value is 1.
    vq::DataStorage::set("RepeatingLevel5", "many", true);
    EXPECT_EQ("0", AppCommon::getRepeatOfLevel(5));
    AppCommon::increaseRepeatOfLevel(5);
    EXPECT_EQ("1", AppCommon::getRepeatOfLevel(5));
}

// The path is "zir/band/" + animFile + ".zir", so "drumBug" becomes "zir/band/drumBug.zir". An
// empty path is the answer for each kind of unusable entry: an empty animFile, none at all, an
// entry that is a string instead of a map, and a member the table lacks.
TEST_F(ShellCommon, BandAnimPathFromTheAnimationTable) {
    engine::ValueMap withFile{{"name", engine::Value("drummer")}, {"animFile", engine::Value("drumBug")}};
    engine::ValueMap emptyFile{{"animFile", engine::Value("")}};
    engine::ValueMap noFile{{"name", engine::Value("piano")}};
    writeAssetPlist("plists/BandAnimations.plist", {{"drummer", engine::Value(withFile)},
                                                    {"singer", engine::Value(emptyFile)},
                                                    {"piano", engine::Value(noFile)},
                                                    {"flat", engine::Value("drumBug")}});
    const struct {
        const char* member;
        const char* path;
    } cases[] = {
        {"drummer", "zir/band/drumBug.zir"}, {"singer", ""}, {"piano", ""}, {"flat", ""}, {"nobody", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(c.path, AppCommon::getBandAnimPath(c.member));
    }
}

// Covers two failures: first the table does not exist, then it exists but its XML breaks off
// before the closing tags.
TEST_F(ShellCommon, BandAnimPathWithoutTheTableIsEmpty) {
    EXPECT_EQ("", AppCommon::getBandAnimPath("drummer"));
    writeAssetText("plists/BandAnimations.plist", "<plist><dict><key>x</key>");
    EXPECT_EQ("", AppCommon::getBandAnimPath("drummer"));
}

TEST_F(ShellCommon, AbTestingConfigIsTheWholeFile) {
    // Asked before the file is written, the configuration is an empty map. The later call must see
    // the new file, so the empty result may not be remembered.
    EXPECT_TRUE(AppCommon::getABTestingConfig().empty());
    writeAssetPlist("ABTestingConfig.plist", {{"ShowIntro", engine::Value(true)}, {"Variant", engine::Value("b")}});
    const engine::ValueMap config = AppCommon::getABTestingConfig();
    ASSERT_EQ(2u, config.size());
    EXPECT_TRUE(config.at("ShowIntro").asBool());
    EXPECT_EQ("b", config.at("Variant").asString());
}

// The slot passed to stopAndReleaseAction must own a reference, which is why the tests retain the
// action after runAction. The call gives that reference back and sets the caller's pointer to
// null, so it cannot be released a second time.
TEST_F(ShellCommon, StopAndReleaseActionStopsReleasesAndClears) {
    engine::Node* node = engine::Node::create();
    node->retain();
    // The node is in no scene, so it is entered by hand to let its actions run.
    node->onEnter();
    engine::Action* slot = node->runAction(engine::MoveBy::create(1.0f, engine::Vec2(100, 0)));
    slot->retain();
    run(0.1f);
    const float x = node->getPosition().x;
    // The node must have moved by now, or the later check that its position stays put would prove
    // nothing.
    ASSERT_GT(x, 0.0f);
    // A reference of the test's own keeps the action alive after the call, so that its count can
    // still be read once the slot is null.
    engine::RefPtr<engine::Action> watch(slot);
    const unsigned before = slot->getReferenceCount();
    AppCommon::stopAndReleaseAction(node, slot);
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(before - 2, watch->getReferenceCount()) << "the slot's reference and the node's run are gone";
    run(0.2f);
    EXPECT_EQ(x, node->getPosition().x) << "stopped";

    // An empty slot does nothing; a done action is only released.
    engine::Action* empty = nullptr;
    AppCommon::stopAndReleaseAction(node, empty);
    EXPECT_EQ(nullptr, empty);
    // This move ends after 0.05 s, well within the 0.2 s run, and the node has then dropped its
    // own reference. Only the slot's is left to release, and the count of 1 is the watcher's.
    engine::Action* done = node->runAction(engine::MoveBy::create(0.05f, engine::Vec2(10, 0)));
    done->retain();
    run(0.2f);
    ASSERT_TRUE(done->isDone());
    engine::RefPtr<engine::Action> watchDone(done);
    AppCommon::stopAndReleaseAction(node, done);
    EXPECT_EQ(nullptr, done);
    EXPECT_EQ(1u, watchDone->getReferenceCount());
    // Balances the onEnter and the retain from the start of the test.
    node->onExit();
    node->release();
}

// ---- PListCache -------------------------------------------------------------------------------

engine::ValueMap levelFile(const char* name) { return {{"name", engine::Value(name)}}; }

// Gives a missing dictionary a visible text, so a failed load shows up as a mismatch instead of a
// null dereference.
std::string nameOf(engine::Dictionary* d) { return d ? d->valueForKey("name")->getString() : "<null>"; }

// The second argument asks for a reload. Without it a cached path is answered from memory even
// though the file has changed, down to the same pointer; with it the file is read again and the
// new dictionary takes the old one's entry, so the size stays 1. The pointer in first is not used
// after the reload, since the cache may have dropped the last reference to it.
TEST_F(ShellCommon, PListCacheServesFromMemoryUntilAReload) {
    PListCache cache;
    writeAssetPlist("plists/Level1.plist", levelFile("first"));
    engine::Dictionary* first = cache.getDictionary("plists/Level1.plist", false);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("first", nameOf(first));

    writeAssetPlist("plists/Level1.plist", levelFile("second"));
    EXPECT_EQ(first, cache.getDictionary("plists/Level1.plist", false)) << "no reload: the cached one";
    EXPECT_EQ("first", nameOf(cache.getDictionary("plists/Level1.plist", false)));

    engine::Dictionary* second = cache.getDictionary("plists/Level1.plist", true);
    EXPECT_EQ("second", nameOf(second));
    EXPECT_EQ(1u, cache.size());
    // Drains pending autoreleases first; otherwise the count could include references that are
    // about to go.
    engine::AutoreleasePool::framePool()->drain();
    EXPECT_EQ(1u, second->getReferenceCount()) << "the cache holds the one reference";
}

// A failed read leaves no entry behind. That also holds for a forced reload of a path that was
// cached: the old dictionary is dropped, not served as a fallback. With no entry left, the last
// call reads the repaired file without asking for a reload.
TEST_F(ShellCommon, PListCacheForgetsAPathThatCannotBeRead) {
    PListCache cache;
    EXPECT_EQ(nullptr, cache.getDictionary("plists/missing.plist", false));
    EXPECT_FALSE(cache.contains("plists/missing.plist"));

    writeAssetPlist("plists/Level2.plist", levelFile("two"));
    ASSERT_NE(nullptr, cache.getDictionary("plists/Level2.plist", false));
    writeAssetText("plists/Level2.plist", "not a property list");
    EXPECT_EQ(nullptr, cache.getDictionary("plists/Level2.plist", true));
    EXPECT_FALSE(cache.contains("plists/Level2.plist"));
    // A later good file is read again.
    writeAssetPlist("plists/Level2.plist", levelFile("again"));
    EXPECT_EQ("again", nameOf(cache.getDictionary("plists/Level2.plist", false)));
}

// releaseAll gives up the dictionaries but keeps their paths, so the size stays 2 and the next
// request reads the file again. purge removes the paths as well.
TEST_F(ShellCommon, PListCacheReleaseAllKeepsPathsAndReadsAgain) {
    PListCache cache;
    writeAssetPlist("a.plist", levelFile("a"));
    writeAssetPlist("b.plist", levelFile("b"));
    // Holding the first dictionary here keeps it alive after the cache lets go, so its count can
    // be checked to the end.
    engine::RefPtr<engine::Dictionary> a(cache.getDictionary("a.plist", false));
    ASSERT_NE(nullptr, cache.getDictionary("b.plist", false));
    engine::AutoreleasePool::framePool()->drain();
    const unsigned held = a->getReferenceCount();
    cache.releaseAll();
    EXPECT_EQ(held - 1, a->getReferenceCount());
    EXPECT_EQ(2u, cache.size());
    // Released entries are read anew, and a second release-all releases nothing twice.
    writeAssetPlist("a.plist", levelFile("a2"));
    EXPECT_EQ("a2", nameOf(cache.getDictionary("a.plist", false)));
    EXPECT_EQ("a2", nameOf(cache.getDictionary("a.plist", true)));
    cache.releaseAll();
    cache.releaseAll();
    // Neither the re-read, the reload nor the repeated release-all may touch the old dictionary
    // again: the one reference left is the test's.
    EXPECT_EQ(1u, a->getReferenceCount());
    cache.purge();
    EXPECT_EQ(0u, cache.size());
}

TEST_F(ShellCommon, PListCacheSharedIsOneInstance) { EXPECT_EQ(PListCache::shared(), PListCache::shared()); }

// ---- DictionaryValueLoader ------------------------------------------------------------------

engine::Dictionary* dict(std::initializer_list<std::pair<const char*, const char*>> entries) {
    // The caller gets no reference of its own, so the dictionary lasts until the pool drains
    // unless something retains it, as the loader does for its sequences.
    engine::Dictionary* d = engine::Dictionary::create();
    // Values are stored as text, so the loader's number and bool getters have to convert them.
    for (const auto& e : entries) d->setObject(engine::String::create(e.second), e.first);
    return d;
}

// A sequence is an ordered list in which earlier dictionaries override later ones. defaultVolume
// is in both and gives the level's 0.5, not 0.75; zOrder is found only in the defaults, where
// "4.9" becomes the integer 4.
TEST_F(ShellCommon, SequenceLookupTakesTheFirstDictionaryHoldingTheKey) {
    DictionaryValueLoader loader;
    engine::Dictionary* level = dict({{"defaultVolume", "0.5"}, {"audioFile", "bass"}});
    engine::Dictionary* defaults = dict({{"defaultVolume", "0.75"}, {"zOrder", "4.9"}, {"loud", "true"}});
    defaults->setObject(engine::Dictionary::create(), "frameRanges");
    loader.addSequence("level3bass", {level, defaults}, false);
    EXPECT_TRUE(loader.containsSequence("level3bass"));
    EXPECT_FLOAT_EQ(0.5f, loader.getFloat("level3bass", "defaultVolume", 1.0f)) << "the level's value wins";
    EXPECT_EQ(4, loader.getInt("level3bass", "zOrder", 0)) << "from the defaults, truncated";
    EXPECT_TRUE(loader.getBool("level3bass", "loud", false));
    EXPECT_EQ("bass", loader.getString("level3bass", "audioFile", "none"));
    EXPECT_NE(nullptr, loader.getCCObject("level3bass", "frameRanges"));
    EXPECT_EQ(nullptr, loader.getCCString("level3bass", "frameRanges")) << "not a string value";

    // Missing keys, missing sequences and non-string values give the caller's default.
    const struct {
        // One case for each reason to miss: an unknown key, an unknown sequence, and a key whose
        // value is a dictionary. Each getter must then return the default it was given.
        const char* sequence;
        const char* key;
    } misses[] = {{"level3bass", "x"}, {"level4bass", "defaultVolume"}, {"level3bass", "frameRanges"}};
    for (const auto& m : misses) {
        SCOPED_TRACE(std::string(m.sequence) + "/" + m.key);
        EXPECT_FLOAT_EQ(0.25f, loader.getFloat(m.sequence, m.key, 0.25f));
        EXPECT_EQ(-7, loader.getInt(m.sequence, m.key, -7));
        EXPECT_TRUE(loader.getBool(m.sequence, m.key, true));
        EXPECT_EQ("dflt", loader.getString(m.sequence, m.key, "dflt"));
    }
    EXPECT_EQ(nullptr, loader.getCCObject("level4bass", "defaultVolume"));
}

// The last argument of addSequence allows replacement. Without it a second registration under the
// same name is ignored.
TEST_F(ShellCommon, SequenceFirstRegistrationStaysUnlessReplaced) {
    DictionaryValueLoader loader;
    loader.addSequence("level1", {dict({{"v", "first"}})}, false);
    loader.addSequence("level1", {dict({{"v", "second"}})}, false);
    EXPECT_EQ("first", loader.getString("level1", "v", ""));
    loader.addSequence("level1", {dict({{"v", "third"}})}, true);
    EXPECT_EQ("third", loader.getString("level1", "v", ""));
}

TEST_F(ShellCommon, SequencesHoldTheirDictionariesUntilRemoved) {
    DictionaryValueLoader loader;
    engine::RefPtr<engine::Dictionary> shared(dict({{"v", "shared"}}));
    // The null entry must be skipped, both here and in the lookup below.
    loader.addSequence("a", {shared.get(), nullptr}, false);
    loader.addSequence("b", {shared.get()}, false);
    engine::AutoreleasePool::framePool()->drain();
    // Three holders: the test's own pointer, sequence "a" and sequence "b".
    EXPECT_EQ(3u, shared->getReferenceCount());
    EXPECT_EQ("shared", loader.getString("a", "v", ""));
    // Replacing a list by one holding the same dictionary keeps it alive.
    loader.addSequence("a", {shared.get()}, true);
    // The new list adds a reference and the old one gives its up, so the total stays 3.
    EXPECT_EQ(3u, shared->getReferenceCount());
    loader.removeSequence("a");
    EXPECT_FALSE(loader.containsSequence("a"));
    EXPECT_EQ(2u, shared->getReferenceCount());
    // "a" is already gone. Removing it again must release nothing, which leaves the reference of
    // "b" for removeAllSequences to drop.
    loader.removeSequence("a");
    loader.removeAllSequences();
    EXPECT_FALSE(loader.containsSequence("b"));
    EXPECT_EQ(1u, shared->getReferenceCount());
}

}  // namespace
