// The concert screen: its score table (fans, score text and picture), the speed it is given,
// its timeline on the fixed clock (stage, music, covered, star growth, curtain, next), the fans'
// rows and columns, refused member names, what leaving stops, the speaker buttons, and a concert
// of the demo content rendered and heard: the members on its screenshots, the music opening up
// when the curtain rises.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "DataStorage.h"
#include "Debugger.h"
#include "FMODEngine.h"
#include "MathUtils.h"
#include "SoundsController.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/AppCommon.h"
#include "engine/EventListenerTouch.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "fmod/Testing.h"
#include "runner/YWLS.h"
#include "support_stage.h"
#include "zirwriter/DemoAnimations.h"

using engine::Color3B;
using engine::Color4B;
using engine::Vec2;

namespace {

// SetUp fills picture star k with colour k, so the index here is the picture number that the score
// table expects.
const Color3B kStarColours[4] = {{90, 90, 90}, {205, 127, 50}, {200, 205, 220}, {255, 205, 30}};

// Concerts on written stand-alone pictures and animations, heard by the recording sound. A test
// stages one with shownConcert, starts it with showAt0 and moves on with until, whose times are
// absolute seconds since show. Most timeline checks come in pairs, just before and just after a
// step, so changing a delay in the concert means moving both.
class Concert : public stagetest::StageFixture {
protected:
    // The timeline needs pictures but not their pixels: a small frame draws fast.
    engine::testing::TestDriver::Options options() override {
        auto o = StageFixture::options();
        // Half of the 1366 by 768 background in each direction. The positions checked below stay
        // on the full scale, such as the stage waiting at 768.
        o.frameSize = engine::Size(683, 384);
        return o;
    }
    void SetUp() override {
        StageFixture::SetUp();
        // A skip or a fatal failure inside the base SetUp only leaves that function, so it has to
        // be asked for here before anything is written.
        if (IsSkipped() || HasFatalFailure()) return;
        // Some of these sizes come back in the timeline test: the stage's height of 700 gives its
        // resting place, and the curtain's 570 gives the distance it is raised.
        writePicture("ywls/bg.png", 1366, 768, {30, 20, 60});
        writePicture("ywls/stage.png", 1366, 700, {120, 60, 40});
        writePicture("ywls/stars.png", 300, 100, {250, 220, 60});
        writePicture("ywls/curtain.png", 1100, 570, {200, 20, 40});
        writePicture("ywls/progress/progressBg.png", 260, 110, {255, 255, 255});
        for (int k = 0; k < 4; ++k)
            writePicture("ywls/progress/star" + std::to_string(k) + ".png", 100, 100, kStarColours[k]);
        std::filesystem::create_directories(assetRoot + "/zir/band");
        std::filesystem::create_directories(assetRoot + "/zir/fans");
        zirwriter::BandMemberOptions member;
        member.size = 64;
        // One animation for each place, saved under the place's name, so that every member the
        // stage has room for finds its file.
        for (const YWLS::Place& p : YWLS::places())
            ASSERT_TRUE(zirwriter::bandMember(member).save(assetRoot + "/zir/band/" + p.name + ".zir"));
        zirwriter::Animation fan = zirwriter::bandMember(member);
        // The fans reuse the member animation with its palettes replaced by four named "0" to "3".
        // Each is one flat colour, with red at 0, 40, 80 and 120.
        fan.palettes.clear();
        for (int p = 0; p < 4; ++p)
            fan.palettes.push_back({std::to_string(p), std::vector<zirwriter::RGBA>(5, zirwriter::RGBA(40 * p, 90, 90, 255))});
        for (int k = 1; k <= 3; ++k) ASSERT_TRUE(fan.save(assetRoot + "/zir/fans/fans-back" + std::to_string(k) + ".zir"));
        // The switch is static and outlives a test. Left on, it would override the scores given to
        // show.
        vq::Debugger::flag6 = false;
    }

    // A concert of level 4 in a running scene, with counters for its callbacks.
    YWLS* shownConcert(int level = 4) {
        // The callbacks count into the fixture, so the counters start again for each concert. This
        // only creates and stages the concert; its timeline waits for showAt0, which lets a test
        // look at the state before the start.
        covered = restarted = nexted = 0;
        YWLS* c = YWLS::create(
            level, [this] { ++covered; }, [this] { ++restarted; }, [this] { ++nexted; });
        stage(c);
        return c;
    }
    // Runs the fixed clock on to `t` seconds after `show`, in frames of `dt`.
    void until(float t, float dt = 0.05f) {
        // Rounded, not cut off: from 0.4 to 0.6 the float division may come out just under 4, and
        // cutting would lose a frame. A time already reached gives zero or fewer frames and runs
        // nothing.
        const int frames = int(std::lround((t - now) / dt));
        if (frames > 0) driver->step(frames, dt);
        // Adds the time really run and not the time asked for, so that a target between two frames
        // does not shift the later ones.
        now += float(frames) * dt;
    }
    // Frames drawn between staging and show do not count: the clock is set to 0 here, and until
    // measures from this point.
    void showAt0(YWLS* c, const std::vector<std::string>& names, float score, float speed) {
        c->show(names, score, speed);
        now = 0;
    }
    // The id of the latest start of a member's track, or 0 if it has not been started. The path
    // holds level 4, so this serves only concerts made with the default level.
    int track(const std::string& name) {
        const auto ids = sound.idsOf("sounds/levels/4/tracks/" + name + ".mp3");
        return ids.empty() ? 0 : ids.back();
    }

    // How often each callback has come, in the order in which create takes them.
    int covered = 0, restarted = 0, nexted = 0;
    // Seconds since show, counted in whole frames.
    float now = 0;
};

TEST_F(Concert, TheScoreDecidesTheFansTheScoreTextAndThePicture) {
    // The text is the picture's number plus one, as the pictures count from 0 and the text from 1.
    struct Case {
        float score;
        bool debugSwitch6;
        size_t fans;
        const char* text;
        int picture;
    };
    // The fans are the whole part of 12 times the score: 0.4 gives 4.8, so 4, and 0.65 gives 7.8,
    // so 7. The pairs 0.2 and 0.25, 0.4 and 0.5, 0.6 and 0.65 stand on the two sides of each
    // change of text. With switch 6 both scores end like 0.5.
    const Case cases[] = {
        {0.0f, false, 0, "1", 0},  {0.2f, false, 2, "1", 0}, {0.25f, false, 3, "2", 1}, {0.4f, false, 4, "2", 1},
        {0.5f, false, 6, "3", 2},  {0.6f, false, 7, "3", 2}, {0.65f, false, 7, "4", 3}, {1.0f, false, 12, "4", 3},
        {1.0f, true, 6, "3", 2},   {0.1f, true, 6, "3", 2},
    };
    for (const Case& k : cases) {
        vq::Debugger::flag6 = k.debugSwitch6;
        YWLS* c = shownConcert();
        showAt0(c, {"voice", "bass"}, k.score, 1.0f);
        // Coarse frames of 0.2 s keep the ten rows quick. At 2.2 s the score text must still be
        // empty.
        until(2.2f, 0.2f);
        EXPECT_EQ("", c->getStarsText()) << k.score;
        // The star's growth lasts longer for a higher score, so the wait includes it: 4.3 s for a
        // score of 0.5. The score is read from the concert because with switch 6 the row's own
        // value does not decide the result.
        until(3.4f + c->getScore() + 0.4f, 0.2f);
        EXPECT_EQ(k.fans, c->getFans().size()) << k.score << (k.debugSwitch6 ? " with switch 6" : "");
        EXPECT_EQ(k.text, c->getStarsText()) << k.score;
        // Compares textures by pointer, which relies on the cache giving the concert and the test
        // the same texture for one file name.
        engine::Texture2D* want =
            engine::TextureCache::getInstance()->addImage("ywls/progress/star" + std::to_string(k.picture) + ".png");
        EXPECT_EQ(want, c->getScoreStar()->getTexture()) << k.score << ": star" << k.picture;
        EXPECT_NEAR(c->getScore(), c->getScoreStar()->getScale(), 1e-3) << k.score;
        c->removeFromParent();
    }
    vq::Debugger::flag6 = false;
}

TEST_F(Concert, TheRunsSpeedIsClampedForTheMembersAnimation) {
    struct Case {
        float speed, clamped;
    };
    // Speeds are held between 0.9 and 1.8, and a value inside passes unchanged. A NaN compares
    // false with both limits, so it has its own row and must become 1.
    const Case cases[] = {{0.7f, 0.9f}, {2.5f, 1.8f}, {1.2f, 1.2f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    for (const Case& k : cases) {
        YWLS* c = shownConcert();
        showAt0(c, {"voice", "guitar"}, 0.5f, k.speed);
        EXPECT_FLOAT_EQ(k.clamped, c->getSpeed()) << k.speed;
        until(0.6f);
        // Stops here if the members are not on the stage yet, since the loop below would pass over
        // an empty list without checking anything.
        ASSERT_EQ(2u, c->getMembers().size());
        // The animation's base is 15 frames a second: a speed of 0.7 is raised to 0.9 and gives
        // 13.5, and 2.5 is lowered to 1.8 and gives 27.
        for (ZIR::Player* m : c->getMembers()) EXPECT_FLOAT_EQ(15 * k.clamped, m->getFps()) << k.speed;
        c->removeFromParent();
    }
}

TEST_F(Concert, TheConcertFollowsItsTimeline) {
    // A count other than 0 is stored first, so that the "0" read after show proves a reset.
    AppCommon::setRepeatOfLevel(4, 3);
    YWLS* c = shownConcert();
    EXPECT_EQ("play", std::string(vq::DataStorage::get("ywls-action", false, std::string())));
    const float stageY = c->getStage()->getPosition().y;
    EXPECT_FLOAT_EQ(768, stageY) << "the stage waits above the screen";
    EXPECT_EQ(0, c->getBackground()->getOpacity());
    showAt0(c, {"voice", "guitar", "drums"}, 0.5f, 1.0f);
    EXPECT_EQ("0", AppCommon::getRepeatOfLevel(4));

    // The members and their tracks arrive between 0.4 and 0.6 s, so nothing may be there yet.
    until(0.4f);
    EXPECT_TRUE(c->getMembers().empty());
    EXPECT_EQ(0, track("voice"));
    until(0.6f);
    // The members on the stage, each at its place.
    ASSERT_EQ(3u, c->getMembers().size());
    for (ZIR::Player* m : c->getMembers()) {
        const YWLS::Place* p = YWLS::placeOf(m->getName());
        ASSERT_NE(nullptr, p) << m->getName();
        // A place's x is counted from 683, the middle of the 1366 wide stage, and 155 lifts the
        // member above the place's y.
        EXPECT_EQ(Vec2(683 + p->x, p->y + 155), m->getPosition()) << m->getName();
        // A greater y is further back on the stage and gives a lower order, so members in front
        // are drawn over those behind.
        EXPECT_EQ(int(80 - p->y), m->getLocalZOrder()) << m->getName();
        EXPECT_EQ(c->getStage(), m->getParent());
        EXPECT_EQ("playing", m->getAnimSetName());
        EXPECT_TRUE(m->isPlaying() && m->getRepeat());
        EXPECT_FLOAT_EQ(0.4f, m->getScale());
    }
    // Their tracks, started together, silent, then muffled by the curtain.
    until(0.55f);
    // One flush holding all three tracks means one common start; a flush for each would let them
    // begin apart.
    ASSERT_EQ(1u, sound.flushes.size());
    EXPECT_EQ(3u, sound.flushes[0].size());
    for (const char* name : {"voice", "guitar", "drums"}) {
        const auto& t = sound.sounds.at(track(name));
        EXPECT_TRUE(t.loop && t.sync) << name;
        EXPECT_FLOAT_EQ(0, t.volume) << name;
    }
    until(0.7f);
    for (const char* name : {"voice", "guitar", "drums"}) {
        const auto& t = sound.sounds.at(track(name));
        ASSERT_EQ(1u, t.filters.size()) << name;
        EXPECT_EQ(vq::SoundEngine::FILTER_LOWPASS, t.filters[0].type);
        EXPECT_DOUBLE_EQ(400, t.filters[0].param1);
        EXPECT_DOUBLE_EQ(0.7071, t.filters[0].param2);
    }
    until(1.6f);
    // Half volume as long as the curtain is down; the curtain step brings it to 1.
    for (const char* name : {"voice", "guitar", "drums"}) EXPECT_FLOAT_EQ(0.5f, sound.sounds.at(track(name)).volume);

    until(1.9f);
    EXPECT_EQ(0, covered);
    until(2.15f);
    EXPECT_EQ(1, covered) << "the background has covered the run";
    EXPECT_EQ(255, c->getBackground()->getOpacity());

    until(2.4f);
    EXPECT_TRUE(c->getFans().empty());
    until(2.6f);
    // 12 times the score of 0.5.
    EXPECT_EQ(6u, c->getFans().size());
    // The position is the stage's lower edge: 768 + 50 - 700 = 118.
    EXPECT_NEAR(768 + 50 - 700, c->getStage()->getPosition().y, 0.5f) << "its top 50 above the screen";
    EXPECT_NEAR(0, c->getFansNode()->getPosition().y, 0.5f) << "the fans have risen";
    const auto rain = sound.idsOf("sounds/runner/sfx/starRain.mp3");
    ASSERT_EQ(1u, rain.size());
    EXPECT_FLOAT_EQ(0.3f, sound.sounds.at(rain[0]).volume);
    // The fans are made at scale 0 and stay unseen until their pops, which come after the star has
    // grown.
    for (ZIR::Player* f : c->getFans()) EXPECT_FLOAT_EQ(0, f->getScale());

    // The star has grown to 0.6 by 3.3 s; the score picture, its sound and the fans' pops follow.
    until(3.2f);
    EXPECT_TRUE(sound.idsOf("sounds/runner/sfx/starNext3.mp3").empty());
    EXPECT_TRUE(sound.idsWith("sounds/levels/1/effects/pop").empty());
    EXPECT_GT(c->getScoreStar()->getScale(), 0.3f) << "growing to 0.6";
    EXPECT_LT(c->getScoreStar()->getScale(), 0.6f);
    until(3.5f);
    EXPECT_EQ(1u, sound.idsOf("sounds/runner/sfx/starNext3.mp3").size());
    // The curtain step at 3.1 + score.
    EXPECT_EQ(1u, sound.sounds.at(track("voice")).filters.size());
    until(3.8f);
    for (const char* name : {"voice", "guitar", "drums"}) {
        EXPECT_TRUE(sound.sounds.at(track(name)).filters.empty()) << name;
        EXPECT_FLOAT_EQ(1.0f, sound.sounds.at(track(name)).volume) << name;
    }
    until(4.3f);
    EXPECT_EQ(6u, sound.idsWith("sounds/levels/1/effects/pop").size()) << "one pop a fan";
    EXPECT_TRUE(sound.sounds.at(rain[0]).stopped) << "the rain's sound has faded out";
    for (ZIR::Player* f : c->getFans()) EXPECT_NEAR(1, f->getScale(), 1e-3);

    until(4.8f);
    // 570 is the curtain picture's height, so at 700 it stands one full height above 130.
    EXPECT_NEAR(130 + 570, c->getCurtain()->getPosition().y, 0.5f) << "the curtain is up";
    until(6.6f);
    EXPECT_EQ(0, nexted);
    until(6.9f);
    EXPECT_EQ(1, nexted);
    // The concert leads on by itself but never restarts by itself; that callback belongs to the
    // speaker button.
    EXPECT_EQ(0, restarted);
    EXPECT_EQ(1, covered);
}

TEST_F(Concert, SuccessiveFansNeverShareARowOrAColumn) {
    // The places are drawn at random, so several seeds are tried. Seeding before the concert is
    // created makes a failing seed repeatable.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Math::Seed(seed);
        YWLS* c = shownConcert();
        showAt0(c, {"voice"}, 1.0f, 1.0f);
        until(2.8f, 0.2f);
        const auto& fans = c->getFans();
        ASSERT_EQ(12u, fans.size());
        // Row 5 and column 0 count as the place before the first fan, so the first fan has to
        // avoid them too. Later fans are compared only with the one just before; fans further
        // apart in the list may share a row or a column.
        int row = 5, column = 0;
        for (size_t i = 0; i < fans.size(); ++i) {
            // Turns a position back into its cell: rows are 30 apart from y 30, columns 40 apart
            // from x 450. A fan at (570, 120) is in column 3, row 3, with the order 10 - 3 = 7, so
            // lower rows are drawn in front.
            const int r = int(std::lround((fans[i]->getPosition().y - 30) / 30));
            const int col = int(std::lround((fans[i]->getPosition().x - 450) / 40));
            EXPECT_TRUE(r >= 0 && r <= 7 && col >= 0 && col <= 9) << "seed " << seed << ", fan " << i;
            EXPECT_NE(row, r) << "seed " << seed << ", fan " << i;
            EXPECT_NE(column, col) << "seed " << seed << ", fan " << i;
            EXPECT_EQ(10 - r, fans[i]->getLocalZOrder());
            row = r, column = col;
        }
        c->removeFromParent();
    }
}

TEST_F(Concert, NamesWithoutAPlaceOnTheStageAreRefused) {
    YWLS* c = shownConcert();
    // The capture has to exist before show, because the refusals are logged while show reads the
    // names.
    engine::LogCapture log;
    showAt0(c, {"../../voice", "voice", "trumpet"}, 0.5f, 1.0f);
    // Refused names are dropped one by one: the good name between them stays, and the concert goes
    // on with it.
    EXPECT_EQ(std::vector<std::string>{"voice"}, c->getNames());
    EXPECT_TRUE(log.contains("refused the member \"trumpet\""));
    EXPECT_TRUE(log.contains("refused the member \"../../voice\""));
    until(0.6f);
    EXPECT_EQ(1u, c->getMembers().size());
    // Looks through every sound and not just the concert's own list, so a track started under a
    // refused name would be found.
    for (const auto& s : sound.sounds) EXPECT_EQ(std::string::npos, s.second.file.find("trumpet")) << s.second.file;
    EXPECT_EQ(1u, c->getTracks().size());
}

TEST_F(Concert, LeavingTheSceneStopsTheConcert) {
    YWLS* c = shownConcert();
    // Keeps the concert alive after its scene is replaced, so that its getters can still be asked.
    // The release at the end of the test balances it.
    c->retain();
    showAt0(c, {"voice", "keys"}, 0.5f, 1.0f);
    until(3.0f);
    // A copy, because leaving empties the concert's own list and the ids are still needed to look
    // the sounds up.
    const std::vector<int> tracks = c->getTracks();
    ASSERT_EQ(2u, tracks.size());
    show(engine::Scene::create());
    for (int id : tracks) EXPECT_TRUE(sound.sounds.at(id).stopped);
    EXPECT_TRUE(c->getTracks().empty());
    // Ten seconds, well past the 6.9 s by which the next callback would have come.
    driver->step(200, 0.05f);
    EXPECT_EQ(0, nexted) << "nothing runs on after leaving";
    c->release();
}

TEST_F(Concert, ASecondShowIsIgnored) {
    YWLS* c = shownConcert();
    showAt0(c, {"voice"}, 0.5f, 1.0f);
    engine::LogCapture log;
    c->show({"voice", "bass"}, 1.0f, 1.0f);
    EXPECT_EQ(std::vector<std::string>{"voice"}, c->getNames());
    EXPECT_FLOAT_EQ(0.5f, c->getScore());
    until(7.0f, 0.1f);
    // Had the second show started another timeline, both callbacks would have come twice by now.
    EXPECT_EQ(1, nexted);
    EXPECT_EQ(1, covered);
}

TEST_F(Concert, TheSpeakerButtonsSpeakAndLeadOn) {
    struct Case {
        int level;
        size_t names;
        // The lower number of the pair; either voice of that pair is accepted.
        int firstVoice;  // RR1/RR2 or RR3/RR4
    };
    // How many members earn the second pair depends on the level: at level 3 four do and two do
    // not, at level 8 six do and five do not, and at level 1 three are enough.
    for (const Case& k : {Case{3, 4, 3}, Case{3, 2, 1}, Case{8, 6, 3}, Case{8, 5, 1}, Case{1, 3, 3}}) {
        YWLS* c = shownConcert(k.level);
        const std::vector<std::string> all = {"voice", "guitar", "bass", "drums", "sax", "keys"};
        showAt0(c, std::vector<std::string>(all.begin(), all.begin() + long(k.names)), 0.5f, 1.0f);
        // Lets the tracks start before the buttons speak. Without them the volume checks below
        // would have nothing to look at.
        until(0.6f);
        c->addSpeakerButtons();
        ASSERT_NE(nullptr, c->getMenu());
        EXPECT_EQ(2u, c->getMenu()->getChildrenCount());
        const int voice = c->getVoiceOver();
        ASSERT_GT(voice, 0);
        const std::string& file = sound.sounds.at(voice).file;
        const std::string prefix = "sounds/voiceover/tutorial-run/RR";
        ASSERT_EQ(0u, file.find(prefix)) << file;
        // The voice's number is the single digit right after the prefix.
        const int n = file[prefix.size()] - '0';
        EXPECT_TRUE(n == k.firstVoice || n == k.firstVoice + 1) << "level " << k.level << ", " << k.names << ": " << file;
        for (int id : c->getTracks()) EXPECT_FLOAT_EQ(0.4f, sound.sounds.at(id).volume);
        // The tracks are lowered to 0.4 while the voice speaks, and it is the voice's end that
        // brings them back to 1.
        sound.finish(voice);
        for (int id : c->getTracks()) EXPECT_FLOAT_EQ(1.0f, sound.sounds.at(id).volume);
        // The restart speaker is the menu's first child, with the play speaker after it.
        auto* restart = dynamic_cast<engine::MenuItem*>(c->getMenu()->getChildren().at(0));
        ASSERT_NE(nullptr, restart);
        restart->activate();
        EXPECT_EQ(1, restarted);
        EXPECT_EQ(0, nexted);
        c->removeFromParent();
    }
    // Without a restart callback only the play speaker is made.
    YWLS* only = YWLS::create(4, nullptr, nullptr, [this] { ++nexted; });
    stage(only);
    only->addSpeakerButtons();
    EXPECT_EQ(1u, only->getMenu()->getChildrenCount());
}

// ---- the demo content ---------------------------------------------------------------------------

class DemoConcert : public stagetest::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!useDemoContent()) GTEST_SKIP() << "no demo content (build vq_democontent_assets)";
        vq::Debugger::flag6 = false;
    }
    // How many points of a 3-point grid over the box around `centre` (half sizes `half`) show
    // `colour` (within 8 in each channel).
    int count(const Vec2& centre, const Vec2& half, Color3B colour) {
        // The image read back belongs to the caller and is released below once the points are
        // counted.
        engine::Image* image = driver->view()->readPixels(
            engine::Rect(centre.x - half.x, centre.y - half.y, 2 * half.x, 2 * half.y));
        if (!image) return 0;
        int n = 0;
        const unsigned char* d = image->getData();
        for (int y = 0; y < image->getHeight(); y += 3)
            for (int x = 0; x < image->getWidth(); x += 3) {
                // Four bytes a pixel, row after row. The fourth is ignored: both colours are
                // compared with an alpha of 255.
                const unsigned char* p = d + (size_t(y) * size_t(image->getWidth()) + size_t(x)) * 4;
                if (stagetest::near(Color4B(p[0], p[1], p[2], 255), Color4B(colour.r, colour.g, colour.b, 255), 8)) ++n;
            }
        image->release();
        return n;
    }
    // Rough share of the sound above a few hundred hertz: the energy of the sample-to-sample
    // differences over the energy of the samples (left channel).
    static double brightness(const std::vector<float>& stereo) {
        double e = 0, d = 0;
        // The samples of the two channels alternate, so steps of 2 stay on the left one, and the
        // loop starts at the second frame because each needs the one before it. Left samples 1, 1,
        // 1 give 0, while 1, -1, 1 give 8 / 2 = 4. Silence gives 0.
        for (size_t i = 2; i < stereo.size(); i += 2) {
            e += double(stereo[i]) * stereo[i];
            const double diff = double(stereo[i]) - stereo[i - 2];
            d += diff * diff;
        }
        return e > 0 ? d / e : 0;
    }
};

TEST_F(DemoConcert, TheConcertShowsTheCollectedMembersAndTheMusicOpensUp) {
    // The recording sound makes nothing audible, so this test plays through the FMOD back-end and
    // puts the recorder back at its end.
    vq::SoundsController::shared()->setAudioEngine(vq::SoundEngine::FMODEngine::getInstance());
    int covered = 0, next = 0;
    YWLS* c = YWLS::create(
        4, [&covered] { ++covered; }, nullptr, [&next] { ++next; });
    stage(c);
    c->show({"guitar", "bass", "drums"}, 0.5f, 1.0f);
    // Guitar (orange), bass (blue) and drums (red) in the demo animations' colours.
    const std::map<std::string, Color3B> bodies = {
        {"guitar", {245, 140, 30}}, {"bass", {50, 110, 220}}, {"drums", {220, 50, 60}}};

    // Frames of 0.05 s: the timeline and the sound clock run as at 60 a second.
    const float dt = 0.05f;
    driver->step(32, dt);  // 1.6 s: the curtain down, the music muffled (the effects come later)
    soundlib::testing::startCapture();
    driver->step(16, dt);
    const double muffled = brightness(soundlib::testing::takeCapture());
    driver->step(12, dt);  // 3.0 s
    shot("concert-curtain.png");
    // Read once the stage has come to rest, and used for both screenshots.
    const float stageBottom = c->getStage()->getPosition().y;
    for (const auto& b : bodies) {
        const YWLS::Place* p = YWLS::placeOf(b.first);
        const Vec2 anchor(683 + p->x, stageBottom + p->y + YWLS::kMemberLift);
        // A box of 90 by 90 centred 50 above the member's anchor. Up to 3 matching points are let
        // through here, while the open stage must show at least 40.
        EXPECT_LE(count(anchor + Vec2(0, 50), Vec2(45, 45), b.second), 3) << b.first << " is behind the curtain";
    }

    driver->step(32, dt);  // 4.6 s: the curtain is up, the star's sounds are over
    // Throws away what was captured since the muffled part, the star's sounds included, so that
    // the next take holds only the open music.
    soundlib::testing::takeCapture();
    driver->step(16, dt);
    const double open = brightness(soundlib::testing::takeCapture());
    soundlib::testing::stopCapture();
    shot("concert-band.png");
    for (const auto& b : bodies) {
        const YWLS::Place* p = YWLS::placeOf(b.first);
        const Vec2 anchor(683 + p->x, stageBottom + p->y + YWLS::kMemberLift);
        EXPECT_GE(count(anchor + Vec2(0, 50), Vec2(45, 45), b.second), 40) << b.first << " on the stage";
    }
    EXPECT_GT(muffled, 0) << "the concert plays";
    EXPECT_GT(open, muffled * 2) << "the low-pass is off once the curtain is up";
    EXPECT_EQ(1, covered);
    // Two more seconds bring the concert to 7.4 s, past its last step.
    driver->step(40, dt);
    EXPECT_EQ(1, next);
    vq::SoundsController::shared()->setAudioEngine(&sound);
}

}  // namespace
