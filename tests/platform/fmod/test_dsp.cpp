// DSP effects: creation, chains, parameters and their sound.

#include "support_audio.h"

using namespace soundlib;
using namespace soundtest;

namespace {

// Shared helpers for the effect tests: one measures a single tone through an effect, the other
// mixes many voices, alone or together, for comparison.
class Dsp : public SoundTest {
protected:
    DSP* make(int type) {
        DSP* d = nullptr;
        EXPECT_EQ(OK, system->createDSPByType(type, &d));
        EXPECT_NE(nullptr, d);
        return d;
    }
    // Level of `hz` in the left channel after 100 ms of settling, with and without `dsp`.
    double levelThrough(double hz, DSP* dsp) {
        // Each call rewrites the same file. That works because the previous call released its
        // sound, and the order of two calls in one expression doesn't matter.
        writeClip(dir.file("tone.wav"), sine(hz, 1.0, 0.5f));
        Sound* s = open(dir.file("tone.wav"), MODE_LOOP_NORMAL);
        Channel* c = play(s);
        if (dsp) {
            // Attached before anything is mixed, so the effect processes the tone from its first
            // sample.
            EXPECT_EQ(OK, c->addDSP(0, dsp));
        }
        mix(100);
        // The 500 ms mixed in total stay inside the 1 s clip, so the loop point never enters the
        // measurement. The rate must match the default of `startSystem`.
        double level = toneLevel(channelOf(mix(400), 0), hz, 22050);
        // Stopping the channel detaches `dsp` but leaves it valid for the caller.
        EXPECT_EQ(OK, c->stop());
        EXPECT_EQ(OK, s->release());
        return level;
    }

    // One test tone and the filter on it. `cutOff` is not used when `filter` is -1.
    struct Voice {
        double hz;
        int channels;
        int filter;  // -1: none
        float cutOff;
    };
    // 300 ms of the voices (only voice `only`, or all for -1), on a fresh system, each voice panned
    // by its index; halfway, the cut-off of every third filtered voice moves.
    std::vector<float> mixVoices(const std::vector<Voice>& voices, int only) {
        std::vector<DSP*> moved;
        for (size_t v = 0; v < voices.size(); ++v) {
            // Skipped voices keep their number, so a voice has the same level, pan and file name
            // alone as in the full mix.
            if (only >= 0 && int(v) != only) continue;
            const std::string path = dir.file("v" + std::to_string(v) + ".wav");
            // Levels run from 0.05 to 0.17 in steps of 0.02, repeating every seven voices.
            writeClip(path, sine(voices[v].hz, 0.5, 0.05f + 0.02f * float(v % 7), 22050, voices[v].channels));
            Channel* c = play(open(path, MODE_LOOP_NORMAL));
            // Five positions from -1 to 1 in steps of 0.5; voice 7, for example, has 7 % 5 = 2 and
            // sits at 0.
            EXPECT_EQ(OK, c->setPan(float(v % 5) * 0.5f - 1.f));
            if (voices[v].filter < 0) continue;
            DSP* d = make(voices[v].filter);
            EXPECT_EQ(OK, d->setParameterFloat(0, voices[v].cutOff));
            EXPECT_EQ(OK, c->addDSP(0, d));
            // Chosen by voice index, not by a count of filters, so a voice that moves in the full
            // mix also moves when played alone.
            if (v % 3 == 0) moved.push_back(d);
        }
        std::vector<float> out = mix(150);
        for (DSP* d : moved) EXPECT_EQ(OK, d->setParameterFloat(0, 2500));
        const std::vector<float> rest = mix(150);
        out.insert(out.end(), rest.begin(), rest.end());
        // The restart removes this run's channels and effects, so the next run starts from the
        // same state. `out` is a copy and outlives the system.
        stopSystem();
        startSystem();
        return out;
    }
};

TEST_F(Dsp, CreationByType) {
    struct Case {
        int type;
        Result expected;
    } cases[] = {
        {DSP_TYPE_LOWPASS, OK}, {DSP_TYPE_HIGHPASS, OK}, {DSP_TYPE_ECHO, OK}, {DSP_TYPE_PITCHSHIFT, OK},
        {DSP_TYPE_SFXREVERB, OK}, {DSP_TYPE_UNKNOWN, ERR_DSP_TYPE}, {7, ERR_INVALID_PARAM}, {-1, ERR_INVALID_PARAM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A non-null dummy that is never dereferenced: a failing call must replace it with null,
        // which the second check verifies.
        DSP* d = reinterpret_cast<DSP*>(uintptr_t(4));
        EXPECT_EQ(c.expected, system->createDSPByType(c.type, &d));
        EXPECT_EQ(c.expected == OK, d != nullptr);
    }
}

TEST_F(Dsp, ParametersHaveDefaultsAndRanges) {
    // `good` lies inside the allowed range and `tooLow` and `tooHigh` just outside it. For
    // example, the low-pass cut-off accepts 400 but refuses 9 and 22001.
    struct Case {
        int type;
        int index;
        float def;
        float good, tooLow, tooHigh;
    } cases[] = {
        {DSP_TYPE_LOWPASS, 0, 5000, 400, 9, 22001},   {DSP_TYPE_LOWPASS, 1, 1, 5, 0.5f, 11},
        {DSP_TYPE_HIGHPASS, 0, 5000, 400, 9, 22001},  {DSP_TYPE_HIGHPASS, 1, 1, 5, 0.5f, 11},
        {DSP_TYPE_ECHO, 0, 500, 20, 0.5f, 5001},      {DSP_TYPE_ECHO, 1, 50, 0, -1, 101},
        {DSP_TYPE_PITCHSHIFT, 0, 1, 2, 0.4f, 2.1f},   {DSP_TYPE_SFXREVERB, 0, 1500, 100, 99, 20001},
        {DSP_TYPE_SFXREVERB, 1, 20, 300, -1, 301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << "/" << c.index);
        DSP* d = make(c.type);
        float v = -1;
        ASSERT_EQ(OK, d->getParameterFloat(c.index, &v));
        EXPECT_FLOAT_EQ(c.def, v);
        EXPECT_EQ(OK, d->setParameterFloat(c.index, c.good));
        EXPECT_EQ(ERR_INVALID_PARAM, d->setParameterFloat(c.index, c.tooLow));
        EXPECT_EQ(ERR_INVALID_PARAM, d->setParameterFloat(c.index, c.tooHigh));
        // Read again after both refusals: the parameter must still hold `good`, neither clamped
        // nor reset.
        ASSERT_EQ(OK, d->getParameterFloat(c.index, &v));
        EXPECT_FLOAT_EQ(c.good, v);
        // Index 2 is out of range for every type in the table.
        EXPECT_EQ(ERR_INVALID_PARAM, d->setParameterFloat(2, 1));
        EXPECT_EQ(OK, d->release());
        EXPECT_EQ(ERR_INVALID_HANDLE, d->setParameterFloat(c.index, c.good));
    }
}

TEST_F(Dsp, ChainCalls) {
    writeClip(dir.file("t.wav"), sine(440, 0.2));
    Sound* s = open(dir.file("t.wav"));
    Channel* a = play(s);
    Channel* b = play(s);
    // Non-null at first, so the null check below proves that the failed lookup cleared it.
    DSP* got = reinterpret_cast<DSP*>(uintptr_t(4));
    EXPECT_EQ(ERR_DSP_NOT_FOUND, a->getDSP(0, &got));
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(ERR_INVALID_PARAM, a->addDSP(0, nullptr));
    DSP* lp = make(DSP_TYPE_LOWPASS);
    DSP* echo = make(DSP_TYPE_ECHO);
    EXPECT_EQ(ERR_DSP_NOT_FOUND, a->removeDSP(lp));
    ASSERT_EQ(OK, a->addDSP(0, lp));
    // An effect can sit on one channel at a time; a second channel is refused while the first
    // still has it.
    EXPECT_EQ(ERR_DSP_IN_USE, b->addDSP(0, lp));
    // Inserting at index 0 moves the low-pass to index 1, so the chain is now echo, low-pass.
    ASSERT_EQ(OK, a->addDSP(0, echo));
    EXPECT_EQ(OK, a->getDSP(0, &got));
    EXPECT_EQ(echo, got);
    EXPECT_EQ(OK, a->getDSP(1, &got));
    EXPECT_EQ(lp, got);
    // Removal closes the gap, which brings the low-pass back to index 0.
    EXPECT_EQ(OK, a->removeDSP(echo));
    EXPECT_EQ(OK, a->getDSP(0, &got));
    EXPECT_EQ(lp, got);
    // When the channel ends its effects are detached and stay valid.
    mix(300);
    // The 200 ms clip has run out by now, and the update completes the channel's end.
    update();
    float v = 0;
    EXPECT_EQ(OK, lp->getParameterFloat(0, &v));
    Channel* c = play(s);
    // The same call on `b` was refused above; it succeeds here because the ended channel gave the
    // effect up.
    EXPECT_EQ(OK, c->addDSP(0, lp));
}

TEST_F(Dsp, LowPassAt400HzCutsA4kHzToneBy20dB) {
    const double dry = levelThrough(4000, nullptr);
    DSP* lp = make(DSP_TYPE_LOWPASS);
    ASSERT_EQ(OK, lp->setParameterFloat(0, 400));
    const double wet = levelThrough(4000, lp);
    // -20 dB means that less than a tenth of the dry amplitude is left: a dry level of 0.5 would
    // have to fall below 0.05.
    EXPECT_LT(dB(wet / dry), -20.0);
    // Well below the cut-off the tone passes.
    DSP* lp2 = make(DSP_TYPE_LOWPASS);
    ASSERT_EQ(OK, lp2->setParameterFloat(0, 400));
    // -1 dB is a ratio of about 0.89, so the filter may take away at most some 11 % of the tone.
    EXPECT_GT(dB(levelThrough(100, lp2) / levelThrough(100, nullptr)), -1.0);
}

TEST_F(Dsp, HighPassCutsLowTones) {
    DSP* hp = make(DSP_TYPE_HIGHPASS);
    ASSERT_EQ(OK, hp->setParameterFloat(0, 4000));
    // The mirror image of the low-pass test: the tone is a tenth of the cut-off here, and ten
    // times the cut-off in the second half.
    EXPECT_LT(dB(levelThrough(400, hp) / levelThrough(400, nullptr)), -20.0);
    DSP* hp2 = make(DSP_TYPE_HIGHPASS);
    ASSERT_EQ(OK, hp2->setParameterFloat(0, 400));
    EXPECT_GT(dB(levelThrough(4000, hp2) / levelThrough(4000, nullptr)), -1.0);
}

TEST_F(Dsp, ChangingTheCutOffWhilePlayingTakesEffect) {
    writeClip(dir.file("tone.wav"), sine(4000, 1.0, 0.5f));
    Sound* s = open(dir.file("tone.wav"), MODE_LOOP_NORMAL);
    Channel* c = play(s);
    DSP* lp = make(DSP_TYPE_LOWPASS);
    ASSERT_EQ(OK, lp->setParameterFloat(0, 10000));
    ASSERT_EQ(OK, c->addDSP(0, lp));
    // Mixed and thrown away so that the filter settles before the measurement; the same is done
    // after the cut-off changes.
    mix(50);
    // This local hides the fixture's `open()` for the rest of the test.
    const double open = toneLevel(channelOf(mix(200), 0), 4000, 22050);
    // The effect stays attached and the channel keeps playing, so the new value has to reach a
    // running filter.
    ASSERT_EQ(OK, lp->setParameterFloat(0, 400));
    mix(50);
    const double closed = toneLevel(channelOf(mix(200), 0), 4000, 22050);
    EXPECT_LT(dB(closed / open), -20.0);
}

TEST_F(Dsp, EchoRepeatsAfterItsDelay) {
    // 2205 frames are 100 ms, so the looped click returns every 2205 frames.
    writeClip(dir.file("click.wav"), impulses(2205, {0}, 0.8f));
    Sound* loop = open(dir.file("click.wav"), MODE_LOOP_NORMAL);
    Channel* l = play(loop);
    DSP* echo2 = make(DSP_TYPE_ECHO);
    ASSERT_EQ(OK, echo2->setParameterFloat(0, 50));  // 1102 frames: between two clicks
    ASSERT_EQ(OK, l->addDSP(0, echo2));
    // 100 ms cover frames 0 to 2204. The second echo falls on the last of them, and the next dry
    // click at 2205 stays just outside.
    auto out = channelOf(mix(100), 0);
    // The threshold lies well below the weakest expected peak of 0.2.
    auto peaks = peaksAbove(out, 0.05f);
    // Dry click, its echo at half level (wet 0.5), and the echo of the echo (feedback 50 %).
    ASSERT_EQ(3u, peaks.size());
    EXPECT_EQ(0, peaks[0]);
    EXPECT_EQ(1102, peaks[1]);
    // 0.8 * 0.5 = 0.4, and the second echo halves that to 0.2. The tolerance leaves room for the
    // rounding of the 16-bit file.
    EXPECT_NEAR(0.4, out[1102], 1e-3);
    EXPECT_EQ(2204, peaks[2]);
    EXPECT_NEAR(0.2, out[2204], 1e-3);
}

// Filtered channels next to each other are filtered side by side: each must still get exactly
// its own filter, and the mix must be the sum of what each channel gives alone, in channel order.
TEST_F(Dsp, NeighbouringFilteredChannelsEachGetTheirOwnFilter) {
    // Hides the fixture's struct of the same name inside this test.
    struct Voice {
        double hz;
        int channels;
        int filter;  // -1: none
        float cutOff;
    };
    // Three filtered (one group with an unused lane), one plain, five filtered (four and one).
    const std::vector<Voice> voices = {
        {300, 1, DSP_TYPE_LOWPASS, 400},   {3000, 2, DSP_TYPE_HIGHPASS, 2000}, {1200, 1, DSP_TYPE_LOWPASS, 900},
        {500, 2, -1, 0},                   {700, 2, DSP_TYPE_LOWPASS, 300},    {4000, 1, DSP_TYPE_HIGHPASS, 5000},
        {200, 1, DSP_TYPE_LOWPASS, 6000},  {2500, 2, DSP_TYPE_LOWPASS, 1000},  {900, 1, DSP_TYPE_HIGHPASS, 100},
    };
    for (size_t v = 0; v < voices.size(); ++v) {
        // Written once for all runs: the folder belongs to the fixture and survives the restarts.
        // The levels rise from 0.1 to 0.5, so a mixed-up voice would change the sum.
        writeClip(dir.file("v" + std::to_string(v) + ".wav"),
                  sine(voices[v].hz, 0.5, 0.1f + 0.05f * float(v), 22050, voices[v].channels));
    }
    // Plays the voices whose index `only` names (-1: all); the first filter's cut-off moves halfway.
    auto run = [&](int only) {
        std::vector<DSP*> filters;
        for (size_t v = 0; v < voices.size(); ++v) {
            if (only >= 0 && int(v) != only) continue;
            Channel* c = play(open(dir.file("v" + std::to_string(v) + ".wav"), MODE_LOOP_NORMAL));
            EXPECT_EQ(OK, c->setPan(float(v % 3) * 0.5f - 0.5f));
            if (voices[v].filter < 0) continue;
            DSP* d = make(voices[v].filter);
            EXPECT_EQ(OK, d->setParameterFloat(0, voices[v].cutOff));
            EXPECT_EQ(OK, c->addDSP(0, d));
            filters.push_back(d);
        }
        std::vector<float> out = mix(150);
        // `filters[0]` belongs to voice 0 only in these two cases. When another voice plays alone
        // it would be that voice's filter, which doesn't move in the full mix.
        if (!filters.empty() && (only < 0 || only == 0)) {
            EXPECT_EQ(OK, filters[0]->setParameterFloat(0, 2500));
        }
        const std::vector<float> rest = mix(150);
        out.insert(out.end(), rest.begin(), rest.end());
        stopSystem();
        startSystem();
        return out;
    };
    std::vector<float> expected;
    for (size_t v = 0; v < voices.size(); ++v) {
        const std::vector<float> alone = run(int(v));
        if (expected.empty()) expected.assign(alone.size(), 0.f);
        ASSERT_EQ(expected.size(), alone.size());
        // Float addition depends on its order, so the voices are summed from first to last, as the
        // mixer must do for the results to match.
        for (size_t i = 0; i < alone.size(); ++i) expected[i] += alone[i];
    }
    const std::vector<float> together = run(-1);
    ASSERT_EQ(expected.size(), together.size());
    size_t differing = 0;
    // Compared with `!=` and no tolerance: a difference in the last bit counts.
    for (size_t i = 0; i < together.size(); ++i) differing += together[i] != expected[i];
    EXPECT_EQ(0u, differing) << "of " << together.size() << " samples";
}

// Long runs of filtered channels: a full group of eight, seven (an odd one out in the last pair)
// and ten (eight and two), between plain channels; each must get exactly its own filter and the
// mix must be the sum of what each channel gives alone, in channel order.
TEST_F(Dsp, LongRunsOfFilteredChannelsEachGetTheirOwnFilter) {
    std::vector<Voice> voices;
    // With the plain voice after each run this makes 28 voices, which fit in the 32 channels of
    // the default system.
    const int runs[] = {8, 7, 10};
    for (int run : runs) {
        for (int k = 0; k < run; ++k) {
            const size_t v = voices.size();
            // Each voice differs from its neighbours. Voice 9, for example, is a 1680 Hz stereo
            // tone through a high-pass (9 % 4 = 1) at 200 Hz (9 % 9 = 0). The highest filtered
            // tone is voice 26 at 4570 Hz.
            voices.push_back({150.0 + 170.0 * double(v), 1 + int(v % 2), v % 4 == 1 ? DSP_TYPE_HIGHPASS : DSP_TYPE_LOWPASS,
                              float(200 + 310 * (v % 9))});
        }
        // A voice without a filter ends the run, so filtered voices on either side of it are not
        // neighbours.
        voices.push_back({330.0 + double(run), 2, -1, 0});
    }
    std::vector<float> expected;
    for (size_t v = 0; v < voices.size(); ++v) {
        const std::vector<float> alone = mixVoices(voices, int(v));
        if (expected.empty()) expected.assign(alone.size(), 0.f);
        ASSERT_EQ(expected.size(), alone.size());
        for (size_t i = 0; i < alone.size(); ++i) expected[i] += alone[i];
    }
    // Every voice at once, with the same cut-off changes at the same moment as in the solo runs.
    const std::vector<float> together = mixVoices(voices, -1);
    ASSERT_EQ(expected.size(), together.size());
    size_t differing = 0;
    for (size_t i = 0; i < together.size(); ++i) differing += together[i] != expected[i];
    EXPECT_EQ(0u, differing) << "of " << together.size() << " samples";
}

TEST_F(Dsp, PitchShiftAndReverbPassTheSoundThrough) {
    for (int type : {DSP_TYPE_PITCHSHIFT, DSP_TYPE_SFXREVERB}) {
        SCOPED_TRACE(type);
        DSP* d = make(type);
        // With default parameters these two types must leave the level of the tone unchanged,
        // within 1e-4.
        EXPECT_NEAR(levelThrough(1000, nullptr), levelThrough(1000, d), 1e-4);
    }
}

}  // namespace
