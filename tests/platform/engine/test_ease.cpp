// Easings: the mapped progress of every easing at sample times, through the action (the inner
// action sees the mapped t) and through the plain curve; nesting; reverse pairs.

#include <gtest/gtest.h>

#include <vector>

#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Node.h"
#include "engine/SceneRunner.h"

using namespace engine;

namespace {

// Selects the factory that wrap() calls for a table row. A failing row prints the enumerator as an
// integer counted from In = 0, so "easing 3" is BackIn and "easing 11" is ElasticOut; inserting a
// value in the middle shifts the numbers after it.
enum class Ease {
    In,
    Out,
    InOut,
    BackIn,
    BackOut,
    BackInOut,
    SineIn,
    SineOut,
    SineInOut,
    BounceOut,
    BounceIn,
    ElasticOut,
    ElasticIn
};

// One table row: an easing, its parameter, a sample time and the curve value there. The parameter
// reaches the factory for In, Out, InOut, ElasticOut and ElasticIn; for the others wrap() ignores
// it and the rows hold 0.
struct EaseCase {
    Ease ease;
    float rate;  // rate or period where the easing has one
    // Progress as a fraction of the duration, from 0 to 1, not seconds; the test scales it by the
    // 2 s duration before stepping.
    float t;
    // May lie outside 0 to 1: the back and elastic curves overshoot, for example -0.0877 for
    // BackIn at 0.5 and 1.25 for ElasticOut with period 0.3 at 0.1.
    double expected;
};

// Values from an independent double-precision evaluation of each curve.
const EaseCase kCases[] = {
    {Ease::In, 0.5f, 0.0f, 0.000000000},          {Ease::In, 0.5f, 0.1f, 0.316227766},
    {Ease::In, 0.5f, 0.25f, 0.500000000},         {Ease::In, 0.5f, 0.5f, 0.707106781},
    {Ease::In, 0.5f, 0.75f, 0.866025404},         {Ease::In, 0.5f, 0.9f, 0.948683298},
    {Ease::In, 0.5f, 1.0f, 1.000000000},          {Ease::In, 2.0f, 0.0f, 0.000000000},
    {Ease::In, 2.0f, 0.1f, 0.010000000},          {Ease::In, 2.0f, 0.25f, 0.062500000},
    {Ease::In, 2.0f, 0.5f, 0.250000000},          {Ease::In, 2.0f, 0.75f, 0.562500000},
    {Ease::In, 2.0f, 0.9f, 0.810000000},          {Ease::In, 2.0f, 1.0f, 1.000000000},
    {Ease::In, 3.0f, 0.0f, 0.000000000},          {Ease::In, 3.0f, 0.1f, 0.001000000},
    {Ease::In, 3.0f, 0.25f, 0.015625000},         {Ease::In, 3.0f, 0.5f, 0.125000000},
    {Ease::In, 3.0f, 0.75f, 0.421875000},         {Ease::In, 3.0f, 0.9f, 0.729000000},
    {Ease::In, 3.0f, 1.0f, 1.000000000},          {Ease::Out, 0.5f, 0.0f, 0.000000000},
    {Ease::Out, 0.5f, 0.1f, 0.010000000},         {Ease::Out, 0.5f, 0.25f, 0.062500000},
    {Ease::Out, 0.5f, 0.5f, 0.250000000},         {Ease::Out, 0.5f, 0.75f, 0.562500000},
    {Ease::Out, 0.5f, 0.9f, 0.810000000},         {Ease::Out, 0.5f, 1.0f, 1.000000000},
    {Ease::Out, 2.0f, 0.0f, 0.000000000},         {Ease::Out, 2.0f, 0.1f, 0.316227766},
    {Ease::Out, 2.0f, 0.25f, 0.500000000},        {Ease::Out, 2.0f, 0.5f, 0.707106781},
    {Ease::Out, 2.0f, 0.75f, 0.866025404},        {Ease::Out, 2.0f, 0.9f, 0.948683298},
    {Ease::Out, 2.0f, 1.0f, 1.000000000},         {Ease::Out, 3.0f, 0.0f, 0.000000000},
    {Ease::Out, 3.0f, 0.1f, 0.464158883},         {Ease::Out, 3.0f, 0.25f, 0.629960525},
    {Ease::Out, 3.0f, 0.5f, 0.793700526},         {Ease::Out, 3.0f, 0.75f, 0.908560296},
    {Ease::Out, 3.0f, 0.9f, 0.965489385},         {Ease::Out, 3.0f, 1.0f, 1.000000000},
    {Ease::Out, 5.0f, 0.0f, 0.000000000},         {Ease::Out, 5.0f, 0.1f, 0.630957344},
    {Ease::Out, 5.0f, 0.25f, 0.757858283},        {Ease::Out, 5.0f, 0.5f, 0.870550563},
    {Ease::Out, 5.0f, 0.75f, 0.944087511},        {Ease::Out, 5.0f, 0.9f, 0.979148362},
    {Ease::Out, 5.0f, 1.0f, 1.000000000},         {Ease::Out, 10.0f, 0.0f, 0.000000000},
    {Ease::Out, 10.0f, 0.1f, 0.794328235},        {Ease::Out, 10.0f, 0.25f, 0.870550563},
    {Ease::Out, 10.0f, 0.5f, 0.933032992},        {Ease::Out, 10.0f, 0.75f, 0.971641658},
    {Ease::Out, 10.0f, 0.9f, 0.989519258},        {Ease::Out, 10.0f, 1.0f, 1.000000000},
    {Ease::InOut, 2.0f, 0.0f, 0.000000000},       {Ease::InOut, 2.0f, 0.1f, 0.020000000},
    {Ease::InOut, 2.0f, 0.25f, 0.125000000},      {Ease::InOut, 2.0f, 0.5f, 0.500000000},
    {Ease::InOut, 2.0f, 0.75f, 0.875000000},      {Ease::InOut, 2.0f, 0.9f, 0.980000000},
    {Ease::InOut, 2.0f, 1.0f, 1.000000000},       {Ease::BackIn, 0.0f, 0.0f, -0.000000000},
    {Ease::BackIn, 0.0f, 0.1f, -0.014314220},     {Ease::BackIn, 0.0f, 0.25f, -0.064136563},
    {Ease::BackIn, 0.0f, 0.5f, -0.087697500},     {Ease::BackIn, 0.0f, 0.75f, 0.182590312},
    {Ease::BackIn, 0.0f, 0.9f, 0.591172020},      {Ease::BackIn, 0.0f, 1.0f, 1.000000000},
    {Ease::BackOut, 0.0f, 0.0f, 0.000000000},     {Ease::BackOut, 0.0f, 0.1f, 0.408827980},
    {Ease::BackOut, 0.0f, 0.25f, 0.817409688},    {Ease::BackOut, 0.0f, 0.5f, 1.087697500},
    {Ease::BackOut, 0.0f, 0.75f, 1.064136563},    {Ease::BackOut, 0.0f, 0.9f, 1.014314220},
    {Ease::BackOut, 0.0f, 1.0f, 1.000000000},     {Ease::BackInOut, 0.0f, 0.0f, -0.000000000},
    {Ease::BackInOut, 0.0f, 0.1f, -0.037518552},  {Ease::BackInOut, 0.0f, 0.25f, -0.099681844},
    {Ease::BackInOut, 0.0f, 0.5f, 0.500000000},   {Ease::BackInOut, 0.0f, 0.75f, 1.099681844},
    {Ease::BackInOut, 0.0f, 0.9f, 1.037518552},   {Ease::BackInOut, 0.0f, 1.0f, 1.000000000},
    {Ease::BackInOut, 0.0f, 0.3f, -0.078833484},  {Ease::BackInOut, 0.0f, 0.6f, 0.910074208},
    {Ease::SineIn, 0.0f, 0.0f, 0.000000000},      {Ease::SineIn, 0.0f, 0.1f, 0.012311659},
    {Ease::SineIn, 0.0f, 0.25f, 0.076120467},     {Ease::SineIn, 0.0f, 0.5f, 0.292893219},
    {Ease::SineIn, 0.0f, 0.75f, 0.617316568},     {Ease::SineIn, 0.0f, 0.9f, 0.843565535},
    {Ease::SineIn, 0.0f, 1.0f, 1.000000000},      {Ease::SineOut, 0.0f, 0.0f, 0.000000000},
    {Ease::SineOut, 0.0f, 0.1f, 0.156434465},     {Ease::SineOut, 0.0f, 0.25f, 0.382683432},
    {Ease::SineOut, 0.0f, 0.5f, 0.707106781},     {Ease::SineOut, 0.0f, 0.75f, 0.923879533},
    {Ease::SineOut, 0.0f, 0.9f, 0.987688341},     {Ease::SineOut, 0.0f, 1.0f, 1.000000000},
    {Ease::SineInOut, 0.0f, 0.0f, 0.000000000},   {Ease::SineInOut, 0.0f, 0.1f, 0.024471742},
    {Ease::SineInOut, 0.0f, 0.25f, 0.146446609},  {Ease::SineInOut, 0.0f, 0.5f, 0.500000000},
    {Ease::SineInOut, 0.0f, 0.75f, 0.853553391},  {Ease::SineInOut, 0.0f, 0.9f, 0.975528258},
    {Ease::SineInOut, 0.0f, 1.0f, 1.000000000},   {Ease::BounceOut, 0.0f, 0.0f, 0.000000000},
    {Ease::BounceOut, 0.0f, 0.1f, 0.075625000},   {Ease::BounceOut, 0.0f, 0.25f, 0.472656250},
    {Ease::BounceOut, 0.0f, 0.5f, 0.765625000},   {Ease::BounceOut, 0.0f, 0.75f, 0.972656250},
    {Ease::BounceOut, 0.0f, 0.9f, 0.988125000},   {Ease::BounceOut, 0.0f, 1.0f, 1.000000000},
    {Ease::BounceOut, 0.0f, 0.2f, 0.302500000},   {Ease::BounceOut, 0.0f, 0.6f, 0.772500000},
    {Ease::BounceOut, 0.0f, 0.85f, 0.945156250},  {Ease::BounceOut, 0.0f, 0.95f, 0.984531250},
    {Ease::BounceIn, 0.0f, 0.0f, 0.000000000},    {Ease::BounceIn, 0.0f, 0.1f, 0.011875000},
    {Ease::BounceIn, 0.0f, 0.25f, 0.027343750},   {Ease::BounceIn, 0.0f, 0.5f, 0.234375000},
    {Ease::BounceIn, 0.0f, 0.75f, 0.527343750},   {Ease::BounceIn, 0.0f, 0.9f, 0.924375000},
    {Ease::BounceIn, 0.0f, 1.0f, 1.000000000},    {Ease::ElasticOut, 0.3f, 0.0f, 0.000000000},
    {Ease::ElasticOut, 0.3f, 0.1f, 1.250000000},  {Ease::ElasticOut, 0.3f, 0.25f, 0.911611652},
    {Ease::ElasticOut, 0.3f, 0.5f, 1.015625000},  {Ease::ElasticOut, 0.3f, 0.75f, 1.005524272},
    {Ease::ElasticOut, 0.3f, 0.9f, 0.998046875},  {Ease::ElasticOut, 0.3f, 1.0f, 1.000000000},
    {Ease::ElasticOut, 0.3f, 0.05f, 0.646446609}, {Ease::ElasticOut, 0.6f, 0.0f, 0.000000000},
    {Ease::ElasticOut, 0.6f, 0.1f, 0.750000000},  {Ease::ElasticOut, 0.6f, 0.25f, 1.153093109},
    {Ease::ElasticOut, 0.6f, 0.5f, 0.984375000},  {Ease::ElasticOut, 0.6f, 0.75f, 1.000000000},
    {Ease::ElasticOut, 0.6f, 0.9f, 1.001953125},  {Ease::ElasticOut, 0.6f, 1.0f, 1.000000000},
    {Ease::ElasticOut, 0.6f, 0.05f, 0.387627564}, {Ease::ElasticIn, 0.3f, 0.0f, 0.000000000},
    {Ease::ElasticIn, 0.3f, 0.1f, 0.001953125},   {Ease::ElasticIn, 0.3f, 0.25f, -0.005524272},
    {Ease::ElasticIn, 0.3f, 0.5f, -0.015625000},  {Ease::ElasticIn, 0.3f, 0.75f, 0.088388348},
    {Ease::ElasticIn, 0.3f, 0.9f, -0.250000000},  {Ease::ElasticIn, 0.3f, 1.0f, 1.000000000},
};

// Records the progress handed to it.
struct Probe : ActionInterval {
    // Hands the new probe to the autorelease pool, so a caller that wants to keep it must hold a
    // reference, as the wrapping action or a RefPtr does. The vector is borrowed and has to
    // outlive every later step of the probe.
    static Probe* create(float d, std::vector<float>* out) {
        auto* p = new Probe();
        p->initWithDuration(d);
        p->out = out;
        p->autorelease();
        return p;
    }
    // Stores t exactly as it arrives, with no clamping, so an overshooting curve shows up in the
    // vector. It dereferences out, so a probe created with a null vector must not be stepped.
    void update(float t) override { out->push_back(t); }
    // The copy writes into the same vector as the original, so samples from both would be mixed in
    // one list.
    Probe* clone() const override { return create(_duration, out); }
    // Recording has no direction, so the reversed probe is simply another one with the same
    // duration and the same vector.
    Probe* reverse() const override { return create(_duration, out); }
    std::vector<float>* out = nullptr;
};

// Builds the easing under test around inner. The switch has no default, which lets a compiler with
// switch warnings point at an enumerator that lacks a case; a value outside the enum falls through
// to null, which the table test asserts against.
ActionEase* wrap(Ease e, float rate, ActionInterval* inner) {
    switch (e) {
        case Ease::In:
            return EaseIn::create(inner, rate);
        case Ease::Out:
            return EaseOut::create(inner, rate);
        case Ease::InOut:
            return EaseInOut::create(inner, rate);
        case Ease::BackIn:
            return EaseBackIn::create(inner);
        case Ease::BackOut:
            return EaseBackOut::create(inner);
        case Ease::BackInOut:
            return EaseBackInOut::create(inner);
        case Ease::SineIn:
            return EaseSineIn::create(inner);
        case Ease::SineOut:
            return EaseSineOut::create(inner);
        case Ease::SineInOut:
            return EaseSineInOut::create(inner);
        case Ease::BounceOut:
            return EaseBounceOut::create(inner);
        case Ease::BounceIn:
            return EaseBounceIn::create(inner);
        case Ease::ElasticOut:
            return EaseElasticOut::create(inner, rate);
        case Ease::ElasticIn:
            return EaseElasticIn::create(inner, rate);
    }
    return nullptr;
}

// Gives each test a current SceneRunner, a bare node to act on and an autorelease pool for the
// actions the factories return.
class EaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneRunner::setInstance(&runner);
        node = Node::create();
    }
    // The order matters: the node reference goes first, then the drain releases the pooled actions
    // while the runner is still installed, and last the global instance is cleared so that it does
    // not point at a destroyed fixture member.
    void TearDown() override {
        node.reset();
        pool.pool().drain();
        SceneRunner::setInstance(nullptr);
    }
    // Declared first so that it is constructed before the runner and the node and destroyed after
    // them.
    AutoreleasePoolScope pool;
    SceneRunner runner;
    RefPtr<Node> node;
};

// Checks every row along two routes, the value the inner action receives from a step and the value
// easeValue() returns, so the two cannot drift apart. For Out with rate 2 at t 0.25 both must give
// 0.25^(1/2) = 0.5.
TEST_F(EaseTest, EveryEasingMapsProgressAsTabled) {
    for (const EaseCase& c : kCases) {
        // Fresh for each row, so a size of 1 after the step proves that one step makes exactly one
        // update.
        std::vector<float> seen;
        // Duration 2 s stepped to t: the inner action gets ease(t) on the step.
        RefPtr<ActionEase> action(wrap(c.ease, c.rate, Probe::create(2.0f, &seen)));
        ASSERT_TRUE(action);
        action->startWithTarget(node.get());
        // Converts progress to seconds: t 0.25 becomes a step of 0.5 s out of 2 s. The first step
        // counts its full delta, and a step of 0 at t 0 still has to deliver an update.
        action->step(c.t * 2.0f);
        ASSERT_EQ(seen.size(), 1u);
        // The tolerance is absolute and leaves room for single-precision rounding against the
        // double-precision table.
        EXPECT_NEAR(seen[0], c.expected, 2e-6)
            << "easing " << static_cast<int>(c.ease) << " rate " << c.rate << " t " << c.t;
        EXPECT_NEAR(action->easeValue(c.t), c.expected, 2e-6);
        // Easing reshapes progress but keeps the duration of the inner action.
        EXPECT_FLOAT_EQ(action->getDuration(), 2.0f);
    }
}

// Checks the default through the getter and through the curve: with period 0.3 the value at 0.1 is
// 1 + 2^-1 * sin(30 degrees) = 1.25, the same as the table row. The null vector is fine here
// because the probe is never stepped.
TEST_F(EaseTest, ElasticOutDefaultPeriodIsPointThree) {
    RefPtr<EaseElasticOut> e(EaseElasticOut::create(Probe::create(1, nullptr)));
    EXPECT_FLOAT_EQ(e->getPeriod(), 0.3f);
    EXPECT_NEAR(e->easeValue(0.1f), 1.25, 2e-6);
}

// The outer curve maps the time first and its result is the input of the inner curve. At 0.25 the
// outer one gives 0.8174 and the inner one turns that into 1.0403; scaling from 1 to 2 adds this
// to the starting scale of 1.
TEST_F(EaseTest, EasingsNest) {
    RefPtr<Action> a(EaseBackOut::create(EaseBackOut::create(ScaleTo::create(1, 2))));
    a->startWithTarget(node.get());
    a->step(0.25f);
    EXPECT_NEAR(node->getScale(), 1 + 1.040283704, 1e-5);
    // Now at 0.5, where the outer curve gives 1.0877. The inner curve is evaluated beyond 1 and
    // yields 1.0149; a clamp between the two would give exactly 1 and fail here.
    a->step(0.25f);
    EXPECT_NEAR(node->getScale(), 1 + 1.014908730, 1e-5);
    a->step(0.5f);
    // Both curves map 1 to 1, so the overshoot leaves no residue at the end.
    EXPECT_FLOAT_EQ(node->getScale(), 2.0f);
    EXPECT_TRUE(a->isDone());
}

// BackIn at 0.5 is -0.0877, so a move of 100 puts the node at -8.77, behind its start. Clamped
// progress would leave it at 0.
TEST_F(EaseTest, OvershootReachesTheInnerActionUnclamped) {
    RefPtr<Action> a(EaseBackIn::create(MoveBy::create(1, Vec2(100, 0))));
    a->startWithTarget(node.get());
    a->step(0.5f);
    EXPECT_NEAR(node->getPositionX(), -8.76975, 1e-3);
}

// With steps of 0.1 the eased progress is negative up to 0.6 and turns positive from 0.7 on, so
// the sequence passes its starting point again after the callback has already run.
TEST_F(EaseTest, EasedSequenceThatGoesBackDoesNotRefireInstants) {
    int calls = 0;
    // Back-in dips below 0 and comes back: the leading callback fires once.
    RefPtr<Action> a(EaseBackIn::create(
        Sequence::create(CallFunc::create([&] { ++calls; }), MoveBy::create(1, Vec2(100, 0)))));
    a->startWithTarget(node.get());
    // Ten steps cover the whole second, so the move must also end at its full offset of 100
    // despite the dip.
    for (int i = 0; i < 10; ++i) a->step(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(node->getPositionX(), 100, 1e-3);
}

// Reversing an eased action swaps the in and out classes for the back, sine and bounce curves,
// which the casts check by dynamic type.
TEST_F(EaseTest, ReversePairs) {
    RefPtr<Action> r(EaseBackIn::create(MoveBy::create(1, Vec2(10, 0)))->reverse());
    EXPECT_NE(dynamic_cast<EaseBackOut*>(r.get()), nullptr);
    r = EaseSineOut::create(MoveBy::create(1, Vec2(10, 0)))->reverse();
    EXPECT_NE(dynamic_cast<EaseSineIn*>(r.get()), nullptr);
    r = EaseBounceOut::create(MoveBy::create(1, Vec2(10, 0)))->reverse();
    EXPECT_NE(dynamic_cast<EaseBounceIn*>(r.get()), nullptr);
    // The power easing keeps its class and inverts the rate instead: 2 becomes 1 / 2 = 0.5. The
    // raw pointer holds no reference; the action lives until the pool is drained in TearDown().
    auto* in = dynamic_cast<EaseIn*>(EaseIn::create(MoveBy::create(1, Vec2(10, 0)), 2)->reverse());
    ASSERT_NE(in, nullptr);
    EXPECT_FLOAT_EQ(in->getRate(), 0.5f);
    // The inner action is reversed too.
    in->startWithTarget(node.get());
    // A single step covers the full second. Progress 1 maps to 1 at any positive rate, so the
    // position shows the inner move alone: reversed from +10 to -10.
    in->step(1);
    EXPECT_NEAR(node->getPositionX(), -10, 1e-4);
}

}  // namespace
