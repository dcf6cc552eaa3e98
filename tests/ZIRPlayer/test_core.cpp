// The animation core: step order at the timing edges, end actions, sequences, callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "ZIRPlayer/Core.h"
#include "ZIRPlayer/Exception.h"
#include "support_fixtures.h"

using namespace zirtest;
using ZIR::Core;

namespace {

// Drives a core by hand-fed time steps over small generated files and compares what a recording
// renderer saw with lists worked out beforehand. A typical test writes an animation to a temporary
// file, builds a core on it with a RecordingFactory, empties the log of the draw made during
// construction, then calls play and update and reads the recorded frames, calls or events. Two
// tables cover which frames are drawn and which repeats may be left out. Single tests cover the
// clock, callback order and lifetime, settings, the render target and released GL resources.
constexpr uint32_t END = Core::ANIM_SEEK_END;

// One row of the stepping table. The range a to b counts positions in the sequence, while drawn
// lists file frames: with the sequence {7, 3}, position 0 is file frame 7.
struct StepCase {
    const char* name;
    int fileFrames;
    std::vector<ZIR::AnimRange> sequence;  // empty: the whole file
    uint8_t action;
    uint32_t a, b;
    int updates;
    std::vector<int> drawn;  // file frames, the one drawn by play first
    bool playingAfter;
};

class CoreSteps : public ::testing::TestWithParam<StepCase> {};

// An update of 0.1 s is enough for one step in these files, so the number of updates sets the
// number of steps. Updates left over after a pause draw nothing: pause_to_end takes 12 updates but
// adds only nine frames to the one from play.
TEST_P(CoreSteps, DrawsTheRangeAndActsAtItsEnd) {
    const StepCase& c = GetParam();
    RecordingFactory factory;
    Core core(writeTemp(numbered(c.fileFrames), std::string(c.name) + ".zir"), 1.0f, &factory);
    ZIR::AnimSet sequence;
    for (const auto& r : c.sequence) sequence.addPart(r);
    if (!c.sequence.empty()) core.setAnimSet(&sequence);
    // The range is set before the end action because setEndAction takes the range's start as it
    // stands at that moment. That makes stop_range jump back to 2; if the range came only with
    // play, the jump would go to 0, as in StopActionKeepsTheStartItWasGiven.
    core.setAB(c.a, c.b);
    core.setEndAction(c.action);
    // Building the core draws, and so does setting a sequence while it is paused. Emptying the
    // list here makes the frame drawn by play the first entry.
    factory.recording->frames.clear();
    core.play(c.a, c.b);
    for (int i = 0; i < c.updates; ++i) core.update(0.1f);
    EXPECT_EQ(factory.recording->frames, c.drawn);
    EXPECT_EQ(core.isPlaying(), c.playingAfter);
}

const uint8_t PAUSE = Core::END_ACTION_PAUSE, REPEAT = Core::END_ACTION_REPEAT, STOP = Core::END_ACTION_STOP;

// On the range 2 to 5, PAUSE and STOP still draw frame 6, one past b, while REPEAT jumps to 2 in
// its place. Up to END, PAUSE finishes on frame 9, but REPEAT draws 0 to 8 and jumps back where 9
// was due; 7 to 3 repeated likewise leaves out 3. A start of 7 in a three-frame sequence is
// clamped to position 2, file frame 4. The range 1 to 5 over three file frames keeps its five
// positions, those past the end showing frame 2.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreSteps,
    ::testing::Values(
        StepCase{"pause_to_end", 10, {}, PAUSE, 0, END, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false},
        StepCase{"repeat_to_end", 10, {}, REPEAT, 0, END, 19,
                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1}, true},
        StepCase{"pause_range", 10, {}, PAUSE, 2, 5, 8, {2, 3, 4, 5, 6}, false},
        StepCase{"repeat_range", 10, {}, REPEAT, 2, 5, 8, {2, 3, 4, 5, 2, 3, 4, 5, 2}, true},
        StepCase{"stop_range", 10, {}, STOP, 2, 5, 8, {2, 3, 4, 5, 6, 2}, false},
        StepCase{"one_frame_pause_ends", 1, {}, PAUSE, 0, END, 3, {0, 0}, false},
        StepCase{"one_frame_repeat_loops", 1, {}, REPEAT, 0, END, 3, {0, 0, 0, 0}, true},
        StepCase{"descending_sequence", 10, {{7, 3}}, PAUSE, 0, END, 6, {7, 6, 5, 4, 3}, false},
        StepCase{"descending_repeat", 10, {{7, 3}}, REPEAT, 0, END, 5, {7, 6, 5, 4, 7, 6}, true},
        StepCase{"joined_ranges", 10, {{0, 2}, {8, 9}}, PAUSE, 0, END, 6, {0, 1, 2, 8, 9}, false},
        StepCase{"start_beyond_sequence_clamps", 10, {{2, 4}}, PAUSE, 7, END, 2, {4, 4}, false},
        StepCase{"sequence_beyond_file_stays_in_file", 3, {{1, 5}}, PAUSE, 0, END, 6, {1, 2, 2, 2, 2}, false}),
    [](const ::testing::TestParamInfo<StepCase>& i) { return std::string(i.param.name); });

// Returns a paused core with the draw made during construction already removed from both logs. The
// callers declare the factory before the core, so it is destroyed after it.
std::unique_ptr<Core> numberedCore(int frames, RecordingFactory& factory, const std::string& name) {
    auto core = std::make_unique<Core>(writeTemp(numbered(frames), name + ".zir"), 1.0f, &factory);
    factory.recording->frames.clear();
    factory.recording->events.clear();
    return core;
}

TEST(CoreClock, ResumingAtTheEndRedrawsTheSequencesLastFrame) {
    RecordingFactory factory;
    auto core = numberedCore(10, factory, "resume");
    ZIR::AnimSet sequence(ZIR::AnimRange{2, 4});
    core->setAnimSet(&sequence);
    core->play(0, END);
    // setAnimSet has shown file frame 2 on the paused core and play has drawn it again. Two of
    // these updates draw 3 and 4, which ends playback, and the other two do nothing. After resume,
    // one more update draws 4 again and pauses instead of running past the end.
    for (int i = 0; i < 4; ++i) core->update(0.1f);
    ASSERT_FALSE(core->isPlaying());
    core->resume();
    EXPECT_TRUE(core->update(0.1f));
    EXPECT_EQ(factory.recording->frames, (std::vector<int>{2, 2, 3, 4, 4}));
    EXPECT_FALSE(core->isPlaying());
    // The current frame is a position in the sequence, not a file frame: position 2 shows file
    // frame 4.
    EXPECT_EQ(core->getCurrentFrame(), 2);
}

TEST(CoreClock, StopActionKeepsTheStartItWasGiven) {
    RecordingFactory factory;
    auto core = numberedCore(10, factory, "stopstart");
    core->setEndAction(Core::END_ACTION_STOP);  // the range starts at 0 now
    // play sets the range to 2 to 4 but leaves the target of the stop jump alone. Frame 5 is drawn
    // as the one past the end, and then the core goes to 0, not to 2.
    core->play(2, 4);
    for (int i = 0; i < 5; ++i) core->update(0.1f);
    EXPECT_EQ(factory.recording->frames, (std::vector<int>{2, 3, 4, 5, 0}));
    EXPECT_FALSE(core->isPlaying());
    EXPECT_EQ(core->getCurrentFrame(), 0);
    EXPECT_EQ(core->getRealLastRenderedFrame(), 1u);
}

TEST(CoreCallbacks, AnotherCoresUpdateInsideACallbackKeepsBothQueuesApart) {
    RecordingFactory fa, fb;
    auto a = numberedCore(10, fa, "nested_a");
    auto b = numberedCore(10, fb, "nested_b");
    std::vector<std::string> log;
    a->addCallback(new ZIR::Callback(ZIR::Callback::CALLBACK_TYPE_EVERYFRAME, [&](ZIR::Callback* cb) {
        log.push_back(cb->getParent() == a.get() ? "a1" : "a1-wrong-core");
        // Stepping b from inside a1 runs b's frame and its callback to completion before a goes on
        // to a2. Both cores use the one CallbackPool instance, so b's run must neither take a2 out
        // of turn nor change the parent that a2 sees.
        b->update(0.1f);
    }));
    a->addCallback(new ZIR::Callback(ZIR::Callback::CALLBACK_TYPE_EVERYFRAME, [&](ZIR::Callback* cb) {
        log.push_back(cb->getParent() == a.get() ? "a2" : "a2-wrong-core");
    }));
    b->addCallback(new ZIR::Callback(ZIR::Callback::CALLBACK_TYPE_EVERYFRAME, [&](ZIR::Callback* cb) {
        log.push_back(cb->getParent() == b.get() ? "b" : "b-wrong-core");
    }));
    // play draws without running callbacks, so the log is still empty when a is updated.
    a->play(0, END);
    b->play(0, END);
    a->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b", "a2"}));
}

TEST(CoreClock, DrawsWhenTheAccumulatedTimeReachesTheFrameTime) {
    RecordingFactory factory;
    auto core = numberedCore(10, factory, "clock");
    core->setFps(30);
    core->setEndAction(Core::END_ACTION_REPEAT);
    core->play(0, END);
    std::vector<bool> drawn;
    // At 30 frames a second a frame takes 1/30 s. One step of 1/60 s falls short and the second
    // reaches it exactly, which already counts as due. Six steps therefore draw on the second,
    // fourth and sixth: frames 1, 2 and 3 after the 0 from play.
    for (int i = 0; i < 6; ++i) drawn.push_back(core->update(1.0f / 60));
    EXPECT_EQ(drawn, (std::vector<bool>{false, true, false, true, false, true}));
    // Long steps never skip frames: one frame per update.
    factory.recording->frames.clear();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(core->update(0.5f));
    EXPECT_EQ(factory.recording->frames, (std::vector<int>{4, 5, 6}));
    // Paused: nothing, and nonsense times keep the clock sane.
    core->pause();
    EXPECT_FALSE(core->update(10.0f));
    core->resume();
    // A NaN added to the stored time would make every later comparison with the frame time false,
    // and playback would stand still for good. This step must draw nothing and leave the clock
    // able to draw on the next normal one.
    EXPECT_FALSE(core->update(std::nanf("")));
    EXPECT_TRUE(core->update(1.0f));
}

TEST(CoreCallbacks, RunAfterTheirFrameInQueueOrder) {
    RecordingFactory factory;
    auto core = numberedCore(10, factory, "callbacks");
    // The recorder puts f and the frame number into the same list that the callbacks push to, so
    // one list shows how draws and callbacks interleave.
    auto& events = factory.recording->events;
    // The inner lambda copies t, because the parameter is gone once tag has returned. It keeps
    // events by reference, as the list lives in the recording.
    auto tag = [&events](const char* t) { return [&events, t](ZIR::Callback*) { events.push_back(t); }; };
    core->addCallback(new ZIR::Callback(5u, tag("n5")));
    core->addCallback(new ZIR::Callback(9u, tag("n9")));
    core->addCallback(new ZIR::Callback(ZIR::Callback::CALLBACK_TYPE_EVERYFRAME, tag("every")));
    core->addCallback(new ZIR::Callback(ZIR::Callback::CALLBACK_TYPE_ENDFRAME, tag("end")));
    core->setEndAction(Core::END_ACTION_REPEAT);
    core->play(0, END);
    // Eight steps draw f1 to f8, the ninth jumps back to f0 and the tenth draws f1. Frame 9 is
    // never drawn, so its callback has to be run by the jump or it would be lost in a loop.
    for (int i = 0; i < 10; ++i) core->update(0.1f);
    const std::vector<std::string> expected = {
        "f0",                                                        // play: no callbacks
        "f1", "every", "f2", "every", "f3", "every", "f4", "every",  //
        "f5", "n5", "every",                                         // normal after its frame
        "f6", "every", "f7", "every", "f8", "every",                 //
        "f0", "n9", "every", "end",                                  // jump back: 9's callbacks run
        "f1", "every"};
    EXPECT_EQ(events, expected);
    // The pool is shared and outlives this core, so nothing may stay queued once update has
    // returned.
    EXPECT_EQ(ZIR::CallbackPool::m_instance.size(), 0u);
}

TEST(CoreCallbacks, EndCallbacksRunAfterTheEndFunction) {
    RecordingFactory factory;
    auto core = numberedCore(3, factory, "endorder");
    auto& events = factory.recording->events;
    core->addCallback(new ZIR::Callback(ZIR::Callback::CALLBACK_TYPE_ENDFRAME, [&](ZIR::Callback* cb) {
        // Reading the state inside the callback shows that the pause was applied first. Two
        // updates draw f1 and f2 and reach the end; the other two find the core paused, so the
        // callback runs once.
        events.push_back(core->isPlaying() ? "end-playing" : "end-paused");
        EXPECT_EQ(cb->getParent(), core.get());
    }));
    core->play(0, END);
    for (int i = 0; i < 4; ++i) core->update(0.1f);
    EXPECT_EQ(events, (std::vector<std::string>{"f0", "f1", "f2", "end-paused"}));
}

TEST(CoreCallbacks, AddedTwiceRunsOnceAndIsFreedOnRemoval) {
    RecordingFactory factory;
    auto core = numberedCore(10, factory, "twice");
    // The shared int tracks the callback's lifetime. After the local pointer is reset, the copy
    // captured by the lambda is the sole owner, so watch expires exactly when the callback object
    // is destroyed.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    int runs = 0;
    auto* cb = new ZIR::Callback(ZIR::Callback::CALLBACK_TYPE_EVERYFRAME, [alive, &runs](ZIR::Callback*) { ++runs; });
    alive.reset();
    core->addCallback(cb);
    core->addCallback(cb);
    EXPECT_EQ(core->getCallbacks().size(), 1u);
    // Adding the same callback again takes no second reference. With two, the single removal below
    // would leave the object alive.
    EXPECT_EQ(cb->getReferenceCount(), 1);
    core->play(0, END);
    core->update(0.1f);
    EXPECT_EQ(runs, 1);
    // This drops the last reference and deletes the callback, so cb must not be used from here on.
    core->removeCallback(cb);
    EXPECT_TRUE(watch.expired());  // deleted with its last reference
    core->update(0.1f);
    EXPECT_EQ(runs, 1);
}

TEST(CoreCallbacks, CallbackMayRemoveItselfWhileQueued) {
    RecordingFactory factory;
    auto core = numberedCore(10, factory, "selfremove");
    int runs = 0;
    core->addCallback(new ZIR::Callback(ZIR::Callback::CALLBACK_TYPE_EVERYFRAME, [&](ZIR::Callback* cb) {
        ++runs;
        // The core's reference goes away while the callback is still running from the queue, so
        // the object has to last until its own call returns. The second update must not queue it
        // again.
        core->removeCallback(cb);
    }));
    core->play(0, END);
    core->update(0.1f);
    core->update(0.1f);
    EXPECT_EQ(runs, 1);
}

TEST(CoreSettings, PaletteWhilePausedRedrawsTheSameFrame) {
    RecordingFactory factory;
    zirwriter::Animation a = numbered(4);
    using zirwriter::RGBA;
    // Colour 0 is translucent so that the two treatments differ: premultiplied, 200,100,50 at
    // alpha 128 would be recorded as 100,50,25.
    a.palettes.push_back({"alt", {RGBA(200, 100, 50, 128), RGBA(9, 9, 9, 255), RGBA(9, 9, 9, 255), RGBA(9, 9, 9, 255)}});
    Core core(writeTemp(a, "palette.zir"), 1.0f, &factory);
    // Leaves the core paused on frame 0, the state in which a new palette is drawn at once.
    core.stop(0);
    factory.recording->calls.clear();
    core.setColorPalette("alt");
    // Alternative palettes are used as stored (not premultiplied).
    EXPECT_EQ(factory.recording->calls,
              (std::vector<std::string>{"begin", "depth 0", "color", "poly n=4 d=-1 c=200,100,50,128", "end"}));
    EXPECT_EQ(core.getCurrentFrame(), 0);
    // An unknown name selects the file's main palette; the core does not stay on the one used
    // before.
    core.setColorPalette("no such palette");
    EXPECT_EQ(core.getColorPalette(), &core.getDaoHandler()->getMainPalette());
    // While playing, the new colours show from the next frame only.
    core.play(0, END);
    factory.recording->calls.clear();
    core.setColorPalette("alt");
    EXPECT_TRUE(factory.recording->calls.empty());
}

TEST(CoreSettings, UnknownOrEmptySequenceFallsBackToTheWholeFile) {
    RecordingFactory factory;
    auto core = numberedCore(5, factory, "fallback");
    core->setAnimSet(std::string("missing"));
    // The requested name is kept although the file has no such sequence and the whole file is
    // played.
    EXPECT_EQ(core->getAnimSetName(), "missing");
    // getFramesCount gives the last position, not the number of frames: 4 for a file of five.
    // Loops over all frames therefore run up to and including it.
    EXPECT_EQ(core->getFramesCount(), 4u);
    ZIR::AnimSet empty;
    core->setAnimSet(&empty);
    EXPECT_EQ(core->getFramesCount(), 4u);
    EXPECT_EQ(core->getAnimSetName(), Core::ANIMSET_ANONYMOUS);
}

TEST(CoreFrames, InterpreterCallsFollowTheProgram) {
    using namespace zirwriter;
    Animation a = numbered(1);
    // Unlike alternative palettes, the main one is premultiplied: 200,100,50 at alpha 128 reaches
    // the renderer as 100,50,25, while the opaque colour 1 stays as it is.
    a.palette = {RGBA(200, 100, 50, 128), RGBA(10, 20, 30, 255)};
    a.polygons.push_back(rectangle(0, 0, 20, 20));
    a.bitmaps.push_back(checker(2, 2, RGBA(1, 2, 3, 255), RGBA(4, 5, 6, 255)));
    a.matrices.push_back(ZIR::translate(0, 7, 0));
    const TextureMatrix tm = {3, 0, 0, 1, 0, 0};
    a.frames[0] = Layer::group(
        {Layer::render(RenderProgram(100).matrix(0).color(0).polygon(0).polygonAt(1, 5).stepDepth()),
         Layer::masked(Layer::render(RenderProgram(50).color(1).polygon(1)),
                       {Layer::render(RenderProgram(40).bitmap(0, tm).polygon(0)),
                        Layer::render(RenderProgram(30).tinted(0, 1, tm).polygon(1))}),
         Layer::named("hat", {Layer::render(RenderProgram(20).color(1).polygon(0))})});
    a.visibilitySets.push_back({"noHat", {{"hat", false}}});
    RecordingFactory factory;
    Core core(writeTemp(a, "program.zir"), 1.0f, &factory);
    // The calls common to both runs, without begin, the hat layer and end. polygonAt(1, 5) is
    // recorded at depth 100 - 5 = 95, and d=-1 marks a polygon drawn without a depth of its own.
    // In the masked layer, attach 2 precedes the first argument's program and attach 5 the layers
    // in the list. A plain bitmap is drawn with white, a tinted one with the chosen palette
    // colour.
    const std::vector<std::string> body = {
        "depth 100", "matrix ty=7", "color", "poly n=4 d=-1 c=100,50,25,128", "poly n=4 d=95 c=100,50,25,128", "step",
        "maskBegin", "attach 2", "depth 50", "color", "poly n=4 d=-1 c=10,20,30,255", "attach 5", "depth 40",
        "texture 0 m0=3", "poly n=4 d=-1 c=255,255,255,255", "depth 30", "texture 0 m0=3",
        "poly n=4 d=-1 c=10,20,30,255", "maskEnd"};
    std::vector<std::string> all = {"begin"};
    all.insert(all.end(), body.begin(), body.end());
    all.insert(all.end(), {"depth 20", "color", "poly n=4 d=-1 c=10,20,30,255", "end"});
    EXPECT_EQ(factory.recording->calls, all);

    factory.recording->calls.clear();
    // The core is paused, so choosing the set redraws the frame at once. The hat group is skipped
    // whole, its depth call included.
    core.setVisibilitySet("noHat");
    std::vector<std::string> hidden = {"begin"};
    hidden.insert(hidden.end(), body.begin(), body.end());
    hidden.push_back("end");
    EXPECT_EQ(factory.recording->calls, hidden);
}

TEST(CoreFrames, BrokenFrameEndsTheRendererPausesAndRethrows) {
    using namespace zirwriter;
    Animation a = numbered(5);
    // The colour and polygon instructions before opcode 7 are valid, so frame 3 fails partway
    // through, after the renderer's frame has begun.
    a.frames[3] = Layer::group({Layer::render(RenderProgram().color(3).polygon(0).raw({7}))});
    RecordingFactory factory;
    Core core(writeTemp(a, "broken_frame.zir"), 1.0f, &factory);
    int afters = 0;
    core.setRenderCallbacks(nullptr, [&] { ++afters; });
    // Gives each step a callback to queue, so that the empty pool checked at the end shows a
    // failed draw leaves none behind.
    core.addCallback(new ZIR::Callback(ZIR::Callback::CALLBACK_TYPE_EVERYFRAME, [](ZIR::Callback*) {}));
    core.play(0, END);
    core.update(0.1f);
    core.update(0.1f);
    try {
        core.update(0.1f);
        FAIL() << "frame 3 has opcode 7";
    } catch (const ZIR::Exception& e) {
        EXPECT_EQ(e.getCode(), ZIR::Exception::ERR_FRAME);
        EXPECT_STREQ(e.what(), "ZIR runtime exception");
    }
    // The renderer's frame is closed even when the program fails; otherwise the next draw would
    // begin inside an open one.
    EXPECT_EQ(factory.recording->begins, factory.recording->ends);
    EXPECT_EQ(afters, 4);  // play, two updates, the failed one
    EXPECT_FALSE(core.isPlaying());
    EXPECT_EQ(ZIR::CallbackPool::m_instance.size(), 0u);
}

TEST(CoreTarget, ScaleIsClampedSoTheTargetFitsTheLimit) {
    struct Case {
        uint16_t canvasW, canvasH;
        float boxW, boxH, scale;
        float expectScale, expectW, expectH;
    };
    // Both sides of the box times the scale must fit 4096. At scale 2 a width of 3000 would need
    // 6000, so the scale drops to 4096/3000, about 1.365, and a height of 1000 becomes about 1365.
    // The 100 by 50 box needs only 200 by 100 and keeps its scale.
    const Case cases[] = {
        {3000, 1000, 3000, 1000, 2.0f, 4096.0f / 3000, 4096, 4096.0f / 3000 * 1000},
        {100, 100, 3000, 10, 2.0f, 4096.0f / 3000, 4096, 4096.0f / 3000 * 10},  // the box decides
        {100, 100, 100, 50, 2.0f, 2.0f, 200, 100},
    };
    for (const Case& c : cases) {
        zirwriter::Animation a = numbered(1);
        a.canvasWidth = c.canvasW;
        a.canvasHeight = c.canvasH;
        a.boxWidth = c.boxW;
        a.boxHeight = c.boxH;
        RecordingFactory factory(4096);
        Core core(writeTemp(a, "scale.zir"), c.scale, &factory);
        EXPECT_FLOAT_EQ(core.getMultisamplesCount(), c.expectScale);
        EXPECT_FLOAT_EQ(factory.recording->width, c.expectW);
        EXPECT_FLOAT_EQ(factory.recording->height, c.expectH);
        EXPECT_LE(factory.recording->width, 4096.0f);
    }
}

TEST(CoreTarget, EmptyBoxCannotMakeATarget) {
    zirwriter::Animation a = numbered(1);
    // Zero is a finite width, so the file opens and the failure comes from making the target, with
    // ERR_CREATE. A width that is not a number is refused earlier, with ERR_OPEN.
    a.boxWidth = 0;
    try {
        Core core(writeTemp(a, "nobox.zir"), 1.0f);
        FAIL();
    } catch (const ZIR::Exception& e) {
        EXPECT_EQ(e.getCode(), ZIR::Exception::ERR_CREATE);
    }
}

TEST(CoreGL, NothingIsDrawnWhileReleasedAndTheFrameIsRedrawnAfter) {
    RecordingFactory factory;
    auto core = numberedCore(10, factory, "gl");
    core->play(0, END);
    core->update(0.1f);
    const int begins = factory.recording->begins;
    core->clearGLResources();
    // The core is still playing and a frame is due, but without its resources it must not begin
    // one.
    core->update(0.1f);
    EXPECT_EQ(factory.recording->begins, begins);
    EXPECT_EQ(factory.recording->clears, 1);
    // Draws the current frame straight away, since the new target holds no picture yet.
    core->initializeGLResources();
    EXPECT_EQ(factory.recording->inits, 1);
    EXPECT_EQ(factory.recording->frames.back(), core->getCurrentFrame());
}

// A frame falling due again unchanged is left as the target shows it; every other due frame is
// drawn as without that: the frames drawn are the same, repeats in a row aside.
struct KeepCase {
    const char* name;
    int fileFrames;
    std::vector<ZIR::AnimRange> sequence;
    uint8_t action;
    int updates;
};

class CoreKeeps : public ::testing::TestWithParam<KeepCase> {};

// Plays one case and returns the file frames drawn, the one from play first. With retains set, the
// recording target counts as keeping its picture between draws, which lets the core leave out a
// repeat.
std::vector<int> drawnFrames(const KeepCase& c, bool retains) {
    RecordingFactory factory;
    factory.retains = retains;
    Core core(writeTemp(numbered(c.fileFrames), std::string(c.name) + (retains ? "_kept" : "") + ".zir"), 1.0f,
              &factory);
    ZIR::AnimSet sequence;
    for (const auto& r : c.sequence) sequence.addPart(r);
    if (!c.sequence.empty()) core.setAnimSet(&sequence);
    core.setEndAction(c.action);
    factory.recording->frames.clear();
    core.play(0, END);
    for (int i = 0; i < c.updates; ++i) core.update(0.1f);
    return factory.recording->frames;
}

TEST_P(CoreKeeps, AFrameDueAgainUnchangedIsNotDrawnAgain) {
    const KeepCase& c = GetParam();
    const std::vector<int> every = drawnFrames(c, false);
    std::vector<int> expected = every;
    // std::unique drops only neighbouring repeats, so a frame that comes back later stays.
    // held_frames draws 2,2,2,5,6,2,2,2,5,6,2,2,2 without retention, and this shrinks to
    // 2,5,6,2,5,6,2.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    ASSERT_LT(expected.size(), every.size()) << "the case repeats no frame";
    EXPECT_EQ(drawnFrames(c, true), expected);
}

// The rows repeat a frame in different ways: a loop over one frame, ranges of a single frame,
// neighbouring ranges that share frame 5, and positions clamped to the file's last frame.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreKeeps,
    ::testing::Values(KeepCase{"one_frame_loop", 1, {}, REPEAT, 5},
                      KeepCase{"held_frames", 10, {{2, 2}, {2, 2}, {2, 2}, {5, 6}, {6, 6}}, REPEAT, 12},
                      KeepCase{"descending_through_a_hold", 10, {{7, 5}, {5, 5}, {5, 3}}, PAUSE, 8},
                      KeepCase{"sequence_beyond_the_file", 3, {{1, 5}}, PAUSE, 6}),
    [](const ::testing::TestParamInfo<KeepCase>& i) { return std::string(i.param.name); });

TEST(CoreKeepsFrame, AnyChangeOfWhatTheFrameShowsDrawsItAgain) {
    RecordingFactory factory;
    factory.retains = true;
    auto core = numberedCore(1, factory, "kept_changes");
    core->setEndAction(Core::END_ACTION_REPEAT);
    core->play(0, END);
    // Counts the renderer frames begun by one due update: 0 means the picture was kept, 1 that it
    // was drawn again.
    const auto draws = [&] {
        const int before = factory.recording->begins;
        core->update(0.1f);
        return factory.recording->begins - before;
    };
    EXPECT_EQ(draws(), 0);
    // Another palette, set while playing.
    ZIR::ColorData colours = {ZIR::RGBA(40, 0, 0, 255)};
    core->setColorPalette(&colours);
    EXPECT_EQ(draws(), 1);
    // The recorded number is taken from the colour drawn, so 40 shows that the new palette was
    // used for this draw.
    EXPECT_EQ(factory.recording->frames.back(), 40);
    EXPECT_EQ(draws(), 0);
    // The caller's colours changed in place.
    colours[0] = ZIR::RGBA(41, 0, 0, 255);
    // The palette pointer is the same as before, so the core has to look at the colours themselves
    // to notice the change.
    EXPECT_EQ(draws(), 1);
    EXPECT_EQ(factory.recording->frames.back(), 41);
    // A layer hidden or shown in the visibility set in use.
    core->getVisibilitySet()->setVisibility("hat", false);
    EXPECT_EQ(draws(), 1);
    EXPECT_EQ(draws(), 0);
    core->getVisibilitySet()->setAllVisible();
    EXPECT_EQ(draws(), 1);
    // A target made anew, and an explicit seek, draw whatever it showed.
    core->clearGLResources();
    core->initializeGLResources();
    // initializeGLResources has already drawn the frame into the new target, so the next update
    // finds nothing to do.
    EXPECT_EQ(draws(), 0);
    const int before = factory.recording->begins;
    core->seek(0);
    EXPECT_EQ(factory.recording->begins, before + 1);
}

}  // namespace
