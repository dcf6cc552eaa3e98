// The mix: alignment, levels, pitch, position, pause, suspend, virtual channels, sinks.

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "fmod/Output.h"
#include "support_audio.h"

using namespace soundlib;
using namespace soundtest;

namespace {

// Checks the mixer by ear of its numbers: a test writes a clip whose samples are known, opens and
// plays it, mixes a set stretch with mix (milliseconds) or mixFrames (frames), and measures the
// returned interleaved stereo samples. No time passes between those calls, so positions and end
// points can be compared to the frame. The MixerSinks tests build their own studio instead,
// because they pick the sink or let real time drive the mix.
class Mixer : public SoundTest {};

// Streams (a and c) and a fully loaded sound (b) are mixed together, so a start delay in either
// kind of source would split a peak in two or move it.
TEST_F(Mixer, LoopsStartedInOneFrameStayOnTheSameSampleFrame) {
    // Three loops of equal length (0.5 s) with an impulse at their start; one starts muted and is
    // raised later.
    const int64_t len = 11025;
    writeClip(dir.file("a.wav"), impulses(len, {0}, 0.3f));
    writeClip(dir.file("b.wav"), impulses(len, {0}, 0.3f));
    writeClip(dir.file("c.wav"), impulses(len, {0}, 0.3f));
    Sound* a = open(dir.file("a.wav"), MODE_LOOP_NORMAL, true);
    Sound* b = open(dir.file("b.wav"), MODE_LOOP_NORMAL);
    Sound* c = open(dir.file("c.wav"), MODE_LOOP_NORMAL, true);
    // 7 ms at 22050 Hz is about 154 frames, which ends inside a block of 256. The loops must start
    // exactly there and not at the next block.
    mix(7);  // start off a block boundary
    const int64_t startFrame = soundlib::testing::mixedFrames();
    play(a);
    play(b);
    Channel* muted = play(c);
    // The muted loop has to keep moving while silent. If volume 0 stopped its position, its
    // impulse would land elsewhere once it is raised.
    ASSERT_EQ(OK, muted->setVolume(0));
    // Two loop lengths are mixed, so the impulses fall at 0 and 11025, and the next mix starts
    // again on a loop boundary.
    auto first = channelOf(mixFrames(len * 2), 0);
    auto peaks = peaksAbove(first, 0.1f);
    ASSERT_EQ(2u, peaks.size());
    // 0.3 + 0.3 = 0.6 needs both impulses on one frame; a slip by a single frame would leave peaks
    // of 0.3.
    EXPECT_NEAR(0.6, first[size_t(peaks[0])], 1e-3);  // two loops on the same frame
    EXPECT_EQ(0, peaks[0]);
    EXPECT_EQ(len, peaks[1]);
    ASSERT_EQ(OK, muted->setVolume(1));
    auto later = channelOf(mixFrames(len * 3), 0);
    peaks = peaksAbove(later, 0.1f);
    ASSERT_EQ(3u, peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i) {
        EXPECT_EQ(int64_t(i) * len, peaks[i]);
        EXPECT_NEAR(0.9, later[size_t(peaks[i])], 1e-3) << "all three coincide";
    }
    // 2 + 3 loop lengths were mixed since the start, and the frame counter must agree with the
    // number of frames handed out.
    EXPECT_EQ(startFrame + len * 5, soundlib::testing::mixedFrames());
}

// A centred sound keeps its full level on both sides, and a hard pan raises one side by the square
// root of two while the other falls silent: 0.5 becomes about 0.707. Volumes above 1 amplify, so 2
// turns 0.5 into 1.0.
TEST_F(Mixer, VolumeAndPanLevels) {
    writeClip(dir.file("t.wav"), sine(1000, 1.0, 0.5f));
    Sound* s = open(dir.file("t.wav"), MODE_LOOP_NORMAL);
    struct Case {
        float volume, pan;
        double left, right;
    } cases[] = {
        {1.0f, 0.0f, 0.5, 0.5},
        {0.5f, 0.0f, 0.25, 0.25},
        {2.0f, 0.0f, 1.0, 1.0},
        {1.0f, -1.0f, 0.5 * std::sqrt(2.0), 0.0},
        {1.0f, 5.0f, 0.0, 0.5 * std::sqrt(2.0)},  // clamped to 1
        {0.0f, 0.0f, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume << " pan " << c.pan);
        // Each case gets a fresh channel and stops it at the end, since a loop left running would
        // add its tone to the next measurement.
        Channel* ch = play(s);
        ASSERT_EQ(OK, ch->setVolume(c.volume));
        ASSERT_EQ(OK, ch->setPan(c.pan));
        // Starts at a value no case uses, so a getter that wrote nothing would be noticed.
        float v = -1;
        EXPECT_EQ(OK, ch->getVolume(&v));
        EXPECT_FLOAT_EQ(c.volume, v);
        auto out = mix(200);
        EXPECT_NEAR(c.left, toneLevel(channelOf(out, 0), 1000, 22050), 0.01);
        EXPECT_NEAR(c.right, toneLevel(channelOf(out, 1), 1000, 22050), 0.01);
        ASSERT_EQ(OK, ch->stop());
    }
    // Refused values must leave the channel as it was: after pitch 0 and -1 the pitch still reads
    // 1.
    Channel* ch = play(s);
    EXPECT_EQ(ERR_INVALID_PARAM, ch->setVolume(-0.5f));
    EXPECT_EQ(ERR_INVALID_PARAM, ch->setPitch(0));
    EXPECT_EQ(ERR_INVALID_PARAM, ch->setPitch(-1));
    float p = 0;
    EXPECT_EQ(OK, ch->getPitch(&p));
    EXPECT_FLOAT_EQ(1.0f, p);
}

// Pitch scales speed, so tone and duration move in opposite directions: at 2 the 500 Hz second
// becomes half a second of 1000 Hz, at 0.5 two seconds of 250 Hz.
TEST_F(Mixer, PitchChangesDurationAndTone) {
    writeClip(dir.file("t.wav"), sine(500, 1.0, 0.5f));
    Sound* s = open(dir.file("t.wav"));
    struct Case {
        float pitch;
        double seconds;
        double hz;
    } cases[] = {{1.0f, 1.0, 500}, {2.0f, 0.5, 1000}, {0.5f, 2.0, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        Channel* ch = play(s);
        ASSERT_EQ(OK, ch->setPitch(c.pitch));
        // 2.5 s is longer than the slowest case, which lasts 2 s, so the end of the sound always
        // falls inside the buffer.
        auto out = channelOf(mix(2500), 0);
        const int64_t last = lastAbove(out, 0.01f);
        EXPECT_NEAR(c.seconds * 22050, double(last), 30);
        // Cuts off the silence after the end, which would otherwise pull the measured tone level
        // down.
        out.resize(size_t(last));
        EXPECT_GT(toneLevel(out, c.hz, 22050), 0.45);
        update();
    }
}

// 22050 source frames at 44100 Hz must come out as 11025 mixed frames. Without rate conversion the
// tone would sound at 220 Hz and still be running when the 800 ms are over.
TEST_F(Mixer, ResamplesFilesOfAnotherRate) {
    writeClip(dir.file("t.wav"), sine(440, 0.5, 0.5f, 44100));
    Sound* s = open(dir.file("t.wav"));
    play(s);
    auto out = channelOf(mix(800), 0);
    EXPECT_NEAR(0.5 * 22050, double(lastAbove(out, 0.01f)), 5);
    // The first 10000 frames lie wholly inside the 11025 frames of sound, so no silence enters the
    // level.
    EXPECT_GT(toneLevel(std::vector<float>(out.begin(), out.begin() + 10000), 440, 22050), 0.45);
}

// Each mixed frame is the linear interpolation of the two source frames around its position, and
// the position moves on by frequency x pitch / mix rate a frame, one addition at a time. Checked
// sample for sample on noise (a wrong tap or fraction shows) over many blocks of a size that four
// does not divide: steps that add exactly (on a coarse and on a fine grid) and steps that round
// at every addition, straight into the mix and through an effect that passes the sound on.
TEST_F(Mixer, ResampledFramesInterpolateTheSourceAtTheSteppedPosition) {
    stopSystem();
    // Blocks of 250 frames leave a remainder of two when frames are handled four at a time, and
    // the 9000 frames compared below span 36 such blocks.
    startSystem(22050, 32, 250);
    // At 22050 Hz the step is the float pitch itself. Its 24 significant bits and positions below
    // 12000 fit a double, so the sums stay exact: 1.25 and 0.75 lie on a coarse grid, 1.01f and
    // 1.3f on a fine one. Steps such as 32000 / 22050 have no exact double and round.
    struct Case {
        int rate, channels;
        float pitch;
        bool throughEffect;
    } cases[] = {
        {22050, 1, 1.25f, false}, {22050, 2, 0.75f, false}, {22050, 1, 1.01f, true}, {22050, 2, 1.3f, true},
        {22050, 1, 0.35f, false}, {22050, 2, 0.4f, true},  {32000, 1, 1.0f, false}, {32000, 2, 1.1f, false},
        {32000, 1, 0.9f, true},   {48000, 2, 1.0f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.rate << " Hz, " << k.channels << " channels, pitch " << k.pitch
                                          << (k.throughEffect ? ", through an effect" : ""));
        Clip noise;
        noise.rate = k.rate;
        noise.channels = k.channels;
        // Two seconds of source are more than any case reads. The fastest, 48000 Hz, steps about
        // 2.18 frames and reaches frame 19592 or so of 96000, so taking frame j + 1 below stays in
        // range.
        noise.samples.resize(size_t(k.rate) * 2 * size_t(k.channels));
        // The fixed seed gives the same noise on each run, so a mismatch can be reproduced.
        uint32_t seed = 12345;
        for (float& v : noise.samples) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits, shifted to be centred on zero, give values from -0.5 to just under
            // 0.5. They fit a float exactly.
            v = float(int(seed >> 8) - (1 << 23)) / float(1 << 24);
        }
        // Float samples keep the file identical to the array in memory; 16-bit samples would be
        // rounded and the exact comparison would fail.
        writeClip(dir.file("noise.wav"), noise, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        Sound* s = open(dir.file("noise.wav"));
        const double step = double(k.rate) * double(k.pitch) / 22050;
        // Panned hard to one side, that side's gain is exactly the square root of two.
        for (int side = 0; side < 2; ++side) {
            Channel* c = play(s);
            ASSERT_EQ(OK, c->setPitch(k.pitch));
            ASSERT_EQ(OK, c->setPan(side == 0 ? -1.f : 1.f));
            // With its parameters left alone this effect must hand the sound on unchanged, so the
            // same expected values hold on both routes.
            if (k.throughEffect) {
                DSP* pass = nullptr;
                ASSERT_EQ(OK, system->createDSPByType(DSP_TYPE_PITCHSHIFT, &pass));
                ASSERT_EQ(OK, c->addDSP(0, pass));
            }
            const std::vector<float> out = channelOf(mixFrames(9000), side);
            size_t differing = 0;
            double pos = 0;
            // The position is summed step by step, as the mixer does. Computing f * step instead
            // would round differently for inexact steps and report differences that are not
            // errors.
            for (size_t f = 0; f < out.size(); ++f, pos += step) {
                const size_t j = size_t(pos);
                // The subtraction is done in double and narrowed afterwards; the expected value
                // depends on that order down to the last bit.
                const float frac = float(pos - double(j));
                // A mono clip feeds both sides from its one channel (side % 1 is 0), while a
                // stereo clip feeds each side from its own.
                const float a = noise.samples[j * size_t(k.channels) + size_t(side % k.channels)];
                const float b = noise.samples[(j + 1) * size_t(k.channels) + size_t(side % k.channels)];
                // An exact comparison on purpose. Differences are counted and checked once, so a
                // broken mixer gives one message for each side and not thousands.
                differing += out[f] != (a + frac * (b - a)) * float(M_SQRT2);
            }
            EXPECT_EQ(0u, differing) << "of " << out.size() << " frames, side " << side;
            ASSERT_EQ(OK, c->stop());
        }
        // Released before the next case writes other noise to the same file name.
        ASSERT_EQ(OK, s->release());
    }
}

// Volume and pan set on a playing channel change its levels from the next block on.
TEST_F(Mixer, VolumeAndPanOfAPlayingChannelChangeItsLevels) {
    writeClip(dir.file("t.wav"), sine(1000, 1.0, 0.5f));
    Channel* ch = play(open(dir.file("t.wav"), MODE_LOOP_NORMAL));
    // The order matters because one channel runs through all the cases. The steps change pan
    // alone, volume alone, pan, volume, and at last both at once from silence, so a change that
    // goes unnoticed leaves the levels of the case before.
    struct Case {
        float volume, pan;
        double left, right;
    } cases[] = {
        {1.0f, 0.0f, 0.5, 0.5},
        {1.0f, -1.0f, 0.5 * std::sqrt(2.0), 0.0},
        {0.5f, -1.0f, 0.25 * std::sqrt(2.0), 0.0},
        {0.5f, 1.0f, 0.0, 0.25 * std::sqrt(2.0)},
        {0.0f, 1.0f, 0.0, 0.0},
        {2.0f, 0.0f, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume << " pan " << c.pan);
        ASSERT_EQ(OK, ch->setVolume(c.volume));
        ASSERT_EQ(OK, ch->setPan(c.pan));
        auto out = mix(200);
        EXPECT_NEAR(c.left, toneLevel(channelOf(out, 0), 1000, 22050), 0.01);
        EXPECT_NEAR(c.right, toneLevel(channelOf(out, 1), 1000, 22050), 0.01);
    }
}

TEST_F(Mixer, SetPositionIsSampleExact) {
    // A ramp: each frame's value tells its index.
    Clip ramp;
    ramp.samples.resize(22050);
    for (size_t i = 0; i < ramp.samples.size(); ++i) ramp.samples[i] = float(i) / 32768.f;
    writeClip(dir.file("ramp.wav"), ramp, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    Sound* s = open(dir.file("ramp.wav"));
    Channel* c = play(s);
    // 500 ms x 22050 Hz is frame 11025, and nothing has been mixed yet, so the seek must decide
    // the very first sample.
    ASSERT_EQ(OK, c->setPosition(500, TIMEUNIT_MS));
    auto out = channelOf(mixFrames(4), 0);
    // Neighbouring ramp values differ by 1/32768, about 0.00003. The tolerance is far below that,
    // so being one frame off fails.
    EXPECT_NEAR(11025.0 / 32768.0, out[0], 1e-6);
    EXPECT_NEAR(11028.0 / 32768.0, out[3], 1e-6);
    ASSERT_EQ(OK, c->setPosition(100, TIMEUNIT_PCM));
    out = channelOf(mixFrames(1), 0);
    EXPECT_NEAR(100.0 / 32768.0, out[0], 1e-6);
    unsigned ms = 0;
    EXPECT_EQ(OK, c->getPosition(&ms, TIMEUNIT_PCM));
    // Frame 100 was sought and one frame mixed, which leaves the position at 101. The variable
    // holds frames here, not milliseconds.
    EXPECT_EQ(101u, ms);
    // Beyond the length a one-shot channel ends at the next update.
    ASSERT_EQ(OK, c->setPosition(5000, TIMEUNIT_MS));
    update();
    bool playing = true;
    EXPECT_EQ(ERR_INVALID_HANDLE, c->isPlaying(&playing));
}

TEST_F(Mixer, PauseFreezesThePosition) {
    writeClip(dir.file("t.wav"), sine(440, 1.0));
    Sound* s = open(dir.file("t.wav"));
    // Started paused, the channel gives pure silence yet still counts as playing.
    Channel* c = play(s, true);
    EXPECT_EQ(0.0, rms(mix(100)));
    bool paused = false, playing = false;
    EXPECT_EQ(OK, c->getPaused(&paused));
    EXPECT_TRUE(paused);
    EXPECT_EQ(OK, c->isPlaying(&playing));
    EXPECT_TRUE(playing);
    ASSERT_EQ(OK, c->setPaused(false));
    mix(200);
    ASSERT_EQ(OK, c->setPaused(true));
    mix(300);
    unsigned ms = 0;
    EXPECT_EQ(OK, c->getPosition(&ms, TIMEUNIT_MS));
    // Only the 200 ms between the two pauses count, neither the 100 ms before nor the 300 ms
    // after.
    EXPECT_EQ(200u, ms);
}

TEST_F(Mixer, SuspendFreezesEverythingAndResumeContinues) {
    writeClip(dir.file("t.wav"), sine(440, 1.0));
    Sound* s = open(dir.file("t.wav"));
    Channel* c = play(s);
    mix(100);
    const int64_t frames = soundlib::testing::mixedFrames();
    ASSERT_EQ(OK, system->mixerSuspend());
    // A suspended mixer hands out no frames at all, not even silent ones, and its frame counter
    // stands still.
    EXPECT_TRUE(mix(500).empty());
    EXPECT_EQ(frames, soundlib::testing::mixedFrames());
    ASSERT_EQ(OK, c->setVolume(0.5f));  // calls still change state
    ASSERT_EQ(OK, system->mixerResume());
    auto out = channelOf(mix(100), 0);
    // The volume set during the suspension has taken effect: the level is half that of the clip.
    EXPECT_NEAR(0.25, toneLevel(out, 440, 22050), 0.02);
    unsigned ms = 0;
    EXPECT_EQ(OK, c->getPosition(&ms, TIMEUNIT_MS));
    // 100 ms before the suspension and 100 ms after it; the 500 ms asked for in between leave no
    // trace.
    EXPECT_EQ(200u, ms);
}

TEST_F(Mixer, ChannelsBeyondTheLimitPlayVirtually) {
    stopSystem();
    // The second argument limits the audible channels to two.
    startSystem(22050, 2);
    writeClip(dir.file("t.wav"), constant(0.2, 0.1f));
    Sound* s = open(dir.file("t.wav"));
    play(s);
    play(s);
    Channel* third = play(s);
    auto out = channelOf(mix(100), 0);
    // Two channels of 0.1 add up to 0.2; an audible third would make it 0.3.
    EXPECT_NEAR(0.2, out[100], 1e-3);
    auto list = soundlib::testing::channels();
    ASSERT_EQ(3u, list.size());
    EXPECT_FALSE(list[2].audible);
    unsigned ms = 0;
    EXPECT_EQ(OK, third->getPosition(&ms, TIMEUNIT_MS));
    EXPECT_EQ(100u, ms);  // time moves on
}

TEST_F(Mixer, NegativeFrequencyPlaysBackwards) {
    Clip ramp;
    ramp.samples.resize(2205);
    // The ramp rises from 0.1 to about 0.32, so it tells the direction of play and stays above the
    // 0.05 used to find its end.
    for (size_t i = 0; i < ramp.samples.size(); ++i) ramp.samples[i] = 0.1f + float(i) / 10000.f;
    writeClip(dir.file("r.wav"), ramp, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    Sound* s = open(dir.file("r.wav"));
    Channel* c = play(s);
    float f = 0;
    ASSERT_EQ(OK, c->getFrequency(&f));
    ASSERT_EQ(OK, c->setFrequency(-f));
    // A new channel stands at frame 0, where backward play has nothing left to give, so it is
    // moved near the end before anything is mixed.
    ASSERT_EQ(OK, c->setPosition(99, TIMEUNIT_MS));
    auto out = channelOf(mix(200), 0);
    EXPECT_GT(out[0], out[100]);
    // 99 ms is about frame 2183 of 2205. Playing back down to frame 0 takes as many output frames.
    EXPECT_NEAR(2183, double(lastAbove(out, 0.05f)), 3);
    Sound* stream = open(dir.file("r.wav"), MODE_LOOP_OFF, true);
    Channel* sc = play(stream);
    // Only a fully loaded sound can run backwards. A frequency of zero is refused as a wrong
    // parameter, not as a missing feature.
    EXPECT_EQ(ERR_UNSUPPORTED, sc->setFrequency(-f));
    EXPECT_EQ(ERR_INVALID_PARAM, sc->setFrequency(0));
}

TEST_F(Mixer, OneShotEndsAndLoopWraps) {
    writeClip(dir.file("t.wav"), constant(0.1, 0.2f));
    Sound* once = open(dir.file("t.wav"));
    play(once);
    auto out = channelOf(mix(300), 0);
    // 0.1 s is 2205 frames, so the last one sounding has index 2204.
    EXPECT_EQ(2204, lastAbove(out, 0.1f));
    Sound* loop = open(dir.file("t.wav"), MODE_LOOP_NORMAL);
    Channel* c = play(loop);
    out = channelOf(mix(300), 0);
    EXPECT_EQ(int64_t(out.size()) - 1, lastAbove(out, 0.1f));
    // A level over 0.3 would mean that two passes of the loop overlap at the wrap, giving 0.4 for
    // a clip of 0.2.
    EXPECT_EQ(-1, firstAbove(std::vector<float>(out.begin(), out.end()), 0.3f));
    unsigned ms = 0;
    EXPECT_EQ(OK, c->getPosition(&ms, TIMEUNIT_MS));
    EXPECT_EQ(0u, ms);  // 300 ms into a 100 ms loop
}

TEST_F(Mixer, PeaksAreTheLargestMagnitudeOfEachChannel) {
    // 257 frames mixed in blocks of 256: a peak inside a block and one in the last lone frame.
    struct Case {
        int64_t rightAt;
        float right;
    } cases[] = {{100, -0.5f}, {256, -0.5f}, {3, 0.375f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rightAt);
        // A new system for each case keeps peaks apart: the last case expects 0.375, which a 0.5
        // held over from the earlier ones would cover.
        stopSystem();
        startSystem();
        Clip clip = silence(257.0 / 22050, 22050, 2);
        // Samples are interleaved, so 2 * frame is the left side and 2 * frame + 1 the right. The
        // weaker negative value on the left must not replace the 0.25.
        clip.samples[2 * 7] = 0.25f;
        clip.samples[2 * 9] = -0.125f;
        clip.samples[2 * c.rightAt + 1] = c.right;
        writeClip(dir.file("peaks.wav"), clip);
        play(open(dir.file("peaks.wav")));
        mixFrames(257);
        const auto stats = soundlib::testing::sinkStats();
        EXPECT_NEAR(0.25, stats.peak[0], 1e-4);
        EXPECT_NEAR(std::fabs(c.right), stats.peak[1], 1e-4);
    }
}

// Sets one of each property that a snapshot reports, and checks that the values come back from the
// listing and not just from the channel's own getters.
TEST_F(Mixer, StatsAndSnapshotDescribeTheMix) {
    writeClip(dir.file("t.wav"), sine(440, 1.0, 0.5f));
    Sound* s = open(dir.file("t.wav"));
    Channel* c = play(s);
    int tag = 5;
    ASSERT_EQ(OK, c->setUserData(&tag));
    ASSERT_EQ(OK, c->setPan(-0.5f));
    DSP* lp = nullptr;
    ASSERT_EQ(OK, system->createDSPByType(DSP_TYPE_LOWPASS, &lp));
    // The 440 Hz tone lies below the 500 Hz cutoff, so enough of it passes for the level check.
    ASSERT_EQ(OK, lp->setParameterFloat(0, 500));
    ASSERT_EQ(OK, c->addDSP(0, lp));
    mix(500);
    auto stats = soundlib::testing::sinkStats();
    EXPECT_GE(stats.frames, 11025);
    EXPECT_GT(stats.peak[0], stats.peak[1]);
    EXPECT_GT(stats.rms[0], 0.1f);
    auto list = soundlib::testing::channels();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(dir.file("t.wav"), list[0].soundName);
    EXPECT_EQ(&tag, list[0].userData);
    EXPECT_FLOAT_EQ(-0.5f, list[0].pan);
    EXPECT_NEAR(500.0, list[0].positionMs, 0.1);
    ASSERT_EQ(1u, list[0].dsps.size());
    EXPECT_EQ(DSP_TYPE_LOWPASS, list[0].dsps[0].type);
    EXPECT_FLOAT_EQ(500.f, list[0].dsps[0].params[0]);
    auto log = soundlib::testing::callLog();
    bool sawVolume = false;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    for (const auto& line : log) sawVolume |= line.rfind("Channel::setPan(", 0) == 0;
    EXPECT_TRUE(sawVolume);
}

TEST(MixerSinks, WavSinkWritesTheManualClockMix) {
    soundlib::testing::reset();
    soundlib::testing::useManualClock(true);
    TempDir dir;
    writeClip(dir.file("t.wav"), sine(440, 1.0, 0.5f));
    // The sink is chosen before the studio exists. The unknown name refused next must leave this
    // choice in place, as the file read below shows.
    ASSERT_TRUE(setSink("wav:" + dir.file("out.wav")));
    EXPECT_FALSE(setSink("speaker"));
    Studio::System* studio = nullptr;
    System* sys = nullptr;
    ASSERT_EQ(OK, Studio::System::create(&studio));
    ASSERT_EQ(OK, studio->getLowLevelSystem(&sys));
    ASSERT_EQ(OK, sys->setSoftwareFormat(22050, SPEAKERMODE_STEREO, 0));
    ASSERT_EQ(OK, studio->initialize(32, 0, 0, nullptr));
    Sound* s = nullptr;
    ASSERT_EQ(OK, sys->createSound(dir.file("t.wav").c_str(), MODE_LOOP_OFF, nullptr, &s));
    Channel* c = nullptr;
    ASSERT_EQ(OK, sys->playSound(s, nullptr, false, &c));
    for (int i = 0; i < 90; ++i) {
        // One step is 367.5 frames. Dropping the half each time would give 90 x 367 = 33030 frames
        // and not 33075.
        soundlib::testing::advance(1000.0 / 60.0);
        studio->update();
    }
    // The studio is released before the file is opened for reading, so no sink is still writing to
    // it.
    ASSERT_EQ(OK, studio->release());
    SF_INFO info{};
    SNDFILE* f = sf_open(dir.file("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(2, info.channels);
    EXPECT_EQ(22050, info.samplerate);
    EXPECT_EQ(33075, info.frames);  // 1.5 s of 1/60 s steps, fractions carried
    std::vector<float> data(size_t(info.frames) * 2);
    sf_readf_float(f, data.data(), info.frames);
    sf_close(f);
    auto left = channelOf(data, 0);
    // The clip lasts 1 s of the 1.5 s written; the silent rest would lower the tone level.
    left.resize(22050);
    EXPECT_NEAR(0.5, toneLevel(left, 440, 22050), 0.01);
    // Sink and clock are settings of the whole process, so they are put back for the tests that
    // follow.
    soundlib::testing::reset();
}

// End callbacks seen by playOnceInRealTime's channel.
int g_realTimeEnds = 0;

// Plays `file` once on a new studio (22050 Hz stereo, mixing blocks of `blockFrames`) and updates
// the studio until the channel's end callback has run, for 10 s at the most: the sink mixes in real
// time. The caller releases `studio`.
void playOnceInRealTime(const std::string& file, unsigned blockFrames, Studio::System*& studio, System*& sys) {
    ASSERT_EQ(OK, Studio::System::create(&studio));
    ASSERT_EQ(OK, studio->getLowLevelSystem(&sys));
    ASSERT_EQ(OK, sys->setSoftwareFormat(22050, SPEAKERMODE_STEREO, 0));
    ASSERT_EQ(OK, sys->setDSPBufferSize(blockFrames, 4));
    ASSERT_EQ(OK, studio->initialize(32, 0, 0, nullptr));
    Sound* s = nullptr;
    ASSERT_EQ(OK, sys->createSound(file.c_str(), MODE_LOOP_OFF, nullptr, &s));
    g_realTimeEnds = 0;
    Channel* c = nullptr;
    ASSERT_EQ(OK, sys->playSound(s, nullptr, false, &c));
    ASSERT_EQ(OK, c->setCallback([](ChannelControl*, ControlType, CallbackType, void*, void*) {
        ++g_realTimeEnds;
        return OK;
    }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // At the deadline the loop just ends with the count at 0, and the caller's check for one end
    // fails instead of the test hanging.
    while (g_realTimeEnds == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        studio->update();
    }
}

TEST(MixerSinks, RealTimeNullSinkAdvancesByTheWallClock) {
    soundlib::testing::reset();
    TempDir dir;
    writeClip(dir.file("t.wav"), sine(440, 0.2, 0.5f));
    Studio::System* studio = nullptr;
    System* sys = nullptr;
    ASSERT_NO_FATAL_FAILURE(playOnceInRealTime(dir.file("t.wav"), 256, studio, sys));
    EXPECT_EQ(1, g_realTimeEnds);
    // 0.2 s is 4410 frames. More is fine, since the mix goes on after the sound has ended.
    EXPECT_GE(soundlib::testing::mixedFrames(), 4410);
    ASSERT_EQ(OK, studio->release());
    soundlib::testing::reset();
}

TEST(MixerSinks, DeviceSinkPullsTheMixFromItsCallback) {
    // SDL's dummy driver calls the device callback in real time without sound hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    soundlib::testing::reset();
    TempDir dir;
    writeClip(dir.file("t.wav"), sine(440, 0.2, 0.5f));
    ASSERT_TRUE(setSink("device"));
    Studio::System* studio = nullptr;
    System* sys = nullptr;
    ASSERT_NO_FATAL_FAILURE(playOnceInRealTime(dir.file("t.wav"), 512, studio, sys));
    EXPECT_EQ(1, g_realTimeEnds);
    EXPECT_GT(soundlib::testing::sinkStats().peak[0], 0.4f);
    ASSERT_EQ(OK, sys->mixerSuspend());
    const int64_t frozen = soundlib::testing::mixedFrames();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A callback that still mixed would have added some 2205 frames in those 100 ms.
    EXPECT_EQ(frozen, soundlib::testing::mixedFrames());
    ASSERT_EQ(OK, sys->mixerResume());
    ASSERT_EQ(OK, studio->release());
    soundlib::testing::reset();
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
