// The story scenes driven headless on the packaged demo content: what each part plays, how parts
// advance (both done, taps, the skip button, the busy window, other fingers), the attributes the
// run of parts records, the music underneath and when it stops, the per-language voice-overs, and
// where each story leads through the story table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DataStorage.h"
#include "DialogSystem.h"
#include "KeyController.h"
#include "BackKeyController.h"
#include "Shared.h"
#include "StandardButtons.h"
#include "Translator.h"
#include "band/BandScene.h"
#include "band/MenuScene.h"
#include "band/StoryScene.h"
#include "band/TransitionLayer.h"
#include "engine/Device.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/Layer.h"
#include "engine/MenuItem.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "parents/GameplayTimer.h"
#include "runner/RunScene.h"
#include "skeleton/SkeletonNode.h"
#include "sound/SoundEngine.h"
#include "sound/SoundsController.h"
#include "testing/TestDriver.h"
#include "support_band.h"
#if defined(VQ_BAND_TEST_JVM)
#include "support_jvm.h"
#endif

using namespace engine;

namespace {

using bandtest::countNodes;
using bandtest::findNode;

// A sound back-end that plays nothing: it remembers every effect with its end callback, so a test
// ends a voice-over when it likes.
class StorySound : public bandtest::SilentSound {
public:
    struct Effect {
        std::string file;
        bool loop = false;
        float volume = 0;
        vq::SoundEngine::EndCallback end;
        bool stopped = false;
    };

    int playEffect(const char* file, bool loop, float volume) override {
        return playEffect(file, vq::SoundEngine::EndCallback(), 0, loop, volume);
    }
    int playEffect(const char* file, vq::SoundEngine::EndCallback end, int, bool loop, float volume) override {
        effects.push_back(Effect{file ? file : "", loop, volume, std::move(end), false});
        return static_cast<int>(effects.size());
    }
    void stopEffect(unsigned int id) override {
        if (id >= 1 && id <= effects.size()) effects[id - 1].stopped = true;
    }

    // The effect's end, as the sound controller reports a sound that ended by itself.
    void finish(int id) {
        ASSERT_GE(id, 1);
        ASSERT_LE(static_cast<size_t>(id), effects.size());
        vq::SoundEngine::EndCallback end = effects[static_cast<size_t>(id) - 1].end;
        if (end) end();
    }
    // The id of the last effect of `file`, or -1.
    int idOf(const std::string& file) const {
        for (size_t i = effects.size(); i-- > 0;)
            if (effects[i].file == file) return static_cast<int>(i + 1);
        return -1;
    }
    const Effect* effect(int id) const {
        return id >= 1 && static_cast<size_t>(id) <= effects.size() ? &effects[static_cast<size_t>(id) - 1] : nullptr;
    }

    std::vector<Effect> effects;
};

std::string voiceOver(const std::string& folder, int part) {
    return "sounds/voiceover/" + folder + std::to_string(part) + ".mp3";
}

class StoryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bin = bandtest::demoBinaryDir();
        if (!std::filesystem::exists(bin + "/assets/storyscenes/intro/intro.json") ||
            !std::filesystem::exists(bin + "/assets/plists/selectscene.plist"))
            GTEST_SKIP() << "no demo content in " << bin << "/assets (build vq_democontent_assets)";
        engine::testing::TestDriver::Options options;
        options.gl = true;  // the pictures and the button bar need the texture cache
        driver = std::make_unique<engine::testing::TestDriver>(options);
        if (!driver->hasGL()) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(FileUtils::getInstance()->setAssetRoot(bin + "/assets"));
        FileUtils::getInstance()->setSearchPaths({});
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
        vq::Shared::setNumberOfLevelsCount(10, 0);
        vq::Shared::langString = "en";
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(bin + "/assets/lang");
        vq::tr.setLanguage("en");
        vq::BackKeyController::shared();
        vq::KeyController::shared();
        previousSound = vq::SoundsController::shared()->getAudioEngine();
        vq::SoundsController::shared()->setAudioEngine(&sound);
    }

    void TearDown() override {
        if (driver) vq::DialogManager::getInstance()->closeAllDialogs();
        driver.reset();
        AutoreleasePool::framePool()->drain();
        if (previousSound) vq::SoundsController::shared()->setAudioEngine(previousSound);
        vq::GameplayTimer::destroyInstance();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        FontAtlas::removeAllAtlases();
        vq::DataStorage::resetMemory();
        vq::Shared::resetForTesting();
    }

    void run(float seconds) { driver->step(static_cast<int>(seconds * 60.0f + 0.5f)); }

    // Runs the story `kind` and steps once so that it is the running scene.
    StoryScene* showStory(const std::string& kind) {
        Scene* scene = StoryScene::scene(kind);
        EXPECT_NE(nullptr, scene);
        if (!scene) return nullptr;
        driver->runScene(scene);
        driver->step();
        EXPECT_EQ(scene, driver->runningScene());
        story = findNode<StoryScene>(scene);
        return story.get();
    }

    // A tap of finger `id` in the middle of the screen, away from the skip button.
    void tap(int id = 0) {
        const Size size = driver->view()->getDesignResolutionSize();
        driver->tap(id, Vec2(size.width / 2, size.height / 2));
    }

    // Skip presses (past the busy window each time) until the story ends.
    void skipToTheEnd() {
        for (int i = 0; i < 10 && !story->isEnding(); ++i) {
            run(0.45f);
            story->menuHandler(nullptr);
        }
        ASSERT_TRUE(story->isEnding());
    }

    // What the running scene is, by its game layer.
    std::string screen() {
        Scene* s = driver->runningScene();
        if (auto* runLayer = dynamic_cast<RunScene*>(s ? s->getChildByName("runLayer") : nullptr))
            return "run " + std::to_string(runLayer->getLevel()) + " part " + std::to_string(runLayer->getPart());
        if (auto* band = dynamic_cast<BandScene*>(s ? s->getChildByName("bandLayer") : nullptr))
            return "band " + std::to_string(band->level());
        if (s && s->getName() == "menu") return "menu";
        if (findNode<StoryScene>(s)) return "story";
        return "other";
    }

    std::string animation() const {
        skeleton::TrackEntry* e = story && story->getSkeleton() ? story->getSkeleton()->getCurrent(0) : nullptr;
        return e ? e->getAnimationName() : std::string();
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    StorySound sound;
    vq::SoundEngine::Abstract_SoundEngine* previousSound = nullptr;
    RefPtr<StoryScene> story;
};

// ---- what each part plays ---------------------------------------------------------------------------

TEST_F(StoryFixture, EveryPartPlaysItsAnimationAndVoiceOver) {
    struct Part {
        const char* animation;
        bool loop;
        bool doneAtOnce;
        const char* queued;  // the looping follow-up, or ""
    };
    struct Case {
        const char* kind;
        const char* folder;
        const char* skeleton;
        std::vector<Part> parts;
    };
    const std::vector<Case> cases = {
        {"intro", "intro/", "intro",
         {{"scene_1", false, true, ""},
          {"scene_2", false, true, ""},
          {"scene_3", true, true, ""},
          {"scene_4", true, true, ""},
          {"scene_5", true, true, ""}}},
        {"buffer", "buffer_intro/", "scene",
         {{"buffer_intro_1", true, true, ""}, {"buffer_intro_2", false, false, "buffer_intro_3"}}},
        {"andy", "andy_intro/", "scene",
         {{"andy_intro_1", true, true, ""}, {"andy_intro_2", false, true, "andy_intro_3"}}},
        {"timmy", "timmy_intro/", "scene", {{"tim_intro_1", false, false, ""}, {"tim_intro_2", true, true, ""}}},
        {"outro", "outro/", "outro",
         {{"scene_1", true, true, ""},
          {"scene_2", false, true, ""},
          {"scene_3", false, true, ""},
          {"scene_4", true, true, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        sound.effects.clear();
        ASSERT_NE(nullptr, showStory(c.kind));
        EXPECT_EQ(std::string("storyscenes/") + c.folder, story->getFolder());
        ASSERT_NE(nullptr, story->getSkeleton()) << "skeleton " << c.skeleton;
        EXPECT_NE(nullptr, story->getSkeleton()->findAnimation(c.parts[0].animation));
        skeleton::SkeletonNode* first = story->getSkeleton();
        for (size_t i = 0; i < c.parts.size(); ++i) {
            const Part& p = c.parts[i];
            const int part = static_cast<int>(i) + 1;
            SCOPED_TRACE(part);
            if (part > 1) {
                run(0.45f);
                story->menuHandler(nullptr);
            }
            EXPECT_EQ(part, story->getPart());
            EXPECT_EQ(first, story->getSkeleton()) << "the skeleton is made on the first part only";
            skeleton::TrackEntry* entry = story->getCurrentEntry();
            ASSERT_NE(nullptr, entry);
            EXPECT_EQ(p.animation, entry->getAnimationName());
            EXPECT_EQ(p.loop, entry->getLoop());
            EXPECT_EQ(entry, story->getSkeleton()->getCurrent(0));
            EXPECT_EQ(p.doneAtOnce, story->isAnimationDone());
            EXPECT_FALSE(story->isVoiceOverDone());
            const int vo = sound.idOf(voiceOver(c.folder, part));
            ASSERT_NE(-1, vo) << voiceOver(c.folder, part);
            EXPECT_EQ(vo, story->getVoiceOverId());
            EXPECT_FALSE(sound.effect(vo)->loop);
            EXPECT_FLOAT_EQ(1.0f, sound.effect(vo)->volume);
            if (part > 1) {
                EXPECT_TRUE(sound.effect(sound.idOf(voiceOver(c.folder, part - 1)))->stopped);
            }
            if (*p.queued) {
                // The follow-up takes over, looping, when the part's animation ends.
                const float left = entry->getDuration() - entry->getTrackTime();
                run(left + 0.05f);
                skeleton::TrackEntry* next = story->getSkeleton()->getCurrent(0);
                ASSERT_NE(nullptr, next);
                EXPECT_EQ(p.queued, next->getAnimationName());
                EXPECT_TRUE(next->getLoop());
            }
        }
    }
}

TEST_F(StoryFixture, EveryStoryIsABonedSkeletonWhoseCharactersMove) {
    for (const char* kind : {"intro", "buffer", "andy", "timmy", "outro"}) {
        SCOPED_TRACE(kind);
        ASSERT_NE(nullptr, showStory(kind));
        skeleton::SkeletonNode* node = story->getSkeleton();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(nullptr, node->getPage()) << "no picture stretched over the screen";
        EXPECT_NE(nullptr, node->getTexture()) << "slots drawn from the atlas page";
        const skeleton::BonePose* head = node->findBone("bug_1_head");
        const skeleton::BonePose* bug = node->findBone("bug_1");
        ASSERT_NE(nullptr, head);
        ASSERT_NE(nullptr, bug);
        const float turned = head->rotation, bobbed = bug->y;
        run(0.25f);
        EXPECT_GT(std::abs(head->rotation - turned), 1.0f) << "the head turns";
        EXPECT_GT(std::abs(bug->y - bobbed), 0.5f) << "the body bobs";
    }
}

TEST_F(StoryFixture, MusicLoopsUnderEachStory) {
    struct Track {
        const char* file;
        float volume;
    };
    struct Case {
        const char* kind;
        std::vector<Track> tracks;
    };
    const std::vector<Case> cases = {
        {"intro", {{"sounds/levels/1/tracks/backing-track.mp3", 0.4f}, {"sounds/levels/1/tracks/drums.mp3", 0.0f}}},
        {"buffer", {{"sounds/levels/3/tracks/backing-track.mp3", 0.3f}}},
        {"andy", {{"sounds/levels/5/tracks/backing-track.mp3", 0.3f}}},
        {"timmy", {{"sounds/levels/7/tracks/backing-track.mp3", 0.3f}}},
        {"outro",
         {{"sounds/levels/9/tracks/backing-track.mp3", 0.4f},
          {"sounds/levels/9/tracks/drums.mp3", 0.4f},
          {"sounds/levels/9/tracks/keys.mp3", 0.4f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        sound.effects.clear();
        ASSERT_NE(nullptr, showStory(c.kind));
        ASSERT_EQ(c.tracks.size(), story->getMusicIds().size());
        for (size_t i = 0; i < c.tracks.size(); ++i) {
            const StorySound::Effect* e = sound.effect(story->getMusicIds()[i]);
            ASSERT_NE(nullptr, e);
            EXPECT_EQ(c.tracks[i].file, e->file);
            EXPECT_TRUE(e->loop);
            EXPECT_FLOAT_EQ(c.tracks[i].volume, e->volume);
        }
    }
}

TEST_F(StoryFixture, DelayedTracksStartLateAndEveryTrackStopsWhenTheSceneIsLeft) {
    struct Case {
        const char* kind;
        float delay;
        const char* file;
        float volume;
    };
    const Case cases[] = {
        {"andy", 9.5f, "sounds/levels/5/tracks/bass.mp3", 1.0f},
        {"buffer", 6.0f, "sounds/levels/3/tracks/keys.mp3", 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        sound.effects.clear();
        ASSERT_NE(nullptr, showStory(c.kind));
        run(c.delay - 0.2f);
        EXPECT_EQ(-1, sound.idOf(c.file));
        EXPECT_EQ(1u, story->getMusicIds().size());
        run(0.3f);
        const int late = sound.idOf(c.file);
        ASSERT_NE(-1, late);
        EXPECT_TRUE(sound.effect(late)->loop);
        EXPECT_FLOAT_EQ(c.volume, sound.effect(late)->volume);
        ASSERT_EQ(2u, story->getMusicIds().size());
        EXPECT_EQ(late, story->getMusicIds()[1]);

        const std::vector<int> music = story->getMusicIds();
        const int vo = story->getVoiceOverId();
        driver->runScene(Scene::create());
        driver->step();
        for (int id : music) EXPECT_TRUE(sound.effect(id)->stopped) << sound.effect(id)->file;
        EXPECT_TRUE(sound.effect(vo)->stopped);
        EXPECT_TRUE(story->getMusicIds().empty());
        EXPECT_EQ(nullptr, story->getTouchListener());
        EXPECT_TRUE(story->getChildren().empty());
    }
}

TEST_F(StoryFixture, DelayedTrackNeverStartsAfterTheSceneIsLeft) {
    ASSERT_NE(nullptr, showStory("andy"));
    run(1.0f);
    driver->runScene(Scene::create());
    run(10.0f);
    EXPECT_EQ(-1, sound.idOf("sounds/levels/5/tracks/bass.mp3"));
}

TEST_F(StoryFixture, MexicanSpanishVoiceOversHaveTheirOwnFolder) {
    vq::Shared::langString = "es_MX";
    ASSERT_NE(nullptr, showStory("andy"));
    EXPECT_NE(-1, sound.idOf("es_MX/sounds/voiceover/andy_intro/1.mp3"));
    run(0.45f);
    story->menuHandler(nullptr);
    EXPECT_NE(-1, sound.idOf("es_MX/sounds/voiceover/andy_intro/2.mp3"));
    for (const auto& e : sound.effects)
        if (e.file.find("voiceover") != std::string::npos) {
            EXPECT_EQ(0u, e.file.rfind("es_MX/", 0)) << e.file;
        }
    // The music is the same in every language.
    EXPECT_NE(-1, sound.idOf("sounds/levels/5/tracks/backing-track.mp3"));
}

// ---- advancing --------------------------------------------------------------------------------------

TEST_F(StoryFixture, TimmyPartOneEndsOnlyWhenAnimationAndVoiceOverAreBothDone) {
    // Voice-over first, then the animation; and the other way round.
    for (bool voiceFirst : {true, false}) {
        SCOPED_TRACE(voiceFirst ? "voice-over first" : "animation first");
        sound.effects.clear();
        ASSERT_NE(nullptr, showStory("timmy"));
        run(0.5f);
        const int vo = story->getVoiceOverId();
        ASSERT_NE(-1, vo);
        if (voiceFirst) {
            sound.finish(vo);
            EXPECT_TRUE(story->isVoiceOverDone());
            run(0.5f);
            EXPECT_EQ(1, story->getPart()) << "the animation of part 1 has not completed";
            run(0.6f);  // "tim_intro_1" lasts 1.5 s
        } else {
            run(1.1f);
            EXPECT_TRUE(story->isAnimationDone());
            EXPECT_EQ(1, story->getPart()) << "the voice-over of part 1 has not ended";
            sound.finish(vo);
        }
        EXPECT_EQ(2, story->getPart());
        EXPECT_EQ("without skip", story->getAttributes().at("timmy Part 1"));
    }
}

TEST_F(StoryFixture, LettingTimmyRunLeadsToRunSevenWithoutSkips) {
    ASSERT_NE(nullptr, showStory("timmy"));
    run(0.5f);
    sound.finish(story->getVoiceOverId());
    run(1.1f);
    ASSERT_EQ(2, story->getPart());
    run(0.5f);
    sound.finish(story->getVoiceOverId());  // part 2 loops: its voice-over alone ends it
    EXPECT_TRUE(story->isEnding());
    const std::map<std::string, std::string> expected = {{"timmy Part 1", "without skip"},
                                                         {"timmy Part 2", "without skip"}};
    EXPECT_EQ(expected, story->getAttributes());
    run(1.2f);
    EXPECT_EQ("run 7 part 0", screen());
}

TEST_F(StoryFixture, VoiceOverEndingInsideTheBusyWindowStillAdvancesWhenItCloses) {
    ASSERT_NE(nullptr, showStory("andy"));  // part 1 loops: the voice-over alone ends it
    run(0.45f);
    story->menuHandler(nullptr);
    ASSERT_EQ(2, story->getPart());
    sound.finish(story->getVoiceOverId());  // within 0.4 s of the advance
    EXPECT_FALSE(story->isEnding());
    run(0.45f);
    EXPECT_TRUE(story->isEnding()) << "both done: the part must not wait for a tap";
    EXPECT_EQ("without skip", story->getAttributes().at("andy Part 2"));
}

TEST_F(StoryFixture, LateVoiceOverEndOfAnEarlierPartDoesNotEndTheCurrentOne) {
    ASSERT_NE(nullptr, showStory("buffer"));
    run(0.45f);
    const int first = story->getVoiceOverId();
    story->menuHandler(nullptr);
    ASSERT_EQ(2, story->getPart());
    sound.finish(first);
    EXPECT_FALSE(story->isVoiceOverDone());
}

TEST_F(StoryFixture, VoiceOverEndReportedAfterTheSceneHasGoneIsIgnored) {
    ASSERT_NE(nullptr, showStory("andy"));
    const int vo = story->getVoiceOverId();
    story = nullptr;
    driver->runScene(Scene::create());
    driver->step(2);
    AutoreleasePool::framePool()->drain();
    sound.finish(vo);  // must not reach the destroyed story
    driver->step();
}

TEST_F(StoryFixture, TappingThroughIntroRecordsSkipForEveryPartAndOpensBandLevelOne) {
    ASSERT_NE(nullptr, showStory("intro"));
    for (int part = 1; part <= 5; ++part) {
        SCOPED_TRACE(part);
        run(0.45f);
        EXPECT_EQ(part, story->getPart());
        tap();
    }
    EXPECT_TRUE(story->isEnding());
    std::map<std::string, std::string> expected;
    for (int part = 1; part <= 5; ++part) expected["intro Part " + std::to_string(part)] = "skip";
    EXPECT_EQ(expected, story->getAttributes());
    EXPECT_FALSE(vq::DataStorage::get("firstTimeintro", true, true));
    run(1.2f);
    EXPECT_EQ("band 1", screen());
}

TEST_F(StoryFixture, EachStoryLeadsOnThroughTheStoryTable) {
    const struct {
        const char* kind;
        const char* next;
    } cases[] = {
        {"intro", "band 1"},       {"buffer", "run 3 part 0"}, {"andy", "run 5 part 0"},
        {"timmy", "run 7 part 0"}, {"outro", "menu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_NE(nullptr, showStory(c.kind));
        skipToTheEnd();
        EXPECT_TRUE(story->getAttributes().empty()) << "the skip button records nothing";
        EXPECT_FALSE(vq::DataStorage::get(std::string("firstTime") + c.kind, true, true));
        // The black cover fades in over 0.5 s, then the loading cover's 0.4 s.
        run(0.3f);
        EXPECT_EQ("story", screen());
        run(1.0f);
        EXPECT_EQ(c.next, screen());
    }
}

TEST_F(StoryFixture, SecondFingerDoesNothing) {
    ASSERT_NE(nullptr, showStory("intro"));
    run(0.5f);
    driver->touchDown(0, Vec2(683, 300));
    driver->touchDown(1, Vec2(683, 384));
    driver->touchUp(1, Vec2(683, 384));
    EXPECT_EQ(2, story->getPart()) << "the first finger advances";
    run(0.5f);
    driver->touchDown(2, Vec2(683, 384));
    driver->touchUp(2, Vec2(683, 384));
    EXPECT_EQ(2, story->getPart());
    EXPECT_EQ(1u, story->getAttributes().size());
    driver->touchUp(0, Vec2(683, 300));
}

TEST_F(StoryFixture, TwoTapsWithinTheBusyWindowAdvanceOnePart) {
    ASSERT_NE(nullptr, showStory("outro"));
    tap();  // inside the busy window after entry: recorded, no advance
    EXPECT_EQ(1, story->getPart());
    EXPECT_EQ("skip", story->getAttributes().at("outro Part 1"));
    run(0.45f);
    tap();
    run(0.2f);
    tap();
    EXPECT_EQ(2, story->getPart());
    EXPECT_EQ("skip", story->getAttributes().at("outro Part 2")) << "a tap while busy still records";
    story->menuHandler(nullptr);
    EXPECT_EQ(2, story->getPart()) << "the skip button is held by the busy window too";
    run(0.25f);
    story->menuHandler(nullptr);
    EXPECT_EQ(3, story->getPart());
}

TEST_F(StoryFixture, RecordedValueOfAPartKeepsItsFirstValue) {
    ASSERT_NE(nullptr, showStory("andy"));
    tap();  // busy: "skip" for part 1
    run(0.45f);
    sound.finish(story->getVoiceOverId());  // part 1 ends by itself
    ASSERT_EQ(2, story->getPart());
    EXPECT_EQ("skip", story->getAttributes().at("andy Part 1"));
}

TEST_F(StoryFixture, NothingAdvancesOnceTheStoryEnds) {
    ASSERT_NE(nullptr, showStory("buffer"));
    skipToTheEnd();
    const int part = story->getPart();
    // Past the busy window, before the cover has faded in.
    run(0.45f);
    story->menuHandler(nullptr);
    tap();
    story->onVOReady();
    EXPECT_EQ(part, story->getPart());
    EXPECT_TRUE(story->getTouchListener() == nullptr || !story->getTouchListener()->isEnabled());
    run(0.1f);
    EXPECT_EQ(1, countNodes<TransitionLayer>(driver->runningScene())) << "one scene change only";
    run(1.0f);
    EXPECT_EQ("run 3 part 0", screen());
}

TEST_F(StoryFixture, BlackCoverFadesOutAfterEntryAndBackInAtTheEnd) {
    ASSERT_NE(nullptr, showStory("intro"));
    LayerColor* cover = story->getCover();
    ASSERT_NE(nullptr, cover);
    EXPECT_EQ(StoryScene::kCoverZ, cover->getLocalZOrder());
    EXPECT_EQ(StoryScene::kButtonBarZ, story->getButtonBar()->getLocalZOrder());
    run(0.3f);
    EXPECT_EQ(0, cover->getOpacity());
    EXPECT_TRUE(story->isBusy());
    run(0.15f);
    EXPECT_FALSE(story->isBusy());
    skipToTheEnd();
    run(0.25f);
    EXPECT_GT(cover->getOpacity(), 60);
    EXPECT_LT(cover->getOpacity(), 200);
}

TEST_F(StoryFixture, SkipButtonAndRemoteControlFocus) {
    ASSERT_NE(nullptr, showStory("intro"));
    MenuItem* skip = story->getSkipButton();
    ASSERT_NE(nullptr, skip);
    EXPECT_EQ(vq::StandardButtons::kSkip, skip->getTag());
    EXPECT_EQ(nullptr, story->getFocus());
    story->enableController();
    ASSERT_NE(nullptr, story->getFocus());
    EXPECT_EQ(StoryScene::kFocusZ, story->getFocus()->getLocalZOrder());
    run(0.45f);
    story->simulatePressButton();
    EXPECT_EQ(2, story->getPart());
    EXPECT_TRUE(story->getAttributes().empty());
    skip->setEnabled(false);
    run(0.45f);
    story->simulatePressButton();
    EXPECT_EQ(2, story->getPart());
}

TEST_F(StoryFixture, SkipButtonIsLargerOnPhones) {
    const int dpi = Device::getDPI();
    const struct {
        int dpi;
        float scale;
    } cases[] = {{160, 1.0f}, {400, 1.5f}};  // 1366 x 768 pixels: a tablet, then a phone
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        Device::setDPI(c.dpi);
        ASSERT_NE(nullptr, showStory("buffer"));
        ASSERT_NE(nullptr, story->getSkipButton());
        EXPECT_FLOAT_EQ(c.scale, story->getSkipButton()->getScale());
    }
    Device::setDPI(dpi);
}

TEST_F(StoryFixture, KeysAreListenedForWhileTheStoryIsShown) {
    ASSERT_NE(nullptr, showStory("timmy"));
    const auto& delegates = vq::KeyController::shared()->getDelegates();
    EXPECT_NE(delegates.end(), std::find(delegates.begin(), delegates.end(), story.get()));
    EXPECT_EQ(0, story->getKeyPriority());
    EXPECT_FALSE(story->keyPressed(vq::KeyController::KEY_DPAD_CENTER));
    driver->runScene(Scene::create());
    driver->step();
    EXPECT_EQ(delegates.end(), std::find(delegates.begin(), delegates.end(), story.get()));
}

TEST_F(StoryFixture, UnknownKindPlaysNothing) {
    ASSERT_NE(nullptr, showStory("epilogue"));
    EXPECT_EQ(nullptr, story->getSkeleton());
    EXPECT_EQ(-1, story->getVoiceOverId());
    EXPECT_TRUE(sound.effects.empty());
    run(0.5f);
    tap();
    story->menuHandler(nullptr);
    run(1.5f);
    EXPECT_EQ("story", screen());
    EXPECT_FALSE(story->isEnding());
}

#if defined(VQ_BAND_TEST_JVM)
TEST_F(StoryFixture, ReportsItsScreenAndTheRunOfParts) {
    if (!vqtest::jvm()) GTEST_SKIP() << "no test VM";
    vqtest::takeCalls();
    ASSERT_NE(nullptr, showStory("andy"));
    std::string sent = vqtest::takeCalls();
    EXPECT_NE(std::string::npos, sent.find("Story Animation - 5th musician")) << sent;
    run(0.45f);
    tap();
    run(0.45f);
    sound.finish(story->getVoiceOverId());
    ASSERT_TRUE(story->isEnding());
    sent = vqtest::takeCalls();
    EXPECT_NE(std::string::npos, sent.find("tagEvent(Story Animation, {")) << sent;
    EXPECT_NE(std::string::npos, sent.find("andy Part 1=skip")) << sent;
    EXPECT_NE(std::string::npos, sent.find("andy Part 2=without skip")) << sent;
}
#endif

}  // namespace
