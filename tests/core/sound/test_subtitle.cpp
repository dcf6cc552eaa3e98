// Subtitle files and the subtitle layer.

#include <fstream>

#include "EffectFade.h"
#include "FMODEngine.h"
#include "SoundsController.h"
#include "Subtitle.h"
#include "engine/Node.h"
#include "support_sound.h"

using namespace soundtest;
using vq::subtitle;

namespace {

// Checks subtitles from text to screen, then a volume fade. The parser is fed a table of texts and
// compared entry by entry. The layer tests write a file, create a layer on a target node, enter it
// and step frames, watching for a tagged label among the target's children. The last test runs
// fade actions on a node and reads the volumes back through the sounds controller.
TEST(SubtitleParse, Entries) {
    struct Case {
        const char* name;
        // A std::string and not a plain literal, because the binary case holds a null byte and has
        // to pass its length of 5.
        std::string text;
        // An entry counts only once an empty line closes it, so an unclosed last one is dropped.
        // Only the first text line is kept: "Bye" followed by "extra" gives "Bye".
        std::vector<vq::SubtitleEntry> expected;
    } cases[] = {
        {"lf", "1\n00:00:01,500 --> 00:00:04,200\nHello\n\n2\n00:01:00,000 --> 01:00:00,250\nBye\nextra\n\n",
         {{1.5f, 4.2f, "Hello"}, {60.f, 3600.25f, "Bye"}}},
        {"crlf", "1\r\n00:00:01,500 --> 00:00:04,200\r\nHello\r\n\r\n2\r\n00:00:05,000 --> 00:00:06,000\r\nBye\r\n\r\n",
         {{1.5f, 4.2f, "Hello"}, {5.f, 6.f, "Bye"}}},
        {"last entry without empty line", "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{1.f, 2.f, "A"}}},
        {"no empty line", "1\n00:00:01,000 --> 00:00:02,000\nA", {}},
        {"bad time line skipped", "1\nsoon --> later\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n",
         {{3.f, 4.f, "B"}}},
        {"extra empty lines", "\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n\n\n\n", {{1.f, 2.f, "A"}}},
        {"empty", "", {}},
        {"binary", std::string("\0\xff\n\n\x01", 5), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = subtitle::parse(c.text);
        // Must stop on a mismatch, since the loop indexes both lists.
        ASSERT_EQ(c.expected.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Compared with a tolerance because the times are floats in seconds; 01:00:00,250 is
            // 3600.25, where neighbouring floats lie about 0.00024 apart.
            EXPECT_NEAR(c.expected[i].start, got[i].start, 1e-3);
            EXPECT_NEAR(c.expected[i].end, got[i].end, 1e-3);
            EXPECT_EQ(c.expected[i].text, got[i].text);
        }
    }
}

class SubtitleLayer : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        target = engine::Node::create();
        // Keeps the node alive past the frame's autorelease pool; TearDown releases it.
        target->retain();
        target->onEnter();
    }
    void TearDown() override {
        // Null when a test has already released the layer or start() failed to create one. The
        // layer goes first because it works on the target.
        if (layer) {
            layer->onExit();
            layer->release();
        }
        target->onExit();
        target->release();
        // The label maker may refer to locals of the finished test, so it must not stay set.
        subtitle::setLabelMaker(nullptr);
        SoundFixture::TearDown();
        engine::AutoreleasePool::framePool()->drain();
    }
    void start(const std::string& text) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // create() reads it. Binary mode keeps the line endings as given.
        std::ofstream(asset("subs.srt"), std::ios::binary) << text;
        layer = subtitle::create("subs.srt", target);
        ASSERT_NE(nullptr, layer);
        layer->retain();
        layer->onEnter();
    }
    bool showing() { return target->getChildByTag(0x5b7) != nullptr; }
    engine::Node* target = nullptr;
    subtitle* layer = nullptr;
};

TEST_F(SubtitleLayer, AnEntryStaysForTheWholeSecondsOfItsSpan) {
    std::vector<std::string> made;
    subtitle::setLabelMaker([&](const std::string& text, const std::string& font, const std::string& lang, float size) {
        made.push_back(text + "|" + font + "|" + lang + "|" + std::to_string(int(size)));
        return engine::Node::create();
    });
    start("1\r\n00:00:01,500 --> 00:00:04,200\r\nFirst\r\n\r\n2\r\n00:00:05,000 --> 00:00:05,800\r\nSecond\r\n\r\n");
    ASSERT_EQ(2u, layer->entries().size());
    step(3);  // 50 ms
    // The label is due 0.1 s after the layer enters; the entry's own start of 1.5 s is not waited
    // for.
    EXPECT_FALSE(showing());
    step(4);  // past 0.1 s
    ASSERT_TRUE(showing());
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ("First|vqfonts/VARodEvur-Regular.ttf||28", made[0]);
    EXPECT_EQ(100, target->getChildByTag(0x5b7)->getLocalZOrder());
    step(60 * 2 - 12);  // 2 s (2.7 cut to 2) after it appeared: still there
    EXPECT_TRUE(showing());
    step(10);
    // The second entry (0.8 s, cut to 0) appears after 0.1 s and is removed at once.
    step(12);
    // The first label came at about frame 7 and its 2 s end near frame 127. The second follows 0.1
    // s later, near frame 133, and 137 frames have now been stepped.
    EXPECT_EQ(2u, made.size());
    EXPECT_FALSE(showing());
    EXPECT_EQ(2, layer->nextIndex());
}

TEST_F(SubtitleLayer, AFileWithoutEntriesShowsNothing) {
    start("1\n00:00:01,000 --> 00:00:02,000\nNo closing empty line");
    step(120);
    EXPECT_FALSE(showing());
    EXPECT_TRUE(layer->entries().empty());
}

TEST_F(SubtitleLayer, LeavingTheSceneStopsTheTargetsActions) {
    start("1\n00:00:00,000 --> 00:00:09,000\nLong\n\n");
    step(10);
    EXPECT_TRUE(showing());
    // The label's removal is an action on the target, and leaving the scene stops it. The 600
    // frames below are 10 s, longer than the 9 s entry.
    layer->onExit();
    layer->release();
    // Keeps TearDown from leaving and releasing the layer a second time.
    layer = nullptr;
    step(600);
    EXPECT_TRUE(showing());  // nothing removes it any more
}

TEST_F(SoundFixture, EffectFadeMovesTheVolumeAndStopsAtTheEnd) {
    writeSound(asset("sounds/loop.wav"), 0.5, 0.1f);
    auto* controller = vq::SoundsController::shared();
    auto* previous = controller->getAudioEngine();
    controller->setAudioEngine(vq::SoundEngine::FMODEngine::getInstance());
    const int keep = controller->playEffect("sounds/loop.wav", true);
    const int stop = controller->playEffect("sounds/loop.wav", true);
    // Starts both channels before the fades begin; until then getEffectVolume() would read 0
    // instead of 1.
    step();
    auto* node = engine::Node::create();
    node->retain();
    node->onEnter();
    node->runAction(vq::EffectFade::create(1.0f, keep, 0.0f, false));
    node->runAction(vq::EffectFade::create(1.0f, stop, 0.0f, true));
    step(30);
    // Thirty frames are half of the one-second fade, so the volume is halfway from 1 to 0.
    EXPECT_NEAR(0.5f, controller->getEffectVolume(keep), 0.02f);
    // One frame more than the other half, to be sure the fade has finished.
    step(31);
    EXPECT_FLOAT_EQ(0.0f, controller->getEffectVolume(keep));
    // The fade created with false leaves its effect playing at volume 0, and that is the one
    // channel left.
    EXPECT_EQ(1u, channels().size());  // the other one was stopped
    node->onExit();
    node->release();
    controller->setAudioEngine(previous);
}

}  // namespace
