// The run overlays: the hold indicator's looks and its looping demonstration, the progress bar's
// marker, star wobble and fade, and the tutorial window sliding in and out with its voice-overs,
// their chain, their interruption and their language.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Shared.h"
#include "SoundsController.h"
#include "ZIRPlayer/Render/Player.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "runner/ProgressBar.h"
#include "runner/TutorialButton.h"
#include "runner/TutorialWindow.h"
#include "support_stage.h"
#include "zirwriter/DemoAnimations.h"

using engine::Vec2;

namespace {

// Gives the overlays a stage, small generated pictures under the asset paths and a generated
// animation for the window's genie. Several expected numbers below follow from the picture sizes
// chosen in SetUp.
class Overlays : public stagetest::StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        // A skip or fatal failure inside the base SetUp returns from that function alone, so it
        // has to be asked for here; otherwise the pictures would be written for a stage that was
        // not set up.
        if (IsSkipped() || HasFatalFailure()) return;
        writePicture("tutorial/hand.png", 40, 50, {250, 220, 190});
        writePicture("tutorial/tutorial-button.png", 120, 120, {90, 210, 90});
        writePicture("tutorial/tutorial-button2.png", 120, 120, {60, 150, 60});
        writePicture("tutorial/cyrcle.png", 200, 180, {255, 245, 200});
        for (const char* name : {"line_middle", "line_edge", "vlajka_start", "vlajka_finish", "star"})
            writePicture(std::string("progressbar/progressbar_") + name + ".png", 10, 10, {80, 110, 160});
        // Ten wide, which makes the filled line's horizontal scale a tenth of its length: a line
        // of 357.5 needs the scale 35.75.
        writePicture("progressbar/progressbar_line.png", 10, 8, {255, 150, 30});
        zirwriter::BandMemberOptions genie;
        genie.size = 64;
        std::filesystem::create_directories(assetRoot + "/zir");
        ASSERT_TRUE(zirwriter::bandMember(genie).save(assetRoot + "/zir/genie-window.zir"));
    }
};

// ---- the hold indicator -------------------------------------------------------------------------

TEST_F(Overlays, TheHoldIndicatorShowsTheLookOfItsState) {
    struct Case {
        const char* steps;  // t: touched, r: released, s: show, h: hide
        bool pressedShown, releasedShown;
    };
    // The look follows the touch state whether the touch comes before or after show: "ts" and "st"
    // end alike. A hide at the end leaves neither look visible, but one before show ("hs") has no
    // lasting effect. In "tsr" the release switches pressed back to released.
    const Case cases[] = {
        {"ts", true, false}, {"st", true, false}, {"sr", false, true}, {"s", false, true},
        {"tsh", false, false}, {"sh", false, false}, {"hs", false, true}, {"tsr", false, true},
    };
    for (const Case& k : cases) {
        TutorialButton* b = TutorialButton::create();
        for (const char* c = k.steps; *c; ++c) {
            if (*c == 't') b->setTouched(true);
            if (*c == 'r') b->setTouched(false);
            if (*c == 's') b->show();
            if (*c == 'h') b->hide();
        }
        EXPECT_EQ(k.pressedShown, b->getPressedLook()->isVisible()) << k.steps;
        EXPECT_EQ(k.releasedShown, b->getReleasedLook()->isVisible()) << k.steps;
        // Holds for the hidden cases too: hide works on the visibility of the two looks and leaves
        // the button's own opacity at 255.
        EXPECT_EQ(255, b->getOpacity()) << k.steps;
    }
    TutorialButton* fresh = TutorialButton::create();
    EXPECT_EQ(0, fresh->getOpacity()) << "transparent until shown";
    EXPECT_FALSE(fresh->isTouched());
    EXPECT_FALSE(fresh->getPressedLook()->isVisible());
    EXPECT_EQ(0, fresh->getHand()->getOpacity());
}

TEST_F(Overlays, TheHoldDemonstrationLoopsUntilItIsHidden) {
    TutorialButton* b = TutorialButton::create();
    stage(b);
    b->show();
    b->showTutorial();
    struct Sample {
        float at;  // seconds since the start
        bool pressed;
        float handY;  // -1: anywhere
        int handOpacity;  // -1: anywhere
    };
    // Each cycle: the hand fades in (0.1 s), waits to 0.5 s, comes down by 140 until 1.3 s, rests
    // (the look pressed from 1.2 s to 3.5 s), fades out from 3.3 s to 3.5 s, waits to 4.5 s.
    const Sample samples[] = {{0.3f, false, 250, 255}, {0.9f, false, -1, 255}, {1.25f, true, -1, 255},
                              {2.0f, true, 110, 255},  {3.45f, true, 110, -1}, {3.6f, false, 110, 0},
                              {4.4f, false, 110, 0},   {4.8f, false, 250, 255}, {6.0f, true, 110, 255},
                              {8.2f, false, 110, 0}};
    float now = 0;
    for (const Sample& s : samples) {
        // Sample times count from the start, so just the difference is run: 0.3 s, then 0.6 s to
        // reach 0.9. With a cycle of 4.5 s, the sample at 4.8 is 0.3 s into the second cycle and
        // expects what the first row does.
        run(s.at - now);
        now = s.at;
        EXPECT_EQ(s.pressed, b->isTouched()) << "at " << s.at;
        EXPECT_EQ(s.pressed, b->getPressedLook()->isVisible()) << "at " << s.at;
        if (s.handY >= 0) {
            EXPECT_NEAR(s.handY, b->getHand()->getPosition().y, 0.5f) << "at " << s.at;
        }
        if (s.handOpacity >= 0) {
            EXPECT_EQ(s.handOpacity, b->getHand()->getOpacity()) << "at " << s.at;
        }
    }
    run(10.5f - now);  // the third cycle began at 9.0: pressed since 10.2
    EXPECT_TRUE(b->isTouched());
    b->hideTutorial();
    run(0.1f);
    EXPECT_EQ(0, b->getHand()->getOpacity()) << "fades out in 0.05 s";
    const float handY = b->getHand()->getPosition().y;
    const bool pressed = b->isTouched();
    // Longer than a whole cycle. The clock stands 1.6 s into the third one, so a loop still going
    // would end up 2.1 s into the fourth, with the hand resting opaque at 110; the opacity of 0
    // below rules that out.
    run(5.0f);
    EXPECT_EQ(pressed, b->isTouched()) << "the loop has ended";
    EXPECT_FLOAT_EQ(handY, b->getHand()->getPosition().y);
    EXPECT_EQ(0, b->getHand()->getOpacity());
}

// ---- the progress bar ---------------------------------------------------------------------------

TEST_F(Overlays, TheProgressBarSitsLeftOfTheScreensMiddle) {
    ProgressBar* bar = ProgressBar::create(60, 4);
    // Staging lays the bar out: its parts do not exist before that, as the early bar in the next
    // test shows with its null marker.
    stage(bar);
    ASSERT_NE(nullptr, bar->getBar());
    EXPECT_EQ(Vec2(1366 / 2 - 420, 20), bar->getBar()->getPosition());
    EXPECT_EQ(engine::Size(700, 12), bar->getBar()->getContentSize());
    EXPECT_EQ(Vec2(15, 8), bar->getMarker()->getPosition());
    EXPECT_EQ(Vec2(680, 7), bar->getFinishFlag()->getPosition());
}

TEST_F(Overlays, TheMarkerTravelsFromTheStartFlagToTheFinish) {
    struct Case {
        int total;
        float progress;
        float x;      // the marker's x afterwards
        float scale;  // the filled line's (10 wide) horizontal scale: it ends at the marker
    };
    // The marker covers 685 points from 15 to 700: at 30 of 60 that is 15 + 342.5 = 357.5. A
    // progress beyond the total, or a total of 0 or less, leaves the bar as laid out; this shows
    // in the scale of 1.0, where an accepted progress of 0 gives 1.5.
    const Case cases[] = {{60, 0, 15, 1.5f},  {60, 30, 357.5f, 35.75f}, {60, 60, 700, 70},
                          {60, 61, 15, 1.0f}, {0, 0, 15, 1.0f},          {-5, 1, 15, 1.0f}};
    for (const Case& k : cases) {
        ProgressBar* bar = ProgressBar::create(k.total, 4);
        stage(bar);
        bar->updateMarker(k.progress);
        EXPECT_FLOAT_EQ(k.x, bar->getMarker()->getPosition().x) << k.total << ", " << k.progress;
        EXPECT_FLOAT_EQ(k.scale, bar->getFilledLine()->getScaleX()) << k.total << ", " << k.progress;
    }
    ProgressBar* bar = ProgressBar::create(60, 4);
    stage(bar);
    // 45 of 60 gives 15 + 0.75 x 685 = 528.75, and a tenth of that for the line. The 70 has to
    // keep these values, moving the marker neither to the end nor back to the start.
    bar->updateMarker(45);
    bar->updateMarker(70);
    EXPECT_FLOAT_EQ(528.75f, bar->getMarker()->getPosition().x) << "beyond the total nothing changes";
    EXPECT_FLOAT_EQ(52.875f, bar->getFilledLine()->getScaleX());
    ProgressBar* early = ProgressBar::create(60, 4);
    early->updateMarker(30);  // not laid out yet
    EXPECT_EQ(nullptr, early->getMarker());
}

TEST_F(Overlays, AStarWobblesTheFinishFlagEvenWhileTheBarFades) {
    ProgressBar* bar = ProgressBar::create(60, 4);
    stage(bar);
    bar->addStar();
    run(0.05f);
    EXPECT_NEAR(8, bar->getFinishFlag()->getRotation(), 0.5f);
    run(0.05f);
    EXPECT_NEAR(-8, bar->getFinishFlag()->getRotation(), 0.5f);
    // The fade begins in mid-wobble, with the flag at about -8, and a second star follows at once.
    // Both run on the same flag, so starting a wobble must not cancel the fade, nor the fade leave
    // the flag tilted.
    bar->fadeOut();
    bar->addStar();  // a star arriving after the end line
    run(0.2f);
    EXPECT_FLOAT_EQ(0, bar->getFinishFlag()->getRotation());
    EXPECT_EQ(0, bar->getFinishFlag()->getOpacity()) << "the fade goes on";
    EXPECT_EQ(0, bar->getMarker()->getOpacity());
    EXPECT_EQ(0, bar->getFilledLine()->getOpacity());
    EXPECT_EQ(0, bar->getBar()->getOpacity());
}

// ---- the tutorial window ------------------------------------------------------------------------

class Window : public Overlays {
protected:
    TutorialWindow* shownWindow() {
        TutorialWindow* w = TutorialWindow::create();
        stage(w);
        return w;
    }
    // The effect id of the last sound started whose file ends with `tail`, or 0.
    int playing(const std::string& tail) {
        // Searches from the newest start back, so a voice-over played twice gives its latest id.
        // Callers read 0 as not played and a larger id as a later start.
        for (auto it = sound.order.rbegin(); it != sound.order.rend(); ++it) {
            const std::string& f = sound.sounds.at(*it).file;
            // The lengths have to be compared first: sizes are unsigned, and subtracting a longer
            // tail would wrap round to a huge position.
            if (f.size() >= tail.size() && f.compare(f.size() - tail.size(), tail.size(), tail) == 0) return *it;
        }
        return 0;
    }
    static std::string voice(const char* name) { return std::string("sounds/voiceover/tutorial-run/") + name + ".mp3"; }
};

TEST_F(Window, WaitsJustOutsideTheTopRightCornerAndSlidesIn) {
    TutorialWindow* w = shownWindow();
    EXPECT_EQ(engine::Size(200, 180), w->getContentSize());
    // The position is the window's middle: 100 beyond the right edge puts its left side at 1366,
    // just off the screen, and 90 below the top keeps its upper side level with the screen's.
    // Shown, it stands 20 in from both edges, at 1246, 658.
    EXPECT_EQ(Vec2(1366 + 100, 768 - 90), w->getPosition());
    ASSERT_NE(nullptr, w->getGenie());
    EXPECT_FALSE(w->getGenie()->isPlaying());
    w->show();
    run(0.25f);
    EXPECT_EQ(Vec2(1366 - 100 - 20, 768 - 90 - 20), w->getPosition());
    EXPECT_TRUE(w->getGenie()->isPlaying());
    w->hide();
    run(0.25f);
    EXPECT_EQ(Vec2(1366 + 100, 768 - 90), w->getPosition());
    EXPECT_FALSE(w->getGenie()->isPlaying());
    EXPECT_EQ(0, w->getGenie()->getCurrentFrame());
}

TEST_F(Window, EachInstructionPlaysItsVoiceOverAndEndsAsItSays) {
    struct Case {
        const char* name;
        void (TutorialWindow::*run)(TutorialWindow::Callback);
        const char* file;
        bool slidesIn, hidesAtEnd;
    };
    // Intro and can start are two halves of one appearance: the first slides the window in and
    // leaves it there, the second does not slide it in but hides it at its end. Run alone on a
    // fresh window, as here, can start leaves it outside throughout.
    const Case cases[] = {
        {"intro", &TutorialWindow::runRunIntro, "G0", true, false},
        {"can start", &TutorialWindow::runRunCanStart, "G1", false, true},
        {"go up", &TutorialWindow::runRunGoUp, "G2", true, true},
        {"go down", &TutorialWindow::runRunGoDown, "G3", true, true},
        {"root", &TutorialWindow::runRootInstructions, "G4", true, true},
    };
    for (const Case& k : cases) {
        TutorialWindow* w = shownWindow();
        const Vec2 outside = w->getPosition();
        int calls = 0;
        (w->*k.run)([&calls] { ++calls; });
        const int id = playing(voice(k.file));
        ASSERT_GT(id, 0) << k.name;
        EXPECT_EQ(voice(k.file), sound.sounds.at(id).file) << k.name;
        EXPECT_FALSE(sound.sounds.at(id).loop) << k.name;
        EXPECT_FLOAT_EQ(1.0f, sound.sounds.at(id).volume) << k.name;
        EXPECT_TRUE(w->isTutorialRunning()) << k.name;
        run(0.3f);
        EXPECT_EQ(k.slidesIn, w->getPosition() != outside) << k.name;
        EXPECT_EQ(0, calls) << k.name;
        // The callback is expected inside this very call, before another frame runs.
        sound.finish(id);
        EXPECT_EQ(1, calls) << k.name;
        EXPECT_FALSE(w->isTutorialRunning()) << k.name;
        run(0.3f);
        EXPECT_EQ(k.hidesAtEnd || !k.slidesIn, w->getPosition() == outside) << k.name;
        w->removeFromParent();
    }
}

TEST_F(Window, SpanishVoiceOversComeFromTheirOwnFolder) {
    // A static setting that outlives the test, hence the return to "en" at the end. The
    // expectation in between does not return on failure, so the language is put back either way.
    vq::Shared::langString = "es_MX";
    TutorialWindow* w = shownWindow();
    w->runRunGoDown(nullptr);
    EXPECT_GT(playing("es_MX/" + voice("G3")), 0);
    vq::Shared::langString = "en";
}

TEST_F(Window, ANewInstructionStopsTheRunningOneWithoutItsCallback) {
    TutorialWindow* w = shownWindow();
    int intro = 0, up = 0;
    w->runRunIntro([&intro] { ++intro; });
    const int g0 = playing(voice("G0"));
    w->runRunGoUp([&up] { ++up; });
    EXPECT_TRUE(sound.sounds.at(g0).stopped);
    const int g2 = playing(voice("G2"));
    ASSERT_GT(g2, g0);
    sound.finish(g0);  // an end reported late changes nothing
    EXPECT_EQ(0, intro);
    EXPECT_TRUE(w->isTutorialRunning());
    sound.finish(g2);
    EXPECT_EQ(1, up);
    EXPECT_EQ(0, intro);

    // Stopping by hand also drops the callback.
    w->runRunGoDown([&up] { ++up; });
    const int g3 = playing(voice("G3"));
    w->stopRunningTutorial();
    EXPECT_TRUE(sound.sounds.at(g3).stopped);
    EXPECT_FALSE(w->isTutorialRunning());
    sound.finish(g3);
    EXPECT_EQ(1, up);
}

TEST_F(Window, PauseHelpChainsItsTwoVoiceOvers) {
    TutorialWindow* w = shownWindow();
    int done = 0;
    w->runPauseHelp([&done] { ++done; });
    const int g2 = playing(voice("G2"));
    ASSERT_GT(g2, 0);
    // The end of G2 starts G3 from within this call, with no frame needed. The caller's callback
    // waits for the second end, so done is still 0 in between.
    sound.finish(g2);
    const int g3 = playing(voice("G3"));
    ASSERT_GT(g3, g2) << "G3 follows G2";
    EXPECT_TRUE(w->isTutorialRunning());
    EXPECT_EQ(0, done);
    sound.finish(g3);
    EXPECT_EQ(1, done);
    run(0.3f);
    EXPECT_EQ(w->outsidePosition(), w->getPosition());

    // Interrupted after G2's start: G3 never comes and nothing is called.
    w->runPauseHelp([&done] { ++done; });
    const int again = playing(voice("G2"));
    w->stopRunningTutorial();
    sound.finish(again);
    // The helper gives the latest start, so unchanged ids prove that nothing new was started:
    // again is the second round's G2, and g3 is still the first round's.
    EXPECT_EQ(again, playing(voice("G2")));
    EXPECT_EQ(g3, playing(voice("G3")));
    EXPECT_EQ(1, done);

    // It does not stop an instruction that runs.
    w->runRunIntro(nullptr);
    const int g0 = playing(voice("G0"));
    w->runPauseHelp(nullptr);
    EXPECT_FALSE(sound.sounds.at(g0).stopped);
}

// A back-end that cannot play one voice-over.
class MissingVoice : public bandtest::RecordingSound {
public:
    using RecordingSound::playEffect;
    // For a path containing "G2" it returns -1, records nothing and drops the end callback, so the
    // window has to learn of the failure from the result. Other files are recorded as usual.
    int playEffect(const char* file, vq::SoundEngine::EndCallback end, int tag, bool loop, float volume) override {
        if (std::string(file).find("G2") != std::string::npos) return -1;
        return RecordingSound::playEffect(file, std::move(end), tag, loop, volume);
    }
};

TEST_F(Window, AVoiceOverThatCannotPlayCountsAsEnded) {
    MissingVoice missing;
    // The replacement lives on this function's stack, so the fixture's sound has to be put back at
    // the end, before the controller is left with a pointer to a dead object.
    vq::SoundsController::shared()->setAudioEngine(&missing);
    TutorialWindow* w = shownWindow();
    int done = 0;
    w->runRunGoUp([&done] { ++done; });
    EXPECT_TRUE(w->isTutorialRunning());
    EXPECT_EQ(0, done) << "not from inside the call";
    driver->step(2);
    EXPECT_EQ(1, done);
    EXPECT_FALSE(w->isTutorialRunning());

    // The pause help goes on to G3; a stop before the next frame drops the end.
    w->runPauseHelp([&done] { ++done; });
    driver->step(2);
    EXPECT_FALSE(missing.idsWith("G3").empty());
    // Go up replaces the pause help, whose callback is dropped with it, and the stop comes before
    // the frame that would report G2's end. Of the three callbacks handed over, the first alone
    // was called.
    w->runRunGoUp([&done] { ++done; });
    w->stopRunningTutorial();
    driver->step(2);
    EXPECT_EQ(1, done);
    vq::SoundsController::shared()->setAudioEngine(&sound);
}

TEST_F(Window, LeavingTheSceneStopsTheVoiceOver) {
    TutorialWindow* w = shownWindow();
    int done = 0;
    w->runRootInstructions([&done] { ++done; });
    const int g4 = playing(voice("G4"));
    // Removal may drop the last reference, and the window is still asked for its state afterwards;
    // the release below balances this.
    w->retain();
    w->removeFromParent();
    EXPECT_TRUE(sound.sounds.at(g4).stopped);
    EXPECT_FALSE(w->isTutorialRunning());
    w->release();
}

}  // namespace
