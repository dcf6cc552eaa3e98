// Opening sounds: formats, paths, blocking and non-blocking opens, open states, system set-up.

#include <sndfile.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "fmod/Output.h"
#include "support_audio.h"

using namespace soundlib;
using namespace soundtest;

namespace {

// Reads just the state; the other results may be left out by passing null. It starts from ERROR,
// so a call that fails without writing is not mistaken for a ready sound.
OpenState stateOf(Sound* s) {
    OpenState st = OPENSTATE_ERROR;
    EXPECT_EQ(OK, s->getOpenState(&st, nullptr, nullptr, nullptr));
    return st;
}

// Fixture for opens under the hand-driven clock, where a pending open settles only at an update,
// so a test can look at the states in between. The OpenSystem tests set up their own studio,
// either to check the set-up order or to run the real loader thread.
class Open : public SoundTest {};

struct FormatCase {
    const char* file;
    int format;
    int rate;
    int channels;
    bool exactLength;  // lossy formats may pad a few frames
};

// Writes one second of a 440 Hz tone in each format and opens it both as a stream and loaded
// whole, as both ways must agree on length, rate and sound.
TEST_F(Open, DecodesEveryFormatWithItsExactLength) {
    const FormatCase cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, true},
        {"b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, true},
        {"c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, true},
        {"d.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, true},
        {"e.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1, false},
    };
    for (const auto& fc : cases) {
        SCOPED_TRACE(fc.file);
        writeClip(dir.file(fc.file), sine(440, 1.0, 0.5f, fc.rate, fc.channels), fc.format);
        for (bool stream : {false, true}) {
            Sound* s = open(dir.file(fc.file), MODE_LOOP_OFF, stream);
            ASSERT_NE(nullptr, s);
            EXPECT_EQ(OPENSTATE_READY, stateOf(s));
            unsigned ms = 0, frames = 0;
            EXPECT_EQ(OK, s->getLength(&ms, TIMEUNIT_MS));
            EXPECT_EQ(OK, s->getLength(&frames, TIMEUNIT_PCM));
            if (fc.exactLength) {
                EXPECT_EQ(1000u, ms);
                // One second holds as many frames as the rate. The length is counted at the file's
                // own rate, not at the mixer's 22050 Hz.
                EXPECT_EQ(unsigned(fc.rate), frames);
            } else {
                // An MP3 may come out up to 60 ms off, because the encoder works in whole frames
                // and adds padding.
                EXPECT_NEAR(1000.0, ms, 60.0);
            }
            Channel* c = play(s);
            float f = 0;
            EXPECT_EQ(OK, c->getFrequency(&f));
            // A new channel runs at the rate of its file; the mixer does the conversion.
            EXPECT_FLOAT_EQ(float(fc.rate), f);
            auto out = channelOf(mix(500), 0);
            EXPECT_GT(toneLevel(out, 440, 22050), 0.4);
            // Half of the clip is still unplayed, so releasing the sound also keeps its tone out
            // of the next round.
            EXPECT_EQ(OK, s->release());
        }
    }
}

// An existing file that cannot be decoded gives a format error, even when it holds no bytes at
// all. A missing file, a directory and an asset name that climbs out with \"..\" all count as not
// found.
TEST_F(Open, BlockingFailuresGiveTheirErrorAndNoSound) {
    // The temporary stream is destroyed at the end of the statement, which closes the file with
    // its text written before any open.
    std::ofstream(dir.file("junk.wav")) << "RIFF this is not a wave file at all";
    std::ofstream(dir.file("empty.mp3")).flush();
    struct Case {
        std::string name;
        Result expected;
    } cases[] = {
        {dir.file("missing.wav"), ERR_FILE_NOT_FOUND},
        {dir.file("junk.wav"), ERR_FORMAT},
        {dir.file("empty.mp3"), ERR_FORMAT},
        {dir.path(), ERR_FILE_NOT_FOUND},
        {"file:///android_asset/../etc/passwd", ERR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool stream : {false, true}) {
            // A made-up non-null pointer, never followed. It shows that a failed open sets the
            // result to null and does not merely leave it alone.
            Sound* s = reinterpret_cast<Sound*>(uintptr_t(1));
            Result r = stream ? system->createStream(c.name.c_str(), MODE_LOOP_OFF, nullptr, &s)
                              : system->createSound(c.name.c_str(), MODE_LOOP_OFF, nullptr, &s);
            EXPECT_EQ(c.expected, r);
            EXPECT_EQ(nullptr, s);
        }
    }
}

// A non-blocking open reports OK even for a missing or broken file. The failure shows only later,
// in the state of the sound.
TEST_F(Open, NonBlockingOpensSettleAtTheUpdate) {
    writeClip(dir.file("ok.wav"), sine(440, 0.5));
    std::ofstream(dir.file("junk.ogg")) << "OggS but nothing more";
    // Holds the opens back for two updates, so LOADING must last through the first and end at the
    // second.
    soundlib::testing::setOpenDelayUpdates(2);
    Sound *ok = nullptr, *missing = nullptr, *junk = nullptr;
    const Mode mode = MODE_NONBLOCKING | MODE_LOOP_OFF;
    ASSERT_EQ(OK, system->createStream(dir.file("ok.wav").c_str(), mode, nullptr, &ok));
    ASSERT_EQ(OK, system->createStream(dir.file("missing.wav").c_str(), mode, nullptr, &missing));
    ASSERT_EQ(OK, system->createStream(dir.file("junk.ogg").c_str(), mode, nullptr, &junk));
    for (Sound* s : {ok, missing, junk}) EXPECT_EQ(OPENSTATE_LOADING, stateOf(s));
    Channel* c = nullptr;
    // Until the open has settled, neither playing nor asking for the length works; both say not
    // ready, which is no final error.
    EXPECT_EQ(ERR_NOT_READY, system->playSound(ok, nullptr, false, &c));
    unsigned len = 7;
    EXPECT_EQ(ERR_NOT_READY, ok->getLength(&len, TIMEUNIT_MS));
    update();
    for (Sound* s : {ok, missing, junk}) EXPECT_EQ(OPENSTATE_LOADING, stateOf(s));
    update();
    EXPECT_EQ(OPENSTATE_READY, stateOf(ok));
    EXPECT_EQ(OPENSTATE_ERROR, stateOf(missing));
    EXPECT_EQ(OPENSTATE_ERROR, stateOf(junk));
    unsigned pct = 0;
    ASSERT_EQ(OK, ok->getOpenState(nullptr, &pct, nullptr, nullptr));
    EXPECT_EQ(100u, pct);
    // A sound whose open failed is still a handle, and its owner has to release it.
    EXPECT_EQ(OK, missing->release());
}

// The state of a stream depends on its channel: PLAYING from the start of play, SEEKING from a
// position change to the next update, and READY again once the channel has ended.
TEST_F(Open, StreamStatesFollowItsChannel) {
    writeClip(dir.file("s.wav"), sine(440, 0.3));
    Sound* s = open(dir.file("s.wav"), MODE_LOOP_OFF, true);
    EXPECT_EQ(OPENSTATE_READY, stateOf(s));
    Channel* c = play(s);
    EXPECT_EQ(OPENSTATE_PLAYING, stateOf(s));
    mix(50);
    ASSERT_EQ(OK, c->setPosition(100, TIMEUNIT_MS));
    EXPECT_EQ(OPENSTATE_SEEKING, stateOf(s));
    update();
    EXPECT_EQ(OPENSTATE_PLAYING, stateOf(s));
    // After the seek to 100 ms, 200 ms of the 300 ms clip remain, so 400 ms run well past its end.
    mix(400);
    update();
    EXPECT_EQ(OPENSTATE_READY, stateOf(s));
    // A loaded sound never reads PLAYING.
    Sound* whole = open(dir.file("s.wav"));
    play(whole);
    EXPECT_EQ(OPENSTATE_READY, stateOf(whole));
}

TEST_F(Open, FailOpenAndLengthOverrideHooks) {
    writeClip(dir.file("real.wav"), sine(440, 0.5));
    // The file exists and is sound, so the errors below come from the hook alone.
    soundlib::testing::failOpen("*real.wav");
    // Gives a length to a name with no file behind it. The name is written relative to the assets,
    // yet it applies to the full asset address opened below.
    soundlib::testing::setLengthOverride("vqsounds/none.mp3", 250);
    Sound* s = nullptr;
    EXPECT_EQ(ERR_FILE_NOT_FOUND, system->createSound(dir.file("real.wav").c_str(), MODE_LOOP_OFF, nullptr, &s));
    // The same forced failure by the other route: the call succeeds and the error appears at the
    // update.
    ASSERT_EQ(OK, system->createStream(dir.file("real.wav").c_str(), MODE_NONBLOCKING, nullptr, &s));
    update();
    EXPECT_EQ(OPENSTATE_ERROR, stateOf(s));

    Sound* silent = nullptr;
    ASSERT_EQ(OK, system->createStream("file:///android_asset/vqsounds/none.mp3", MODE_NONBLOCKING | MODE_LOOP_OFF,
                                       nullptr, &silent));
    update();
    ASSERT_EQ(OPENSTATE_READY, stateOf(silent));
    unsigned ms = 0;
    EXPECT_EQ(OK, silent->getLength(&ms, TIMEUNIT_MS));
    EXPECT_EQ(250u, ms);
    Channel* c = play(silent);
    auto out = mix(200);
    EXPECT_EQ(0.0, rms(out));
    bool playing = false;
    update();
    EXPECT_EQ(OK, c->isPlaying(&playing));
    // 200 of 250 ms have gone by, so the channel must still live; the 60 ms mixed next carry it
    // past the end.
    EXPECT_TRUE(playing);
    mix(60);
    update();
    EXPECT_EQ(ERR_INVALID_HANDLE, c->isPlaying(&playing));
}

// The asset prefix is replaced by the root directory, while an absolute path stays as it is.
// Opening a sound goes through the same mapping, which the createSound call confirms.
TEST_F(Open, AssetNamesMapToTheAssetRoot) {
    ASSERT_EQ(0, ::mkdir(dir.file("vqsounds").c_str(), 0700));
    writeClip(dir.file("vqsounds/click.wav"), sine(440, 0.2));
    setAssetRoot(dir.path());
    EXPECT_EQ(dir.path() + "/vqsounds/click.wav", resolveSoundPath("file:///android_asset/vqsounds/click.wav"));
    EXPECT_EQ("/abs/x.wav", resolveSoundPath("/abs/x.wav"));
    EXPECT_EQ("", resolveSoundPath("file:///android_asset/a/../../x.wav"));
    EXPECT_EQ("", resolveSoundPath("../x.wav"));
    Sound* s = nullptr;
    EXPECT_EQ(OK, system->createSound("file:///android_asset/vqsounds/click.wav", MODE_LOOP_OFF, nullptr, &s));
    EXPECT_NE(nullptr, s);
}

TEST_F(Open, ExtendedInfoMustCarryItsSize) {
    writeClip(dir.file("a.wav"), sine(440, 0.5));
    // The braces set the remaining fields to zero, so only those filled in below ask for
    // something.
    CreateSoundExInfo ex{};
    // A size other than that of the structure is refused before any other field can count.
    ex.cbsize = 148;
    Sound* s = nullptr;
    EXPECT_EQ(ERR_INVALID_PARAM, system->createStream(dir.file("a.wav").c_str(), MODE_LOOP_OFF, &ex, &s));
    ex.cbsize = sizeof(ex);
    ex.decodeBufferSize = 1000;
    ex.initialSeekPosition = 250;
    ex.initialSeekUnit = TIMEUNIT_MS;
    ASSERT_EQ(OK, system->createStream(dir.file("a.wav").c_str(), MODE_LOOP_OFF, &ex, &s));
    Channel* c = play(s);
    unsigned pos = 0;
    EXPECT_EQ(OK, c->getPosition(&pos, TIMEUNIT_MS));
    // Nothing has been mixed yet, so the 250 ms come from the initial seek alone.
    EXPECT_EQ(250u, pos);
}

// Walks through the set-up in order: create, settings, initialise, use, release. Calls made too
// early or too late must fail with an error that says which, and without changing anything.
TEST(OpenSystem, HeaderVersionAndSetupOrder) {
    soundlib::testing::reset();
    soundlib::testing::useManualClock(true);
    // Another made-up pointer: a refused create has to overwrite it with null.
    Studio::System* studio = reinterpret_cast<Studio::System*>(uintptr_t(8));
    EXPECT_EQ(ERR_HEADER_MISMATCH, Studio::System::create(&studio, 0x00010905));
    EXPECT_EQ(nullptr, studio);
    ASSERT_EQ(OK, Studio::System::create(&studio, HEADER_VERSION));
    System* sys = nullptr;
    ASSERT_EQ(OK, studio->getLowLevelSystem(&sys));
    Sound* s = nullptr;
    // The low-level system can be fetched and configured before initialisation, but it opens no
    // sounds until then.
    EXPECT_EQ(ERR_UNINITIALIZED, sys->createSound("/x.wav", 0, nullptr, &s));
    EXPECT_EQ(ERR_INVALID_PARAM, sys->setSoftwareFormat(1000, SPEAKERMODE_STEREO, 0));
    EXPECT_EQ(ERR_INVALID_PARAM, sys->setOutput(7));
    EXPECT_EQ(OK, sys->setOutput(OUTPUTTYPE_DEFAULT));
    EXPECT_EQ(OK, sys->setSoftwareFormat(22050, SPEAKERMODE_STEREO, 0));
    ASSERT_EQ(OK, studio->initialize(32, 0, 0, nullptr));
    EXPECT_EQ(22050, soundlib::testing::mixerRate());
    // After initialisation the mixer settings are fixed.
    EXPECT_EQ(ERR_INITIALIZED, sys->setSoftwareFormat(48000, SPEAKERMODE_STEREO, 0));
    EXPECT_EQ(ERR_INITIALIZED, sys->setOutput(OUTPUTTYPE_DEFAULT));
    EXPECT_EQ(ERR_INITIALIZED, sys->setDSPBufferSize(2048, 4));
    // The stream buffer size, unlike the settings refused above, can still be changed on a running
    // system.
    EXPECT_EQ(OK, sys->setStreamBufferSize(0x80000, TIMEUNIT_RAWBYTES));
    // The refused 48000 must not have slipped through.
    EXPECT_EQ(22050, soundlib::testing::mixerRate());
    Studio::Bank* bank = nullptr;
    // Banks are not supported, so no event can be found either, while unloading everything with
    // nothing loaded succeeds.
    EXPECT_EQ(ERR_UNSUPPORTED, studio->loadBankFile("file:///android_asset/x.bank", 0, &bank));
    EXPECT_EQ(OK, studio->unloadAll());
    Studio::EventDescription* desc = nullptr;
    EXPECT_EQ(ERR_EVENT_NOT_FOUND, studio->getEvent("event:/x", &desc));
    EXPECT_EQ(OK, studio->release());

    ASSERT_EQ(OK, Studio::System::create(&studio, HEADER_VERSION));
    ASSERT_EQ(OK, studio->initialize(32, 0, 0, nullptr));
    // With no format set the rate is 48000; the 22050 of the released system must not carry over
    // to a new one.
    EXPECT_EQ(48000, soundlib::testing::mixerRate());
    EXPECT_EQ(OK, studio->release());
    soundlib::testing::reset();
}

// Here the clock is real and the opens are worked off in the background, so the test polls for the
// result and does not count updates.
TEST(OpenSystem, LoaderThreadMovesANonBlockingOpenToReady) {
    soundlib::testing::reset();
    TempDir dir;
    writeClip(dir.file("a.ogg"), sine(440, 3.0, 0.5f, 44100, 2), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    Studio::System* studio = nullptr;
    System* sys = nullptr;
    ASSERT_EQ(OK, Studio::System::create(&studio, HEADER_VERSION));
    ASSERT_EQ(OK, studio->getLowLevelSystem(&sys));
    ASSERT_EQ(OK, studio->initialize(32, 0, 0, nullptr));
    Sound *stream = nullptr, *whole = nullptr, *missing = nullptr;
    ASSERT_EQ(OK, sys->createStream(dir.file("a.ogg").c_str(), MODE_NONBLOCKING | MODE_LOOP_OFF, nullptr, &stream));
    ASSERT_EQ(OK, sys->createSound(dir.file("a.ogg").c_str(), MODE_NONBLOCKING | MODE_LOOP_OFF, nullptr, &whole));
    ASSERT_EQ(OK, sys->createStream(dir.file("no.ogg").c_str(), MODE_NONBLOCKING, nullptr, &missing));
    // A failed open counts as settled too, otherwise the missing file would keep the loop running
    // until the deadline.
    auto settled = [](Sound* s) {
        OpenState st = OPENSTATE_LOADING;
        s->getOpenState(&st, nullptr, nullptr, nullptr);
        return st != OPENSTATE_LOADING;
    };
    // 20 s is only an upper bound for slow machines. If it runs out, the state checks below fail.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(settled(stream) && settled(whole) && settled(missing)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        studio->update();
    }
    OpenState st;
    ASSERT_EQ(OK, stream->getOpenState(&st, nullptr, nullptr, nullptr));
    EXPECT_EQ(OPENSTATE_READY, st);
    ASSERT_EQ(OK, whole->getOpenState(&st, nullptr, nullptr, nullptr));
    EXPECT_EQ(OPENSTATE_READY, st);
    ASSERT_EQ(OK, missing->getOpenState(&st, nullptr, nullptr, nullptr));
    EXPECT_EQ(OPENSTATE_ERROR, st);
    unsigned ms = 0;
    EXPECT_EQ(OK, whole->getLength(&ms, TIMEUNIT_MS));
    EXPECT_EQ(3000u, ms);
    // A stream released while its loader still decodes is cancelled cleanly.
    Channel* c = nullptr;
    // Playing the stream first means that the release also has to deal with a channel still using
    // it.
    EXPECT_EQ(OK, sys->playSound(stream, nullptr, false, &c));
    EXPECT_EQ(OK, stream->release());
    EXPECT_EQ(OK, studio->release());
    soundlib::testing::reset();
}

}  // namespace

namespace {

// The clip is 30 s long so that decoding cannot finish at once, while the buffers are kept small:
// 4410 frames are 100 ms at 44100 Hz.
TEST(OpenSystem, AStreamPlaysWhileItsLoaderStillDecodes) {
    soundlib::testing::reset();
    TempDir dir;
    writeClip(dir.file("long.flac"), sine(330, 30.0, 0.5f, 44100, 2), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    Studio::System* studio = nullptr;
    System* sys = nullptr;
    ASSERT_EQ(OK, Studio::System::create(&studio));
    ASSERT_EQ(OK, studio->getLowLevelSystem(&sys));
    ASSERT_EQ(OK, sys->setDSPBufferSize(256, 4));
    ASSERT_EQ(OK, sys->setStreamBufferSize(4410, TIMEUNIT_PCM));
    ASSERT_EQ(OK, studio->initialize(32, 0, 0, nullptr));
    CreateSoundExInfo ex{};
    ex.cbsize = sizeof(ex);
    ex.decodeBufferSize = 4410;
    Sound* s = nullptr;
    ASSERT_EQ(OK, sys->createStream(dir.file("long.flac").c_str(), MODE_LOOP_NORMAL, &ex, &s));
    // Starts at 100, so a call that leaves it unwritten fails the check.
    unsigned pct = 100;
    bool busy = false;
    ASSERT_EQ(OK, s->getOpenState(nullptr, &pct, nullptr, &busy));
    EXPECT_LT(pct, 100u);  // ready after the read-ahead, long before the end
    Channel* c = nullptr;
    ASSERT_EQ(OK, sys->playSound(s, nullptr, false, &c));
    unsigned pos = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // 200 ms is twice the 4410-frame buffer. Getting there takes sound that the loader delivered
    // after the stream was first ready.
    while (pos < 200 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        studio->update();
        c->getPosition(&pos, TIMEUNIT_MS);
    }
    EXPECT_GE(pos, 200u);
    // The position alone could advance over silence; the peak shows that decoded sound reached the
    // sink.
    EXPECT_GT(soundlib::testing::sinkStats().peak[0], 0.3f);
    // Released while the loader may still be decoding.
    EXPECT_EQ(OK, s->release());
    EXPECT_EQ(OK, studio->release());
    soundlib::testing::reset();
}

}  // namespace
